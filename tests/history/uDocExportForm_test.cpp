#include "TestSupport.h"
#include "XlsxReader.h"
#include "access/uAuth.h"
#include "common/Format.h"
#include "config/IniFile.h"
#include "config/uAppConfig.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "history/uDocExportForm.h"
#include "history/uDocViewForm.h"
#include "platform/Environment.h"
#include "ui/QtTranslations.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using platform::FakeEnvironment;
using platform::PathFlavour;
using platform::ScopedEnvironment;

// Members initialise before SetUp runs, so the fake environment is already in force when the data
// module is created. The stored line total is 2.125 × 48.5 = 103.0625, while the document total is
// the rounded 103.06.
class DocExportFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fmt::setDecimalSeparator(QLatin1Char(','));
        fake.setVariable("PUBLIC", tmp.path());
        // The desktop is the folder the save dialog should propose while no earlier export has
        // been remembered, so it must really exist.
        fake.setDesktopFolder(desktop);
        QDir().mkpath(desktop);
        ClearCurrentUser();
        SetCurrentUser(TAuthUser{1, "admin", "Хозяйка", "admin", "Администратор", false}, {"*"});
        dm = std::make_unique<TDataModule1>();
        dm->DataModuleCreate();
        // The ingredient name starts with an equals sign on purpose: a spreadsheet would take such
        // text for a formula, and the first test checks that the export keeps it as text.
        dm->FDConnection1.exec(
            "insert into PurchaseDocs(ID, DocNo, DocDate, SupplierName, ReceiverName, TotalAmount) values "
            "(7, 'ЗК-20250101-001', '2025-01-01', 'ООО «Мельница»', 'Кондитерский цех', 103.06);"
            "insert into PurchaseDocItems(PurchaseDocID, LineNo, IngredientNameSnapshot, UnitSnapshot, Qty, "
            "PricePerUnit, LineTotal) values (7, 1, '=Мука', 'кг', 2.125, 48.5, 103.0625)");
        view = std::make_unique<TFmPurchaseDocView>();
        view->LoadDocument(7);
        view->show();
        // A failed assertion here skips the test body, but TearDown still runs, so the global
        // hooks are reset in either case.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override {
        // The chooser installed by a test captures the fixture by pointer. It lives outside the
        // fixture, so leaving it in place would let a later export call into a destroyed object.
        SetExportFileChooser({});
        OverrideSpreadsheetConverter(std::nullopt);
        // Reverse order of creation: the view goes while the data module it was loaded with still
        // exists.
        view.reset();
        dm.reset();
        ClearCurrentUser();
    }
    QPushButton* exportButton() const { return view->findChild<QPushButton*>("FBtnExport"); }
    QStringList messages() const {
        QStringList out;
        for (const MessageRequest& m : dialogs.seen())
            out << m.text;
        return out;
    }
    // Plays the save dialog: records what it was asked and answers with path.
    void answerWith(const QString& path) {
        SetExportFileChooser([this, path](QWidget* parent, const TSaveFileRequest& r) {
            parents.push_back(parent);
            asked.push_back(r);
            return path;
        });
    }
    // Runs step once the modal window of that name is up.
    static void whenModal(const QString& name, std::function<void(QWidget*)> step) {
        // The click that opens a modal window does not return until that window closes, so the
        // step has to be armed beforehand. The timer is polled by the window's own event loop,
        // every 10 ms, until the active modal window has the right name and is visible. If it
        // never appears, step never runs.
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, name, step] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w->objectName() != name || !w->isVisible())
                return;
            // Stopped before step runs, because step may itself enter an event loop, where a live
            // timer would fire again and repeat it. The timer is still emitting its signal at this
            // point, hence deleteLater rather than delete.
            timer->stop();
            timer->deleteLater();
            step(w);
        });
        timer->start();
    }

    TempFolder tmp;
    // Built from tmp, so it has to stay declared after it.
    const QString desktop = tmp.file("Рабочий стол");
    FakeEnvironment fake{PathFlavour::Posix, QString()};
    // Holds a pointer to fake, so it is declared after it and therefore destroyed first.
    ScopedEnvironment scope{&fake};
    ScriptedResponder dialogs;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<TFmPurchaseDocView> view;
    // Filled together with asked by answerWith: the same index in both belongs to the same dialog
    // request.
    std::vector<QWidget*> parents;
    std::vector<TSaveFileRequest> asked;
};

TEST_F(DocExportFormTest, TheExportButtonSavesTheShownDocumentAsAWorkbook) {
    answerWith(tmp.file("Накладные/закуп.xlsx"));
    QTest::mouseClick(exportButton(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(parents[0], view.get());
    // The proposed name comes from the document number with its dashes turned into underscores:
    // ЗК-20250101-001 becomes ЗК_20250101_001.
    EXPECT_EQ(asked[0].FileName, QStringLiteral("Накладная_Закуп_ЗК_20250101_001.xlsx"));
    EXPECT_EQ(asked[0].Folder, desktop);
    EXPECT_EQ(asked[0].Filters, QStringList({"Excel Workbook (*.xlsx)", "Excel 97-2003 (*.xls)"}));
    const XlsxSheet sheet(tmp.file("Накладные/закуп.xlsx"));
    EXPECT_EQ(sheet.cell("A1").Text, QStringLiteral("НАКЛАДНАЯ ЗАКУПА № ЗК-20250101-001 от 01.01.2025"));
    // The cell joins the name and the unit snapshot, and HasFormula below proves that the leading
    // equals sign did not turn it into a formula.
    EXPECT_EQ(sheet.cell("B10").Text, QStringLiteral("=Мука (кг)"));
    EXPECT_FALSE(sheet.cell("B10").HasFormula);
    EXPECT_EQ(messages(), QStringList({"Экспорт успешно выполнен"}));
    // The folder of the chosen file is remembered, not the desktop that was proposed.
    EXPECT_EQ(IniFile(GetAppSettingsPath()).readString("PurchaseDocExport", "LastDir"),
              tmp.file("Накладные"));
    EXPECT_TRUE(view->isVisible());
}

TEST_F(DocExportFormTest, ShiftAndCtrlWithThePressAskForTheCsvTestMode) {
    // Answers with the suffix it was asked for, so the written file follows the mode the button
    // chose. With the csv suffix the path becomes закуп.csv, which is read at the end.
    SetExportFileChooser([this](QWidget*, const TSaveFileRequest& r) {
        asked.push_back(r);
        return tmp.file("закуп." + r.DefaultSuffix);
    });
    for (const Qt::KeyboardModifiers held :
         {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        QTest::mouseClick(exportButton(), Qt::LeftButton, held);
        EXPECT_EQ(asked.back().DefaultSuffix, QStringLiteral("xlsx")) << "one key alone is no test mode";
    }
    // The two single-key clicks each ran an ordinary export and left their messages; they must not
    // mix with those of the test mode.
    dialogs.clear();
    QTest::mouseClick(exportButton(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(asked.back().DefaultSuffix, QStringLiteral("csv"));
    EXPECT_EQ(asked.back().FileName, QStringLiteral("Накладная_Закуп_ЗК_20250101_001.csv"));
    EXPECT_EQ(messages(),
              QStringList({"Тестовый режим: выполняется упрощённый экспорт.", "Экспорт успешно выполнен"}));
    // The CSV must open with the UTF-8 byte order mark and end its lines with CR LF. Only the
    // start of the file is compared.
    EXPECT_TRUE(
        readAll(tmp.file("закуп.csv"))
            .startsWith("\xEF\xBB\xBF" + QStringLiteral("Накладная закупа № ЗК-20250101-001\r\n").toUtf8()));
}

TEST_F(DocExportFormTest, TheSaveDialogSpeaksRussianAndItsTypeDecidesTheExtension) {
    ASSERT_TRUE(InstallQtTranslations()) << "Qt's translations are missing (qt6-translations-l10n)";
    // The dialog is built but never run, so its widgets can be inspected without blocking. The
    // view is its parent, yet the unique_ptr deletes it first, at the end of the test.
    std::unique_ptr<QFileDialog> dialog(MakeExportFileDialog(
        view.get(),
        {"xlsx", {"Excel Workbook (*.xlsx)", "Excel 97-2003 (*.xls)"}, desktop, "Накладная_Закуп_1.xlsx"}));
    QStringList shown;
    // Labels and button texts are gathered into one list, so the checks do not depend on which
    // widget carries which text. An ampersand in the expected strings marks the keyboard shortcut.
    for (const QLabel* l : dialog->findChildren<QLabel*>())
        shown << l->text();
    for (const QPushButton* b : dialog->findChildren<QPushButton*>())
        shown << b->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("&Имя файла:"))) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Отмена"))) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("&Сохранить"))) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Типы файлов:"))) << shown.join(" | ").toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Cancel")));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Сохранить как"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // Qt asks before overwriting only while this option is off; the next test relies on that
    // question.
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(desktop).absolutePath());
    EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("Excel Workbook (*.xlsx)"));
    // The names fileNameEdit and fileTypeCombo belong to Qt's own widget dialog. A native system
    // dialog would have no such children, so finding them also shows that Qt's dialog is in use.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Накладная_Закуп_1.xlsx"));

    // Choosing the older type changes the proposed name and what a bare name gets.
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    // Setting the index from code does not emit the activated signals, which Qt sends only for a
    // user's choice, so both are emitted by hand.
    types->setCurrentIndex(1);
    emit types->activated(1);
    emit types->textActivated(types->itemText(1));
    EXPECT_EQ(name->text(), QStringLiteral("Накладная_Закуп_1.xls"));
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("xls"));
}

// No chooser is installed here, so the button opens the real dialog and whenModal plays the user.
TEST_F(DocExportFormTest, TheRealDialogSavesABareNameWithTheTypeAndAsksBeforeReplacing) {
    InstallQtTranslations();
    const auto typeName = [](QWidget* d, const QString& text) {
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        name->setText(text);
        QTest::keyClick(name, Qt::Key_Return);
    };
    // The name has no extension and no folder, so the result must land in the proposed desktop
    // folder as проба.xlsx.
    whenModal("ExportSaveDialog", [&](QWidget* d) { typeName(d, "проба"); });
    QTest::mouseClick(exportButton(), Qt::LeftButton);
    EXPECT_EQ(XlsxSheet(QDir(desktop).filePath("проба.xlsx")).Name, QStringLiteral("Накладная"));
    EXPECT_EQ(messages(), QStringList({"Экспорт успешно выполнен"}));

    // The same name again: Qt's question, in Russian; "Нет" keeps the dialog open, which is then left.
    QString question;
    whenModal("ExportSaveDialog", [&](QWidget* d) {
        // Queued before the name is typed, because Return opens the question and blocks inside
        // typeName. The queued call then runs in the question's event loop, with the message box
        // as the active modal window.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            question = box->text();
            box->button(QMessageBox::No)->click();
            // Queued again so that Escape is sent after the question has closed, when the save
            // dialog is once more the active modal window.
            QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
        });
        typeName(d, "проба.xlsx");
    });
    dialogs.clear();
    QTest::mouseClick(exportButton(), Qt::LeftButton);
    EXPECT_TRUE(question.contains(QStringLiteral("уже существует"))) << question.toStdString();
    // Leaving the dialog counts as a cancelled export: neither success nor error is reported.
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(DocExportFormTest, ALongExportShowsItsProgressAndCleansUp) {
    const QString program = tmp.file("soffice");
    // A script in place of the real converter. It sleeps long enough for the progress window to
    // appear, then copies the source into the output folder under the .xls name: with --outdir /b
    // and /a/x.xlsx it writes /b/x.xls. Each argument other than --outdir overwrites src, so the
    // source path has to come last.
    tmp.writeFile("soffice", "#!/bin/sh\nsleep 1.5\n"
                             "out=\"\"; src=\"\"\n"
                             "while [ $# -gt 0 ]; do case \"$1\" in --outdir) out=\"$2\"; shift 2;; "
                             "*) src=\"$1\"; shift;; esac; done\n"
                             "cp \"$src\" \"$out/$(basename \"$src\" .xlsx).xls\"\n");
    // Without the execute permission the script could not be started as a program.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    OverrideSpreadsheetConverter(program);
    answerWith(tmp.file("закуп.xls"));

    QStringList seen;
    QTimer watch;
    watch.setInterval(50);
    // The watch can only fire if the export keeps the event loop turning while the converter
    // works, so an empty list would also mean a frozen window.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QProgressDialog* p : view->findChildren<QProgressDialog*>("ExportProgress"))
            if (p->isVisible())
                seen << p->windowTitle() + " / " + p->labelText();
    });
    watch.start();
    QTest::mouseClick(exportButton(), Qt::LeftButton);
    watch.stop();
    ASSERT_FALSE(seen.isEmpty()) << "no progress window while LibreOffice worked";
    EXPECT_EQ(seen.last(), QStringLiteral("Экспорт / Сохранение в формате Excel 97-2003…"));
    EXPECT_EQ(messages(), QStringList({"Экспорт успешно выполнен"}));
    // An object passed to deleteLater stays alive until its deferred delete event is handled.
    // Flushing those events here makes the check for leftover progress windows meaningful.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view->findChildren<QProgressDialog*>().isEmpty());
    EXPECT_TRUE(QFileInfo(tmp.file("закуп.xls")).size() > 0);
    // A null cursor means every wait cursor set during the export was taken back.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DocExportFormTest, AFileThatCannotBeWrittenIsShownAsAnErrorAndTheViewStaysOpen) {
    tmp.writeFile("файл", "x");
    answerWith(tmp.file("файл/закуп.xlsx")); // a file where a folder should be
    QTest::mouseClick(exportButton(), Qt::LeftButton);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().kind, MsgKind::Error);
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("Не удалось")))
        << dialogs.last().text.toStdString();
    EXPECT_TRUE(view->isVisible());
    // No settings file at all: the folder is remembered only after a successful export, so a
    // failed path is not proposed next time.
    EXPECT_FALSE(QFileInfo::exists(GetAppSettingsPath()));
}

} // namespace
