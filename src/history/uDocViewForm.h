#pragma once
// Read-only views of posted documents, opened from the history. One window class serves the seven kinds;
// what differs (captions, labels, columns, layout, the editing window) is data of the kind. Each Execute…
// operation loads the record first (AppError when it is missing, before any window is shown), shows the
// view modally and returns true when an administrator corrected the document from it.
#include "history/DocViewData.h"

#include <QDialog>
#include <QLabel>
#include <array>

class QPushButton;
class QTableWidget;
class TFluentCardPanel;

// A header label: keeps its whole text (export and printing read it back) and draws what does not fit
// with an ellipsis; the full text is then its tooltip.
class TDocViewLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    bool isCut() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateToolTip();
};

class TFmDocView : public QDialog {
    Q_OBJECT
public:
    explicit TFmDocView(TDocViewKind kind, QWidget* parent = nullptr);
    ~TFmDocView() override;

    // Replace the labels and the grid. AppError with the kind's "not found" text (the write-off view then
    // stays empty instead).
    void LoadDocument(qint64 id);
    // The kind's older record (for the write-off view: an ingredient write-off row).
    void LoadLegacyRecord(qint64 id);
    void LoadLegacyIngredientWriteOff(qint64 id);
    void LoadLegacyProductWriteOff(qint64 id);

    TDocViewKind Kind() const { return FKind; }
    const TDocViewContent& Content() const { return FContent; }
    // True once a correction was saved from this view.
    bool Corrected() const { return FCorrected; }
    // The header label of that kind, nullptr when the view has none.
    TDocViewLabel* Label(TDocLabel label) const { return FLabels[size_t(label)]; }
    QTableWidget* Grid() const { return FGrid; }

    // Centred on the screen, modal; true when a correction was saved from the view.
    bool Execute();

public slots:
    void btnEditClick();
    void btnExportClick();
    void btnPrintClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowContent(const TDocViewContent& content);
    void LayoutControls();
    void FitColumns();
    bool RunEditor(qint64 docId);

    TDocViewKind FKind;
    TDocViewContent FContent;
    bool FCorrected = false;

    TFluentCardPanel* FMetaCard = nullptr;
    TFluentCardPanel* FGridCard = nullptr;
    std::array<TDocViewLabel*, kDocLabelCount> FLabels{};
    QLabel* FGridTitle = nullptr;
    QTableWidget* FGrid = nullptr;
    QPushButton* FBtnEdit = nullptr; // none in the production view
    QPushButton* FBtnExport = nullptr;
    QPushButton* FBtnPrint = nullptr;
    QPushButton* FBtnClose = nullptr;
};

class TFmPurchaseDocView : public TFmDocView {
    Q_OBJECT
public:
    explicit TFmPurchaseDocView(QWidget* parent = nullptr) : TFmDocView(TDocViewKind::Purchase, parent) {}
    static bool ExecuteForPurchaseDoc(qint64 APurchaseDocID, qint64 ALegacyPurchaseID, QWidget* parent = nullptr);
};
class TFmSaleDocView : public TFmDocView {
    Q_OBJECT
public:
    explicit TFmSaleDocView(QWidget* parent = nullptr) : TFmDocView(TDocViewKind::Sale, parent) {}
    static bool ExecuteForSaleDoc(qint64 ASaleDocID, qint64 ALegacySaleID, QWidget* parent = nullptr);
};
class TFmReturnDocView : public TFmDocView {
    Q_OBJECT
public:
    explicit TFmReturnDocView(QWidget* parent = nullptr) : TFmDocView(TDocViewKind::Return, parent) {}
    static bool ExecuteForReturnDoc(qint64 AReturnDocID, QWidget* parent = nullptr);
};
class TFmProductionDocView : public TFmDocView {
    Q_OBJECT
public:
    explicit TFmProductionDocView(QWidget* parent = nullptr) : TFmDocView(TDocViewKind::Production, parent) {}
    static bool ExecuteForProductionDoc(qint64 AProductionDocID, qint64 ALegacyBatchID, QWidget* parent = nullptr);
};
class TFmSalaryDocView : public TFmDocView {
    Q_OBJECT
public:
    explicit TFmSalaryDocView(QWidget* parent = nullptr) : TFmDocView(TDocViewKind::Salary, parent) {}
    static bool ExecuteForSalaryDoc(qint64 ASalaryDocID, qint64 ALegacySalaryID, QWidget* parent = nullptr);
};
class TFmPaymentDocView : public TFmDocView {
    Q_OBJECT
public:
    explicit TFmPaymentDocView(QWidget* parent = nullptr) : TFmDocView(TDocViewKind::Payment, parent) {}
    static bool ExecuteForPaymentDoc(qint64 APaymentDocID, qint64 ALegacyPaymentID, QWidget* parent = nullptr);
};
class TFmWriteOffDocView : public TFmDocView {
    Q_OBJECT
public:
    explicit TFmWriteOffDocView(QWidget* parent = nullptr) : TFmDocView(TDocViewKind::WriteOff, parent) {}
    static bool ExecuteForWriteOffDoc(qint64 AWriteOffDocID, QWidget* parent = nullptr);
    static bool ExecuteForLegacyIngredientWriteOff(qint64 ALegacyID, QWidget* parent = nullptr);
    static bool ExecuteForLegacyProductWriteOff(qint64 ALegacyID, QWidget* parent = nullptr);
};
