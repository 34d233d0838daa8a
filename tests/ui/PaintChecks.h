#pragma once
// Reading what a widget really painted: render it into an image and look at its pixels.
#include "TestSupport.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

inline QImage Shot(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QColor At(const QImage& img, int x, int y) {
    return img.pixelColor(x, y);
}

// How many pixels inside the area have exactly this colour.
inline int CountColour(const QImage& img, const QColor& c, QRect area = QRect()) {
    if (area.isNull())
        area = img.rect();
    area &= img.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += img.pixelColor(x, y) == c;
    return n;
}

// The leftmost and rightmost columns of the area holding a pixel that differs from the background;
// {-1, -1} when there is none.
inline std::pair<int, int> InkSpan(const QImage& img, const QRect& area, const QColor& background) {
    int first = -1, last = -1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (img.pixelColor(x, y) != background) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}
