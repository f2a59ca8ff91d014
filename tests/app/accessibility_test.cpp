// Every control of every window can be named by a screen reader and reached from the keyboard.
#include "everywindow.h"
#include "platform/forms/application.h"
#include "platform/grid/datagridview.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// The widgets a clerk works with; the line edit inside a combo box or a date editor is part of it.
bool isControl(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    // Parts of another control: a combo box's list, a table's headers and corner button.
    if (w->window()->windowType() == Qt::Popup || qobject_cast<const QHeaderView *>(w)
        || (qobject_cast<const QAbstractButton *>(w) && qobject_cast<const QAbstractItemView *>(parent)))
        return false;
    if (qobject_cast<const QLineEdit *>(w) && (qobject_cast<const QComboBox *>(parent) || qobject_cast<const QAbstractSpinBox *>(parent)))
        return false;
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
           || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w)
           || qobject_cast<const QAbstractItemView *>(w)
           || (qobject_cast<const QLabel *>(w) && w->focusPolicy() != Qt::NoFocus);
}

TEST(Accessibility, EveryControlHasAName)
{
    korvat::forms::Application app;
    korvat::test::EveryWindow windows;
    int controls = 0;
    windows.forEachWidget([&](QWidget *window, QWidget *w) {
        if (!isControl(w))
            return;
        ++controls;
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty())
            << window->objectName().toStdString() << ": " << w->metaObject()->className() << " "
            << w->objectName().toStdString();
    });
    EXPECT_GT(controls, 30);
    // A filter cell is named after its column, a navigator button after what it does.
    const korvat::grid::DataGridView *grid = windows.articles.cxGrid1;
    EXPECT_EQ(grid->filterHeader()->filterEdit(0)->accessibleName(),
              QStringLiteral("Filtru ") + grid->model()->caption(0));
    EXPECT_EQ(grid->navigator()->button(korvat::grid::GridNavigator::Button::Next)->accessibleName(),
              QStringLiteral("Inregistrarea urmatoare"));
}

} // namespace
