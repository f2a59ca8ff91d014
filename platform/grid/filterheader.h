// The column headers with the filter row under them: one line edit per column, placed in the header's
// bottom viewport margin, whose text is that column's condition as the clerk types it. A click on a
// caption sorts by its column (the view decides the order and shows it here with an arrow); each
// filter cell has a drop-down, by its button or Alt+Down / F4, for the blank and the filled cells.
#pragma once

#include "platform/grid/gridstyle.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <vector>

namespace korvat::grid {

class FilterHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit FilterHeader(QWidget *parent = nullptr);

    void setStyles(const std::optional<GridStyle> &header, const std::optional<GridStyle> &filterBox,
                   const QFont &baseFont);
    QLineEdit *filterEdit(int section) const;
    // Empties every filter cell without announcing it: for a new set of columns.
    void clearFilters();

    QSize sizeHint() const override;

    // A column's caption as the header paints it: cut with "..." where the section is too narrow.
    QString shownCaption(int logicalIndex) const;

    // The arrow in the caption of the column the rows are sorted by; -1 for none.
    void showSort(int section, Qt::SortOrder order);
    // The drop-down of a filter cell, open while the clerk chooses from it.
    QMenu *filterMenu() const { return m_menu; }
    void openFilterMenu(int section);

signals:
    void filterChanged(int section, const QString &text);
    // The clerk moved into a filter cell (a click, Tab, a shortcut; not the window's activation).
    void filterEntered();

public slots:
    void positionEdits();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void updateGeometries() override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    void syncEditCount();
    int sectionsHeight() const;
    // Where a section's caption is painted within the section's rectangle.
    QRect captionRect(const QRect &section, int logicalIndex) const;
    int arrowSize() const;
    QIcon dropIcon() const;
    void chooseFilter(QAction *action);

    std::vector<QLineEdit *> m_edits;       // children of the header
    std::optional<GridStyle> m_headerStyle;
    QPalette m_editPalette;
    QFont m_editFont;
    int m_editHeight = 18;
    QMenu *m_menu;
    int m_menuSection = -1;
};

} // namespace korvat::grid
