#pragma once

// How a workload checks its work against its known answer, and the first mismatch its team found.

#include <cstdint>
#include <mutex>
#include <optional>

#include "model/check_cost.h"
#include "model/known_answer.h"

namespace tallyforge {

struct WorkCheck {
    // Every unit of the timed span is checked (a stability test); otherwise only units run after
    // the span, so the check costs the score nothing.
    bool verifyEveryUnit = false;
    // The stability test's loop (from 1), named in a mismatch's text; absent in a standard run.
    std::optional<int> loop;
    // For tests only: one bit of the output of this checked unit is flipped before its check.
    // Units are numbered as the workload numbers them (the timed span's units when every unit is
    // checked, else those of the check after the span).
    std::optional<std::int64_t> faultUnit;
    // For benches only: no reference and no check at all, the baseline that a standard run's
    // check is measured against (bench/verification-overhead). CPU and Vulkan benchmarks, and the
    // storage tests' read-back.
    bool skipForBench = false;
    // Where the checks' time goes (a stability loop measures it); null measures nothing.
    CheckCost* cost = nullptr;

    bool corrupts(std::int64_t unit) const { return faultUnit && *faultUnit == unit; }
};

// The first mismatch any team member noted; later ones are dropped. Safe from any thread.
class FirstMismatch {
public:
    void note(AnswerMismatch mismatch);
    // Notes the answer's mismatch, if it has one; true when it had.
    bool differs(const KnownAnswer& answer);
    bool any() const;
    std::optional<AnswerMismatch> first() const;

private:
    mutable std::mutex mutex_;
    std::optional<AnswerMismatch> first_;
};

}  // namespace tallyforge
