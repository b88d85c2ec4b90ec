#pragma once

#include <optional>
#include <string>

#include <libpq-fe.h>

namespace kelvora::platform {

// The libpq calls of this folder, for LibPq's members.
#define KELVORA_LIBPQ_CALLS(call)                                                                                  \
    call(PQbackendPID) call(PQclear) call(PQconndefaults) call(PQconnectPoll) call(PQconnectStartParams)           \
        call(PQconnectionNeedsPassword) call(PQconninfoFree) call(PQconninfoParse) call(PQconsumeInput) call(PQdb) \
            call(PQencryptPasswordConn) call(PQerrorMessage) call(PQescapeIdentifier) call(PQescapeLiteral)        \
                call(PQfinish) call(PQflush) call(PQfreemem) call(PQgetResult) call(PQgetisnull) call(PQgetvalue)  \
                    call(PQhost) call(PQisBusy) call(PQnfields) call(PQnotifies) call(PQntuples) call(PQport)      \
                        call(PQresultErrorField) call(PQresultStatus) call(PQsendQueryParams)                      \
                            call(PQsetErrorVerbosity) call(PQsetnonblocking) call(PQsocket) call(PQstatus)         \
                                call(PQuser)

// libpq, loaded at its first use rather than with the program: it brings
// OpenSSL, Kerberos and LDAP with GnuTLS, close to a megabyte of relocated
// data in every process, which a computer with no account never uses. Each
// member is the libpq function of the same name.
struct LibPq {
    // The argument names a member: it cannot be put in parentheses.
    // NOLINTNEXTLINE(bugprone-macro-parentheses)
#define KELVORA_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
    KELVORA_LIBPQ_CALLS(KELVORA_LIBPQ_MEMBER)
#undef KELVORA_LIBPQ_MEMBER

    // The library in file, bound at once; none, with why in error, when it
    // cannot be loaded or lacks a call.
    static std::optional<LibPq> load(const char* file, std::string& error);
};

// libpq.so.5, loaded once for the process; nullptr when it cannot be, with
// why in error.
const LibPq* libpq(std::string* error = nullptr);

}  // namespace kelvora::platform
