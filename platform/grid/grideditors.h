// Editors that Qt does not offer as such: a date editor that can be emptied, and the grid's date cell
// editor, which keeps what the clerk types.
#pragma once

#include <QDateEdit>
#include <QLineEdit>
#include <functional>
#include <optional>

class QCalendarWidget;

namespace korvat::grid {

// QDateEdit has no empty state: the day before the first date it accepts stands for "no date" and
// shows as a blank. Delete on the selected text or Ctrl+Delete empties it; typing into an empty one
// starts from today. A whole date typed, into an empty editor or over its selected text, with or
// without separators ("01.09.2026", "1.9.2026", "01092026"), is taken as typed. Alt+Down and F4 open
// its calendar (forms::addCalendarKeys).
class DateEditor : public QDateEdit {
    Q_OBJECT
public:
    DateEditor(const QString &pattern, QWidget *parent = nullptr);

    void setValue(const QDate &date);   // an invalid date empties the editor
    QDate value() const;                // invalid when empty
    bool isEmpty() const { return date() == minimumDate(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool m_movedOn = false;     // the last digit filled a section and moved on to the next
};

// The grid's editor of a date cell: the date as text in the regional settings, typed freely (nothing
// typed is swallowed; the grid refuses a text that is not a date when the clerk leaves the cell), or
// picked in a calendar that the button at its right, Alt+Down or F4 opens: there a click or Enter takes
// the date and Esc closes it leaving the text as it was. Empty is no date; Ctrl+Delete empties it.
class DateCellEditor : public QLineEdit {
    Q_OBJECT
public:
    // dateText formats a date as the cell shows it; parse reads the text back.
    DateCellEditor(std::function<QString(const QDate &)> dateText, std::function<std::optional<QDate>(const QString &)> parse,
                   QWidget *parent = nullptr);

    void showCalendar();
    QCalendarWidget *calendar() const { return m_calendar; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<QString(const QDate &)> m_dateText;
    std::function<std::optional<QDate>(const QString &)> m_parse;
    QCalendarWidget *m_calendar = nullptr;
};

} // namespace korvat::grid
