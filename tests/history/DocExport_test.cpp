/*
 * Follows a document from its content to the exported file and checks names, CSV bytes, workbook
 * cells, page breaks, conversion to .xls, folder choice and the complete export run. Content comes
 * either from inserted database rows read back by the loaders or from content() and linesOf(),
 * which fill labels and lines by hand. The writers save it into a temporary folder, and the checks
 * read that file back as raw bytes or through XlsxSheet. The decimal separator, the environment
 * and the converter override are process-wide settings, so they have to be in place before a
 * writer or a folder lookup runs. The conversion tests replace LibreOffice with a small shell
 * script, except for one that uses the installed program and skips itself when there is none.
 */
#include "DocumentDbFixture.h"
#include "XlsxReader.h"
#include "config/IniFile.h"
#include "config/uAppConfig.h"
#include "history/DocExport.h"
#include "platform/Environment.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using L = TDocLabel;
using platform::FakeEnvironment;
using platform::PathFlavour;
using platform::ScopedEnvironment;

// ---- Documents as the views show them ----

class DocExportDbTest : public DocumentDbTest {
protected:
    // The base set-up runs first, because the inserts go through the connection that the base
    // fixture supplies.
    void SetUp() override {
        DocumentDbTest::SetUp();
        // Reference rows for the documents below. The old-style purchase, salary, payment and
        // write-off rows carry just an ID pointing here, with no name of their own, so these rows
        // must exist before such a document is loaded.
        conn().exec(
            "insert into Ingredients(ID, Name, BaseUnit) values (1, 'Мука', 'кг'), (2, 'Ванилин', 'гр');"
            "insert into Employees(ID, FullName) values (1, 'Орлов Игорь');"
            "insert into Customers(ID, Name) values (1, 'Кафе');");
    }
};

const char* kPurchaseSql =
    "insert into PurchaseDocs(ID, DocNo, DocDate, SupplierName, ReceiverName, TotalAmount) values "
    "(7, 'ЗК-20250101-001', '2025-01-01', 'ООО «Мельница»', 'Кондитерский цех', 1234.567);"
    "insert into PurchaseDocItems(PurchaseDocID, LineNo, IngredientID, IngredientNameSnapshot, UnitSnapshot, "
    "Qty, "
    "PricePerUnit, LineTotal) values (7, 1, 1, 'Мука', 'кг', 2.125, 48.5, 103.0625), "
    "(7, 2, 2, 'Ванилин', 'гр', 50, 0.085, 4.25)";

// A name is the kind's prefix plus the document number, with hyphens turned into underscores and
// blanks dropped. The number ЗП-20250110-002 от 10.01.2025 gives ЗП_20250110_002от10.01.2025: the
// dots survive, so the extension is whatever follows the last one.
TEST_F(DocExportDbTest, DefaultFileNamesCarryTheNumberWithUnderscoresAndNoBlanks) {
    conn().exec(kPurchaseSql);
    conn().exec("insert into Purchases(ID, IngredientID, Dt, Volume, Cost, PricePerUnit) values "
                "(8, 1, '2019-05-02', 3, 150, 50);"
                "insert into SalaryDocs(ID, DocNo, DocDate, EmployeeID, EmployeeNameSnapshot, Amount) values "
                "(2, 'ЗП-20250110-002', '2025-01-10', 1, 'Орлов Игорь', 25000.5);"
                "insert into Salaries(ID, EmployeeID, Dt, Amount) values (3, 1, '2019-02-05', 12000);"
                "insert into CustomerPayments(ID, CustomerID, Dt, Amount) values (4, 1, '2019-03-01', 75);"
                "insert into WriteOffs(ID, IngredientID, Dt, QtyBase) values (5, 2, '2019-04-04', 7)");
    // The contents are loaded while this array is being initialised, so the inserts above have to
    // come first. Numbered documents bring their stored number. Old-style rows have none and get
    // one made from the row ID, such as LEGACY_8 for purchase 8, or LEGACY_WI_5 for a write-off.
    const struct {
        TDocViewContent content;
        const char* extension;
        const char* expected;
    } cases[] = {
        {LoadDocViewDocument(conn(), TDocViewKind::Purchase, 7), "xlsx",
         "Накладная_Закуп_ЗК_20250101_001.xlsx"},
        {LoadDocViewLegacy(conn(), TDocViewKind::Purchase, 8), "xlsx", "Накладная_Закуп_LEGACY_8.xlsx"},
        {LoadDocViewDocument(conn(), TDocViewKind::Salary, 2), "xlsx",
         "Ведомость_Зарплата_ЗП_20250110_002от10.01.2025.xlsx"},
        {LoadDocViewLegacy(conn(), TDocViewKind::Salary, 3), "csv",
         "Ведомость_Зарплата_LEGACY_3от05.02.2019.csv"},
        {LoadDocViewLegacy(conn(), TDocViewKind::Payment, 4), "csv", "Платеж_Клиент_LEGACY_4.csv"},
        {LoadDocViewLegacy(conn(), TDocViewKind::WriteOff, 5), "xlsx", "Документ_Списания_LEGACY_WI_5.xlsx"},
        // a missing write-off opens empty: the prefix and "_" stay
        {LoadDocViewDocument(conn(), TDocViewKind::WriteOff, 99), "xlsx", "Документ_Списания_.xlsx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocExportFileName(c.content.Kind, DocExportNumber(c.content), c.extension),
                  QString::fromUtf8(c.expected));
    // What no file name may hold does not turn the proposal into a folder path.
    EXPECT_EQ(DocExportFileName(TDocViewKind::Production, "ПВ-1 от 2025/01:10", "xlsx"),
              QStringLiteral("Накладная_Производство_ПВ_1от2025_01_10.xlsx"));
}

// Compares the complete byte sequence, so a change in encoding, line ends, column order or
// rounding shows up here even when the text would look the same on screen.
TEST_F(DocExportDbTest, APurchaseCsvIsExactlyTheTitleHeaderEmptyLineColumnsAndLines) {
    conn().exec(kPurchaseSql);
    // The three leading bytes are the UTF-8 byte order mark. They are joined on as bytes because
    // the rest is text that toUtf8() still has to encode. Fields are parted by semicolons, since
    // the comma is already the decimal mark in 1234,57, and the last line ends in CR LF like the
    // others.
    const QByteArray expected = QByteArray("\xEF\xBB\xBF") +
                                QStringLiteral("Накладная закупа № ЗК-20250101-001\r\n"
                                               "Дата;2025-01-01\r\n"
                                               "Поставщик;ООО «Мельница»\r\n"
                                               "Получатель;Кондитерский цех\r\n"
                                               "Итого;1234,57\r\n"
                                               "\r\n"
                                               "№;Наименование продукта;Количество;Цена за 1 ед.;Сумма\r\n"
                                               "1;Мука (кг);2,13;48,5;103,06\r\n"
                                               "2;Ванилин (гр);50;0,09;4,25\r\n")
                                    .toUtf8();
    // The same content is checked twice: as bytes in memory and as the file on disk. A difference
    // between the two would point at the writing step, for instance at line ends translated on the
    // way out.
    const TDocViewContent doc = LoadDocViewDocument(conn(), TDocViewKind::Purchase, 7);
    EXPECT_EQ(DocCsvBytes(doc), expected);
    // The path has a blank and Cyrillic letters in both the folder and the file name, so path
    // handling is exercised along with the bytes.
    const QString file = tmp.file("Новая папка/закуп.csv");
    WriteDocCsv(doc, file);
    EXPECT_EQ(readAll(file), expected);
}

// ---- Contents built directly: what the label texts and the cells are ----

TDocViewContent content(TDocViewKind kind, std::vector<std::pair<TDocLabel, QString>> labels,
                        std::vector<QStringList> lines) {
    // Labels that a caller leaves out keep their default value, which lets a test show what an
    // export does with an absent caption. The document ID is a fixed 1, as these contents have no
    // database row behind them.
    TDocViewContent c;
    c.Kind = kind;
    c.DocID = 1;
    // The label enum serves directly as the index into Labels. Were a label listed twice, the
    // later text would win.
    for (auto& [l, text] : labels)
        c.Labels[size_t(l)] = text;
    c.Lines = std::move(lines);
    return c;
}

// A document of n lines named "Изделие 1" …, quantity i, price 10, sum 10 i.
TDocViewContent linesOf(TDocViewKind kind, int n) {
    // The number label starts with the kind's own CSV title, so the export can separate title and
    // number as it does for a loaded document. The later tests rely on this: the number
    // Д-20250314-001 turns up in file names as Д_20250314_001.
    const QString title = DocExportKindInfo(kind).CsvTitle;
    std::vector<QStringList> lines;
    for (int i = 1; i <= n; ++i) {
        const QString no = QString::number(i);
        if (kind == TDocViewKind::WriteOff)
            lines.push_back({no, QStringLiteral("Изделие ") + no, no});
        else
            lines.push_back({no, QStringLiteral("Изделие ") + no, no, "10", QString::number(10 * i)});
    }
    // The labels are filled whatever the kind is, and each export picks the ones it prints. The
    // total is a fixed 999,5 and not the sum of the lines, so it must be taken from the label and
    // not added up.
    return content(kind,
                   {{L::DocNo, title + "Д-20250314-001"},
                    {L::DocDate, "Дата: 2025-03-14"},
                    {L::Supplier, "Поставщик: ООО «Мельница»"},
                    {L::Receiver, "Получатель: Цех"},
                    {L::Customer, "Покупатель: Кафе"},
                    {L::PayType, "Оплата: наличные"},
                    {L::Mode, "Режим: На склад"},
                    {L::Type, "Тип: Изделия"},
                    {L::Total, "Итого: 999,5"}},
                   std::move(lines));
}

// Labels hold a caption and a value in one text, and the export keeps the value after its own
// caption. The cases cover what is easy to lose: an empty value still leaves its line with a bare
// semicolon, and a second colon inside a customer's name stays in the value.
TEST(DocExportCsv, EveryKindWritesItsHeaderCaptionsWithTheLabelValues) {
    // The title is the export's own, followed by the number, so Старая запись продажи № LEGACY-12
    // comes out as Накладная продажи № LEGACY-12. Production is given a date but prints none. The
    // write-off drops the line whose name is blank and does not renumber the rest, so numbers 1
    // and 3 remain.
    const struct {
        TDocViewContent doc;
        QStringList expected;
    } cases[] = {
        {content(TDocViewKind::Sale,
                 {{L::DocNo, "Старая запись продажи № LEGACY-12"},
                  {L::DocDate, "Дата: 2019-06-01"},
                  {L::Customer, "Покупатель: "},
                  {L::PayType, "Оплата: наличные"},
                  {L::Total, "Итого: 225"}},
                 {{"1", "Эклер", "2,5", "90", "225"}}),
         {"Накладная продажи № LEGACY-12", "Дата;2019-06-01", "Покупатель;", "Оплата;наличные", "Итого;225",
          "", "№;Наименование изделия;Количество;Цена за 1 ед.;Сумма", "1;Эклер;2,5;90;225"}},
        {content(TDocViewKind::Return,
                 {{L::DocNo, "Накладная возврата № ВЗ-20250314-001"},
                  {L::DocDate, "Дата: 2025-03-14"},
                  {L::Customer, "Покупатель: Кафе: «Ромашка»"},
                  {L::Mode, "Режим: Списание"},
                  {L::Total, "Итого: 90"}},
                 {{"1", "Эклер", "1", "90", "90"}}),
         {"Накладная возврата № ВЗ-20250314-001", "Дата;2025-03-14", "Покупатель;Кафе: «Ромашка»",
          "Режим;Списание", "Итого;90", "", "№;Изделие;Количество;Цена за 1 ед.;Сумма", "1;Эклер;1;90;90"}},
        {content(TDocViewKind::Production,
                 {{L::DocNo, "Старая запись производства № LEGACY-9"},
                  {L::DocDate, "Дата: 2019-01-10"},
                  {L::Total, "Итого: 1250"}},
                 {{"1", "Торт", "4", "312,5", "1250"}}),
         {"Накладная производства № LEGACY-9", "Итого;1250", "",
          "№;Изделие;Количество;Себестоимость ед.;Сумма", "1;Торт;4;312,5;1250"}},
        {content(TDocViewKind::Salary,
                 {{L::DocNo, "Ведомость выплаты зарплаты № ЗП-20250110-002 от 10.01.2025"},
                  {L::Employee, "Сотрудник: Орлов Игорь"},
                  {L::Total, "Итого: 25000,5"}},
                 {{"1", "Орлов Игорь", "25000,5"}}),
         {"Ведомость выплаты зарплаты № ЗП-20250110-002 от 10.01.2025", "Сотрудник;Орлов Игорь",
          "Итого;25000,5", "", "№;Сотрудник;Сумма", "1;Орлов Игорь;25000,5"}},
        // the payment view writes its line even without a customer's name
        {content(
             TDocViewKind::Payment,
             {{L::DocNo, "Старый платеж № LEGACY-4"}, {L::Customer, "Клиент: "}, {L::Total, "Итого: 75,25"}},
             {{"1", "", "75,25"}}),
         {"Документ оплаты № LEGACY-4", "Клиент;", "Итого;75,25", "", "№;Клиент;Сумма", "1;;75,25"}},
        {content(TDocViewKind::WriteOff,
                 {{L::DocNo, "Документ списания № СП-20250314-001"},
                  {L::DocDate, "Дата: 2025-03-14"},
                  {L::Type, "Тип: Продукты"}},
                 {{"1", "Мука (кг)", "1,5"}, {"2", "  ", "3"}, {"3", "Ванилин (гр)", "20"}}),
         {"Документ списания № СП-20250314-001", "Дата;2025-03-14", "Тип;Продукты", "",
          "№;Наименование;Количество", "1;Мука (кг);1,5", "3;Ванилин (гр);20"}},
        // an empty write-off view: captions without values and no item row
        {content(TDocViewKind::WriteOff, {}, {}),
         {"Документ списания № ", "Дата;", "Тип;", "", "№;Наименование;Количество"}},
    };
    // The expected title is added to the message, because a bare mismatch of two lists would not
    // say which kind failed.
    for (const auto& c : cases)
        EXPECT_EQ(DocCsvLines(c.doc), c.expected) << c.expected.first().toStdString();
}

// Pins the plain format as it stands: quotes and semicolons pass through unchanged, so a reader
// that splits on semicolons sees extra columns.
TEST(DocExportCsv, FieldsAreNeverQuotedSoASemicolonInANameSplitsItsRow) {
    const TDocViewContent doc = content(TDocViewKind::Sale,
                                        {{L::DocNo, "Накладная продажи № ПР-20250312-001"},
                                         {L::Customer, "Покупатель: ООО \"Ромашка; и Ко\""}},
                                        {{"1", "Торт; \"Наполеон\"", "2", "1200", "2400"}});
    // No date label is given, yet its line is still written as an empty caption. That keeps the
    // customer at index 2, after the title and the date.
    const QStringList lines = DocCsvLines(doc);
    EXPECT_EQ(lines[2], QStringLiteral("Покупатель;ООО \"Ромашка; и Ко\""));
    EXPECT_EQ(lines.last(), QStringLiteral("1;Торт; \"Наполеон\";2;1200;2400"));
    // Five fields go in, and the semicolon inside the name makes six pieces. The customer line
    // grows from two pieces to three in the same way.
    EXPECT_EQ(lines.last().split(';').size(), 6);
    EXPECT_EQ(lines[2].split(';').size(), 3);
}

// Cutting at the first colon keeps the colons of a time such as 10:20:30. A text without a colon
// is returned whole, and blanks at both ends are trimmed in either case. Qt treats a null and an
// empty string as equal, so QString() here stands for any empty result.
TEST(DocExportCsv, AfterColonTakesWhatFollowsTheFirstColon) {
    EXPECT_EQ(AfterColon("Дата: 2025-03-14T10:20:30 "), QStringLiteral("2025-03-14T10:20:30"));
    EXPECT_EQ(AfterColon("  без двоеточия  "), QStringLiteral("без двоеточия"));
    EXPECT_EQ(AfterColon("Поставщик:"), QString());
    EXPECT_EQ(AfterColon(""), QString());
}

// ---- Workbooks ----

class DocExportWorkbookTest : public ::testing::Test {
protected:
    // Lines carry their figures as text, such as 48,5, and the writer has to read them as numbers.
    // The separator is shared by the whole process, so it is set before each test and does not
    // depend on what ran earlier.
    void SetUp() override { Fmt::setDecimalSeparator(QLatin1Char(',')); }
    // Saves the document and opens the saved file, so the checks see what a spreadsheet program
    // would find and not the writer's own state. A test that writes two books gives each a name of
    // its own.
    XlsxSheet write(const TDocViewContent& doc, const QString& name = QStringLiteral("книга.xlsx")) {
        const QString file = tmp.file(name);
        WriteDocWorkbook(doc, file);
        return XlsxSheet(file);
    }
    // googletest builds a new fixture object for each test, so files of one test are never seen by
    // the next.
    TempFolder tmp;
};

// Gives the text of a string cell and, for any other type, the type in angle brackets. A figure
// stored as a number reads as <n> and a cell without a type as <>, so a comparison also fails when
// the right value has been stored in the wrong way.
QString text(const XlsxSheet& s, const QString& ref) {
    const XlsxCell c = s.cell(ref);
    return c.Type == QLatin1String("s") ? c.Text : QStringLiteral("<%1>").arg(c.Type);
}

// Walks the sheet from top to bottom: title in row 1, parties in rows 3 and 5, head in rows 8 and
// 9, lines from row 10, then total and signatures, whose rows depend on the number of lines.
TEST_F(DocExportWorkbookTest, APurchaseWaybillHasItsTitlePartiesHeadLinesTotalAndSignatures) {
    // Two lines are enough to show that the rows move on. The second has the quantity "около 50",
    // which is no number and must reach the sheet as text.
    const XlsxSheet s = write(content(
        TDocViewKind::Purchase,
        {{L::DocNo, "Накладная закупа № ЗК-20250314-001"},
         {L::DocDate, "Дата: 2025-03-14"},
         {L::Supplier, "Поставщик: ООО «Мельница»"},
         {L::Receiver, "Получатель: Кондитерский цех"},
         {L::Total, "Итого: 1234,57"}},
        {{"1", "Мука (кг)", "2,13", "48,5", "103,06"}, {"2", "Ванилин (гр)", "около 50", "0,09", "4,25"}}));
    EXPECT_EQ(s.Name, QStringLiteral("Накладная"));

    // Title: A1:K1, Arial 12 bold, centred, on the bottom line, 15.6 points high.
    EXPECT_EQ(text(s, "A1"), QStringLiteral("НАКЛАДНАЯ ЗАКУПА № ЗК-20250314-001 от 14.03.2025"));
    EXPECT_TRUE(s.merged("A1:K1"));
    const XlsxFormat title = s.cell("A1").Format;
    EXPECT_EQ(title.FontName, QStringLiteral("Arial"));
    EXPECT_EQ(title.FontSize, 12);
    EXPECT_TRUE(title.Bold);
    EXPECT_EQ(title.HAlign, QStringLiteral("center"));
    EXPECT_EQ(title.VAlign, QStringLiteral("bottom"));
    EXPECT_EQ(s.RowHeights.at(1), 15.6);

    // Parties: captions in A, values over C:K, centred on a bottom line, size 11.
    EXPECT_EQ(text(s, "A3"), QStringLiteral("Кому:"));
    EXPECT_EQ(text(s, "C3"), QStringLiteral("Кондитерский цех"));
    EXPECT_EQ(text(s, "A5"), QStringLiteral("От кого:"));
    EXPECT_EQ(text(s, "C5"), QStringLiteral("ООО «Мельница»"));
    for (const char* range : {"C3:K3", "C5:K5"})
        EXPECT_TRUE(s.merged(range)) << range;
    // Cells of a merged range keep their own formats. The line under the value is complete only if
    // the far end, K3 or K5, has the border as well as the first cell.
    for (const char* ref : {"C3", "K3", "C5", "K5"}) {
        const XlsxFormat f = s.cell(ref).Format;
        EXPECT_EQ(f.Bottom, QStringLiteral("thin")) << ref;
        EXPECT_EQ(f.Top, QString()) << ref;
        EXPECT_EQ(f.HAlign, QStringLiteral("center")) << ref;
        EXPECT_EQ(f.FontSize, 11) << ref;
    }
    EXPECT_EQ(s.cell("A3").Format.FontSize, 11);
    EXPECT_EQ(s.cell("A3").Format.Bottom, QString());

    // Table head over rows 8 and 9.
    EXPECT_EQ(text(s, "A8"), QStringLiteral("№"));
    EXPECT_EQ(text(s, "A9"), QStringLiteral("п/п"));
    EXPECT_EQ(text(s, "B8"), QStringLiteral("Наименование товарно-материальных ценностей"));
    EXPECT_EQ(text(s, "H8"), QStringLiteral("Кол-во"));
    EXPECT_EQ(text(s, "J8"), QStringLiteral("Цена,"));
    EXPECT_EQ(text(s, "J9"), QStringLiteral("руб. коп."));
    EXPECT_EQ(text(s, "K8"), QStringLiteral("Сумма,"));
    EXPECT_EQ(text(s, "K9"), QStringLiteral("руб. коп."));
    // The name and quantity heads are merged over both rows, while price and amount put their
    // second half into row 9 as a separate cell.
    EXPECT_TRUE(s.merged("B8:G9"));
    EXPECT_TRUE(s.merged("H8:I9"));
    EXPECT_EQ(s.cell("B8").Format.FontSize, 10);
    EXPECT_EQ(s.cell("B8").Format.HAlign, QStringLiteral("center"));

    // Lines from row 10: number and name as text, figures as numbers when they read as numbers.
    EXPECT_EQ(text(s, "A10"), QStringLiteral("1"));
    EXPECT_EQ(text(s, "B10"), QStringLiteral("Мука (кг)"));
    // The comma text 2,13 has become the number 2.13, so the sheet can calculate with it. The line
    // number in A10 stays text, as text() demands above.
    EXPECT_EQ(s.cell("H10").Type, QStringLiteral("n"));
    EXPECT_DOUBLE_EQ(s.cell("H10").Number, 2.13);
    EXPECT_DOUBLE_EQ(s.cell("J10").Number, 48.5);
    EXPECT_DOUBLE_EQ(s.cell("K10").Number, 103.06);
    EXPECT_EQ(text(s, "H11"), QStringLiteral("около 50"));
    EXPECT_DOUBLE_EQ(s.cell("J11").Number, 0.09);
    // Each line needs its own merges: a name spans six columns and a quantity two, matching the
    // head above them.
    for (const char* range : {"B10:G10", "H10:I10", "B11:G11", "H11:I11"})
        EXPECT_TRUE(s.merged(range)) << range;
    EXPECT_EQ(s.RowHeights.at(10), 20.4);
    EXPECT_EQ(s.RowHeights.at(11), 20.4);
    EXPECT_EQ(s.cell("A10").Format.FontSize, 12);
    EXPECT_EQ(s.cell("B10").Format.HAlign, QStringLiteral("left"));
    EXPECT_EQ(s.cell("H10").Format.HAlign, QStringLiteral("center"));
    // With general alignment the spreadsheet program decides for itself and puts numbers to the
    // right.
    EXPECT_EQ(s.cell("K10").Format.HAlign, QStringLiteral("general"));

    // Thin lines round every cell from the head to the last line, and nowhere below.
    for (int row = 8; row <= 11; ++row)
        for (char col = 'A'; col <= 'K'; ++col) {
            // Builds references from A8 to K11, 4 rows of 11 columns. Cells hidden inside a merge
            // are included, because the outline of a merged block is drawn from their borders.
            const QString ref = QString(QChar(col)) + QString::number(row);
            EXPECT_TRUE(s.cell(ref).Format.allBorders()) << ref.toStdString();
        }
    // Two neighbouring cells share an edge and either may draw it. The line under row 11 therefore
    // has to belong to row 11, and row 12 must add none of its own.
    EXPECT_EQ(s.cell("A12").Format.Top, QString());

    // Total two rows below the last line, signatures two and three rows below that.
    EXPECT_EQ(text(s, "J13"), QStringLiteral("Итого:"));
    // text() accepts string cells alone, so this also fixes that the total is the label's text and
    // neither a number nor a formula.
    EXPECT_EQ(text(s, "K13"), QStringLiteral("1234,57"));
    EXPECT_TRUE(s.cell("K13").Format.Bold);
    EXPECT_EQ(s.cell("K13").Format.FontSize, 12);
    EXPECT_EQ(text(s, "B15"), QStringLiteral("М.П."));
    EXPECT_EQ(text(s, "C15"), QStringLiteral("Сдал: _______________________"));
    EXPECT_EQ(text(s, "H15"), QStringLiteral("Принял: _____________________________"));
    EXPECT_TRUE(s.merged("C15:G15"));
    EXPECT_TRUE(s.merged("H15:K15"));
    EXPECT_EQ(s.cell("H15").Format.HAlign, QStringLiteral("left"));
    EXPECT_EQ(s.cell("B15").Format.FontSize, 10);
    EXPECT_EQ(text(s, "C16"), QStringLiteral("(подпись, расшифровка)"));
    EXPECT_EQ(text(s, "H16"), QStringLiteral("(подпись, расшифровка)"));
    EXPECT_TRUE(s.merged("C16:G16"));
    EXPECT_TRUE(s.merged("H16:K16"));
    EXPECT_EQ(s.cell("H16").Format.HAlign, QStringLiteral("center"));

    // Column widths in characters as the spreadsheet application keeps them; one page wide, portrait.
    const double widths[] = {2.56, 7.33, 8.33, 14.11, 4.89, 2.44, 4.11, 0.94, 7.22, 10.44, 13.33};
    // Sheet columns count from 1 and the array from 0. StoredColumnWidth turns a width in
    // characters into the value kept in the file, so the table above can stay in characters.
    for (int c = 0; c < 11; ++c)
        EXPECT_DOUBLE_EQ(s.ColumnWidths.at(c + 1), StoredColumnWidth(widths[c])) << "column " << c + 1;
    EXPECT_TRUE(s.RowBreaks.empty());
    EXPECT_TRUE(s.FitToPage);
    EXPECT_EQ(s.PageSetup.at("orientation"), QStringLiteral("portrait"));
    // In the workbook format an absent fitToWidth means 1, so both ways of writing it are
    // accepted. The lookup is guarded by count() because the attribute may not be there.
    EXPECT_EQ(s.PageSetup.count("fitToWidth") ? s.PageSetup.at("fitToWidth") : QStringLiteral("1"),
              QStringLiteral("1"));
    // A height of 0 means as many pages as needed. Together with a width of 1 it shrinks the sheet
    // to the paper's width but never squeezes a long document onto one page.
    EXPECT_EQ(s.PageSetup.at("fitToHeight"), QStringLiteral("0"));
    EXPECT_FALSE(s.SheetXml.contains("<f>"));
}

// Both kinds share the purchase's table and differ in captions, in what stands in row 5 and in the
// signatures, which start one column further left.
TEST_F(DocExportWorkbookTest, SaleAndReturnWaybillsNameTheirPartiesHeadAndSignatures) {
    const XlsxSheet sale = write(content(TDocViewKind::Sale,
                                         {{L::DocNo, "Накладная продажи № ПР-20250312-001"},
                                          {L::DocDate, "Дата: 2025-03-12"},
                                          {L::Customer, "Покупатель: Кафе «Ромашка»"},
                                          {L::PayType, "Оплата: долг"},
                                          {L::Total, "Итого: 180"}},
                                         {{"1", "Эклер", "2", "90", "180"}}),
                                 "продажа.xlsx");
    EXPECT_EQ(sale.Name, QStringLiteral("Накладная"));
    EXPECT_EQ(text(sale, "A1"), QStringLiteral("НАКЛАДНАЯ ПРОДАЖИ № ПР-20250312-001 от 12.03.2025"));
    EXPECT_EQ(text(sale, "A3"), QStringLiteral("Покупатель:"));
    EXPECT_EQ(text(sale, "C3"), QStringLiteral("Кафе «Ромашка»"));
    EXPECT_EQ(text(sale, "A5"), QStringLiteral("Оплата:"));
    EXPECT_EQ(text(sale, "C5"), QStringLiteral("долг"));
    EXPECT_EQ(text(sale, "B8"), QStringLiteral("Наименование изделия"));
    // one line at row 10: total at 12, signatures at 14 and 15 from B, without the stamp
    EXPECT_EQ(text(sale, "K12"), QStringLiteral("180"));
    EXPECT_EQ(text(sale, "B14"), QStringLiteral("Отпустил: _______________________"));
    EXPECT_EQ(text(sale, "G14"), QStringLiteral("Получил: _____________________________"));
    for (const char* range : {"B14:F14", "G14:K14", "B15:F15", "G15:K15"})
        EXPECT_TRUE(sale.merged(range)) << range;
    EXPECT_EQ(sale.cell("G14").Format.HAlign, QStringLiteral("left"));
    EXPECT_EQ(text(sale, "B15"), QStringLiteral("(подпись, расшифровка)"));
    EXPECT_EQ(sale.cell("B15").Format.FontSize, 10);
    // Column A has nothing beside the signatures. They begin in B, the column that holds the stamp
    // mark on a purchase.
    EXPECT_EQ(sale.cell("A14").Type, QString());

    // A return puts its mode where the sale has the way of payment, and it has a sheet name of its
    // own.
    const XlsxSheet ret = write(content(TDocViewKind::Return,
                                        {{L::DocNo, "Накладная возврата № ВЗ-20250314-001"},
                                         {L::DocDate, "Дата: 2025-03-14"},
                                         {L::Customer, "Покупатель: Кафе"},
                                         {L::Mode, "Режим: Списание"},
                                         {L::Total, "Итого: 90"}},
                                        {{"1", "Эклер", "1", "90", "90"}}),
                                "возврат.xlsx");
    EXPECT_EQ(ret.Name, QStringLiteral("Возврат"));
    EXPECT_EQ(text(ret, "A1"), QStringLiteral("НАКЛАДНАЯ ВОЗВРАТА № ВЗ-20250314-001 от 14.03.2025"));
    EXPECT_EQ(text(ret, "A5"), QStringLiteral("Режим:"));
    EXPECT_EQ(text(ret, "C5"), QStringLiteral("Списание"));
    EXPECT_EQ(text(ret, "B8"), QStringLiteral("Изделие"));
    EXPECT_EQ(text(ret, "B14"), QStringLiteral("Сдал: _______________________"));
    EXPECT_EQ(text(ret, "G14"), QStringLiteral("Принял: _____________________________"));
}

// Without parties the table moves up: the head is the single row 4 and lines start in row 5. With
// one line the total falls in 5 + 2 = 7.
TEST_F(DocExportWorkbookTest, ProductionHasOneHeadRowAndNoPartiesOrSignatures) {
    const XlsxSheet s = write(content(TDocViewKind::Production,
                                      {{L::DocNo, "Накладная производства № ПВ-20250314-001"},
                                       {L::DocDate, "Дата: 2025-03-14"},
                                       {L::Total, "Итого: 1250"}},
                                      {{"1", "Торт", "4", "312,5", "1250"}}));
    EXPECT_EQ(s.Name, QStringLiteral("Производство"));
    EXPECT_EQ(text(s, "A1"), QStringLiteral("НАКЛАДНАЯ ПРОИЗВОДСТВА № ПВ-20250314-001 от 14.03.2025"));
    // Row 3 would hold the first party on the other waybills.
    EXPECT_TRUE(s.filledCellsOfRow(3).empty());
    const QStringList head{text(s, "A4"), text(s, "B4"), text(s, "H4"), text(s, "J4"), text(s, "K4")};
    EXPECT_EQ(head, QStringList({"№", "Изделие", "Кол-во", "Себестоимость ед.", "Сумма"}));
    EXPECT_TRUE(s.merged("B4:G4"));
    EXPECT_TRUE(s.merged("H4:I4"));
    EXPECT_EQ(s.cell("J4").Format.VAlign, QStringLiteral("center"));
    EXPECT_EQ(s.cell("J4").Format.FontSize, 10);
    EXPECT_EQ(text(s, "B5"), QStringLiteral("Торт"));
    EXPECT_DOUBLE_EQ(s.cell("J5").Number, 312.5);
    EXPECT_TRUE(s.cell("A4").Format.allBorders());
    EXPECT_TRUE(s.cell("K5").Format.allBorders());
    EXPECT_EQ(text(s, "J7"), QStringLiteral("Итого:"));
    EXPECT_EQ(text(s, "K7"), QStringLiteral("1250"));
    // Signatures would stand two rows below the total, in row 9, so an empty row 9 shows that
    // there are none.
    EXPECT_TRUE(s.filledCellsOfRow(9).empty());
    // Checks column 4, the wide one inside the merged name, and the two money columns. Column 10
    // has to hold a longer heading than on the waybills.
    EXPECT_DOUBLE_EQ(s.ColumnWidths.at(4), StoredColumnWidth(15.5));
    EXPECT_DOUBLE_EQ(s.ColumnWidths.at(10), StoredColumnWidth(11.44));
    EXPECT_DOUBLE_EQ(s.ColumnWidths.at(11), StoredColumnWidth(13.33));
}

// The write-off has its own column plan: number in A:B, name in C:G and quantity in H:K. Its
// merges and widths therefore share nothing with the waybills.
TEST_F(DocExportWorkbookTest, AWriteOffHasItsTypeRowHeadAndLinesFromRowSeven) {
    const XlsxSheet s = write(content(TDocViewKind::WriteOff,
                                      {{L::DocNo, "Документ списания № СП-20250314-001"},
                                       {L::DocDate, "Дата: 2025-03-14"},
                                       {L::Type, "Тип: Продукты"}},
                                      {{"1", "Мука (кг)", "1,5"}, {"2", "Ванилин (гр)", "20"}}));
    EXPECT_EQ(s.Name, QStringLiteral("Списание"));
    EXPECT_EQ(text(s, "A1"), QStringLiteral("ДОКУМЕНТ СПИСАНИЯ № СП-20250314-001 от 14.03.2025"));
    EXPECT_EQ(s.RowHeights.at(1), 18);
    EXPECT_EQ(text(s, "A3"), QStringLiteral("Тип:"));
    EXPECT_EQ(text(s, "C3"), QStringLiteral("Продукты"));
    EXPECT_TRUE(s.merged("C3:K3"));
    EXPECT_EQ(s.cell("K3").Format.Bottom, QStringLiteral("thin"));
    // A8:B8 belongs to the second line and shows that the merges are repeated for each line and
    // not made once.
    for (const char* range : {"A5:B5", "C5:G5", "H5:K5", "A7:B7", "C7:G7", "H7:K7", "A8:B8"})
        EXPECT_TRUE(s.merged(range)) << range;
    EXPECT_EQ(text(s, "H5"), QStringLiteral("Количество"));
    EXPECT_TRUE(s.cell("C5").Format.Bold);
    EXPECT_EQ(s.cell("C5").Format.FontSize, 11);
    EXPECT_EQ(text(s, "A7"), QStringLiteral("1"));
    EXPECT_EQ(s.cell("A7").Format.HAlign, QStringLiteral("center"));
    EXPECT_EQ(text(s, "C7"), QStringLiteral("Мука (кг)"));
    EXPECT_EQ(s.cell("C7").Format.HAlign, QStringLiteral("left"));
    EXPECT_EQ(s.cell("C7").Format.VAlign, QStringLiteral("center"));
    EXPECT_DOUBLE_EQ(s.cell("H7").Number, 1.5);
    EXPECT_EQ(s.RowHeights.at(7), 20);
    EXPECT_TRUE(s.cell("A5").Format.allBorders());
    // Row 8 is the last line, so K8 is the far corner of the table, and A9 just below it must be
    // without a frame.
    EXPECT_TRUE(s.cell("K8").Format.allBorders());
    EXPECT_FALSE(s.cell("A9").Format.allBorders());
    // With the last line in row 8, a total placed two rows below would be in row 10.
    EXPECT_TRUE(s.filledCellsOfRow(10).empty()); // no total
    const double widths[] = {2.2, 6.2, 8, 16.5, 16.5, 16.5, 16.5, 7.5, 7.5, 7.5, 7.5};
    for (int c = 0; c < 11; ++c)
        EXPECT_DOUBLE_EQ(s.ColumnWidths.at(c + 1), StoredColumnWidth(widths[c])) << "column " << c + 1;
}

// These two kinds have a single line and use columns A to G. The salary's number label already
// ends in its date, so the title must not add one. The payment is given no date, and its title
// ends with the number.
TEST_F(DocExportWorkbookTest, SalaryAndPaymentFitTheirOneLineOnOnePage) {
    const XlsxSheet salary =
        write(content(TDocViewKind::Salary,
                      {{L::DocNo, "Ведомость выплаты зарплаты № ЗП-20250110-002 от 10.01.2025"},
                       {L::Employee, "Сотрудник: Орлов Игорь"},
                       {L::Total, "Итого: 25000,5"}},
                      {{"1", "Орлов Игорь", "25000,5"}}),
              "зарплата.xlsx");
    EXPECT_EQ(salary.Name, QStringLiteral("Зарплата"));
    EXPECT_EQ(text(salary, "A1"),
              QStringLiteral("ВЕДОМОСТЬ ВЫПЛАТЫ ЗАРПЛАТЫ № ЗП-20250110-002 от 10.01.2025"));
    EXPECT_TRUE(salary.merged("A1:G1"));
    EXPECT_TRUE(salary.cell("A1").Format.Bold);
    // The caption keeps the empty B3 to run on into, so it is not cut in the narrow column A.
    EXPECT_EQ(text(salary, "A3"), QStringLiteral("Сотрудник:"));
    // Text runs over into the next cell only while that cell is empty. A value in B3, even a blank
    // one, would cut the caption off.
    EXPECT_EQ(salary.filledCellsOfRow(3).count("B3"), 0u);
    EXPECT_EQ(text(salary, "C3"), QStringLiteral("Орлов Игорь"));
    EXPECT_TRUE(salary.merged("C3:G3"));
    EXPECT_EQ(salary.cell("A3").Format.FontSize, 11);
    EXPECT_EQ(salary.cell("C3").Format.FontSize, 11);
    EXPECT_EQ(text(salary, "B5"), QStringLiteral("Сотрудник"));
    EXPECT_EQ(text(salary, "F5"), QStringLiteral("Сумма"));
    for (const char* range : {"B5:E5", "F5:G5", "B6:E6", "F6:G6"})
        EXPECT_TRUE(salary.merged(range)) << range;
    EXPECT_TRUE(salary.cell("A5").Format.Bold);
    EXPECT_EQ(salary.cell("A5").Format.FontSize, 10);
    EXPECT_EQ(text(salary, "A6"), QStringLiteral("1"));
    EXPECT_EQ(text(salary, "B6"), QStringLiteral("Орлов Игорь"));
    EXPECT_DOUBLE_EQ(salary.cell("F6").Number, 25000.5);
    EXPECT_TRUE(salary.cell("G6").Format.allBorders());
    EXPECT_EQ(text(salary, "F8"), QStringLiteral("Итого:"));
    EXPECT_EQ(text(salary, "G8"), QStringLiteral("25000,5"));
    // An absent fitToHeight means 1, so both spellings pass. This is where the sheet differs from
    // the waybills, which have 0 there and may grow to several pages.
    EXPECT_EQ(salary.PageSetup.count("fitToHeight") ? salary.PageSetup.at("fitToHeight")
                                                    : QStringLiteral("1"),
              QStringLiteral("1"));
    EXPECT_TRUE(salary.FitToPage);
    const double widths[] = {3.5, 8, 18, 18, 18, 15, 16};
    for (int c = 0; c < 7; ++c)
        EXPECT_DOUBLE_EQ(salary.ColumnWidths.at(c + 1), StoredColumnWidth(widths[c])) << "column " << c + 1;

    const XlsxSheet payment = write(content(TDocViewKind::Payment,
                                            {{L::DocNo, "Документ оплаты № ПЛ-20250314-001"},
                                             {L::Customer, "Клиент: Кафе"},
                                             {L::Total, "Итого: 600"}},
                                            {{"1", "Кафе", "600"}}),
                                    "оплата.xlsx");
    EXPECT_EQ(payment.Name, QStringLiteral("Оплата"));
    EXPECT_EQ(text(payment, "A1"), QStringLiteral("ДОКУМЕНТ ОПЛАТЫ № ПЛ-20250314-001"));
    EXPECT_EQ(text(payment, "A3"), QStringLiteral("Клиент:"));
    EXPECT_EQ(text(payment, "C3"), QStringLiteral("Кафе"));
    EXPECT_EQ(text(payment, "B5"), QStringLiteral("Клиент"));
}

// Where the pages of a long document begin: 39 rows a page, 24 lines a page on the waybills and
// production, 28 on the write-off.
TEST_F(DocExportWorkbookTest, LongDocumentsBreakIntoPagesOf39Rows) {
    const struct {
        TDocViewKind kind;
        int lines;
        std::vector<int> breaks;  // brk ids: the last row of each full page
        const char* lastLineCell; // where the last line's name is
        const char* totalCell;    // "Итого:" ("" for none)
        const char* lastTitle;
    } cases[] = {
        {TDocViewKind::Purchase, 24, {}, "B33", "J35", "НАКЛАДНАЯ ЗАКУПА № Д-20250314-001 от 14.03.2025"},
        {TDocViewKind::Purchase,
         25,
         {39},
         "B49",
         "J51",
         "НАКЛАДНАЯ ЗАКУПА № Д-20250314-001 стр2/2 от 14.03.2025"},
        {TDocViewKind::Sale,
         49,
         {39, 78},
         "B88",
         "J90",
         "НАКЛАДНАЯ ПРОДАЖИ № Д-20250314-001 стр3/3 от 14.03.2025"},
        {TDocViewKind::Return,
         25,
         {39},
         "B49",
         "J51",
         "НАКЛАДНАЯ ВОЗВРАТА № Д-20250314-001 стр2/2 от 14.03.2025"},
        {TDocViewKind::Production,
         24,
         {},
         "B28",
         "J30",
         "НАКЛАДНАЯ ПРОИЗВОДСТВА № Д-20250314-001 от 14.03.2025"},
        {TDocViewKind::Production,
         25,
         {39},
         "B44",
         "J46",
         "НАКЛАДНАЯ ПРОИЗВОДСТВА № Д-20250314-001 стр2/2 от 14.03.2025"},
        {TDocViewKind::WriteOff, 28, {}, "C34", "", "ДОКУМЕНТ СПИСАНИЯ № Д-20250314-001 от 14.03.2025"},
        {TDocViewKind::WriteOff,
         29,
         {39},
         "C46",
         "",
         "ДОКУМЕНТ СПИСАНИЯ № Д-20250314-001 стр2/2 от 14.03.2025"},
    };
    for (const auto& c : cases) {
        // Names the case in each failure message inside this loop, where the checks themselves
        // show cell values alone.
        SCOPED_TRACE(QStringLiteral("%1 lines of kind %2").arg(c.lines).arg(int(c.kind)).toStdString());
        // Kind and line count together make the file name, so no case reads the book of another.
        const XlsxSheet s =
            write(linesOf(c.kind, c.lines), QStringLiteral("стр%1_%2.xlsx").arg(int(c.kind)).arg(c.lines));
        EXPECT_EQ(s.RowBreaks, c.breaks);
        EXPECT_EQ(text(s, c.lastLineCell), QStringLiteral("Изделие %1").arg(c.lines));
        // A break stands between two pages, so there is one page more than there are breaks. With
        // breaks at 39 and 78 there are 3 pages and the last title is in 39 * 2 + 1 = 79. Without
        // breaks the last title is the one in row 1.
        const int pages = int(c.breaks.size()) + 1;
        const int lastTitleRow = 39 * (pages - 1) + 1;
        EXPECT_EQ(text(s, QStringLiteral("A%1").arg(lastTitleRow)), QString::fromUtf8(c.lastTitle));
        // The page mark appears just when there is more than one page: A1 then reads стр1/2
        // between the number and the date, while a one-page title has no mark at all.
        if (pages > 1) {
            EXPECT_TRUE(text(s, "A1").contains(QStringLiteral(" стр1/%1 от ").arg(pages)));
            EXPECT_TRUE(s.merged(QStringLiteral("A%1:K%1").arg(lastTitleRow)));
            EXPECT_EQ(s.cell(QStringLiteral("A%1").arg(lastTitleRow)).Format.FontSize, 12);
        }
        // An empty string marks the write-off, which has no total to look for.
        if (*c.totalCell) {
            EXPECT_EQ(text(s, c.totalCell), QStringLiteral("Итого:"));
            // only on the last page
            int totals = 0;
            // The comparison yields 0 or 1, so the sum counts the rows in column J that hold the
            // caption, over all pages.
            for (int row = 1; row <= 39 * pages; ++row)
                totals += text(s, QStringLiteral("J%1").arg(row)) == QStringLiteral("Итого:");
            EXPECT_EQ(totals, 1);
        }
        // Nothing runs into the next page: every row used lies before the next page's title.
        for (int page = 1; page < pages; ++page)
            EXPECT_TRUE(s.filledCellsOfRow(39 * page).empty()) << "row " << 39 * page;
    }
}

// The table keeps one framed but blank row 10, as if there were a single line. The total therefore
// falls in row 12, and the head is not left without a body.
TEST_F(DocExportWorkbookTest, AnEmptyDocumentGivesOnePageWithItsHeadAndTotal) {
    const XlsxSheet s = write(content(TDocViewKind::Purchase,
                                      {{L::DocNo, "Накладная закупа № ЗК-20250314-002"},
                                       {L::DocDate, "Дата: 2025-03-14"},
                                       {L::Total, "Итого: 0"}},
                                      {}));
    EXPECT_TRUE(s.RowBreaks.empty());
    EXPECT_EQ(text(s, "B8"), QStringLiteral("Наименование товарно-материальных ценностей"));
    EXPECT_TRUE(s.filledCellsOfRow(10).empty());
    EXPECT_TRUE(s.cell("K10").Format.allBorders());
    EXPECT_EQ(text(s, "J12"), QStringLiteral("Итого:"));
    EXPECT_EQ(text(s, "K12"), QStringLiteral("0"));
}

// A spreadsheet program may take text beginning with =, + or @ for a formula. Names and label
// values come from what people type, so they must be stored as string cells whatever their first
// character is.
TEST_F(DocExportWorkbookTest, NamesThatLookLikeFormulasStayText) {
    // Such a start is tried in each place that takes free text: product name, customer, payment
    // and total. The price -5 begins with a sign as well but reads as a number and has to stay
    // one.
    const XlsxSheet s =
        write(content(TDocViewKind::Sale,
                      {{L::DocNo, "Накладная продажи № ПР-20250312-001"},
                       {L::DocDate, "Дата: 2025-03-12"},
                       {L::Customer, "Покупатель: =HYPERLINK(\"http://x\";\"жми\")"},
                       {L::PayType, "Оплата: +7"},
                       {L::Total, "Итого: =1+1"}},
                      {{"1", "=1+2", "2", "90", "180"}, {"2", "@SUM(A1:A2)", "1", "-5", "-5"}}));
    EXPECT_EQ(text(s, "B10"), QStringLiteral("=1+2"));
    EXPECT_EQ(text(s, "B11"), QStringLiteral("@SUM(A1:A2)"));
    EXPECT_EQ(text(s, "C3"), QStringLiteral("=HYPERLINK(\"http://x\";\"жми\")"));
    EXPECT_EQ(text(s, "C5"), QStringLiteral("+7"));
    EXPECT_EQ(text(s, "K13"), QStringLiteral("=1+1"));
    for (const char* ref : {"B10", "B11", "C3", "C5", "K13"})
        EXPECT_FALSE(s.cell(ref).HasFormula) << ref;
    // Searches the raw sheet too, which also covers cells that are not named above.
    EXPECT_FALSE(s.SheetXml.contains("<f>"));
    EXPECT_DOUBLE_EQ(s.cell("J11").Number, -5);
}

// An earlier export under the same name gives way to the new one, while a target that cannot be
// replaced ends in an AppError.
TEST_F(DocExportWorkbookTest, AnExistingFileIsReplacedAndAFileThatCannotBeWrittenIsReported) {
    const QString file = tmp.file("папка/книга.xlsx");
    tmp.writeFile("папка/книга.xlsx", "old");
    WriteDocWorkbook(linesOf(TDocViewKind::Purchase, 1), file);
    // A workbook is a zip archive and starts with PK. Finding that at the front shows that the old
    // content is gone and was not appended to.
    EXPECT_TRUE(readAll(file).startsWith("PK"));

    // A folder where the file should be: the error names the file and nothing else is touched.
    QDir().mkpath(tmp.file("занято.xlsx"));
    try {
        WriteDocWorkbook(linesOf(TDocViewKind::Purchase, 1), tmp.file("занято.xlsx"));
        // FAIL() leaves the test at once. It is reached only when the write raised nothing, so a
        // missing error cannot pass unnoticed.
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не удалось сохранить файл:\r\n")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("занято.xlsx")));
    }
    // The failed write must not have removed the folder to make room for its file.
    EXPECT_TRUE(QFileInfo(tmp.file("занято.xlsx")).isDir());
}

// The callback hears of each line once, with the number done so far and a total that does not
// change.
TEST_F(DocExportWorkbookTest, TheProgressCountsTheLinesWritten) {
    std::vector<int> done;
    // At 28 lines a page, 30 lines run on to a second page, so the count has to continue across
    // the break and not start again. The lambda refers to local variables, which is fine as long
    // as the callback is used during this call alone.
    WriteDocWorkbook(linesOf(TDocViewKind::WriteOff, 30), tmp.file("p.xlsx"),
                     [&](const QString& what, int n, int total) {
                         EXPECT_EQ(total, 30);
                         EXPECT_FALSE(what.isEmpty());
                         done.push_back(n);
                     });
    // Stops here when the count is wrong, because front() and back() on an empty vector are
    // undefined.
    ASSERT_EQ(done.size(), 30u);
    EXPECT_EQ(done.front(), 1);
    EXPECT_EQ(done.back(), 30);
}

// ---- The older format through LibreOffice ----

// Plays soffice: notes its arguments and "converts" by copying the workbook behind a marker.
QString fakeConverter(const TempFolder& tmp, const char* body) {
    // The script has one fixed name in the test's folder, so a second call in the same test
    // replaces the first script, and a path handed out earlier now runs the new one.
    const QString path = tmp.file("soffice");
    tmp.writeFile("soffice", QByteArray("#!/bin/sh\n") + body);
    // The shell has to read the script as well as be allowed to start it, so the execute right
    // alone would not do.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}
// The arguments go into args.txt beside the script for the test to look at. The loop remembers the
// folder after --outdir and lets each other argument overwrite src, so the workbook has to be the
// last argument. The result is named after the source, with .xlsx exchanged for .xls, and put in
// the output folder.
const char* kConvertingScript = R"(echo "$@" > "$(dirname "$0")/args.txt"
out=""; src=""
while [ $# -gt 0 ]; do
  case "$1" in --outdir) out="$2"; shift 2;; *) src="$1"; shift;; esac
done
{ printf 'XLS:'; cat "$src"; } > "$out/$(basename "$src" .xlsx).xls"
)";

// Shows that the .xls is made in two steps: the ordinary workbook is written first, then the
// converter's output is delivered under the requested name.
TEST_F(DocExportWorkbookTest, AnXlsFileIsTheWorkbookConvertedByLibreOfficeInAProfileOfItsOwn) {
    const QString program = fakeConverter(tmp, kConvertingScript);
    const QString file = tmp.file("Рабочий стол/накладная.xls");
    WriteDocXls(linesOf(TDocViewKind::Purchase, 2), file, program);
    const QByteArray bytes = readAll(file);
    // XLS: is the marker from the script and PK the start of a zip archive, so the file is the
    // converter's output and the converter was given a real workbook.
    EXPECT_TRUE(bytes.startsWith("XLS:PK")) << bytes.left(10).toStdString();
    // The script joins its arguments with single blanks, which is why an option and its value can
    // be searched for as one text.
    const QString args = QString::fromUtf8(readAll(tmp.file("args.txt")));
    EXPECT_TRUE(args.contains(QStringLiteral("--headless"))) << args.toStdString();
    EXPECT_TRUE(args.contains(QStringLiteral("--convert-to xls"))) << args.toStdString();
    // LibreOffice hands a new start over to an instance already running on the same profile. A
    // separate profile keeps the conversion apart from a window the user has open. The three
    // slashes belong to a file URL with an absolute path.
    EXPECT_TRUE(args.contains(QStringLiteral("-env:UserInstallation=file:///"))) << args.toStdString();
}

TEST_F(DocExportWorkbookTest, AFailedConversionIsReportedAndWritesNothing) {
    // The first script fails with its reason on the error stream. The second reports success,
    // writes its text to standard output and produces no file. Both texts must reach the message,
    // so the exit code alone cannot decide whether a conversion worked.
    const struct {
        const char* script;
        const char* reason;
    } cases[] = {
        {"echo 'Error: source file could not be loaded' >&2\nexit 1\n",
         "Error: source file could not be loaded"},
        {"echo 'convert: nothing done'\nexit 0\n", "convert: nothing done"}, // ends well but writes nothing
    };
    for (const auto& c : cases) {
        const QString program = fakeConverter(tmp, c.script);
        const QString file = tmp.file("нет.xls");
        try {
            WriteDocXls(linesOf(TDocViewKind::Sale, 1), file, program);
            // Notes the failure and goes on, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.script;
        } catch (const AppError& e) {
            EXPECT_TRUE(
                e.message().startsWith(QStringLiteral("Не удалось сохранить книгу в формате Excel 97-2003")));
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.message().toStdString();
        }
        // A file left under the chosen name would look like a finished export.
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    // A converter that hangs is stopped.
    const QString hanging = fakeConverter(tmp, "exec sleep 30\n");
    try {
        WriteDocXls(linesOf(TDocViewKind::Sale, 1), tmp.file("долго.xls"), hanging, {}, 500);
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("LibreOffice не ответил")))
            << e.message().toStdString();
    }
}

TEST_F(DocExportWorkbookTest, RealLibreOfficeWritesAnExcel97FileThatKeepsNamesAsText) {
    // Clears any override, so the next call looks for an installed program. An empty string would
    // mean something else: that no converter was found.
    OverrideSpreadsheetConverter(std::nullopt);
    const QString program = SpreadsheetConverterProgram();
    if (program.isEmpty())
        GTEST_SKIP()
            << "LibreOffice (soffice) is not installed here: the real .xls conversion is not checked";
    const QString file = tmp.file("накладная.xls");
    WriteDocXls(content(TDocViewKind::Sale,
                        {{L::DocNo, "Накладная продажи № ПР-20250312-001"},
                         {L::DocDate, "Дата: 2025-03-12"},
                         {L::Customer, "Покупатель: Кафе"},
                         {L::Total, "Итого: 180"}},
                        {{"1", "=1+2", "2", "90", "180"}}),
                file, program);
    const QByteArray bytes = readAll(file);
    // These bytes open the OLE container of the old Excel format. The test ends here if they are
    // absent, since converting such a file back would prove nothing.
    ASSERT_TRUE(bytes.startsWith("\xD0\xCF\x11\xE0")) << "not an Excel 97-2003 (OLE) file";
    // Back to .xlsx with LibreOffice: the name is still a text cell, the figures numbers.
    QProcess back;
    // The arguments are passed as a list, so blanks in the paths need no quoting. This run also
    // gets a profile inside the test's folder and leaves the user's own alone.
    back.start(program, {QStringLiteral("-env:UserInstallation=") +
                             QUrl::fromLocalFile(tmp.file("profile")).toString(),
                         "--headless", "--convert-to", "xlsx", "--outdir", tmp.file("back"), file});
    // The limit is in milliseconds and comes to 3 minutes, against Qt's default of 30 seconds.
    // LibreOffice has to set up the new profile before it converts, which can take a while.
    ASSERT_TRUE(back.waitForFinished(180000));
    const XlsxSheet s(tmp.file("back/накладная.xlsx"));
    EXPECT_EQ(s.Name, QStringLiteral("Накладная"));
    // Had the name been stored as a formula on the way, it would come back as one or as the value
    // 3. Its survival through two conversions shows that the .xls held it as text.
    EXPECT_EQ(text(s, "B10"), QStringLiteral("=1+2"));
    EXPECT_FALSE(s.cell("B10").HasFormula);
    EXPECT_DOUBLE_EQ(s.cell("K10").Number, 180);
    EXPECT_TRUE(s.merged("A1:K1"));
}

// ---- Folders ----

TEST(DocExportFolders, TheDesktopWhenItExistsElseTheExportsFolder) {
    TempFolder tmp;
    // Besides the plain cases these cover a profile with blanks round it, which is trimmed, and
    // two traps. With USERPROFILE unset, an existing C:\Desktop must not be taken for the user's.
    // With an empty Posix desktop, the root folder, which does exist, must not pass as one.
    const struct {
        PathFlavour flavour;
        const char* profile; // USERPROFILE; nullptr: unset
        const char* desktop; // the Posix desktop folder
        const char* made;    // folder created before asking
        const char* expected;
    } cases[] = {
        {PathFlavour::Windows, "C:\\Users\\anna", "", "C:\\Users\\anna\\Desktop", "C:\\Users\\anna\\Desktop"},
        {PathFlavour::Windows, " C:\\Users\\anna ", "", "C:\\Users\\anna\\Desktop",
         "C:\\Users\\anna\\Desktop"},
        {PathFlavour::Windows, "C:\\Users\\anna", "", "C:\\Users\\anna",
         "C:\\Users\\Public\\Documents\\Крамбель\\Exports"},
        {PathFlavour::Windows, nullptr, "", "C:\\Desktop", "C:\\Users\\Public\\Documents\\Крамбель\\Exports"},
        {PathFlavour::Posix, nullptr, "/home/anna/Рабочий стол", "/home/anna/Рабочий стол",
         "/home/anna/Рабочий стол"},
        {PathFlavour::Posix, "/home/anna", "/home/anna/Desktop", "/home/anna",
         "/home/anna/Documents/Крамбель/Exports"},
        {PathFlavour::Posix, nullptr, "", "/", "/home/anna/Documents/Крамбель/Exports"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own numbered root, so a folder made for one case cannot make the
        // desktop of the next seem to exist.
        const QString root = tmp.file(QString::number(n++));
        QDir().mkpath(root);
        FakeEnvironment fake(c.flavour, root);
        // A null pointer leaves the variable unset, which is a different state from setting it to
        // an empty text.
        if (c.profile)
            fake.setVariable("USERPROFILE", QString::fromUtf8(c.profile));
        fake.setDesktopFolder(QString::fromUtf8(c.desktop));
        fake.setDocumentsFolder("/home/anna/Documents");
        // Declared after the environment it points to, so it is destroyed before it. The folder
        // calls below go through the installed environment and need this line first.
        ScopedEnvironment scope(&fake);
        platform::createFolder(QString::fromUtf8(c.made));
        EXPECT_EQ(DefaultExportFolder(), QString::fromUtf8(c.expected)) << c.expected;
    }
}

// Goes through the life of the setting: no file, a usable folder, a folder that has gone, a blank
// entry, no entry, and then a new one written beside the others.
TEST(DocExportFolders, EachViewRemembersItsLastFolderWhileItExists) {
    TempFolder tmp;
    FakeEnvironment fake(PathFlavour::Windows, tmp.path());
    fake.setVariable("USERPROFILE", "C:\\Users\\anna");
    ScopedEnvironment scope(&fake);
    platform::createFolder("C:\\Users\\anna\\Desktop");
    const QString desktop = QStringLiteral("C:\\Users\\anna\\Desktop");

    // No settings file yet: the desktop.
    EXPECT_EQ(InitialExportFolder(TDocViewKind::Sale), desktop);

    // The Database entry has nothing to do with exports. It is there to show later that saving an
    // export folder leaves other settings alone.
    IniFile ini;
    ini.writeString("Database", "Folder", "D:\\Shop");
    ini.writeString("SaleDocExport", "LastDir", "  D:\\Накладные  ");
    ini.writeString("PurchaseDocExport", "LastDir", "D:\\Нет такой");
    ini.writeString("ReturnDocExport", "LastDir", "   ");
    // The settings path is a Windows path of the fake environment. HostPath turns it into the real
    // file under the test's folder, and the same is needed when reading it back.
    ini.save(HostPath(GetAppSettingsPath()));
    platform::createFolder("D:\\Накладные");
    EXPECT_EQ(InitialExportFolder(TDocViewKind::Sale), QStringLiteral("D:\\Накладные"));
    EXPECT_EQ(InitialExportFolder(TDocViewKind::Purchase), desktop); // gone
    EXPECT_EQ(InitialExportFolder(TDocViewKind::Return), desktop);   // blank
    EXPECT_EQ(InitialExportFolder(TDocViewKind::Salary), desktop);   // never saved

    // Takes the path of the saved file and keeps its folder, here D:\Накладные\март. That folder
    // is not created until further down, so remembering does not depend on its existence, while
    // offering it does.
    RememberExportFolder(TDocViewKind::WriteOff, "D:\\Накладные\\март\\Документ_Списания_СП_1.xlsx");
    const IniFile after(HostPath(GetAppSettingsPath()));
    EXPECT_EQ(after.readString("WriteOffDocExport", "LastDir"), QStringLiteral("D:\\Накладные\\март"));
    EXPECT_EQ(after.readString("Database", "Folder"), QStringLiteral("D:\\Shop"));
    // Other views' folders stay exactly as stored, blanks and all.
    EXPECT_EQ(after.readString("SaleDocExport", "LastDir"), QStringLiteral("  D:\\Накладные  "));
    platform::createFolder("D:\\Накладные\\март");
    EXPECT_EQ(InitialExportFolder(TDocViewKind::WriteOff), QStringLiteral("D:\\Накладные\\март"));
}

// ---- The export button's road, with the dialogs played by the test ----

class DocExportRunTest : public ::testing::Test {
protected:
    // Prepares a run that needs no user: the save dialog is answered from a list and the end of
    // progress is merely counted.
    void SetUp() override {
        Fmt::setDecimalSeparator(QLatin1Char(','));
        fake.setVariable("PUBLIC", tmp.path());
        fake.setDesktopFolder(tmp.file("Рабочий стол"));
        // The desktop has to exist on disk, because a missing one would be passed over in favour
        // of the exports folder.
        QDir().mkpath(tmp.file("Рабочий стол"));
        // Each request is kept for the checks and gets the next answer in order. An empty path
        // means the dialog was cancelled, and so does running out of answers, so a test that sets
        // none cancels each dialog.
        host.ChooseFile = [this](const TSaveFileRequest& r) {
            asked.push_back(r);
            if (answers.empty())
                return QString();
            const QString a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
        host.ProgressDone = [this] { ++progressClosed; };
    }
    // The override outlives the fixture because it belongs to the process. TearDown runs even
    // after a failed assertion, so the next test does not inherit a script from a deleted folder.
    void TearDown() override { OverrideSpreadsheetConverter(std::nullopt); }
    // The texts of the messages seen since the last clear(), in the order they appeared, so tests
    // can check sequence as well as wording.
    QStringList messages() const {
        QStringList out;
        for (const MessageRequest& m : dialogs.seen())
            out << m.text;
        return out;
    }
    // Opens the settings file anew on each call and therefore sees what the export has really
    // saved. An entry that was never written reads as empty.
    QString lastDir(const QString& section) const {
        return IniFile(GetAppSettingsPath()).readString(section, "LastDir");
    }

    TempFolder tmp;
    // The process's own paths (no mapping), with the desktop and the shared documents in the test's folder.
    FakeEnvironment fake{PathFlavour::Posix, QString()};
    // The order of these members matters: this one holds the address of the environment above it.
    // Members are built from top to bottom and destroyed in reverse, so the address stays valid
    // throughout.
    ScopedEnvironment scope{&fake};
    ScriptedResponder dialogs;
    TDocExportHost host;
    std::vector<TSaveFileRequest> asked;
    std::vector<QString> answers;
    int progressClosed = 0;
};

// Compared as a list, so the order counts too: the workbook format comes first and the older one
// second.
const QStringList kWorkbookFilters{"Excel Workbook (*.xlsx)", "Excel 97-2003 (*.xls)"};

// Covers the ordinary road: proposal, choice, file, message and remembered folder, then a second
// export that starts from that folder.
TEST_F(DocExportRunTest, AWorkbookIsSavedWhereTheUserSaysAndTheFolderIsRemembered) {
    const TDocViewContent doc = linesOf(TDocViewKind::Purchase, 3);
    answers = {tmp.file("Накладные/март/закуп.xlsx")};
    RunDocExport(doc, false, host);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].DefaultSuffix, QStringLiteral("xlsx"));
    EXPECT_EQ(asked[0].Filters, kWorkbookFilters);
    // Nothing is remembered yet, so the dialog opens on the desktop.
    EXPECT_EQ(asked[0].Folder, tmp.file("Рабочий стол"));
    EXPECT_EQ(asked[0].FileName, QStringLiteral("Накладная_Закуп_Д_20250314_001.xlsx"));
    EXPECT_EQ(XlsxSheet(tmp.file("Накладные/март/закуп.xlsx")).Name, QStringLiteral("Накладная"));
    EXPECT_EQ(messages(), QStringList({"Экспорт успешно выполнен"}));
    EXPECT_EQ(lastDir("PurchaseDocExport"), tmp.file("Накладные/март"));
    EXPECT_GE(progressClosed, 1);

    // The next export of that kind opens there; other kinds still on the desktop.
    answers = {QString()};
    RunDocExport(doc, false, host);
    EXPECT_EQ(asked.back().Folder, tmp.file("Накладные/март"));
    asked.clear();
    RunDocExport(linesOf(TDocViewKind::Sale, 1), false, host);
    EXPECT_EQ(asked.back().Folder, tmp.file("Рабочий стол"));
}

// Two kinds, each once as workbook and once as quick CSV, make four dialogs. The one message comes
// from the purchase's CSV run, which announces itself before the dialog, while the write-off has
// no such notice. No settings file appears, since a cancelled export remembers no folder.
TEST_F(DocExportRunTest, ACancelledDialogWritesNothingAndSaysNothing) {
    for (TDocViewKind kind : {TDocViewKind::Purchase, TDocViewKind::WriteOff}) {
        RunDocExport(linesOf(kind, 2), false, host);
        RunDocExport(linesOf(kind, 2), true, host);
    }
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_EQ(messages(), QStringList({"Тестовый режим: выполняется упрощённый экспорт."}));
    EXPECT_FALSE(QFileInfo::exists(GetAppSettingsPath()));
}

TEST_F(DocExportRunTest, ShiftAndCtrlGiveTheCsvWithTheTestModeMessageOnTheWaybillsOnly) {
    const struct {
        TDocViewKind kind;
        bool message;
    } cases[] = {{TDocViewKind::Purchase, true}, {TDocViewKind::Sale, true},
                 {TDocViewKind::Return, true},   {TDocViewKind::Production, true},
                 {TDocViewKind::Salary, false},  {TDocViewKind::Payment, false},
                 {TDocViewKind::WriteOff, false}};
    for (const auto& c : cases) {
        // The fixture lives through the whole loop, so messages and requests of the previous kind
        // are cleared before the next one.
        dialogs.clear();
        asked.clear();
        const TDocViewContent doc = linesOf(c.kind, 2);
        const QString file = tmp.file(QStringLiteral("csv/%1.csv").arg(int(c.kind)));
        answers = {file};
        RunDocExport(doc, true, host);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].DefaultSuffix, QStringLiteral("csv"));
        EXPECT_EQ(asked[0].Filters, QStringList({"CSV (*.csv)"}));
        // The beginning of the name differs from kind to kind, so just the common end is compared.
        EXPECT_TRUE(asked[0].FileName.endsWith(QStringLiteral("_Д_20250314_001.csv")))
            << asked[0].FileName.toStdString();
        EXPECT_EQ(readAll(file), DocCsvBytes(doc));
        QStringList expected;
        if (c.message)
            expected << "Тестовый режим: выполняется упрощённый экспорт.";
        expected << "Экспорт успешно выполнен";
        EXPECT_EQ(messages(), expected) << int(c.kind);
        // Each kind has a settings section of its own, and the quick CSV remembers its folder
        // there just as a workbook does.
        EXPECT_EQ(lastDir(DocExportKindInfo(c.kind).SettingsSection), tmp.file("csv"));
    }
}

TEST_F(DocExportRunTest, WithoutLibreOfficeAnXlsChoiceSaysSoAndSavesACsv) {
    // An empty program name plays a machine without LibreOffice, whatever is installed where the
    // test runs.
    OverrideSpreadsheetConverter(QString());
    const TDocViewContent doc = linesOf(TDocViewKind::Salary, 1);
    // The first answer picks .xls, which cannot be made here. The export says so and asks again
    // with CSV as the single choice, and the second answer serves that dialog.
    answers = {tmp.file("ведомость.xls"), tmp.file("ведомость.csv")};
    RunDocExport(doc, false, host);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].Filters, QStringList({"CSV (*.csv)"}));
    EXPECT_EQ(asked[1].FileName, QStringLiteral("Ведомость_Зарплата_Д_20250314_001.csv"));
    EXPECT_EQ(messages(), QStringList({"Microsoft Excel не найден. Будет выполнен упрощённый экспорт CSV.",
                                       "Экспорт успешно выполнен"}));
    EXPECT_FALSE(QFileInfo::exists(tmp.file("ведомость.xls")));
    EXPECT_EQ(readAll(tmp.file("ведомость.csv")), DocCsvBytes(doc));
}

// Runs a working and a failing converter one after the other and compares what each leaves behind.
TEST_F(DocExportRunTest, AnXlsChoiceIsConvertedAndAFailedConversionLeavesNoFileAndNoFolder) {
    OverrideSpreadsheetConverter(fakeConverter(tmp, kConvertingScript));
    // The extension is in capitals and still has to be recognised as the old format, with the file
    // keeping the name exactly as typed.
    answers = {tmp.file("Старые/продажа.XLS")};
    RunDocExport(linesOf(TDocViewKind::Sale, 2), false, host);
    EXPECT_TRUE(readAll(tmp.file("Старые/продажа.XLS")).startsWith("XLS:PK"));
    EXPECT_EQ(messages(), QStringList({"Экспорт успешно выполнен"}));

    dialogs.clear();
    OverrideSpreadsheetConverter(fakeConverter(tmp, "exit 3\n"));
    answers = {tmp.file("Другие/возврат.xls")};
    // The count already includes the successful run, so the failing one is measured against this
    // value.
    const int closedBefore = progressClosed;
    // The error travels on to the caller, and the run reports no success of its own. No folder is
    // remembered for returns, and the progress display is still closed, because otherwise it would
    // stay open behind the error message.
    EXPECT_THROW(RunDocExport(linesOf(TDocViewKind::Return, 2), false, host), AppError);
    EXPECT_FALSE(QFileInfo::exists(tmp.file("Другие/возврат.xls")));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(lastDir("ReturnDocExport"), QString());
    EXPECT_GT(progressClosed, closedBefore);
}

// For a write-off the extension of the chosen name decides the format. Two exports therefore need
// just two dialogs, and choosing CSV brings up neither a second question nor a notice.
TEST_F(DocExportRunTest, TheWriteOffOffersWorkbookOrCsvInOneDialog) {
    const TDocViewContent doc = linesOf(TDocViewKind::WriteOff, 2);
    answers = {tmp.file("списание.csv")};
    RunDocExport(doc, false, host);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Filters, QStringList({"Excel Workbook (*.xlsx)", "CSV (*.csv)"}));
    EXPECT_EQ(asked[0].FileName, QStringLiteral("Документ_Списания_Д_20250314_001.xlsx"));
    EXPECT_EQ(readAll(tmp.file("списание.csv")), DocCsvBytes(doc));

    answers = {tmp.file("списание.xlsx")};
    RunDocExport(doc, false, host);
    EXPECT_EQ(XlsxSheet(tmp.file("списание.xlsx")).Name, QStringLiteral("Списание"));
    EXPECT_EQ(messages(), QStringList({"Экспорт успешно выполнен", "Экспорт успешно выполнен"}));
    EXPECT_EQ(asked.size(), 2u);
}

} // namespace
