#pragma once

// The known answer of the production mix (CPU Single-Core and Multi-Core): a kernel execution
// depends only on its worker index and round count, so each worker's word is computed once, on
// one thread, before the timed span, and every unit's word is compared with it.

#include <cstdint>
#include <vector>

#include "model/known_answer.h"
#include "workloads/cpu/production_mix_internal.h"

namespace tallyforge::BenchmarkRunner {

class MixReference {
public:
    // The words of workers 0 .. workers-1 at `rounds` rounds, one after another on the calling
    // thread. `workers` is at least 1.
    static MixReference compute(int workers, std::int64_t rounds, const detail::MixKernel& kernel);

    // Whether `word` is worker `worker`'s known answer; a difference names the worker as the
    // processor. A worker outside the reference aborts (a caller's bug).
    KnownAnswer check(std::int64_t worker, std::uint64_t word) const;

    int workers() const { return static_cast<int>(words_.size()); }
    std::int64_t rounds() const { return rounds_; }

private:
    std::vector<std::uint64_t> words_;
    std::int64_t rounds_ = 0;
};

}  // namespace tallyforge::BenchmarkRunner
