/*
 * Turns controller keys into one CPU and one GPU temperature. A refresh opens a connection, walks
 * each key list and keeps the highest reading that decodes to a plausible value. Each key takes
 * two struct calls, the first yielding the size and type that the second call and the decoder
 * depend on. A key that fails at any step is skipped, so one bad sensor does not spoil its list.
 * No state outlives a refresh; failures show only as flags left at 0.
 */
#include "native/smc_reader.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "native/hwmon_smc_service.h"

// The record crosses the C boundary by value; its layout is part of the interface.
static_assert(sizeof(TallyforgeTemperatures) == 24);
static_assert(offsetof(TallyforgeTemperatures, gpuCelsius) == 8);
static_assert(offsetof(TallyforgeTemperatures, hasCPU) == 16);
static_assert(offsetof(TallyforgeTemperatures, hasGPU) == 20);

namespace tallyforge::native {

std::uint32_t TFEncodeSMCKey(const char* key) {
    std::uint32_t code = 0;
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        // Once the NUL is seen, the short circuit stops further reads of key, and the remaining
        // rounds shift in zeros: "TC" gives 0x54430000.
        ended = ended || key[i] == '\0';
        // Going through unsigned char keeps a byte of 0x80 or more from sign-extending over the
        // characters already packed.
        const auto byte = ended ? 0u : static_cast<std::uint32_t>(static_cast<unsigned char>(key[i]));
        code = (code << 8) | byte;
    }
    return code;
}

void TFDecodeSMCType(std::uint32_t code, char type[5]) {
    type[0] = static_cast<char>((code >> 24) & 0xFF);
    type[1] = static_cast<char>((code >> 16) & 0xFF);
    type[2] = static_cast<char>((code >> 8) & 0xFF);
    type[3] = static_cast<char>(code & 0xFF);
    type[4] = '\0';
}

namespace {

// One struct call with freshly zeroed records, so no stale byte of an earlier call goes out.
bool TFCallSMC(TFSMCController& controller, TFConnection connection, const TFSMCKeyData& input,
               TFSMCKeyData* output) {
    std::memset(output, 0, sizeof *output);
    std::size_t outputSize = sizeof *output;
    const int rc =
        controller.callStructMethod(connection, kTFSMCSelector, &input, sizeof input, output, &outputSize);
    // Both levels must succeed: the call can go through while the controller still rejects the key
    // in its result byte.
    return rc == kTFReturnSuccess && output->result == kTFSMCResultSuccess;
}

}  // namespace

bool TFReadSMCKey(TFSMCController& controller, TFConnection connection, const char* key,
                  std::uint8_t bytes[32], std::uint32_t* size, char type[5]) {
    TFSMCKeyData input{};
    TFSMCKeyData output{};
    std::memset(&input, 0, sizeof input);  // padding too: the request goes out as bytes
    input.key = TFEncodeSMCKey(key);
    input.command = kTFSMCReadKeyInfo;
    if (!TFCallSMC(controller, connection, input, &output)) return false;
    // Size and type are copied out now because the second call clears and refills the same output
    // record.
    const std::uint32_t keptSize = output.dataSize;
    // This bound also keeps the final copy inside the 32-byte arrays on both sides.
    if (keptSize < 1 || keptSize > kTFSMCMaxDataSize) return false;
    char keptType[5];
    TFDecodeSMCType(output.dataType, keptType);

    std::memset(&input, 0, sizeof input);
    input.key = TFEncodeSMCKey(key);
    input.dataSize = keptSize;
    input.command = kTFSMCReadBytes;
    if (!TFCallSMC(controller, connection, input, &output)) return false;

    // The caller's outputs are first touched here, so a failed read leaves them as they were.
    std::memcpy(bytes, output.bytes, keptSize);
    *size = keptSize;
    std::memcpy(type, keptType, sizeof keptType);
    return true;
}

bool TFDecodeSMCTemperature(const std::uint8_t* bytes, std::uint32_t size, const char* type,
                            double* celsius) {
    // Evaluated only when called, so the two bytes are read after a branch has checked the size.
    const auto word = [&] { return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]); };
    double value = 0;
    if (std::strcmp(type, "sp78") == 0 && size >= 2) {
        // The high byte is signed and the low byte always adds 256ths: 0x2D 0x80 is 45.5, and 0xFF
        // 0x80 is -1 + 0.5 = -0.5.
        value = static_cast<std::int8_t>(bytes[0]) + bytes[1] / 256.0;
    } else if (std::strcmp(type, "flt ") == 0 && size >= 4) {
        const std::uint32_t pattern = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                                      (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
        value = std::bit_cast<float>(pattern);
    } else if (std::strcmp(type, "fpe2") == 0 && size >= 2) {
        // The low two bits are quarters of a degree: 0x00B4 is 180, giving 45.0.
        value = word() / 4.0;
    } else if (std::strcmp(type, "ui16") == 0 && size >= 2) {
        value = word();
    } else if (std::strcmp(type, "si16") == 0 && size >= 2) {
        // Reinterprets the word as signed: 0xFFFB becomes -5, not 65531.
        value = static_cast<std::int16_t>(word());
    } else {
        return false;
    }
    // NaN makes both range comparisons false, so it needs the separate finiteness test.
    if (!std::isfinite(value) || value <= -40.0 || value >= 140.0) return false;
    *celsius = value;
    return true;
}

bool TFReadBestTemperature(TFSMCController& controller, TFConnection connection, const char* const* keys,
                           std::size_t count, double* value) {
    bool found = false;
    double best = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t bytes[32] = {};
        std::uint32_t size = 0;
        char type[5] = {};
        double candidate = 0;
        if (!TFReadSMCKey(controller, connection, keys[i], bytes, &size, type)) continue;
        if (!TFDecodeSMCTemperature(bytes, size, type, &candidate)) continue;
        // The found flag lets a first reading below zero count; comparing with the initial 0 alone
        // would lose it.
        if (!found || candidate > best) {
            best = candidate;
            found = true;
        }
    }
    if (found) *value = best;
    return found;
}

TallyforgeTemperatures TFReadTemperaturesFrom(TFSMCController& controller) {
    TallyforgeTemperatures result{};
    const TFService service = controller.matchService();
    if (service == 0) return result;
    TFConnection connection = 0;
    const int opened = controller.openService(service, &connection);
    // Released before the outcome is examined, so the early return below cannot leak the handle.
    controller.releaseService(service);
    if (opened != kTFReturnSuccess || connection == 0) return result;

    double celsius = 0;
    if (TFReadBestTemperature(controller, connection, kTFCPUKeys, std::size(kTFCPUKeys), &celsius)) {
        result.cpuCelsius = celsius;
        result.hasCPU = 1;
    }
    // Reusing celsius cannot pass the CPU value off as a GPU one, since it is read only after a
    // true result.
    if (TFReadBestTemperature(controller, connection, kTFGPUKeys, std::size(kTFGPUKeys), &celsius)) {
        result.gpuCelsius = celsius;
        result.hasGPU = 1;
    }
    controller.closeConnection(connection);
    return result;
}

TallyforgeTemperatures TFReadTemperaturesAt(const char* root) {
    HwmonSMCService service(root);
    return TFReadTemperaturesFrom(service);
}

}  // namespace tallyforge::native

extern "C" TallyforgeTemperatures TallyforgeReadTemperatures(void) {
    return tallyforge::native::TFReadTemperaturesAt("/");
}
