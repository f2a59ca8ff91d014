/*
 * Builds the wait dialog and wraps it as a pg::WaitWindow for the database layer.
 * waitWindowFactory returns a factory that keeps the caption; each call makes a ShownWaitWindow,
 * whose constructor shows the dialog and sets the override cursor and whose destructor hides it
 * and restores the cursor, so the window is up exactly as long as the returned unique_ptr lives.
 * Cancel only marks the dialog; the layer learns of it through cancelled().
 */
#include "platform/forms/waitwindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvat::forms {

// Parented to whatever window is active at construction; the hints keep a title and a close button
// and drop minimize and maximize.
WaitDialog::WaitDialog(const QString &caption, const QString &what)
    : QDialog(QApplication::activeWindow(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                                | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("waitWindow"));
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    m_message = new QLabel(what, this);
    m_message->setTextFormat(Qt::PlainText);
    m_cancel = new QPushButton(QStringLiteral("Anuleaza"), this);
    m_cancel->setAccessibleName(QStringLiteral("Anuleaza asteptarea"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addLayout(buttons);
    setAccessibleDescription(what);
    connect(m_cancel, &QPushButton::clicked, this, &WaitDialog::reject);
    m_cancel->setDefault(true);
    m_cancel->setFocus();
}

// Esc and the title bar's close button also arrive here; overriding reject keeps the dialog open
// and only records the cancel, so it goes away only when its owner hides it.
void WaitDialog::reject()
{
    m_cancelled = true;
    m_message->setText(QStringLiteral("Se anuleaza..."));
    // Disabled so that further clicks change nothing; the flag never returns to false for this
    // dialog.
    m_cancel->setEnabled(false);
}

namespace {

class ShownWaitWindow : public pg::WaitWindow {
public:
    ShownWaitWindow(const QString &caption, const QString &what) : m_dialog(caption, what)
    {
        // The wait cursor stays over the other windows; the Cancel button is pointed at as usual.
        m_dialog.setCursor(Qt::ArrowCursor);
        // Qt keeps override cursors on a stack: this push is matched by the one restore in the
        // destructor.
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        m_dialog.show();
        m_dialog.raise();
        m_dialog.activateWindow();
    }
    ~ShownWaitWindow() override
    {
        m_dialog.hide();
        QGuiApplication::restoreOverrideCursor();
    }
    bool cancelled() const override { return m_dialog.cancelled(); }

private:
    WaitDialog m_dialog;
};

} // namespace

pg::WaitWindowFactory waitWindowFactory(const QString &caption)
{
    return [caption](const QString &what) -> std::unique_ptr<pg::WaitWindow> {
        return std::make_unique<ShownWaitWindow>(caption, what);
    };
}

} // namespace korvat::forms
