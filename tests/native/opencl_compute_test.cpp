/*
 * Runs the OpenCL benchmark on the machine's own device and checks the device choice, the rounding
 * to groups of 128, the credited work and the board totals, and that a failure gives a status with
 * all figures zero. The trace passed to TFRunOpenCL carries the clamped arguments, sizes and run
 * count, from which the tests recompute the expected figures. The case without platforms starts
 * this same binary again as a child, and the handle test counts releases of made-up handles
 * without a driver.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "native/opencl_compute.h"
#include "platform/counters_board.h"

// POSIX leaves the declaration of environ to the program.
extern char** environ;

namespace tallyforge::native {
namespace {

bool sanitized() {
    const char* value = std::getenv("TALLYFORGE_SANITIZED");
    return value != nullptr && std::string(value) == "1";
}

// OpenCL reports a platform without GPUs as an error (CL_DEVICE_NOT_FOUND), so a failed query just
// moves on to the next platform. The count may exceed the 8 entries the array holds, hence the
// second bound in the loop.
bool anyGPUDevice() {
    cl_platform_id platforms[8];
    cl_uint count = 0;
    if (clGetPlatformIDs(8, platforms, &count) != CL_SUCCESS) return false;
    for (cl_uint p = 0; p < count && p < 8; ++p) {
        cl_uint devices = 0;
        if (clGetDeviceIDs(platforms[p], CL_DEVICE_TYPE_GPU, 0, nullptr, &devices) == CL_SUCCESS &&
            devices > 0) {
            return true;
        }
    }
    return false;
}

// A failed run must leave no partial figures: everything but the status is zero.
void expectFailedRecord(const TallyforgeOpenCLResult& r, std::int32_t status) {
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.score, 0.0);
    EXPECT_EQ(r.gflops, 0.0);
    EXPECT_EQ(r.usedGPU, 0.0);
    EXPECT_EQ(r.seconds, 0.0);
}

TEST(OpenCLComputeTest, ChoosesTheCPUDeviceWhenThereIsNoGPU) {
    if (anyGPUDevice()) GTEST_SKIP() << "a GPU device is installed; this checks the CPU fallback";
    cl_device_id device = nullptr;
    cl_platform_id platform = nullptr;
    ASSERT_EQ(TFFindOpenCLDevice(&device, &platform), 0) << "PoCL's CPU device is expected here";
    ASSERT_NE(device, nullptr);
    ASSERT_NE(platform, nullptr);
    cl_device_type type = 0;
    ASSERT_EQ(clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof type, &type, nullptr), CL_SUCCESS);
    // The device type is a bit field that may carry other bits too, so the CPU bit is masked out
    // rather than compared.
    EXPECT_NE(type & CL_DEVICE_TYPE_CPU, 0u);

    const TallyforgeOpenCLResult r = TallyforgeRunOpenCL(1000, 4, 0.02);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.usedGPU, 0.0);
}

TEST(OpenCLComputeTest, RoundsTheRangeUpToWholeGroupsAndCreditsTheWork) {
    const double target = sanitized() ? 0.02 : 0.05;
    TFOpenCLTrace trace;
    const TallyforgeOpenCLResult r = TFRunOpenCL(1000, 8, target, kTFOpenCLKernelSource, &trace);
    // Must stop here on failure: a failed record has zero seconds, and the expected rate below
    // divides by them.
    ASSERT_EQ(r.status, 0);
    // 1000 elements need 8 groups of 128, which is 1024 work items.
    EXPECT_EQ(trace.globalSize, 1024u);
    EXPECT_EQ(trace.localSize, 128u);
    EXPECT_GE(trace.runs, 1);
    EXPECT_GE(r.seconds, target);
    EXPECT_LT(r.seconds, target + 5.0);
    // Credit goes to the 1000 elements asked for, not the 1024 launched, at 42 operations per
    // element and iteration. Ten runs in 0.05 s would give 1000 * 8 * 10 * 42 / 0.05 / 1e9 =
    // 0.0672 gflops, a score of 8.064.
    const double expected = 1000.0 * 8 * static_cast<double>(trace.runs) * 42.0 / r.seconds / 1e9;
    EXPECT_NEAR(r.gflops, expected, expected * 1e-9);
    EXPECT_GT(r.gflops, 0.0);
    EXPECT_DOUBLE_EQ(r.score, 120.0 * r.gflops);
    EXPECT_EQ(r.usedGPU, (trace.deviceType & CL_DEVICE_TYPE_GPU) != 0 ? 1.0 : 0.0);
}

// The pass's board sees the elements of every launch, the padding of the last group left out,
// and one unit per whole run over the range.
TEST(OpenCLComputeTest, TheBoardCountsEveryElementOfEveryRunAndEachRunOnce) {
    CountersBoard board(2);
    // The board has to be current on this thread before the run starts, or the run has nowhere to
    // count.
    const CountersBoardScope scope(&board);
    TFOpenCLTrace trace;
    const TallyforgeOpenCLResult r = TFRunOpenCL(1000, 8, 0.02, kTFOpenCLKernelSource, &trace);
    ASSERT_EQ(r.status, 0);
    const CountersTotals totals = board.totals();
    EXPECT_EQ(totals.units, trace.runs);
    EXPECT_EQ(totals.items, 1000 * trace.runs);
    // Also fails when no span was recorded, since the start is then NaN and compares false.
    EXPECT_LE(totals.spanStart, totals.spanEnd);
}

struct ElementsCase {
    std::size_t offset;
    std::size_t items;
    std::int32_t count;
    std::int64_t elements;
};

// With a count of 1000, the launch at 896 covers 896 to 1023 but only 1000 - 896 = 104 elements
// are real. A launch starting at 1024 lies wholly in the padding and must give 0, not a negative
// number.
TEST(OpenCLComputeTest, ALaunchCountsOnlyTheElementsBelowTheCount) {
    for (const ElementsCase& c :
         {ElementsCase{0, 128, 1000, 128}, ElementsCase{896, 128, 1000, 104},
          ElementsCase{1024, 128, 1000, 0}, ElementsCase{0, 1024, 1000, 1000}, ElementsCase{0, 128, 0, 0}}) {
        EXPECT_EQ(TFElementsIn(c.offset, c.items, c.count), c.elements) << c.offset << " + " << c.items;
    }
}

TEST(OpenCLComputeTest, ClampsArgumentsAndRunsZeroSecondsAsOneSecond) {
    EXPECT_EQ(TFGlobalSize(1), 128u);
    EXPECT_EQ(TFGlobalSize(128), 128u);
    EXPECT_EQ(TFGlobalSize(129), 256u);
    EXPECT_EQ(TFGlobalSize(2097152), 2097152u);
    // The largest 32-bit count rounds up to 2^31, which no longer fits a signed 32-bit integer, so
    // the rounding needs a wider type.
    EXPECT_EQ(TFGlobalSize(2147483647), 2147483648u) << "no overflow at the largest count";

    TFOpenCLTrace trace;
    // Count 0 and iterations -3 are both raised to 1, and the single element still takes a whole
    // group of 128.
    const TallyforgeOpenCLResult r = TFRunOpenCL(0, -3, 0.0, kTFOpenCLKernelSource, &trace);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(trace.count, 1);
    EXPECT_EQ(trace.iterations, 1);
    EXPECT_EQ(trace.globalSize, 128u);
    EXPECT_GE(r.seconds, 1.0);
    EXPECT_LT(r.seconds, 3.0);
    const double expected = 1.0 * 1 * static_cast<double>(trace.runs) * 42.0 / r.seconds / 1e9;
    EXPECT_NEAR(r.gflops, expected, expected * 1e-9);
}

class OpenCLBrokenKernelTest : public testing::TestWithParam<const char*> {};

// A broken source must fail before anything is launched, so the trace shows no runs.
TEST_P(OpenCLBrokenKernelTest, FailsWithTheCallStatusAndNoFigures) {
    TFOpenCLTrace trace;
    const TallyforgeOpenCLResult r = TFRunOpenCL(256, 1, 0.01, GetParam(), &trace);
    expectFailedRecord(r, -3);
    EXPECT_EQ(trace.runs, 0);
}

// The first source breaks off before its body and cannot compile. The second is complete but
// defines no kernel called bench. Both must end in the same status.
INSTANTIATE_TEST_SUITE_P(Sources, OpenCLBrokenKernelTest,
                         testing::Values("__kernel void bench(__global float4 *data, const int iterations",
                                         "__kernel void other(__global float4 *data, const int iterations, "
                                         "const int count) { }"));

// The ICD loader reads its vendor directory once per process, so a machine without platforms
// is played by a child process started with an empty vendor directory.
constexpr const char* kChildMarker = "TALLYFORGE_OPENCL_CHILD";

TEST(OpenCLWithoutPlatformTest, ReportsNoUsableDevice) {
    // The child runs this same test body; the marker sends it into the checks and keeps it from
    // starting a child of its own.
    if (std::getenv(kChildMarker) != nullptr) {
        cl_device_id device = nullptr;
        cl_platform_id platform = nullptr;
        EXPECT_NE(TFFindOpenCLDevice(&device, &platform), 0);
        expectFailedRecord(TallyforgeRunOpenCL(1000, 4, 0.01), -1);
        return;
    }

    // mkdtemp overwrites the X characters in place, so the path must be a writable string and
    // holds the real name only after the call.
    std::string vendors = testing::TempDir() + "tallyforge-no-icd-XXXXXX";
    ASSERT_NE(mkdtemp(vendors.data()), nullptr);
    std::vector<std::string> env;
    // Inherited vendor settings are dropped, so the empty directory added below is the only one
    // the child's loader can find.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("OCL_ICD_VENDORS=", 0) != 0 && entry.rfind("OPENCL_VENDOR_PATH=", 0) != 0) {
            env.push_back(entry);
        }
    }
    env.push_back("OCL_ICD_VENDORS=" + vendors);
    env.push_back(std::string(kChildMarker) + "=1");
    // These pointers refer to the strings inside env, which must not change or go away until the
    // child is started. The list ends with a null pointer, as posix_spawn requires.
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=OpenCLWithoutPlatformTest.ReportsNoUsableDevice";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    // Waits before removing the directory, because the child reads it while it runs.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    rmdir(vendors.c_str());
    // The exit status means something only after a normal exit, so a signal has to be ruled out
    // first.
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed; see its output above";
}

// The holder, with a release function that counts instead of touching a driver.
int gReleased = 0;
cl_int countRelease(cl_mem) {
    ++gReleased;
    return CL_SUCCESS;
}
using CountedHandle = TFCLHandle<cl_mem, countRelease>;
// The number only serves as an identity to compare; nothing dereferences it.
cl_mem fakeObject(std::uintptr_t n) {
    return reinterpret_cast<cl_mem>(n);  // NOLINT(performance-no-int-to-ptr): a fake handle
}

// Object 1 travels from a through b to c, and the count shows that a move releases only what the
// target held before. Emptied holders add nothing at the end of the scope.
TEST(OpenCLHandleTest, ReleasesEachObjectExactlyOnce) {
    gReleased = 0;
    {
        CountedHandle a(fakeObject(1));
        CountedHandle b(std::move(a));
        EXPECT_FALSE(a);  // NOLINT(bugprone-use-after-move): the moved-from state is the subject
        EXPECT_EQ(b.get(), fakeObject(1));
        CountedHandle c(fakeObject(2));
        c = std::move(b);  // releases 2
        EXPECT_EQ(gReleased, 1);
        // Moving through a reference avoids the compiler's warning about a plain self-move.
        auto& self = c;
        c = std::move(self);  // a self-move keeps the object
        EXPECT_EQ(gReleased, 1);
        EXPECT_EQ(c.get(), fakeObject(1));
        c.reset(fakeObject(3));  // releases 1
        EXPECT_EQ(gReleased, 2);
        CountedHandle d(fakeObject(4));
        EXPECT_EQ(d.release(), fakeObject(4));  // given up, never released
    }
    EXPECT_EQ(gReleased, 3);  // 3 at the end of the scope
}

}  // namespace
}  // namespace tallyforge::native
