// A list of values from data in a combo box: each entry shows its value made visible (visibleText),
// so that no two entries look alike, and keeps the value itself, which is what is written or sent.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QComboBox;

namespace korvat::forms {

void addValueItems(QComboBox *box, const QStringList &values);

// The value of the entry the box shows, when its text is exactly one of the entries; std::nullopt
// when the clerk typed something else (the box's index still names the entry picked last).
std::optional<QString> chosenValue(const QComboBox &box);

} // namespace korvat::forms
