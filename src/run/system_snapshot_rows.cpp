#include "run/system_snapshot_rows.h"

#include "workloads/gpu/device.h"

namespace tallyforge::SystemSnapshot {

const std::vector<Row>& rows() {
    static const std::vector<Row> built = [] {
        Sources sources = machineSources();
        sources.gpuName = [] { return defaultGPUDeviceName(); };
        return makeRows(sources);
    }();
    return built;
}

}  // namespace tallyforge::SystemSnapshot
