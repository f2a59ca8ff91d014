// A TCP proxy on 127.0.0.1 in front of a server, for the network's faults: a delay on every byte, a
// link that stops carrying anything, a link that breaks. The tests and the benchmark put it between
// the program and the sandbox server. Plain sockets and one thread of its own: it builds for Linux and
// for Windows (Winsock) alike.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace korvat::test {

class FaultProxy {
public:
    // Listens on 127.0.0.1 on a free port; every connection accepted there is carried to
    // targetHost:targetPort. Raises std::runtime_error when it cannot listen.
    FaultProxy(const QString &targetHost, int targetPort);
    // Closes every connection and the listener and ends the thread.
    ~FaultProxy();
    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    // Where the clients connect.
    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }

    enum class Mode {
        // Bytes go both ways, each after the one-way delay.
        Pass,
        // Nothing goes either way and every socket stays open (no FIN, no RST): a router that drops
        // the traffic. New connections are accepted and carry nothing. What a side sent meanwhile
        // waits, as TCP's retransmission would keep it, and goes on once the mode is Pass again.
        Stall,
        // Every open connection is reset (RST to both sides), and so is every new one, until the mode
        // changes.
        Cut,
    };
    // Returns once the proxy's thread works in the new mode.
    void setMode(Mode mode);
    // Resets the connections open now and leaves the mode as it is: a link that breaks and is back at
    // once, so that the next connection gets through.
    void cutOpenConnections();
    // The one-way delay in Pass mode, in milliseconds, for the bytes read from now on: each chunk is
    // held for it and released in order, so the delay adds latency without limiting throughput.
    void setDelay(int oneWayMs) { m_delayMs = oneWayMs; }
    // Client connections accepted so far, whatever the mode.
    int connectionsAccepted() const { return m_accepted; }

private:
    struct Impl;
    void run();

    Impl *m_impl;
    int m_port = 0;
    std::atomic<int> m_delayMs{0};
    std::atomic<int> m_accepted{0};
    std::atomic<bool> m_stop{false};

    // A mode change, handed to the thread and acknowledged by it.
    std::mutex m_mutex;
    std::condition_variable m_applied;
    Mode m_mode = Mode::Pass;
    bool m_cutOpen = false;
    unsigned m_requested = 0;
    unsigned m_done = 0;

    std::thread m_thread;
};

} // namespace korvat::test
