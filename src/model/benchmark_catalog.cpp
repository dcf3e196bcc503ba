/*
 * Holds the texts, category and timing of each benchmark in one compile-time table and answers
 * lookups by BenchmarkID from it. The getters go through entry, which uses the id's number as the
 * row index, so row order must equal enum order; a static_assert holds the build to that. Going
 * from text to an id scans the rows instead. The lists per category are built from allBenchmarkIDs
 * and the table on first use, then shared. Category names and colours come from switches, apart
 * from the table.
 */
#include <cmath>
#include <string_view>

#include "model/benchmark_id.h"

namespace tallyforge {
namespace {

// Filled by position: the rows list their values in exactly this field order. Neighbouring texts
// share one type, so a swapped title and subtitle would still compile.
struct CatalogEntry {
    // Repeats the row's index for the order check; entry goes by position and doesn't read it.
    BenchmarkID id;
    // Must differ from row to row, and a changed value no longer matches ids already written to
    // files.
    std::string_view rawValue;
    std::string_view title;
    std::string_view subtitle;
    std::string_view icon;
    BenchmarkCategory category;
    int targetSeconds;
    bool themedWindow;
    std::string_view explanation;
    // Three rotating lines, or empty: then the explanation is the only line.
    std::array<std::string_view, 3> statusLines;
};

using C = BenchmarkCategory;
using B = BenchmarkID;

// The length is fixed: an extra row fails to compile, and a missing one leaves a zero-filled last
// row whose id reads as cpuInteger, which the order check rejects. The views point at string
// literals, so getters can hand them out for the program's life. Status lines come as all three or
// as {}, since only the first is tested for being empty.
constexpr std::array<CatalogEntry, benchmarkCount> catalog{{
    {B::cpuInteger,
     "cpuInteger",
     "CPU Single-Core",
     "professional mixed workload on 1 core",
     "1.circle",
     C::cpu,
     15,
     false,
     "Running a timed single-thread production mix: text/binary transforms, compression-like "
     "hashing, image math, simulation, and vector math.",
     {"Pinning the workload to one logical core.",
      "Running text, binary, image, simulation, and SIMD kernels.",
      "Collecting single-core throughput and checksum validation."}},
    {B::cpuFloating,
     "cpuFloating",
     "CPU Multi-Core",
     "professional mixed workload multicore",
     "cpu",
     C::cpu,
     15,
     false,
     "Running the same production mix across all logical cores to measure sustained multicore "
     "throughput and scaling.",
     {"Scheduling the production mix across available logical cores.",
      "Measuring sustained multicore throughput under load.",
      "Checking scaling, work units, and final validation markers."}},
    {B::cpuCrypto,
     "cpuCrypto",
     "CPU Workflow",
     "text, compression, and crypto",
     "hammer",
     C::cpu,
     15,
     false,
     "Processing mutable 256 KB data blocks with text/binary changes and SHA-256 hashing to "
     "measure developer-style throughput.",
     {"Mutating 256 KB data blocks for developer-style work.",
      "Hashing and validating sustained processing throughput.",
      "Aggregating workflow bandwidth across active threads."}},
    {B::memoryStream,
     "memoryStream",
     "Memory Stream",
     "copy, scale, and add bandwidth",
     "memorychip",
     C::system,
     12,
     false,
     "Streaming through large arrays with copy, scale, and add operations to measure sustained "
     "memory bandwidth.",
     {"Streaming through large arrays with copy, scale, and add operations.",
      "Measuring sustained memory bandwidth from the active working set.",
      "Tracking completed passes and total bytes moved."}},
    {B::cineTile,
     "cineTile",
     "CPU Tile Render",
     "sustained tile renderer",
     "cube.transparent",
     C::render,
     20,
     true,
     "Rendering procedural tiles on the CPU with ray-style lighting, samples, and checksums to "
     "measure sustained render throughput.",
     {}},
    {B::metalVisual,
     "metalVisual",
     "GPU Visual Tour",
     "timed Vulkan fly-through",
     "sparkles",
     C::gpu,
     20,
     false,
     "Rendering a timed Vulkan fly-through with animated camera motion, sky, terrain, arches, "
     "lighting, and extra per-frame workload.",
     {}},
    {B::metalCompute,
     "metalCompute",
     "Metal Compute",
     "Vulkan compute kernel",
     "bolt.horizontal",
     C::gpu,
     15,
     true,
     "Dispatching a sustained Vulkan compute kernel over large float4 buffers to measure GPU "
     "compute throughput.",
     {}},
    {B::openCLCompute,
     "openCLCompute",
     "OpenCL Compute",
     "OpenCL compute kernel",
     "circle.hexagongrid",
     C::gpu,
     15,
     true,
     "Dispatching a sustained OpenCL compute kernel for legacy compute coverage when an OpenCL "
     "device is available.",
     {}},
    {B::rawCPUDecode,
     "rawCPUDecode",
     "RAW CPU Decode",
     "synthetic 4K RAW decode on CPU",
     "film",
     C::raw,
     18,
     true,
     "Decoding synthetic Bayer RAW frames on the CPU with demosaic, color transform, gamma, and "
     "checksum validation.",
     {}},
    {B::rawMetalDecode,
     "rawMetalDecode",
     "RAW Metal Decode",
     "synthetic 8K RAW decode on Vulkan",
     "film.stack",
     C::raw,
     18,
     true,
     "Decoding synthetic 8K Bayer RAW frames on Vulkan with a GPU demosaic and color transform "
     "pipeline.",
     {}},
    {B::ssdSequential,
     "ssdSequential",
     "SSD Sequential",
     "large block file read/write",
     "arrow.left.arrow.right",
     C::storage,
     12,
     false,
     "Writing and reading a temporary media-sized file in large blocks to measure sustained "
     "sequential file throughput.",
     {"Writing a temporary media-sized file in large blocks.",
      "Reading the same file back to measure sustained sequential speed.",
      "Preparing read and write throughput in MB/s or GB/s."}},
    {B::ssdRealSpeed,
     "ssdRealSpeed",
     "SSD Real Speed",
     "uncached volume throughput",
     "speedometer",
     C::storage,
     10,
     false,
     "Writing and reading a large temporary file with low-level uncached sequential I/O to measure "
     "real volume throughput in MB/s or GB/s.",
     {"Creating a large temporary file for uncached volume testing.",
      "Measuring low-level sequential write throughput.",
      "Reading back the file to estimate real volume speed."}},
    {B::ssdRandom,
     "ssdRandom",
     "SSD Random",
     "random 4K IO",
     "shuffle",
     C::storage,
     15,
     false,
     "Running repeated random 4K reads and writes inside a temporary file to measure small-block "
     "storage responsiveness.",
     {"Preparing the temporary file used for 4K random access.",
      "Running repeated random reads and writes across the file.",
      "Calculating read and write IOPS from measured operation time."}},
}};

// Compares each id's number with its row: metalVisual is the sixth enumerator, value 5, so it has
// to sit at index 5.
constexpr bool catalogInDeclarationOrder() {
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        if (static_cast<std::size_t>(catalog[i].id) != i) return false;
    }
    return true;
}
static_assert(catalogInDeclarationOrder(), "catalog rows must follow BenchmarkID order");

// Does no range check: id has to be one of the enumerators, or the index falls outside the array.
const CatalogEntry& entry(BenchmarkID id) {
    return catalog[static_cast<std::size_t>(id)];
}

}  // namespace

std::string_view rawValue(BenchmarkID id) {
    return entry(id).rawValue;
}

// The match is exact: "cpuCrypto" gives its id, while "cpucrypto" or the title "CPU Workflow"
// gives no value.
std::optional<BenchmarkID> benchmarkIDFromRawValue(std::string_view text) {
    for (const auto& row : catalog) {
        if (row.rawValue == text) return row.id;
    }
    return std::nullopt;
}

std::string_view title(BenchmarkID id) {
    return entry(id).title;
}
std::string_view subtitle(BenchmarkID id) {
    return entry(id).subtitle;
}
std::string_view icon(BenchmarkID id) {
    return entry(id).icon;
}
std::string_view runningExplanation(BenchmarkID id) {
    return entry(id).explanation;
}
BenchmarkCategory category(BenchmarkID id) {
    return entry(id).category;
}
int targetSecondsPerPass(BenchmarkID id) {
    return entry(id).targetSeconds;
}
bool opensThemedWindow(BenchmarkID id) {
    return entry(id).themedWindow;
}

std::string_view liveStatusLine(BenchmarkID id, double elapsed) {
    const auto& row = entry(id);
    if (row.statusLines[0].empty()) return row.explanation;
    // NaN and infinity have no defined conversion to an integer; they and negative times count as
    // 0, which picks the first line.
    const double safe = std::isfinite(elapsed) && elapsed > 0 ? elapsed : 0.0;
    // Each line stays for two seconds: 5.0 s gives 2.5, cut to 2, the third line; 7.0 s gives 3.5,
    // cut to 3, and 3 % 3 is the first again.
    const auto index = static_cast<unsigned long long>(safe * 0.5) % row.statusLines.size();
    return row.statusLines[index];
}

const std::map<BenchmarkCategory, std::vector<BenchmarkID>>& byCategory() {
    // The lambda runs once, on the first call. The language makes that initialisation thread-safe,
    // and the const map can then be read without a lock.
    static const auto map = [] {
        std::map<BenchmarkCategory, std::vector<BenchmarkID>> result;
        // Walking the ids in catalog order keeps each list in that order. operator[] creates a
        // list when its first member turns up, so a category without members gets no key.
        for (BenchmarkID id : allBenchmarkIDs) result[category(id)].push_back(id);
        return result;
    }();
    return map;
}

const std::vector<BenchmarkID>& members(BenchmarkCategory category) {
    // Static, so the reference returned for a category without a key stays valid after the call.
    static const std::vector<BenchmarkID> none;
    const auto& map = byCategory();
    const auto found = map.find(category);
    return found == map.end() ? none : found->second;
}

std::string_view rawValue(BenchmarkCategory category) {
    // With no default label, compilers can warn when a new category lacks a case; the return after
    // the switch takes values outside the enumerators.
    switch (category) {
        case C::cpu:
            return "CPU";
        case C::render:
            return "Render";
        case C::gpu:
            return "GPU";
        case C::storage:
            return "SSD";
        case C::raw:
            return "RAW";
        case C::system:
            return "System";
    }
    return "";
}

CategoryColor color(BenchmarkCategory category) {
    // A new category needs its own case here too, or it comes out black.
    switch (category) {
        case C::cpu:
            return {0.99, 0.64, 0.18};
        case C::render:
            return {0.54, 0.88, 0.68};
        case C::gpu:
            return {0.13, 0.79, 0.88};
        case C::storage:
            return {0.84, 0.83, 0.72};
        case C::raw:
            return {0.80, 0.48, 0.94};
        case C::system:
            return {0.92, 0.32, 0.36};
    }
    return {0, 0, 0};
}

}  // namespace tallyforge
