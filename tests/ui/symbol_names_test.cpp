// Every symbol name a view, a card or a window draws resolves in the icon table. drawSymbol's own
// check is an assert, compiled out of the release build the tests also run in, where a missing
// name would draw a silent blank.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/symbol_icons.h"
#include "cards/result_card_blocks.h"
#include "model/benchmark_category.h"
#include "model/benchmark_id.h"
#include "ui/dashboard_rules.h"

namespace tallyforge {
namespace {

struct NameInUse {
    std::string where;
    std::string name;
};

void PrintTo(const NameInUse& use, std::ostream* out) {
    *out << use.where << ": \"" << use.name << "\"";
}

// The names that come from the catalog and the two category tables.
std::vector<NameInUse> tableNames() {
    std::vector<NameInUse> names;
    names.reserve(allBenchmarkIDs.size() + 2 * allBenchmarkCategories.size());
    for (BenchmarkID id : allBenchmarkIDs)
        names.push_back({"icon(" + std::string(rawValue(id)) + ")", std::string(icon(id))});
    for (BenchmarkCategory category : allBenchmarkCategories) {
        const std::string which = std::to_string(static_cast<int>(category));
        names.push_back({"ui::categoryIcon(" + which + ")", std::string(ui::categoryIcon(category))});
        names.push_back(
            {"cards::categoryCardIcon(" + which + ")", std::string(cards::categoryCardIcon(category))});
    }
    return names;
}

// The names written out at the calls that draw a symbol (or build a control around one), in the
// desktop layers' sources: every lower-case dotted literal among a call's arguments.
std::vector<NameInUse> literalNames() {
    const std::filesystem::path src = std::filesystem::path(TALLYFORGE_TEST_DATA_DIR) / "../../src";
    static const std::regex call(R"((drawSymbol|drawLabel|drawIconLabel|ControlButton|IconButton)\s*\()");
    static const std::regex literal(R"re("([a-z0-9]+(?:\.[a-z0-9]+)*)")re");
    std::vector<NameInUse> names;
    for (const char* folder : {"ui", "cards", "windows", "app"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(src / folder)) {
            if (entry.path().extension() != ".cpp") continue;
            std::ifstream file(entry.path());
            std::stringstream text;
            text << file.rdbuf();
            const std::string code = text.str();
            for (auto it = std::sregex_iterator(code.begin(), code.end(), call); it != std::sregex_iterator();
                 ++it) {
                // The call's arguments, up to its closing parenthesis.
                std::size_t end = static_cast<std::size_t>(it->position() + it->length());
                for (int depth = 1; end < code.size() && depth > 0; ++end) {
                    if (code[end] == '(') ++depth;
                    if (code[end] == ')') --depth;
                }
                const std::string arguments = code.substr(static_cast<std::size_t>(it->position()),
                                                          end - static_cast<std::size_t>(it->position()));
                for (auto name = std::sregex_iterator(arguments.begin(), arguments.end(), literal);
                     name != std::sregex_iterator(); ++name) {
                    names.push_back(
                        {std::string(folder) + "/" + entry.path().filename().string(), (*name)[1]});
                }
            }
        }
    }
    return names;
}

TEST(SymbolNamesInUse, TheSourceScanFindsTheNamedCalls) {
    // A scan that found nothing would pass every name; these are drawn by name today.
    std::set<std::string> found;
    for (const NameInUse& use : literalNames()) found.insert(use.name);
    for (const char* name : {"play.fill", "stop.fill", "square.and.arrow.down", "terminal", "minus.circle"})
        EXPECT_TRUE(found.contains(name)) << name;
}

class SymbolNameInUse : public ::testing::TestWithParam<NameInUse> {};

TEST_P(SymbolNameInUse, HasAGlyph) {
    EXPECT_TRUE(assets::symbolGlyph(GetParam().name).has_value())
        << GetParam().where << " draws \"" << GetParam().name << "\", which is not in the icon table";
}

std::string caseName(const ::testing::TestParamInfo<NameInUse>& info) {
    std::string name = info.param.where + "_" + info.param.name + "_" + std::to_string(info.index);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Tables, SymbolNameInUse, ::testing::ValuesIn(tableNames()), caseName);
INSTANTIATE_TEST_SUITE_P(Calls, SymbolNameInUse, ::testing::ValuesIn(literalNames()), caseName);

}  // namespace
}  // namespace tallyforge
