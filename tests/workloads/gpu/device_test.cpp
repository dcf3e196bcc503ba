/*
 * Exercises the GPU layer on a real Vulkan device, from opening it and compiling GLSL to recording
 * dispatches and reading their results. Most device tests share one path: fillShader becomes a
 * library, its function a pipeline, and a command buffer's encoder binds a pipeline, a buffer and
 * parameters before dispatching. Results are read only after commitAndWait returns. Since each
 * word written is a known function of its index and a salt, a missing, misplaced or misdirected
 * write shows up as a wrong value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "gpu_test_device.h"
#include "workloads/gpu/device.h"
#include "workloads/gpu/shader_compiler.h"

namespace tallyforge::gpu {
namespace {

// Writes id * 3 + salt to each of the first `count` words; later invocations write nothing.
constexpr std::string_view fillShader = R"(#version 450
layout(local_size_x_id = 0) in;
layout(std430, set = 0, binding = 0) buffer Words { uint words[]; };
layout(push_constant) uniform Parameters { uint count; uint salt; };
void tally_fill(uint id) {
    if (id >= count) return;
    words[id] = id * 3u + salt;
}
void main() { tally_fill(gl_GlobalInvocationID.x); })";

// Marks a word no invocation has written. The largest value the shader stores in these tests is
// about 12 million, far below this, so the two cannot be confused.
constexpr std::uint32_t sentinel = 0xDEADBEEF;

// The name query and the opening are separate calls, and this holds them to the same choice of
// device. A machine without Vulkan fails here instead of skipping.
TEST(DefaultDeviceName, NamesTheDeviceTheLayerOpens) {
    const auto name = defaultGPUDeviceName();
    ASSERT_TRUE(name.has_value()) << "no Vulkan device (install mesa-vulkan-drivers)";
    EXPECT_FALSE(name->empty());
    EXPECT_TRUE(hasDefaultGPUDevice());
    auto device = GpuDevice::openDefault();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->name(), *name);
}

TEST(DefaultDeviceName, AMissingLoaderIsNoDevice) {
    // A library name that cannot be loaded makes the failure repeatable even on machines that have
    // a working loader. Opening reports it as an error value, while the name query just comes back
    // empty.
    constexpr const char* missing = "libtallyforge-no-such-vulkan-loader.so.1";
    const auto device = GpuDevice::openDefault(missing);
    ASSERT_FALSE(device);
    EXPECT_EQ(device.error().kind, GpuErrorKind::noDevice);
    EXPECT_NE(device.error().text().find("loader"), std::string::npos) << device.error().text();
    EXPECT_FALSE(GpuDevice::defaultDeviceName(missing));
}

using DeviceLayerTest = GpuDeviceTest;

TEST_F(DeviceLayerTest, LimitsGiveAUsableGroupWidth) {
    const ComputeLimits& limits = device->computeLimits();
    EXPECT_GE(limits.maxTotalThreadsPerThreadgroup, 1u);
    EXPECT_GE(limits.maxGroupCountX, 65535u);  // the least Vulkan allows
    const std::uint32_t width = threadgroupWidth(limits);
    EXPECT_GE(width, 1u);
    EXPECT_LE(width, limits.maxTotalThreadsPerThreadgroup);
}

// The first value is the execution width and the second the group limit. The width is raised to at
// least 1, then capped: 0 gives 1, and 64 under a limit of 48 gives 48.
TEST(ThreadgroupWidth, IsTheExecutionWidthAtLeastOneCappedByTheGroupLimit) {
    EXPECT_EQ(threadgroupWidth({32, 1024, 65535}), 32u);
    EXPECT_EQ(threadgroupWidth({0, 1024, 65535}), 1u);
    EXPECT_EQ(threadgroupWidth({64, 48, 65535}), 48u);
}

TEST_F(DeviceLayerTest, ACompileErrorCarriesTheCompilersMessage) {
    const auto library =
        device->makeLibrary("#version 450\nvoid main() { undeclared_name; }", ShaderStage::compute, "broken");
    ASSERT_FALSE(library);
    EXPECT_EQ(library.error().kind, GpuErrorKind::compilation);
    EXPECT_NE(library.error().text().find("broken:2: error:"), std::string::npos) << library.error().text();
    EXPECT_NE(library.error().text().find("undeclared_name"), std::string::npos);
    // The message must come without a trailing newline, so callers can append to it.
    EXPECT_NE(library.error().text().back(), '\n');
}

TEST_F(DeviceLayerTest, FunctionsAreFoundByTheirNamesOnly) {
    const auto library = device->makeLibrary(fillShader, ShaderStage::compute, "fill");
    ASSERT_TRUE(library) << library.error().text();
    EXPECT_TRUE(library->function("tally_fill"));
    EXPECT_FALSE(library->function("tally_compute"));
    // A proper prefix of a real name must not match, which rules out a lookup that compares only
    // the beginning of the mangled name.
    EXPECT_FALSE(library->function("tally_fil"));
}

TEST_F(DeviceLayerTest, BufferRequestsOutsideTheDevicesRangeAreRefused) {
    // Both ends of the range: an empty buffer, and 2^40 bytes, which is 1 TiB. Either must come
    // back as an allocation error and not as a buffer.
    for (const std::uint64_t length : {std::uint64_t{0}, std::uint64_t{1} << 40}) {
        const auto buffer = device->makeBuffer(length, MemoryKind::shared);
        ASSERT_FALSE(buffer);
        EXPECT_EQ(buffer.error().kind, GpuErrorKind::allocation);
    }
}

TEST_F(DeviceLayerTest, PipelineGroupWidthMustFitTheDevice) {
    const auto library = device->makeLibrary(fillShader, ShaderStage::compute, "fill");
    ASSERT_TRUE(library);
    // {1, 8} mirrors the interface of fillShader: one storage buffer and 8 bytes of push constants
    // for its two uints. The width is one above the device's limit, so the refusal has to come
    // when the pipeline is made, before anything is dispatched.
    const auto pipeline = device->makeComputePipeline(
        *library->function("tally_fill"), {1, 8}, device->computeLimits().maxTotalThreadsPerThreadgroup + 1);
    ASSERT_FALSE(pipeline);
    EXPECT_EQ(pipeline.error().kind, GpuErrorKind::pipeline);
}

// A grid that needs more groups than one launch may have, and a last group only partly used:
// every id in range is written once, and nothing past the end.
TEST_F(DeviceLayerTest, DispatchCoversExactlyTheGridAcrossLaunchLimits) {
    const auto library = device->makeLibrary(fillShader, ShaderStage::compute, "fill");
    ASSERT_TRUE(library);
    const std::uint32_t width = threadgroupWidth(device->computeLimits());
    auto pipeline = device->makeComputePipeline(*library->function("tally_fill"), {1, 8}, width);
    ASSERT_TRUE(pipeline) << pipeline.error().text();

    // Invocations that fit in one launch. The product is taken in 64 bits because a driver may
    // report a group count near the 32-bit maximum.
    const std::uint64_t oneLaunch = std::uint64_t{device->computeLimits().maxGroupCountX} * width;
    // With 65535 groups of 32, one launch covers 2,097,120 ids and count becomes 2,097,137, so a
    // 65,536th group is needed and only 17 of its 32 ids are in range. If a launch already covers
    // 4 million or more, 100,003 keeps the buffer small; then only the partly used last group is
    // tested, 3 ids at width 32.
    const std::uint32_t count =
        oneLaunch < 4'000'000 ? static_cast<std::uint32_t>(oneLaunch + width / 2 + 1) : 100'003;
    // Spare words inside the buffer but past the grid. They make a write beyond count visible as a
    // lost sentinel instead of an access outside the allocation.
    constexpr std::uint32_t tail = 16;
    auto buffer = device->makeBuffer(std::uint64_t{count + tail} * 4, MemoryKind::shared);
    ASSERT_TRUE(buffer) << buffer.error().text();
    auto* words = static_cast<std::uint32_t*>(buffer->contents());
    std::fill(words, words + count + tail, sentinel);

    auto commands = device->makeCommandBuffer();
    ASSERT_TRUE(commands);
    auto encoder = commands->computeEncoder();
    const std::uint32_t parameters[2] = {count, 11};
    encoder.setPipeline(*pipeline);
    encoder.setBuffer(*buffer, 0);
    encoder.setBytes(parameters, sizeof parameters);
    encoder.dispatchThreads(count);
    ASSERT_TRUE(commands->commitAndWait());

    // Mismatches are summed, so a broken dispatch gives one failure with a number and not millions
    // of messages.
    std::uint32_t wrong = 0;
    for (std::uint32_t i = 0; i < count; ++i) wrong += words[i] != i * 3u + 11u;
    EXPECT_EQ(wrong, 0u);
    for (std::uint32_t i = count; i < count + tail; ++i) EXPECT_EQ(words[i], sentinel) << i;
}

// GPU-private results reach the processor through a copy recorded after the dispatch; the second
// command buffer sees the first one's private contents.
TEST_F(DeviceLayerTest, PrivateBufferIsReadThroughACopy) {
    const auto library = device->makeLibrary(fillShader, ShaderStage::compute, "fill");
    ASSERT_TRUE(library);
    auto pipeline = device->makeComputePipeline(*library->function("tally_fill"), {1, 8},
                                                threadgroupWidth(device->computeLimits()));
    ASSERT_TRUE(pipeline);
    constexpr std::uint32_t count = 1000;
    auto gpuOnly = device->makeBuffer(count * 4ULL, MemoryKind::gpuPrivate);
    auto readback = device->makeBuffer(count * 4ULL, MemoryKind::shared);
    ASSERT_TRUE(gpuOnly && readback);
    EXPECT_EQ(gpuOnly->contents(), nullptr);
    // The smallest expected value is 5, so a zero left in the readback buffer can only mean that
    // the copy did not reach that word.
    std::memset(readback->contents(), 0, count * 4ULL);

    {
        // The first command buffer has finished and been destroyed before the second is created,
        // so the values can survive only in the private buffer itself.
        auto commands = device->makeCommandBuffer();
        ASSERT_TRUE(commands);
        auto encoder = commands->computeEncoder();
        const std::uint32_t parameters[2] = {count, 5};
        encoder.setPipeline(*pipeline);
        encoder.setBuffer(*gpuOnly, 0);
        encoder.setBytes(parameters, sizeof parameters);
        encoder.dispatchThreads(count);
        ASSERT_TRUE(commands->commitAndWait());
    }
    auto commands = device->makeCommandBuffer();
    ASSERT_TRUE(commands);
    commands->computeEncoder().copyBuffer(*gpuOnly, *readback, count * 4ULL);
    ASSERT_TRUE(commands->commitAndWait());
    const auto* words = static_cast<const std::uint32_t*>(readback->contents());
    for (std::uint32_t i = 0; i < count; i += 37) EXPECT_EQ(words[i], i * 3u + 5u) << i;
    // The last word should be 999 * 3 + 5 = 3002; a copy that stopped short would leave it 0.
    EXPECT_EQ(words[count - 1], (count - 1) * 3u + 5u);
}

// One recording binds pipeline P to one buffer, Q to another, then P to a third (or P to each in
// turn, or alternates for more sets than one descriptor pool holds): each dispatch writes the
// buffer bound when it was recorded, whether the steps share an encoder or not.
struct RebindCase {
    const char* name;
    // When true, every dispatch gets a new encoder, but all of them still record into the same
    // command buffer.
    bool encoderPerStep;
    bool alternate;  // P, Q, P, ... rather than P throughout
    std::size_t steps;
};

// GpuDeviceTest is already a GoogleTest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class RebindingTest : public GpuDeviceTest, public ::testing::WithParamInterface<RebindCase> {};

TEST_P(RebindingTest, EachDispatchUsesTheBuffersBoundWhenItWasRecorded) {
    const RebindCase c = GetParam();
    const auto library = device->makeLibrary(fillShader, ShaderStage::compute, "fill");
    ASSERT_TRUE(library);
    const std::uint32_t width = threadgroupWidth(device->computeLimits());
    auto p = device->makeComputePipeline(*library->function("tally_fill"), {1, 8}, width);
    // Q is built from the same function, layout and width as P. The two differ only as objects, so
    // any difference in results comes from how bindings are tracked per pipeline.
    auto q = device->makeComputePipeline(*library->function("tally_fill"), {1, 8}, width);
    ASSERT_TRUE(p && q);
    constexpr std::uint32_t count = 300;
    struct Step {
        ComputePipeline* pipeline;
        std::uint32_t salt;
    };
    std::vector<Step> steps;
    // Salts run from 1 and are unique, so each buffer's content identifies the dispatch that
    // filled it: the third step should write 3, 6, 9 and so on. The steps point into p and q,
    // which must outlive the recording.
    for (std::size_t i = 0; i < c.steps; ++i)
        steps.push_back({c.alternate && i % 2 == 1 ? &*q : &*p, static_cast<std::uint32_t>(i + 1)});
    std::vector<GpuBuffer> buffers;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        auto buffer = device->makeBuffer(count * 4ULL, MemoryKind::shared);
        ASSERT_TRUE(buffer);
        auto* words = static_cast<std::uint32_t*>(buffer->contents());
        std::fill(words, words + count, sentinel);
        buffers.push_back(std::move(*buffer));
    }

    auto commands = device->makeCommandBuffer();
    ASSERT_TRUE(commands);
    std::optional<ComputeEncoder> encoder;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The new encoder is obtained before emplace destroys the old one, so both exist for a
        // moment on the same command buffer.
        if (!encoder || c.encoderPerStep) encoder.emplace(commands->computeEncoder());
        // This array is gone at the end of each iteration, long before the commit, so the test
        // relies on its bytes being taken while recording.
        const std::uint32_t parameters[2] = {count, steps[i].salt};
        encoder->setPipeline(*steps[i].pipeline);
        encoder->setBuffer(buffers[i], 0);
        encoder->setBytes(parameters, sizeof parameters);
        encoder->dispatchThreads(count);
    }
    // All steps are submitted together. If P kept a single descriptor set and rewrote it, its
    // later binding would replace the earlier one, and in P, Q, P the first buffer would still
    // hold the sentinel.
    ASSERT_TRUE(commands->commitAndWait());

    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto* words = static_cast<const std::uint32_t*>(buffers[i].contents());
        std::uint32_t wrong = 0;
        for (std::uint32_t id = 0; id < count; ++id) wrong += words[id] != id * 3u + steps[i].salt;
        // Word 0 equals the salt of whichever dispatch wrote it last, so the message names the
        // stray step; 3735928559 means that none did.
        EXPECT_EQ(wrong, 0u) << "dispatch " << i << ": word 0 is " << words[0];
    }
}

// The 41 alternating steps give P 21 bindings and Q 20 within one recording.
INSTANTIATE_TEST_SUITE_P(Bindings, RebindingTest,
                         ::testing::Values(RebindCase{"PQPInOneEncoder", false, true, 3},
                                           RebindCase{"PQPInAnEncoderEach", true, true, 3},
                                           RebindCase{"PPPInOneEncoder", false, false, 3},
                                           RebindCase{"ManyMoreThanOnePoolHolds", false, true, 41}),
                         [](const ::testing::TestParamInfo<RebindCase>& info) { return info.param.name; });

TEST(SpirvFunctionNames, ListsDefinedFunctionsWithoutTheirMangling) {
    const auto words = compileGlsl(fillShader, ShaderStage::compute, "fill");
    ASSERT_TRUE(words) << words.error();
    auto names = spirvFunctionNames(*words);
    // Sorted because the test does not depend on the order in which functions are listed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"main", "tally_fill"}));
    // Three words are shorter than the five-word SPIR-V header and lack its magic number; the
    // answer is an empty list, not a failure.
    EXPECT_TRUE(spirvFunctionNames(std::vector<std::uint32_t>{1, 2, 3}).empty());
    // A module cut anywhere, also inside an instruction, yields only names defined before the
    // cut and is never read past its end (the sanitizer build would see that).
    for (std::size_t length = 0; length < words->size(); ++length) {
        // A copy of exactly this length puts the cut at the end of a heap block. A view into the
        // full module would hide an overrun, because the words after the cut would still be valid
        // memory.
        const std::vector<std::uint32_t> head(words->begin(), words->begin() + length);
        for (const std::string& name : spirvFunctionNames(head)) {
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        }
    }
}

}  // namespace
}  // namespace tallyforge::gpu
