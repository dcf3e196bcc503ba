#pragma once

// What a workload's known-answer checks cost in one pass, measured while it runs. Each team
// member adds its own time to a slot of its own (no member writes another's line), and work done
// while no other member runs (a reference computed before the span, a read-back after it) is
// added alone; both are read once the pass has returned.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace tallyforge {

class CheckCost {
public:
    static constexpr int slotCount = 256;  // members beyond this share slots (still exact sums)

    // Check time of team member `member` while the team works side by side.
    void addByMember(int member, std::chrono::nanoseconds spent);
    // Check time during which nothing else of the pass runs.
    void addAlone(std::chrono::nanoseconds spent);

    // The seconds of the pass's wall time the checks took: the time alone, plus the mean over the
    // members that checked of each one's time (members work in parallel, so their mean is what the
    // pass's wall time carries of it).
    double wallSeconds() const;
    // Every member's time and the time alone, summed: processor time spent checking.
    double processorSeconds() const;
    // Whether any check time was added: a workload that measures none (or a pass that ended
    // before its first check) has no figure, which is not a cost of nothing.
    bool measured() const;

private:
    struct alignas(64) Slot {
        std::atomic<std::int64_t> nanoseconds{0};
    };
    std::array<Slot, slotCount> members_{};
    Slot alone_{};
};

// Times its own scope into `cost` (nothing at all when `cost` is null, so a standard run reads no
// clock): as member `member`'s time, or as time alone without one. The null case is inline, so a
// check in a timed loop of a standard run costs no call either.
class CheckTimer {
public:
    explicit CheckTimer(CheckCost* cost, int member = alone) noexcept : cost_(cost), member_(member) {
        if (cost_ != nullptr) start_ = std::chrono::steady_clock::now();
    }
    ~CheckTimer() {
        if (cost_ != nullptr) addSpent();
    }
    CheckTimer(const CheckTimer&) = delete;
    CheckTimer& operator=(const CheckTimer&) = delete;
    CheckTimer(CheckTimer&&) = delete;
    CheckTimer& operator=(CheckTimer&&) = delete;

    static constexpr int alone = -1;

private:
    void addSpent() const;

    CheckCost* cost_;
    int member_;
    std::chrono::steady_clock::time_point start_{};
};

}  // namespace tallyforge
