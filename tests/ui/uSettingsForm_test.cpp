/*
 * Runs the settings window as a user would: the tests build it, click its buttons, and compare
 * texts, geometry, pixels and the ini file with fixed values. The fixture points PUBLIC at a
 * temporary folder, so a click on the apply button ends in a file the test can read back. A
 * ScriptedResponder created before the click records the message the window raises. Tests that
 * measure geometry or send keys show the window first and wait for it, because layout and keyboard
 * focus are settled only then.
 */
#include "PaintChecks.h"
#include "TestSupport.h"
#include "config/IniFile.h"
#include "ui/uSettingsForm.h"
#include "ui/uUIStyle.h"

#include <QAccessible>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The order of the members matters: publicFolder is initialised from tmp.path(), so tmp must be
// declared first. It is also destroyed last, after the variable's guard.
class SettingsFormTest : public ::testing::Test {
protected:
    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    QString ini() const { return tmp.file("Documents/Крамбель/ui_settings.ini"); }

    // Looks the control up by type and object name together, so renaming a control or changing its
    // class fails here with the name in the message.
    template <typename T> static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
};
} // namespace

TEST_F(SettingsFormTest, BuildsTheWindowWithItsSizesTextsAndLayout) {
    TFmSettings form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Оформление"));
    EXPECT_EQ(form.size(), QSize(560, 300));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "the user cannot resize it";
    EXPECT_TRUE(HasDialogBorder(&form));

    auto* card = child<TFluentCardPanel>(form, "pnlCard");
    auto* title = child<QLabel>(form, "lblTitle");
    auto* theme = child<QLabel>(form, "lblTheme");
    auto* combo = child<QComboBox>(form, "cbTheme");
    auto* apply = child<QPushButton>(form, "btnApply");
    auto* close = child<QPushButton>(form, "btnClose");
    EXPECT_EQ(title->text(), QStringLiteral("Выберите стиль интерфейса"));
    EXPECT_EQ(theme->text(), QStringLiteral("Стиль:"));
    EXPECT_EQ(apply->text(), QStringLiteral("Применить"));
    EXPECT_EQ(close->text(), QStringLiteral("Закрыть"));
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Ivory Day"));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_FALSE(combo->isEditable());

    // Child positions are read only after the window is exposed. All but the card's are relative
    // to their parent: the card is mapped to the form, the rest are compared as they stand.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // W = 560, H = 300: the card 528 x 268, so CW = 528.
    EXPECT_EQ(card->mapTo(&form, QPoint(0, 0)), QPoint(16, 16));
    EXPECT_EQ(card->size(), QSize(528, 268));
    EXPECT_EQ(title->geometry(), QRect(20, 20, 488, 26));
    EXPECT_EQ(theme->geometry(), QRect(20, 68, 72, 24));
    // The right edges line up: 102 + 406 = 508 for the list, 20 + 488 = 508 for the title. Below,
    // the second button starts 16 after the first ends: 102 + 160 + 16 = 278.
    EXPECT_EQ(combo->geometry(), QRect(102, 64, 406, 30));
    EXPECT_EQ(apply->geometry(), QRect(102, 158, 160, 32));
    EXPECT_EQ(close->geometry(), QRect(278, 158, 160, 32));

    // The kit's label look: the bold title 10 in the text colour, "Стиль:" 9 in the muted colour.
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->font().pointSize(), 10);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(0x48, 0x2C, 0x21));
    EXPECT_EQ(theme->font().pointSize(), 9);
    EXPECT_EQ(theme->palette().color(QPalette::WindowText), QColor(0x75, 0x62, 0x58));
    const QImage img = Shot(&form);
    EXPECT_EQ(At(img, 5, 5), QColor(0xF8, 0xF4, 0xEF));
    EXPECT_EQ(At(img, 200, 130), QColor(0xFF, 0xFD, 0xFA));
    EXPECT_EQ(At(img, 280, 17), QColor(0xEC, 0xE4, 0xDC)) << "card border one pixel in";

    // Asks the accessibility layer, as a screen reader would, which label names the list. A QLabel
    // gets this relation by having the list as its buddy, so text placed next to it is not enough.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(combo);
    ASSERT_NE(a, nullptr);
    const auto labels = a->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first().first->text(QAccessible::Name), QStringLiteral("Стиль:"));
}

TEST_F(SettingsFormTest, ApplyCreatesTheSettingAndRestylesOpenWindows) {
    ASSERT_FALSE(QFileInfo::exists(ini()));
    QWidget other;
    auto* label = new QLabel(QStringLiteral("Остаток"), &other);
    ApplyFormStyle(&other);
    other.show();
    // Red is put on after styling, so the label can only return to the muted colour if the click
    // restyles windows other than the settings form.
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(red);

    TFmSettings form;
    form.show();
    ScriptedResponder responder;
    child<QPushButton>(form, "btnApply")->click();
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().kind, MsgKind::Information);
    EXPECT_EQ(responder.last().text, QStringLiteral("Стиль применен."));
    ASSERT_TRUE(QFileInfo::exists(ini()));
    EXPECT_EQ(IniFile(ini()).readString("UI", "Theme"), QStringLiteral("0"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0x75, 0x62, 0x58));
    EXPECT_TRUE(form.isVisible()) << "the window stays open";

    // A second click with the same choice must leave the file byte for byte as it was, while the
    // message still appears again.
    const QByteArray before = readAll(ini());
    child<QPushButton>(form, "btnApply")->click();
    EXPECT_EQ(responder.count(), 2);
    EXPECT_EQ(responder.last().text, QStringLiteral("Стиль применен."));
    EXPECT_EQ(readAll(ini()), before);
}

TEST_F(SettingsFormTest, ApplyKeepsTheOtherSettings) {
    // The file starts without a [UI] section, so the click has to add one and carry the foreign
    // section over.
    tmp.writeFile("Documents/Крамбель/ui_settings.ini", "[WindowPlacement.TFmSale]\r\nLeft=40\r\n");
    TFmSettings form;
    ScriptedResponder responder;
    child<QPushButton>(form, "btnApply")->click();
    const IniFile after(ini());
    // The fallback is -1 because 0 is the value expected; a missing key would otherwise look like
    // a stored theme.
    EXPECT_EQ(after.readInteger("UI", "Theme", -1), 0);
    EXPECT_EQ(after.readInteger("WindowPlacement.TFmSale", "Left", -1), 40);
}

TEST_F(SettingsFormTest, CloseAndEscapeCloseTheWindow) {
    TFmSettings form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    child<QPushButton>(form, "btnClose")->click();
    EXPECT_FALSE(form.isVisible());
    // The same form is shown again, so closing must only hide it and not destroy it. Escape needs
    // an active window, hence the stronger wait than for the button.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}
