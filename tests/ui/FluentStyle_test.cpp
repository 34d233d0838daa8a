/*
 * Renders styled controls to images and compares chosen pixels with the expected colours. Each
 * test creates a control, gives it to a Bench, which parents it, sets its size and applies the
 * form style, then takes a picture with Shot and probes it with At, CountColour or InkSpan. What
 * the style derives its look from, such as caption, tag or default flag, is set before the Bench
 * is built. The probe coordinates are worked out from the control's size, so changing a size means
 * moving the points too. A few tests show the window as well, because focus, hover and clicks need
 * live events.
 */
#include "PaintChecks.h"
#include "ui/uUIStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A styled window holding the control under test at (20, 20) on its client panel.
struct Bench {
    // Owns the control through the parent link made below, so the tests create controls with new
    // and do not delete them.
    QWidget window;
    explicit Bench(QWidget* control, QSize size) {
        window.resize(420, 200);
        // The control has to be inside the window before ApplyFormStyle runs, or the styling would
        // not find it.
        control->setParent(&window);
        control->setGeometry(QRect(QPoint(20, 20), size));
        ApplyFormStyle(&window);
    }
};

// The first seven fields set up the button, the three colours are what it must then look like.
struct ButtonCase {
    const char* label;
    const char* caption;
    const char* name;
    int tag;
    bool isDefault;
    bool enabled;
    bool down;
    QColor border, fill, text;
};

} // namespace

TEST(FluentButtonPaint, KindsStatesAndColours) {
    // Pressed looks darken the fill by 36/255 and the border by 48/255 towards black.
    const std::vector<ButtonCase> cases = {
        {"danger by caption", "Удалить строку", "btnRow", 0, false, true, false, QColor(0xFC, 0xD3, 0xD3),
         QColor(0xFF, 0xFF, 0xFF), QColor(0xB9, 0x1C, 0x1C)},
        {"subtle: capital С does not match", "Сохранить", "btnSave", 0, false, true, false,
         QColor(0xE2, 0xE8, 0xF0), QColor(0xFF, 0xFF, 0xFF), QColor(0x11, 0x18, 0x27)},
        {"tag 9101 success", "Сохранить", "btnSave", 9101, false, true, false, QColor(0xA7, 0xF3, 0xD0),
         QColor(0xEC, 0xFD, 0xF5), QColor(0x16, 0x65, 0x34)},
        {"tag 9102 warning", "Сохранить", "btnSave", 9102, false, true, false, QColor(0xFD, 0xBA, 0x74),
         QColor(0xFF, 0xF7, 0xED), QColor(0xC2, 0x41, 0x0C)},
        {"default button primary", "Войти", "btnEnter", 0, true, true, false, QColor(0xC4, 0xDC, 0xFA),
         QColor(0xFF, 0xFF, 0xFF), QColor(0x10, 0x6E, 0xBE)},
        {"disabled overrides the kind", "Удалить строку", "btnRow", 0, false, false, false,
         QColor(0xEB, 0xEF, 0xF5), QColor(0xF8, 0xFA, 0xFC), QColor(0x94, 0xA3, 0xB8)},
        {"pressed subtle", "Сохранить", "btnSave", 0, false, true, true, QColor(183, 188, 194),
         QColor(219, 219, 219), QColor(0x11, 0x18, 0x27)},
        {"pressed success", "Сохранить", "btnSave", 9101, false, true, true, QColor(135, 197, 168),
         QColor(202, 217, 210), QColor(0x16, 0x65, 0x34)},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto* b = new QPushButton(QString::fromUtf8(c.caption));
        b->setObjectName(QString::fromLatin1(c.name));
        // The tag decides where the caption does not: the same "Сохранить" is subtle with 0,
        // success with 9101 and warning with 9102.
        SetWidgetTag(b, c.tag);
        b->setDefault(c.isDefault);
        b->setEnabled(c.enabled);
        Bench bench(b, QSize(160, 32));
        // Pressed after styling, purely as a painted state. Fractions are dropped: fill 255 × 219
        // / 255 = 219, and border 226 × 207 / 255 = 183.4 gives 183, the first number of the
        // pressed subtle border.
        b->setDown(c.down);
        const QImage img = Shot(b);
        EXPECT_EQ(At(img, 80, 0), c.border); // top edge
        EXPECT_EQ(At(img, 0, 16), c.border); // left edge
        EXPECT_EQ(At(img, 8, 16), c.fill);   // clear of the caption
        // The corner pixel lies outside the rounded outline, so it shows neither border nor fill.
        EXPECT_NE(At(img, 0, 0), c.border) << "corners are rounded";
        EXPECT_NE(At(img, 0, 0), c.fill);
        // Smoothed letters mix their colour with the fill, so it is enough that some pixels have
        // the pure text colour. The area leaves out the edges.
        EXPECT_GT(CountColour(img, c.text, QRect(20, 4, 120, 24)), 0) << "caption colour";
    }
}

TEST(FluentButtonPaint, HoverAndFocusRing) {
    auto* b = new QPushButton(QStringLiteral("Удалить строку"));
    b->setObjectName(QStringLiteral("btnRow"));
    auto* other = new QPushButton(QStringLiteral("Другая"));
    Bench bench(b, QSize(160, 32));
    // The parent is taken from b, because styling may have put b on an inner panel; the
    // coordinates of both buttons then share one origin.
    other->setParent(b->parentWidget());
    other->setGeometry(20, 100, 160, 32);
    other->show();
    bench.window.show();
    // Keyboard focus is given only in an active window, so the ring could not be tested without
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bench.window));

    // Puts the focus somewhere else first, as b might have received it when the window was
    // activated.
    other->setFocus();
    QImage img = Shot(b);
    EXPECT_EQ(At(img, 3, 16), QColor(0xFF, 0xFF, 0xFF)) << "no ring without focus";
    b->setFocus();
    img = Shot(b);
    EXPECT_EQ(At(img, 3, 16), QColor(0x10, 0x6E, 0xBE)) << "focus ring 3 pixels in";
    EXPECT_EQ(At(img, 80, 3), QColor(0x10, 0x6E, 0xBE));

    QTest::mouseMove(b, QPoint(80, 16));
    // Lets the pending enter and move events arrive before the picture is taken.
    QApplication::processEvents();
    // Separates a pointer that did not arrive from a wrong hover colour.
    ASSERT_TRUE(b->underMouse());
    img = Shot(b);
    EXPECT_EQ(At(img, 80, 0), QColor(0xF8, 0xAD, 0xAD)) << "danger hover border";
    // At x = 8 the probe is clear of the focus ring at 3, which b still has.
    EXPECT_EQ(At(img, 8, 16), QColor(0xF8, 0xFA, 0xFD)) << "hover fill";
}

TEST(FluentButtonPaint, DisabledButtonIgnoresClicks) {
    auto* b = new QPushButton(QStringLiteral("Удалить строку"));
    Bench bench(b, QSize(160, 32));
    bench.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bench.window));
    QSignalSpy clicks(b, &QPushButton::clicked);
    b->setEnabled(false);
    QTest::mouseClick(b, Qt::LeftButton);
    // Space presses a button from the keyboard, the second way a click could come about.
    QTest::keyClick(b, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 0);
    // The counter-check: the same click counts once the button is enabled, so the zero above is
    // not due to clicks missing the button.
    b->setEnabled(true);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(FluentComboPaint, RoundedBodyWithTheDrawnTriangleAndNoArrowFrame) {
    struct Case {
        const char* label;
        // A function and not a ready widget, so a control is created only when its turn comes and
        // goes to its own Bench at once.
        std::function<QWidget*()> make;
        bool enabled;
        QColor border, fill, text;
    };
    const std::vector<Case> cases = {
        {"combo box",
         [] {
             auto* c = new QComboBox;
             c->addItem(QStringLiteral("Ivory Day"));
             return c;
         },
         true, QColor(0xE2, 0xE8, 0xF0), QColor(0xFF, 0xFF, 0xFF), QColor(0x1F, 0x29, 0x37)},
        {"disabled combo box",
         [] {
             auto* c = new QComboBox;
             c->addItem(QStringLiteral("Ivory Day"));
             c->setEnabled(false);
             return c;
         },
         false, QColor(0xEB, 0xEF, 0xF5), QColor(0xF8, 0xFA, 0xFC), QColor(0x94, 0xA3, 0xB8)},
        {"date editor", [] { return new QDateEdit(QDate(2024, 3, 8)); }, true, QColor(0xE2, 0xE8, 0xF0),
         QColor(0xFF, 0xFF, 0xFF), QColor(0x1F, 0x29, 0x37)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QWidget* control = c.make();
        Bench bench(control, QSize(200, 30));
        const QImage img = Shot(control);
        // Probed at pixel 1, not 0 as for the buttons: the frame of these controls is drawn one
        // pixel in.
        EXPECT_EQ(At(img, 100, 1), c.border);
        EXPECT_EQ(At(img, 1, 15), c.border);
        EXPECT_EQ(At(img, 150, 15), c.fill);
        // Triangle corners (178, 12), (186, 12) and (182, 17): right edge 200, middle 15.
        EXPECT_EQ(At(img, 182, 14), c.text);
        // The corners follow from the size 200 × 30: x is 200 less 22, 14 and 18, y is 15 less 3
        // for the flat top and plus 2 for the tip. A wider control would move them along with its
        // right edge.
        EXPECT_EQ(At(img, 178, 12), c.text);
        EXPECT_EQ(At(img, 182, 17), c.text);
        // Each point is one pixel beyond the tip, a side corner or the top edge, so a triangle
        // that is too large or shifted is caught.
        for (QPoint p : {QPoint(182, 18), QPoint(177, 12), QPoint(187, 12), QPoint(182, 11)})
            EXPECT_EQ(At(img, p.x(), p.y()), c.fill) << "outside the triangle " << p.x() << "," << p.y();
        // Nothing frames the arrow: the body colour all around it.
        for (QPoint p : {QPoint(172, 15), QPoint(194, 15), QPoint(182, 5), QPoint(182, 25), QPoint(172, 5)})
            EXPECT_EQ(At(img, p.x(), p.y()), c.fill) << p.x() << "," << p.y();
        // The area ends at x = 107, well left of the triangle, which has the same colour and would
        // otherwise be counted as text.
        EXPECT_GT(CountColour(img, c.text, QRect(8, 4, 100, 22)), 0) << "text in the text colour";
    }
}

TEST(FluentComboPaint, NewUserDialogRoleListHasNoFrameAroundItsArrow) {
    // The access windows carry a window style sheet (the password mask) over the kit's style.
    auto* combo = new QComboBox;
    combo->addItem(QStringLiteral("Администратор"));
    Bench bench(combo, QSize(200, 30));
    // Set after the styling, as a second layer: with a style sheet on the window Qt draws the
    // widgets through its style sheet style, which could bring back the native arrow frame.
    bench.window.setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    const QImage img = Shot(combo);
    const QColor fill(0xFF, 0xFF, 0xFF);
    EXPECT_EQ(At(img, 100, 1), QColor(0xE2, 0xE8, 0xF0));
    EXPECT_EQ(At(img, 182, 14), QColor(0x1F, 0x29, 0x37));
    // A ring around the arrow area, clear of the rounded corners: all body colour.
    for (int x = 166; x <= 194; ++x)
        for (int y : {4, 25})
            EXPECT_EQ(At(img, x, y), fill) << x << "," << y;
    // The left and right sides. With the two rows above they close a rectangle from (166, 4) to
    // (194, 25) around the triangle at 178 to 186.
    for (int y = 4; y <= 25; ++y)
        for (int x : {166, 194})
            EXPECT_EQ(At(img, x, y), fill) << x << "," << y;
}

TEST(FluentComboPaint, DateEditorShowsTheProgramsDateFormat) {
    auto* date = new QDateEdit(QDate(2024, 3, 8));
    // A different format set beforehand; the expected text shows that styling replaces it.
    date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    Bench bench(date, QSize(160, 30));
    EXPECT_EQ(date->text(), QStringLiteral("08.03.2024"));
    // Off by default in a QDateEdit, so the styling must have turned it on.
    EXPECT_TRUE(date->calendarPopup());
}

TEST(FluentInputPaint, EditsAndMemosGetRoundedInputFrames) {
    struct Case {
        const char* label;
        std::function<QWidget*()> make;
        QSize size;
        QColor border, fill;
    };
    const std::vector<Case> cases = {
        {"edit", [] { return new QLineEdit; }, {180, 28}, QColor(0xE2, 0xE8, 0xF0), QColor(0xFF, 0xFF, 0xFF)},
        {"disabled edit",
         [] {
             auto* e = new QLineEdit;
             e->setEnabled(false);
             return e;
         },
         {180, 28},
         QColor(0xEB, 0xEF, 0xF5),
         QColor(0xF8, 0xFA, 0xFC)},
        {"memo",
         [] { return new QPlainTextEdit; },
         {180, 80},
         QColor(0xE2, 0xE8, 0xF0),
         QColor(0xFF, 0xFF, 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QWidget* control = c.make();
        Bench bench(control, c.size);
        const QImage img = Shot(control);
        // Edits are 28 high and the memo 80, so the lower probes are computed: the bottom border
        // at 26 or 78, the middle at 14 or 40.
        const int h = c.size.height();
        EXPECT_EQ(At(img, 90, 1), c.border);
        EXPECT_EQ(At(img, 90, h - 2), c.border);
        EXPECT_EQ(At(img, 1, h / 2), c.border);
        EXPECT_EQ(At(img, 90, h / 2), c.fill);
        // In a square frame the top and left border lines would meet at this pixel.
        EXPECT_NE(At(img, 1, 1), c.border) << "rounded corner";
    }
}

TEST(FluentInputPaint, EditTextStartsEightPixelsIn) {
    auto* edit = new QLineEdit(QStringLiteral("Иван"));
    Bench bench(edit, QSize(180, 28));
    const QImage img = Shot(edit);
    // The searched strip starts at x = 2, past the border at 1, which would otherwise count as
    // ink.
    const auto [first, last] = InkSpan(img, QRect(2, 6, 170, 16), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_GE(first, 8);
    // Three pixels of slack for the blank space a font leaves before the first letter.
    EXPECT_LE(first, 11);
}
