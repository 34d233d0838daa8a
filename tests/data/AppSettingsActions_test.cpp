/*
 * Drives the settings-screen actions against a working data module and checks what each leaves
 * behind: database contents, rows in ActionLog, messages shown, and when the caller's refresh
 * callback ran. The fixture signs in an administrator, freezes the clock and empties the log, so
 * expected folder names and log rows can be written out exactly. Tests then script the answer to a
 * confirmation, call the action, and compare the results. Two tests do without the fixture: one
 * reads the status under a simulated Windows environment, the other runs a restart command as a
 * child process.
 */
#include "DataModuleFixture.h"
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/AppError.h"
#include "common/Clock.h"
#include "config/uAppConfig.h"
#include "data/AppSettingsActions.h"
#include "data/uDM.h"
#include "platform/Environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The defaulted comparison lets EXPECT_EQ match whole vectors of rows, so an extra, missing or
// reordered log entry fails just as a wrong text does.
struct LogRow {
    QString action, section, entity, details;
    bool operator==(const LogRow&) const = default;
};
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as LogRow; otherwise a failed comparison would print raw bytes instead of the texts.
void PrintTo(const LogRow& r, std::ostream* os) {
    *os << r.action.toStdString() << "|" << r.section.toStdString() << "|" << r.entity.toStdString() << "|"
        << r.details.toStdString();
}

class AppSettingsActionsTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        // Backup and safety folder names are built from this moment: 5 January 2024, 14:30:00
        // becomes 20240105_143000.
        Clock::setFixed(QDateTime(QDate(2024, 1, 5), QTime(14, 30, 0)));
        adminId = CreateAdminUser(conn(), "admin", "Хозяйка", "admin-own");
        sellerId = CreateUser(conn(), "seller1", "Петрова", "secret1", "seller", false);
        QString why;
        // Signing in also makes the administrator the current user, which the users-mode switch
        // depends on. The log is emptied last, so nothing written during setup shows up in
        // logRows().
        ASSERT_TRUE(AuthenticateUser(conn(), "admin", "admin-own", why));
        conn().exec("delete from ActionLog");
    }
    void TearDown() override {
        // The current user and the fixed time live outside the fixture object, so both are reset
        // here to keep them from reaching later tests.
        ClearCurrentUser();
        Clock::setFixed(QDateTime());
        DataModuleTest::TearDown();
    }
    std::vector<LogRow> logRows() {
        std::vector<LogRow> rows;
        // Ordering by ID returns rows in the order they were written, which the vector comparison
        // relies on.
        db::Statement st(conn(),
                         "select ActionType, Section, EntityName, Details from ActionLog order by ID");
        while (st.next())
            rows.push_back({st.getText(0), st.getText(1), st.getText(2), st.getText(3)});
        return rows;
    }
    // The column name is spliced into the SQL because a placeholder can only stand for a value, so
    // pass literals only. If no user has the id, the result is an invalid QVariant, which
    // toLongLong() reads as 0.
    QVariant userField(qint64 id, const char* column) {
        db::Statement st(conn(), QString("select %1 from Users where ID = :id").arg(column));
        st.bindInt(":id", id);
        return st.next() ? st.value(0) : QVariant();
    }
    // Tries a login without disturbing the test. A successful AuthenticateUser replaces the
    // current user, so the user and permissions are saved first and put back afterwards.
    bool signsIn(const QString& login, const QString& password) {
        const TAuthUser was = GetCurrentUser();
        const QStringList perms = CurrentPermissions();
        QString why;
        const bool ok = AuthenticateUser(conn(), login, password, why);
        SetCurrentUser(was, perms);
        return ok;
    }
    // Texts of the messages shown, in order.
    QStringList shown() const {
        QStringList out;
        for (const MessageRequest& r : messages.seen())
            out << r.text;
        return out;
    }

    // Records the messages and supplies scripted answers. A question with no answer queued counts
    // as refused, which the tests use for their "declined" halves.
    ScriptedResponder messages;
    qint64 adminId = 0;
    qint64 sellerId = 0;
    int refreshes = 0;
    // Counts refreshes and notes how many messages had been shown by then.
    std::vector<int> refreshedAfterMessages;
    // The vector's size gives the number of refreshes and each element their position: {1} after a
    // confirmed import means one refresh, after the question but before the closing message.
    TStatusRefresh refresh = [this] {
        ++refreshes;
        refreshedAfterMessages.push_back(messages.count());
    };
};

} // namespace

TEST_F(AppSettingsActionsTest, StatusNamesTheWorkingFilesAndTheUsersMode) {
    const QString folder = dm->GetDatabaseFolder();
    TAppSettingsStatus s = ReadAppSettingsStatus(*dm);
    EXPECT_EQ(s.Folder, folder);
    EXPECT_EQ(s.Lines,
              (QStringList{"Текущая база: " + folder + "/crumbel.db", "Папка фото: " + folder + "/Photos",
                           "VirtualStore: копия не найдена", "Пользователи: отключены"}));
    EXPECT_EQ(s.Text(), s.Lines.join("\r\n"));
    EXPECT_FALSE(s.UsersMode);
    // The caption offers the opposite of the current state: "enable" while the mode is off,
    // "disable" while it is on.
    EXPECT_EQ(s.ToggleUsersCaption, "Включить пользователей");

    SetUsersModeEnabled(conn(), true);
    s = ReadAppSettingsStatus(*dm);
    EXPECT_EQ(s.Lines.last(), "Пользователи: включены");
    EXPECT_TRUE(s.UsersMode);
    EXPECT_EQ(s.ToggleUsersCaption, "Отключить пользователей");
}

TEST(AppSettingsStatusWindows, VirtualStoreCopyIsNamedWithItsSize) {
    TempFolder tmp;
    // The fake environment must be in force before the data module is created and opened. Being
    // declared earlier, it also outlives the module.
    platform::FakeEnvironment fake(platform::PathFlavour::Windows, tmp.path());
    platform::ScopedEnvironment scope(&fake);
    fake.setVariable("LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local");
    TDataModule1 dm;
    dm.OpenDatabase("D:\\Shop");
    // The fake maps drive C: to the folder "C" under the temporary root. The VirtualStore path
    // drops the database's drive letter, so D:\Shop is looked up as VirtualStore\Shop, and the
    // five characters written give the size of 5 bytes.
    tmp.writeFile("C/Users/u/AppData/Local/VirtualStore/Shop/crumbel.db", "12345");
    EXPECT_EQ(ReadAppSettingsStatus(dm).Lines[2],
              "VirtualStore: C:\\Users\\u\\AppData\\Local\\VirtualStore\\Shop\\crumbel.db (5 байт)");
}

TEST_F(AppSettingsActionsTest, ApplyingAFolderOpensItLogsAndSaysSo) {
    for (const QString& blank : {QString(), QString("   ")}) {
        try {
            ApplyDatabaseFolder(*dm, blank, refresh);
            // Without this line a call that failed to throw would pass unnoticed.
            ADD_FAILURE() << "a blank folder was applied";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), "Укажите папку для базы данных.");
        }
    }
    EXPECT_EQ(refreshes, 0);

    const QString next = tmp.file("Магазин");
    ApplyDatabaseFolder(*dm, next, refresh);
    EXPECT_EQ(dm->GetDatabaseFolder(), next);
    EXPECT_EQ(logRows(), (std::vector<LogRow>{{"settings_db_path_change", "settings", "DatabaseFolder",
                                               "Новый путь: " + next}}));
    EXPECT_EQ(shown(), QStringList{"Путь к базе сохранен и база успешно подключена."});
    EXPECT_EQ(messages.last().kind, MsgKind::Information);
    EXPECT_EQ(refreshedAfterMessages, std::vector<int>{0});
}

TEST_F(AppSettingsActionsTest, ExportNamesThePackageByTheClock) {
    // Places a photo in a subfolder of the working Photos folder, to show that the export keeps
    // nested folders.
    tmp.writeFile("Documents/Крамбель/Data/Photos/Архив/product_3.jpg", "3");
    const QString chosen = tmp.file("Backups");
    const QString target = ExportBackup(*dm, chosen, {}, refresh);
    EXPECT_EQ(target, chosen + "/CrumbelBackup_20240105_143000");
    EXPECT_TRUE(IsSqliteFile(target + "/crumbel.db"));
    EXPECT_EQ(readAll(target + "/Photos/Архив/product_3.jpg"), QByteArray("3"));
    // The dataset has to be open again, or still open, once the export returns.
    EXPECT_TRUE(dm->qryIngredients.isOpen());
    EXPECT_EQ(logRows(),
              (std::vector<LogRow>{{"database_export", "settings", "Backup", "Папка экспорта: " + target}}));
    EXPECT_EQ(shown(), QStringList{"Экспорт завершен: " + target});
    EXPECT_EQ(refreshedAfterMessages, std::vector<int>{0});
}

TEST_F(AppSettingsActionsTest, ImportAsksFirstAndLogsIntoTheImportedBooks) {
    const QString chosen = ExportBackup(*dm, tmp.file("Backups"));
    // This customer exists only in the books as they stand after the export, so a count of 1 means
    // they were kept and 0 means the package replaced them.
    conn().exec("insert into Customers(Name) values('после экспорта')");
    // The export above showed its own message and wrote its own log row; both are cleared so that
    // the checks below see the import alone.
    messages.clear();
    conn().exec("delete from ActionLog");

    const QString question = "Импорт заменит текущую базу и фотографии продукции. Продолжить?";
    EXPECT_FALSE(ImportBackup(*dm, chosen, {}, refresh));
    EXPECT_EQ(shown(), QStringList{question});
    EXPECT_EQ(scalar("select count(*) from Customers").toLongLong(), 1);
    EXPECT_EQ(refreshes, 0);

    messages.clear();
    messages.answer(MsgAnswer::Yes);
    EXPECT_TRUE(ImportBackup(*dm, chosen, {}, refresh));
    EXPECT_EQ(scalar("select count(*) from Customers").toLongLong(), 0);
    // The export's own row was written after the copy: the imported books hold only the import's row.
    EXPECT_EQ(logRows(),
              (std::vector<LogRow>{{"database_import", "settings", "Backup", "Папка импорта: " + chosen}}));
    const QString safety = dm->GetDatabaseFolder() + "/CrumbelSafety_20240105_143000";
    EXPECT_EQ(shown(),
              (QStringList{question, "Импорт завершен.\r\n\r\nПрежняя база и её фото сохранены в папке:\r\n" +
                                         safety}));
    EXPECT_EQ(refreshedAfterMessages, std::vector<int>{1});
}

TEST_F(AppSettingsActionsTest, DeletingTheBooksAsksLogsAndNamesTheSafetyCopy) {
    conn().exec("insert into Customers(Name) values('Анна')");
    const QString question = "Удалить текущую базу и все фото продукции?";
    EXPECT_FALSE(DeleteBusinessData(*dm, {}, refresh));
    EXPECT_EQ(shown(), QStringList{question});
    EXPECT_EQ(scalar("select count(*) from Customers").toLongLong(), 1);

    messages.clear();
    messages.answer(MsgAnswer::Yes);
    EXPECT_TRUE(DeleteBusinessData(*dm, {}, refresh));
    EXPECT_EQ(scalar("select count(*) from Customers").toLongLong(), 0);
    EXPECT_EQ(logRows(),
              (std::vector<LogRow>{{"database_delete_business_data", "settings", "Database",
                                    "Удалены рабочие данные без удаления пользователей и ролей"}}));
    EXPECT_EQ(shown(),
              (QStringList{question, "База удалена.\r\n\r\nПрежняя база и её фото сохранены в папке:\r\n" +
                                         dm->GetDatabaseFolder() + "/CrumbelSafety_20240105_143000"}));
    EXPECT_EQ(refreshedAfterMessages, std::vector<int>{1});
    // The seller's login still works, so the deletion cleared business data but kept user
    // accounts.
    EXPECT_TRUE(signsIn("seller1", "secret1"));
}

TEST_F(AppSettingsActionsTest, SwitchingUsersModeOnGivesTheAdministratorTheInitialPassword) {
    ToggleUsersMode(*dm, refresh);
    EXPECT_TRUE(UsersModeEnabled(conn()));
    // Switching on replaces the administrator's own password with the initial one and demands a
    // change at the next login.
    EXPECT_EQ(userField(adminId, "ForcePasswordChange").toLongLong(), 1);
    EXPECT_TRUE(signsIn("admin", "580917"));
    EXPECT_FALSE(signsIn("admin", "admin-own"));
    EXPECT_TRUE(signsIn("seller1", "secret1")); // untouched
    EXPECT_EQ(logRows(),
              (std::vector<LogRow>{{"users_enable", "settings", "Users", "Режим пользователей включен"}}));
    EXPECT_EQ(shown(),
              QStringList{"Режим пользователей включен. Нужных пользователей можно активировать в разделе "
                          "\"Пользователи\"."});
    // No question is asked in this direction, and the refresh follows the single message, whereas
    // export refreshes before its message.
    EXPECT_EQ(refreshedAfterMessages, std::vector<int>{1});
}

TEST_F(AppSettingsActionsTest, SwitchingUsersModeOffAsksThenDisablesTheOthers) {
    // Sets the mode directly rather than through ToggleUsersMode, so the administrator keeps the
    // original password, which is checked again at the end.
    SetUsersModeEnabled(conn(), true);
    const QString question =
        "Отключить всех пользователей кроме admin? Их пароли будут сброшены на 580917, а вход "
        "в программу будет автоматическим под admin.";
    ToggleUsersMode(*dm, refresh); // answered "Нет"
    EXPECT_EQ(shown(), QStringList{question});
    EXPECT_TRUE(UsersModeEnabled(conn()));
    EXPECT_TRUE(signsIn("seller1", "secret1"));

    messages.clear();
    messages.answer(MsgAnswer::Yes);
    ToggleUsersMode(*dm, refresh);
    EXPECT_FALSE(UsersModeEnabled(conn()));
    EXPECT_EQ(userField(sellerId, "IsActive").toLongLong(), 0);
    EXPECT_EQ(userField(sellerId, "ForcePasswordChange").toLongLong(), 1);
    // Reactivates the seller by hand so that the login below tests the reset password rather than
    // the inactive flag.
    conn().exec(QString("update Users set IsActive = 1 where ID = %1").arg(sellerId));
    EXPECT_TRUE(signsIn("seller1", "580917"));
    EXPECT_TRUE(signsIn("admin", "admin-own"));
    EXPECT_EQ(userField(adminId, "ForcePasswordChange").toLongLong(), 0);
    EXPECT_EQ(logRows(), (std::vector<LogRow>{{"users_disable_all", "settings", "Users",
                                               "Пользователи отключены. Вход выполняется под admin"}}));
    EXPECT_EQ(
        shown(),
        (QStringList{question, "Пользователи отключены. Следующий вход будет автоматическим под admin."}));
    // The refresh comes after both the question and the closing message.
    EXPECT_EQ(refreshedAfterMessages, std::vector<int>{2});
}

TEST_F(AppSettingsActionsTest, OnlyTheAdministratorRoleSwitchesUsersMode) {
    QString why;
    ASSERT_TRUE(AuthenticateUser(conn(), "seller1", "secret1", why));
    // Tries both directions, since enabling and disabling take different paths. A refusal must
    // leave the mode, the log and the screen untouched, with a warning shown in place of the
    // question.
    for (bool mode : {false, true}) {
        SetUsersModeEnabled(conn(), mode);
        messages.clear();
        ToggleUsersMode(*dm, refresh);
        EXPECT_EQ(UsersModeEnabled(conn()), mode);
        EXPECT_EQ(shown(), QStringList{"Недостаточно прав для выполнения действия."});
        EXPECT_EQ(messages.last().kind, MsgKind::Warning);
    }
    EXPECT_TRUE(logRows().empty());
    EXPECT_EQ(refreshes, 0);
    EXPECT_FALSE(CurrentRoleIsAdmin());
    // Only the role code changes and the permission list is empty, so the administrator check
    // rests on the code alone and ignores its letter case.
    TAuthUser upper = GetCurrentUser();
    upper.RoleCode = "ADMIN";
    SetCurrentUser(upper, {});
    EXPECT_TRUE(CurrentRoleIsAdmin());
}

TEST(DelayedRestart, TheSameProgramGetsTheSameArgumentsLater) {
    TempFolder tmp;
    // A stand-in for the program, in a folder whose name a shell would split and expand.
    const QString folder = tmp.file("Крамбель 2 $HOME `x`");
    QDir().mkpath(folder);
    const QString program = folder + "/run me";
    const QString out = tmp.file("args.txt");
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes its working folder first, replacing the file, then appends one line
        // per argument. The quoted "$@" keeps "два слова" as a single argument.
        f.write(("#!/bin/sh\npwd > '" + out + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + out +
                 "'; done\n")
                    .toUtf8());
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Each argument would arrive changed if a shell parsed it again: split at the space, cut at
    // the quote, or replaced by the output of date.
    const QStringList args{"--один", "два слова", "'; rm -rf / #", "$(date)", "\"кавычки\""};

    const TRestartCommand c = DelayedRestartCommand(program, args);
    EXPECT_EQ(c.WorkingFolder, folder);
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.setProgram(c.Program);
    p.setArguments(c.Arguments);
    p.setWorkingDirectory(c.WorkingFolder);
    p.start();
    ASSERT_TRUE(p.waitForFinished(10000));
    // The wait belongs to the command itself, so even this trivial script cannot finish in under
    // 900 ms.
    EXPECT_GE(clock.elapsed(), 900);
    // Expects six lines: the folder, then the five arguments unchanged and in order, with a
    // newline after the last.
    EXPECT_EQ(QString::fromUtf8(readAll(out)), QStringList(QStringList{folder} + args).join("\n") + "\n");
}
