/*
 * Builds the navigator bar: eight flat tool buttons made from a fixed table of object name, glyph
 * and tooltip, followed by a label showing the record position. Each button's click is re-emitted
 * as clicked with its Button value. setEnabledButtons turns the grid's state into enabled buttons,
 * and setRecord fills the label.
 */
#include "platform/grid/gridnavigator.h"

#include <QHBoxLayout>

namespace korvat::grid {

GridNavigator::GridNavigator(QWidget *parent) : QWidget(parent), m_info(new QLabel(this))
{
    struct Face {
        const char *name;
        const char16_t *glyph;
        const char *tip;
    };
    // Entry i becomes Button(i), so this table must stay in the same order as the Button enum.
    static const Face faces[buttonCount] = {
        {"First", u"|\u25C0", "Prima inregistrare"},
        {"Prior", u"\u25C0", "Inregistrarea anterioara"},
        {"Next", u"\u25B6", "Inregistrarea urmatoare"},
        {"Last", u"\u25B6|", "Ultima inregistrare"},
        {"Delete", u"\u2212", "Sterge inregistrarea"},
        {"Edit", u"\u270E", "Modifica inregistrarea"},
        {"Post", u"\u2714", "Salveaza modificarea"},
        {"Cancel", u"\u2718", "Anuleaza modificarea"},
    };
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(1);
    for (int i = 0; i < buttonCount; ++i) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(faces[i].name));
        button->setText(QString::fromUtf16(faces[i].glyph));
        // The glyph says nothing to a screen reader: the button is named by what it does.
        button->setToolTip(QLatin1String(faces[i].tip));
        button->setAccessibleName(QLatin1String(faces[i].tip));
        button->setAutoRaise(true);
        // Clicking a button leaves the keyboard focus where it was, usually in the grid.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(22, 20);
        const Button which = Button(i);
        connect(button, &QToolButton::clicked, this, [this, which] { emit clicked(which); });
        m_buttons[size_t(i)] = button;
        layout->addWidget(button);
    }
    m_info->setObjectName(QStringLiteral("info"));
    // The position text is shown as typed and never read as rich text.
    m_info->setTextFormat(Qt::PlainText);
    m_info->setAccessibleName(QStringLiteral("Pozitia in lista"));
    m_info->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(m_info);
    layout->addStretch(1);
    // Starts out showing position 0 of 0, before any query is attached.
    setRecord(0, 0);
}

QString GridNavigator::recordText(int position, int count)
{
    return QStringLiteral("Inregistrarea %1 din %2").arg(position).arg(count);
}

void GridNavigator::setRecord(int position, int count)
{
    m_info->setText(recordText(position, count));
}

void GridNavigator::setEnabledButtons(bool canGoBack, bool canGoForward, bool hasRow, bool editing, bool editable)
{
    // First and Prior share canGoBack, and Next and Last share canGoForward. Edit is off while a
    // row is already being edited, and Post and Cancel work only while editing.
    button(Button::First)->setEnabled(canGoBack);
    button(Button::Prior)->setEnabled(canGoBack);
    button(Button::Next)->setEnabled(canGoForward);
    button(Button::Last)->setEnabled(canGoForward);
    button(Button::Delete)->setEnabled(hasRow && editable);
    button(Button::Edit)->setEnabled(hasRow && editable && !editing);
    button(Button::Post)->setEnabled(editing);
    button(Button::Cancel)->setEnabled(editing);
}

} // namespace korvat::grid
