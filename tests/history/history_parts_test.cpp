// The parts the history is built from: where it lives (and a URL's password never shown), which
// machine a run belongs to, and what a run JSON of any age puts into it.

#include <gtest/gtest.h>

#include <fstream>

#include "history/history_location.h"
#include "history/history_test_support.h"
#include "history/machine_identity.h"
#include "history/run_entry.h"
#include "history/sha256.h"

namespace tallyforge::testing {
namespace {

using history::Location;

TEST(HistoryLocationTest, PasswordsAreNeverShown) {
    struct Case {
        std::string url;
        std::string shown;
    };
    const Case cases[] = {
        {"postgresql://lab:s3cret@db.lab:5432/bench", "postgresql://lab:***@db.lab:5432/bench"},
        {"postgresql://lab:p@ss@db.lab/bench", "postgresql://lab:***@db.lab/bench"},
        {"postgres://db.lab/bench?user=lab&password=s3cret&sslmode=require",
         "postgres://db.lab/bench?user=lab&password=***&sslmode=require"},
        {"postgresql://lab:a@/bench?host=/run/pg&password=b",
         "postgresql://lab:***@/bench?host=/run/pg&password=***"},
        {"postgresql://lab@db.lab/bench", "postgresql://lab@db.lab/bench"},
        {"postgresql:///bench?host=/tmp/x", "postgresql:///bench?host=/tmp/x"},
    };
    for (const auto& c : cases) {
        const Location location = history::locationFromText(c.url, "/d/history.sqlite3");
        EXPECT_EQ(location.kind, Location::Kind::postgresql) << c.url;
        EXPECT_EQ(location.shown(), c.shown);
        for (const auto& password : history::passwordsInURL(c.url)) {
            EXPECT_EQ(location.shown().find(password + "@"), std::string::npos) << c.url;
        }
    }
}

TEST(HistoryLocationTest, TheOptionThenTheVariableThenTheDataDirectory) {
    struct Case {
        std::optional<std::string> option;
        const char* environment;
        const char* xdg;
        const char* home;
        std::string target;  // "" for an error
        std::string rescueDirectory;
    };
    const Case cases[] = {
        {std::nullopt, nullptr, "/x/data", "/home/u", "/x/data/tallyforge/history.sqlite3",
         "/x/data/tallyforge"},
        {std::nullopt, "", "", "/home/u", "/home/u/.local/share/tallyforge/history.sqlite3",
         "/home/u/.local/share/tallyforge"},
        // A relative XDG_DATA_HOME is ignored, as the base-directory rules say.
        {std::nullopt, nullptr, "data", "/home/u", "/home/u/.local/share/tallyforge/history.sqlite3",
         "/home/u/.local/share/tallyforge"},
        {std::nullopt, "postgresql://lab@db/bench", "/x", "/home/u", "postgresql://lab@db/bench",
         "/x/tallyforge"},
        {"/srv/h.sqlite3", "postgresql://lab@db/bench", "/x", "/home/u", "/srv/h.sqlite3", "/srv"},
        {std::nullopt, nullptr, nullptr, nullptr, "", ""},
    };
    for (const auto& c : cases) {
        const auto location = history::resolveLocation(c.option, c.environment, c.xdg, c.home);
        if (c.target.empty()) {
            EXPECT_FALSE(location);
            continue;
        }
        ASSERT_TRUE(location) << location.error();
        EXPECT_EQ(location->target, c.target);
        EXPECT_EQ(location->rescueDirectory(), c.rescueDirectory) << c.target;
    }
}

class MachineIdentityTest : public ::testing::Test {
protected:
    std::string root(const std::string& machineID, const std::string& cpu) {
        const auto where = directory.path() / ("root" + std::to_string(++roots));
        std::filesystem::create_directories(where / "etc");
        std::filesystem::create_directories(where / "proc");
        if (!machineID.empty()) std::ofstream(where / "etc" / "machine-id") << machineID << "\n";
        std::ofstream(where / "proc" / "cpuinfo") << "processor\t: 0\nmodel name\t: " << cpu << "\n";
        return where.string();
    }
    TemporaryDirectory directory;
    int roots = 0;
};

TEST_F(MachineIdentityTest, StableForAMachineDifferentBetweenMachinesAndNeverTheMachineID) {
    const std::string secret = "4f1d3c0a9b8e4d7f8a6b5c4d3e2f1a0b";
    const auto first = history::machineIdentity(root(secret, "Sample CPU 9000"));
    const auto again = history::machineIdentity(root(secret, "Sample CPU 9000"));
    const auto clone = history::machineIdentity(root("0a1b2c3d4e5f60718293a4b5c6d7e8f9", "Sample CPU 9000"));
    const auto upgraded = history::machineIdentity(root(secret, "Sample CPU 9900"));
    EXPECT_EQ(first.id, again.id);
    EXPECT_NE(first.id, clone.id);
    EXPECT_NE(first.id, upgraded.id);
    EXPECT_EQ(first.id.size(), 16u);
    EXPECT_EQ(first.id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(secret.find(first.id.substr(0, 8)), std::string::npos);
}

// Each length around the padding's edges (one block or two for the tail), against the digests
// of FIPS 180-4's examples and of Python's hashlib.
TEST(SHA256Test, MatchesTheStandardsDigestsAtEveryPaddingEdge) {
    struct Case {
        std::string bytes;
        std::string digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(history::sha256Hex(c.bytes), c.digest) << c.bytes.size() << " bytes";
}

// Histories already hold machine ids made with libcrypto's digest: the same machine keeps its id.
TEST(SHA256Test, AMachineKeepsTheIdItHadBefore) {
    EXPECT_EQ(history::machineIdentifier("4f1d3c0a9b8e4d7f8a6b5c4d3e2f1a0b", "Sample CPU 9000"),
              "669e9cea2c4ff3f0");
}

TEST_F(MachineIdentityTest, AMachineWithoutAMachineIDIsKnownByItsName) {
    const auto first = history::machineIdentity(root("", "Sample CPU"));
    const auto again = history::machineIdentity(root("", "Sample CPU"));
    EXPECT_EQ(first.id, again.id);
    EXPECT_EQ(first.id.size(), 16u);
}

TEST(RunEntryTest, AFileWrittenBeforeRunsWereKeptTakesItsFactsFromItsSummary) {
    const std::string text = sampleRunText({.number = 2, .accuracy = true, .withRunFacts = false});
    auto entry = history::runEntry(text, "import");
    ASSERT_TRUE(entry) << entry.error();
    const auto summary = nlohmann::json::parse(text)["summary"];
    // finishedAt is whole seconds; the start is the duration before it.
    const auto ended = history::parseISOTime(summary["finishedAt"].get<std::string>());
    ASSERT_TRUE(ended);
    EXPECT_EQ(entry->endedAt, history::isoMilliseconds(*ended));
    EXPECT_EQ(entry->startedAt, history::isoMilliseconds(*ended - std::chrono::seconds(30)));
    EXPECT_EQ(entry->mode, "accuracy");
    EXPECT_FALSE(entry->version);
    EXPECT_EQ(entry->machine.cpuModel, "Sample CPU");
    EXPECT_EQ(entry->machine.id.rfind("rows-", 0), 0u);
    EXPECT_EQ(entry->source, "import");
    // The same run laid out otherwise is the same run.
    auto compact = history::runEntry(nlohmann::json::parse(text).dump(), "import");
    ASSERT_TRUE(compact);
    EXPECT_EQ(compact->key, entry->key);
    EXPECT_NE(history::runEntry(sampleRunText({.number = 3, .withRunFacts = false}), "import")->key,
              entry->key);
}

// The modes a run states in its facts; a stability test is kept as one run of its own mode.
TEST(RunEntryTest, TakesTheThreeModesAndRefusesAnyOther) {
    for (const char* mode : {"standard", "accuracy", "stability", "turbo", ""}) {
        auto run = nlohmann::json::parse(sampleRunText({.number = 1}));
        run["run"]["mode"] = mode;
        const auto entry = history::runEntry(run.dump(), "import");
        if (std::string(mode) == "turbo" || std::string(mode).empty()) {
            ASSERT_FALSE(entry) << mode;
            EXPECT_EQ(entry.error(), "is not a Tallyforge run (its \"run\" facts are incomplete)");
        } else {
            ASSERT_TRUE(entry) << mode << ": " << entry.error();
            EXPECT_EQ(entry->mode, mode);
        }
    }
}

TEST(RunEntryTest, WhatIsNotAFinishedRunIsRefusedWithItsReason) {
    auto stopped = nlohmann::json::parse(sampleRunText({.number = 1}));
    stopped["summary"] = nullptr;
    auto card = nlohmann::json::parse(sampleRunText({.number = 1, .ids = {BenchmarkID::cpuInteger}}));
    card["summary"] = nullptr;
    // Stopped during its only benchmark: one result, and no outcome for it.
    auto stoppedAlone = card;
    stoppedAlone["results"][0]["state"] = "running";
    stoppedAlone["results"][0]["outcome"] = nullptr;
    auto huge = nlohmann::json::parse(sampleRunText({.number = 1}));
    huge["summary"]["completed"] = 1e300;
    auto negative = nlohmann::json::parse(sampleRunText({.number = 1}));
    negative["summary"]["failed"] = -1;
    auto twice = nlohmann::json::parse(sampleRunText({.number = 1}));
    twice["results"][1]["id"] = "cpuInteger";
    auto unknown = nlohmann::json::parse(sampleRunText({.number = 1}));
    unknown["results"][0]["id"] = "gpuQuantum";
    auto noTime = nlohmann::json::parse(sampleRunText({.number = 1, .withRunFacts = false}));
    noTime["summary"].erase("finishedAt");
    auto badFacts = nlohmann::json::parse(sampleRunText({.number = 1}));
    badFacts["run"]["mode"] = "turbo";
    struct Case {
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"{\"results\": [", "is not valid JSON"},
        {"[1, 2]", "no \"results\" list"},
        {stopped.dump(), "stopped runs are not kept"},
        {card.dump(), "one benchmark's result without its run"},
        {stoppedAlone.dump(), "stopped runs are not kept"},
        {huge.dump(), "\"completed\" (1e+300) is not a count"},
        {negative.dump(), "\"failed\" (-1) is not a count"},
        {twice.dump(), "lists cpuInteger twice"},
        {unknown.dump(), "names no known benchmark"},
        {noTime.dump(), "without the time it finished"},
        {badFacts.dump(), "\"run\" facts are incomplete"},
    };
    for (const auto& c : cases) {
        auto entry = history::runEntry(c.text, "import");
        ASSERT_FALSE(entry) << c.reason;
        EXPECT_NE(entry.error().find(c.reason), std::string::npos) << entry.error();
    }
}

TEST(RunEntryTest, TimesReadBackAsWritten) {
    const WallTime when = WallTime(std::chrono::milliseconds(1'766'123'456'789));
    const std::string text = history::isoMilliseconds(when);
    EXPECT_EQ(text, "2025-12-19T05:50:56.789Z");
    EXPECT_EQ(history::parseISOTime(text), when);
    EXPECT_EQ(history::parseISOTime("2025-12-19T05:50:56Z"), when - std::chrono::milliseconds(789));
    for (const char* bad :
         {"2025-12-19 05:50:56Z", "2025-12-19T05:50:56", "2025-12-19T05:50:56.Z", "yesterday"}) {
        EXPECT_FALSE(history::parseISOTime(bad)) << bad;
    }
}

}  // namespace
}  // namespace tallyforge::testing
