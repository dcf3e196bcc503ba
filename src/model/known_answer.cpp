/*
 * Builds the two kinds of mismatch and words them for the user. Each factory sets just the fields
 * its kind uses, and mismatchText picks the sentence by kind, adding processor, offset and loop
 * where they have a value.
 */
#include "model/known_answer.h"

#include <utility>

namespace tallyforge {

AnswerMismatch AnswerMismatch::computed(std::string detail, std::optional<int> processor) {
    AnswerMismatch mismatch;
    mismatch.kind = Kind::computation;
    mismatch.processor = processor;
    mismatch.detail = std::move(detail);
    return mismatch;
}

AnswerMismatch AnswerMismatch::readBackAt(std::uint64_t offset, std::string detail) {
    AnswerMismatch mismatch;
    mismatch.kind = Kind::readBack;
    mismatch.offset = offset;
    mismatch.detail = std::move(detail);
    return mismatch;
}

// The mismatch's detail doesn't appear in either sentence, so a caller who wants it logged has to
// take it from the mismatch.
std::string mismatchText(BenchmarkID id, const AnswerMismatch& mismatch, std::optional<int> loop) {
    std::string text(title(id));
    if (mismatch.kind == AnswerMismatch::Kind::readBack) {
        text += ": the data read back";
        if (mismatch.offset) text += " at offset " + groupedDigits(*mismatch.offset);
        text += " differs from what was written";
        // After the standard run's whole text, which stays as it is.
        if (loop) text += " in loop " + std::to_string(*loop);
        return text;
    }
    text += ": computation error";
    if (mismatch.processor) text += " on processor " + std::to_string(*mismatch.processor);
    if (loop) text += " in loop " + std::to_string(*loop);
    return text + ": the result differs from the known answer";
}

std::string groupedDigits(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    text.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in when the digits left are a multiple of three: 1234567 gets one before
        // index 1 (6 left) and index 4 (3 left). i > 0 keeps 123 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

}  // namespace tallyforge
