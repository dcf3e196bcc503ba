#pragma once

#include <cstddef>
#include <span>

#include "platform/expected.h"

namespace tallyforge {

// Sole owner of one block from posix_memalign; frees it when destroyed. Move-only.
class AlignedBuffer {
public:
    AlignedBuffer() noexcept = default;
    ~AlignedBuffer();

    // `alignment` must be a power of two and a multiple of sizeof(void*). The error is
    // posix_memalign's own code, or 0 when it reported success without a block.
    static Expected<AlignedBuffer, int> allocate(std::size_t size, std::size_t alignment);

    AlignedBuffer(AlignedBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept;
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    std::byte* data() noexcept { return data_; }
    const std::byte* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    std::span<std::byte> span() noexcept { return {data_, size_}; }
    std::span<const std::byte> span() const noexcept { return {data_, size_}; }

    // Gives up ownership; the caller must free() the result.
    std::byte* release() noexcept;

private:
    AlignedBuffer(std::byte* data, std::size_t size) noexcept : data_(data), size_(size) {}
    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tallyforge
