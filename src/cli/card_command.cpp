#include "cli/card_command.h"

#include <cerrno>
#include <fstream>
#include <ostream>

#include "cli/exit_codes.h"
#include "cli/printable.h"
#include "platform/png_text_chunk.h"
#include "platform/posix_error.h"

namespace tallyforge::cli {
namespace {

// Cards are a few hundred kilobytes; anything far larger is not one, and is not read whole.
constexpr std::streamoff kMaxCardBytes = 64LL * 1024 * 1024;

}  // namespace

int printCardData(const std::string& path, std::ostream& out, std::ostream& err) {
    errno = 0;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        err << "tallyforge-cli: cannot read " << printable(path) << ": "
            << systemErrorText(errno != 0 ? errno : ENOENT) << "\n";
        return kBadInput;
    }
    const std::streamoff size = file.tellg();
    if (size < 0 || size > kMaxCardBytes) {
        err << "tallyforge-cli: " << printable(path) << " is not a Tallyforge result card (too large)\n";
        return kBadInput;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    file.seekg(0);
    if (!file.read(bytes.data(), size)) {
        err << "tallyforge-cli: cannot read " << printable(path) << "\n";
        return kBadInput;
    }
    const auto text = png::readTextChunk(bytes, png::resultCardKeyword);
    if (!text) {
        err << "tallyforge-cli: " << printable(path) << ": " << png::describe(text.error()) << "\n";
        return kBadInput;
    }
    // The JSON as it was saved; a card whose text is not what this runner wrote cannot reach the
    // terminal's controls through it either.
    out << printable(*text, LineBreaks::kept) << "\n" << std::flush;
    return kSucceeded;
}

}  // namespace tallyforge::cli
