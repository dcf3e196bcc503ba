#pragma once

// The known answer of CPU Workflow: a round's digest byte depends only on (worker index, round),
// so every round of a batch is hashed once, on one thread, before the timed span, and each unit's
// byte is compared with it. The unit yields the digest's first byte only, so a corrupted digest
// that keeps it goes unseen (1 in 256); a wrong block or a broken hash shows in the first round.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "model/known_answer.h"
#include "platform/expected.h"
#include "platform/failure.h"

namespace tallyforge::BenchmarkRunner {

class WorkflowReference {
public:
    // One round as the workload hashes it: (worker index, round) -> d[0], or what went wrong.
    using Round = std::function<Expected<std::uint8_t, Failure>(std::uint8_t index, int round)>;

    // Every round 0 .. rounds-1 of workers 0 .. workers-1, one after another on the calling
    // thread, with `round`. The first failure of a round is the error.
    static Expected<WorkflowReference, Failure> computeWith(int workers, int rounds, const Round& round);

    // With the workload's own hashing (SHA-256 from libcrypto over stamped copies of `seed`).
    static Expected<WorkflowReference, Failure> compute(int workers, int rounds,
                                                        std::span<const std::uint8_t> seed);

    // Whether `byte` is the known answer of worker `index`'s round `round`; a difference names the
    // worker as the processor. A round outside the reference aborts (a caller's bug).
    KnownAnswer check(std::uint8_t index, int round, std::uint8_t byte) const;

    int workers() const { return workers_; }
    int rounds() const { return rounds_; }

private:
    std::vector<std::uint8_t> bytes_;  // worker-major
    int workers_ = 0;
    int rounds_ = 0;
};

}  // namespace tallyforge::BenchmarkRunner
