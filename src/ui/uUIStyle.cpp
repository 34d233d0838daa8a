/*
 * Gives the program's windows one light look and shared keyboard behaviour. ApplyFormStyle is the
 * entry point: it moves a window's controls onto a client panel, sets font and background,
 * attaches the placement hook and key filter, and has StyleControl walk the control tree, with
 * grid cards brought in line last. Tags and modal results travel as dynamic properties on the
 * widgets and steer how panels and buttons are treated. The key filter, placement attacher and
 * theme index are single shared instances, so an attacher has to be registered before the windows
 * that need it are styled.
 */
#include "ui/uUIStyle.h"

#include "config/IniFile.h"
#include "config/uAppConfig.h"
#include "ui/FluentStyle.h"
#include "ui/ScreenFit.h"
#include "ui/StyledGrid.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

const TStylePalette& StylePalette() {
    static const TStylePalette p{
        QColor(0xF8, 0xF4, 0xEF), QColor(0xFF, 0xFD, 0xFA), QColor(0x48, 0x2C, 0x21),
        QColor(0x75, 0x62, 0x58), QColor(0xFF, 0xF5, 0xEC), QColor(0x48, 0x2C, 0x21),
        QColor(0xE8, 0xDD, 0xD3), QColor(0xE7, 0x7E, 0x23), QColor(0xFF, 0xFF, 0xFF)};
    return p;
}

const TStylePalette& GridPalette() {
    // The lambda runs once, on the first call, and lets the static stay const although two fields
    // are replaced after copying the base palette.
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

// A widget without the property yields an invalid QVariant, which reads as 0; no StyleTag constant
// uses that value, so 0 means untagged.
int WidgetTag(const QWidget* w) {
    return w ? w->property("tag").toInt() : 0;
}

void SetModalResult(QAbstractButton* b, TModalResult mr) {
    if (b)
        b->setProperty("modalResult", int(mr));
}

// A button that was never given a result reads as 0, which is mrNone.
TModalResult ModalResultOf(const QAbstractButton* b) {
    return b ? TModalResult(b->property("modalResult").toInt()) : mrNone;
}

// The weight a belongs to c2: 0 returns c1 and 255 returns c2. Integer division rounds down, so
// 200 and 100 with a = 128 give (127 * 200 + 128 * 100) / 255 = 149. Keep a within 0..255, or the
// parts can leave the colour range. The alpha of both inputs is ignored.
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

// The search is case-sensitive and finds a part anywhere in the text. The parts are read as UTF-8,
// which the Cyrillic stems need.
bool containsAny(const QString& s, std::initializer_list<const char*> parts) {
    for (const char* p : parts)
        if (s.contains(QString::fromUtf8(p)))
            return true;
    return false;
}
} // namespace

// The first matching rule wins, so the order is part of the behaviour: tags override everything,
// words for deleting come before the default button and mrOk, and closing words come last. A
// default button named "btnDelete" is therefore fbDanger, not fbPrimary.
TFluentButtonKind ClassifyButton(const QAbstractButton* button) {
    if (!button)
        return TFluentButtonKind::fbSecondary;
    const int tag = WidgetTag(button);
    if (tag == StyleTag::SuccessButton)
        return TFluentButtonKind::fbSuccess;
    if (tag == StyleTag::WarningButton)
        return TFluentButtonKind::fbWarning;
    // The caption keeps its case while Latin letters in the other two strings are lowered. That is
    // why the Cyrillic stems are listed twice below: "Удалить" matches "Удал" in the caption,
    // "удалить" matches the lower-case stem in the combined text.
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
    // The object name and the Cyrillic stems were already tested above, so what this adds is an
    // English caption: "Clear log" on a button named "btnLog" becomes fbDanger here.
    if (containsAny(full, {"удал", "очист", "сброс", "delete", "clear"}))
        return TFluentButtonKind::fbDanger;
    if (mr == mrCancel || mr == mrClose || containsAny(full, {"закры", "отмен", "cancel", "close"}))
        return TFluentButtonKind::fbSecondary;
    return TFluentButtonKind::fbSubtle;
}

// The card tag is what makes stylePanel hand this panel to styleCard, which then replaces the
// default colours and radius.
TFluentCardPanel* MakeCardPanel(QWidget* parent, const QString& name) {
    auto* card = new TFluentCardPanel(parent);
    card->setObjectName(name);
    SetWidgetTag(card, StyleTag::CardPanel);
    return card;
}

TFluentCardPanel::TFluentCardPanel(QWidget* parent) : QWidget(parent) {
    // Qt no longer erases the area before painting, so paintEvent must cover every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFluentCardPanel::setBackgroundColor(const QColor& c) {
    // Restyling sets the same colours again and again; returning early avoids a repaint each time.
    // The other setters do the same.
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
    // Clamped before the comparison, so a negative radius on a card that already has 0 causes no
    // repaint.
    r = std::max(0, r);
    if (r == FCornerRadius)
        return;
    FCornerRadius = r;
    update();
}

void TFluentCardPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Fills the whole rectangle first, because the corners outside the rounding would otherwise
    // keep stale pixels.
    p.fillRect(rect(), FBackgroundColor);
    // The radius is the diameter of the rounding ellipse, as the card was first drawn.
    DrawRoundBox(&p, rect().adjusted(1, 1, -1, -1), FCornerRadius, FBorderColor, FCardColor);
}

namespace {
QFont segoe(int points, bool bold = false) {
    QFont f(QStringLiteral("Segoe UI"), points);
    f.setBold(bold);
    return f;
}

// Works on a copy of the widget's palette, so the other colour roles keep their values.
void setColour(QWidget* w, QPalette::ColorRole role, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(role, c);
    w->setPalette(pal);
}

void fillWith(QWidget* w, const QColor& c) {
    setColour(w, QPalette::Window, c);
    // A plain child widget does not paint its Window colour unless this is switched on.
    w->setAutoFillBackground(true);
}

// Tells whether a widget already fills its window: marked by property, central widget of a main
// window, or sole panel in a layout without margins. WrapInClientPanel uses it to avoid a second
// client panel, stylePanel to choose the window background.
bool isClientAligned(const QWidget* window, const QWidget* w) {
    if (w->property("clientAligned").toBool())
        return true;
    if (auto* main = qobject_cast<const QMainWindow*>(window); main && main->centralWidget() == w)
        return true;
    // A panel that is the only item of a margin-free window layout fills the client area.
    const QLayout* layout = window->layout();
    if (!layout || layout->count() != 1 || layout->itemAt(0)->widget() != w || !IsPanelWidget(w))
        return false;
    const QMargins m = layout->contentsMargins();
    return m.isNull();
}

// The background colour shows in the corners around the rounded card, so it is taken from the
// parent panel or window to blend in. Cards lying directly on this one and marked by their "hint"
// property as backgrounds or grid cards are hidden, which keeps one card from being drawn inside
// another.
void styleCard(TFluentCardPanel* card) {
    const QWidget* parent = card->parentWidget();
    const bool parentIsPanelOrWindow = parent && (parent->isWindow() || IsPanelWidget(parent));
    card->setBackgroundColor(parentIsPanelOrWindow ? PanelColour(parent) : StylePalette().WindowBackground);
    card->setCardColor(QColor(0xFF, 0xFD, 0xFA));
    card->setBorderColor(QColor(0xEC, 0xE4, 0xDC));
    card->setCornerRadius(22);
    for (QObject* o : card->children())
        if (auto* inner = qobject_cast<TFluentCardPanel*>(o)) {
            const QString hint = inner->property("hint").toString();
            if (hint == QLatin1String("__fluent_card_background") ||
                hint.startsWith(QLatin1String("__grid_card:")))
                inner->hide();
        }
}

// The tag decides first. An untagged panel gets the window background only when it fills its
// window, otherwise the card colour; an untagged TFluentCardPanel that does not fill its window is
// left alone, since it paints itself from its own colours.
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
                isClientAligned(w->parentWidget(), w))) {
        fillWith(w, p.WindowBackground);
    } else if (!qobject_cast<TFluentCardPanel*>(w)) {
        fillWith(w, p.Card);
    }
}

// Escape closes every window but the main one, unless a combo box has its list open; Down, Enter and Space
// open a drop-down list instead of stepping through it blind; Enter presses the focused button, as Space
// does (Qt itself presses a button on Enter only in a dialog, and there only an "auto default" one).
class TStyleEventBridge : public QObject {
public:
    // One filter serves controls and windows alike, so the type of obj selects the rule. Returning
    // true stops the event; returning false leaves it to Qt. An Escape that no focused control
    // accepts travels up through its parents and is handled when it reaches the window.
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(ev);
        if (auto* combo = qobject_cast<QComboBox*>(obj))
            return openList(combo, key);
        if (auto* button = qobject_cast<QPushButton*>(obj))
            return pressOnEnter(button, key);
        if (auto* date = qobject_cast<QDateEdit*>(obj))
            return stepDate(date, key);
        if (key->key() != Qt::Key_Escape)
            return false;
        auto* window = qobject_cast<QWidget*>(obj);
        // Dialogs map Escape to their own cancel answer.
        if (!window || !window->isWindow() || qobject_cast<QDialog*>(window) || window->inherits("TFormMain"))
            return false;
        // With the list open, Escape has to close the list and not the window around it.
        if (auto* combo = qobject_cast<QComboBox*>(window->focusWidget()))
            if (combo->view() && combo->view()->isVisible())
                return false;
        ev->accept();
        window->close();
        return true;
    }

private:
    static bool pressOnEnter(QPushButton* button, QKeyEvent* key) {
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // Enter on the numeric keypad carries KeypadModifier, so that flag is ignored; Ctrl, Shift
        // or Alt with Enter is left to Qt.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // The key is consumed even when no click follows, so a repeated Enter does not reach Qt's
        // own button handling or a dialog's default button.
        key->accept();
        // Holding the key down presses the button once.
        if (!key->isAutoRepeat() && button->isEnabled() && button->isVisible())
            button->click();
        return true;
    }

    // Qt steps a date field's day within its month (01.02 down stays 01.02) and its month within the year:
    // here the arrows move the date itself by a day, a month or a year, across the ends of a month and
    // of a year, within the field's allowed range. Page Up and Page Down move by ten.
    static bool stepDate(QDateEdit* edit, QKeyEvent* key) {
        int steps = 0;
        switch (key->key()) {
        case Qt::Key_Up:
            steps = 1;
            break;
        case Qt::Key_Down:
            steps = -1;
            break;
        case Qt::Key_PageUp:
            steps = 10;
            break;
        case Qt::Key_PageDown:
            steps = -10;
            break;
        default:
            return false;
        }
        // Combinations such as Ctrl+Up, and fields that are read-only or disabled, keep Qt's own
        // behaviour.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || edit->isReadOnly() ||
            !edit->isEnabled())
            return false;
        // The part holding the cursor chooses the unit. On the day, 31.01 plus one step is 01.02.
        // On the month, 31.01 plus one is the last day of February, since addMonths shortens the
        // day to fit, and Page Up from 15.05.2024 gives 15.03.2025.
        const QDateTimeEdit::Section section = edit->currentSection();
        const QDate now = edit->date();
        QDate next;
        if (section == QDateTimeEdit::DaySection)
            next = now.addDays(steps);
        else if (section == QDateTimeEdit::MonthSection)
            next = now.addMonths(steps);
        else if (section == QDateTimeEdit::YearSection)
            next = now.addYears(steps);
        else
            return false;
        // At the limit of the range next equals now: the date is not set again, but the key is
        // still consumed, so Qt does not step the field in its own way.
        next = std::clamp(next, edit->minimumDate(), edit->maximumDate());
        key->accept();
        if (next != now)
            edit->setDate(next);
        edit->setSelectedSection(section); // as Qt leaves the stepped part selected
        return true;
    }

    static bool openList(QComboBox* combo, QKeyEvent* key) {
        // In an editable combo box Enter and Space belong to the text being typed.
        if (combo->isEditable() || key->modifiers() != Qt::NoModifier || !combo->isEnabled())
            return false;
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            combo->showPopup();
            key->accept();
            return true;
        default:
            return false;
        }
    }
};

// Sharing one object is what lets a later styling pass remove and install the same filter instead
// of adding another.
TStyleEventBridge* eventBridge() {
    static TStyleEventBridge* bridge = new TStyleEventBridge; // lives for the whole run
    return bridge;
}

void styleInput(QWidget* w) {
    w->setFont(segoe(10));
    setColour(w, QPalette::Base, StylePalette().InputBackground);
}

// At most one branch runs, and the order matters: labels, tables and text editors are all QFrame
// descendants, so they are recognised before the general panel test at the end.
void styleOne(QWidget* w) {
    const TStylePalette& p = StylePalette();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        // Read before the font is replaced, because weight is the only sign that separates a
        // heading from a plain label. A label made bold later needs styling again to get the
        // heading size and colour.
        const bool bold = label->font().bold();
        label->setFont(segoe(bold ? 10 : 9, bold));
        label->setAutoFillBackground(false);
        setColour(label, QPalette::WindowText, bold ? p.Text : p.MutedText);
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        button->setFont(segoe(9, true));
        button->setCursor(Qt::PointingHandCursor);
        // Removing before installing leaves the filter on the button once however often the window
        // is styled, and puts it ahead of filters installed earlier.
        button->removeEventFilter(eventBridge());
        button->installEventFilter(eventBridge());
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        box->setFont(segoe(10, true));
        box->setFlat(true);
    } else if (auto* grid = qobject_cast<QTableView*>(w)) {
        StyleGrid(grid);
    } else if (qobject_cast<QLineEdit*>(w)) {
        styleInput(w);
    } else if (auto* memo = qobject_cast<QAbstractScrollArea*>(w);
               memo && (qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))) {
        styleInput(w);
        memo->setFrameShape(QFrame::StyledPanel);
    } else if (qobject_cast<QComboBox*>(w)) {
        styleInput(w);
        w->setCursor(Qt::PointingHandCursor);
        w->removeEventFilter(eventBridge());
        w->installEventFilter(eventBridge());
    } else if (auto* date = qobject_cast<QDateEdit*>(w)) {
        styleInput(w);
        // The picker drops a calendar like a combo box drops its list, and reads as the program's dates.
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        w->setCursor(Qt::PointingHandCursor);
        w->removeEventFilter(eventBridge());
        w->installEventFilter(eventBridge());
    } else if (qobject_cast<QTabWidget*>(w) || qobject_cast<QTabBar*>(w)) {
        w->setFont(segoe(10));
    } else if (qobject_cast<QCheckBox*>(w)) {
        w->setFont(segoe(10));
        setColour(w, QPalette::WindowText, p.Text);
    } else if (IsPanelWidget(w)) {
        stylePanel(w);
    }
}

// Created on first use, so an attacher can be registered at any point of start-up without
// depending on the order in which static objects are built.
PlacementAttacher& placementAttacher() {
    static PlacementAttacher attacher;
    return attacher;
}

// The current theme in memory; it reaches the settings file only through SaveThemeSetting.
int& themeIndex() {
    static int index = 0;
    return index;
}

const QString kUiSection = QStringLiteral("UI");
const QString kThemeKey = QStringLiteral("Theme");
} // namespace

// Styles the control first, then goes down into its children. The tag SelfStyled stops the styling
// of that one control, not of what lies inside it.
void StyleControl(QWidget* control) {
    if (!control)
        return;
    if (WidgetTag(control) != StyleTag::SelfStyled) {
        styleOne(control);
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        // A button that draws itself still takes Enter like every other one.
        button->removeEventFilter(eventBridge());
        button->installEventFilter(eventBridge());
    }
    // Item views, combo boxes and spin boxes draw their inner parts themselves.
    if (qobject_cast<QAbstractItemView*>(control) || qobject_cast<QComboBox*>(control) ||
        qobject_cast<QAbstractSpinBox*>(control))
        return;
    // Child widgets that are windows themselves, such as dialogs owned by this one, are left out.
    for (QObject* child : control->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
            StyleControl(w);
}

// Leaves the window alone if it has no controls or one of them already fills it. Otherwise the
// order is: record tab order and focus, fix the size, move layout and controls, fill the window
// with the panel, then restore what was recorded.
void WrapInClientPanel(QWidget* window) {
    if (!window || window->inherits("TFormMain"))
        return;
    QList<QWidget*> controls;
    for (QObject* o : window->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow())
            continue;
        // This makes a repeated call harmless: the panel created last time carries the ClientPanel
        // tag, so nothing is wrapped twice.
        if (WidgetTag(w) == StyleTag::ClientPanel || isClientAligned(window, w))
            return;
        controls << w;
    }
    if (controls.isEmpty())
        return;

    // Moving widgets to a new parent rebuilds their tab order and drops the window's focus: keep both.
    QList<QPointer<QWidget>> chain;
    // The focus chain is a ring, so the walk ends when it returns to the window. Guarded pointers
    // are kept because a widget may be destroyed before the chain is replayed.
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        chain << w;
    const QPointer<QWidget> focus = window->focusWidget();

    // A window sized by its children alone would shrink to the empty panel's size once the panel fills it.
    if (!window->layout() && !window->testAttribute(Qt::WA_Resized))
        window->adjustSize();

    auto* panel = new QWidget(window);
    panel->setObjectName(QStringLiteral("pnlClient"));
    SetWidgetTag(panel, StyleTag::ClientPanel);
    // This also frees the window for the new layout below; Qt does not install a second layout on
    // a widget that already has one.
    if (QLayout* old = window->layout())
        panel->setLayout(old); // takes the layout with the widgets it manages
    for (QWidget* w : controls) {
        // Widgets managed by the old layout have already moved to the panel with it; only those
        // placed by hand remain.
        if (w->parentWidget() != window)
            continue;
        // setParent hides a widget and moves it to the origin, so both states are saved first.
        // isHidden is asked, not isVisible, because before the window is shown none of its
        // children count as visible.
        const bool shown = !w->isHidden();
        const QRect g = w->geometry();
        w->setParent(panel);
        w->setGeometry(g);
        w->setVisible(shown);
    }
    auto* fill = new QVBoxLayout(window);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSpacing(0);
    fill->addWidget(panel);
    panel->lower();
    // A child created after its window was shown starts hidden, and the moved controls would
    // disappear with it.
    if (!window->isHidden())
        panel->show();

    // Replays the order pair by pair: for A, B, C it sets A before B, then B before C. Pairs with
    // a destroyed widget or one in another window are skipped, since setTabOrder needs both in the
    // same window.
    for (int i = 1; i < chain.size(); ++i)
        if (chain[i - 1] && chain[i] && chain[i - 1]->window() == window && chain[i]->window() == window)
            QWidget::setTabOrder(chain[i - 1], chain[i]);
    if (focus)
        focus->setFocus();
}

void SyncFluentProxies(QWidget* window) {
    if (!window)
        return;
    // The search goes through all levels, so grids on nested panels and tab pages are included.
    for (QTableView* grid : window->findChildren<QTableView*>())
        ApplyGridCard(grid);
}

bool HasDialogBorder(const QWidget* window) {
    if (!window)
        return false;
    return window->windowType() == Qt::Dialog ||
           window->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
}

// Replaces the attacher registered before. Windows already styled get their hook only when they
// are styled again; an empty function turns attaching off.
void SetPlacementAttacher(PlacementAttacher attacher) {
    placementAttacher() = std::move(attacher);
}

// Can be repeated on the same window: wrapping stops at an existing client panel, the hook is
// looked up by name among the direct children, and the key filter is removed before it is
// installed. Wrapping must come before StyleControl so that the new panel is styled along with the
// rest.
void ApplyFormStyle(QWidget* window) {
    if (!window)
        return;
    EnsureFluentStyle();
    WrapInClientPanel(window);
    window->setFont(segoe(10));
    fillWith(window, StylePalette().WindowBackground);
    // Every placed or centred window stays inside the work area of its screen.
    if (window->isWindow())
        KeepWindowOnScreen(window);
    // placement hook attached here (through the registered attacher)
    if (placementAttacher() && !HasDialogBorder(window) &&
        !window->findChild<QObject*>(QStringLiteral("WindowPlacementHook"), Qt::FindDirectChildrenOnly))
        placementAttacher()(window);
    if (!window->inherits("TFormMain")) {
        window->removeEventFilter(eventBridge());
        window->installEventFilter(eventBridge());
    }
    StyleControl(window);
    // Runs after StyleControl because styling a card can hide grid cards lying on it; the grids
    // are then matched with their cards in the final state.
    SyncFluentProxies(window);
}

// Hidden windows are passed over and keep their look until they are styled again. Popups and tool
// tips are top-level widgets too, so the window type is checked to leave them out.
void ReapplyStyleToAllForms() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (!w->isVisible() || (type != Qt::Window && type != Qt::Dialog) || w->inherits("TFormSplash"))
            continue;
        ApplyFormStyle(w);
    }
}

int ThemeIndex() {
    return themeIndex();
}

// Changes only the value in memory. To take full effect it is followed by SaveThemeSetting and
// ReapplyStyleToAllForms, as the settings window does.
void SetThemeIndex(int index) {
    themeIndex() = index;
}

// Writes whatever index is in memory, so SetThemeIndex has to come first.
void SaveThemeSetting() {
    IniFile ini(HostPath(GetUiSettingsPath()));
    ini.writeInteger(kUiSection, kThemeKey, ThemeIndex());
    ini.save();
}

void ResetThemeSetting() {
    // Reset before the file check, so the running program returns to theme 0 even when there is no
    // settings file. Open windows are not restyled here.
    themeIndex() = 0;
    const QString path = HostPath(GetUiSettingsPath());
    if (!QFileInfo::exists(path))
        return;
    IniFile ini(path);
    ini.writeInteger(kUiSection, kThemeKey, 0);
    ini.save();
}
