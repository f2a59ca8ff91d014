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

// Sends the statements and collects their results, one for each in order when every one succeeded;
// otherwise failure is the first that failed, or null when the connection broke. Outside a
// transaction the settings statement goes first; all of them go in one round trip and one implicit
// transaction (a pipeline closed by one Sync); inside a transaction its first statement has set the
// settings already. Cancelled or TimedOut when the clerk gave up waiting.
ServerWait::Outcome exchange(pg_conn *conn, const SessionSettings &settings, const std::vector<Statement> &statements,
                             std::vector<ResultHandle> &results, ResultHandle &failure);

} // namespace korvat::pg
