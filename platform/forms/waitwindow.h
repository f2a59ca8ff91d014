// The window shown while the database keeps the clerk waiting past a moment: the application's title
// as caption, one line saying what is awaited, and a Cancel button. It is application-modal, so that
// no other window takes input while it is up; Cancel, Esc and closing it all give up the wait.
#pragma once

#include "platform/pg/wait.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace korvat::forms {

class WaitDialog : public QDialog {
    Q_OBJECT
public:
    WaitDialog(const QString &caption, const QString &what);

    bool cancelled() const { return m_cancelled; }
    QLabel *message() const { return m_message; }
    QPushButton *cancelButton() const { return m_cancel; }

    void reject() override;

private:
    QLabel *m_message;
    QPushButton *m_cancel;
    bool m_cancelled = false;
};

// The layer's hook: a factory of these windows under the given caption.
pg::WaitWindowFactory waitWindowFactory(const QString &caption);

} // namespace korvat::forms
