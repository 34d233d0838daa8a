/*
 * Exercises the user administration window and its dialogs for adding a user and resetting a
 * password, against a real database. Buttons are clicked by object name, and where a click opens a
 * dialog, a step queued beforehand fills it in and closes it. The tests then compare the messages
 * caught by responder, the Users table, the reread grid and the entries in ActionLog. An
 * administrator has to be signed in before TFmUsers is constructed, because the constructor itself
 * refuses anyone else.
 */
#include "AccessFormChecks.h"
#include "TestSupport.h"
#include "access/uActionLog.h"
#include "access/uAuth.h"
#include "access/uLoginForm.h"
#include "access/uUsersForm.h"
#include "common/AppError.h"
#include "data/Sqlite.h"

#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

class UsersFormTest : public ::testing::Test {
protected:
    using Step = ScriptedAccessDialogs::Step;

    void SetUp() override {
        ClearCurrentUser();
        conn.open(tmp.file("users.db"));
        EnsureAuthSchema(conn);
        EnsureActionLogTable(&conn);
        // These two accounts fix the grid: the administrator is row 0 and the seller row 1. A user
        // added by a test lands in row 2, even with a login such as buyer that sorts before
        // seller1.
        adminId = CreateAdminUser(conn, "admin", "Хозяйка", "580917");
        sellerId = CreateUser(conn, "seller1", "Петрова", "secret1", "seller", false);
        QString message;
        // If this fails, GoogleTest skips the test body, which would otherwise meet a form that
        // refuses to open.
        ASSERT_TRUE(AuthenticateUser(conn, "admin", "580917", message));
        // Starts the log empty, so that row counts cover only what the test itself does.
        conn.exec("delete from ActionLog");
    }
    void TearDown() override { ClearCurrentUser(); }

    template <typename T> static T* child(QObject& parent, const char* name) {
        T* w = parent.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void click(QObject& parent, const char* name) { child<QPushButton>(parent, name)->click(); }

    // Collects visible cells only, so positions in the result ignore hidden columns: 3 is the
    // Активен column and 4 is Смена пароля.
    QStringList gridRow(TFmUsers& form, int row) {
        auto* grid = child<QTableView>(form, "FGrid");
        QStringList cells;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                cells << grid->model()->index(row, c).data().toString();
        return cells;
    }
    QVariant userField(qint64 id, const char* column) {
        // A column name cannot be bound as a parameter, so it is placed in the SQL text, and
        // callers pass literals. The ID is bound, and an unknown one gives an invalid QVariant.
        db::Statement st(conn, QStringLiteral("select %1 from Users where ID = :id").arg(column));
        st.bindInt(":id", id);
        return st.next() ? st.value(0) : QVariant();
    }
    struct LogRow {
        QString action, section, entity, details;
        qint64 entityId;
    };
    std::vector<LogRow> logRows() {
        std::vector<LogRow> rows;
        db::Statement st(
            conn, "select ActionType, Section, EntityName, Details, EntityID from ActionLog order by ID");
        // EntityID is read without a NULL check, because the entries compared here all carry the
        // ID of a user.
        while (st.next())
            rows.push_back({st.getText(0), st.getText(1), st.getText(2), st.getText(3), st.getInt(4)});
        return rows;
    }
    static Step createStep(const QString& login, const QString& name, const QString& password,
                           const QString& confirm, const QString& roleName) {
        // Copies the arguments, because the step runs only after the test has clicked the button
        // that opens the dialog.
        return [=](QDialog& d) {
            EXPECT_EQ(d.objectName(), "TFmUserCreate");
            child<QLineEdit>(d, "FLogin")->setText(login);
            child<QLineEdit>(d, "FDisplayName")->setText(name);
            child<QLineEdit>(d, "FPassword")->setText(password);
            child<QLineEdit>(d, "FPasswordConfirm")->setText(confirm);
            auto* role = child<QComboBox>(d, "FRole");
            // The role is chosen by its display text. findText gives -1 for an unknown name, and
            // the next check reports that at once, before it could look like a refusal by the
            // dialog.
            role->setCurrentIndex(role->findText(roleName));
            EXPECT_GE(role->currentIndex(), 0) << roleName.toStdString();
            click(d, "FOk");
            return d.result();
        };
    }
    // Types one pair of passwords and confirms. On a refusal the dialog stays open and the
    // returned result is not Accepted, so another step can follow on the same dialog.
    static Step resetStep(const QString& password, const QString& confirm) {
        return [=](QDialog& d) {
            EXPECT_EQ(d.objectName(), "TFmPasswordReset");
            child<QLineEdit>(d, "FPassword")->setText(password);
            child<QLineEdit>(d, "FPasswordConfirm")->setText(confirm);
            click(d, "FOk");
            return d.result();
        };
    }

    // The folder object is declared before the connection and so outlives it, which lets the
    // database close first.
    TempFolder tmp;
    db::Connection conn;
    ScriptedResponder responder;
    ScriptedAccessDialogs script;
    // Bound to a member of script, so it has to be declared after it.
    std::deque<Step>& steps = script.steps;
    qint64 adminId = 0;
    qint64 sellerId = 0;
};

} // namespace

TEST_F(UsersFormTest, OnlyAnAdministratorMayOpen) {
    QString message;
    // Replaces the administrator from SetUp as the current user, since there is only one at a
    // time.
    ASSERT_TRUE(AuthenticateUser(conn, "seller1", "secret1", message));
    // The message text is checked as well as the type, which EXPECT_THROW alone would not do. FAIL
    // ends the test if the constructor lets the seller in.
    try {
        TFmUsers form(conn);
        FAIL() << "opened for a seller";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Недостаточно прав для выполнения действия.");
    }
    // Having nobody signed in must be refused just like having the wrong role.
    ClearCurrentUser();
    EXPECT_THROW(TFmUsers form(conn), AppError);
}

TEST_F(UsersFormTest, ListShowsEveryUserWithRussianColumns) {
    // Gives the seller the opposite of the administrator's flags, so that both renderings of a
    // column appear: Да and Нет are swapped between the two rows.
    conn.exec("update Users set FailedLoginCount = 2, IsActive = 0, ForcePasswordChange = 1 where Login = "
              "'seller1'");
    // A known value makes the cell predictable: 2026-03-01T14:05:09 has to read 01.03.2026 14:05,
    // without the seconds. The seller has never signed in and gets a text instead.
    conn.exec("update Users set LastLoginAt = '2026-03-01T14:05:09' where Login = 'admin'");
    TFmUsers form(conn);
    EXPECT_EQ(form.windowTitle(), "Пользователи");
    EXPECT_EQ(form.size(), QSize(900, 560));
    EXPECT_EQ(form.minimumSize(), QSize(820, 500));

    auto* grid = child<QTableView>(form, "FGrid");
    QStringList captions;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            captions << grid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{"Логин", "Имя", "Роль", "Активен", "Смена пароля", "Последний вход",
                                     "Ошибки входа"}));
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);

    ASSERT_EQ(grid->model()->rowCount(), 2);
    // The last login as a time is read, not as it is stored.
    EXPECT_EQ(gridRow(form, 0),
              (QStringList{"admin", "Хозяйка", "Администратор", "Да", "Нет", "01.03.2026 14:05", "0"}));
    EXPECT_EQ(gridRow(form, 1),
              (QStringList{"seller1", "Петрова", "Продавец", "Нет", "Да", "входа не было", "2"}));
    // The window opens with its first row selected, so the buttons have a target straight away.
    EXPECT_EQ(form.SelectedUserID(), adminId);
}

TEST_F(UsersFormTest, CurrentUserCannotBeDeactivatedButAnotherAdministratorCan) {
    // A second administrator shows that the refusal concerns the user's own account and not the
    // admin role.
    const qint64 chief = CreateAdminUser(conn, "chief", "", "secret9");
    TFmUsers form(conn);

    ASSERT_TRUE(form.SelectUser(adminId));
    click(form, "FBtnToggleActive");
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().kind, MsgKind::Error);
    EXPECT_EQ(responder.last().text, "Нельзя отключить текущего пользователя.");
    EXPECT_EQ(userField(adminId, "IsActive").toLongLong(), 1);
    EXPECT_TRUE(logRows().empty());

    ASSERT_TRUE(form.SelectUser(chief));
    // This click switches the account off and the one below switches it on again. The second
    // reaches the same user only because the selection survives the rereading of the list.
    click(form, "FBtnToggleActive");
    EXPECT_EQ(userField(chief, "IsActive").toLongLong(), 0);
    EXPECT_FALSE(userField(chief, "UpdatedAt").isNull());
    EXPECT_EQ(gridRow(form, 2).at(3), "Нет");
    EXPECT_EQ(form.SelectedUserID(), chief); // the list was reread and kept its place
    click(form, "FBtnToggleActive");
    EXPECT_EQ(userField(chief, "IsActive").toLongLong(), 1);
    // The one message is still the refusal from above, so neither switch asked for confirmation or
    // reported success.
    EXPECT_EQ(responder.count(), 1); // no question asked

    const auto rows = logRows();
    // One row for each successful click; the refused attempt on the own account left none.
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& r : rows) {
        EXPECT_EQ(r.action, "user_toggle_active");
        EXPECT_EQ(r.section, "users");
        EXPECT_EQ(r.entity, "chief");
        EXPECT_EQ(r.entityId, chief);
    }
}

TEST_F(UsersFormTest, NothingSelectedIsRefused) {
    TFmUsers form(conn);
    // Clears the current index along with the selection, so the form cannot fall back on a current
    // row.
    child<QTableView>(form, "FGrid")->selectionModel()->clear();
    ASSERT_EQ(form.SelectedUserID(), 0);
    click(form, "FBtnToggleActive");
    EXPECT_EQ(responder.last().text, "Выберите пользователя.");
    // Has a valid password ready should the button open its dialog, so that the refusal can only
    // concern the missing selection.
    steps.push_back(resetStep("newtmp1", "newtmp1"));
    click(form, "FBtnResetPassword");
    EXPECT_EQ(responder.last().kind, MsgKind::Error);
    EXPECT_EQ(responder.last().text, "Выберите пользователя.");
    EXPECT_TRUE(logRows().empty());
}

TEST_F(UsersFormTest, AddedUserGetsTheRoleAndATemporaryPassword) {
    TFmUsers form(conn);
    // The spaces around the login must be trimmed, and the empty name is replaced by the login.
    // The role is picked by its display text but stored through its code, purchase.
    steps.push_back(createStep("  buyer  ", "", "temp01", "temp01", "Закупщик"));
    click(form, "FBtnAdd");
    EXPECT_EQ(responder.count(), 0);

    db::Statement st(conn,
                     "select u.ID, u.DisplayName, u.ForcePasswordChange, r.Code from Users u join Roles r on "
                     "r.ID = u.RoleID where u.Login = 'buyer'");
    ASSERT_TRUE(st.next());
    const qint64 id = st.getInt(0);
    EXPECT_EQ(st.getText(1), "buyer");
    // The password was chosen by the administrator, so the new user has to change it at the next
    // login.
    EXPECT_EQ(st.getInt(2), 1);
    EXPECT_EQ(st.getText(3), "purchase");

    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].action, "user_create");
    EXPECT_EQ(rows[0].section, "users");
    EXPECT_EQ(rows[0].entity, "buyer");
    EXPECT_EQ(rows[0].entityId, id);
    // The log entry names the role by its display text, not by its code.
    EXPECT_EQ(rows[0].details, "Назначена роль: Закупщик");

    ASSERT_EQ(child<QTableView>(form, "FGrid")->model()->rowCount(), 3);
    EXPECT_EQ(gridRow(form, 2).at(0), "buyer");
    // After the list is reread, the selection moves from the administrator to the new user.
    EXPECT_EQ(form.SelectedUserID(), id);
}

TEST_F(UsersFormTest, AccountErrorsOfAddAreShownAndNothingIsCreated) {
    TFmUsers form(conn);
    // The passwords match and a role is chosen, so the length of 5 is the only thing to refuse.
    steps.push_back(createStep("short", "", "12345", "12345", "Продавец"));
    click(form, "FBtnAdd");
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().kind, MsgKind::Error);
    EXPECT_EQ(responder.last().text, "Пароль должен быть не короче 6 символов.");

    // The login is already taken by the user from SetUp. Only the kind of message and the presence
    // of some text are checked, so the wording may change freely.
    steps.push_back(createStep("seller1", "", "secret2", "secret2", "Продавец"));
    click(form, "FBtnAdd");
    ASSERT_EQ(responder.count(), 2);
    EXPECT_EQ(responder.last().kind, MsgKind::Error);
    EXPECT_FALSE(responder.last().text.isEmpty());

    steps.push_back([](QDialog& d) {
        click(d, "FCancel");
        return d.result();
    });
    click(form, "FBtnAdd");
    // Cancelling adds no message to the two refusals, and the table still holds just the two users
    // from SetUp.
    EXPECT_EQ(responder.count(), 2);
    EXPECT_EQ(conn.scalar("select count(*) from Users").toLongLong(), 2);
    EXPECT_TRUE(logRows().empty());
}

TEST_F(UsersFormTest, NewUserDialogChecksItsFieldsInOrder) {
    // Built directly and never run, so its clicks are handled without a queued step.
    TFmUserCreate dialog(conn);
    EXPECT_EQ(dialog.windowTitle(), "Новый пользователь");
    EXPECT_EQ(dialog.size(), QSize(460, 300));
    auto* role = child<QComboBox>(dialog, "FRole");
    ASSERT_EQ(role->count(), 6);
    EXPECT_EQ(role->currentIndex(), 0);
    EXPECT_EQ(role->itemText(0), "Администратор");
    // The codes follow the order of the combo box: index 0 is Администратор and admin, and index 2
    // is seller.
    EXPECT_EQ(dialog.RoleCodes(),
              (QStringList{"admin", "manager", "seller", "purchase", "production", "accountant"}));
    EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLineEdit>(dialog, "FPasswordConfirm")->echoMode(), QLineEdit::Password);

    // A row keeps the faults that are checked later, which reveals the order: the first has a
    // blank login, differing passwords and no role, yet only the login is reported. A role index
    // of -1 empties the combo box.
    const struct {
        const char* login;
        const char* password;
        const char* confirm;
        int roleIndex;
        const char* message;
    } cases[] = {
        {"  ", "a", "b", -1, "Укажите логин."},
        {"user", "secret1", "secret2", -1, "Пароли не совпадают."},
        {"user", "secret1", "secret1", -1, "Выберите роль."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        dialog.LoginEdit()->setText(c.login);
        dialog.PasswordEdit()->setText(c.password);
        child<QLineEdit>(dialog, "FPasswordConfirm")->setText(c.confirm);
        role->setCurrentIndex(c.roleIndex);
        click(dialog, "FOk");
        EXPECT_EQ(responder.last().kind, MsgKind::Error);
        EXPECT_EQ(responder.last().text, QString::fromUtf8(c.message));
        EXPECT_NE(dialog.result(), int(QDialog::Accepted));
    }
    // The login and passwords of the third case are still in place, so choosing a role removes the
    // last obstacle. The count stays at the three refusals.
    role->setCurrentIndex(2);
    click(dialog, "FOk");
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(responder.count(), 3);
}

TEST_F(UsersFormTest, PasswordResetForcesAChange) {
    TFmUsers form(conn);
    // Needed because the window opens with the administrator selected.
    ASSERT_TRUE(form.SelectUser(sellerId));
    // Types a mismatch first, sees that the dialog stays open, and then lets resetStep make the
    // valid attempt on the same dialog. That is why two messages are expected: the error from the
    // dialog and then the confirmation.
    steps.push_back([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Сброс пароля");
        EXPECT_EQ(d.size(), QSize(430, 190));
        auto* edit = d.findChild<QLineEdit*>("FPassword");
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        edit->setText("newtmp1");
        d.findChild<QLineEdit*>("FPasswordConfirm")->setText("newtmp2");
        click(d, "FOk");
        EXPECT_NE(d.result(), int(QDialog::Accepted));
        return resetStep("newtmp1", "newtmp1")(d);
    });
    click(form, "FBtnResetPassword");
    ASSERT_EQ(responder.count(), 2);
    EXPECT_EQ(responder.seen()[0].kind, MsgKind::Error);
    EXPECT_EQ(responder.seen()[0].text, "Пароли не совпадают.");
    EXPECT_EQ(responder.last().kind, MsgKind::Information);
    EXPECT_EQ(responder.last().text,
              "Пароль заменён. При следующем входе пользователь должен будет сменить его.");

    // The forced change must be visible in the list at once, without reopening the window.
    EXPECT_EQ(gridRow(form, 1).at(4), "Да");
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].action, "user_password_reset");
    EXPECT_EQ(rows[0].entity, "seller1");
    EXPECT_EQ(rows[0].entityId, sellerId);

    QString message;
    // Signs in with the new password to show that the flag takes effect at login and not only in
    // the grid. This ends the administrator's session, so it comes last.
    ASSERT_TRUE(AuthenticateUser(conn, "seller1", "newtmp1", message));
    EXPECT_TRUE(MustChangePassword());
}

TEST_F(UsersFormTest, WindowsMaskPasswordsWithStarsAndOpenOnTheFieldToType) {
    struct Case {
        const char* label;
        std::function<QDialog*()> make;
        // Names the fields that must be masked; it is empty for the user list, which has none.
        std::vector<const char*> passwordEdits;
        const char* tabOrder; // from the control that has the focus on opening
    };
    const std::vector<Case> cases = {
        {"list",
         [&] { return new TFmUsers(conn); },
         {},
         "FGrid, FBtnAdd, FBtnResetPassword, FBtnToggleActive, FBtnClose"},
        {"new user",
         [&] { return new TFmUserCreate(conn); },
         {"FPassword", "FPasswordConfirm"},
         "FLogin, FDisplayName, FPassword, FPasswordConfirm, FRole, FOk, FCancel"},
        {"reset",
         [] { return new TFmPasswordReset; },
         {"FPassword", "FPasswordConfirm"},
         "FPassword, FPasswordConfirm, FOk, FCancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<QDialog> d(c.make());
        for (const char* name : c.passwordEdits)
            ExpectStarMasked(child<QLineEdit>(*d, name));
        // Windows without these fields are passed over, so the same loop serves all three cases.
        for (const char* name : {"FLogin", "FDisplayName"})
            if (auto* plain = d->findChild<QLineEdit*>(name))
                EXPECT_EQ(plain->echoMode(), QLineEdit::Normal) << name;
        // The first name is the control that has the focus on opening: the grid in the list, the
        // login for a new user and the password in a reset.
        EXPECT_EQ(TabOrderFromFocus(*d), c.tabOrder);
        ExpectCleanLayout(*d);
    }
}
