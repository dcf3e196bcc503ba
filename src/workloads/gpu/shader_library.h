#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workloads/gpu/shader_compiler.h"
#include "workloads/gpu/vulkan_handle.h"

namespace tallyforge::gpu {

struct DeviceCore;

// A function of a library, ready for a pipeline. It borrows the library's module: the library
// must live until the pipeline has been built.
struct ShaderFunction {
    VkShaderModule module = VK_NULL_HANDLE;
    ShaderStage stage = ShaderStage::compute;
    std::string name;
};

// A compiled shader text. GLSL's stage entry is always main(); by the convention of our shader
// texts main() only calls the function named after the entry point (tally_compute, raw_decode,
// ...), so looking a function up by that name tells whether the text provides it.
class ShaderLibrary {
public:
    ShaderLibrary() = default;

    // The named function, or none when the text does not define it.
    std::optional<ShaderFunction> function(std::string_view name) const;

private:
    friend class GpuDevice;
    std::shared_ptr<const DeviceCore> core_;
    UniqueShaderModule module_;
    ShaderStage stage_ = ShaderStage::compute;
    std::vector<std::string> functionNames_;
};

}  // namespace tallyforge::gpu
