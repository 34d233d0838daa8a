#pragma once
#include "reports/PeriodReport.h"

#include <QWidget>

class QChart;
class QChartView;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TDataModule1;
class TFluentCardPanel;

// The period report: the money of a date range as text in a read-only memo, exported as a one-column
// CSV file, and the same sums month by month on a chart.
class TFmReports : public QWidget {
    Q_OBJECT
public:
    explicit TFmReports(TDataModule1& dm, QWidget* parent = nullptr);
    ~TFmReports() override;

    // The report as last computed (empty until the first success).
    const TPeriodReport& Report() const { return FReport; }

public slots:
    void btnCalcClick();
    void btnExportClick();
    void btnCloseClick();

public:
    TFluentCardPanel* pnlToolbar = nullptr;
    TFluentCardPanel* pnlReport = nullptr;
    QLabel* lblFrom = nullptr;
    QDateEdit* dtFrom = nullptr;
    QLabel* lblTo = nullptr;
    QDateEdit* dtTo = nullptr;
    QPushButton* btnCalc = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnClose = nullptr;
    QTabWidget* tabsReport = nullptr;
    QPlainTextEdit* memoReport = nullptr;
    QChartView* chartMonths = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Computes and shows the report; false when the range was reversed or reading failed (the memo and
    // the chart keep what they had).
    bool Calculate();
    void ShowChart();

    TDataModule1& FDM;
    TPeriodReport FReport;
};
