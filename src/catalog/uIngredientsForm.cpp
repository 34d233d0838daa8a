#include "catalog/uIngredientsForm.h"

#include "access/uAuth.h"
#include "common/AppMessages.h"
#include "data/Units.h"
#include "data/uDM.h"
#include "documents/DocShared.h"
#include "documents/uWriteOffForm.h"
#include "ui/DatasetModel.h"
#include "ui/StyledGrid.h"
#include "ui/uUIStyle.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableView>

namespace {

// The unit column is chosen from the list of units; the other cells keep the grid's editors.
class TUnitColumnDelegate : public TStyledGridDelegate {
public:
    TUnitColumnDelegate(int unitColumn, QObject* parent) : TStyledGridDelegate(parent), FColumn(unitColumn) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (index.column() != FColumn)
            return TStyledGridDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        box->addItems(BaseUnits());
        box->setAccessibleName(QStringLiteral("Ед. изм."));
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            const int i = box->findText(index.data(Qt::EditRole).toString());
            box->setCurrentIndex(i < 0 ? 0 : i);
            return;
        }
        TStyledGridDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            if (box->currentText() != index.data(Qt::EditRole).toString())
                model->setData(index, box->currentText(), Qt::EditRole);
            return;
        }
        TStyledGridDelegate::setModelData(editor, model, index);
    }

private:
    int FColumn;
};

} // namespace

TFmIngredients::TFmIngredients(QWidget* parent)
    : TCatalogListForm(*DataModule1(), DataModule1()->qryIngredients, parent) {
    setObjectName(QStringLiteral("TFmIngredients"));
    setWindowTitle(QStringLiteral("Продукты"));
    resize(800, 450);
    setMinimumSize(760, 420);
    FUnfilterWhenInactive = true;

    BuildList({{QStringLiteral("ID"), QStringLiteral("ID"), 50},
               {QStringLiteral("Name"), QStringLiteral("Наименование продукта"), 230},
               {QStringLiteral("BaseUnit"), QStringLiteral("Ед. изм."), 90},
               {QStringLiteral("StockInBase"), QStringLiteral("Склад (остаток)"), 140},
               {QStringLiteral("LastPurchasePrice"), QStringLiteral("Стоимость за 1 единицу"), 200}},
              QStringLiteral("Name"), false, &IngredientsSortSql);
    btnWriteOff = AddToolbarButton(QStringLiteral("btnWriteOff"), QStringLiteral("Списать"));
    SetWidgetTag(btnWriteOff, StyleTag::WarningButton);
    connect(btnWriteOff, &QPushButton::clicked, this, &TFmIngredients::btnWriteOffClick);
    grid->setItemDelegate(new TUnitColumnDelegate(FModel->columnOf(QStringLiteral("BaseUnit")), grid));
    connect(FModel, &DatasetModel::stateChanged, this, &TFmIngredients::UpdateStockLock);
    connect(FModel, &DatasetModel::currentRowChanged, this, &TFmIngredients::UpdateStockLock);
    FinishLayout();
    btnWriteOff->setEnabled(IsAdmin());
    UpdateStockLock();
}

TFmIngredients::~TFmIngredients() = default;

void TFmIngredients::UpdateStockLock() {
    // The opening stock of a new ingredient may be typed; afterwards only documents change it.
    const bool inserting = FDataset.state() == Dataset::State::Insert;
    FDataset.setFieldFlags(QStringLiteral("StockInBase"), inserting ? Dataset::NoFlags : Dataset::ReadOnly);
}

void TFmIngredients::ListChanged() {
    UpdateStockLock();
}

void TFmIngredients::EnsureListLoaded() {
    const QVariant id = CurrentID();
    Guarded([&] {
        if (FDataset.isEditing())
            return;
        if (!FDataset.isOpen())
            FDataset.open();
        FDataset.clearFilter();
        if (FDataset.isEmpty() &&
            FDM.FDConnection1.scalar(QStringLiteral("select count(*) as Cnt from Ingredients")).toLongLong() >
                0) {
            FDataset.close();
            FDataset.setSql(QStringLiteral("select * from Ingredients order by ") +
                            FirstLetterLowerSql(QStringLiteral("Name")) + QStringLiteral(", ID"));
            FDataset.open();
        }
    });
    ReapplyFilter(id);
    Guarded([&] {
        if (!id.isNull() && !FDataset.isEditing() && CurrentID() != id)
            FDataset.locate(QStringLiteral("ID"), id);
    });
}

void TFmIngredients::FormShow() {
    btnWriteOff->setEnabled(IsAdmin());
    EnsureListLoaded();
    UpdateStockLock();
}

void TFmIngredients::FormActivate() {
    if (!FDataset.isOpen() || (FDataset.isEmpty() && !FDataset.isFiltered()))
        EnsureListLoaded();
    else
        TCatalogListForm::FormActivate();
    UpdateStockLock();
}

void TFmIngredients::btnWriteOffClick() {
    if (!IsAdmin()) {
        ShowInfo(AdminOnlyMessage());
        return;
    }
    TFmIngredientWriteOff::ExecuteNew(this);
    Guarded([&] {
        if (FDataset.isOpen() && !FDataset.isEditing())
            FDataset.refresh();
    });
    EnsureListLoaded();
}
