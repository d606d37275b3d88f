/*
 * Centres a picture in the target by scaling it to the tighter axis and trimming equal margins
 * from the other one.
 */
#include "common/FitPreview.h"

#include <cmath>

namespace kavel {

EdgeRect FitPreview(int width, int height, const EdgeRect& target) {
    if (width <= 0 || height <= 0 || target.Width() <= 0 || target.Height() <= 0)
        return target;
    const double a = double(width) / target.Width();
    const double b = double(height) / target.Height();
    EdgeRect fitted = target;
    // std::nearbyint rounds halves to the even neighbour in the default rounding mode.
    if (a >= b) {
        // For example, 1920x1080 in a 400x400 target gives a=4.8 and b=2.7, so a wins; the scaled
        // height is 225, m=nearbyint(87.5)=88, and Top moves down 88 while Bottom moves up 88.
        const int m = int(std::nearbyint((target.Height() - height / a) / 2));
        fitted.Top += m;
        fitted.Bottom -= m;
    } else {
        const int m = int(std::nearbyint((target.Width() - width / b) / 2));
        fitted.Left += m;
        fitted.Right -= m;
    }
    return fitted;
}

}  // namespace kavel
