#pragma once

#include <algorithm>
#include <cstdint>

namespace tallyforge::gpu {

// The limits that size a group of invocations, in the terms the workloads use.
struct ComputeLimits {
    std::uint32_t threadExecutionWidth = 1;           // the subgroup size
    std::uint32_t maxTotalThreadsPerThreadgroup = 1;  // invocations per group, and its x size
    std::uint32_t maxGroupCountX = 1;                 // groups one dispatch may launch along x
};

// Group width of a one-dimensional dispatch: the execution width, at least 1, capped by the
// largest group.
inline std::uint32_t threadgroupWidth(const ComputeLimits& limits) {
    return std::min(std::max(limits.threadExecutionWidth, std::uint32_t{1}),
                    limits.maxTotalThreadsPerThreadgroup);
}

}  // namespace tallyforge::gpu
