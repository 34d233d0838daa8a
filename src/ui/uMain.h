#pragma once
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <vector>

class QLabel;
class QPainter;

// Each of red, green and blue = c1 + p * (c2 - c1) / 100, the division truncating toward zero.
QColor BlendColor(const QColor& c1, const QColor& c2, int p);

// Where a picture goes at the right edge of a surface: at most maxWidth wide (when positive and there is
// room for it), inside the margins, scaled down only, vertically centred. An empty rectangle when there is
// no picture or no room.
QRect FitPictureAtRight(const QSize& surface, int shadow, const QSize& picture, int maxWidth, int top,
                        int bottom, int right);

// The theme pictures: "Themes/Ivory Day" beside the program, unless another folder was set (tests, or a
// theme kept elsewhere); an empty text goes back to the folder beside the program.
QString ThemeFolder();
void SetThemeFolder(const QString& folder);

// The program's icon for its title bars and the task bar: "Icons/app.png" of the theme folder, drawn by
// the theme's generator (tools/theme-art); without that file, the letter К on the house caramel.
QIcon ApplicationIcon();

enum TSurfaceState { ssNormal, ssHot, ssPressed };

// A rounded, shadowed surface (cards and tiles of the dashboard). Interactive surfaces follow the mouse
// (hot, pressed) and report a click; they also take the keyboard focus by Tab and click on Enter or Space.
class TFluentPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor FillColor READ fillColor WRITE setFillColor)
    Q_PROPERTY(QColor BorderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor HoverColor READ hoverColor WRITE setHoverColor)
    Q_PROPERTY(QColor PressedColor READ pressedColor WRITE setPressedColor)
    Q_PROPERTY(QColor ShadowColor READ shadowColor WRITE setShadowColor)
    Q_PROPERTY(QColor AccentColor READ accentColor WRITE setAccentColor)
    Q_PROPERTY(int CornerRadius READ cornerRadius WRITE setCornerRadius)
    Q_PROPERTY(int ShadowSize READ shadowSize WRITE setShadowSize)
    Q_PROPERTY(bool Interactive READ interactive WRITE setInteractive)
    Q_PROPERTY(bool Selected READ selected WRITE setSelected)
public:
    explicit TFluentPanel(QWidget* parent = nullptr);

    QColor fillColor() const { return FFillColor; }
    QColor borderColor() const { return FBorderColor; }
    QColor hoverColor() const { return FHoverColor; }
    QColor pressedColor() const { return FPressedColor; }
    QColor shadowColor() const { return FShadowColor; }
    QColor accentColor() const { return FAccentColor; }
    int cornerRadius() const { return FCornerRadius; }
    int shadowSize() const { return FShadowSize; }
    bool interactive() const { return FInteractive; }
    bool selected() const { return FSelected; }
    TSurfaceState state() const { return FState; }

    void setFillColor(const QColor& c);
    void setBorderColor(const QColor& c);
    void setHoverColor(const QColor& c);
    void setPressedColor(const QColor& c);
    void setShadowColor(const QColor& c);
    void setAccentColor(const QColor& c);
    void setCornerRadius(int r);
    void setShadowSize(int s);
    void setInteractive(bool on);
    void setSelected(bool on);

    // The colour the body shows now (fill, hover or pressed by the state).
    QColor currentColor() const;
    // What lies behind the surface: its parent surface's current colour, a parent panel's colour, or the
    // parent's background.
    QColor backgroundColor() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void setState(TSurfaceState s);

    QColor FFillColor{0xFF, 0xFF, 0xFF};
    QColor FBorderColor{0xE0, 0xE6, 0xEF};
    QColor FHoverColor{0xF8, 0xFA, 0xFD};
    QColor FPressedColor{0xF1, 0xF5, 0xFA};
    QColor FShadowColor{0xE6, 0xEB, 0xF3};
    QColor FAccentColor{0x0F, 0x62, 0xFE};
    int FCornerRadius = 18;
    int FShadowSize = 4;
    bool FInteractive = false;
    bool FSelected = false;
    TSurfaceState FState = ssNormal;
    bool FKeyboardFocus = false;
};

// A picture control: the image stretched over the control. Without an image it draws its monogram (a
// letter on a tinted rounded square) when it has one, else nothing. Dimmed pictures are drawn faded.
class TPictureBox : public QWidget {
    Q_OBJECT
public:
    explicit TPictureBox(QWidget* parent = nullptr);
    void setPicture(const QImage& image);
    const QImage& picture() const { return FPicture; }
    void setMonogram(const QString& letter, const QColor& tint, const QColor& ink);
    bool hasMonogram() const { return !FLetter.isEmpty(); }
    void setDimmed(bool on);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage FPicture;
    QString FLetter;
    QColor FTint, FInk;
    bool FDimmed = false;
};

// A control drawn by its owner.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const QRect&)>;
    explicit TPaintBox(QWidget* parent = nullptr, Painter painter = {});

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Painter FPainter;
};

// The sparklines of the stat cards and the hero art, drawn when their pictures are missing.
void DrawSparkline(QPainter& p, const QRect& box, const std::vector<int>& values, const QColor& light,
                   const QColor& dark);
void DrawHeroArt(QPainter& p, const QRect& box);

// The main window: the dashboard with the sidebar, the hero, the two stat cards and the tiles that open
// the section windows the signed-in user may open.
class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // One reference per section window, empty while that window is not open.
    QPointer<QWidget> FProducts, FIngredients, FEmployees, FCustomers, FSell, FPurchase, FProduction,
        FHistory, FReports, FTheme, FAppSettings, FAbout;

    QWidget* PanelButtons = nullptr;
    TFluentPanel* FSidebar = nullptr;
    TFluentPanel* FHero = nullptr;
    TFluentPanel* FStatBalance = nullptr;
    TFluentPanel* FStatDebt = nullptr;
    QWidget* FSidebarAccent = nullptr;
    QLabel* FQuickTitle = nullptr;
    QLabel* FSystemTitle = nullptr;
    QLabel* FHeroTitle = nullptr;
    QLabel* FHeroSubTitle = nullptr;
    QLabel* FBalanceValue = nullptr;
    QLabel* FDebtValue = nullptr;
    QLabel* FStatBalanceSub = nullptr;
    QLabel* FStatDebtSub = nullptr;
    TPictureBox* FHeroArtImage = nullptr;
    TPictureBox* FStatBalanceIcon = nullptr;
    TPictureBox* FStatDebtIcon = nullptr;
    TPictureBox* FStatBalanceCardImage = nullptr;
    TPictureBox* FStatDebtCardImage = nullptr;
    TPaintBox* FHeroArt = nullptr;
    TPaintBox* FStatBalanceSpark = nullptr;
    TPaintBox* FStatDebtSpark = nullptr;
    std::array<TFluentPanel*, 7> FActionTiles{};
    std::array<QLabel*, 7> FActionTitles{};
    std::array<QLabel*, 7> FActionSubs{};
    std::array<TPictureBox*, 7> FActionIcons{};
    std::array<TPictureBox*, 7> FActionBadges{}; // only tile 0 has one
    std::array<QLabel*, 7> FActionArrows{};      // tile 0 has none
    std::array<TFluentPanel*, 5> FServiceTiles{};
    std::array<QLabel*, 5> FServiceTitles{};
    std::array<QLabel*, 5> FServiceSubs{};
    std::array<TPictureBox*, 5> FServiceIcons{};

    void btnProductsClick();
    void btnIngredientsClick();
    void btnEmployeesClick();
    void btnCustomersClick();
    void btnSellClick();
    void btnPurchaseClick();
    void btnProductionClick();
    void btnHistoryClick();
    void btnReportsClick();
    void btnThemeClick();
    void btnSettingsClick();
    void btnAboutClick();

    void RefreshDashboard();
    void ApplyThemeImages();
    void LayoutDashboard();

    // Creates the section window on first use (freed and forgotten when closed), restores and shows it,
    // then brings it to the front. An empty factory opens nothing (the section has no window yet).
    void ShowChildWindow(const std::function<QWidget*()>& create, QPointer<QWidget>& reference);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormCreate();
    void BuildSurfaces();
    TFluentPanel* CreateSurface(QWidget* parent, const QColor& fill, bool interactive);
    QLabel* CreateLabel(QWidget* parent, const QString& text, const QString& family, int size, bool bold,
                        const QColor& colour);
    void GateSurface(TFluentPanel* surface, const QString& code, const QString& title,
                     void (TFormMain::*handler)());
    // True when the signed-in user holds the code; otherwise the refusal is shown.
    bool Permitted(const QString& code);
    void LoadPicture(TPictureBox* box, const QString& file);
    std::vector<QPointer<QWidget>*> SectionReferences();

    struct TLoadedPicture {
        QImage image;
        qint64 size = -1;
        qint64 modified = 0;
    };
    std::map<QString, TLoadedPicture> FPictureCache;
};

// The sale window of the sale tile (none without the data module).
QWidget* CreateSaleWindow();
