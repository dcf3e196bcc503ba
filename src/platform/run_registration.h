#pragma once

// A running Tallyforge run, known to every other one of the same user: a file in the shared
// runtime folder, locked by its process for as long as the run goes on. A run that starts finds
// the runs already going (their files are locked) and writes its own name into each, so both
// sides of an overlap learn of it: the newcomer at once, the earlier run when it next reads its
// file. A file whose process died is unlocked and is removed by whoever meets it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"
#include "platform/file_descriptor.h"

namespace tallyforge {

class RunRegistration {
public:
    // Registers a run described as `who` ("the app, process 1234") in `directory`, made (owner
    // only) when missing. Fails, with the reason, when the folder is refused or the file cannot
    // be made.
    static Expected<RunRegistration, std::string> enter(const std::filesystem::path& directory,
                                                        std::string_view who);
    // The file goes with the registration, and the folder when that leaves it empty; the lock
    // goes at the latest with the process.
    ~RunRegistration();
    RunRegistration(RunRegistration&& other) noexcept;
    RunRegistration& operator=(RunRegistration&& other) noexcept;
    RunRegistration(const RunRegistration&) = delete;
    RunRegistration& operator=(const RunRegistration&) = delete;

    // The other runs going on now, each as it described itself, in the order of their files.
    std::vector<std::string> running() const;
    // The runs that started since the last call (or since this one started), as they wrote
    // themselves into this run's file.
    std::vector<std::string> arrivals();
    // "the runner, process 1234" / "the app, process 1234" for this process.
    static std::string describeThisProcess(std::string_view program);

    const std::filesystem::path& file() const { return file_; }

private:
    RunRegistration(std::filesystem::path directory, std::filesystem::path file, FileDescriptor fd,
                    std::string who);
    void leave() noexcept;
    // Calls `live` for each other run's file that is locked; removes those no process holds.
    template <typename Visit>
    void forEachOther(Visit&& live) const;

    std::filesystem::path directory_;
    std::filesystem::path file_;
    FileDescriptor fd_;
    std::string who_;
    std::size_t read_ = 0;  // how much of this run's own file has been read
};

}  // namespace tallyforge
