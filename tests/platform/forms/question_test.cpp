// The program's Yes/No question: Romanian buttons, "Nu" unless the clerk chooses "Da".
#include "platform/forms/application.h"
#include "platform/forms/question.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using korvat::forms::Application;

TEST(Question, AsksWithDaAndNuAndOnlyDaSaysYes)
{
    // Enter on the box answers no, so Nu is the default, and Esc answers no too; only Da, clicked
    // or given Enter while focused, returns true.
    const struct {
        const char *answer;
        std::function<void(QMessageBox *)> give;
        bool yes;
    } cases[] = {
        {"Da clicked", [](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); }, true},
        {"Nu clicked", [](QMessageBox *box) { box->button(QMessageBox::No)->click(); }, false},
        {"Enter on the default", [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); }, false},
        {"Enter on Da", [](QMessageBox *box) {
             box->button(QMessageBox::Yes)->setFocus();
             QTest::keyClick(box->button(QMessageBox::Yes), Qt::Key_Return);
         }, true},
        {"Esc", [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
    };
    Application app;
    for (const auto &c : cases) {
        QString caption, text;
        QStringList buttons;
        // Queued before askYesNo, which blocks in the modal box; the timer runs inside that box's
        // loop, records it and answers.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            text = box->text();
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            c.give(box);
        });
        EXPECT_EQ(korvat::forms::askYesNo(nullptr, QStringLiteral("Stergeti <b>FI-1</b>?")), c.yes) << c.answer;
        EXPECT_EQ(caption, app.title()) << c.answer;
        // The question text comes back exactly as given, with no full stop added.
        EXPECT_EQ(text, QStringLiteral("Stergeti <b>FI-1</b>?")) << c.answer;
        // Sorted because the order of the buttons depends on the platform's style.
        buttons.sort();
        EXPECT_EQ(buttons, QStringList({QStringLiteral("Da"), QStringLiteral("Nu")})) << c.answer;
    }
}
