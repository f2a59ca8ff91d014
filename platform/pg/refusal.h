// The server's refusals as libpq hands them over, taken into the program's ServerReport: the fields
// of a failed result, or the text of a connection that could not be made.
#pragma once

#include "platform/error/refusal.h"

struct pg_conn;
struct pg_result;

namespace korvat::pg {

// The refusal a failed result (or a notice) carries; where there is no result, or libpq made it
// without the server's fields (the connection broke), the connection's message is its text.
ServerReport reportOf(const pg_result *result, const pg_conn *conn);

// A connection that could not be made. libpq reports each attempt (with TLS, then without; each
// address of a name) in a line of its own; a line repeated word for word is kept once.
ServerReport reportOfConnectFailure(const pg_conn *conn);

} // namespace korvat::pg
