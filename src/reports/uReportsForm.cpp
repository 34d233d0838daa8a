/*
 * Builds the reports window and keeps its two views, the memo and the monthly chart, in step with
 * one computed report. The constructor lays out the widgets, connects them and then runs
 * Calculate(), so the window opens already filled for the current month. Calculate() reads the two
 * dates, builds the report, stores it in FReport, fills the memo and lets ShowChart() redraw from
 * FReport. The button, Enter in a date and an export from an empty memo all go through
 * Calculate(). Export writes the memo's text, not FReport.
 */
#include "reports/uReportsForm.h"

#include "common/AppMessages.h"
#include "common/Clock.h"
#include "common/Format.h"
#include "data/uDM.h"
#include "ui/dialogs/uAppDialogs.h"
#include "ui/uUIStyle.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLegend>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace {

// Needs a valid date: month() runs from 1 to 12 and is shifted to the table's 0 to 11, while an
// invalid QDate gives 0 and would index before the table.
QString monthName(const QDate& month) {
    static const char* const names[] = {"янв", "фев", "мар", "апр", "май", "июн",
                                        "июл", "авг", "сен", "окт", "ноя", "дек"};
    return QString::fromUtf8(names[month.month() - 1]);
}

QString monthCaption(const QDate& month) {
    return monthName(month) + QLatin1Char(' ') + QString::number(month.year());
}

// The year under the month's name, so that a year of months fits side by side.
QString monthAxisLabel(const QDate& month) {
    return monthName(month) + QStringLiteral("<br>") + QString::number(month.year());
}

// One group of bars on the chart. Value picks the figure out of a month's sums, and a plain
// function pointer is enough because the lambdas in the table capture nothing. Caption is UTF-8
// and has to be decoded before it is shown.
struct TChartFigure {
    const char* Caption;
    double (*Value)(const TReportSums&);
    QColor Colour;
};

// Income against expense, then the sold products' revenue against their FIFO cost.
const TChartFigure kFigures[] = {
    {"Доход", [](const TReportSums& s) { return s.Income(); }, QColor(0x2E, 0x8B, 0x57)},
    {"Расход", [](const TReportSums& s) { return s.Expense(); }, QColor(0xE7, 0x7E, 0x23)},
    {"Выручка от продаж", [](const TReportSums& s) { return s.Sales; }, QColor(0x10, 0x6E, 0xBE)},
    {"Себестоимость проданного", [](const TReportSums& s) { return s.FifoCost; }, QColor(0x8C, 0x6E, 0x5D)},
};

QPushButton* toolbarButton(QWidget* parent, const QString& name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Enter on a focused button presses it, as Space does.
    b->setAutoDefault(true);
    // Leaves 20 pixels beyond the text's own width but never goes below 110: a hint of 80 gives
    // 110, a hint of 130 gives 150.
    b->setMinimumWidth(qMax(110, b->sizeHint().width() + 20));
    b->setFixedHeight(34);
    return b;
}

QDateEdit* dateBox(QWidget* parent, const QString& name, const QDate& date) {
    auto* d = new QDateEdit(date, parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    d->setMinimumWidth(140);
    d->setFixedHeight(32);
    return d;
}

} // namespace

TFmReports::TFmReports(TDataModule1& dm, QWidget* parent) : QWidget(parent, Qt::Window), FDM(dm) {
    setObjectName(QStringLiteral("TFmReports"));
    setWindowTitle(QStringLiteral("Отчеты"));
    setMinimumSize(860, 620);
    resize(920, 680);

    pnlToolbar = MakeCardPanel(this, QStringLiteral("pnlToolbar"));
    const QDate today = Clock::today();
    lblFrom = new QLabel(QStringLiteral("Период с:"), pnlToolbar);
    lblFrom->setObjectName(QStringLiteral("lblFrom"));
    // The default period runs from the first of the month to today, so on 17 March it is 1 to 17
    // March. Both boxes use the same today, read once, and on the first of a month the range is a
    // single day.
    dtFrom = dateBox(pnlToolbar, QStringLiteral("dtFrom"), QDate(today.year(), today.month(), 1));
    lblFrom->setBuddy(dtFrom);
    lblTo = new QLabel(QStringLiteral("по:"), pnlToolbar);
    lblTo->setObjectName(QStringLiteral("lblTo"));
    dtTo = dateBox(pnlToolbar, QStringLiteral("dtTo"), today);
    lblTo->setBuddy(dtTo);
    // The labels are short; a screen reader says what each date is.
    dtFrom->setAccessibleName(QStringLiteral("Период с"));
    dtTo->setAccessibleName(QStringLiteral("Период по"));
    btnCalc = toolbarButton(pnlToolbar, QStringLiteral("btnCalc"), QStringLiteral("Сформировать"));
    btnExport = toolbarButton(pnlToolbar, QStringLiteral("btnExport"), QStringLiteral("Экспорт в CSV"));
    btnClose = toolbarButton(pnlToolbar, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));

    auto* bar = new QHBoxLayout(pnlToolbar);
    bar->setContentsMargins(18, 12, 18, 12);
    bar->setSpacing(10);
    bar->addWidget(lblFrom);
    bar->addWidget(dtFrom);
    bar->addSpacing(4);
    bar->addWidget(lblTo);
    bar->addWidget(dtTo);
    bar->addStretch(1);
    bar->addWidget(btnCalc);
    bar->addWidget(btnExport);
    bar->addWidget(btnClose);

    pnlReport = MakeCardPanel(this, QStringLiteral("pnlReport"));
    tabsReport = new QTabWidget(pnlReport);
    tabsReport->setObjectName(QStringLiteral("tabsReport"));
    tabsReport->setDocumentMode(true);
    memoReport = new QPlainTextEdit(tabsReport);
    memoReport->setObjectName(QStringLiteral("memoReport"));
    memoReport->setReadOnly(true);
    memoReport->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoReport->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoReport->setAccessibleName(QStringLiteral("Отчет"));
    // Read-only, yet the keyboard can still move through it and select lines to copy.
    memoReport->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);

    auto* chart = new QChart;
    chart->setBackgroundRoundness(0);
    chart->setBackgroundBrush(StylePalette().Card);
    chart->setMargins(QMargins(6, 6, 6, 6));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setAnimationOptions(QChart::NoAnimation);
    // The view takes ownership of the chart, so there is no field for it; ShowChart() reaches it
    // through chartMonths->chart().
    chartMonths = new QChartView(chart, tabsReport);
    chartMonths->setObjectName(QStringLiteral("chartMonths"));
    chartMonths->setRenderHint(QPainter::Antialiasing);
    chartMonths->setFrameShape(QFrame::NoFrame);
    chartMonths->setFocusPolicy(Qt::NoFocus); // nothing on it answers keys
    chartMonths->setBackgroundBrush(StylePalette().Card);
    chartMonths->setAccessibleName(QStringLiteral("По месяцам: доход, расход, выручка и себестоимость"));

    tabsReport->addTab(memoReport, QStringLiteral("Отчет"));
    tabsReport->addTab(chartMonths, QStringLiteral("По месяцам"));
    auto* body = new QVBoxLayout(pnlReport);
    body->setContentsMargins(14, 10, 14, 14);
    body->addWidget(tabsReport);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(14);
    root->addWidget(pnlToolbar);
    root->addWidget(pnlReport, 1);

    // Each call places the second widget right after the first, so the pairs must follow the chain
    // from left to right. A new control has to be linked in at its place, not added at the end.
    setTabOrder(dtFrom, dtTo);
    setTabOrder(dtTo, btnCalc);
    setTabOrder(btnCalc, btnExport);
    setTabOrder(btnExport, btnClose);
    setTabOrder(btnClose, tabsReport);
    setTabOrder(tabsReport, memoReport);

    // Enter in a date computes the report for the dates as typed.
    dtFrom->installEventFilter(this);
    dtTo->installEventFilter(this);
    connect(btnCalc, &QPushButton::clicked, this, &TFmReports::btnCalcClick);
    connect(btnExport, &QPushButton::clicked, this, &TFmReports::btnExportClick);
    connect(btnClose, &QPushButton::clicked, this, &TFmReports::btnCloseClick);

    // Ctrl+Tab turns the page from anywhere in the window, not only from inside the tabs.
    const auto turn = [this](int step) {
        // Adding count() before the remainder keeps the index from going negative. With two tabs,
        // a step of -1 from tab 0 gives (0 - 1 + 2) % 2 = 1, and a step of 1 from tab 1 gives 0.
        tabsReport->setCurrentIndex((tabsReport->currentIndex() + step + tabsReport->count()) %
                                    tabsReport->count());
    };
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this), &QShortcut::activated, this,
            [turn] { turn(1); });
    // Qt reports Shift+Tab as Key_Backtab, so the backward shortcut is bound to that key and not
    // to Key_Tab.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this), &QShortcut::activated,
            this, [turn] { turn(-1); });

    // Runs before font() is read below, so that the chart gets the font the window has after
    // styling.
    ApplyFormStyle(this);
    // The kit gives the chart the window's fonts too.
    chart->setFont(font());
    chart->legend()->setFont(font());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));

    // Comes last because it fills the memo and the chart and uses the window's font. When it fails
    // the window still opens, with both left empty.
    Calculate();
}

TFmReports::~TFmReports() = default;

// Equal dates pass the check and give a one-day report. Problems are shown to the user here, so
// callers need only the result.
bool TFmReports::Calculate() {
    const QDate from = dtFrom->date(), to = dtTo->date();
    if (from > to) {
        ShowWarning(ReversedRangeWarning());
        return false;
    }
    try {
        // Works on a local report, so an exception while building it or its lines leaves FReport,
        // the memo and the chart as they were.
        TPeriodReport report = BuildPeriodReport(FDM.FDConnection1, from, to);
        const QStringList lines = PeriodReportLines(report);
        // The lines are made before this move, which empties the local report, and ShowChart()
        // runs after it because it reads FReport.
        FReport = std::move(report);
        memoReport->setPlainText(lines.join(QLatin1Char('\n')));
        ShowChart();
        return true;
    } catch (const std::exception& e) {
        HandleAppException(e);
        return false;
    }
}

// Rebuilds the series and both axes from FReport on each call instead of updating them, so nothing
// of the previous range can remain.
void TFmReports::ShowChart() {
    QChart* chart = chartMonths->chart();
    chart->removeAllSeries();
    // removeAllSeries() deletes the series it removes, but removeAxis() hands ownership back to
    // the caller, hence the delete. axes() returns its list by value, so removing an axis does not
    // disturb the loop.
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }

    auto* series = new QBarSeries;
    QStringList months, labels;
    // months and labels share the index of FReport.Months, which is also a bar's index within its
    // set; the tooltip and the axis rely on that match.
    for (const TReportMonth& m : FReport.Months) {
        months << monthCaption(m.Month);
        labels << monthAxisLabel(m.Month);
    }
    // Starting both at zero keeps the zero line in view: values of 500 and 800 give 0 to 800, and
    // a value of -200 moves the lower end to -200.
    double low = 0, high = 0;
    QStringList spoken;
    for (const TChartFigure& f : kFigures) {
        auto* set = new QBarSet(QString::fromUtf8(f.Caption));
        set->setColor(f.Colour);
        set->setBorderColor(f.Colour);
        for (const TReportMonth& m : FReport.Months) {
            const double v = f.Value(m.Sums);
            *set << v;
            low = std::min(low, v);
            high = std::max(high, v);
        }
        series->append(set);
    }
    // Spells out the bars' figures, month by month, for screen readers, which can't read them from
    // the drawing.
    for (const TReportMonth& m : FReport.Months)
        spoken << monthCaption(m.Month) + QStringLiteral(": доход ") +
                      Fmt::formatFloat(m.Sums.Income(), QStringLiteral("0.00")) +
                      QStringLiteral(", расход ") +
                      Fmt::formatFloat(m.Sums.Expense(), QStringLiteral("0.00")) +
                      QStringLiteral(", выручка ") + Fmt::formatFloat(m.Sums.Sales, QStringLiteral("0.00")) +
                      QStringLiteral(", себестоимость ") +
                      Fmt::formatFloat(m.Sums.FifoCost, QStringLiteral("0.00"));
    chartMonths->setAccessibleDescription(spoken.join(QStringLiteral("; ")));

    // The chart takes ownership of the series. It has to be added before attachAxis(), which works
    // only for a series and an axis of the same chart.
    chart->addSeries(series);
    // The months sit at 0, 1, 2…; a long range names every second, third… month so that each label
    // stays whole, and the bars of the others are told apart by the ticks between.
    auto* axisX = new QCategoryAxis;
    const int count = int(FReport.Months.size());
    // Rounds count / 12 up, so at most 12 labels appear: 12 months give step 1, 13 give step 2
    // with 7 labels, and 30 give step 3 with 10.
    const int step = qMax(1, (count + 11) / 12);
    // Half a unit on either side leaves room for the whole group of bars centred on the first and
    // last index: three months span -0.5 to 2.5.
    axisX->setRange(-0.5, count - 0.5);
    axisX->setStartValue(-0.5);
    axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Category labels have to be unique on an axis; the year in each label keeps the same month of
    // two years apart.
    for (int i = 0; i < count; i += step)
        axisX->append(labels[i], i);
    axisX->setGridLineVisible(false);
    axisX->setLabelsFont(font());
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    auto* axisY = new QValueAxis;
    // An axis needs some height: when all figures are zero the range becomes 0 to 1.
    // applyNiceNumbers() then widens it to round tick values.
    axisY->setRange(low, high > low ? high : low + 1);
    axisY->applyNiceNumbers();
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    axisY->setLabelsFont(font());
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);

    // The lambda holds its own copy of months because it outlives this call. The connection ends
    // when the next redraw deletes the series.
    connect(series, &QBarSeries::hovered, chartMonths, [months](bool on, int index, QBarSet* set) {
        if (!on || index < 0 || index >= months.size()) {
            QToolTip::hideText();
            return;
        }
        QToolTip::showText(QCursor::pos(), set->label() + QStringLiteral(", ") + months[index] +
                                               QStringLiteral(": ") +
                                               Fmt::formatFloat(set->at(index), QStringLiteral("0.00")));
    });
}

bool TFmReports::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == dtFrom || watched == dtTo) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Takes over the text still being typed; without it Calculate() could read the
            // previous date.
            static_cast<QDateEdit*>(watched)->interpretText();
            btnCalcClick();
            // The key is used up here and doesn't reach the date box.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFmReports::btnCalcClick() {
    Calculate();
}

void TFmReports::btnExportClick() {
    // An empty memo is filled first; when that fails (or the range is reversed) there is nothing to write.
    if (memoReport->toPlainText().isEmpty() && !Calculate())
        return;
    try {
        // Splitting undoes the join made in Calculate(), one memo line to one exported line. Dates
        // changed since the last computation do not affect the file, which matches what is on
        // screen.
        const QStringList lines = memoReport->toPlainText().split(QLatin1Char('\n'));
        const QString path = ExportReportLines(lines, Clock::now());
        ShowInfo(QStringLiteral("Экспорт выполнен: ") + path);
    } catch (const std::exception& e) {
        HandleAppException(e);
    }
}

void TFmReports::btnCloseClick() {
    close();
}
