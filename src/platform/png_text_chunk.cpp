/*
 * Reads and writes text inside an encoded PNG without decoding the image. Both entry points match
 * the signature, then go through chunkAt, which checks a chunk's length and CRC before handing out
 * views into the caller's bytes. insertTextChunk checks only IHDR and splices one new iTXt chunk
 * in after it, copying the rest unexamined; readTextChunk walks chunk by chunk until the keyword
 * matches, IEND comes or a check fails.
 */
#include "platform/png_text_chunk.h"

#include <array>

namespace tallyforge::png {
namespace {

constexpr std::string_view kSignature = signature;
constexpr std::size_t kLengthBytes = 4;
constexpr std::size_t kTypeBytes = 4;
constexpr std::size_t kCRCBytes = 4;
constexpr std::size_t kChunkOverhead = kLengthBytes + kTypeBytes + kCRCBytes;
// PNG limits a chunk's length to 2^31 - 1.
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFFU;

// Each entry is the CRC remainder of one byte value, low bit first. For n = 128, seven shifts
// bring c to 1 and the eighth step gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> makeCRCTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr auto kCRCTable = makeCRCTable();

// The caller must have checked that four bytes exist at `at`. The unsigned cast keeps a byte of
// 0x80 or more from sign-extending over the higher ones.
std::uint32_t readBigEndian(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

struct Chunk {
    std::string_view type;
    std::string_view data;
    std::size_t end = 0;  // offset just past the CRC
};

// The chunk at `at`, checked against the bounds and its CRC.
Expected<Chunk, TextChunkError> chunkAt(std::string_view png, std::size_t at) {
    // `at` must not exceed png.size(), or the unsigned subtraction would wrap. The length is
    // likewise compared with what remains, not added to `at`, so no sum can overflow.
    if (png.size() - at < kChunkOverhead) return unexpected(TextChunkError::malformed);
    const std::uint32_t length = readBigEndian(png, at);
    if (length > kMaxChunkLength || png.size() - at - kChunkOverhead < length) {
        return unexpected(TextChunkError::malformed);
    }
    const std::string_view typeAndData = png.substr(at + kLengthBytes, kTypeBytes + length);
    const std::uint32_t stored = readBigEndian(png, at + kLengthBytes + kTypeBytes + length);
    if (crc32(typeAndData) != stored) return unexpected(TextChunkError::malformed);
    return Chunk{typeAndData.substr(0, kTypeBytes), typeAndData.substr(kTypeBytes),
                 at + kChunkOverhead + length};
}

bool validKeyword(std::string_view keyword) {
    if (keyword.empty() || keyword.size() > 79) return false;
    for (char c : keyword) {
        if (c == '\0') return false;
    }
    return true;
}

}  // namespace

std::string_view describe(TextChunkError error) {
    switch (error) {
        case TextChunkError::notPNG:
            return "not a PNG file";
        case TextChunkError::malformed:
            return "the PNG file is damaged or truncated";
        case TextChunkError::missing:
            return "the PNG file carries no Tallyforge result data";
    }
    return "";
}

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
    // The inversions on entry and exit cancel between calls, so crc32(b, crc32(a)) equals the CRC
    // of a followed by b.
    crc = ~crc;
    for (char byte : bytes) crc = kCRCTable[(crc ^ static_cast<unsigned char>(byte)) & 0xFFU] ^ (crc >> 8);
    return ~crc;
}

void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFFU));
}

void appendChunk(std::string& out, std::string_view type, std::string_view data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    // Noted after the length is written, since the CRC leaves the length out.
    const std::size_t typeAt = out.size();
    out.append(type);
    out.append(data);
    appendBigEndian(out, crc32(std::string_view(out).substr(typeAt)));
}

Expected<std::string, TextChunkError> insertTextChunk(std::string_view png, std::string_view keyword,
                                                      std::string_view text) {
    if (png.substr(0, kSignature.size()) != kSignature) return unexpected(TextChunkError::notPNG);
    const auto header = chunkAt(png, kSignature.size());
    if (!header || header->type != "IHDR") return unexpected(TextChunkError::notPNG);
    if (!validKeyword(keyword)) return unexpected(TextChunkError::malformed);

    // keyword, NUL, compression flag 0, method 0, empty language tag + NUL, empty
    // translated keyword + NUL, then the UTF-8 text.
    std::string data(keyword);
    data.append(std::string_view("\0\0\0\0\0", 5));
    data.append(text);
    // Checked before appendChunk narrows the size to 32 bits.
    if (data.size() > kMaxChunkLength) return unexpected(TextChunkError::malformed);

    std::string out;
    out.reserve(png.size() + data.size() + kChunkOverhead);
    // With the standard 13-byte IHDR, header->end is 8 + 12 + 13 = 33. An older chunk with the
    // same keyword stays in the file, but readTextChunk meets the new one first.
    out.append(png.substr(0, header->end));
    appendChunk(out, "iTXt", data);
    out.append(png.substr(header->end));
    return out;
}

Expected<std::string, TextChunkError> readTextChunk(std::string_view png, std::string_view keyword) {
    if (png.substr(0, kSignature.size()) != kSignature) return unexpected(TextChunkError::notPNG);
    std::size_t at = kSignature.size();
    bool first = true;
    while (at < png.size()) {
        const auto chunk = chunkAt(png, at);
        if (!chunk) return unexpected(first ? TextChunkError::notPNG : chunk.error());
        if (first && chunk->type != "IHDR") return unexpected(TextChunkError::notPNG);
        first = false;
        if (chunk->type == "IEND") return unexpected(TextChunkError::missing);
        // Moves on before either `continue`, so each pass advances by at least the 12 overhead
        // bytes.
        at = chunk->end;
        if (chunk->type != "iTXt") continue;

        const std::string_view data = chunk->data;
        const std::size_t keywordEnd = data.find('\0');
        // Applies to iTXt chunks of other keywords too, so a broken one ahead of the wanted chunk
        // fails the read.
        if (keywordEnd == std::string_view::npos || keywordEnd == 0 || keywordEnd > 79) {
            return unexpected(TextChunkError::malformed);
        }
        if (data.substr(0, keywordEnd) != keyword) continue;
        // Flag and method bytes, then the language tag and translated keyword, each NUL-ended.
        std::size_t cursor = keywordEnd + 1;
        if (data.size() - cursor < 2) return unexpected(TextChunkError::malformed);
        const auto compressed = static_cast<unsigned char>(data[cursor]);
        cursor += 2;
        if (compressed != 0) return unexpected(TextChunkError::malformed);
        for (int field = 0; field < 2; ++field) {
            const std::size_t end = data.find('\0', cursor);
            if (end == std::string_view::npos) return unexpected(TextChunkError::malformed);
            cursor = end + 1;
        }
        // For the keyword "Tallyforge" written by insertTextChunk, the first NUL is at 10, the
        // flag at 11 and the two empty fields end at 13 and 14, so the text begins at 15. It may
        // be empty.
        return std::string(data.substr(cursor));
    }
    // The data ended before IEND: a truncated file.
    return unexpected(first ? TextChunkError::notPNG : TextChunkError::malformed);
}

}  // namespace tallyforge::png
