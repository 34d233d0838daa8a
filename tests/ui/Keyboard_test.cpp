// What the keyboard does in every window: Enter and Space press the focused button, Enter in a grid or a
// multi-line text keeps its own meaning, no grid keeps the keyboard, and the arrow keys step a date across
// the ends of a month.
#include "UiWindowCatalogue.h"
#include "ui/uUIStyle.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

void showActive(QWidget& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Whether the key press reached the widget and was taken (sent as the focused widget gets it).
bool takes(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    const bool handled = QApplication::sendEvent(w, &press);
    return handled && press.isAccepted();
}

QString date(const QDateEdit* d) {
    return d->date().toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

TEST(Keyboard, EnterAndSpacePressTheFocusedButtonInAWindow) {
    QWidget window; // a section window is a plain window, not a dialog
    auto* first = new QPushButton(QStringLiteral("Добавить"), &window);
    auto* second = new QPushButton(QStringLiteral("Сохранить"), &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    ApplyFormStyle(&window);
    showActive(window);
    QSignalSpy firstClicks(first, &QPushButton::clicked);
    QSignalSpy secondClicks(second, &QPushButton::clicked);
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_EQ(secondClicks.count(), 1);
    QTest::keyClick(second, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(secondClicks.count(), 2);
    QTest::keyClick(second, Qt::Key_Space);
    EXPECT_EQ(secondClicks.count(), 3);
    EXPECT_EQ(firstClicks.count(), 0);
    // Ctrl+Enter is not a press.
    QTest::keyClick(second, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(secondClicks.count(), 3);
    // A disabled button is not pressed.
    second->setEnabled(false);
    EXPECT_TRUE(takes(second, Qt::Key_Return));
    EXPECT_EQ(secondClicks.count(), 3);
}

TEST(Keyboard, InADialogEnterPressesTheFocusedButtonOnceNotTheDefaultOne) {
    QDialog dialog;
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    auto* apply = new QPushButton(QStringLiteral("Применить"), &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(ok);
    layout->addWidget(apply);
    ok->setDefault(true);
    apply->setAutoDefault(false); // as the theme window's buttons are
    ApplyFormStyle(&dialog);
    showActive(dialog);
    QSignalSpy okClicks(ok, &QPushButton::clicked);
    QSignalSpy applyClicks(apply, &QPushButton::clicked);
    apply->setFocus();
    QTest::keyClick(apply, Qt::Key_Return);
    EXPECT_EQ(applyClicks.count(), 1);
    EXPECT_EQ(okClicks.count(), 0);
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Return);
    EXPECT_EQ(okClicks.count(), 1) << "pressed once, not twice";
}

TEST(Keyboard, EnterInAGridOrAMultiLineTextKeepsItsOwnMeaning) {
    QWidget window;
    auto* memo = new QPlainTextEdit(&window);
    auto* grid = new QTableWidget(2, 2, &window);
    auto* save = new QPushButton(QStringLiteral("Сохранить"), &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(memo);
    layout->addWidget(grid);
    layout->addWidget(save);
    ApplyFormStyle(&window);
    showActive(window);
    QSignalSpy clicks(save, &QPushButton::clicked);

    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("one"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("two"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("one\ntwo"));

    grid->setItem(0, 0, new QTableWidgetItem);
    grid->setFocus();
    grid->setCurrentCell(0, 0);
    QTest::keyClicks(grid, QStringLiteral("5"));
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, grid) << "typing opened the cell's editor";
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate posts the edit after the key
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("5")) << "Enter posted the edit";
    EXPECT_EQ(clicks.count(), 0);
}

TEST(Keyboard, EnterPressesEveryButtonOfEveryWindow) {
    UiWindowCatalogue catalogue;
    for (const auto& entry : catalogue.entries()) {
        SCOPED_TRACE(entry.name.toStdString());
        std::unique_ptr<QWidget> window = entry.make();
        for (QPushButton* b : window->findChildren<QPushButton*>()) {
            if (!b->isVisibleTo(window.get()) || !b->isEnabled() || b->window() != window.get())
                continue;
            SCOPED_TRACE(b->objectName().toStdString() + " " + b->text().toStdString());
            // Its handler is kept out: what counts is that the button takes Enter as a press.
            const QSignalBlocker quiet(b);
            EXPECT_TRUE(takes(b, Qt::Key_Return));
            EXPECT_FALSE(b->isDown());
        }
    }
}

// No grid keeps the keyboard: a grid that edits in place walks its cells with Tab and is left with Ctrl+Tab
// and Ctrl+Shift+Tab; a grid without editing is left with Tab and Shift+Tab.
TEST(Keyboard, EveryGridOfEveryWindowCanBeLeftBothWays) {
    UiWindowCatalogue catalogue;
    int grids = 0;
    for (const auto& entry : catalogue.entries()) {
        SCOPED_TRACE(entry.name.toStdString());
        std::unique_ptr<QWidget> window = entry.make();
        showActive(*window);
        for (QTableView* grid : window->findChildren<QTableView*>()) {
            if (!grid->isVisible() || grid->window() != window.get() || !(grid->focusPolicy() & Qt::TabFocus))
                continue;
            SCOPED_TRACE(grid->objectName().toStdString());
            ++grids;
            if (grid->editTriggers() == QAbstractItemView::NoEditTriggers)
                EXPECT_FALSE(grid->tabKeyNavigation()) << "Tab would walk cells that cannot be edited";
            const Qt::KeyboardModifiers walk =
                grid->tabKeyNavigation() ? Qt::ControlModifier : Qt::NoModifier;
            for (const bool forward : {true, false}) {
                grid->setFocus(Qt::OtherFocusReason);
                // An open cell editor keeps the focus inside the grid; the item picker lies over its cell.
                QWidget* start = QApplication::focusWidget();
                const auto inside = [grid](const QWidget* w) {
                    return w && (w == grid || grid->isAncestorOf(w) ||
                                 w->objectName() == QStringLiteral("FPicker"));
                };
                ASSERT_TRUE(inside(start));
                if (start == grid && grid->model() && grid->model()->rowCount() > 0)
                    grid->setCurrentIndex(grid->model()->index(0, 0));
                QTest::keyClick(start, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                                forward ? walk : walk | Qt::ShiftModifier);
                const QWidget* now = QApplication::focusWidget();
                EXPECT_TRUE(now && !inside(now))
                    << (forward ? "forward " : "back ") << (now ? now->objectName().toStdString() : "");
            }
        }
    }
    EXPECT_GE(grids, 20); // the catalogs, the documents, the views, the history, the users
}

// Inside a grid that edits in place Tab still walks the cells; in the history Ctrl+Tab turns the page.
TEST(Keyboard, TabWalksTheCellsOfACatalogAndCtrlTabTurnsTheHistoryPage) {
    UiWindowCatalogue catalogue;
    int checked = 0;
    for (const auto& entry : catalogue.entries()) {
        if (entry.name == QStringLiteral("TFmIngredients")) {
            ++checked;
            std::unique_ptr<QWidget> window = entry.make();
            showActive(*window);
            auto* grid = window->findChild<QTableView*>(QStringLiteral("grid"));
            ASSERT_TRUE(grid);
            grid->setFocus();
            int first = 0;
            while (grid->isColumnHidden(first))
                ++first;
            grid->setCurrentIndex(grid->model()->index(0, first));
            QTest::keyClick(grid, Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), grid);
            EXPECT_GT(grid->currentIndex().column(), first);
        } else if (entry.name == QStringLiteral("TFmHistory")) {
            ++checked;
            std::unique_ptr<QWidget> window = entry.make();
            showActive(*window);
            auto* page = window->findChild<QTabWidget*>();
            ASSERT_TRUE(page);
            const int before = page->currentIndex();
            auto* grid = qobject_cast<QTableView*>(page->currentWidget()->findChild<QTableView*>());
            ASSERT_TRUE(grid);
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
            EXPECT_EQ(page->currentIndex(), (before + 1) % page->count());
        }
    }
    EXPECT_EQ(checked, 2);
}

// In a catalog Tab goes from the filter through every toolbar button, in the order they stand, and only then
// into the grid.
TEST(Keyboard, CatalogTabOrderFollowsTheToolbarThenTheGrid) {
    UiWindowCatalogue catalogue;
    int catalogs = 0;
    for (const auto& entry : catalogue.entries()) {
        std::unique_ptr<QWidget> window = entry.make();
        auto* toolbar = window->findChild<QWidget*>(QStringLiteral("FToolbarCard"));
        auto* grid = window->findChild<QTableView*>(QStringLiteral("grid"));
        if (!toolbar || !grid)
            continue;
        SCOPED_TRACE(entry.name.toStdString());
        ++catalogs;
        showActive(*window);
        QList<QWidget*> expected; // the toolbar's inputs and buttons from left to right
        for (QWidget* w : toolbar->findChildren<QWidget*>())
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
                expected << w;
        std::sort(expected.begin(), expected.end(), [toolbar](const QWidget* a, const QWidget* b) {
            return a->mapTo(toolbar, QPoint()).x() < b->mapTo(toolbar, QPoint()).x();
        });
        expected << grid;
        expected.front()->setFocus(Qt::TabFocusReason);
        QStringList walked{expected.front()->objectName()};
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        }
        QStringList names;
        for (const QWidget* w : expected)
            names << w->objectName();
        EXPECT_EQ(walked.join(QLatin1Char(' ')).toStdString(), names.join(QLatin1Char(' ')).toStdString());
    }
    EXPECT_GE(catalogs, 4); // ingredients, products, customers, employees
}

TEST(Keyboard, ArrowKeysStepADateAcrossTheEndsOfAMonthAndAYear) {
    QWidget window;
    auto* d = new QDateEdit(&window);
    ApplyFormStyle(&window);
    showActive(window);
    d->setFocus();
    d->setDate(QDate(2024, 2, 1));
    d->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(d, Qt::Key_Down);
    EXPECT_EQ(date(d), QStringLiteral("31.01.2024"));
    QTest::keyClick(d, Qt::Key_Up);
    EXPECT_EQ(date(d), QStringLiteral("01.02.2024"));
    d->setDate(QDate(2024, 2, 28));
    QTest::keyClick(d, Qt::Key_Up);
    EXPECT_EQ(date(d), QStringLiteral("29.02.2024"));
    QTest::keyClick(d, Qt::Key_Up);
    EXPECT_EQ(date(d), QStringLiteral("01.03.2024"));
    d->setDate(QDate(2024, 12, 31));
    QTest::keyClick(d, Qt::Key_Up);
    EXPECT_EQ(date(d), QStringLiteral("01.01.2025"));
    EXPECT_EQ(d->currentSection(), QDateTimeEdit::DaySection) << "the cursor stays on the day";
    // The month steps across the year too, and a day the new month lacks becomes its last.
    d->setDate(QDate(2024, 1, 31));
    d->setCurrentSection(QDateTimeEdit::MonthSection);
    QTest::keyClick(d, Qt::Key_Up);
    EXPECT_EQ(date(d), QStringLiteral("29.02.2024"));
    d->setDate(QDate(2024, 12, 15));
    QTest::keyClick(d, Qt::Key_Up);
    EXPECT_EQ(date(d), QStringLiteral("15.01.2025"));
    QTest::keyClick(d, Qt::Key_Down);
    EXPECT_EQ(date(d), QStringLiteral("15.12.2024"));
    // The allowed range still holds.
    d->setCurrentSection(QDateTimeEdit::DaySection);
    d->setMaximumDate(QDate(2024, 12, 15));
    QTest::keyClick(d, Qt::Key_Up);
    EXPECT_EQ(date(d), QStringLiteral("15.12.2024"));
}

TEST(Keyboard, EveryDateFieldOfEveryWindowStepsAcrossAMonth) {
    UiWindowCatalogue catalogue;
    int fields = 0;
    for (const auto& entry : catalogue.entries()) {
        SCOPED_TRACE(entry.name.toStdString());
        std::unique_ptr<QWidget> window = entry.make();
        for (QDateEdit* d : window->findChildren<QDateEdit*>()) {
            if (!d->isEnabled() || d->isReadOnly())
                continue;
            SCOPED_TRACE(d->objectName().toStdString());
            // The first day of the month of the field's own date, so the window's allowed range holds.
            const QDate first(d->date().year(), d->date().month(), 1);
            if (first.addDays(-1) < d->minimumDate())
                continue;
            ++fields;
            const QSignalBlocker quiet(d); // the window's own reaction to a date is not the point here
            d->setDate(first);
            d->setCurrentSection(QDateTimeEdit::DaySection);
            EXPECT_TRUE(takes(d, Qt::Key_Down));
            EXPECT_EQ(d->date(), first.addDays(-1));
        }
    }
    EXPECT_GT(fields, 0);
}
