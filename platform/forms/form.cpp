#include "platform/forms/form.h"

#include "platform/forms/guard.h"

#include <QApplication>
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
    for (QWidget *child : findChildren<QWidget *>())
        if (auto *pending = dynamic_cast<PendingEdit *>(child); pending && !pending->writePendingEdit())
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
        writeOtherWindows();
}

namespace {

// The program's windows become active while edits are written: the error box of a refused write, the
// window brought back to show its row. Neither activation writes anything again.
bool writingForActivation = false;
QPointer<Form> broughtBack;

} // namespace

// The clerk turned to this window: what was typed in another one is written now, as leaving its row
// would, so that what this window reads or computes (a declaration) includes it. A write that fails
// brings its window back to the front with its row in editing.
void Form::writeOtherWindows()
{
    if (writingForActivation)
        return;
    if (broughtBack) {
        const bool back = broughtBack == this;
        broughtBack = nullptr;
        if (back)
            return;
    }
    writingForActivation = true;
    const ScopeGuard done([] { writingForActivation = false; });
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *form = qobject_cast<Form *>(window);
        if (!form || form == this || !form->isVisible())
            continue;
        if (!form->writePendingEdits()) {
            broughtBack = form;
            bringToFront(form);
            return;
        }
    }
}

} // namespace korvat::forms
