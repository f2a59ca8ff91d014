// The keys of Windows that Qt's widgets lack: a focused button pressed by Enter as well as by Space,
// and the drop-down calendar of a date editor opened by Alt+Down or F4.
#pragma once

class QDateTimeEdit;
class QKeyEvent;
class QObject;
class QWidget;

namespace korvat::forms {

// The control that Tab (next) or Shift+Tab reaches from a widget and everything inside it: the nearest
// along its window's focus chain that Tab may give the focus to, as Qt chooses for other widgets;
// nullptr when there is none.
QWidget *tabStopFrom(QWidget *from, bool next);

// Alt+Down or F4: the key that opens a drop-down (a list or a calendar) on Windows.
bool isDropDownKey(const QKeyEvent *event);

// Opens the drop-down calendar of a date editor as a click on its arrow does.
void showCalendar(QDateTimeEdit *edit);

// Gives a date editor with a drop-down calendar the keys of a Windows date picker: Alt+Down and F4
// open the calendar and leave the value alone (Qt would step the section under the cursor); in the
// calendar the arrows and PageUp/PageDown move, Enter takes the date and Esc closes it with the value
// it had before it opened. Tab and Shift+Tab go on to the next or previous control at once, where Qt
// steps through the day, month and year first. Call it once the display format is set.
void addCalendarKeys(QDateTimeEdit *edit);

// Makes Enter press the focused push or tool button of every window, as Space does: Qt takes Enter
// only on a dialog's default buttons. Other widgets keep their Enter (the grid's next cell, a combo
// box's choice, a dialog's default button from an edit). Returns the filter, owned by the
// application; deleting it takes the keys back.
QObject *pressButtonsOnEnter();

} // namespace korvat::forms
