#include "platform/forms/form.h"

#include "platform/forms/guard.h"
#include "platform/pg/connection.h"

#include <QCloseEvent>
#include <QPointer>

namespace korvat::forms {

void makeOwnedWindow(QWidget *window, QWidget *owner)
{
    // A parent makes a Qt::Window an owned window on Windows and a transient one under X11: above
    // its owner, without a taskbar button, and not counted when the last window closes.
    window->setParent(owner, (window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
}

void bringToFront(QWidget *window)
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

Form::Form(QWidget *owner)
    : QWidget(nullptr, Qt::Window)
{
    if (owner)
        makeOwnedWindow(this, owner);
}

void Form::showModeless()
{
    if (isVisible()) {
        bringToFront(this);
        return;
    }
    show();
    raise();
    activateWindow();
}

void Form::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_showTracker.isRealShow(event))
        guarded([this] { formShow(); });
}

void Form::hideEvent(QHideEvent *event)
{
    m_showTracker.noteHide(event);
    QWidget::hideEvent(event);
}

bool Form::writePendingEdits()
{
    // The windows a window owns are its children too; each writes its own.
    for (QWidget *child : findChildren<QWidget *>())
        if (auto *pending = dynamic_cast<PendingEdit *>(child);
            pending && child->window() == this && !pending->writePendingEdit())
            return false;
    return true;
}

void Form::closeEvent(QCloseEvent *event)
{
    if (!writePendingEdits()) {
        event->ignore();
        bringToFront(this);
        return;
    }
    QWidget::closeEvent(event);
}

void Form::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        writeWindowLeft();
}

namespace {

// The window of the program that was active last; message boxes, wait windows and dialogs are not
// counted, so that coming back from them to the same window writes nothing.
QPointer<Form> lastActive;
// A window brought back to the front because what the clerk typed in it could not be written: its
// activation writes nothing again, or two such windows would take turns.
QPointer<Form> broughtBack;

} // namespace

// The clerk turned from another window of the program to this one: what was typed there is written
// now, as leaving its row would, so that what this window reads or computes (a declaration) includes
// it. A write that fails brings its window back to the front with the row in editing. Activations
// during an action (its wait window, its error box) are the action's own and write nothing.
void Form::writeWindowLeft()
{
    Form *const left = lastActive;
    lastActive = this;
    const bool back = broughtBack == this;
    if (back)
        broughtBack = nullptr;
    if (!left || left == this || back || !left->isVisible() || pg::ActionScope::active())
        return;
    if (!left->writePendingEdits()) {
        broughtBack = left;
        bringToFront(left);
    }
}

} // namespace korvat::forms
