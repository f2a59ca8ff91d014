#include "platform/grid/griddelegate.h"

#include "platform/grid/grideditors.h"
#include "platform/forms/plaintext.h"
#include "platform/forms/valuelist.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QToolTip>
#include <limits>

namespace korvat::grid {

namespace {

using pg::FieldKind;

// The cell an editor was opened on, kept on the editor for the checks of its text.
constexpr const char *cellProperty = "korvatCell";

QModelIndex cellOf(const QWidget *editor)
{
    return editor->property(cellProperty).value<QPersistentModelIndex>();
}

// A refused editor keeps the clerk's text, framed in red with the reason as its tooltip, until the
// clerk types again.
void markRejected(QWidget *editor, const QString &message)
{
    if (editor->property("korvatRejected").toBool())
        return;
    editor->setProperty("korvatRejected", true);
    editor->setToolTip(forms::plainToolTip(message));
    editor->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #c00000; }"));
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        QObject::connect(line, &QLineEdit::textEdited, line, [line] {
            line->setProperty("korvatRejected", false);
            line->setToolTip(QString());
            line->setStyleSheet(QString());
        }, Qt::SingleShotConnection);
}

// Whether the keyboard is on the grid: on its table or on an editor inside it.
bool hasKeyboard(const QAbstractItemView *view)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == view || view->isAncestorOf(focus));
}

} // namespace

GridDelegate::GridDelegate(GridModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

QFont GridDelegate::contentFont(const QFont &fallback) const
{
    const auto &content = m_sheet[GridStyleSlot::Content];
    return content ? content->effectiveFont(fallback) : fallback;
}

void GridDelegate::setComboItems(int column, const QStringList &items) { m_comboItems[column] = items; }

const QStringList *GridDelegate::comboItems(int column) const
{
    const auto it = m_comboItems.find(column);
    return it == m_comboItems.end() ? nullptr : &it->second;
}

void GridDelegate::applyStyle(QStyleOptionViewItem *option, GridStyleSlot slot) const
{
    const std::optional<GridStyle> &style = m_sheet[slot];
    if (!style)
        return;
    const QPalette &palette = option->widget ? option->widget->palette() : QApplication::palette();
    if (style->background)
        option->backgroundBrush = style->background->resolve(palette);
    if (const auto text = style->effectiveTextColor(palette)) {
        option->palette.setColor(QPalette::Text, *text);
        option->palette.setColor(QPalette::HighlightedText, *text);
    }
    // Most slots keep the font they are given; a painted cell then measures no font again.
    if (style->font) {
        option->font = style->effectiveFont(option->font);
        option->fontMetrics = QFontMetrics(option->font);
    }
}

void GridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // A cell shows the server's text as it is: one line, no invisible controls, no reordering.
    option->text = forms::plainText(option->text, false);
    applyStyle(option, GridStyleSlot::Content);
    applyStyle(option, index.row() % 2 == 0 ? GridStyleSlot::ContentEven : GridStyleSlot::ContentOdd);
    // The current row and the selected rows take the sheet's selection style; where the sheet has
    // none, selected rows keep Qt's highlight. The current cell's frame replaces the style's focus rectangle.
    option->state &= ~QStyle::State_HasFocus;
    const auto *view = qobject_cast<const QAbstractItemView *>(option->widget);
    if (view && (view->currentIndex().row() == index.row() || (option->state & QStyle::State_Selected))) {
        const GridStyleSlot slot = hasKeyboard(view) ? GridStyleSlot::Selection : GridStyleSlot::Inactive;
        if (m_sheet[slot]) {
            applyStyle(option, slot);
            option->state &= ~QStyle::State_Selected;
        }
    }
}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    if (!view || view->currentIndex() != index)
        return;
    // The frame takes the colour of the cell's text, which the row's background is chosen to show,
    // in every palette and style sheet; thicker while the grid has the keyboard.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QColor color = cell.palette.color(QPalette::Active, (cell.state & QStyle::State_Selected)
                                                                  ? QPalette::HighlightedText : QPalette::Text);
    const int width = hasKeyboard(view) ? 2 : 1;
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    const QRect r = option.rect;
    painter->drawRect(r.left(), r.top(), r.width(), width);
    painter->drawRect(r.left(), r.bottom() + 1 - width, r.width(), width);
    painter->drawRect(r.left(), r.top(), width, r.height());
    painter->drawRect(r.right() + 1 - width, r.top(), width, r.height());
    painter->restore();
}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    const pg::FieldDef &def = m_model->fieldDef(index.column());
    const DisplayFormat &format = m_model->format();
    QWidget *editor = nullptr;
    if (const QStringList *items = comboItems(index.column())) {
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        // Enter must not add the typed text to the entries, and a typed prefix of an entry must
        // stay as typed rather than be completed to it.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        combo->setMaxVisibleItems(8);
        // An entry shows its invisible characters, so that no two entries look alike; the value
        // written is the entry itself (setModelData).
        forms::addValueItems(combo, *items);
        if (def.size > 0)
            combo->lineEdit()->setMaxLength(def.size);
        editor = combo;
    } else {
        switch (def.kind) {
        case FieldKind::Date:
            editor = new DateCellEditor([&format](const QDate &date) { return format.dateText(date); },
                                        [&format](const QString &text) { return format.parseDate(text); }, parent);
            static_cast<QLineEdit *>(editor)->setPlaceholderText(format.datePatternForClerk());
            break;
        case FieldKind::DateTime: {
            auto *edit = new QDateTimeEdit(parent);
            edit->setDisplayFormat(format.dateTimePattern());
            edit->setCalendarPopup(true);
            editor = edit;
            break;
        }
        case FieldKind::Boolean: {
            auto *combo = new QComboBox(parent);
            combo->addItems({QString(), DisplayFormat::trueText().toString(), DisplayFormat::falseText().toString()});
            editor = combo;
            break;
        }
        case FieldKind::Integer:
        case FieldKind::Float: {
            // No validator: one would swallow a keystroke it does not like, and "0.75" typed with
            // the other decimal mark would become 75. The text is checked when the clerk leaves it.
            auto *edit = new QLineEdit(parent);
            edit->setAlignment(Qt::AlignRight);
            editor = edit;
            break;
        }
        case FieldKind::String:
        case FieldKind::Memo: {
            auto *edit = new QLineEdit(parent);
            if (def.size > 0)
                edit->setMaxLength(def.size);
            editor = edit;
            break;
        }
        }
    }
    editor->setProperty(cellProperty, QVariant::fromValue(QPersistentModelIndex(index)));
    editor->setAccessibleName(m_model->caption(index.column()));
    editor->setFont(contentFont(option.font));
    editor->setAutoFillBackground(true);
    m_lastEditor = editor;
    return editor;
}

bool GridDelegate::dropsDown(const QModelIndex &index) const
{
    const FieldKind kind = m_model->fieldDef(index.column()).kind;
    return comboItems(index.column()) || kind == FieldKind::Date || kind == FieldKind::DateTime
           || kind == FieldKind::Boolean;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    if (auto *date = qobject_cast<DateEditor *>(editor)) {
        date->setValue(index.data(Qt::EditRole).toDate());
    } else if (auto *dateCell = qobject_cast<DateCellEditor *>(editor)) {
        dateCell->setText(text);
    } else if (auto *dateTime = qobject_cast<QDateTimeEdit *>(editor)) {
        dateTime->setDateTime(index.data(Qt::EditRole).toDateTime());
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        if (combo->isEditable()) {
            combo->setEditText(text);
            // The line edit is not the combo's focus proxy, so the view does not select its text:
            // what the clerk types replaces the value, as in the other editors.
            combo->lineEdit()->selectAll();
        }
        else
            combo->setCurrentIndex(std::max(0, combo->findText(text)));
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(text);
    }
}

// Writes only what the clerk changed: an editor left as it was must not put the row in editing, and
// an untouched NULL must not become an empty text.
void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const pg::FieldKind kind = m_model->fieldDef(index.column()).kind;
    const QString shown = index.data(Qt::DisplayRole).toString();
    const DisplayFormat &format = m_model->format();

    if (auto *date = qobject_cast<DateEditor *>(editor)) {
        const QDate value = date->value();
        if (value != index.data(Qt::EditRole).toDate())
            model->setData(index, value.isValid() ? QVariant(value) : QVariant());
        return;
    }
    // Every path that commits an editor asks acceptsInput first; this one must not drop a text
    // that does not parse either.
    if (!acceptsInput(editor, true))
        return;
    if (auto *dateTime = qobject_cast<QDateTimeEdit *>(editor)) {
        if (dateTime->dateTime() != index.data(Qt::EditRole).toDateTime())
            model->setData(index, dateTime->dateTime());
        return;
    }
    QString text;
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        text = forms::chosenValue(*combo).value_or(combo->currentText());
    else if (auto *line = qobject_cast<QLineEdit *>(editor))
        text = line->text();
    if (text == shown)
        return;
    if (text.isEmpty() && kind != FieldKind::String && kind != FieldKind::Memo) {
        model->setData(index, QVariant());
        return;
    }
    switch (kind) {
    case FieldKind::Boolean:
        model->setData(index, text == DisplayFormat::trueText());
        break;
    case FieldKind::Integer:
        model->setData(index, *format.parseInteger(text));
        break;
    case FieldKind::Float:
        model->setData(index, *format.parseFloat(text));
        break;
    case FieldKind::Date:
        if (const QDate date = *format.parseDate(text); date != index.data(Qt::EditRole).toDate())
            model->setData(index, date);
        break;
    default:
        model->setData(index, text);
        break;
    }
}

std::optional<QString> GridDelegate::rejection(QWidget *editor, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line || !index.isValid() || comboItems(index.column()) || line->text().trimmed().isEmpty())
        return std::nullopt;
    const QString text = line->text();
    const DisplayFormat &format = m_model->format();
    const QString column = m_model->caption(index.column());
    switch (m_model->fieldDef(index.column()).kind) {
    case FieldKind::Float:
        if (!format.parseFloat(text))
            return QStringLiteral("Coloana \"%1\": \"%2\" nu este un numar").arg(column, text);
        break;
    case FieldKind::Integer:
        if (!format.parseInteger(text))
            return QStringLiteral("Coloana \"%1\": \"%2\" nu este un numar intreg intre %3 si %4")
                .arg(column, text, format.integerText(std::numeric_limits<int>::min()),
                     format.integerText(std::numeric_limits<int>::max()));
        break;
    case FieldKind::Date:
        if (format.parseDate(text))
            break;
        // Told apart from a text of another form, which the clerk rewrites in the form the message names.
        if (format.hasDateForm(text))
            return QStringLiteral("Coloana \"%1\": \"%2\" nu este o data existenta").arg(column, text);
        return QStringLiteral("Coloana \"%1\": \"%2\" nu este o data de forma %3")
            .arg(column, text, format.datePatternForClerk());
    default:
        break;
    }
    return std::nullopt;
}

std::optional<QString> GridDelegate::rejectionOf(QWidget *editor) const { return rejection(editor, cellOf(editor)); }

bool GridDelegate::acceptsInput(QWidget *editor, bool tell) const
{
    const std::optional<QString> refused = rejectionOf(editor);
    if (!refused)
        return true;
    markRejected(editor, *refused);
    if (tell)
        emit inputRejected(*refused);
    return false;
}

bool GridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    // Leaving a refused text by focus alone (a click elsewhere, a message box) keeps the editor
    // open with it; moving to another cell or row, or posting, asks again and says why.
    if (editor && event->type() == QEvent::FocusOut && !acceptsInput(editor, false))
        return true;
    if (editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool leaves = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab;
        if (leaves && !acceptsInput(editor, true))
            return true;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Committed at once rather than queued as Qt does, so that the move to the next cell
            // sees the value.
            emit commitData(editor);
            emit closeEditor(editor, NoHint);
            emit enterPressed();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// A cell whose text the column cuts shows its whole text as a tooltip.
bool GridDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                             const QModelIndex &index)
{
    if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QStyle *style = view->style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, view);
    // The item view leaves a margin on each side of the text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QString text = cell.text;
    if (!text.isEmpty() && cell.fontMetrics.horizontalAdvance(text) > textRect.width() - 2 * margin) {
        QToolTip::showText(event->globalPos(), forms::plainToolTip(text), view->viewport(), view->visualRect(index));
    } else {
        QToolTip::hideText();
    }
    return true;
}

} // namespace korvat::grid
