#pragma once
#include "documents/PickerFilter.h"
#include "documents/WriteOffPosting.h"

#include <QDialog>
#include <vector>

class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class TFluentCardPanel;
class TGridItemPicker;

// The write-off window of either kind; the two windows differ only by the kind's data
// (WriteOffKindInfo). A modal dialog per document: it closes after every save.
class TFmWriteOff : public QDialog {
    Q_OBJECT
public:
    enum { ColName = 0, ColQty = 1, ColCount = 2 };

    TFmWriteOff(TWriteOffKind kind, QWidget* parent = nullptr);
    ~TFmWriteOff() override;

    // Loads a stored document (edit mode). AppError when it is missing or of the other kind.
    void LoadDocument(qint64 docId);
    TWriteOffKind Kind() const { return FKind; }
    qint64 EditingDocID() const { return FEditingDocID; }
    TGridItemPicker* Picker() const { return FPicker; }

public slots:
    void btnAddRowClick();
    void btnDeleteRowClick();
    void btnSaveClick();
    void btnCloseClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Shared by both windows: administrators only; others get AdminOnlyMessage and nothing opens.
    static bool RunNew(TWriteOffKind kind, QWidget* parent);
    static bool RunEdit(TWriteOffKind kind, qint64 docId, QWidget* parent);

private:
    void ReloadItems();
    QList<TPickerItem> PickerItems();
    void SetRowCount(int rows);
    void InitRow(int row);
    void FitColumns();
    QString CellText(int row, int column) const;
    void CommitCellEditor();

    TWriteOffKind FKind;
    qint64 FEditingDocID = 0;
    QString FEditingDocNo;
    std::vector<TWriteOffItem> FItems;

    TFluentCardPanel* pnlTop = nullptr;
    TFluentCardPanel* pnlItems = nullptr;
    QLabel* lblDate = nullptr;
    QDateEdit* dtWriteOff = nullptr;
    QLabel* lblItemsTitle = nullptr;
    QTableWidget* gridItems = nullptr;
    QPushButton* btnAddRow = nullptr;
    QPushButton* btnDeleteRow = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;
    TGridItemPicker* FPicker = nullptr;
};

// "Списание продуктов": ingredients.
class TFmIngredientWriteOff : public TFmWriteOff {
    Q_OBJECT
public:
    explicit TFmIngredientWriteOff(QWidget* parent = nullptr)
        : TFmWriteOff(TWriteOffKind::Ingredient, parent) {}
    // A new document, modally; true when saved.
    static bool ExecuteNew(QWidget* parent = nullptr) { return RunNew(TWriteOffKind::Ingredient, parent); }
    static bool ExecuteEdit(qint64 AWriteOffDocID, QWidget* parent = nullptr) {
        return RunEdit(TWriteOffKind::Ingredient, AWriteOffDocID, parent);
    }
};

// "Списание изделий": products.
class TFmProductWriteOff : public TFmWriteOff {
    Q_OBJECT
public:
    explicit TFmProductWriteOff(QWidget* parent = nullptr) : TFmWriteOff(TWriteOffKind::Product, parent) {}
    static bool ExecuteNew(QWidget* parent = nullptr) { return RunNew(TWriteOffKind::Product, parent); }
    static bool ExecuteEdit(qint64 AWriteOffDocID, QWidget* parent = nullptr) {
        return RunEdit(TWriteOffKind::Product, AWriteOffDocID, parent);
    }
};
