/*
 * Says which benchmarks can have their output spoiled for a test, and spoils a storage benchmark's
 * file by rewriting one byte in place.
 */
#include "run/injected_fault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>

#include "platform/file_descriptor.h"

namespace tallyforge {

bool canInjectFault(BenchmarkID id) {
    return id != BenchmarkID::ssdRandom && id != BenchmarkID::metalVisual;
}

bool changeOneByteOfFile(const std::filesystem::path& file) {
    const FileDescriptor second(::open(file.c_str(), O_RDWR | O_CLOEXEC));
    if (!second) return false;
    struct stat status {};
    if (::fstat(second.get(), &status) != 0 || status.st_size <= 0) return false;
    const off_t offset = status.st_size / 2;
    std::byte byte{};
    if (::pread(second.get(), &byte, 1, offset) != 1) return false;
    // Flipping one bit makes the byte differ whatever it held, where a fixed value could match
    // what is there.
    byte ^= std::byte{0x04};
    return ::pwrite(second.get(), &byte, 1, offset) == 1 && ::fsync(second.get()) == 0;
}

}  // namespace tallyforge
