/*
 * Keeps named series of per-worker histograms and a thread-local pointer to the set in use. A
 * scope installs a set, the open functions look it up on the calling thread, and without one they
 * return an empty span or null.
 */
#include "platform/unit_timings.h"

#include <algorithm>

namespace tallyforge {
namespace {

thread_local UnitTimings* current = nullptr;

}  // namespace

std::span<LatencyHistogram> UnitTimings::open(std::string_view name, UnitTimingKind kind, int workers) {
    const auto size = static_cast<std::size_t>(std::max(workers, 1));
    auto found = std::find_if(series_.begin(), series_.end(),
                              [name](const UnitTimingSeries& one) { return one.name == name; });
    if (found == series_.end()) {
        series_.push_back({std::string(name), kind, {}});
        found = std::prev(series_.end());
    }
    found->kind = kind;
    // Only grows, since shrinking would drop recorded times. Asking for 2 workers after 8 keeps
    // all 8 and returns the first 2.
    if (found->perWorker.size() < size) found->perWorker.resize(size);
    return std::span(found->perWorker).first(size);
}

UnitTimings* currentUnitTimings() noexcept {
    return current;
}

std::span<LatencyHistogram> openUnitTimings(std::string_view name, UnitTimingKind kind, int workers) {
    UnitTimings* timings = currentUnitTimings();
    if (timings == nullptr) return {};
    return timings->open(name, kind, workers);
}

LatencyHistogram* openUnitTiming(std::string_view name, UnitTimingKind kind) {
    const std::span<LatencyHistogram> one = openUnitTimings(name, kind, 1);
    return one.empty() ? nullptr : one.data();
}

// Saving the earlier pointer lets scopes nest, provided they end in reverse order on the same
// thread.
UnitTimingsScope::UnitTimingsScope(UnitTimings* timings) noexcept : previous_(current) {
    current = timings;
}

UnitTimingsScope::~UnitTimingsScope() {
    current = previous_;
}

}  // namespace tallyforge
