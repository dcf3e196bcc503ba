/*
 * Adds a run to the history and, when opening or adding fails, puts its JSON into a new file
 * instead. The rescue tries the history's own rescue directory first and the user's temporary
 * directory second, and each failure is carried as text so that the report can name both. The
 * report then holds either `added` or an error with a rescue path or problem, and message() picks
 * its wording from which of these is set.
 */
#include "history/run_recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/file_descriptor.h"
#include "platform/posix_error.h"
#include "platform/temp_directory.h"
#include "platform/uuid.h"

namespace tallyforge::history {
namespace {

// UTC in a form without colons or spaces, so it fits in a file name: 05:55:00 on 19 December 2026
// gives 20261219T055500Z.
std::string stamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// Two digits for each of the first four bytes, high half first: a byte 0xa7 gives "a7". It keeps
// apart rescue files written within the same second.
std::string hex8() {
    static constexpr char kHex[] = "0123456789abcdef";
    const Uuid id = makeUuidV4();
    std::string text;
    for (std::size_t i = 0; i < 4; ++i) {
        text += kHex[id.bytes[i] >> 4];
        text += kHex[id.bytes[i] & 15];
    }
    return text;
}

}  // namespace

Expected<std::filesystem::path, std::string> writeRescueFile(const std::filesystem::path& directory,
                                                             std::string_view name, std::string_view text) {
    if (auto made = createDirectories(directory, 0700); !made) return unexpected(made.error().description);
    const std::filesystem::path file =
        directory / (std::string(name) + ".rescue-" + stamp() + "-" + hex8() + ".json");
    // O_EXCL makes the open fail when the name exists, so an earlier rescue is never overwritten.
    FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return unexpected(makePosixError("creating " + file.string(), errno).description);
    const auto fail = [&](const char* operation) {
        // Taken before the close and the unlink, since either may change errno and the message
        // would then give the wrong reason.
        const int code = errno;
        fd.reset();
        ::unlink(file.c_str());  // no half file left to be mistaken for the run
        return unexpected(makePosixError(std::string(operation) + " " + file.string(), code).description);
    };
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is supplied for the message.
            if (n == 0) errno = ENOSPC;
            return fail("writing");
        }
        // A write may take only part of the text; the next round goes on from here.
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) return fail("synchronizing");
    // release() gives up ownership before the close, so that fail() does not close the same
    // descriptor again.
    if (::close(fd.release()) != 0) return fail("closing");
    return file;
}

RecordReport recordRun(const Location& location, const RunEntry& entry, const Options& options) {
    auto history = RunHistory::open(location, options);
    if (!history) return rescueRun(&location, entry.documentText, history.error());
    auto added = history->add(entry);
    if (!added) return rescueRun(&location, entry.documentText, added.error());
    RecordReport report;
    report.history = location.shown();
    report.added = *added;
    return report;
}

RecordReport rescueRun(const Location* location, std::string_view text, Error why) {
    RecordReport report;
    report.error = std::move(why);
    std::string besideProblem;
    if (location) {
        report.history = location->shown();
        // The rescue file is named after the history file, so /data/runs.db gives
        // runs.db.rescue-...; a server's target is not a file path and gets a fixed name.
        const std::string name = location->kind == Location::Kind::sqlite
                                     ? std::filesystem::path(location->target).filename().string()
                                     : std::string("history");
        auto rescued = writeRescueFile(location->rescueDirectory(), name.empty() ? "history" : name, text);
        if (rescued) {
            report.rescueFile = *rescued;
            return report;
        }
        // Beside a full or unwritable history there may be no room either.
        besideProblem = rescued.error() + "; ";
    }
    auto rescued = writeRescueFile(userTemporaryDirectory(), "tallyforge-history", text);
    if (rescued) {
        report.rescueFile = *rescued;
    } else {
        report.rescueProblem = besideProblem + rescued.error();
    }
    return report;
}

std::string RecordReport::message() const {
    if (added) {
        return (added->alreadyThere ? "Already in the history as run " : "Saved in the history as run ") +
               std::to_string(added->runID) + " (" + history + ")";
    }
    std::string text =
        "the run was not added to the history: " + (error ? error->message : std::string("unknown"));
    if (rescueFile) {
        text += "; its JSON is saved in " + rescueFile->string() +
                " (tallyforge-cli history import FILE adds it later)";
    } else {
        text += "; its JSON could not be saved either: " + rescueProblem;
    }
    return text;
}

}  // namespace tallyforge::history
