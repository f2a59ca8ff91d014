// The declaration's read-back on arbitrary bytes: read whole and in slices of a size the input picks,
// it tells the same outcome, a place on the file's lines and a short excerpt (61 units and the
// "..." marks, one more at an end that a character of two units closes); it never throws.
#include "platform/shell/xmlcheck.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool same(const std::optional<korvat::shell::XmlFault> &a, const std::optional<korvat::shell::XmlFault> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->line == b->line && a->column == b->column && a->what == b->what && a->reader == b->reader
                  && a->excerpt == b->excerpt);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the slice, the rest is the file.
    const qsizetype slice = 1 + data[0] % 17;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const std::optional<korvat::shell::XmlFault> whole = korvat::shell::findXmlFault(bytes);
    korvat::shell::XmlFaultFinder finder(bytes);
    qsizetype steps = 0;
    while (!finder.step(slice)) {
        // Every step reads at least one byte.
        if (++steps > bytes.size() + 1)
            std::abort();
    }
    if (!same(whole, finder.fault()))
        std::abort();
    if (whole) {
        const qint64 lines = bytes.count('\n') + bytes.count('\r') + 1;
        if (whole->line < 1 || whole->line > lines || whole->column < 1 || whole->what.isEmpty() || whole->excerpt.size() > 69)
            std::abort();
    }
    return 0;
}
