#include "history/postgres_connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>

#include "history/libpq_library.h"
#include "history/postgres_conninfo.h"
#include "history/sql_dialect.h"

namespace tallyforge::history {
namespace {

using Clock = std::chrono::steady_clock;

// Past the server's own timeouts: when it can still answer, its word comes first.
constexpr std::chrono::milliseconds kAnswerGrace{2000};
// A session of ours idle in a transaction this long belongs to a stopped or vanished client:
// the server ends it, so its locks stop holding every other machine up.
constexpr std::chrono::milliseconds kIdleInTransaction{60000};

// Only reached after libpq() succeeded: every connection was made through it.
const LibPQ& pq() {
    return *libpq();
}

struct ResultClear {
    void operator()(PGresult* result) const noexcept { pq().PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

struct ConnectionFinish {
    void operator()(PGconn* connection) const noexcept { pq().PQfinish(connection); }
};
using Session = std::unique_ptr<PGconn, ConnectionFinish>;

// libpq's message (several lines, indented) as one line, single-spaced.
std::string oneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        const bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (space && (line.empty() || line.back() == ' ')) continue;
        line += space ? ' ' : c;
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '.')) line.pop_back();
    return line;
}

std::string secondsText(std::chrono::milliseconds bound) {
    return std::to_string((bound.count() + 999) / 1000) + " s";
}

ErrorKind kindOfState(const std::string& state) {
    // lock_not_available, deadlock_detected, query_canceled (a statement timeout)
    if (state == "55P03" || state == "40P01" || state == "57014") return ErrorKind::locked;
    // The first two characters of an SQLSTATE are its class, and rfind from position 0 matches
    // only there: 53100 and 53300 both give `full`.
    if (state.rfind("53", 0) == 0) return ErrorKind::full;  // disk_full, out_of_memory, too many connections
    if (state.rfind("28", 0) == 0 || state == "42501") return ErrorKind::unopenable;  // login, privileges
    return ErrorKind::failed;
}

std::string numberText(double value) {
    // 17 significant digits bring a double back unchanged; 0.1 becomes 0.10000000000000001. The
    // longest such text has 24 characters, so 32 bytes are enough.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

enum class Waited { ready, timedOut, broken };

// Until `socket` can be read (or written) or `deadline` passes. A server that stops answering,
// even one whose process is stopped, can never hold a caller past the deadline.
Waited waitForSocket(int socket, short events, Clock::time_point deadline) {
    if (socket < 0) return Waited::broken;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return Waited::timedOut;
        pollfd watched{socket, events, 0};
        const int ready =
            ::poll(&watched, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
        if (ready > 0) return Waited::ready;
        if (ready < 0 && errno != EINTR) return Waited::broken;
    }
}

class PostgreSQLConnection final : public Connection {
public:
    PostgreSQLConnection(Session session, ConnectionSecrets secrets, std::string url,
                         std::chrono::milliseconds answerBound)
        : session_(std::move(session)),
          secrets_(std::move(secrets)),
          url_(std::move(url)),
          answerBound_(answerBound) {}

    const SqlDialect& dialect() const override { return postgreSQLDialect(); }

    Expected<void, Error> beginWrite() override { return execute("BEGIN"); }

    Expected<std::vector<Row>, Error> query(std::string_view sql,
                                            std::span<const Value> parameters) override {
        if (!session_) return unexpected(lost_);
        if (auto refused = refuseNulText(parameters)) return unexpected(*refused);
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
        PGconn* connection = session_.get();
        const std::string statement(sql);
        const auto deadline = Clock::now() + answerBound_;
        if (pq().PQsendQueryParams(connection, statement.c_str(), static_cast<int>(values.size()), nullptr,
                                   values.data(), nullptr, nullptr, 0) == 0) {
            return unexpected(failure(nullptr));
        }
        // Non-blocking: a statement bigger than the socket's buffer goes out as the server reads it.
        for (int flushed = pq().PQflush(connection); flushed != 0; flushed = pq().PQflush(connection)) {
            if (flushed < 0) return unexpected(failure(nullptr));
            const Waited waited = waitForSocket(pq().PQsocket(connection), POLLIN | POLLOUT, deadline);
            if (waited == Waited::timedOut) return unexpected(silent(statement));
            if (waited == Waited::broken || pq().PQconsumeInput(connection) == 0)
                return unexpected(failure(nullptr));
        }
        // Every result up to the end, so the next statement starts clean; the first error wins.
        Result result;
        for (;;) {
            while (pq().PQisBusy(connection) != 0) {
                const Waited waited = waitForSocket(pq().PQsocket(connection), POLLIN, deadline);
                if (waited == Waited::timedOut) return unexpected(silent(statement));
                if (waited == Waited::broken || pq().PQconsumeInput(connection) == 0)
                    return unexpected(failure(nullptr));
            }
            Result next(pq().PQgetResult(connection));
            if (!next) break;
            if (!result || succeeded(result.get())) result = std::move(next);
        }
        if (!result || !succeeded(result.get())) return unexpected(failure(result.get()));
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
    static bool succeeded(const PGresult* result) {
        const ExecStatusType status = pq().PQresultStatus(result);
        return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
    }

    std::string clean(const char* text) const {
        return oneLine(withoutSecrets(text ? text : "", secrets_, url_));
    }

    // Closes the session: whatever it was doing is the server's to roll back, and every later
    // statement fails at once with `error` instead of waiting again.
    Error closed(Error error) {
        session_.reset();
        lost_ = error;
        return error;
    }

    Error silent(const std::string& statement) {
        // A commit sent and never answered may still take: only the server knows, once it answers.
        const bool commit = statement == "COMMIT";
        return closed(Error{
            ErrorKind::disconnected,
            std::string("the server did not answer ") + (commit ? "the commit " : "") + "for " +
                secondsText(answerBound_) + "; the connection is closed" +
                (commit ? ", and whether the commit took is known once the server answers again" : "")});
    }

    Error failure(const PGresult* result) {
        if (pq().PQstatus(session_.get()) == CONNECTION_BAD) {
            return closed(Error{ErrorKind::disconnected, clean(pq().PQerrorMessage(session_.get()))});
        }
        const char* state = result ? pq().PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const char* primary = result ? pq().PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        return Error{kindOfState(state ? state : ""),
                     clean(primary ? primary : pq().PQerrorMessage(session_.get()))};
    }

    Session session_;
    ConnectionSecrets secrets_;
    std::string url_;
    std::chrono::milliseconds answerBound_;
    Error lost_;
};

// Without a processor of its own, libpq prints notices to stderr.
void ignoreNotice(void*, const char*) {}

// The URL's own connect_timeout, when it gives one; else `fallback`.
std::chrono::milliseconds connectBound(const std::string& url, std::chrono::milliseconds fallback) {
    const auto& fn = pq();
    char* error = nullptr;
    PQconninfoOption* options = fn.PQconninfoParse(url.c_str(), &error);
    if (error) fn.PQfreemem(error);
    std::chrono::milliseconds bound = fallback;
    for (const PQconninfoOption* option = options; option && option->keyword; ++option) {
        if (option->val && std::string_view(option->keyword) == "connect_timeout") {
            const long seconds = std::strtol(option->val, nullptr, 10);
            if (seconds > 0) bound = std::chrono::seconds(std::max(seconds, 2L));  // libpq's own floor
        }
    }
    if (options) fn.PQconninfoFree(options);
    return bound;
}

}  // namespace

Expected<std::unique_ptr<Connection>, Error> openPostgreSQL(const std::string& url,
                                                            std::chrono::milliseconds lockTimeout) {
    if (!libpq()) return unexpected(Error{ErrorKind::unopenable, libpq().error()});
    auto secrets = connectionSecrets(url);
    if (!secrets.readable) {
        return unexpected(
            Error{ErrorKind::unopenable,
                  secrets.problem.empty()
                      ? std::string("its URL cannot be read; write any '@', ':', '/', '?', '#' or '%' of the "
                                    "password percent-encoded (%40, %3A, %2F, %3F, %23, %25)")
                      : "its URL cannot be read: " + oneLine(secrets.problem)});
    }
    if (secrets.misread) {
        return unexpected(Error{ErrorKind::unopenable,
                                "its URL's user part would be read as a host: write any '@', ':' or '/' of "
                                "the password percent-encoded (%40, %3A, %2F)"});
    }
    const auto answerBound = lockTimeout + kAnswerGrace;
    const std::string keepaliveIdle = std::to_string((answerBound.count() + 999) / 1000);
    const std::string keepaliveInterval =
        std::to_string(std::max<std::int64_t>(1, (answerBound.count() + 2999) / 3000));
    const std::string userTimeout = std::to_string(answerBound.count());
    // Later keywords win, and the URL (expanded from "dbname") comes last: what it says holds.
    // The keepalives and the TCP user timeout only count for a server over the network.
    const char* keywords[] = {"application_name",
                              "client_encoding",
                              "keepalives",
                              "keepalives_idle",
                              "keepalives_interval",
                              "keepalives_count",
                              "tcp_user_timeout",
                              "dbname",
                              nullptr};
    const char* values[] = {
        "tallyforge",        "UTF8",      "1",    keepaliveIdle.c_str(), keepaliveInterval.c_str(), "3",
        userTimeout.c_str(), url.c_str(), nullptr};
    Session session(pq().PQconnectStartParams(keywords, values, 1));
    if (!session) return unexpected(Error{ErrorKind::unopenable, "out of memory"});
    const auto clean = [&](const char* text) {
        return oneLine(withoutSecrets(text ? text : "", secrets, url));
    };
    // Step by step rather than PQconnectdbParams, so that a server that accepts and then says
    // nothing (a stopped one) is given up on at the bound, whatever the URL's connect_timeout.
    const auto bound = connectBound(url, answerBound);
    const auto deadline = Clock::now() + bound;
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (pq().PQstatus(session.get()) != CONNECTION_BAD && polling != PGRES_POLLING_OK &&
           polling != PGRES_POLLING_FAILED) {
        const short events = polling == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        const Waited waited = waitForSocket(pq().PQsocket(session.get()), events, deadline);
        if (waited == Waited::timedOut) {
            return unexpected(
                Error{ErrorKind::unopenable, "the server did not answer within " + secondsText(bound)});
        }
        if (waited == Waited::broken) break;  // PQstatus says why
        polling = pq().PQconnectPoll(session.get());
    }
    if (pq().PQstatus(session.get()) != CONNECTION_OK) {
        return unexpected(Error{ErrorKind::unopenable, clean(pq().PQerrorMessage(session.get()))});
    }
    pq().PQsetNoticeProcessor(session.get(), ignoreNotice, nullptr);
    if (pq().PQsetnonblocking(session.get(), 1) != 0) {
        return unexpected(Error{ErrorKind::unopenable, clean(pq().PQerrorMessage(session.get()))});
    }
    auto connection =
        std::make_unique<PostgreSQLConnection>(std::move(session), std::move(secrets), url, answerBound);
    // A lock is waited for as long as SQLite waits for its own; no statement runs longer, and
    // a transaction left idle (its client stopped or gone) is ended by the server.
    const auto milliseconds = [](std::chrono::milliseconds value) {
        return std::to_string(value.count()) + "ms";
    };
    const Value timeouts[] = {milliseconds(lockTimeout), milliseconds(lockTimeout),
                              milliseconds(std::max(kIdleInTransaction, 2 * answerBound))};
    if (auto set = connection->execute("SELECT set_config('lock_timeout', $1, false), "
                                       "set_config('statement_timeout', $2, false), "
                                       "set_config('idle_in_transaction_session_timeout', $3, false)",
                                       timeouts);
        !set) {
        return unexpected(set.error());
    }
    return std::unique_ptr<Connection>(std::move(connection));
}

}  // namespace tallyforge::history
