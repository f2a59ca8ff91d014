// Whether a window shows its texts whole, and where its widgets stand: what the scale tests compare
// between a window at 100 percent and the same window on a monitor of another scale.
#pragma once

#include <QJsonObject>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace korvat::test {

// The texts of the window's visible widgets that their widget cuts, each as "path: what is cut":
// a caption, label, button, navigator or grid-header text wider or taller than the room the widget
// gives it, or a text shown shortened with "...".
QStringList cutTexts(QWidget *window);

// Every visible widget of the window by its path from the window ("PanelMenu/Button1", or the
// class and its place among its siblings where a widget has no name), with its geometry in the
// window's device-independent pixels; the window itself as "." with its size.
using Layout = QMap<QString, QRect>;
Layout layoutOf(QWidget *window);

QJsonObject toJson(const Layout &layout);
Layout layoutFromJson(const QJsonObject &json);

// The differences between two layouts of one window, each as "path: expected -> actual".
QStringList differences(const Layout &expected, const Layout &actual);

} // namespace korvat::test
