/*
 * Draws push buttons, combo boxes, text inputs, memo frames and grid headers in fixed colours and
 * leaves other elements to the Fusion style underneath. The drawing overrides turn the option's
 * state into a Look of text, fill and border colour, then paint it with DrawRoundBox and
 * drawElidedLine. The size and rectangle overrides reserve the insets that the painting uses, so
 * the numbers on both sides have to change together. ParentFillColour supplies what shows behind a
 * combo box's rounded corners. EnsureFluentStyle needs an existing QApplication and installs the
 * style unless it is already in place.
 */
#include "ui/FluentStyle.h"

#include "ui/uUIStyle.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <algorithm>

namespace {

const QColor kFocusRing(0x10, 0x6E, 0xBE);
// The three disabled colours serve buttons, combo boxes and inputs alike. standardPalette reuses
// the text and fill ones, and the text one also colours placeholders.
const QColor kDisabledText(0x94, 0xA3, 0xB8);
const QColor kDisabledFill(0xF8, 0xFA, 0xFC);
const QColor kDisabledBorder(0xEB, 0xEF, 0xF5);
const QColor kInputBorder(0xE2, 0xE8, 0xF0);
const QColor kInputFocusBorder(0xC4, 0xDC, 0xFA);
const QColor kControlText(0x1F, 0x29, 0x37);

// The colours one control needs for one paint call. buttonLook, comboLook and inputLook fill it
// from the state flags, so the drawing code itself holds no state rules for these colours.
struct Look {
    QColor text;
    QColor fill;
    QColor border;
};

// Fill, border and text of a button of a kind in a state.
Look buttonLook(TFluentButtonKind kind, QStyle::State state) {
    // Disabled is tested before the kind and before hover or pressed, so a disabled button looks
    // the same whatever its kind and wherever the mouse is.
    if (!(state & QStyle::State_Enabled))
        return {kDisabledText, kDisabledFill, kDisabledBorder};
    struct Row {
        QRgb text, fill, border, hoverFill, hoverBorder;
    };
    // The values are plain 0xRRGGBB with no alpha byte. That is enough, because the QColor
    // constructor taking a QRgb ignores alpha and gives an opaque colour.
    Row row;
    switch (kind) {
    case TFluentButtonKind::fbPrimary:
        row = {0x106EBE, 0xFFFFFF, 0xC4DCFA, 0xF8FAFD, 0xC4DCFA};
        break;
    case TFluentButtonKind::fbDanger:
        row = {0xB91C1C, 0xFFFFFF, 0xFCD3D3, 0xF8FAFD, 0xF8ADAD};
        break;
    case TFluentButtonKind::fbSuccess:
        row = {0x166534, 0xECFDF5, 0xA7F3D0, 0xDCFCE7, 0x86EFAC};
        break;
    case TFluentButtonKind::fbWarning:
        row = {0xC2410C, 0xFFF7ED, 0xFDBA74, 0xFFEDD5, 0xFB923C};
        break;
    // Kinds without a row of their own get the neutral look, so row is filled on every path.
    default:
        row = {0x111827, 0xFFFFFF, 0xE2E8F0, 0xF8FAFD, 0xC4DCFA};
        break;
    }
    const bool hover = state & QStyle::State_MouseOver;
    Look look{QColor(row.text), QColor(hover ? row.hoverFill : row.fill),
              QColor(hover ? row.hoverBorder : row.border)};
    // Darkening starts from the colours picked above, hover included, so a pressed button under
    // the mouse darkens its hover fill. State_On gives a checked button the same look for as long
    // as it stays checked.
    if (state & (QStyle::State_Sunken | QStyle::State_On)) {
        const QColor black(0, 0, 0);
        look.fill = AlphaBlend255(look.fill, black, 36);
        look.border = AlphaBlend255(look.border, black, 48);
    }
    return look;
}

// Combo boxes and date editors share one body.
Look comboLook(QStyle::State state) {
    if (!(state & QStyle::State_Enabled))
        return {kDisabledText, kDisabledFill, kDisabledBorder};
    // The order of the tests sets the priority: open or pressed wins over hover and focus. A
    // focused box that is also pressed therefore gets the 0xF4F8FC fill, not the 0xFCFEFF one.
    if (state & (QStyle::State_On | QStyle::State_Sunken))
        return {kControlText, QColor(0xF4, 0xF8, 0xFC), kInputFocusBorder};
    if (state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
        return {kControlText, QColor(0xFC, 0xFE, 0xFF), kInputFocusBorder};
    return {kControlText, QColor(0xFF, 0xFF, 0xFF), kInputBorder};
}

// withFocus chooses whether the border reacts to focus: line edits pass true, memo frames pass
// false and keep the plain border while being typed in.
Look inputLook(QStyle::State state, bool withFocus) {
    if (!(state & QStyle::State_Enabled))
        return {kDisabledText, kDisabledFill, kDisabledBorder};
    const bool focused = withFocus && (state & QStyle::State_HasFocus);
    return {kControlText, StylePalette().InputBackground, focused ? kInputFocusBorder : kInputBorder};
}

// A null widget gives false, since qobject_cast passes null through. Classes derived from the two
// editors count as memos too.
bool isMemo(const QWidget* w) {
    return qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

// The edit inside a combo box or spin box: its container draws the body.
bool isContainedEdit(const QWidget* w) {
    const QWidget* p = w ? w->parentWidget() : nullptr;
    return p && (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p));
}

// Walks up the parents and stops at the window, which is not tested itself. w must not be null;
// IsPanelWidget checks that before calling.
bool isViewportPart(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    return false;
}

// The result goes to both the eliding and the drawing of a caption. Either flag makes Qt treat the
// ampersand as a mnemonic mark instead of a printed character.
int mnemonicFlag(const QStyle* style, const QStyleOption* option, const QWidget* widget) {
    return style->styleHint(QStyle::SH_UnderlineShortcut, option, widget) ? Qt::TextShowMnemonic
                                                                          : Qt::TextHideMnemonic;
}

// Line breaks become spaces because the text is drawn as a single line. extraFlags also goes to
// elidedText, so that the width is measured by the same mnemonic rules as the drawing. The
// painter's pen stays changed afterwards, which is why the callers save and restore the painter.
void drawElidedLine(QPainter* p, const QRect& r, int align, const QString& text, const QColor& colour,
                    int extraFlags = 0) {
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString shown = p->fontMetrics().elidedText(line, Qt::ElideRight, r.width(), extraFlags);
    p->setPen(colour);
    p->drawText(r, align | Qt::AlignVCenter | Qt::TextSingleLine | extraFlags, shown);
}

void drawComboBody(QPainter* p, const QStyleOptionComplex* opt, const QWidget* w) {
    const QRect r = opt->rect;
    const Look look = comboLook(opt->state);
    p->save();
    // The rounded box leaves the corners of the rectangle uncovered, so the whole area first gets
    // the colour of what lies behind the control.
    p->fillRect(r, ParentFillColour(w));
    DrawRoundBox(p, r.adjusted(1, 1, -1, -1), 10, look.border, look.fill);
    // The down-pointing triangle, filled in the text colour.
    const int right = r.x() + r.width();
    const int mid = r.y() + r.height() / 2;
    // The triangle is 8 pixels wide and 5 high, inside the 28-pixel arrow zone of subControlRect.
    // For a box 100 wide and 30 high at the origin the corners are (78,12), (86,12) and (82,17).
    const QPoint corners[3] = {{right - 22, mid - 3}, {right - 14, mid - 3}, {right - 18, mid + 2}};
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(look.text);
    p->setBrush(look.text);
    p->drawPolygon(corners, 3);
    p->restore();
}

} // namespace

void DrawRoundBox(QPainter* p, const QRect& rect, int diameter, const QColor& border, const QColor& fill) {
    // An empty rectangle has to leave here: with a negative side the upper bound of the clamp
    // below would fall under its lower bound, which std::clamp does not allow.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    p->save();
    // An invalid colour means the part is not drawn: the focus ring passes an invalid fill to get
    // an outline only.
    p->setPen(border.isValid() ? QPen(border, 1) : QPen(Qt::NoPen));
    p->setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    // Limits the rounding to the shorter side: a 20 by 10 box asked for diameter 16 gets 10, a
    // corner radius of 5. Zero comes out only for a diameter of zero or less and selects the
    // square branch.
    const int d = std::clamp(diameter, 0, std::min(rect.width(), rect.height()));
    if (d == 0) {
        p->setRenderHint(QPainter::Antialiasing, false);
        // With a 1-pixel pen drawRect covers one pixel more than the rectangle's width and height,
        // so both are reduced by one to stay inside rect.
        p->drawRect(rect.adjusted(0, 0, -1, -1));
    } else {
        p->setRenderHint(QPainter::Antialiasing, true);
        // Half-pixel shift keeps the 1-pixel outline on whole pixels.
        p->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), d / 2.0, d / 2.0);
    }
    p->restore();
}

// Windows are excluded, so callers that accept a window as a background test for it separately, as
// ParentFillColour does.
bool IsPanelWidget(const QWidget* w) {
    if (!w || w->isWindow())
        return false;
    if (w->inherits("TFluentCardPanel"))
        return true;
    const QMetaObject* mo = w->metaObject();
    // Comparing meta-objects demands the exact class: a QLabel is a QFrame but does not count. A
    // subclass declared without Q_OBJECT shares its base's meta-object and does count. Widgets
    // inside a scroll area are ruled out last.
    return (mo == &QWidget::staticMetaObject || mo == &QFrame::staticMetaObject) && !isViewportPart(w);
}

// w must not be null. A card answers with its own colour; other widgets answer from their palette,
// so a palette set on a single panel is respected.
QColor PanelColour(const QWidget* w) {
    if (auto* card = qobject_cast<const TFluentCardPanel*>(w))
        return card->cardColor();
    return w->palette().color(QPalette::Window);
}

QColor ParentFillColour(const QWidget* w) {
    // A null widget or one without a parent falls through to the general window background.
    const QWidget* parent = w ? w->parentWidget() : nullptr;
    if (parent && (parent->isWindow() || IsPanelWidget(parent)))
        return PanelColour(parent);
    return StylePalette().WindowBackground;
}

// ---------------------------------------------------------------------------------------------------------------

TFluentStyle::TFluentStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
    setObjectName(QStringLiteral("FluentStyle"));
}

// Builds a complete palette from the kit's colours. The two-argument setColor writes the active,
// inactive and disabled groups together, so the calls naming a single group have to come last.
QPalette TFluentStyle::standardPalette() const {
    const TStylePalette& k = StylePalette();
    QPalette pal(k.Text, k.WindowBackground);
    pal.setColor(QPalette::Window, k.WindowBackground);
    pal.setColor(QPalette::WindowText, k.Text);
    pal.setColor(QPalette::Base, k.InputBackground);
    pal.setColor(QPalette::AlternateBase, QColor(0xFA, 0xF6, 0xF1));
    pal.setColor(QPalette::Text, kControlText);
    pal.setColor(QPalette::Button, QColor(0xFF, 0xFF, 0xFF));
    pal.setColor(QPalette::ButtonText, QColor(0x11, 0x18, 0x27));
    pal.setColor(QPalette::Highlight, QColor(0xFF, 0xED, 0xDF));
    pal.setColor(QPalette::HighlightedText, k.Text);
    pal.setColor(QPalette::ToolTipBase, k.Card);
    pal.setColor(QPalette::ToolTipText, k.Text);
    pal.setColor(QPalette::PlaceholderText, kDisabledText);
    pal.setColor(QPalette::Link, k.Accent);
    pal.setColor(QPalette::Light, QColor(0xFF, 0xFF, 0xFF));
    pal.setColor(QPalette::Midlight, k.HeaderBackground);
    pal.setColor(QPalette::Mid, k.Line);
    pal.setColor(QPalette::Dark, QColor(0xC9, 0xBB, 0xAE));
    pal.setColor(QPalette::Shadow, QColor(0x9C, 0x8C, 0x80));
    // Selections stay visible when the window is not active.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xFF, 0xED, 0xDF));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, k.Text);
    // Placed after the general calls, which would otherwise overwrite these disabled shades with
    // the normal text colours.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, kDisabledText);
    pal.setColor(QPalette::Disabled, QPalette::Base, kDisabledFill);
    pal.setColor(QPalette::Disabled, QPalette::Button, kDisabledFill);
    return pal;
}

// Replaces the incoming palette entirely instead of adjusting it, so nothing of the system's
// colours is left in the result.
void TFluentStyle::polish(QPalette& palette) {
    palette = standardPalette();
}

void TFluentStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // WA_Hover makes Qt repaint these widgets when the mouse enters or leaves. Without it the
    // hover colours that depend on State_MouseOver might not appear until some other repaint.
    if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
        qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QHeaderView*>(widget))
        widget->setAttribute(Qt::WA_Hover, true);
}

int TFluentStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    // Memos keep their square viewport inside the rounded frame.
    if (metric == PM_DefaultFrameWidth && isMemo(widget))
        return 4;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int TFluentStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const {
    // Drop-down lists open below the box, as the desktop's own lists do.
    if (hint == SH_ComboBox_Popup)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QSize TFluentStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                     const QWidget* widget) const {
    // Captions keep clear of the rounded border; the kit's buttons are 32 high.
    if (type == CT_PushButton)
        return QSize(std::max(size.width() + 32, 88), std::max(size.height() + 12, 32));
    // Header captions sit 10 pixels in from both sides.
    if (type == CT_HeaderSection) {
        const QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
        auto* h = qstyleoption_cast<const QStyleOptionHeader*>(option);
        const int text = h ? option->fontMetrics.horizontalAdvance(h->text) : 0;
        // The 30 pixels cover the two 10-pixel insets used when the label is painted plus 10
        // spare. A caption 60 wide asks for at least 90, and no header is lower than 40.
        return QSize(std::max(base.width(), text + 30), std::max(base.height(), 40));
    }
    if (type == CT_ComboBox)
        return QSize(size.width() + 10 + 28 + 4, std::max(size.height() + 10, 30));
    // Edits inside combo and spin boxes are left out, because their container already accounts for
    // the border.
    if (type == CT_LineEdit && qobject_cast<const QLineEdit*>(widget) && !isContainedEdit(widget)) {
        const QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
        return QSize(base.width() + 14, std::max(base.height(), 28));
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QRect TFluentStyle::subElementRect(SubElement element, const QStyleOption* option,
                                   const QWidget* widget) const {
    // The header label takes the whole section; its painting keeps the 10-pixel insets.
    if (element == SE_HeaderLabel)
        return option->rect;
    if (element == SE_LineEditContents) {
        auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        // A line width of zero marks a frameless edit, such as a cell editor. It gets the base
        // style's rectangle, since there is no rounded border to keep clear of.
        if (frame && frame->lineWidth > 0 && !isContainedEdit(widget))
            return option->rect.adjusted(8, 1, -8, -1); // inner margins 8 pixels left and right
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

QRect TFluentStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                   const QWidget* widget) const {
    if (control == CC_ComboBox) {
        const QRect r = option->rect;
        switch (sub) {
        case SC_ComboBoxFrame:
        case SC_ComboBoxListBoxPopup:
            return r;
        case SC_ComboBoxArrow:
            return QRect(r.x() + r.width() - 28, r.y(), 28, r.height());
        case SC_ComboBoxEditField:
            // The text starts 10 pixels in; the frameless edit adds two of its own.
            return QRect(r.x() + 8, r.y() + 2, std::max(0, r.width() - 8 - 28), std::max(0, r.height() - 4));
        default:
            break;
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

void TFluentStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    // The rounded box is drawn 1 pixel inside the option's rectangle. An edit inside a combo or
    // spin box paints nothing here, or it would cover the body its container has drawn.
    if (element == PE_PanelLineEdit) {
        if (isContainedEdit(widget))
            return;
        auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (frame && frame->lineWidth > 0) {
            const Look look = inputLook(option->state, true);
            DrawRoundBox(painter, option->rect.adjusted(1, 1, -1, -1), 10, look.border, look.fill);
            return;
        }
        // Frameless edits (cell editors) cover what lies beneath them.
        painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
        return;
    }
    if (element == PE_FrameLineEdit && !isContainedEdit(widget))
        return; // the panel above already drew the frame
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void TFluentStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    switch (element) {
    case CE_PushButton:
        if (qstyleoption_cast<const QStyleOptionButton*>(option)) {
            // Both parts go through this class's own drawControl again, bevel first, so that the
            // caption lands on top of the fill.
            drawControl(CE_PushButtonBevel, option, painter, widget);
            drawControl(CE_PushButtonLabel, option, painter, widget);
            return;
        }
        break;
    case CE_PushButtonBevel:
        if (qstyleoption_cast<const QStyleOptionButton*>(option)) {
            const auto kind = ClassifyButton(qobject_cast<const QAbstractButton*>(widget));
            const Look look = buttonLook(kind, option->state);
            DrawRoundBox(painter, option->rect, 10, look.border, look.fill);
            // The ring is an outline 3 pixels inside the button, drawn over the finished fill and
            // leaving the button's own border visible.
            if ((option->state & State_HasFocus) && (option->state & State_Enabled))
                DrawRoundBox(painter, option->rect.adjusted(3, 3, -3, -3), 8, kFocusRing, QColor());
            return;
        }
        break;
    case CE_PushButtonLabel:
        if (auto* b = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            const auto kind = ClassifyButton(qobject_cast<const QAbstractButton*>(widget));
            const Look look = buttonLook(kind, option->state);
            QRect r = option->rect.adjusted(6, 0, -6, 0);
            if (!b->icon.isNull()) {
                const QSize is = b->iconSize;
                const QPixmap pm =
                    b->icon.pixmap(is, (option->state & State_Enabled) ? QIcon::Normal : QIcon::Disabled);
                painter->drawPixmap(r.x() + 4, r.y() + (r.height() - is.height()) / 2, pm);
                // The left edge moves past the icon and the caption is centred in what remains.
                // With a button at x 0 and an icon 16 wide, the icon covers 10 to 26 and the text
                // area starts at 30.
                r.setLeft(r.x() + is.width() + 8);
            }
            painter->save();
            drawElidedLine(painter, r, Qt::AlignHCenter, b->text, look.text,
                           mnemonicFlag(this, option, widget));
            painter->restore();
            return;
        }
        break;
    case CE_ComboBoxLabel:
        if (auto* cb = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            if (cb->editable)
                return; // the combo's own edit shows the text
            const QRect r = option->rect;
            const Look look = comboLook(option->state);
            painter->save();
            // Uses the same 10-pixel start and 28-pixel arrow zone as the other combo code, so a
            // long entry is elided before it reaches the triangle.
            drawElidedLine(painter, QRect(r.x() + 10, r.y(), std::max(0, r.width() - 10 - 28), r.height()),
                           Qt::AlignLeft, cb->currentText, look.text);
            painter->restore();
            return;
        }
        break;
    case CE_ShapedFrame:
        if (isMemo(widget)) {
            auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
            // A memo set to have no frame goes to the base style. The others get the input colours
            // without the focus border.
            if (frame && frame->frameShape != QFrame::NoFrame) {
                const Look look = inputLook(option->state, false);
                DrawRoundBox(painter, option->rect.adjusted(1, 1, -1, -1), 10, look.border, look.fill);
                return;
            }
        }
        break;
    case CE_HeaderSection: {
        const TStylePalette& g = GridPalette();
        painter->fillRect(option->rect, g.HeaderBackground);
        painter->save();
        painter->setPen(g.Line);
        // Each section draws only its bottom and right lines. The line on its left belongs to the
        // section before it, so borders between sections are not doubled.
        painter->drawLine(option->rect.bottomLeft(), option->rect.bottomRight());
        painter->drawLine(option->rect.topRight(), option->rect.bottomRight());
        painter->restore();
        return;
    }
    case CE_HeaderEmptyArea:
        painter->fillRect(option->rect, GridPalette().HeaderBackground);
        return;
    case CE_HeaderLabel:
        if (auto* h = qstyleoption_cast<const QStyleOptionHeader*>(option)) {
            painter->save();
            const int align = int(h->textAlignment & Qt::AlignHorizontal_Mask);
            // A header without a horizontal alignment gives 0 here and is drawn from the left.
            // Vertical alignment is dropped, since drawElidedLine always centres vertically.
            drawElidedLine(painter, option->rect.adjusted(10, 0, -10, 0), align ? align : int(Qt::AlignLeft),
                           h->text, GridPalette().HeaderText);
            painter->restore();
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void TFluentStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                      QPainter* painter, const QWidget* widget) const {
    // Paints the body and triangle only. The current text of a combo box is a separate element,
    // drawn by CE_ComboBoxLabel.
    if (control == CC_ComboBox && qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
        drawComboBody(painter, option, widget);
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void EnsureFluentStyle() {
    // Without an application object, or with one that has no widgets, there is nothing to style
    // and the call does nothing. It may be repeated: the second test finds the style already
    // installed.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (qobject_cast<TFluentStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new TFluentStyle); // the application owns it
}
