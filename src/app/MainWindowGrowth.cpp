/*
 * Splits the window's extra size between the file list and the preview, then moves and widens each
 * designed rectangle by the shares its GrowthRule names.
 */
#include "app/MainWindowGrowth.h"

#include <algorithm>

namespace kavel {

namespace {

int Share(GrowthShare share, const WindowGrowth& growth) {
    switch (share) {
        case GrowthShare::None:
            return 0;
        case GrowthShare::List:
            return growth.ListWidth;
        case GrowthShare::Preview:
            return growth.PreviewWidth;
        case GrowthShare::Both:
            return growth.ListWidth + growth.PreviewWidth;
    }
    return 0;
}

}  // namespace

WindowGrowth ShareGrowth(QSize extra, QSize picture) {
    WindowGrowth growth;
    // Negative extras count as no growth.
    const int width = std::max(0, extra.width());
    growth.Height = std::max(0, extra.height());
    // Wider than a 16:9 picture of that height would only add black bands beside the video.
    const int wide = (picture.height() + growth.Height) * 16 / 9 - picture.width();
    growth.PreviewWidth = std::clamp(wide, 0, width / 2);
    growth.ListWidth = width - growth.PreviewWidth;
    return growth;
}

QRect Grown(const QRect& design, const GrowthRule& rule, const WindowGrowth& growth) {
    return QRect(design.x() + Share(rule.Right, growth),
                 design.y() + (rule.Down ? growth.Height : 0),
                 design.width() + Share(rule.Wider, growth),
                 design.height() + (rule.Taller ? growth.Height : 0));
}

}  // namespace kavel
