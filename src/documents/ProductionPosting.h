#pragma once
#include "common/AppError.h"
#include "documents/DocShared.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace db {
class Connection;
}
class TDataModule1;

// One grid row of the production window as the user left it.
struct TProdGridRow {
    QString ProductText; // the product cell
    QString QtyText;     // the quantity cell
    qint64 PickedID = 0; // product chosen in the picker while the cell still shows it; 0 when typed
};

// A validated line.
struct TProdLine {
    qint64 ProductID = 0;
    QString ProductName; // trimmed cell text, stored as the snapshot
    double Qty = 0;
    int GridRow = 0; // data row it came from, counted from 1
};

// Total base quantity of one ingredient that all lines together consume.
struct TIngredientNeed {
    qint64 IngredientID = 0;
    double Qty = 0;
};

struct TProductionPlan {
    std::vector<TProdLine> Lines;
    std::vector<TIngredientNeed> Need; // in the order the ingredients first appear
    QStringList ShortIngredients;      // names of ingredients whose stock does not cover the need
    // "Недостаточно ингредиентов:…Списание будет выполнено."; empty when the stock covers everything.
    // Only information: the save goes on and stocks may become negative.
    QString shortageMessage() const;
};

// A row that stops the save. The window puts the cursor on it; a duplicate product is shown as
// information and stops without an error dialog, everything else is an error.
class TProductionRowError : public AppError {
public:
    TProductionRowError(const QString& message, int gridRow, int column, bool duplicate = false)
        : AppError(message), FGridRow(gridRow), FColumn(column), FDuplicate(duplicate) {}
    int gridRow() const { return FGridRow; }
    int column() const { return FColumn; } // kProdColProduct or kProdColQty
    bool duplicate() const { return FDuplicate; }
    const char* className() const noexcept override { return "AppError"; }

private:
    int FGridRow;
    int FColumn;
    bool FDuplicate;
};

// Grid columns of the production window: "№", "Продукция", "Количество шт".
constexpr int kProdColNo = 0;
constexpr int kProdColProduct = 1;
constexpr int kProdColQty = 2;

// "select ID, Name from Products order by Name": what the picker lists.
std::vector<CatalogItemRef> LoadProductionProducts(db::Connection& conn);

// The product a cell names: the picked ID while the cell still shows that product, else the one product
// whose name equals the trimmed text, else the one whose name equals it ignoring letter case. Two products
// behind one text mean "not found".
std::optional<qint64> ResolveProductName(const QString& typed, const std::vector<CatalogItemRef>& products,
                                         qint64 pickedId = 0);

// Checks every row in order (rows with an empty product cell are skipped) and stops at the first bad one
// with TProductionRowError; no rows at all is an AppError. Builds the need map and the shortage list.
// Reads only.
TProductionPlan ValidateProduction(db::Connection& conn, const std::vector<TProdGridRow>& rows);

// Recipe cost of one piece at the ingredients' last purchase prices (a missing price counts as 0).
double ProductionUnitCost(db::Connection& conn, qint64 productId);

struct TProductionSaved {
    qint64 DocID = 0;
    QString DocNo;
    double Total = 0;
    int LineCount = 0;
};

// Numbers the document and writes it in one transaction: header, lines, batches at the recipe cost,
// product stock up, ingredient stock down (it may go below zero), open sales of every produced product
// allocated to the new batches, the total. Any error rolls all of it back and is raised again.
TProductionSaved PostProduction(db::Connection& conn, const QDate& docDate,
                                const std::vector<TProdLine>& lines);

// "№: …; Позиций: …; Итого: …" of the action-log row.
QString ProductionLogDetails(const TProductionSaved& saved);

// Steps after the commit: the action-log row and the refresh of qryProducts and qryIngredients where
// open. Never throws; failures are collected for the report.
AfterCommit FinishProduction(TDataModule1& dm, const TProductionSaved& saved);

// "Производство сохранено. " + number.
QString ProductionSavedText(const TProductionSaved& saved);
