/*
 * Paints the application's pictures with QPainter calls on a 24-unit grid and wraps them in an
 * icon engine that repaints them for each requested size, mode and pixel ratio. PictureIcon hands
 * each picture to a PictureEngine, whose paint and pixmap methods both call Painted: it makes a
 * transparent square pixmap, scales the painter from the grid to the square and calls Paint, which
 * picks the shapes for the picture. Disabled pictures are then greyed by the application style.
 * BuiltInCover uses the same Paint to put the application picture on the start window's cover,
 * next to the product name and two lines of text.
 */
#include "app/windows/Pictures.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

// Every picture is drawn on a 24 x 24 grid and scaled to the size asked for.
constexpr double Grid = 24.0;
// The player's buttons: Play (and Start), Pause, Stop.
const QColor kPlayerBlue(0x1E, 0x7F, 0xD0);

// The gradient runs from y 2 to y 22, the disc's own top and bottom, so the lighter shade sits
// exactly at its top edge and the darker at its bottom.
void Disc(QPainter& p, const QColor& colour) {
    QLinearGradient fill(0, 2, 0, 22);
    fill.setColorAt(0, colour.lighter(135));
    fill.setColorAt(1, colour.darker(115));
    p.setPen(QPen(colour.darker(150), 1.2));
    p.setBrush(fill);
    p.drawEllipse(QRectF(2, 2, 20, 20));
}

// Round caps and joins keep the ends of the plus and minus bars soft at small sizes; no brush, so
// only lines are drawn after this.
void WhiteStroke(QPainter& p, double width) {
    p.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// Shapes drawn next are filled white without an outline.
void WhiteFill(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
}

// A white triangle pointing right: the play sign.
void WhiteTriangle(QPainter& p, const QPointF& top, const QPointF& tip, const QPointF& bottom) {
    WhiteFill(p);
    QPainterPath triangle;
    triangle.moveTo(top);
    triangle.lineTo(tip);
    triangle.lineTo(bottom);
    triangle.closeSubpath();
    p.drawPath(triangle);
}

// The four holes on each side are 3.4 units apart, at y 6, 9.4, 12.8 and 16.2; the last ends at
// 18.2, inside the strip's bottom edge at 19.5.
void DrawFilmStrip(QPainter& p) {
    p.setPen(QPen(QColor(0x30, 0x30, 0x40), 1));
    p.setBrush(QColor(0x44, 0x4C, 0x63));
    p.drawRoundedRect(QRectF(1.5, 4.5, 15, 15), 2, 2);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        p.drawRect(QRectF(3, 6 + i * 3.4, 2, 2));
        p.drawRect(QRectF(13, 6 + i * 3.4, 2, 2));
    }
}

// The painter must already be scaled so that one unit is one twenty-fourth of the target square;
// each case sets its own pen and brush and relies on none left from before.
void Paint(QPainter& p, Picture picture) {
    switch (picture) {
        case Picture::Add:
            // The strip is painted before the disc, so the disc covers where they overlap and only
            // the strip's corner shows outside it.
            DrawFilmStrip(p);
            Disc(p, QColor(0x2E, 0x9E, 0x3C));
            WhiteStroke(p, 2.6);
            p.drawLine(QPointF(12, 7), QPointF(12, 17));
            p.drawLine(QPointF(7, 12), QPointF(17, 12));
            break;
        case Picture::Remove:
            Disc(p, QColor(0xD0, 0x45, 0x3A));
            WhiteStroke(p, 2.6);
            p.drawLine(QPointF(7, 12), QPointF(17, 12));
            break;
        case Picture::Clear: {
            p.setPen(QPen(QColor(0x6B, 0x4A, 0x22), 1));
            p.setBrush(QColor(0xE8, 0xB8, 0x4A));
            QPainterPath broom;
            broom.moveTo(5, 21);
            broom.lineTo(9, 13);
            broom.lineTo(15, 16);
            broom.lineTo(12, 22);
            broom.closeSubpath();
            p.drawPath(broom);
            p.setPen(QPen(QColor(0x8A, 0x5A, 0x2B), 2.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(12, 14.5), QPointF(19, 2.5));
            p.setPen(QPen(QColor(0xC0, 0x30, 0x30), 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(16, 17), QPointF(22, 23));
            p.drawLine(QPointF(22, 17), QPointF(16, 23));
            break;
        }
        case Picture::Edit: {
            p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(3.5, 2.5, 14, 19));
            p.setPen(QPen(QColor(0x9A, 0xA8, 0xC8), 1));
            for (int i = 0; i < 4; ++i)
                p.drawLine(QPointF(6, 7 + i * 3.5), QPointF(15, 7 + i * 3.5));
            // The page stays unrotated; only the pencil after it is drawn in the turned system,
            // whose origin is at (15, 13) and whose y axis points down-right at 45 degrees, so its
            // tip ends below and to the right.
            p.translate(15, 13);
            p.rotate(45);
            p.setPen(QPen(QColor(0x6B, 0x4A, 0x10), 1));
            p.setBrush(QColor(0xF2, 0xC0, 0x2E));
            p.drawRect(QRectF(-2.5, -9, 5, 13));
            p.setBrush(QColor(0xF0, 0xD8, 0xB0));
            QPainterPath tip;
            tip.moveTo(-2.5, 4);
            tip.lineTo(2.5, 4);
            tip.lineTo(0, 9);
            tip.closeSubpath();
            p.drawPath(tip);
            break;
        }
        // Start and Play share one picture: the blue disc with the white play triangle.
        case Picture::Start:
        case Picture::Play:
            Disc(p, kPlayerBlue);
            WhiteTriangle(p, QPointF(9.5, 7), QPointF(17.5, 12), QPointF(9.5, 17));
            break;
        case Picture::Pause:
            Disc(p, kPlayerBlue);
            WhiteFill(p);
            p.drawRect(QRectF(8, 7.5, 3, 9));
            p.drawRect(QRectF(13, 7.5, 3, 9));
            break;
        case Picture::Stop:
            Disc(p, kPlayerBlue);
            WhiteFill(p);
            p.drawRect(QRectF(8, 8, 8, 8));
            break;
        case Picture::Snapshot:
            p.setPen(QPen(QColor(0x33, 0x33, 0x33), 1));
            p.setBrush(QColor(0x5A, 0x63, 0x78));
            p.drawRoundedRect(QRectF(2.5, 7.5, 19, 13), 2, 2);
            p.drawRect(QRectF(8.5, 4.5, 7, 3));
            p.setBrush(QColor(0xBF, 0xDD, 0xF5));
            p.drawEllipse(QPointF(12, 14), 4, 4);
            break;
        case Picture::Exit:
            p.setPen(QPen(QColor(0x5A, 0x3A, 0x1A), 1));
            p.setBrush(QColor(0xA8, 0x6B, 0x32));
            p.drawRect(QRectF(3.5, 2.5, 11, 19));
            p.setBrush(QColor(0xF2, 0xC0, 0x2E));
            p.drawEllipse(QPointF(12, 12.5), 1.2, 1.2);
            p.setPen(
                QPen(QColor(0xC0, 0x30, 0x30), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(QPointF(12, 12), QPointF(21.5, 12));
            p.drawLine(QPointF(18, 8.5), QPointF(21.5, 12));
            p.drawLine(QPointF(18, 15.5), QPointF(21.5, 12));
            break;
        case Picture::Settings:
            Disc(p, QColor(0x70, 0x70, 0x70));
            WhiteStroke(p, 2);
            p.drawEllipse(QPointF(12, 12), 3.5, 3.5);
            break;
        case Picture::Application: {
            QLinearGradient body(0, 0, 0, 24);
            body.setColorAt(0, QColor(0x4A, 0x7B, 0xD6));
            body.setColorAt(1, QColor(0x22, 0x3F, 0x8A));
            p.setPen(QPen(QColor(0x1A, 0x2E, 0x66), 1));
            p.setBrush(body);
            p.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 4, 4);
            WhiteTriangle(p, QPointF(8, 6.5), QPointF(18, 12), QPointF(8, 17.5));
            break;
        }
    }
}

}  // namespace

namespace {

// A picture painted afresh for every size and device pixel ratio it is asked for, so that it is
// as sharp at 150 % and 200 % as at 100 %, rather than one of a few pixmaps scaled to fit.
class PictureEngine : public QIconEngine {
public:
    PictureEngine(Picture picture, int size) : picture_(picture), size_(size) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Without a paint device the ratio falls back to 1, painting at the logical size.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        // A 24 x 24 rect at ratio 1.5 is painted as 36 x 36 device pixels; giving the pixmap the
        // same ratio makes drawPixmap fill the 24 logical pixels without scaling it again.
        QPixmap pixmap = Painted(rect.size() * ratio, mode);
        pixmap.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, pixmap);
    }

    // size: in device pixels (the icon asks for its size times the screen's ratio and gives the
    // pixmap that ratio itself).
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return Painted(size, mode);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        // The pictures are always square, so the reported size is the smaller side, e.g. 32 for a
        // request of 48 x 32.
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        // The sizes a desktop picks a window's icon from; any other is painted as well.
        QList<QSize> sizes;
        for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) sizes << QSize(side, side);
        // A size asked for at construction that is not in the list, e.g. 20, is added at the end;
        // a listed one such as 24 is not repeated.
        if (!sizes.contains(QSize(size_, size_)))
            sizes << QSize(size_, size_);
        return sizes;
    }

    QIconEngine* clone() const override { return new PictureEngine(*this); }
    QString key() const override { return QStringLiteral("KavelPicture"); }

private:
    // The picture painted on a square of the smaller side of size, in device pixels.
    QPixmap Painted(const QSize& size, QIcon::Mode mode) const {
        // The side is at least 1, so an empty or zero-sized request still yields a valid 1 x 1
        // pixmap.
        const int side = std::max(1, std::min(size.width(), size.height()));
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // A side of 48 gives a scale of 2, so the disc's rectangle (2, 2, 20, 20) becomes (4, 4,
        // 40, 40) in device pixels.
        painter.scale(side / Grid, side / Grid);
        Paint(painter, picture_);
        // The painter is ended before the pixmap is returned or handed to the style, so no
        // painting is still open on it.
        painter.end();
        if (mode != QIcon::Disabled)
            return pixmap;
        // Greyed as the style greys every other disabled picture.
        auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
        // Without a QApplication there is no widget style, so the disabled picture is returned as
        // painted, not greyed.
        if (!application)
            return pixmap;
        QStyleOption option;
        option.palette = QApplication::palette();
        return application->style()->generatedIconPixmap(mode, pixmap, &option);
    }

    Picture picture_;
    int size_;
};

}  // namespace

// The QIcon takes the engine it is given; size only adds that square to availableSizes.
QIcon PictureIcon(Picture picture, int size) {
    return QIcon(new PictureEngine(picture, size));
}

QPixmap BuiltInCover(const QString& productName, qreal devicePixelRatio) {
    // Ratios below 1 are raised to 1, so the cover is never smaller than its logical size.
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatio);
    // At ratio 1.5 the pixmap is ceil(598.5) x ceil(358.5) = 599 x 359 device pixels, while all
    // drawing below stays in the 399 x 239 logical grid.
    QPixmap cover(int(std::ceil(399 * ratio)), int(std::ceil(239 * ratio)));
    cover.setDevicePixelRatio(ratio);
    QPainter p(&cover);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 239);
    sky.setColorAt(0, QColor(0x2C, 0x4F, 0x9E));
    sky.setColorAt(1, QColor(0x0E, 0x1D, 0x45));
    const QRect area(0, 0, 399, 239);
    p.fillRect(area, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 28));
    p.drawEllipse(QPointF(330, 40), 140, 140);
    p.drawEllipse(QPointF(40, 230), 90, 90);
    p.save();
    // Scaled by 4 from (28, 60), the 24-unit picture covers 96 x 96 pixels, x 28 to 124, leaving a
    // gap before the text that starts at x 140.
    p.translate(28, 60);
    p.scale(4, 4);
    // save and restore keep the translation and scale from reaching the text and border drawn
    // after it.
    Paint(p, Picture::Application);
    p.restore();
    QFont title = p.font();
    title.setPixelSize(22);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    // The name wraps within 250 x 70 pixels; a longer one is clipped there rather than pushing the
    // lines below.
    p.drawText(QRect(140, 60, 250, 70), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
               productName);
    QFont line = p.font();
    line.setPixelSize(12);
    line.setBold(false);
    p.setFont(line);
    p.setPen(QColor(0xD8, 0xE2, 0xF5));
    p.drawText(QRect(140, 134, 250, 40), Qt::AlignLeft | Qt::TextWordWrap,
               QCoreApplication::translate(
                   "kavel::CoverWindow", "Converts video and audio for phones, players and discs"));
    // Right-aligned within 387 pixels, the text ends 12 pixels before the cover's right edge.
    p.drawText(QRect(0, 205, 387, 24), Qt::AlignRight | Qt::AlignVCenter,
               QCoreApplication::translate("kavel::CoverWindow", "Starting..."));
    p.setPen(QPen(QColor(0x8F, 0xA8, 0xDB), 1));
    p.setBrush(Qt::NoBrush);
    // Shrinking by one pixel on the right and bottom keeps the 1-pixel border inside the 399 x 239
    // area, where otherwise it would fall half outside.
    p.drawRect(area.adjusted(0, 0, -1, -1));
    return cover;
}

}  // namespace kavel
