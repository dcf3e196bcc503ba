/*
 * Allocates, moves and frees one aligned block. The object holding the pointer frees it; handing
 * it over nulls the source, whose later free() then does nothing.
 */
#include "platform/aligned_buffer.h"

#include <cstdlib>

namespace tallyforge {

AlignedBuffer::~AlignedBuffer() {
    std::free(data_);
}

Expected<AlignedBuffer, int> AlignedBuffer::allocate(std::size_t size, std::size_t alignment) {
    void* block = nullptr;
    const int result = posix_memalign(&block, alignment, size);
    if (result != 0) return unexpected(result);
    if (block == nullptr) return unexpected(0);
    return AlignedBuffer(static_cast<std::byte*>(block), size);
}

AlignedBuffer& AlignedBuffer::operator=(AlignedBuffer&& other) noexcept {
    // Without this test a self-move would free the block and leave the buffer empty.
    if (this != &other) {
        std::free(data_);
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

std::byte* AlignedBuffer::release() noexcept {
    std::byte* block = data_;
    data_ = nullptr;
    size_ = 0;
    return block;
}

}  // namespace tallyforge
