#pragma once
#include <QColor>
#include <QList>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <optional>

class QLabel;

// Borderless, always-on-top start-up window: a colour-keyed picture from Themes/splash.png when one of a
// sensible size exists, otherwise the text "ЗАГРУЗКА" on the warm background.
class TFormSplash : public QWidget {
    Q_OBJECT
public:
    // imagePath empty: the program folder's Themes/splash.png.
    explicit TFormSplash(const QString& imagePath = QString());

    QLabel* FImage = nullptr;
    QLabel* FStatus = nullptr;
    QColor FTransparentKey;
    bool usesImage() const { return m_usesImage; }

private:
    bool m_usesImage = false;
};

namespace Splash {
constexpr qint64 kMaxImageBytes = 614400;
// A quarter of the image, halves to the even neighbour, never below 1.
QSize clientSizeForImage(const QSize& image);
// Saved main-window rectangle from ui_settings.ini, when one is stored.
std::optional<QRect> savedMainWindowRect(const QString& uiSettingsPath);
// Work area of the monitor holding most of the saved rectangle, else the default area.
QRect chooseArea(const std::optional<QRect>& saved, const QList<QRect>& workAreas, const QRect& defaultArea);
// Centred in the area, but never left of or above it.
QPoint centredIn(const QRect& area, const QSize& size);
QString defaultImagePath();
} // namespace Splash

void ShowSplash();
void HideSplash();
TFormSplash* CurrentSplash();
