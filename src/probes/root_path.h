#pragma once

#include <string>
#include <string_view>

namespace tallyforge::SystemSnapshot {

// `relative` under `root` ("/" or a fixture directory), with exactly one slash between.
inline std::string rootPath(std::string_view root, std::string_view relative) {
    std::string path(root);
    if (path.empty() || path.back() != '/') path += '/';
    path += relative;
    return path;
}

}  // namespace tallyforge::SystemSnapshot
