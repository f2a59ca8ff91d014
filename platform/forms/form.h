// Base of the working windows: a top level window owned by the main window, whose show handler runs
// on each change from hidden to visible, and which closing only hides. What the clerk typed in it and
// has not written is written when the window closes and when another window of the program becomes
// active.
#pragma once

#include "platform/forms/showtracker.h"

#include <QWidget>

namespace korvat::forms {

// Makes window a top level window owned by owner: it stays above owner, has no taskbar button of
// its own and is destroyed with it. Its other window flags are kept.
void makeOwnedWindow(QWidget *window, QWidget *owner);

// A part of a window that holds what the clerk typed and has not written yet: a grid's row in editing.
class PendingEdit {
public:
    virtual ~PendingEdit() = default;
    // Writes it as leaving it would; false, with the reason shown, when it stays unwritten.
    virtual bool writePendingEdit() = 0;
};

class Form : public QWidget {
    Q_OBJECT
public:
    // The window is owned by owner (the main window) as makeOwnedWindow says; without one it is a
    // window of its own (the main window itself).
    explicit Form(QWidget *owner = nullptr);

    // Shows the window modelessly; one already visible is only brought to the front, restored when
    // minimized, and its show handler does not run again.
    void showModeless();

    // Writes every pending edit of the window (see PendingEdit); false, with the reason shown and the
    // rest left as they are, at the first that stays unwritten.
    bool writePendingEdits();

protected:
    // The window's show handler (its FormShow), run through the guard each time the window goes
    // from hidden to visible; not when it is restored from minimized or brought to the front.
    virtual void formShow() {}

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // A close that cannot write what the clerk typed is refused: the window stays, in front.
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void writeWindowLeft();

    ShowTracker m_showTracker;
};

// Brings a visible window to the front, out of the minimized state, keeping it maximized if it was.
void bringToFront(QWidget *window);

} // namespace korvat::forms
