#pragma once

#include <functional>
#include <optional>

namespace tallyforge {

// One hardware temperature reading; an absent value had no valid sensor.
struct TemperatureReading {
    std::optional<double> cpuCelsius;
    std::optional<double> gpuCelsius;
};

// Called only on a background thread; may block on the sensor service.
using TemperatureReader = std::function<TemperatureReading()>;

// The machine's own sensors.
TemperatureReader systemTemperatureReader();

}  // namespace tallyforge
