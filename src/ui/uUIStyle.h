#pragma once
#include <QColor>
#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;
class QTableView;

// One theme for every window: warm light colours, rounded card panels, styled buttons and inputs.

struct TStylePalette {
    QColor WindowBackground;
    QColor Card;
    QColor Text;
    QColor MutedText;
    QColor HeaderBackground;
    QColor HeaderText;
    QColor Line;
    QColor Accent;
    QColor InputBackground;
};
const TStylePalette& StylePalette();
// The grid variant differs only in its card and header colours.
const TStylePalette& GridPalette();

// Tags with a meaning for the kit (kept in the dynamic property "tag").
namespace StyleTag {
constexpr int SelfStyled = 9001;    // skipped by StyleControl, its children still visited
constexpr int WindowPanel = 100;    // panel painted in the window background
constexpr int CardPanel = 101;      // card panel
constexpr int LinePanel = 102;      // panel painted in the line colour
constexpr int ClientPanel = 103;    // the window's client panel
constexpr int SuccessButton = 9101; // button shown as success
constexpr int WarningButton = 9102; // button shown as warning
} // namespace StyleTag

void SetWidgetTag(QWidget* w, int tag);
int WidgetTag(const QWidget* w);

// What a button does when pressed in a modal window (the dialog's answer).
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7, mrClose = 8 };
void SetModalResult(QAbstractButton* b, TModalResult mr);
TModalResult ModalResultOf(const QAbstractButton* b);

enum class TFluentButtonKind { fbPrimary, fbSecondary, fbSubtle, fbDanger, fbSuccess, fbWarning };
TFluentButtonKind ClassifyButton(const QAbstractButton* button);

// Each of red, green, blue = ((255 - a) * c1 + a * c2) / 255.
QColor AlphaBlend255(const QColor& c1, const QColor& c2, int a);

// A rounded card drawn over its background; double-buffered by Qt itself.
class TFluentCardPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor BackgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor BorderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor CardColor READ cardColor WRITE setCardColor)
    Q_PROPERTY(int CornerRadius READ cornerRadius WRITE setCornerRadius)
public:
    explicit TFluentCardPanel(QWidget* parent = nullptr);

    QColor backgroundColor() const { return FBackgroundColor; }
    QColor borderColor() const { return FBorderColor; }
    QColor cardColor() const { return FCardColor; }
    int cornerRadius() const { return FCornerRadius; }
    void setBackgroundColor(const QColor& c);
    void setBorderColor(const QColor& c);
    void setCardColor(const QColor& c);
    void setCornerRadius(int r); // never below 0

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor FBackgroundColor{0xF2, 0xF5, 0xFA};
    QColor FBorderColor{0xE2, 0xE8, 0xF0};
    QColor FCardColor{0xFF, 0xFF, 0xFF};
    int FCornerRadius = 24;
};

// One call per window after its controls are built: the client panel, fonts, colours, card panels, the
// placement hook, Escape closing, the kit's style for every control. Running it again changes nothing more.
void ApplyFormStyle(QWidget* window);
// Styles one control and, recursively, its children.
void StyleControl(QWidget* control);
// Moves every control of a window built without one onto a client panel (tag 103) filling the window.
void WrapInClientPanel(QWidget* window);
// Brings the grid cards of a window in line with their grids after the window laid itself out again.
void SyncFluentProxies(QWidget* window);
// Styles every open window again at once (after the theme changed).
void ReapplyStyleToAllForms();

// Windows with the dialog border style: fixed-size dialogs that never remember where they were.
bool HasDialogBorder(const QWidget* window);
// The window placement memory attaches its hook to a window through the function registered here (for
// example SetPlacementAttacher(&AttachPlacementHook) at start-up). ApplyFormStyle calls it for every window
// without the dialog border style that has no child named "WindowPlacementHook" yet; empty: no hooks.
using PlacementAttacher = std::function<void(QWidget* window)>;
void SetPlacementAttacher(PlacementAttacher attacher);

// A card panel with its name and the card tag, for the windows that lay their controls on cards.
TFluentCardPanel* MakeCardPanel(QWidget* parent, const QString& name);

// Grids (QTableView as data grid, QTableWidget as string grid).
// The rounded card behind a grid, 12 pixels larger on every side; none when the grid sits on a card.
void ApplyGridCard(QTableView* grid);
// Column widths by weight over the visible columns in their on-screen order, filling the viewport (see
// FitColumnWidths); a column is never narrower than its title. Windows fit again when the viewport resizes.
void FitGridColumns(QTableView* grid, const std::vector<int>& weights = {},
                    const std::vector<int>& minimums = {});
// The same over all columns; then every row 34 pixels and the header 40.
void FitStringGridColumns(QTableView* grid, const std::vector<int>& weights = {},
                          const std::vector<int>& minimums = {});

// Theme setting: key Theme of section [UI] in ui_settings.ini. The only theme is 0, "Ivory Day".
int ThemeIndex();
void SetThemeIndex(int index);
// Writes the theme index, creating the file when it is missing.
void SaveThemeSetting();
// Back to theme 0; writes it only into an existing file.
void ResetThemeSetting();
