#include "app/windows/Pictures.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace kavel;

namespace {

// How many pixels of a picture are neither fully clear nor fully opaque: the soft edge that
// scaling a small picture up widens and painting it at its size keeps one pixel thin.
int SoftPixels(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int soft = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            soft += alpha > 0 && alpha < 255 ? 1 : 0;
        }
    }
    return soft;
}

// A screen at 150 % or 200 % gets the picture painted with its own pixels, as sharp as at 100 %:
// as many device pixels as the ratio asks for, not a smaller one stretched.
TEST(PicturesTest, IconsArePaintedForTheScreensPixelRatio) {
    const QIcon play = PictureIcon(Picture::Play, 24);
    for (const qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
        const QPixmap pixmap = play.pixmap(QSize(24, 24), ratio);
        EXPECT_EQ(pixmap.size(), QSize(24, 24) * ratio) << ratio;
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), ratio);
    }
    const QPixmap sharp = play.pixmap(QSize(24, 24), 2.0);
    const QPixmap stretched = play.pixmap(QSize(24, 24), 1.0)
                                  .scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(SoftPixels(sharp), SoftPixels(stretched) * 3 / 4) << "the disc's edge stays thin";
    // A disabled button's picture is the same size, greyed.
    const QPixmap disabled = play.pixmap(QSize(24, 24), 2.0, QIcon::Disabled);
    EXPECT_EQ(disabled.size(), QSize(48, 48));
    EXPECT_NE(disabled.toImage(), sharp.toImage());

    const QPixmap cover = BuiltInCover("Product", 2.0);
    EXPECT_EQ(cover.size(), QSize(798, 478));
    EXPECT_EQ(cover.deviceIndependentSize().toSize(), QSize(399, 239));
}

}  // namespace
