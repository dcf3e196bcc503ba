#pragma once

// The controller service of this platform: it answers the struct-call protocol from the kernel's
// hwmon sensors (and the CPU package thermal zones, which have no hwmon device).
//
// A sensor whose label is itself a four-character key (the applesmc driver labels its sensors
// with the controller's own keys) answers that key as "sp78". Otherwise the hottest CPU sensor
// (coretemp "Package id N", k10temp/zenpower "Tdie" or else "Tctl", cpu_thermal, the
// x86_pkg_temp and cpu-thermal zones) answers the first CPU key and the hottest GPU sensor
// (amdgpu "edge", nouveau, radeon, i915) the first GPU key, both as "flt ". Every other key is
// answered with the controller's "key not found" result.
//
// A connection reads the sensors once when it opens and answers from that reading until it
// closes; nothing outlives the connection. One connection at a time.

#include <cstddef>
#include <cstdint>

#include "native/smc_protocol.h"

namespace tallyforge::native {

class HwmonSMCService final : public TFSMCController {
public:
    // `root` is the filesystem root the sensors are read below (sys/class/hwmon and
    // sys/class/thermal): "/" live, a fixture tree in tests. It must outlive the service.
    explicit HwmonSMCService(const char* root) noexcept;
    HwmonSMCService(const HwmonSMCService&) = delete;
    HwmonSMCService& operator=(const HwmonSMCService&) = delete;
    ~HwmonSMCService() override = default;

    TFService matchService() override;
    int openService(TFService service, TFConnection* connection) override;
    void releaseService(TFService service) override;
    int callStructMethod(TFConnection connection, std::uint32_t selector, const void* input,
                         std::size_t inputSize, void* output, std::size_t* outputSize) override;
    void closeConnection(TFConnection connection) override;

    // Sensors whose label is a key, at most this many (the applesmc driver exposes fewer).
    static constexpr std::size_t kMaxLabelled = 128;

    // One answer of the sensor table.
    struct Answer {
        std::uint32_t key = 0;
        double celsius = 0;
    };

private:
    void readSensors();
    void noteLabelled(std::uint32_t key, double celsius);
    const Answer* find(std::uint32_t key, bool* labelled) const;

    const char* root_;
    bool open_ = false;
    Answer labelled_[kMaxLabelled];
    std::size_t labelledCount_ = 0;
    bool hasCPU_ = false;
    bool hasGPU_ = false;
    Answer cpu_;
    Answer gpu_;
};

}  // namespace tallyforge::native
