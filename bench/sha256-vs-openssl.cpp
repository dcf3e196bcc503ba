// Driver of bench/sha256-vs-openssl: runs the "CPU Workflow" workload once with its standard
// settings and prints its rate in 2^20-byte MB/s and its worker count, one "key=value" a line.
// It also prints a free-running figure: the same EVP calls over the same stamped block on the same
// number of threads for 3 s, but each thread on its own with no batch to wait for, which is how
// `openssl speed -multi` measures. The difference between the two is the cost of the workload's
// batches, each of which ends only when its slowest worker does.
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stop_token>
#include <thread>
#include <vector>

#include "model/benchmark_id.h"
#include "platform/processors.h"
#include "workloads/cpu/developer_workflow.h"

namespace {

double freeRunningMegabytesPerSecond(int threads, double seconds) {
    using Clock = std::chrono::steady_clock;
    const std::vector<std::uint8_t> base = tallyforge::BenchmarkRunner::makeWorkflowBaseBlock();
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (md == nullptr) return 0;
    std::atomic<long long> bytes{0};
    std::atomic<bool> failed{false};
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    {
        std::vector<std::jthread> workers;
        workers.reserve(static_cast<std::size_t>(threads));
        for (int worker = 0; worker < threads; ++worker) {
            workers.emplace_back([&, worker] {
                std::vector<std::uint8_t> block(base);
                EVP_MD_CTX* context = EVP_MD_CTX_new();
                unsigned char digest[EVP_MAX_MD_SIZE];
                unsigned int length = 0;
                long long done = 0;
                for (int round = 0; context != nullptr && Clock::now() < end; ++round) {
                    block[0] = static_cast<std::uint8_t>(round);
                    block[1] = static_cast<std::uint8_t>(worker);
                    block[2] = static_cast<std::uint8_t>(round * 31);
                    if (EVP_DigestInit_ex2(context, md, nullptr) != 1 ||
                        EVP_DigestUpdate(context, block.data(), block.size()) != 1 ||
                        EVP_DigestFinal_ex(context, digest, &length) != 1) {
                        failed = true;
                        break;
                    }
                    done += static_cast<long long>(block.size());
                }
                EVP_MD_CTX_free(context);
                bytes += done;
            });
        }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    EVP_MD_free(md);
    return failed ? 0 : static_cast<double>(bytes) / elapsed / 1048576.0;
}

}  // namespace

int main() {
    using namespace tallyforge;
    const BenchmarkOutcome outcome =
        BenchmarkRunner::runCPUDeveloper(std::stop_token{}, BenchmarkID::cpuCrypto);
    if (outcome.status != OutcomeStatus::ok) {
        std::fprintf(stderr, "CPU Workflow failed: %s\n", outcome.detail.c_str());
        return 1;
    }
    // The score is rate x 2.4; dividing it back gives the rate unrounded.
    std::printf("tallyforge_mb_per_s=%.3f\n", outcome.score / 2.4);
    std::printf("threads=%s\n", outcome.secondary ? outcome.secondary->value.c_str() : "?");
    std::printf("seconds=%.3f\n", outcome.duration);
    std::printf("detail=%s\n", outcome.detail.c_str());
    const int threads = std::min(activeProcessorCount(), BenchmarkRunner::maxWorkflowWorkers);
    std::printf("free_running_mb_per_s=%.3f\n", freeRunningMegabytesPerSecond(threads, 3.0));
    return 0;
}
