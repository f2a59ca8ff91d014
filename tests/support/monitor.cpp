#include "support/monitor.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace korvat::test {

std::unique_ptr<QTemporaryFile> monitorAtScale(int percent)
{
    if (percent <= 0)
        return nullptr;
    const QJsonObject screen{
        {"name", "monitor"},
        {"x", 0},
        {"y", 0},
        {"width", 1920 * percent / 100},
        {"height", 1080 * percent / 100},
        // Qt's scale factor is the monitor's DPI over 96, as on Windows.
        {"logicalDpi", 96 * percent / 100},
        {"logicalBaseDpi", 96},
        {"dpr", 1.0},
    };
    // The platform takes its arguments after colons: the file is named relative to the working
    // folder, without a drive letter.
    auto file = std::make_unique<QTemporaryFile>(QStringLiteral("korvat-monitor-XXXXXX.json"));
    if (!file->open())
        qFatal("cannot write the monitor's configuration in %s", qPrintable(QDir::currentPath()));
    file->write(QJsonDocument(QJsonObject{{"screens", QJsonArray{screen}}}).toJson());
    file->flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QDir::current().relativeFilePath(file->fileName()).toLocal8Bit());
    return file;
}

} // namespace korvat::test
