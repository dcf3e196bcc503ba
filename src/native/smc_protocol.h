#pragma once

// The struct-call protocol spoken with the system management controller service: the 80-byte
// parameter record, four-character codes, and the seam behind which the service sits.
// Internal to the native module; only tallyforge_native.h is public.

#include <cstddef>
#include <cstdint>

namespace tallyforge::native {

// One record serves as the input of a call and as its output buffer, in host byte order.
// Only the named fields are meaningful; every reserved byte goes out as zero.
struct TFSMCKeyData {
    std::uint32_t key;  // four-character code
    std::uint8_t reserved0[24];
    std::uint32_t dataSize;  // key info: value length; read: length to read
    std::uint32_t dataType;  // key info: value type as a four-character code
    std::uint8_t reserved1[4];
    std::uint8_t result;  // controller result code, 0 = success
    std::uint8_t reserved2;
    std::uint8_t command;  // kTFSMCReadKeyInfo or kTFSMCReadBytes
    std::uint8_t reserved3[5];
    std::uint8_t bytes[32];  // read: the value, most significant byte first
};

static_assert(sizeof(TFSMCKeyData) == 80);
static_assert(offsetof(TFSMCKeyData, key) == 0);
static_assert(offsetof(TFSMCKeyData, reserved0) == 4);
static_assert(offsetof(TFSMCKeyData, dataSize) == 28);
static_assert(offsetof(TFSMCKeyData, dataType) == 32);
static_assert(offsetof(TFSMCKeyData, reserved1) == 36);
static_assert(offsetof(TFSMCKeyData, result) == 40);
static_assert(offsetof(TFSMCKeyData, reserved2) == 41);
static_assert(offsetof(TFSMCKeyData, command) == 42);
static_assert(offsetof(TFSMCKeyData, reserved3) == 43);
static_assert(offsetof(TFSMCKeyData, bytes) == 48);

inline constexpr std::uint32_t kTFSMCSelector = 2;
inline constexpr std::uint8_t kTFSMCReadBytes = 5;
inline constexpr std::uint8_t kTFSMCReadKeyInfo = 9;
inline constexpr std::uint8_t kTFSMCResultSuccess = 0;
inline constexpr std::uint8_t kTFSMCResultError = 1;
inline constexpr std::uint8_t kTFSMCResultKeyNotFound = 0x84;
inline constexpr std::size_t kTFSMCMaxDataSize = 32;

using TFService = std::uint32_t;     // 0 = no service
using TFConnection = std::uint32_t;  // 0 = no connection

// Return codes of the service calls themselves (not the controller's result byte).
inline constexpr int kTFReturnSuccess = 0;
inline constexpr int kTFReturnBadArgument = -2;
inline constexpr int kTFReturnNotOpen = -3;
inline constexpr int kTFReturnBusy = -4;

// The controller service as the reader sees it: find it, open a connection, make struct calls,
// close. The shape is the original service API's (match, open, release, struct call, close) so
// the reader's sequence of calls stays the same whatever answers them, and a fake can stand in.
class TFSMCController {
public:
    virtual ~TFSMCController() = default;

    // The controller's service, or 0 when the machine has none.
    virtual TFService matchService() = 0;
    // Opens a connection of type 0. Returns kTFReturnSuccess and a non-zero connection on success.
    virtual int openService(TFService service, TFConnection* connection) = 0;
    // Drops the service handle; called once after every open attempt, whatever its outcome.
    virtual void releaseService(TFService service) = 0;
    // One struct call. `*outputSize` holds the output buffer's size on entry and the bytes
    // written on return. Returns kTFReturnSuccess when the call itself went through; the
    // controller's own verdict is the output record's `result`.
    virtual int callStructMethod(TFConnection connection, std::uint32_t selector, const void* input,
                                 std::size_t inputSize, void* output, std::size_t* outputSize) = 0;
    virtual void closeConnection(TFConnection connection) = 0;
};

// The four characters of `key`, first one in the most significant byte. A key shorter than four
// characters is padded with zero bytes rather than read past its end.
std::uint32_t TFEncodeSMCKey(const char* key);
// The reverse: four characters and a NUL.
void TFDecodeSMCType(std::uint32_t code, char type[5]);

}  // namespace tallyforge::native
