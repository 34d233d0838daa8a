/*
 * Checks the window that shows the program's name, version and contacts: its text, fixed size,
 * layout, ways of closing and accessible names. Contacts come from the [About] section of a
 * settings file, which the fixture writes into a temporary folder that the PUBLIC variable points
 * to. The file has to be written before the window is created and shown, and the memo's text is
 * then compared line by line.
 */
#include "TestSupport.h"
#include "config/uAppConfig.h"
#include "ui/WindowPlacement.h"
#include "ui/uAboutForm.h"
#include "ui/uUIStyle.h"

#include <QAccessible>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

class AboutFormTest : public ::testing::Test {
protected:
    void writeAppSettings(const QByteArray& text) const {
        tmp.writeFile(QString("Documents/Крамбель/app_settings.ini"), text);
        // Confirms that the path the program resolves is the one just written; otherwise a test
        // would silently run without settings.
        ASSERT_TRUE(QFileInfo::exists(HostPath(GetAppSettingsPath())));
    }
    // Empty lines are kept, so the blank line after the version counts as index 2 and the contacts
    // start at 3.
    static QStringList memoLines(const TFmAbout& w) { return w.memInfo->toPlainText().split('\n'); }
    // Geometry in the window's client coordinates, whatever panel the style put the control on.
    static QRect inWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }
    static void show(QWidget& w) {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }

    TempFolder tmp;
    // Its initialiser uses tmp, so the order of these two members matters.
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
};

} // namespace

// The same window is shown twice, because filling the memo on each show without clearing it would
// double the lines.
TEST_F(AboutFormTest, MemoHoldsItsLinesOnceAfterReopening) {
    writeAppSettings("[About]\r\nSite=https://krambel.example\r\nSupportEmail=help@krambel.example\r\n"
                     "MessengerName=Telegram\r\nMessengerHandle=@krambel_help\r\n");
    const QStringList expected{"Программа: Крамбель",
                               "Версия программы: 2.03",
                               "",
                               "Сайт: https://krambel.example",
                               "Техподдержка: help@krambel.example",
                               "Telegram: @krambel_help"};
    TFmAbout w;
    show(w);
    EXPECT_EQ(memoLines(w), expected);
    w.close();
    EXPECT_FALSE(w.isVisible());
    show(w);
    EXPECT_EQ(memoLines(w), expected);
}

TEST_F(AboutFormTest, ContactsNotSetSaySo) {
    // The case without a file comes first, since a file written in one round would still be there
    // in the next. In the second, a Site of blanks counts as not set, and a handle without a
    // messenger name gets the general label.
    for (const QByteArray& settings :
         {QByteArray(), QByteArray("[About]\r\nSite=  \r\nMessengerHandle=@shop\r\n")}) {
        if (!settings.isEmpty())
            writeAppSettings(settings);
        TFmAbout w;
        show(w);
        const QStringList lines = memoLines(w);
        // Must stop the test on a mismatch, as the lines below index up to 5.
        ASSERT_EQ(lines.size(), 6) << settings.constData();
        EXPECT_EQ(lines[3], QString("Сайт: не указан"));
        EXPECT_EQ(lines[4], QString("Техподдержка: не указан"));
        EXPECT_EQ(lines[5],
                  settings.isEmpty() ? QString("Мессенджер: не указан") : QString("Мессенджер: @shop"));
    }
}

TEST_F(AboutFormTest, CaptionSizesAndLayout) {
    TFmAbout w;
    EXPECT_EQ(w.windowTitle(), QString("О программе"));
    EXPECT_EQ(w.lblTitle->text(), QString("Информация о программе"));
    EXPECT_EQ(w.btnClose->text(), QString("Закрыть"));
    EXPECT_TRUE(w.memInfo->isReadOnly());
    EXPECT_EQ(w.memInfo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(w.memInfo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(w.size(), QSize(560, 390));
    show(w);
    // The size is checked again because showing applies the style, which must not change it.
    EXPECT_EQ(w.size(), QSize(560, 390));
    EXPECT_EQ(inWindow(w.lblTitle).topLeft(), QPoint(16, 16));
    // The memo is 528 x 286 and ends at y = 334. The button starts at 344, ten pixels below, and
    // keeps 16 pixels to the right and bottom edges.
    EXPECT_EQ(inWindow(w.memInfo), QRect(16, 48, 560 - 32, 390 - 104));
    EXPECT_EQ(inWindow(w.btnClose), QRect(560 - 110 - 16, 390 - 30 - 16, 110, 30));
}

TEST_F(AboutFormTest, TheUserCannotResizeIt) {
    TFmAbout w;
    // A window manager offers resizing whenever the minimum and maximum sizes differ.
    EXPECT_EQ(w.minimumSize(), QSize(560, 390));
    EXPECT_EQ(w.maximumSize(), QSize(560, 390));
    show(w);
    // Qt clamps resize() to the minimum and maximum sizes, so requests below and above both end at
    // 560 x 390.
    w.resize(300, 200);
    EXPECT_EQ(w.size(), QSize(560, 390));
    w.resize(900, 900);
    EXPECT_EQ(w.size(), QSize(560, 390));
    EXPECT_TRUE(HasDialogBorder(&w));
}

TEST_F(AboutFormTest, OpensCentredAndGetsNoPlacementMemory) {
    TFmAbout w;
    // Attached explicitly, to show that the hook is refused and cannot override the centring.
    AttachPlacementHook(&w);
    EXPECT_EQ(FindPlacementHook(&w), nullptr);
    show(w);
    // Qt centres with a guess of the frame before the window manager reports it: allow for that.
    const QRect area = w.screen()->availableGeometry();
    EXPECT_LE(std::abs(w.frameGeometry().center().x() - area.center().x()), 48);
    EXPECT_LE(std::abs(w.frameGeometry().center().y() - area.center().y()), 48);
}

// The window is reused after the click, so this also covers showing it again once closed.
TEST_F(AboutFormTest, CloseButtonAndEscapeCloseTheWindow) {
    TFmAbout w;
    show(w);
    QTest::mouseClick(w.btnClose, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    show(w);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(AboutFormTest, EveryControlHasAName) {
    TFmAbout w;
    // The list type is spelled out because the three pointers have different types and none could
    // be deduced.
    for (QWidget* control : std::initializer_list<QWidget*>{w.lblTitle, w.memInfo, w.btnClose}) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(iface, nullptr) << control->objectName().toStdString();
        EXPECT_FALSE(iface->text(QAccessible::Name).trimmed().isEmpty())
            << control->objectName().toStdString();
    }
    // The members must also be found by object name, which is how code without access to them
    // looks them up.
    EXPECT_EQ(w.findChild<QPlainTextEdit*>("memInfo"), w.memInfo);
    EXPECT_EQ(w.findChild<QLabel*>("lblTitle"), w.lblTitle);
    EXPECT_EQ(w.findChild<QPushButton*>("btnClose"), w.btnClose);
}
