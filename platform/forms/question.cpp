#include "platform/forms/question.h"

#include "platform/forms/application.h"
#include "platform/forms/plaintext.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace korvat::forms {

bool askYesNo(QWidget *parent, const QString &question)
{
    const Application *app = Application::instance();
    QMessageBox box(QMessageBox::Question, app ? app->title() : QApplication::applicationName(), plainText(question),
                    QMessageBox::Yes | QMessageBox::No, parent);
    // A question may quote a row's values: it is shown as the text it is.
    box.setTextFormat(Qt::PlainText);
    // Qt translates its standard buttons only where a translation is installed.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Da"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Nu"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace korvat::forms
