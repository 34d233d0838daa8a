// The paper forms drawn into PDF files and read back with poppler: pages, texts, fonts and word positions.
#include "PdfReadBack.h"
#include "TestSupport.h"
#include "common/AppError.h"
#include "print/DocPrintForms.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace docprint;
using L = TDocLabel;

namespace {

// A4 as Qt's own PDF printer sets it up: 10 points of printable margin all round.
QPageLayout a4(QPageLayout::Orientation o = QPageLayout::Portrait) {
    return QPageLayout(QPageSize(QPageSize::A4), o, QMarginsF(10, 10, 10, 10), QPageLayout::Point);
}

// Pads the number to two digits, so 1 gives Товар-01. The name has no space, which keeps it a
// single word when the PDF is read back, and no name is the beginning of another one up to 99.
QString itemName(int i) {
    return QStringLiteral("Товар-%1").arg(i, 2, 10, QLatin1Char('0'));
}

// A document as its view shows it: the label texts the view loads and `lines` grid rows.
TDocViewContent document(TDocViewKind kind, int lines) {
    // Labels that a kind does not set stay empty: payments and salaries have no date label, and
    // write-offs have no total. The totals are fixed texts unrelated to the rows, so a printed
    // total can only have come from the label.
    TDocViewContent c;
    c.Kind = kind;
    c.DocID = 7;
    auto set = [&](TDocLabel l, const char* text) { c.Labels[size_t(l)] = QString::fromUtf8(text); };
    switch (kind) {
    case TDocViewKind::Purchase:
        set(L::DocNo, "Накладная закупа № ЗК-20250101-001");
        set(L::DocDate, "Дата: 2025-01-01");
        set(L::Supplier, "Поставщик: ООО «Мельница»");
        set(L::Receiver, "Получатель: Кондитерская «Крамбель»");
        set(L::Total, "Итого: 1234,5");
        break;
    case TDocViewKind::Sale:
        set(L::DocNo, "Накладная продажи № ПР-20250312-001");
        set(L::DocDate, "Дата: 2025-03-12");
        set(L::Customer, "Покупатель: Кафе «Ромашка»");
        set(L::PayType, "Оплата: долг");
        set(L::Total, "Итого: 180");
        break;
    case TDocViewKind::Return:
        set(L::DocNo, "Накладная возврата № ВЗ-20250314-001");
        set(L::DocDate, "Дата: 2025-03-14");
        set(L::Customer, "Покупатель: Кафе «Ромашка»");
        set(L::Mode, "Режим: На склад");
        set(L::Total, "Итого: 90");
        break;
    case TDocViewKind::Production:
        set(L::DocNo, "Накладная производства № ПВ-20250310-003");
        set(L::DocDate, "Дата: 2025-03-10");
        set(L::Total, "Итого: 512,4");
        break;
    // The date is part of the number label here, already written day first, and there is no
    // separate date label.
    case TDocViewKind::Salary:
        set(L::DocNo, "Ведомость выплаты зарплаты № ЗП-20250110-002 от 10.01.2025");
        set(L::Employee, "Сотрудник: Петрова Анна");
        set(L::Total, "Итого: 25000");
        break;
    case TDocViewKind::Payment:
        set(L::DocNo, "Документ оплаты № ПЛ-20250315-001");
        set(L::Customer, "Клиент: Кафе «Ромашка»");
        set(L::Total, "Итого: 500");
        break;
    case TDocViewKind::WriteOff:
        set(L::DocNo, "Документ списания № СП-20250305-001");
        set(L::DocDate, "Дата: 2025-03-05");
        set(L::Type, "Тип: Продукты");
        break;
    }
    // Write-off rows have three cells and carry the unit behind the name, while the other kinds
    // have five. The space before the unit makes it a word of its own, so pagesOfItems still finds
    // the bare item name. With zero lines the grid stays empty.
    for (int i = 1; i <= lines; ++i) {
        const QString no = QString::number(i);
        if (kind == TDocViewKind::WriteOff)
            c.Lines.push_back({no, itemName(i) + QStringLiteral(" (кг)"), QStringLiteral("1,5")});
        else
            c.Lines.push_back(
                {no, itemName(i), QStringLiteral("2"), QStringLiteral("90"), QStringLiteral("180")});
    }
    return c;
}

// Fixture for the tests that print to a real PDF. print() writes the file into the temporary
// folder, and the tests then read pages and words back from that path, so they judge the finished
// file and not the drawing calls.
class DocPrintFormsTest : public ::testing::Test {
protected:
    // Skipping in SetUp also keeps the test body from running, so a machine without the PDF
    // reading tools reports these tests as skipped and not as failed.
    void SetUp() override {
        const QString missing = PdfToolsMissing();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
    }
    // Prints into a PDF file and returns its path.
    QString print(const TPrintSource& source, const QPageLayout& layout = a4(), int dpi = 1200) {
        // The counter gives each printout its own file, so a test can print twice and compare the
        // two results.
        const QString path = tmp.file(QStringLiteral("form%1.pdf").arg(++count));
        WriteDocFormPdf(source, path, layout, dpi);
        return path;
    }
    // Converts a view's content the way the application's print source expects it and passes it
    // on, so most tests can start from what a view shows.
    QString print(const TDocViewContent& content, const QPageLayout& layout = a4(), int dpi = 1200) {
        return print(PrintSourceOf(content), layout, dpi);
    }

    TempFolder tmp;
    int count = 0;
};

// Which page each item stands on; -1 when it is missing, -2 when it is printed more than once.
std::vector<int> pagesOfItems(const PdfWords& words, int items) {
    std::vector<int> pages;
    for (int i = 1; i <= items; ++i) {
        int page = -1;
        for (const PdfWord& w : words.Words)
            if (w.Text == itemName(i))
                page = page == -1 ? w.Page : -2;
        pages.push_back(page);
    }
    return pages;
}

} // namespace

TEST(DocPrintTexts, TheNumberAndTheValuesComeFromTheLabelTexts) {
    const struct {
        TDocViewKind kind;
        const char* label;
        const char* number;
        const char* jobTitle;
    } cases[] = {
        {TDocViewKind::Purchase, "Накладная закупа № ЗК-20250101-001", "ЗК-20250101-001",
         "Накладная закупа ЗК-20250101-001"},
        {TDocViewKind::Purchase, "Старая запись закупа № LEGACY-8", "LEGACY-8", "Накладная закупа LEGACY-8"},
        {TDocViewKind::Sale, "Старая запись продажи № LEGACY-12", "LEGACY-12", "Накладная продажи LEGACY-12"},
        {TDocViewKind::Return, "Накладная возврата № ВЗ-20250314-001", "ВЗ-20250314-001",
         "Накладная возврата ВЗ-20250314-001"},
        {TDocViewKind::Production, "Старая запись производства № LEGACY-3", "LEGACY-3",
         "Накладная производства LEGACY-3"},
        {TDocViewKind::Salary, "Ведомость выплаты зарплаты № ЗП-20250110-002 от 10.01.2025",
         "ЗП-20250110-002 от 10.01.2025", "Ведомость зарплаты ЗП-20250110-002 от 10.01.2025"},
        {TDocViewKind::Salary, "Старая выплата зарплаты № LEGACY-5 от 02.02.2024", "LEGACY-5 от 02.02.2024",
         "Ведомость зарплаты LEGACY-5 от 02.02.2024"},
        {TDocViewKind::Payment, "Старый платеж № LEGACY-4", "LEGACY-4", "Документ оплаты LEGACY-4"},
        {TDocViewKind::WriteOff, "Документ списания № LEGACY-WI-5", "LEGACY-WI-5",
         "Документ списания LEGACY-WI-5"},
        // The prefixes are removed as written, letter case included.
        {TDocViewKind::Purchase, "накладная закупа № ЗК-1", "накладная закупа № ЗК-1",
         "Накладная закупа накладная закупа № ЗК-1"},
        // A write-off view whose document is gone shows empty labels.
        {TDocViewKind::WriteOff, "", "", "Документ списания "},
    };
    // Each label goes through both functions. DocNumberOf strips the known beginning for its kind,
    // for current and older records alike, and PrintJobTitle puts the form's own name before the
    // result. A label with an unknown beginning is kept whole, which is why that title contains
    // the name twice.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(DocNumberOf(c.kind, QString::fromUtf8(c.label)), QString::fromUtf8(c.number));
        // Only the kind and the number label are filled in: the title must not depend on rows or
        // other labels.
        TPrintSource s;
        s.Kind = c.kind;
        s.Labels[size_t(L::DocNo)] = QString::fromUtf8(c.label);
        EXPECT_EQ(PrintJobTitle(s), QString::fromUtf8(c.jobTitle));
    }

    // The text is cut at the first colon only, so a colon inside the name survives, and the outer
    // spaces are trimmed.
    EXPECT_EQ(AfterColon(QStringLiteral("Поставщик:  ООО «Мука: и сахар» ")),
              QStringLiteral("ООО «Мука: и сахар»"));
    // Without a colon the whole text is the value, trimmed. With nothing after the colon the value
    // is empty, and the label's caption must not be printed in its place.
    EXPECT_EQ(AfterColon(QStringLiteral("  без двоеточия ")), QStringLiteral("без двоеточия"));
    EXPECT_EQ(AfterColon(QStringLiteral("Получатель: ")), QString());
}

TEST(DocPrintPaging, RowsGoToPagesWithoutLosingAnyAndTheFooterKeepsARow) {
    // perPage is the number of rows that fit on a page without the footer, withFooter the number
    // that fit beside it. For 18 rows with 18 and 14, all rows fit on one page but the footer does
    // not, so one row moves on and keeps it company: 17 and 1. For 25 rows the last page holds 7,
    // which is within 14, so nothing needs to move.
    const struct {
        int rows, perPage, withFooter;
        std::vector<int> pages;
    } cases[] = {
        {0, 24, 24, {0}}, // an empty document still has its page
        {24, 24, 24, {24}},
        {25, 24, 24, {24, 1}},
        {48, 24, 24, {24, 24}},
        {49, 24, 24, {24, 24, 1}},
        {28, 28, 28, {28}},
        {29, 28, 28, {28, 1}},
        {25, 18, 18, {18, 7}}, // fewer rows fit than the form allows
        {25, 18, 14, {18, 7}},
        {18, 18, 14, {17, 1}}, // the footer does not fit below 18 rows
        {16, 18, 14, {15, 1}},
        {14, 18, 14, {14}},
        {3, 24, 0, {3, 0}},            // not even one row fits beside the footer: it gets a page of its own
        {5, 0, 0, {1, 1, 1, 1, 1, 0}}, // at least one row a page
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.perPage << "/" << c.withFooter);
        // Comparing the whole vector covers the number of pages and the rows on each. The counts
        // add up to the number of rows in each case; an entry of 0 is a page that carries no row.
        EXPECT_EQ(PageRowCounts(c.rows, c.perPage, c.withFooter), c.pages);
    }
}

TEST_F(DocPrintFormsTest, WaybillsTakeTwentyFourLinesAPageAndWriteOffsTwentyEight) {
    // The pairs sit on either side of a page's limit: 24 and 25 lines for waybills, 28 and 29 for
    // write-offs. The purchase with 49 lines adds a middle page, which must be full and have
    // neither total nor signatures.
    const struct {
        TDocViewKind kind;
        int lines, pages, firstPageLines;
        const char* title; // the title's words before the page text
        const char* date;
    } cases[] = {
        {TDocViewKind::Purchase, 24, 1, 24, "НАКЛАДНАЯ ЗАКУПА № ЗК-20250101-001", "01.01.2025"},
        {TDocViewKind::Purchase, 25, 2, 24, "НАКЛАДНАЯ ЗАКУПА № ЗК-20250101-001", "01.01.2025"},
        {TDocViewKind::Sale, 24, 1, 24, "НАКЛАДНАЯ ПРОДАЖИ № ПР-20250312-001", "12.03.2025"},
        {TDocViewKind::Sale, 25, 2, 24, "НАКЛАДНАЯ ПРОДАЖИ № ПР-20250312-001", "12.03.2025"},
        {TDocViewKind::Return, 24, 1, 24, "НАКЛАДНАЯ ВОЗВРАТА № ВЗ-20250314-001", "14.03.2025"},
        {TDocViewKind::Return, 25, 2, 24, "НАКЛАДНАЯ ВОЗВРАТА № ВЗ-20250314-001", "14.03.2025"},
        {TDocViewKind::Production, 24, 1, 24, "НАКЛАДНАЯ ПРОИЗВОДСТВА № ПВ-20250310-003", "10.03.2025"},
        {TDocViewKind::Production, 25, 2, 24, "НАКЛАДНАЯ ПРОИЗВОДСТВА № ПВ-20250310-003", "10.03.2025"},
        {TDocViewKind::Purchase, 49, 3, 24, "НАКЛАДНАЯ ЗАКУПА № ЗК-20250101-001", "01.01.2025"},
        {TDocViewKind::WriteOff, 28, 1, 28, "ДОКУМЕНТ СПИСАНИЯ № СП-20250305-001", "05.03.2025"},
        {TDocViewKind::WriteOff, 29, 2, 28, "ДОКУМЕНТ СПИСАНИЯ № СП-20250305-001", "05.03.2025"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << ": " << c.lines << " lines");
        const QString pdf = print(document(c.kind, c.lines));
        // An ASSERT, because the checks below go through the pages by number and would only
        // produce follow-up failures if the count were wrong.
        ASSERT_EQ(PdfPageCount(pdf), c.pages);
        const PdfWords words = PdfWordBoxes(pdf);

        std::vector<int> expected;
        for (int i = 1; i <= c.lines; ++i)
            expected.push_back(i <= c.firstPageLines ? 1 : 2 + (i - c.firstPageLines - 1) / c.firstPageLines);
        EXPECT_EQ(pagesOfItems(words, c.lines), expected);

        const bool waybill = c.kind != TDocViewKind::WriteOff;
        for (int page = 1; page <= c.pages; ++page) {
            SCOPED_TRACE(testing::Message() << "page " << page);
            const QString text = words.pageText(page);
            // The page text stands between the number and the date, and only when there is more
            // than one page. A single page goes straight from the number to the date.
            const QString pageText =
                c.pages > 1 ? QStringLiteral(" стр%1/%2").arg(page).arg(c.pages) : QString();
            // The title is repeated on each page, so a loose sheet can still be matched to its
            // document. The label's date, such as 2025-01-01, is printed day first as 01.01.2025.
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.title) + pageText + QStringLiteral(" от ") +
                                      QString::fromUtf8(c.date)))
                << text.left(200).toStdString();
            if (c.pages == 1)
                EXPECT_FALSE(text.contains(QStringLiteral("стр")));
            // The total and the signatures only below the last page's rows.
            const bool last = page == c.pages;
            // Comparing for equality checks both directions at once: the total must be on the last
            // page of a waybill and must be absent from earlier pages and from write-offs
            // altogether.
            EXPECT_EQ(text.contains(QStringLiteral("Итого:")), waybill && last);
            if (c.kind == TDocViewKind::Purchase) {
                EXPECT_EQ(text.contains(QStringLiteral("Сдал:")), last);
                EXPECT_EQ(text.contains(QStringLiteral("М.П.")), last);
            }
        }
    }
}

TEST_F(DocPrintFormsTest, AnEmptyDocumentPrintsOnePageWithItsTitleAndHead) {
    // The texts expected for each kind: the title, the lines under it, the column titles and what
    // stands below the table. An empty list means that the form has no such part. Payments have no
    // date, so their title ends with the number.
    const struct {
        TDocViewKind kind;
        const char* title;
        QStringList parties;
        QStringList head;
        QStringList footer;
    } cases[] = {
        {TDocViewKind::Purchase,
         "НАКЛАДНАЯ ЗАКУПА № ЗК-20250101-001 от 01.01.2025",
         {"Кому: Кондитерская «Крамбель»", "От кого: ООО «Мельница»"},
         {"№", "Наименование продукта", "Количество", "Цена за 1 ед.", "Сумма"},
         {"Итого:", "1234,5", "М.П.", "Сдал:", "Принял:", "(подпись, расшифровка)"}},
        {TDocViewKind::Sale,
         "НАКЛАДНАЯ ПРОДАЖИ № ПР-20250312-001 от 12.03.2025",
         {"Покупатель: Кафе «Ромашка»", "Оплата: долг"},
         {"Наименование изделия", "Количество", "Цена за 1 ед.", "Сумма"},
         {"Итого:", "180", "Отпустил:", "Получил:", "(подпись, расшифровка)"}},
        {TDocViewKind::Return,
         "НАКЛАДНАЯ ВОЗВРАТА № ВЗ-20250314-001 от 14.03.2025",
         {"Покупатель: Кафе «Ромашка»", "Режим: На склад"},
         {"Изделие", "Количество", "Цена за 1 ед.", "Сумма"},
         {"Итого:", "90", "Сдал:", "Принял:", "(подпись, расшифровка)"}},
        {TDocViewKind::Production,
         "НАКЛАДНАЯ ПРОИЗВОДСТВА № ПВ-20250310-003 от 10.03.2025",
         {},
         {"Изделие", "Количество", "Себестоимость ед.", "Сумма"},
         {"Итого:", "512,4"}},
        {TDocViewKind::WriteOff,
         "ДОКУМЕНТ СПИСАНИЯ № СП-20250305-001 от 05.03.2025",
         {"Тип: Продукты", "Дата: 05.03.2025"},
         {"№", "Наименование", "Количество"},
         {}},
        {TDocViewKind::Payment,
         "ДОКУМЕНТ ОПЛАТЫ № ПЛ-20250315-001",
         {"Клиент: Кафе «Ромашка»"},
         {"№", "Клиент", "Сумма"},
         {"Итого:", "500"}},
        {TDocViewKind::Salary,
         "ВЕДОМОСТЬ ВЫПЛАТЫ ЗАРПЛАТЫ № ЗП-20250110-002 от 10.01.2025",
         {"Сотрудник: Петрова Анна"},
         {"№", "Сотрудник", "Сумма"},
         {"Итого:", "25000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const TDocViewContent empty = document(c.kind, 0);
        // The two rows are the grid's heading and one blank line, which an empty view still shows.
        // The printout must cope with that blank row and not take it for a document line that
        // needs another page.
        ASSERT_EQ(DocViewGridCells(empty).size(), 2u); // the view's one empty row
        const QString pdf = print(empty);
        ASSERT_EQ(PdfPageCount(pdf), 1);
        const QString text = PdfWordBoxes(pdf).pageText(1);
        // All expected parts are joined into one list and looked up in the text of the only page.
        // This shows that they are printed, but not where; the positions have a test of their own.
        for (const QString& part : QStringList{QString::fromUtf8(c.title)} + c.parties + c.head + c.footer)
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
        // The kind without a footer is the write-off, so the word for the total must not appear
        // anywhere on it.
        if (c.footer.isEmpty())
            EXPECT_FALSE(text.contains(QStringLiteral("Итого")));
        EXPECT_FALSE(text.contains(QStringLiteral("стр")));
    }
}

TEST_F(DocPrintFormsTest, CyrillicIsEmbeddedAndReadsBackLetterForLetter) {
    // Starts from a sale without lines and puts in texts chosen for their letters: Ё and Щ in both
    // cases, a dash, quotation marks and decimal commas. A font lacking one of them, or a wrong
    // character map, would change what is read back.
    TDocViewContent c = document(TDocViewKind::Sale, 0);
    c.Labels[size_t(L::Customer)] = QStringLiteral("Покупатель: ИП Щёголев Юрий Эдуардович");
    c.Lines = {{QStringLiteral("1"), QStringLiteral("Съешь же ещё этих мягких"), QStringLiteral("3"),
                QStringLiteral("45,5"), QStringLiteral("136,5")},
               {QStringLiteral("2"), QStringLiteral("французских булок, да выпей чаю"), QStringLiteral("1"),
                QStringLiteral("120"), QStringLiteral("120")},
               {QStringLiteral("3"), QStringLiteral("ЁЖИК В ТУМАНЕ — ПИРОЖНОЕ"), QStringLiteral("1"),
                QStringLiteral("120"), QStringLiteral("120")}};
    const QString pdf = print(c);

    // The pages are joined with a line break, so no searched text can be formed by accident from
    // the end of one page and the start of the next.
    const QString text = PdfPageTexts(pdf).join(QLatin1Char('\n'));
    for (const char* part :
         {"НАКЛАДНАЯ ПРОДАЖИ № ПР-20250312-001 от 12.03.2025", "ИП Щёголев Юрий Эдуардович",
          "Съешь же ещё этих мягких", "французских булок, да выпей чаю", "ЁЖИК В ТУМАНЕ — ПИРОЖНОЕ", "136,5",
          "Наименование изделия", "(подпись, расшифровка)"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << " in " << text.toStdString();

    // Every font is in the file and maps back to Unicode; the one the text uses has the Cyrillic letters.
    const QStringList fonts = PdfFonts(pdf);
    // Without this check an empty font list would skip the loop, and the test would pass without
    // having looked at a font.
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString& font : fonts) {
        SCOPED_TRACE(font.toStdString());
        // The type can consist of several words, so the columns can only be counted from the end
        // of the line. The object ID takes two of them. The size check keeps the index five from
        // the end within the list.
        const QStringList cols = font.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(cols.size(), 7);
        // name type… encoding emb sub uni object ID: emb and uni sit fifth and third from the end.
        EXPECT_EQ(cols[cols.size() - 5], QStringLiteral("yes")); // embedded
        EXPECT_EQ(cols[cols.size() - 3], QStringLiteral("yes")); // ToUnicode map
        // Type 3 fonts describe each glyph as a small drawing. Their absence shows that the
        // letters were written with an ordinary outline font.
        EXPECT_FALSE(font.contains(QStringLiteral("Type 3")));
    }
    // The file's Title field must equal the print job title: the form's name and the number,
    // without the № sign of the label.
    EXPECT_EQ(PdfInfoField(pdf, QStringLiteral("Title")),
              QStringLiteral("Накладная продажи ПР-20250312-001"));
}

// Landscape A4 with 10-point margins is 575 points high, 767 design pixels (1/96 inch). The write-off form's
// rows start at 40 + 42 + 34 + 42 + 40 = 198 and must end above 767 - 40 = 727: 18 rows a page, fewer than
// its 28. The waybill's start at round(0.06 x 767) + 52 + 34 + 44 + 46 = 222: 18 rows a page too, and 14
// beside the total and the signatures. A page count fixed by 28 or 24 lines a page would drop the rest.
TEST_F(DocPrintFormsTest, OnLandscapeA4EveryLineIsPrintedAboveTheBottomEdge) {
    // Each list gives the rows expected on each page. The write-off with 60 lines fills three
    // pages with 18 and leaves 6. The purchase with 18 lines would fit on one page without its
    // footer, but only 14 rows fit beside it, so one row moves to a second page.
    const struct {
        TDocViewKind kind;
        int lines;
        std::vector<int> perPage;
    } cases[] = {
        {TDocViewKind::WriteOff, 25, {18, 7}}, {TDocViewKind::WriteOff, 60, {18, 18, 18, 6}},
        {TDocViewKind::Purchase, 25, {18, 7}}, {TDocViewKind::Purchase, 18, {17, 1}},
        {TDocViewKind::Sale, 24, {18, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << ": " << c.lines << " lines");
        const QString pdf = print(document(c.kind, c.lines), a4(QPageLayout::Landscape));
        const PdfWords words = PdfWordBoxes(pdf);
        // Must hold before the loops below, which use the page numbers of the words as indexes
        // into the page boxes.
        ASSERT_EQ(words.Pages.size(), c.perPage.size());

        // Spells the row counts out as one page number for each line: {18, 7} becomes eighteen
        // times 1 and then seven times 2, the form that pagesOfItems returns.
        std::vector<int> expected;
        for (size_t page = 0; page < c.perPage.size(); ++page)
            expected.insert(expected.end(), size_t(c.perPage[page]), int(page) + 1);
        EXPECT_EQ(pagesOfItems(words, c.lines), expected);

        const int pages = int(c.perPage.size());
        for (const PdfWord& w : words.Words) {
            // Words count their pages from 1, while the page boxes are stored from 0.
            const PdfPageBox& box = words.Pages[size_t(w.Page - 1)];
            // Positions are measured in points from the top left corner, so the largest Y is the
            // lowest edge of a word. Each word has to end inside the 10-point margin that a
            // printer cannot reach.
            EXPECT_LT(w.YMax, box.Height - 10) << w.Text.toStdString() << " on page " << w.Page;
            EXPECT_LT(w.XMax, box.Width - 10) << w.Text.toStdString() << " on page " << w.Page;
        }
        for (int page = 1; page <= pages; ++page)
            EXPECT_TRUE(words.pageText(page).contains(QStringLiteral("стр%1/%2").arg(page).arg(pages)));
    }
}

TEST_F(DocPrintFormsTest, TheLayoutKeepsItsProportionsAtAnyResolution) {
    // One waybill, the write-off and one statement, so that each of the different page designs is
    // measured.
    for (TDocViewKind kind : {TDocViewKind::Purchase, TDocViewKind::WriteOff, TDocViewKind::Payment}) {
        SCOPED_TRACE(int(kind));
        // The generated rows have five cells, which does not suit a payment with its three
        // columns. A payment therefore starts without lines and gets a row of its own below.
        const TDocViewContent doc = document(kind, kind == TDocViewKind::Payment ? 0 : 3);
        TDocViewContent withRow = doc;
        if (kind == TDocViewKind::Payment)
            withRow.Lines = {{QStringLiteral("1"), QStringLiteral("Кафе"), QStringLiteral("500")}};
        // The same document is printed at 1200 and at 300 dots per inch. Positions are compared in
        // points, which do not depend on the resolution, so a size left in device pixels would
        // show up as a shift by a factor of four.
        const PdfWords fine = PdfWordBoxes(print(withRow, a4(), 1200));
        const PdfWords coarse = PdfWordBoxes(print(withRow, a4(), 300));
        // The loop compares words pairwise by index, so both files must have the same number of
        // them. The following check makes sure that there is enough text on the page for the
        // comparison to mean something.
        ASSERT_EQ(fine.Words.size(), coarse.Words.size());
        ASSERT_GT(fine.Words.size(), 10u);
        for (size_t i = 0; i < fine.Words.size(); ++i) {
            const PdfWord &a = fine.Words[i], &b = coarse.Words[i];
            SCOPED_TRACE(a.Text.toStdString());
            EXPECT_EQ(a.Text, b.Text);
            // One point is 1/72 inch, about four device pixels at 300 dots per inch, so the
            // tolerance covers rounding to whole pixels but not a displaced column or row.
            EXPECT_NEAR(a.XMin, b.XMin, 1.0);
            EXPECT_NEAR(a.YMin, b.YMin, 1.0);
            EXPECT_NEAR(a.XMax, b.XMax, 2.0); // glyph advances round to whole device pixels
        }
    }
}

// Where the words stand: the title centred, the number in its column, prices and sums against the right
// side of theirs, the total at the right edge below the rows.
TEST_F(DocPrintFormsTest, ThePurchaseWaybillPutsEachTextInItsPlace) {
    const PdfWords w = PdfWordBoxes(print(document(TDocViewKind::Purchase, 2)));
    const PdfPageBox page = w.Pages.at(0);
    // Printable area: 10 points in; the margins are 7 % of its width and 6 % of its height. Columns: a share
    // of the content width but at least so many pixels (3/4 point each): № 6 % or 42, quantity 13 % or 90,
    // price 15 % or 110, sum 13 % or 110.
    const double pw = page.Width - 20, ph = page.Height - 20;
    const double x0 = 10 + 0.07 * pw, xr = 10 + pw - 0.07 * pw, top = 10 + 0.06 * ph;
    const double cw = xr - x0;
    // The number column is laid out from the left edge; sum, price and quantity are laid out one
    // after another from the right edge. The name column gets whatever is left between x1 and x2.
    const double x1 = x0 + std::max(0.06 * cw, 42 * 0.75), x4 = xr - std::max(0.13 * cw, 110 * 0.75);
    const double x3 = x4 - std::max(0.15 * cw, 110 * 0.75), x2 = x3 - std::max(0.13 * cw, 90 * 0.75);

    const PdfWord* first = w.find(QStringLiteral("НАКЛАДНАЯ"));
    const PdfWord* last = w.find(QStringLiteral("01.01.2025"));
    ASSERT_TRUE(first && last);
    // The middle between the start of the first word and the end of the last one is the middle of
    // the whole title, however wide the font makes it.
    EXPECT_NEAR((first->XMin + last->XMax) / 2, (x0 + xr) / 2, 1.5); // centred
    EXPECT_GT(first->YMin, top);
    EXPECT_LT(last->YMax, top + 36 * 0.75); // inside the title's 36 pixels

    const PdfWord* name = w.find(itemName(2));
    ASSERT_TRUE(name);
    EXPECT_NEAR(name->XMin, x1 + 6 * 0.75, 1.0); // left in the name column, 6 pixels in
    // Row 2: 28 pixels below row 1.
    const PdfWord* name1 = w.find(itemName(1));
    ASSERT_TRUE(name1);
    // 28 pixels are 21 points. The distance between two rows is compared, not an absolute height,
    // so the check does not depend on the parts above the table.
    EXPECT_NEAR(name->YMin - name1->YMin, 28 * 0.75, 0.5);

    // Number and quantity both read "2" in this row, so searching by text could not tell them
    // apart. The other words at the height of the name are collected instead and told apart by
    // their order from left to right.
    std::vector<const PdfWord*> row;
    for (const PdfWord& word : w.Words)
        if (std::abs(word.YMin - name->YMin) < 2 && &word != name)
            row.push_back(&word);
    std::sort(row.begin(), row.end(), [](const PdfWord* a, const PdfWord* b) { return a->XMin < b->XMin; });
    ASSERT_EQ(row.size(), 4u);                                          // number, quantity, price, sum
    EXPECT_NEAR((row[0]->XMin + row[0]->XMax) / 2, (x0 + x1) / 2, 1.0); // "2" centred in №
    EXPECT_NEAR((row[1]->XMin + row[1]->XMax) / 2, (x2 + x3) / 2, 1.0); // quantity centred
    EXPECT_NEAR(row[2]->XMax, x4 - 6 * 0.75, 1.0);                      // price to the right
    EXPECT_NEAR(row[3]->XMax, xr - 6 * 0.75, 1.0);                      // sum to the right

    // The total comes from the label and differs from the row sums of 180, so this text occurs
    // only in the footer.
    const PdfWord* total = w.find(QStringLiteral("1234,5"));
    ASSERT_TRUE(total);
    EXPECT_NEAR(total->XMax, xr - 4 * 0.75, 1.0);
    // At least 18 pixels, 13.5 points, must lie between the last row's text and the total, so the
    // footer cannot run into the table.
    EXPECT_GT(total->YMin, name->YMax + 18 * 0.75);
}

TEST_F(DocPrintFormsTest, ALongNameIsFittedIntoItsColumnAndNeverCoversTheQuantity) {
    TDocViewContent c = document(TDocViewKind::Purchase, 1);
    // The name is far wider than its column. The quantity is set to 777, a text found nowhere else
    // on the page, so its left edge can serve as the limit for the name.
    c.Lines[0][1] = QStringLiteral("Мука пшеничная высшего сорта хлебопекарная, мешок пятьдесят килограммов, "
                                   "поставка по договору номер сорок два от первого января");
    c.Lines[0][2] = QStringLiteral("777");
    const PdfWords w = PdfWordBoxes(print(c));
    const PdfWord* qty = w.find(QStringLiteral("777"));
    const PdfWord* start = w.find(QStringLiteral("Мука"));
    ASSERT_TRUE(qty && start);
    double nameEnd = 0;
    QStringList shown;
    // Takes the words on the name's line that begin at or after its first word and end before the
    // quantity. The heights may differ by up to 3 points. A word running over the quantity is not
    // collected; the ellipsis check below then has to show that the name really ended in front of
    // it.
    for (const PdfWord& word : w.Words)
        if (std::abs(word.YMin - start->YMin) < 3 && word.XMin >= start->XMin && word.XMax < qty->XMin + 1) {
            nameEnd = std::max(nameEnd, word.XMax);
            shown << word.Text;
        }
    EXPECT_LT(nameEnd, qty->XMin - 2);
    EXPECT_TRUE(shown.join(QLatin1Char(' ')).startsWith(QStringLiteral("Мука пшеничная высшего сорта")));
    // The shortened name must end with the single ellipsis character, so a reader can see that
    // text was left out; the beginning of the name stays readable.
    EXPECT_TRUE(shown.last().endsWith(QStringLiteral("…"))) << shown.join(QLatin1Char(' ')).toStdString();
}

TEST_F(DocPrintFormsTest, StatementsPrintTheFirstGridRowAndTheTotal) {
    TDocViewContent pay = document(TDocViewKind::Payment, 0);
    pay.Lines = {{QStringLiteral("1"), QStringLiteral("Кафе «Ромашка»"), QStringLiteral("500")}};
    // The row says 25000,5 while the label says 25000. Both must appear as they are, which shows
    // that the row's amount comes from the grid and the total from the label, with nothing
    // recalculated or rounded.
    TDocViewContent salary = document(TDocViewKind::Salary, 0);
    salary.Lines = {{QStringLiteral("1"), QStringLiteral("Петрова Анна"), QStringLiteral("25000,5")}};
    const struct {
        TDocViewContent doc;
        QStringList lines; // top to bottom, each line's words left to right
    } cases[] = {
        {pay,
         {"ДОКУМЕНТ ОПЛАТЫ № ПЛ-20250315-001", "Клиент: Кафе «Ромашка»", "№ Клиент Сумма",
          "1 Кафе «Ромашка» 500", "Итого: 500"}},
        {salary,
         {"ВЕДОМОСТЬ ВЫПЛАТЫ ЗАРПЛАТЫ № ЗП-20250110-002 от 10.01.2025", "Сотрудник: Петрова Анна",
          "№ Сотрудник Сумма", "1 Петрова Анна 25000,5", "Итого: 25000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.front().toStdString());
        const QString pdf = print(c.doc);
        EXPECT_EQ(PdfPageCount(pdf), 1);
        // Words grouped into lines by where they stand, lines from the top, words from the left.
        std::vector<PdfWord> words = PdfWordBoxes(pdf).Words;
        // Sorting by the upper edge first makes the words of one line neighbours. Their
        // left-to-right order is still arbitrary at this point and is put right for each line
        // below.
        std::sort(words.begin(), words.end(),
                  [](const PdfWord& a, const PdfWord& b) { return a.YMin < b.YMin; });
        std::vector<std::vector<PdfWord>> rows;
        for (const PdfWord& w : words) {
            // A new line starts when a word is more than 3 points below the first word of the
            // current one. Measuring from the first word and not from the previous one keeps small
            // differences from adding up and merging two lines.
            if (rows.empty() || w.YMin - rows.back().front().YMin > 3)
                rows.emplace_back();
            rows.back().push_back(w);
        }
        QStringList lines;
        for (std::vector<PdfWord>& row : rows) {
            std::sort(row.begin(), row.end(),
                      [](const PdfWord& a, const PdfWord& b) { return a.XMin < b.XMin; });
            QStringList texts;
            for (const PdfWord& w : row)
                texts << w.Text;
            lines << texts.join(QLatin1Char(' '));
        }
        // The whole page is compared, so text that is absent, repeated, in the wrong order or not
        // expected at all makes the check fail.
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(DocPrintFormsTest, AFileThatCannotBeWrittenIsAnErrorAndLeavesNothing) {
    // The folder in this path does not exist, so the file cannot be created on any platform,
    // whatever rights the test runs with.
    const QString path = tmp.file(QStringLiteral("нет такой папки/форма.pdf"));
    try {
        WriteDocFormPdf(PrintSourceOf(document(TDocViewKind::Sale, 2)), path, a4());
        // Reached only if writing reported no error. FAIL records the failure and returns from the
        // test, so it is not caught by the handler below.
        FAIL() << "no error";
    } catch (const AppError& e) {
        // Only the beginning of the message is compared, since what follows the colon describes
        // the particular failure and may vary between systems.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не удалось записать файл PDF: "))) << e.what();
    }
    EXPECT_FALSE(QFile::exists(path));
}
