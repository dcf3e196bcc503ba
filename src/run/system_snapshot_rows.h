#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "probes/system_snapshot.h"

namespace tallyforge::SystemSnapshot {

// This machine's six snapshot rows, the GPU row naming the GPU layer's default device (or
// "Unavailable"). Built on first use and never refreshed. Safe to call from any thread. Here
// rather than in the probes, which sit below the GPU layer.
const std::vector<Row>& rows();

// Naming the device opens the GPU driver in this process, and a driver such as a software
// rasterizer stays resident from then on (tens of megabytes). A program that shows the rows long
// before it runs anything on the GPU can name the device another way, e.g. from a child process.
// Takes effect only before the first rows(); gives whether it did.
bool setGPUNameSource(std::function<std::optional<std::string>()> source);

// The GPU layer's default device name, found in this process (opening the driver); the GPU row's
// source unless setGPUNameSource gave another. For the child process that names the device.
std::optional<std::string> defaultGPUName();

}  // namespace tallyforge::SystemSnapshot
