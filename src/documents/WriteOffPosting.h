#pragma once
#include "common/AppError.h"
#include "documents/DocShared.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <vector>

namespace db {
class Connection;
}
class TDataModule1;
class Dataset;

// The two write-off kinds share one implementation; everything that differs between them is data.
enum class TWriteOffKind { Ingredient, Product };

struct TWriteOffKindInfo {
    DocKind Kind;
    QString KindCode;       // WriteOffDocs.WriteOffKind
    QString Caption;        // window caption of a new document
    QString EditCaption;    // + document number
    QString WrongKind;      // a stored document of the other kind
    QString NameHeader;     // header of grid column 0
    QString ItemsSql;       // picker list: ID, Name, BaseUnit in catalog order
    bool BareNameKey;       // the bare name is a lookup key too, not only the display text
    QString LineTable;      // WriteOffs / ProductWriteOffs
    QString ItemColumn;     // IngredientID / ProductID
    QString QtyColumn;      // QtyBase / Qty
    QString SnapshotColumn; // IngredientNameSnapshot / ProductNameSnapshot
    QString StockTable;     // Ingredients / Products
    QString StockColumn;    // StockInBase / Stock
    QString NotFound;       // "Строка %1: … "%2" …"
    QString BadQty;         // "Строка %1: …"
    bool UnitInWarningName; // the shortage warning names the item with its unit
    QString ShortageTail;   // last words of the shortage warning
    QString ActionCreate;
    QString ActionUpdate;
    QString Section;
    bool PickerOnSelect; // the picker also opens when a name cell is selected, without the close delay
};

const TWriteOffKindInfo& WriteOffKindInfo(TWriteOffKind kind);

// One catalog item the picker offers.
struct TWriteOffItem {
    qint64 ID = 0;
    QString Name;
    QString BaseUnit;
    // Trimmed name + " (" + unit + ")" when the unit is not empty.
    QString DisplayText() const;
};

std::vector<TWriteOffItem> LoadWriteOffItems(db::Connection& conn, TWriteOffKind kind);

// The item a cell names: a still-valid picked ID wins; otherwise the lookup keys of the kind.
std::optional<qint64> ResolveWriteOffItem(TWriteOffKind kind, const QString& typed,
                                          const std::vector<TWriteOffItem>& items, qint64 pickedId = 0);

struct TWriteOffRow {
    QString Name;
    qint64 PickedID = 0;
    QString Qty;
};

struct TWriteOffDocument {
    qint64 ID = 0; // 0 for a new document
    QString DocNo;
    QDate DocDate;
    std::vector<TWriteOffRow> Rows;
};

struct TWriteOffLine {
    int Row = 0; // grid row, counted from 1
    qint64 ItemID = 0;
    double Qty = 0;
};

// A refused row. A shortage is a warning the window shows itself (cursor on the quantity cell); every
// other refusal is an error.
class TWriteOffRowError : public AppError {
public:
    TWriteOffRowError(const QString& message, int row, bool shortage)
        : AppError(message), m_row(row), m_shortage(shortage) {}
    int row() const { return m_row; }
    bool isShortage() const { return m_shortage; }

private:
    int m_row;
    bool m_shortage;
};

// "ВНИМАНИЕ!": the heading of the shortage warning.
QString WriteOffShortageHeading();

// A stored document for correction: "Документ списания не найден." when it does not exist, the kind's
// wrong-kind message when it is of the other kind. Quantities are full values so an untouched line saves
// unchanged.
TWriteOffDocument LoadWriteOffDocument(db::Connection& conn, TWriteOffKind kind, qint64 docId);

// Checks the rows in order (empty name cells skipped) and stops at the first refusal. Rows of one item
// are added up before they are compared with its stock; ownStored is what the edited document already
// took off per item and counts as available.
std::vector<TWriteOffLine> ValidateWriteOffRows(db::Connection& conn, TWriteOffKind kind,
                                                const std::vector<TWriteOffRow>& rows,
                                                const std::vector<TWriteOffItem>& items,
                                                const QHash<qint64, double>& ownStored = {});

struct TWriteOffSaved {
    qint64 DocID = 0;
    QString DocNo;
    bool Edited = false;
    int LineCount = 0;
    AfterCommit After{QString()};
    // "Списание сохранено." / "Изменения по списанию сохранены. " + number
    QString SavedText() const;
};

// The whole save: pending catalog edits posted, rows validated, number made, every write in one
// transaction, then the action log and the dataset refresh. Throws before the commit, leaving the database
// as it was; never throws after it.
TWriteOffSaved SaveWriteOff(TDataModule1& dm, TWriteOffKind kind, const TWriteOffDocument& doc,
                            const std::vector<TWriteOffItem>& items);
