/*
 * Escapes text for a terminal in one pass from left to right. ASCII bytes are decided on their
 * own, while a byte from 0x80 up goes through utf8Sequence, whose length tells printable how far
 * to move on. Each turn of the loop consumes at least one byte, so it ends on malformed input too.
 */
#include "cli/printable.h"

#include <cstdint>

namespace tallyforge::cli {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void appendUnicodeEscape(std::string& out, std::uint32_t codePoint) {
    out += "\\u00";
    out += kHex[(codePoint >> 4) & 0xF];
    out += kHex[codePoint & 0xF];
}

// The length of the valid UTF-8 sequence at the start of `text` and its code point; 0 when the
// bytes there are not one (a stray continuation byte, an overlong form, a surrogate, a cut end).
std::size_t utf8Sequence(std::string_view text, std::uint32_t& codePoint) {
    // Reads the first byte unchecked, so the text must not be empty.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
    }
    // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, below its minimum of
    // 0x800, and F4 90 80 80 to 0x110000.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string printable(std::string_view text, LineBreaks breaks) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // Carriage return is not among the kept ones, so it is escaped in both modes.
            const bool keep = breaks == LineBreaks::kept && (c == '\n' || c == '\t');
            if (keep || (c >= 0x20 && c != 0x7F)) {
                out += static_cast<char>(c);
            } else if (c == '\n') {
                out += "\\n";
            } else if (c == '\t') {
                out += "\\t";
            } else if (c == '\r') {
                out += "\\r";
            } else {
                appendUnicodeEscape(out, c);
            }
            ++i;
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = utf8Sequence(text.substr(i), codePoint);
        if (length == 0) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
            // Moves by one byte only, so what follows a broken lead is still examined: E2 41 gives
            // \xE2 and then A.
            ++i;
        } else if (codePoint <= 0x9F) {
            appendUnicodeEscape(out, codePoint);
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace tallyforge::cli
