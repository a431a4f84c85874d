/*
 * Lays out three album pages with one class: small photos in a column on the left, one tall photo
 * beside them and, on two of the pages, a second small column on the right. The table row for the
 * lab type drives both initView, which adds the slots, and setupViews, which places them. A type
 * without a row gets no slots and no layout. The tall photo's ratio is derived from the small
 * photos' one, so changing the item ratio reshapes both.
 */
#include "templates/collage-a/wedding_album_view.h"

#include "canvas/lab_registry.h"
#include "platform/ui/make.h"
#include "templates/collage-a/lab_template_setup.h"

namespace vl {

namespace {

constexpr double kTwoThirds = double(2.0f / 3.0f);
constexpr double kFourThirds = double(4.0f / 3.0f);
constexpr double kCanvasRatio = double(0.7f);

// Rows are indexed by lab type from kFirstLabType, so their order matters. The last number is the
// count of photos in one small column, and the tall photo's index equals it because the left
// column is numbered first.
const WeddingAlbumView::Page kPages[] = {
    {4, 1, "1:1", 3, false, 3},
    {5, 0.5, "1:2", 2, true, 2},
    {7, 0.75, "3:4", 3, true, 3},
};

}  // namespace

const WeddingAlbumView::Page* WeddingAlbumView::page(LabType labType) {
    if (labType < kFirstLabType || labType > kLastLabType) return nullptr;
    return &kPages[labType - kFirstLabType];
}

// Gives the tall photo's width over its height. For type 73 at 3:4 it is 0.5.
double WeddingAlbumView::tallRatio(LabType labType, double q) {
    switch (labType) {
    case 71: return q / 3;
    case 73: return q * kTwoThirds;
    default: return q;
    }
}

double WeddingAlbumView::slotRatioForItemRatio(long index, double ratio) const {
    const Page* p = page(labType_);
    if (!p) return 0;
    return index == p->tallIndex ? tallRatio(labType_, ratio) : ratio;
}

void WeddingAlbumView::initView() {
    LabSlotTemplate::initView();
    const Page* p = page(labType_);
    if (!p) return;
    LabSettings& s = mutableSettings();
    s.paddingLeft = s.paddingTop = thumb() ? 10 : 20;
    s.itemSpacing = thumb() ? 2 : 4;
    s.canvasRatio = kCanvasRatio;
    s.canvasRatioString = "7:10";
    s.allowCanvasRatio = s.allowItemRatio = true;
    s.autoCanvasRatio = s.allowPaper = false;
    s.itemRatio = p->itemRatio;
    s.itemRatioString = p->itemRatioString;
    s.maxNodeCount = p->slotCount;
    setWhiteCanvas();
    for (long i = 0; i < p->slotCount; ++i) addSlot(i, slotRatioForItemRatio(i, p->itemRatio), 0, slotTintColor());
}

void WeddingAlbumView::setupViews() {
    LabSlotTemplate::setupViews();
    const Page* p = page(labType_);
    if (!p) return;
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double l = double(st.paddingLeft), t = double(st.paddingTop), s = double(st.itemSpacing);
    const double q = itemRatio() > 0 ? itemRatio() : p->itemRatio;
    const double n = double(p->columnCount);
    // Counts the small columns only; the tall photo's width is added separately as wb.
    const double columns = p->rightColumn ? 2 : 1;
    const double twoSpacingThirds = double(float(2 * s) / 3.0f);

    // First attempt: the whole padded height.
    double hb = H - 2 * t;
    double hc = (hb - (n - 1) * s) / n;
    double wc = q * hc;
    double wb = labType_ == 71 ? hb * q / 3 : labType_ == 73 ? hb * q * 2 / 3 : hb * q;
    // Half of what the width leaves over. On a 390 by 557.14 canvas with padding 20 and spacing 4,
    // type 71 gets 21.95 and keeps this layout; type 72 gets -66.57 and is refitted below.
    double x0 = (W - columns * wc - columns * s - wb) / 2;
    double y0 = t;
    if (x0 < l) {
        // Too wide: the padded width, centred vertically.
        x0 = l;
        switch (labType_) {
        case 71:
            hb = (W - s - 2 * l + twoSpacingThirds * q) / (q * kTwoThirds);
            wb = q * hb / 3;
            break;
        case 72:
            // Solves 2 * wc + 2 * s + wb = W - 2 * l for hb, with wc = q * (hb - s) / 2. For the
            // same canvas and q = 0.5, hb = 344, wb = 172 and wc = 85, and 170 + 8 + 172 is the
            // padded 350.
            hb = (W - 2 * s - 2 * l + s * q) / (2 * q);
            wb = q * hb;
            break;
        default:
            hb = (W - 2 * s - 2 * l + twoSpacingThirds * q) / (q * kFourThirds);
            wb = q * hb * kTwoThirds;
            break;
        }
        y0 = (H - hb) / 2;
        // The small photos are worked out again from the new height, or they would keep the size
        // of the first attempt.
        hc = (hb - (n - 1) * s) / n;
        wc = q * hc;
    }

    frameArray.clear();
    for (long i = 0; i < p->slotCount; ++i) {
        gfx::Rect frame;
        if (i < p->tallIndex) {
            frame = {x0, y0 + double(i) * (hc + s), wc, hc};
        } else if (i == p->tallIndex) {
            frame = {x0 + wc + s, y0, wb, hb};
        } else {
            const double j = double(i - p->tallIndex - 1);
            // Placed from the right edge, so the right margin equals x0; j restarts at 0 after the
            // tall photo.
            frame = {W - x0 - wc, y0 + j * (hc + s), wc, hc};
        }
        placeSlot(std::size_t(i), frame);
        itemViewArray[std::size_t(i)]->setItemCorner(0);
    }
}

gfx::Size WeddingAlbumView::canvasSizeForWidth(double width, double maxHeight) const {
    const double ratio = settings().canvasRatio > 0 ? settings().canvasRatio : kCanvasRatio;
    double W = width, H = width / ratio;
    // A width of 390 gives a height of 557.14 at 7:10; a limit of 500 brings the width down to
    // 350.
    if (H > maxHeight) {
        H = maxHeight;
        W = H * ratio;
    }
    return {W, H};
}

void WeddingAlbumView::registerLabs() {
    // The type is handed on to the constructor, since one class serves the whole range and picks
    // its page by it.
    LabRegistry::shared().registerLabs(kFirstLabType, kLastLabType, [](LabType labType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<WeddingAlbumView>(gfx::Rect{}, labType, thumb));
    });
    registerLabSetup<WeddingAlbumView>(kFirstLabType, kLastLabType, "weddingAlbumView", true, [](LabType labType) {
        return ui::make<WeddingAlbumView>(gfx::Rect{}, labType, false);
    });
}

}  // namespace vl
