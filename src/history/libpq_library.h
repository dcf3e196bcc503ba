#pragma once

// libpq, opened on first use rather than linked: it brings libssl and libcrypto with it, and a
// process that keeps its runs in SQLite (the desktop window above all) should map neither.

#include <libpq-fe.h>

#include <string>

#include "platform/expected.h"

namespace tallyforge::history {

// clang-format off
#define TF_LIBPQ_FUNCTIONS(X)                                                                    \
    X(PQconnectStartParams) X(PQconnectPoll) X(PQstatus) X(PQerrorMessage) X(PQfinish)           \
    X(PQsocket) X(PQsetnonblocking) X(PQflush) X(PQconsumeInput) X(PQisBusy) X(PQgetResult)      \
    X(PQsendQueryParams) X(PQsetNoticeProcessor) X(PQresultStatus) X(PQresultErrorField)         \
    X(PQntuples) X(PQnfields) X(PQgetisnull) X(PQgetvalue) X(PQgetlength) X(PQclear)             \
    X(PQconninfoParse) X(PQconninfoFree) X(PQfreemem)
// clang-format on

struct LibPQ {
#define TF_DECLARE(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses): a name
    TF_LIBPQ_FUNCTIONS(TF_DECLARE)
#undef TF_DECLARE
};

// Opened once per process and never closed; safe from any thread. Why not, when it cannot be.
const Expected<LibPQ, std::string>& libpq();

}  // namespace tallyforge::history
