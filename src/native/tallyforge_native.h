/* The C-linkage module: machine temperatures and the OpenCL compute benchmark.
 *
 * Both entries block the calling thread, keep no state between calls and never fail loudly:
 * every failure is folded into the returned record. Call them from a worker thread, never from
 * the user-interface thread. */
#ifndef TALLYFORGE_NATIVE_H
#define TALLYFORGE_NATIVE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Hottest valid CPU and GPU readings in degrees Celsius. A value whose flag is 0 is absent
 * (and reads 0). */
typedef struct TallyforgeTemperatures {
    double cpuCelsius;
    double gpuCelsius;
    int32_t hasCPU;
    int32_t hasGPU;
} TallyforgeTemperatures;

/* Reads the temperature sensors once through the controller service; both flags 0 when the
 * machine has none. Opens and closes its own connection on every call. */
TallyforgeTemperatures TallyforgeReadTemperatures(void);

/* status: 0 success; -1 no usable device; -2 host memory not available; -3 an OpenCL call
 * failed; -4 stopped through the stop flag (TallyforgeRunOpenCLStoppable only); -5 a run's
 * result differs from the processor's known answer (every entry checks one run over the first
 * elements after its timed loop, outside its time). Every other field is 0 unless status is 0. */
typedef struct TallyforgeOpenCLResult {
    double score;   /* 120 x gflops */
    double gflops;  /* credited floating-point rate */
    double usedGPU; /* 1.0 when the device is a GPU, else 0.0 */
    double seconds; /* measured time of the kernel loop */
    int32_t status;
} TallyforgeOpenCLResult;

/* Runs the compute kernel over `count` float4 elements, `iterations` times per element, for
 * `seconds` (values below 1, or not above 0 for seconds, are clamped to 1 / 1.0). Blocks for
 * the whole time; it cannot be cancelled (see TallyforgeRunOpenCLStoppable). */
TallyforgeOpenCLResult TallyforgeRunOpenCL(int32_t count, int32_t iterations, double seconds);

/* TallyforgeRunOpenCL that can be stopped: `stop` (may be NULL) is read between kernel launches,
 * and once another thread has stored a non-zero value into it (with an atomic store, e.g.
 * __atomic_store_n or std::atomic_ref) the run ends after the launch in flight, releases every
 * OpenCL object it made and returns status -4 with no figures: a stopped run counts nothing.
 * The range is launched in slices short enough that a stop is seen within a fraction of a
 * second even on a slow device; each run still covers the whole range. */
TallyforgeOpenCLResult TallyforgeRunOpenCLStoppable(int32_t count, int32_t iterations, double seconds,
                                                    const volatile int32_t* stop);

/* Which runs are compared with the processor's evaluation of a sample of elements. */
typedef struct TallyforgeOpenCLCheck {
    int32_t everyRun; /* non-zero: every timed run; 0: one run over the first elements after the
                       * timed loop, outside its time */
    int64_t faultRun; /* tests only: the checked run (from 0) whose output gets one bit flipped
                       * before its check; -1 for none */
} TallyforgeOpenCLCheck;

/* TallyforgeRunOpenCLStoppable with its work checked as `check` says (NULL: as 0 / -1). A result
 * further than the stated tolerance from the processor's is status -5 with no figures. */
TallyforgeOpenCLResult TallyforgeRunOpenCLChecked(int32_t count, int32_t iterations, double seconds,
                                                  const volatile int32_t* stop,
                                                  const TallyforgeOpenCLCheck* check);

#ifdef __cplusplus
}
#endif

#endif /* TALLYFORGE_NATIVE_H */
