/*
 * Drives the real TFmAppSettings window against a working data module: tests click its buttons,
 * then read the labels, the recorded messages and the database. The fixture replaces the folder
 * picker, the users window and the restart with lambdas that record calls in its fields, and a
 * scripted responder takes the message boxes. A test sets chooserAnswer and any message answer
 * before the click that needs them, and clears the messages between steps so that counts cover one
 * step. These hooks, the clock and the signed-in user outlive a single test, so TearDown resets
 * them.
 */
#include "DataModuleFixture.h"
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/Clock.h"
#include "config/uAppConfig.h"
#include "data/uAppSettingsForm.h"
#include "data/uDM.h"
#include "ui/WindowPlacement.h"
#include "ui/uUIStyle.h"

#include <QAccessible>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class AppSettingsFormTest : public DataModuleTest {
protected:
    void SetUp() override {
        // Must come first: the users created below need the connection that conn() returns.
        DataModuleTest::SetUp();
        // A fixed moment makes the export folder's name predictable: it ends in 20240105_143000.
        Clock::setFixed(QDateTime(QDate(2024, 1, 5), QTime(14, 30, 0)));
        SetPlacementAttacher(nullptr);
        adminId = CreateAdminUser(conn(), "admin", "Хозяйка", "admin-own");
        CreateUser(conn(), "seller1", "Петрова", "secret1", "seller", false);
        QString why;
        // The tests start as an administrator, since switching users mode and opening the users
        // window are refused to others.
        ASSERT_TRUE(AuthenticateUser(conn(), "admin", "admin-own", why));
        // The lambda captures this, so it must not outlive the fixture object; TearDown replaces
        // it with an empty function. It records the title and starting folder before it answers.
        TFmAppSettings::SetFolderChooser([this](QWidget*, const QString& title, const QString& start) {
            asked.push_back({title, start});
            return chooserAnswer;
        });
        // Counts an opening only if the window was handed the very connection the fixture uses:
        // the comparison of addresses adds 1 or 0.
        TFmAppSettings::SetUsersWindowRunner(
            [this](QWidget*, db::Connection& c) { usersWindowOpened += &c == &conn(); });
        TFmAppSettings::SetRestarter([this] { ++restarts; });
    }
    void TearDown() override {
        TFmAppSettings::SetFolderChooser({});
        TFmAppSettings::SetUsersWindowRunner({});
        TFmAppSettings::SetRestarter({});
        // The reset test suspends placement saving for the whole process; without this the next
        // test would start with it suspended.
        ResumePlacementSavingForTests();
        ClearCurrentUser();
        Clock::setFixed(QDateTime());
        DataModuleTest::TearDown();
    }
    // The caller owns the window. Waiting for exposure lets layout and sizes settle before they
    // are measured. EXPECT is used because ASSERT cannot return from a function with a result.
    std::unique_ptr<TFmAppSettings> shown() {
        auto form = std::make_unique<TFmAppSettings>();
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
    // The texts in order of appearance since the last clear(), questions and reports alike.
    QStringList texts() const {
        QStringList out;
        for (const MessageRequest& r : messages.seen())
            out << r.text;
        return out;
    }

    ScriptedResponder messages;
    // Left empty, it plays a cancelled folder dialog.
    QString chooserAnswer;
    std::vector<std::pair<QString, QString>> asked; // title, starting folder
    int usersWindowOpened = 0;
    int restarts = 0;
    qint64 adminId = 0;
};

} // namespace

TEST_F(AppSettingsFormTest, BuildsEveryControlWithItsCaptionAndPlace) {
    auto form = shown();
    EXPECT_EQ(form->windowTitle(), "Настройки");
    EXPECT_EQ(form->size(), QSize(760, 470));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_TRUE(HasDialogBorder(form.get()));

    const struct {
        QPushButton* button;
        const char* name;
        const char* caption;
        // A lower bound, not an exact width: a button may grow when its caption needs more room in
        // the current font.
        int designedWidth;
    } buttons[] = {
        {form->btnBrowse, "btnBrowse", "Выбрать папку", 132},
        {form->btnApply, "btnApply", "Применить путь", 150},
        {form->btnExport, "btnExport", "Экспорт базы", 150},
        {form->btnImport, "btnImport", "Импорт базы", 150},
        {form->btnUsers, "btnUsers", "Пользователи", 150},
        {form->btnToggleUsers, "btnToggleUsers", "Включить пользователей", 210},
        {form->btnResetSettings, "btnResetSettings", "Удалить все настройки", 170},
        {form->btnDeleteDb, "btnDeleteDb", "Удалить базу", 140},
        {form->btnClose, "btnClose", "Закрыть", 120},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(b.button->objectName(), b.name);
        EXPECT_EQ(b.button->text(), b.caption);
        EXPECT_EQ(b.button->height(), 30);
        EXPECT_GE(b.button->width(), b.designedWidth);
        EXPECT_GE(b.button->width(), b.button->sizeHint().width()) << "the caption is cut";
        // Button geometry is relative to the card, so the card is taken as a rectangle at the
        // origin with its own size.
        EXPECT_TRUE(QRect(QPoint(), form->pnlCard->size()).contains(b.button->geometry()));
    }
    EXPECT_EQ(form->lblTitle->text(), "Настройки базы данных");
    EXPECT_TRUE(form->lblTitle->font().bold());
    EXPECT_EQ(form->lblInfo->text(),
              "Здесь можно выбрать рабочую папку базы данных, а также сделать экспорт или "
              "импорт полного пакета: crumbel.db и Photos.");
    EXPECT_EQ(form->lblDbFolder->text(), "Папка базы данных");
    EXPECT_EQ(form->lblDbFolder->buddy(), form->edDbFolder);

    // The card 16 from every edge; inside it 16 to the left, the rows 42 apart below the 78-high status.
    EXPECT_EQ(form->pnlCard->geometry(), QRect(16, 16, 728, 438));
    EXPECT_EQ(form->lblCurrentDb->height(), 78);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the first row
    // below it. The same holds for right() in the checks that follow.
    const int statusBottom = form->lblCurrentDb->geometry().bottom() + 1;
    // The rows start 12, 54 and 96 below the status: each step of 42 is a button's 30 plus a gap
    // of 12.
    EXPECT_EQ(form->btnApply->geometry().topLeft(), QPoint(16, statusBottom + 12));
    EXPECT_EQ(form->btnUsers->geometry().topLeft(), QPoint(16, statusBottom + 54));
    EXPECT_EQ(form->btnResetSettings->geometry().topLeft(), QPoint(16, statusBottom + 96));
    EXPECT_EQ(form->btnExport->y(), form->btnApply->y());
    // 162 is the designed width of 150 plus the gap of 12; the distance is larger if btnApply had
    // to grow.
    EXPECT_GE(form->btnExport->x() - form->btnApply->x(), 162);
    EXPECT_GE(form->btnDeleteDb->x(), form->btnResetSettings->geometry().right() + 1 + 12);
    EXPECT_EQ(form->btnClose->geometry().right() + 1, 728 - 16);
    EXPECT_EQ(form->btnClose->geometry().bottom() + 1, 438 - 16);
    EXPECT_EQ(form->btnBrowse->geometry().right() + 1, 728 - 16);
    EXPECT_EQ(form->edDbFolder->x(), 16);
    EXPECT_EQ(form->edDbFolder->geometry().right() + 1 + 12, form->btnBrowse->x());
    EXPECT_LT(form->btnResetSettings->geometry().bottom(), form->btnClose->y());
}

TEST_F(AppSettingsFormTest, StatusNamesTheOpenDatabaseAndShortensWhatDoesNotFit) {
    auto form = shown();
    const QString folder = dm->GetDatabaseFolder();
    EXPECT_EQ(form->edDbFolder->text(), folder);
    // The accessible description carries the full paths, while the visible text may be shortened,
    // so the exact wording is checked here.
    EXPECT_EQ(form->lblCurrentDb->accessibleDescription(),
              "Текущая база: " + folder + "/crumbel.db\nПапка фото: " + folder +
                  "/Photos\nVirtualStore: копия не найдена\nПользователи: отключены");
    EXPECT_FALSE(form->btnUsers->isEnabled());

    // A long folder keeps every line inside the label, shortened in the middle, the whole text as tooltip.
    const QString deep = tmp.file(QString("очень-длинное-имя-папки/").repeated(6) + "Магазин");
    // This goes past the window straight to the data module, so the window has to be told to
    // refresh.
    dm->ChangeDatabaseFolder(deep);
    form->RefreshStatus();
    const QFontMetrics fm(form->lblCurrentDb->font());
    for (const QString& line : form->lblCurrentDb->text().split('\n'))
        EXPECT_LE(fm.horizontalAdvance(line), form->lblCurrentDb->width()) << line.toStdString();
    // U+2026 is the ellipsis; its presence shows that the path really was too long and the width
    // check above was not passed trivially.
    EXPECT_TRUE(form->lblCurrentDb->text().contains(QChar(0x2026)));
    EXPECT_TRUE(form->lblCurrentDb->toolTip().contains(deep + "/crumbel.db"));
    // The status has four lines in a height of 78, so the line spacing may be at most 19: 4 * 19 =
    // 76, while 4 * 20 = 80 would cut the last line.
    EXPECT_LE(4 * fm.lineSpacing(), form->lblCurrentDb->height());
}

TEST_F(AppSettingsFormTest, BrowsingOnlyFillsTheFolderField) {
    auto form = shown();
    const QString before = dm->GetDatabaseFolder();
    chooserAnswer = tmp.file("Другая");
    form->btnBrowse->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::pair<QString, QString>{"Выберите папку базы данных", before}));
    EXPECT_EQ(form->edDbFolder->text(), chooserAnswer);
    EXPECT_EQ(dm->GetDatabaseFolder(), before);

    // A cancelled dialog must keep the folder picked before, not empty the field.
    chooserAnswer.clear();
    form->btnBrowse->click();
    EXPECT_EQ(form->edDbFolder->text(), tmp.file("Другая"));
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(AppSettingsFormTest, ApplyingAFolderFromTheButtonOrWithEnter) {
    auto form = shown();
    // A field of blanks counts as empty and is refused before the database is touched.
    form->edDbFolder->setText("  ");
    form->btnApply->click();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MsgKind::Error);
    EXPECT_EQ(messages.last().text, "Укажите папку для базы данных.");
    EXPECT_EQ(form->edDbFolder->text(), dm->GetDatabaseFolder()) << "the status shows the open folder again";

    messages.clear();
    const QString next = tmp.file("Магазин");
    form->edDbFolder->setText(next);
    form->edDbFolder->setFocus();
    // Enter in the field must do the same as btnApply. The target folder has not been created by
    // the test, so applying has to cope with a new one.
    QTest::keyClick(form->edDbFolder, Qt::Key_Return);
    EXPECT_EQ(dm->GetDatabaseFolder(), next);
    EXPECT_EQ(texts(), QStringList{"Путь к базе сохранен и база успешно подключена."});
    EXPECT_TRUE(
        form->lblCurrentDb->accessibleDescription().startsWith("Текущая база: " + next + "/crumbel.db"));
}

TEST_F(AppSettingsFormTest, AFailedFolderChangeShowsTheFolderStillOpen) {
    auto form = shown();
    const QString previous = dm->GetDatabaseFolder();
    // A plain file in place of a folder makes the change fail without relying on access rights,
    // which differ between machines and accounts.
    tmp.writeFile("IsAFile", "x");
    form->edDbFolder->setText(tmp.file("IsAFile"));
    form->btnApply->click();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, MsgKind::Error);
    EXPECT_TRUE(messages.last().text.startsWith("Нет доступа к папке базы данных:"))
        << messages.last().text.toStdString();
    // The field drops the refused path and returns to the folder in use, so it never names a
    // database that is not open.
    EXPECT_EQ(form->edDbFolder->text(), previous);
    EXPECT_TRUE(
        form->lblCurrentDb->accessibleDescription().startsWith("Текущая база: " + previous + "/crumbel.db"));
}

TEST_F(AppSettingsFormTest, ExportAndImportGoThroughTheFolderPicker) {
    auto form = shown();
    const QString working = dm->GetDatabaseFolder();
    chooserAnswer.clear();
    form->btnExport->click(); // cancelled
    EXPECT_EQ(messages.count(), 0);

    chooserAnswer = tmp.file("Backups");
    form->btnExport->click();
    const QString package = tmp.file("Backups/CrumbelBackup_20240105_143000");
    EXPECT_EQ(texts(), QStringList{"Экспорт завершен: " + package});
    EXPECT_TRUE(IsSqliteFile(package + "/crumbel.db"));
    EXPECT_EQ(asked.back(), (std::pair<QString, QString>{"Выберите папку, куда сохранить экспорт", working}));

    // Written after the export, so it is absent from the package. If the import really replaces
    // the database, the count falls from 1 to 0 below.
    conn().exec("insert into Customers(Name) values('после экспорта')");
    messages.clear();
    chooserAnswer = package;
    // Queued before the click because the import asks for confirmation while the click is still
    // being handled.
    messages.answer(MsgAnswer::Yes);
    form->btnImport->click();
    EXPECT_EQ(asked.back(),
              (std::pair<QString, QString>{"Выберите папку, из которой импортировать базу", working}));
    // The question and then the closing report.
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.seen()[0].text, "Импорт заменит текущую базу и фотографии продукции. Продолжить?");
    EXPECT_TRUE(messages.seen()[1].text.startsWith("Импорт завершен."))
        << messages.seen()[1].text.toStdString();
    EXPECT_EQ(scalar("select count(*) from Customers").toLongLong(), 0);
    // The import swaps the database under the open queries, so they have to be opened again for
    // the rest of the program.
    EXPECT_TRUE(dm->qryCustomers.isOpen());
}

TEST_F(AppSettingsFormTest, AnotherOpenWindowStopsTheChangesThatSwapTheDatabase) {
    auto form = shown();
    // Any visible top-level window will do; its title is what the warning quotes.
    QWidget other;
    other.setWindowTitle("Продажа");
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    conn().exec("insert into Customers(Name) values('Анна')");
    const QString working = dm->GetDatabaseFolder();
    chooserAnswer = tmp.file("Backups");
    // Gives btnApply a usable new folder, so the refusal can come from the other window alone and
    // not from an empty field.
    form->edDbFolder->setText(tmp.file("Магазин"));
    for (QPushButton* b : {form->btnApply, form->btnImport, form->btnDeleteDb, form->btnResetSettings}) {
        SCOPED_TRACE(b->objectName().toStdString());
        messages.clear();
        b->click();
        // Exactly one message means that the check comes before the confirmation: import, deletion
        // and reset do not even ask.
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().kind, MsgKind::Warning);
        EXPECT_EQ(messages.last().text, "Сначала закройте другие окна программы: «Продажа».");
    }
    EXPECT_EQ(dm->GetDatabaseFolder(), working);
    // Anna's row is still there, so neither the import nor the deletion went through behind the
    // warning.
    EXPECT_EQ(scalar("select count(*) from Customers").toLongLong(), 1);
    EXPECT_EQ(restarts, 0);
    // An export leaves the books as they are: it goes on.
    messages.clear();
    form->btnExport->click();
    // value(0) returns an empty string if no message came, so the check fails instead of reading
    // outside the list.
    EXPECT_TRUE(texts().value(0).startsWith("Экспорт завершен: "));
}

TEST_F(AppSettingsFormTest, UsersModeSwitchAndTheWayToTheUsersWindow) {
    auto form = shown();
    EXPECT_FALSE(form->btnUsers->isEnabled());
    form->btnToggleUsers->click();
    EXPECT_TRUE(UsersModeEnabled(conn()));
    EXPECT_EQ(form->btnToggleUsers->text(), "Отключить пользователей");
    EXPECT_TRUE(form->btnUsers->isEnabled());
    EXPECT_TRUE(form->lblCurrentDb->accessibleDescription().endsWith("Пользователи: включены"));
    // The caption has changed since the window was laid out, and the new one must still fit the
    // button.
    EXPECT_GE(form->btnToggleUsers->width(), form->btnToggleUsers->sizeHint().width());

    form->btnUsers->click();
    EXPECT_EQ(usersWindowOpened, 1);

    // Someone else than an administrator is refused, the switch as well.
    TAuthUser seller = GetCurrentUser();
    // Only the role in the copy changes; together with the single right "settings.open" it makes a
    // user who may see this window but not manage users.
    seller.RoleCode = "seller";
    SetCurrentUser(seller, {"settings.open"});
    messages.clear();
    // The button is still enabled from before, so the refusal has to come from the click itself.
    // Each of the two clicks gives one message, and neither the counter nor the mode moves.
    form->btnUsers->click();
    form->btnToggleUsers->click();
    EXPECT_EQ(usersWindowOpened, 1);
    EXPECT_TRUE(UsersModeEnabled(conn()));
    EXPECT_EQ(texts(), (QStringList{"Недостаточно прав для выполнения действия.",
                                    "Недостаточно прав для выполнения действия."}));
}

TEST_F(AppSettingsFormTest, ResettingSettingsStopsPlacementWritesAndRestarts) {
    auto form = shown();
    const QString flag = GetAppDataFolder() + "/reset_settings.flag";
    // No answer was queued, so the question ends as a refusal and must leave the flag file, the
    // placement saving and the restart counter untouched.
    form->btnResetSettings->click(); // "Нет"
    EXPECT_EQ(texts(),
              QStringList{"Удалить все настройки? Путь к базе и оформление будут сброшены к значениям по "
                          "умолчанию."});
    EXPECT_FALSE(QFileInfo::exists(flag));
    EXPECT_FALSE(PlacementSavingSuspended());
    EXPECT_EQ(restarts, 0);

    messages.clear();
    messages.answer(MsgAnswer::Yes);
    form->btnResetSettings->click();
    EXPECT_TRUE(PlacementSavingSuspended());
    // The reset leaves a flag file in the application data folder; refusing the question above
    // must not create it.
    EXPECT_TRUE(QFileInfo::exists(flag));
    // Index 0 is the question and 1 the report.
    EXPECT_EQ(texts().value(1), "Все настройки сброшены. Программа будет перезапущена.");
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(scalar("select count(*) from ActionLog where ActionType like 'settings%'").toLongLong(), 0);
}

TEST_F(AppSettingsFormTest, DeletingTheBooksFromTheWindow) {
    auto form = shown();
    conn().exec("insert into Customers(Name) values('Анна')");
    messages.answer(MsgAnswer::Yes);
    form->btnDeleteDb->click();
    // The query itself shows that a database with its tables is open again after the deletion; the
    // count of 0 shows that Anna's row went with the old one.
    EXPECT_EQ(scalar("select count(*) from Customers").toLongLong(), 0);
    ASSERT_EQ(messages.count(), 2);
    EXPECT_TRUE(messages.last().text.startsWith("База удалена.")) << messages.last().text.toStdString();
    EXPECT_TRUE(dm->qryCustomers.isOpen());
}

TEST_F(AppSettingsFormTest, EveryControlIsReachedByTabInReadingOrder) {
    auto form = shown();
    form->activateWindow();
    // Keyboard focus needs an active window: without one QApplication::focusWidget() can be null,
    // and the key presses below would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->edDbFolder->setFocus();
    // The order is a full circle: eight buttons from btnBrowse to btnClose, then back to the
    // folder field where the focus started.
    const QList<QWidget*> expected{form->btnBrowse,   form->btnApply,       form->btnExport,
                                   form->btnImport,   form->btnToggleUsers, form->btnResetSettings,
                                   form->btnDeleteDb, form->btnClose,       form->edDbFolder};
    // btnUsers is disabled while users mode is off, so Tab passes it by.
    for (QWidget* next : expected) {
        // The key goes to whatever has the focus now, so each step depends on the one before it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    // Enter on a focused button presses it.
    form->btnClose->setFocus();
    QTest::keyClick(form->btnClose, Qt::Key_Return);
    EXPECT_FALSE(form->isVisible());
}
