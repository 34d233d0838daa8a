#pragma once
#include "history/HistoryQueries.h"

#include <QTabWidget>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class Dataset;
class DatasetModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class TDataModule1;
class TFluentCardPanel;

// Widths of the history's tabs for the captions' widths in the tab font: all as wide as the widest caption
// needs (caption + 52, at least 156 pixels); when that does not fit the room, all narrower down to the
// widest caption + 28; when even that does not fit, each tab its own caption + 28, so that every caption
// stays whole and visible. Hidden tabs are left out of the count.
std::vector<int> HistoryTabWidths(const std::vector<int>& captionWidths, const std::vector<bool>& visible,
                                  int room);

// The tab control of the history, its tabs 40 pixels high and as wide as it is told.
class THistoryPages : public QTabWidget {
    Q_OBJECT
public:
    explicit THistoryPages(QWidget* parent = nullptr);
    void SetTabWidths(const std::vector<int>& widths);
};

// Every posted document month by month, one tab per kind, and the action journal for administrators.
// A row opens its read-only view; after the view closes every tab is read again and the cursor goes back
// to the same document number. Nothing here writes business data.
class TFmHistory : public QWidget {
    Q_OBJECT
public:
    // Opens the view of a row; true when the document was corrected there. The real views by default.
    using TViewOpener = std::function<bool(const history::THistoryOpenTarget&, QWidget* parent)>;

    explicit TFmHistory(QWidget* parent = nullptr);
    ~TFmHistory() override;

    // Re-runs every tab's query (the journal's only when it is shown).
    void RefreshHistory();
    // The same, keeping the active tab's cursor on the document number it was on.
    void RefreshKeepingPlace();
    // Opens the current row of the active document tab.
    void OpenSelectedDocument();

    void SetViewOpener(TViewOpener opener) { FOpenView = std::move(opener); }
    static bool OpenDocumentView(const history::THistoryOpenTarget& target, QWidget* parent);

    Dataset& Query(history::THistoryTab tab) const { return *FQueries[size_t(tab)]; }
    QTableView* Grid(history::THistoryTab tab) const { return FGrids[size_t(tab)]; }
    history::THistoryTab ActiveTab() const;
    bool JournalVisible() const { return FJournalVisible; }

    QWidget* PnlFilters = nullptr;
    TFluentCardPanel* FToolbarCard = nullptr;
    QLabel* lblMonth = nullptr;
    QComboBox* cbMonth = nullptr;
    QLabel* lblName = nullptr;
    QLineEdit* edName = nullptr;
    QPushButton* btnOpen = nullptr;
    THistoryPages* FPage = nullptr;
    QWidget *TabSales = nullptr, *TabReturns = nullptr, *TabProduction = nullptr, *TabPurchases = nullptr,
            *TabWriteOffs = nullptr, *TabSalaries = nullptr, *TabDebtPay = nullptr, *TabActionLog = nullptr;
    QTableView *GridSales = nullptr, *GridReturns = nullptr, *GridProduction = nullptr, *GridPurchases = nullptr,
               *GridWriteOffs = nullptr, *GridSalaries = nullptr, *GridDebtPay = nullptr,
               *GridActionLog = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormResize();
    void SizeTabs();
    void LayoutControls();
    void FitColumns();
    void FitColumns(history::THistoryTab tab);
    void UpdateOpenButton();
    void ApplyFilters();
    void RefreshJournal();
    QString SelectedMonth() const;
    QString CurrentDocNo() const;
    void LocateDocNo(const QString& docNo);
    void Guarded(const std::function<void()>& f);

    TDataModule1& FDM;
    bool FJournalVisible = false;
    QWidget* FClient = nullptr;
    std::array<QWidget*, history::kHistoryTabCount> FTabs{};
    std::array<QTableView*, history::kHistoryTabCount> FGrids{};
    std::array<std::unique_ptr<Dataset>, history::kHistoryTabCount> FQueries;
    std::array<DatasetModel*, history::kHistoryTabCount> FSources{};
    TViewOpener FOpenView;
    QTimer* FJournalTimer = nullptr;
};
