/*
 * Wraps the native temperature call in a callable that turns its has-flags into optionals, so a
 * missing sensor does not read as a number.
 */
#include "native/tallyforge_native.h"
#include "run/temperature_reader.h"

namespace tallyforge {

TemperatureReader systemTemperatureReader() {
    return [] {
        const TallyforgeTemperatures raw = TallyforgeReadTemperatures();
        TemperatureReading reading;
        if (raw.hasCPU != 0) reading.cpuCelsius = raw.cpuCelsius;
        if (raw.hasGPU != 0) reading.gpuCelsius = raw.gpuCelsius;
        return reading;
    };
}

}  // namespace tallyforge
