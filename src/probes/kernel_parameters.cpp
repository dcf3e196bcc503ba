// sysctlString: the two kernel parameters the snapshot reads, from their Linux sources.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "probes/root_path.h"
#include "probes/system_snapshot.h"
#include "probes/utf8_text.h"

namespace tallyforge::SystemSnapshot {
namespace {

// Single-value sysfs and device-tree files are small; a larger file is not the attribute we want.
constexpr std::size_t kMaxAttributeBytes = 4096;

// The file's bytes up to its first NUL, without the line feed sysfs ends a value with.
// Empty when it cannot be read.
std::string readAttribute(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    // The buffer starts as NULs and fills from the front; the resize below cuts off the part that
    // was never written.
    std::string bytes(kMaxAttributeBytes, '\0');
    std::size_t length = 0;
    bool ok = true;
    // One read may return fewer bytes than asked for, so reading goes on until end of file, an
    // error or a full buffer. A read interrupted by a signal is simply repeated.
    while (length < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + length, bytes.size() - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        length += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // Bytes read before an error are dropped too, since half a value would look like a whole one.
    if (!ok) return {};
    bytes.resize(length);
    // The cut at the NUL comes before the line feed test: in "Board\n" followed by a NUL, the line
    // feed becomes the last byte only after the cut.
    if (const auto nul = bytes.find('\0'); nul != std::string::npos) bytes.resize(nul);
    if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
    return bytes;
}

// The order of `paths` is the order of preference. An empty file counts as unreadable, so the next
// path gets its turn.
std::string firstReadable(const std::string& root, std::initializer_list<const char*> paths) {
    for (const char* path : paths) {
        std::string value = readAttribute(rootPath(root, path));
        if (!value.empty()) return value;
    }
    return {};
}

constexpr const char* kDeviceTreeModel = "proc/device-tree/model";
constexpr const char* kDMIProductName = "sys/devices/virtual/dmi/id/product_name";

}  // namespace

std::string cpuinfoField(const std::string& root, std::string_view field) {
    std::ifstream cpuinfo(rootPath(root, "proc/cpuinfo"));
    std::string line;
    while (std::getline(cpuinfo, line)) {
        // This is only a prefix match. For the field "model", the line "model name : X" passes
        // here but is rejected below, because an 'n' and not a colon follows the blank.
        if (line.rfind(field, 0) != 0) continue;
        std::size_t i = field.size();
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size() || line[i] != ':') continue;
        ++i;
        if (i < line.size() && line[i] == ' ') ++i;
        std::string value = line.substr(i);
        if (const auto nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
        return value;
    }
    return {};
}

// An unknown name leaves `bytes` empty and so yields "". On ARM the brand prefers the device tree
// while "hw.model" prefers DMI, each with the other as fallback.
std::string sysctlString(std::string_view name, const Sources& sources) {
    std::string bytes;
    if (name == "machdep.cpu.brand_string") {
        bytes = sources.architecture == Architecture::x86_64
                    ? cpuinfoField(sources.root, "model name")
                    : firstReadable(sources.root, {kDeviceTreeModel, kDMIProductName});
    } else if (name == "hw.model") {
        bytes = firstReadable(sources.root, {kDMIProductName, kDeviceTreeModel});
    }
    // cpuName() passes this result to trimWhitespace(), which decodes without checking and needs
    // valid UTF-8.
    return repairUTF8(bytes);
}

std::string sysctlString(std::string_view name) {
    return sysctlString(name, machineSources());
}

}  // namespace tallyforge::SystemSnapshot
