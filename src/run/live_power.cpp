/*
 * Turns pairs of meter readings into a current power figure and keeps it fresh for observers. The
 * gauge stamps each meter's reading and measures from the previous stamp. The monitor's timer
 * starts a worker through the job tracker, the worker reads the gauge and posts the result, and
 * apply() on the scheduler's thread stores it and calls observers. The gauge has no lock: the
 * tracker's limit of one job in flight is what keeps two threads out of it.
 */
#include "run/live_power.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/thread_priority.h"
#include "probes/power_accumulator.h"

namespace tallyforge {

LivePowerGauge::LivePowerGauge(std::string root) : root_(std::move(root)) {}

LivePowerGauge::LivePowerGauge(PowerMeters meters) : found_(true), meters_(std::move(meters)) {
    last_.resize(meters_.size());
}

LivePower LivePowerGauge::read() {
    return readWith([] { return monotonicSeconds(); });
}

LivePower LivePowerGauge::readAt(double seconds) {
    return readWith([seconds] { return seconds; });
}

LivePower LivePowerGauge::readWith(const std::function<double()>& now) {
    // Meters handed in have no root_, so clearing found_ further down never sends them through a
    // search.
    if (root_ && !found_) {
        meters_ = findPowerMeters(*root_);
        // A new search may put other meters at these positions, so the old stamps are discarded
        // rather than measured from.
        last_.assign(meters_.size(), std::nullopt);
        found_ = true;
    }
    LivePower power;
    bool anyNeedsPermission = false;
    std::vector<PassEnergy> interval;
    interval.reserve(meters_.size());
    for (std::size_t i = 0; i < meters_.size(); ++i) {
        const PowerMeterInfo& info = meters_[i]->info();
        const PowerReading reading = meters_[i]->read();
        // Taken after each meter's own read, so a slow meter earlier in the list does not distort
        // the interval of a later one.
        const double seconds = now();
        const PowerState state = powerStateOf(reading);
        if (state == PowerState::needsPermission && power.hint.empty()) power.hint = permissionHint(info);
        if (info.role != PowerRole::component) {
            if (state == PowerState::present) power.state = PowerState::present;
            if (state == PowerState::needsPermission) anyNeedsPermission = true;
        }
        // The interval's figures come from the pass rule on two readings, so a counter's wrap
        // and reset count here exactly as they do over a pass.
        PowerAccumulator accumulator(info);
        // With a stamp at 10 s and this reading at 15 s the accumulator sees a 5 s interval;
        // without a stamp it gets one reading only.
        if (last_[i]) accumulator.add(last_[i]->seconds, last_[i]->reading);
        accumulator.add(seconds, reading);
        interval.push_back(accumulator.result());
        last_[i] = Stamped{seconds, reading};
    }
    read_ = true;
    // Nothing read: look again next time (a battery that began to discharge, a driver loaded).
    if (power.state != PowerState::present) found_ = false;
    if (power.state != PowerState::present && anyNeedsPermission) power.state = PowerState::needsPermission;
    // A hint may have been set by a component, or by one meter while another could be read; it is
    // kept only when permission is the state reported.
    if (power.state != PowerState::needsPermission) power.hint.clear();
    // A score of one point per watt is the basis power's reciprocal: the same choice of sources
    // as the figure per watt of a pass.
    if (const auto basis = scorePerWatt(1.0, interval)) {
        power.watts = basis->watts;
        power.basis = basis->basis;
    }
    return power;
}

LivePowerMonitor::LivePowerMonitor(Scheduler& scheduler, std::unique_ptr<LivePowerGauge> gauge)
    : LivePowerMonitor(scheduler, std::move(gauge), Options{}) {}

LivePowerMonitor::LivePowerMonitor(Scheduler& scheduler, std::unique_ptr<LivePowerGauge> gauge,
                                   Options options)
    : scheduler_(scheduler),
      options_(options),
      gauge_(std::move(gauge)),
      alive_(std::make_shared<LivePowerMonitor*>(this)) {
    refresh();
    startTimer();
}

LivePowerMonitor::~LivePowerMonitor() {
    timer_.reset();
    alive_.reset();  // a result already posted finds no monitor
    // The worker uses the gauge through a plain pointer, so it must be joined before gauge_ is
    // destroyed.
    readings_.stopAndWait();
}

void LivePowerMonitor::setRunning(bool running) {
    if (running == running_) return;
    running_ = running;
    // Reads now and then restarts the timer, so the next poll comes one new period after the
    // change; if a reading is already in flight, that one serves.
    refresh();
    startTimer();
}

int LivePowerMonitor::addObserver(std::function<void()> observer) {
    const int token = nextToken_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void LivePowerMonitor::removeObserver(int token) {
    observers_.erase(token);
}

void LivePowerMonitor::startTimer() {
    const double period = running_ ? options_.runSeconds : options_.idleSeconds;
    // The timer and the posted result hold only a weak reference, so a step that runs after the
    // monitor has gone does nothing.
    std::weak_ptr<LivePowerMonitor*> alive = alive_;
    timer_ = scheduler_.startRepeatingTimer(secondsToDuration(period), [alive] {
        if (const auto monitor = alive.lock()) (*monitor)->refresh();
    });
}

void LivePowerMonitor::refresh() {
    if (readings_.busy()) return;  // the reading in flight will do
    std::weak_ptr<LivePowerMonitor*> alive = alive_;
    Scheduler* scheduler = &scheduler_;
    LivePowerGauge* gauge = gauge_.get();
    const std::chrono::milliseconds settle = options_.settle;
    readings_.start([alive, scheduler, gauge, settle](const std::stop_token& stop, std::uint64_t number) {
        lowerCurrentThreadPriority(10);
        const bool first = !gauge->hasReading();
        LivePower power = gauge->read();
        if (first && power.state == PowerState::present) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            // The predicate is never true, so the wait ends only when `settle` has passed or a
            // stop is requested; the stop token then tells which, and a stopped job skips the
            // second reading.
            if (!wake.wait_for(lock, stop, settle, [] { return false; }) && !stop.stop_requested())
                power = gauge->read();
        }
        scheduler->post([alive, number, power] {
            if (const auto monitor = alive.lock()) (*monitor)->apply(number, power);
        });
    });
}

void LivePowerMonitor::apply(std::uint64_t number, const LivePower& power) {
    // Comes before the comparison below because finish() also frees the tracker: an unchanged
    // reading that skipped it would leave the monitor busy and block every later refresh.
    if (!readings_.finish(number)) return;
    if (current_ == power) return;
    current_ = power;
    // An observer may remove itself while it is called.
    const auto observers = observers_;
    for (const auto& [token, observer] : observers) observer();
}

}  // namespace tallyforge
