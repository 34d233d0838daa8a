#pragma once
#include "documents/PickerFilter.h"
#include "documents/PurchasePosting.h"

#include <QDialog>
#include <QHash>
#include <vector>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TFluentCardPanel;
class TGridItemPicker;

// The purchase window ("Закуп"). New purchases: one modeless window that stays open and starts a fresh
// document after each save. Corrections of a stored purchase: a modal window per call of ExecuteEdit.
class TFmPurchase : public QDialog {
    Q_OBJECT
public:
    // Grid columns.
    enum { ColNo = 0, ColName = 1, ColQty = 2, ColPrice = 3, ColSum = 4, ColCount = 5 };

    explicit TFmPurchase(QWidget* parent = nullptr);
    ~TFmPurchase() override;

    // Opens the stored purchase modally; true when the user saved it. AppError "Документ закупа не найден."
    // when it does not exist (the window does not open).
    static bool ExecuteEdit(qint64 APurchaseDocID, QWidget* parent = nullptr);

    // Loads a stored purchase into the window (edit mode).
    void LoadDocument(qint64 docId);
    qint64 EditingDocID() const { return FEditingDocID; }
    TGridItemPicker* Picker() const { return FPicker; }

public slots:
    void FormShow();
    void btnSaveClick();
    void btnCancelClick();
    void btnAddRowClick();
    void btnDeleteRowClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void gridItemsSetEditText(int row, int column);
    void PickerItemCommitted(int row, qint64 id);
    void ReloadIngredients();
    QList<TPickerItem> PickerItems();
    void ApplyReceiverDefaults();
    void StoreReceiverSettings();
    void ResetForNewDocument();
    void SetRowCount(int rows);
    void InitRow(int row);
    void RenumberRows();
    void RecalcTotal();
    QString CellText(int row, int column) const;
    void SetCellText(int row, int column, const QString& text);
    std::vector<TPurchaseRow> GridRows() const;
    void WriteBackFilledCells(const std::vector<TPurchaseRow>& rows);
    void CommitCellEditor();

    qint64 FEditingDocID = 0;
    QString FEditingDocNo;
    std::vector<TPurchaseIngredient> FIngredients;
    QHash<qint64, double> FLastPrices;
    bool FUpdatingGrid = false;

    TFluentCardPanel* pnlHeader = nullptr;
    TFluentCardPanel* pnlLines = nullptr;
    QLabel* lblDate = nullptr;
    QDateEdit* dtPurchase = nullptr;
    QLabel* lblSupplier = nullptr;
    QLineEdit* edtSupplier = nullptr;
    QLabel* lblReceiver = nullptr;
    QLineEdit* edtReceiver = nullptr;
    QCheckBox* chkAutoFillReceiver = nullptr;
    QLabel* lblLinesTitle = nullptr;
    QTableWidget* gridItems = nullptr;
    QPushButton* btnAddRow = nullptr;
    QPushButton* btnDeleteRow = nullptr;
    QLabel* lblTotalCaption = nullptr;
    QLabel* lblTotal = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    TGridItemPicker* FPicker = nullptr;
};
