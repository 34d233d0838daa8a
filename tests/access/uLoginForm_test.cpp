/*
 * Drives RunLoginGate, which decides whether the program may start, by answering its real dialogs
 * from a queue of scripted steps. With the users mode off, the gate signs an administrator in
 * without a window. With it on, it shows the login window, which creates the administrator while
 * there are no users, and then a password change window if the account demands one. The gate tests
 * prepare the users, queue a step for each expected dialog, run the gate and compare its answer,
 * the current user and the order of the log rows. The current user and the settings path provider
 * are global, so the fixture resets them.
 */
#include "AccessFormChecks.h"
#include "TestSupport.h"
#include "access/AdminPasswordSetting.h"
#include "access/uActionLog.h"
#include "access/uAuth.h"
#include "access/uLoginForm.h"
#include "common/Clock.h"
#include "data/Sqlite.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The provider is a free function that cannot see the fixture, so the path inside the test's
// temporary folder reaches it through this global.
QString g_settingsPath;
QString settingsPath() {
    return g_settingsPath;
}

// The part of an ActionLog row that is compared here. An entityId of 0 stands for NULL in the
// table, which is unambiguous because LogAction stores 0 as NULL.
struct LogRow {
    QString action, section, entity;
    qint64 entityId = 0;
};

class LoginGateTest : public ::testing::Test {
protected:
    using Step = ScriptedAccessDialogs::Step;

    void SetUp() override {
        ClearCurrentUser();
        conn.open(tmp.file("gate.db"));
        EnsureAuthSchema(conn);
        // LogAction swallows its errors, so without this table the log checks would simply see no
        // rows.
        EnsureActionLogTable(&conn);
    }
    void TearDown() override {
        // The provider is process-wide and would otherwise go on answering in tests that set none.
        SetAdminPasswordSettingsPathProvider(nullptr);
        g_settingsPath.clear();
        ClearCurrentUser();
    }

    // Ordering by ID gives the rows in the order they were written, so tests can use the index to
    // check which action came first.
    std::vector<LogRow> logRows() {
        std::vector<LogRow> rows;
        db::Statement st(conn, "select ActionType, Section, EntityName, EntityID from ActionLog order by ID");
        while (st.next())
            rows.push_back({st.getText(0), st.getText(1), st.getText(2), st.isNull(3) ? 0 : st.getInt(3)});
        return rows;
    }
    QStringList actions() {
        QStringList list;
        for (const LogRow& r : logRows())
            list << r.action;
        return list;
    }
    qint64 userCount() { return conn.scalar("select count(*) from Users").toLongLong(); }
    // Gives 0 for an unknown login, which is why callers that need a real user check the result
    // first.
    qint64 userId(const QString& login) {
        db::Statement st(conn, "select ID from Users where Login = :l");
        st.bindText(":l", login);
        return st.next() ? st.getInt(0) : 0;
    }
    // Tries a password through the real check and then signs out whoever is signed in. Assertions
    // about the current user therefore have to come before a call to it.
    bool canLogIn(const QString& login, const QString& password) {
        QString message;
        const bool ok = AuthenticateUser(conn, login, password, message);
        ClearCurrentUser();
        return ok;
    }

    template <typename T> static T* child(QDialog& d, const char* name) {
        T* w = d.findChild<T*>(QString::fromLatin1(name));
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns a pointer.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Fills the login window and presses its default button; the dialog's result is the answer.
    static Step loginStep(const QString& login, const QString& password, const QString& confirm = QString()) {
        // Captures copies, because the step runs later, when the gate opens the dialog and the
        // caller's temporary strings are gone.
        return [=](QDialog& d) {
            EXPECT_EQ(d.objectName(), "TFmLogin");
            child<QLineEdit>(d, "FLoginEdit")->setText(login);
            child<QLineEdit>(d, "FPasswordEdit")->setText(password);
            child<QLineEdit>(d, "FConfirmEdit")->setText(confirm);
            child<QPushButton>(d, "FOkButton")->click();
            return d.result();
        };
    }
    static Step cancelStep(const char* expectedName) {
        // Only the pointer is copied here, so expectedName has to outlive the step, as a string
        // literal does.
        return [=](QDialog& d) {
            EXPECT_EQ(d.objectName(), expectedName);
            child<QPushButton>(d, "FCancelButton")->click();
            return d.result();
        };
    }

    // Members are destroyed in reverse order, so the connection goes before the folder object that
    // holds its database file.
    TempFolder tmp;
    db::Connection conn;
    ScriptedResponder responder;
    ScriptedAccessDialogs script;
    // This reference and the next bind to members of script, so script has to be declared above
    // them.
    std::deque<Step>& steps = script.steps;
    int& dialogsShown = script.shown;
};

} // namespace

TEST_F(LoginGateTest, UsersModeOffSeedsAdminSilentlyAndLogsEveryStart) {
    // Supplies the password for the administrator that the gate creates in the empty table. The
    // login check further down shows that this value was really used.
    tmp.writeFile("app_settings.ini", "[Auth]\r\nInitialAdminPassword=135790\r\n");
    g_settingsPath = tmp.file("app_settings.ini");
    SetAdminPasswordSettingsPathProvider(&settingsPath);

    ASSERT_TRUE(RunLoginGate(conn));
    EXPECT_EQ(dialogsShown, 0);
    EXPECT_EQ(responder.count(), 0);
    EXPECT_TRUE(IsAdmin());
    const qint64 id = userId("admin");
    ASSERT_GT(id, 0);
    EXPECT_EQ(GetCurrentUser().ID, id);
    EXPECT_EQ(conn.scalar("select DisplayName from Users").toString(), "admin");
    // A forced change would call for a window, and this mode has to start without one.
    EXPECT_EQ(conn.scalar("select ForcePasswordChange from Users").toLongLong(), 0);

    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].action, "auto_seed_admin");
    EXPECT_EQ(rows[1].action, "auto_login_admin");
    for (const LogRow& r : rows) {
        EXPECT_EQ(r.section, "auth");
        EXPECT_EQ(r.entity, "admin");
        EXPECT_EQ(r.entityId, id);
    }
    // The installed password is the one handed out, and it is never written to the log.
    EXPECT_TRUE(canLogIn("admin", "135790"));
    EXPECT_EQ(
        conn.scalar("select count(*) from ActionLog where coalesce(Details, '') || coalesce(OldValue, '') || "
                    "coalesce(NewValue, '') like '%135790%'")
            .toLongLong(),
        0);

    // The second start adds no user, yet it logs auto_seed_admin again. That entry therefore
    // belongs to a start with the account admin and does not mean that a user was created.
    ClearCurrentUser();
    ASSERT_TRUE(RunLoginGate(conn));
    EXPECT_EQ(userCount(), 1);
    EXPECT_EQ(actions(),
              (QStringList{"auto_seed_admin", "auto_login_admin", "auto_seed_admin", "auto_login_admin"}));
}

TEST_F(LoginGateTest, UsersModeOffRenamedAdminLogsOnlyTheAutoLogin) {
    // Admin differs from admin only in case. That is enough to leave out the auto_seed_admin
    // entry, while the account is still found and signed in.
    CreateAdminUser(conn, "Admin", "", "580917");
    ASSERT_TRUE(RunLoginGate(conn));
    EXPECT_EQ(actions(), QStringList{"auto_login_admin"});
}

TEST_F(LoginGateTest, UsersModeOffWithoutUsableAdminEndsSilently) {
    // Two ways to have a user but no usable administrator: the account is switched off, or it has
    // lost the admin role. The gate then answers false without a message, a window or a log entry.
    const char* breakages[] = {"update Users set IsActive = 0",
                               "update Users set RoleID = (select ID from Roles where Code = 'seller')"};
    for (const char* sql : breakages) {
        SCOPED_TRACE(sql);
        // Removes the user changed in the previous round, so that the next statement acts on a
        // fresh administrator.
        conn.exec("delete from Users");
        CreateAdminUser(conn, "admin", "", "580917");
        conn.exec(sql);
        EXPECT_FALSE(RunLoginGate(conn));
        EXPECT_FALSE(IsLoggedIn());
        EXPECT_EQ(responder.count(), 0);
        EXPECT_EQ(dialogsShown, 0);
        EXPECT_TRUE(actions().isEmpty());
    }
}

TEST_F(LoginGateTest, FirstStartWithUsersModeOnCreatesTheAdministratorThroughTheWindow) {
    SetUsersModeEnabled(conn, true);
    // Runs while the gate waits for the dialog. It captures by reference, which works because the
    // gate is called within this same test.
    steps.push_back([&](QDialog& d) {
        auto* login = dynamic_cast<TFmLogin*>(&d);
        EXPECT_NE(login, nullptr);
        EXPECT_TRUE(login && login->CreateAdminMode());
        EXPECT_EQ(child<QLabel>(d, "FTitle")->text(), "Первый запуск: создайте администратора");
        EXPECT_EQ(child<QLineEdit>(d, "FLoginEdit")->text(), "admin");
        EXPECT_TRUE(child<QLineEdit>(d, "FConfirmEdit")->isVisibleTo(&d));
        EXPECT_EQ(child<QPushButton>(d, "FOkButton")->text(), "Создать");

        // Five characters, one below the minimum of 6, with a matching confirmation, so only the
        // length can be the reason for the refusal.
        child<QLineEdit>(d, "FPasswordEdit")->setText("12345");
        child<QLineEdit>(d, "FConfirmEdit")->setText("12345");
        child<QPushButton>(d, "FOkButton")->click();
        EXPECT_EQ(responder.last().kind, MsgKind::Error);
        EXPECT_EQ(responder.last().text, "Пароль должен быть не короче 6 символов.");
        EXPECT_EQ(userCount(), 0);
        // A refused click leaves the dialog open, so the same step can go on with the next input.
        EXPECT_NE(d.result(), int(QDialog::Accepted));

        // Both values are long enough, so only the mismatch is left. It arrives as Information,
        // whereas the length refusal arrives as Error.
        child<QLineEdit>(d, "FPasswordEdit")->setText("secret1");
        child<QLineEdit>(d, "FConfirmEdit")->setText("secret2");
        child<QPushButton>(d, "FOkButton")->click();
        EXPECT_EQ(responder.last().kind, MsgKind::Information);
        EXPECT_EQ(responder.last().text, "Пароли не совпадают.");
        EXPECT_EQ(userCount(), 0);

        child<QPushButton>(d, "FCancelButton")->click();
        return d.result();
    });
    EXPECT_FALSE(RunLoginGate(conn));
    EXPECT_EQ(userCount(), 0);
    EXPECT_FALSE(IsLoggedIn());
    EXPECT_TRUE(actions().isEmpty());

    // The cancelled run left no user behind, so the window offers to create the administrator
    // again. The login boss shows that the prefilled admin is only a suggestion, and the display
    // name is taken from the login.
    steps.push_back(loginStep("boss", "secret1", "secret1"));
    ASSERT_TRUE(RunLoginGate(conn));
    EXPECT_TRUE(IsAdmin());
    EXPECT_EQ(GetCurrentUser().Login, "boss");
    EXPECT_EQ(conn.scalar("select DisplayName from Users").toString(), "boss");
    // Creating the administrator also signs him in, in that order, so one window leaves two log
    // rows.
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].action, "create_admin");
    EXPECT_EQ(rows[1].action, "login");
    EXPECT_EQ(rows[1].entity, "boss");
    EXPECT_EQ(rows[1].entityId, userId("boss"));
}

TEST_F(LoginGateTest, LoginWindowShowsAccountMessagesAndStaysOpen) {
    SetUsersModeEnabled(conn, true);
    CreateAdminUser(conn, "admin", "", "580917");
    // The user is created without a forced change and then switched off by SQL, so that the
    // inactive flag alone stands in the way.
    CreateUser(conn, "off", "", "secret1", "seller", false);
    conn.exec("update Users set IsActive = 0 where Login = 'off'");

    steps.push_back([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Вход");
        EXPECT_EQ(d.size(), QSize(420, 270));
        EXPECT_EQ(child<QLabel>(d, "FTitle")->text(), "Вход в программу");
        EXPECT_EQ(child<QPushButton>(d, "FOkButton")->text(), "Войти");
        EXPECT_TRUE(child<QLineEdit>(d, "FLoginEdit")->text().isEmpty());
        EXPECT_FALSE(child<QLineEdit>(d, "FConfirmEdit")->isVisibleTo(&d));
        EXPECT_EQ(child<QLineEdit>(d, "FPasswordEdit")->echoMode(), QLineEdit::Password);

        // The account off is tried with its correct password, so its message can come only from
        // the inactive flag. The last case differs from the right password by one digit.
        const struct {
            const char* login;
            const char* password;
            const char* message;
        } failures[] = {{"nobody", "580917", "Пользователь не найден."},
                        {"off", "secret1", "Пользователь отключен."},
                        {"admin", "580918", "Неверный пароль."}};
        for (const auto& f : failures) {
            // Builds a step and runs it at once on the dialog that is already open. Its result is
            // not needed here, since the dialog must stay unaccepted.
            loginStep(f.login, f.password)(d);
            EXPECT_EQ(responder.last().kind, MsgKind::Information);
            EXPECT_EQ(responder.last().text, QString::fromUtf8(f.message));
            EXPECT_NE(d.result(), int(QDialog::Accepted));
        }
        EXPECT_EQ(responder.count(), 3);
        // ADMIN is accepted for the account admin, so the case of the login does not matter. The
        // three refusals before it leave no log rows, and only this success is recorded.
        return loginStep("ADMIN", "580917")(d);
    });
    ASSERT_TRUE(RunLoginGate(conn));
    EXPECT_TRUE(IsAdmin());
    EXPECT_EQ(actions(), QStringList{"login"});
}

TEST_F(LoginGateTest, NewUserMustChangePasswordAndCancellingEndsTheProgram) {
    SetUsersModeEnabled(conn, true);
    CreateAdminUser(conn, "admin", "", "580917");
    CreateUser(conn, "seller1", "", "temp01", "seller", true);

    // The gate opens two dialogs in a row, so two steps are queued, in the order in which the
    // windows appear.
    steps.push_back(loginStep("seller1", "temp01"));
    steps.push_back([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Смена пароля");
        EXPECT_EQ(d.size(), QSize(420, 230));
        EXPECT_EQ(child<QLabel>(d, "FTitle")->text(), "Необходимо сменить временный пароль.");
        return cancelStep("TFmPasswordChange")(d);
    });
    // The login succeeded and was logged, but cancelling the change signs the user out again. The
    // flag and the temporary password stay as they were, so the change remains due.
    EXPECT_FALSE(RunLoginGate(conn));
    EXPECT_FALSE(IsLoggedIn());
    EXPECT_EQ(GetCurrentUser().ID, 0);
    EXPECT_EQ(actions(), QStringList{"login"});
    EXPECT_EQ(conn.scalar("select ForcePasswordChange from Users where Login = 'seller1'").toLongLong(), 1);
    EXPECT_TRUE(canLogIn("seller1", "temp01"));
}

TEST_F(LoginGateTest, ForcedPasswordChangeCompletes) {
    SetUsersModeEnabled(conn, true);
    CreateAdminUser(conn, "admin", "", "580917");
    const qint64 id = CreateUser(conn, "seller1", "", "temp01", "seller", true);

    steps.push_back(loginStep("seller1", "temp01"));
    steps.push_back([&](QDialog& d) {
        auto fill = [&](const char* a, const char* b) {
            child<QLineEdit>(d, "FPasswordEdit")->setText(a);
            child<QLineEdit>(d, "FConfirmEdit")->setText(b);
            child<QPushButton>(d, "FOkButton")->click();
        };
        // All three attempts run on the same dialog, because a refusal keeps it open. Here both
        // values have 8 characters and only differ, while short matches its confirmation but has
        // just 5.
        fill("newpass1", "newpass2");
        EXPECT_EQ(responder.last().kind, MsgKind::Information);
        EXPECT_EQ(responder.last().text, "Пароли не совпадают.");
        fill("short", "short");
        EXPECT_EQ(responder.last().kind, MsgKind::Error);
        EXPECT_EQ(responder.last().text, "Пароль должен быть не короче 6 символов.");
        EXPECT_NE(d.result(), int(QDialog::Accepted));
        fill("newpass1", "newpass1");
        return d.result();
    });
    ASSERT_TRUE(RunLoginGate(conn));
    EXPECT_TRUE(IsLoggedIn());
    // Checked before the canLogIn calls below, which end the session.
    EXPECT_FALSE(MustChangePassword());
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].action, "password_change");
    EXPECT_EQ(rows[1].section, "auth");
    EXPECT_EQ(rows[1].entity, "seller1");
    EXPECT_EQ(rows[1].entityId, id);
    EXPECT_FALSE(canLogIn("seller1", "temp01"));
    EXPECT_TRUE(canLogIn("seller1", "newpass1"));
}

TEST_F(LoginGateTest, CancelledLoginEndsTheProgram) {
    SetUsersModeEnabled(conn, true);
    // With a user present the window asks for a login and does not offer to create an
    // administrator.
    CreateAdminUser(conn, "admin", "", "580917");
    steps.push_back(cancelStep("TFmLogin"));
    EXPECT_FALSE(RunLoginGate(conn));
    EXPECT_FALSE(IsLoggedIn());
    EXPECT_TRUE(actions().isEmpty());
}

TEST_F(LoginGateTest, WindowsMaskPasswordsWithStarsAndOpenOnTheFieldToType) {
    // Each case runs on the database the previous one left, so the login window is seen in both modes.
    struct Case {
        const char* label;
        // Runs ahead of make, because the mode of the login window depends on whether there are
        // users by then.
        std::function<void()> before;
        std::function<QDialog*()> make;
        const char* tabOrder; // from the control that has the focus on opening
    };
    // On the first start the login is already filled in, so the focus begins at the password and
    // FLoginEdit comes last, when the order wraps round. In login mode the hidden FConfirmEdit
    // drops out of the chain.
    const std::vector<Case> cases = {
        {"first start", [] {}, [&] { return TFmLogin::CreateLogin(nullptr, conn); },
         "FPasswordEdit, FConfirmEdit, FOkButton, FCancelButton, FLoginEdit"},
        {"login", [&] { CreateAdminUser(conn, "admin", "", "580917"); },
         [&] { return TFmLogin::CreateLogin(nullptr, conn); },
         "FLoginEdit, FPasswordEdit, FOkButton, FCancelButton"},
        {"password change", [] {}, [&] { return TFmPasswordChange::CreateChange(nullptr, conn); },
         "FPasswordEdit, FConfirmEdit, FOkButton, FCancelButton"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.before();
        // The dialogs are made without a parent, so this pointer is what deletes them.
        std::unique_ptr<QDialog> d(c.make());
        ExpectStarMasked(child<QLineEdit>(*d, "FPasswordEdit"));
        ExpectStarMasked(child<QLineEdit>(*d, "FConfirmEdit"));
        // Looked up directly, since the password change window has no such field and child would
        // record that as a failure.
        if (auto* login = d->findChild<QLineEdit*>("FLoginEdit"))
            EXPECT_EQ(login->echoMode(), QLineEdit::Normal);

        EXPECT_EQ(TabOrderFromFocus(*d), c.tabOrder);
        ExpectCleanLayout(*d);
    }
}
