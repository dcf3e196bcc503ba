#include "native/opencl_compute.h"

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "native/opencl_check.h"
#include "platform/solo_span.h"

// The record crosses the C boundary by value; its layout is part of the interface.
static_assert(offsetof(TallyforgeOpenCLResult, gflops) == 8);
static_assert(offsetof(TallyforgeOpenCLResult, usedGPU) == 16);
static_assert(offsetof(TallyforgeOpenCLResult, seconds) == 24);
static_assert(offsetof(TallyforgeOpenCLResult, status) == 32);

namespace tallyforge::native {

// The parameter order must match the clSetKernelArg calls in TFRunOpenCL. The check of gid against
// count is needed because the global size is rounded up, and the surplus items would otherwise
// access memory past the buffer. Storing v keeps the loop from being dropped as unused work and
// feeds the next run.
const char* const kTFOpenCLKernelSource =
    "__kernel void bench(__global float4 *data, const int iterations, const int count) {  int gid = "
    "get_global_id(0);  if (gid >= count) return;  float4 v = data[gid] + (float4)(0.11f, 0.23f, 0.37f, "
    "0.41f);  for (int i = 0; i < iterations; ++i) {    float f = (float)i * 0.00013f;    v = native_sin(v * "
    "1.00019f + f) + native_cos(v.yzwx * 0.99991f - f);    v = mad(v, (float4)(1.00001f, 0.99999f, 1.00003f, "
    "0.99997f), (float4)(0.0001f, -0.0002f, 0.0003f, -0.0004f));  }  data[gid] = v;}";

namespace {

constexpr cl_uint kTFMaxPlatforms = 8;
constexpr cl_uint kTFMaxDevices = 8;

// The host array comes from malloc, so it must go back through free, not delete.
struct TFFree {
    void operator()(void* memory) const noexcept { std::free(memory); }
};

}  // namespace

// Returns 0 with both outputs set. Otherwise they stay untouched and the result is an OpenCL
// error, -1 for no platform or -2 for no usable device; TFRunOpenCL reports each of these as -1.
std::int32_t TFFindOpenCLDevice(cl_device_id* device, cl_platform_id* platform) {
    cl_uint available = 0;
    cl_int err = clGetPlatformIDs(0, nullptr, &available);
    if (err != CL_SUCCESS) return err;
    if (available == 0) return -1;
    cl_platform_id platforms[kTFMaxPlatforms] = {};
    const cl_uint platformCount = std::min(available, kTFMaxPlatforms);
    err = clGetPlatformIDs(platformCount, platforms, nullptr);
    if (err != CL_SUCCESS) return err;

    // The type is the outer loop, so a GPU on the last platform examined is preferred to a CPU on
    // the first.
    for (const cl_device_type type :
         {cl_device_type{CL_DEVICE_TYPE_GPU}, cl_device_type{CL_DEVICE_TYPE_CPU}}) {
        for (cl_uint p = 0; p < platformCount; ++p) {
            cl_uint deviceCount = 0;
            // OpenCL reports a platform without devices of this type as an error, so here an error
            // only means trying the next platform.
            if (clGetDeviceIDs(platforms[p], type, 0, nullptr, &deviceCount) != CL_SUCCESS ||
                deviceCount == 0) {
                continue;
            }
            cl_device_id devices[kTFMaxDevices] = {};
            if (clGetDeviceIDs(platforms[p], type, std::min(deviceCount, kTFMaxDevices), devices, nullptr) ==
                CL_SUCCESS) {
                *device = devices[0];
                *platform = platforms[p];
                return 0;
            }
        }
    }
    return -2;
}

void TFResult(TallyforgeOpenCLResult* out, std::int32_t status, double score, double gflops, double usedGPU,
              double seconds) {
    out->score = score;
    out->gflops = gflops;
    out->usedGPU = usedGPU;
    out->seconds = seconds;
    out->status = status;
}

double TFNow() {
    // Monotonic, not the calendar clock: a clock step during the run would otherwise stretch
    // the loop by the size of the step or make the elapsed time negative.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Rounds up to whole work groups, because a launch with an explicit local size needs a divisible
// global size in OpenCL 1.x. With a local size of L, L + 1 items become 2L; a count below 1 still
// gives one group.
std::size_t TFGlobalSize(std::int32_t count) {
    const std::size_t items = count < 1 ? 1 : static_cast<std::size_t>(count);
    return (items + kTFOpenCLLocalSize - 1) / kTFOpenCLLocalSize * kTFOpenCLLocalSize;
}

// Scales the slice towards kTFOpenCLSliceSeconds, assuming time grows with items, by at most a
// factor of four per step so that one odd timing cannot swing it far. If 1024 items took twice the
// target, 512 are wanted; at ten times the target, 102.4 is raised to 256. The result is rounded
// down to whole groups, but to no less than one.
std::size_t TFNextSlice(std::size_t items, double seconds, std::size_t global) {
    // A launch too short for the clock to measure takes the largest step up instead of dividing by
    // zero.
    const double wanted = seconds > 0 ? static_cast<double>(items) * kTFOpenCLSliceSeconds / seconds
                                      : static_cast<double>(items) * 4;
    const double bounded = std::clamp(wanted, static_cast<double>(items) / 4, static_cast<double>(items) * 4);
    const std::size_t groups = static_cast<std::size_t>(bounded) / kTFOpenCLLocalSize;
    return std::clamp(groups * kTFOpenCLLocalSize, kTFOpenCLLocalSize, global);
}

std::int64_t TFElementsIn(std::size_t offset, std::size_t items, std::int32_t count) {
    const auto elements = static_cast<std::size_t>(std::max(count, std::int32_t{0}));
    const std::size_t first = std::min(offset, elements);
    const std::size_t end = std::min(offset + items, elements);
    return static_cast<std::int64_t>(end - first);
}

// A null flag means the run cannot be stopped. The acquire load pairs with a release store by the
// thread raising the flag; volatile alone gives no such ordering.
bool TFStopRequested(const volatile std::int32_t* stop) {
    return stop != nullptr && __atomic_load_n(stop, __ATOMIC_ACQUIRE) != 0;
}

TallyforgeOpenCLResult TFRunOpenCL(std::int32_t count, std::int32_t iterations, double seconds,
                                   const char* source, TFOpenCLTrace* trace,
                                   const volatile std::int32_t* stop, const TallyforgeOpenCLCheck* check) {
    TallyforgeOpenCLResult result{};
    const bool everyRun = check != nullptr && check->everyRun != 0;
    const std::int64_t faultRun = check != nullptr ? check->faultRun : -1;
    cl_device_id device = nullptr;
    cl_platform_id platform = nullptr;
    if (TFFindOpenCLDevice(&device, &platform) != 0) {
        TFResult(&result, -1, 0, 0, 0, 0);
        return result;
    }

    count = std::max(count, std::int32_t{1});
    iterations = std::max(iterations, std::int32_t{1});
    if (!(seconds > 0)) seconds = 1.0;

    const std::size_t floats = static_cast<std::size_t>(count) * 4;
    const std::size_t bytes = floats * sizeof(cl_float);
    std::unique_ptr<cl_float, TFFree> host(static_cast<cl_float*>(std::malloc(bytes)));
    if (!host) {
        TFResult(&result, -2, 0, 0, 0, 0);
        return result;
    }
    for (std::size_t j = 0; j < floats; ++j) {
        host.get()[j] = static_cast<cl_float>(j % 251) * 0.001f;
    }

    if (TFStopRequested(stop)) {  // spare the program build when the stop came first
        TFResult(&result, kTFOpenCLStopped, 0, 0, 0, 0);
        return result;
    }

    // Declared so that they are released buffer, kernel, program, queue, context.
    TFCLContext context;
    TFCLQueue queue;
    TFCLProgram program;
    TFCLKernel kernel;
    TFCLBuffer buffer;
    const auto failed = [&result] {
        TFResult(&result, -3, 0, 0, 0, 0);
        return result;
    };

    cl_int err = CL_SUCCESS;
    context.reset(clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err));
    if (err != CL_SUCCESS || !context) return failed();
    queue.reset(clCreateCommandQueue(context.get(), device, 0, &err));
    if (err != CL_SUCCESS || !queue) return failed();
    buffer.reset(
        clCreateBuffer(context.get(), CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, bytes, host.get(), &err));
    if (err != CL_SUCCESS || !buffer) return failed();
    program.reset(clCreateProgramWithSource(context.get(), 1, &source, nullptr, &err));
    if (err != CL_SUCCESS || !program) return failed();
    if (clBuildProgram(program.get(), 1, &device, kTFOpenCLBuildOptions, nullptr, nullptr) != CL_SUCCESS) {
        return failed();
    }
    kernel.reset(clCreateKernel(program.get(), "bench", &err));
    if (err != CL_SUCCESS || !kernel) return failed();
    const cl_mem data = buffer.get();
    const cl_int iterationsArg = iterations;
    const cl_int countArg = count;
    // The first argument is the buffer handle itself, a pointer by OpenCL's definition.
    // NOLINTNEXTLINE(bugprone-sizeof-expression)
    if (clSetKernelArg(kernel.get(), 0, sizeof data, &data) != CL_SUCCESS ||
        clSetKernelArg(kernel.get(), 1, sizeof iterationsArg, &iterationsArg) != CL_SUCCESS ||
        clSetKernelArg(kernel.get(), 2, sizeof countArg, &countArg) != CL_SUCCESS) {
        return failed();
    }

    const std::size_t local = kTFOpenCLLocalSize;
    const std::size_t global = TFGlobalSize(count);
    long long runs = 0;
    long long launches = 0;
    const auto traced = [&](cl_device_type type) {
        if (trace != nullptr) {
            trace->globalSize = global;
            trace->localSize = local;
            trace->runs = runs;
            trace->deviceType = type;
            trace->count = count;
            trace->iterations = iterations;
            trace->launches = launches;
        }
    };
    // One launch of the whole range can take seconds on a CPU device, and a launch cannot be
    // interrupted; so a run is a sequence of launches over consecutive slices of the range, each
    // sized to take a moment, and the stop flag is read before every one. A run is only counted
    // once its last slice has finished, so the credited work is the same as one launch per run.
    // The known answer: the elements before a run, read back, through the processor's kernel.
    // `before` holds them for the next checked run; `checkedFloats` of them are compared.
    std::vector<cl_float> before;
    std::vector<cl_float> after;
    const auto readBack = [&](std::vector<cl_float>& into, std::size_t count) {
        into.resize(count);
        return clEnqueueReadBuffer(queue.get(), data, CL_TRUE, 0, count * sizeof(cl_float), into.data(), 0,
                                   nullptr, nullptr) == CL_SUCCESS;
    };
    // Whether run `unit`, just done, left what the processor computes from `before`.
    const auto runMatches = [&](std::int64_t unit, std::size_t checkedFloats) {
        if (!readBack(after, checkedFloats)) return false;
        if (unit == faultRun) {
            cl_uint bits = 0;
            std::memcpy(&bits, after.data(), sizeof bits);
            bits ^= 1U << 30;  // the top exponent bit of element 0's x
            std::memcpy(after.data(), &bits, sizeof bits);
        }
        return TFOpenCLFirstMismatch(std::span(before).first(checkedFloats), after, iterations) < 0;
    };
    if (everyRun && !readBack(before, floats)) return failed();
    std::size_t slice = std::min(global, kTFOpenCLFirstSlice);
    // The pass's board (when the calling thread has one) sees every launch's elements as the host
    // learns they are done, after the clFinish each launch waits for anyway.
    tallyforge::SoloSpan span;
    const double start = TFNow();
    span.began(start);
    do {
        for (std::size_t offset = 0; offset < global;) {
            if (TFStopRequested(stop)) {
                traced(0);
                TFResult(&result, kTFOpenCLStopped, 0, 0, 0, 0);
                return result;  // the holders release every object on the way out
            }
            const std::size_t items = std::min(slice, global - offset);
            const double launched = TFNow();
            if (clEnqueueNDRangeKernel(queue.get(), kernel.get(), 1, &offset, &items, &local, 0, nullptr,
                                       nullptr) != CL_SUCCESS) {
                traced(0);
                return failed();
            }
            if (clFinish(queue.get()) != CL_SUCCESS) {
                traced(0);
                return failed();
            }
            ++launches;
            if (items == slice) slice = TFNextSlice(items, TFNow() - launched, global);
            span.pen().itemsCounted(TFElementsIn(offset, items, count));
            offset += items;
            if (trace != nullptr && trace->afterLaunch) trace->afterLaunch(launches);
        }
        if (everyRun) {
            if (!runMatches(runs, floats)) {
                traced(0);
                TFResult(&result, kTFOpenCLMismatch, 0, 0, 0, 0);
                return result;
            }
            before.swap(after);
        }
        ++runs;
        span.pen().unitDone();
    } while (seconds > TFNow() - start);
    const double elapsed = TFNow() - start;
    span.ended(start + elapsed);

    // Outside the timed loop: one more run over the first elements against the processor.
    if (!everyRun) {
        const std::size_t checkedItems = std::min(global, kTFOpenCLCheckedItems);
        const std::size_t checkedFloats = std::min(checkedItems, static_cast<std::size_t>(count)) * 4;
        const std::size_t origin = 0;
        if (!readBack(before, checkedFloats)) return failed();
        if (clEnqueueNDRangeKernel(queue.get(), kernel.get(), 1, &origin, &checkedItems, &local, 0, nullptr,
                                   nullptr) != CL_SUCCESS ||
            clFinish(queue.get()) != CL_SUCCESS) {
            return failed();
        }
        if (!runMatches(0, checkedFloats)) {
            TFResult(&result, kTFOpenCLMismatch, 0, 0, 0, 0);
            return result;
        }
    }

    cl_device_type type = 0;
    if (clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof type, &type, nullptr) != CL_SUCCESS) return failed();
    const double gflops = static_cast<double>(count) * iterations * static_cast<double>(runs) *
                          kTFOpenCLFlopsPerElementIteration / std::max(elapsed, 1e-6) / 1e9;
    const double usedGPU = (type & CL_DEVICE_TYPE_GPU) != 0 ? 1.0 : 0.0;
    traced(type);
    TFResult(&result, 0, 120.0 * gflops, gflops, usedGPU, elapsed);
    return result;
}

}  // namespace tallyforge::native

extern "C" TallyforgeOpenCLResult TallyforgeRunOpenCL(int32_t count, int32_t iterations, double seconds) {
    using namespace tallyforge::native;
    return TFRunOpenCL(count, iterations, seconds, kTFOpenCLKernelSource, nullptr);
}

extern "C" TallyforgeOpenCLResult TallyforgeRunOpenCLStoppable(int32_t count, int32_t iterations,
                                                               double seconds, const volatile int32_t* stop) {
    using namespace tallyforge::native;
    // The flag must stay valid until the call returns, as it is read before the setup and before
    // each launch.
    return TFRunOpenCL(count, iterations, seconds, kTFOpenCLKernelSource, nullptr, stop);
}

extern "C" TallyforgeOpenCLResult TallyforgeRunOpenCLChecked(int32_t count, int32_t iterations,
                                                             double seconds, const volatile int32_t* stop,
                                                             const TallyforgeOpenCLCheck* check) {
    using namespace tallyforge::native;
    return TFRunOpenCL(count, iterations, seconds, kTFOpenCLKernelSource, nullptr, stop, check);
}
