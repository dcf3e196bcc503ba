/*
 * Builds the snapshot rows once per process and keeps them in a mutex-guarded static. The GPU name
 * source can be replaced until the first rows() call, which uses it up and sets done.
 */
#include "run/system_snapshot_rows.h"

#include <mutex>
#include <utility>

#include "workloads/gpu/device.h"

namespace tallyforge::SystemSnapshot {

namespace {

struct Built {
    std::mutex mutex;
    bool done = false;
    std::function<std::optional<std::string>()> gpuName = [] { return defaultGPUName(); };
    std::vector<Row> rows;
};

Built& built() {
    static Built state;
    return state;
}

}  // namespace

std::optional<std::string> defaultGPUName() {
    return defaultGPUDeviceName();
}

const std::vector<Row>& rows() {
    Built& state = built();
    const std::lock_guard lock(state.mutex);
    if (!state.done) {
        Sources sources = machineSources();
        sources.gpuName = std::move(state.gpuName);
        state.rows = makeRows(sources);
        state.done = true;
    }
    // Handing out a reference past the lock works because the rows are not written again once done
    // is set.
    return state.rows;
}

bool setGPUNameSource(std::function<std::optional<std::string>()> source) {
    Built& state = built();
    const std::lock_guard lock(state.mutex);
    if (state.done || !source) return false;
    state.gpuName = std::move(source);
    return true;
}

}  // namespace tallyforge::SystemSnapshot
