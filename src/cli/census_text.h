#pragma once

#include <string>

#include "platform/process_census.h"

namespace tallyforge::cli {

// "52.3 MB": bytes in binary megabytes with one decimal.
std::string megabytesText(double bytes);
// "fds 6, threads 4" and, where counted, ", Vulkan objects 0, OpenCL objects 0".
std::string holdingsText(const ProcessCensus& census);
// holdingsText and ", RSS 52.3 MB (anonymous 20.1 MB)".
std::string censusText(const ProcessCensus& census);

}  // namespace tallyforge::cli
