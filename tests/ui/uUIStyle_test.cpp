/*
 * Checks the shared look of the windows: the card panel's painting, the colour arithmetic, the
 * choice of button kind, and what ApplyFormStyle does to a whole window. Most tests build a small
 * window, tag some of its widgets, run ApplyFormStyle and read back fonts, palettes, parents or
 * visibility. Several run it twice, since a second pass must not add handlers or panels again. The
 * theme index and the placement hook are reached through free functions and not through a window,
 * so the tests that use them set them first, and the hook is cleared afterwards.
 */
#include "PaintChecks.h"
#include "TestSupport.h"
#include "config/IniFile.h"
#include "ui/uMain.h"
#include "ui/uUIStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Renders the widget into an image through grab(), so the widget need not be shown. Coordinates
// are the widget's own.
QColor pixel(QWidget& w, int x, int y) {
    return w.grab().toImage().pixelColor(x, y);
}

// Counts paint events of one widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false lets the event go on to the widget, so counting does not stop the painting
    // it counts.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

TEST(FluentCardPanel, PaintsBackgroundBorderAndCard) {
    TFluentCardPanel card;
    card.resize(120, 80);
    card.setBackgroundColor(QColor(0x10, 0x20, 0x30));
    card.setBorderColor(QColor(0xC0, 0x00, 0x00));
    card.setCardColor(QColor(0x00, 0xC0, 0x00));
    card.setCornerRadius(20);
    const QImage img = card.grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 0), QColor(0x10, 0x20, 0x30)); // outside the inset rectangle
    EXPECT_EQ(img.pixelColor(2, 2), QColor(0x10, 0x20, 0x30)); // cut off by the rounded corner
    EXPECT_EQ(img.pixelColor(60, 40), QColor(0x00, 0xC0, 0x00));
    EXPECT_EQ(img.pixelColor(1, 40), QColor(0xC0, 0x00, 0x00)); // border one pixel in
    // The last row of an 80 pixel high card is 79, so the border one pixel in lies on 78, just as
    // it lies on column 1 at the left.
    EXPECT_EQ(img.pixelColor(60, 78), QColor(0xC0, 0x00, 0x00));
}

TEST(FluentCardPanel, CornerRadiusNeverBelowZeroAndSquareWhenZero) {
    TFluentCardPanel card;
    EXPECT_EQ(card.cornerRadius(), 24);
    // A negative radius is stored as 0, not refused: the getter returns 0 and the earlier 24 is
    // gone.
    card.setCornerRadius(-5);
    EXPECT_EQ(card.cornerRadius(), 0);
    card.resize(40, 30);
    card.setBorderColor(QColor(0, 0, 0xC0));
    EXPECT_EQ(pixel(card, 1, 1), QColor(0, 0, 0xC0)); // square corner reaches the inset corner
}

TEST(FluentCardPanel, SettersRepaintOnlyOnChange) {
    QWidget window;
    window.resize(200, 120);
    auto* card = new TFluentCardPanel(&window);
    card->setGeometry(10, 10, 150, 90);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Paints still waiting from the first show are handled before the filter goes in; otherwise
    // they would be counted as repaints caused by the setters.
    QCoreApplication::processEvents();
    PaintCounter counter;
    card->installEventFilter(&counter);

    // Each setter gets the value it already holds. Update requests are queued, so the count means
    // something only after the event loop has run.
    card->setBackgroundColor(card->backgroundColor());
    card->setBorderColor(card->borderColor());
    card->setCardColor(card->cardColor());
    card->setCornerRadius(card->cornerRadius());
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);

    card->setCardColor(QColor(1, 2, 3));
    QCoreApplication::processEvents();
    // At least one, not exactly one: how many paint events follow an update is up to the platform.
    EXPECT_GE(counter.paints, 1);
}

TEST(UIStyle, AlphaBlendUsesIntegerDivision) {
    EXPECT_EQ(AlphaBlend255(QColor(255, 255, 255), QColor(0, 0, 0), 36), QColor(219, 219, 219));
    // The overlay weighs 48 of 255, which leaves 207 for the base: 196 * 207 / 255 = 159.1, 220 *
    // 207 / 255 = 178.6 and 250 * 207 / 255 = 202.9. The expected 159, 178 and 202 drop the
    // fraction; rounding would give 179 and 203.
    EXPECT_EQ(AlphaBlend255(QColor(0xC4, 0xDC, 0xFA), QColor(0, 0, 0), 48), QColor(159, 178, 202));
    EXPECT_EQ(AlphaBlend255(QColor(10, 20, 30), QColor(200, 100, 0), 255), QColor(200, 100, 0));
}

TEST(UIStyle, ClassifyButton) {
    // One row holds everything the classification can look at: caption, object name, tag, default
    // flag and modal result, followed by the kind expected from them.
    struct Case {
        const char* caption;
        const char* name;
        int tag;
        bool isDefault;
        TModalResult mr;
        TFluentButtonKind kind;
    };
    using K = TFluentButtonKind;
    // The four "Сохранить" rows share caption and name, so only the tag or the default flag can
    // move them from subtle to success, warning or primary. The last two rows have neutral names
    // and neither tag nor result, so the caption alone decides.
    const std::vector<Case> cases = {
        {"Удалить строку", "btnRow", 0, false, mrNone, K::fbDanger},
        {"Строка", "btnDeleteRow", 0, false, mrNone, K::fbDanger}, // "delete" folded from the name
        {"Сохранить", "btnSave", 0, false, mrNone, K::fbSubtle},   // capital С does not match "сохран"
        {"Сохранить", "btnSave", 9101, false, mrNone, K::fbSuccess},
        {"Сохранить", "btnSave", 9102, false, mrNone, K::fbWarning},
        {"Сохранить", "btnSave", 0, true, mrNone, K::fbPrimary},
        {"OK", "btnOK", 0, false, mrOk, K::fbPrimary},
        {"Готово", "btnExport", 0, false, mrNone, K::fbPrimary},
        {"Отмена", "btnAbort", 0, false, mrCancel, K::fbSecondary},
        {"Нет", "btnNo", 0, false, mrNo, K::fbSubtle},
        {"Оформить возврат", "btnGo", 0, false, mrNone, K::fbWarning},
        {"продать", "btnGo", 0, false, mrNone, K::fbSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // A new dialog for each row keeps one row's default button from affecting the next, as a
        // dialog has a single default button.
        QDialog dlg;
        auto* b = new QPushButton(QString::fromUtf8(c.caption), &dlg);
        b->setObjectName(QString::fromLatin1(c.name));
        SetWidgetTag(b, c.tag);
        b->setDefault(c.isDefault);
        SetModalResult(b, c.mr);
        EXPECT_EQ(ClassifyButton(b), c.kind);
    }
    // A null button is a permitted argument and counts as secondary.
    EXPECT_EQ(ClassifyButton(nullptr), TFluentButtonKind::fbSecondary);
}

TEST(UIStyle, ApplyFormStyleSetsFontsColoursAndCards) {
    QWidget window;
    auto* panel = new QWidget(&window);
    SetWidgetTag(panel, StyleTag::LinePanel);
    auto* card = new TFluentCardPanel(&window);
    SetWidgetTag(card, StyleTag::CardPanel);
    auto* bold = new QLabel(QStringLiteral("Итого"), card);
    // Bold is set before styling because the pass reads it: a bold label becomes size 10 in the
    // text colour, a plain one size 9 in the muted colour.
    QFont f = bold->font();
    f.setBold(true);
    bold->setFont(f);
    auto* plain = new QLabel(QStringLiteral("Подсказка"), card);
    auto* button = new QPushButton(QStringLiteral("Закрыть"), card);
    auto* skipped = new QLabel(QStringLiteral("Свой вид"), &window);
    // This tag takes the label out of the font pass. Its serif font is set before the pass and has
    // to survive it.
    SetWidgetTag(skipped, StyleTag::SelfStyled);
    skipped->setFont(QFont(QStringLiteral("Liberation Serif"), 15));

    ApplyFormStyle(&window);
    const TStylePalette& p = StylePalette();
    EXPECT_EQ(window.font().family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(window.font().pointSize(), 10);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0xF8, 0xF4, 0xEF));
    EXPECT_TRUE(window.autoFillBackground());

    EXPECT_EQ(panel->palette().color(QPalette::Window), p.Line);
    // The card's background is what shows outside its rounded corners, so it has to equal the
    // colour of whatever lies behind the card.
    EXPECT_EQ(card->backgroundColor(), QColor(0xF8, 0xF4, 0xEF)); // the window's colour
    EXPECT_EQ(card->cardColor(), QColor(0xFF, 0xFD, 0xFA));
    EXPECT_EQ(card->borderColor(), QColor(0xEC, 0xE4, 0xDC));
    EXPECT_EQ(card->cornerRadius(), 22);

    EXPECT_EQ(bold->font().pointSize(), 10);
    EXPECT_EQ(bold->palette().color(QPalette::WindowText), p.Text);
    EXPECT_EQ(plain->font().pointSize(), 9);
    EXPECT_EQ(plain->font().family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(plain->palette().color(QPalette::WindowText), p.MutedText);
    EXPECT_EQ(button->font().pointSize(), 9);
    EXPECT_TRUE(button->font().bold());
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(skipped->font().family(), QStringLiteral("Liberation Serif"));
}

TEST(UIStyle, CardOnACardTakesTheOuterCardColour) {
    QWidget window;
    auto* outer = new TFluentCardPanel(&window);
    SetWidgetTag(outer, StyleTag::CardPanel);
    auto* inner = new TFluentCardPanel(outer);
    SetWidgetTag(inner, StyleTag::CardPanel);
    ApplyFormStyle(&window);
    // Here the surface behind the inner card is the outer card, not the window, so the corners
    // must take the outer card's fill.
    EXPECT_EQ(inner->backgroundColor(), outer->cardColor());
}

TEST(UIStyle, EscapeClosesSecondaryWindowsOnly) {
    struct Case {
        const char* label;
        // A factory and not a ready widget, so each window is built only when its row runs and
        // belongs to that row's unique_ptr.
        std::function<QWidget*()> make;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"section window", [] { return new QWidget; }, true},
        {"main window", [] { return new TFormMain; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<QWidget> w(c.make());
        auto* label = new QLabel(QStringLiteral("x"), w.get());
        Q_UNUSED(label);
        ApplyFormStyle(w.get());
        ApplyFormStyle(w.get()); // a second pass must not add a second handler
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        QTest::keyClick(w.get(), Qt::Key_Escape);
        EXPECT_EQ(w->isVisible(), !c.closes);
        // An ordinary key must change nothing: the section window stays closed and the main window
        // stays open.
        QTest::keyClick(w.get(), Qt::Key_A);
        EXPECT_EQ(w->isVisible(), !c.closes);
    }
}

TEST(UIStyle, EscapeWaitsWhileAComboListIsOpen) {
    QWidget w;
    auto* combo = new QComboBox(&w);
    combo->addItems({QStringLiteral("Один"), QStringLiteral("Два")});
    combo->setGeometry(10, 10, 150, 30);
    ApplyFormStyle(&w);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    combo->setFocus();
    combo->showPopup();
    ASSERT_TRUE(combo->view()->isVisible());
    // The key goes straight to the window and not to the popup, so the window's Escape handling
    // has to notice the open list by itself. Once the list is hidden, the same key closes the
    // window.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    combo->hidePopup();
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST(UIStyle, ClientPanelIsMadeOnceAndKeepsTheControls) {
    QWidget w;
    w.resize(300, 200);
    auto* a = new QLabel(QStringLiteral("Первый"), &w);
    a->setGeometry(10, 20, 100, 24);
    auto* b = new QPushButton(QStringLiteral("Второй"), &w);
    b->setGeometry(120, 60, 100, 32);
    // Qt hides a widget when its parent changes, so moving controls means showing them again. This
    // one was hidden on purpose and must not be brought back by that step.
    b->hide();
    ApplyFormStyle(&w);
    ApplyFormStyle(&w);

    // Exactly one direct child after two passes shows that the second pass neither added another
    // panel nor wrapped the first.
    const QList<QWidget*> direct = w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(direct.size(), 1);
    QWidget* panel = direct.first();
    EXPECT_EQ(WidgetTag(panel), StyleTag::ClientPanel);
    EXPECT_EQ(a->parentWidget(), panel);
    EXPECT_EQ(b->parentWidget(), panel);
    // The numbers are unchanged although the parent is new, which holds because the panel's origin
    // is the window's origin.
    EXPECT_EQ(a->geometry(), QRect(10, 20, 100, 24));
    EXPECT_TRUE(b->isHidden()) << "a hidden control stays hidden";
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(panel->geometry(), w.rect()) << "the panel fills the window";
    // The point lies near the bottom right corner, clear of both controls, so it shows the panel's
    // own fill.
    EXPECT_EQ(Shot(&w).pixelColor(290, 190), QColor(0xF8, 0xF4, 0xEF));
}

TEST(UIStyle, ClientPanelTakesTheWindowsLayoutAndSkipsFilledWindows) {
    QWidget laidOut;
    auto* edit = new QLineEdit(&laidOut);
    auto* lay = new QVBoxLayout(&laidOut);
    lay->addWidget(edit);
    ApplyFormStyle(&laidOut);
    ASSERT_NE(edit->parentWidget(), &laidOut);
    EXPECT_EQ(WidgetTag(edit->parentWidget()), StyleTag::ClientPanel);
    // The very same layout object moves to the panel. Code that kept a pointer to it can go on
    // adding widgets.
    EXPECT_EQ(edit->parentWidget()->layout(), lay);

    QWidget filled; // one margin-free panel already fills it
    auto* own = new QWidget(&filled);
    auto* fill = new QVBoxLayout(&filled);
    // The zero margins set this window apart from the one above, whose layout keeps its default
    // margins and does get a panel.
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(own);
    ApplyFormStyle(&filled);
    EXPECT_EQ(own->parentWidget(), &filled);
    EXPECT_EQ(own->palette().color(QPalette::Window), QColor(0xF8, 0xF4, 0xEF));

    TFormMain main;
    auto* tile = new QLabel(QStringLiteral("x"), &main);
    ApplyFormStyle(&main);
    // The main window is left out: its label keeps the form as direct parent after styling.
    EXPECT_EQ(tile->parentWidget(), &main);
}

TEST(UIStyle, PlacementHookGoesToEveryWindowButDialogsOnce) {
    std::vector<QWidget*> attached;
    // The stub notes each window it is given and leaves a named child object on it, so a window
    // that already has the hook can be told apart on a later pass.
    SetPlacementAttacher([&](QWidget* w) {
        attached.push_back(w);
        (new QObject(w))->setObjectName(QStringLiteral("WindowPlacementHook"));
    });
    QWidget section;
    QDialog sizeable;
    // Replacing the flags with plain Qt::Window takes the dialog type away, so this QDialog counts
    // as an ordinary window. Being a QDialog by class is not what excludes a window.
    sizeable.setWindowFlags(Qt::Window);
    QDialog dialog;
    QWidget fixed;
    fixed.setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint);
    for (QWidget* w : std::initializer_list<QWidget*>{&section, &sizeable, &dialog, &fixed, &section})
        ApplyFormStyle(w);
    // The lambda refers to the local vector, so the hook must be cleared before the test ends; a
    // later ApplyFormStyle would otherwise write into a dead object.
    SetPlacementAttacher(nullptr);
    // Order and number are compared together. The section window is in the list twice but appears
    // once, and the fixed-size window is left out like the dialog.
    EXPECT_EQ(attached, (std::vector<QWidget*>{&section, &sizeable}));
}

TEST(UIStyle, ReapplyRestylesEveryOpenWindow) {
    QWidget a, b;
    auto* la = new QLabel(QStringLiteral("Один"), &a);
    auto* lb = new QLabel(QStringLiteral("Два"), &b);
    ApplyFormStyle(&a);
    ApplyFormStyle(&b);
    // Only the first window is shown. Both labels then get the same red, so visibility is the one
    // difference the restyling can act on.
    a.show();
    QPalette red = la->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    la->setPalette(red);
    lb->setPalette(red);
    ReapplyStyleToAllForms();
    EXPECT_EQ(la->palette().color(QPalette::WindowText), QColor(0x75, 0x62, 0x58));
    EXPECT_EQ(lb->palette().color(QPalette::WindowText), QColor(Qt::red)) << "hidden windows are not open";
}

namespace {
// A new folder for each test means no ini file exists at the start unless the test writes one.
class ThemeSettingTest : public ::testing::Test {
protected:
    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    QString ini() const { return tmp.file("Documents/Крамбель/ui_settings.ini"); }
};
} // namespace

TEST_F(ThemeSettingTest, ResetWritesOnlyIntoAnExistingFile) {
    // An index other than 0 is set first, so the reset visibly changes the value in memory even
    // though there is no file to write to.
    SetThemeIndex(3);
    ResetThemeSetting();
    EXPECT_EQ(ThemeIndex(), 0);
    EXPECT_FALSE(QFileInfo::exists(ini()));

    tmp.writeFile("Documents/Крамбель/ui_settings.ini",
                  "[WindowPlacement.TFmSale]\r\nLeft=10\r\n[UI]\r\nTheme=4\r\n");
    // With a file present, Theme goes from 4 to 0 and the window position in the other section
    // stays at 10.
    ResetThemeSetting();
    const IniFile after(ini());
    EXPECT_EQ(after.readInteger("UI", "Theme", -1), 0);
    EXPECT_EQ(after.readInteger("WindowPlacement.TFmSale", "Left", -1), 10);
}

TEST_F(ThemeSettingTest, SaveCreatesTheFile) {
    SetThemeIndex(0);
    // Saving differs from resetting here: it writes the value although no file was there before.
    SaveThemeSetting();
    EXPECT_EQ(IniFile(ini()).readString("UI", "Theme"), QStringLiteral("0"));
}

TEST(UIStyle, DownEnterAndSpaceOpenADropDownList) {
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(int(key));
        // Each key gets its own window and list, so an open popup or a moved selection cannot pass
        // from one key to the next.
        QWidget w;
        auto* combo = new QComboBox(&w);
        combo->addItems({QStringLiteral("Один"), QStringLiteral("Два")});
        combo->setGeometry(10, 10, 150, 30);
        ApplyFormStyle(&w);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        combo->setFocus();
        QTest::keyClick(combo, key);
        EXPECT_TRUE(combo->view()->isVisible());
        // A plain Qt list would answer Down by selecting the second entry; the index must still be
        // 0 once the list is open.
        EXPECT_EQ(combo->currentIndex(), 0) << "the list opens instead of moving on";
        combo->hidePopup();
    }
}
