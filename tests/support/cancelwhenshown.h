// The clerk's hand on the wait window: presses Cancel as soon as it shows, noting what it showed and
// when Cancel was pressed. For tests of executables that link the program's windows.
#pragma once

#include "platform/forms/waitwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace korvat::test {

struct CancelWhenShown {
    QTimer timer;
    QElapsedTimer pressed;
    QString caption;
    QString text;
    bool modal = false;

    CancelWhenShown()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *window = qobject_cast<korvat::forms::WaitDialog *>(widget);
                if (!window || !window->isVisible() || pressed.isValid())
                    continue;
                caption = window->windowTitle();
                text = window->message()->text();
                modal = QApplication::activeModalWidget() == window;
                QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
                pressed.start();
            }
        });
        timer.start();
    }

    // Control is back with the clerk: how long since Cancel was pressed.
    qint64 sincePressed() const { return pressed.isValid() ? pressed.elapsed() : -1; }
};

} // namespace korvat::test
