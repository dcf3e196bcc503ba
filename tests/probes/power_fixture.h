#pragma once

// A power fixture tree copied into a scratch directory of its own, so a test may change its
// counters; the copy is removed with the fixture.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/temp_directory.h"

namespace tallyforge::PowerTest {

// Tests of other folders point TALLYFORGE_POWER_FIXTURES at this folder's trees.
#ifndef TALLYFORGE_POWER_FIXTURES
#define TALLYFORGE_POWER_FIXTURES TALLYFORGE_TEST_DATA_DIR "/fixtures/power"
#endif

inline std::filesystem::path fixtureTree(const std::string& name) {
    return std::filesystem::path(TALLYFORGE_POWER_FIXTURES) / name;
}

// Files the fixture trees hold, as a test names them to change their values.
namespace Files {
inline const std::string kZone0 = "sys/class/powercap/intel-rapl:0/energy_uj";
inline const std::string kZone00 = "sys/class/powercap/intel-rapl:0:0/energy_uj";
inline const std::string kZone01 = "sys/class/powercap/intel-rapl:0:1/energy_uj";
inline const std::string kZone1 = "sys/class/powercap/intel-rapl:1/energy_uj";
inline const std::string kZone10 = "sys/class/powercap/intel-rapl:1:0/energy_uj";
inline const std::string kZone11 = "sys/class/powercap/intel-rapl:1:1/energy_uj";
inline const std::string kAMDGPU = "sys/class/hwmon/hwmon1/power1_average";
inline const std::string kBattery = "sys/class/power_supply/BAT0/";
}  // namespace Files

// A scratch directory of this process's own below the user's temporary directory, named from
// `prefix`; empty (and the test failed) when it cannot be made.
inline ScratchDirectory scratchTree(const std::string& prefix) {
    static std::atomic<int> serial{0};
    auto made = createScratchDirectory(
        userTemporaryDirectory(), prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    if (!made) {
        ADD_FAILURE() << made.error().description;
        return {};
    }
    return std::move(*made);
}

// Writes `value` (and a newline, as sysfs does) to `target` in one step (beside it, then renamed
// over it), so a reader on another thread sees the old value or the new one, never half of one.
inline void replaceFile(const std::filesystem::path& target, const std::string& value) {
    const std::filesystem::path staged = target.string() + ".new";
    {
        std::ofstream out(staged, std::ios::trunc);
        out << value << '\n';
    }
    std::rename(staged.c_str(), target.c_str());
}

class CopiedTree {
public:
    explicit CopiedTree(const std::string& fixture) : directory_(scratchTree("tallyforge-power")) {
        if (directory_.path().empty()) return;
        std::error_code error;
        std::filesystem::copy(fixtureTree(fixture), directory_.path(),
                              std::filesystem::copy_options::recursive, error);
        if (error) ADD_FAILURE() << "copying " << fixture << ": " << error.message();
    }

    std::string root() const { return directory_.path().string(); }
    std::filesystem::path file(const std::string& relative) const { return directory_.path() / relative; }

    // Writes `value` (and a newline, as sysfs does) to `relative`, or removes it for none.
    void set(const std::string& relative, const std::optional<std::string>& value) const {
        if (!value) {
            std::filesystem::remove(file(relative));
            return;
        }
        std::ofstream out(file(relative), std::ios::trunc);
        out << *value << '\n';
        if (!out.flush()) ADD_FAILURE() << "writing " << relative;
    }

    // Replaces `relative` in one step (write beside it, then rename over it), so a reader on
    // another thread sees the old value or the new one, never half of one.
    void replace(const std::string& relative, const std::string& value) const {
        replaceFile(file(relative), value);
    }

private:
    ScratchDirectory directory_;
};

}  // namespace tallyforge::PowerTest
