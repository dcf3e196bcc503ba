#include "platform/uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <random>

namespace tallyforge {

Uuid makeUuidV4() {
    Uuid uuid;
    std::size_t filled = 0;
    while (filled < uuid.bytes.size()) {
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
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);  // version 4
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return uuid;
}

}  // namespace tallyforge
