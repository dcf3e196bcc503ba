#pragma once

// A result card carries its own data: the JSON of its run, as a PNG iTXt chunk. This is the
// small, bounds-checked chunk codec behind that; it works on the encoded bytes, so the pixels
// never change. No image library is needed to read the data back.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/expected.h"

namespace tallyforge::png {

// The keyword under which a Tallyforge result card carries its JSON.
inline constexpr std::string_view resultCardKeyword = "Tallyforge";

enum class TextChunkError {
    notPNG,     // no PNG signature, or no IHDR chunk first
    malformed,  // a chunk runs past the end, its CRC is wrong, or its iTXt fields are broken
    missing,    // a sound PNG without an iTXt chunk of that keyword
};
std::string_view describe(TextChunkError error);

// CRC-32 as PNG (and zlib) computes it, over `bytes`, continuing from `crc`.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);

// The eight bytes every PNG file starts with.
inline constexpr std::string_view signature{"\x89PNG\r\n\x1a\n", 8};
// `value` as four bytes, most significant first, as PNG stores its numbers.
void appendBigEndian(std::string& out, std::uint32_t value);
// One chunk: its length, `type` (four letters), `data` and the CRC over type and data.
void appendChunk(std::string& out, std::string_view type, std::string_view data);

// `png` with an uncompressed iTXt chunk (no language tag) holding `text` under `keyword`,
// inserted right after IHDR. `keyword` is 1 to 79 Latin-1 characters; `text` is UTF-8.
Expected<std::string, TextChunkError> insertTextChunk(std::string_view png, std::string_view keyword,
                                                      std::string_view text);

// The text of the first iTXt chunk named `keyword`. Every length is checked against the data
// before it is used, and every chunk's CRC up to that one, so a truncated or crafted file is an
// error value, never a read out of bounds. A compressed iTXt text counts as malformed: the
// cards never write one.
Expected<std::string, TextChunkError> readTextChunk(std::string_view png, std::string_view keyword);

}  // namespace tallyforge::png
