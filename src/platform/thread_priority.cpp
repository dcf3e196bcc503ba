/*
 * Acts on the calling thread alone, trying the idle scheduling class first and a higher nice value
 * as the fallback; failures go unreported.
 */
#include "platform/thread_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace tallyforge {

void lowerCurrentThreadPriority(int niceIncrement) {
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    // -1 is also a valid nice value, so only errno, cleared beforehand, marks a failure.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0) return;
    setpriority(PRIO_PROCESS, tid, current + niceIncrement);
}

void runCurrentThreadOnlyWhenIdle() {
    const sched_param none{};
    if (sched_setscheduler(0, SCHED_IDLE, &none) == 0) return;
    lowerCurrentThreadPriority(19);  // the kernel holds nice values at 19
}

}  // namespace tallyforge
