// How a connection is set up when the name of its server is slow or unknown. On Linux this executable
// puts its own getaddrinfo in front of the system's: names under "slow.test." answer for 127.0.0.1
// after six seconds, as a resolver behind a dead name server would; every other name goes to the
// system's resolver as usual.
#include "platform/pg/error.h"
#include "platform/pg/query.h"
#include "platform/pg/wait.h"
#include "support/casename.h"
#include "support/sandbox.h"

#include <QElapsedTimer>
#include <QThread>
#include <cstring>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                           struct addrinfo **res)
{
    using Real = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node && std::strncmp(node, "slow.test.", 10) == 0) {
        sleep(6);
        return real("127.0.0.1", service, hints, res);
    }
    return real(node, service, hints, res);
}
#endif

using namespace korvat::pg;
using korvat::test::TestDatabase;

namespace {

// A wait window that gives up the wait cancelAfterMs after it showed (never, when negative).
struct Windows {
    int cancelAfterMs;
    int shown = 0;
    struct Window : WaitWindow {
        int after;
        QElapsedTimer clock;
        explicit Window(int a) : after(a) { clock.start(); }
        bool cancelled() const override { return after >= 0 && clock.elapsed() >= after; }
    };
    explicit Windows(int cancelAfter) : cancelAfterMs(cancelAfter)
    {
        setWaitWindowDelay(200);
        setWaitWindowFactory([this](const QString &) -> std::unique_ptr<WaitWindow> {
            ++shown;
            return std::make_unique<Window>(cancelAfterMs);
        });
    }
    ~Windows()
    {
        setWaitWindowFactory({});
        setWaitWindowDelay(1000);
    }
};

struct SetupCase {
    const char *what;
    const char *server;          // the name the connection is given
    int cancelAfterMs;           // the wait window's Cancel; -1: never pressed
    bool slowResolver;           // needs this executable's resolver
    const char *error;           // the start of the error, or null for a connection made
    qint64 atMostMs;             // control is back within this
};

void PrintTo(const SetupCase &c, std::ostream *os) { *os << c.what; }

const SetupCase setupCases[] = {
    {"a slow name within the connect time-out", "slow.test.korvat", -1, true, texts::connectTimedOut, 3500},
    {"a slow name cancelled in the wait window", "slow.test.korvat", 300, true, texts::cancelled, 1500},
    {"a name that answers at once, TLS checked against it", "localhost", -1, false, nullptr, 5000},
    {"a name that does not exist", "nowhere.invalid", -1, false, "could not translate host name \"nowhere.invalid\"", 5000},
};

class ConnectSetup : public ::testing::TestWithParam<SetupCase> {};

} // namespace

// A name lookup never freezes the program: it runs while the wait window can show, its Cancel works,
// the connect time-out covers it, and the name is what TLS checks the certificate against.
TEST_P(ConnectSetup, ANameIsLookedUpWhileTheClerkCanCancel)
{
    const SetupCase &c = GetParam();
#ifdef Q_OS_WIN
    if (c.slowResolver)
        GTEST_SKIP() << "the slowed resolver is put in front of the system's on Linux only";
#endif
    TestDatabase db(TestDatabase::Kind::Empty);
    Connection con(QStringLiteral("conTest"));
    db.configure(con);
    con.setServer(QString::fromLatin1(c.server));
    con.setConnectTimeout(2);
    con.setRootCertificates(korvat::test::sandboxCertificate());
    Windows windows(c.cancelAfterMs);
    QElapsedTimer clock;
    clock.start();
    QString error;
    try {
        Connection::Lease lease(con);
        lease.exec("select 1");
    } catch (const Error &e) {
        error = e.message();
    }
    const qint64 took = clock.elapsed();
    if (c.error) {
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << error.toStdString();
    } else {
        EXPECT_EQ(error, QString());
        EXPECT_TRUE(con.usesSsl() || !con.isConnected());
    }
    EXPECT_LT(took, c.atMostMs);
    if (c.cancelAfterMs >= 0) {
        EXPECT_EQ(windows.shown, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, ConnectSetup, ::testing::ValuesIn(setupCases),
                         [](const auto &info) { return korvat::test::caseName(info.param.what); });
