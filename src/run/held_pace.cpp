/*
 * Judges whether a benchmark kept its pace over its timeline, and says in a note what changed if
 * it did not. heldPace compares the mean rate of the last third with that of the first; only when
 * the ratio is below the limit does it look for the moment of the fall and gather clock,
 * temperature and busy share for the note. A channel without readings leaves its part of the note
 * out.
 */
#include "run/held_pace.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace tallyforge {

// heldPace does not ask this itself, so its caller has to.
bool heldPaceApplies(BenchmarkID id) {
    return id != BenchmarkID::ssdSequential && id != BenchmarkID::ssdRealSpeed;
}
namespace {

using Member = std::optional<double> TimelineSample::*;

struct Span {
    double from = 0;
    double to = 0;
};

// The time-weighted mean of a channel that holds a value per interval (the rate, the busy
// share): sample i stands for (t[i-1], t[i]], and an interval counts by how much of it lies in
// `span`.
std::optional<double> intervalMean(const Timeline& timeline, Member member, Span span) {
    // With a rate of 10 up to 1 s and 20 from there to 2 s, a span from 0 to 1.5 s gives (10 * 1 +
    // 20 * 0.5) / 1.5 = 13.3. The first sample only opens the first interval; its own value is not
    // counted.
    double sum = 0;
    double weight = 0;
    for (std::size_t i = 1; i < timeline.samples.size(); ++i) {
        const std::optional<double>& value = timeline.samples[i].*member;
        if (!value) continue;
        const double overlap = std::min(span.to, timeline.samples[i].seconds) -
                               std::max(span.from, timeline.samples[i - 1].seconds);
        if (overlap <= 0) continue;
        sum += *value * overlap;
        weight += overlap;
    }
    if (weight <= 0) return std::nullopt;
    return sum / weight;
}

// A channel read at a moment (clock, temperature): the mean, or the highest, of the readings
// taken within `span`.
std::optional<double> pointMean(const Timeline& timeline, Member member, Span span) {
    double sum = 0;
    int count = 0;
    for (const TimelineSample& sample : timeline.samples) {
        if (sample.seconds < span.from || sample.seconds > span.to || !(sample.*member)) continue;
        sum += *(sample.*member);
        ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / count;
}

std::optional<double> pointHighest(const Timeline& timeline, Member member, Span span) {
    std::optional<double> highest;
    for (const TimelineSample& sample : timeline.samples) {
        if (sample.seconds < span.from || sample.seconds > span.to || !(sample.*member)) continue;
        highest = std::max(highest.value_or(*(sample.*member)), *(sample.*member));
    }
    return highest;
}

// The split of the rates into a faster part and a slower one after it that explains them best
// (least squares over time-weighted intervals): the start time of the slower part.
std::optional<double> fallSeconds(const Timeline& timeline) {
    struct Interval {
        double start;
        double weight;
        double rate;
    };
    std::vector<Interval> intervals;
    for (std::size_t i = 1; i < timeline.samples.size(); ++i) {
        const auto& rate = timeline.samples[i].rate;
        const double weight = timeline.samples[i].seconds - timeline.samples[i - 1].seconds;
        if (rate && weight > 0) intervals.push_back({timeline.samples[i - 1].seconds, weight, *rate});
    }
    double totalWeight = 0;
    double totalSum = 0;
    for (const Interval& interval : intervals) {
        totalWeight += interval.weight;
        totalSum += interval.rate * interval.weight;
    }
    std::optional<double> best;
    double bestScore = 0;
    double weight = 0;
    double sum = 0;
    // `k` is the first interval of the slower part, so both parts hold at least one interval and
    // have a weight to divide by.
    for (std::size_t k = 1; k < intervals.size(); ++k) {
        weight += intervals[k - 1].weight;
        sum += intervals[k - 1].rate * intervals[k - 1].weight;
        const double before = sum / weight;
        const double after = (totalSum - sum) / (totalWeight - weight);
        // Only a fall counts; a timeline that just speeds up gives none.
        if (before <= after) continue;
        // The larger this is, the less squared error the two means leave. For four 1 s intervals
        // at 100, 100, 100 and 60, the splits score 133, 400 and 1200, so the fall is put at the
        // start of the fourth.
        const double score =
            weight * (totalWeight - weight) / totalWeight * (before - after) * (before - after);
        if (score > bestScore) {
            bestScore = score;
            best = intervals[k].start;
        }
    }
    return best;
}

std::string fixed(double value, int decimals) {
    // to_chars ignores the locale, so the decimal sign is a point whatever the user's settings. A
    // number too long for the buffer gives an empty text.
    std::array<char, 32> text{};
    const auto [end, error] =
        std::to_chars(text.begin(), text.end(), value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(text.begin(), end) : std::string();
}

}  // namespace

std::optional<HeldPace> heldPace(std::string_view benchmark, const Timeline& timeline,
                                 const HeldPaceLimits& limits) {
    if (timeline.samples.size() < 2) return std::nullopt;
    const double start = timeline.samples.front().seconds;
    const double length = timeline.samples.back().seconds - start;
    if (!(length > 0)) return std::nullopt;
    const Span first{start, start + length / 3};
    const Span last{start + 2 * length / 3, start + length};

    const auto firstRate = intervalMean(timeline, &TimelineSample::rate, first);
    const auto lastRate = intervalMean(timeline, &TimelineSample::rate, last);
    // A first third without progress has no pace to compare with, and a rate of zero would be
    // divided by below.
    if (!firstRate || !lastRate || !(*firstRate > 0)) return std::nullopt;

    HeldPace pace;
    pace.ratio = *lastRate / *firstRate;
    // The pace held: only the ratio is filled in, with no search for a fall and no note.
    if (pace.ratio >= limits.ratio) return pace;
    pace.fallSeconds = fallSeconds(timeline);

    std::string note(benchmark);
    // Rates of 100 and then 80 give a ratio of 0.8 and the words "slowed 20 %".
    note += " slowed " + fixed(std::round((1 - pace.ratio) * 100), 0) + " % from its first to its last third";

    std::vector<std::string> channels;
    const auto clockBefore = pointMean(timeline, &TimelineSample::clockMeanMHz, first);
    const auto clockAfter = pointMean(timeline, &TimelineSample::clockMeanMHz, last);
    if (clockBefore && clockAfter) {
        channels.push_back("clock " + fixed(*clockBefore / 1000, 1) + " -> " + fixed(*clockAfter / 1000, 1) +
                           " GHz");
    }
    const auto hottest = pointHighest(timeline, &TimelineSample::cpuCelsius, last);
    if (hottest) channels.push_back("CPU " + fixed(std::round(*hottest), 0) + " C");
    if (!channels.empty()) {
        note += " (";
        for (std::size_t i = 0; i < channels.size(); ++i) note += (i == 0 ? "" : ", ") + channels[i];
        note += ")";
    }

    const auto busyBefore = intervalMean(timeline, &TimelineSample::busyPercent, first);
    const auto busyAfter = intervalMean(timeline, &TimelineSample::busyPercent, last);
    // Compared in points, not as a ratio: going from 2 % to 12 % is a rise of 10.
    const bool othersRose = busyBefore && busyAfter && *busyAfter - *busyBefore >= limits.busyRisePoints;
    // A lower clock or a hot CPU alone is not enough; both have to show in the last third.
    const bool throttled = clockBefore && clockAfter && *clockAfter <= *clockBefore * limits.clockFallShare &&
                           hottest && *hottest >= limits.hotCelsius;
    // When both causes hold, only the other processes are named.
    if (othersRose) {
        note += " while other processes took " + fixed(std::round(*busyAfter), 0) + " % of the processors";
    } else if (throttled) {
        note += ": the machine throttled";
    }
    pace.note = std::move(note);
    return pace;
}

}  // namespace tallyforge
