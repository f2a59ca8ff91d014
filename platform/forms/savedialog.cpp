#include "platform/forms/savedialog.h"

#include <QDir>
#include <QFileInfo>

namespace korvat::forms {

SaveDialog::SaveDialog(QWidget *parent) : QFileDialog(parent)
{
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // The declaration of a month is regenerated under the same name; replacing it is the normal case.
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setDefaultSuffix(QString());
}

bool SaveDialog::execute()
{
    std::optional<QString> chosen;
    if (answer) {
        chosen = answer(*this);
    } else {
        const QFileInfo proposed(m_fileName);
        // A folder that does not exist would open the dialog in the program's current folder: the
        // nearest folder above it that exists is shown instead.
        QString folder = proposed.absolutePath();
        while (!QFileInfo(folder).isDir()) {
            const QString above = QFileInfo(folder).absolutePath();
            if (above == folder)
                break;
            folder = above;
        }
        setDirectory(QFileInfo(folder).isDir() ? folder : QDir::homePath());
        selectFile(proposed.fileName());
        if (exec() == QDialog::Accepted && !selectedFiles().isEmpty())
            chosen = selectedFiles().constFirst();
    }
    if (!chosen)
        return false;
    m_fileName = *chosen;
    return true;
}

} // namespace korvat::forms
