#include "history/sqlite_connection.h"

#include <sqlite3.h>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <map>
#include <string>

#include "history/sql_dialect.h"
#include "platform/posix_error.h"
#include "platform/temp_directory.h"

namespace tallyforge::history {
namespace {

// The low byte of an extended result code is its primary code: SQLITE_IOERR_WRITE is 778, and 778
// & 0xff is 10, SQLITE_IOERR. The switch therefore handles plain and extended codes alike, while
// the full `code` stays available for telling a failed write from other I/O errors.
ErrorKind kindOf(int code, int systemErrno) {
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ErrorKind::locked;
        case SQLITE_FULL:
            return ErrorKind::full;
        case SQLITE_IOERR:
            if (systemErrno == ENOSPC || systemErrno == EFBIG || systemErrno == EDQUOT)
                return ErrorKind::full;
            // A write that did not go through: SQLite often no longer has the errno by then, and
            // a full disk or a file-size limit is what refuses writes to a healthy file.
            if (code == SQLITE_IOERR_WRITE && (systemErrno == 0 || systemErrno == ENOSPC))
                return ErrorKind::full;
            return ErrorKind::failed;
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return ErrorKind::unopenable;
        case SQLITE_NOTADB:
            return ErrorKind::foreign;
        default:
            return ErrorKind::failed;
    }
}

// Must run before another call on `db`, since SQLite keeps only the latest error there. Without a
// handle, the text comes from the code alone. The system error is left out for a busy database,
// where the lock is the whole explanation.
Error errorOf(sqlite3* db, int code) {
    const int systemErrno = db ? sqlite3_system_errno(db) : 0;
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    if (systemErrno != 0 && (code & 0xff) != SQLITE_BUSY) text += " (" + systemErrorText(systemErrno) + ")";
    return {kindOf(code, systemErrno), text};
}

// The statement with its parameters $1, $2, ... (as PostgreSQL writes them) written ?1, ?2, ...:
// SQLite takes "$1" for a name, and finding a name's number walks every name before it, which
// makes a statement of thousands of parameters take seconds to bind.
std::string numberedParameters(std::string_view sql) {
    std::string text(sql);
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'') quoted = !quoted;  // a doubled quote leaves and enters again
        if (!quoted && text[i] == '$' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            text[i] = '?';
        }
    }
    return text;
}

class SQLiteConnection final : public Connection {
public:
    explicit SQLiteConnection(sqlite3* db) : db_(db) {}
    // Statements go before the handle: sqlite3_close_v2 keeps a connection alive for as long as
    // any of its statements is not finalized.
    ~SQLiteConnection() override {
        for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
        sqlite3_close_v2(db_);
    }
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    const SqlDialect& dialect() const override { return sqliteDialect(); }

    Expected<void, Error> beginWrite() override { return execute("BEGIN IMMEDIATE"); }

    Expected<std::vector<Row>, Error> query(std::string_view sql,
                                            std::span<const Value> parameters) override {
        if (auto refused = refuseNulText(parameters)) return unexpected(*refused);
        auto prepared = statement(sql);
        if (!prepared) return unexpected(prepared.error());
        sqlite3_stmt* stmt = *prepared;
        // Always left reset and unbound, also on the early returns.
        struct Reset {  // NOLINT(cppcoreguidelines-special-member-functions): a scope guard, never copied
            sqlite3_stmt* stmt;
            ~Reset() {
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
            }
        } reset{stmt};
        // ?N is parameter N itself: binding needs no look-up by name.
        const int count = sqlite3_bind_parameter_count(stmt);
        if (static_cast<std::size_t>(count) > parameters.size()) {
            return unexpected(Error{ErrorKind::failed, "a statement names a parameter it was not given"});
        }
        for (int index = 1; index <= count; ++index) {
            const Value& value = parameters[static_cast<std::size_t>(index - 1)];
            int bound = SQLITE_OK;
            if (const auto* integer = std::get_if<std::int64_t>(&value)) {
                bound = sqlite3_bind_int64(stmt, index, *integer);
            } else if (const auto* real = std::get_if<double>(&value); real && std::isfinite(*real)) {
                bound = sqlite3_bind_double(stmt, index, *real);
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                bound =
                    sqlite3_bind_text64(stmt, index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
            } else {
                bound = sqlite3_bind_null(stmt, index);
            }
            if (bound != SQLITE_OK) return unexpected(errorOf(db_, bound));
        }
        std::vector<Row> rows;
        for (;;) {
            const int stepped = sqlite3_step(stmt);
            if (stepped == SQLITE_DONE) break;
            if (stepped != SQLITE_ROW) return unexpected(errorOf(db_, stepped));
            const int columns = sqlite3_column_count(stmt);
            Row row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int column = 0; column < columns; ++column) {
                switch (sqlite3_column_type(stmt, column)) {
                    case SQLITE_INTEGER:
                        row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt, column)));
                        break;
                    case SQLITE_FLOAT:
                        row.emplace_back(sqlite3_column_double(stmt, column));
                        break;
                    case SQLITE_NULL:
                        row.emplace_back(std::monostate{});
                        break;
                    default: {
                        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
                        row.emplace_back(std::string(
                            text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))));
                    }
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

private:
    Expected<sqlite3_stmt*, Error> statement(std::string_view sql) {
        const std::string key(sql);
        if (const auto found = statements_.find(key); found != statements_.end()) return found->second;
        const std::string text = numberedParameters(key);
        sqlite3_stmt* stmt = nullptr;
        const int prepared = sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size() + 1),
                                                SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (prepared != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return unexpected(errorOf(db_, prepared));
        }
        statements_.emplace(key, stmt);
        return stmt;
    }

    sqlite3* db_;
    std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

// "file:" and the path with the characters a URI gives a meaning to escaped.
std::string uriOf(const std::filesystem::path& file, std::string_view query) {
    std::string uri = "file:";
    for (const char c : std::filesystem::absolute(file).string()) {
        if (c == '%' || c == '?' || c == '#') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[static_cast<unsigned char>(c) >> 4];
            uri += kHex[static_cast<unsigned char>(c) & 15];
        } else {
            uri += c;
        }
    }
    return uri + "?" + std::string(query);
}

Expected<sqlite3*, Error> openFile(const std::string& name, int flags) {
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        Error error = errorOf(db, opened);
        if (error.kind != ErrorKind::full) error.kind = ErrorKind::unopenable;
        sqlite3_close_v2(db);
        return unexpected(std::move(error));
    }
    sqlite3_extended_result_codes(db, 1);
    return db;
}

// The session every use of the history gets: lock waits bounded, a commit on the disk when it
// returns, foreign keys holding. None of it writes to the file.
Expected<std::unique_ptr<Connection>, Error> session(sqlite3* db, std::chrono::milliseconds busyTimeout) {
    sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
    auto connection = std::make_unique<SQLiteConnection>(db);
    for (const char* pragma : {"PRAGMA synchronous = FULL", "PRAGMA foreign_keys = ON"}) {
        if (auto set = connection->execute(pragma); !set) return unexpected(set.error());
    }
    return std::unique_ptr<Connection>(std::move(connection));
}

// Opened read-only, where this user cannot write: whatever it reads, nothing of the file changes.
// A history in write-ahead-log
// mode needs its shared-memory file beside it even to be read; in a directory this user cannot
// write, a history whose log is empty is read as it is on the disk (immutable) instead.
Expected<std::unique_ptr<Connection>, Error> openForReading(const std::filesystem::path& file,
                                                            std::chrono::milliseconds busyTimeout) {
    const auto attempt = [&](std::string_view how) -> Expected<std::unique_ptr<Connection>, Error> {
        auto db = openFile(uriOf(file, how), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        if (!db) return unexpected(db.error());
        auto connection = session(*db, busyTimeout);
        if (!connection) return connection;
        // The file is first read here, with the log and its shared memory.
        if (auto probe = (*connection)->query("SELECT COUNT(*) FROM sqlite_master", {}); !probe) {
            if (probe.error().kind == ErrorKind::unopenable) return unexpected(probe.error());
        }
        return connection;
    };
    auto opened = attempt("mode=ro");
    if (opened || opened.error().kind != ErrorKind::unopenable) return opened;
    const auto directory = std::filesystem::absolute(file).parent_path();
    if (::access(directory.c_str(), W_OK) == 0) return opened;
    std::error_code ignored;
    const auto log = std::filesystem::path(file.string() + "-wal");
    const auto logSize = std::filesystem::file_size(log, ignored);
    if (!ignored && logSize > 0) {
        return unexpected(Error{ErrorKind::unopenable,
                                "its write-ahead log " + log.string() +
                                    " holds changes, and reading them needs a shared-memory file that this "
                                    "user may not create in " +
                                    directory.string()});
    }
    return attempt("immutable=1");
}

}  // namespace

Expected<std::unique_ptr<Connection>, Error> openSQLite(const std::filesystem::path& file, bool write,
                                                        std::chrono::milliseconds busyTimeout) {
    std::error_code ignored;
    if (!write && !std::filesystem::exists(file, ignored)) {
        return unexpected(Error{ErrorKind::missing, "there is no history yet"});
    }
    if (!write) {
        // Where this user could write, a read-write session that only reads: closing it folds
        // the log back into the file and removes the log and its shared memory, where a
        // read-only one would leave both behind.
        const auto directory = std::filesystem::absolute(file).parent_path();
        if (::access(file.c_str(), R_OK | W_OK) != 0 || ::access(directory.c_str(), W_OK) != 0) {
            return openForReading(file, busyTimeout);
        }
        auto db = openFile(file.string(), SQLITE_OPEN_READWRITE);
        if (!db) return unexpected(db.error());
        return session(*db, busyTimeout);
    }
    if (file.has_parent_path()) {
        if (auto made = createDirectories(file.parent_path(), 0700); !made) {
            return unexpected(
                Error{ErrorKind::unopenable, "its directory cannot be created: " + made.error().description});
        }
    }
    auto db = openFile(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db) return unexpected(db.error());
    return session(*db, busyTimeout);
}

}  // namespace tallyforge::history
