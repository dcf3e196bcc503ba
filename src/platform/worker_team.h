#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace tallyforge {

// One pause of a spinning thread: tells the core (and a hypervisor) that this is a wait loop.
inline void cpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

// Returns once `word` differs from `seen`. Spins with a pause for a short while first and only then
// sleeps in the kernel: on a virtual machine a sleeping thread lets its processor halt, and waking a
// halted virtual processor costs far more than the short waits this is used for.
void waitWhileEquals(const std::atomic<std::uint32_t>& word, std::uint32_t seen) noexcept;

// A fixed team of threads for timed workloads, started on construction so that no thread is
// created inside a timed span. run() hands every member the same job and waits until all are done;
// the calling thread takes part as slot 0, so a team of one starts no thread at all.
class WorkerTeam {
public:
    using Job = std::function<void(int slot)>;

    // `size` members (at least 1): the caller and size - 1 threads. Throws std::system_error
    // when the system refuses a thread.
    explicit WorkerTeam(int size);
    // Joins the threads; they are idle, since run() returns only when every member is done.
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;
    WorkerTeam(WorkerTeam&&) = delete;
    WorkerTeam& operator=(WorkerTeam&&) = delete;

    int size() const noexcept { return size_; }

    // Runs job(slot) once on every member, slot 0 .. size()-1 (0 on the calling thread), and
    // returns when all have returned. The job must not throw. One run at a time.
    void run(const Job& job);

private:
    void member(int slot);

    int size_;
    const Job* job_ = nullptr;
    std::atomic<std::uint32_t> generation_{0};  // bumped per run; the members wait on it
    std::atomic<std::uint32_t> busy_{0};        // members (not the caller) still in the job
    std::atomic<bool> closing_{false};
    std::vector<std::jthread> threads_;  // last: joined before the state they use goes
};

}  // namespace tallyforge
