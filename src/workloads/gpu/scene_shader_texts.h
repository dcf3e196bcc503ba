#pragma once

#include <string_view>

namespace tallyforge::gpu {

// GLSL vertex shader of the fly-through scene; function tally_vertex expands vertex ids 0 to 3
// into a full-target quad drawn as a triangle strip.
extern const std::string_view sceneVertexShaderText;

// GLSL fragment shader of the fly-through scene; function tally_fragment. The push-constant block
// holds the 16-byte uniforms time, aspect, detail, mode (only time and aspect are read).
extern const std::string_view sceneFragmentShaderText;

}  // namespace tallyforge::gpu
