/*
 * Evaluates the scene's three distance terms at a point and joins them by taking the smallest.
 */
#include "workloads/cpu/scene_distance.h"

#include <algorithm>
#include <cmath>

namespace tallyforge::BenchmarkRunner {

ScenePartDistances scenePartDistances(const Vec3& p) {
    ScenePartDistances parts;
    parts.sphere = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) - 0.86;
    parts.ground = p.y + 0.85 + 0.025 * std::sin(4.2 * p.x) + 0.025 * std::cos(3.7 * p.z);
    // The maximum intersects the two bands: the term is negative only where both sines are below
    // 0.87 in magnitude, whatever y is. At the origin it is -0.87.
    parts.slabs =
        std::max(std::fabs(std::sin(2.1 * p.x)) - 0.92, std::fabs(std::sin(2.1 * p.z)) - 0.92) + 0.05;
    return parts;
}

double sceneDistance(const Vec3& p) {
    const ScenePartDistances parts = scenePartDistances(p);
    return std::min(parts.slabs, std::min(parts.ground, parts.sphere));
}

}  // namespace tallyforge::BenchmarkRunner
