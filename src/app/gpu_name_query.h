#pragma once

#include <string_view>

namespace tallyforge::app {

// The argument that makes the app print its default GPU device's name and exit.
inline constexpr std::string_view kGPUNameArgument = "--print-gpu-name";

// The child's side: prints the name (one line, nothing when there is none); gives the exit status.
int printGPUName();

// The window's side: starts this executable with kGPUNameArgument now, and has the machine panel's
// GPU row take the child's answer when it is first built. The window then shows the device's name
// without loading the GPU driver into this process, where it would stay for the whole session
// (a software rasterizer brings a compiler: about 70 MB); the first GPU benchmark loads it.
void nameGPUFromChildProcess();

}  // namespace tallyforge::app
