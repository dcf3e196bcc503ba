#include "run/timeline_units.h"

#include <algorithm>
#include <array>
#include <utility>

#include "native/opencl_compute.h"
#include "run/opencl_outcome.h"
#include "workloads/cpu/cine_tile.h"
#include "workloads/cpu/developer_workflow.h"
#include "workloads/cpu/memory_stream.h"
#include "workloads/cpu/production_mix.h"
#include "workloads/gpu/metal_compute_internal.h"
#include "workloads/gpu/raw_metal_decode.h"

namespace tallyforge {
namespace {

namespace R = BenchmarkRunner;

// Each workload's counted item and how its figure is made from it: a batch of kernel rounds, a
// hashed block in MiB, a triad pass in decimal GB, a frame of traced samples in millions, a
// decoded frame, a 4 KiB access.
constexpr double cineFrameMegasamples = static_cast<double>(R::CineTileSettings{}.width) *
                                        R::CineTileSettings{}.height * R::cineSamplesPerPixel / 1e6;

// The GPU and storage tests count what the host has seen done: a compute element, a decoded pixel,
// a byte, a shown frame.
constexpr double metalComputeGigaflopsPerElement =
    R::detail::metalComputeIterations * R::detail::metalComputeFlopsPerElementIteration / 1e9;
constexpr double openCLGigaflopsPerElement =
    openCLIterations * native::kTFOpenCLFlopsPerElementIteration / 1e9;
constexpr double rawMetalFramesPerPixel =
    1.0 / (static_cast<double>(R::rawMetalDecodeWidth) * R::rawMetalDecodeHeight);
constexpr double megabytesPerByte = 1.0 / 1'048'576.0;

const std::array<std::pair<BenchmarkID, TimelineUnit>, 13> kUnits{{
    {BenchmarkID::cpuInteger, {"units/s", R::productionMixTimedRounds}},
    {BenchmarkID::cpuFloating, {"units/s", R::productionMixTimedRounds}},
    {BenchmarkID::cpuCrypto, {"MB/s", static_cast<double>(R::workflowBlockBytes) / 1'048'576.0}},
    {BenchmarkID::memoryStream,
     {"GB/s", static_cast<double>(R::memoryStreamElements* R::memoryStreamBytesPerElement) / 1e9}},
    {BenchmarkID::cineTile, {"MPix/s", cineFrameMegasamples}},
    {BenchmarkID::rawCPUDecode, {"FPS", 1.0}},
    // Reads and writes alike: the rate is every access per second of the timed loop.
    {BenchmarkID::ssdRandom, {"IOPS", 1.0}},
    {BenchmarkID::metalVisual, {"FPS", 1.0}},
    {BenchmarkID::metalCompute, {"GFLOPS", metalComputeGigaflopsPerElement}},
    {BenchmarkID::openCLCompute, {"GFLOPS", openCLGigaflopsPerElement}},
    {BenchmarkID::rawMetalDecode, {"FPS", rawMetalFramesPerPixel}},
    // Written and read bytes alike, in MiB as the results show them.
    {BenchmarkID::ssdSequential, {"MB/s", megabytesPerByte}},
    {BenchmarkID::ssdRealSpeed, {"MB/s", megabytesPerByte}},
}};

}  // namespace

std::optional<TimelineUnit> timelineUnit(BenchmarkID id) {
    const auto found =
        std::find_if(kUnits.begin(), kUnits.end(), [id](const auto& row) { return row.first == id; });
    if (found == kUnits.end()) return std::nullopt;
    return found->second;
}

}  // namespace tallyforge
