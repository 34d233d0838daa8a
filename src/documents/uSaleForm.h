#pragma once
#include "documents/uSaleGridForm.h"

class QDateEdit;
class QLabel;

// The sale window ("Продажа"). New sales: one modeless window that starts a fresh sale after each save.
// Corrections: a modal window per call of ExecuteEdit. Its "Возврат" button posts the grid as a return.
class TFmSale : public TSaleGridForm {
    Q_OBJECT
public:
    explicit TFmSale(TDataModule1& dm, QWidget* parent = nullptr);
    ~TFmSale() override;

    // Loads the sale and shows it modally; true when it was saved. A sale that is missing or has returns
    // raises its message and no window is shown.
    static bool ExecuteEdit(qint64 ASaleDocID, QWidget* parent = nullptr);
    void LoadDocument(qint64 saleDocId);
    qint64 EditingSaleDocID() const { return FEditingSaleDocID; }

public slots:
    void btnSaveClick();
    void btnReturnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void ResetForNextSale();
    TSaleDocument WindowDocument() const;

    qint64 FEditingSaleDocID = 0;
    QString FEditingDocNo;
    QString FEditingPayType;
    bool FLoadingDoc = false;

    TFluentCardPanel* pnlTop = nullptr;
    TFluentCardPanel* pnlItems = nullptr;
    QLabel* lblDate = nullptr;
    QDateEdit* dtSale = nullptr;
    QLabel* lblItemsTitle = nullptr;
    QLabel* lblInfo = nullptr;
    QPushButton* btnReturn = nullptr;
};
