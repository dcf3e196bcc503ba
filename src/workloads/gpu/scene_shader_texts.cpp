#include "workloads/gpu/scene_shader_texts.h"

namespace tallyforge::gpu {

// The scene follows its original line by line: the same constants in the same order of
// operations. Where GLSL differs: `in` and `out` are keywords (the values are `inValue` and
// `outValue`); the uniforms are a push-constant block; main() calls the named function and
// passes its result on. The quad's uv has y growing upwards, as in the original; the renderer
// flips the viewport so that the top of the target is the top of the picture.
const std::string_view sceneVertexShaderText = R"(#version 450

struct VertexOut {
    vec4 position;
    vec2 uv;
};

layout(location = 0) out vec2 fragmentUV;

VertexOut tally_vertex(uint vertexID) {
    vec2 positions[4] = vec2[4](
        vec2(-1.0, -1.0),
        vec2( 1.0, -1.0),
        vec2(-1.0,  1.0),
        vec2( 1.0,  1.0)
    );
    VertexOut outValue;
    outValue.position = vec4(positions[vertexID], 0.0, 1.0);
    outValue.uv = positions[vertexID] * 0.5 + 0.5;
    return outValue;
}

void main() {
    VertexOut v = tally_vertex(uint(gl_VertexIndex));
    gl_Position = v.position;
    fragmentUV = v.uv;
})";

const std::string_view sceneFragmentShaderText = R"(#version 450

layout(push_constant) uniform Uniforms {
    float time;
    float aspect;
    float detail;
    float mode;
} u;

struct VertexOut {
    vec4 position;
    vec2 uv;
};

layout(location = 0) in vec2 fragmentUV;
layout(location = 0) out vec4 fragmentColor;

float hash21(vec2 p) {
    p = fract(p * vec2(123.34, 345.45));
    p += dot(p, p + 34.345);
    return fract(p.x * p.y);
}

float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    float a = hash21(i);
    float b = hash21(i + vec2(1, 0));
    float c = hash21(i + vec2(0, 1));
    float d = hash21(i + vec2(1, 1));
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

float terrain(vec2 p, float t) {
    float h = sin(p.x * 0.55 + t * 0.8) * 0.23;
    h += cos(p.y * 0.47 - t * 0.55) * 0.18;
    h += (noise(p * 0.65 + t * 0.08) - 0.5) * 0.52;
    return h;
}

vec4 tally_fragment(VertexOut inValue) {
    vec2 uv = inValue.uv;
    vec2 p = (uv * 2.0 - 1.0);
    p.x *= u.aspect;
    float t = u.time;

    vec3 skyA = vec3(0.015, 0.025, 0.035);
    vec3 skyB = vec3(0.040, 0.090, 0.105);
    vec3 col = mix(skyA, skyB, smoothstep(-0.45, 0.85, p.y));

    float horizon = smoothstep(0.15, -0.42, p.y);
    vec2 world = vec2(p.x * (3.1 + horizon * 4.2), (1.0 - p.y) * 7.0 + t * 1.45);
    float h = terrain(world, t);
    float gridX = abs(fract(world.x * 0.72) - 0.5);
    float gridY = abs(fract(world.y * 0.72) - 0.5);
    float grid = 1.0 - smoothstep(0.012, 0.046, min(gridX, gridY));
    float groundMask = smoothstep(0.38 + h * 0.08, -0.55, p.y);
    vec3 ground = vec3(0.025, 0.060, 0.062) + vec3(0.02, 0.18, 0.18) * grid;
    ground += vec3(0.36, 0.22, 0.06) * smoothstep(0.40, 0.78, noise(world * 0.38 + t));
    col = mix(col, ground, groundMask);

    float archWave = abs(sin((p.x + sin(t * 0.27) * 0.13) * 5.6));
    float archBody = smoothstep(0.09, 0.0, abs(length(vec2(p.x, p.y + 0.18)) - 0.62));
    float archCut = smoothstep(0.0, 0.18, p.y + 0.54);
    float arch = archBody * archCut * (0.45 + 0.55 * archWave);
    col += arch * vec3(0.08, 0.72, 0.78);

    vec2 cubeP = p - vec2(sin(t * 0.8) * 0.24, -0.10 + cos(t * 0.6) * 0.04);
    float cube = max(abs(cubeP.x * 1.1 + cubeP.y * 0.32), abs(cubeP.y * 1.35 - cubeP.x * 0.22));
    float cubeEdge = smoothstep(0.34, 0.31, cube) - smoothstep(0.30, 0.22, cube);
    float cubeCore = smoothstep(0.25, 0.0, length(cubeP));
    col += cubeEdge * vec3(0.1, 0.95, 0.95) + cubeCore * vec3(0.85, 0.52, 0.12) * 0.55;

    float sparks = 0.0;
    for (int i = 0; i < 7; ++i) {
        float fi = float(i);
        vec2 center = vec2(sin(t * (0.42 + fi * 0.09) + fi) * 1.15, cos(t * (0.32 + fi * 0.11) + fi * 2.1) * 0.48);
        sparks += smoothstep(0.026, 0.0, length(p - center));
    }
    col += sparks * vec3(0.95, 0.72, 0.28);

    float vignette = smoothstep(1.55, 0.25, length(p * vec2(0.85, 1.0)));
    col *= 0.55 + vignette * 0.68;
    col = pow(max(col, vec3(0)), vec3(0.4545));
    return vec4(col, 1.0);
}

void main() {
    VertexOut inValue;
    inValue.position = gl_FragCoord;
    inValue.uv = fragmentUV;
    fragmentColor = tally_fragment(inValue);
})";

}  // namespace tallyforge::gpu
