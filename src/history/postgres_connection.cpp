#include "history/postgres_connection.h"

#include <libpq-fe.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "history/history_location.h"
#include "history/sql_dialect.h"
#include "platform/shared_library.h"

namespace tallyforge::history {
namespace {

// libpq opened on first use rather than linked: it brings libssl and libcrypto with it, and a
// process that keeps its runs in SQLite (the desktop window above all) should map neither.
// clang-format off
#define TF_LIBPQ_FUNCTIONS(X)                                                                 \
    X(PQconnectdbParams) X(PQstatus) X(PQerrorMessage) X(PQfinish) X(PQsetNoticeProcessor)   \
    X(PQexecParams) X(PQresultStatus) X(PQresultErrorField) X(PQntuples) X(PQnfields)         \
    X(PQgetisnull) X(PQgetvalue) X(PQgetlength) X(PQclear)
// clang-format on

struct LibPQ {
#define TF_DECLARE(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses): a name
    TF_LIBPQ_FUNCTIONS(TF_DECLARE)
#undef TF_DECLARE
};

constexpr const char* kLibraryName = "libpq.so.5";

Expected<LibPQ, std::string> openLibPQ() {
    const auto library = openSharedLibrary(kLibraryName);
    if (!library) return unexpected("the PostgreSQL client library could not be opened: " + library.error());
    LibPQ fn;
#define TF_LOAD(name)                                                                    \
    fn.name = reinterpret_cast<decltype(&::name)>(sharedLibrarySymbol(*library, #name)); \
    if (fn.name == nullptr) return unexpected(std::string(kLibraryName) + " has no " #name);
    TF_LIBPQ_FUNCTIONS(TF_LOAD)
#undef TF_LOAD
    return fn;
}

// Once per process, and never closed; safe from any thread.
const Expected<LibPQ, std::string>& libpq() {
    static const Expected<LibPQ, std::string> once = openLibPQ();
    return once;
}

// Only reached after libpq() succeeded: every connection was made through it.
const LibPQ& pq() {
    return *libpq();
}

struct ResultClear {
    void operator()(PGresult* result) const noexcept { pq().PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

// libpq's message on one line, with any password of the URL replaced by "***".
std::string cleanMessage(std::string text, const std::vector<std::string>& passwords) {
    for (const auto& password : passwords) {
        if (password.empty()) continue;
        for (auto at = text.find(password); at != std::string::npos; at = text.find(password, at + 3)) {
            text.replace(at, password.size(), "***");
        }
    }
    for (char& c : text) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

ErrorKind kindOfState(const std::string& state) {
    // lock_not_available, deadlock_detected, query_canceled (a statement timeout)
    if (state == "55P03" || state == "40P01" || state == "57014") return ErrorKind::locked;
    if (state.rfind("53", 0) == 0) return ErrorKind::full;  // disk_full, out_of_memory, too many connections
    if (state.rfind("28", 0) == 0 || state == "42501") return ErrorKind::unopenable;  // login, privileges
    return ErrorKind::failed;
}

std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

class PostgreSQLConnection final : public Connection {
public:
    PostgreSQLConnection(PGconn* connection, std::vector<std::string> passwords)
        : connection_(connection), passwords_(std::move(passwords)) {}
    ~PostgreSQLConnection() override { pq().PQfinish(connection_); }
    PostgreSQLConnection(const PostgreSQLConnection&) = delete;
    PostgreSQLConnection& operator=(const PostgreSQLConnection&) = delete;

    const SqlDialect& dialect() const override { return postgreSQLDialect(); }

    Expected<void, Error> beginWrite() override { return execute("BEGIN"); }

    Expected<std::vector<Row>, Error> query(std::string_view sql,
                                            std::span<const Value> parameters) override {
        std::vector<std::string> texts(parameters.size());
        std::vector<const char*> values(parameters.size(), nullptr);
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const Value& value = parameters[i];
            if (const auto* integer = std::get_if<std::int64_t>(&value)) {
                texts[i] = std::to_string(*integer);
            } else if (const auto* real = std::get_if<double>(&value)) {
                if (!std::isfinite(*real)) continue;  // NULL: no score is infinite
                texts[i] = numberText(*real);
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                texts[i] = *text;
            } else {
                continue;  // NULL
            }
            values[i] = texts[i].c_str();
        }
        const std::string statement(sql);
        Result result(pq().PQexecParams(connection_, statement.c_str(), static_cast<int>(values.size()),
                                        nullptr, values.data(), nullptr, nullptr, 0));
        const ExecStatusType status = result ? pq().PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            if (pq().PQstatus(connection_) == CONNECTION_BAD) {
                return unexpected(
                    Error{ErrorKind::failed, "the connection to the server was lost: " +
                                                 cleanMessage(pq().PQerrorMessage(connection_), passwords_)});
            }
            const char* state = result ? pq().PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
            const char* primary =
                result ? pq().PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
            return unexpected(
                Error{kindOfState(state ? state : ""),
                      cleanMessage(primary ? primary : pq().PQerrorMessage(connection_), passwords_)});
        }
        std::vector<Row> rows;
        const int count = pq().PQntuples(result.get());
        const int columns = pq().PQnfields(result.get());
        rows.reserve(static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r) {
            Row row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                if (pq().PQgetisnull(result.get(), r, c)) {
                    row.emplace_back(std::monostate{});
                } else {
                    row.emplace_back(
                        std::string(pq().PQgetvalue(result.get(), r, c),
                                    static_cast<std::size_t>(pq().PQgetlength(result.get(), r, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

private:
    PGconn* connection_;
    std::vector<std::string> passwords_;
};

void ignoreNotice(void*, const char*) {}

}  // namespace

Expected<std::unique_ptr<Connection>, Error> openPostgreSQL(const std::string& url,
                                                            std::chrono::milliseconds lockTimeout) {
    // Later keywords win, and the URL (expanded from "dbname") comes last: what it says holds.
    const char* keywords[] = {"connect_timeout", "application_name", "client_encoding", "dbname", nullptr};
    const char* values[] = {"10", "tallyforge", "UTF8", url.c_str(), nullptr};
    if (!libpq()) return unexpected(Error{ErrorKind::unopenable, libpq().error()});
    PGconn* connection = pq().PQconnectdbParams(keywords, values, 1);
    auto passwords = passwordsInURL(url);
    if (!connection) return unexpected(Error{ErrorKind::unopenable, "out of memory"});
    if (pq().PQstatus(connection) != CONNECTION_OK) {
        Error error{ErrorKind::unopenable, cleanMessage(pq().PQerrorMessage(connection), passwords)};
        pq().PQfinish(connection);
        return unexpected(std::move(error));
    }
    pq().PQsetNoticeProcessor(connection, ignoreNotice, nullptr);
    auto session = std::make_unique<PostgreSQLConnection>(connection, std::move(passwords));
    const Value timeout[] = {std::to_string(lockTimeout.count()) + "ms"};
    if (auto set = session->execute("SELECT set_config('lock_timeout', $1, false)", timeout); !set) {
        return unexpected(set.error());
    }
    return std::unique_ptr<Connection>(std::move(session));
}

}  // namespace tallyforge::history
