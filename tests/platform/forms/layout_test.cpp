/*
 * Tests the layout helpers on real widgets. place sets a widget's geometry, and anchor ties chosen
 * edges to the parent's so that a resize moves or stretches the widget. fitLabelToText and
 * fitButtonToCaption enlarge a widget too small for its text while keeping the edges it is
 * anchored by. textFits and captionFits check the result against font metrics and, for buttons,
 * against the text room the style reports.
 */
#include "platform/forms/layout.h"

#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace korvat::forms;

namespace {

// A wrapped label fits when its text, wrapped at the contents width, lies inside the contents
// rectangle; an unwrapped one needs one line's width and height.
bool textFits(const QLabel &label)
{
    const QRect r = label.contentsRect();
    if (label.wordWrap())
        return r.contains(label.fontMetrics().boundingRect(r, Qt::TextWordWrap, label.text()));
    return label.fontMetrics().horizontalAdvance(label.text()) <= r.width()
        && label.fontMetrics().height() <= r.height();
}

// The caption within the room the button's style leaves for text.
bool captionFits(const QPushButton &button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    // A style may frame a default button differently, so the option must say so for the style to
    // report the room the painted button has.
    if (button.isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    const QRect room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    return button.fontMetrics().horizontalAdvance(button.text()) <= room.width();
}

} // namespace

TEST(Layout, AnchoredWidgetsFollowTheParentsEdges)
{
    // From 373 x 229 to 473 x 279: a right anchor moves x from 248 to 348, left and right widen
    // 118 to 218, a bottom anchor moves y from 10 to 60, and all four also stretch the height from
    // 15 to 65.
    const struct {
        const char *name;
        Qt::Edges edges;
        QRect after; // the parent grows from 373 x 229 by 100 x 50
    } cases[] = {
        {"left, top", Qt::LeftEdge | Qt::TopEdge, {248, 10, 118, 15}},
        {"top, right", Qt::TopEdge | Qt::RightEdge, {348, 10, 118, 15}},
        {"left, right", Qt::LeftEdge | Qt::RightEdge, {248, 10, 218, 15}},
        {"bottom", Qt::LeftEdge | Qt::BottomEdge, {248, 60, 118, 15}},
        {"all four", Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge, {248, 10, 218, 65}},
    };
    for (const auto &c : cases) {
        QWidget window;
        window.resize(373, 229);
        auto *label = place(new QLabel(QStringLiteral("Korvat"), &window), 248, 10, 118, 15);
        anchor(label, c.edges);
        window.show();
        window.resize(473, 279);
        EXPECT_EQ(label->geometry(), c.after) << c.name;
    }
}

TEST(Layout, LabelsSizeToTheirTextKeepingTheirAnchoring)
{
    const QString longText = QStringLiteral("Korvat v. 2025.10.13 in a font far wider than the one designed");
    // Grow keeps a label that already fits, "v" in 118 pixels, and enlarges one that does not;
    // Exact sets the size to the size hint, so the 300-wide user label shrinks. Without a left
    // anchor the right edge is kept and growth goes leftwards; the top never moves.
    const struct {
        const char *name;
        QString text;
        Qt::Edges edges;
        bool wordWrap;
        LabelFit fit;
        QRect given;
        bool keepsGivenSize;
    } cases[] = {
        {"version label that fits", "v", Qt::TopEdge | Qt::RightEdge, false, LabelFit::Grow, {248, 0, 118, 15}, true},
        {"version label too wide", longText, Qt::TopEdge | Qt::RightEdge, false, LabelFit::Grow, {248, 0, 118, 15}, false},
        {"user label", "User ion", Qt::LeftEdge | Qt::TopEdge, false, LabelFit::Exact, {6, 23, 300, 15}, false},
        {"word-wrapped database label", longText, Qt::LeftEdge | Qt::TopEdge, true, LabelFit::Grow, {6, 2, 81, 15}, false},
        {"database name without blanks", "firma_exemplu_productie_2026", Qt::LeftEdge | Qt::TopEdge, true, LabelFit::Grow,
         {6, 2, 81, 15}, false},
    };
    for (const auto &c : cases) {
        QWidget panel;
        panel.resize(373, 43);
        auto *label = place(new QLabel(c.text, &panel), c.given.x(), c.given.y(), c.given.width(), c.given.height());
        label->setFont(pixelFont(QStringLiteral("Segoe UI"), 12, true));
        label->setWordWrap(c.wordWrap);
        anchor(label, c.edges);
        fitLabelToText(label, c.fit);

        const QRect g = label->geometry();
        EXPECT_TRUE(textFits(*label)) << c.name;
        EXPECT_EQ(g == c.given, c.keepsGivenSize) << c.name;
        const bool growsLeft = !(c.edges & Qt::LeftEdge);
        EXPECT_EQ(growsLeft ? g.right() : g.left(), growsLeft ? c.given.right() : c.given.left()) << c.name;
        EXPECT_EQ(g.top(), c.given.top()) << c.name;
        // A wrapped label keeps its width while its words fit in it.
        EXPECT_TRUE(!c.wordWrap || c.text.contains(QLatin1Char('_')) || g.width() == c.given.width()) << c.name;
        EXPECT_TRUE(c.fit != LabelFit::Exact || g.size() == label->sizeHint()) << c.name;
    }
}

TEST(Layout, ButtonsWidenToTheirCaptionKeepingTheirAnchoring)
{
    const QString longCaption = QStringLiteral("Generare declaratie A47 - accize ( Anexa 19) in a far wider font");
    // Buttons only widen: height and top stay, and the one anchored right keeps its right edge at
    // 116 + 241 - 1 = 356 while its left moves.
    const struct {
        const char *name;
        QString caption;
        Qt::Edges edges;
        bool isDefault;
        QRect given;
        bool keepsGivenSize;
    } cases[] = {
        {"caption that fits", "Login", Qt::LeftEdge | Qt::TopEdge, false, {16, 9, 75, 25}, true},
        {"default button whose caption fits", "Login", Qt::LeftEdge | Qt::TopEdge, true, {77, 120, 75, 30}, true},
        {"caption too wide", longCaption, Qt::LeftEdge | Qt::TopEdge, false, {16, 52, 241, 25}, false},
        {"caption too wide, anchored right", longCaption, Qt::TopEdge | Qt::RightEdge, false, {116, 52, 241, 25}, false},
        {"default button, caption too wide", longCaption, Qt::LeftEdge | Qt::TopEdge, true, {16, 52, 241, 25}, false},
    };
    for (const auto &c : cases) {
        QWidget window;
        window.resize(600, 229);
        window.setFont(pixelFont(QStringLiteral("Segoe UI"), 12));
        auto *button = place(new QPushButton(c.caption, &window), c.given.x(), c.given.y(), c.given.width(), c.given.height());
        // Off, so only setDefault decides whether the button is default, and with it the room
        // captionFits measures.
        button->setAutoDefault(false);
        button->setDefault(c.isDefault);
        anchor(button, c.edges);
        fitButtonToCaption(button);

        const QRect g = button->geometry();
        EXPECT_TRUE(captionFits(*button)) << c.name;
        EXPECT_EQ(g == c.given, c.keepsGivenSize) << c.name;
        const bool growsLeft = !(c.edges & Qt::LeftEdge);
        EXPECT_EQ(growsLeft ? g.right() : g.left(), growsLeft ? c.given.right() : c.given.left()) << c.name;
        EXPECT_EQ(g.height(), c.given.height()) << c.name;
        EXPECT_EQ(g.top(), c.given.top()) << c.name;
    }
}
