// The scanner of :name parameters in an SQL text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace korvat::pg {

// The SQL text rewritten to $1..$n, and the parameter name of each position, in order of first use.
struct ScannedSql {
    QByteArray text;
    QStringList names;
};

// Skips string literals, quoted identifiers, comments, dollar-quoted bodies and :: casts.
ScannedSql scanParameters(const QString &sql);

} // namespace korvat::pg
