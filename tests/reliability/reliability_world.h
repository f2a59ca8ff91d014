// What the reliability tests need beyond the window worlds: a sandbox server of the test's own that
// it may stop, a listener that never answers, the program's log lines captured, and the clerk's
// unprivileged hands for permission bits that root would ignore.
#pragma once

#include "data/u_dmCon.h"
#include "declarations/u_fEmcsDeclA47.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace reliability {

// Runs scripts/pg-sandbox with these arguments and waits for it (at most a minute); false and the
// script's output in output when it failed.
bool sandboxScript(const QStringList &arguments, QString *output = nullptr);

// A sandbox server started for one test, so that stopping it touches no other test of a parallel
// run. It takes the place of the shared TLS server for this process: every TestDatabase made after
// it lives on it. It is stopped and removed when the object goes.
class PrivateServer {
public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    // Whether it runs and the shared TLS server of this process is this one.
    bool ready() const { return m_ready; }
    const QString &failure() const { return m_failure; }
    QString dir() const { return m_dir.path(); }

    // Fast shutdown (every session ends) and a start on the same port.
    void halt();
    void resume();
    // An immediate stop, as a power cut would end it: no session ends cleanly, and the next start
    // recovers from the write-ahead log.
    void crash();
    // A smart shutdown begun: the sessions open go on, new connections are refused, and the server
    // stops when the last session ends. halt() ends it at once.
    void drain();
    // Runs each statement as the superuser on database postgres.
    void admin(const QStringList &statements);

private:
    QTemporaryDir m_dir;
    bool m_ready = false;
    QString m_failure;
};

// bash -c SCRIPT with ARGS as $0, $1, ..., started beside the test (on Windows as a Linux program
// through Wine).
class BackgroundShell {
public:
    BackgroundShell(const QString &script, const QStringList &arguments);
    ~BackgroundShell();
    BackgroundShell(const BackgroundShell &) = delete;
    BackgroundShell &operator=(const BackgroundShell &) = delete;

    bool started() const { return m_started; }
    bool waitForFinished(int ms);

private:
#ifdef _WIN32
    QTemporaryDir m_dir;
#else
    QProcess m_process;
#endif
    bool m_started = false;
};

// The test's own connection to a database outlives a restart of the server without knowing it: its
// first statement afterwards fails and tells libpq, and the next one connects anew.
void reconnectAfterRestart(korvat::test::TestDatabase &db);

// A row of a fault table: the fault, what the clerk is to see and the database and files to hold
// afterwards, and the row itself, run on the tables' private server.
struct Fault {
    const char *fault;
    const char *expected;
    void (*run)(PrivateServer &server);
};

inline void PrintTo(const Fault &f, std::ostream *os) { *os << f.fault; }

// The fault tables' fixture. One private server serves every table of the process, so that stopping it
// touches no test of a parallel run; each row leaves it running. It is removed when the process ends.
class FaultTable : public ::testing::TestWithParam<Fault> {
protected:
    void runRow();
};

// "the_fault_described_3": the row's case name.
std::string faultCaseName(const ::testing::TestParamInfo<Fault> &info);

// The declaration window on a company with one authorisation, chosen; the machine-wide folder is a
// temporary one, and the clerk answers the save dialog with the name it proposes (dialogs counts the
// dialogs opened).
struct DeclarationAtHand {
    DeclarationAtHand(korvat::test::TestDatabase &db, TdmCon &dmCon);
    // Presses "Generare XML"; returns once the written file has been read back.
    void generate();

    QTemporaryDir folder;
    TfEmcsDeclA47 window;
    int dialogs = 0;
};

// A TCP listener on 127.0.0.1 that hands each client to serve on a thread of its own; serve answers
// whether the connection stays open until the listener goes (or is closed at once). It listens two
// minutes at most, whatever the test does.
class LoopbackListener {
public:
#ifdef _WIN32
    using Socket = unsigned long long; // SOCKET
#else
    using Socket = int;
#endif
    explicit LoopbackListener(std::function<bool(Socket)> serve);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;

    int port() const { return m_port; }

private:
    Socket m_socket = Socket(-1);
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::vector<Socket> m_kept;
    std::thread m_thread;
};

// Accepts every connection and never sends a byte.
class SilentListener : public LoopbackListener {
public:
    SilentListener();
};

// Answers each client as a connection pooler answers a startup parameter it does not know: no TLS,
// then a FATAL error with SQLSTATE 08P01 and the words of PgBouncer ("unsupported startup parameter:
// application_name", for the client's first parameter other than user and database), and the
// connection closed.
class RefusingPooler : public LoopbackListener {
public:
    RefusingPooler();
};

// Every Qt log line written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    static QStringList &lines();
};

// The rows of a table as one text, to see that nothing changed it.
QString tableContent(korvat::test::TestDatabase &db, const QString &table);

} // namespace reliability
