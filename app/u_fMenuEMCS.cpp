/*
 * Builds the main window from two stacked panels: a login panel with the Login button, and a menu
 * panel with the database and user labels and three buttons that open the working windows. Only
 * the login panel shows at first. After a successful login the panels swap and the labels are
 * filled from the connection module. setLinks must be called after construction: it enables the
 * buttons and routes the declaration window's invoice requests to the invoice window. Closing the
 * window writes pending edits in the working windows before the program quits.
 */
#include "app/u_fMenuEMCS.h"

#include "data/u_dmCon.h"
#include "declarations/u_fEmcsDeclA47.h"
#include "excise/u_fEmcsFacturiFurnizor.h"
#include "platform/forms/guard.h"
#include "platform/forms/layout.h"
#include "platform/forms/plaintext.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

using namespace korvat::forms;

namespace {

const char *const versionText = "Korvat v. 2025.10.13";
const QColor navy(0x00, 0x00, 0x80);

QLabel *navyLabel(QWidget *parent, int left, int top, int width)
{
    auto *label = place(new QLabel(parent), left, top, width, 15);
    // The database and user names come from the server.
    label->setTextFormat(Qt::PlainText);
    label->setFont(pixelFont(QStringLiteral("Segoe UI"), 12, true));
    setTextColor(label, navy);
    return label;
}

QLabel *versionLabel(QWidget *parent)
{
    auto *label = navyLabel(parent, 248, 0, 118);
    label->setText(QString::fromLatin1(versionText));
    anchor(label, Qt::TopEdge | Qt::RightEdge);
    return label;
}

QPushButton *button(QWidget *parent, const char *caption, int left, int top, int width)
{
    auto *b = place(new QPushButton(QString::fromUtf8(caption), parent), left, top, width, 25);
    // Neither auto-default nor default, so the Enter key never presses one of these buttons as a
    // dialog's default.
    b->setAutoDefault(false);
    b->setDefault(false);
    fitButtonToCaption(b);
    return b;
}

} // namespace

TfMenuEMCS::TfMenuEMCS(QWidget *parent) : Form(parent)
{
    setUpWindow(this, QStringLiteral("fMenuEMCS"), 373, 229);

    PanelLogin = new QWidget(this);
    PanelLogin->setObjectName(QStringLiteral("PanelLogin"));
    PanelMenu = new QWidget(this);
    PanelMenu->setObjectName(QStringLiteral("PanelMenu"));
    layOutPanels();

    ButtonLogin = button(PanelLogin, "Login", 16, 9, 75);
    Label1 = versionLabel(PanelLogin);

    Label2 = versionLabel(PanelMenu);
    LabelDataBase = navyLabel(PanelMenu, 6, 2, 81);
    LabelDataBase->setWordWrap(true);
    // Width 0 is a placeholder; the label is sized to its text once a login fills it.
    LabelUser = navyLabel(PanelMenu, 6, 23, 0);
    Button1 = button(PanelMenu, "Generare declaratie A47 - accize ( Anexa 19)", 16, 52, 241);
    Button2 = button(PanelMenu, "Facturi Furnizor", 16, 83, 97);
    Button3 = button(PanelMenu, "Articole", 16, 114, 97);
    fitLabelToText(Label1);
    fitLabelToText(Label2);

    setTabOrder(PanelLogin, PanelMenu);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);

    connectGuarded(ButtonLogin, &QPushButton::clicked, this, &TfMenuEMCS::ButtonLoginClick);
    connectGuarded(Button1, &QPushButton::clicked, this, &TfMenuEMCS::Button1Click);
    connectGuarded(Button2, &QPushButton::clicked, this, &TfMenuEMCS::Button2Click);
    connectGuarded(Button3, &QPushButton::clicked, this, &TfMenuEMCS::Button3Click);
    // Runs last, once every widget exists, so hiding the menu panel leaves only the login panel
    // showing at start.
    guarded([this] { FormCreate(); });
}

// The login panel stands at the top while it is visible; the menu panel fills what is left.
void TfMenuEMCS::layOutPanels()
{
    // At the initial 373x229 size the menu panel starts at y 43 with height 186. Once the login
    // panel is hidden, it covers the whole 229. The hidden login panel keeps its 43-pixel
    // geometry.
    const int loginHeight = PanelLogin->isHidden() ? 0 : 43;
    PanelLogin->setGeometry(0, 0, width(), 43);
    PanelMenu->setGeometry(0, loginHeight, width(), height() - loginHeight);
}

void TfMenuEMCS::resizeEvent(QResizeEvent *event)
{
    Form::resizeEvent(event);
    // Runs after the base handler so the panels follow the new width and height.
    layOutPanels();
}

void TfMenuEMCS::closeEvent(QCloseEvent *event)
{
    // Nothing typed is lost: a row a working window holds in editing is written first, as leaving it
    // would. When that fails, the error has been shown and the program stays open with the row in
    // editing, in front, for the clerk to correct or cancel before closing again.
    for (korvat::forms::Form *window : {m_links.fEmcsDeclA47, m_links.fEmcsFacturiFurnizor, m_links.fEmcsArticole}) {
        if (!window)
            continue;
        if (!window->writePendingEdits()) {
            korvat::forms::bringToFront(window);
            event->ignore();
            return;
        }
    }
    // Closing the main window ends the program, also while working windows are open.
    Form::closeEvent(event);
    // Quits only when the base handler accepted the close; this also ends the exec loop in main
    // while working windows are still open.
    if (event->isAccepted())
        QApplication::quit();
}

void TfMenuEMCS::setLinks(const Links &links)
{
    m_links = links;
    Button1->setEnabled(links.fEmcsDeclA47 != nullptr);
    Button2->setEnabled(links.fEmcsFacturiFurnizor != nullptr);
    Button3->setEnabled(links.fEmcsArticole != nullptr);

    // Drops any earlier route first, so a second setLinks call never delivers one request twice.
    disconnect(m_invoiceRequests);
    // qobject_cast returns null for a window of another type, and then no route is made.
    auto *declaration = qobject_cast<TfEmcsDeclA47 *>(links.fEmcsDeclA47);
    auto *invoices = qobject_cast<TfEmcsFacturiFurnizor *>(links.fEmcsFacturiFurnizor);
    if (declaration && invoices)
        m_invoiceRequests = connectGuarded(declaration, &TfEmcsDeclA47::invoiceRequested, invoices,
                                           &TfEmcsFacturiFurnizor::showInvoice);
}

void TfMenuEMCS::FormCreate()
{
    PanelMenu->hide();
}

void TfMenuEMCS::ButtonLoginClick()
{
    // Requires setLinks to have supplied the login dialog. Only result 1 (accepted) counts; any
    // other result leaves the login panel in place.
    if (m_links.frmLogin->exec() != 1)
        return;
    PanelLogin->hide();
    PanelMenu->show();
    layOutPanels();
    LabelDataBase->setText(visibleText(m_links.dmCon->glDataBase));
    LabelUser->setText(QStringLiteral("User ") + visibleText(m_links.dmCon->glUser));
    fitLabelToText(LabelDataBase);
    // Exact fit for the user line, while the database label keeps word wrap within its width.
    fitLabelToText(LabelUser, LabelFit::Exact);
}

void TfMenuEMCS::Button1Click()
{
    // Modeless, so the menu stays usable while the working window is open.
    if (m_links.fEmcsDeclA47)
        m_links.fEmcsDeclA47->showModeless();
}

void TfMenuEMCS::Button2Click()
{
    if (m_links.fEmcsFacturiFurnizor)
        m_links.fEmcsFacturiFurnizor->showModeless();
}

void TfMenuEMCS::Button3Click()
{
    if (m_links.fEmcsArticole)
        m_links.fEmcsArticole->showModeless();
}
