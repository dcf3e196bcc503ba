#include "workloads/gpu/shader_texts.h"

namespace tallyforge::gpu {

// The kernels follow their originals line by line: the same constants in the same order of
// operations. Where Vulkan differs: buffers and the small constant are declared at file scope
// (the constant as a push-constant block); main() calls the named function with the invocation's
// id; the group width is specialization constant 0; the grid is launched in whole groups, so the
// compute kernel ignores invocations past its buffer's end.
const std::string_view computeShaderText = R"(#version 450

layout(local_size_x_id = 0) in;

layout(std430, set = 0, binding = 0) buffer Values { vec4 values[]; };
layout(push_constant) uniform Iterations { uint iterations; };

void tally_compute(uint id) {
    if (id >= uint(values.length())) return;
    vec4 v = values[id] + vec4(0.11, 0.23, 0.37, 0.41);
    for (uint i = 0; i < iterations; ++i) {
        float f = float(i) * 0.00013;
        v = sin(v * 1.00019 + f) + cos(v.yzwx * 0.99991 - f);
        v = fma(v, vec4(1.00001, 0.99999, 1.00003, 0.99997), vec4(0.0001, -0.0002, 0.0003, -0.0004));
    }
    values[id] = v;
}

void main() {
    tally_compute(gl_GlobalInvocationID.x);
})";

// 16-bit storage is an optional Vulkan feature, so the 16-bit samples are read from the 32-bit
// words that hold them in pairs (little-endian: the even sample in the low half). `out` is a GLSL
// keyword; the output buffer is `pixels`.
const std::string_view rawDecodeShaderText = R"(#version 450

layout(local_size_x_id = 0) in;

layout(std430, set = 0, binding = 0) readonly buffer Raw { uint rawWords[]; };
layout(std430, set = 0, binding = 1) writeonly buffer Pixels { uint pixels[]; };
layout(push_constant) uniform Size { uvec2 size; };

uint raw(uint index) {
    return (rawWords[index >> 1] >> ((index & 1u) * 16u)) & 0xffffu;
}

void raw_decode(uint id) {
    uint width = size.x;
    uint height = size.y;
    uint count = width * height;
    if (id >= count) return;
    uint x = id % width;
    uint y = id / width;
    uint left = y * width + uint(max(int(x) - 1, 0));
    uint right = y * width + min(x + 1u, width - 1u);
    uint up = uint(max(int(y) - 1, 0)) * width + x;
    uint down = min(y + 1u, height - 1u) * width + x;
    float c = float(raw(id)) / 65535.0f;
    float h = float(uint(raw(left)) + uint(raw(right))) / 131070.0f;
    float v = float(uint(raw(up)) + uint(raw(down))) / 131070.0f;
    vec3 rgb = vec3(c * 1.38f - v * 0.18f, (h + v) * 0.54f, c * 0.82f + h * 0.22f);
    rgb = pow(clamp(rgb, 0.0f, 1.0f), vec3(0.4545f));
    uint r = uint(clamp(rgb.r, 0.0f, 1.0f) * 255.0f);
    uint g = uint(clamp(rgb.g, 0.0f, 1.0f) * 255.0f);
    uint b = uint(clamp(rgb.b, 0.0f, 1.0f) * 255.0f);
    pixels[id] = 0xff000000u | (r << 16) | (g << 8) | b;
}

void main() {
    raw_decode(gl_GlobalInvocationID.x);
})";

}  // namespace tallyforge::gpu
