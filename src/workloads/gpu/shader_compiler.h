#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"

namespace tallyforge::gpu {

enum class ShaderStage { compute, vertex, fragment };

// Compiles GLSL text to SPIR-V for Vulkan 1.1 with shaderc, no options beyond the target.
// `sourceName` only labels the compiler's messages. On failure the error is the compiler's own
// message (every diagnostic, trailing line break removed).
Expected<std::vector<std::uint32_t>, std::string> compileGlsl(std::string_view source, ShaderStage stage,
                                                              std::string_view sourceName);

// The functions a SPIR-V module defines, by their debug names with the parameter mangling that
// glslang appends ("tally_compute(u1;" reads "tally_compute"). Empty for a module without names.
std::vector<std::string> spirvFunctionNames(std::span<const std::uint32_t> words);

}  // namespace tallyforge::gpu
