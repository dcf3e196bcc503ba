#pragma once

#include <sched.h>

namespace tallyforge {

// Restricts the calling thread (and the processes it starts) to its first allowed processor, and
// restores the mask on scope exit, so a failed assertion cannot leave the next test restricted.
class OneProcessorAffinity {
public:
    OneProcessorAffinity() {
        CPU_ZERO(&saved_);
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &saved_)) continue;
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            applied_ = sched_setaffinity(0, sizeof one, &one) == 0;
            return;
        }
    }
    ~OneProcessorAffinity() {
        if (applied_) (void)sched_setaffinity(0, sizeof saved_, &saved_);
    }
    OneProcessorAffinity(const OneProcessorAffinity&) = delete;
    OneProcessorAffinity& operator=(const OneProcessorAffinity&) = delete;

    bool applied() const { return applied_; }

private:
    cpu_set_t saved_;
    bool applied_ = false;
};

}  // namespace tallyforge
