// Bytes read as a UTF-8 XML document: where they fail, counted as an editor counts lines and columns.
#include "platform/shell/xmlcheck.h"

#include <gtest/gtest.h>

using korvat::shell::findXmlFault;

namespace {
const QByteArray bom("\xEF\xBB\xBF");
const char *const notUtf8 = "octeti care nu sunt text UTF-8";

// A start tag with n attributes of distinct names on one line.
QByteArray manyAttributes(int n)
{
    QByteArray tag = "<b";
    for (int i = 0; i < n; ++i)
        tag += " a" + QByteArray::number(i) + "=\"\"";
    return tag + "/>";
}

// The column (from 1) where needle first stands on a line.
qint64 columnOf(const QByteArray &line, const QByteArray &needle)
{
    return line.indexOf(needle) + 1;
}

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
        bom + "<a>\r\n<!DOCTYPE a [<!ENTITY e \"x\">]>\r\n</a>",
        bom + "<a>\r\n" + manyAttributes(300) + "\r\n</a>",
        bom + "<a>" + QByteArray("<b>").repeated(300) + "\xC8\x9B",
        bom + "<a><!-- x - y --><?pi ?><![CDATA[<b>]]></a>\r\n<!--" + QByteArray(70000, 'x') + "-->",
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

// Files a declaration never is, cut short where they stop being one: the reading of such a file stays
// linear in its size and small in memory (a DOCTYPE's entity used over and over would grow it a
// thousandfold; a tag's attributes are compared each with each; every open element is kept).
TEST(XmlCheck, HostileFilesAreRefusedWhereTheyStopBeingADeclaration)
{
    const QByteArray entity = "<!DOCTYPE a [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>";
    QByteArray uses;
    for (int i = 0; i < 2000; ++i)
        uses += "<b>&e;</b>";
    const QByteArray attributes = manyAttributes(20000);
    QByteArray namespaces = "<b";
    for (int i = 0; i < 70; ++i)
        namespaces += " xmlns:p" + QByteArray::number(i) + "=\"urn:x\"";
    namespaces += "/>";
    const QByteArray comment = "<!--" + QByteArray(70000, '-').replace("--", "- ") + "-->";
    const QByteArray instruction = "<?pi " + QByteArray(70000, 'x') + "?>";
    const QByteArray cdata = "<b><![CDATA[" + QByteArray(70000, 'x') + "]]></b>";
    const struct {
        const char *name;
        QByteArray bytes;
        qint64 line, column;
        const char *what;
    } cases[] = {
        {"an entity of 4000 characters used 2000 times", bom + "<?xml version=\"1.0\"?>\r\n" + entity + "\r\n<a>" + uses + "</a>",
         2, 1, "o definitie de tip de document (DOCTYPE), pe care o declaratie nu o are"},
        {"20 000 attributes on one line", bom + "<a>\r\n" + attributes + "\r\n</a>", 2,
         columnOf(attributes, " a256=") + 1, "un element cu mai mult de 256 de atribute"},
        {"100 000 unclosed elements", bom + "<a>\r\n" + QByteArray("<b>").repeated(100000), 2, 256 * 3 - 2,
         "elemente cuprinse unul in altul pe mai mult de 256 de niveluri"},
        {"70 namespaces declared on one element", bom + "<a>\r\n" + namespaces + "\r\n</a>", 2,
         columnOf(namespaces, " xmlns:p64=") + 1, "mai mult de 64 de spatii de nume (xmlns) declarate in acelasi loc"},
        {"a comment of 70 000 bytes", bom + "<a>\r\n" + comment + "\r\n</a>", 2, 1,
         "un comentariu, o instructiune sau o sectiune CDATA mai lunga de 65536 de octeti"},
        {"an instruction of 70 000 bytes", bom + "<a>" + instruction + "</a>", 1, 4,
         "un comentariu, o instructiune sau o sectiune CDATA mai lunga de 65536 de octeti"},
        {"a CDATA section of 70 000 bytes", bom + "<a>" + cdata + "</a>", 1, 7,
         "un comentariu, o instructiune sau o sectiune CDATA mai lunga de 65536 de octeti"},
    };
    for (const auto &c : cases) {
        const auto fault = findXmlFault(c.bytes);
        ASSERT_TRUE(fault.has_value()) << c.name;
        EXPECT_EQ(fault->line, c.line) << c.name;
        EXPECT_EQ(fault->column, c.column) << c.name;
        EXPECT_EQ(fault->what, QString::fromUtf8(c.what)) << c.name;
        EXPECT_FALSE(fault->reader.isEmpty()) << c.name;
        EXPECT_LE(fault->excerpt.size(), 67) << c.name;
    }
    // Up to the limits the file is read as any other.
    QByteArray deep = bom + "<a>";
    for (int i = 1; i < 255; ++i)
        deep += i <= 64 ? "<b xmlns:p=\"urn:x\">" : "<b>";
    deep += manyAttributes(256);
    for (int i = 1; i < 255; ++i)
        deep += "</b>";
    EXPECT_FALSE(findXmlFault(deep + "<!--" + QByteArray(60000, 'x') + "--></a>"));
}

// A fault of one kind found early is told before one of another kind found later, however the
// file is sliced.
TEST(XmlCheck, TheFirstFaultInTheFileIsTold)
{
    const auto fault = findXmlFault(bom + "<a>\r\n<b></c>\r\n<!DOCTYPE a>\xFF");
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->line, 2);
    EXPECT_EQ(fault->what, "textul nu respecta regulile XML");
    const auto later = findXmlFault(bom + "<a>\r\n<b>\xFF</c>");
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->what, notUtf8);
}
