#pragma once

// Counts of driver objects (Vulkan, OpenCL) held by this process's owners, so tests and the soak
// run can show that no object outlives the benchmark that made it. Counted in debug builds, or in
// any build configured with TALLYFORGE_COUNT_LIVE_OBJECTS; elsewhere the calls compile to nothing
// and liveObjects() has no value.

#include <atomic>
#include <cstddef>
#include <optional>

namespace tallyforge {

enum class LiveObjectKind { vulkan, openCL };

#if !defined(NDEBUG) || defined(TALLYFORGE_COUNT_LIVE_OBJECTS)
inline constexpr bool liveObjectsCounted = true;
#else
inline constexpr bool liveObjectsCounted = false;
#endif

namespace detail {
inline std::atomic<long> liveObjectCounts[2];
}

inline void countObjectCreated(LiveObjectKind kind) noexcept {
    if constexpr (liveObjectsCounted) {
        detail::liveObjectCounts[static_cast<std::size_t>(kind)].fetch_add(1, std::memory_order_relaxed);
    }
}

inline void countObjectDestroyed(LiveObjectKind kind) noexcept {
    if constexpr (liveObjectsCounted) {
        detail::liveObjectCounts[static_cast<std::size_t>(kind)].fetch_sub(1, std::memory_order_relaxed);
    }
}

// Objects of `kind` alive now; none when this build does not count.
inline std::optional<long> liveObjects(LiveObjectKind kind) noexcept {
    if constexpr (liveObjectsCounted) {
        return detail::liveObjectCounts[static_cast<std::size_t>(kind)].load(std::memory_order_relaxed);
    } else {
        return std::nullopt;
    }
}

}  // namespace tallyforge
