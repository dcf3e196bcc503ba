#include "history/postgres_connection.h"

#include <libpq-fe.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "history/history_location.h"

namespace tallyforge::history {
namespace {

struct ResultClear {
    void operator()(PGresult* result) const noexcept { PQclear(result); }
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
    ~PostgreSQLConnection() override { PQfinish(connection_); }
    PostgreSQLConnection(const PostgreSQLConnection&) = delete;
    PostgreSQLConnection& operator=(const PostgreSQLConnection&) = delete;

    Dialect dialect() const override { return Dialect::postgresql; }

    Expected<void, Error> beginWrite() override { return execute("BEGIN"); }

    Expected<std::vector<Row>, Error> query(std::string_view sql, std::span<const Value> parameters) override {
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
        Result result(PQexecParams(connection_, statement.c_str(), static_cast<int>(values.size()), nullptr,
                                   values.data(), nullptr, nullptr, 0));
        const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            if (PQstatus(connection_) == CONNECTION_BAD) {
                return unexpected(Error{ErrorKind::failed, "the connection to the server was lost: " +
                                                               cleanMessage(PQerrorMessage(connection_), passwords_)});
            }
            const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
            const char* primary = result ? PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
            return unexpected(Error{kindOfState(state ? state : ""),
                                    cleanMessage(primary ? primary : PQerrorMessage(connection_), passwords_)});
        }
        std::vector<Row> rows;
        const int count = PQntuples(result.get());
        const int columns = PQnfields(result.get());
        rows.reserve(static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r) {
            Row row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(result.get(), r, c)) {
                    row.emplace_back(std::monostate{});
                } else {
                    row.emplace_back(std::string(PQgetvalue(result.get(), r, c),
                                                 static_cast<std::size_t>(PQgetlength(result.get(), r, c))));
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
    PGconn* connection = PQconnectdbParams(keywords, values, 1);
    auto passwords = passwordsInURL(url);
    if (!connection) return unexpected(Error{ErrorKind::unopenable, "out of memory"});
    if (PQstatus(connection) != CONNECTION_OK) {
        Error error{ErrorKind::unopenable, cleanMessage(PQerrorMessage(connection), passwords)};
        PQfinish(connection);
        return unexpected(std::move(error));
    }
    PQsetNoticeProcessor(connection, ignoreNotice, nullptr);
    auto session = std::make_unique<PostgreSQLConnection>(connection, std::move(passwords));
    const Value timeout[] = {std::to_string(lockTimeout.count()) + "ms"};
    if (auto set = session->execute("SELECT set_config('lock_timeout', $1, false)", timeout); !set) {
        return unexpected(set.error());
    }
    return std::unique_ptr<Connection>(std::move(session));
}

}  // namespace tallyforge::history
