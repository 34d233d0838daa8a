/*
 * Shows modal message, question and two-choice boxes and returns the user's answer, and turns
 * exceptions into such boxes. A request goes through CreateAppDialog to a constructor that
 * measures the text, lays out a fixed-size card, adds the buttons and ends with finish; the answer
 * travels in m_answer, not in the result of exec. Exceptions go from HandleAppException to one
 * shared bridge, which logs them and calls ShowError. A second exception during that, or a failure
 * of it, goes to ShowFallbackException instead. The presenter and the bridge take effect once
 * their install functions have been called.
 */
#include "ui/dialogs/uAppDialogs.h"

#include "common/AppError.h"
#include "data/uErrorLog.h"
#include "ui/ScreenFit.h"
#include "ui/uUIStyle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {
// The margin is measured in the dialog's client area, the other positions inside the card. The
// message starts 10 pixels below the heading: 20 + 24 + 10 = 54.
constexpr int kCardMargin = 18;
constexpr int kLabelLeft = 22;
constexpr int kHeadingTop = 20;
constexpr int kHeadingHeight = 24;
constexpr int kMessageTop = 54;
constexpr int kButtonHeight = 34;

QFont windowFont() {
    return QFont(QStringLiteral("Segoe UI"), 10);
}

QFont headingFont() {
    QFont f(QStringLiteral("Segoe UI Semibold"), 12);
    f.setBold(true);
    return f;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    // Messages carry user and database text: never let it be read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->setAutoFillBackground(false);
    return l;
}
} // namespace

// The zero height leaves only the width as a limit, so the returned rectangle grows with the
// wrapped lines. The width must equal the label's, which build derives as clientWidth - 36 - 44:
// 440 for 520, 480 for 560. Otherwise the text would wrap differently from what was measured.
int AppMessageDialog::measureTextHeight(const QString& text, int width) {
    const QFontMetrics fm(windowFont());
    return fm.boundingRect(QRect(0, 0, width, 0), Qt::TextWordWrap, text).height();
}

// Offsets run from the card's right edge to a button's left edge: with buttons 110 wide, 132
// leaves 22 pixels at the edge and steps of 122 leave 12 between buttons. Escape takes Cancel if
// there is one, else No, or OK in a plain message.
AppMessageDialog::AppMessageDialog(const MessageRequest& request, QWidget* parent)
    : AppMessageDialog(request, Layout{520, 440, 110}, parent) {
    if (!request.question) {
        QPushButton* ok = addButton(QStringLiteral("OK"), QStringLiteral("btnOK"), MsgAnswer::OK, 132);
        m_defaultButton = ok;
        m_escapeButton = ok;
    } else if (request.withCancel) {
        m_defaultButton = addButton(QStringLiteral("Да"), QStringLiteral("btnYes"), MsgAnswer::Yes, 376);
        addButton(QStringLiteral("Нет"), QStringLiteral("btnNo"), MsgAnswer::No, 254);
        m_escapeButton =
            addButton(QStringLiteral("Отмена"), QStringLiteral("btnCancel"), MsgAnswer::Cancel, 132);
    } else {
        m_defaultButton = addButton(QStringLiteral("Да"), QStringLiteral("btnYes"), MsgAnswer::Yes, 254);
        m_escapeButton = addButton(QStringLiteral("Нет"), QStringLiteral("btnNo"), MsgAnswer::No, 132);
    }
    finish(request);
}

// Leaves the dialog without buttons so that a derived class can add its own. A constructor
// delegating here must then call addButton, which needs the card and m_buttonTop, and finish last.
AppMessageDialog::AppMessageDialog(const MessageRequest& request, const Layout& layout, QWidget* parent)
    : QDialog(parent) {
    build(request, layout);
}

void AppMessageDialog::build(const MessageRequest& request, const Layout& layout) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(request.caption);
    setFont(windowFont());
    m_buttonWidth = layout.buttonWidth;

    // A text 188 high gives a message area of 200 and a client height of 346. A text 50 high gives
    // the minimum area of 90 and a client height of 250, because 90 + 146 = 236 is below the lower
    // limit.
    const int textHeight = measureTextHeight(request.text, layout.textWidth);
    m_messageHeight = std::clamp(textHeight + 12, 90, 420);
    int clientHeight = std::clamp(m_messageHeight + 146, 250, 720);

    const int cardWidth = layout.clientWidth - 2 * kCardMargin;
    int cardHeight = clientHeight - 2 * kCardMargin;
    m_buttonTop = cardHeight - 8 - kButtonHeight;
    const int messageBottom = kMessageTop + m_messageHeight;
    // Keeps at least 18 pixels between message and buttons by growing window and card together.
    // For a message area of 200 the card is 310 high and the buttons start at 268, but the message
    // ends at 254 and needs 272, so all three grow by 4.
    if (m_buttonTop < messageBottom + 18) {
        const int grow = messageBottom + 18 - m_buttonTop;
        clientHeight += grow;
        cardHeight += grow;
        m_buttonTop = messageBottom + 18;
    }

    m_card = new TFluentCardPanel(this);
    m_card->setObjectName(QStringLiteral("pnlCard"));
    SetWidgetTag(m_card, StyleTag::CardPanel);
    m_card->setGeometry(kCardMargin, kCardMargin, cardWidth, cardHeight);

    const int labelWidth = cardWidth - 44;
    m_heading = makeLabel(m_card, QStringLiteral("lblHeading"), request.heading);
    m_heading->setGeometry(kLabelLeft, kHeadingTop, labelWidth, kHeadingHeight);
    m_heading->setFont(headingFont());

    m_message = makeLabel(m_card, QStringLiteral("lblMessage"), request.text);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message->setFont(windowFont());
    if (textHeight + 12 > m_messageHeight) {
        // Too long for the largest message area: keep it readable by scrolling instead of cutting it off.
        m_messageScroll = new QScrollArea(m_card);
        m_messageScroll->setObjectName(QStringLiteral("scrMessage"));
        m_messageScroll->setFrameShape(QFrame::NoFrame);
        m_messageScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_messageScroll->setWidgetResizable(true);
        m_messageScroll->setGeometry(kLabelLeft, kMessageTop, labelWidth, m_messageHeight);
        m_messageScroll->setAttribute(Qt::WA_TranslucentBackground);
        m_messageScroll->viewport()->setAutoFillBackground(false);
        // The scroll area takes ownership of the label and sets its geometry from here on;
        // m_message still points to it for finish.
        m_messageScroll->setWidget(m_message);
    } else {
        m_message->setGeometry(kLabelLeft, kMessageTop, labelWidth, m_messageHeight);
    }

    setFixedSize(layout.clientWidth, clientHeight);
}

QPushButton* AppMessageDialog::addButton(const QString& text, const QString& name, MsgAnswer answer,
                                         int rightOffset) {
    auto* b = new QPushButton(text, m_card);
    b->setObjectName(name);
    b->setGeometry(m_card->width() - rightOffset, m_buttonTop, m_buttonWidth, kButtonHeight);
    SetModalResult(b, answer == MsgAnswer::OK    ? mrOk
                      : answer == MsgAnswer::Yes ? mrYes
                      : answer == MsgAnswer::No  ? mrNo
                                                 : mrCancel);
    // The answer is stored before done ends exec. Each button finishes with Accepted, so callers
    // must read answer() to tell them apart.
    connect(b, &QPushButton::clicked, this, [this, answer] {
        m_answer = answer;
        done(QDialog::Accepted);
    });
    return b;
}

// Runs after the buttons are added, so that the default button is known and the style pass works
// on the complete dialog.
void AppMessageDialog::finish(const MessageRequest& request) {
    if (m_defaultButton) {
        m_defaultButton->setDefault(true);
        m_defaultButton->setFocus();
    }
    ApplyFormStyle(this);
    // The style pass sets label fonts of its own; the dialog's look needs these.
    m_heading->setFont(headingFont());
    m_message->setFont(windowFont());
    if (m_messageScroll) {
        m_messageScroll->setAutoFillBackground(false);
        m_messageScroll->viewport()->setAutoFillBackground(false);
    }
    // Starts from the palette the style pass left and changes only the text colour.
    if (request.redHeading) {
        QPalette pal = m_heading->palette();
        pal.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0x00));
        m_heading->setPalette(pal);
    }
    CentreWindowOnScreen(this);
}

// Plain Escape takes the same path as a mouse click, so a Yes/No question answers No. The base
// class would call reject and answer Cancel.
void AppMessageDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && m_escapeButton) {
        e->accept();
        m_escapeButton->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void AppMessageDialog::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // The card is anchored to all four sides.
    if (m_card)
        m_card->setGeometry(kCardMargin, kCardMargin, width() - 2 * kCardMargin, height() - 2 * kCardMargin);
}

// Closing from the title bar ends here, so callers can get Cancel even from a dialog without a
// Cancel button.
void AppMessageDialog::reject() {
    m_answer = MsgAnswer::Cancel;
    QDialog::reject();
}

// Buttons are 132 wide here, to hold the request's own captions: 298 - 154 - 132 again leaves 12
// pixels between them.
AppChoiceDialog::AppChoiceDialog(const MessageRequest& request, QWidget* parent)
    : AppMessageDialog(request, Layout{560, 480, 132}, parent) {
    QPushButton* yes = addButton(request.yesText, QStringLiteral("btnYes"), MsgAnswer::Yes, 298);
    QPushButton* no = addButton(request.noText, QStringLiteral("btnNo"), MsgAnswer::No, 154);
    setDefaultAndEscape(yes, no);
    finish(request);
}

std::unique_ptr<AppMessageDialog> CreateAppDialog(const MessageRequest& request) {
    if (request.variant == MessageRequest::Variant::Choice)
        return std::make_unique<AppChoiceDialog>(request);
    return std::make_unique<AppMessageDialog>(request);
}

MsgAnswer WidgetDialogPresenter::present(const MessageRequest& request) {
    const std::unique_ptr<AppMessageDialog> dlg = CreateAppDialog(request);
    KeepAboveTopmostWindows(dlg.get());
    dlg->exec();
    return dlg->answer();
}

// A modal dialog opened beneath an on-top window could be covered while it blocks input, so one
// such visible window is enough to raise it. Call this before showing the dialog: changing window
// flags hides a visible widget.
void KeepAboveTopmostWindows(QWidget* window) {
    if (!window)
        return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != window && w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            return;
        }
}

void HandleAppException(const std::exception& e) {
    if (dynamic_cast<const SilentStop*>(&e))
        return;
    if (TAppDialogExceptionBridge* bridge = AppExceptionBridge())
        bridge->HandleException(nullptr, e);
    else
        ShowError(exceptionMessage(e));
}

// The presenter is static because its address is kept after this function returns.
void InstallWidgetDialogPresenter() {
    static WidgetDialogPresenter presenter;
    setDialogPresenter(&presenter);
}

// ---- exception handler ----

namespace {
std::unique_ptr<TAppDialogExceptionBridge>& bridgeSlot() {
    static std::unique_ptr<TAppDialogExceptionBridge> bridge;
    return bridge;
}

// Starts empty, which ShowFallbackException takes as a request for plainFallback.
FallbackExceptionDisplay& fallbackSlot() {
    static FallbackExceptionDisplay display;
    return display;
}

void plainFallback(const QString& errorClass, const QString& message) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(errorClass), qPrintable(message));
    // exec runs a nested event loop, so another exception can arrive here while the window is
    // open; the counter stops windows from piling up. Without a QApplication no widget can be
    // created, and stderr is the only output.
    static int depth = 0;
    // One plain window at a time; anything arriving meanwhile goes to stderr only.
    if (depth > 0 || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    ++depth;
    QDialog dlg;
    dlg.setWindowTitle(QStringLiteral("Ошибка"));
    auto* label = new QLabel(&dlg);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(message);
    label->setGeometry(16, 16, 368, 80);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dlg);
    ok->setGeometry(290, 106, 94, 30);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    dlg.setFixedSize(400, 150);
    dlg.exec();
    --depth;
}
} // namespace

void SetFallbackExceptionDisplay(FallbackExceptionDisplay display) {
    fallbackSlot() = std::move(display);
}

void ShowFallbackException(const std::exception& e) {
    const QString cls = exceptionClassName(e);
    const QString msg = exceptionMessage(e);
    if (fallbackSlot())
        fallbackSlot()(cls, msg);
    else
        plainFallback(cls, msg);
}

void TAppDialogExceptionBridge::HandleException(QObject* sender, const std::exception& e) {
    Q_UNUSED(sender);
    if (dynamic_cast<const SilentStop*>(&e))
        return;
    // ShowError can run a nested event loop in which a further exception arrives. That one
    // bypasses the log and the normal dialog.
    if (FHandling) {
        ShowFallbackException(e);
        return;
    }
    FHandling = true;
    // Clears the flag on each way out, exceptions included; left set, it would send later
    // exceptions to the fallback.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{FHandling};
    // Logged before the dialog opens, so the entry does not wait for the user to close it.
    LogError(&e, QStringLiteral("Application.OnException"));
    try {
        ShowError(exceptionMessage(e));
    } catch (const std::exception& inner) {
        // The handler itself must not throw back into the event loop.
        ShowFallbackException(inner);
    } catch (...) {
        // What was thrown is not a std::exception and has no message to read, so the original one
        // is shown.
        ShowFallbackException(e);
    }
}

// Repeated calls keep the existing bridge and its FHandling state.
void InstallAppExceptionHandler() {
    if (!bridgeSlot())
        bridgeSlot() = std::make_unique<TAppDialogExceptionBridge>();
}

// Null until InstallAppExceptionHandler has run; the slot keeps ownership, so callers must not
// delete the result.
TAppDialogExceptionBridge* AppExceptionBridge() {
    return bridgeSlot().get();
}
