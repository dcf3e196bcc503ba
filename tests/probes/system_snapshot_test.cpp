/*
 * Checks the rows that describe the machine and the functions that make their values. Most tests
 * pass a Sources value whose root is a fixture tree and whose functions return fixed numbers, so
 * the results are the same everywhere; the last ones read the real machine and compare with
 * sysconf or with the single functions. The table tests share one shape: a case struct, a PrintTo
 * for it, a TEST_P that makes one call, and the list of cases. From the raw parameters the tests
 * move up to the finished rows.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/processors.h"
#include "probes/system_snapshot.h"
#include "processor_affinity.h"

namespace tallyforge::SystemSnapshot {
namespace {

std::string fixture(const std::string& name) {
    return std::string(TALLYFORGE_TEST_DATA_DIR) + "/fixtures/" + name;
}

// Files come from the fixture tree, while memory, processor count and GPU come from functions. A
// test may replace these on the returned value before use.
Sources fixtureSources(const std::string& name, Architecture architecture) {
    Sources sources;
    sources.root = fixture(name);
    sources.architecture = architecture;
    // 16 x 1024 x 1024 x 1024 bytes, shown as "16.0 GB" in the rows.
    sources.physicalMemoryBytes = [] { return std::uint64_t{17179869184}; };
    sources.processorCount = [] { return 8; };
    sources.gpuName = [] { return std::optional<std::string>("llvmpipe (LLVM 15.0.6, 256 bits)"); };
    return sources;
}

// U+FFFD, the replacement character, in UTF-8. It is expected where the source holds bytes that
// are not valid UTF-8.
const std::string kFFFD = "\xEF\xBF\xBD";

// The value is a std::string, unlike the other fields, because one case puts it together from
// kFFFD.
struct ParameterCase {
    const char* name;
    const char* tree;
    Architecture architecture;
    const char* parameter;
    std::string value;
};
// googletest finds PrintTo through the type's namespace, so it has to stay beside the struct.
// Without it a failure would show the raw bytes of the case.
void PrintTo(const ParameterCase& c, std::ostream* os) {
    *os << c.name;
}

class SysctlStringTest : public testing::TestWithParam<ParameterCase> {};

// The parameter names are those of macOS. Each is answered from a Linux file below the root,
// chosen by name and architecture.
TEST_P(SysctlStringTest, MapsTheParameterToItsLinuxSource) {
    const ParameterCase& c = GetParam();
    EXPECT_EQ(sysctlString(c.parameter, fixtureSources(c.tree, c.architecture)), c.value);
}

// The "arm" tree is read under both architectures: arm64 takes the brand from the device tree,
// x86_64 ignores it and gets an empty string. A blank brand is passed on untouched, since dealing
// with it is left to cpuName. Unknown names, unreadable files and a missing root all give an empty
// string, not an error.
INSTANTIATE_TEST_SUITE_P(
    Parameters, SysctlStringTest,
    testing::Values(ParameterCase{"brandFromCpuinfo", "intel", Architecture::x86_64,
                                  "machdep.cpu.brand_string", "Intel(R) Core(TM) i7-11700 @ 2.50GHz"},
                    ParameterCase{"modelFromDMI", "intel", Architecture::x86_64, "hw.model", "OptiPlex 7090"},
                    ParameterCase{"otherNamesAreEmpty", "intel", Architecture::x86_64, "kern.osrelease", ""},
                    ParameterCase{"brandKeepsItsBlanks", "blank-brand", Architecture::x86_64,
                                  "machdep.cpu.brand_string", "   \t "},
                    ParameterCase{"armBrandFromDeviceTree", "arm", Architecture::arm64,
                                  "machdep.cpu.brand_string", "Raspberry Pi 4 Model B Rev 1.4"},
                    ParameterCase{"armModelFromDeviceTree", "arm", Architecture::arm64, "hw.model",
                                  "Raspberry Pi 4 Model B Rev 1.4"},
                    ParameterCase{"x86BrandIgnoresDeviceTree", "arm", Architecture::x86_64,
                                  "machdep.cpu.brand_string", ""},
                    ParameterCase{"armBrandFromDMIRepaired", "arm-dmi", Architecture::arm64,
                                  "machdep.cpu.brand_string", "Caf" + kFFFD + " Box " + kFFFD},
                    ParameterCase{"nothingReadable", "bare", Architecture::x86_64, "hw.model", ""},
                    ParameterCase{"missingRoot", "no-such-tree", Architecture::arm64,
                                  "machdep.cpu.brand_string", ""}),
    [](const testing::TestParamInfo<ParameterCase>& info) { return std::string(info.param.name); });

struct NameCase {
    const char* name;
    const char* tree;
    Architecture architecture;
    const char* cpu;
};
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class CPUNameTest : public testing::TestWithParam<NameCase> {};

// Builds on the parameters tested above: a brand that is empty or only blanks counts as none, and
// the next source is tried.
TEST_P(CPUNameTest, FallsBackInOrder) {
    const NameCase& c = GetParam();
    EXPECT_EQ(cpuName(fixtureSources(c.tree, c.architecture)), c.cpu);
}

// The "blank-brand" tree gives a brand of three blanks, a tab and a blank, so on x86_64 the model,
// "Precision 3660", is taken. In "bare" the model is empty too, which leaves "Unknown CPU". On
// arm64 a blank brand becomes "Apple Silicon SoC" only for Apple's processors.
INSTANTIATE_TEST_SUITE_P(
    Fallbacks, CPUNameTest,
    testing::Values(
        NameCase{"brand", "intel", Architecture::x86_64, "Intel(R) Core(TM) i7-11700 @ 2.50GHz"},
        NameCase{"blankBrandOnX86UsesTheModel", "blank-brand", Architecture::x86_64, "Precision 3660"},
        NameCase{"blankBrandOnAppleARMIsTheSoC", "apple-blank", Architecture::arm64, "Apple Silicon SoC"},
        // An ARM machine of another maker is not Apple Silicon.
        NameCase{"blankBrandOnOtherARM", "arm-blank", Architecture::arm64, "Unknown CPU"},
        NameCase{"deviceTreeBrandOnARM", "arm", Architecture::arm64, "Raspberry Pi 4 Model B Rev 1.4"},
        NameCase{"nothingOnX86", "bare", Architecture::x86_64, "Unknown CPU"},
        NameCase{"nothingOnARM", "bare", Architecture::arm64, "Unknown CPU"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// The text is the maker with the instruction set in brackets, or the instruction set alone when no
// maker is found.
struct ArchitectureCase {
    const char* name;
    const char* tree;
    Architecture architecture;
    const char* text;
};
void PrintTo(const ArchitectureCase& c, std::ostream* os) {
    *os << c.name;
}

class ArchitectureTextTest : public testing::TestWithParam<ArchitectureCase> {};

// The architecture as it is: the processor's maker and the instruction set.
TEST_P(ArchitectureTextTest, NamesTheMakerAndTheInstructionSet) {
    const ArchitectureCase& c = GetParam();
    EXPECT_EQ(architectureText(fixtureSources(c.tree, c.architecture)), c.text);
}

// The "amd" tree appears twice, so only the architecture passed in can explain the two results,
// "AMD (x86_64)" and "arm64".
INSTANTIATE_TEST_SUITE_P(
    Machines, ArchitectureTextTest,
    testing::Values(ArchitectureCase{"intel", "intel", Architecture::x86_64, "Intel (x86_64)"},
                    ArchitectureCase{"amd", "amd", Architecture::x86_64, "AMD (x86_64)"},
                    ArchitectureCase{"raspberryPi", "arm", Architecture::arm64, "Arm (arm64)"},
                    ArchitectureCase{"apple", "apple-blank", Architecture::arm64, "Apple Silicon (arm64)"},
                    ArchitectureCase{"noCpuinfoOnX86", "bare", Architecture::x86_64, "x86_64"},
                    ArchitectureCase{"noCpuinfoOnARM", "arm-blank", Architecture::arm64, "arm64"},
                    // The x86 field belongs to x86: an ARM build does not read it.
                    ArchitectureCase{"x86FieldOnARM", "amd", Architecture::arm64, "arm64"}),
    [](const testing::TestParamInfo<ArchitectureCase>& info) { return std::string(info.param.name); });

// Has no name field: the cases are numbered by googletest and told apart by what PrintTo shows.
struct VendorCase {
    Architecture architecture;
    const char* field;
    const char* vendor;
};
// The quotes make a field visible that is empty or has blanks at its ends.
void PrintTo(const VendorCase& c, std::ostream* os) {
    *os << '"' << c.field << '"';
}

class CPUVendorNameTest : public testing::TestWithParam<VendorCase> {};

TEST_P(CPUVendorNameTest, NamesTheFieldsMaker) {
    EXPECT_EQ(cpuVendorName(GetParam().architecture, GetParam().field), GetParam().vendor);
}

// The two architectures treat an unknown maker differently: an x86_64 name is shown as it stands,
// while an arm64 code gives an empty string, as a bare number would tell a reader nothing. Blanks
// around an x86_64 name are cut off before the lookup. An arm64 code has to be a number to its
// end, so "0x41x" is not taken for 0x41.
INSTANTIATE_TEST_SUITE_P(
    Fields, CPUVendorNameTest,
    testing::Values(VendorCase{Architecture::x86_64, "GenuineIntel", "Intel"},
                    VendorCase{Architecture::x86_64, "AuthenticAMD", "AMD"},
                    VendorCase{Architecture::x86_64, "HygonGenuine", "Hygon"},
                    VendorCase{Architecture::x86_64, "  Shanghai  ", "Zhaoxin"},
                    VendorCase{Architecture::x86_64, "GenuineTMx86", "GenuineTMx86"},  // shown as it is
                    VendorCase{Architecture::x86_64, " 	", ""},
                    VendorCase{Architecture::arm64, "0x41", "Arm"},
                    VendorCase{Architecture::arm64, "0x61", "Apple"},
                    VendorCase{Architecture::arm64, "0x51", "Qualcomm"},
                    VendorCase{Architecture::arm64, "0xc0", "Ampere"},
                    VendorCase{Architecture::arm64, "0x7f", ""},  // a code we do not know
                    VendorCase{Architecture::arm64, "0x41x", ""}, VendorCase{Architecture::arm64, "", ""}));

// Cores has to be the 8 of the processorCount function: the fixture's own list of online
// processors gives 16, as a later test shows, so the two sources cannot be mixed up unnoticed.
TEST(SystemSnapshotTest, RowsInOrderWithEveryValueFromItsSource) {
    const std::vector<Row> expected = {
        {"Architecture", "Intel (x86_64)"},
        {"CPU", "Intel(R) Core(TM) i7-11700 @ 2.50GHz"},
        {"Cores", "8 logical cores"},
        {"Memory", "16.0 GB"},
        {"Vulkan GPU", "llvmpipe (LLVM 15.0.6, 256 bits)"},
        {"OS", "Debian GNU/Linux 12 (bookworm)"},
    };
    EXPECT_EQ(makeRows(fixtureSources("intel", Architecture::x86_64)), expected);
}

TEST(SystemSnapshotTest, MissingGPUAndARMBuild) {
    Sources sources = fixtureSources("arm", Architecture::arm64);
    // A GPU function that finds nothing. The case further down has no function at all, and both
    // have to read "Unavailable".
    sources.gpuName = [] { return std::optional<std::string>(); };
    sources.physicalMemoryBytes = [] { return std::uint64_t{9126805504}; };  // 8.5 GiB
    sources.processorCount = [] { return 4; };
    const std::vector<Row> expected = {
        {"Architecture", "Arm (arm64)"}, {"CPU", "Raspberry Pi 4 Model B Rev 1.4"},
        {"Cores", "4 logical cores"},    {"Memory", "8.5 GB"},
        {"Vulkan GPU", "Unavailable"},   {"OS", "Debian \"Pi\" Edition \\ 12"},
    };
    EXPECT_EQ(makeRows(sources), expected);

    // makeRows has to test the function before calling it, since there is nothing to call here.
    sources.gpuName = nullptr;  // no GPU layer at all
    // Row 4, counted from 0, is the GPU row.
    EXPECT_EQ(makeRows(sources)[4].value, "Unavailable");
}

TEST(SystemSnapshotTest, TextFormats) {
    EXPECT_EQ(coreCountText(10), "10 logical cores");
    // The noun stays plural for one processor too.
    EXPECT_EQ(coreCountText(1), "1 logical cores");
    EXPECT_EQ(memoryText(17179869184ull), "16.0 GB");
    EXPECT_EQ(memoryText(9126805504ull), "8.5 GB");
    // One byte less than 1024 x 1024 x 1024: the value is rounded to one decimal, where cutting
    // would give 0.9.
    EXPECT_EQ(memoryText(1073741823ull), "1.0 GB");
    // 64 x 4 = 256 units of 1024 x 1024 x 1024 bytes, which the text calls GB.
    EXPECT_EQ(memoryText(68719476736ull * 4), "256.0 GB");
}

// The quotes and the backslash in the "arm" name show that escapes in os-release are resolved. If
// no name can be found, the text is plain "Linux".
TEST(SystemSnapshotTest, OperatingSystemVersionText) {
    EXPECT_EQ(osVersionText(fixture("intel")), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(osVersionText(fixture("blank-brand")), "Fedora Linux 40 (Workstation Edition)");
    EXPECT_EQ(osVersionText(fixture("arm")), "Debian \"Pi\" Edition \\ 12");  // from /usr/lib
    EXPECT_EQ(osVersionText(fixture("arm-dmi")), "Linux");  // /etc/os-release without PRETTY_NAME
    EXPECT_EQ(osVersionText(fixture("bare")), "Linux");
}

// The count is absent for a list that cannot be read, so a broken list is never mistaken for a
// number of processors.
struct CPUListCase {
    const char* list;
    std::optional<int> count;
};
void PrintTo(const CPUListCase& c, std::ostream* os) {
    *os << '"' << c.list << '"';
}

class CPUListTest : public testing::TestWithParam<CPUListCase> {};

TEST_P(CPUListTest, CountsEveryProcessorOfTheRanges) {
    EXPECT_EQ(cpuListCount(GetParam().list), GetParam().count);
}

// Ranges include both ends: "0-3,8,10-11" is 4 + 1 + 2 = 7. The newline that ends a kernel file is
// accepted, but one bad entry voids the whole list. "3-1" runs backwards, and 4294967296 is 2 to
// the power of 32, which would turn into 0 if it were cut to 32 bits.
INSTANTIATE_TEST_SUITE_P(Lists, CPUListTest,
                         testing::Values(CPUListCase{"0", 1}, CPUListCase{"0-14\n", 15},
                                         CPUListCase{"0-3,8,10-11", 7}, CPUListCase{"2-2", 1},
                                         CPUListCase{"", std::nullopt}, CPUListCase{"0-", std::nullopt},
                                         CPUListCase{"3-1", std::nullopt}, CPUListCase{"0,,2", std::nullopt},
                                         CPUListCase{"-1", std::nullopt}, CPUListCase{"0-3x", std::nullopt},
                                         CPUListCase{"0-4294967296", std::nullopt}));

TEST(SystemSnapshotTest, LogicalProcessorsAreTheOnlineListElseTheLibrarysCount) {
    // The fixture's list counts, not the processors of the machine running the test.
    EXPECT_EQ(logicalProcessorCount(fixture("intel")), 16);
    EXPECT_EQ(logicalProcessorCount(fixture("arm")), 3);  // processor 2 offline
    // This tree has no usable list, so the count comes from the C library.
    EXPECT_EQ(logicalProcessorCount(fixture("bare")), sysconf(_SC_NPROCESSORS_ONLN));
}

// The row counts the machine's processors, not the ones this process may run on.
TEST(SystemSnapshotTest, CoresAreTheMachinesNotThisProcesssAffinity) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online < 2) GTEST_SKIP() << "one processor: the two counts cannot differ";
    // Holds for the rest of the test and has to be in place before the counts below are taken.
    const OneProcessorAffinity restricted;
    ASSERT_TRUE(restricted.applied());
    // Proves that the restriction works. From here on a count based on affinity would give "1
    // logical cores", while the row has to show all that are online.
    ASSERT_EQ(activeProcessorCount(), 1);
    EXPECT_EQ(coreCountText(), std::to_string(online) + " logical cores");
}

// The probes know no GPU: that name is added by the layer above (see the run layer's rows()).
TEST(SystemSnapshotTest, MachineRowsComeFromThisMachine) {
    // The values differ from machine to machine, so they are compared with sysconf or with the
    // function behind each row, not with fixed texts.
    const std::vector<Row> first = makeRows(machineSources());
    // Stops the test on a wrong size, because the lines below index the rows without a check.
    ASSERT_EQ(first.size(), 6u);
    const std::vector<std::string> labels = {"Architecture", "CPU", "Cores", "Memory", "Vulkan GPU", "OS"};
    for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(first[i].label, labels[i]);
    EXPECT_EQ(first[0].value, architectureText(machineSources()));
    // Only the instruction set is looked for, as the maker may be unknown on the machine at hand.
    EXPECT_NE(first[0].value.find(instructionSetText(kBuildArchitecture)), std::string::npos);
    EXPECT_EQ(first[1].value, cpuName());
    EXPECT_FALSE(first[1].value.empty());
    EXPECT_EQ(first[2].value, std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " logical cores");
    EXPECT_EQ(coreCountText(), first[2].value);
    // Both factors are widened before the multiplication, so the product does not overflow where
    // long has 32 bits.
    const auto memory = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                        static_cast<std::uint64_t>(sysconf(_SC_PAGE_SIZE));
    EXPECT_EQ(first[3].value, memoryText(memory));
    EXPECT_EQ(first[4].value, "Unavailable");
    EXPECT_EQ(first[5].value, osVersionText("/"));
}

}  // namespace
}  // namespace tallyforge::SystemSnapshot
