// Every test executable runs its tests inside one QApplication on the offscreen platform.
#include "support/files.h"
#include "support/monitor.h"

#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
#ifdef Q_OS_WIN
    if (argc == 3 && std::strcmp(argv[1], korvat::test::holdOpenOption) == 0)
        return korvat::test::holdOpen(argv[2]);
#endif
    // A Windows program's output to a pipe is kept in a buffer until it ends: unbuffered, a test that
    // hangs shows how far it got.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // KORVAT_TEST_SCALE (percent) puts the windows on a monitor of that scale, which Qt takes once, as
    // the application starts.
    const auto monitor = korvat::test::monitorAtScale(qEnvironmentVariableIntValue("KORVAT_TEST_SCALE"));
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania));
        result = RUN_ALL_TESTS();
    }
    return result;
}
