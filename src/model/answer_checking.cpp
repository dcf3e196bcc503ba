/*
 * One mutex guards the stored mismatch for writing and reading alike, so a reader gets a whole
 * copy.
 */
#include "model/answer_checking.h"

#include <utility>

namespace tallyforge {

void FirstMismatch::note(AnswerMismatch mismatch) {
    const std::lock_guard lock(mutex_);
    if (!first_) first_ = std::move(mismatch);
}

bool FirstMismatch::differs(const KnownAnswer& answer) {
    if (answer) return false;
    // note takes the non-recursive mutex itself, so it isn't held here.
    note(answer.error());
    return true;
}

bool FirstMismatch::any() const {
    const std::lock_guard lock(mutex_);
    return first_.has_value();
}

std::optional<AnswerMismatch> FirstMismatch::first() const {
    const std::lock_guard lock(mutex_);
    return first_;
}

}  // namespace tallyforge
