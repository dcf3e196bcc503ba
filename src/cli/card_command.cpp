/*
 * Loads a whole PNG file into memory, takes out the text stored under the result-card keyword and
 * writes it to `out`. Every failure returns before `out` is touched, so a caller gets the card's
 * text or nothing there.
 */
#include "cli/card_command.h"

#include <cerrno>
#include <fstream>
#include <ostream>

#include "platform/png_text_chunk.h"
#include "platform/posix_error.h"

namespace tallyforge::cli {
namespace {

constexpr int kUsageExitCode = 2;
// Cards are a few hundred kilobytes; anything far larger is not one, and is not read whole.
constexpr std::streamoff kMaxCardBytes = 64LL * 1024 * 1024;

}  // namespace

int printCardData(const std::string& path, std::ostream& out, std::ostream& err) {
    // Opening a stream need not set errno, so a value left by an earlier call is cleared first; if
    // it is still 0 after a failure, ENOENT stands in.
    errno = 0;
    // Opened at the end so that tellg() gives the size, which is why seekg(0) must come before the
    // read.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        err << "tallyforge-cli: cannot read " << path << ": " << systemErrorText(errno != 0 ? errno : ENOENT)
            << "\n";
        return kUsageExitCode;
    }
    const std::streamoff size = file.tellg();
    if (size < 0 || size > kMaxCardBytes) {
        err << "tallyforge-cli: " << path << " is not a Tallyforge result card (too large)\n";
        return kUsageExitCode;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    file.seekg(0);
    if (!file.read(bytes.data(), size)) {
        err << "tallyforge-cli: cannot read " << path << "\n";
        return kUsageExitCode;
    }
    const auto text = png::readTextChunk(bytes, png::resultCardKeyword);
    if (!text) {
        err << "tallyforge-cli: " << path << ": " << png::describe(text.error()) << "\n";
        return kUsageExitCode;
    }
    out << *text << "\n" << std::flush;
    return 0;
}

}  // namespace tallyforge::cli
