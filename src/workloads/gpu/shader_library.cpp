/*
 * Builds a shader library from GLSL text and looks functions up in it. makeLibrary compiles the
 * text, creates the Vulkan module from the words and reads the function names from those same
 * words; function() then answers from that stored list without asking Vulkan.
 */
#include "workloads/gpu/shader_library.h"

#include <algorithm>

#include "workloads/gpu/device.h"
#include "workloads/gpu/device_core.h"

namespace tallyforge::gpu {

std::optional<ShaderFunction> ShaderLibrary::function(std::string_view name) const {
    // A default-constructed library has no module, so every lookup in it gives none.
    if (!module_ || std::find(functionNames_.begin(), functionNames_.end(), name) == functionNames_.end()) {
        return std::nullopt;
    }
    return ShaderFunction{module_.get(), stage_, std::string(name)};
}

Expected<ShaderLibrary, GpuError> GpuDevice::makeLibrary(std::string_view source, ShaderStage stage,
                                                         std::string_view sourceName) const {
    auto words = compileGlsl(source, stage, sourceName);
    if (!words) return unexpected(gpuError(GpuErrorKind::compilation, std::move(words.error())));

    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = words->size() * sizeof(std::uint32_t);
    // Points into `words`, which must stay alive and unchanged until vkCreateShaderModule returns.
    info.pCode = words->data();
    VkShaderModule module = VK_NULL_HANDLE;
    if (const VkResult result = core_->fn.vkCreateShaderModule(core_->device.get(), &info, nullptr, &module);
        result != VK_SUCCESS) {
        return unexpected(
            gpuError(GpuErrorKind::compilation, "the shader module could not be created", result));
    }
    ShaderLibrary library;
    library.core_ = core_;
    // From here the holder owns the module; the failure return above has nothing to destroy.
    library.module_ = core_->own(module, core_->fn.vkDestroyShaderModule);
    library.stage_ = stage;
    library.functionNames_ = spirvFunctionNames(*words);
    return library;
}

}  // namespace tallyforge::gpu
