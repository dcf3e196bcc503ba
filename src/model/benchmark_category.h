#pragma once

#include <array>
#include <string_view>

namespace tallyforge {

// Sidebar groups, in display order.
enum class BenchmarkCategory { cpu, render, gpu, storage, raw, system };

// sRGB components in 0..1, opacity 1.
struct CategoryColor {
    double red;
    double green;
    double blue;
    friend bool operator==(const CategoryColor&, const CategoryColor&) = default;
};

inline constexpr std::array<BenchmarkCategory, 6> allBenchmarkCategories{
    BenchmarkCategory::cpu,     BenchmarkCategory::render, BenchmarkCategory::gpu,
    BenchmarkCategory::storage, BenchmarkCategory::raw,    BenchmarkCategory::system,
};

// The display text ("CPU", "Render", "GPU", "SSD", "RAW", "System").
std::string_view rawValue(BenchmarkCategory category);
CategoryColor color(BenchmarkCategory category);

}  // namespace tallyforge
