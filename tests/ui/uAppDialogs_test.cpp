/*
 * Checks the message dialogs in two ways: unshown, for layout and look, and live, for the answers
 * they give. For layout and look, an entry point such as ShowInfo runs against a
 * ScriptedResponder, the request it built is taken out, and a dialog is made from that request and
 * measured without being shown. For the answers, RealDialogs puts in the widget presenter, and a
 * zero timer set before each call acts on the dialog from inside its modal loop. The presenter is
 * shared state, so the fixture keeps the old one and puts it back afterwards.
 */
#include "TestSupport.h"
#include "ui/dialogs/uAppDialogs.h"
#include "ui/uUIStyle.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Joins without a trailing newline, so lines(60) holds 60 lines and 59 breaks. A final break would
// add an empty line to the text whose height the geometry cases measure.
QString lines(int n) {
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << QStringLiteral("Строка номер %1").arg(i);
    return l.join(QLatin1Char('\n'));
}

// The request an entry point builds, caught by a scripted responder.
MessageRequest requestOf(const std::function<void()>& call) {
    // The responder has to exist before the call, since it receives the request. The request is
    // returned by value and so outlives the responder.
    ScriptedResponder r;
    call();
    return r.last();
}

// WindowText is the palette role a QLabel draws its text with.
QColor textColour(const QLabel* l) {
    return l->palette().color(QPalette::WindowText);
}

struct ButtonSpot {
    const char* name;
    int x;
};

// One dialog and the layout it must get, in pixels. textLines only picks the check on the message
// height: 1 expects the lower limit, 60 the upper one.
struct GeometryCase {
    const char* label;
    std::function<void()> call;
    int textLines;
    int clientWidth;
    int clientHeight; // -1: message height + 150 (no clamp, four pixels of row growth)
    int buttonWidth;
    std::vector<ButtonSpot> buttons; // left edges on the card
};

// The parameter is a row number in geometryCases(), so a failure is named by the label the test
// puts in its trace.
class AppDialogGeometry : public ::testing::TestWithParam<int> {};

// Button edges are worked out from the right. For messages the last one is at 484 - 22 - 110 =
// 352, and each one before it is 122 less (110 wide plus a gap of 12): 230, then 108. For choices
// it is 524 - 22 - 132 = 370, then 370 - 144 = 226.
std::vector<GeometryCase> geometryCases() {
    // Card width 484 (520 - 36) for messages and 524 for choices; the buttons sit at fixed offsets from
    // the card's right edge.
    return {
        {"one line info", [] { ShowInfo(QStringLiteral("Готово.")); }, 1, 520, 250, 110, {{"btnOK", 352}}},
        {"one line yes/no/cancel",
         [] { ConfirmYesNoCancel(QStringLiteral("Сохранить?")); },
         1,
         520,
         250,
         110,
         {{"btnYes", 108}, {"btnNo", 230}, {"btnCancel", 352}}},
        {"one line yes/no",
         [] { ConfirmYesNo(QStringLiteral("Удалить?")); },
         1,
         520,
         250,
         110,
         {{"btnYes", 230}, {"btnNo", 352}}},
        {"one line choice",
         [] { AskChoice(QStringLiteral("Как?"), {}, {}, QStringLiteral("Так"), QStringLiteral("Иначе")); },
         1,
         560,
         250,
         132,
         {{"btnYes", 226}, {"btnNo", 370}}},
        // L stops at 420: 420 + 146 = 566, then the button row needs four more pixels.
        {"sixty lines info", [] { ShowInfo(lines(60)); }, 60, 520, 570, 110, {{"btnOK", 352}}},
        {"sixty lines choice",
         [] { AskChoice(lines(60), {}, {}, QStringLiteral("Да"), QStringLiteral("Нет")); },
         60,
         560,
         570,
         132,
         {{"btnYes", 226}, {"btnNo", 370}}},
        {"twelve lines error", [] { ShowError(lines(12)); }, 12, 520, -1, 110, {{"btnOK", 352}}},
    };
}

} // namespace

TEST_P(AppDialogGeometry, SizesFollowTheText) {
    // A copy, because the table is a temporary that dies at the end of this statement; a reference
    // to the row would dangle.
    const GeometryCase c = geometryCases()[GetParam()];
    SCOPED_TRACE(c.label);
    const MessageRequest req = requestOf(c.call);
    // The dialog is not shown in this test, so its geometry must already be final when
    // CreateAppDialog returns.
    const std::unique_ptr<AppMessageDialog> dlg = CreateAppDialog(req);

    // The sizes checked below depend on the message height, so a value outside 90 to 420 stops the
    // test here.
    const int L = dlg->messageHeight();
    ASSERT_GE(L, 90);
    ASSERT_LE(L, 420);
    if (c.textLines == 1)
        EXPECT_EQ(L, 90);
    if (c.textLines == 60)
        EXPECT_EQ(L, 420);
    // The height of twelve lines depends on the font, so the expected value is built from the
    // measured one: a message 200 high needs a client height of 350.
    const int expectedHeight = c.clientHeight < 0 ? L + 150 : c.clientHeight;
    // Strictly between the limits; at 90 or 420 this row would only repeat what the clamped rows
    // check.
    if (c.clientHeight < 0) {
        EXPECT_GT(L, 90);
        EXPECT_LT(L, 420);
    }
    EXPECT_EQ(dlg->size(), QSize(c.clientWidth, expectedHeight));

    const QRect card = dlg->card()->geometry();
    // The card leaves a margin of 18 on every side, hence 520 - 36 = 484 for its width.
    EXPECT_EQ(card, QRect(18, 18, c.clientWidth - 36, expectedHeight - 36));
    EXPECT_EQ(dlg->headingLabel()->geometry(), QRect(22, 20, card.width() - 44, 24));
    // The message area: the label itself, or its scroller when the text is longer than the area.
    QWidget* area = dlg->findChild<QScrollArea*>(QStringLiteral("scrMessage"));
    if (!area)
        area = dlg->messageLabel();
    EXPECT_EQ(area->geometry(), QRect(22, 54, card.width() - 44, L));

    // Row top: card height - 42, or message bottom + 18 when that is lower.
    const int rowTop = std::max(card.height() - 42, 54 + L + 18);
    const auto buttons = dlg->card()->findChildren<QPushButton*>();
    // The search is recursive, so a button beyond the listed ones fails here even though the loop
    // below would not look for it.
    ASSERT_EQ(buttons.size(), qsizetype(c.buttons.size()));
    for (const ButtonSpot& b : c.buttons) {
        auto* btn = dlg->findChild<QPushButton*>(QString::fromLatin1(b.name));
        ASSERT_NE(btn, nullptr) << b.name;
        // With L = 90 the card is 214 high, and 214 - 42 = 172 wins over 54 + 90 + 18 = 162. With
        // L = 420 the card is 534 high and both sums give 492.
        EXPECT_EQ(btn->geometry(), QRect(b.x, rowTop, c.buttonWidth, 34)) << b.name;
        // QRect::bottom() is top + height - 1, so the tallest dialog compares 492 + 34 - 1 = 525
        // with 533.
        EXPECT_LE(btn->geometry().bottom(), card.height() - 1) << b.name;
    }
}

// Range leaves out its end, so the seven rows give 0 to 6, and a new row in the table is picked up
// without a change here.
INSTANTIATE_TEST_SUITE_P(Cases, AppDialogGeometry, ::testing::Range(0, int(geometryCases().size())));

namespace {

// ClickNo needs a dialog that has a btnNo, so it must not be paired with ShowInfo.
enum class UserAction { Escape, Enter, CloseButton, ClickNo };

// What the user saw in the dialog before answering it.
struct Seen {
    QString title;
    QString heading;
    // The two button texts stay empty when the dialog has no such button.
    QString yesText;
    QString noText;
    // Stays false until the timer has found a visible dialog.
    bool shown = false;
};

// Installs the real dialogs for one test and answers them from inside their modal loop.
class RealDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // Read before the next line replaces it; afterwards the old presenter could no longer be
        // found here.
        m_previous = dialogPresenter();
        InstallWidgetDialogPresenter();
    }
    // Runs after a failed test too, so later tests get their own presenter back.
    void TearDown() override { setDialogPresenter(m_previous); }

    // Schedules one user action on the next modal message dialog; runs inside its exec().
    Seen* answerWith(UserAction action) {
        // Call this before the entry point, which blocks until its dialog is answered. Each call
        // wipes what the previous dialog left.
        m_seen = Seen{};
        // A zero timer fires on the next turn of an event loop, which here is the dialog's own.
        // The lambda uses the fixture, so a modal call has to follow within the same test.
        QTimer::singleShot(0, qApp, [this, action] {
            AppMessageDialog* dlg = nullptr;
            // Only visible dialogs count, since a top-level widget can be hidden and still be in
            // this list.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<AppMessageDialog*>(w); d && d->isVisible())
                    dlg = d;
            if (!dlg) {
                ADD_FAILURE() << "no dialog on screen";
                return;
            }
            m_seen.shown = true;
            m_seen.title = dlg->windowTitle();
            m_seen.heading = dlg->headingLabel()->text();
            if (auto* b = dlg->findChild<QPushButton*>(QStringLiteral("btnYes")))
                m_seen.yesText = b->text();
            if (auto* b = dlg->findChild<QPushButton*>(QStringLiteral("btnNo")))
                m_seen.noText = b->text();
            // Keys go to the widget with the focus, as they would from a real keyboard, and to the
            // dialog itself when nothing in it has the focus.
            QWidget* target = dlg->focusWidget() ? dlg->focusWidget() : dlg;
            switch (action) {
            case UserAction::Escape:
                QTest::keyClick(target, Qt::Key_Escape);
                break;
            case UserAction::Enter:
                QTest::keyClick(target, Qt::Key_Return);
                break;
            case UserAction::CloseButton:
                // Takes the path of the window's close button, which can answer differently from
                // Esc: for ShowInfo it gives Cancel, not OK.
                dlg->close();
                break;
            case UserAction::ClickNo:
                QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("btnNo")), Qt::LeftButton);
                break;
            }
            // Without this a dialog that ignored the action would keep its modal loop running and
            // the test would hang; done() ends the loop after the failure is recorded.
            if (dlg->isVisible()) {
                ADD_FAILURE() << "the dialog ignored the action";
                dlg->done(QDialog::Rejected);
            }
        });
        // Points at the fixture's one record, so read it before the next answerWith.
        return &m_seen;
    }

    Seen m_seen;

private:
    DialogPresenter* m_previous = nullptr;
};

// Lets ConfirmYesNo share a table with calls that return MsgAnswer. A bool has no room for Cancel,
// so closing that dialog is expected as No.
MsgAnswer fromBool(bool yes) {
    return yes ? MsgAnswer::Yes : MsgAnswer::No;
}

struct AnswerCase {
    const char* label;
    std::function<MsgAnswer()> call;
    UserAction action;
    MsgAnswer expected;
};

} // namespace

TEST_F(RealDialogs, KeysAndCloseButtonGiveTheEntryPointsTheirAnswers) {
    const auto info = [] { return ShowInfo(QStringLiteral("Документ сохранён.")); };
    const auto yesNoCancel = [] { return ConfirmYesNoCancel(QStringLiteral("Сохранить изменения?")); };
    const auto yesNo = [] { return fromBool(ConfirmYesNo(QStringLiteral("Удалить запись?"))); };
    const auto choice = [] {
        return AskChoice(QStringLiteral("Что сделать?"), {}, {}, QStringLiteral("Списать"),
                         QStringLiteral("Вернуть"));
    };
    // Esc takes the least committing answer the dialog offers: OK when that is the only button,
    // Cancel when there is one, otherwise No. Enter takes the first button.
    const std::vector<AnswerCase> cases = {
        {"info Esc", info, UserAction::Escape, MsgAnswer::OK},
        {"info Enter", info, UserAction::Enter, MsgAnswer::OK},
        {"info close", info, UserAction::CloseButton, MsgAnswer::Cancel},
        {"yes/no/cancel Esc", yesNoCancel, UserAction::Escape, MsgAnswer::Cancel},
        {"yes/no/cancel Enter", yesNoCancel, UserAction::Enter, MsgAnswer::Yes},
        {"yes/no/cancel close", yesNoCancel, UserAction::CloseButton, MsgAnswer::Cancel},
        {"yes/no/cancel No", yesNoCancel, UserAction::ClickNo, MsgAnswer::No},
        {"yes/no Esc", yesNo, UserAction::Escape, MsgAnswer::No},
        {"yes/no Enter", yesNo, UserAction::Enter, MsgAnswer::Yes},
        {"yes/no close", yesNo, UserAction::CloseButton, MsgAnswer::No},
        {"choice Esc", choice, UserAction::Escape, MsgAnswer::No},
        {"choice Enter", choice, UserAction::Enter, MsgAnswer::Yes},
        {"choice second button", choice, UserAction::ClickNo, MsgAnswer::No},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Seen* seen = answerWith(c.action);
        EXPECT_EQ(c.call(), c.expected);
        // The right answer alone is not enough: it must have come from a dialog that was on
        // screen.
        EXPECT_TRUE(seen->shown);
    }
}

TEST_F(RealDialogs, BlankCaptionsFallBackToTheDefaults) {
    struct Case {
        QString caption;
        QString title;
    };
    // Spaces alone count as blank, but a caption with any text is kept as given, outer spaces
    // included.
    const std::vector<Case> cases = {{QString(), QStringLiteral("Сообщение")},
                                     {QStringLiteral("   "), QStringLiteral("Сообщение")},
                                     {QStringLiteral(" Склад "), QStringLiteral(" Склад ")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        const Seen* seen = answerWith(UserAction::Enter);
        EXPECT_EQ(ShowInfo(QStringLiteral("Готово."), c.caption), MsgAnswer::OK);
        EXPECT_EQ(seen->title, c.title);
        EXPECT_EQ(seen->heading, QStringLiteral("Информация"));
    }
}

TEST_F(RealDialogs, ChoiceShowsTheCallersButtonTexts) {
    const Seen* seen = answerWith(UserAction::Enter);
    // The empty second argument and the blank third one both have to give way to defaults, while
    // the two button texts are passed through.
    EXPECT_EQ(AskChoice(QStringLiteral("Остаток меньше нуля."), {}, QStringLiteral("   "),
                        QStringLiteral("Продолжить"), QStringLiteral("Исправить"), MsgKind::Warning),
              MsgAnswer::Yes);
    EXPECT_EQ(seen->yesText, QStringLiteral("Продолжить"));
    EXPECT_EQ(seen->noText, QStringLiteral("Исправить"));
    // A question wins over the warning kind for title and heading.
    EXPECT_EQ(seen->title, QStringLiteral("Подтверждение"));
    EXPECT_EQ(seen->heading, QStringLiteral("Подтвердите действие"));
}

TEST(AppDialogLook, HeadingColourAndFonts) {
    struct Case {
        const char* label;
        std::function<void()> call;
        QString heading;
        QColor colour;
    };
    const QColor red(0xFF, 0, 0);
    const QColor text = StylePalette().Text;
    // The colour does not follow the kind alone: a warning is red when it has its own title or is
    // a choice, while a plain warning and an error keep the normal text colour.
    const std::vector<Case> cases = {
        {"titled warning",
         [] { ShowWarningTitled(QStringLiteral("Мало муки."), QStringLiteral("ВНИМАНИЕ!")); },
         QStringLiteral("ВНИМАНИЕ!"), red},
        {"plain warning", [] { ShowWarning(QStringLiteral("Мало муки.")); },
         QStringLiteral("Требуется внимание"), text},
        {"error", [] { ShowError(QStringLiteral("Нет связи.")); }, QStringLiteral("Нужно исправить"), text},
        {"warning choice",
         [] {
             AskChoice(QStringLiteral("?"), {}, {}, QStringLiteral("А"), QStringLiteral("Б"),
                       MsgKind::Warning);
         },
         QStringLiteral("Подтвердите действие"), red},
        {"confirmation choice",
         [] { AskChoice(QStringLiteral("?"), {}, {}, QStringLiteral("А"), QStringLiteral("Б")); },
         QStringLiteral("Подтвердите действие"), text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const MessageRequest req = requestOf(c.call);
        const std::unique_ptr<AppMessageDialog> dlg = CreateAppDialog(req);
        EXPECT_EQ(dlg->headingLabel()->text(), c.heading);
        EXPECT_EQ(textColour(dlg->headingLabel()), c.colour);

        // The style pass must not leave its own label fonts behind.
        const QFont h = dlg->headingLabel()->font();
        // QFont reports the family that was asked for, not the one the system found, so this holds
        // on machines without Segoe UI.
        EXPECT_EQ(h.family(), QStringLiteral("Segoe UI Semibold"));
        EXPECT_EQ(h.pointSize(), 12);
        EXPECT_TRUE(h.bold());
        const QFont m = dlg->messageLabel()->font();
        EXPECT_EQ(m.family(), QStringLiteral("Segoe UI"));
        EXPECT_EQ(m.pointSize(), 10);
        EXPECT_FALSE(m.bold());
        EXPECT_EQ(dlg->font().family(), QStringLiteral("Segoe UI"));
        EXPECT_EQ(dlg->palette().color(QPalette::Window), StylePalette().WindowBackground);
    }
}

TEST(AppDialogLook, MessageTextIsNeverReadAsMarkup) {
    const MessageRequest req = requestOf([] { ShowError(QStringLiteral("<b>Поле</b> & <i>значение</i>")); });
    AppMessageDialog dlg(req);
    // A QLabel left at its default AutoText would take this string for rich text and hide the
    // tags.
    EXPECT_EQ(dlg.messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(dlg.headingLabel()->textFormat(), Qt::PlainText);
    // The text must arrive unchanged, neither escaped nor stripped of its tags.
    EXPECT_EQ(dlg.messageLabel()->text(), req.text);
}

TEST(AppDialogLook, DefaultAndEscapeButtons) {
    struct Case {
        std::function<void()> call;
        const char* defaultName;
        const char* escapeName;
    };
    // With a single button, Enter and Esc meet on it; with more, Enter takes btnYes and Esc the
    // last button in the row.
    const std::vector<Case> cases = {
        {[] { ShowInfo(QStringLiteral("x")); }, "btnOK", "btnOK"},
        {[] { ConfirmYesNo(QStringLiteral("x")); }, "btnYes", "btnNo"},
        {[] { ConfirmYesNoCancel(QStringLiteral("x")); }, "btnYes", "btnCancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defaultName);
        AppMessageDialog dlg(requestOf(c.call));
        ASSERT_NE(dlg.defaultButton(), nullptr);
        EXPECT_EQ(dlg.defaultButton()->objectName(), QString::fromLatin1(c.defaultName));
        EXPECT_TRUE(dlg.defaultButton()->isDefault());
        EXPECT_EQ(dlg.escapeButton()->objectName(), QString::fromLatin1(c.escapeName));
        // Only one button is the default one.
        int defaults = 0;
        // Counts over the whole dialog, because checking the expected button alone would miss a
        // second one marked as default.
        for (auto* b : dlg.findChildren<QPushButton*>())
            defaults += b->isDefault() ? 1 : 0;
        EXPECT_EQ(defaults, 1);
    }
}
