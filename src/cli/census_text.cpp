/*
 * Builds the one-line text of a process census in layers: the counts of held objects first, then
 * the memory figures added to them.
 */
#include "cli/census_text.h"

#include "model/text_rules.h"

namespace tallyforge::cli {

std::string megabytesText(double bytes) {
    // 1048576 is 1024 * 1024, so 1572864 bytes give "1.5 MB".
    return BenchmarkRunner::format(bytes / 1048576.0, 1) + " MB";
}

std::string holdingsText(const ProcessCensus& census) {
    std::string text =
        "fds " + std::to_string(census.fileDescriptors) + ", threads " + std::to_string(census.threads);
    // A count that was not taken is left out, while a counted zero is printed as 0.
    if (census.vulkanObjects) text += ", Vulkan objects " + std::to_string(*census.vulkanObjects);
    if (census.openCLObjects) text += ", OpenCL objects " + std::to_string(*census.openCLObjects);
    return text;
}

std::string censusText(const ProcessCensus& census) {
    return holdingsText(census) + ", RSS " + megabytesText(static_cast<double>(census.residentBytes)) +
           " (anonymous " + megabytesText(static_cast<double>(census.residentAnonymousBytes)) + ")";
}

}  // namespace tallyforge::cli
