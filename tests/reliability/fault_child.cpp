// A process for the faults that end or cut off a whole program, started by the reliability tests:
//   korvat_fault_child save PATH
//       saves complete declarations to PATH the way the declaration window does, one after the other,
//       until it is killed; prints "saving N" before the N-th
//   korvat_fault_child dead-link HOST PORT DATABASE USER PASSWORD
//       runs a long statement on a connection of the program's kind, takes the loopback link of its
//       network namespace down half a second later, and prints how the wait ended:
//       "ended after MS ms: SQLSTATE MESSAGE"
#include "platform/pg/connection.h"
#include "platform/pg/error.h"
#include "platform/shell/savefile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// The N-th declaration: its number on the first and the last line, a body of a few megabytes between,
// so that a kill falls inside a write more often than not.
QByteArray declaration(int n)
{
    const QByteArray number = QByteArray::number(n);
    return "<!-- declaration " + number + " -->\r\n" + QByteArray(4 * 1024 * 1024, char('a' + n % 26))
           + "\r\n<!-- end " + number + " -->\r\n";
}

int save(const char *path)
{
    for (int n = 1;; ++n) {
        std::printf("saving %d\n", n);
        std::fflush(stdout);
        korvat::shell::replaceFile(QString::fromLocal8Bit(path), declaration(n),
                                   korvat::shell::WriteInPlace::WhenFolderIsReadOnly);
    }
}

int deadLink(char **argv)
{
    korvat::pg::Connection connection(QStringLiteral("conZub"));
    connection.setServer(QString::fromLocal8Bit(argv[0]));
    connection.setPort(std::atoi(argv[1]));
    connection.setDatabase(QString::fromLocal8Bit(argv[2]));
    connection.setUsername(QString::fromLocal8Bit(argv[3]));
    connection.setPassword(QString::fromLocal8Bit(argv[4]));
    connection.setDeadLinkTime(3);
    korvat::pg::Connection::Lease lease(connection);
    std::thread linkDown([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (std::system("ip link set lo down") != 0)
            std::fprintf(stderr, "could not take the link down\n");
    });
    QElapsedTimer timer;
    timer.start();
    QByteArray outcome = "no error";
    try {
        lease.exec("select pg_sleep(60)");
    } catch (const korvat::Error &e) {
        outcome = e.sqlState().toUtf8() + ' ' + e.message().toUtf8();
    }
    linkDown.join();
    std::printf("ended after %lld ms: %s\n", static_cast<long long>(timer.elapsed()), outcome.constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "save") == 0)
        return save(argv[2]);
    if (argc == 7 && std::strcmp(argv[1], "dead-link") == 0)
        return deadLink(argv + 2);
    std::fprintf(stderr, "usage: korvat_fault_child save PATH | dead-link HOST PORT DATABASE USER PASSWORD\n");
    return 2;
}
