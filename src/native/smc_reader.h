#pragma once

// The temperature reader over any TFSMCController. Internal to the native module.

#include <cstddef>
#include <cstdint>

#include "native/smc_protocol.h"
#include "native/tallyforge_native.h"

namespace tallyforge::native {

// Probed in this order; the hottest valid reading of each list wins.
inline constexpr const char* kTFCPUKeys[] = {"TC0P", "TC0E", "TC0F", "TC0D", "TC0H", "TCXC", "TCPU", "TCAD"};
inline constexpr const char* kTFGPUKeys[] = {"TG0P", "TG0D", "TG0H", "TG0T", "TG1P", "TG1D", "TGPU", "TGDD"};

// Two struct calls: key info (command 9), then the bytes (command 5) for the reported size.
// A call that does not go through, a non-zero controller result, or a reported size outside
// 1...32 fails the read; a bad size fails before the second call. On success `bytes` holds
// `*size` bytes of the value and `type` its four-character type and a NUL.
bool TFReadSMCKey(TFSMCController& controller, TFConnection connection, const char* key,
                  std::uint8_t bytes[32], std::uint32_t* size, char type[5]);

// Decodes "sp78", "flt ", "fpe2", "ui16" and "si16" values. True only for a known type, a value
// long enough for it, and a finite result strictly between -40 and 140 degrees.
bool TFDecodeSMCTemperature(const std::uint8_t* bytes, std::uint32_t size, const char* type, double* celsius);

// The maximum of the valid readings of `keys`; `*value` is written only when the result is true.
bool TFReadBestTemperature(TFSMCController& controller, TFConnection connection, const char* const* keys,
                           std::size_t count, double* value);

// The whole refresh over one controller: match, open, release, both lists, close.
TallyforgeTemperatures TFReadTemperaturesFrom(TFSMCController& controller);

// The refresh against the sensors below the filesystem root `root` ("/" on a live machine).
TallyforgeTemperatures TFReadTemperaturesAt(const char* root);

}  // namespace tallyforge::native
