// Draws every window of the catalogue, and a sampler of the kit's controls, into PNG files:
//   xvfb-run -a -s "-screen 0 1400x900x24" ./tests/window_shots <folder> [name-filter]
// With SHOTS_SCREEN=1 each window is also taken from the whole screen, with the window manager's frame and
// title (run a window manager on the display first). Only windows whose name contains the filter are drawn.
#include "UiWindowCatalogue.h"
#include "common/Format.h"
#include "ui/uUIStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <cstdio>

namespace {
// Builds a parentless window holding the kit's controls in several states: plain, default, tagged,
// disabled and pressed. Everything is placed by fixed coordinates without layouts, so a new
// control needs a free spot of its own. All children hang on the window through Qt parents, and
// the returned pointer therefore owns the whole tree.
std::unique_ptr<QWidget> sampler() {
    auto w = std::make_unique<QWidget>();
    w->setObjectName(QStringLiteral("KitSampler"));
    w->setWindowTitle(QStringLiteral("Образцы"));
    w->resize(900, 560);
    auto* card = new TFluentCardPanel(w.get());
    SetWidgetTag(card, StyleTag::CardPanel);
    card->setGeometry(16, 16, 420, 528);
    const char* captions[] = {"Сохранить",        "Удалить строку", "Продать",
                              "Оформить возврат", "Закрыть",        "Печать"};
    for (int i = 0; i < 6; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(captions[i]), card);
        b->setObjectName(QStringLiteral("btn%1").arg(i));
        // Tops run from 20 to 240 in steps of 44, which leaves 12 pixels between buttons; the last
        // one ends at 272, above the combo box at 290.
        b->setGeometry(20, 20 + i * 44, 170, 32);
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), card);
    ok->setDefault(true);
    ok->setGeometry(210, 20, 170, 32);
    auto* success = new QPushButton(QStringLiteral("Сохранить"), card);
    SetWidgetTag(success, StyleTag::SuccessButton);
    success->setGeometry(210, 64, 170, 32);
    auto* warning = new QPushButton(QStringLiteral("Сохранить"), card);
    SetWidgetTag(warning, StyleTag::WarningButton);
    warning->setGeometry(210, 108, 170, 32);
    auto* disabled = new QPushButton(QStringLiteral("Недоступно"), card);
    disabled->setEnabled(false);
    disabled->setGeometry(210, 152, 170, 32);
    auto* pressed = new QPushButton(QStringLiteral("Нажата"), card);
    // setDown only gives the pressed look; no click is sent.
    pressed->setDown(true);
    pressed->setGeometry(210, 196, 170, 32);
    auto* combo = new QComboBox(card);
    combo->addItems({QStringLiteral("Ivory Day"), QStringLiteral("Второй")});
    combo->setGeometry(20, 290, 360, 30);
    auto* date = new QDateEdit(QDate(2024, 3, 8), card);
    date->setGeometry(20, 330, 160, 30);
    auto* edit = new QLineEdit(QStringLiteral("Текст в поле"), card);
    edit->setGeometry(200, 330, 180, 28);
    auto* memo = new QPlainTextEdit(QStringLiteral("Многострочный\nтекст"), card);
    memo->setGeometry(20, 370, 360, 80);
    auto* check = new QCheckBox(QStringLiteral("Флажок"), card);
    check->setGeometry(20, 460, 200, 24);
    // The grid is a child of the window, not of the card: the card ends at x = 436 and the grid
    // starts at 464.
    auto* grid = new QTableWidget(6, 3, w.get());
    grid->setObjectName(QStringLiteral("gridSample"));
    grid->setHorizontalHeaderLabels(
        {QStringLiteral("Название"), QStringLiteral("Кол-во"), QStringLiteral("Сумма")});
    grid->verticalHeader()->hide();
    for (int r = 0; r < 6; ++r) {
        grid->setItem(
            r, 0, new QTableWidgetItem(QStringLiteral("Торт «Наполеон» большой праздничный %1").arg(r + 1)));
        grid->setItem(r, 1, new QTableWidgetItem(QString::number(r + 1)));
        auto* sum = new QTableWidgetItem(QStringLiteral("%1,00").arg((r + 1) * 150));
        sum->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->setItem(r, 2, sum);
    }
    grid->setGeometry(464, 28, 412, 300);
    // Styling comes after the last control is created and tagged, so that it meets the complete
    // tree.
    ApplyFormStyle(w.get());
    FitStringGridColumns(grid, {3, 1, 1});
    grid->selectRow(2);
    grid->setCurrentCell(2, 1);
    return w;
}

// Shows the window, saves its picture as <name>.png and hides it again. A window that is not
// exposed in time is only reported on stderr; the picture is still taken.
void shoot(QWidget& w, const QString& folder, const QString& name) {
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        std::fprintf(stderr, "%s was never shown\n", qPrintable(name));
    QApplication::processEvents();
    QTest::qWait(50);
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    // grab() renders the widget itself, so this picture has no window manager frame.
    w.grab().save(file);
    std::printf("%s %dx%d\n", qPrintable(file), w.width(), w.height());
    // Only the presence of the variable counts, so SHOTS_SCREEN=0 turns the screen picture on as
    // well.
    if (qEnvironmentVariableIsSet("SHOTS_SCREEN")) {
        QTest::qWait(400); // the window manager frames the window
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(QDir(folder).filePath(name + QStringLiteral("_screen.png")));
    }
    // Hidden so that it does not appear in the screen picture of the next window.
    w.hide();
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Set before any window is made, so that numbers formatted while a window is built already get
    // the comma.
    Fmt::setDecimalSeparator(QLatin1Char(','));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(folder);
    const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    UiWindowCatalogue catalogue;
    for (const auto& e : catalogue.entries()) {
        // An empty filter is contained in every name and lets all windows through. The comparison
        // is case-sensitive: "Edit" matches TFmRecipeEdit, "edit" does not.
        if (!e.name.contains(filter))
            continue;
        // Each window is destroyed at the end of its turn, before the next one is made.
        std::unique_ptr<QWidget> w = e.make();
        shoot(*w, folder, e.name);
    }
    // The sampler is no catalogue entry, so it is drawn only in a full run.
    if (!filter.isEmpty())
        return 0;
    std::unique_ptr<QWidget> s = sampler();
    shoot(*s, folder, QStringLiteral("KitSampler"));
    return 0;
}
