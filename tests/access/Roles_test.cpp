/*
 * Opens a whole data module in a temporary folder and holds its roles against one table written
 * out by hand. The first test reads the Roles and RolePermissions rows with SQL; the second signs
 * in a user of each role and asks for the permissions, so the stored lists and their effect are
 * checked separately. A deliberate change to a role has to be made in the table here too.
 */
#include "TestSupport.h"
#include "access/uActionLog.h"
#include "access/uAuth.h"
#include "data/uDM.h"

#include <gtest/gtest.h>

// The six system roles as a database opening leaves them, compared with the full lists written here.

namespace {

struct RoleCase {
    const char* code;
    const char* name;
    QStringList permissions; // in the order they are granted
};

// The order counts: the first test compares it with the roles sorted by ID.
const std::vector<RoleCase>& systemRoles() {
    static const std::vector<RoleCase> roles = {
        {"admin", "Администратор", {"*"}},
        {"manager",
         "Управляющий",
         {"sale.open", "production.open", "purchase.open", "ingredients.open", "products.open",
          "employees.open", "customers.open", "history.open", "reports.open", "theme.open", "about.open"}},
        {"seller", "Продавец", {"sale.open", "customers.open", "history.open", "about.open"}},
        {"purchase",
         "Закупщик",
         {"purchase.open", "ingredients.open", "products.open", "history.open", "reports.open",
          "about.open"}},
        {"production",
         "Производство",
         {"production.open", "products.open", "ingredients.open", "history.open", "about.open"}},
        {"accountant",
         "Бухгалтер",
         {"employees.open", "customers.open", "history.open", "reports.open", "about.open"}},
    };
    return roles;
}

// "settings.open" is in no role's list above, so it shows that "*" opens a code nobody was granted
// by name.
const QStringList kAllCodes = {"sale.open",     "purchase.open",  "production.open", "ingredients.open",
                               "products.open", "customers.open", "employees.open",  "history.open",
                               "reports.open",  "theme.open",     "about.open",      "settings.open"};

class RolesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearCurrentUser();
        dm.DataModuleCreate();
    }
    void TearDown() override { ClearCurrentUser(); }
    db::Connection& conn() { return dm.FDConnection1; }

    // The order of these members matters. The folder comes first because both variables take their
    // paths from it, and the module comes last so that it is created and destroyed while they
    // point into that folder.
    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    ScopedEnvVar programData{"ProgramData", tmp.file("ProgramData")};
    TDataModule1 dm;
};

} // namespace

TEST_F(RolesTest, OpeningSeedsExactlyTheSixRolesWithTheirPermissions) {
    QStringList codes, names;
    db::Statement roles(conn(), "select Code, Name, IsSystem from Roles order by ID");
    while (roles.next()) {
        codes << roles.getText(0);
        names << roles.getText(1);
        EXPECT_EQ(roles.getInt(2), 1) << roles.getText(0).toStdString();
    }
    QStringList expectedCodes, expectedNames;
    for (const RoleCase& r : systemRoles()) {
        expectedCodes << QString::fromLatin1(r.code);
        expectedNames << QString::fromUtf8(r.name);
    }
    EXPECT_EQ(codes, expectedCodes);
    EXPECT_EQ(names, expectedNames);

    for (const RoleCase& r : systemRoles()) {
        SCOPED_TRACE(r.code);
        QStringList granted;
        db::Statement st(conn(), "select p.Permission from RolePermissions p join Roles r on r.ID = p.RoleID "
                                 "where r.Code = :code order by p.rowid");
        st.bindText(":code", QString::fromLatin1(r.code));
        while (st.next())
            granted << st.getText(0);
        EXPECT_EQ(granted, r.permissions);
        EXPECT_EQ(RoleDisplayName(QString::fromLatin1(r.code)), QString::fromUtf8(r.name));
        EXPECT_EQ(RoleDisplayName(QString::fromLatin1(r.code).toUpper()), QString::fromUtf8(r.name));
    }
    // The sum is 32, one term per role. The query above joins through Roles and would miss
    // permission rows that belong to no role; this count catches them.
    EXPECT_EQ(conn().scalar("select count(*) from RolePermissions").toLongLong(), 1 + 11 + 4 + 6 + 5 + 5);
    // A code that is not a known role comes back unchanged instead of as an empty name.
    EXPECT_EQ(RoleDisplayName("cashier"), QString("cashier"));
}

// Every role signs in and is asked for every code: exactly its own codes open, "*" opens all.
TEST_F(RolesTest, SignedInUserOfEachRoleHasExactlyItsCodes) {
    for (const RoleCase& r : systemRoles()) {
        SCOPED_TRACE(r.code);
        // The admin's login is "user_admin", so IsAdmin below must go by the role and not by the
        // login. Each sign-in replaces the user of the previous round.
        const QString login = QStringLiteral("user_") + QString::fromLatin1(r.code);
        CreateUser(conn(), login, QString(), "secret1", QString::fromLatin1(r.code), false);
        QString message;
        ASSERT_TRUE(AuthenticateUser(conn(), login, "secret1", message)) << message.toStdString();
        EXPECT_EQ(GetCurrentUser().RoleCode, QString::fromLatin1(r.code));
        EXPECT_EQ(GetCurrentUser().RoleName, QString::fromUtf8(r.name));
        const bool all = r.permissions.contains("*");
        for (const QString& code : kAllCodes)
            EXPECT_EQ(HasPermission(code), all || r.permissions.contains(code)) << code.toStdString();
        EXPECT_EQ(IsAdmin(), QLatin1String(r.code) == QLatin1String("admin"));
    }
}
