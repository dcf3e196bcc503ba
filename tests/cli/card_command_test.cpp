/*
 * Checks how result data travels inside card PNGs, from the reader's side and from the writer's.
 * Small PNG files are put together byte by byte, given a text chunk and read back, either by
 * calling printCardData directly or by running the real command-line program, which also shows
 * exit codes and error texts. Where the build has cards, a whole run writes its cards and the same
 * program reads them again, so both must agree with the JSON report. Tests that need files share a
 * fixture with a scratch directory of its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/card_command.h"
#include "cli/cli_options.h"
#include "platform/png_text_chunk.h"
#include "scratch_name.h"
#include "subprocess.h"

namespace tallyforge::testing {
namespace {

const std::string cli = TALLYFORGE_CLI_PATH;

// PNG stores its integers with the highest byte first, so the shift goes 24, 16, 8, 0: the value
// 13 becomes the bytes 00 00 00 0D.
std::string bigEndian(std::uint32_t value) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFFU));
    return out;
}
// A PNG chunk is length, type, data and checksum. The length counts the data alone, while the CRC
// covers type and data, so a chunk takes 12 bytes more than its data.
std::string chunk(const std::string& type, const std::string& data) {
    return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data +
           bigEndian(png::crc32(type + data));
}
// The strings with zero bytes are built with an explicit length, because a plain literal would end
// at the first zero. The IHDR data is 4 + 4 + 5 = 13 bytes and its chunk 25, which the truncation
// cases below count on.
std::string plainPNG() {
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR", bigEndian(1) + bigEndian(1) + std::string("\x08\x00\x00\x00\x00", 5)) +
           chunk("IDAT", std::string("\x78\x01\x63\x60\x00\x00\x00\x02\x00\x01", 10)) + chunk("IEND", "");
}
const std::string kJSON = "{\n  \"results\": [],\n  \"totalScore\": 0.0\n}";
std::string cardPNG() {
    return png::insertTextChunk(plainPNG(), png::resultCardKeyword, kJSON).value();
}

class CardFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch = scratchPath("tallyforge-card-test-");
        // Clears what an interrupted earlier run may have left under the same name; remove_all
        // accepts a path that does not exist.
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
    }
    void TearDown() override { std::filesystem::remove_all(scratch); }

    std::string file(const std::string& name, const std::string& bytes) const {
        const auto path = scratch / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a caller or a child process opens the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // Lists every entry of the directory, subdirectories and other files included, which lets a
    // test prove that nothing else was left there.
    std::vector<std::string> pngsIn(const std::filesystem::path& directory) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            names.push_back(entry.path().filename().string());
        }
        // The order of a directory iterator is unspecified, so the names are sorted to make
        // comparisons and indexes reliable.
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path scratch;
};

TEST_F(CardFileTest, PrintsTheCarriedJSON) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::printCardData(file("card.png", cardPNG()), out, err), 0);
    // The text comes out byte for byte, line breaks kept, with one newline added at the end.
    EXPECT_EQ(out.str(), kJSON + "\n");
    EXPECT_EQ(err.str(), "");
}

// A card from someone else may carry anything in its text: it reaches the terminal escaped, its
// lines kept, and a JSON text still reads as the same value.
TEST_F(CardFileTest, PrintsACarriedEscapeSequenceEscaped) {
    const std::string carried =
        "{\n  \"title\": \"Full\xc2\x9b"
        "2J Suite\"\n}\x1b]0;owned\x07";
    const auto card = png::insertTextChunk(plainPNG(), png::resultCardKeyword, carried);
    ASSERT_TRUE(card);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::printCardData(file("card.png", *card), out, err), 0);
    EXPECT_EQ(out.str(), "{\n  \"title\": \"Full\\u009B2J Suite\"\n}\\u001B]0;owned\\u0007\n");
    EXPECT_EQ(nlohmann::json::parse(out.str().substr(0, out.str().find('}') + 1))["title"],
              "Full\xc2\x9b"
              "2J Suite");
}

struct BadCard {
    const char* name;
    std::string bytes;
    const char* message;
};

// CardFileTest already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class CardFileErrorTest : public CardFileTest, public ::testing::WithParamInterface<BadCard> {};

// Runs the real program, so the exit code, the empty standard output and the full error line with
// its path are checked as a user gets them.
TEST_P(CardFileErrorTest, ExitsTwoWithAClearMessage) {
    const std::string path = file("input.png", GetParam().bytes);
    const auto result = runProcess({cli, "card", path});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tallyforge-cli: " + path + ": " + GetParam().message + "\n");
}

// The cuts are counted from the start of the file: 8 bytes of signature and 25 of IHDR make 33.
// The cut 5 bytes later falls inside the type field of IDAT, after its 4 length bytes and one
// letter. The JPEG bytes contain zeros and so need their explicit length.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardFileErrorTest,
    ::testing::Values(
        BadCard{"JPEG",
                std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20),
                "not a PNG file"},
        BadCard{"Empty", "", "not a PNG file"},
        BadCard{"WithoutTheChunk", plainPNG(), "the PNG file carries no Tallyforge result data"},
        BadCard{"TruncatedInTheChunk", cardPNG().substr(0, 8 + 25 + 30),
                "the PNG file is damaged or truncated"},
        BadCard{"TruncatedBeforeTheChunk", plainPNG().substr(0, 8 + 25 + 5),
                "the PNG file is damaged or truncated"}),
    [](const ::testing::TestParamInfo<BadCard>& info) { return info.param.name; });

TEST(CardOptionsTest, ParsesTheCardVerbAndTheCardsDirectory) {
    const auto card = cli::parseArguments({"card", "shot.png"});
    ASSERT_TRUE(card) << card.error();
    EXPECT_EQ(std::get<cli::CardCommand>(*card).path, "shot.png");
    // The option may stand before or after the benchmark, with its value as the next argument or
    // after an equals sign.
    for (const auto& arguments : {std::vector<std::string>{"run", "--cards", "out", "all"},
                                  std::vector<std::string>{"run", "all", "--cards=out"}}) {
        const auto run = cli::parseArguments(arguments);
        ASSERT_TRUE(run) << run.error();
        EXPECT_EQ(std::get<cli::RunCommand>(*run).cardsDirectory, "out");
    }
    // A missing value and an empty one give the same message, so an empty directory name is not
    // accepted.
    EXPECT_EQ(cli::parseArguments({"run", "all", "--cards"}).error(), "--cards needs a directory");
    EXPECT_EQ(cli::parseArguments({"run", "all", "--cards="}).error(), "--cards needs a directory");
}

TEST_F(CardFileTest, MissingFileAndWrongArgumentsExitTwo) {
    const auto missing = runProcess({cli, "card", (scratch / "none.png").string()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
    EXPECT_EQ(runProcess({cli, "card"}).exitCode, 2);
    EXPECT_EQ(runProcess({cli, "card", "a.png", "b.png"}).exitCode, 2);
}

TEST_F(CardFileTest, UnwritableCardDirectoryExitsTwoBeforeAnythingRuns) {
    // A directory cannot be created below a regular file, whatever the user's permissions, so this
    // fails for root as well.
    const std::string blocker = file("plain-file", "x");
    const auto result = runProcess({cli, "run", "cpuInteger", "--cards", blocker + "/cards"});
    EXPECT_EQ(result.exitCode, 2);
    // The directory has to be refused before the first benchmark starts, or a long run could end
    // with nowhere to put its cards.
    EXPECT_EQ(result.out.find("Running"), std::string::npos) << result.out;
#if TALLYFORGE_CLI_HAS_CARDS
    EXPECT_NE(result.err.find("cannot create the card directory " + blocker + "/cards"), std::string::npos)
        << result.err;
#else
    EXPECT_NE(result.err.find("--cards needs a build with the desktop layers"), std::string::npos)
        << result.err;
#endif
}

#if TALLYFORGE_CLI_HAS_CARDS
// A benchmark this machine cannot run (no OpenCL driver) ends at once with a skipped outcome,
// so the run has a summary and one finished benchmark: two cards.
TEST_F(CardFileTest, RunWritesBothCardsCarryingTheRunsJSON) {
    // Neither level exists yet, so the run has to create the parent directory too.
    const auto cards = scratch / "new" / "cards";
    const auto report = scratch / "report.json";
    // The driver list points to a directory that does not exist, so the OpenCL loader finds no
    // driver even on a machine that has one. TMPDIR lies in the scratch directory, so any
    // temporary file left behind shows up in the listing below.
    const auto result =
        runProcess({cli, "run", "openCLCompute", "--json", report.string(), "--cards", cards.string()},
                   {"OCL_ICD_VENDORS=" + (scratch / "no-drivers").string(), "TMPDIR=" + scratch.string(),
                    "XDG_RUNTIME_DIR="});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // Outside a desktop session Qt gets a runtime directory of the run's own, and nothing is left.
    EXPECT_EQ(result.err.find("XDG_RUNTIME_DIR"), std::string::npos) << result.err;
    EXPECT_EQ(pngsIn(scratch), (std::vector<std::string>{"new", "report.json"}));
    const auto names = pngsIn(cards);
    ASSERT_EQ(names.size(), 2u);
    // The indexes rely on the sorted names: "Global" comes before "OpenCL".
    EXPECT_EQ(names[0].rfind("Tallyforge-Global-Result-", 0), 0u) << names[0];
    EXPECT_EQ(names[1].rfind("Tallyforge-OpenCL-Compute-Result-", 0), 0u) << names[1];
    for (const auto& name : names)
        EXPECT_NE(result.out.find("Saved " + (cards / name).string()), std::string::npos);

    const auto global = runProcess({cli, "card", (cards / names[0]).string()});
    ASSERT_EQ(global.exitCode, 0) << global.err;
    // Compared as bytes and not as parsed JSON: the global card must carry the very text of the
    // report, final newline included.
    EXPECT_EQ(global.out, read(report.string()));

    const auto single = runProcess({cli, "card", (cards / names[1]).string()});
    ASSERT_EQ(single.exitCode, 0) << single.err;
    // The single card is compared field by field, because its document differs from the report:
    // its summary is null.
    const auto json = nlohmann::json::parse(single.out);
    const auto run = nlohmann::json::parse(read(report.string()));
    EXPECT_EQ(json["results"], run["results"]);
    EXPECT_EQ(json["machine"], run["machine"]);
    EXPECT_TRUE(json["summary"].is_null());
    EXPECT_EQ(json["results"][0]["state"], "skipped");

    // The pictures have the cards' exact sizes (the IHDR's width and height).
    const auto size = [](const std::string& bytes) {
        // Each byte is cast to unsigned char before the shift, since a signed char above 7F would
        // spread its sign over the higher bits. Example: 00 00 05 DC gives 5 * 256 + 220 = 1500.
        const auto number = [&](std::size_t at) {
            return (static_cast<unsigned char>(bytes[at]) << 24) |
                   (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                   (static_cast<unsigned char>(bytes[at + 2]) << 8) |
                   static_cast<unsigned char>(bytes[at + 3]);
        };
        // The width starts at byte 16, after the signature (8), the chunk length (4) and the type
        // (4); the height follows at 20.
        return std::make_pair(number(16), number(20));
    };
    EXPECT_EQ(size(read((cards / names[0]).string())), std::make_pair(1500, 1220));
    EXPECT_EQ(size(read((cards / names[1]).string())), std::make_pair(1400, 900));
}
#endif

}  // namespace
}  // namespace tallyforge::testing
