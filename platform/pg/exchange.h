// One statement sent to the server and its result collected, without blocking, under the session
// settings the program's values depend on. Nothing outside platform/pg sees it.
#pragma once

#include "platform/pg/connection.h"
#include "platform/pg/serverwait.h"

namespace korvat::pg {

// What every statement runs under, whatever the server, the database, the role or a connection
// pooler in front of them set for the session.
struct SessionSettings {
    int lockTimeoutMs = 0;    // 0: the server's own
};

// The settings as one statement that sets each of them for the current transaction only
// (set_config(..., true)), so that nothing outlives the transaction on a server connection that a
// pooler hands to another client.
QByteArray sessionSettingsStatement(const SessionSettings &settings);

// Sends the statements in one round trip and collects their results, one per statement in order;
// failure is the first that failed, or what libpq gave when the connection broke (then perhaps
// null). Outside a transaction the settings statement goes first, and all of them run in one
// implicit transaction (a pipeline closed by one Sync), so a failure leaves none of them done;
// inside one, the transaction's first statement has set them already. Cancelled or TimedOut when
// the clerk gave up waiting.
ServerWait::Outcome exchange(pg_conn *conn, const SessionSettings &settings, const std::vector<WireStatement> &statements,
                             std::vector<ResultHandle> &results, ResultHandle &failure);

} // namespace korvat::pg
