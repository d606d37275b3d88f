#include "profiles/windows/ProfileIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <map>
#include <utility>

namespace kavel {

namespace {

constexpr int kIconSize = 20;
constexpr int kGlyphSize = 16;
constexpr int FamilyCount = 7;

// A pixmap of size x size device-independent pixels with ratio device pixels to each, which a
// painter on it draws at that ratio.
QPixmap Blank(int size, qreal ratio) {
    QPixmap pixmap(int(std::ceil(size * ratio)), int(std::ceil(size * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A pocket player: light body, small screen, round wheel.
void PaintPlayer(QPainter& p) {
    p.setPen(QPen(QColor(90, 90, 100), 1));
    p.setBrush(QColor(236, 238, 242));
    p.drawRoundedRect(QRectF(4.5, 0.5, 11, 19), 2.5, 2.5);
    p.setBrush(QColor(70, 130, 200));
    p.drawRect(QRectF(6.5, 2.5, 7, 6));
    p.setBrush(QColor(200, 204, 212));
    p.drawEllipse(QRectF(6.5, 10.5, 7, 7));
    p.setBrush(QColor(236, 238, 242));
    p.drawEllipse(QRectF(8.5, 12.5, 3, 3));
}

// A phone: dark body, tall screen, home button.
void PaintPhone(QPainter& p) {
    p.setPen(QPen(QColor(30, 30, 35), 1));
    p.setBrush(QColor(45, 45, 52));
    p.drawRoundedRect(QRectF(4.5, 0.5, 11, 19), 2.5, 2.5);
    p.setPen(Qt::NoPen);
    QLinearGradient screen(0, 3, 0, 16);
    screen.setColorAt(0, QColor(110, 180, 240));
    screen.setColorAt(1, QColor(40, 100, 190));
    p.setBrush(screen);
    p.drawRect(QRectF(6, 3, 8, 12));
    p.setBrush(QColor(150, 150, 160));
    p.drawEllipse(QRectF(8.5, 16, 3, 3));
}

// A television on its foot.
void PaintTelevision(QPainter& p) {
    p.setPen(QPen(QColor(40, 40, 45), 1));
    p.setBrush(QColor(60, 60, 68));
    p.drawRoundedRect(QRectF(0.5, 2.5, 19, 13), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(80, 150, 220));
    p.drawRect(QRectF(2, 4, 16, 10));
    p.setBrush(QColor(60, 60, 68));
    p.drawRect(QRectF(8, 16, 4, 2));
    p.drawRect(QRectF(5, 18, 10, 1.5));
}

// A blue disc with a ring and a tail: a movie player's "Q".
void PaintMovieDisc(QPainter& p) {
    QRadialGradient ball(8, 7, 11);
    ball.setColorAt(0, QColor(120, 190, 250));
    ball.setColorAt(1, QColor(20, 80, 170));
    p.setPen(QPen(QColor(15, 60, 130), 1));
    p.setBrush(ball);
    p.drawEllipse(QRectF(0.5, 0.5, 19, 19));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5, 5, 9, 9));
    p.drawLine(QPointF(12, 12), QPointF(15.5, 15.5));
}

// A strip of film with its perforations.
void PaintFilm(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 45));
    p.drawRect(QRectF(1, 2, 18, 16));
    p.setBrush(Qt::white);
    for (int i = 0; i < 5; ++i) {
        p.drawRect(QRectF(2 + i * 3.5, 3, 2, 2));
        p.drawRect(QRectF(2 + i * 3.5, 15, 2, 2));
    }
    p.setBrush(QColor(240, 170, 60));
    p.drawRect(QRectF(2.5, 6.5, 6.5, 7));
    p.setBrush(QColor(90, 170, 230));
    p.drawRect(QRectF(11, 6.5, 6.5, 7));
}

// Two beamed notes.
void PaintNotes(QPainter& p) {
    const QColor note(150, 50, 160);
    p.setPen(Qt::NoPen);
    p.setBrush(note);
    p.drawEllipse(QRectF(2, 13, 6, 5));
    p.drawEllipse(QRectF(11, 11, 6, 5));
    p.setPen(QPen(note, 1.6));
    p.drawLine(QPointF(7.3, 15), QPointF(7.3, 3.5));
    p.drawLine(QPointF(16.3, 13), QPointF(16.3, 1.5));
    p.setPen(QPen(note, 3));
    p.drawLine(QPointF(7.3, 4), QPointF(16.3, 2));
}

// A tablet with a play button and a phone standing in front of it: today's screens.
void PaintTabletAndPhone(QPainter& p) {
    p.setPen(QPen(QColor(35, 40, 50), 1));
    p.setBrush(QColor(55, 60, 72));
    p.drawRoundedRect(QRectF(0.5, 2.5, 15, 12), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    QLinearGradient screen(0, 4, 0, 13);
    screen.setColorAt(0, QColor(120, 200, 170));
    screen.setColorAt(1, QColor(30, 140, 120));
    p.setBrush(screen);
    p.drawRect(QRectF(2, 4, 12, 9));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(5.5, 6), QPointF(5.5, 11), QPointF(9.5, 8.5)}));
    p.setPen(QPen(QColor(35, 40, 50), 1));
    p.setBrush(QColor(240, 120, 50));
    p.drawRoundedRect(QRectF(12.5, 7.5, 7, 12), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 200));
    p.drawRect(QRectF(14, 9.5, 4, 7.5));
}

QPixmap PaintFamilyIcon(int family, qreal ratio) {
    QPixmap pixmap = Blank(kIconSize, ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (family) {
        case 0:
            PaintPlayer(p);
            break;
        case 1:
            PaintPhone(p);
            break;
        case 2:
            PaintTelevision(p);
            break;
        case 3:
            PaintMovieDisc(p);
            break;
        case 4:
            PaintFilm(p);
            break;
        case 6:
            PaintTabletAndPhone(p);
            break;
        default:
            PaintNotes(p);
            break;
    }
    return pixmap;
}

// A framed box with a minus, and a plus while the family is collapsed.
QPixmap PaintGlyph(bool expanded, qreal ratio) {
    QPixmap pixmap = Blank(kGlyphSize, ratio);
    QPainter p(&pixmap);
    QLinearGradient face(0, 3, 0, 13);
    face.setColorAt(0, Qt::white);
    face.setColorAt(1, QColor(214, 220, 230));
    p.setPen(QColor(120, 135, 160));
    p.setBrush(face);
    p.drawRect(3, 3, 10, 10);
    p.setPen(QColor(30, 40, 90));
    p.drawLine(5, 8, 11, 8);
    if (!expanded)
        p.drawLine(8, 5, 8, 11);
    return pixmap;
}

}  // namespace

QPixmap FamilyIcon(int family, qreal ratio) {
    if (family < 0 || family >= FamilyCount)
        return {};
    // Painted once per ratio: a screen seldom changes its ratio, and the list draws them often.
    static std::map<std::pair<int, qreal>, QPixmap> icons;
    auto& icon = icons[{family, ratio}];
    if (icon.isNull())
        icon = PaintFamilyIcon(family, ratio);
    return icon;
}

QPixmap ExpandGlyph(bool expanded, qreal ratio) {
    static std::map<std::pair<bool, qreal>, QPixmap> glyphs;
    auto& glyph = glyphs[{expanded, ratio}];
    if (glyph.isNull())
        glyph = PaintGlyph(expanded, ratio);
    return glyph;
}

}  // namespace kavel
