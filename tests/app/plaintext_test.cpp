// Nowhere does the program let Qt guess that a text is markup (Qt::mightBeRichText): a label, a
// tooltip or a message box that did would show a name from the database as HTML, fetch the images it
// names (on Windows from another machine, offering the clerk's credentials) and show "&lt;" as "<".
// Checked twice: every label of every window as built, and every place in the sources that sets a
// tooltip, shows one, or makes a label or a message box.
#include "everywindow.h"
#include "platform/forms/application.h"

#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

TEST(PlainText, EveryLabelOfEveryWindowIsPlainTextAndNoTooltipIsMarkup)
{
    korvat::forms::Application app;
    korvat::test::EveryWindow windows;
    int labels = 0;
    // The save dialog is Qt's own window, with Qt's own captions: the walk passes over it.
    windows.forEachWidget([&](QWidget *window, QWidget *w) {
        const std::string where = window->objectName().toStdString() + ": " + w->metaObject()->className() + " "
                                  + w->objectName().toStdString();
        if (auto *label = qobject_cast<QLabel *>(w)) {
            ++labels;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << where;
        }
        EXPECT_FALSE(Qt::mightBeRichText(w->toolTip())) << where << ": " << w->toolTip().toStdString();
    });
    EXPECT_GT(labels, 10);
}

// The product's sources, each as its path and text.
QList<std::pair<QString, QString>> productSources()
{
    QList<std::pair<QString, QString>> files;
    for (const char *folder : {"app", "data", "declarations", "excise", "platform"}) {
        QDirIterator it(QStringLiteral(KORVAT_SOURCE_DIR "/") + QLatin1String(folder), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                files.append({file.fileName().mid(qsizetype(sizeof(KORVAT_SOURCE_DIR))), QString::fromUtf8(file.readAll())});
        }
    }
    return files;
}

// Every tooltip set or shown is the program's own literal text or made plain (forms::plainToolTip);
// every label and message box a file makes is set to plain text, and no static QMessageBox function
// (which guesses) shows anything but the program's own words.
TEST(PlainText, EveryTooltipLabelAndMessageBoxInTheSourcesIsPlain)
{
    const QRegularExpression toolTip(QStringLiteral(R"(setToolTip\(\s*([^;]*)\);)"));
    const QRegularExpression showText(QStringLiteral(R"(QToolTip::showText\(([^;]*)\);)"));
    const QRegularExpression literal(QStringLiteral(R"(^(QStringLiteral\(|QLatin1String\(|QString\(\)|(forms::)?plainToolTip\())"));
    const QRegularExpression label(QStringLiteral(R"(new QLabel\(|:\s*QLabel\()"));
    const QRegularExpression box(QStringLiteral(R"(QMessageBox\s+\w+\()"));
    const QRegularExpression staticBox(QStringLiteral(R"(QMessageBox::(question|information|warning|critical|about)\(([^;]*)\))"));
    const QRegularExpression plain(QStringLiteral(R"(setTextFormat\(Qt::PlainText\))"));
    const QList<std::pair<QString, QString>> files = productSources();
    ASSERT_GT(files.size(), 50);
    int seen = 0;
    for (const auto &[path, text] : files) {
        const std::string name = path.toStdString();
        for (auto m = toolTip.globalMatch(text); m.hasNext(); ++seen) {
            const QString argument = m.next().captured(1).trimmed();
            EXPECT_TRUE(literal.match(argument).hasMatch()) << name << ": setToolTip(" << argument.toStdString() << ")";
        }
        for (auto m = showText.globalMatch(text); m.hasNext(); ++seen) {
            const QString arguments = m.next().captured(1);
            EXPECT_TRUE(arguments.contains(QLatin1String("plainToolTip("))) << name << ": showText(" << arguments.toStdString() << ")";
        }
        const qsizetype made = text.count(label) + text.count(box);
        seen += int(made);
        EXPECT_GE(text.count(plain), made) << name << ": a label or message box without Qt::PlainText";
        for (auto m = staticBox.globalMatch(text); m.hasNext(); ++seen) {
            const QStringList arguments = m.next().captured(2).split(QLatin1Char(','));
            const QString shown = arguments.value(2).trimmed();
            EXPECT_TRUE(shown.startsWith(QLatin1String("QStringLiteral(")) || shown == QLatin1String("deleteQuestion()"))
                << name << ": QMessageBox with " << shown.toStdString();
        }
    }
    EXPECT_GT(seen, 10);
}

} // namespace
