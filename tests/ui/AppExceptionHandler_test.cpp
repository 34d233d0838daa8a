/*
 * Checks that an exception thrown in a click handler ends up as a row in the ErrorLog table and as
 * an error message for the user. The fixture opens a database in its own temporary folder, makes
 * it the error log's connection and installs the handler; rows() reads back what was logged. Tests
 * raise errors mostly through a clicked ThrowingButton, while a ScriptedResponder or a presenter
 * of their own answers the dialog and m_fallback collects what goes to the plain display. User,
 * log connection, display and presenter outlive a single test, so they have to be put back.
 */
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/AppError.h"
#include "data/Sqlite.h"
#include "data/uErrorLog.h"
#include "ui/CrumbelApplication.h"
#include "ui/dialogs/uAppDialogs.h"

#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Filled by position in rows(), so the order of the fields must follow the select list there.
struct ErrorRow {
    QString errorClass;
    QString message;
    QString context;
    QString login;
    QString createdAt;
};

// A button whose click handler runs the given code, shown offscreen so that it takes real clicks.
class ThrowingButton {
public:
    explicit ThrowingButton(std::function<void()> onClick) {
        m_button.setObjectName(QStringLiteral("btnFail"));
        m_button.resize(80, 30);
        // The button is also the context object, so the connection ends together with it.
        QObject::connect(&m_button, &QPushButton::clicked, &m_button, std::move(onClick));
        m_button.show();
    }
    void click() { QTest::mouseClick(&m_button, Qt::LeftButton); }

private:
    QPushButton m_button;
};

class AppExceptionHandler : public ::testing::Test {
protected:
    // The handler is expected to work under a CrumbelApplication, so set-up stops at once under
    // any other application object. The database must be open before the log table is created in
    // it.
    void SetUp() override {
        ASSERT_NE(dynamic_cast<CrumbelApplication*>(QCoreApplication::instance()), nullptr);
        m_conn.open(m_dir.file(QStringLiteral("crumbel.db")));
        EnsureErrorLogTable(&m_conn);
        SetErrorLogConnection(&m_conn);
        ClearCurrentUser();
        InstallAppExceptionHandler();
        // The lambda holds the fixture's address; TearDown has to remove it before the fixture is
        // gone.
        SetFallbackExceptionDisplay(
            [this](const QString&, const QString& message) { m_fallback.push_back(message); });
    }
    void TearDown() override {
        SetFallbackExceptionDisplay(nullptr);
        // The log was given a pointer to m_conn, which is destroyed right after this function.
        ClearErrorLogConnection(&m_conn);
        ClearCurrentUser();
    }

    std::vector<ErrorRow> rows() {
        std::vector<ErrorRow> out;
        // Sorted by ID, so back() is the newest row.
        db::Statement st(m_conn,
                         QStringLiteral("SELECT ErrorClass, ErrorMessage, Context, UserLogin, CreatedAt "
                                        "FROM ErrorLog ORDER BY ID"));
        while (st.next())
            out.push_back({st.getText(0), st.getText(1), st.getText(2), st.getText(3), st.getText(4)});
        return out;
    }

    // Declared before the connection and thus destroyed after it: the database closes before the
    // folder holding its file goes away.
    TempFolder m_dir;
    db::Connection m_conn;
    std::vector<QString> m_fallback;
};

} // namespace

TEST_F(AppExceptionHandler, ErrorInAClickHandlerIsLoggedAndShown) {
    struct Case {
        const char* label;
        std::function<void()> raise;
        QString errorClass;
        QString message;
    };
    const std::vector<Case> cases = {
        {"app error", [] { throw AppError(QStringLiteral("Укажите количество больше нуля.")); },
         QStringLiteral("AppError"), QStringLiteral("Укажите количество больше нуля.")},
        {"database error", [] { throw DbError(QStringLiteral("database is locked")); },
         QStringLiteral("DbError"), QStringLiteral("database is locked")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both cases share one database, so the count is taken relative to the earlier rows: 0 to
        // 1 for the first case, 1 to 2 for the second.
        const size_t before = rows().size();
        ScriptedResponder responder;
        ThrowingButton button(c.raise);
        button.click();

        const auto logged = rows();
        // Must stop the test on a mismatch, because back() on an empty vector is undefined.
        ASSERT_EQ(logged.size(), before + 1);
        const ErrorRow& row = logged.back();
        EXPECT_EQ(row.errorClass, c.errorClass);
        EXPECT_EQ(row.message, c.message);
        EXPECT_EQ(row.context, QStringLiteral("Application.OnException"));
        // SetUp cleared the current user, and an error without one is logged under this name.
        EXPECT_EQ(row.login, QStringLiteral("anonymous"));
        EXPECT_FALSE(row.createdAt.isEmpty());

        ASSERT_EQ(responder.count(), 1);
        EXPECT_EQ(responder.last().kind, MsgKind::Error);
        EXPECT_EQ(responder.last().caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(responder.last().heading, QStringLiteral("Нужно исправить"));
        EXPECT_EQ(responder.last().text, c.message);
        EXPECT_FALSE(responder.last().question);
        // The dialog took the message, so the plain display was not needed.
        EXPECT_TRUE(m_fallback.empty());
    }
}

TEST_F(AppExceptionHandler, SignedInUserIsLoggedByTrimmedLogin) {
    TAuthUser user;
    user.Login = QStringLiteral("  anna ");
    SetCurrentUser(user, {});
    ScriptedResponder responder;
    ThrowingButton button([] { throw AppError(QStringLiteral("Ошибка")); });
    button.click();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows().front().login, QStringLiteral("anna"));
}

TEST_F(AppExceptionHandler, HandlerStaysUsableAfterAnError) {
    ScriptedResponder responder;
    int clicks = 0;
    ThrowingButton button([&clicks] {
        ++clicks;
        throw AppError(QStringLiteral("Нет данных."));
    });
    button.click();
    button.click();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(responder.count(), 2);
    // The flag has to drop after each error. If it stayed up, the second click would count as an
    // error during an open dialog and go to the plain display.
    EXPECT_FALSE(AppExceptionBridge()->handling());
}

// The outer click raises the first error, whose dialog calls present(); there the inner click
// raises the second one while handling() is still true. That second error must not open another
// dialog, so it goes to the fallback text and leaves no log row.
TEST_F(AppExceptionHandler, ErrorWhileTheErrorDialogIsOpenGoesToThePlainDisplay) {
    // A presenter that, while the first error is on screen, meets a second failing handler.
    struct NestingPresenter : DialogPresenter {
        ThrowingButton* inner = nullptr;
        int calls = 0;
        bool handlingSeen = false;
        MsgAnswer present(const MessageRequest&) override {
            ++calls;
            handlingSeen = AppExceptionBridge()->handling();
            inner->click();
            return MsgAnswer::OK;
        }
    } presenter;
    ThrowingButton inner([] { throw AppError(QStringLiteral("Вторая ошибка.")); });
    presenter.inner = &inner;
    DialogPresenter* previous = dialogPresenter();
    setDialogPresenter(&presenter);

    ThrowingButton outer([] { throw AppError(QStringLiteral("Первая ошибка.")); });
    outer.click();
    // Restored before the checks, because a failing ASSERT returns early and would leave the
    // global pointer on a local object.
    setDialogPresenter(previous);

    // One call means the second error did not come back to the presenter.
    EXPECT_EQ(presenter.calls, 1);
    EXPECT_TRUE(presenter.handlingSeen);
    ASSERT_EQ(m_fallback.size(), 1u);
    EXPECT_EQ(m_fallback.front(), QStringLiteral("Вторая ошибка."));
    const auto logged = rows();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged.front().message, QStringLiteral("Первая ошибка."));
    EXPECT_FALSE(AppExceptionBridge()->handling());
}

TEST_F(AppExceptionHandler, SilentStopIsNeitherLoggedNorShown) {
    ScriptedResponder responder;
    ThrowingButton button([] { throw SilentStop(); });
    button.click();
    // Handed to the bridge directly it is ignored as well.
    AppExceptionBridge()->HandleException(nullptr, SilentStop());
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(responder.count(), 0);
    EXPECT_TRUE(m_fallback.empty());
}

// Logging and showing are independent: with the log connection removed, the dialog still appears.
// The error is a plain std::runtime_error, so this also covers an exception from outside the
// program's own classes, shown with its what() text.
TEST_F(AppExceptionHandler, WithoutALogConnectionTheErrorIsStillShown) {
    ClearErrorLogConnection(&m_conn);
    ScriptedResponder responder;
    ThrowingButton button([] { throw std::runtime_error("disk full"); });
    button.click();
    EXPECT_TRUE(rows().empty());
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().text, QStringLiteral("disk full"));
}

// Here nothing is clicked: HandleAppException is called directly, as a window does after catching
// an error itself. It must give the same context and dialog as the uncaught path, and SilentStop
// must again leave no trace, so two calls yield one row and one message.
TEST_F(AppExceptionHandler, ErrorCaughtByAWindowIsLoggedAndShownLikeAnUncaughtOne) {
    ScriptedResponder responder;
    HandleAppException(AppError(QStringLiteral("Укажите логин.")));
    HandleAppException(SilentStop());
    const auto logged = rows();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].message, QStringLiteral("Укажите логин."));
    EXPECT_EQ(logged[0].context, QStringLiteral("Application.OnException"));
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().kind, MsgKind::Error);
    EXPECT_EQ(responder.last().text, QStringLiteral("Укажите логин."));
}
