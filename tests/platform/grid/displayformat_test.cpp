// Cell texts in the user's regional settings, from the server's text form of each kind, and the
// filter conditions matched against them.
#include "platform/grid/displayformat.h"
#include "platform/grid/filtercondition.h"

#include <QDate>
#include <limits>
#include <gtest/gtest.h>

namespace korvat::grid {
namespace {

using pg::FieldKind;

// Each helper builds a fresh locale, so every case below can name its regional settings without
// repeating the language and country.
QLocale romanian() { return QLocale(QLocale::Romanian, QLocale::Romania); }
QLocale american() { return QLocale(QLocale::English, QLocale::UnitedStates); }
QLocale german() { return QLocale(QLocale::German, QLocale::Germany); }

TEST(DisplayFormatTest, ShowsServerTextInTheRegionalSettings)
{
    // Each case gives a locale, a column kind, the server text (nullopt for SQL NULL) and the text
    // the grid must show. For example, Romanian "12.500" shows "12,5": the scale's trailing zeros
    // drop and the mark becomes a comma. "1e+20" becomes twenty-one digits with no exponent, and
    // "infinity" as a date shows nothing. Each 18-digit form, such as "0.871999999999999997", is
    // expected as the shortest text of the same double, here "0,872".
    const struct {
        QLocale locale;
        FieldKind kind;
        std::optional<QString> server;
        QString shown;
    } cases[] = {
        {romanian(), FieldKind::Date, QStringLiteral("2024-03-05"), QStringLiteral("05.03.2024")},
        {american(), FieldKind::Date, QStringLiteral("2024-03-05"), QStringLiteral("3/5/2024")},   // yy widened
        {german(), FieldKind::Date, QStringLiteral("0987-11-30"), QStringLiteral("30.11.0987")},
        {romanian(), FieldKind::Date, QStringLiteral("infinity"), QString()},
        {romanian(), FieldKind::Float, QStringLiteral("1234.5"), QStringLiteral("1234,5")},     // no grouping
        {american(), FieldKind::Float, QStringLiteral("1234.5"), QStringLiteral("1234.5")},
        {romanian(), FieldKind::Float, QStringLiteral("-0.25"), QStringLiteral("-0,25")},
        {romanian(), FieldKind::Float, QStringLiteral("12.500"), QStringLiteral("12,5")},       // numeric scale
        {romanian(), FieldKind::Float, QStringLiteral("7.000"), QStringLiteral("7")},
        {romanian(), FieldKind::Float, QStringLiteral("1e+20"), QStringLiteral("100000000000000000000")},
        {romanian(), FieldKind::Float, QStringLiteral("1.5e-05"), QStringLiteral("0,000015")},
        {romanian(), FieldKind::Float, QStringLiteral("0.30000000000000004"), QStringLiteral("0,30000000000000004")},
        // PostgreSQL 10 and 11 print 18 significant digits under extra_float_digits=3.
        {romanian(), FieldKind::Float, QStringLiteral("0.871999999999999997"), QStringLiteral("0,872")},
        {romanian(), FieldKind::Float, QStringLiteral("-11.8000000000000007"), QStringLiteral("-11,8")},
        {romanian(), FieldKind::Float, QStringLiteral("0.333333333333333315"), QStringLiteral("0,3333333333333333")},
        {romanian(), FieldKind::Float, QStringLiteral("0.300000000000000044"), QStringLiteral("0,30000000000000004")},
        {romanian(), FieldKind::Float, QStringLiteral("123456789012345.5"), QStringLiteral("123456789012345,5")},
        {romanian(), FieldKind::Float, QStringLiteral("0.000123456789012345"), QStringLiteral("0,000123456789012345")},
        {romanian(), FieldKind::Integer, QStringLiteral("-42000"), QStringLiteral("-42000")},
        {romanian(), FieldKind::Boolean, QStringLiteral("t"), QStringLiteral("True")},
        {romanian(), FieldKind::String, QStringLiteral("2024-03-05"), QStringLiteral("2024-03-05")},
        {romanian(), FieldKind::String, std::nullopt, QString()},
        {romanian(), FieldKind::Float, std::nullopt, QString()},
        {romanian(), FieldKind::String, QString(), QString()},
        {romanian(), FieldKind::String, QStringLiteral("Țuică 40%"), QStringLiteral("Țuică 40%")},
    };
    // Every case is checked twice. text() takes the server value as a QString, and view() takes
    // the raw UTF-8 bytes and may use a caller-owned Scratch; both must give the same shown text.
    for (const auto &c : cases) {
        const DisplayFormat format(c.locale);
        EXPECT_EQ(format.text(c.kind, c.server), c.shown)
            << c.locale.name().toStdString() << " " << c.server.value_or(QStringLiteral("NULL")).toStdString();
        // The filter's way: the server's UTF-8 bytes, formatted in scratch space.
        if (c.server) {
            // QUtf8StringView does not own its bytes, so the UTF-8 copy is held in a named local
            // for as long as the view is used.
            const QByteArray utf8 = c.server->toUtf8();
            DisplayFormat::Scratch scratch;
            // The result is a view, so toString() copies it while scratch and utf8 are still alive
            // at the end of this block.
            EXPECT_EQ(format.view(c.kind, QUtf8StringView(utf8), scratch).toString(), c.shown)
                << c.server->toStdString();
        }
    }
}

// The shortcut that formats most cells without QLocale must agree with it.
TEST(DisplayFormatTest, QuickFormsAgreeWithQLocale)
{
    // The locales differ in decimal mark, date order and script, so the quick path is checked
    // against QLocale well beyond the Romanian default.
    const QLocale locales[] = {romanian(), american(), german(), QLocale(QLocale::French, QLocale::France),
                               QLocale(QLocale::Japanese, QLocale::Japan), QLocale(QLocale::Arabic, QLocale::Egypt)};
    // The values cover zero, negatives, and fractions with no exact binary form (0.1, 1/7, 0.1 +
    // 0.2). They also cover the edge 1e15 - 1, plus magnitudes such as 1e20 and 1.5e-7, which 'g'
    // writes with an exponent and 'f' writes in full, so both server forms reach text().
    const double values[] = {0, 1, -1, 0.1, 2.5, -1234.5678, 1e15 - 1, 123456789.125, 0.000123,
                             1 / 7.0, -2 / 3.0, 1e20, 1.5e-7, 0.1 + 0.2, 123456789012345678.0};
    for (const QLocale &locale : locales) {
        const DisplayFormat format(locale);
        // Each date goes in as the ISO text the server sends and must equal QLocale's own
        // rendering with the grid's datePattern(). Single-digit days and months, such as 9 January
        // and 1 October, exercise the pattern's padding.
        for (const QDate date : {QDate(2024, 1, 9), QDate(1999, 12, 31), QDate(2000, 10, 1)})
            EXPECT_EQ(format.text(FieldKind::Date, date.toString(Qt::ISODate)), locale.toString(date, format.datePattern()))
                << locale.name().toStdString();
        // The server writes large and small floats with an exponent, a numeric in fixed notation.
        for (const double value : values)
            for (const char notation : {'f', 'g'})
                EXPECT_EQ(format.text(FieldKind::Float, QString::number(value, notation, QLocale::FloatingPointShortest)),
                          format.floatText(value))
                    << locale.name().toStdString() << " " << value << " " << notation;
        // The integer has more than three digits, so any grouping or sign handling that differs
        // from integerText() would show.
        EXPECT_EQ(format.text(FieldKind::Integer, QStringLiteral("-1234567")), format.integerText(-1234567));
    }
}

// Either decimal mark in any locale, no grouping, nothing but a number; dates in the order of the
// settings with a four-digit year.
TEST(DisplayFormatTest, ReadsTheClerksNumbersAndDates)
{
    // Both locales read the same inputs. Either mark is a decimal mark, surrounding spaces are
    // trimmed and a leading zero may be left out. "1.500" is therefore 1.5, not 1500, while
    // "1.234,5" (two marks), "1 000", "1e3", a bare "-" and letters all give nullopt.
    for (const QLocale &locale : {romanian(), american()}) {
        const DisplayFormat format(locale);
        const struct {
            QString text;
            std::optional<double> value;
        } floats[] = {{QStringLiteral("2,5"), 2.5},       {QStringLiteral("2.5"), 2.5},
                      {QStringLiteral(" -3 "), -3.0},     {QStringLiteral("1.500"), 1.5},
                      {QStringLiteral(",5"), 0.5},        {QStringLiteral("1.234,5"), std::nullopt},
                      {QStringLiteral("1 000"), std::nullopt}, {QStringLiteral("-"), std::nullopt},
                      {QStringLiteral("1e3"), std::nullopt},   {QStringLiteral("x"), std::nullopt}};
        for (const auto &c : floats)
            EXPECT_EQ(format.parseFloat(c.text), c.value) << c.text.toStdString() << " " << locale.name().toStdString();
        // The full int range is accepted: INT_MIN parses, one past INT_MAX gives nullopt rather
        // than wrapping, and a decimal point is refused even when the fraction is zero.
        EXPECT_EQ(format.parseInteger(QStringLiteral("-2147483648")), std::numeric_limits<int>::min());
        EXPECT_EQ(format.parseInteger(QStringLiteral("2147483648")), std::nullopt);
        EXPECT_EQ(format.parseInteger(QStringLiteral("1.0")), std::nullopt);
    }
    // Dates follow the settings' order: "5.3.2024" is 5 March in Romanian but May 3 in American.
    // Dashes work in place of dots, while a two-digit year and 29 February of a non-leap year both
    // give nullopt.
    const DisplayFormat ro(romanian()), us(american());
    EXPECT_EQ(ro.parseDate(QStringLiteral("5.3.2024")), QDate(2024, 3, 5));
    EXPECT_EQ(us.parseDate(QStringLiteral("5.3.2024")), QDate(2024, 5, 3));
    EXPECT_EQ(ro.parseDate(QStringLiteral("31-12-2025")), QDate(2025, 12, 31));
    EXPECT_EQ(ro.parseDate(QStringLiteral("31.12.25")), std::nullopt);
    EXPECT_EQ(ro.parseDate(QStringLiteral("29.02.2023")), std::nullopt);
    // The hint shown to the clerk uses its own placeholder letters, not Qt's pattern letters.
    EXPECT_EQ(ro.datePatternForClerk(), QStringLiteral("zz.ll.aaaa"));
}

} // namespace
} // namespace korvat::grid

namespace korvat::grid {
namespace {

// A condition finds a cell whose shown text contains it without regard to case or diacritics, the
// same through the server's UTF-8 bytes and through a decoded text.
TEST(FilterConditionTest, MatchesWithoutRegardToCaseOrDiacritics)
{
    // The cells mix both forms of ţ and ş (cedilla and comma below), plus the long s and the
    // Kelvin sign, which Unicode case folding maps to s and k. They also include Cyrillic and an
    // empty text.
    const QString cells[] = {
        QStringLiteral("Băuturi spirtoase"),    // 0
        QStringLiteral("Ţuică de prună 0,5 l"), // 1: t with cedilla
        QStringLiteral("Țuică bătrână"),        // 2: t with comma below
        QStringLiteral("ROŞU sec"),             // 3: s with cedilla
        QStringLiteral("Roșu demisec"),         // 4: s with comma below
        QStringLiteral("Whisky premium"),       // 5
        QStringLiteral("\u017Ftrudel 5 \u212A"), // 6: long s, Kelvin sign
        QStringLiteral("Пиво"),                 // 7
        QString(),                              // 8
    };
    // Each condition lists, in cell order, the rows it must match. "ă d" matches only row 1,
    // because the space must match too. "roşu sec" skips row 4, where "roșu" is followed by
    // "demisec", and "x" matches nothing.
    const struct {
        const char *condition;
        std::vector<int> rows;
    } cases[] = {
        {"bauturi", {0}},          {"BĂUTURI", {0}},      {"tuica", {1, 2}},      {"ţuică", {1, 2}},
        {"țuică", {1, 2}},         {"rosu", {3, 4}},      {"ROȘU", {3, 4}},       {"roşu sec", {3}},
        {"w", {5}},                {"str", {6}},          {"5 k", {6}},           {"ă d", {1}},
        {"0,5", {1}},              {"batrana", {2}},      {"пиво", {7}},          {"ПИ", {7}},
        {"x", {}},
    };
    const DisplayFormat format(QLocale(QLocale::Romanian, QLocale::Romania));
    // One Scratch serves every call, so no match may depend on what an earlier call left in it.
    DisplayFormat::Scratch scratch;
    for (const auto &c : cases) {
        const FilterCondition filter(QString::fromUtf8(c.condition));
        std::vector<int> viaBytes, viaText;
        // Each row is tried both as UTF-8 bytes and as the QString, and the two ways must collect
        // the same rows.
        for (int r = 0; r < int(std::size(cells)); ++r) {
            const QByteArray utf8 = cells[r].toUtf8();
            if (filter.matches(pg::FieldKind::String, QAnyStringView(QUtf8StringView(utf8)), format, scratch))
                viaBytes.push_back(r);
            if (filter.matches(pg::FieldKind::String, QAnyStringView(cells[r]), format, scratch))
                viaText.push_back(r);
        }
        EXPECT_EQ(viaBytes, c.rows) << c.condition;
        EXPECT_EQ(viaText, c.rows) << c.condition;
    }
    // A NULL cell matches no condition, not even a single letter.
    EXPECT_FALSE(FilterCondition(QStringLiteral("a")).matches(pg::FieldKind::String, std::nullopt, format, scratch));
    // Narrowing: "bău" after "ba" only tests the rows still shown.
    EXPECT_TRUE(FilterCondition(QStringLiteral("bău")).narrows(FilterCondition(QStringLiteral("Ba"))));
    // The reverse does not hold: "ba" can match rows that "bău" already hid, so those rows must be
    // tested again.
    EXPECT_FALSE(FilterCondition(QStringLiteral("ba")).narrows(FilterCondition(QStringLiteral("bău"))));
}

} // namespace
} // namespace korvat::grid
