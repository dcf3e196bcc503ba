/*
 * Adds up check times as whole nanoseconds in atomics and converts them to seconds on reading.
 * CheckTimer's destructor reaches addSpent, which feeds addByMember. Relaxed ordering is enough
 * for the sums, but the totals are complete only once the team has finished.
 */
#include "model/check_cost.h"

namespace tallyforge {

void CheckCost::addByMember(int member, std::chrono::nanoseconds spent) {
    // CheckTimer::alone is -1 and lands here; a negative remainder would also make a bad index
    // below.
    if (member < 0) {
        addAlone(spent);
        return;
    }
    members_[static_cast<std::size_t>(member % slotCount)].nanoseconds.fetch_add(spent.count(),
                                                                                 std::memory_order_relaxed);
}

void CheckCost::addAlone(std::chrono::nanoseconds spent) {
    alone_.nanoseconds.fetch_add(spent.count(), std::memory_order_relaxed);
}

// With 1 s alone and members at 2 s and 4 s, this gives 1 + 3 = 4 s, where processorSeconds gives
// 7 s. Slots without time stay out of the mean.
double CheckCost::wallSeconds() const {
    std::int64_t sum = 0;
    int checking = 0;
    for (const Slot& slot : members_) {
        const std::int64_t spent = slot.nanoseconds.load(std::memory_order_relaxed);
        if (spent <= 0) continue;
        sum += spent;
        ++checking;
    }
    const double mean = checking == 0 ? 0.0 : static_cast<double>(sum) / checking;
    return (static_cast<double>(alone_.nanoseconds.load(std::memory_order_relaxed)) + mean) * 1e-9;
}

double CheckCost::processorSeconds() const {
    std::int64_t sum = alone_.nanoseconds.load(std::memory_order_relaxed);
    for (const Slot& slot : members_) sum += slot.nanoseconds.load(std::memory_order_relaxed);
    return static_cast<double>(sum) * 1e-9;
}

bool CheckCost::measured() const {
    if (alone_.nanoseconds.load(std::memory_order_relaxed) > 0) return true;
    for (const Slot& slot : members_) {
        if (slot.nanoseconds.load(std::memory_order_relaxed) > 0) return true;
    }
    return false;
}

void CheckTimer::addSpent() const {
    const auto spent =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
    cost_->addByMember(member_, spent);
}

}  // namespace tallyforge
