// Every window of the program on monitors at 100, 125, 150 and 200 percent: no text cut, and the
// layout in device-independent pixels as at 100 percent. Qt's scale factor holds for a whole
// process, so a case at another scale measures its window at 100 percent here and runs itself again
// in a process on a monitor of that scale, which compares.
#include "wholeness.h"

#include "../data/login_world.h"

#include "app/u_fMenuEMCS.h"
#include "declarations/u_fEmcsDeclA47.h"
#include "excise/u_fEmcsArticole.h"
#include "excise/u_fEmcsFacturiFurnizor.h"
#include "platform/forms/waitwindow.h"
#include "platform/pg/error.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <optional>

namespace {

using korvat::test::Layout;
using korvat::test::TestDatabase;

// Looks at a window while it is shown.
using Look = std::function<void(QWidget *window)>;
// What a window case is given: the looker, and a folder of the case's own, the same in the runs of
// the case at every scale (a path the window shows is then the same text).
struct Stage {
    Look look;
    QString folder;
};

void shown(QWidget *window, const Look &look)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    look(window);
}

// The main menu before a login: the Login button and the version.
void menuBeforeLogin(const Stage &stage)
{
    korvat::forms::Application app;
    TdmCon dmCon{TdmCon::Settings{}};
    TfMenuEMCS menu;
    QDialog login(&menu);
    menu.setLinks({&dmCon, &login, nullptr, nullptr, nullptr});
    shown(&menu, stage.look);
}

// The login dialog as it opens with the last company and user filled in.
void loginDialog(const Stage &stage)
{
    login_test::World world;
    login_test::Session session(world);
    session.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&session.frmLogin));
    session.frmLogin.Edit1->setText(QStringLiteral("Firma"));
    session.frmLogin.Edit2->setText(QStringLiteral("ion"));
    stage.look(&session.frmLogin);
}

// The main menu after a real login: the company's database, the user and the three buttons.
void menuAfterLogin(const Stage &stage)
{
    login_test::World world;
    TfMenuEMCS menu;
    login_test::Session session(world, &menu);
    korvat::forms::Form declaration(&menu), invoices(&menu), articles(&menu);
    menu.setLinks({&session.dmCon, &session.frmLogin, &declaration, &invoices, &articles});
    menu.show();
    QTimer::singleShot(0, &session.frmLogin, [&session] {
        session.frmLogin.Edit1->setText(QStringLiteral("Firma"));
        session.frmLogin.Edit2->setText(QStringLiteral("ion"));
        session.frmLogin.Edit3->setText(QStringLiteral("secret"));
        QTest::mouseClick(session.frmLogin.Button1, Qt::LeftButton);
        if (session.frmLogin.isVisible())
            session.frmLogin.done(0);
    });
    QTest::mouseClick(menu.ButtonLogin, Qt::LeftButton);
    ASSERT_TRUE(menu.PanelMenu->isVisible()) << world.errors.join(QLatin1Char('\n')).toStdString();
    shown(&menu, stage.look);
}

// The declaration window after a declaration was saved: the month, the authorisation and the link
// to the file.
void declarationWindow(const Stage &stage)
{
    korvat::forms::Application app;
    QStringList errors;
    app.setErrorPresenter([&errors](const QString &, const QString &text) { errors << text; });
    TestDatabase db(TestDatabase::Kind::Erp);
    db.exec("insert into emcs_autorizatie (nr_autorizatie, tip_autorizatie) values "
            "('RO0012345DI01', 'destinatar inregistrat')");
    TdmCon dmCon{TdmCon::Settings{}};
    db.configure(dmCon.conZub);
    QWidget menu;
    TfEmcsDeclA47 window(dmCon, &menu);
    window.today = [] { return QDate(2023, 7, 29); };
    window.machineFolder = [&stage] { return stage.folder; };
    window.SaveDialog1->answer = [](const korvat::forms::SaveDialog &dialog) -> std::optional<QString> {
        return dialog.fileName();
    };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.cxComboBoxCodEuAcciza->setCurrentIndex(window.cxComboBoxCodEuAcciza->findText("RO0012345DI01"));
    QTest::mouseClick(window.ButtonGenerareXmlDecl47, Qt::LeftButton);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    stage.look(&window);
}

// A list window on a company database with one article, after its show handler ran the query.
template <typename Window>
void listWindow(const Stage &stage)
{
    korvat::forms::Application app;
    QStringList errors;
    app.setErrorPresenter([&errors](const QString &, const QString &text) { errors << text; });
    TestDatabase db(TestDatabase::Kind::Erp);
    db.exec("insert into articol (articol, um) values ('Vin rosu sec 0.75L', 'buc')");
    TdmCon dmCon{TdmCon::Settings{}};
    db.configure(dmCon.conZub);
    QWidget menu;
    Window window(dmCon, &menu);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    stage.look(&window);
}

// The error box as a guarded handler shows it, with one of the program's longer messages.
void errorBox(const Stage &stage)
{
    korvat::forms::Application app;
    QWidget owner;
    owner.show();
    bool looked = false;
    QTimer::singleShot(0, &owner, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (box && QTest::qWaitForWindowExposed(box)) {
            stage.look(box);
            looked = true;
        }
        if (box)
            box->close();
    });
    app.showError(QString::fromLatin1(korvat::pg::texts::lockedByOther));
    EXPECT_TRUE(looked) << "no error box came up";
}

// The window shown while the server keeps the clerk waiting.
void waitWindow(const Stage &stage)
{
    korvat::forms::Application app;
    korvat::forms::WaitDialog window(app.title(), QString::fromLatin1(korvat::pg::texts::waitingForServer));
    shown(&window, stage.look);
}

struct WindowCase {
    const char *name;
    void (*stage)(const Stage &);
};

void PrintTo(const WindowCase &window, std::ostream *out)
{
    *out << window.name;
}

const WindowCase windows[] = {
    {"MenuBeforeLogin", menuBeforeLogin},
    {"Login", loginDialog},
    {"MenuAfterLogin", menuAfterLogin},
    {"Declaration", declarationWindow},
    {"Invoices", listWindow<TfEmcsFacturiFurnizor>},
    {"Articles", listWindow<TfEmcsArticole>},
    {"ErrorBox", errorBox},
    {"WaitWindow", waitWindow},
};

const int scales[] = {100, 125, 150, 200};

// The scale of the monitor this process runs on, in percent.
int processScale()
{
    return qRound(QGuiApplication::primaryScreen()->devicePixelRatio() * 100);
}

using Scale = std::tuple<WindowCase, int>;

class WholeWindow : public ::testing::TestWithParam<Scale> {
protected:
    // The case's folder: the first run's, which the runs at other scales share.
    QString folder() const
    {
        const QString given = qEnvironmentVariable("KORVAT_TEST_FOLDER");
        return given.isEmpty() ? m_folder.path() : given;
    }

    // The window's layout at this process's scale; every text cut at it fails the test.
    Layout measure(const WindowCase &window)
    {
        Layout layout;
        bool looked = false;
        const Look look = [&](QWidget *w) {
            looked = true;
            EXPECT_EQ(qRound(w->devicePixelRatioF() * 100), processScale()) << window.name << " is not drawn at the monitor's scale";
            const QStringList cut = korvat::test::cutTexts(w);
            EXPECT_TRUE(cut.isEmpty()) << window.name << " at " << processScale() << " percent cuts:\n"
                                       << cut.join(QLatin1Char('\n')).toStdString();
            layout = korvat::test::layoutOf(w);
        };
        window.stage({look, folder()});
        EXPECT_TRUE(looked) << window.name << " was never shown";
        return layout;
    }

    // Runs this case again in a process on a monitor at percent, which compares its layout there
    // with the reference where one is given.
    void runAtScale(int percent, const std::optional<Layout> &reference)
    {
        QTemporaryDir dir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVAT_TEST_SCALE"), QString::number(percent));
        env.remove(QStringLiteral("KORVAT_TEST_LAYOUT"));
        env.insert(QStringLiteral("KORVAT_TEST_FOLDER"), folder());
        if (reference) {
            const QString file = dir.filePath(QStringLiteral("layout.json"));
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(QJsonDocument(korvat::test::toJson(*reference)).toJson());
            out.close();
            env.insert(QStringLiteral("KORVAT_TEST_LAYOUT"), file);
        }
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
        // Only a hang is cut short.
        ASSERT_TRUE(child.waitForFinished(240000)) << "the run at " << percent << " percent did not end";
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << "at " << percent << " percent:\n" << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }

private:
    QTemporaryDir m_folder;
};

TEST_P(WholeWindow, TextsWholeAndLayoutAsAt96Dpi)
{
    const auto &[window, percent] = GetParam();
    const int monitor = qEnvironmentVariableIntValue("KORVAT_TEST_SCALE");
    if (monitor == 0) {
        // Started on an ordinary screen: the case starts again on the test monitor at 100 percent.
        runAtScale(100, std::nullopt);
        return;
    }
    ASSERT_EQ(processScale(), monitor) << "the windows do not stand on the test monitor";
    const Layout layout = measure(window);
    if (monitor == percent) {
        const QByteArray referenceFile = qgetenv("KORVAT_TEST_LAYOUT");
        if (referenceFile.isEmpty())
            return;
        QFile in(QString::fromLocal8Bit(referenceFile));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QStringList moved =
            korvat::test::differences(korvat::test::layoutFromJson(QJsonDocument::fromJson(in.readAll()).object()), layout);
        EXPECT_TRUE(moved.isEmpty()) << window.name << " at " << percent
                                     << " percent, in device-independent pixels against 100 percent:\n"
                                     << moved.join(QLatin1Char('\n')).toStdString();
        return;
    }
    ASSERT_EQ(monitor, 100) << "a run at another scale runs only its own case";
    runAtScale(percent, layout);
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, WholeWindow, ::testing::Combine(::testing::ValuesIn(windows), ::testing::ValuesIn(scales)),
                         [](const ::testing::TestParamInfo<Scale> &info) {
                             return std::string(std::get<0>(info.param).name) + "_at_"
                                    + std::to_string(std::get<1>(info.param));
                         });

} // namespace
