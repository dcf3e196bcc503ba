#pragma once

namespace tallyforge {

// Raises the nice value of the calling thread only (Linux schedules threads individually),
// for background work that must never compete with a measurement. Best effort.
void lowerCurrentThreadPriority(int niceIncrement);

// Puts the calling thread in the idle scheduling class: it runs only where no other thread wants
// the processor, and never preempts one. For work that must leave a measurement no trace at all.
// An unprivileged thread cannot leave that class again, so only for threads of their own. Falls
// back to the highest nice value.
void runCurrentThreadOnlyWhenIdle();

}  // namespace tallyforge
