/*
 * Checks the main window from its drawing helpers up to its section windows. The drawing tests
 * compare computed colours and rectangles, or single pixels of painted widgets, with values worked
 * out by hand. The MainWindowTest cases sign a user in, prepare the database and theme folder, and
 * only then build the window, because rights, figures and pictures are taken up as it is built or
 * shown. They then click tiles and look at the window references, the labels and the messages
 * caught by the responder. The signed-in user and the theme folder are shared state, which the
 * fixture resets after each test.
 */
#include "DataModuleFixture.h"
#include "PaintChecks.h"
#include "TestSupport.h"
#include "access/uAuth.h"
#include "data/uAppSettingsForm.h"
#include "ui/uMain.h"
#include "ui/uUIStyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Takes 0xRRGGBB and gives an opaque colour: 0x0F62FE becomes (15, 98, 254).
QColor hex(unsigned v) {
    return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

QColor labelColour(const QLabel* l) {
    return l->palette().color(QPalette::WindowText);
}

// Replaces the current user and the whole list of rights, so a second call in a test also takes
// rights away. The code "*" stands for every right.
void signIn(const QStringList& codes, const QString& role = QStringLiteral("seller")) {
    TAuthUser u;
    u.ID = 7;
    u.Login = QStringLiteral("anna");
    u.DisplayName = QStringLiteral("Анна");
    u.RoleCode = role;
    SetCurrentUser(u, codes);
}

// Clicks a third of the way across and half way down. On the first action tile, 279 by 118, that
// is (93, 59), clear of the badge that starts at x = 193.
void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 3, w->height() / 2));
}

// Deferred deletes of closed windows happen on the next turn of the event loop.
void settle() {
    // Asked for by name because processEvents() alone may leave objects waiting in deleteLater(),
    // and the tests check that closed windows are really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A dashboard over a fresh database, with the theme folder of the test (empty unless a test fills it).
class MainWindowTest : public DataModuleTest {
protected:
    void SetUp() override {
        // The base class goes first so that the database is ready before a test builds a window.
        DataModuleTest::SetUp();
        SetThemeFolder(theme.path());
        // Placement memory (left installed by start-up tests) would bring back another test's size.
        SetPlacementAttacher(nullptr);
    }
    // Undoes SetUp in reverse and signs the user out, so that no rights or pictures reach the next
    // test.
    void TearDown() override {
        SetThemeFolder(QString());
        ClearCurrentUser();
        DataModuleTest::TearDown();
    }
    // Sizes the window before and after showing it, because being shown can change the size, and
    // the geometry tests need it exact. The events are then run so that the layout has settled.
    std::unique_ptr<TFormMain> shown(QSize size = {1175, 780}) {
        auto w = std::make_unique<TFormMain>();
        w->resize(size);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->resize(size);
        QCoreApplication::processEvents();
        return w;
    }
    // Writes a solid red picture, making its subfolder first. Red lets a pixel check tell the
    // picture from the drawing it replaces. Call it before shown(), or send a WindowActivate
    // afterwards.
    void picture(const QString& file, QSize size) {
        QImage img(size, QImage::Format_ARGB32);
        img.fill(Qt::red);
        QDir().mkpath(QFileInfo(theme.file(file)).absolutePath());
        ASSERT_TRUE(img.save(theme.file(file)));
    }
    // Made anew with each test's fixture object, so one test's pictures are not seen by another.
    TempFolder theme;
    // Catches messages instead of showing them; a real modal dialog would stop the test at the
    // first refusal.
    ScriptedResponder responder;
};

} // namespace

TEST(MainWindowDrawing, BlendColorMixesEachChannelTruncatingTowardZero) {
    struct Case {
        unsigned c1, c2;
        // Per cent of the way from c1 to c2: 0 gives c1 and 100 gives c2.
        int p;
        unsigned expected;
    };
    // In the third row blue goes from 0x91 = 145 toward 255: 110 * 35 / 100 = 38.5 is cut to 38,
    // giving 183 = 0xB7. Rounding would give 0xB8.
    const Case cases[] = {
        {0xFFFFFF, 0xEFF4FA, 55, 0xF7F9FD}, // hover of a white surface: -8.8 becomes -8, not -9
        {0xFFFFFF, 0xE7EDF6, 60, 0xF1F5FA}, // pressed of a white surface
        {0xFFC491, 0xFFFFFF, 35, 0xFFD8B7}, // first arc of the hero art
        {0xE8EDF4, 0xF8F4EF, 83, 0xF5F2F0}, // outer shadow step over the window background
        {0x123456, 0xABCDEF, 0, 0x123456},  {0x123456, 0xABCDEF, 100, 0xABCDEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        EXPECT_EQ(BlendColor(hex(c.c1), hex(c.c2), c.p), hex(c.expected));
    }
}

TEST(MainWindowDrawing, PicturesFitAtTheRightEdgeScaledDownOnly) {
    struct Case {
        const char* label;
        QSize surface;
        int shadow;
        QSize picture;
        // The widest the picture may get, then the margins kept free inside the surface once the
        // shadow has been taken off.
        int maxWidth, top, bottom, right;
        QRect expected;
    };
    // First row: the height left is 104 - 5 - 8 - 8 = 83, so 400 x 200 shrinks to 166 x 83, and
    // its left edge is 423 - 5 - 12 - 166 = 240. In the third row only 100 - 5 - 12 = 83 pixels of
    // width remain, less than the maximum of 209; the height of 41.5 rounds to 42 and is centred
    // at 8 + (83 - 42) / 2 = 28.
    const Case cases[] = {
        {"card picture, limited by height", {423, 104}, 5, {400, 200}, 209, 8, 8, 12, {240, 8, 166, 83}},
        {"small picture keeps its size, centred", {423, 104}, 5, {40, 20}, 209, 8, 8, 12, {366, 39, 40, 20}},
        {"no room for the maximum: the room counts",
         {100, 104},
         5,
         {400, 200},
         209,
         8,
         8,
         12,
         {0, 28, 83, 42}},
        {"hero picture at 1175", {863, 126}, 5, {600, 200}, 429, 8, 8, 10, {533, 8, 315, 105}},
        {"no picture", {423, 104}, 5, {0, 0}, 209, 8, 8, 12, {}},
        {"no height left", {423, 20}, 5, {400, 200}, 209, 8, 8, 12, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The last two rows expect a default QRect, the sign for nothing to draw. In the last one
        // the height left is 20 - 5 - 8 - 8 = -1.
        EXPECT_EQ(FitPictureAtRight(c.surface, c.shadow, c.picture, c.maxWidth, c.top, c.bottom, c.right),
                  c.expected);
    }
}

TEST(MainWindowDrawing, SurfaceFollowsTheMouseAndPaintsItsStates) {
    QWidget parent;
    QPalette pal = parent.palette();
    // The shadow fades into the parent's window colour, so white has to be fixed here for the
    // expected steps to hold.
    pal.setColor(QPalette::Window, Qt::white);
    parent.setPalette(pal);
    parent.resize(300, 200);
    auto* s = new TFluentPanel(&parent);
    s->setGeometry(10, 10, 160, 80);
    s->setFillColor(hex(0x336699));
    s->setHoverColor(hex(0x448800));
    s->setPressedColor(hex(0x880044));
    s->setShadowColor(Qt::black);
    s->setInteractive(true);
    // Watches the signal from the start, so the counts below cover the whole test.
    QSignalSpy clicks(s, &TFluentPanel::clicked);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

    const QPoint centre(60, 40);
    // Wherever the pointer was left by earlier tests, start from the normal state.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(s, &leave);
    ASSERT_EQ(s->state(), ssNormal);
    EXPECT_EQ(At(Shot(s), centre.x(), centre.y()), hex(0x336699));
    // Shadow: step d is the body moved by (d, d) in BlendColor(black, white, 12 d + 35), so the steps grow
    // lighter outward. The body ends at x = 154; each column beyond it shows half of two steps.
    QImage img = Shot(s);
    // The first step, for example, is 255 * 47 / 100 = 119.85, cut to 119 as in BlendColor.
    const int steps[] = {119, 150, 181, 211}; // d = 1..4: 47, 59, 71 and 83 per cent toward white
    // Expects (119 + 150) / 2 = 134 here and (181 + 211) / 2 = 196 two columns on. The margin of 6
    // leaves room for antialiasing.
    EXPECT_NEAR(At(img, 155, 40).red(), (steps[0] + steps[1]) / 2, 6);
    EXPECT_NEAR(At(img, 157, 40).red(), (steps[2] + steps[3]) / 2, 6);
    EXPECT_EQ(At(img, 159, 40), QColor(Qt::white));

    // Sent by hand, as is the leave event, so that the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(s, &enter);
    EXPECT_EQ(s->state(), ssHot);
    EXPECT_EQ(At(Shot(s), centre.x(), centre.y()), hex(0x448800));
    QTest::mousePress(s, Qt::LeftButton, {}, centre);
    EXPECT_EQ(s->state(), ssPressed);
    EXPECT_EQ(At(Shot(s), centre.x(), centre.y()), hex(0x880044));
    QTest::mouseRelease(s, Qt::LeftButton, {}, centre);
    // The pointer is still over the surface after the release, so it goes back to hot, not to
    // normal, and the click is counted once.
    EXPECT_EQ(s->state(), ssHot);
    EXPECT_EQ(clicks.count(), 1);
    QCoreApplication::sendEvent(s, &leave);
    EXPECT_EQ(s->state(), ssNormal);

    s->setSelected(true);
    // Selection shows as a coloured mark near the left edge; the same pixel has the plain fill
    // again once the selection is off.
    EXPECT_EQ(At(Shot(s), 13, 40), hex(0x0F62FE));
    s->setSelected(false);
    EXPECT_EQ(At(Shot(s), 13, 40), hex(0x336699));

    // A plain surface ignores the mouse.
    s->setInteractive(false);
    QCoreApplication::sendEvent(s, &enter);
    QTest::mouseClick(s, Qt::LeftButton, {}, centre);
    EXPECT_EQ(s->state(), ssNormal);
    // The count is still the one from before: a surface that is not interactive emits no click.
    EXPECT_EQ(clicks.count(), 1);
}

TEST(MainWindowDrawing, AFocusRingShowsWhereTabLed) {
    QWidget parent;
    parent.resize(300, 200);
    // Created before the panel because Tab follows the order of creation; the Tab press below
    // depends on it.
    auto* before = new QLineEdit(&parent);
    before->setGeometry(200, 10, 80, 24);
    before->setAccessibleName(QStringLiteral("Поле"));
    auto* s = new TFluentPanel(&parent);
    s->setGeometry(10, 10, 160, 80);
    s->setFillColor(hex(0x336699));
    s->setInteractive(true);
    QSignalSpy clicks(s, &TFluentPanel::clicked);
    parent.show();
    parent.activateWindow();
    // hasFocus() is true only in the active window, so being exposed is not enough here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    // Wherever the pointer was left by earlier tests, start from the normal state.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(s, &leave);

    // Focus that comes with window activation must not draw the ring; the pixel keeps the fill
    // colour.
    s->setFocus(Qt::ActiveWindowFocusReason);
    ASSERT_TRUE(s->hasFocus());
    EXPECT_EQ(At(Shot(s), 3, 40), hex(0x336699));
    before->setFocus();
    // Moves the focus through a real Tab press, which gives it the reason that makes the ring
    // appear.
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(s->hasFocus());
    EXPECT_EQ(At(Shot(s), 3, 40), hex(0x106EBE));
    QTest::keyClick(s, Qt::Key_Space);
    QTest::keyClick(s, Qt::Key_Return);
    // Space and Return count as one click each.
    EXPECT_EQ(clicks.count(), 2);
}

TEST(MainWindowDrawing, SparklineEndsInAWhiteDotAtTheLastValue) {
    QImage img(178, 80, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        DrawSparkline(p, img.rect(), {8, 10, 16, 12, 24, 34}, hex(0xD2F3D8), hex(0x249844));
    }
    // Step (178 - 18) / 5 = 32: the last point is at (5 * 32 + 8, 80 - 34 - 10).
    EXPECT_EQ(At(img, 168, 36), QColor(Qt::white));
    // The first segment runs from (8, 62) to (40, 60), in the dark colour over the light one.
    const QColor mid = At(img, 24, 61);
    // Half way along the first segment, at (24, 61), the dark colour must win. A red below 0x60
    // rules out the light colour, whose red is 0xD2.
    EXPECT_NEAR(mid.green(), 0x98, 24);
    EXPECT_LT(mid.red(), 0x60);
    // Well above the line nothing is painted, so the background shows through.
    EXPECT_EQ(At(img, 24, 40), QColor(Qt::black));
}

TEST_F(MainWindowTest, LayoutFollowsTheClientWidthWithIntegerDivisions) {
    signIn({QStringLiteral("*")}, QStringLiteral("admin"));
    // The divisions drop their remainder. At 1175, 839 / 3 gives 279, and with gaps of 12 the
    // tiles start at 292, 583 and 874; the last ends at 1153, two pixels short of the hero's edge
    // at 1155. At 1260, 924 / 3 = 308 divides evenly and both end at 1240.
    struct Case {
        const char* name;
        // Relative to the control's parent, so the titles, icons and badges count from the corner
        // of their own tile. The tile numbers are not reading order: tile 4 is to the left of tile
        // 3.
        QRect at1175, at1260;
    };
    // Stat cards (W - 328) / 2, first-row tiles (W - 336) / 3, lower rows (W - 324) / 2.
    const Case cases[] = {
        {"FSidebar", {0, 0, 272, 780}, {0, 0, 272, 800}},
        {"FHero", {292, 20, 863, 126}, {292, 20, 948, 126}},
        {"FStatBalance", {292, 162, 423, 104}, {292, 162, 466, 104}},
        {"FStatDebt", {731, 162, 423, 104}, {774, 162, 466, 104}},
        {"FQuickTitle", {292, 292, 320, 34}, {292, 292, 320, 34}},
        {"FActionTile0", {292, 328, 279, 118}, {292, 328, 308, 118}},
        {"FActionTile1", {583, 328, 279, 118}, {612, 328, 308, 118}},
        {"FActionTile2", {874, 328, 279, 118}, {932, 328, 308, 118}},
        {"FActionTile4", {292, 458, 425, 118}, {292, 458, 468, 118}},
        {"FActionTile3", {729, 458, 425, 118}, {772, 458, 468, 118}},
        {"FActionTile5", {292, 588, 425, 118}, {292, 588, 468, 118}},
        {"FActionTile6", {729, 588, 425, 118}, {772, 588, 468, 118}},
        {"FServiceTile0", {18, 162, 236, 96}, {18, 162, 236, 96}},
        {"FServiceTile4", {18, 610, 236, 96}, {18, 610, 236, 96}},
        {"FSystemTitle", {20, 116, 232, 34}, {20, 116, 232, 34}},
        // Inside the tiles and cards.
        {"FActionTitle0", {82, 14, 115, 64}, {82, 14, 144, 64}},
        {"FActionSub0", {20, 92, 239, 18}, {20, 92, 268, 18}},
        {"FActionBadge0", {193, 22, 72, 72}, {222, 22, 72, 72}},
        {"FActionIcon1", {18, 22, 76, 76}, {18, 22, 76, 76}},
        {"FActionIcon3", {22, 25, 66, 66}, {22, 25, 66, 66}},
        {"FActionTitle1", {104, 24, 137, 32}, {104, 24, 166, 32}},
        {"FActionSub1", {104, 60, 131, 40}, {104, 60, 160, 40}},
        {"FActionArrow1", {249, 40, 18, 30}, {278, 40, 18, 30}},
        {"FActionTitle3", {104, 24, 283, 32}, {104, 24, 326, 32}},
        {"FServiceTitle2", {64, 12, 158, 30}, {64, 12, 158, 30}},
        {"FServiceSub2", {64, 42, 158, 56}, {64, 42, 158, 56}},
        {"FServiceIcon2", {14, 24, 38, 38}, {14, 24, 38, 38}},
        {"FBalanceValue", {110, 22, 283, 34}, {110, 22, 326, 34}},
        {"FStatBalanceSub", {110, 58, 283, 28}, {110, 58, 326, 28}},
        {"FStatDebtSub", {110, 58, 283, 28}, {110, 58, 326, 28}},
        {"FStatBalanceIcon", {20, 22, 64, 64}, {20, 22, 64, 64}},
        {"FHeroTitle", {34, 24, 795, 44}, {34, 24, 880, 44}},
        {"FHeroArt", {583, 10, 248, 106}, {668, 10, 248, 106}},
    };
    // Builds a new window for each size, one where the divisions leave remainders and one where
    // they do not.
    for (QSize size : {QSize(1175, 780), QSize(1260, 800)}) {
        auto w = shown(size);
        // The panel must fill the client area, since all the expected widths start from it.
        ASSERT_EQ(w->PanelButtons->size(), size);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.width()));
            auto* control = w->findChild<QWidget*>(QString::fromLatin1(c.name));
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->geometry(), size.width() == 1175 ? c.at1175 : c.at1260);
        }
    }
}

TEST_F(MainWindowTest, TheMinimumSizeKeepsTheDashboardWhole) {
    signIn({QStringLiteral("*")}, QStringLiteral("admin"));
    // Asks for less than the minimum; both resizes in shown() have to be held at the limit.
    auto w = shown({800, 500});
    EXPECT_GE(w->width(), 1175);
    EXPECT_GE(w->height(), 780);
}

TEST_F(MainWindowTest, WithoutHistoryTheHistoryTileAndBalanceCardAreGreyedAndWarn) {
    // Every right the checked tiles need except history.open, on which both the history tile and
    // the balance card depend.
    signIn({QStringLiteral("sale.open"), QStringLiteral("customers.open"), QStringLiteral("about.open")});
    auto w = shown();
    struct Case {
        TFluentPanel* surface;
        QLabel* title;
        const char* hint;
    };
    const Case greyed[] = {
        {w->FServiceTiles[0], w->FServiceTitles[0], "Недостаточно прав: История"},
        {w->FStatBalance, w->FStatBalanceSub, "Недостаточно прав: Баланс компании"},
    };
    for (const Case& c : greyed) {
        SCOPED_TRACE(c.hint);
        EXPECT_EQ(c.surface->toolTip(), QString::fromUtf8(c.hint));
        EXPECT_EQ(c.surface->fillColor(), hex(0xF5F7FA));
        // The hover colour equals the fill, so a greyed surface does not light up under the mouse.
        EXPECT_EQ(c.surface->hoverColor(), hex(0xF5F7FA));
        EXPECT_EQ(c.surface->pressedColor(), hex(0xEFF2F6));
        EXPECT_EQ(c.surface->borderColor(), hex(0xE2E8F0));
        EXPECT_EQ(c.surface->shadowColor(), hex(0xEEF1F6));
        EXPECT_EQ(c.surface->accentColor(), hex(0x9CA3AF));
        EXPECT_EQ(labelColour(c.title), hex(0x94A3B8));
        // Greyed is not disabled: the surface still takes clicks, so that it can say why it
        // refuses.
        EXPECT_TRUE(c.surface->interactive());

        // Cleared for each surface, so the count of 1 belongs to this click.
        responder.clear();
        click(c.surface);
        ASSERT_EQ(responder.count(), 1);
        EXPECT_EQ(responder.last().kind, MsgKind::Warning);
        EXPECT_EQ(responder.last().text, QString("Недостаточно прав для выполнения действия."));
        // The refusal has to come before any window is made.
        EXPECT_TRUE(w->FHistory.isNull());
    }
    // The handler itself refuses too.
    responder.clear();
    // Goes round the tile, so the refusal cannot come from the tile's look or state.
    w->btnHistoryClick();
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().text, QString("Недостаточно прав для выполнения действия."));

    // The debt card is allowed: its own colours and its title as the hint.
    EXPECT_EQ(w->FStatDebt->toolTip(), QString("Задолженность клиентов"));
    EXPECT_EQ(w->FStatDebt->fillColor(), hex(0xFFFDFA));
    EXPECT_EQ(labelColour(w->FStatDebtSub), hex(0xCA8A04));
    EXPECT_EQ(labelColour(w->FServiceTitles[4]), hex(0x3F271E));
}

TEST_F(MainWindowTest, EachRoleSeesExactlyItsTilesOpen) {
    struct Case {
        const char* role;
        QStringList codes;
        // What is left out must be open, so an entry missing here fails just as an extra one does.
        std::vector<int> greyedActions, greyedServices; // indexes in the building order
    };
    // Comparing the first two rows shows the link: employees.open frees action 5 and reports.open
    // frees service 1, while the seller's sale.open frees action 0.
    const Case cases[] = {
        {"seller", {"sale.open", "customers.open", "history.open", "about.open"}, {1, 2, 3, 4, 5}, {1, 2, 3}},
        {"accountant",
         {"employees.open", "customers.open", "history.open", "reports.open", "about.open"},
         {0, 1, 2, 3, 4},
         {2, 3}},
        {"admin", {"*"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        signIn(c.codes, QString::fromLatin1(c.role));
        // The window is not shown; the rights must already be applied when the constructor
        // returns.
        TFormMain w;
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(w.FActionTitles[i]->text().toStdString());
            const bool greyed = std::count(c.greyedActions.begin(), c.greyedActions.end(), i) > 0;
            // Hint and fill are checked apart, because a tile greyed in only one of them would
            // mislead the user.
            EXPECT_EQ(w.FActionTiles[i]->toolTip().startsWith(QString("Недостаточно прав: ")), greyed);
            EXPECT_EQ(w.FActionTiles[i]->fillColor() == hex(0xF5F7FA), greyed);
        }
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(w.FServiceTitles[i]->text().toStdString());
            const bool greyed = std::count(c.greyedServices.begin(), c.greyedServices.end(), i) > 0;
            // An open tile has its title as the hint, and a closed one has the same title after
            // the refusal prefix.
            EXPECT_EQ(w.FServiceTiles[i]->toolTip(),
                      (greyed ? QString("Недостаточно прав: ") : QString()) + w.FServiceTitles[i]->text());
        }
    }
}

TEST_F(MainWindowTest, AHandlerChecksTheRightAgainWhenRun) {
    signIn({QStringLiteral("about.open")});
    auto w = shown();
    signIn({QStringLiteral("sale.open")}); // the right was taken away after the window was built
    // The tile still looks open, since its colours come from the rights at building time, so only
    // the check in the handler can stop this click.
    click(w->FServiceTiles[4]);
    ASSERT_EQ(responder.count(), 1);
    EXPECT_EQ(responder.last().text, QString("Недостаточно прав для выполнения действия."));
    EXPECT_TRUE(w->FAbout.isNull());
}

TEST_F(MainWindowTest, ASectionOpensOnceIsRaisedAgainAndIsFreshAfterClosing) {
    signIn({QStringLiteral("*")}, QStringLiteral("admin"));
    // Written before the window is built, because the badge shows only when its picture exists and
    // a later row clicks it.
    picture(QStringLiteral("Icons/return.png"), {64, 64}); // the badge is on screen
    auto w = shown();
    ASSERT_TRUE(w->FActionBadges[0]->isVisible());
    struct Case {
        const char* section;
        QWidget* tile; // clicked where it is on screen
        // Some sections open from two places and share one reference, as the customers tile and
        // the debt card do, so each row must leave its reference null for the next.
        QPointer<QWidget> TFormMain::*reference;
    };
    const Case cases[] = {
        {"Клиенты", w->FActionTiles[6], &TFormMain::FCustomers},
        {"Продажа", w->FActionTiles[0], &TFormMain::FSell},
        {"Продажа (значок возврата)", w->FActionBadges[0], &TFormMain::FSell},
        {"Закуп", w->FActionTiles[2], &TFormMain::FPurchase},
        {"Оформление", w->FServiceTiles[2], &TFormMain::FTheme},
        {"Отчеты", w->FServiceTiles[1], &TFormMain::FReports},
        {"О программе", w->FServiceTiles[4], &TFormMain::FAbout},
        {"Настройки", w->FServiceTiles[3], &TFormMain::FAppSettings},
        {"Клиенты (карточка долга)", w->FStatDebt, &TFormMain::FCustomers},
        {"История", w->FServiceTiles[0], &TFormMain::FHistory},
        {"История (карточка баланса)", w->FStatBalance, &TFormMain::FHistory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // Refers to the window's own member, so it follows each opening and closing; the copy
        // named first stays with the first window.
        QPointer<QWidget>& ref = (*w).*(c.reference);
        ASSERT_TRUE(ref.isNull());
        click(c.tile);
        ASSERT_FALSE(ref.isNull());
        QPointer<QWidget> first = ref;
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());

        // A minimized section must come back as the same window, restored, and not as a second
        // one.
        first->showMinimized();
        click(c.tile);
        EXPECT_EQ(ref, first);
        EXPECT_FALSE(first->isMinimized());
        EXPECT_TRUE(first->isVisible());
        // Counts the visible windows of exactly this class, which would also find a second one
        // that the reference does not know about.
        int windows = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            windows += top->isVisible() && top->metaObject() == first->metaObject();
        EXPECT_EQ(windows, 1);

        first->close();
        settle();
        // The QPointer turns null only when the object is destroyed, so a window that was merely
        // hidden would fail here.
        EXPECT_TRUE(first.isNull()); // freed when closed
        EXPECT_TRUE(ref.isNull());
        // Opening again after closing shows that the empty reference leads to a new window. It is
        // closed as well, so that the next row starts clean.
        click(c.tile);
        ASSERT_FALSE(ref.isNull());
        EXPECT_TRUE(ref->isVisible());
        ref->close();
        settle();
    }
    // No section may have asked or warned about anything along the way.
    EXPECT_EQ(responder.count(), 0);
}

TEST_F(MainWindowTest, TheSettingsTileOpensTheApplicationSettings) {
    signIn({QStringLiteral("*")}, QStringLiteral("admin"));
    auto w = shown();
    click(w->FServiceTiles[3]);
    // The cast also gives null when nothing was opened, so the assert covers both a missing and a
    // wrong window.
    auto* settings = qobject_cast<TFmAppSettings*>(w->FAppSettings.data());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("Настройки"));
    // The form has to show the folder of the database in use, which the fixture has set up.
    EXPECT_EQ(settings->edDbFolder->text(), DataModule1()->GetDatabaseFolder());
    settings->close();
    settle();
}

namespace {
// A section window that may refuse to close (unsaved work, the user said "Отмена").
class TStubbornWindow : public QWidget {
public:
    bool refuse = true;

protected:
    // Ignoring the event makes QWidget::close() return false and leaves the window open.
    void closeEvent(QCloseEvent* e) override {
        if (refuse)
            e->ignore();
        else
            QWidget::closeEvent(e);
    }
};
} // namespace

TEST_F(MainWindowTest, ClosingTheDashboardClosesTheSectionWindowsFirst) {
    signIn({QStringLiteral("*")}, QStringLiteral("admin"));
    auto w = shown();
    click(w->FServiceTiles[4]);
    QPointer<QWidget> about = w->FAbout;
    // Made here so that the test can change its mind later; ShowChildWindow gets it through the
    // function and records it in FReports.
    auto* stubborn = new TStubbornWindow;
    w->ShowChildWindow([stubborn] { return stubborn; }, w->FReports);
    ASSERT_EQ(w->FReports, stubborn);

    // One window keeps its work: the program stays.
    EXPECT_FALSE(w->close());
    // A refused close must leave both windows on screen. The about window is checked only at the
    // end, so the test does not settle whether this attempt already closed it.
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(stubborn->isVisible());

    stubborn->refuse = false;
    // The second attempt starts again from the windows still open, so the earlier refusal must
    // leave nothing behind that blocks it.
    EXPECT_TRUE(w->close());
    settle();
    EXPECT_TRUE(about.isNull());
    EXPECT_TRUE(w->FReports.isNull());
}

TEST_F(MainWindowTest, TilesOpenFromTheKeyboard) {
    signIn({QStringLiteral("*")}, QStringLiteral("admin"));
    auto w = shown();
    EXPECT_EQ(w->FServiceTiles[4]->accessibleName(), QString("О программе"));
    EXPECT_EQ(w->FActionTiles[0]->accessibleName(), QString("Продажа Возврат"));
    // A tile must work as a button for the keyboard too: it takes the focus and opens its section
    // on Return.
    w->FServiceTiles[4]->setFocus();
    QTest::keyClick(w->FServiceTiles[4], Qt::Key_Return);
    ASSERT_FALSE(w->FAbout.isNull());
    w->FAbout->close();
    settle();
}

TEST_F(MainWindowTest, CardsShowTheBalanceAndThePlainSumOfCustomerBalances) {
    signIn({QStringLiteral("*")}, QStringLiteral("admin"));
    struct Case {
        const char* label;
        const char* setup;
        const char* balance;
        const char* debt;
    };
    // Amounts have two decimals after a comma and no thousands separator. The customer sum is
    // plain: -300.25 + 100 gives -200,25, with the sign kept. A missing row or unreadable text
    // counts as zero.
    const Case cases[] = {
        {"no customers: the sum over no rows is null", "update AdminBalance set Balance = 1234.5", "1234,50",
         "0,00"},
        {"debts stay negative",
         "insert into Customers(Name, Balance) values ('Кафе', -300.25), ('Школа', 100)", "0,00", "-200,25"},
        {"a text balance with a point", "update AdminBalance set Balance = '12.5'", "12,50", "0,00"},
        {"an unreadable balance", "update AdminBalance set Balance = 'abc'", "0,00", "0,00"},
        {"no balance row", "delete from AdminBalance", "0,00", "0,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Puts both figures back to zero, since the rows share one database.
        conn().exec(QStringLiteral("update AdminBalance set Balance = 0; delete from Customers;"));
        conn().exec(QString::fromUtf8(c.setup));
        // Built after the row's data is in place, because an open window does not follow changes
        // in the database by itself.
        auto w = shown();
        EXPECT_EQ(w->FBalanceValue->text(), QString::fromUtf8(c.balance));
        EXPECT_EQ(w->FDebtValue->text(), QString::fromUtf8(c.debt));
        // The last case deletes the balance row; without it an update would change nothing, so it
        // is put back. Where the row exists, the insert is ignored.
        conn().exec(QStringLiteral("insert or ignore into AdminBalance(ID, Balance) values (1, 0)"));
    }
}

TEST_F(MainWindowTest, FiguresAreReadAgainWhenTheWindowIsActivated) {
    signIn({QStringLiteral("*")}, QStringLiteral("admin"));
    auto w = shown();
    EXPECT_EQ(w->FBalanceValue->text(), QString("0,00"));
    conn().exec(QStringLiteral("update AdminBalance set Balance = 950.4; "
                               "insert into Customers(Name, Balance) values ('Кафе', -70)"));
    // Still the old figure: a change in the database alone does not reach the labels.
    EXPECT_EQ(w->FBalanceValue->text(), QString("0,00"));
    // Sent directly, so that the refresh does not depend on how the desktop hands out activation.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(w.get(), &activate);
    EXPECT_EQ(w->FBalanceValue->text(), QString("950,40"));
    EXPECT_EQ(w->FDebtValue->text(), QString("-70,00"));
}

TEST(MainWindowNoData, WithoutADataModuleTheCardsShowZero) {
    // A plain TEST, so the fixture opens no database here. The responder comes before the window,
    // so a message raised while building it would not block the test.
    ScriptedResponder responder;
    TFormMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.FBalanceValue->text(), QString("0,00"));
    EXPECT_EQ(w.FDebtValue->text(), QString("0,00"));
}

TEST_F(MainWindowTest, ThemePicturesReplaceTheDrawingsAndFollowTheFolder) {
    signIn({QStringLiteral("*")}, QStringLiteral("admin"));
    picture(QStringLiteral("Hero/hero.png"), {600, 200});
    picture(QStringLiteral("Cards/balance.png"), {400, 200});
    picture(QStringLiteral("Icons/history.png"), {64, 64});
    picture(QStringLiteral("Icons/return.png"), {64, 64});
    auto w = shown();

    struct Case {
        const char* label;
        QWidget* picture;
        // Null for the badge, which has no drawing to fall back on and simply stays hidden without
        // its picture.
        QWidget* drawing; // shown exactly while the picture is not
        bool loaded;
    };
    const Case cases[] = {
        {"hero", w->FHeroArtImage, w->FHeroArt, true},
        {"balance card", w->FStatBalanceCardImage, w->FStatBalanceSpark, true},
        {"debt card", w->FStatDebtCardImage, w->FStatDebtSpark, false},
        {"badge", w->FActionBadges[0], nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.picture->isVisible(), c.loaded);
        if (c.drawing)
            EXPECT_EQ(c.drawing->isVisible(), !c.loaded);
    }
    // The same sums as in the fitting test: 600 x 200 shrinks to 315 x 105 in the hero, and 400 x
    // 200 to 166 x 83 in the balance card.
    EXPECT_EQ(w->FHeroArtImage->geometry(), QRect(533, 8, 315, 105));
    EXPECT_EQ(w->FStatBalanceCardImage->geometry(), QRect(240, 8, 166, 83));
    // Only history.png was written, so the first service icon has a picture and the second keeps
    // its drawing.
    EXPECT_FALSE(w->FServiceIcons[0]->picture().isNull());
    EXPECT_TRUE(w->FServiceIcons[1]->picture().isNull());
    // The picture is painted over the surface.
    EXPECT_EQ(At(Shot(w->FHero), 800, 100), QColor(Qt::red));

    // Pictures taken away (or added) show at the next activation, without a restart.
    ASSERT_TRUE(QFile::remove(theme.file("Hero/hero.png")));
    // Added while the window is open, in the same step as the removal above, so one activation has
    // to handle both directions.
    picture(QStringLiteral("Cards/debt.png"), {400, 200});
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(w.get(), &activate);
    EXPECT_FALSE(w->FHeroArtImage->isVisible());
    EXPECT_TRUE(w->FHeroArt->isVisible());
    EXPECT_TRUE(w->FStatDebtCardImage->isVisible());
    EXPECT_FALSE(w->FStatDebtSpark->isVisible());
}

TEST(MainWindowIcon, TheProgramsIconIsTheThemesCupcakeOrItsLetter) {
    // The folder comes from the build settings and must be set before the icon is asked for.
    SetThemeFolder(QStringLiteral(CRUMBEL_THEME_FOLDER));
    const QImage drawn(QStringLiteral(CRUMBEL_THEME_FOLDER "/Icons/app.png"));
    ASSERT_FALSE(drawn.isNull()) << "the theme generator draws Icons/app.png";
    QIcon icon = ApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    // Both sides are brought to ARGB32, because QImage treats pictures of different formats as
    // unequal even when they look the same.
    EXPECT_EQ(icon.pixmap(256, 256).toImage().convertToFormat(QImage::Format_ARGB32),
              drawn.convertToFormat(QImage::Format_ARGB32));

    // Without the theme's picture: the letter on the house caramel, never an empty icon.
    SetThemeFolder(QStringLiteral("/nonexistent"));
    // Asked for again after the folder has changed; an icon kept from the first call would fail
    // the colour check below.
    icon = ApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage letter = icon.pixmap(64, 64).toImage();
    // Near the top edge, where the background colour shows and not the letter.
    EXPECT_EQ(letter.pixelColor(32, 6), QColor(0xE7, 0x7E, 0x23));
    // There is no fixture here to reset the folder, so the test does it for those that follow.
    SetThemeFolder(QString());
}
