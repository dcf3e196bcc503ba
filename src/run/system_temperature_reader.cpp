#include "run/temperature_reader.h"

namespace tallyforge {

TemperatureReader systemTemperatureReader() {
    return [] { return TemperatureReading{}; };
}

}  // namespace tallyforge
