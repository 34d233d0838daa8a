#pragma once
#include "documents/PickerFilter.h"
#include "documents/SalePosting.h"
#include "ui/GridItemPicker.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TDataModule1;
class TFluentCardPanel;

// What the sale window and the return editor share: the customer box, the five-column product grid with
// its picker, adding and deleting rows, and the sum/price arithmetic of edited cells.
class TSaleGridForm : public QDialog {
    Q_OBJECT
public:
    TSaleGridForm(TDataModule1& dm, QWidget* parent);
    ~TSaleGridForm() override;

    int DataRowCount() const;
    TGridItemPicker* Picker() const { return FPicker; }

public slots:
    void btnAddRowClick();
    void btnDeleteRowClick();
    void btnCloseClick();

protected:
    void changeEvent(QEvent* event) override;
    virtual void FormActivate();

    // Builds the top card's customer box and the lower card's grid; the window lays them out.
    void BuildCustomerBox(QWidget* parent);
    void BuildGrid(QWidget* parent, const QString& accessibleName, const TGridPickerOptions& pickerOptions);
    QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text);
    void Centre();
    // Last step of a window's constructor: an empty grid, the lists, the common look, the column
    // widths and the centred position.
    void FinishBuilding();

    void LoadProducts();
    void LoadCustomers();
    // Selects the customer with that ID; without one an item with the snapshot name and the ID is added.
    void SelectCustomer(qint64 id, const QString& snapshot);
    bool CustomerChosen() const;
    qint64 ChosenCustomerID() const;
    QString CustomerText() const;

    void ResetGrid();
    void AppendRow(const QString& qty);
    void Renumber();
    void FocusCell(int row, int column);
    QString CellText(int row, int column) const;
    void SetCellText(int row, int column, const QString& text);
    std::vector<TSaleGridRow> GridRows() const;
    void FillGrid(const std::vector<TSaleGridRow>& rows);
    void WriteBack(const std::vector<TSaleGridRow>& rows);
    // Closes an open cell editor (its text counts as typed) and commits a visible picker.
    void FinishEditing();
    // Runs an action of a button; an error is shown by the application's handler, a refused row gets the
    // cursor first.
    void Guarded(const std::function<void()>& action);

    TDataModule1& FDM;
    std::vector<TSaleProduct> FProducts;
    QHash<qint64, QString> FProductNameByID;
    QHash<qint64, double> FProductPriceByID;
    bool FUpdatingGrid = false;
    bool FFocusPending = false;

    QLabel* lblCustomer = nullptr;
    QComboBox* cbCustomer = nullptr;
    QTableWidget* gridItems = nullptr;
    TGridItemPicker* FPicker = nullptr;
    QPushButton* btnAddRow = nullptr;
    QPushButton* btnDeleteRow = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;

private:
    void gridItemsSetEditText(int row, int column);
    void PickerItemCommitted(int row, qint64 id);
    QList<TPickerItem> PickerItems();
};
