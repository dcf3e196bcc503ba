#include "run/stability_pass_scope.h"

namespace tallyforge {
namespace {

thread_local std::optional<int> currentLoop;

}  // namespace

std::optional<int> currentStabilityLoop() {
    return currentLoop;
}

StabilityPassScope::StabilityPassScope(int loop) : previous_(currentLoop) {
    currentLoop = loop;
}

StabilityPassScope::~StabilityPassScope() {
    currentLoop = previous_;
}

}  // namespace tallyforge
