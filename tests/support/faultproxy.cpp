#include "support/faultproxy.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvat::test {

namespace {

using Clock = std::chrono::steady_clock;

#ifdef _WIN32
using Socket = SOCKET;
const Socket noSocket = INVALID_SOCKET;
using socklen_t = int;
const int sendFlags = 0;
const int shutWrite = SD_SEND;
int pollSockets(std::vector<pollfd> &fds, int ms) { return WSAPoll(fds.data(), ULONG(fds.size()), ms); }
void closeSocket(Socket s) { closesocket(s); }
bool wouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }
void setNonBlocking(Socket s)
{
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}
#else
using Socket = int;
const Socket noSocket = -1;
const int sendFlags = MSG_NOSIGNAL;
const int shutWrite = SHUT_WR;
int pollSockets(std::vector<pollfd> &fds, int ms) { return ::poll(fds.data(), nfds_t(fds.size()), ms); }
void closeSocket(Socket s) { ::close(s); }
bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
void setNonBlocking(Socket s) { fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK); }
#endif

// A close that sends RST instead of FIN.
void resetSocket(Socket s)
{
    linger abort{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&abort), sizeof abort);
    closeSocket(s);
}

// Every chunk goes out as it comes: Nagle's wait would add a delay of its own.
void prepare(Socket s)
{
    setNonBlocking(s);
    int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
}

// What one read brought, and when it may go on.
struct Chunk {
    Clock::time_point due;
    std::string bytes;
    size_t sent = 0;
};

// One direction of a connection.
struct Flow {
    std::deque<Chunk> chunks;
    size_t held = 0;        // bytes in chunks, for the limit on reading
    bool ended = false;     // the source sent its FIN
    bool shut = false;      // and it was passed on
};

// A client's connection and the proxy's own to the server.
struct Link {
    Socket client = noSocket;
    Socket server = noSocket;
    Flow up;                // client to server
    Flow down;              // server to client
    bool broken = false;
    int clientAt = -1;      // their entries in this round's poll set, -1 for none
    int serverAt = -1;
};

// Beyond this much held in one direction the proxy stops reading that side: TCP's window then slows
// the sender, as a slow link would.
const size_t holdLimit = 4 << 20;
// The thread looks at a mode change and at its end at least this often.
const int maxWaitMs = 10;

} // namespace

struct FaultProxy::Impl {
#ifdef _WIN32
    bool winsock = false;
#endif
    Socket listener = noSocket;
    sockaddr_storage target{};
    socklen_t targetLength = 0;
    std::list<Link> links;

    Socket connectTarget() const
    {
        const Socket s = ::socket(target.ss_family, SOCK_STREAM, 0);
        if (s == noSocket)
            return s;
        if (::connect(s, reinterpret_cast<const sockaddr *>(&target), targetLength) != 0) {
            closeSocket(s);
            return noSocket;
        }
        return s;
    }

    static void resetLink(Link &link)
    {
        resetSocket(link.client);
        resetSocket(link.server);
    }

    // Reads one chunk from `from` into the flow, due after the delay.
    static void receive(Socket from, Flow &flow, Link &link, int delayMs)
    {
        char buffer[64 * 1024];
        const auto n = ::recv(from, buffer, sizeof buffer, 0);
        if (n > 0) {
            flow.chunks.push_back({Clock::now() + std::chrono::milliseconds(delayMs), std::string(buffer, size_t(n))});
            flow.held += size_t(n);
        } else if (n == 0) {
            flow.ended = true;
        } else if (!wouldBlock()) {
            link.broken = true;
        }
    }

    // Writes every chunk that is due to `to`, as far as `to` takes it, then passes the FIN on.
    static void release(Flow &flow, Socket to, Link &link, Clock::time_point now)
    {
        while (!flow.chunks.empty() && flow.chunks.front().due <= now) {
            Chunk &chunk = flow.chunks.front();
            const auto n = ::send(to, chunk.bytes.data() + chunk.sent, int(chunk.bytes.size() - chunk.sent), sendFlags);
            if (n < 0) {
                if (!wouldBlock())
                    link.broken = true;
                return;
            }
            chunk.sent += size_t(n);
            if (chunk.sent < chunk.bytes.size())
                return;
            flow.held -= chunk.bytes.size();
            flow.chunks.pop_front();
        }
        if (flow.ended && flow.chunks.empty() && !flow.shut) {
            ::shutdown(to, shutWrite);
            flow.shut = true;
        }
    }

    static bool dueNow(const Flow &flow, Clock::time_point now)
    {
        return !flow.chunks.empty() && flow.chunks.front().due <= now;
    }
};

FaultProxy::FaultProxy(const QString &targetHost, int targetPort) : m_impl(new Impl)
{
#ifdef _WIN32
    WSADATA data;
    m_impl->winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
#endif
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray host = targetHost.toUtf8(), port = QByteArray::number(targetPort);
    if (getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0 || !found) {
        delete m_impl;
        throw std::runtime_error("fault proxy: cannot resolve " + host.toStdString());
    }
    std::memcpy(&m_impl->target, found->ai_addr, found->ai_addrlen);
    m_impl->targetLength = socklen_t(found->ai_addrlen);
    freeaddrinfo(found);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    Socket &listener = m_impl->listener;
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener == noSocket || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 64) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (listener != noSocket)
            closeSocket(listener);
        delete m_impl;
        throw std::runtime_error("fault proxy: cannot listen on 127.0.0.1");
    }
    setNonBlocking(listener);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

FaultProxy::~FaultProxy()
{
    m_stop = true;
    m_thread.join();
    for (Link &link : m_impl->links) {
        closeSocket(link.client);
        closeSocket(link.server);
    }
    closeSocket(m_impl->listener);
#ifdef _WIN32
    if (m_impl->winsock)
        WSACleanup();
#endif
    delete m_impl;
}

void FaultProxy::setMode(Mode mode)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_mode = mode;
    const unsigned ticket = ++m_requested;
    // The thread takes it up within maxWaitMs; the bound only keeps a wedged thread from hanging a test.
    m_applied.wait_for(lock, std::chrono::seconds(10), [&] { return m_done >= ticket; });
}

void FaultProxy::cutOpenConnections()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cutOpen = true;
    const unsigned ticket = ++m_requested;
    m_applied.wait_for(lock, std::chrono::seconds(10), [&] { return m_done >= ticket; });
}

void FaultProxy::run()
{
    Impl &d = *m_impl;
    Mode mode = Mode::Pass;
    std::vector<pollfd> fds;
    while (!m_stop) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_done != m_requested) {
                mode = m_mode;
                if (mode == Mode::Cut || m_cutOpen) {
                    for (Link &link : d.links)
                        Impl::resetLink(link);
                    d.links.clear();
                }
                m_cutOpen = false;
                m_done = m_requested;
                m_applied.notify_all();
            }
        }

        // What to wait for: new clients always; in Pass mode the sides that have room to read into
        // and the ones that have due bytes waiting to be written, or else the next chunk's time. A
        // side with nothing to wait for stays out of the set: a peer's FIN would otherwise report it
        // ready on every round.
        Clock::time_point now = Clock::now();
        int waitMs = maxWaitMs;
        fds.assign(1, pollfd{d.listener, POLLIN, 0});
        const auto watch = [&fds, now](Socket s, const Flow &in, const Flow &out) {
            const short events = short((!in.ended && in.held < holdLimit ? POLLIN : 0) | (Impl::dueNow(out, now) ? POLLOUT : 0));
            if (events == 0)
                return -1;
            fds.push_back(pollfd{s, events, 0});
            return int(fds.size()) - 1;
        };
        if (mode == Mode::Pass) {
            for (Link &link : d.links) {
                link.clientAt = watch(link.client, link.up, link.down);
                link.serverAt = watch(link.server, link.down, link.up);
                for (const Flow *flow : {&link.up, &link.down})
                    if (!flow->chunks.empty() && flow->chunks.front().due > now) {
                        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(flow->chunks.front().due - now).count();
                        waitMs = std::min(waitMs, int(ms));
                    }
            }
        }
        if (pollSockets(fds, waitMs) < 0)
            continue;

        if (fds[0].revents != 0) {
            for (;;) {
                const Socket client = ::accept(d.listener, nullptr, nullptr);
                if (client == noSocket)
                    break;
                ++m_accepted;
                if (mode == Mode::Cut) {
                    resetSocket(client);
                    continue;
                }
                const Socket server = d.connectTarget();
                if (server == noSocket) {
                    resetSocket(client);
                    continue;
                }
                prepare(client);
                prepare(server);
                Link link;
                link.client = client;
                link.server = server;
                d.links.push_back(std::move(link));
            }
        }
        if (mode != Mode::Pass)
            continue;

        // A side that reports its end or an error is read too: the read tells which.
        const int delayMs = m_delayMs;
        const auto readable = [&fds](int at) {
            return at >= 0 && (fds[size_t(at)].events & POLLIN) && (fds[size_t(at)].revents & (POLLIN | POLLHUP | POLLERR));
        };
        for (Link &link : d.links) {
            if (readable(link.clientAt))
                Impl::receive(link.client, link.up, link, delayMs);
            if (readable(link.serverAt))
                Impl::receive(link.server, link.down, link, delayMs);
        }
        now = Clock::now();
        for (auto it = d.links.begin(); it != d.links.end();) {
            Link &link = *it;
            if (!link.broken)
                Impl::release(link.up, link.server, link, now);
            if (!link.broken)
                Impl::release(link.down, link.client, link, now);
            if (link.broken) {
                // One side reset or failed: the other learns it the same way.
                Impl::resetLink(link);
                it = d.links.erase(it);
            } else if (link.up.shut && link.down.shut) {
                closeSocket(link.client);
                closeSocket(link.server);
                it = d.links.erase(it);
            } else {
                ++it;
            }
        }
    }
}

} // namespace korvat::test
