/*
 * Writes timelines as CSV text under one fixed header. Each row is built field by field, and the
 * helpers for numbers and texts put the comma before their own field, so the seconds, which come
 * first, go through appendValue directly. The order of the append calls must match the columns in
 * kHeader, since nothing checks one against the other.
 */
#include "run/timeline_csv.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tallyforge {
namespace {

constexpr std::string_view kHeader =
    "seconds,benchmark,rate,unit,clock mean MHz,clock min MHz,clock max MHz,CPU C,GPU C,watts,busy %,steal "
    "%\r\n";

struct Format {
    std::chars_format style;
    int precision;
};
constexpr Format kFixed0{std::chars_format::fixed, 0};
constexpr Format kFixed1{std::chars_format::fixed, 1};
constexpr Format kFixed3{std::chars_format::fixed, 3};

// to_chars, not printf: a locale with a decimal comma (which Qt applications take from the
// environment) would split every field in two.
void appendValue(std::string& row, double value, Format format) {
    // A huge value in fixed style can need more than 64 characters; to_chars then reports an error
    // and nothing is appended.
    std::array<char, 64> text{};
    const auto [end, error] = std::to_chars(text.begin(), text.end(), value, format.style, format.precision);
    if (error == std::errc()) row.append(text.begin(), end);
}

// The comma is written even for an absent, infinite or NaN value, so the later columns keep their
// place.
void appendNumber(std::string& row, const std::optional<double>& value, Format format) {
    row += ',';
    if (value && std::isfinite(*value)) appendValue(row, *value, format);
}

void appendText(std::string& row, std::string_view text) {
    row += ',';
    std::string field;
    if (!text.empty() && (text.front() == '=' || text.front() == '+' || text.front() == '-' ||
                          text.front() == '@' || text.front() == '\t' || text.front() == '\r')) {
        field += '\'';
    }
    field += text;
    // Tested after the apostrophe is added, so =A,B gets both: "'=A,B".
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        row += field;
        return;
    }
    row += '"';
    for (const char c : field) {
        if (c == '"') row += '"';
        row += c;
    }
    row += '"';
}

}  // namespace

std::string timelinesCSV(std::span<const NamedTimeline> timelines) {
    std::string csv(kHeader);
    for (const NamedTimeline& named : timelines) {
        if (named.timeline == nullptr) continue;
        for (const TimelineSample& sample : named.timeline->samples) {
            std::string row;
            appendValue(row, sample.seconds, kFixed3);
            appendText(row, named.benchmark);
            // Six significant digits: 1234.5678 becomes 1234.57, and 1234567 becomes 1.23457e+06.
            appendNumber(row, sample.rate, {std::chars_format::general, 6});
            appendText(row, named.timeline->unit);
            appendNumber(row, sample.clockMeanMHz, kFixed0);
            appendNumber(row, sample.clockMinMHz, kFixed0);
            appendNumber(row, sample.clockMaxMHz, kFixed0);
            appendNumber(row, sample.cpuCelsius, kFixed1);
            appendNumber(row, sample.gpuCelsius, kFixed1);
            appendNumber(row, sample.watts, {std::chars_format::general, 4});
            appendNumber(row, sample.busyPercent, kFixed1);
            appendNumber(row, sample.stealPercent, kFixed1);
            row += "\r\n";
            csv += row;
        }
    }
    return csv;
}

}  // namespace tallyforge
