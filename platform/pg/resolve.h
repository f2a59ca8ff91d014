// A server's name turned into its addresses without freezing the program: the system's resolver runs
// on a thread of its own while the connection waits as it waits for a server (wait window, Cancel,
// the connect time-out). Nothing outside platform/pg sees it.
#pragma once

#include "platform/pg/serverwait.h"

#include <QByteArray>
#include <QString>

namespace korvat::pg {

struct Resolution {
    QByteArray addresses;   // numeric addresses, comma-separated as libpq's hostaddr takes a list
    int count = 0;          // how many
    QString error;          // the resolver's reason when there is none
};

// Resolves host for port within limitMs. A wait the clerk cancels or that runs out leaves the lookup
// to end by itself on its thread, which then frees what it used.
ServerWait::Outcome resolveHost(const QString &host, int port, ServerWait &wait, qint64 limitMs, Resolution &out);

} // namespace korvat::pg
