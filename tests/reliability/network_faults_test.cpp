// Faults of the network between the program and the company server, met through the real windows with
// a fault proxy in between: the clerk always gets control back, a write is stored once or not at all
// and the clerk is told which, and the files hold what they held.
#include "network_world.h"
#include "reliability_world.h"
#include "support/cancelwhenshown.h"
#include "support/casename.h"
#include "support/faultproxy.h"

#include "declarations/u_fEmcsDeclA47.h"
#include "excise/excise_world.h"
#include "excise/u_fEmcsArticole.h"
#include "platform/forms/plaintext.h"
#include "platform/forms/waitwindow.h"
#include "platform/pg/error.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <iostream>
#include <functional>
#include <thread>

using namespace reliability;
using excise_test::clickNavigator;
using excise_test::shown;
using excise_test::typeIntoCell;
using korvat::forms::Application;
using korvat::grid::GridNavigator;
using korvat::pg::Query;
using korvat::test::CancelWhenShown;
using korvat::test::FaultProxy;
using korvat::test::TestDatabase;
namespace texts = korvat::pg::texts;

namespace {

// Every update of an article takes half a second at the server and is counted where it commits.
void slowCountedUpdates(TestDatabase &db)
{
    // A one-row table whose n counts the updates of an article that committed.
    db.exec("create table writes (n integer not null); insert into writes values (0)");
    // The count is raised inside the updating transaction, so an update rolled back or never
    // committed leaves n as it was; the half-second sleep keeps the statement running long enough
    // for the test to act during it.
    db.exec("create function count_and_wait() returns trigger language plpgsql as "
            "$$ begin update writes set n = n + 1; perform pg_sleep(0.5); return new; end $$");
    // Before update and for each row, so every updated article passes through the counter and the
    // wait.
    db.exec("create trigger slow before update on articol for each row execute function count_and_wait()");
}

void addArticle(TestDatabase &db)
{
    // The single article the network rows edit, stored as 22030001 with grade 5.
    db.exec("insert into articol (articol, um, cod_nc, grad_alcoolic) values ('Bere 0.5L', 'buc', '22030001', 5)");
}

QString storedArticle(TestDatabase &db)
{
    // Code and grade joined by a space: 22030001 5 before a post, 22030009 4.5 once both typed
    // values are stored.
    return db.scalar("select cod_nc || ' ' || grad_alcoolic from articol where articol = 'Bere 0.5L'");
}

// The article in the articles window, two of its columns typed over by the clerk and the row in
// editing; a post stores both or neither. With counted writes every update of it takes half a second
// at the server and is counted where it commits.
struct EditedArticle {
    // The world with the fault proxy between the program and the company server.
    NetWorld world;
    // Made in the constructor body, after the article and any trigger exist, so the window lists
    // the article from its first read.
    std::unique_ptr<TfEmcsArticole> window;
    // Whether updates of the article are slowed and counted, which expectStoredOnce uses to decide
    // whether to check the count.
    bool counted;

    // Leaves the row in editing with both cells typed and nothing posted; each row then presses
    // Post under its fault.
    explicit EditedArticle(bool countedWrites = true) : counted(countedWrites)
    {
        addArticle(world.db);
        if (counted)
            slowCountedUpdates(world.db);
        window = std::make_unique<TfEmcsArticole>(world.dmCon, nullptr);
        window->show();
        typeIntoCell(window->cxGrid1, 0, "cod_nc", "22030009");
        typeIntoCell(window->cxGrid1, 0, "grad_alcoolic", "4,5");
    }

    void post() { clickNavigator(window->cxGrid1, GridNavigator::Button::Post); }

    void expectStillTyped()
    {
        EXPECT_EQ(window->dsArticol.state(), Query::State::Edit);
        EXPECT_EQ(shown(window->cxGrid1, 0, "cod_nc"), "22030009");
        EXPECT_EQ(shown(window->cxGrid1, 0, "grad_alcoolic"), "4,5");
    }

    // The fault over, the row out of editing and the server holding both values, written once.
    void expectStoredOnce()
    {
        EXPECT_EQ(window->dsArticol.state(), Query::State::Browse);
        EXPECT_EQ(shown(window->cxGrid1, 0, "cod_nc"), "22030009");
        EXPECT_EQ(storedArticle(world.db), "22030009 4.5");
        if (counted) {
            // One committed update: the write was neither lost nor sent twice.
            EXPECT_EQ(world.db.scalar("select n from writes"), "1");
        }
    }

    // The next post, the fault over, stores the row without another message.
    void expectNextPostStoresOnce()
    {
        // The error count before the post, so that the check below catches any new message.
        const qsizetype errors = world.errors.size();
        post();
        EXPECT_EQ(world.errors.size(), errors);
        expectStoredOnce();
    }
};

const Fault faults[] = {
    {"the network stalls while the declaration is computed",
     "the wait window shows, modal, with the title; Cancel gives control back within 2 s with the cancelled "
     "message; no save dialog, the link and the existing file unchanged; the next press after the network is "
     "back writes the file",
     [](PrivateServer &) {
         NetWorld world;
         // The real function is renamed so that a wrapper under its name can slow it.
         world.db.exec("alter function o_emcs_xml_anexa19(date, text) rename to declaration_itself");
         // Same name and signature as the renamed function: it sleeps half a second, then returns
         // that function's rows, so the proxy can stall while the statement is still running.
         world.db.exec("create function o_emcs_xml_anexa19(pdata date, pemcseucodaccizadepozit text) "
                       "returns table (o_emcs_xml_anexa19 text) language plpgsql as $$ begin "
                       "perform pg_sleep(0.5); return query select * from declaration_itself(pdata, pemcseucodaccizadepozit); "
                       "end $$");
         DeclarationAtHand declaration(world.db, world.dmCon);
         {
             // A file already in the folder, to check that a cancelled generation leaves it alone
             // and adds nothing.
             QFile earlier(declaration.folder.filePath(QStringLiteral("EMCS_earlier.xml")));
             ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
             earlier.write("the declaration of last month");
         }

         {
             // Presses Cancel on the wait window once it shows and records its caption, text,
             // whether it was modal and how long after the press control came back; sincePressed
             // stays negative if no wait window showed.
             CancelWhenShown clerk;
             // Stalls the proxy once the declaration's statement is seen running at the server.
             WhenRunning stall(world.db, QStringLiteral("SELECT * FROM o_emcs_xml_anexa19"),
                               [&] { world.proxy.setMode(FaultProxy::Mode::Stall); });
             declaration.generate();
             ASSERT_GE(clerk.sincePressed(), 0) << "no wait window";
             EXPECT_LT(clerk.sincePressed(), 2000);
             EXPECT_TRUE(clerk.modal);
             EXPECT_EQ(clerk.caption, world.app.title());
             EXPECT_EQ(clerk.text, QLatin1String(texts::waitingForServer));
         }
         EXPECT_EQ(world.errors, QStringList{Application::errorText(QLatin1String(texts::cancelled))});
         EXPECT_EQ(declaration.dialogs, 0);
         EXPECT_EQ(declaration.window.LabelPathSave->text(), "");
         // Only the earlier file is in the folder: no new or partial declaration was written.
         EXPECT_EQ(QDir(declaration.folder.path()).entryList(QDir::Files), QStringList{"EMCS_earlier.xml"});

         world.proxy.setMode(FaultProxy::Mode::Pass);
         declaration.generate();
         // The press after the network is back adds no message and opens the save dialog once.
         EXPECT_EQ(world.errors.size(), 1);
         EXPECT_EQ(declaration.dialogs, 1);
         const QString saved = declaration.window.LabelPathSave->text();
         EXPECT_GT(QFileInfo(saved).size(), 3) << saved.toStdString();
     }},
    {"the network stalls while a post waits for its reply",
     "Cancel gives control back within 2 s; the clerk is told that whether it was stored cannot be known now, "
     "the row stays in editing with the typed values; once the network is back the next post finds the "
     "write stored and does not send it again",
     [](PrivateServer &) {
         EditedArticle article;
         {
             CancelWhenShown clerk;
             // The stall starts while the update runs, so the reply cannot arrive and the outcome
             // is unknown when the clerk cancels.
             WhenRunning stall(article.world.db, updateOfArticle,
                               [&] { article.world.proxy.setMode(FaultProxy::Mode::Stall); });
             article.post();
             ASSERT_GE(clerk.sincePressed(), 0) << "no wait window";
             EXPECT_LT(clerk.sincePressed(), 2000);
         }
         // One message, combining the cancelled wait with the unknown outcome.
         EXPECT_EQ(article.world.errors, QStringList{shownError(texts::waitCancelled, texts::outcomeUnknown)});
         article.expectStillTyped();
         article.world.proxy.setMode(FaultProxy::Mode::Pass);
         // The update already committed at the server while the proxy stalled, so the count stays
         // 1 only if this post does not send it again.
         article.expectNextPostStoresOnce();
     }},
    {"the connection is cut after a post was sent, before its reply",
     "the write is not sent again; the row is read back, the clerk is told it was stored, and the row shows "
     "the stored values out of editing; the server counted one write",
     [](PrivateServer &) {
         EditedArticle article;
         {
             // Cut while the update sleeps at the server; the server still commits it, and the
             // reply is what is lost.
             WhenRunning cut(article.world.db, updateOfArticle, [&] { article.world.proxy.cutOpenConnections(); });
             article.post();
         }
         // The program learns after the cut that the write was stored, and says so.
         EXPECT_EQ(article.world.errors, QStringList{shownError(texts::connectionBroke, texts::outcomeWritten)});
         article.expectStoredOnce();
     }},
    {"the server ends the session while a post runs, before it commits",
     "the write is not sent again; the row is read back, the clerk is told nothing was stored and the row "
     "stays in editing with the typed values; the next post stores them once",
     [](PrivateServer &) {
         EditedArticle article;
         {
             WhenRunning end(article.world.db, updateOfArticle, [&] {
                 // Ends the backend running the program's update, found by its query text, never
                 // the test's own session; the trigger's sleep means it ends before the commit.
                 article.world.db.exec("select pg_terminate_backend(pid) from pg_stat_activity "
                                       "where query like '%UPDATE \"articol\"%' and state = 'active' "
                                       "and datname = current_database() and pid <> pg_backend_pid()");
             });
             article.post();
         }
         // The program learns after the break that nothing was stored, and says so.
         EXPECT_EQ(article.world.errors, QStringList{shownError(texts::connectionBroke, texts::outcomeNotWritten)});
         article.expectStillTyped();
         // The database still holds the values from before the post.
         EXPECT_EQ(storedArticle(article.world.db), "22030001 5");
         article.expectNextPostStoresOnce();
     }},
    {"another session holds the article's row locked",
     "the locked-record message within the lock time-out plus a second, nothing stored, the row in editing; "
     "once the lock goes the post stores it",
     [](PrivateServer &) {
         // No slow trigger here, so the time the post takes is the wait for the lock.
         EditedArticle article(false);
         // The test's session keeps the transaction open and holds the row until the rollback
         // below.
         article.world.db.exec("begin; select * from articol for update");
         QElapsedTimer timer;
         timer.start();
         article.post();
         // The lock time-out and the extra second are both in milliseconds.
         EXPECT_LT(timer.elapsed(), article.world.dmCon.conZub.lockTimeout() + 1000);
         EXPECT_EQ(article.world.errors, QStringList{Application::errorText(QLatin1String(texts::lockedByOther))});
         article.expectStillTyped();
         // Ending the transaction releases the lock, so the next post can store.
         article.world.db.exec("rollback");
         EXPECT_EQ(storedArticle(article.world.db), "22030001 5");
         article.expectNextPostStoresOnce();
     }},
    {"the server stops at once (power cut, fsync on) while a post runs",
     "the clerk is told whether it was stored cannot be known; the row stays in editing; after recovery the "
     "row holds both typed values or neither, and the next post leaves it with both, written once",
     [](PrivateServer &server) {
         // Durable commits on the server, so that a commit reported before the crash survives it.
         server.admin({"alter system set fsync = on", "alter system set synchronous_commit = on",
                       "select pg_reload_conf()"});
         EditedArticle article;
         EXPECT_EQ(article.world.db.scalar("select current_setting('fsync') || current_setting('synchronous_commit')"),
                   "onon");
         {
             // The server is stopped at once while the update runs, so the program cannot learn
             // the outcome.
             WhenRunning crash(article.world.db, updateOfArticle, [&] { server.crash(); });
             article.post();
         }
         EXPECT_EQ(article.world.errors, QStringList{shownError(texts::connectionBroke, texts::outcomeUnknown)});
         article.expectStillTyped();

         server.resume();
         reconnectAfterRestart(article.world.db);
         const QString afterRecovery = storedArticle(article.world.db);
         // Either both typed values were stored or neither; a row with one of them fails.
         EXPECT_TRUE(afterRecovery == "22030001 5" || afterRecovery == "22030009 4.5") << afterRecovery.toStdString();
         // If the update had committed, n is already 1 and this post must not write again; if not,
         // this post raises it from 0 to 1.
         article.expectNextPostStoresOnce();
     }},
    {"the server refuses a post with a 5 MB message full of markup",
     "the error box gets the text as typed, markup shown as such, cut with an ellipsis; the row stays in "
     "editing",
     [](PrivateServer &) {
         EditedArticle article(false);
         // The message starts with markup and is followed by five megabytes of x.
         article.world.db.exec("create function refuse() returns trigger language plpgsql as $$ begin "
                               "raise exception '%', '<b>Cod</b> <i>invalid</i> ' || repeat('x', 5 * 1024 * 1024); end $$");
         article.world.db.exec("create trigger refuse before update on articol for each row execute function refuse()");
         article.post();
         const QStringList &errors = article.world.errors;
         ASSERT_EQ(errors.size(), 1);
         // The markup appears as literal characters after the server's ERROR prefix, not as
         // formatting.
         EXPECT_TRUE(errors[0].startsWith(QLatin1String("ERROR:  <b>Cod</b> <i>invalid</i> xxx")))
             << errors[0].left(80).toStdString();
         // Cut to maxShownText characters, followed by an ellipsis and a period: two more.
         EXPECT_EQ(errors[0].size(), korvat::forms::maxShownText + 2);
         EXPECT_TRUE(errors[0].endsWith(QStringLiteral("\u2026.")));
         article.expectStillTyped();
     }},
};

} // namespace

// A fault table whose rows are the network faults above.
class NetworkFaultTest : public FaultTable {};

// Runs one row of the network table.
TEST_P(NetworkFaultTest, ClerkHasControlAndIsToldTheTruth) { runRow(); }

INSTANTIATE_TEST_SUITE_P(Network, NetworkFaultTest, ::testing::ValuesIn(faults), faultCaseName);

namespace {

// The fault child built beside the test executable, with .exe on Windows.
QString faultChild()
{
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/korvat_fault_child.exe");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/korvat_fault_child");
#endif
}

} // namespace

// The program killed outright while it saves the declaration over last month's file: the file under
// that name is last month's or a new one, whole, whatever moment the kill falls on.
TEST(KilledWhileSaving, TheDeclarationFileIsTheOldOneOrANewOneWhole)
{
    // Each round rewrites last month's content at the same path before starting a child.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("EMCS_RO0012345DI01_iul.-2023.xml"));
    const QByteArray old = "<!-- the declaration of last month -->\r\n";
    // Kill delays from at once to 200 ms after the child's first progress line, to land at
    // different moments of its saves.
    for (const int killAfterMs : {0, 15, 40, 90, 200}) {
        SCOPED_TRACE(killAfterMs);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        QProcess child;
        child.start(faultChild(), {QStringLiteral("save"), path});
        ASSERT_TRUE(child.waitForStarted(10'000)) << child.errorString().toStdString();
        // Waits for the first saving line, which the child prints before its first save.
        ASSERT_TRUE(child.waitForReadyRead(10'000));
        QThread::msleep(killAfterMs);
        // Kills the child outright, with no chance to finish or tidy a write.
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10'000));

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray held = file.readAll();
        // Last month's file kept whole is one of the two accepted outcomes.
        if (held == old)
            continue;
        const qsizetype firstEnd = held.indexOf("-->");
        ASSERT_TRUE(held.startsWith("<!-- declaration ") && firstEnd > 0) << held.left(60).toStdString();
        // The number lies between the 17-character prefix and the space before -->: with <!--
        // declaration 7 -->, firstEnd is 19 and mid(17, 1) gives 7.
        const QByteArray number = held.mid(17, firstEnd - 18);
        EXPECT_TRUE(held.endsWith("\r\n<!-- end " + number + " -->\r\n")) << "cut short: " << held.size() << " bytes";
        // 4 MiB of body plus 17 + 6 + 11 + 6 = 40 characters of the two marker lines, with the
        // number twice; for declaration 7 that is 4194304 + 2 + 40.
        EXPECT_EQ(held.size(), 4 * 1024 * 1024 + 2 * number.size() + 40);
    }
}

// A network that dies under a running statement (its link taken down, so that nothing answers, not
// even a reset) ends the wait by itself within the dead-link time, without the clerk.
TEST(DeadLink, IsNoticedWithoutTheClerk)
{
#ifdef Q_OS_WIN
    // The test needs its own network namespace, which Windows does not provide.
    GTEST_SKIP() << "needs a network namespace of its own to take a link down; Windows has none";
#else
    // Makes a throwaway namespace once to see whether this machine allows it; if not, the test is
    // skipped rather than failed.
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("ip"), QStringLiteral("link"),
                                                      QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")})
        != 0)
        GTEST_SKIP() << "this machine does not let the test make a network namespace (needs root and unshare, ip)";
    // A server and the program in a namespace of their own, where taking the loopback link down
    // touches nothing else.
    const QString script = QString::fromUtf8(R"sh(
set -e
ip link set lo up
dir=$(mktemp -d)
trap '"$1/scripts/pg-sandbox" stop "$dir" >/dev/null 2>&1 || true; rm -rf "$dir"' EXIT
"$1/scripts/pg-sandbox" start "$dir" >/dev/null
"$2" dead-link "$(cat "$dir/host")" "$(cat "$dir/port")" zub1 "$(cat "$dir/user")" "$(cat "$dir/password")"
)sh");
    // Output and errors are merged so that a failing assertion shows all the script printed.
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    // bash receives dead-link as $0, the source folder as $1 and the child's path as $2; the trap
    // stops the sandbox server and removes its folder however the script ends.
    run.start(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("bash"), QStringLiteral("-c"), script,
                                          QStringLiteral("dead-link"), QStringLiteral(KORVAT_SOURCE_DIR), faultChild()});
    // Long enough for the sandbox server to start and the child's statement to end.
    ASSERT_TRUE(run.waitForFinished(120'000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    // Under set -e, the exit code is the child's, or that of the first command that failed.
    ASSERT_EQ(run.exitCode(), 0) << output.toStdString();
    // Captures the milliseconds the wait took and the SQLSTATE the child printed.
    static const QRegularExpression ended(QStringLiteral("ended after (\\d+) ms: (\\S+)"));
    const auto match = ended.match(output);
    ASSERT_TRUE(match.hasMatch()) << output.toStdString();
    // The wait must end with the code for a lost connection, not with a time-out or success.
    EXPECT_EQ(match.captured(2), QLatin1String(korvat::pg::sqlstate::connectionLost)) << output.toStdString();
    // Taken down after half a second, noticed within the dead-link time of three seconds (and the
    // keepalive's last probe).
    EXPECT_LT(match.captured(1).toInt(), 10'000) << output.toStdString();
    // Printed so that the measured time shows in the test log.
    std::cout << output.trimmed().toStdString() << "\n";
#endif
}
