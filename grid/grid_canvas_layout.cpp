/*
 * Works out a photo collage's place on screen and its full size in one pass, where each step feeds
 * the next. The visible band and the base width come first, then the bezels, the cell limits, the
 * content size, and the canvas and device frame around it; the last steps clamp the canvas to the
 * screen and centre it. The order matters: scroll direction and bezels follow the requested
 * layout, while everything after step 7 follows the one in force.
 */
#include "grid/grid_canvas_layout.h"

#include <algorithm>

namespace vl {

namespace {

// A quotient of two stored integers in single precision; 0 for a zero denominator.
double fraction(std::int64_t a, std::int64_t b) { return b == 0 ? 0.0 : double(float(a) / float(b)); }

}  // namespace

gfx::Size gridCellSize(const ImageNode* node, GridType gridType, double itemMaxWidth, double itemMaxHeight) {
    // A null photo measures zero, so it adds nothing but its share of the spacing to the content.
    if (!node) return {};
    return gridType == 0 ? node->nodeSizeWithHeight(itemMaxHeight) : node->nodeSizeWithWidth(itemMaxWidth);
}

GridCanvasLayout computeGridCanvasLayout(const GridScreenMetrics& screen, const GridCanvasSettings& s,
                                         const std::vector<ImageNodePtr>& photos) {
    GridCanvasLayout out;
    GridType n = s.gridType;
    const long N = long(photos.size());
    const double H = screen.viewHeight, T = screen.safeTop;

    // 1. The band between the bars.
    double bottom = H - (screen.safeBottom + screen.menuHeight);
    double top = T + 44;
    // Both flags are needed. The band then runs from the top of the view to the top of the panel:
    // 0 to 560 for a panel of 284 in a view of 844, instead of 91 to 756.
    if (screen.bottomPanelOpen && screen.updateCtn) {
        bottom = H - screen.bottomPanelHeight;
        top = 0;
    }
    const double A = bottom - top;
    out.bandTop = top;
    out.bandBottom = bottom;
    // 2.
    out.containerHidden = N == 0;
    out.nextEnabled = N > 0;
    // Read before step 7, so a lone photo that switches the layout leaves this at the requested
    // direction.
    out.scrollDirection = n == 0 ? 1 : 0;
    // 3. Base width.
    double Wb = screen.viewWidth;
    if (n == 1 && screen.iPad) Wb = screen.minWidth * double(0.65f);
    // 4. Device bezels.
    double L = 0, R = 0, Tb = 0, B = 0, D = 1;
    const DeviceModel* device = s.device.get();
    if (device) {
        D = device->deviceRatio();
        // Written as a negation so that NaN falls back to 1 along with zero and negative ratios; D
        // is a divisor below.
        if (!(D > 0)) D = 1;
        const double fl = fraction(device->paddingLeft(), device->width());
        const double fr = fraction(device->paddingRight(), device->width());
        const double ft = fraction(device->paddingTop(), device->height());
        const double fb = fraction(device->paddingBottom(), device->height());
        double c, b;
        // c and b are the frame's nominal width and height. Columns fix the width and derive the
        // height: 390 less paddings of 10 gives 380, and 760 at D = 0.5. The horizontal strip
        // fixes the height at 65% of the band and derives the width.
        if (n != 0) {
            c = Wb - (s.paddingLeft + s.paddingRight);
            b = c / D;
        } else {
            b = A * double(0.65f) - (s.paddingTop + s.paddingBottom);
            c = D * b;
        }
        L = c * fl;
        R = c * fr;
        Tb = b * ft;
        B = b * fb;
    }
    out.bezelLeft = L;
    out.bezelRight = R;
    out.bezelTop = Tb;
    out.bezelBottom = B;
    // 5, 6.
    double itemMaxWidth = Wb - (s.paddingLeft + s.paddingRight) - (L + R);
    if (n == 0 && device) itemMaxWidth = Wb - (L + R);
    // Taken from the view's height and not from the band, so opening the panel does not resize the
    // strip's photos.
    const double itemMaxHeight = H - 200 - T - (s.paddingTop + s.paddingBottom);
    // 7. One photo chooses the strip it fills.
    if (N == 1) {
        const double ratio = photos[0] ? photos[0]->contentTargetRatio() : 1;
        // Compares the photo with the available area: 390 / 597 is about 0.653, so a ratio of 0.5
        // is bound by height and gets 0, a ratio of 1 gets 1. A requested waterfall is replaced
        // too, which skips step 8.
        const GridType chosen = itemMaxHeight > 0 && ratio >= itemMaxWidth / itemMaxHeight ? 1 : 0;
        out.gridTypeChanged = chosen != n;
        n = chosen;
    }
    out.gridType = n;
    // 8. Waterfall columns.
    const double g = s.itemSpacing;
    if (n >= 2) itemMaxWidth = (itemMaxWidth - g * double(n - 1)) / double(n);
    out.itemMaxWidth = itemMaxWidth;
    out.itemMaxHeight = itemMaxHeight;
    // 9. Content size.
    double cw = 0, ch = 0;
    if (N > 0) {
        if (n == 0) {
            for (long k = 0; k < N; ++k) cw += gridCellSize(photos[std::size_t(k)].get(), 0, itemMaxWidth, itemMaxHeight).width;
            cw += g * double(N - 1);
            ch = itemMaxHeight;
        } else if (n == 1) {
            cw = itemMaxWidth;
            for (long k = 0; k < N; ++k) ch += gridCellSize(photos[std::size_t(k)].get(), 1, itemMaxWidth, itemMaxHeight).height;
            ch += g * double(N - 1);
        } else {
            cw = double(n) * itemMaxWidth + double(n - 1) * g;
            // Each cell adds a gap below itself, so the tallest column carries one too many, taken
            // off at the end. Heights 100, 50, 100 in two columns with g = 10 give 220 and 60,
            // hence 210.
            std::vector<double> columns(std::size_t(n), 0.0);
            for (long k = 0; k < N; ++k)
                columns[std::size_t(gridColumnOfPhoto(k, n))] +=
                    gridCellSize(photos[std::size_t(k)].get(), n, itemMaxWidth, itemMaxHeight).height + g;
            ch = *std::max_element(columns.begin(), columns.end()) - g;
        }
    }
    out.contentWidth = cw;
    out.contentHeight = ch;
    // 11. Canvas size.
    double Wc = s.paddingLeft + L + cw + R + s.paddingRight;
    double Hc = s.paddingTop + Tb + ch + B + s.paddingBottom;
    // 12. The device frame keeps its proportion unless the content is longer than its screen.
    double fw = 0, fh = 0;
    if (device) {
        if (n != 0) {
            fw = L + cw + R;
            fh = fw / D;
            // When the content outgrows the frame's screen, the frame stretches and the canvas
            // size from step 11 already fits it. Otherwise the frame keeps its proportion and the
            // canvas must grow to hold it: 760 plus paddings of 10 makes 770.
            if (fh - Tb - B < ch)
                fh = Tb + ch + B;
            else
                Hc = fh + s.paddingTop + s.paddingBottom;
        } else {
            fh = Tb + ch + B;
            fw = D * fh;
            if (fw - L - R < cw)
                fw = L + cw + R;
            else
                Wc = fw + s.paddingLeft + s.paddingRight;
        }
    }
    out.frameWidth = fw;
    out.frameHeight = fh;
    out.canvasWidth = Wc;
    out.canvasHeight = Hc;
    // 13.
    out.collectionContentWidth = long(Wc);
    out.collectionContentHeight = long(Hc);
    // 14. On screen, centred in the band.
    const double Wv = std::min(Wc, screen.viewWidth);
    const double Hv = std::min(Hc, A);
    double y = top;
    // Only a canvas shorter than the band is centred: 390 tall between 91 and 756 starts at 228.5.
    // A taller one starts at the top and scrolls.
    if (Hv < A) y = std::max(top, (top + bottom - Hv) / 2);
    // 15, 16.
    out.contentInsets = {s.paddingTop + Tb, s.paddingLeft + L, s.paddingBottom + B, s.paddingRight + R};
    out.containerFrame = {(screen.viewWidth - Wv) / 2, y, Wv, Hv};
    out.phoneFrame = {s.paddingLeft, s.paddingTop, fw, fh};
    return out;
}

}  // namespace vl
