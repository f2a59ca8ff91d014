#include "platform/grid/grideditors.h"

#include "platform/forms/keys.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QAction>

namespace korvat::grid {

DateEditor::DateEditor(const QString &pattern, QWidget *parent) : QDateEdit(parent)
{
    setDisplayFormat(pattern);
    setCalendarPopup(true);
    setMinimumDate(QDate(1899, 12, 31));
    // An empty text would switch the blank placeholder off.
    setSpecialValueText(QStringLiteral(" "));
    setValue({});
    forms::addCalendarKeys(this);
}

void DateEditor::setValue(const QDate &date) { setDate(date.isValid() ? date : minimumDate()); }

QDate DateEditor::value() const { return isEmpty() ? QDate() : date(); }

void DateEditor::keyPressEvent(QKeyEvent *event)
{
    const bool erase = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    if (erase && ((event->modifiers() & Qt::ControlModifier) || lineEdit()->selectedText() == lineEdit()->text())) {
        setValue({});
        lineEdit()->selectAll();
        return;
    }
    const QChar typed = event->text().isEmpty() ? QChar() : event->text().at(0);
    const bool digit = typed.isDigit();
    // A date typed into an empty editor, or over its whole text, starts at its first section, as Qt
    // does for a date selected a section at a time; Qt would take the digits into the section under
    // the cursor and keep the rest.
    if (digit && (isEmpty() || lineEdit()->selectedText() == lineEdit()->text())) {
        if (isEmpty())
            setDate(QDate::currentDate());
        setSelectedSection(sectionAt(0));
    }
    // Qt moves on to the next section once one is full ("01"), and again on the separator typed
    // after it, which then skips the month: "01.09.2026" would become a day of today's month. The
    // separator after a section filled up is the move already made.
    const bool separator = !typed.isNull() && typed.isPrint() && !typed.isLetterOrNumber();
    if (separator && m_movedOn) {
        m_movedOn = false;
        return;
    }
    const int section = currentSectionIndex();
    QDateEdit::keyPressEvent(event);
    m_movedOn = digit && currentSectionIndex() != section;
}

void DateEditor::mousePressEvent(QMouseEvent *event)
{
    const bool wasEmpty = isEmpty();
    QDateEdit::mousePressEvent(event);
    // The calendar opens on the editor's date; for an empty one that is the placeholder day.
    if (wasEmpty && calendarWidget() && calendarWidget()->isVisible()) {
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
}

DateCellEditor::DateCellEditor(std::function<QString(const QDate &)> dateText,
                               std::function<std::optional<QDate>(const QString &)> parse, QWidget *parent)
    : QLineEdit(parent), m_dateText(std::move(dateText)), m_parse(std::move(parse))
{
    QAction *pick = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    pick->setObjectName(QStringLiteral("calendar"));
    pick->setToolTip(QStringLiteral("Calendar"));
    connect(pick, &QAction::triggered, this, &DateCellEditor::showCalendar);
}

void DateCellEditor::showCalendar()
{
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setGridVisible(true);
        // A click or Enter takes the date; Esc closes the calendar, as any popup, taking nothing.
        const auto take = [this](const QDate &date) {
            setText(m_dateText(date));
            selectAll();
            m_calendar->hide();
            setFocus();
        };
        connect(m_calendar, &QCalendarWidget::clicked, this, take);
        connect(m_calendar, &QCalendarWidget::activated, this, take);
    }
    // The calendar opens on the date typed, or on today for an empty or unreadable one.
    const std::optional<QDate> typed = m_parse(text());
    const QDate shown = typed ? *typed : QDate::currentDate();
    m_calendar->setSelectedDate(shown);
    m_calendar->setCurrentPage(shown.year(), shown.month());
    m_calendar->adjustSize();
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
    m_calendar->setFocus();
}

void DateCellEditor::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        && (event->modifiers() & Qt::ControlModifier)) {
        clear();
        return;
    }
    if (forms::isDropDownKey(event)) {
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace korvat::grid
