/*
 * Makes arbitrary bytes valid UTF-8 and trims Unicode whitespace from text. repairUTF8() copies
 * well-formed sequences and puts a replacement character where the bytes are malformed.
 * trimWhitespace() decodes code points from both ends without checking them, so raw bytes must be
 * repaired first. Its result is a view into the argument, whose storage has to outlive it.
 */
#include "probes/utf8_text.h"

#include <cstdint>

namespace tallyforge {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The code point starting at `text[i]` and its length; text is valid UTF-8.
char32_t codePointAt(std::string_view text, std::size_t i, std::size_t* length) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = b(0);
    if (lead < 0x80) {
        *length = 1;
        return lead;
    }
    if (lead < 0xE0) {
        *length = 2;
        // The lead byte gives the high bits and each continuation byte six more: C2 A0 becomes (2
        // << 6) | 0x20 = 0xA0, the no-break space.
        return ((lead & 0x1Fu) << 6) | (b(1) & 0x3Fu);
    }
    if (lead < 0xF0) {
        *length = 3;
        return ((lead & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    }
    *length = 4;
    return ((lead & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
}

bool isWhitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

std::string repairUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        std::size_t needed = 0;
        // These bounds hold for the second byte only; some lead bytes narrow them, and the loop
        // widens them again for the bytes after it.
        unsigned char lower = 0x80;
        unsigned char upper = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            if (lead == 0xE0) lower = 0xA0;  // no overlong forms
            if (lead == 0xED) upper = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            if (lead == 0xF0) lower = 0x90;
            if (lead == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
        } else {
            // Reached by stray continuation bytes, by C0 and C1, which could only start overlong
            // forms, and by F5 and above. Each such byte gets its own replacement.
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t taken = 1;
        while (taken <= needed && i + taken < bytes.size()) {
            const auto next = static_cast<unsigned char>(bytes[i + taken]);
            if (next < lower || next > upper) break;
            lower = 0x80;
            upper = 0xBF;
            ++taken;
        }
        // For E2 82 41, `needed` is 2 but 41 stops the loop at `taken` 2, not 3: one replacement
        // stands for E2 82, and 41 is then copied as "A". A sequence cut off by the end of input
        // fails the same way.
        if (taken == needed + 1) {
            out.append(bytes.substr(i, taken));
        } else {
            out += kReplacement;  // the maximal invalid prefix, then resume at the byte that broke it
        }
        i += taken;
    }
    return out;
}

std::string_view trimWhitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        if (!isWhitespace(codePointAt(text, begin, &length))) break;
        begin += length;
    }
    std::size_t end = text.size();
    // Stopping at `begin` makes text of nothing but whitespace an empty view.
    while (end > begin) {
        // Steps back over continuation bytes to the lead byte, so that U+3000, stored as E3 80 80,
        // is decoded from E3 and removed whole.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t length = 0;
        if (!isWhitespace(codePointAt(text, start, &length))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace tallyforge
