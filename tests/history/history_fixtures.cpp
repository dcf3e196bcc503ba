#include "history/history_fixtures.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tallyforge::testing {

void restoreFixture(Backend& backend, const std::string& stem) {
    const std::filesystem::path fixtures = std::filesystem::path(TALLYFORGE_TEST_DATA_DIR) / "fixtures";
    if (backend.name() == "sqlite") {
        const std::filesystem::path file = backend.location().target;
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::copy_file(fixtures / (stem + ".sqlite3"), file);
        return;
    }
    auto session = backend.connect();
    std::ifstream dump(fixtures / (stem + ".postgresql.sql"));
    if (!dump) throw std::runtime_error("no fixture " + stem);
    std::string statement;
    for (std::string line; std::getline(dump, line);) {
        // psql's own commands and comments are not SQL.
        if (statement.empty() && (line.empty() || line.rfind("--", 0) == 0 || line[0] == '\\')) continue;
        statement += line + "\n";
        if (line.back() != ';') continue;
        if (auto done = session->execute(statement); !done)
            throw std::runtime_error(done.error().message + "\n" + statement);
        statement.clear();
    }
}

}  // namespace tallyforge::testing
