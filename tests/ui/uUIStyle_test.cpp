#include "ui/uMain.h"
#include "ui/uUIStyle.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>

#include <gtest/gtest.h>

namespace {

QColor pixel(QWidget& w, int x, int y) {
    return w.grab().toImage().pixelColor(x, y);
}

// Counts paint events of one widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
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
    EXPECT_EQ(img.pixelColor(60, 78), QColor(0xC0, 0x00, 0x00));
}

TEST(FluentCardPanel, CornerRadiusNeverBelowZeroAndSquareWhenZero) {
    TFluentCardPanel card;
    EXPECT_EQ(card.cornerRadius(), 24);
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
    QCoreApplication::processEvents();
    PaintCounter counter;
    card->installEventFilter(&counter);

    card->setBackgroundColor(card->backgroundColor());
    card->setBorderColor(card->borderColor());
    card->setCardColor(card->cardColor());
    card->setCornerRadius(card->cornerRadius());
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);

    card->setCardColor(QColor(1, 2, 3));
    QCoreApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
}

TEST(UIStyle, AlphaBlendUsesIntegerDivision) {
    EXPECT_EQ(AlphaBlend255(QColor(255, 255, 255), QColor(0, 0, 0), 36), QColor(219, 219, 219));
    EXPECT_EQ(AlphaBlend255(QColor(0xC4, 0xDC, 0xFA), QColor(0, 0, 0), 48), QColor(159, 178, 202));
    EXPECT_EQ(AlphaBlend255(QColor(10, 20, 30), QColor(200, 100, 0), 255), QColor(200, 100, 0));
}

TEST(UIStyle, ClassifyButton) {
    struct Case {
        const char* caption;
        const char* name;
        int tag;
        bool isDefault;
        TModalResult mr;
        TFluentButtonKind kind;
    };
    using K = TFluentButtonKind;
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
        QDialog dlg;
        auto* b = new QPushButton(QString::fromUtf8(c.caption), &dlg);
        b->setObjectName(QString::fromLatin1(c.name));
        SetWidgetTag(b, c.tag);
        b->setDefault(c.isDefault);
        SetModalResult(b, c.mr);
        EXPECT_EQ(ClassifyButton(b), c.kind);
    }
    EXPECT_EQ(ClassifyButton(nullptr), TFluentButtonKind::fbSecondary);
}

TEST(UIStyle, ApplyFormStyleSetsFontsColoursAndCards) {
    QWidget window;
    auto* panel = new QWidget(&window);
    SetWidgetTag(panel, StyleTag::LinePanel);
    auto* card = new TFluentCardPanel(&window);
    SetWidgetTag(card, StyleTag::CardPanel);
    auto* bold = new QLabel(QStringLiteral("Итого"), card);
    QFont f = bold->font();
    f.setBold(true);
    bold->setFont(f);
    auto* plain = new QLabel(QStringLiteral("Подсказка"), card);
    auto* button = new QPushButton(QStringLiteral("Закрыть"), card);
    auto* skipped = new QLabel(QStringLiteral("Свой вид"), &window);
    SetWidgetTag(skipped, StyleTag::SelfStyled);
    skipped->setFont(QFont(QStringLiteral("Liberation Serif"), 15));

    ApplyFormStyle(&window);
    const TStylePalette& p = StylePalette();
    EXPECT_EQ(window.font().family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(window.font().pointSize(), 10);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0xF8, 0xF4, 0xEF));
    EXPECT_TRUE(window.autoFillBackground());

    EXPECT_EQ(panel->palette().color(QPalette::Window), p.Line);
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
    EXPECT_EQ(inner->backgroundColor(), outer->cardColor());
}

TEST(UIStyle, EscapeClosesSecondaryWindowsOnly) {
    struct Case {
        const char* label;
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
        QTest::keyClick(w.get(), Qt::Key_A);
        EXPECT_EQ(w->isVisible(), !c.closes);
    }
}
