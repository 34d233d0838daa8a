#include "ui/uUIStyle.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <algorithm>

const TStylePalette& StylePalette() {
    static const TStylePalette p{
        QColor(0xF8, 0xF4, 0xEF), QColor(0xFF, 0xFD, 0xFA), QColor(0x48, 0x2C, 0x21),
        QColor(0x75, 0x62, 0x58), QColor(0xFF, 0xF5, 0xEC), QColor(0x48, 0x2C, 0x21),
        QColor(0xE8, 0xDD, 0xD3), QColor(0xE7, 0x7E, 0x23), QColor(0xFF, 0xFF, 0xFF)};
    return p;
}

const TStylePalette& GridPalette() {
    static const TStylePalette p = [] {
        TStylePalette g = StylePalette();
        g.Card = QColor(0xFF, 0xFB, 0xF7);
        g.HeaderBackground = QColor(0xFF, 0xF4, 0xEA);
        return g;
    }();
    return p;
}

void SetWidgetTag(QWidget* w, int tag) {
    if (w)
        w->setProperty("tag", tag);
}

int WidgetTag(const QWidget* w) {
    return w ? w->property("tag").toInt() : 0;
}

void SetModalResult(QAbstractButton* b, TModalResult mr) {
    if (b)
        b->setProperty("modalResult", int(mr));
}

TModalResult ModalResultOf(const QAbstractButton* b) {
    return b ? TModalResult(b->property("modalResult").toInt()) : mrNone;
}

QColor AlphaBlend255(const QColor& c1, const QColor& c2, int a) {
    auto mix = [a](int x, int y) { return ((255 - a) * x + a * y) / 255; };
    return QColor(mix(c1.red(), c2.red()), mix(c1.green(), c2.green()), mix(c1.blue(), c2.blue()));
}

namespace {
// Only the Latin letters are folded: the Cyrillic ones keep their case on purpose.
QString latinLower(QString s) {
    for (QChar& c : s)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return s;
}

bool containsAny(const QString& s, std::initializer_list<const char*> parts) {
    for (const char* p : parts)
        if (s.contains(QString::fromUtf8(p)))
            return true;
    return false;
}
} // namespace

TFluentButtonKind ClassifyButton(const QAbstractButton* button) {
    if (!button)
        return TFluentButtonKind::fbSecondary;
    const int tag = WidgetTag(button);
    if (tag == StyleTag::SuccessButton)
        return TFluentButtonKind::fbSuccess;
    if (tag == StyleTag::WarningButton)
        return TFluentButtonKind::fbWarning;
    const QString cap = button->text().trimmed();
    const QString name = latinLower(button->objectName());
    const QString full = latinLower(cap + QLatin1Char(' ') + button->objectName());
    if (containsAny(name, {"del", "delete", "clear"}) || containsAny(cap, {"Удал", "Очист", "Сброс"}) ||
        containsAny(full, {"удал", "очист", "сброс"}))
        return TFluentButtonKind::fbDanger;
    auto* push = qobject_cast<const QPushButton*>(button);
    const TModalResult mr = ModalResultOf(button);
    if ((push && push->isDefault()) || mr == mrOk ||
        containsAny(full, {"продать", "сохран", "актив", "примен", "оплат", "выдать", "import", "export"}))
        return full.contains(QStringLiteral("продать")) ? TFluentButtonKind::fbSuccess
                                                        : TFluentButtonKind::fbPrimary;
    if (full.contains(QStringLiteral("возврат")))
        return TFluentButtonKind::fbWarning;
    if (containsAny(full, {"удал", "очист", "сброс", "delete", "clear"}))
        return TFluentButtonKind::fbDanger;
    if (mr == mrCancel || mr == mrClose || containsAny(full, {"закры", "отмен", "cancel", "close"}))
        return TFluentButtonKind::fbSecondary;
    return TFluentButtonKind::fbSubtle;
}

TFluentCardPanel::TFluentCardPanel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFluentCardPanel::setBackgroundColor(const QColor& c) {
    if (c == FBackgroundColor)
        return;
    FBackgroundColor = c;
    update();
}

void TFluentCardPanel::setBorderColor(const QColor& c) {
    if (c == FBorderColor)
        return;
    FBorderColor = c;
    update();
}

void TFluentCardPanel::setCardColor(const QColor& c) {
    if (c == FCardColor)
        return;
    FCardColor = c;
    update();
}

void TFluentCardPanel::setCornerRadius(int r) {
    r = std::max(0, r);
    if (r == FCornerRadius)
        return;
    FCornerRadius = r;
    update();
}

void TFluentCardPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), FBackgroundColor);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    // The radius is the diameter of the rounding ellipse, as the card was first drawn.
    const int diameter = std::min({FCornerRadius, inner.width(), inner.height()});
    p.setPen(QPen(FBorderColor, 1));
    p.setBrush(FCardColor);
    if (diameter == 0) {
        // A square card: pixel-exact outline on the inset rectangle.
        p.drawRect(inner.adjusted(0, 0, -1, -1));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    // Half-pixel shift keeps the 1-pixel border crisp.
    const QRectF r = QRectF(inner).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, diameter / 2.0, diameter / 2.0);
}

namespace {
QFont segoe(int points, bool bold = false) {
    QFont f(QStringLiteral("Segoe UI"), points);
    f.setBold(bold);
    return f;
}

void setColour(QWidget* w, QPalette::ColorRole role, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(role, c);
    w->setPalette(pal);
}

void fillWith(QWidget* w, const QColor& c) {
    setColour(w, QPalette::Window, c);
    w->setAutoFillBackground(true);
}

QColor colourOf(const QWidget* w) {
    if (auto* card = qobject_cast<const TFluentCardPanel*>(w))
        return card->cardColor();
    return w->palette().color(QPalette::Window);
}

bool isViewportPart(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    return false;
}

// Plain container widgets play the part of panels.
bool isPanel(const QWidget* w) {
    if (w->isWindow())
        return false;
    if (qobject_cast<const TFluentCardPanel*>(w))
        return true;
    const QMetaObject* mo = w->metaObject();
    return (mo == &QWidget::staticMetaObject || mo == &QFrame::staticMetaObject) && !isViewportPart(w);
}

struct ButtonColours {
    const char* text;
    const char* fill;
    const char* border;
    const char* hoverFill;
    const char* hoverBorder;
};

ButtonColours coloursOf(TFluentButtonKind k) {
    switch (k) {
    case TFluentButtonKind::fbPrimary:
        return {"#106EBE", "#FFFFFF", "#C4DCFA", "#F8FAFD", "#C4DCFA"};
    case TFluentButtonKind::fbDanger:
        return {"#B91C1C", "#FFFFFF", "#FCD3D3", "#F8FAFD", "#F8ADAD"};
    case TFluentButtonKind::fbSuccess:
        return {"#166534", "#ECFDF5", "#A7F3D0", "#DCFCE7", "#86EFAC"};
    case TFluentButtonKind::fbWarning:
        return {"#C2410C", "#FFF7ED", "#FDBA74", "#FFEDD5", "#FB923C"};
    default:
        return {"#111827", "#FFFFFF", "#E2E8F0", "#F8FAFD", "#C4DCFA"};
    }
}

QString buttonSheet(TFluentButtonKind kind) {
    const ButtonColours c = coloursOf(kind);
    const QColor black(0, 0, 0);
    const QString pressedFill = AlphaBlend255(QColor(c.fill), black, 36).name();
    const QString pressedBorder = AlphaBlend255(QColor(c.border), black, 48).name();
    return QStringLiteral(
               "QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 10px; "
               "padding: 0 10px; }"
               "QPushButton:hover { background: %4; border-color: %5; }"
               "QPushButton:focus { border-color: #106EBE; }"
               "QPushButton:pressed { background: %6; border-color: %7; }"
               "QPushButton:disabled { color: #94A3B8; background: #F8FAFC; border-color: #EBEFF5; }")
        .arg(QLatin1String(c.text), QLatin1String(c.fill), QLatin1String(c.border),
             QLatin1String(c.hoverFill), QLatin1String(c.hoverBorder), pressedFill, pressedBorder);
}

QString inputSheet(const char* cls) {
    const TStylePalette& p = StylePalette();
    return QStringLiteral("%1 { background: %2; color: %3; border: 1px solid #E2E8F0; border-radius: 10px; "
                          "padding: 2px 8px; }"
                          "%1:focus { border-color: #C4DCFA; }"
                          "%1:disabled { background: #F8FAFC; color: #94A3B8; border-color: #EBEFF5; }")
        .arg(QLatin1String(cls), p.InputBackground.name(), p.Text.name());
}

void styleCard(TFluentCardPanel* card) {
    const QWidget* parent = card->parentWidget();
    const bool parentIsPanelOrWindow = parent && (parent->isWindow() || isPanel(parent));
    card->setBackgroundColor(parentIsPanelOrWindow ? colourOf(parent) : StylePalette().WindowBackground);
    card->setCardColor(QColor(0xFF, 0xFD, 0xFA));
    card->setBorderColor(QColor(0xEC, 0xE4, 0xDC));
    card->setCornerRadius(22);
    for (QObject* o : card->children())
        if (auto* inner = qobject_cast<TFluentCardPanel*>(o)) {
            const QString hint = inner->toolTip();
            if (hint == QLatin1String("__fluent_card_background") ||
                hint.startsWith(QLatin1String("__grid_card:")))
                inner->hide();
        }
}

void stylePanel(QWidget* w) {
    const TStylePalette& p = StylePalette();
    if (auto* frame = qobject_cast<QFrame*>(w))
        frame->setFrameShape(QFrame::NoFrame);
    const int tag = WidgetTag(w);
    if (tag == StyleTag::CardPanel) {
        if (auto* card = qobject_cast<TFluentCardPanel*>(w))
            styleCard(card);
        else
            fillWith(w, p.Card);
    } else if (tag == StyleTag::LinePanel) {
        fillWith(w, p.Line);
    } else if (tag == StyleTag::WindowPanel || tag == StyleTag::ClientPanel ||
               (w->parentWidget() && w->parentWidget()->isWindow() &&
                w->property("clientAligned").toBool())) {
        fillWith(w, p.WindowBackground);
    } else if (!qobject_cast<TFluentCardPanel*>(w)) {
        fillWith(w, p.Card);
    }
}

void styleOne(QWidget* w) {
    const TStylePalette& p = StylePalette();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        const bool bold = label->font().bold();
        label->setFont(segoe(bold ? 10 : 9, bold));
        label->setAutoFillBackground(false);
        setColour(label, QPalette::WindowText, bold ? p.Text : p.MutedText);
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        button->setFont(segoe(9, true));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(buttonSheet(ClassifyButton(button)));
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        box->setFont(segoe(10, true));
        box->setFlat(true);
    } else if (qobject_cast<QLineEdit*>(w)) {
        w->setFont(segoe(10));
        w->setStyleSheet(inputSheet("QLineEdit"));
    } else if (qobject_cast<QTextEdit*>(w)) {
        w->setFont(segoe(10));
        w->setStyleSheet(inputSheet("QTextEdit"));
    } else if (qobject_cast<QPlainTextEdit*>(w)) {
        w->setFont(segoe(10));
        w->setStyleSheet(inputSheet("QPlainTextEdit"));
    } else if (qobject_cast<QComboBox*>(w)) {
        w->setFont(segoe(10));
        w->setStyleSheet(inputSheet("QComboBox"));
    } else if (qobject_cast<QDateEdit*>(w)) {
        w->setFont(segoe(10));
        w->setStyleSheet(inputSheet("QDateEdit"));
    } else if (qobject_cast<QTabWidget*>(w) || qobject_cast<QTabBar*>(w)) {
        w->setFont(segoe(10));
    } else if (qobject_cast<QCheckBox*>(w)) {
        w->setFont(segoe(10));
        setColour(w, QPalette::WindowText, p.Text);
    } else if (isPanel(w)) {
        stylePanel(w);
    }
}

// Escape closes every window but the main one, unless a combo box has its list open.
class TStyleEventBridge : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(ev)->key() != Qt::Key_Escape)
            return false;
        auto* window = qobject_cast<QWidget*>(obj);
        // Dialogs map Escape to their own cancel answer.
        if (!window || !window->isWindow() || qobject_cast<QDialog*>(window) || window->inherits("TFormMain"))
            return false;
        if (auto* combo = qobject_cast<QComboBox*>(window->focusWidget()))
            if (combo->view() && combo->view()->isVisible())
                return false;
        ev->accept();
        window->close();
        return true;
    }
};

TStyleEventBridge* eventBridge() {
    static TStyleEventBridge* bridge = new TStyleEventBridge; // lives for the whole run
    return bridge;
}
} // namespace

void StyleControl(QWidget* control) {
    if (!control)
        return;
    if (WidgetTag(control) != StyleTag::SelfStyled)
        styleOne(control);
    // Item views and their viewports are styled by the grid code, not here.
    if (qobject_cast<QAbstractItemView*>(control))
        return;
    for (QObject* child : control->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
            StyleControl(w);
}

void ApplyFormStyle(QWidget* window) {
    if (!window)
        return;
    window->setFont(segoe(10));
    fillWith(window, StylePalette().WindowBackground);
    if (!window->inherits("TFormMain")) {
        window->removeEventFilter(eventBridge());
        window->installEventFilter(eventBridge());
    }
    StyleControl(window);
}
