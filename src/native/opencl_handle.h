#pragma once

// One owner for an OpenCL object: released exactly once, when the owner dies or is reset. Owned
// objects are counted as live OpenCL objects (in builds that count them).

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include <utility>

#include "platform/live_objects.h"

namespace tallyforge::native {

template <class T, cl_int (*Release)(T)>
class TFCLHandle {
public:
    TFCLHandle() noexcept = default;
    explicit TFCLHandle(T object) noexcept : object_(object) {
        if (object_ != nullptr) countObjectCreated(LiveObjectKind::openCL);
    }
    TFCLHandle(const TFCLHandle&) = delete;
    TFCLHandle& operator=(const TFCLHandle&) = delete;
    TFCLHandle(TFCLHandle&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    TFCLHandle& operator=(TFCLHandle&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);  // already counted
        }
        return *this;
    }
    ~TFCLHandle() { reset(); }

    T get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // Gives the object up without releasing it.
    T release() noexcept {
        if (object_ != nullptr) countObjectDestroyed(LiveObjectKind::openCL);
        return std::exchange(object_, nullptr);
    }
    void reset(T object = nullptr) noexcept {
        if (object_ != nullptr) {
            Release(object_);
            countObjectDestroyed(LiveObjectKind::openCL);
        }
        object_ = object;
        if (object_ != nullptr) countObjectCreated(LiveObjectKind::openCL);
    }

private:
    T object_ = nullptr;
};

using TFCLContext = TFCLHandle<cl_context, clReleaseContext>;
using TFCLQueue = TFCLHandle<cl_command_queue, clReleaseCommandQueue>;
using TFCLBuffer = TFCLHandle<cl_mem, clReleaseMemObject>;
using TFCLProgram = TFCLHandle<cl_program, clReleaseProgram>;
using TFCLKernel = TFCLHandle<cl_kernel, clReleaseKernel>;

}  // namespace tallyforge::native
