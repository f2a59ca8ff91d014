// The fault proxy in front of the sandbox server, met by a libpq client as the program's connections
// meet it: TLS and SCRAM, then statements. Every wait here is bounded by a deadline of the test's own,
// so that a proxy that holds bytes it should carry fails a test instead of hanging it.
#include "support/faultproxy.h"
#include "support/sandbox.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>
#include <optional>

using korvat::test::FaultProxy;

namespace {

struct Finish {
    void operator()(pg_conn *conn) const { PQfinish(conn); }
};
using Conn = std::unique_ptr<pg_conn, Finish>;

// Starts a connection to the TLS sandbox through the proxy; PQconnectPoll carries it on.
Conn startThrough(const FaultProxy &proxy)
{
    const auto &s = korvat::test::sandbox(true);
    const QByteArray host = proxy.host().toUtf8(), port = QByteArray::number(proxy.port()),
                     user = s.user.toUtf8(), password = s.password.toUtf8();
    const char *keys[] = {"host", "port", "dbname", "user", "password", "sslmode", "gssencmode",
                          "connect_timeout", nullptr};
    const char *values[] = {host.constData(), port.constData(), "postgres", user.constData(), password.constData(),
                            "require", "disable", "10", nullptr};
    return Conn(PQconnectStartParams(keys, values, 0));
}

// Carries a started connection on for at most ms: true once it is made, false when it failed or is
// still under way.
bool finishConnecting(pg_conn *conn, int ms, bool *failed = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        switch (PQconnectPoll(conn)) {
        case PGRES_POLLING_OK:
            return true;
        case PGRES_POLLING_FAILED:
            if (failed)
                *failed = true;
            return false;
        default:
            QThread::msleep(2);
        }
    }
    return false;
}

Conn connectThrough(const FaultProxy &proxy)
{
    Conn conn = startThrough(proxy);
    EXPECT_TRUE(finishConnecting(conn.get(), 10'000)) << PQerrorMessage(conn.get());
    return conn;
}

// What became of a query sent with PQsendQuery within a wait.
struct Answer {
    enum Kind { Rows, Failed, Nothing } kind = Nothing;
    QString value;      // the first cell (when short), for Rows; the message, for Failed
    int length = 0;     // the first cell's length in bytes, for Rows
    qint64 ms = 0;      // how long until it came
};

Answer await(pg_conn *conn, int ms)
{
    QElapsedTimer clock;
    clock.start();
    Answer answer;
    while (clock.elapsed() < ms) {
        if (!PQconsumeInput(conn)) {
            answer.kind = Answer::Failed;
            answer.value = QString::fromUtf8(PQerrorMessage(conn));
            break;
        }
        if (!PQisBusy(conn)) {
            PGresult *result = PQgetResult(conn);
            if (PQresultStatus(result) == PGRES_TUPLES_OK) {
                answer.kind = Answer::Rows;
                answer.length = PQgetlength(result, 0, 0);
                if (answer.length < 1000)
                    answer.value = QString::fromUtf8(PQgetvalue(result, 0, 0));
            } else {
                answer.kind = Answer::Failed;
                answer.value = QString::fromUtf8(PQresultErrorMessage(result));
            }
            PQclear(result);
            while ((result = PQgetResult(conn)) != nullptr)
                PQclear(result);
            break;
        }
        QThread::msleep(2);
    }
    answer.ms = clock.elapsed();
    return answer;
}

// The time counts from before the query is sent: the proxy may take it, and start its delay, before
// a clock started after the send would.
Answer ask(pg_conn *conn, const char *sql, int ms = 10'000)
{
    QElapsedTimer clock;
    clock.start();
    if (!PQsendQuery(conn, sql))
        return {Answer::Failed, QString::fromUtf8(PQerrorMessage(conn))};
    Answer answer = await(conn, ms);
    answer.ms = clock.elapsed();
    return answer;
}

class FaultProxyTest : public ::testing::Test {
protected:
    const korvat::test::Sandbox &server = korvat::test::sandbox(true);
    FaultProxy proxy{server.host, server.port};
};

TEST_F(FaultProxyTest, PassCarriesEachConnectionToTheServer)
{
    const Conn first = connectThrough(proxy);
    const Conn second = connectThrough(proxy);
    for (pg_conn *conn : {first.get(), second.get()}) {
        const Answer answer = ask(conn, "select 'through ' || inet_server_port()");
        EXPECT_EQ(answer.kind, Answer::Rows) << answer.value.toStdString();
        EXPECT_EQ(answer.value, QStringLiteral("through %1").arg(server.port));
        EXPECT_EQ(PQsslInUse(conn), 1);
    }
    EXPECT_EQ(proxy.connectionsAccepted(), 2);
}

TEST_F(FaultProxyTest, StallHoldsAQueryWithTheConnectionOpenUntilACutEndsIt)
{
    const Conn conn = connectThrough(proxy);
    proxy.setMode(FaultProxy::Mode::Stall);
    const Answer held = ask(conn.get(), "select 42", 1000);
    EXPECT_EQ(held.kind, Answer::Nothing) << held.value.toStdString();
    EXPECT_EQ(PQstatus(conn.get()), CONNECTION_OK);

    proxy.setMode(FaultProxy::Mode::Cut);
    const Answer ended = await(conn.get(), 5000);
    EXPECT_EQ(ended.kind, Answer::Failed);
    EXPECT_LT(ended.ms, 2000);
}

TEST_F(FaultProxyTest, AStallThatEndsLetsTheHeldQueryFinish)
{
    const Conn conn = connectThrough(proxy);
    proxy.setMode(FaultProxy::Mode::Stall);
    EXPECT_EQ(ask(conn.get(), "select 42", 300).kind, Answer::Nothing);
    proxy.setMode(FaultProxy::Mode::Pass);
    const Answer answer = await(conn.get(), 5000);
    EXPECT_EQ(answer.kind, Answer::Rows) << answer.value.toStdString();
    EXPECT_EQ(answer.value, QStringLiteral("42"));
}

TEST_F(FaultProxyTest, StallAcceptsNewConnectionsThatCarryNothing)
{
    proxy.setMode(FaultProxy::Mode::Stall);
    const Conn conn = startThrough(proxy);
    bool failed = false;
    EXPECT_FALSE(finishConnecting(conn.get(), 1000, &failed));
    EXPECT_FALSE(failed) << PQerrorMessage(conn.get());
    EXPECT_EQ(proxy.connectionsAccepted(), 1);
}

TEST_F(FaultProxyTest, CutEndsARunningQueryAndRefusesNewConnectionsUntilPassAgain)
{
    const Conn running = connectThrough(proxy);
    ASSERT_TRUE(PQsendQuery(running.get(), "select pg_sleep(30)"));
    proxy.setMode(FaultProxy::Mode::Cut);
    const Answer ended = await(running.get(), 5000);
    EXPECT_EQ(ended.kind, Answer::Failed);
    EXPECT_LT(ended.ms, 2000);

    QElapsedTimer clock;
    clock.start();
    const Conn refused = startThrough(proxy);
    bool failed = false;
    EXPECT_FALSE(finishConnecting(refused.get(), 5000, &failed));
    EXPECT_TRUE(failed);
    EXPECT_LT(clock.elapsed(), 2000);

    proxy.setMode(FaultProxy::Mode::Pass);
    const Conn again = connectThrough(proxy);
    EXPECT_EQ(ask(again.get(), "select 1").kind, Answer::Rows);
    EXPECT_EQ(proxy.connectionsAccepted(), 3);
}

TEST_F(FaultProxyTest, DelayAddsToEveryRoundTripWithoutLimitingThroughput)
{
    proxy.setDelay(15);
    const Conn conn = connectThrough(proxy);
    for (int i = 0; i < 5; ++i) {
        const Answer answer = ask(conn.get(), "select 1");
        EXPECT_EQ(answer.kind, Answer::Rows);
        EXPECT_GE(answer.ms, 30);
    }
    // 16 MB come in hundreds of chunks: held one after another they would take seconds.
    const Answer big = ask(conn.get(), "select repeat('x', 16 << 20)");
    EXPECT_EQ(big.kind, Answer::Rows) << big.value.toStdString();
    EXPECT_EQ(big.length, 16 << 20);
    EXPECT_LT(big.ms, 2000);
}

} // namespace
