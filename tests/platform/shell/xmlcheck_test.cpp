// Bytes read as a UTF-8 XML document: where they fail, counted as an editor counts lines and columns.
#include "platform/shell/xmlcheck.h"

#include <gtest/gtest.h>

using korvat::shell::findXmlFault;

namespace {
const QByteArray bom("\xEF\xBB\xBF");
const char *const notUtf8 = "octeti care nu sunt text UTF-8";
} // namespace

// The server hands over UTF-8 only, so these come from a file's bytes alone; the reader would take
// them for replacement characters, or stop elsewhere.
TEST(XmlCheck, BytesThatAreNoUtf8AreFoundWhereTheyStand)
{
    const struct {
        const char *name;
        QByteArray bytes;
        qint64 line, column;
        const char *bytesShown;
    } cases[] = {
        {"a stray continuation byte", bom + "<a>\r\n<b>x\x80y</b>\r\n</a>\r\n", 2, 5, "0x80"},
        {"a sequence cut by the next character", bom + "<a>\r\n<b>\xE2\x82</b>\r\n</a>\r\n", 2, 4, "0xe2 0x82 0x3c"},
        {"an overlong form of \"/\"", bom + "<a>\xC0\xAF</a>", 1, 4, "0xc0 0xaf"},
        {"a UTF-16 surrogate", bom + "<a>\xED\xA0\x80</a>", 1, 4, "0xed 0xa0 0x80"},
        {"past the last character", bom + "<a>\xF4\x90\x80\x80</a>", 1, 4, "0xf4 0x90 0x80 0x80"},
        {"on the first line, the byte-order mark no character", bom + "<a x=\"\xFF\"/>", 1, 7, "0xff"},
        {"after characters of several bytes", bom + "<b>\xC8\x9B\xC4\x83\xFF</b>", 1, 6, "0xff"},
        {"cut at the end of the file", bom + "<a/>\r\n\xE2", 2, 1, "0xe2"},
    };
    for (const auto &c : cases) {
        const auto fault = findXmlFault(c.bytes);
        ASSERT_TRUE(fault.has_value()) << c.name;
        EXPECT_EQ(fault->line, c.line) << c.name;
        EXPECT_EQ(fault->column, c.column) << c.name;
        EXPECT_EQ(fault->what, notUtf8) << c.name;
        EXPECT_EQ(fault->reader, QStringLiteral("UTF-8: ") + QLatin1String(c.bytesShown)) << c.name;
    }
}

TEST(XmlCheck, WhatIsWrongIsSaidWhereTheReaderStopped)
{
    const struct {
        const char *name;
        QByteArray bytes;
        qint64 line, column;
        const char *what;
        const char *excerpt;
    } cases[] = {
        {"a control character", bom + "<a>\r\n<b>x\x01y</b>\r\n</a>", 2, 5,
         "un caracter de control (U+0001) pe care XML nu il primeste", "<b>x\x01y</b>"},
        {"an & that starts no reference", bom + "<a>A &B</a>", 1, 6, "un \"&\" care nu este scris \"&amp;\"",
         "<a>A &B</a>"},
        {"tags that do not match", bom + "<a>\r\n<b></c>\r\n</a>", 2, 7, "textul nu respecta regulile XML", "<b></c>"},
        {"a long line, cut around the place",
         bom + "<a x=\"" + QByteArray(50, 'x') + "&" + QByteArray(50, 'y') + "\"/>", 1, 57,
         "un \"&\" care nu este scris \"&amp;\"",
         "...xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx&yyyyyyyyyyyyyyyyyyyyyyyyyyyyyy..."},
    };
    for (const auto &c : cases) {
        const auto fault = findXmlFault(c.bytes);
        ASSERT_TRUE(fault.has_value()) << c.name;
        EXPECT_EQ(fault->line, c.line) << c.name;
        EXPECT_EQ(fault->column, c.column) << c.name;
        EXPECT_EQ(fault->what, QString::fromUtf8(c.what)) << c.name;
        EXPECT_EQ(fault->excerpt, QString::fromUtf8(c.excerpt)) << c.name;
        EXPECT_FALSE(fault->reader.isEmpty()) << c.name;
    }
    EXPECT_FALSE(findXmlFault(bom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a x=\"\xC8\x9B &amp; &#10;\">\r\n</a>\r\n"));
}

// The window reads a long file a slice at a time: wherever the slices end (inside a tag, a reference
// or a character of several bytes), the outcome is the one of the whole file read at once.
TEST(XmlCheck, ReadInSlicesTellsWhatTheWholeTells)
{
    const QByteArray documents[] = {
        bom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a x=\"\xC8\x9B\xC4\x83 &amp; &#10;\">\r\n<b>\xE2\x82\xAC</b>\r\n</a>\r\n",
        bom + "<a>\r\n<b>\xC8\x9B\xC8\x9B\xC8\x9B Vin & apa</b>\r\n</a>",
        bom + "<a>\r\n<b>Alfa <SRL></b>\r\n</a>",
        bom + "<a>\r\n<b>\xC8\x9B</b>\r\n<c>",
        bom + "<a>\r\n<b></c>\r\n</a>",
    };
    for (const QByteArray &bytes : documents) {
        const std::optional<korvat::shell::XmlFault> whole = findXmlFault(bytes);
        for (const qsizetype slice : {1, 3, 7, 64}) {
            korvat::shell::XmlFaultFinder finder(bytes);
            int steps = 1;
            while (!finder.step(slice))
                ++steps;
            const auto &sliced = finder.fault();
            const std::string name = bytes.toStdString() + " in slices of " + std::to_string(slice);
            EXPECT_TRUE(slice > 1 || steps > 1) << name;
            ASSERT_EQ(sliced.has_value(), whole.has_value()) << name;
            if (!whole)
                continue;
            EXPECT_EQ(sliced->line, whole->line) << name;
            EXPECT_EQ(sliced->column, whole->column) << name;
            EXPECT_EQ(sliced->what, whole->what) << name;
            EXPECT_EQ(sliced->excerpt, whole->excerpt) << name;
            EXPECT_EQ(sliced->reader, whole->reader) << name;
        }
    }
}
