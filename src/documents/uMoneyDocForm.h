#pragma once
#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TFluentCardPanel;

// What tells the customer payment and the salary window apart.
struct TMoneyDocLayout {
    QString ObjectName;
    QString Caption;
    QSize ClientSize;
    QString PartyLabelName; // lblCustomer / lblEmployee
    QString PartyLabelText;
    QString PartyBoxName;   // cbCustomer / cbEmployee
    QString SaveButtonName; // btnSave / btnOk
    QString ListSql;        // ID and name of every party, in list order
};

// One party (customer or employee), a date and an amount: the shared body of the customer payment and
// salary windows. The save button is enabled only while a party is chosen and the amount is not blank;
// the party label is drawn in the warning colour while none is chosen.
class TFmMoneyDoc : public QDialog {
    Q_OBJECT
public:
    ~TFmMoneyDoc() override;

    qint64 EditingDocID() const { return FEditingDocID; }
    // ID of the chosen party, 0 when none.
    qint64 ChosenPartyID() const;

public slots:
    void btnSaveClick();
    void btnCancelClick();

protected:
    TFmMoneyDoc(const TMoneyDocLayout& layout, QWidget* parent);
    void showEvent(QShowEvent* event) override;

    // Fills the party list, nothing chosen.
    void FillParties();
    // Chooses the party with the ID, or appends an entry with the stored name and ID and chooses it.
    void ChooseParty(qint64 id, const QString& storedName);
    // The save of the kind: TDocInputRefusal for refused input, any other error stops the save too.
    virtual void SaveDocument() = 0;
    void UpdateState();

    TMoneyDocLayout FLayout;
    qint64 FEditingDocID = 0;
    QString FEditingDocNo;
    TFluentCardPanel* FBodyCard = nullptr;
    QLabel* lblParty = nullptr;
    QComboBox* cbParty = nullptr;
    QLabel* lblDate = nullptr;
    QDateEdit* dtPay = nullptr;
    QLabel* lblAmount = nullptr;
    QLineEdit* edAmount = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void FormShow();
    bool FShownOnce = false;
};
