#pragma once

namespace tallyforge {

// Raises the nice value of the calling thread only (Linux schedules threads individually),
// for background work that must never compete with a measurement. Best effort.
void lowerCurrentThreadPriority(int niceIncrement);

}  // namespace tallyforge
