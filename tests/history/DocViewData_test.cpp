/*
 * Tests how stored documents and older single records turn into what a document view shows: label
 * texts, table lines, grid cells, edit rules, display dates and column widths. The loading tests
 * insert rows over a small seeded catalog, read one record by kind and ID through the document or
 * the legacy loader, and compare the TDocViewContent they get back. DocViewGridCells then turns
 * such content into caption and data rows. Expectations sit mainly in tables walked by one loop,
 * with the case put into the failure output. The date and column tests compare plain values and
 * need no database.
 */
#include "DocumentDbFixture.h"
#include "history/DocViewData.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

using L = TDocLabel;

// Adds the catalog rows that the inserted documents point at. Tests that load records insert their
// own on top, with explicit IDs, so that they can ask for them by number.
class DocViewDataTest : public DocumentDbTest {
protected:
    void SetUp() override {
        // No table is created here, so the base setup has to run before the inserts.
        DocumentDbTest::SetUp();
        // Older records without a name of their own take it from these rows: a purchase of
        // ingredient 1 shows "Мука (кг)", built from Name and BaseUnit. Changing a name, unit or
        // ID here therefore changes expected texts in the view cases. Customer 1 is deliberately
        // spelled differently from the snapshot in the credit sale, which shows that the name
        // stored with the document wins over the catalog.
        conn().exec(
            "insert into Ingredients(ID, Name, BaseUnit) values (1, 'Мука', 'кг'), (2, 'Ванилин', 'гр');"
            "insert into Products(ID, Name, SalePrice) values (1, 'Эклер', 90), (2, 'Торт «Наполеон»', 1200);"
            "insert into Customers(ID, Name) values (1, 'Кафе «Ромашка»');"
            "insert into Employees(ID, FullName) values (1, 'Орлов Игорь');");
    }
};

// One record to insert, the way to load it and the full content expected back.
struct ViewCase {
    const char* name;
    // May hold several statements separated by semicolons, the document first and then its lines.
    const char* sql;
    TDocViewKind kind;
    // Picks the loader, and with it which of DocID and LegacyID carries the number while the other
    // stays 0.
    bool legacy;
    // Matters for write-offs only; other kinds carry Ingredient as a filler. An older write-off
    // needs it because ingredient and product write-offs live in separate tables whose IDs
    // overlap: ID 5 is LEGACY-WI-5 in one and LEGACY-WP-5 in the other.
    TWriteOffKind writeOffKind;
    // Has to match the ID inserted by sql.
    qint64 id;
    // A label left out is expected to be empty, so the salary cases, which list no DocDate, also
    // prove that the date appears only inside the number label.
    std::vector<std::pair<TDocLabel, QString>> labels; // every label the view shows
    // Cells as displayed, one list per line. The number of cells follows the kind: five for a
    // purchase, three for a salary, payment or write-off. An empty list means the record has no
    // lines.
    std::vector<QStringList> lines;
};

// The cases run in this order against one database, so a new case must not reuse an ID already
// taken in the same table. Equal IDs in different tables are fine, as with return 5 and production
// 5.
const std::vector<ViewCase>& viewCases() {
    static const std::vector<ViewCase> cases = {
        {"purchase: lines in LineNo order, the unit once, totals in 0.##",
         "insert into PurchaseDocs(ID, DocNo, DocDate, SupplierName, TotalAmount) values "
         "(7, 'ЗК-20250314-001', '2025-03-14', 'ООО «Мельница»', 1234.567);"
         "insert into PurchaseDocItems(PurchaseDocID, LineNo, IngredientID, IngredientNameSnapshot, "
         "UnitSnapshot, Qty, PricePerUnit, LineTotal) values "
         "(7, 2, 2, 'Ванилин', 'гр', 50, 0.085, 4.25), (7, 1, 1, 'Мука (кг)', 'кг', 2.125, 48.5, 103.0625)",
         TDocViewKind::Purchase, false, TWriteOffKind::Ingredient, 7,
         {{L::DocNo, "Накладная закупа № ЗК-20250314-001"},
          {L::DocDate, "Дата: 2025-03-14"},
          {L::Supplier, "Поставщик: ООО «Мельница»"},
          {L::Receiver, "Получатель: "},
          {L::Total, "Итого: 1234,57"}},
         {{"1", "Мука (кг)", "2,13", "48,5", "103,06"}, {"2", "Ванилин (гр)", "50", "0,09", "4,25"}}},
        {"older purchase: LEGACY number, no supplier or receiver, one line",
         "insert into Purchases(ID, IngredientID, Dt, Volume, Cost, PricePerUnit) values "
         "(8, 1, '2019-05-02', 3, 150, 50)",
         TDocViewKind::Purchase, true, TWriteOffKind::Ingredient, 8,
         {{L::DocNo, "Старая запись закупа № LEGACY-8"},
          {L::DocDate, "Дата: 2019-05-02"},
          {L::Supplier, "Поставщик: "},
          {L::Receiver, "Получатель: "},
          {L::Total, "Итого: 150"}},
         {{"1", "Мука (кг)", "3", "50", "150"}}},
        {"sale on credit: the pay type by its Russian name",
         "insert into SaleDocs(ID, DocNo, DocDate, CustomerID, CustomerNameSnapshot, PayType, TotalAmount) "
         "values (3, 'ПР-20250312-001', '2025-03-12', 1, 'Кафе «Ромашка» (старое имя)', 'credit', 4560);"
         "insert into SaleDocItems(SaleDocID, LineNo, ProductID, ProductNameSnapshot, Qty, SalePrice, LineTotal) "
         "values (3, 1, 1, 'Эклер', 24, 90, 2160), (3, 2, 2, 'Торт «Наполеон»', 2, 1200, 2400)",
         TDocViewKind::Sale, false, TWriteOffKind::Ingredient, 3,
         {{L::DocNo, "Накладная продажи № ПР-20250312-001"},
          {L::DocDate, "Дата: 2025-03-12"},
          {L::Customer, "Покупатель: Кафе «Ромашка» (старое имя)"},
          {L::PayType, "Оплата: долг"},
          {L::Total, "Итого: 4560"}},
         {{"1", "Эклер", "24", "90", "2160"}, {"2", "Торт «Наполеон»", "2", "1200", "2400"}}},
        {"older sale 12: quantity times price, cash without a customer",
         "insert into Sales(ID, ProductID, Dt, Qty, SalePrice, PayType) values (12, 1, '2019-06-01', 2.5, 90, "
         "'cash')",
         TDocViewKind::Sale, true, TWriteOffKind::Ingredient, 12,
         {{L::DocNo, "Старая запись продажи № LEGACY-12"},
          {L::DocDate, "Дата: 2019-06-01"},
          {L::Customer, "Покупатель: "},
          {L::PayType, "Оплата: наличные"},
          {L::Total, "Итого: 225"}},
         {{"1", "Эклер", "2,5", "90", "225"}}},
        {"return written off",
         "insert into ReturnDocs(ID, DocNo, DocDate, CustomerID, CustomerNameSnapshot, ReturnMode, TotalAmount) "
         "values (4, 'ВЗ-20250314-001', '2025-03-14', 1, 'Кафе «Ромашка»', 'writeoff', 540);"
         "insert into ReturnDocItems(ReturnDocID, LineNo, ProductID, ProductNameSnapshot, Qty, SalePrice, "
         "LineTotal) values (4, 1, 1, 'Эклер', 6, 90, 540)",
         TDocViewKind::Return, false, TWriteOffKind::Ingredient, 4,
         {{L::DocNo, "Накладная возврата № ВЗ-20250314-001"},
          {L::DocDate, "Дата: 2025-03-14"},
          {L::Customer, "Покупатель: Кафе «Ромашка»"},
          {L::Mode, "Режим: Списание"},
          {L::Total, "Итого: 540"}},
         {{"1", "Эклер", "6", "90", "540"}}},
        {"return put back on stock",
         "insert into ReturnDocs(ID, DocNo, DocDate, CustomerNameSnapshot, ReturnMode, TotalAmount) "
         "values (5, 'ВЗ-20250314-002', '2025-03-14', null, 'restock', 0)",
         TDocViewKind::Return, false, TWriteOffKind::Ingredient, 5,
         {{L::DocNo, "Накладная возврата № ВЗ-20250314-002"},
          {L::DocDate, "Дата: 2025-03-14"},
          {L::Customer, "Покупатель: "},
          {L::Mode, "Режим: На склад"},
          {L::Total, "Итого: 0"}},
         {}},
        {"production",
         "insert into ProductionDocs(ID, DocNo, DocDate, TotalAmount) values (5, 'ПВ-20250314-001', "
         "'2025-03-14', 720.333);"
         "insert into ProductionDocItems(ProductionDocID, LineNo, ProductID, ProductNameSnapshot, Qty, UnitCost, "
         "LineTotal) values (5, 1, 1, 'Эклер', 12, 60.02777, 720.333)",
         TDocViewKind::Production, false, TWriteOffKind::Ingredient, 5,
         {{L::DocNo, "Накладная производства № ПВ-20250314-001"},
          {L::DocDate, "Дата: 2025-03-14"},
          {L::Total, "Итого: 720,33"}},
         {{"1", "Эклер", "12", "60,03", "720,33"}}},
        {"older production batch",
         "insert into ProductionBatches(ID, ProductID, Dt, Qty, UnitCost) values (9, 2, '2019-01-10', 4, 312.5)",
         TDocViewKind::Production, true, TWriteOffKind::Ingredient, 9,
         {{L::DocNo, "Старая запись производства № LEGACY-9"},
          {L::DocDate, "Дата: 2019-01-10"},
          {L::Total, "Итого: 1250"}},
         {{"1", "Торт «Наполеон»", "4", "312,5", "1250"}}},
        {"salary: the date in the number label",
         "insert into SalaryDocs(ID, DocNo, DocDate, EmployeeID, EmployeeNameSnapshot, Amount) values "
         "(2, 'ЗП-20250110-002', '2025-01-10', 1, 'Орлов Игорь', 25000.5)",
         TDocViewKind::Salary, false, TWriteOffKind::Ingredient, 2,
         {{L::DocNo, "Ведомость выплаты зарплаты № ЗП-20250110-002 от 10.01.2025"},
          {L::Employee, "Сотрудник: Орлов Игорь"},
          {L::Total, "Итого: 25000,5"}},
         {{"1", "Орлов Игорь", "25000,5"}}},
        {"older salary",
         "insert into Salaries(ID, EmployeeID, Dt, Amount) values (3, 1, '2019-02-05', 12000)",
         TDocViewKind::Salary, true, TWriteOffKind::Ingredient, 3,
         {{L::DocNo, "Старая выплата зарплаты № LEGACY-3 от 05.02.2019"},
          {L::Employee, "Сотрудник: Орлов Игорь"},
          {L::Total, "Итого: 12000"}},
         {{"1", "Орлов Игорь", "12000"}}},
        {"customer payment: no date label",
         "insert into PaymentDocs(ID, DocNo, DocDate, CustomerID, CustomerNameSnapshot, Amount) values "
         "(6, 'ПЛ-20250314-001', '2025-03-14', 1, 'Кафе «Ромашка»', 600)",
         TDocViewKind::Payment, false, TWriteOffKind::Ingredient, 6,
         {{L::DocNo, "Документ оплаты № ПЛ-20250314-001"},
          {L::Customer, "Клиент: Кафе «Ромашка»"},
          {L::Total, "Итого: 600"}},
         {{"1", "Кафе «Ромашка»", "600"}}},
        {"older customer payment",
         "insert into CustomerPayments(ID, CustomerID, Dt, Amount) values (4, 1, '2019-03-01', 75.25)",
         TDocViewKind::Payment, true, TWriteOffKind::Ingredient, 4,
         {{L::DocNo, "Старый платеж № LEGACY-4"}, {L::Customer, "Клиент: Кафе «Ромашка»"}, {L::Total, "Итого: 75,25"}},
         {{"1", "Кафе «Ромашка»", "75,25"}}},
        {"ingredient write-off: names with their units, the unit once",
         "insert into WriteOffDocs(ID, DocNo, DocDate, WriteOffKind) values (3, 'СП-20250314-001', '2025-03-14', "
         "'ingredient');"
         "insert into WriteOffs(IngredientID, WriteOffDocID, LineNo, IngredientNameSnapshot, UnitSnapshot, Dt, "
         "QtyBase) values (2, 3, 2, 'Ванилин', ' гр ', '2025-03-14', 20), (1, 3, 1, 'Мука (кг)', 'кг', "
         "'2025-03-14', 1.5)",
         TDocViewKind::WriteOff, false, TWriteOffKind::Ingredient, 3,
         {{L::DocNo, "Документ списания № СП-20250314-001"}, {L::DocDate, "Дата: 2025-03-14"}, {L::Type, "Тип: Продукты"}},
         {{"1", "Мука (кг)", "1,5"}, {"2", "Ванилин (гр)", "20"}}},
        {"product write-off: a name without a unit stays bare",
         "insert into WriteOffDocs(ID, DocNo, DocDate, WriteOffKind) values (4, 'СИ-20250314-001', '2025-03-14', "
         "'product');"
         "insert into ProductWriteOffs(ProductID, WriteOffDocID, LineNo, ProductNameSnapshot, UnitSnapshot, Dt, "
         "Qty) values (1, 4, 1, 'Эклер', 'шт', '2025-03-14', 3), (2, 4, 2, 'Торт «Наполеон»', null, '2025-03-14', 1)",
         TDocViewKind::WriteOff, false, TWriteOffKind::Product, 4,
         {{L::DocNo, "Документ списания № СИ-20250314-001"}, {L::DocDate, "Дата: 2025-03-14"}, {L::Type, "Тип: Изделия"}},
         {{"1", "Эклер (шт)", "3"}, {"2", "Торт «Наполеон»", "1"}}},
        {"older ingredient write-off 5: the catalog's name and unit stand in for missing snapshots",
         "insert into WriteOffs(ID, IngredientID, Dt, QtyBase) values (5, 2, '2019-04-04', 7)",
         TDocViewKind::WriteOff, true, TWriteOffKind::Ingredient, 5,
         {{L::DocNo, "Документ списания № LEGACY-WI-5"}, {L::DocDate, "Дата: 2019-04-04"}, {L::Type, "Тип: Продукты"}},
         {{"1", "Ванилин (гр)", "7"}}},
        {"older product write-off 5",
         "insert into ProductWriteOffs(ID, ProductID, ProductNameSnapshot, Dt, Qty) values (5, 2, 'Торт старый', "
         "'2019-04-05', 1)",
         TDocViewKind::WriteOff, true, TWriteOffKind::Product, 5,
         {{L::DocNo, "Документ списания № LEGACY-WP-5"}, {L::DocDate, "Дата: 2019-04-05"}, {L::Type, "Тип: Изделия"}},
         {{"1", "Торт старый (шт)", "1"}}},
    };
    return cases;
}

} // namespace

// Runs each case through insert, load and compare. The checks are non-fatal, so a mismatch in one
// case does not keep the later ones from running.
TEST_F(DocViewDataTest, EveryViewShowsItsRecordInItsLabelsAndLines) {
    for (const ViewCase& c : viewCases()) {
        SCOPED_TRACE(c.name);
        // Rows from earlier cases stay in place, so a loader that ignored the ID would pick up
        // lines or totals of another record.
        conn().exec(QString::fromUtf8(c.sql));
        // The document loader gets no write-off kind: it has to find it in the stored document,
        // which the check further down confirms.
        const TDocViewContent v = c.legacy ? LoadDocViewLegacy(conn(), c.kind, c.id, c.writeOffKind)
                                           : LoadDocViewDocument(conn(), c.kind, c.id);
        EXPECT_EQ(v.Kind, c.kind);
        // Exactly one of the two IDs is set. Sale 3 gives DocID 3 and LegacyID 0; older sale 12
        // gives DocID 0 and LegacyID 12.
        EXPECT_EQ(v.DocID, c.legacy ? 0 : c.id);
        EXPECT_EQ(v.LegacyID, c.legacy ? c.id : 0);
        EXPECT_EQ(v.isLegacy(), c.legacy);
        // For other kinds the expected value is only the filler, so comparing it would prove
        // nothing.
        if (c.kind == TDocViewKind::WriteOff)
            EXPECT_EQ(v.WriteOffKind, c.writeOffKind);
        // Starts with empty strings, so labels the case does not list are checked for being empty
        // rather than skipped.
        std::array<QString, kDocLabelCount> expected;
        for (const auto& [label, text] : c.labels)
            expected[size_t(label)] = text;
        for (int l = 0; l < kDocLabelCount; ++l)
            EXPECT_EQ(v.Labels[size_t(l)], expected[size_t(l)]) << "label " << l;
        // Compares the number of lines, their order and each cell at once.
        EXPECT_EQ(v.Lines, c.lines);
    }
}

// The two outcomes of a missing ID differ by kind: the kinds in the table throw an AppError with
// their own message, while a write-off returns content with no labels and no lines. Callers that
// handle only the exception would show a blank view for a missing write-off.
TEST_F(DocViewDataTest, AMissingRecordIsNamedAndAMissingWriteOffLeavesTheViewEmpty) {
    const struct {
        TDocViewKind kind;
        bool legacy;
        const char* message;
    } cases[] = {
        {TDocViewKind::Purchase, false, "Документ закупа не найден."},
        {TDocViewKind::Purchase, true, "Старая запись закупа не найдена."},
        {TDocViewKind::Sale, false, "Документ продажи не найден."},
        {TDocViewKind::Sale, true, "Старая запись продажи не найдена."},
        {TDocViewKind::Return, false, "Документ возврата не найден."},
        {TDocViewKind::Production, false, "Документ производства не найден."},
        {TDocViewKind::Production, true, "Старая запись производства не найдена."},
        {TDocViewKind::Salary, false, "Документ зарплаты не найден."},
        {TDocViewKind::Salary, true, "Старая выплата зарплаты не найдена."},
        {TDocViewKind::Payment, false, "Документ оплаты не найден."},
        {TDocViewKind::Payment, true, "Старый платеж не найден."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            // No row with ID 41 is inserted by this test or the seed. The result is dropped, as
            // only the exception counts.
            c.legacy ? LoadDocViewLegacy(conn(), c.kind, 41) : LoadDocViewDocument(conn(), c.kind, 41);
            // Reached only when the loader returns normally. It records the failure without
            // throwing, so the remaining kinds are still tried.
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    // Older write-offs are tried with both kinds because each kind reads its own table. The loaded
    // contents live in the braced list until the loop ends, so the reference stays valid.
    for (const TDocViewContent& v :
         {LoadDocViewDocument(conn(), TDocViewKind::WriteOff, 41),
          LoadDocViewLegacy(conn(), TDocViewKind::WriteOff, 41, TWriteOffKind::Ingredient),
          LoadDocViewLegacy(conn(), TDocViewKind::WriteOff, 41, TWriteOffKind::Product)}) {
        for (const QString& label : v.Labels)
            EXPECT_TRUE(label.isEmpty());
        EXPECT_TRUE(v.Lines.empty());
        // Even without a record the grid has its caption row and one blank row.
        EXPECT_EQ(DocViewGridCells(v).size(), 2u);
    }
}

// Covers both ways to reach the minimum of two rows: a document without lines, padded with a blank
// row, and a salary, whose single line comes from the document itself.
TEST_F(DocViewDataTest, TheGridHoldsTheCaptionsAndAtLeastOneDataRow) {
    // The return gets no item rows on purpose.
    conn().exec("insert into ReturnDocs(ID, DocNo, DocDate, ReturnMode) values (5, 'ВЗ-20250314-002', "
                "'2025-03-14', 'restock');"
                "insert into SalaryDocs(ID, DocNo, DocDate, EmployeeNameSnapshot, Amount) values "
                "(2, 'ЗП-20250110-002', '2025-01-10', 'Орлов Игорь', 100)");
    const std::vector<QStringList> empty = DocViewGridCells(LoadDocViewDocument(conn(), TDocViewKind::Return, 5));
    // Fatal, unlike the checks after it, because they index rows 0 and 1.
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[0], QStringList({"№", "Изделие", "Количество", "Цена за 1 ед.", "Сумма"}));
    // The padding row has as many cells as there are captions, so the grid keeps a rectangular
    // shape.
    EXPECT_EQ(empty[1], QStringList({"", "", "", "", ""}));

    const std::vector<QStringList> salary =
        DocViewGridCells(LoadDocViewDocument(conn(), TDocViewKind::Salary, 2));
    ASSERT_EQ(salary.size(), 2u);
    EXPECT_EQ(salary[0], QStringList({"№", "Сотрудник", "Сумма"}));
    // Salaries have no item table: the line is number 1, the employee's name and the document's
    // amount.
    EXPECT_EQ(salary[1], QStringList({"1", "Орлов Игорь", "100"}));
}

// Checks the fixed per-kind information, without loading a record. Whether a kind is editable and
// whether it has a refusal text for older records are separate facts: a return is editable yet has
// no such text, and production has neither.
TEST_F(DocViewDataTest, OnlyDocumentsOfKindsWithAnEditorCanBeCorrected) {
    const struct {
        TDocViewKind kind;
        bool editable;
        // An empty string means the kind defines no refusal text.
        const char* legacyRefusal;
    } cases[] = {
        {TDocViewKind::Purchase, true, "Редактирование доступно только для новых документов закупа."},
        {TDocViewKind::Sale, true, "Редактирование доступно только для новых документов продажи."},
        {TDocViewKind::Return, true, ""},
        {TDocViewKind::Production, false, ""},
        {TDocViewKind::Salary, true, "Редактирование доступно только для новых документов зарплаты."},
        {TDocViewKind::Payment, true, "Редактирование доступно только для новых документов оплаты."},
        {TDocViewKind::WriteOff, true, "Редактирование доступно только для новых документов списания."},
    };
    for (const auto& c : cases) {
        const TDocViewKindInfo& info = DocViewKindInfo(c.kind);
        // Catches a lookup that returns the entry of another kind, for instance after the kinds
        // and their entries get out of step.
        EXPECT_EQ(info.Kind, c.kind);
        EXPECT_EQ(info.Editable, c.editable) << info.ClassName.toStdString();
        EXPECT_EQ(info.LegacyEditRefusal, QString::fromUtf8(c.legacyRefusal));
    }
}

// Blanks around the value are trimmed and a time after the date is dropped, so "
// 2025-03-14T09:05:00 " becomes "14.03.2025". Text that does not start with four digits, two
// digits and two digits joined by dashes comes back as stored: "abcd-ef-gh" has the dashes in
// place but no digits.
TEST(DocViewDates, StoredDatesShowAsDayMonthYear) {
    const std::pair<const char*, const char*> cases[] = {
        {"2025-01-10", "10.01.2025"},
        {" 2025-03-14T09:05:00 ", "14.03.2025"},
        {"2025-03-14 09:05:00", "14.03.2025"},
        {"2025-3-14", "2025-3-14"},   // nine characters: as stored
        {"10.01.2025", "10.01.2025"}, // not a stored date
        {"abcd-ef-gh", "abcd-ef-gh"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(DateToDisplay(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// W is the client width less 6 pixels, and the columns are number, name, quantity, price and sum.
// Width 0 exposes the floors: 40, 420, 110, 120 and 120. When the floors push the total past W,
// only the name shrinks, down to its own floor. At 881 the widths add up to exactly 875 again; at
// 766 they come to 816 against a W of 760, since the name may not go below 420.
TEST(DocViewColumns, PurchaseAndSaleColumnsShareTheGridByProportionWithFloors) {
    const struct {
        int clientWidth;
        std::vector<int> widths;
    } cases[] = {
        // W = 1500: 6, 56, 13, 12 per cent, the sum takes the rest.
        {1506, {90, 840, 195, 180, 195}},
        // W = 875: 52.5 rounds to the even 52; the price and the sum stay at their 120 floor, 21 pixels
        // past W, which the name (490) gives back.
        {881, {52, 469, 114, 120, 120}},
        // W = 925: 55.5 rounds to the even 56; the name gives back 9 of its 518.
        {931, {56, 509, 120, 120, 120}},
        // W = 1000: every share reaches its floor, nothing to give back.
        {1006, {60, 560, 130, 120, 130}},
        // W = 760: the name cannot give back all of the excess and stops at 420.
        {766, {46, 420, 110, 120, 120}},
        // W below 750: the name keeps 420 and the sum 120, so the columns overrun the grid.
        {706, {42, 420, 110, 120, 120}},
        {0, {40, 420, 110, 120, 120}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WideDocViewColumnWidths(c.clientWidth), c.widths) << c.clientWidth;
}
