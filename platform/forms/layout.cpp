/*
 * Lays out widgets at absolute positions: an Anchor keeps a widget's distance from its parent's
 * right or bottom edge through resizes, and the fit functions size labels, push buttons and date
 * editors to their text in the font actually in use. Each fit grows toward the side its anchoring
 * leaves free, which anchoring() reads back from the widget's Anchor. The window helpers give
 * windows and titles the fonts and colours the definitions use.
 */
#include "platform/forms/layout.h"

#include <QColor>
#include <QDateTimeEdit>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QWidget>
#include <algorithm>

namespace korvat::forms {
namespace {

// Follows the parent's resizes for one widget. It is a child of the widget, so it goes with it.
class Anchor : public QObject {
public:
    // The distances come from the geometry now, so the widget must already be placed. For example,
    // a parent 400 wide and a widget at x 300, width 80 give m_right 20.
    Anchor(QWidget *widget, Qt::Edges edges)
        : QObject(widget), m_widget(widget), m_parent(widget->parentWidget()), m_edges(edges)
    {
        // anchorOf finds the anchor again by this name among the widget's direct children.
        setObjectName(QStringLiteral("korvatAnchor"));
        const QRect g = widget->geometry();
        const QSize p = m_parent->size();
        m_right = p.width() - (g.x() + g.width());
        m_bottom = p.height() - (g.y() + g.height());
        m_parent->installEventFilter(this);
    }

    Qt::Edges edges() const { return m_edges; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A widget moved to another parent stops following the old one, and a destroyed widget
        // makes m_widget null. Returning false lets the parent handle its own resize as well.
        if (watched == m_parent && event->type() == QEvent::Resize && m_widget && m_widget->parentWidget() == m_parent)
            follow();
        return false;
    }

private:
    // QRect's right is left + width - 1, hence the -1. For example, with m_right 20 and the parent
    // grown to 500, the right becomes 479. Anchored left too, setRight widens the widget to 180 at
    // x 300; otherwise moveRight keeps width 80 and moves it to x 400.
    void follow()
    {
        QRect g = m_widget->geometry();
        const QSize p = m_parent->size();
        if (m_edges & Qt::RightEdge) {
            if (m_edges & Qt::LeftEdge)
                g.setRight(p.width() - m_right - 1);
            else
                g.moveRight(p.width() - m_right - 1);
        }
        if (m_edges & Qt::BottomEdge) {
            if (m_edges & Qt::TopEdge)
                g.setBottom(p.height() - m_bottom - 1);
            else
                g.moveBottom(p.height() - m_bottom - 1);
        }
        m_widget->setGeometry(g);
    }

    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_parent;
    Qt::Edges m_edges;
    int m_right = 0;
    int m_bottom = 0;
};

Anchor *anchorOf(const QWidget *widget)
{
    // Only direct children are searched, so the anchor of a widget nested inside is never taken
    // for this widget's own.
    return widget->findChild<Anchor *>(QStringLiteral("korvatAnchor"), Qt::FindDirectChildrenOnly);
}

} // namespace

QFont pixelFont(const QString &family, int pixelHeight, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void anchor(QWidget *widget, Qt::Edges edges)
{
    Q_ASSERT_X(widget->parentWidget(), "anchor", "the widget needs a parent to anchor to");
    // A second call replaces the old anchor and its distances, rather than leaving two filters
    // moving the widget.
    delete anchorOf(widget);
    // Left and top alone need no Anchor; anchoring() then gives that default.
    if (edges & (Qt::RightEdge | Qt::BottomEdge))
        new Anchor(widget, edges);
}

Qt::Edges anchoring(const QWidget *widget)
{
    if (const Anchor *a = anchorOf(widget))
        return a->edges();
    return Qt::LeftEdge | Qt::TopEdge;
}

void fitLabelToText(QLabel *label, LabelFit fit)
{
    QRect g = label->geometry();
    QSize wanted;
    if (label->wordWrap()) {
        // Word wrap breaks only between words: a word wider than the label (a database name
        // without blanks) widens it rather than being cut.
        const int frame = g.width() - label->contentsRect().width() + 2 * label->margin();
        const int widest = label->fontMetrics()
                               .boundingRect(QRect(0, 0, std::max(1, g.width() - frame), 1 << 20),
                                             Qt::TextWordWrap | int(label->alignment()), label->text())
                               .width();
        const int width = std::max(g.width(), widest + frame);
        wanted = QSize(width, label->heightForWidth(width));
    } else
        wanted = label->sizeHint();
    // With Grow, the label keeps at least its current size in each direction.
    if (fit == LabelFit::Grow)
        wanted = wanted.expandedTo(g.size());

    const Qt::Edges edges = anchoring(label);
    // Anchored right but not left, the left edge moves so the right edge stays put.
    if ((edges & Qt::RightEdge) && !(edges & Qt::LeftEdge))
        g.setLeft(g.right() + 1 - wanted.width());
    else
        g.setWidth(wanted.width());
    if ((edges & Qt::BottomEdge) && !(edges & Qt::TopEdge))
        g.setTop(g.bottom() + 1 - wanted.height());
    else
        g.setHeight(wanted.height());
    label->setGeometry(g);
}

void fitButtonToCaption(QPushButton *button)
{
    button->ensurePolished();
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    if (button->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    const int room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    // TextShowMnemonic measures the caption without its "&". For example, a room of 60 and a text
    // of 72 widen the button by 12.
    const int text = button->fontMetrics().boundingRect(QRect(0, 0, 0, 0), Qt::TextShowMnemonic, button->text()).width();
    if (text <= room)
        return;
    QRect g = button->geometry();
    const Qt::Edges edges = anchoring(button);
    if ((edges & Qt::RightEdge) && !(edges & Qt::LeftEdge))
        g.setLeft(g.left() - (text - room));
    else
        g.setWidth(g.width() + (text - room));
    button->setGeometry(g);
}

void fitDateEditToMonths(QDateTimeEdit *edit, int givenWidth)
{
    edit->ensurePolished();
    const QFontMetrics metrics(edit->font());
    // A date editor without a valid date is measured in the current year.
    const int year = edit->date().isValid() ? edit->date().year() : QDate::currentDate().year();
    int text = 0;
    // Each month's first day is formatted in the editor's locale and format; the widest one sets
    // the field.
    for (int month = 1; month <= 12; ++month)
        text = std::max(text, metrics.horizontalAdvance(
                                  edit->locale().toString(QDate(year, month, 1), edit->displayFormat())));
    // The line edit keeps a margin of two pixels on each side of its text and room for the cursor.
    const int field = text + 2 * 2 + 2;

    // What the frame and the button take, as the style lays the editor out at its given width.
    QRect frame(0, 0, givenWidth, edit->height());
    QRect editField;
    if (edit->calendarPopup()) {
        QStyleOptionComboBox option;
        option.initFrom(edit);
        option.rect = frame;
        option.editable = true;
        option.frame = edit->hasFrame();
        editField = edit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, edit);
    } else {
        QStyleOptionSpinBox option;
        option.initFrom(edit);
        option.rect = frame;
        option.frame = edit->hasFrame();
        option.buttonSymbols = edit->buttonSymbols();
        option.subControls = QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxUp
                             | QStyle::SC_SpinBoxDown;
        editField = edit->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, edit);
    }
    // chrome is what the style keeps for the frame and the button at the given width. For example,
    // a given width of 100 with an edit field of 80 gives a chrome of 20. A widest text of 90 then
    // needs a field of 96 and a width of 116, while a text of 70 keeps the width at 100.
    const int chrome = givenWidth - editField.width();
    edit->resize(std::max(givenWidth, field + chrome), edit->height());
}

} // namespace korvat::forms

namespace korvat::forms {

void setUpWindow(QWidget *window, const QString &name, int clientWidth, int clientHeight)
{
    window->setObjectName(name);
    window->setWindowTitle(name);
    window->setFont(pixelFont(QStringLiteral("Segoe UI"), 12));
    QPalette p = window->palette();
    // The window's background takes the palette's button colour, and autoFillBackground makes Qt
    // actually paint it.
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    window->setPalette(p);
    window->setAutoFillBackground(true);
    window->resize(clientWidth, clientHeight);
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    widget->setPalette(p);
}

QLabel *titleLabel(QWidget *parent, const QString &name, const QString &caption, int left, int top)
{
    // The label is placed with no size; the Exact fit below gives it the size of its caption, and
    // plain text keeps the caption from being read as markup.
    auto *label = place(new QLabel(caption, parent), left, top, 0, 0);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    label->setFont(pixelFont(QStringLiteral("Segoe UI"), 16, true));
    setTextColor(label, Qt::red);
    fitLabelToText(label, LabelFit::Exact);
    return label;
}

} // namespace korvat::forms
