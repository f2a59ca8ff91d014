// The keywords and values a connection is made with, every one of them given by the program, and the
// isolation of libpq from the user's environment. Nothing outside platform/pg sees it.
#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace korvat::pg {

// libpq's keyword/value arrays over values this object owns; both end with a null.
class ConnectParams {
public:
    void set(const char *key, QByteArray value);
    const char *const *keys() const { return m_keyPointers.data(); }
    const char *const *values() const { return m_valuePointers.data(); }
    // The value of key, or null.
    const QByteArray *find(const char *key) const;
    // Makes keys() and values() point at what set() was given.
    void seal();

private:
    std::vector<std::pair<const char *, QByteArray>> m_items;
    std::vector<const char *> m_keyPointers;
    std::vector<const char *> m_valuePointers;
};

// The application_name every connection gives (Connection::setApplicationName).
QString &applicationNameSetting();

// Whether host is an IPv4 or IPv6 address rather than a name.
bool isIpLiteral(const QString &host);

// Takes every environment variable that libpq would read (PGHOST, PGDATESTYLE, PGSERVICE,
// PGSSLMINPROTOCOLVERSION, ...) out of this process's environment: a connection is what the program
// says, whatever the user's environment holds. Korvat reads no environment variable itself.
void isolateFromEnvironment();

} // namespace korvat::pg
