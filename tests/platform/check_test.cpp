#include "platform/check.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyforge {
namespace {

void refuseNegative(int value) {
    requireThat(value >= 0, "refuseNegative", "value must not be negative");
}

TEST(RequireThatTest, AHeldConditionReturns) {
    requireThat(true, "test", "never printed");
    refuseNegative(0);
}

// The message names the area, the broken rule and the caller's place: this file, the line of
// the call, and the calling function.
TEST(RequireThatDeathTest, ABrokenConditionAbortsNamingTheCallersPlace) {
    const unsigned line = __LINE__ + 1;
    EXPECT_DEATH(
        requireThat(false, "GPU layer", "a slice must start at a whole group"),
        "GPU layer: precondition failed: a slice must start at a whole group \\(.*check_test\\.cpp:" +
            std::to_string(line) + ", .*TestBody.*\\)");
    // Without a place of its own, a wrapper reports its own line, where requireThat is called.
    EXPECT_DEATH(refuseNegative(-1),
                 "refuseNegative: precondition failed: value must not be negative "
                 "\\(.*check_test\\.cpp:11, .*refuseNegative.*\\)");
}

}  // namespace
}  // namespace tallyforge
