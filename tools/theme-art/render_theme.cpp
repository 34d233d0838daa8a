// Draws the "Ivory Day" theme pictures of the dashboard and writes them as PNG files:
//   render_theme <output folder>      (the folder gets Hero/, Cards/ and Icons/, the program's own icon
//                                      Icons/app.png among them)
// Every picture is drawn here from plain shapes in one flat style: soft rounded backdrops, warm colours,
// no outlines, one highlight colour per picture. Designs use a 100-unit grid scaled to the file size.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>
#include <cstdio>
#include <functional>

namespace {

// Splits a number written as 0xRRGGBB into its three bytes and leaves the colour opaque. 0xE77E23
// gives red 231, green 126 and blue 35.
QColor c(unsigned v) {
    return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// The house palette.
const QColor Cream = c(0xFFF6EC), Peach = c(0xFFE3CC), Caramel = c(0xE77E23), Orange = c(0xF8AC56),
             Choc = c(0x6B3F2A), DarkChoc = c(0x4A2C20), Pink = c(0xF7B8C4), Rose = c(0xE7849A),
             Cherry = c(0xD9455F), Mint = c(0xA8DDBF), Green = c(0x2E9E55), LightGreen = c(0x57B874),
             Butter = c(0xFFD98A), Gold = c(0xF5C451), DeepGold = c(0xE0A824), Sky = c(0xBFD9F2),
             Blue = c(0x4E86C6), Lilac = c(0xB9A5EA), Violet = c(0x8B6FD0), Teal = c(0x2B9A8F),
             Slate = c(0x5B6B7F), White = c(0xFFFFFF), Skin = c(0xF2C7A5);

// Filling a path ignores the painter's pen, which is how the shapes stay free of outlines. The
// filled helpers below all end here.
void fill(QPainter& p, const QPainterPath& path, const QColor& colour) {
    p.fillPath(path, colour);
}

// Qt limits the radius to half the side, so a radius of half the height makes a pill: a bar 5 high
// with 2.5 gets fully round ends. Radius 0 gives a plain rectangle.
void rrect(QPainter& p, QRectF r, qreal radius, const QColor& colour) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    fill(p, path, colour);
}

// Takes the centre and the half axes, unlike rrect, which takes the top left corner and the full
// size.
void ellipse(QPainter& p, QPointF centre, qreal rx, qreal ry, const QColor& colour) {
    QPainterPath path;
    path.addEllipse(centre, rx, ry);
    fill(p, path, colour);
}

// Round caps reach past both ends by half the width: a line of width 6 is 3 units longer at each
// end than its points say.
void stroke(QPainter& p, const QPainterPath& path, const QColor& colour, qreal width) {
    p.strokePath(path, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void line(QPainter& p, QPointF a, QPointF b, const QColor& colour, qreal width) {
    QPainterPath path(a);
    path.lineTo(b);
    stroke(p, path, colour, width);
}

// The points are joined in the given order and the last is joined to the first, so list them
// around the shape, not crosswise.
void polygon(QPainter& p, std::initializer_list<QPointF> points, const QColor& colour) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    fill(p, path, colour);
}

// Every icon sits on the same rounded backdrop in its own light tint.
void backdrop(QPainter& p, const QColor& tint) {
    // 6 + 88 = 94, which leaves 6 units free on each side. Every shape covers what was drawn
    // before it, so an icon must call this first.
    rrect(p, QRectF(6, 6, 88, 88), 24, tint);
}

// --- icons -------------------------------------------------------------------------------------------------

void iconBalance(QPainter& p) {
    backdrop(p, c(0xDDF3E3));
    rrect(p, QRectF(18, 30, 58, 12), 6, LightGreen);
    // The body starts 6 units below the back part, so a light strip of that part stays visible
    // above it. The clasp below ends at 58 + 28 = 86, 4 units beyond the body's edge at 82.
    rrect(p, QRectF(18, 36, 64, 42), 10, Green);
    rrect(p, QRectF(58, 48, 28, 18), 7, Butter);
    ellipse(p, QPointF(67, 57), 3.5, 3.5, Choc);
    ellipse(p, QPointF(34, 24), 9, 9, Gold);
    ellipse(p, QPointF(34, 24), 5, 5, DeepGold);
}

void iconDebt(QPainter& p) {
    backdrop(p, c(0xFFE9D6));
    QPainterPath paper;
    paper.moveTo(26, 16);
    paper.lineTo(70, 16);
    paper.lineTo(70, 80);
    // Cuts the torn lower edge from right to left. Each pass covers 11 units, going up to 74 in
    // the middle and back down to 80; four passes make 44, so the last point is (26, 80), right
    // below the start. Closing the path then draws the straight left edge. Another count or step
    // would slant that edge.
    for (int i = 0; i < 4; ++i) {
        paper.lineTo(70 - 5.5 - 11 * i, 74);
        paper.lineTo(70 - 11 - 11 * i, 80);
    }
    paper.closeSubpath();
    fill(p, paper, White);
    for (int i = 0; i < 4; ++i)
        rrect(p, QRectF(34, 26 + 11 * i, i % 2 ? 20 : 28, 5), 2.5, i == 0 ? Caramel : Orange);
    // The badge begins at 70 - 16 = 54 both across and down. The third text bar ends above it at
    // 53 and the short fourth one ends at 54 across, so no text is covered.
    ellipse(p, QPointF(70, 70), 16, 16, c(0xF17C20));
    rrect(p, QRectF(61, 67.5, 18, 5), 2.5, White);
}

void iconHistory(QPainter& p) {
    backdrop(p, c(0xE3EEF9));
    ellipse(p, QPointF(50, 51), 31, 31, Blue);
    // A white disc of 24 on a blue one of 31 leaves a ring 7 units wide, without stroking a
    // circle.
    ellipse(p, QPointF(50, 51), 24, 24, White);
    line(p, QPointF(50, 51), QPointF(50, 36), DarkChoc, 6);
    line(p, QPointF(50, 51), QPointF(61, 58), Caramel, 6);
    // Drawn after both hands so that it covers the place where they meet.
    ellipse(p, QPointF(50, 51), 4, 4, DarkChoc);
}

void iconReports(QPainter& p) {
    backdrop(p, c(0xECE6F7));
    // Top plus height is 78 in all three bars (50 + 28, 34 + 44, 22 + 56), exactly where the base
    // line starts. Change both numbers together when a bar is resized.
    rrect(p, QRectF(22, 50, 14, 28), 5, Lilac);
    rrect(p, QRectF(43, 34, 14, 44), 5, Violet);
    rrect(p, QRectF(64, 22, 14, 56), 5, Caramel);
    rrect(p, QRectF(17, 78, 66, 5), 2.5, DarkChoc);
}

void iconTheme(QPainter& p) {
    backdrop(p, c(0xFCE4EA));
    QPainterPath palette;
    palette.addEllipse(QPointF(50, 50), 32, 28);
    QPainterPath hole;
    hole.addEllipse(QPointF(62, 63), 7, 6);
    // The hole is cut out of the shape, not painted over it, so the backdrop shows through
    // whatever its tint is.
    fill(p, palette.subtracted(hole), White);
    ellipse(p, QPointF(36, 42), 6, 6, Cherry);
    ellipse(p, QPointF(52, 34), 6, 6, Caramel);
    ellipse(p, QPointF(67, 42), 6, 6, Green);
    ellipse(p, QPointF(36, 59), 6, 6, Blue);
}

void iconSettings(QPainter& p) {
    backdrop(p, c(0xE6ECF2));
    QPainterPath gear;
    const int teeth = 8;
    // Walks round the circle in 16 steps of 22.5 degrees, with even steps at radius 32 for the
    // teeth and odd ones at 24 for the gaps. Step 0 runs from -11.25 to +11.25 degrees. Each step
    // starts at the angle where the one before ended, so the join between them is the straight
    // flank of a tooth.
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a0 = (i - 0.5) * M_PI / teeth, a1 = (i + 0.5) * M_PI / teeth;
        const qreal r = i % 2 ? 24 : 32;
        const QPointF p0(50 + r * qCos(a0), 50 + r * qSin(a0)), p1(50 + r * qCos(a1), 50 + r * qSin(a1));
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(QPointF(50, 50), 10, 10);
    fill(p, gear.subtracted(hole), Slate);
    ellipse(p, QPointF(50, 50), 5, 5, Orange);
}

void iconAbout(QPainter& p) {
    backdrop(p, c(0xFFF1DA));
    ellipse(p, QPointF(50, 50), 31, 31, Caramel);
    ellipse(p, QPointF(50, 34), 5, 5, White);
    rrect(p, QRectF(45, 44, 10, 26), 5, White);
}

void iconSale(QPainter& p) {
    backdrop(p, Peach);
    QPainterPath handle;
    handle.moveTo(38, 38);
    // The two middle points only pull the curve and do not lie on it: the handle peaks at (38 + 3
    // * 16 + 3 * 16 + 38) / 8 = 21.5, not at 16. It is drawn before the bag, which hides its ends.
    handle.cubicTo(38, 16, 62, 16, 62, 38);
    stroke(p, handle, Choc, 6);
    polygon(p, {{24, 34}, {76, 34}, {72, 82}, {28, 82}}, Caramel);
    rrect(p, QRectF(24, 34, 52, 8), 3, Orange);
    // A heart on the bag: the shop's own goods.
    QPainterPath heart;
    // Two mirrored curves, from the tip at (50, 70) up to the notch at (50, 53) and back to the
    // tip, so the outline closes by itself.
    heart.moveTo(50, 70);
    heart.cubicTo(34, 60, 38, 46, 50, 53);
    heart.cubicTo(62, 46, 66, 60, 50, 70);
    fill(p, heart, White);
}

void iconReturn(QPainter& p) {
    backdrop(p, c(0xD5F0EE));
    QPainterPath arc;
    // Qt counts angles counter-clockwise from three o'clock, so 150 is at the upper left and a
    // sweep of -280 runs clockwise over the top. The move to the start is needed because arcTo
    // first draws a line from the current point, which would be the origin in a new path.
    arc.arcMoveTo(QRectF(24, 24, 52, 52), 150);
    arc.arcTo(QRectF(24, 24, 52, 52), 150, -280);
    stroke(p, arc, Teal, 9);
    // Arrow head at the start of the arc, pointing back.
    polygon(p, {{14, 42}, {36, 40}, {24, 60}}, Teal);
}

void iconProduction(QPainter& p) {
    backdrop(p, c(0xFFF0C7));
    // Drawn from back to front: whisk, cream, bowl, rim. The cream covers the foot of the handle,
    // the bowl hides the lower half of the cream, and the rim covers the seam between them.
    line(p, QPointF(58, 46), QPointF(74, 16), Choc, 5);
    QPainterPath whisk;
    whisk.addEllipse(QRectF(62, 10, 14, 22));
    stroke(p, whisk, Slate, 3);
    ellipse(p, QPointF(48, 46), 22, 9, Cream);
    QPainterPath bowl;
    bowl.moveTo(18, 48);
    bowl.lineTo(82, 48);
    bowl.cubicTo(82, 72, 66, 82, 50, 82);
    bowl.cubicTo(34, 82, 18, 72, 18, 48);
    fill(p, bowl, Caramel);
    rrect(p, QRectF(14, 44, 72, 8), 4, Orange);
}

void iconPurchase(QPainter& p) {
    backdrop(p, c(0xE3EEF9));
    // The three faces share the corner (50, 48) and get darker from the top to the left to the
    // right side, which alone gives the box its depth.
    polygon(p, {{20, 36}, {50, 24}, {80, 36}, {50, 48}}, c(0xE0A86E));
    polygon(p, {{20, 36}, {50, 48}, {50, 84}, {20, 72}}, c(0xC98B52));
    polygon(p, {{50, 48}, {80, 36}, {80, 72}, {50, 84}}, c(0xB5773F));
    // The tape drops 12 units over 30 across, the same slope as the top face's front left edge, so
    // it seems to lie flat on the box.
    polygon(p, {{33, 31}, {63, 43}, {63, 52}, {33, 40}}, Butter);
}

void iconIngredients(QPainter& p) {
    backdrop(p, c(0xFFF1DA));
    QPainterPath sack;
    sack.moveTo(34, 30);
    sack.cubicTo(18, 44, 16, 82, 30, 84);
    sack.lineTo(70, 84);
    sack.cubicTo(84, 82, 82, 44, 66, 30);
    sack.closeSubpath();
    fill(p, sack, c(0xF3E3CF));
    polygon(p, {{36, 18}, {64, 18}, {60, 30}, {40, 30}}, c(0xF3E3CF));
    // Covers the joint at height 30, where the narrower neck meets the wider sack.
    rrect(p, QRectF(34, 27, 32, 6), 3, Choc);
    // A wheat ear on the sack.
    line(p, QPointF(50, 78), QPointF(50, 44), c(0xE0A24A), 3.5);
    // The grains sit at heights 48, 57 and 66. Their inner ends, at 49 and 51, reach into the
    // stem, so nothing floats beside it.
    for (int i = 0; i < 3; ++i) {
        const qreal y = 48 + 9 * i;
        QPainterPath left, right;
        left.addEllipse(QPointF(44, y), 5, 3);
        right.addEllipse(QPointF(56, y), 5, 3);
        fill(p, left, c(0xE0A24A));
        fill(p, right, c(0xE0A24A));
    }
    ellipse(p, QPointF(50, 42), 3, 5, c(0xE0A24A));
}

void iconProducts(QPainter& p) {
    backdrop(p, c(0xFCE4EA));
    polygon(p, {{26, 52}, {74, 52}, {68, 84}, {32, 84}}, Caramel);
    // The stripes are 12 units apart at the top but 11 at the bottom, so they lean inwards with
    // the wrapper. The decimal literals matter: braces do not allow an int computed from i to be
    // narrowed to qreal.
    for (int i = 0; i < 3; ++i)
        polygon(p, {{36.0 + 12 * i, 52}, {42.0 + 12 * i, 52}, {40.0 + 11 * i, 84}, {36.0 + 11 * i, 84}},
                Orange);
    // Laid from the bottom upwards with half widths of 28, 21 and 13, each layer covering the
    // upper edge of the one below it.
    ellipse(p, QPointF(50, 50), 28, 10, Pink);
    ellipse(p, QPointF(50, 40), 21, 10, Pink);
    ellipse(p, QPointF(50, 31), 13, 8, Rose);
    ellipse(p, QPointF(50, 19), 6, 6, Cherry);
    line(p, QPointF(52, 14), QPointF(58, 8), Green, 2.5);
}

void iconEmployees(QPainter& p) {
    backdrop(p, c(0xECE6F7));
    QPainterPath body;
    body.moveTo(22, 86);
    body.cubicTo(22, 66, 34, 60, 50, 60);
    body.cubicTo(66, 60, 78, 66, 78, 86);
    body.closeSubpath();
    fill(p, body, Violet);
    polygon(p, {{44, 60}, {56, 60}, {50, 70}}, White);
    // The head comes before the hat: it reaches up to 33 and the hat's band runs from 26 to 36, so
    // the band closes over the top of the head.
    ellipse(p, QPointF(50, 46), 13, 13, Skin);
    // The chef's hat.
    ellipse(p, QPointF(40, 26), 9, 9, White);
    ellipse(p, QPointF(50, 21), 10, 10, White);
    ellipse(p, QPointF(60, 26), 9, 9, White);
    rrect(p, QRectF(38, 26, 24, 10), 2, White);
}

void iconCustomers(QPainter& p) {
    backdrop(p, Peach);
    QPainterPath back;
    // The rear figure comes first. It spans 44 to 86 and the front one 14 to 66, so the front body
    // covers the shared part.
    back.moveTo(44, 76);
    back.cubicTo(46, 58, 56, 52, 66, 52);
    back.cubicTo(78, 52, 86, 60, 86, 76);
    back.closeSubpath();
    fill(p, back, Orange);
    ellipse(p, QPointF(66, 38), 11, 11, c(0xE9B48A));
    QPainterPath front;
    front.moveTo(14, 84);
    front.cubicTo(14, 64, 26, 58, 40, 58);
    front.cubicTo(54, 58, 66, 64, 66, 84);
    front.closeSubpath();
    fill(p, front, Caramel);
    ellipse(p, QPointF(40, 42), 13, 13, Skin);
}

// The program's own icon (title bars, task bar): a cupcake on the house caramel, in shapes bold enough to
// read at 16 pixels.
void iconApp(QPainter& p) {
    // Does not use the common backdrop: this square is larger, with a margin of 4 instead of 6. At
    // 16 pixels a unit is only 0.16 pixel, which leaves the cherry, 14 units wide, about 2 pixels.
    rrect(p, QRectF(4, 4, 92, 92), 24, Caramel);
    polygon(p, {{26, 54}, {74, 54}, {67, 88}, {33, 88}}, DarkChoc);
    // The stripes step by 11 at the top and by 9 at the bottom, following the stronger taper of
    // this wrapper.
    for (int i = 0; i < 3; ++i)
        polygon(p, {{37.0 + 11 * i, 54}, {42.0 + 11 * i, 54}, {41.0 + 9 * i, 88}, {37.0 + 9 * i, 88}}, Choc);
    ellipse(p, QPointF(50, 53), 30, 10, Cream);
    ellipse(p, QPointF(50, 42), 23, 11, Cream);
    ellipse(p, QPointF(50, 31), 15, 9, White);
    ellipse(p, QPointF(50, 18), 7, 7, Cherry);
    line(p, QPointF(52, 12), QPointF(58, 6), Green, 3);
}

// --- hero and cards ----------------------------------------------------------------------------------------

// 300 x 100: a shop counter of sweets on soft warm blobs.
void hero(QPainter& p) {
    ellipse(p, QPointF(190, 58), 100, 40, c(0xFFF1E3));
    ellipse(p, QPointF(250, 40), 46, 30, c(0xFFE8D6));
    ellipse(p, QPointF(118, 70), 34, 22, c(0xFDEBEF));
    // Table line.
    rrect(p, QRectF(84, 88, 206, 5), 2.5, c(0xEBD9C8));

    // Layered cake.
    rrect(p, QRectF(150, 58, 84, 30), 8, Choc);
    rrect(p, QRectF(150, 66, 84, 6), 3, Cream);
    // The upper tier ends at 34 + 26 = 60 and the lower one starts at 58. The overlap of 2 keeps
    // the rounded corners from opening a gap between the tiers.
    rrect(p, QRectF(160, 34, 64, 26), 8, Pink);
    rrect(p, QRectF(160, 42, 64, 5), 2.5, White);
    QPainterPath drip;
    drip.moveTo(160, 38);
    // Each pass adds one drop of icing 8 units wide. The control point lies at 48 or 52 in turn,
    // and a quadratic curve gets halfway to it, so the drops hang down to 43 and 45 from the line
    // at 38.
    for (int i = 0; i <= 8; ++i)
        drip.quadTo(164 + 8 * i, 48 + (i % 2) * 4, 168 + 8 * i, 38);
    drip.lineTo(224, 34);
    drip.lineTo(160, 34);
    drip.closeSubpath();
    fill(p, drip, Rose);
    // Candles stand 14 apart and end at 20 + 14 = 34, the top of the upper tier. A candle is 4
    // wide, so its flame is centred 2 units to the right of its left edge: 178 above 176.
    for (int i = 0; i < 3; ++i) {
        rrect(p, QRectF(176 + 14 * i, 20, 4, 14), 2, i == 1 ? Caramel : Butter);
        ellipse(p, QPointF(178 + 14 * i, 16), 2.5, 4, Orange);
    }
    ellipse(p, QPointF(192, 30), 5, 5, Cherry);

    // Cupcake on the left.
    polygon(p, {{92, 64}, {122, 64}, {118, 88}, {96, 88}}, Caramel);
    rrect(p, QRectF(101, 64, 4, 24), 2, Orange);
    rrect(p, QRectF(110, 64, 4, 24), 2, Orange);
    ellipse(p, QPointF(107, 62), 18, 7, Cream);
    ellipse(p, QPointF(107, 55), 13, 7, Cream);
    ellipse(p, QPointF(107, 48), 7, 5, c(0xF3E3CF));
    ellipse(p, QPointF(107, 41), 4, 4, Cherry);

    // Macarons on the right.
    const QColor macarons[3][2] = {{Mint, c(0x7CC79F)}, {Pink, Rose}, {Butter, Gold}};
    // Stacked from the table upwards at 82, 71 and 60; the lowest shell ends at 87.5, just above
    // the table line at 88. The first colour of a pair is the lower shell and the second the upper
    // one, with the cream between them.
    for (int i = 0; i < 3; ++i) {
        const qreal y = 82 - 11 * i;
        ellipse(p, QPointF(262, y), 17, 5.5, macarons[i][0]);
        rrect(p, QRectF(247, y - 1.5, 30, 3), 1.5, Cream);
        ellipse(p, QPointF(262, y - 4), 15, 4.5, macarons[i][1]);
    }

    // A few sparkles.
    for (const QPointF& s : {QPointF(78, 30), QPointF(136, 22), QPointF(290, 18)}) {
        // Eight points around the centre, by turns 6 units out along an axis and 1.6 out in both
        // directions, make a slim star with four tips.
        polygon(p,
                {{s.x(), s.y() - 6},
                 {s.x() + 1.6, s.y() - 1.6},
                 {s.x() + 6, s.y()},
                 {s.x() + 1.6, s.y() + 1.6},
                 {s.x(), s.y() + 6},
                 {s.x() - 1.6, s.y() + 1.6},
                 {s.x() - 6, s.y()},
                 {s.x() - 1.6, s.y() - 1.6}},
                Orange);
    }
}

// 100 x 100, square so that the card's caption keeps its room: coins and a rising chart.
void cardBalance(QPainter& p) {
    ellipse(p, QPointF(54, 56), 44, 38, c(0xEAF7EE));
    // Each coin is a dark lower ellipse, a dark square-cornered side 6 high and a light top face.
    // Going upwards by 8 lets every coin cover the back of the one below it.
    for (int i = 0; i < 4; ++i) {
        const qreal y = 82 - 8 * i;
        ellipse(p, QPointF(32, y + 3), 18, 6, DeepGold);
        rrect(p, QRectF(14, y - 3, 36, 6), 0, DeepGold);
        ellipse(p, QPointF(32, y - 3), 18, 6, Gold);
    }
    // Heights are measured up from a common foot at 86, so the top is 86 minus the height: the
    // tallest bar starts at 40.
    const qreal heights[3] = {20, 32, 46};
    for (int i = 0; i < 3; ++i)
        rrect(p, QRectF(56 + 13 * i, 86 - heights[i], 9, heights[i]), 4, i == 2 ? Green : c(0x9AD7AC));
    QPainterPath trend;
    trend.moveTo(50, 42);
    trend.lineTo(64, 34);
    trend.lineTo(72, 38);
    trend.lineTo(88, 18);
    stroke(p, trend, Green, 3.5);
    // The line ends at (88, 18), about the middle of this triangle, so the head hides its round
    // cap.
    polygon(p, {{92, 12}, {91, 25}, {81, 18}}, Green);
}

// 100 x 100: a ledger with a pie of what customers owe.
void cardDebt(QPainter& p) {
    ellipse(p, QPointF(54, 56), 44, 38, c(0xFFF1E3));
    rrect(p, QRectF(14, 18, 44, 66), 7, Caramel);
    rrect(p, QRectF(19, 22, 37, 58), 4, White);
    for (int i = 0; i < 5; ++i)
        rrect(p, QRectF(25, 31 + 10 * i, i % 2 ? 18 : 25, 4), 2, i == 0 ? Orange : c(0xF6D2B3));
    ellipse(p, QPointF(72, 62), 20, 20, c(0xFFE7D0));
    QPainterPath slice;
    // Starting at the centre makes arcTo draw the first straight side; closing the path draws the
    // second. The arc's box is centred on (72, 62) with radius 20, the same circle as the pale
    // disc.
    slice.moveTo(72, 62);
    slice.arcTo(QRectF(52, 42, 40, 40), 90, -120);
    slice.closeSubpath();
    fill(p, slice, c(0xF17C20));
    QPainterPath small;
    small.moveTo(72, 62);
    // Begins at -30, where the first slice ended (90 - 120), and runs on to -90. The two slices
    // take 180 degrees together, so half of the pale disc stays visible.
    small.arcTo(QRectF(52, 42, 40, 40), -30, -60);
    small.closeSubpath();
    fill(p, small, Orange);
}

// One output file and the function that draws it. The height in units is not stored; it follows
// from the scale, so width, height and units must suit each other.
struct Picture {
    const char* file;
    int width, height; // pixels
    qreal units;       // design units across
    std::function<void(QPainter&)> draw;
};

// Draws one picture in memory and writes it below the folder. It returns false when the file
// cannot be written, after naming the path on stderr.
bool render(const QString& folder, const Picture& pic) {
    QImage image(pic.width, pic.height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared; whatever the shapes do not
    // cover stays transparent.
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block, so it has finished with the image before the image
        // is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Both axes use the scale taken from the width, so circles stay round. The hero gets 900 /
        // 300 = 3, which makes its 300 pixel height 100 units; an icon gets 160 / 100 = 1.6.
        p.scale(pic.width / pic.units, pic.width / pic.units);
        pic.draw(p);
    }
    const QString path = QDir(folder).filePath(QString::fromLatin1(pic.file));
    // Saving does not create folders, so the subfolder in the file name is made first. If that
    // fails, the save below fails too and reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Has to happen before the application object exists, because that is when Qt loads its
    // platform plugin. Offscreen lets the tool run without a display; a platform already named in
    // the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application object is built, since Qt takes the options it knows out of
    // argc and argv. What remains in argv[1] is the folder.
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_theme <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int icon = 160;
    // File names are relative to the output folder, and their first part becomes the subfolder.
    // Drawings on the 100-unit grid differ only in pixel size here: 240 for cards, 160 for icons
    // and 256 for the program's icon.
    const std::vector<Picture> pictures = {
        {"Hero/hero.png", 900, 300, 300, hero},
        {"Cards/balance.png", 240, 240, 100, cardBalance},
        {"Cards/debt.png", 240, 240, 100, cardDebt},
        {"Icons/balance.png", icon, icon, 100, iconBalance},
        {"Icons/debt.png", icon, icon, 100, iconDebt},
        {"Icons/history.png", icon, icon, 100, iconHistory},
        {"Icons/reports.png", icon, icon, 100, iconReports},
        {"Icons/theme.png", icon, icon, 100, iconTheme},
        {"Icons/settings.png", icon, icon, 100, iconSettings},
        {"Icons/about.png", icon, icon, 100, iconAbout},
        {"Icons/sale.png", icon, icon, 100, iconSale},
        {"Icons/return.png", icon, icon, 100, iconReturn},
        {"Icons/production.png", icon, icon, 100, iconProduction},
        {"Icons/purchase.png", icon, icon, 100, iconPurchase},
        {"Icons/ingredients.png", icon, icon, 100, iconIngredients},
        {"Icons/products.png", icon, icon, 100, iconProducts},
        {"Icons/employees.png", icon, icon, 100, iconEmployees},
        {"Icons/customers.png", icon, icon, 100, iconCustomers},
        {"Icons/app.png", 256, 256, 100, iconApp},
    };
    // Stops at the first picture that cannot be written; those already saved stay on disk. Exit
    // code 1 means a write failure, 2 a missing argument.
    for (const Picture& pic : pictures)
        if (!render(folder, pic))
            return 1;
    return 0;
}
