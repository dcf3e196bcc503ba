// Runs the OpenCL compute benchmark once with the run driver's arguments and prints its record.
// Usage: opencl_probe [count iterations seconds]

#include <cstdio>
#include <cstdlib>

#include "native/tallyforge_native.h"

int main(int argc, char** argv) {
    int count = 2097152;
    int iterations = 256;
    double seconds = 15.0;
    if (argc == 4) {
        count = std::atoi(argv[1]);
        iterations = std::atoi(argv[2]);
        seconds = std::atof(argv[3]);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [count iterations seconds]\n", argv[0]);
        return 2;
    }
    const TallyforgeOpenCLResult r = TallyforgeRunOpenCL(count, iterations, seconds);
    std::printf("status %d\ngflops %.2f\nscore %.2f\ndevice %s\nseconds %.3f\n", r.status, r.gflops, r.score,
                r.usedGPU > 0 ? "GPU" : "CPU", r.seconds);
    return r.status == 0 ? 0 : 1;
}
