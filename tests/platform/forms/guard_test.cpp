/*
 * Tests the guard around UI code: connectGuarded connects a signal to a handler that may throw,
 * and guarded runs a block. Either way an escaping exception goes to the application's error
 * display and the program carries on. ErrorsShown replaces that display with a list of texts.
 * ScopeGuard runs its cleanup when its block ends, whether the block returns or throws.
 */
#include "platform/forms/application.h"
#include "platform/forms/guard.h"
#include "platform/memtable/error.h"
#include "platform/pg/error.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace korvat;
using forms::connectGuarded;

namespace {

// Each ErrorsShown owns its own Application with the presenter set, so texts holds only what was
// shown while it lives.
struct ErrorsShown {
    forms::Application app;
    QStringList texts;
    ErrorsShown()
    {
        app.setErrorPresenter([this](const QString &, const QString &text) { texts << text; });
    }
};

class Menu : public QObject {
public:
    int clicks = 0;
    void ButtonClick() { ++clicks; }
};

} // namespace

TEST(Guard, ErrorOfAClickHandlerIsShownAndTheProgramCarriesOn)
{
    // Each exception's text is shown with a full stop, std::exception text read as UTF-8, anything
    // else as one fixed message; two clicks show the handler stays connected after throwing.
    const struct {
        const char *name;
        std::function<void()> raise;
        QString shown;
    } cases[] = {
        {"database", [] { throw pg::Error(QStringLiteral("Companie inexistenta")); }, QStringLiteral("Companie inexistenta.")},
        {"storage", [] { throw memtable::Error(QStringLiteral("Cannot create file \"/x\". Nu")); },
         QStringLiteral("Cannot create file \"/x\". Nu.")},
        {"programming mistake", [] { throw ProgrammingError(QStringLiteral("dsX: Parameter 'p' not found")); },
         QStringLiteral("dsX: Parameter 'p' not found.")},
        {"standard, UTF-8 text", [] { throw std::runtime_error("Eroare la ţară"); }, QStringLiteral("Eroare la ţară.")},
        {"not an exception", [] { throw 42; }, QStringLiteral("Unexpected error.")},
    };
    for (const auto &c : cases) {
        ErrorsShown errors;
        QPushButton button(QStringLiteral("Login"));
        button.show();
        int clicks = 0;
        connectGuarded(&button, &QPushButton::clicked, &button, [&] {
            ++clicks;
            c.raise();
        });
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(clicks, 2) << c.name;
        EXPECT_EQ(errors.texts, QStringList({c.shown, c.shown})) << c.name;
    }
}

TEST(Guard, HandlersTakeTheLeadingArgumentsOfTheSignal)
{
    QPushButton button;
    button.show();
    Menu menu;
    // clicked carries a bool that ButtonClick does not take; textChanged's string reaches the
    // lambda, whose last call sees "ab".
    connectGuarded(&button, &QPushButton::clicked, &menu, &Menu::ButtonClick);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(menu.clicks, 1);

    QLineEdit edit;
    QString seen;
    connectGuarded(&edit, &QLineEdit::textChanged, &edit, [&](const QString &text) { seen = text; });
    QTest::keyClicks(&edit, QStringLiteral("ab"));
    EXPECT_EQ(seen, QStringLiteral("ab"));
}

TEST(Guard, ScopeGuardCleansUpOnEveryOutcomeAndNeverThrows)
{
    ErrorsShown errors;
    QStringList steps;
    forms::guarded([&] {
        forms::ScopeGuard closing([&] { steps << "closed"; });
        throw pg::Error(QStringLiteral("User, Password eronate"));
    });
    EXPECT_EQ(steps, QStringList{"closed"});
    EXPECT_EQ(errors.texts, QStringList{"User, Password eronate."});

    errors.texts.clear();
    // The body completes and the cleanup throws; that error still reaches guarded and is shown
    // once, after "done".
    forms::guarded([&] {
        forms::ScopeGuard closing([] { throw pg::Error(QStringLiteral("dsZubMobil: closing failed")); });
        steps << "done";
    });
    EXPECT_EQ(steps, QStringList({"closed", "done"}));
    EXPECT_EQ(errors.texts, QStringList{"dsZubMobil: closing failed."});
}
