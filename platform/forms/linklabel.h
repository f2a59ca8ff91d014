// A label that works as a link: it reports a click of the left button released over it, and Enter or
// Space while it has the focus, which Tab gives it. Its text is shown as plain text.
#pragma once

#include <QLabel>

namespace korvat::forms {

class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_pressed = false;
};

} // namespace korvat::forms
