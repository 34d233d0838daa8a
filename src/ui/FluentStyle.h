#pragma once
#include <QProxyStyle>

// The kit's look drawn through Qt's own style machinery: push buttons by kind (fill, border, text, hover,
// pressed, disabled, focus ring), combo boxes and calendar date editors with the drawn triangle, rounded
// input frames for edits and memos, and the grid headers. Everything else keeps the Fusion drawing in the
// kit's palette. Installed once as the application's style by EnsureFluentStyle.
class TFluentStyle : public QProxyStyle {
    Q_OBJECT
public:
    TFluentStyle();

    using QProxyStyle::polish;
    QPalette standardPalette() const override;
    void polish(QPalette& palette) override;
    void polish(QWidget* widget) override;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
};

// Makes TFluentStyle the application's style unless it already is.
void EnsureFluentStyle();

// The colour a control sits on: its parent's (a card panel's card colour, a panel's or window's
// background), or the window background when the parent is neither a panel nor a window.
QColor ParentFillColour(const QWidget* widget);
// Plain container widgets play the part of the original panels.
bool IsPanelWidget(const QWidget* widget);
// The colour a panel or window shows.
QColor PanelColour(const QWidget* widget);

// A rounded rectangle whose 1-pixel outline lies on the outermost pixels of rect; diameter is the size of
// the rounding ellipse (clamped to the smaller side). No brush when fill is invalid.
class QPainter;
void DrawRoundBox(QPainter* painter, const QRect& rect, int diameter, const QColor& border,
                  const QColor& fill);
