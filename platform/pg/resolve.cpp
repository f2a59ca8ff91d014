/*
 * Looks up a host name's numeric addresses on a detached thread, so that the connection waiting
 * for them can give up through its ServerWait. The thread writes its result under the Lookup's
 * mutex and sets done last. resolveHost reads the result under the same mutex, and only once the
 * wait reports Ready. At most eight distinct addresses are kept, joined by commas.
 */
#include "platform/pg/resolve.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

namespace korvat::pg {
namespace {

// Shared by the waiting connection and the lookup's thread; whichever lets go last frees it.
struct Lookup {
    std::string host;
    std::string port;
    std::mutex mutex;
    QByteArray addresses;
    int count = 0;
    QString error;
    std::atomic<bool> done{false};
};

// libpq tries each address in turn, as it would for the addresses it had looked up itself; a few
// are plenty.
constexpr int maxAddresses = 8;

void run(const std::shared_ptr<Lookup> &lookup)
{
#ifdef Q_OS_WIN
    // The static initializer runs WSAStartup once per process, before the first getaddrinfo.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    Q_UNUSED(started);
#endif
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Only address families configured on this host are returned.
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo *found = nullptr;
    const int rc = getaddrinfo(lookup->host.c_str(), lookup->port.c_str(), &hints, &found);
    QByteArray addresses;
    int count = 0;
    QString error;
    if (rc != 0) {
#ifdef Q_OS_WIN
        error = QString::fromWCharArray(gai_strerrorW(rc));
#else
        error = QString::fromLocal8Bit(gai_strerror(rc));
#endif
    } else {
        for (const addrinfo *a = found; a && count < maxAddresses; a = a->ai_next) {
            char text[NI_MAXHOST];
            // NI_NUMERICHOST gives the address as text without a reverse lookup; an address that
            // cannot be written this way is skipped.
            if (getnameinfo(a->ai_addr, socklen_t(a->ai_addrlen), text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
                continue;
            const QByteArray address(text);
            if (("," + addresses + ",").contains("," + address + ","))
                continue;
            addresses += (count++ ? "," : "") + address;
        }
        freeaddrinfo(found);
        // A lookup that succeeds but yields no usable address is still reported as an error.
        if (count == 0)
            error = QStringLiteral("no address");
    }
    std::lock_guard lock(lookup->mutex);
    lookup->addresses = addresses;
    lookup->count = count;
    lookup->error = error;
    lookup->done = true;
}

} // namespace

ServerWait::Outcome resolveHost(const QString &host, int port, ServerWait &wait, qint64 limitMs, Resolution &out)
{
    auto lookup = std::make_shared<Lookup>();
    lookup->host = host.toStdString();
    lookup->port = std::to_string(port);
    // The thread holds its own shared_ptr, so the Lookup stays alive after resolveHost returns
    // early; a late result is written there and then discarded.
    std::thread([lookup] { run(lookup); }).detach();
    const ServerWait::Outcome outcome = wait.until([&] { return lookup->done.load(); }, limitMs);
    // On a timeout or cancel, out is left untouched.
    if (outcome != ServerWait::Outcome::Ready)
        return outcome;
    std::lock_guard lock(lookup->mutex);
    out.addresses = lookup->addresses;
    out.count = lookup->count;
    out.error = lookup->error;
    return outcome;
}

} // namespace korvat::pg
