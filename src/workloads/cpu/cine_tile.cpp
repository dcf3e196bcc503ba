/*
 * Renders a small distance-field scene on the CPU by marching rays through it, and measures how
 * many samples a second all threads sustain. A pixel averages several camera rays, each traced
 * over a few bounces; rows of pixels are the unit of work. In the timed run a free-running loop
 * hands rows to a worker team, each row is reduced to its share of the frame hash, and the shares
 * are added in whatever order they finish. Rows are also compared with a reference made before the
 * clock starts, either every row during the run or a few after it.
 */
#include "workloads/cpu/cine_tile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "model/text_rules.h"
#include "platform/check.h"
#include "platform/free_running_loop.h"
#include "platform/parallel_for.h"
#include "platform/processors.h"
#include "platform/unit_timings.h"
#include "platform/worker_team.h"
#include "workloads/cpu/cine_tile_check.h"

namespace tallyforge::BenchmarkRunner {
namespace {

constexpr int kSamplesPerPixel = cineSamplesPerPixel;
constexpr double kHorizontalScale = 1.4;
constexpr Vec3 kCameraOrigin{0.0, 0.35, 3.1};
// Has to stay the square of kPlaneDistance, since cinePrimaryRay uses this one for the ray's
// length and the other for its depth.
constexpr double kPlaneDistanceSquared = 3.61;  // 1.9^2
constexpr double kPlaneDistance = 1.9;

constexpr int kMaxEvaluations = 42;
constexpr double kStepFactor = 0.72;
// Keeps a ray moving near a surface: below a distance of about 0.0083 the scaled step would be
// shorter than this, so this one is taken.
constexpr double kMinimumStep = 0.006;
constexpr double kHitThreshold = 0.004;
constexpr double kFarLimit = 8.5;
constexpr double kNormalStep = 0.003;

// (-0.45, 0.72, 0.52) normalised.
constexpr Vec3 kLight{-0.45197036599998097, 0.7231525855999694, 0.5222768673777558};
constexpr int kBounces = 3;
constexpr Rgb kSphereAlbedo{0.12, 0.72, 0.8};
constexpr Rgb kGroundAlbedo{0.82, 0.55, 0.24};
constexpr Rgb kAmbient{0.04, 0.06, 0.08};
constexpr Rgb kHitTerm{0.06, 0.09, 0.1};
constexpr Rgb kRimWeights{0.18, 0.6, 0.65};
constexpr Rgb kSky{0.02, 0.05, 0.08};
constexpr double kThroughputFactor = 0.46;
constexpr double kOriginOffset = 0.015;
constexpr double kNormalBend = 0.012;

// Shared by cineFrameHash and CineRowHasher, which give the same hash only while both use the same
// stride, multiplier and increment.
constexpr std::size_t kHashStride = 997;
constexpr std::uint32_t kHashMultiplier = 1664525u;
constexpr std::uint32_t kHashIncrement = 1013904223u;
constexpr double kScoreMultiplier = 2650.0;

void require(bool condition, const char* what) {
    requireThat(condition, "cine tile", what);
}

double dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 along(const Vec3& origin, const Vec3& direction, double t) {
    return {origin.x + direction.x * t, origin.y + direction.y * t, origin.z + direction.z * t};
}
// max(v, 0) that also maps NaN to 0, so a degenerate normal can never reach an integer conversion.
double positive(double v) {
    return v > 0 ? v : 0;
}

// The built-in scene, called directly so the measured path has no virtual call.
struct BuiltinScene {
    ScenePartDistances parts(const Vec3& p) const { return scenePartDistances(p); }
    double distance(const Vec3& p) const { return sceneDistance(p); }
};

// Holds a reference, so the model has to outlive the march or trace that uses it.
struct ModelScene {
    const SceneModel& model;
    ScenePartDistances parts(const Vec3& p) const { return model.parts(p); }
    double distance(const Vec3& p) const {
        const ScenePartDistances d = model.parts(p);
        return std::min(d.slabs, std::min(d.ground, d.sphere));
    }
};

// Advances along the ray by 0.72 of the distance to the nearest part, until it is close enough,
// too far, or out of evaluations. A distance of 0.1 moves the ray 0.072; a distance of 0.003 moves
// it the minimum 0.006 and ends the march as a hit.
template <class Scene>
MarchResult march(const Scene& scene, const Vec3& origin, const Vec3& direction) {
    MarchResult result;
    double t = 0;
    for (int i = 0; i < kMaxEvaluations; ++i) {
        const ScenePartDistances d = scene.parts(along(origin, direction, t));
        const double nearest = std::min(d.slabs, std::min(d.ground, d.sphere));
        // The step is taken before the hit test, so a hit lies slightly past the surface.
        t += std::max(kStepFactor * nearest, kMinimumStep);
        // Only sphere and ground are compared, so a hit on a slab takes the material of whichever
        // of those two is nearer, and a tie goes to the ground.
        result.material = d.sphere < d.ground ? SceneMaterial::sphere : SceneMaterial::ground;
        result.evaluations = i + 1;
        if (nearest < kHitThreshold || t > kFarLimit) break;
    }
    result.t = t;
    // Judged by distance alone after the final step, so a ray that ends on its evaluation count
    // short of the limit has not escaped.
    result.escaped = t > kFarLimit;
    return result;
}

// Takes the gradient by central differences, six distance evaluations in all. The usual division
// by twice the step is left out because normalising cancels it. A gradient of zero gives NaN
// components, which positive turns into 0 before the pixel is packed.
template <class Scene>
Vec3 normalAt(const Scene& scene, const Vec3& p) {
    const double e = kNormalStep;
    const Vec3 g{scene.distance({p.x + e, p.y, p.z}) - scene.distance({p.x - e, p.y, p.z}),
                 scene.distance({p.x, p.y + e, p.z}) - scene.distance({p.x, p.y - e, p.z}),
                 scene.distance({p.x, p.y, p.z + e}) - scene.distance({p.x, p.y, p.z - e})};
    const double length = std::sqrt(dot(g, g));
    return {g.x / length, g.y / length, g.z / length};
}

// Gathers light in c while w holds how much of it still reaches the camera: 1 at the first hit,
// 0.46 at the second and 0.2116 at the third. The first ray to leave the scene adds the sky at its
// current weight and ends the sample.
template <class Scene>
Rgb trace(const Scene& scene, const Vec3& origin, const Vec3& direction) {
    Rgb c = kAmbient;
    Rgb w{1, 1, 1};
    Vec3 o = origin;
    Vec3 d = direction;
    for (int k = 0; k < kBounces; ++k) {
        const MarchResult hit = march(scene, o, d);
        if (hit.escaped) {
            // The sky brightens with upward rays: one pointing straight up gets three times kSky,
            // a level or downward one gets it unchanged.
            const double lift = 1 + 2 * std::max(d.y, 0.0);
            c.r += w.r * (kSky.r * lift);
            c.g += w.g * (kSky.g * lift);
            c.b += w.b * (kSky.b * lift);
            return c;
        }
        // Running out of evaluations before the threshold still counts as a hit.
        const Vec3 p = along(o, d, hit.t);
        const Vec3 n = normalAt(scene, p);
        const double diffuse = std::max(dot(n, kLight), 0.0);
        // Runs from 0 where the ray meets the surface head-on to 1 where it grazes it, so the
        // squared rim term lights mostly the outlines. Rounding can push the dot product just past
        // 1, which positive cuts off.
        const double facing = positive(1 - std::fabs(dot({-d.x, -d.y, -d.z}, n)));
        const double rim = facing * facing;
        const Rgb& albedo = hit.material == SceneMaterial::sphere ? kSphereAlbedo : kGroundAlbedo;
        c.r += w.r * (albedo.r * diffuse + kHitTerm.r + rim * kRimWeights.r);
        c.g += w.g * (albedo.g * diffuse + kHitTerm.g + rim * kRimWeights.g);
        c.b += w.b * (albedo.b * diffuse + kHitTerm.b + rim * kRimWeights.b);

        // The offset outweighs both the 0.006 last step of a threshold hit and the 0.004 threshold
        // itself. Without it the next march would tend to stop at once on the surface it is
        // leaving.
        o = along(p, n, kOriginOffset);
        // Zero for the first bounce, which is therefore a plain mirror reflection, then 0.012 for
        // the second. The bent normal is not normalised again, so a direction reflected from it is
        // only nearly of unit length.
        const double bend = kNormalBend * k;
        const Vec3 bent{n.x + bend, n.y + bend, n.z + bend};
        const double twice = 2 * dot(d, bent);
        d = {d.x - twice * bent.x, d.y - twice * bent.y, d.z - twice * bent.z};
        w = {w.r * kThroughputFactor, w.g * kThroughputFactor, w.b * kThroughputFactor};
    }
    return c;  // after the last bounce there is no sky term
}

// Clamps before converting, because a double outside the integer's range has no defined
// conversion. The fraction is cut, not rounded: a mean of 0.5 gives 127.
std::uint32_t channel(double sum) {
    const double mean = sum / kSamplesPerPixel;
    const double clamped = mean > 0 ? (mean < 1 ? mean : 1.0) : 0.0;  // NaN becomes 0
    return static_cast<std::uint32_t>(clamped * 255);
}

}  // namespace

// Shifts each sample within the frame by 0.31 of a pixel across and 0.47 down per index, with
// sample 0 on the pixel's corner. The centre of the frame, u = v = 0.5, gives a = b = 0 and the
// ray (0, 0, -1); the edges lie at 1.4 sideways and 1 vertically on a plane 1.9 away.
Vec3 cinePrimaryRay(int column, int row, int sample, int width, int height) {
    const double u = (0.31 * sample + column) / width;
    const double v = (0.47 * sample + row) / height;
    const double a = ((u - 0.5) + (u - 0.5)) * kHorizontalScale;
    const double b = (v - 0.5) + (v - 0.5);
    const double length = std::sqrt(a * a + b * b + kPlaneDistanceSquared);
    return {a / length, b / length, -kPlaneDistance / length};
}

MarchResult marchScene(const Vec3& origin, const Vec3& direction) {
    return march(BuiltinScene{}, origin, direction);
}
// Runs the same march as the built-in scene, so the two differ only in where the distances come
// from.
MarchResult marchScene(const Vec3& origin, const Vec3& direction, const SceneModel& scene) {
    return march(ModelScene{scene}, origin, direction);
}

Rgb traceSample(const Vec3& origin, const Vec3& direction) {
    return trace(BuiltinScene{}, origin, direction);
}
Rgb traceSample(const Vec3& origin, const Vec3& direction, const SceneModel& scene) {
    return trace(ModelScene{scene}, origin, direction);
}

// Takes the square root of each sample before averaging, so one very bright sample weighs less
// than it would in a linear mean. The result is packed with full alpha on top, then red, green and
// blue.
std::uint32_t renderCinePixel(int column, int row, int width, int height) {
    Rgb sum;
    for (int s = 0; s < kSamplesPerPixel; ++s) {
        const Rgb c = trace(BuiltinScene{}, kCameraOrigin, cinePrimaryRay(column, row, s, width, height));
        sum.r += std::sqrt(positive(c.r));
        sum.g += std::sqrt(positive(c.g));
        sum.b += std::sqrt(positive(c.b));
    }
    return 0xFF000000u | (channel(sum.r) << 16) | (channel(sum.g) << 8) | channel(sum.b);
}

// Folds in every 997th pixel from index 0, wrapping at 32 bits; 1994 pixels contribute indices 0
// and 997. The order matters here, and an empty span gives 0.
std::uint32_t cineFrameHash(std::span<const std::uint32_t> pixels) {
    std::uint32_t h = 0;
    for (std::size_t i = 0; i < pixels.size(); i += kHashStride)
        h = h * kHashMultiplier + pixels[i] + kHashIncrement;
    return h;
}

std::uint32_t renderCineFrame(std::span<std::uint32_t> pixels, int width, int height, int threads,
                              const std::stop_token& stop) {
    require(width >= 1 && height >= 1, "frame size at least 1 x 1");
    require(threads >= 1, "at least one thread");
    require(pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
            "pixel buffer of width x height");
    // One iteration per row: each writes only its own row.
    parallelFor(height, threads, [&](std::int64_t row) {
        // Rows not yet begun are skipped and keep what the buffer held, yet the hash is still
        // taken, so after a stop the returned value does not stand for a finished frame.
        if (stop.stop_requested()) return;
        std::uint32_t* const line =
            pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        for (int column = 0; column < width; ++column) {
            line[column] = renderCinePixel(column, static_cast<int>(row), width, height);
        }
    });
    return cineFrameHash(pixels);
}

BenchmarkOutcome runCineTile(const std::stop_token& stop, double targetSeconds) {
    CineTileSettings settings;
    settings.targetSeconds = targetSeconds;
    return runCineTile(stop, settings);
}

// Unrolls the running hash into a weight for each sampled pixel, so rows can be hashed separately.
// With three samples the weights are the multiplier squared, the multiplier and 1, filled from the
// last one backwards. The sample count rounds up: 1994 pixels have 2 samples, 1995 have 3.
CineRowHasher::CineRowHasher(int width, int height) : width_(width) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t samples = (pixels + kHashStride - 1) / kHashStride;
    weights_.resize(samples);
    std::uint32_t power = 1;
    for (std::size_t k = samples; k-- > 0;) {
        weights_[k] = power;
        power *= kHashMultiplier;
    }
}

// Gives one row's share of the frame hash; the shares of all rows, added in any order modulo 2^32,
// equal cineFrameHash of the whole frame. At width 1000, row 1 covers pixels 1000 to 1999, and its
// only sample is pixel 1994, found at line[994] with weight 2. A row without a sampled pixel
// returns 0.
std::uint32_t CineRowHasher::term(int row, std::span<const std::uint32_t> line) const {
    const auto first = static_cast<std::size_t>(row * width_);
    std::uint32_t sum = 0;
    // The first sampled pixel at or after the row's start.
    for (std::size_t i = (first + kHashStride - 1) / kHashStride * kHashStride; i < first + line.size();
         i += kHashStride) {
        sum += (line[i - first] + kHashIncrement) * weights_[i / kHashStride];
    }
    return sum;
}

BenchmarkOutcome runCineTile(const std::stop_token& stop, const CineTileSettings& settings) {
    const int threads = settings.threads.value_or(activeProcessorCount());
    require(settings.width >= 1 && settings.height >= 1, "frame size at least 1 x 1");
    require(threads >= 1, "at least one thread");
    require(!settings.frames || *settings.frames >= 1, "at least one frame");
    try {
        const int width = settings.width;
        const int height = settings.height;
        // Each team member renders a row into a line of its own: rows of the next frame may start
        // while a slow member still renders the same row of this one.
        std::vector<std::uint32_t> lines(static_cast<std::size_t>(threads) * static_cast<std::size_t>(width),
                                         0);
        const CineRowHasher hasher(width, height);
        const WorkCheck& check = settings.check;
        // The known answer, rendered before anything is timed.
        const CineTileReference reference = [&] {
            const CheckTimer timer(check.cost);
            return check.skipForBench ? CineTileReference::fromPixels(1, 1, {0})
                                      : CineTileReference::compute(width, height, threads);
        }();
        FirstMismatch mismatch;
        WorkerTeam team(threads);
        // Each team member renders a row into its own line.
        const auto renderRow = [&](int row, int slot) {
            const std::span<std::uint32_t> line(
                lines.data() + static_cast<std::size_t>(slot) * static_cast<std::size_t>(width),
                static_cast<std::size_t>(width));
            for (int column = 0; column < width; ++column) {
                line[static_cast<std::size_t>(column)] = renderCinePixel(column, row, width, height);
            }
            return line;
        };
        const auto checkedRow = [&](std::int64_t unit, int row, std::span<std::uint32_t> line, int slot) {
            const CheckTimer timer(check.cost, slot);
            // Flips one of the 24 colour bits and leaves alpha alone; unit 25, for example, flips
            // bit 1. It happens before the comparison, so the check sees the altered pixel.
            if (check.corrupts(unit)) line[0] ^= 1U << (unit % 24);
            return !mismatch.differs(reference.checkRow(row, line, slot));
        };
        // Serves only to end the loop. The text the user gets comes from mismatchOutcome, which is
        // why mismatch.any() is tested before the loop's own failure.
        const auto mismatchFailure = [] { return unexpected(Failure("computation error")); };
        const auto mismatchOutcome = [&] {
            return BenchmarkOutcome::failed(
                mismatchText(BenchmarkID::cineTile, *mismatch.first(), check.loop));
        };
        TimedSpan span;
        span.targetSeconds = settings.targetSeconds;
        // Units are rows, so a limit of 3 frames at height 1080 becomes 3240 units.
        if (settings.frames) span.unitLimit = *settings.frames * height;
        // Every counted frame's time, for the pass's p50 / p99.
        span.itemTimes = openUnitTimings("frame", UnitTimingKind::frame, threads);
        // A frame counts when its last row is done; frames incomplete at the end are dropped.
        const FreeRunningResult run =
            runFreeRunningLoop(team, stop, span, {height, UnitFold::wrappingSum},
                               [&](std::int64_t unit, int slot) -> Expected<std::uint64_t, Failure> {
                                   // Units keep counting across frames: at height 1080, unit 2165
                                   // is row 5 of the third frame.
                                   const auto row = static_cast<int>(unit % height);
                                   const std::span<std::uint32_t> line = renderRow(row, slot);
                                   if (check.verifyEveryUnit && !checkedRow(unit, row, line, slot))
                                       return mismatchFailure();
                                   return hasher.term(row, line);
                               });
        if (mismatch.any()) return mismatchOutcome();
        if (run.failure)
            return BenchmarkOutcome::failed("The tile render could not run: " + run.failure->text() + ".");
        // Outside the span: one row per team member, spread over the frame, against the reference.
        if (!check.verifyEveryUnit && !check.skipForBench) {
            const FreeRunningResult after = runFixedUnits(
                team, threads, {}, [&](std::int64_t unit, int slot) -> Expected<std::uint64_t, Failure> {
                    // Spreads the rows evenly: 4 threads at height 1080 check rows 0, 270, 540 and
                    // 810.
                    const auto row = static_cast<int>(unit * height / threads);
                    if (!checkedRow(unit, row, renderRow(row, slot), slot)) return mismatchFailure();
                    return 0;
                });
            if (mismatch.any()) return mismatchOutcome();
            if (after.failure)
                return BenchmarkOutcome::failed("The tile render could not run: " + after.failure->text() +
                                                ".");
        }

        const std::int64_t frames = run.items;
        // The frame hash is 32 bits; the row terms were summed in 64.
        const auto checksum = static_cast<std::uint32_t>(run.checksum);
        // Widened at the first factor, so the whole product is computed in 64 bits.
        const std::int64_t samplesPerFrame = static_cast<std::int64_t>(width) * height * kSamplesPerPixel;
        const double rate =
            static_cast<double>(std::max<std::int64_t>(frames, 1) * samplesPerFrame) / run.elapsed / 1e6;

        BenchmarkOutcome outcome;
        outcome.status = OutcomeStatus::ok;
        outcome.score = rate * kScoreMultiplier;
        outcome.primary = {"Renderer", format(rate, 2), "MPix/s"};
        outcome.secondary = MeasurementLine{"Frames", std::to_string(frames), ""};
        outcome.duration = run.elapsed;
        outcome.detail = "Sustained CPU tile render at " + std::to_string(width) + "x" +
                         std::to_string(height) + ", checksum " + checksumText(checksum) + ".";
        return outcome;
    } catch (const std::exception& error) {
        // Exceptions from the set-up, the reference or the run end here as a failed outcome
        // instead of reaching the caller.
        return BenchmarkOutcome::failed(std::string("The tile render could not run: ") + error.what() + ".");
    }
}

}  // namespace tallyforge::BenchmarkRunner
