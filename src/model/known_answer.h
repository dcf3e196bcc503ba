#pragma once

// What a workload's known-answer check found. A check compares what a workload computed with an
// answer that does not come from the timed path; a difference is a failed outcome, never a score.

#include <cstdint>
#include <optional>
#include <string>

#include "model/benchmark_id.h"
#include "platform/expected.h"

namespace tallyforge {

struct AnswerMismatch {
    enum class Kind {
        computation,  // a computed value differs from the known answer
        readBack,     // data read back from storage differs from what was written
    };
    Kind kind = Kind::computation;
    // The team member (processor) whose output differed, where the work is split over a team.
    std::optional<int> processor;
    // Read-back: the byte offset in the file of the first block that differed.
    std::optional<std::uint64_t> offset;
    // Which value differed and how, for a log: "element 4096: 3.25 instead of 3.5".
    std::string detail;

    static AnswerMismatch computed(std::string detail, std::optional<int> processor = std::nullopt);
    static AnswerMismatch readBackAt(std::uint64_t offset, std::string detail);
};

// Ok, or the first difference the check found.
using KnownAnswer = Expected<void, AnswerMismatch>;

inline KnownAnswer knownAnswerMatches() {
    return {};
}

// The failure text of a mismatch in benchmark `id`, `loop` (from 1) in a stability test:
// "CPU Multi-Core: computation error on processor 7 in loop 3: the result differs from the known
// answer", "SSD Real Speed: the data read back at offset 1,207,959,552 differs from what was
// written in loop 3". Without a loop (a standard run) the " in loop N" part is left out.
std::string mismatchText(BenchmarkID id, const AnswerMismatch& mismatch,
                         std::optional<int> loop = std::nullopt);

// Decimal digits in groups of three separated by commas: 1207959552 -> "1,207,959,552".
std::string groupedDigits(std::uint64_t value);

}  // namespace tallyforge
