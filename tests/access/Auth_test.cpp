/*
 * Runs the sign-in code against a real SQLite file in a temporary folder: creating accounts,
 * hashing and changing passwords, signing in, role permissions, the users mode switch and the
 * initial admin password. The fixture opens the database and prepares its tables before a test
 * body runs; the body calls the access functions and then reads the tables back with plain SQL, so
 * both the answer and the stored row are checked. The signed-in user, the fixed clock, the
 * settings path provider and the error log connection live outside the fixture, which is why
 * TearDown resets them. User messages are compared word for word.
 */
#include "TestSupport.h"
#include "access/AdminPasswordSetting.h"
#include "access/uActionLog.h"
#include "access/uAuth.h"
#include "common/AppError.h"
#include "common/Clock.h"
#include "data/Sqlite.h"
#include "data/uErrorLog.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The provider is installed as the address of a plain function, which cannot carry a test's own
// path, so the path travels through this variable. A test sets it before the password setting is
// read.
QString g_settingsPath;
QString settingsPath() {
    return g_settingsPath;
}

class AuthTest : public ::testing::Test {
protected:
    // The signed-in user outlives a test, so one left behind in the same process is dropped first.
    // The connection must be open before the two Ensure calls, which prepare the tables the test
    // bodies use.
    void SetUp() override {
        ClearCurrentUser();
        conn.open(tmp.file("auth.db"));
        EnsureAuthSchema(conn);
        EnsureActionLogTable(&conn);
    }
    // Undoes the state a fixture object does not own, whether or not the test set it. It runs
    // while conn still exists, so the error log lets go of the pointer before the connection is
    // destroyed.
    void TearDown() override {
        ClearCurrentUser();
        Clock::setFixed(QDateTime());
        SetAdminPasswordSettingsPathProvider(nullptr);
        g_settingsPath.clear();
        ClearErrorLogConnection(&conn);
    }

    // Reads one column of one user. A column name cannot be a bound parameter, so it is joined
    // into the SQL and must be a literal from the test; the ID is bound. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value.
    QVariant userField(qint64 id, const QString& column) {
        db::Statement st(conn,
                         QStringLiteral("select ") + column + QStringLiteral(" from Users where ID = :id"));
        st.bindInt(":id", id);
        EXPECT_TRUE(st.next());
        return st.value(0);
    }

    // Expects a refusal and returns its text for the caller to compare. It also requires that
    // nobody is signed in afterwards, even if someone was before the call.
    QString authFails(const QString& login, const QString& password) {
        QString message;
        EXPECT_FALSE(AuthenticateUser(conn, login, password, message));
        EXPECT_FALSE(IsLoggedIn());
        return message;
    }

    // The message starts as "untouched", so finding it empty proves that a successful sign-in
    // clears it. A failed ASSERT leaves this helper, not the calling test.
    void authOk(const QString& login, const QString& password) {
        QString message = QStringLiteral("untouched");
        ASSERT_TRUE(AuthenticateUser(conn, login, password, message)) << message.toStdString();
        EXPECT_TRUE(message.isEmpty());
        EXPECT_TRUE(IsLoggedIn());
    }

    // Ordering by rowid gives the permissions in the order they were inserted, so callers compare
    // whole lists and notice a changed order as well as a missing entry.
    QStringList permissionsOf(const QString& roleCode) {
        QStringList list;
        db::Statement st(conn,
                         QStringLiteral("select p.Permission from RolePermissions p join Roles r on r.ID = "
                                        "p.RoleID where r.Code = :code order by p.rowid"));
        st.bindText(":code", roleCode);
        while (st.next())
            list << st.getText(0);
        return list;
    }

    // Declared before conn, so it is destroyed after it: the database is let go before the folder
    // that holds its file.
    TempFolder tmp;
    db::Connection conn;
};

} // namespace

// The limit of six must hold on each path that sets a password: creating, changing and resetting.
// The user "six" sits exactly on the limit, the refused ones are one below it.
TEST_F(AuthTest, PasswordLengthSixAcceptedFiveRefusedEverywhere) {
    const QString shortMsg = QStringLiteral("Пароль должен быть не короче 6 символов.");
    EXPECT_GT(CreateUser(conn, "six", "", "123456", "seller", false), 0);
    try {
        CreateUser(conn, "five", "", "12345", "seller", false);
        FAIL() << "a five-character password was accepted";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), shortMsg);
    }
    // The refusal must leave no half-made account behind.
    EXPECT_EQ(conn.scalar("select count(*) from Users where Login = 'five'").toLongLong(), 0);

    const qint64 id = CreateUser(conn, "seven", "", "1234567", "seller", false);
    const QString hashBefore = userField(id, "PasswordHash").toString();
    // The plus sign turns each captureless lambda into a function pointer; without it the two
    // would have different types and the list could not be deduced. "абвгд" is five letters but
    // ten bytes in UTF-8, so a check that counted bytes would let it through.
    for (auto call : {+[](db::Connection&c, qint64 uid) { SetUserPassword(c, uid, "абвгд", false); },
                      +[](db::Connection&c, qint64 uid) { ResetUserPassword(c, uid, "12345"); }}) {
        try {
            call(conn, id);
            FAIL() << "a five-character password was accepted";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), shortMsg);
        }
    }
    // Both refused calls must have left the old password in place.
    EXPECT_EQ(userField(id, "PasswordHash").toString(), hashBefore);
    // Six Cyrillic letters are six characters, not twelve bytes.
    SetUserPassword(conn, id, "абвгде", false);
    authOk("seven", "абвгде");
}

// With the clock fixed, the stamps and the tail of the salt can be compared exactly. The blank
// display name falls back to the trimmed login, so "   " is stored as "petrova".
TEST_F(AuthTest, CreateUserStoresTrimmedLoginDefaultNameAndTimestamps) {
    Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9)));
    const qint64 id = CreateUser(conn, "  petrova  ", "   ", "secret1", "seller", true);
    EXPECT_EQ(userField(id, "Login").toString(), "petrova");
    EXPECT_EQ(userField(id, "DisplayName").toString(), "petrova");
    EXPECT_EQ(userField(id, "HashVersion").toLongLong(), 1);
    EXPECT_EQ(userField(id, "IsActive").toLongLong(), 1);
    EXPECT_EQ(userField(id, "ForcePasswordChange").toLongLong(), 1);
    EXPECT_EQ(userField(id, "CreatedAt").toString(), "2026-03-01T14:05:09");
    EXPECT_EQ(userField(id, "PasswordChangedAt").toString(), "2026-03-01T14:05:09");
    EXPECT_EQ(userField(id, "RoleID").toLongLong(), GetRoleID(conn, "seller"));
    const QString salt = userField(id, "PasswordSalt").toString();
    // The salt ends in a colon and the creation time down to milliseconds: 2026-03-01 14:05:09.000
    // becomes 20260301140509000.
    EXPECT_TRUE(salt.endsWith(":20260301140509000"));
    // Hashing again with the stored salt proves that the row keeps the very salt its hash was made
    // with; otherwise the user could never sign in.
    EXPECT_EQ(userField(id, "PasswordHash").toString(), HashPassword("secret1", salt));

    const qint64 named = CreateUser(conn, "ivanov", "  Иванов И. ", "secret1", "manager", false);
    EXPECT_EQ(userField(named, "DisplayName").toString(), "Иванов И.");
    EXPECT_EQ(userField(named, "ForcePasswordChange").toLongLong(), 0);
}

// Each refusal must reach the user as a readable message. The account made first exists for the
// duplicate case, and the final count of 1 shows that no refused call added a row.
TEST_F(AuthTest, CreateUserRefusals) {
    CreateUser(conn, "petrova", "", "secret1", "seller", false);
    struct Case {
        const char* login;
        const char* role;
        const char* message;
    };
    const Case cases[] = {
        {"   ", "seller", "Укажите логин пользователя."},
        {"", "seller", "Укажите логин пользователя."},
        {"newbie", "boss", "Роль \"boss\" не найдена."},
        {"petrova", "seller", "Пользователь с таким логином уже существует."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        // Handlers are tried in order, so DbError comes before the more general AppError; a raw
        // database error then counts as a failure instead of being compared as a user message.
        // ADD_FAILURE lets the remaining cases run, where FAIL would end the test.
        try {
            CreateUser(conn, c.login, "", "secret1", c.role, false);
            ADD_FAILURE() << "accepted";
        } catch (const DbError& e) {
            ADD_FAILURE() << "database text shown: " << e.message().toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    EXPECT_EQ(conn.scalar("select count(*) from Users").toLongLong(), 1);
}

// A new or changed login may not match another account's when letter case is ignored, in Latin or
// Cyrillic. The cases share one database and run in order, so accounts accepted early are present
// for the later ones.
TEST_F(AuthTest, LoginsMustDifferBeyondLetterCase) {
    const QString taken = QStringLiteral("Пользователь с таким логином уже существует.");
    const qint64 anna = CreateUser(conn, "Anna", "", "secret1", "seller", false);
    // These are Cyrillic letters that merely look like the Latin "ANNA", so the two accounts do
    // not clash.
    const qint64 annaCyr = CreateUser(conn, "АННА", "", "secret2", "seller", false);
    CreateUser(conn, "Ёлка", "", "secret3", "seller", false);

    struct Case {
        const char* login;
        qint64 renaming; // 0: a new account
        bool accepted;
    };
    // A rename passes the account's own ID, which is left out of the comparison: "ANNA" is fine
    // for the account "Anna", while "анна" is refused to it because the Cyrillic account holds
    // that name.
    const Case cases[] = {
        {"anna", 0, false},       {"ANNA", 0, false},      {" aNNa ", 0, false},  {"анна", 0, false},
        {"Анна", 0, false},       {"ёлка", 0, false},      {"Anna2", 0, true},    {"Ана", 0, true},
        {"ANNA", anna, true},     {"анна", annaCyr, true}, {"анна", anna, false}, {"anna", annaCyr, false},
        {"Anna-new", anna, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.login) + (c.renaming ? " (rename)" : " (new)"));
        try {
            if (c.renaming)
                EnsureLoginAvailable(conn, c.login, c.renaming);
            else
                CreateUser(conn, c.login, "", "secret9", "seller", false);
            EXPECT_TRUE(c.accepted) << "accepted";
        } catch (const AppError& e) {
            EXPECT_FALSE(c.accepted) << e.message().toStdString();
            EXPECT_EQ(e.message(), taken);
        }
    }
    // Three accounts from the start plus the two accepted new ones make 5. The rename cases only
    // ask whether a login is free, so "Anna" keeps its name and can sign in below.
    EXPECT_EQ(conn.scalar("select count(*) from Users").toLongLong(), 5); // Anna2 and Ана joined
    // With no look-alike beside it, the account signs in whichever case is typed.
    authOk("anna", "secret1");
    EXPECT_EQ(GetCurrentUser().ID, anna);
}

// Signing in is stricter than the check for new accounts: Latin letters match in either case,
// Cyrillic ones must be typed as stored. Blanks around the login are dropped. A login in the wrong
// Cyrillic case gets the same answer as one that does not exist.
TEST_F(AuthTest, LatinLoginsIgnoreCaseCyrillicLoginsDoNot) {
    CreateAdminUser(conn, "admin", "admin", "580917");
    CreateUser(conn, "Кассир", "", "kassa1", "seller", false);

    authOk("ADMIN", "580917");
    EXPECT_EQ(GetCurrentUser().Login, "admin");
    authOk("  Admin ", "580917");
    authOk("Кассир", "kassa1");
    EXPECT_EQ(authFails("кассир", "kassa1"), "Пользователь не найден.");
    EXPECT_EQ(authFails("КАССИР", "kassa1"), "Пользователь не найден.");
    EXPECT_EQ(authFails("nobody", "kassa1"), "Пользователь не найден.");
}

// Failures are counted and stamped on the user's row, and a success sets the count back to 0.
// Three failures do not disable the account.
TEST_F(AuthTest, WrongPasswordsCountUpAndSuccessResets) {
    Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(9, 0, 0)));
    const qint64 id = CreateUser(conn, "seller1", "", "secret1", "seller", false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(authFails("seller1", "secret2"), "Неверный пароль.");
    EXPECT_EQ(userField(id, "FailedLoginCount").toLongLong(), 3);
    EXPECT_EQ(userField(id, "LastFailedLoginAt").toString(), "2026-03-01T09:00:00");
    EXPECT_TRUE(userField(id, "LastLoginAt").isNull());
    EXPECT_EQ(userField(id, "IsActive").toLongLong(), 1);

    // Moving the clock one minute on makes the time of the successful sign-in, 09:01, distinct
    // from that of the failures, 09:00.
    Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(9, 1, 0)));
    authOk("seller1", "secret1");
    EXPECT_EQ(userField(id, "FailedLoginCount").toLongLong(), 0);
    EXPECT_EQ(userField(id, "LastLoginAt").toString(), "2026-03-01T09:01:00");
    const TAuthUser u = GetCurrentUser();
    EXPECT_EQ(u.ID, id);
    EXPECT_EQ(u.RoleCode, "seller");
    EXPECT_EQ(u.RoleName, "Продавец");
    EXPECT_FALSE(u.ForcePasswordChange);
}

// A disabled account gets the same answer for the right and the wrong password, and neither
// attempt touches the failure count or its time. The update needs no condition because the table
// holds one user.
TEST_F(AuthTest, DisabledAccountRefusedWithoutCounting) {
    const qint64 id = CreateUser(conn, "seller1", "", "secret1", "seller", false);
    conn.exec("update Users set IsActive = 0");
    EXPECT_EQ(authFails("seller1", "secret1"), "Пользователь отключен.");
    EXPECT_EQ(authFails("seller1", "wrong!!"), "Пользователь отключен.");
    EXPECT_EQ(userField(id, "FailedLoginCount").toLongLong(), 0);
    EXPECT_TRUE(userField(id, "LastFailedLoginAt").isNull());
}

// A failed attempt also ends the session that was open before it, so the current user falls back
// to ID 0.
TEST_F(AuthTest, FailedLoginSignsOutWhoeverWasSignedIn) {
    CreateAdminUser(conn, "admin", "", "580917");
    authOk("admin", "580917");
    authFails("admin", "wrong!!");
    EXPECT_EQ(GetCurrentUser().ID, 0);
}

TEST_F(AuthTest, UpperCaseStoredHashStillMatches) {
    CreateUser(conn, "seller1", "", "secret1", "seller", false);
    conn.exec("update Users set PasswordHash = upper(PasswordHash)");
    // Guards the test itself: a hash made of digits alone would be unchanged by upper(), and the
    // sign-in below would then prove nothing about case.
    ASSERT_NE(conn.scalar("select PasswordHash from Users").toString(),
              conn.scalar("select lower(PasswordHash) from Users").toString());
    authOk("seller1", "secret1");
}

// Checks permissions through a real sign-in for each case, with each sign-in replacing the
// previous user. Codes match in either case, as "SALE.OPEN" shows, and with nobody signed in even
// a seller's code is refused.
TEST_F(AuthTest, PermissionsFollowTheRole) {
    CreateAdminUser(conn, "admin", "", "580917");
    CreateUser(conn, "seller1", "", "secret1", "seller", false);
    CreateUser(conn, "boss", "", "secret1", "manager", false);
    struct Case {
        const char* login;
        const char* password;
        const char* code;
        bool allowed;
    };
    const Case cases[] = {
        {"seller1", "secret1", "sale.open", true}, {"seller1", "secret1", "reports.open", false},
        {"seller1", "secret1", "SALE.OPEN", true}, {"admin", "580917", "settings.open", true},
        {"admin", "580917", "reports.open", true}, {"boss", "secret1", "settings.open", false},
        {"boss", "secret1", "theme.open", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.login) + " " + c.code);
        authOk(c.login, c.password);
        EXPECT_EQ(HasPermission(c.code), c.allowed);
    }
    ClearCurrentUser();
    EXPECT_FALSE(HasPermission("sale.open"));
}

// A fresh schema stores "0", which means off, yet a missing row reads as on. Both defaults matter:
// the first for a new database, the second for one whose setting is gone.
TEST_F(AuthTest, UsersModeSetting) {
    EXPECT_EQ(conn.scalar("select Value from AuthSettings where Key = 'UsersEnabled'").toString(), "0");
    EXPECT_FALSE(UsersModeEnabled(conn));
    SetUsersModeEnabled(conn, true);
    EXPECT_EQ(conn.scalar("select Value from AuthSettings where Key = 'UsersEnabled'").toString(), "1");
    EXPECT_TRUE(UsersModeEnabled(conn));
    // Reopening keeps what the user chose.
    EnsureAuthSchema(conn);
    EXPECT_TRUE(UsersModeEnabled(conn));

    struct Case {
        const char* stored; // nullptr: no row
        bool enabled;
    };
    // Of the stored values tried here, "1" and "true" in either case switch the mode on; "yes"
    // does not, so a new spelling would have to be added on purpose.
    const Case cases[] = {{nullptr, true}, {"1", true},    {"true", true},  {"TRUE", true},
                          {"0", false},    {"yes", false}, {"false", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(no row)");
        // Clears the row left by the previous case; for the nullptr case the table then stays
        // empty.
        conn.exec("delete from AuthSettings");
        if (c.stored) {
            db::Statement st(conn, "insert into AuthSettings(Key, Value) values('UsersEnabled', :v)");
            st.bindText(":v", c.stored);
            st.exec();
        }
        EXPECT_EQ(UsersModeEnabled(conn), c.enabled);
    }
    // Asking through a connection that was never opened must answer "on" rather than throw.
    db::Connection closed;
    EXPECT_TRUE(UsersModeEnabled(closed));
}

// Damages a system role in several ways and expects the next EnsureAuthSchema to repair it: the
// name, the system mark, a permission taken away and one added by hand.
TEST_F(AuthTest, SystemRolesAreRewrittenOnEveryOpening) {
    EXPECT_EQ(conn.scalar("select count(*) from Roles where IsSystem = 1").toLongLong(), 6);
    EXPECT_EQ(permissionsOf("admin"), QStringList{"*"});
    EXPECT_EQ(permissionsOf("seller"),
              (QStringList{"sale.open", "customers.open", "history.open", "about.open"}));
    EXPECT_EQ(permissionsOf("accountant"), (QStringList{"employees.open", "customers.open", "history.open",
                                                        "reports.open", "about.open"}));

    const qint64 sellerId = GetRoleID(conn, "seller");
    conn.exec("update Roles set Name = 'Кассир', IsSystem = 0 where Code = 'seller'");
    // There is no role condition, so the manager loses "sale.open" too. The count of 11 further
    // down shows that its list is restored as well.
    conn.exec("delete from RolePermissions where Permission = 'sale.open'");
    db::Statement st(conn, "insert into RolePermissions(RoleID, Permission) values(:id, 'settings.open')");
    st.bindInt(":id", sellerId);
    st.exec();

    EnsureAuthSchema(conn);
    // The role must be repaired in place, because Users.RoleID refers to it by ID; deleting and
    // inserting it anew could leave users without a role.
    EXPECT_EQ(GetRoleID(conn, "seller"), sellerId);
    EXPECT_EQ(conn.scalar("select Name from Roles where Code = 'seller'").toString(), "Продавец");
    EXPECT_EQ(conn.scalar("select IsSystem from Roles where Code = 'seller'").toLongLong(), 1);
    EXPECT_EQ(permissionsOf("seller"),
              (QStringList{"sale.open", "customers.open", "history.open", "about.open"}));
    EXPECT_EQ(permissionsOf("manager").size(), 11);
    EXPECT_FALSE(permissionsOf("manager").contains("settings.open"));
    EXPECT_EQ(conn.scalar("select count(*) from Roles").toLongLong(), 6);
}

// The unknown code is quoted in the message, which is the same text CreateUser gives for a missing
// role.
TEST_F(AuthTest, GetRoleIdOfUnknownRole) {
    try {
        GetRoleID(conn, "boss");
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Роль \"boss\" не найдена.");
    }
}

// The fixed vectors protect accounts already stored: if the rounds, the joining of salt and
// password or the text encoding changed, existing hashes would stop matching. The second vector
// covers non-ASCII text in both arguments.
TEST_F(AuthTest, HashPasswordKnownVectorsAndShape) {
    // Reference values computed independently (Python hashlib, same 20000-round scheme).
    EXPECT_EQ(HashPassword("580917", "{00000000-0000-0000-0000-000000000001}:20260301140509000"),
              "8557474e7559da0922282e04fab2a78e5b6b3605b615c849abd6a92aa0beabbe");
    EXPECT_EQ(HashPassword("пароль1", "соль"),
              "2aa0ebf861bd477474ce9c66fee2b4cc1af91f09cedfe2d5dc0e05ed956d681a");

    // The result is 64 lower-case hex digits, that is 32 bytes. It must repeat for equal input and
    // change when either the salt or the password does.
    const QString a = HashPassword("secret1", "salt-a");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(a).hasMatch()) << a.toStdString();
    EXPECT_EQ(a, HashPassword("secret1", "salt-a"));
    EXPECT_NE(a, HashPassword("secret1", "salt-b"));
    EXPECT_NE(a, HashPassword("secret2", "salt-a"));
}

TEST_F(AuthTest, HashComparisonIgnoresCaseOnly) {
    const QString h = HashPassword("secret1", "s");
    EXPECT_TRUE(PasswordHashMatches(h, h.toUpper()));
    EXPECT_TRUE(PasswordHashMatches(h, h));
    QString other = h;
    // Swaps the last of the 64 characters for one that is sure to differ: "0" becomes "1",
    // anything else becomes "0". The checks after it refuse a hash one character short and an
    // empty one.
    other[63] = other[63] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    EXPECT_FALSE(PasswordHashMatches(h, other));
    EXPECT_FALSE(PasswordHashMatches(h, h.left(63)));
    EXPECT_FALSE(PasswordHashMatches(h, QString()));
}

// With the clock standing still, both salts end in the same time, so only the GUID part can make
// them differ. The time keeps its milliseconds in the salt, 14:05:09.123 giving 140509123, while
// AuthTimestamp drops them.
TEST_F(AuthTest, SaltAndTimestampFormats) {
    Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 123)));
    const QString s1 = NewPasswordSalt();
    const QString s2 = NewPasswordSalt();
    const QRegularExpression shape(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}:20260301140509123$");
    EXPECT_TRUE(shape.match(s1).hasMatch()) << s1.toStdString();
    EXPECT_TRUE(shape.match(s2).hasMatch()) << s2.toStdString();
    EXPECT_NE(s1, s2);
    EXPECT_EQ(AuthTimestamp(), "2026-03-01T14:05:09");
    Clock::setFixed(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58)));
    EXPECT_EQ(AuthTimestamp(), "2026-12-31T23:59:58");
}

// Changing one's own password needs a signed-in user, so the first call must throw. Later the
// change has to take effect twice: in the open session, which stops asking for a new password
// without another sign-in, and in the Users row, where the forced flag and the reset time are
// cleared.
TEST_F(AuthTest, ChangeOwnPasswordClearsTheForcedChange) {
    try {
        ChangeOwnPassword(conn, "newpass1");
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Пользователь не авторизован.");
    }
    const qint64 id = CreateUser(conn, "seller1", "", "temp01", "seller", true);
    ResetUserPassword(conn, id, "temp02");
    EXPECT_FALSE(userField(id, "PasswordResetAt").isNull());
    authOk("seller1", "temp02");
    EXPECT_TRUE(MustChangePassword());

    ChangeOwnPassword(conn, "newpass1");
    EXPECT_FALSE(MustChangePassword());
    EXPECT_TRUE(IsLoggedIn());
    EXPECT_TRUE(HasPermission("sale.open"));
    EXPECT_EQ(userField(id, "ForcePasswordChange").toLongLong(), 0);
    EXPECT_TRUE(userField(id, "PasswordResetAt").isNull());
    EXPECT_EQ(authFails("seller1", "temp02"), "Неверный пароль.");
    authOk("seller1", "newpass1");
    EXPECT_FALSE(GetCurrentUser().ForcePasswordChange);
}

TEST_F(AuthTest, ResetSetsTheForcedChange) {
    // Created without the forced change, so the flag found below can only come from the reset.
    const qint64 id = CreateUser(conn, "seller1", "", "secret1", "seller", false);
    ResetUserPassword(conn, id, "temp01");
    EXPECT_EQ(userField(id, "ForcePasswordChange").toLongLong(), 1);
    authOk("seller1", "temp01");
    EXPECT_TRUE(MustChangePassword());
}

// Signs in the administrator without a password, which still requires an active account with the
// admin role. The steps build on each other: the session opened in the middle must be gone after
// the refused call that follows.
TEST_F(AuthTest, SilentAdminLogin) {
    EXPECT_FALSE(LoginAsAdminSilently(conn));
    EXPECT_FALSE(IsLoggedIn());

    Clock::setFixed(QDateTime(QDate(2026, 3, 1), QTime(8, 0, 0)));
    const qint64 id = CreateAdminUser(conn, "Admin", "Хозяйка", "580917");
    // A non-zero count is planted so that the 0 read below proves the silent sign-in resets it.
    conn.exec("update Users set FailedLoginCount = 2");
    EXPECT_TRUE(LoginAsAdminSilently(conn));
    EXPECT_TRUE(IsAdmin());
    EXPECT_EQ(GetCurrentUser().Login, "Admin");
    EXPECT_EQ(CurrentUserName(), "Хозяйка");
    EXPECT_EQ(userField(id, "FailedLoginCount").toLongLong(), 0);
    EXPECT_EQ(userField(id, "LastLoginAt").toString(), "2026-03-01T08:00:00");

    conn.exec("update Users set RoleID = (select ID from Roles where Code = 'seller')");
    EXPECT_FALSE(LoginAsAdminSilently(conn));
    EXPECT_FALSE(IsAdmin());

    // The admin role is given back in the same update, which leaves the disabled state as the one
    // reason for the refusal.
    conn.exec("update Users set RoleID = (select ID from Roles where Code = 'admin'), IsActive = 0");
    EXPECT_FALSE(LoginAsAdminSilently(conn));
    EXPECT_FALSE(IsLoggedIn());
}

// Reads the initial password from a settings file, so the file and the provider must be in place
// before the functions that hand it out are called.
TEST_F(AuthTest, UsersModeSwitchHandsOutTheInstalledInitialPassword) {
    tmp.writeFile("app_settings.ini", "[Auth]\r\nInitialAdminPassword=246813\r\n");
    g_settingsPath = tmp.file("app_settings.ini");
    SetAdminPasswordSettingsPathProvider(&settingsPath);

    const qint64 admin = CreateAdminUser(conn, "admin", "", "ownpass1");
    const qint64 admin2 = CreateAdminUser(conn, "chief", "", "ownpass2");
    const qint64 seller = CreateUser(conn, "seller1", "", "secret1", "seller", false);
    const qint64 cook = CreateUser(conn, "cook", "", "secret2", "production", false);

    // Users without the admin role are switched off and given the initial password with a forced
    // change. The expected hash is built from the salt read back from each row. Both
    // administrators stay as they were.
    DeactivateNonAdminUsers(conn);
    for (qint64 id : {seller, cook}) {
        EXPECT_EQ(userField(id, "IsActive").toLongLong(), 0);
        EXPECT_EQ(userField(id, "ForcePasswordChange").toLongLong(), 1);
        EXPECT_EQ(userField(id, "PasswordHash").toString(),
                  HashPassword("246813", userField(id, "PasswordSalt").toString()));
    }
    for (qint64 id : {admin, admin2}) {
        EXPECT_EQ(userField(id, "IsActive").toLongLong(), 1);
        EXPECT_EQ(userField(id, "ForcePasswordChange").toLongLong(), 0);
    }

    ResetAdminPassword(conn);
    EXPECT_EQ(userField(admin, "ForcePasswordChange").toLongLong(), 1);
    authOk("admin", "246813");
    EXPECT_TRUE(MustChangePassword());
    // Only the built-in account is reset.
    authOk("chief", "ownpass2");
    EXPECT_FALSE(MustChangePassword());
}

// A missing file, section or key quietly gives the built-in default. A value that is present but
// is not six digits 0-9 also gives the default, and leaves one ErrorLog row that names the setting
// without revealing the value.
TEST_F(AuthTest, InitialAdminPasswordSettingTakesExactlySixDigits) {
    EXPECT_EQ(InitialAdminPassword(), "580917"); // no provider installed
    EnsureErrorLogTable(&conn);
    SetErrorLogConnection(&conn);

    struct Case {
        const char* content; // nullptr: no file
        const char* expected;
        const char* badValue; // nullptr: nothing to report; else the value that must never be logged
    };
    // The quoted value keeps its leading blank, so it is seven characters long and refused,
    // whereas unquoted blanks around the value are dropped and six digits remain.
    const Case cases[] = {
        {nullptr, "580917", nullptr},
        {"[Auth]\r\nInitialAdminPassword=271828\r\n", "271828", nullptr},
        {"[Auth]\r\nInitialAdminPassword=123456\r\n", "123456", nullptr},
        {"[auth]\ninitialadminpassword= 314159 \n", "314159", nullptr}, // ini blanks around "=" are not data
        {"[Other]\r\nInitialAdminPassword=271828\r\n", "580917", nullptr},
        {"[Auth]\r\nOtherKey=1\r\n", "580917", nullptr},
        {"[Auth]\r\nInitialAdminPassword=\r\n", "580917", ""},
        {"[Auth]\r\nInitialAdminPassword=12345\r\n", "580917", "12345"},
        {"[Auth]\r\nInitialAdminPassword=1234567\r\n", "580917", "1234567"},
        {"[Auth]\r\nInitialAdminPassword=12a456\r\n", "580917", "12a456"},
        {"[Auth]\r\nInitialAdminPassword=\" 123456\"\r\n", "580917", " 123456"},
        {"[Auth]\r\nInitialAdminPassword=secret-pass\r\n", "580917", "secret-pass"},
        {"[Auth]\r\nInitialAdminPassword=١٢٣٤٥٦\r\n", "580917", "١٢٣٤٥٦"}, // digits, but not 0-9
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(no file)");
        // Rows of the previous case would otherwise be taken for a report of this one.
        conn.exec("delete from ErrorLog");
        // A new name for each case keeps one case's content from reaching the next, and leaves the
        // nullptr case with a path to a file that does not exist.
        const QString name = QStringLiteral("settings%1.ini").arg(n++);
        if (c.content)
            tmp.writeFile(name, c.content);
        g_settingsPath = tmp.file(name);
        SetAdminPasswordSettingsPathProvider(&settingsPath);
        EXPECT_EQ(InitialAdminPassword(), QString::fromUtf8(c.expected));

        db::Statement st(conn, "select ErrorMessage, Context from ErrorLog");
        if (!c.badValue) {
            EXPECT_FALSE(st.next()) << "logged: " << st.getText(0).toStdString();
            continue;
        }
        ASSERT_TRUE(st.next()) << "an invalid setting left no ErrorLog row";
        const QString text = st.getText(0) + QLatin1Char('|') + st.getText(1);
        EXPECT_TRUE(text.contains(QLatin1String("InitialAdminPassword"))) << text.toStdString();
        // Trimmed so that " 123456" is found even if it was logged without its blank. An empty
        // value is skipped because every string contains the empty string, and the check would
        // always fail.
        const QString bad = QString::fromUtf8(c.badValue).trimmed();
        if (!bad.isEmpty())
            EXPECT_FALSE(text.contains(bad)) << text.toStdString();
        EXPECT_FALSE(st.next()) << "more than one row";
    }
}
