// The part of the declaration's file name that comes from the database, against the inputs that
// would take the file elsewhere, name a device or a stream, or hide what the name says.
#include "platform/shell/filename.h"

#include <gtest/gtest.h>

using korvat::shell::safeFileNamePart;

// The cases show replacement goes one character for one: "/../../../x" has ten characters before
// the x and comes out as ten underscores. Device names are kept but get a leading underscore.
TEST(FileNamePart, AnythingThatIsNotPlainTextOfANameIsReplaced)
{
    // Each case pairs an input with the exact expected output, so any change to the replacement
    // rules shows up as a mismatch.
    const struct {
        // The label streamed into the failure message, so a failing case can be found among the
        // many.
        const char *name;
        QString text;
        QString safe;
    } cases[] = {
        {"an authorisation", "RO0012345DI01", "RO0012345DI01"},
        {"letters of any language", QStringLiteral("Dep\u0103\u0219it \u4E2D"), QStringLiteral("Dep\u0103\u0219it \u4E2D")},
        {"a month", "iul.-2023", "iul.-2023"},
        {"a slash", "RO0012345DI00/2024", "RO0012345DI00_2024"},
        {"a climb out of the folder", "/../../../x", "__________x"},
        {"a backslash and a drive", "C:\\Windows\\x", "C__Windows_x"},
        {"a climb with backslashes", "..\\..\\x", "______x"},
        {"an NTFS stream", "RO1:$DATA", "RO1_$DATA"},
        {"the characters Windows forbids", "a<b>c\"d|e?f*g", "a_b_c_d_e_f_g"},
        {"a run of dots inside", "a...b", "a___b"},
        {"one dot inside", "a.b", "a.b"},
        {"trailing dots and blanks", "RO1. .", "RO1___"},
        {"control characters", QStringLiteral("RO\t1\r\n\u0000\u007F\u0085"), "RO_1_____"},
        {"a right-to-left override", QStringLiteral("RO0012345DI\u202E10"), "RO0012345DI_10"},
        {"isolates and marks", QStringLiteral("\u2066RO\u2069\u200E\u200F\u061C"), "_RO____"},
        {"zero-width and byte-order marks", QStringLiteral("R\u200BO\uFEFF1\u00AD"), "R_O_1_"},
        {"a line separator", QStringLiteral("RO\u20281"), "RO_1"},
        {"a lone surrogate", QString(QChar(0xD800)) + "1", "_1"},
        {"a character beyond the first plane", QStringLiteral("a\U0001F600b"), QStringLiteral("a\U0001F600b")},
        {"a format character beyond the first plane", QStringLiteral("a\U000E0001b"), "a_b"},
        {"empty", "", "_"},
        {"CON", "CON", "_CON"},
        {"nul in lower case with an extension", "nul.txt", "_nul.txt"},
        {"a device before blanks and an extension", "Aux  .xml", "_Aux  .xml"},
        {"COM1", "COM1", "_COM1"},
        {"LPT9 with an extension", "LPT9.tar.gz", "_LPT9.tar.gz"},
        {"COM with a superscript digit", QStringLiteral("COM\u00B9"), QStringLiteral("_COM\u00B9")},
        {"a device name inside a longer name", "CONSOLE", "CONSOLE"},
        {"COM10 is no device", "COM10", "COM10"},
        {"a device left after the trailing dot", "PRN.", "PRN_"},
    };
    // All cases run through the one call and are checked for exact equality. "PRN." shows the
    // order of steps: the trailing dot is replaced first, giving "PRN_", which no longer names a
    // device and so gets no prefix.
    for (const auto &c : cases)
        EXPECT_EQ(safeFileNamePart(c.text), c.safe) << c.name;
}

TEST(FileNamePart, ALongTextIsCut)
{
    // Five hundred plain letters come back at exactly the limit, no shorter.
    EXPECT_EQ(safeFileNamePart(QString(500, QLatin1Char('a'))).size(), korvat::shell::maxFileNamePart);
    // Cut where a pair of surrogates would be split: no half character is left.
    const QString emoji = QStringLiteral("\U0001F600");
    // The input is maxFileNamePart + 1 UTF-16 units, since the emoji takes two. A cut at the limit
    // would fall between the two halves of the pair.
    const QString cut = safeFileNamePart(QString(korvat::shell::maxFileNamePart - 1, QLatin1Char('a')) + emoji);
    // This passes only if the result ends in no surrogate at all, not even a high one left whole.
    EXPECT_FALSE(cut.back().isSurrogate());
}
