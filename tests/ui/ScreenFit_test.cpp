#include "TestSupport.h"
#include "ui/ScreenFit.h"
#include "ui/uAboutForm.h"
#include "ui/uMain.h"
#include "ui/uSettingsForm.h"
#include "ui/uUIStyle.h"

#include <QDialog>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Placement::ScreenLayout;

// A screen of 1366 x 768 without a task bar, as the shop's laptop has.
const QRect kSmall(0, 0, 1366, 768);

class ScreenFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetScreenLayoutProvider([this] { return layout; });
        ForgetMeasuredFrameForTests();
        SetPlacementAttacher(nullptr);
    }
    void TearDown() override { SetScreenLayoutProvider({}); }
    static void show(QWidget& w) {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(20); // the second fitting runs after the exposure
    }
    static bool onScreen(const QWidget& w, const QRect& area) { return area.contains(w.frameGeometry()); }

    TempFolder tmp;
    ScopedEnvVar publicFolder{"PUBLIC", tmp.path()};
    ScreenLayout layout{{kSmall}, kSmall, kSmall};
};

} // namespace

TEST_F(ScreenFitTest, TheMainWindowOpensWithItsTitleBarOnASmallScreen) {
    TFormMain main;
    // Centred before it was shown, the minimum height already gave way to the screen.
    EXPECT_LE(main.minimumHeight(), 768);
    EXPECT_GE(main.geometry().top(), 0);
    show(main);
    EXPECT_TRUE(onScreen(main, kSmall)) << main.frameGeometry().top() << " " << main.frameGeometry().height();
    EXPECT_EQ(main.frameGeometry().top(), 0);
    EXPECT_EQ(main.frameGeometry().height(), 768);
    EXPECT_EQ(main.minimumHeight(), main.height());
    EXPECT_EQ(main.minimumWidth(), 1175) << "the width fits: its minimum stays";
    // Its frame is centred across the screen.
    EXPECT_LE(std::abs(main.frameGeometry().center().x() - kSmall.center().x()), 1);
    // The dashboard follows the client size: the last row of tiles is still inside.
    EXPECT_LE(main.FActionTiles[6]->geometry().bottom(), main.PanelButtons->height());
}

TEST_F(ScreenFitTest, ADialogCentredOnTheScreenIsCentredWithItsFrame) {
    layout = ScreenLayout{{QRect(0, 0, 1400, 900)}, QRect(0, 0, 1400, 900), QRect(0, 0, 1400, 900)};
    TFmAbout about;
    show(about);
    const QRect frame = about.frameGeometry();
    EXPECT_LE(std::abs(frame.center().x() - 700), 1);
    EXPECT_LE(std::abs(frame.center().y() - 450), 1);
    TFmSettings theme;
    show(theme);
    EXPECT_LE(std::abs(theme.frameGeometry().center().y() - 450), 1);
}

TEST_F(ScreenFitTest, AWindowTheProgramPlacedOffTheScreenIsBroughtBackWhenShown) {
    QWidget w;
    ApplyFormStyle(&w);
    w.setGeometry(-300, -200, 600, 400);
    show(w);
    EXPECT_TRUE(onScreen(w, kSmall));
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(0, 0));
    // Once it is on screen the user may put it where they like, partly off the screen too.
    w.setGeometry(-100, 500, 600, 400);
    QTest::qWait(50);
    EXPECT_LT(w.frameGeometry().left(), -90);
    EXPECT_GT(w.frameGeometry().bottom(), 768);
}

TEST_F(ScreenFitTest, AWindowLargerThanTheScreenShrinksAndItsMinimumGivesWay) {
    QWidget w;
    w.setMinimumSize(1000, 900);
    w.resize(1500, 1000);
    ApplyFormStyle(&w);
    CentreWindowOnScreen(&w);
    show(w);
    EXPECT_TRUE(onScreen(w, kSmall));
    EXPECT_EQ(w.frameGeometry().size(), QSize(1366, 768));
    EXPECT_EQ(w.minimumWidth(), 1000);
    EXPECT_EQ(w.minimumHeight(), w.height());
}

TEST_F(ScreenFitTest, TheWorkAreaIsTheMonitorHoldingMostOfTheWindow) {
    const QRect right(1366, 0, 1920, 1040);
    layout = ScreenLayout{{kSmall, right}, kSmall, QRect(0, 0, 3286, 1040)};
    QWidget w;
    w.setGeometry(1300, 100, 800, 600);
    EXPECT_EQ(WorkAreaOf(&w), right);
    w.setGeometry(-5000, 100, 800, 600);
    EXPECT_EQ(WorkAreaOf(&w), kSmall) << "on no monitor: the primary";
}
