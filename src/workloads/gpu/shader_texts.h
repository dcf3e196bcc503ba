#pragma once

#include <string_view>

namespace tallyforge::gpu {

// GLSL compute shader of the sustained compute benchmark; function tally_compute. Buffer 0 holds
// the vec4 values, updated in place; the push-constant block holds the iteration count.
extern const std::string_view computeShaderText;

// GLSL compute shader of the RAW decode benchmark; function raw_decode. Buffer 0 holds the 16-bit
// samples, buffer 1 receives the packed pixels; the push-constant block holds width and height.
extern const std::string_view rawDecodeShaderText;

}  // namespace tallyforge::gpu
