// The table part of a grid: Qt's table view with the grid's rules for the current row. The current row
// moves only when the grid lets its query move there, Enter goes on to the next cell and at the end of the
// last row asks for the row to be written, and Alt+Down or F4 opens a cell's list or calendar. Rows are
// selected as in any Windows list (Shift or Ctrl with a click or the arrows), for Ctrl+C to copy.
#pragma once

#include "platform/grid/griddelegate.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>
#include <functional>

namespace korvat::grid {

class GridTableView : public QTableView {
    Q_OBJECT
public:
    explicit GridTableView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    void setGridDelegate(GridDelegate *delegate);
    using QTableView::edit;

    // Asked before the current row changes to another row, with the model row it would go to;
    // false keeps the current row where it is.
    std::function<bool(int row)> rowChangeRequest;

    QWidget *openEditor() const { return m_editor; }
    // Writes the open editor's value to its cell and closes it. False, with the editor left open
    // and the reason told, when its text is not a value of the cell's kind.
    bool commitOpenEditor();
    void discardOpenEditor();
    // The next cell of the row, or the first of the next row; on the last cell of the last row, where
    // there is nothing to go on to, writing the row is asked for instead.
    void goToNextCell();

signals:
    // A cell editor opened or closed.
    void editorChanged();
    void cancelRequested();
    void deleteRequested();
    void postRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    friend class GridSelectionModel;
    bool allowRowChange(int row);
    bool allowCellChange();
    void dropDown(QKeyEvent *event);

    GridDelegate *m_delegate = nullptr;
    QPointer<QWidget> m_editor;
};

// Every change of the current index, by mouse, keyboard or code, passes through setCurrentIndex: the
// one place where a move to another row can be refused before anything has changed.
// Qt selects the rows a click or a Shift+arrow reaches even where the move there was refused; a
// refused move therefore drops the selection change of the same action.
class GridSelectionModel : public QItemSelectionModel {
    Q_OBJECT
public:
    GridSelectionModel(QAbstractItemModel *model, GridTableView *view);
    void setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override;
    using QItemSelectionModel::select;
    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override;
    // A new key or mouse press: a move refused before no longer holds back what it selects.
    void startAction() { m_refused = false; }

private:
    GridTableView *m_view;
    bool m_refused = false;     // the last move of the current index was refused
};

} // namespace korvat::grid
