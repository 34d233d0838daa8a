// "Печать" of a document view: the print dialog, then the form on the printer the user chose; here Qt's own
// PDF printer, read back with poppler.
#include "PdfReadBack.h"
#include "TestSupport.h"
#include "access/uAuth.h"
#include "common/Clock.h"
#include "common/Format.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "documents/SalePosting.h"
#include "history/uDocViewForm.h"
#include "ui/DocumentPrinting.h"

#include <QApplication>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

const TAuthUser kAdmin{1, "admin", "Хозяйка", "admin", "Администратор", false};

// The tests that call printTo put a callback in place of the print dialog, so nothing waits for a
// user; the last test leaves the callback out and gets the real dialog.
class DocViewPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tool check comes first because a skip leaves SetUp at once. TearDown still runs
        // after a skip, with dm null, and resetting a null pointer does nothing.
        const QString missing = PdfToolsMissing();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        Fmt::setDecimalSeparator(QLatin1Char(','));
        Clock::setFixed(QDateTime(QDate(2025, 3, 14), QTime(10, 0)));
        ClearCurrentUser();
        SetCurrentUser(kAdmin, {"*"});
        dm = std::make_unique<TDataModule1>();
        dm->DataModuleCreate();
        dm->FDConnection1.exec(
            "insert into Products(ID, Name, SalePrice, Stock) values (1, 'Эклер', 90, 40), "
            "(2, 'Торт «Прага»', 1200, 3);"
            "insert into Customers(ID, Name, Balance) values (1, 'Кафе «Ромашка»', 0);");
        // The rows were inserted with plain SQL, past these queries, so both are reread before a
        // posting or a view relies on them.
        dm->qryProducts.refresh();
        dm->qryCustomers.refresh();
    }
    void TearDown() override {
        // The installed callback captures this fixture and is kept outside it, so it has to be
        // taken out before the fixture is gone. It also gives the next test a start without a
        // callback.
        SetPrintDialogRunner({});
        dm.reset();
        ClearCurrentUser();
        Clock::setFixed(QDateTime());
    }

    // A sale on credit of two eclairs and a cake, posted as the sale window posts it.
    qint64 postCreditSale() {
        TSaleDocument doc;
        // Two days before the fixed clock. The expected number ПР-20250312-001 therefore shows
        // that the date in it comes from the document and not from today.
        doc.DocDate = QDate(2025, 3, 12);
        doc.CustomerChosen = true;
        doc.CustomerID = 1;
        doc.CustomerName = "Кафе «Ромашка»";
        // The IDs match the products inserted in SetUp. The total is 2 × 90 + 1 × 1200 = 1380, the
        // sum looked for on the printed page.
        doc.Rows = {{"Эклер", 1, "2", "90", ""}, {"Торт «Прага»", 2, "1", "1200", ""}};
        // SaveSale asks its question during the call, so the answer must be queued beforehand.
        dialogs.answer(MsgAnswer::No); // not paid: on credit
        const auto saved = SaveSale(*dm, doc, LoadSaleProducts(dm->FDConnection1));
        // Forgets the payment question, so a later dialogs.count() covers only what printing
        // itself shows.
        dialogs.clear();
        return saved->Posted.DocID;
    }

    // The dialog step answered by the test: print into this PDF file, or cancel.
    void printTo(const QString& path, bool accept = true) {
        // The callback runs long after printTo has returned, so path and accept are captured by
        // value.
        SetPrintDialogRunner([this, path, accept](QPrinter& printer, QWidget* parent) {
            // The proposed settings are copied before the lines below overwrite format and file
            // name; read later, they would only show the test's own values.
            offered.docName = printer.docName();
            offered.format = printer.outputFormat();
            offered.file = printer.outputFileName();
            offered.parent = parent;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return accept;
        });
    }

    // What the program put before the user at the latest printing; the defaults stand if the
    // callback did not run.
    struct {
        QString docName;
        QPrinter::OutputFormat format = QPrinter::NativeFormat;
        QString file;
        QWidget* parent = nullptr;
    } offered;
    TempFolder tmp;
    // Declared after tmp because its initializer needs the folder's path. PUBLIC points there
    // while the fixture lives, so a default file location taken from it stays out of the real
    // public folder.
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    ScriptedResponder dialogs;
    std::unique_ptr<TDataModule1> dm;
};

} // namespace

TEST_F(DocViewPrintTest, ThePrintButtonPrintsWhatTheViewShows) {
    TFmSaleDocView view;
    view.LoadDocument(postCreditSale());
    const QString pdf = tmp.file(QStringLiteral("продажа.pdf"));
    printTo(pdf);
    // The form is read back from the labels as they stand, not from the database.
    view.Label(TDocLabel::Customer)->setText(QStringLiteral("Покупатель: Кафе «Ромашка», зал 2"));

    view.show();
    // Clicks the actual button and so covers its connection to the handler; the other tests call
    // btnPrintClick directly.
    QTest::mouseClick(view.findChild<QPushButton*>("FBtnPrint"), Qt::LeftButton);

    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(offered.docName, QStringLiteral("Накладная продажи ПР-20250312-001"));
    EXPECT_EQ(offered.parent, &view);
    // Stops here if no file came out, as the checks below have to read it.
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_EQ(PdfPageCount(pdf), 1);
    EXPECT_EQ(PdfInfoField(pdf, QStringLiteral("Title")),
              QStringLiteral("Накладная продажи ПР-20250312-001"));
    const QString text = PdfWordBoxes(pdf).pageText(1);
    // The caption "Покупатель:" and its value are searched for apart, so the test does not depend
    // on how they follow each other in the extracted text. "долг" comes from the No given in
    // postCreditSale.
    for (const char* part :
         {"НАКЛАДНАЯ ПРОДАЖИ № ПР-20250312-001 от 12.03.2025", "Покупатель:", "Кафе «Ромашка», зал 2",
          "Оплата:", "долг", "Эклер", "Торт «Прага»", "1200", "1380", "Отпустил:", "Получил:"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << " in " << text.toStdString();
}

TEST_F(DocViewPrintTest, CancellingTheDialogPrintsNothingAndSaysNothing) {
    TFmSaleDocView view;
    view.LoadDocument(postCreditSale());
    const QString pdf = tmp.file(QStringLiteral("отмена.pdf"));
    // Even when refusing, the callback sets the PDF path, so a print that ignored the refusal
    // would leave a file there and be noticed.
    printTo(pdf, false);
    view.btnPrintClick();
    EXPECT_EQ(offered.docName, QStringLiteral("Накладная продажи ПР-20250312-001"));
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(DocViewPrintTest, AFileThatCannotBeWrittenIsReportedAndTheViewStaysUsable) {
    TFmSaleDocView view;
    view.LoadDocument(postCreditSale());
    // The subfolder in this path is not created, so the printer cannot open the file.
    const QString pdf = tmp.file(QStringLiteral("нет папки/продажа.pdf"));
    printTo(pdf);
    view.btnPrintClick();
    // An assertion rather than an expectation, because last() below needs a recorded message.
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().kind, MsgKind::Error);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Не удалось записать файл PDF: ") + pdf);
    EXPECT_FALSE(QFileInfo::exists(pdf));

    // The next try into a good file prints.
    dialogs.clear();
    const QString good = tmp.file(QStringLiteral("продажа.pdf"));
    // Replaces the callback, which still carried the unusable path.
    printTo(good);
    view.btnPrintClick();
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(PdfPageCount(good), 1);
}

// Without any printer the dialog opens on Qt's PDF printer; the file is named after the document and lies
// in a folder that exists.
TEST_F(DocViewPrintTest, WithoutAPrinterTheDialogOffersAPdfFileNamedAfterTheDocument) {
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "a printer is installed here, so the dialog opens on it";
    TFmSaleDocView view;
    view.LoadDocument(postCreditSale());
    // Refuses the print, since only the recorded proposal matters here; x.pdf is set after the
    // proposal has been copied.
    printTo(tmp.file(QStringLiteral("x.pdf")), false);
    view.btnPrintClick();
    EXPECT_EQ(offered.format, QPrinter::PdfFormat);
    const QFileInfo file(offered.file);
    EXPECT_EQ(file.fileName(), QStringLiteral("Накладная продажи ПР-20250312-001.pdf"));
    EXPECT_TRUE(file.absoluteDir().exists()) << offered.file.toStdString();
}

// The real dialog comes up over the view, titled in Russian; cancelling it prints nothing.
TEST_F(DocViewPrintTest, TheRealPrintDialogOpensOverTheViewAndCancelPrintsNothing) {
    TFmSaleDocView view;
    view.LoadDocument(postCreditSale());
    view.show();
    QString title;
    QWidget* parent = nullptr;
    // btnPrintClick blocks while the modal dialog runs its own event loop, so the code that
    // answers it is queued before the call and fires inside that loop. The dialog may not be up at
    // the first turn, hence the poll each 10 ms.
    QTimer::singleShot(0, [&] {
        auto* timer = new QTimer;
        timer->setInterval(10);
        // timer is captured by value because it is a local of the outer lambda, which has returned
        // by the first tick. The test's own variables outlive the call and go by reference.
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            // The cast also gives null when no modal window is active yet; the next tick tries
            // again.
            if (!dialog || !dialog->isVisible())
                return;
            timer->stop();
            // Deleted later, not at once, because this code is running from the timer's own
            // signal.
            timer->deleteLater();
            title = dialog->windowTitle();
            parent = dialog->parentWidget();
            // Ends the dialog's loop and lets btnPrintClick return. Title and parent are read
            // first, while the dialog surely exists.
            dialog->reject();
        });
        timer->start();
    });
    view.btnPrintClick();
    EXPECT_EQ(title, QStringLiteral("Печать"));
    EXPECT_EQ(parent, &view);
    EXPECT_EQ(dialogs.count(), 0);
}
