/*
 * Draws a horizontal grid header whose captions carry a hand-painted sort arrow and, under them, a
 * row of borderless line edits, one per section, for filter conditions. updateGeometries reserves
 * the edit row as a bottom viewport margin, positionEdits lays each edit under its section, and
 * syncEditCount keeps one edit per section. Each edit reports its text through filterChanged with
 * its section index; its drop action opens a shared menu of the blank, filled and clear choices.
 */
#include "platform/grid/filterheader.h"

#include "platform/forms/keys.h"
#include "platform/grid/filtercondition.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <algorithm>

namespace korvat::grid {

FilterHeader::FilterHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    // A click on a caption sorts; the filter cells are widgets of their own and take their clicks.
    // The arrow is painted by paintSection, not by the style.
    setSectionsClickable(true);
    setSectionsMovable(false);
    setSortIndicatorShown(false);
    // Section -1 means no column is sorted, so paintSection draws no arrow until showSort names
    // one.
    setSortIndicator(-1, Qt::AscendingOrder);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Edits follow the sections: their number on a count change, their places and widths on a
    // resize.
    connect(this, &QHeaderView::sectionCountChanged, this, &FilterHeader::syncEditCount);
    connect(this, &QHeaderView::sectionResized, this, &FilterHeader::positionEdits);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("filterMenu"));
    // The order of the three actions matters: chooseFilter treats the last one as clearing the
    // cell, and openFilterMenu falls back to highlighting the first.
    m_menu->addAction(FilterCondition::blankText());
    m_menu->addAction(FilterCondition::filledText());
    m_menu->addAction(QStringLiteral("(Toate)"));
    connect(m_menu, &QMenu::triggered, this, &FilterHeader::chooseFilter);
}

void FilterHeader::setStyles(const std::optional<GridStyle> &header, const std::optional<GridStyle> &filterBox,
                             const QFont &baseFont)
{
    m_headerStyle = header;
    setFont(header ? header->effectiveFont(baseFont) : baseFont);
    m_editFont = filterBox ? filterBox->effectiveFont(baseFont) : baseFont;
    // The edit palette is copied before the header's own palette changes below, so the filter
    // cells keep the unchanged Window colour and take only the filter box's Base.
    m_editPalette = palette();
    if (filterBox && filterBox->background) {
        const QColor background = filterBox->background->resolve(palette());
        m_editPalette.setColor(QPalette::Base, background);
        // The margin between the filter cells shows the header's own background.
        QPalette own = palette();
        own.setColor(QPalette::Window, background.darker(115));
        setPalette(own);
        setAutoFillBackground(true);
    }
    if (filterBox)
        if (const auto text = filterBox->effectiveTextColor(palette()))
            m_editPalette.setColor(QPalette::Text, *text);
    // Six pixels over the font's height; positionEdits gives each cell one pixel less, so a
    // 16-pixel font makes a 22-pixel row with 21-pixel cells.
    m_editHeight = QFontMetrics(m_editFont).height() + 6;
    const QIcon icon = dropIcon();
    for (QLineEdit *edit : m_edits) {
        edit->setFont(m_editFont);
        edit->setPalette(m_editPalette);
        // The icon is redrawn because dropIcon paints in the edit palette's text colour, which may
        // just have changed.
        edit->actions().constFirst()->setIcon(icon);
    }
    // Recomputes the bottom margin with the new edit height and lays the edits out again.
    updateGeometries();
}

QLineEdit *FilterHeader::filterEdit(int section) const
{
    // nullptr for any section without an edit; openFilterMenu and chooseFilter return early on it.
    return section >= 0 && size_t(section) < m_edits.size() ? m_edits[size_t(section)] : nullptr;
}

void FilterHeader::clearFilters()
{
    for (QLineEdit *edit : m_edits) {
        const QSignalBlocker blocker(edit);
        edit->clear();
    }
}

// The caption row is the font height plus eight; sizeHint adds the edit row below it.
int FilterHeader::sectionsHeight() const { return QFontMetrics(font()).height() + 8; }

QSize FilterHeader::sizeHint() const
{
    return {QHeaderView::sizeHint().width(), sectionsHeight() + m_editHeight};
}

void FilterHeader::syncEditCount()
{
    // Edits are only removed from and added at the end, so the section index each lambda below
    // captures stays its own column's.
    const size_t wanted = size_t(std::max(0, count()));
    while (m_edits.size() > wanted) {
        delete m_edits.back();
        m_edits.pop_back();
    }
    while (m_edits.size() < wanted) {
        auto *edit = new QLineEdit(this);
        edit->setFrame(false);
        edit->setFont(m_editFont);
        edit->setPalette(m_editPalette);
        const int section = int(m_edits.size());
        edit->setObjectName(QStringLiteral("filter%1").arg(section));
        connect(edit, &QLineEdit::textChanged, this, [this, section](const QString &text) {
            emit filterChanged(section, text);
        });
        QAction *drop = edit->addAction(dropIcon(), QLineEdit::TrailingPosition);
        drop->setToolTip(QStringLiteral("Goale sau completate (Alt+Jos)"));
        // The line edit makes a button of its own for the action; a screen reader names it after it.
        for (QToolButton *button : edit->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
            if (button->accessibleName().isEmpty())
                button->setAccessibleName(QStringLiteral("Goale sau completate"));
        connect(drop, &QAction::triggered, this, [this, section] { openFilterMenu(section); });
        edit->installEventFilter(this);
        edit->show();
        m_edits.push_back(edit);
    }
    // A screen reader names each filter cell after its column.
    for (size_t i = 0; i < m_edits.size(); ++i)
        m_edits[i]->setAccessibleName(
            QStringLiteral("Filtru %1").arg(model() ? model()->headerData(int(i), Qt::Horizontal).toString() : QString()));
    positionEdits();
}

void FilterHeader::updateGeometries()
{
    // The edits sit in the viewport's bottom margin, below the captions; with no edits there is no
    // margin. The base class lays out first because positionEdits reads the new viewport geometry.
    setViewportMargins(0, 0, 0, m_edits.empty() ? 0 : m_editHeight);
    QHeaderView::updateGeometries();
    positionEdits();
}

void FilterHeader::positionEdits()
{
    const QRect area = viewport()->geometry();
    for (size_t i = 0; i < m_edits.size(); ++i) {
        QLineEdit *edit = m_edits[i];
        const int section = int(i);
        // A hidden column hides its edit; a later layout shows it again once the column is
        // visible.
        if (isSectionHidden(section)) {
            edit->hide();
            continue;
        }
        // One pixel of each cell stays free for the grid line between the filter cells.
        edit->setGeometry(area.x() + sectionViewportPosition(section), area.bottom() + 1,
                          std::max(0, sectionSize(section) - 1), m_editHeight - 1);
        edit->show();
    }
}

void FilterHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const QPalette &pal = palette();
    const QColor background = m_headerStyle && m_headerStyle->background ? m_headerStyle->background->resolve(pal)
                                                                          : pal.color(QPalette::Button);
    const QColor text = m_headerStyle ? m_headerStyle->effectiveTextColor(pal).value_or(pal.color(QPalette::ButtonText))
                                      : pal.color(QPalette::ButtonText);
    painter->save();
    painter->fillRect(rect, background);
    // Right and bottom edges in a darker shade of the background draw the lines between captions.
    painter->setPen(background.darker(150));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(text);
    painter->setFont(font());
    painter->drawText(captionRect(rect, logicalIndex), Qt::AlignLeft | Qt::AlignVCenter, shownCaption(logicalIndex));
    if (logicalIndex == sortIndicatorSection()) {
        // A triangle in the caption's colour at its right: up for ascending, down for descending.
        const int size = arrowSize();
        // The box is size wide and half as tall, vertically centred, 3 pixels from the right edge:
        // with arrowSize 7 it is 7 by 3.5.
        const QRectF box(rect.right() - 3 - size, rect.center().y() - size / 4.0, size, size / 2.0);
        QPainterPath arrow;
        if (sortIndicatorOrder() == Qt::AscendingOrder) {
            arrow.moveTo(box.left(), box.bottom());
            arrow.lineTo(box.right(), box.bottom());
            arrow.lineTo(box.center().x(), box.top());
        } else {
            arrow.moveTo(box.left(), box.top());
            arrow.lineTo(box.right(), box.top());
            arrow.lineTo(box.center().x(), box.bottom());
        }
        arrow.closeSubpath();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(arrow, text);
    }
    painter->restore();
}

// Half the font height, at least 6, made odd by | 1: a 16-pixel font gives 8 | 1 = 9, a 15-pixel
// one 7.
int FilterHeader::arrowSize() const { return std::max(6, fontMetrics().height() / 2) | 1; }

QRect FilterHeader::captionRect(const QRect &section, int logicalIndex) const
{
    // Three pixels of padding at each side, plus the arrow's width and three more on the sorted
    // column, so the caption never runs under the arrow.
    const int arrowRoom = logicalIndex == sortIndicatorSection() ? arrowSize() + 3 : 0;
    return section.adjusted(3, 0, -3 - arrowRoom, 0);
}

QString FilterHeader::shownCaption(int logicalIndex) const
{
    const QString caption = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    // Only the width matters for eliding, so the rectangle is built at the origin from the
    // section's size and the caption row's height.
    const QRect section(0, 0, sectionSize(logicalIndex), sectionsHeight());
    return fontMetrics().elidedText(caption, Qt::ElideRight, captionRect(section, logicalIndex).width());
}

void FilterHeader::showSort(int section, Qt::SortOrder order)
{
    setSortIndicator(section, order);
    // The arrow is painted by paintSection, so the viewport is repainted to show the new one.
    viewport()->update();
}

// A small down-pointing triangle in the filter cells' text colour, drawn for the screen's scale.
QIcon FilterHeader::dropIcon() const
{
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(QSize(12, 12) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(2, 4);
    arrow.lineTo(10, 4);
    arrow.lineTo(6, 9);
    arrow.closeSubpath();
    painter.fillPath(arrow, m_editPalette.color(QPalette::Text));
    return QIcon(pixmap);
}

void FilterHeader::openFilterMenu(int section)
{
    QLineEdit *edit = filterEdit(section);
    if (!edit)
        return;
    // m_menuSection is what links this call to chooseFilter, which reads it when an action is
    // triggered.
    m_menuSection = section;
    edit->setFocus();
    const QList<QAction *> actions = m_menu->actions();
    const auto chosen = std::find_if(actions.begin(), actions.end(),
                                     [&](QAction *a) { return a->text() == edit->text(); });
    m_menu->popup(edit->mapToGlobal(QPoint(0, edit->height())));
    // The action whose text equals the cell's is highlighted, so the current choice is offered
    // again; any other text highlights the first action.
    m_menu->setActiveAction(chosen != actions.end() ? *chosen : actions.constFirst());
}

void FilterHeader::chooseFilter(QAction *action)
{
    QLineEdit *edit = filterEdit(m_menuSection);
    if (!edit)
        return;
    // The last action clears the cell; the other two write their own text, which textChanged then
    // reports as the filter.
    const bool all = action == m_menu->actions().constLast();
    edit->setText(all ? QString() : action->text());
    edit->selectAll();
}

// Entering a filter cell asks the grid to write the row in editing first. Esc empties the cell. Alt+Down
// and F4 open a filter cell's drop-down, as they open a combo box's list. A key typed on a chosen
// "(Goale)" or "(Completate)" starts a new text rather than editing the word.
bool FilterHeader::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit || edit->parent() != this)
        return QHeaderView::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Focus coming back with the window or after a popup, such as the filter menu, is not an
        // entry into the cell and does not ask the grid to write its row.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            emit filterEntered();
        return QHeaderView::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QHeaderView::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        // Esc belongs to the filter cell: it empties it, and never reaches the grid, where it would
        // cancel the row in editing.
        edit->clear();
        return true;
    }
    // The edit's index in m_edits is its section, since edits are kept in section order.
    const auto section = int(std::find(m_edits.begin(), m_edits.end(), edit) - m_edits.begin());
    if (forms::isDropDownKey(key)) {
        openFilterMenu(section);
        return true;
    }
    const bool chosen = edit->text() == FilterCondition::blankText() || edit->text() == FilterCondition::filledText();
    if (!chosen)
        return false;
    // Backspace or Delete removes the whole chosen word, not one letter of it.
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
        edit->clear();
        return true;
    }
    const QString typed = key->text();
    // A printable key without Ctrl or Alt becomes the new text; shortcuts and navigation keys fall
    // through to the line edit.
    if (!typed.isEmpty() && typed.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        edit->setText(typed);
        return true;
    }
    return false;
}

} // namespace korvat::grid
