#include "profiles/windows/ProfileIcons.h"

#include <gtest/gtest.h>

using namespace kavel;

namespace {

// The picker's family icons and glyphs on a scaled screen: painted with its pixels.
TEST(ProfileIconsTest, FamilyIconsAndGlyphsArePaintedForTheScreensPixelRatio) {
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        const QPixmap icon = FamilyIcon(1, ratio);
        EXPECT_EQ(icon.deviceIndependentSize().toSize(), QSize(20, 20)) << ratio;
        EXPECT_EQ(icon.size(), QSize(20, 20) * ratio) << ratio;
        const QPixmap glyph = ExpandGlyph(true, ratio);
        EXPECT_EQ(glyph.deviceIndependentSize().toSize(), QSize(16, 16)) << ratio;
        EXPECT_EQ(glyph.size(), QSize(16, 16) * ratio) << ratio;
    }
    EXPECT_TRUE(FamilyIcon(7, 2.0).isNull()) << "no such family";
}

}  // namespace
