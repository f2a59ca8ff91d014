// The program's Yes/No question, with its buttons in Romanian as every other text.
#pragma once

#include <QString>

class QWidget;

namespace korvat::forms {

// Asks question in a message box over parent, captioned with the program's title, with the buttons
// "Da" and "Nu"; "Nu" is the default and Esc's answer. True for "Da".
bool askYesNo(QWidget *parent, const QString &question);

} // namespace korvat::forms
