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

// Sends sql and collects its result: the last one, or the first that failed; null when the
// connection broke. Outside a transaction the settings statement goes first in the same round trip
// and the same implicit transaction (a pipeline closed by one Sync); inside one, the transaction's
// first statement has set them already. Cancelled or TimedOut when the clerk gave up waiting.
ServerWait::Outcome exchange(pg_conn *conn, const SessionSettings &settings, const QByteArray &sql,
                             const std::vector<WireParam> &params, ResultHandle &result);

} // namespace korvat::pg
