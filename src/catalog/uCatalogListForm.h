#pragma once
#include "catalog/CatalogLists.h"
#include "data/Dataset.h"

#include <QList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <vector>

class Dataset;
class DatasetModel;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TDataModule1;
class TFluentCardPanel;

// The body shared by the catalog list windows: a toolbar card with the name filter and the buttons
// "Добавить", "Удалить", "Сохранить", and a grid editing one of the data module's catalog datasets in
// place, sorted by a click on a column title.
class TCatalogListForm : public QWidget {
    Q_OBJECT
public:
    ~TCatalogListForm() override;

    Dataset& DataSet() const { return FDataset; }
    QTableView* Grid() const { return grid; }
    const TSortToggle& SortState() const { return FSort; }

public slots:
    void edFindChange();
    void gridTitleClick(int section);
    virtual void btnAddClick();
    virtual void btnDelClick();
    virtual void btnSaveClick();

protected:
    struct TColumn {
        QString Field;
        QString Caption;
        int Width;
    };
    using TSortSql = QString (*)(const QString& field, bool desc);

    TCatalogListForm(TDataModule1& dm, Dataset& ds, QWidget* parent);
    // Builds the toolbar and the grid; call once from the derived constructor, then add buttons with
    // AddToolbarButton and finish with FinishLayout.
    void BuildList(const QList<TColumn>& columns, const QString& filterField, bool filterCaseSensitive,
                   TSortSql sortSql);
    QPushButton* AddToolbarButton(const QString& name, const QString& text);
    void FinishLayout(QWidget* body = nullptr);
    // The filter as typed, applied again; the current row (or the row keepId names) stays when shown.
    void ReapplyFilter(const QVariant& keepId = QVariant());
    QVariant CurrentID() const;
    // Runs f; an error is shown by the application-wide handler. False when f failed.
    bool Guarded(const std::function<void()>& f);

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter posts the row being edited, Escape cancels it; true when the key was used.
    bool GridKeyPress(const QKeyEvent& key);
    // Before closing: the cell being typed is written, an untouched new row dropped, a changed row
    // posted. False when the post failed.
    bool LeavePendingRow();
    // Spreads the columns over the grid's width by their weights.
    virtual void FitColumns();
    virtual void FormShow();
    virtual void FormActivate();
    virtual void FormClose();
    // After the list was reloaded, a row added, deleted or saved.
    virtual void ListChanged() {}
    // The cursor to the first column of the current row the user fills (never the generated ID).
    void GoToFirstEditableCell();

    TDataModule1& FDM;
    Dataset& FDataset;
    TSortToggle FSort;
    QString FFilterField;
    bool FFilterCaseSensitive = false;
    TSortSql FSortSql = nullptr;
    // Switch the filter off while another window is active (the dataset is shared).
    bool FUnfilterWhenInactive = false;
    // Clear the filter text whenever the window is shown.
    bool FClearFilterOnShow = false;

    std::vector<int> FColumnWeights; // of the visible columns, in order
    TFluentCardPanel* FToolbarCard = nullptr;
    TFluentCardPanel* pnlGrid = nullptr;
    QHBoxLayout* FToolbarLayout = nullptr;
    QLabel* lblFind = nullptr;
    QLineEdit* edFind = nullptr;
    QPushButton* FBtnAdd = nullptr;
    QPushButton* FBtnDel = nullptr;
    QPushButton* FBtnSave = nullptr;
    QTableView* grid = nullptr;
    DatasetModel* FModel = nullptr;
    // A new row posted (by Enter, a button or the cell editor) sends the cursor back to its first column.
    bool FPostingNewRow = false;
    EventSubscription FBeforePost;
    EventSubscription FAfterPost;
};

QPushButton* MakeCatalogButton(QWidget* parent, const QString& name, const QString& text);
TFluentCardPanel* MakeCatalogCard(QWidget* parent, const QString& name);
// The editor open in the grid's current cell; null when none is.
QWidget* CellEditorOf(const QTableView* grid);
