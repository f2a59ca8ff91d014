#include "platform/pg/connectparams.h"

#include "platform/pg/connection.h"
#include "platform/pg/trust.h"

#include <QRegularExpression>
#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <libpq-fe.h>

namespace korvat::pg {

QString &applicationNameSetting()
{
    static QString name;
    return name;
}

void ConnectParams::set(const char *key, QByteArray value)
{
    for (auto &item : m_items) {
        if (std::strcmp(item.first, key) == 0) {
            item.second = std::move(value);
            return;
        }
    }
    m_items.emplace_back(key, std::move(value));
}

const QByteArray *ConnectParams::find(const char *key) const
{
    for (const auto &item : m_items)
        if (std::strcmp(item.first, key) == 0)
            return &item.second;
    return nullptr;
}

void ConnectParams::seal()
{
    m_keyPointers.clear();
    m_valuePointers.clear();
    for (const auto &item : m_items) {
        m_keyPointers.push_back(item.first);
        m_valuePointers.push_back(item.second.constData());
    }
    m_keyPointers.push_back(nullptr);
    m_valuePointers.push_back(nullptr);
}

bool isIpLiteral(const QString &host)
{
    static const QRegularExpression ipv4(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    if (const auto m = ipv4.match(host); m.hasMatch()) {
        for (int i = 1; i <= 4; ++i)
            if (m.captured(i).toInt() > 255)
                return false;
        return true;
    }
    return host.contains(QLatin1Char(':')) && ipv6.match(host).hasMatch();
}

bool isNetworkHost(const QString &host)
{
    if (host.isEmpty() || host.startsWith(QLatin1Char('@')))
        return false;
    return std::none_of(host.cbegin(), host.cend(), [](QChar ch) {
        return ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch == QLatin1Char(',') || ch.isSpace()
               || ch.unicode() < 0x20 || ch.category() == QChar::Other_Control || ch.category() == QChar::Other_Format;
    });
}

// Every option libpq would otherwise take from the environment, a service file or a file of the
// user's is given here. No session setting travels in the startup packet: a connection pooler refuses
// `options` and most settings, and the statements set what they depend on themselves.
ConnectParams Connection::connectParams() const
{
    ConnectParams p;
    const QByteArray host = m_server.toUtf8();
    p.set("host", host);
    // hostaddr is given too where the server is an address, so that nothing redirects it.
    if (isIpLiteral(m_server))
        p.set("hostaddr", host);
    p.set("port", QByteArray::number(m_port));
    p.set("dbname", m_database.toUtf8());
    p.set("user", m_user.toUtf8());
    p.set("password", m_password.toUtf8());
    p.set("passfile", noFile);
    p.set("connect_timeout", QByteArray::number(m_connectTimeout));
    p.set("client_encoding", "UTF8");
    p.set("application_name", applicationNameSetting().toUtf8());
    p.set("fallback_application_name", "Korvat");
    p.set("sslmode", sslModeName(sslMode()).toUtf8());
    p.set("sslcert", noFile);
    p.set("sslkey", noFile);
    p.set("sslrootcert", rootCertificateFile(m_rootCertificates));
    p.set("sslcrl", noFile);
    p.set("sslcrldir", noFile);
    p.set("sslsni", "1");
    p.set("gssencmode", "disable");
    p.set("target_session_attrs", "any");
    // A dead network is noticed within about the dead-link time, not the system's two hours: with the
    // minute it is unless set, the first probe after 20 idle seconds, then every 10 seconds, 4
    // unanswered ones end the connection; unacknowledged data likewise after 60 seconds.
    const int deadLink = std::max(m_deadLinkTime, 3);
    p.set("keepalives", "1");
    p.set("keepalives_idle", QByteArray::number(deadLink / 3));
    p.set("keepalives_interval", QByteArray::number(std::max(deadLink / 6, 1)));
    p.set("keepalives_count", "4");
    p.set("tcp_user_timeout", QByteArray::number(deadLink * 1000));
    p.set("channel_binding", "prefer");
    p.set("requirepeer", "");
    return p;
}

void isolateFromEnvironment()
{
    // Each connection option's variable, as this libpq knows them, and the ones it reads outside
    // its options: the session settings it sends at startup and the folders of its files. Taken out
    // at every connect, since anything in the process may have set one since the last.
    static const QList<QByteArray> names = [] {
        QList<QByteArray> list{"PGDATESTYLE", "PGTZ", "PGGEQO", "PGSYSCONFDIR", "PGSERVICEFILE",
                               "PGLOCALEDIR", "PGREALM", "PGKRBSRVNAME", "PGGSSLIB"};
        if (PQconninfoOption *options = PQconndefaults()) {
            for (const PQconninfoOption *o = options; o->keyword; ++o)
                if (o->envvar && *o->envvar && !list.contains(QByteArray(o->envvar)))
                    list.append(o->envvar);
            PQconninfoFree(options);
        }
        return list;
    }();
    for (const QByteArray &name : names)
        if (qEnvironmentVariableIsSet(name.constData()))
            qunsetenv(name.constData());
}

} // namespace korvat::pg
