#include "platform/forms/keys.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>

namespace korvat::forms {

namespace {

// Tab or Shift+Tab, which move between controls.
bool isTabKey(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// The keys of addCalendarKeys, for one editor and its calendar window. A child of the editor, so it
// goes with it.
class CalendarKeys : public QObject {
public:
    explicit CalendarKeys(QDateTimeEdit *edit) : QObject(edit), m_edit(edit)
    {
        edit->installEventFilter(this);
        // Made now rather than at the first click, so that Esc is watched however it was opened.
        if (QCalendarWidget *calendar = edit->calendarWidget()) {
            m_popup = calendar->window();
            m_popup->installEventFilter(this);
        }
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_edit && event->type() == QEvent::KeyPress && isTabKey(static_cast<QKeyEvent *>(event))) {
            // Tab leaves a Windows date picker (the arrows move inside it); Qt's editor would step
            // through its day, month and year first, and an empty one would not leave at all.
            const bool back = static_cast<QKeyEvent *>(event)->key() == Qt::Key_Backtab
                              || (static_cast<QKeyEvent *>(event)->modifiers() & Qt::ShiftModifier);
            if (QWidget *to = tabStopFrom(m_edit, !back))
                to->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return true;
        }
        if (watched == m_edit && event->type() == QEvent::KeyPress && isDropDownKey(static_cast<QKeyEvent *>(event))) {
            showCalendar(m_edit);
            // An editor without a date shows the day before its first one as a blank; the arrows
            // start from today instead, and Esc still leaves it empty.
            QCalendarWidget *calendar = m_edit->calendarWidget();
            if (calendar && calendar->isVisible() && !m_edit->specialValueText().isEmpty()
                && m_edit->date() == m_edit->minimumDate())
                calendar->setSelectedDate(QDate::currentDate());
            return true;
        }
        if (watched == m_popup && m_popup) {
            if (event->type() == QEvent::Show) {
                m_before = m_edit->dateTime();
            } else if (event->type() == QEvent::KeyPress
                       && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel)) {
                // Qt's calendar makes each day the arrows reach the editor's value at once; Esc
                // gives back the one it had.
                m_popup->close();
                m_edit->setDateTime(m_before);
                return true;
            }
        }
        return false;
    }

private:
    QDateTimeEdit *m_edit;
    QPointer<QWidget> m_popup;
    QDateTime m_before;
};

class ButtonKeys : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
            return false;
        // Push and tool buttons only: Enter on a check box presses the dialog's default button.
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !(qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button))
            || !button->isEnabled())
            return false;
        button->click();
        return true;
    }
};

} // namespace

QWidget *tabStopFrom(QWidget *from, bool next)
{
    QWidget *const window = from->window();
    for (QWidget *w = from;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return nullptr;
        if (w->window() == window && !from->isAncestorOf(w) && !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus)
            && w->isEnabled() && w->isVisibleTo(window))
            return w;
    }
}

bool isDropDownKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_F4 && modifiers == Qt::NoModifier)
           || (event->key() == Qt::Key_Down && modifiers == Qt::AltModifier);
}

void showCalendar(QDateTimeEdit *edit)
{
    if (!edit->calendarPopup() || edit->isReadOnly() || !edit->isEnabled())
        return;
    // Qt opens the calendar only on a press on the arrow, which it finds as a combo box's arrow.
    QStyleOptionComboBox option;
    option.initFrom(edit);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QPointF arrow =
        edit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, edit).center();
    QMouseEvent press(QEvent::MouseButtonPress, arrow, edit->mapToGlobal(arrow), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &press);
}

void addCalendarKeys(QDateTimeEdit *edit) { new CalendarKeys(edit); }

QObject *pressButtonsOnEnter()
{
    auto *filter = new ButtonKeys(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
    return filter;
}

} // namespace korvat::forms
