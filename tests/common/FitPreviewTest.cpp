/*
 * Checks that FitPreview scales a picture to fit a preview area by whichever side limits it. The
 * picture is centred with margins whose halves round to even, and a picture with no size gets the
 * whole area.
 */
#include "common/FitPreview.h"

#include <gtest/gtest.h>

using namespace kavel;

namespace {

TEST(FitPreviewTest, FitsByTheLongerSideWithHalvesRoundedToEven) {
    // EdgeRect holds left, top, right and bottom, so this area is 389 by 210.
    const EdgeRect preview{0, 0, 389, 210};
    struct Case {
        const char* name;
        int width, height;
        EdgeRect expected;
    } cases[] = {
        // 640 / (480 / 210) = 280; (389 - 280) / 2 = 54.5 rounds to the even 54.
        {"4:3 spans the height", 640, 480, {54, 0, 335, 210}},
        // 536 / (1280 / 389) = 162.9; (210 - 162.9) / 2 = 23.55 rounds to 24.
        {"2.39:1 spans the width", 1280, 536, {0, 24, 389, 186}},
        {"same aspect fills it", 778, 420, {0, 0, 389, 210}},
        {"no picture leaves the area", 0, 480, {0, 0, 389, 210}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FitPreview(c.width, c.height, preview), c.expected);
    }
    // The margins move with the area's own corner.
    EXPECT_EQ(FitPreview(640, 480, {10, 20, 399, 230}), (EdgeRect{64, 20, 345, 230}));
}

}  // namespace
