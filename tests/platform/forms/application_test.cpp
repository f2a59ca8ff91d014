/*
 * Tests the application title, taken from the executable's name, and the error box that showError
 * opens. The box's caption is the title, with a critical icon and OK. Its text is shown as plain
 * text and gains a full stop. Some tests record what showError would show through
 * setErrorPresenter. The others let the real QMessageBox open and inspect it from a zero-delay
 * timer.
 */
#include "platform/forms/application.h"
#include "platform/forms/plaintext.h"
#include "platform/pg/wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

using korvat::forms::Application;

TEST(Application, TitleFromExecutable)
{
    // The title is the file name without its directories, after '/' or '\\' alike, cut at its
    // first dot and lowercased after the first character: "korvat.v2.exe" gives "korvat", and
    // "app.d" as a directory is ignored.
    const struct {
        const char *path;
        const char *title;
    } cases[] = {
        {"Korvat", "Korvat"},
        {"KORVAT.EXE", "Korvat"},
        {"korvat.v2.exe", "korvat"},
        {"/usr/bin/Korvat", "Korvat"},
        {"C:\\Program Files\\Korvat\\KorVat.exe", "Korvat"},
        {"/opt/app.d/Korvat", "Korvat"},
        {"ŢARĂ.exe", "Ţară"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Application::titleFromExecutable(QString::fromUtf8(c.path)), QString::fromUtf8(c.title)) << c.path;
}

TEST(Application, ErrorBoxCaptionIsTheTitleAndTextEndsWithFullStop)
{
    // Text ending in '.' or '!' stays as is and empty text stays empty; '-' and '/', the
    // characters on either side of '.', land on opposite sides.
    const struct {
        const char *message;
        const char *shown;
    } cases[] = {
        {"Companie inexistenta", "Companie inexistenta."},
        {"abc.", "abc."},
        {"abc!", "abc!"},
        {"", ""},
        {"a-", "a-"},   // '-' comes just before '.'
        {"a/", "a/."},  // '/' just after
        {"x 1", "x 1."},
        {"Ţară", "Ţară."},
    };
    Application app;
    QString caption;
    QStringList shown;
    // With a presenter in place no box opens, so each shown text is checked in turn and caption
    // holds the last one.
    app.setErrorPresenter([&](const QString &c, const QString &text) {
        caption = c;
        shown << text;
    });
    for (const auto &c : cases) {
        app.showError(QString::fromUtf8(c.message));
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.takeLast(), QString::fromUtf8(c.shown)) << c.message;
    }
    // The executable is test_platform_forms; its first character keeps its case.
    EXPECT_EQ(caption, QStringLiteral("test_platform_forms"));
}

TEST(Application, ErrorBoxIsAnErrorIconWithOk)
{
    Application app;
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // Fires inside the modal box's loop once showError has opened it; clicking OK lets showError
    // return to the checks below.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
    app.showError(QStringLiteral("User, Password eronate"));
    EXPECT_EQ(caption, app.title());
    EXPECT_EQ(text, QStringLiteral("User, Password eronate."));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, QMessageBox::Ok);
}

TEST(Application, WaitCursorWhileTheDatabaseWorks)
{
    Application app;
    {
        // The wait cursor is the override only while WaitScope lives, and none is left afterwards.
        korvat::pg::WaitScope waiting;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A server's text in the error box is text: markup shown as typed, controls visible, overrides gone,
// a huge message cut, never inside a character; the box keeps its caption, icon, button and full stop.
TEST(Application, ErrorBoxShowsServerTextAsPlainText)
{
    // Controls become their Unicode control pictures while newline stays; the literal is split
    // after \x01 so that b is not read into the hex escape. A cut keeps maxShownText units, adds
    // an ellipsis and a full stop, and drops a surrogate pair it would split.
    const struct {
        const char *name;
        QString message;
        QString shown;
    } cases[] = {
        {"markup", QStringLiteral("<b>Cod</b> <i>invalid</i>"), QStringLiteral("<b>Cod</b> <i>invalid</i>.")},
        {"controls", QStringLiteral("a\x01" "b\tc\nd"), QStringLiteral("a\u2401b\u2409c\nd.")},
        {"bidi override", QStringLiteral("Cod \u202Eabc\u202C ok"), QStringLiteral("Cod abc ok.")},
        {"5 MB", QString(5 * 1024 * 1024, QLatin1Char('x')), QString(korvat::forms::maxShownText, QLatin1Char('x')) + QChar(0x2026) + QLatin1Char('.')},
        {"cut inside a surrogate pair", QString(korvat::forms::maxShownText - 1, QLatin1Char('x')) + QStringLiteral("\U0001F600yz"),
         QString(korvat::forms::maxShownText - 1, QLatin1Char('x')) + QChar(0x2026) + QLatin1Char('.')},
    };
    Application app;
    for (const auto &c : cases) {
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            text = box->text();
            format = box->textFormat();
            box->button(QMessageBox::Ok)->click();
        });
        app.showError(c.message);
        EXPECT_EQ(text, c.shown) << c.name;
        EXPECT_EQ(format, Qt::PlainText) << c.name;
    }
}
