/*
 * Walks a window's widgets to find texts their widgets cut and to record where each visible widget
 * sits. Both cutTexts and layoutOf take the window's descendants that belong to that same
 * top-level window and are visible to it, naming each by a slash-joined path of object names or
 * class#index segments. cutTexts sends each widget by type to a Finder method, which works out the
 * room the style leaves for text, narrows it to what the parents show and checks it against the
 * font's bounding rect, collecting reports in Finder::cut. layoutOf maps paths to
 * window-coordinate rectangles; toJson and layoutFromJson convert that map, and differences
 * compares two of them.
 */
#include "wholeness.h"

#include "platform/grid/filterheader.h"

#include <QAbstractItemModel>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionToolButton>
#include <QToolButton>

namespace korvat::test {
namespace {

// 0x2026 is the Unicode horizontal ellipsis; a text containing it is reported as shortened even
// when it fits.
const QChar ellipsis(0x2026);

// A widget's name, or its class and its place among its unnamed siblings of that class.
QString segmentOf(const QWidget *widget)
{
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    // Counts only earlier unnamed siblings whose class is exactly the same (metaObject equality,
    // so subclasses don't count): the third unnamed QLabel under a parent gives "QLabel#2".
    // Without a parent the index stays 0.
    int index = 0;
    if (const QObject *parent = widget->parent()) {
        for (const QObject *sibling : parent->children()) {
            if (sibling == widget)
                break;
            if (sibling->metaObject() == widget->metaObject() && sibling->objectName().isEmpty())
                ++index;
        }
    }
    return QStringLiteral("%1#%2").arg(QLatin1String(widget->metaObject()->className())).arg(index);
}

QString pathOf(const QWidget *widget, const QWidget *window)
{
    QStringList parts;
    // The walk stops at the window, so the window itself yields an empty path; layoutOf names it
    // "." instead.
    for (const QWidget *w = widget; w && w != window; w = w->parentWidget())
        parts.prepend(segmentOf(w));
    return parts.join(QLatin1Char('/'));
}

QRect rectInWindow(const QWidget *widget, const QWidget *window)
{
    // Position is the widget's origin in window coordinates and size is its own, so a widget its
    // parents partly hide still gets its full rect.
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The part of the widget that its parents leave visible, in the widget's own coordinates.
QRect unclipped(const QWidget *widget, const QWidget *window)
{
    QRect visible = rectInWindow(widget, window);
    // The loop stops at the window's parent, so the window's own rect clips too.
    for (const QWidget *w = widget->parentWidget(); w && w != window->parentWidget(); w = w->parentWidget())
        visible &= rectInWindow(w, window);
    // Shifts back to widget coordinates: a 50x20 widget at 10,10 in a parent that shows window x
    // 0..40 gives 10,10 30x20, then 0,0 30x20.
    return visible.translated(-widget->mapTo(window, QPoint(0, 0)));
}

struct Finder {
    QWidget *window;
    // Reports as "path: what "text" how", returned by cutTexts.
    QStringList cut;

    // The text as painted with these flags within room stays inside room and what the parents show.
    void expectWhole(const QWidget *widget, QRect room, const QFont &font, int flags, const QString &text,
                     const char *what)
    {
        if (text.isEmpty())
            return;
        room &= unclipped(widget, window);
        // With the alignment flags the bounding rect lands where the text is painted, so a centred
        // text wider than room sticks out on both sides and fails contains.
        const QRect needed = QFontMetrics(font).boundingRect(room, flags, text);
        // The ellipsis check comes first, so a shortened text gets one report with that reason,
        // not a size report as well.
        if (text.contains(ellipsis))
            report(widget, what, text, QStringLiteral("shown shortened"));
        else if (room.isEmpty() || !room.contains(needed))
            report(widget, what, text,
                   QStringLiteral("needs %1x%2, has %3x%4").arg(needed.width()).arg(needed.height()).arg(room.width()).arg(room.height()));
    }

    void report(const QWidget *widget, const char *what, const QString &text, const QString &how)
    {
        cut << QStringLiteral("%1: %2 \"%3\" %4").arg(pathOf(widget, window), QLatin1String(what), text, how);
    }

    void label(const QLabel *label)
    {
        // Rich text is skipped because QFontMetrics would measure its markup as characters.
        if (label->textFormat() == Qt::RichText)
            return;
        QRect room = label->contentsRect();
        const int m = label->margin();
        // The label's margin insets the contents rect on all four sides.
        room.adjust(m, m, -m, -m);
        int flags = int(label->alignment());
        if (label->wordWrap())
            flags |= Qt::TextWordWrap;
        // A '&' is measured as a mnemonic marker only when the label has a buddy; otherwise it
        // counts as a literal character.
        if (label->buddy())
            flags |= Qt::TextShowMnemonic;
        expectWhole(label, room, label->font(), flags, label->text(), "label");
    }

    void pushButton(const QPushButton *button)
    {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // The default and auto-default features are set because a style can reserve extra frame
        // for them, which changes the contents rect.
        if (button->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        if (button->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        expectWhole(button, room, button->font(), Qt::AlignCenter | Qt::TextShowMnemonic, button->text(), "button");
    }

    void toolButton(const QToolButton *button)
    {
        QStyleOptionToolButton option;
        option.initFrom(button);
        option.subControls = QStyle::SC_ToolButton;
        // The frame width is taken off each side of the tool-button rect on the next line.
        const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
        const QRect room = button->style()
                               ->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButton, button)
                               .adjusted(frame, frame, -frame, -frame);
        expectWhole(button, room, button->font(), Qt::AlignCenter | Qt::TextShowMnemonic, button->text(), "button");
    }

    // An entry box shows its font's whole height, and its text whole where it holds one.
    void lineEdit(const QLineEdit *edit)
    {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        room = room.marginsRemoved(edit->textMargins());
        // The line edit keeps two pixels free on each side, and one for the cursor.
        room.adjust(2, 0, -3, 0);
        const QString shown = edit->echoMode() == QLineEdit::Normal ? edit->displayText() : QString();
        // With no visible text, or with an echo mode other than Normal, "Mg" (a tall capital and a
        // descender) still checks that the box fits the font's height.
        expectWhole(edit, room, edit->font(), Qt::AlignLeft | Qt::AlignVCenter, shown.isEmpty() ? QStringLiteral("Mg") : shown,
                    "entry box");
    }

    void header(const grid::FilterHeader *header)
    {
        const QAbstractItemModel *model = header->model();
        if (!model)
            return;
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section))
                continue;
            const QString caption = model->headerData(section, Qt::Horizontal).toString();
            // Compares each visible section's painted caption with the model's caption; any
            // difference is reported, with no size check.
            if (header->shownCaption(section) != caption)
                report(header, "grid header", caption, QStringLiteral("shown as \"%1\"").arg(header->shownCaption(section)));
        }
    }
};

} // namespace

QStringList cutTexts(QWidget *window)
{
    Finder finder{window, {}};
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // Skips widgets in other top-level windows parented below this one, and widgets that would
        // stay hidden when the window shows.
        if (w->window() != window || !w->isVisibleTo(window))
            continue;
        // A subclass is handled by the first listed class it derives from; other widget types are
        // not checked.
        if (auto *label = qobject_cast<QLabel *>(w))
            finder.label(label);
        else if (auto *button = qobject_cast<QPushButton *>(w))
            finder.pushButton(button);
        else if (auto *tool = qobject_cast<QToolButton *>(w))
            finder.toolButton(tool);
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            finder.lineEdit(edit);
        else if (auto *header = qobject_cast<grid::FilterHeader *>(w))
            finder.header(header);
    }
    return finder.cut;
}

Layout layoutOf(QWidget *window)
{
    Layout layout;
    // The window is stored at origin 0,0, so only its size is compared.
    layout.insert(QStringLiteral("."), QRect(QPoint(0, 0), window->size()));
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets)
        if (w->window() == window && w->isVisibleTo(window))
            layout.insert(pathOf(w, window), rectInWindow(w, window));
    return layout;
}

QJsonObject toJson(const Layout &layout)
{
    QJsonObject json;
    for (auto it = layout.begin(); it != layout.end(); ++it)
        json.insert(it.key(), QJsonArray{it->x(), it->y(), it->width(), it->height()});
    return json;
}

Layout layoutFromJson(const QJsonObject &json)
{
    Layout layout;
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QJsonArray r = it->toArray();
        // Missing or non-numeric entries read as 0 through toInt.
        layout.insert(it.key(), QRect(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt()));
    }
    return layout;
}

QStringList differences(const Layout &expected, const Layout &actual)
{
    const auto show = [](const QRect &r) {
        // A path missing from one side gives a default QRect, which is null; a zero-size rect also
        // prints as "absent".
        return r.isNull() ? QStringLiteral("absent")
                          : QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QStringList found;
    // The union of both key sets, de-duplicated and sorted, so each path appears once and the
    // output order stays stable.
    QStringList paths = expected.keys() + actual.keys();
    paths.removeDuplicates();
    paths.sort();
    for (const QString &path : paths)
        if (expected.value(path) != actual.value(path))
            found << QStringLiteral("%1: %2 -> %3").arg(path, show(expected.value(path)), show(actual.value(path)));
    return found;
}

} // namespace korvat::test
