/*
 * Fills a combo box with data values and reads the chosen one back: each entry's text is the
 * visible form and its item data the value itself, and reading goes from the box's text to the
 * matching entry's data.
 */
#include "platform/forms/valuelist.h"

#include "platform/forms/plaintext.h"

#include <QComboBox>

namespace korvat::forms {

void addValueItems(QComboBox *box, const QStringList &values)
{
    for (const QString &value : values)
        box->addItem(visibleText(value), value);
}

std::optional<QString> chosenValue(const QComboBox &box)
{
    const int entry = box.findText(box.currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (entry < 0)
        return std::nullopt;
    const QVariant value = box.itemData(entry);
    // An entry added without data, other than by addValueItems, gives its own text.
    return value.isValid() ? value.toString() : box.itemText(entry);
}

} // namespace korvat::forms
