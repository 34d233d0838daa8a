/*
 * Checks where the program keeps its settings and database, and how it repairs or moves older
 * data. A fake machine with drives below a temporary folder supplies the environment variables;
 * tests lay out files, call a start-up, load, save or recovery routine, and inspect the files left
 * behind. Loading goes through the folder preparation first, where a reset request, the damaged
 * folder name, legacy settings and VirtualStore copies are dealt with. Many results depend on
 * modification times, so tests set those after writing.
 */
#include "TestSupport.h"
#include "common/AppError.h"
#include "config/IniFile.h"
#include "config/uAppConfig.h"
#include "platform/Environment.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <gtest/gtest.h>

using platform::FakeEnvironment;
using platform::PathFlavour;
using platform::ScopedEnvironment;

namespace {

QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The length is given because the header ends in a zero byte, which belongs to it. Built from the
// bare literal, the array would stop there and hold 15 bytes.
const QByteArray kSqliteHeader("SQLite format 3\0", 16);

const char* const kAppData = R"(C:\Users\Public\Documents\Крамбель)";
const char* const kDefaultDb = R"(C:\Users\Public\Documents\Крамбель\Data)";
const char* const kSettings = R"(C:\Users\Public\Documents\Крамбель\app_settings.ini)";
const char* const kUiSettings = R"(C:\Users\Public\Documents\Крамбель\ui_settings.ini)";
// A VirtualStore copy keeps the path of the real file without its drive, below the VirtualStore
// folder of the user.
const char* const kSettingsShadow =
    R"(C:\Users\u\AppData\Local\VirtualStore\Users\Public\Documents\Крамбель\app_settings.ini)";
const char* const kLegacySettings = R"(C:\ProgramData\Крамбель\app_settings.ini)";
const char* const kLegacyShadow =
    R"(C:\Users\u\AppData\Local\VirtualStore\ProgramData\Крамбель\app_settings.ini)";

// A Windows machine whose drives live in a temporary folder.
class WindowsMachine : public ::testing::Test {
protected:
    // The fake needs the folder's path and the scope needs the fake, so the three have to be
    // declared in this order. Destruction runs backwards and ends the scope first.
    TempFolder tmp;
    FakeEnvironment fake{PathFlavour::Windows, tmp.path()};
    ScopedEnvironment scope{&fake};

    // Sets the variables from which the folders are worked out; tests change or remove single ones
    // later. The values are read when a function is called, so such a change takes effect at once.
    void SetUp() override {
        fake.setVariable("PUBLIC", R"(C:\Users\Public)");
        fake.setVariable("ProgramData", R"(C:\ProgramData)");
        fake.setVariable("LOCALAPPDATA", R"(C:\Users\u\AppData\Local)");
        fake.setProgramFolder(R"(C:\Program Files\Crumbel\)");
    }

    // Turns a program path into the real one below the temporary folder. It depends on the active
    // environment, so it works while the fixture exists.
    static QString host(const char* path) { return HostPath(S(path)); }
    // Creates the parent folders first. A failed assertion leaves this helper but not the calling
    // test, which then goes on without the file.
    static void put(const char* path, const QByteArray& bytes) {
        ASSERT_TRUE(platform::createFolder(platform::parentFolder(S(path))));
        ASSERT_TRUE(platform::writeFile(S(path), bytes));
    }
    static bool exists(const char* path) { return QFileInfo::exists(host(path)); }
    static QByteArray content(const char* path) { return readAll(host(path)); }
    // Call it after put, since writing the file again would replace the time.
    static void setTime(const char* path, const QDateTime& t) {
        QFile f(host(path));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
    }
    // Ends without the blank line that IniFile puts after a section, so even a rewrite with equal
    // values would change the bytes and be noticed.
    static QByteArray settingsText(const char* useCustom, const char* folder) {
        return QByteArray("[Database]\r\nUseCustomFolder=") + useCustom + "\r\nFolder=" + folder + "\r\n";
    }
};

// The two times are months apart, so the coarse time steps of some file systems cannot blur their
// order.
const QDateTime kOlder(QDate(2023, 1, 1), QTime(9, 0, 0));
const QDateTime kNewer(QDate(2023, 6, 1), QTime(9, 0, 0));

} // namespace

// Blanks around a variable and a separator at its end must not get into the paths. The folders
// themselves are built from it by adding Documents, the application's name and the subfolder.
TEST_F(WindowsMachine, FolderLayoutFollowsTheVariables) {
    fake.setVariable("PUBLIC", "  C:\\Users\\Public\\  ");
    EXPECT_EQ(GetAppDataFolder(), S(kAppData));
    EXPECT_EQ(GetExportsFolder(), S(R"(C:\Users\Public\Documents\Крамбель\Exports)"));
    EXPECT_EQ(GetDefaultDatabaseFolder(), S(kDefaultDb));
    EXPECT_EQ(GetAppSettingsPath(), S(kSettings));
    EXPECT_EQ(GetUiSettingsPath(), S(kUiSettings));
    EXPECT_EQ(GetLegacyAppDataFolder(), S(R"(C:\ProgramData\Крамбель)"));
    EXPECT_EQ(GetLegacyDatabaseFolder(), S(R"(C:\ProgramData\Крамбель\Data)"));
}

// A variable that holds just blanks counts as unset. The public folder then falls back to the
// usual location on C:, while the legacy folder moves beside the program.
TEST_F(WindowsMachine, UnsetVariablesFallBack) {
    fake.unsetVariable("PUBLIC");
    fake.setVariable("ProgramData", "   ");
    EXPECT_EQ(GetAppDataFolder(), S(kAppData));
    EXPECT_EQ(GetLegacyAppDataFolder(), S(R"(C:\Program Files\Crumbel\Крамбель)"));
    EXPECT_EQ(GetLegacyDatabaseFolder(), S(R"(C:\Program Files\Crumbel\Крамбель\Data)"));

    // and settings really land there
    RequestSettingsReset();
    // The flag starts with a UTF-8 byte order mark. A hexadecimal escape takes in every
    // hexadecimal digit that follows; the r after it is none, so the literal needs no split here.
    EXPECT_EQ(content(R"(C:\Users\Public\Documents\Крамбель\reset_settings.flag)"),
              QByteArray("\xEF\xBB\xBFreset"));
}

// The first letter shows how the damage arises: К is stored in UTF-8 as D0 9A, and the code page
// shows these two bytes as Р and љ. Eight letters turn into sixteen this way.
TEST(AppFolderName, DamagedFormIsUtf8ReadAsWindows1251) {
    EXPECT_EQ(AppFolderName(), S("Крамбель"));
    EXPECT_EQ(DamagedAppFolderName(), S("РљСЂР°РјР±РµР»СЊ"));
}

TEST(AppFolderName, CodePageTableAgreesWithTheSystemConverter) {
    QStringDecoder cp1251("windows-1251");
    // Whether this converter exists depends on how Qt was built, so its absence skips the
    // comparison and does not fail it.
    if (!cp1251.isValid())
        GTEST_SKIP() << "no Windows-1251 converter in this Qt";
    // Values below 0x80 are plain ASCII and are left out. The counter is an int because a byte
    // could not go past 0xFF and end the loop.
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (b == 0x98) // unassigned in the code page
            continue;
        const QByteArray one(1, char(b));
        // A decoder keeps state between calls, so a new one is made for each byte.
        QStringDecoder d("windows-1251");
        EXPECT_EQ(Windows1251ToUnicode(one), QString(d(one))) << std::hex << b;
    }
}

// Input and wanted result of one normalisation, also used for the bare drives further down.
struct NormalizeCase {
    const char* in;
    const char* out;
};

// The input is trimmed and expanded, relative paths starting at the application's data folder.
// Then known forms are replaced: an empty name, Data and the legacy folder give the default
// folder, and the damaged name is repaired inside the path. A path below the VirtualStore of
// LOCALAPPDATA loses that part and gets the drive back, so ...\VirtualStore\ProgramData\X\Data
// becomes C:\ProgramData\X\Data. With nothing below VirtualStore the default folder is used.
TEST_F(WindowsMachine, NormalizeDatabaseFolderCases) {
    const NormalizeCase cases[] = {
        {"", kDefaultDb},
        {"Data", kDefaultDb},
        {"  Data  ", kDefaultDb},
        {R"(D:\Shop)", R"(D:\Shop)"},
        {R"(D:/Shop/../Shop2/)", R"(D:\Shop2\)"},
        // blanks left at the end once "." is resolved go, so the folder normalises to itself (fuzzing)
        {R"(D:\Shop \.)", R"(D:\Shop)"},
        {R"(D:\Shop\. \.)", R"(D:\Shop)"},
        {R"(Exports\..\Base)", R"(C:\Users\Public\Documents\Крамбель\Base)"},
        // the legacy database folder, in any letter case
        {R"(C:\ProgramData\Крамбель\Data)", kDefaultDb},
        {R"(c:\programdata\КРАМБЕЛЬ\DATA\)", kDefaultDb},
        // damaged folder name inside the path
        {R"(D:\РљСЂР°РјР±РµР»СЊ\Base)", R"(D:\Крамбель\Base)"},
        {R"(C:\ProgramData\РљСЂР°РјР±РµР»СЊ\Data)", kDefaultDb},
        // VirtualStore copies point to the real folder
        {R"(C:\Users\u\AppData\Local\VirtualStore\ProgramData\X\Data)", R"(C:\ProgramData\X\Data)"},
        {R"(c:\users\U\appdata\local\virtualstore\Shop)", R"(C:\Shop)"},
        {R"(E:\Other\VirtualStore\Shop)", R"(C:\Shop)"},
        {R"(E:\other\virtualstore\Shop)", kDefaultDb},
        {R"(C:\Users\u\AppData\Local\VirtualStore\)", kDefaultDb},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeDatabaseFolder(S(c.in)), S(c.out)) << c.in;
}

// The comparison is made after normalising, so the short name, an empty string, another letter
// case and the legacy folder are recognised alike.
TEST_F(WindowsMachine, DefaultFolderRecognisedInAnyForm) {
    EXPECT_TRUE(IsDefaultDatabaseFolder("Data"));
    EXPECT_TRUE(IsDefaultDatabaseFolder(""));
    EXPECT_TRUE(IsDefaultDatabaseFolder(S(R"(c:\users\public\documents\КРАМБЕЛЬ\data\)")));
    EXPECT_TRUE(IsDefaultDatabaseFolder(S(R"(C:\ProgramData\Крамбель\Data)")));
    EXPECT_FALSE(IsDefaultDatabaseFolder(S(R"(D:\Shop)")));
    // The file helpers normalise the folder themselves; callers may pass the stored form, with
    // blanks or a trailing separator.
    EXPECT_EQ(DatabaseFileOf("Data"), S(kDefaultDb) + S(R"(\crumbel.db)"));
    EXPECT_EQ(DatabaseFileOf(S(R"(D:\Shop\)")), S(R"(D:\Shop\crumbel.db)"));
    EXPECT_EQ(PhotosFolderOf(S(R"( D:\Shop )")), S(R"(D:\Shop\Photos)"));
}

// Translates in both directions. A shadow path is the VirtualStore folder plus the path without
// its drive; the way back puts a drive in front again. An empty string stands for no answer.
TEST_F(WindowsMachine, VirtualStoreRoutines) {
    EXPECT_EQ(VirtualStoreShadowOf(S(kLegacySettings)), S(kLegacyShadow));
    // The server and share are the drive part of a network path, so both are dropped and just the
    // file name is left.
    EXPECT_EQ(VirtualStoreShadowOf(S(R"(\\srv\share\x.db)")),
              S(R"(C:\Users\u\AppData\Local\VirtualStore\x.db)"));
    EXPECT_EQ(VirtualStoreShadowOf(S(R"(C:\)")), QString());
    EXPECT_EQ(VirtualStoreShadowOf(""), QString());

    EXPECT_TRUE(IsVirtualStorePath(S(R"(D:\A\VIRTUALSTORE\b)")));
    // VirtualStore has to be a whole folder name; a longer name that starts with it does not
    // count.
    EXPECT_FALSE(IsVirtualStorePath(S(R"(D:\A\VirtualStoreX\b)")));
    EXPECT_FALSE(IsVirtualStorePath(""));

    // A path outside VirtualStore is no error: it comes back trimmed and expanded.
    EXPECT_EQ(VirtualStoreToRealPath(S(R"( D:\Shop\..\Shop2 )")), S(R"(D:\Shop2)"));
    EXPECT_EQ(VirtualStoreToRealPath(""), QString());

    // The drive is not stored in a shadow path. It is taken from LOCALAPPDATA, so moving that to
    // D: also moves the result to D:.
    fake.setVariable("LOCALAPPDATA", R"(D:\Local)");
    EXPECT_EQ(VirtualStoreToRealPath(S(R"(D:\Local\VirtualStore\ProgramData\X)")), S(R"(D:\ProgramData\X)"));

    // Without the variable there is no shadow location, and a path that looks like one cannot be
    // traced back. Normalising then settles for the default folder.
    fake.unsetVariable("LOCALAPPDATA");
    EXPECT_EQ(VirtualStoreShadowOf(S(kLegacySettings)), QString());
    EXPECT_EQ(VirtualStoreToRealPath(S(R"(C:\Users\u\AppData\Local\VirtualStore\ProgramData\X)")), QString());
    EXPECT_EQ(NormalizeDatabaseFolder(S(R"(C:\Users\u\AppData\Local\VirtualStore\ProgramData\X)")),
              S(kDefaultDb));
}

TEST_F(WindowsMachine, InvalidPathCharactersFailBeforeAnythingIsWritten) {
    EXPECT_THROW(NormalizeDatabaseFolder(S(R"(D:\Sh|op)")), AppError);
    EXPECT_THROW(CheckDatabaseFolderAccess(S(R"(D:\Shop<1>)")), AppError);
    EXPECT_THROW(SaveDatabaseFolderSetting(S(R"(D:\Shop?)")), AppError);
    // Drive D: is the folder D below the temporary one, and nothing has created it before. Its
    // absence shows that the bad path was refused before a folder was made.
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/D"));
    EXPECT_FALSE(exists(kSettings));
}

TEST_F(WindowsMachine, LoadWithoutSettingsGivesTheDefaultFolder) {
    EXPECT_EQ(LoadDatabaseFolderSetting(), S(kDefaultDb));
    // Loading also prepares the application's folders, so it has an effect on disk even when there
    // are no settings to read.
    EXPECT_TRUE(QFileInfo(host(R"(C:\Users\Public\Documents\Крамбель\Exports)")).isDir());
}

// The two stored values as they stand in the file, and the folder that loading must return for
// them.
struct LoadCase {
    const char* useCustom;
    const char* folder;
    const char* expected;
};

// The stored folder counts when the switch is 1; with 0 the default opens, whatever folder is
// named. The value is normalised on the way out, which covers blanks, the legacy folder and the
// damaged name.
TEST_F(WindowsMachine, LoadResolvesTheConfiguredFolder) {
    const LoadCase cases[] = {
        {"1", "Data", kDefaultDb},
        {"1", R"(D:\Shop)", R"(D:\Shop)"},
        {"1", R"(  D:\Shop\  )", R"(D:\Shop\)"},
        {"0", R"(D:\Shop)", kDefaultDb},
        {"1", "", kDefaultDb},
        {"1", R"(c:\PROGRAMDATA\крамбель\data)", kDefaultDb},
        {"1", R"(D:\РљСЂР°РјР±РµР»СЊ\Base)", R"(D:\Крамбель\Base)"},
    };
    for (const auto& c : cases) {
        put(kSettings, settingsText(c.useCustom, c.folder));
        EXPECT_EQ(LoadDatabaseFolderSetting(), S(c.expected)) << c.useCustom << " " << c.folder;
        // These forms are resolved anew at each load and not corrected in the file, so its bytes
        // must stay the same.
        EXPECT_EQ(content(kSettings), settingsText(c.useCustom, c.folder)) << "rewritten without need";
    }
}

// A folder is written down but the switch that makes it count is missing or not a 1: the default
// folder opens, and the file stays as it was.
TEST_F(WindowsMachine, FolderWithoutTheCustomSwitchOpensTheDefaultFolder) {
    // The switch is missing, empty, a word, in another section, or outside any section together
    // with the folder. In none of these does the reader get a 1 from the Database section.
    const char* const files[] = {
        "[Database]\r\nFolder=D:\\Shop\r\n",
        "[Database]\r\nFolder=D:\\Shop\r\nUseCustomFolder=\r\n",
        "[Database]\r\nUseCustomFolder=yes\r\nFolder=D:\\Shop\r\n",
        "[Other]\r\nUseCustomFolder=1\r\n\r\n[Database]\r\nFolder=D:\\Shop\r\n",
        "Folder=D:\\Shop\r\nUseCustomFolder=1\r\n",
    };
    for (const char* text : files) {
        // Adds the file's text to any failure in this round, as the checks themselves do not name
        // the case.
        SCOPED_TRACE(text);
        put(kSettings, text);
        EXPECT_EQ(LoadDatabaseFolderSetting(), S(kDefaultDb));
        EXPECT_EQ(content(kSettings), QByteArray(text));
    }
}

// A bare drive is the root of that drive (the current folder is on another drive), never a path
// relative to it: the database, its photos and the check file sit at the root.
TEST_F(WindowsMachine, BareDriveAsTheDatabaseFolder) {
    // The current folder is on C:, so D: has no current folder of its own and expands to its root.
    fake.setCurrentFolder(R"(C:\Program Files\Crumbel)");
    const NormalizeCase drives[] = {
        {"D:", R"(D:\)"}, {"d:", R"(d:\)"}, {" D: ", R"(D:\)"}, {R"(D:\)", R"(D:\)"}};
    for (const auto& c : drives) {
        EXPECT_EQ(NormalizeDatabaseFolder(S(c.in)), S(c.out)) << c.in;
        // The root of a drive is a real choice by the user and must not be taken for an empty or
        // default setting.
        EXPECT_FALSE(IsDefaultDatabaseFolder(S(c.in))) << c.in;
    }
    EXPECT_EQ(DatabaseFileOf("D:"), S(R"(D:\crumbel.db)"));
    EXPECT_EQ(PhotosFolderOf("D:"), S(R"(D:\Photos)"));
    EXPECT_EQ(VirtualStoreShadowOf(S(R"(D:\crumbel.db)")),
              S(R"(C:\Users\u\AppData\Local\VirtualStore\crumbel.db)"));
    EXPECT_EQ(VirtualStoreShadowOf("D:"), QString()); // nothing below the drive

    // Saves the short form and expects the normalised one in the file, so a later load does not
    // depend on the current folder.
    SaveDatabaseFolderSetting("D:");
    const IniFile ini(host(kSettings));
    EXPECT_EQ(ini.readString("Database", "UseCustomFolder"), S("1"));
    EXPECT_EQ(ini.readString("Database", "Folder"), S(R"(D:\)"));
    EXPECT_EQ(LoadDatabaseFolderSetting(), S(R"(D:\)"));
    EXPECT_TRUE(content(R"(D:\crumbel_access_check.txt)").contains("\r\nПапка базы данных: D:\\\r\n"));
}

TEST_F(WindowsMachine, LoadMapsAVirtualStoreFolderAndRewritesTheSettings) {
    // The other section is placed first on purpose: the rewrite has to keep its value as well as
    // its position.
    put(kSettings, "[PurchaseDocs]\r\nReceiverName=Склад\r\n\r\n" +
                       settingsText("1", R"(C:\Users\u\AppData\Local\VirtualStore\ProgramData\X\Data)"));
    EXPECT_EQ(LoadDatabaseFolderSetting(), S(R"(C:\ProgramData\X\Data)"));
    const IniFile ini(host(kSettings));
    // Unlike the forms that are resolved at each load, a VirtualStore path is replaced in the file
    // itself. The switch stays 1, because the real folder is still one the user chose.
    EXPECT_EQ(ini.readString("Database", "Folder"), S(R"(C:\ProgramData\X\Data)"));
    EXPECT_EQ(ini.readString("Database", "UseCustomFolder"), S("1"));
    EXPECT_EQ(ini.readString("PurchaseDocs", "ReceiverName"), S("Склад"));
    EXPECT_EQ(ini.sections().first(), S("PurchaseDocs"));

    // a shadow of the legacy database folder goes back to the default one
    put(kSettings, settingsText("1", R"(C:\Users\u\AppData\Local\VirtualStore\ProgramData\Крамбель\Data)"));
    EXPECT_EQ(LoadDatabaseFolderSetting(), S(kDefaultDb));
    const IniFile again(host(kSettings));
    // The default folder is stored as the short name with the switch off, not as a full path, so
    // it keeps following the PUBLIC variable.
    EXPECT_EQ(again.readString("Database", "Folder"), S("Data"));
    EXPECT_EQ(again.readString("Database", "UseCustomFolder"), S("0"));
}

// Saving checks access by writing a small text file into the folder. The setting keeps the
// trailing separator that was passed in, and loading returns it unchanged.
TEST_F(WindowsMachine, SaveWritesTheSectionAndTheAccessCheckFile) {
    SaveDatabaseFolderSetting(S(R"(D:\Shop\)"));
    const IniFile ini(host(kSettings));
    EXPECT_EQ(ini.readString("Database", "UseCustomFolder"), S("1"));
    EXPECT_EQ(ini.readString("Database", "Folder"), S(R"(D:\Shop\)"));
    EXPECT_EQ(LoadDatabaseFolderSetting(), S(R"(D:\Shop\)"));

    // Compared as whole bytes, so the byte order mark, the line ends and the folder shown in the
    // text are all fixed.
    EXPECT_EQ(content(R"(D:\Shop\crumbel_access_check.txt)"),
              QByteArray("\xEF\xBB\xBF") +
                  "Крамбель: проверка доступа к папке базы данных\r\n"
                  "Этот файл подтверждает, что программа может записывать и читать выбранную папку базы "
                  "данных.\r\n"
                  "Папка базы данных: D:\\Shop\\\r\n"
                  "Кодировка файла: UTF-8\r\n");

    // The default folder in another letter case is still the default, so the saved values go back
    // to 0 and Data. The access check is made there too.
    SaveDatabaseFolderSetting(S(R"(C:\USERS\public\Documents\Крамбель\data)"));
    const IniFile back(host(kSettings));
    EXPECT_EQ(back.readString("Database", "UseCustomFolder"), S("0"));
    EXPECT_EQ(back.readString("Database", "Folder"), S("Data"));
    EXPECT_TRUE(exists(R"(C:\Users\Public\Documents\Крамбель\Data\crumbel_access_check.txt)"));
}

TEST_F(WindowsMachine, FolderThatCannotBeCreatedIsReportedAndNothingSaved) {
    // A plain file in the place of a parent keeps the folder from being created. The settings
    // written next hold an older choice, which must survive the failed save.
    put(R"(D:\file.txt)", "x");
    put(kSettings, settingsText("1", R"(E:\Old)"));
    try {
        SaveDatabaseFolderSetting(S(R"(D:\file.txt\db)"));
        // FAIL leaves the test with a return and not by throwing, so the handler below does not
        // catch it.
        FAIL() << "no error";
    } catch (const AppError& e) {
        const QString prefix = S("Нет доступа к папке базы данных:\r\nD:\\file.txt\\db\r\n\r\n"
                                 "Выберите другую папку для хранения базы данных.\r\nТехническая причина: ");
        EXPECT_TRUE(e.message().startsWith(prefix)) << e.message().toStdString();
        // The technical reason comes from the system and varies, so the check just asks that
        // something follows the fixed text.
        EXPECT_GT(e.message().size(), prefix.size());
    }
    // The access check has to come before the settings are written; in the other order the program
    // would be left pointing at a folder it cannot use.
    EXPECT_EQ(content(kSettings), settingsText("1", R"(E:\Old)"));
}

TEST_F(WindowsMachine, AccessFileThatCannotBeWrittenGivesTheWriteMessage) {
    // a folder where the check file should be: no one can write it, not even root
    ASSERT_TRUE(platform::createFolder(S(R"(D:\Shop\crumbel_access_check.txt)")));
    try {
        CheckDatabaseFolderAccess(S(R"(D:\Shop)"));
        FAIL() << "no error";
    } catch (const AppError& e) {
        // The folder exists here and the write is what fails, so the wording differs from the
        // message for a folder that cannot be created.
        EXPECT_TRUE(e.message().startsWith(S("Нет доступа на запись в папку базы данных:\r\nD:\\Shop\r\n\r\n"
                                             "Выберите другую папку для хранения базы данных.\r\n"
                                             "Техническая причина: ")))
            << e.message().toStdString();
    }
}

// Preparing the folders is tried at each load, and a failure there must not stop the program.
// First the public folder is a plain file, so nothing can be created below it; then its name holds
// a forbidden character, which makes expanding the path throw.
TEST_F(WindowsMachine, EnsureAppFoldersNeverRaises) {
    put(R"(C:\blocker)", "x");
    fake.setVariable("PUBLIC", R"(C:\blocker)");
    EXPECT_NO_THROW(EnsureAppFolders());
    fake.setVariable("PUBLIC", R"(C:\Us|ers)");
    EXPECT_NO_THROW(EnsureAppFolders());
}

// The folder is renamed before the settings are read, so this very load already finds the custom
// folder in them. The bytes move along unchanged.
TEST_F(WindowsMachine, DamagedAppFolderTakesTheProperName) {
    const char* damaged = R"(C:\Users\Public\Documents\РљСЂР°РјР±РµР»СЊ\app_settings.ini)";
    put(damaged, settingsText("1", R"(D:\Shop)"));
    EXPECT_EQ(LoadDatabaseFolderSetting(), S(R"(D:\Shop)"));
    EXPECT_FALSE(exists(R"(C:\Users\Public\Documents\РљСЂР°РјР±РµР»СЊ)"));
    EXPECT_EQ(content(kSettings), settingsText("1", R"(D:\Shop)"));
}

// Two folders are never merged: once the proper name is taken, the damaged one stays as it is,
// with its files.
TEST_F(WindowsMachine, DamagedAppFolderStaysWhenTheProperOneExists) {
    const char* damaged = R"(C:\Users\Public\Documents\РљСЂР°РјР±РµР»СЊ\app_settings.ini)";
    put(damaged, settingsText("1", R"(D:\Old)"));
    put(kSettings, settingsText("1", R"(D:\New)"));
    EnsureAppFolders();
    EXPECT_EQ(content(damaged), settingsText("1", R"(D:\Old)"));
    EXPECT_EQ(content(kSettings), settingsText("1", R"(D:\New)"));

    // an empty proper folder is kept too (Linux would let a rename replace it)
    ASSERT_TRUE(QDir(host(kAppData)).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(host(kAppData)));
    EnsureAppFolders();
    EXPECT_EQ(content(damaged), settingsText("1", R"(D:\Old)"));
}

// Settings may lie in the current folder, in the legacy one, and in the VirtualStore copy of
// either. One left behind would be migrated or synchronised back at the next start, so they have
// to go together.
TEST_F(WindowsMachine, ResetFlagWipesSettingsInAllFourPlaces) {
    const char* uiPlaces[] = {
        kUiSettings,
        R"(C:\Users\u\AppData\Local\VirtualStore\Users\Public\Documents\Крамбель\ui_settings.ini)",
        R"(C:\ProgramData\Крамбель\ui_settings.ini)",
        R"(C:\Users\u\AppData\Local\VirtualStore\ProgramData\Крамбель\ui_settings.ini)",
    };
    const char* appPlaces[] = {kSettings, kSettingsShadow, kLegacySettings, kLegacyShadow};
    for (const char* p : uiPlaces)
        put(p, "[UI]\r\nTheme=Dark\r\n");
    for (const char* p : appPlaces)
        put(p, settingsText("1", R"(D:\Shop)"));
    // An unrelated file shows that single files are removed and not the whole folder.
    put(R"(C:\Users\Public\Documents\Крамбель\other.txt)", "keep");
    // This just leaves the flag; the settings are removed by the load that follows, which then
    // finds nothing and returns the default folder.
    RequestSettingsReset();

    EXPECT_EQ(LoadDatabaseFolderSetting(), S(kDefaultDb));
    for (const char* p : uiPlaces)
        EXPECT_FALSE(exists(p)) << p;
    for (const char* p : appPlaces)
        EXPECT_FALSE(exists(p)) << p;
    // The flag has to go too, or each later start would wipe the settings again.
    EXPECT_FALSE(exists(R"(C:\Users\Public\Documents\Крамбель\reset_settings.flag)"));
    EXPECT_TRUE(exists(R"(C:\Users\Public\Documents\Крамбель\other.txt)"));
}

// The reset comes before the migration and deletes the legacy file as well. If migration ran
// first, the old settings would come back right after the user asked to drop them.
TEST_F(WindowsMachine, ResetFlagStopsLegacyMigrationOnThatStart) {
    // Written here without a byte order mark, and it still works.
    put(R"(C:\Users\Public\Documents\Крамбель\reset_settings.flag)", "reset");
    put(kLegacySettings, settingsText("1", R"(D:\Legacy)"));
    EnsureAppFolders();
    EXPECT_FALSE(exists(kSettings));
    EXPECT_FALSE(exists(kLegacySettings));

    put(kLegacySettings, settingsText("1", R"(D:\Legacy)"));
    EnsureAppFolders(); // no flag any more: the legacy file moves in
    EXPECT_EQ(content(kSettings), settingsText("1", R"(D:\Legacy)"));
}

// Which of the two old files exist and how old they are, with the content expected in the current
// settings. The contents are plain words and not settings, because files are copied here without
// being read.
struct MigrationCase {
    const char* name;
    bool legacy;
    bool shadow;
    QDateTime legacyTime;
    QDateTime shadowTime;
    QByteArray expected; // empty: no file
};

// With both sources present the newer one is taken, and the legacy file wins a tie. Files are
// copied, not moved, so the legacy source is still there afterwards.
TEST_F(WindowsMachine, LegacySettingsMigration) {
    const MigrationCase cases[] = {
        {"nothing to migrate", false, false, {}, {}, {}},
        {"legacy only", true, false, kOlder, {}, "legacy"},
        {"shadow only", false, true, {}, kOlder, "shadow"},
        {"shadow newer", true, true, kOlder, kNewer, "shadow"},
        {"legacy newer", true, true, kNewer, kOlder, "legacy"},
        {"same time", true, true, kOlder, kOlder, "legacy"},
    };
    for (const auto& c : cases) {
        // The rows share one machine, so the files of the row before have to go. This includes the
        // shadow of the current settings, which would otherwise be copied back and hide the
        // result.
        for (const char* p : {kSettings, kSettingsShadow, kLegacySettings, kLegacyShadow})
            QFile::remove(host(p));
        if (c.legacy) {
            put(kLegacySettings, "legacy");
            setTime(kLegacySettings, c.legacyTime);
        }
        if (c.shadow) {
            put(kLegacyShadow, "shadow");
            setTime(kLegacyShadow, c.shadowTime);
        }
        EnsureAppFolders();
        // Needed beside the content check, since a missing file and an empty one read the same.
        EXPECT_EQ(exists(kSettings), !c.expected.isEmpty()) << c.name;
        EXPECT_EQ(content(kSettings), c.expected) << c.name;
        EXPECT_EQ(c.legacy, exists(kLegacySettings)) << c.name << ": the source stays";
    }
}

TEST_F(WindowsMachine, MigrationNeverOverwritesCurrentSettings) {
    put(kSettings, "current");
    // The current file is the older one on purpose: age decides between old sources but never
    // against settings that already exist.
    setTime(kSettings, kOlder);
    put(kLegacySettings, "legacy");
    setTime(kLegacySettings, kNewer);
    // The two settings files are handled one by one. There is no current ui_settings.ini, so the
    // legacy one moves in although app_settings.ini stays.
    put(R"(C:\ProgramData\Крамбель\ui_settings.ini)", "ui legacy");
    EnsureAppFolders();
    EXPECT_EQ(content(kSettings), QByteArray("current"));
    EXPECT_EQ(content(kUiSettings), QByteArray("ui legacy"));
}

// The same file in its real place and in its VirtualStore copy, with content and time for both. A
// missing side is filled from the other.
struct SyncCase {
    const char* name;
    QByteArray real; // empty: missing
    QByteArray shadow;
    QDateTime realTime;
    QDateTime shadowTime;
    QByteArray expected; // both files end with this
};

// The newer file is copied over the older. With equal times the shadow wins if it is larger:
// "shadow!" has 7 bytes against the 4 of "real". With "shad", also 4, or "sh", 2, the real file
// wins.
TEST_F(WindowsMachine, SettingsSyncWithTheirVirtualStoreShadow) {
    const SyncCase cases[] = {
        {"real only", "real", {}, kOlder, {}, "real"},
        {"shadow only", {}, "shadow", {}, kOlder, "shadow"},
        {"real newer", "real", "shadow", kNewer, kOlder, "real"},
        {"shadow newer", "real", "shadow", kOlder, kNewer, "shadow"},
        {"same time, shadow larger", "real", "shadow!", kOlder, kOlder, "shadow!"},
        {"same time, same size", "real", "shad", kOlder, kOlder, "real"},
        {"same time, shadow smaller", "real", "sh", kOlder, kOlder, "real"},
    };
    for (const auto& c : cases) {
        // Both files exist after each round, so they are removed before the next one lays out its
        // own.
        for (const char* p : {kSettings, kSettingsShadow})
            QFile::remove(host(p));
        if (!c.real.isEmpty()) {
            put(kSettings, c.real);
            setTime(kSettings, c.realTime);
        }
        if (!c.shadow.isEmpty()) {
            put(kSettingsShadow, c.shadow);
            setTime(kSettingsShadow, c.shadowTime);
        }
        EnsureAppFolders();
        EXPECT_EQ(content(kSettings), c.expected) << c.name;
        EXPECT_EQ(content(kSettingsShadow), c.expected) << c.name;
    }
}

// The 16 header bytes decide. Fifteen are not enough, a different last digit is refused, and the
// row of 16 + 4080 = 4096 bytes shows that whatever follows is not looked at.
TEST_F(WindowsMachine, IsSqliteFileNeedsTheFullHeader) {
    const struct {
        const char* name;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"15 bytes", kSqliteHeader.left(15), false},
        {"exact header", kSqliteHeader, true},
        {"header and pages", kSqliteHeader + QByteArray(4080, '\0'), true},
        {"other format", QByteArray("SQLite format 4\0", 16), false},
        {"empty", QByteArray(), false},
    };
    for (const auto& c : cases) {
        put(R"(D:\db\crumbel.db)", c.bytes);
        EXPECT_EQ(IsSqliteFile(S(R"(D:\db\crumbel.db)")), c.valid) << c.name;
    }
    EXPECT_FALSE(IsSqliteFile(S(R"(D:\db\missing.db)")));
    // A folder is not a database file either and gives false, not an error.
    EXPECT_FALSE(IsSqliteFile(S(R"(D:\db)")));
}

// The shadow copy replaces the real database when that is missing or lacks a full header, and when
// the shadow itself has one. The steps build on each other, each starting from the files the one
// before has left.
TEST_F(WindowsMachine, DatabaseRecoveredFromVirtualStoreOnlyWhenNeeded) {
    const char* real = R"(D:\Shop\crumbel.db)";
    const char* shadow = R"(C:\Users\u\AppData\Local\VirtualStore\Shop\crumbel.db)";
    const QByteArray good = kSqliteHeader + "shadow data";

    put(shadow, good);
    RecoverDatabaseFromVirtualStore(S(R"(D:\Shop)"));
    EXPECT_EQ(content(real), good) << "missing real file";

    // One byte short of a header, so the real file exists but does not count as a database.
    put(real, kSqliteHeader.left(15));
    RecoverDatabaseFromVirtualStore(S(R"(D:\Shop)"));
    EXPECT_EQ(content(real), good) << "damaged real file";

    const QByteArray own = kSqliteHeader + "own data";
    // Both files are now valid with different contents; replacing this one would lose the user's
    // data.
    put(real, own);
    RecoverDatabaseFromVirtualStore(S(R"(D:\Shop)"));
    EXPECT_EQ(content(real), own) << "a valid real file is kept";

    QFile::remove(host(real));
    // A bad shadow must not be put in the place of a missing database, which would then be created
    // as a damaged file.
    put(shadow, "not a database");
    RecoverDatabaseFromVirtualStore(S(R"(D:\Shop)"));
    EXPECT_FALSE(exists(real));

    // Without LOCALAPPDATA no shadow path can be formed, so the good copy written next is not
    // found and nothing happens.
    fake.unsetVariable("LOCALAPPDATA");
    put(shadow, good);
    EXPECT_NO_THROW(RecoverDatabaseFromVirtualStore(S(R"(D:\Shop)")));
    EXPECT_FALSE(exists(real));
}

TEST_F(WindowsMachine, RecoveryCopyErrorsReachTheCaller) {
    put(R"(C:\Users\u\AppData\Local\VirtualStore\Shop\crumbel.db)", kSqliteHeader);
    // put creates the parents of its file, so this makes a folder named crumbel.db. It has no
    // valid header, the copy is tried, and the folder blocks it.
    put(R"(D:\Shop\crumbel.db\inside.txt)", "a folder in the way");
    // Unlike the preparation of the folders, this failure is passed on: going on would mean
    // working without the recovered data.
    EXPECT_THROW(RecoverDatabaseFromVirtualStore(S(R"(D:\Shop)")), AppError);
}

// The program itself on Linux: no Windows variables, the user's documents and the program folder.
class PosixMachine : public ::testing::Test {
protected:
    // Declared in the order in which they depend on each other, as in the Windows fixture. No
    // variable is set here.
    TempFolder tmp;
    FakeEnvironment fake{PathFlavour::Posix, tmp.path()};
    ScopedEnvironment scope{&fake};
};

// With PUBLIC unset the user's documents folder is used directly, but a value that is set still
// gets Documents added. A trailing slash is dropped first.
TEST_F(PosixMachine, FoldersWithoutWindowsVariables) {
    EXPECT_EQ(GetAppDataFolder(), S("/home/user/Documents/Крамбель"));
    EXPECT_EQ(GetLegacyAppDataFolder(), S("/opt/crumbel/Крамбель"));
    fake.setVariable("PUBLIC", "/srv/public/");
    EXPECT_EQ(GetDefaultDatabaseFolder(), S("/srv/public/Documents/Крамбель/Data"));
}

// Under POSIX rules the name VirtualStore alone proves nothing; it is an ordinary folder name and
// the path stays as given. Such a path counts once LOCALAPPDATA is set and the path lies below its
// VirtualStore folder, even though another one on the disk has the same name.
TEST_F(PosixMachine, VirtualStoreRulesFindNothingWithoutLocalAppData) {
    const QString folder = S("/srv/VirtualStore/shop");
    EXPECT_FALSE(IsVirtualStorePath(folder));
    EXPECT_EQ(VirtualStoreShadowOf(S("/srv/shop/crumbel.db")), QString());
    EXPECT_EQ(NormalizeDatabaseFolder(folder), folder);

    fake.setVariable("LOCALAPPDATA", "/home/user/.local");
    EXPECT_FALSE(IsVirtualStorePath(folder));
    EXPECT_TRUE(IsVirtualStorePath(S("/home/user/.local/VirtualStore/srv/shop")));
    // There is no drive to put back, so removing the VirtualStore part already gives the real
    // path.
    EXPECT_EQ(VirtualStoreToRealPath(S("/home/user/.local/VirtualStore/srv/shop")), S("/srv/shop"));
}

TEST_F(PosixMachine, SaveAndLoadRoundTrip) {
    SaveDatabaseFolderSetting(S("/srv/shop"));
    EXPECT_EQ(LoadDatabaseFolderSetting(), S("/srv/shop"));
    // Looks at the real files as well, to show that saving reached the chosen folder and the
    // settings file, not just that the value comes back.
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + S("/srv/shop/crumbel_access_check.txt")));
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + S("/home/user/Documents/Крамбель/app_settings.ini")));
    // a different letter case is a different folder here
    EXPECT_FALSE(IsDefaultDatabaseFolder(S("/home/user/Documents/КРАМБЕЛЬ/Data")));
}

// Runs without a fake, so the real variable and the real documents folder of the user are
// consulted. It just asks for the path.
TEST(NativeMachine, PublicDocumentsAreTheUsersDocumentsOnLinux) {
#ifdef Q_OS_WIN
    GTEST_SKIP();
#else
    const QByteArray saved = qgetenv("PUBLIC");
    // Kept apart from the value because qgetenv returns an empty array both for an unset variable
    // and for an empty one.
    const bool had = qEnvironmentVariableIsSet("PUBLIC");
    qunsetenv("PUBLIC");
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Has to be read while PUBLIC is removed. The variable belongs to the whole process, so it is
    // put back before the comparison and later tests see it as it was.
    const QString folder = GetAppDataFolder();
    if (had)
        qputenv("PUBLIC", saved);
    EXPECT_EQ(folder, docs + S("/Крамбель"));
#endif
}
