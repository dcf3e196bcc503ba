#pragma once

namespace tallyforge::BenchmarkRunner {

// A point or a direction in the tile renderer's scene.
struct Vec3 {
    double x = 0;
    double y = 0;
    double z = 0;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

// The three signed distances the scene is made of. The marcher needs them apart: which of sphere
// and ground is nearer decides the material of a hit.
struct ScenePartDistances {
    double sphere = 0;
    double ground = 0;
    double slabs = 0;
};

// A sphere of radius 0.86 at the origin, a rippled ground near y = -0.85 and a lattice of slabs.
ScenePartDistances scenePartDistances(const Vec3& p);

// min(slabs, min(ground, sphere)) of scenePartDistances(p).
double sceneDistance(const Vec3& p);

// A scene the tracer can march through in place of the built-in one, so tests can give it
// geometry whose march and shading have closed-form answers. The built-in scene never goes through
// this interface on the measured path.
class SceneModel {
public:
    virtual ~SceneModel() = default;
    virtual ScenePartDistances parts(const Vec3& p) const = 0;
};

}  // namespace tallyforge::BenchmarkRunner
