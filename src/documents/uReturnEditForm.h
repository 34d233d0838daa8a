#pragma once
#include "documents/uSaleGridForm.h"

class QComboBox;
class QDateEdit;
class QLabel;

// The return editor: corrects a stored return document (customer, date, mode, lines), modally.
class TFmReturnEdit : public TSaleGridForm {
    Q_OBJECT
public:
    explicit TFmReturnEdit(TDataModule1& dm, QWidget* parent = nullptr);
    ~TFmReturnEdit() override;

    // Loads the return and shows it modally; true when it was saved. "Документ возврата не найден." when it
    // is missing (no window is shown).
    static bool ExecuteEdit(qint64 AReturnDocID, QWidget* parent = nullptr);
    void LoadDocument(qint64 returnDocId);
    qint64 EditingReturnDocID() const { return FEditingReturnDocID; }

public slots:
    void BtnSaveClick();

private:
    qint64 FEditingReturnDocID = 0;
    QString FEditingDocNo;
    bool FLoadingDoc = false;

    TFluentCardPanel* pnlTop = nullptr;
    TFluentCardPanel* pnlItems = nullptr;
    QLabel* lblDate = nullptr;
    QDateEdit* dtReturn = nullptr;
    QLabel* lblMode = nullptr;
    QComboBox* cbMode = nullptr;
    QLabel* lblItemsTitle = nullptr;
};
