/*
 * Reads a run's JSON text from disk and, for `compare`, parses it. loadRunDocument is loadRunText
 * followed by parseRunDocument, so a file error and a parse error reach the caller through the
 * same string. loadRunText opens the file, checks what it opened, reads it within the size limit
 * and then looks at the first bytes: a PNG yields the text of its result card chunk, anything else
 * is returned as it was read.
 */
#include "cli/run_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/file_descriptor.h"
#include "platform/png_text_chunk.h"
#include "platform/posix_error.h"

namespace tallyforge::cli {
namespace {

constexpr std::array<unsigned char, 8> kPNGSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

Expected<RunDocument, std::string> loadRunDocument(const std::filesystem::path& path) {
    auto text = loadRunText(path);
    if (!text) return unexpected(text.error());
    return parseRunDocument(*text);
}

Expected<std::string, std::string> loadRunText(const std::filesystem::path& path) {
    const auto fail = [](std::string message) -> Expected<std::string, std::string> {
        return unexpected(std::move(message));
    };
    // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return fail("cannot be opened: " + systemErrorText(errno));
    struct stat info {};
    // The open descriptor is examined rather than the path, so the type and size checked here
    // belong to the very file that is read below, even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0) return fail("cannot be read: " + systemErrorText(errno));
    if (S_ISDIR(info.st_mode)) return fail("is a directory, not a run file");
    if (!S_ISREG(info.st_mode)) return fail("is not a regular file");
    if (static_cast<std::uint64_t>(info.st_size) > kMaxRunDocumentBytes) {
        return fail("is too large to be a Tallyforge run (over 16 MiB)");
    }
    std::string text;
    std::array<char, 65536> chunk{};
    // One byte past the limit tells a file that grew while being read.
    while (text.size() <= kMaxRunDocumentBytes) {
        // A file of exactly 16 MiB passes: after 256 full chunks the size equals the limit, the
        // loop runs once more and the read returns 0.
        const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail("cannot be read: " + systemErrorText(errno));
        if (got == 0) break;
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    if (text.size() > kMaxRunDocumentBytes) return fail("is too large to be a Tallyforge run (over 16 MiB)");
    // The size test comes first because std::equal would read past the end of a shorter text. The
    // cast matters where char is signed: the byte 0x89 would compare as -119 instead of 137.
    if (text.size() >= kPNGSignature.size() &&
        std::equal(kPNGSignature.begin(), kPNGSignature.end(), text.begin(),
                   [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); })) {
        // A result card: its run's JSON rides in the card's text chunk.
        auto carried = png::readTextChunk(text, png::resultCardKeyword);
        if (!carried) {
            if (carried.error() == png::TextChunkError::missing)
                return fail("is a PNG without Tallyforge result data (not a Tallyforge result card)");
            return fail("is a damaged PNG: " + std::string(png::describe(carried.error())));
        }
        return std::string(*carried);
    }
    return text;
}

}  // namespace tallyforge::cli
