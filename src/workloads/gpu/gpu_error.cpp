/*
 * Builds the GPU layer's errors and turns them into text. A GpuError keeps its kind, message and
 * VkResult apart, so callers can branch on the kind, and text() joins message and result for
 * display.
 */
#include "workloads/gpu/gpu_error.h"

#include <utility>

namespace tallyforge::gpu {

std::string_view toString(GpuErrorKind kind) {
    switch (kind) {
        case GpuErrorKind::noDevice:
            return "no device";
        case GpuErrorKind::compilation:
            return "compilation";
        case GpuErrorKind::pipeline:
            return "pipeline";
        case GpuErrorKind::allocation:
            return "allocation";
        case GpuErrorKind::commandBuffer:
            return "command buffer";
        case GpuErrorKind::submission:
            return "submission";
    }
    // The switch has no default, so a compiler that checks enum switches can point out a kind
    // missing above. This line catches values outside the enumerators.
    return "unknown";
}

std::string vkResultName(VkResult result) {
    switch (result) {
// Writes the case and its text from one token, so they cannot disagree. Adding an alias of a
// listed value would repeat a case label and fail to compile.
#define TF_CASE(name) \
    case name:        \
        return #name;
        TF_CASE(VK_SUCCESS)
        TF_CASE(VK_NOT_READY)
        TF_CASE(VK_TIMEOUT)
        TF_CASE(VK_INCOMPLETE)
        TF_CASE(VK_ERROR_OUT_OF_HOST_MEMORY)
        TF_CASE(VK_ERROR_OUT_OF_DEVICE_MEMORY)
        TF_CASE(VK_ERROR_INITIALIZATION_FAILED)
        TF_CASE(VK_ERROR_DEVICE_LOST)
        TF_CASE(VK_ERROR_MEMORY_MAP_FAILED)
        TF_CASE(VK_ERROR_LAYER_NOT_PRESENT)
        TF_CASE(VK_ERROR_EXTENSION_NOT_PRESENT)
        TF_CASE(VK_ERROR_FEATURE_NOT_PRESENT)
        TF_CASE(VK_ERROR_INCOMPATIBLE_DRIVER)
        TF_CASE(VK_ERROR_TOO_MANY_OBJECTS)
        TF_CASE(VK_ERROR_FORMAT_NOT_SUPPORTED)
        TF_CASE(VK_ERROR_FRAGMENTED_POOL)
        TF_CASE(VK_ERROR_UNKNOWN)
        TF_CASE(VK_ERROR_OUT_OF_POOL_MEMORY)
        TF_CASE(VK_ERROR_INVALID_EXTERNAL_HANDLE)
        TF_CASE(VK_ERROR_FRAGMENTATION)
        TF_CASE(VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS)
        TF_CASE(VK_ERROR_SURFACE_LOST_KHR)
        TF_CASE(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR)
        TF_CASE(VK_SUBOPTIMAL_KHR)
        TF_CASE(VK_ERROR_OUT_OF_DATE_KHR)
#undef TF_CASE
        default:
            // An unlisted value keeps its number, so 42 gives "VkResult 42".
            return "VkResult " + std::to_string(static_cast<int>(result));
    }
}

std::string GpuError::text() const {
    // With a failed call the text reads, for example, "the buffer could not be created
    // (VK_ERROR_OUT_OF_DEVICE_MEMORY)".
    if (result == VK_SUCCESS) return message;
    return message + " (" + vkResultName(result) + ")";
}

GpuError gpuError(GpuErrorKind kind, std::string message, VkResult result) {
    return GpuError{kind, std::move(message), result};
}

}  // namespace tallyforge::gpu
