/*
 * Runs one job on a fixed set of threads by means of two counters. run() bumps generation_ to
 * start the members and waits for busy_ to fall to zero; both sides wait through
 * waitWhileEquals(), which spins before it sleeps.
 */
#include "platform/worker_team.h"

#include <chrono>

namespace tallyforge {
namespace {

// Long enough to catch the hand-over between two runs and the end of a team's last units, far
// shorter than a halted virtual processor takes to wake.
constexpr auto spinBudget = std::chrono::microseconds(100);

}  // namespace

void waitWhileEquals(const std::atomic<std::uint32_t>& word, std::uint32_t seen) noexcept {
    const auto until = std::chrono::steady_clock::now() + spinBudget;
    for (int round = 0;; ++round) {
        if (word.load(std::memory_order_acquire) != seen) return;
        cpuRelax();
        // The clock is read only every 64th round, which keeps the spin mostly on the word itself.
        if (round % 64 == 63 && std::chrono::steady_clock::now() >= until) break;
    }
    while (word.load(std::memory_order_acquire) == seen) word.wait(seen, std::memory_order_acquire);
}

WorkerTeam::WorkerTeam(int size) : size_(size > 0 ? size : 1) {
    threads_.reserve(static_cast<std::size_t>(size_ - 1));
    try {
        for (int slot = 1; slot < size_; ++slot) threads_.emplace_back([this, slot] { member(slot); });
    } catch (...) {
        // The destructor does not run when a constructor throws, and joining members that still
        // wait on generation_ would hang, so they are released first.
        closing_ = true;
        generation_.fetch_add(1, std::memory_order_release);
        generation_.notify_all();
        threads_.clear();
        throw;
    }
}

WorkerTeam::~WorkerTeam() {
    // Set before the bump, so a member woken by it sees the flag and never touches job_.
    closing_ = true;
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    threads_.clear();
}

void WorkerTeam::run(const Job& job) {
    job_ = &job;
    // Relaxed is enough: the release bump below publishes both job_ and busy_ to the members.
    busy_.store(static_cast<std::uint32_t>(size_ - 1), std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    job(0);
    for (std::uint32_t left = busy_.load(std::memory_order_acquire); left != 0;
         left = busy_.load(std::memory_order_acquire)) {
        waitWhileEquals(busy_, left);
    }
    job_ = nullptr;
}

void WorkerTeam::member(int slot) {
    // Matches the initial generation_, so a thread that gets going only after the first bump still
    // joins that run.
    std::uint32_t seen = 0;
    for (;;) {
        waitWhileEquals(generation_, seen);
        seen = generation_.load(std::memory_order_acquire);
        if (closing_.load(std::memory_order_acquire)) return;
        (*job_)(slot);
        // Only the last member to finish wakes run(), which cares about zero alone.
        if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) busy_.notify_one();
    }
}

}  // namespace tallyforge
