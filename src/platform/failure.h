#pragma once

#include <string>
#include <utility>

namespace tallyforge {

// Why something failed. Never empty: "no failure" is the absence of a Failure, never an empty
// text, so a check for an error cannot mistake a failure without words for success.
class Failure {
public:
    // An empty `why` becomes a generic text rather than an empty failure.
    explicit Failure(std::string why) : text_(why.empty() ? std::string(unexplained) : std::move(why)) {}

    const std::string& text() const noexcept { return text_; }

    static constexpr const char* unexplained = "failed without saying why";

private:
    std::string text_;
};

}  // namespace tallyforge
