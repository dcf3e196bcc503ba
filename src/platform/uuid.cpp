/*
 * Builds random version 4 UUIDs and formats them as text.
 */
#include "platform/uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace tallyforge {

std::string Uuid::text() const {
    // 32 hex digits, 4 hyphens and the terminating NUL make 37.
    char buffer[37];
    const auto& b = bytes;
    std::snprintf(buffer, sizeof buffer,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1], b[2],
                  b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return buffer;
}

Uuid makeUuidV4() {
    Uuid uuid;
    std::size_t filled = 0;
    while (filled < uuid.bytes.size()) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // continues from `filled` until all 16 are there.
        const ssize_t got = getrandom(uuid.bytes.data() + filled, uuid.bytes.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            // No getrandom (very old kernel or seccomp): fall back to the library's device.
            std::random_device device;
            for (auto& byte : uuid.bytes) byte = static_cast<std::uint8_t>(device());
            filled = uuid.bytes.size();
        }
    }
    // Only the high bits are fixed: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF in byte 8,
    // leaving 122 random bits.
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);  // version 4
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return uuid;
}

}  // namespace tallyforge
