/*
 * Checks the readers that turn stored JSON back into energy figures, power states and points per
 * watt. Each reader gives either a value or an error text, so the tests assert success before they
 * look inside. For figures that may be missing, the value is itself optional, and JSON null is a
 * successful read of nothing. The tests cover full input, the words shared with the writer, null,
 * and then a table of malformed input with the exact message for each row.
 */
#include "run/energy_json.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyforge {
namespace {

using json = nlohmann::json;

// Builds an expected source in one call, because the identity sits in the nested `meter` while the
// figures sit beside it. An empty optional stands for a figure that the source could not give.
PassEnergy source(std::string id, std::string name, PowerRole role, PowerInterface interface,
                  PassEnergyStatus status, std::optional<double> joules, std::optional<double> meanWatts,
                  double seconds) {
    PassEnergy energy;
    energy.meter.id = std::move(id);
    energy.meter.name = std::move(name);
    energy.meter.role = role;
    energy.meter.interface = interface;
    energy.status = status;
    energy.joules = joules;
    energy.meanWatts = meanWatts;
    energy.seconds = seconds;
    return energy;
}

// Six sources with a different status each. Together they also show three rules: an unknown key
// such as "later" is skipped, a missing "joules" or "meanWatts" reads the same as null (BAT0), and
// a source may have mean watts without joules (the partial one).
TEST(EnergyJSONTest, ReadsAPassOfEverySortOfSource) {
    const auto read = passEnergyFromJSON(json::parse(R"([
        {"id":"intel-rapl:0","name":"package-0","role":"cpuPackage","interface":"powercap",
         "status":"measured","joules":612.5,"meanWatts":40.8,"seconds":15.01,"later":"ignored"},
        {"id":"intel-rapl:0:2","name":"dram","role":"component","interface":"powercap",
         "status":"counter reset","joules":null,"meanWatts":null,"seconds":15.01},
        {"id":"hwmon3/power1","name":"amdgpu PPT","role":"gpu","interface":"hwmon",
         "status":"partial","joules":null,"meanWatts":12.5,"seconds":9.5},
        {"id":"BAT0","name":"BAT0","role":"battery","interface":"battery",
         "status":"needs permission","seconds":0},
        {"id":"intel-rapl-mmio:1","name":"psys","role":"platform","interface":"powercap",
         "status":"too few readings","joules":null,"meanWatts":null,"seconds":0.1},
        {"id":"hwmon1/energy1","name":"i915 energy1","role":"gpu","interface":"hwmon",
         "status":"unavailable","joules":null,"meanWatts":null,"seconds":0}])"));
    // Must stop the test on failure: `*read` below is only valid after a successful read, and the
    // reader's message says which entry was refused.
    ASSERT_TRUE(read) << read.error();
    const std::vector<PassEnergy> expected = {
        source("intel-rapl:0", "package-0", PowerRole::cpuPackage, PowerInterface::powercap,
               PassEnergyStatus::measured, 612.5, 40.8, 15.01),
        source("intel-rapl:0:2", "dram", PowerRole::component, PowerInterface::powercap,
               PassEnergyStatus::counterReset, std::nullopt, std::nullopt, 15.01),
        source("hwmon3/power1", "amdgpu PPT", PowerRole::gpu, PowerInterface::hwmon,
               PassEnergyStatus::partial, std::nullopt, 12.5, 9.5),
        source("BAT0", "BAT0", PowerRole::battery, PowerInterface::battery, PassEnergyStatus::needsPermission,
               std::nullopt, std::nullopt, 0),
        source("intel-rapl-mmio:1", "psys", PowerRole::platform, PowerInterface::powercap,
               PassEnergyStatus::tooFewReadings, std::nullopt, std::nullopt, 0.1),
        source("hwmon1/energy1", "i915 energy1", PowerRole::gpu, PowerInterface::hwmon,
               PassEnergyStatus::unavailable, std::nullopt, std::nullopt, 0),
    };
    // Compares the lists element by element, so the sources must also keep the order they had in
    // the JSON.
    EXPECT_EQ(*read, expected);
}

// Sends each word through the writer's text function and back through the reader, so a word
// changed on one side only is caught here. The enumerators are listed by hand; a new one is
// covered only once it is added to these loops.
TEST(EnergyJSONTest, ReadsEveryWordItsWriterUses) {
    for (PowerState state : {PowerState::present, PowerState::absent, PowerState::needsPermission}) {
        const auto read = powerStateFromJSON(json(std::string(powerStateText(state))));
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, state);
    }
    for (PowerBasis basis : {PowerBasis::cpuPackageAndGPU, PowerBasis::cpuPackage, PowerBasis::gpu,
                             PowerBasis::platform, PowerBasis::battery}) {
        const auto read = scorePerWattFromJSON(
            json{{"pointsPerWatt", 61.25}, {"watts", 45.5}, {"basis", std::string(powerBasisText(basis))}});
        ASSERT_TRUE(read) << read.error();
        // There are two layers to check: `read` says that the JSON was well formed, `*read` that
        // it held a figure and not null. Only then is `**read` valid.
        ASSERT_TRUE(*read);
        EXPECT_EQ(**read, (ScorePerWatt{61.25, 45.5, basis}));
    }
    EXPECT_EQ(powerStateText(*powerStateFromText("Needs permission")), "Needs permission");
    EXPECT_FALSE(powerStateFromText("needs permission"));  // the words are exact
    // Role names are matched whole as well: "cpuPackage" is read above, while a part of it in
    // another case is not.
    EXPECT_FALSE(powerRoleFromName("Package"));
}

// Null is a success without a value, which a caller can tell from an error. Energy per pass is a
// list, so there the same meaning is carried by an empty list.
TEST(EnergyJSONTest, NullMeansNoFigure) {
    const auto perWatt = scorePerWattFromJSON(json(nullptr));
    ASSERT_TRUE(perWatt);
    EXPECT_FALSE(*perWatt);
    const auto energy = runEnergyFromJSON(json(nullptr));
    ASSERT_TRUE(energy);
    EXPECT_FALSE(*energy);
    const auto run = runEnergyFromJSON(json::parse(R"({"joules":8123.4,"basis":"CPU package + GPU"})"));
    ASSERT_TRUE(run) << run.error();
    ASSERT_TRUE(*run);
    // `basis` of a whole run is compared as plain text, unlike the basis of points per watt, which
    // is read into an enumerator.
    EXPECT_EQ(**run, (RunEnergy{8123.4, "CPU package + GPU"}));
    const auto none = passEnergyFromJSON(json::array());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

// One malformed input and the message it must produce. `reader` picks the function that gets it.
// `text` must still be valid JSON, since `json::parse` throws on a syntax error before any reader
// is called.
struct BadCase {
    const char* name;
    enum class Reader { pass, power, perWatt, run } reader;
    const char* text;
    const char* error;
};

class EnergyJSONRefusalTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(EnergyJSONRefusalTest, NamesWhatIsWrong) {
    const BadCase& bad = GetParam();
    const json value = json::parse(bad.text);
    // Stays empty if the reader accepts the input. Each row expects a message, so a wrongly
    // accepted value fails the comparison at the end.
    std::string error;
    // The readers return different types, so each branch keeps its own result and passes on only
    // the error text. A new reader needs an enumerator and a branch here.
    switch (bad.reader) {
        case BadCase::Reader::pass:
            if (auto read = passEnergyFromJSON(value); !read) error = read.error();
            break;
        case BadCase::Reader::power:
            if (auto read = powerStateFromJSON(value); !read) error = read.error();
            break;
        case BadCase::Reader::perWatt:
            if (auto read = scorePerWattFromJSON(value); !read) error = read.error();
            break;
        case BadCase::Reader::run:
            if (auto read = runEnergyFromJSON(value); !read) error = read.error();
            break;
    }
    EXPECT_EQ(error, bad.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnergyJSONRefusalTest,
    ::testing::Values(
        BadCase{"PassNotAList", BadCase::Reader::pass, R"({"id":"x"})", "\"energy\" is not a list"},
        BadCase{"SourceNotAnObject", BadCase::Reader::pass, "[7]", "energy[0] is not an object"},
        BadCase{
            "UnknownRole", BadCase::Reader::pass,
            R"([{"id":"a","name":"fan","role":"fan","interface":"hwmon","status":"measured","seconds":1}])",
            "energy[0] has an unknown \"role\" (\"fan\")"},
        BadCase{"UnknownStatus", BadCase::Reader::pass,
                R"([{"id":"a","name":"package-0","role":"cpuPackage","interface":"powercap",)"
                R"("status":"measured","joules":1,"meanWatts":1,"seconds":1},)"
                R"({"id":"b","name":"n","role":"gpu","interface":"hwmon","status":"guessed","seconds":1}])",
                "energy[1] has an unknown \"status\" (\"guessed\")"},
        BadCase{"NoId", BadCase::Reader::pass,
                R"([{"name":"n","role":"gpu","interface":"hwmon","status":"measured","seconds":1}])",
                "energy[0] has no \"id\" text"},
        BadCase{"JoulesAsText", BadCase::Reader::pass,
                R"([{"id":"a","name":"n","role":"gpu","interface":"hwmon","status":"measured",)"
                R"("joules":"12","seconds":1}])",
                "energy[0] \"joules\" is neither a number nor null"},
        BadCase{"NoSeconds", BadCase::Reader::pass,
                R"([{"id":"a","name":"n","role":"gpu","interface":"hwmon","status":"measured"}])",
                "energy[0] has no \"seconds\" number"},
        BadCase{"PowerNotAState", BadCase::Reader::power, R"("Absent")",
                "\"power\" is not a power state (\"Absent\")"},
        BadCase{"PowerNotAText", BadCase::Reader::power, "0", "\"power\" is not a text"},
        BadCase{"PerWattUnknownBasis", BadCase::Reader::perWatt,
                R"({"pointsPerWatt":1,"watts":2,"basis":"wall socket"})",
                "\"perWatt\" has an unknown \"basis\" (\"wall socket\")"},
        BadCase{"PerWattWithoutWatts", BadCase::Reader::perWatt, R"({"pointsPerWatt":1,"basis":"GPU"})",
                "\"perWatt\" has no \"watts\" number"},
        BadCase{"PerWattAList", BadCase::Reader::perWatt, "[]", "\"perWatt\" is neither an object nor null"},
        BadCase{"RunWithoutJoules", BadCase::Reader::run, R"({"basis":"GPU"})",
                "\"energy\" has no \"joules\" number"},
        BadCase{"RunAsNumber", BadCase::Reader::run, "12", "\"energy\" is neither an object nor null"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tallyforge
