#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/aligned_buffer.h"
#include "platform/file_descriptor.h"

// The allocation-failure test asks for more memory than exists; under AddressSanitizer that must
// come back as a refused allocation, as it does without it, instead of ending the process. The
// same holds under ThreadSanitizer, whose allocator has a lower limit still.
extern "C" const char* __asan_default_options() {  // NOLINT(bugprone-reserved-identifier): the hook's name
    return "allocator_may_return_null=1";
}
extern "C" const char* __tsan_default_options() {  // NOLINT(bugprone-reserved-identifier): the hook's name
    return "allocator_may_return_null=1";
}

namespace tallyforge {
namespace {

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

int openDevNull() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(FileDescriptorTest, ClosesExactlyOnceWhateverHappensToIt) {
    int raw = openDevNull();
    { const FileDescriptor owner(raw); }
    EXPECT_FALSE(isOpen(raw)) << "destruction closes";

    FileDescriptor a(openDevNull());
    raw = a.get();
    FileDescriptor b(std::move(a));
    EXPECT_FALSE(a.valid());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(b.get(), raw);

    auto& alias = b;
    b = std::move(alias);
    EXPECT_TRUE(isOpen(raw)) << "self-move keeps the descriptor";
    EXPECT_EQ(b.get(), raw);

    FileDescriptor c(openDevNull());
    const int other = c.get();
    c = std::move(b);
    EXPECT_FALSE(isOpen(other)) << "assignment closes what it replaces";
    EXPECT_EQ(c.get(), raw);

    const int released = c.release();
    EXPECT_FALSE(c.valid());
    EXPECT_TRUE(isOpen(released));
    ::close(released);
}

TEST(FileDescriptorTest, CloseReportsItsResultOnce) {
    FileDescriptor fd(openDevNull());
    const int raw = fd.get();
    EXPECT_TRUE(fd.close().has_value());
    EXPECT_FALSE(isOpen(raw));
    auto again = fd.close();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), (PosixError{EBADF, "close failed: Bad file descriptor"}));
    EXPECT_FALSE(FileDescriptor(-5).valid());
}

TEST(AlignedBufferTest, AlignsMovesAndReportsRefusal) {
    auto buffer = AlignedBuffer::allocate(1 << 20, 4096);
    ASSERT_TRUE(buffer.has_value());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer->data()) % 4096, 0u);
    EXPECT_EQ(buffer->size(), std::size_t{1} << 20);
    buffer->data()[buffer->size() - 1] = std::byte{7};  // the whole range is ours

    std::byte* block = buffer->data();
    AlignedBuffer moved(std::move(*buffer));
    EXPECT_EQ(buffer->data(), nullptr);
    EXPECT_EQ(buffer->size(), 0u);
    auto& alias = moved;
    moved = std::move(alias);
    EXPECT_EQ(moved.data(), block);
    std::free(moved.release());
    EXPECT_EQ(moved.data(), nullptr);

    auto huge = AlignedBuffer::allocate(std::size_t{1} << 62, 4096);
    ASSERT_FALSE(huge.has_value());
    EXPECT_EQ(huge.error(), ENOMEM);
    auto badAlignment = AlignedBuffer::allocate(64, 3);
    ASSERT_FALSE(badAlignment.has_value());
    EXPECT_EQ(badAlignment.error(), EINVAL);
}

}  // namespace
}  // namespace tallyforge
