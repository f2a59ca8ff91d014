// Paints the grid's cells in the style sheet's content, even/odd, selection and inactive styles, and
// gives each editable cell the editor of its field's kind or the combo box a window gave its column.
#pragma once

#include "platform/grid/gridmodel.h"
#include "platform/grid/gridstyle.h"

#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <map>
#include <optional>

namespace korvat::grid {

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridDelegate(GridModel *model, QObject *parent = nullptr);

    void setSheet(const GridStyleSheet &sheet) { m_sheet = sheet; }
    QFont contentFont(const QFont &fallback) const;

    // Gives a column a combo-box editor, or replaces the entries of the one it has.
    void setComboItems(int column, const QStringList &items);
    const QStringList *comboItems(int column) const;
    void clearComboItems() { m_comboItems.clear(); }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    QWidget *lastEditor() const { return m_lastEditor; }
    // Whether the cell's editor has a list or a calendar to drop down.
    bool dropsDown(const QModelIndex &index) const;

    // Whether the editor's text can become the cell's value. A number or date that does not parse
    // is refused: the editor stays open with the clerk's text, marked, and when tell is set the
    // refusal goes out through inputRejected with a message that names the column.
    bool acceptsInput(QWidget *editor, bool tell) const;
    // Why the editor's text cannot become the cell's value, nullopt when it can.
    std::optional<QString> rejectionOf(QWidget *editor) const;

    // Frames the current cell within the current row: where the keyboard is, and what a typed key edits.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

signals:
    void inputRejected(const QString &message) const;

    // Enter in an editor: its value is committed and the editor closed; the view moves on.
    void enterPressed();

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void applyStyle(QStyleOptionViewItem *option, GridStyleSlot slot) const;
    std::optional<QString> rejection(QWidget *editor, const QModelIndex &index) const;

    GridModel *m_model;
    GridStyleSheet m_sheet;
    std::map<int, QStringList> m_comboItems;
    mutable QPointer<QWidget> m_lastEditor;
};

} // namespace korvat::grid
