#pragma once
#include "documents/DocShared.h"

#include <QWidget>
#include <vector>

class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class TDataModule1;
class TFluentCardPanel;
class TGridItemPicker;

// Production: products made with their number of pieces. New documents only; the window stays open
// after a save and starts the next document.
class TFmProduction : public QWidget {
    Q_OBJECT
public:
    explicit TFmProduction(TDataModule1& dm, QWidget* parent = nullptr);
    ~TFmProduction() override;

    // Grid rows holding data (the header is not a row of the widget).
    int DataRowCount() const;

public slots:
    void btnAddRowClick();
    void btnDeleteRowClick();
    void btnSaveClick();
    void btnCloseClick();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormShow();
    void FormActivate();
    void LoadProducts();
    void ResetDocument();
    void AppendRow();
    void Renumber();
    void FocusCell(int row, int column);
    void SaveDocument();

    TDataModule1& FDM;
    std::vector<CatalogItemRef> FProducts;
    bool FFocusPending = false;

    TFluentCardPanel* pnlTop = nullptr;
    TFluentCardPanel* pnlItems = nullptr;
    QLabel* lblDate = nullptr;
    QDateEdit* dtProduction = nullptr;
    QLabel* lblItemsTitle = nullptr;
    QLabel* lblHint = nullptr;
    QTableWidget* gridItems = nullptr;
    TGridItemPicker* FPicker = nullptr;
    QPushButton* btnAddRow = nullptr;
    QPushButton* btnDeleteRow = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;
};
