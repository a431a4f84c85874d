/*
 * Lays out four photos as one tall slot beside a column of three, and finds a canvas that fits
 * them. The settings hold the arrangement number and its target ratios: setStyle changes them,
 * slotFrames turns them into rectangles, and setupViews puts the slots there. canvasSize goes from
 * a width to a canvas, then runs slotFrames on its own result so that the crops match the frames.
 * The ratios from ratiosOfStyle and the frames from slotFrames have to keep the same slot order,
 * since both are indexed by slot.
 */
#include "templates/collage-a/four_gun_lab_view.h"

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "templates/collage-a/lab_template_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"

namespace vl {

namespace {
// A padding's share of leftover space: 0 and 1 count alike.
double share(double padding) { return padding > 1 ? padding : 1; }
// A missing ratio counts as 0.75, and a stored one passes through usableRatio too, because
// slotFrames and canvasSize divide by the result.
double entry(const std::vector<double>& ratios, std::size_t i) {
    return size_rules::usableRatio(i < ratios.size() ? ratios[i] : 0.75);
}
// An empty list asks for index 0, which is out of range and gives the 0.75 fallback; size() - 1
// would wrap round to a huge index.
double last(const std::vector<double>& ratios) { return entry(ratios, ratios.empty() ? 0 : ratios.size() - 1); }
}  // namespace

// The wide slot is number 1, 0, 3 and 2 for styles 0 to 3. The tall one is slot 0 in styles 0 and
// 2 and slot 3 in styles 1 and 3. slotFrames and canvasSize pick their ratios by these positions,
// so a reordering here has to be made there as well.
std::vector<double> FourGunLabView::ratiosOfStyle(std::int64_t style) {
    const double wide = double(16.0f / 9.0f);
    switch (style) {
    case 0: return {0.75, wide, 0.75, 0.75};
    case 1: return {wide, 0.75, 0.75, 0.75};
    case 2: return {0.75, 0.75, 0.75, wide};
    case 3: return {0.75, 0.75, wide, 0.75};
    default: return {};
    }
}

void FourGunLabView::initView() {
    LabSlotTemplate::initView();
    auto& s = mutableSettingsAs<FourGunSettings>();
    s.style = 1;
    // Has to come before the addSlot loop, which reads s.ratioArray[i] without a bounds check.
    s.ratioArray = ratiosOfStyle(1);
    s.allowPaper = s.allowCanvasRatio = s.autoCanvasRatio = true;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.allowItemRatio = false;
    s.itemRatio = -1;
    s.itemRatioString = "1:1";
    s.paddingTop = s.paddingLeft = s.itemSpacing = thumb() ? 3 : 6;
    s.paddingRight = s.paddingLeft;
    s.paddingBottom = s.paddingTop;
    setWhiteCanvas();
    s.maxNodeCount = std::int64_t(kSlotCount);
    for (std::size_t i = 0; i < kSlotCount; ++i) addSlot(long(i), s.ratioArray[i], 0, slotTintColor());
    if (thumb()) reloadDataAtIndex(-1);
}

std::int64_t FourGunLabView::style() const { return settings().as<FourGunSettings>()->style; }
const std::vector<double>& FourGunLabView::ratioArray() const { return settings().as<FourGunSettings>()->ratioArray; }

void FourGunLabView::setStyle(std::int64_t style) {
    editSettings<FourGunSettings>([style](FourGunSettings& s) {
        s.style = style;
        // An unknown style gives an empty list; the former ratios then stay, so the array keeps
        // its entries while the style number changes.
        if (std::vector<double> ratios = ratiosOfStyle(style); !ratios.empty()) s.ratioArray = std::move(ratios);
    });
}

void FourGunLabView::switchStyle(std::int64_t style) {
    setStyle(style);
    const std::vector<double>& ratios = ratioArray();
    // Gives the nodes new crop shapes but moves no frame; the frames follow when setupViews runs
    // with the new style.
    for (std::size_t i = 0; i < nodeArray.size() && i < ratios.size(); ++i) nodeArray[i]->reloadWithTargetRatio(ratios[i]);
}

LabThumbGeometry FourGunLabView::thumbGeometry() const {
    LabThumbGeometry g;
    g.ratioArray = ratioArray();
    g.style = long(style());
    return g;
}

std::vector<gfx::Rect> FourGunLabView::slotFrames(std::int64_t style, const std::vector<double>& ratios, gfx::Size canvas,
                                                  double pl, double pr, double pt, double pb, double s) {
    // A is the tall slot's ratio and B a small slot's. The wide slot's own ratio is not read: it
    // takes the column's width and the small slots' height, so with B = 0.75 and no spacing its
    // real shape is 1.5, not 16/9.
    double A = 0, B = 0;
    switch (style) {
    case 0: A = entry(ratios, 0), B = last(ratios); break;
    case 1: A = last(ratios), B = entry(ratios, 1); break;
    case 2: A = entry(ratios, 0), B = entry(ratios, 1); break;
    case 3: A = last(ratios), B = entry(ratios, 0); break;
    default: return {};
    }
    const double W = canvas.width, H = canvas.height;
    // Tries the full width first. On a 400 x 300 canvas with paddings and spacing of 6, L = (400 -
    // 18) / 2 = 191 and Hb = 191 / 0.75 = 254.67, which fits.
    double L = (W - pl - pr - s) / 2, Hb = L / A, x0 = pl, y0 = 0;
    if (Hb + pt + pb > H) {
        // Too tall, so the height decides. With H = 200 in the same example, Hb = 188, L = 141,
        // and the 112 points left over are split by the padding shares, giving x0 = 56.
        Hb = H - pt - pb;
        L = Hb * A;
        x0 = (W - 2 * L - s) * share(pl) / (share(pl) + share(pr));
        y0 = pt;
    } else {
        y0 = (H - Hb) * share(pt) / (share(pt) + share(pb));
    }
    const double Sw = (L - s) / 2, Sh = Sw / B, x1 = x0 + L + s;
    switch (style) {
    case 0: return {{x0, y0, L, Hb}, {x1, y0, L, Sh}, {x1, y0 + Sh + s, Sw, Sh}, {x1 + Sw + s, y0 + Sh + s, Sw, Sh}};
    case 1: return {{x0, y0, L, Sh}, {x0, y0 + Sh + s, Sw, Sh}, {x0 + Sw + s, y0 + Sh + s, Sw, Sh}, {x1, y0, L, Hb}};
    case 2: return {{x0, y0, L, Hb}, {x1, y0, Sw, Sh}, {x1 + Sw + s, y0, Sw, Sh}, {x1, y0 + Sh + s, L, Sh}};
    default: return {{x0, y0, Sw, Sh}, {x0 + Sw + s, y0, Sw, Sh}, {x0, y0 + Sh + s, L, Sh}, {x1, y0, L, Hb}};
    }
}

void FourGunLabView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    std::vector<gfx::Rect> frames = slotFrames(style(), ratioArray(), bounds().size, double(st.paddingLeft),
                                               double(st.paddingRight), double(st.paddingTop),
                                               double(st.paddingBottom), double(st.itemSpacing));
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < kSlotCount; ++i) {
        // Outside the four arrangements every slot keeps the frame it had.
        placeSlot(i, i < frames.size() ? frames[i] : itemViewArray[i]->frame());
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

size_rules::Result FourGunLabView::canvasSize(const size_rules::Input& in, std::int64_t style, const std::vector<double>& ratios) {
    const double L0 = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    size_rules::Result out;
    if (size_rules::paperUsesCanvasRatio(in)) {
        out = size_rules::canvasRatio(in);
    } else {
        // The same slot that slotFrames reads as A; the two choices have to stay in step.
        const double a = (style == 1 || style == 3) ? last(ratios) : entry(ratios, 0);
        const double L = (in.minWidth - L0 - R - s) / 2;
        out = {in.minWidth, L / a + T + B, {}};
        if (out.height > in.maxHeight) {
            // Shrinks the width to keep the tall slot's ratio under the height cap. With A = 0.75,
            // paddings and spacing of 6 and a cap of 200, the result is 2 * 141 + 6 + 12 = 300
            // wide.
            const double Hb = in.maxHeight - T - B;
            out = {2 * (Hb * a) + s + L0 + R, in.maxHeight, {}};
        }
    }
    // Each slot is cropped to the shape its frame really has, so that no photo is stretched.
    const std::vector<gfx::Rect> frames = slotFrames(style, ratios, out.size(), L0, R, T, B, s);
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i].width() > 0 && frames[i].height() > 0)
            out.slotRatios.push_back({i, frames[i].width() / frames[i].height()});
    return out;
}

gfx::Size FourGunLabView::canvasSizeForWidth(double width, double maxHeight) const {
    // Takes the size alone; the slot ratios of the result are dropped, so no crop changes here.
    return canvasSize(labSizeInput(*this, width, maxHeight, width), style(), ratioArray()).size();
}

void FourGunLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FourGunLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "fourGunView";
    setup.create = [](LabSetupContext& context) {
        auto page = ui::make<FourGunLabView>(gfx::Rect{}, false);
        context.extraIndex = long(page->style());   // the Layout strip opens on the arrangement shown
        return std::static_pointer_cast<LabBaseView>(page);
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* page = dynamic_cast<FourGunLabView*>(&view);
        const size_rules::Result r = canvasSize(labSizeInput(view, context), page ? page->style() : 1,
                                                page ? page->ratioArray() : ratiosOfStyle(1));
        // The crops are updated together with the size, since both come from the same result.
        applySlotRatios(view, r);
        return r.size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
    // The Layout strip: arrangement i, every slot re-targeted to its new ratio.
    setLayoutHooks<FourGunLabView>(kLabType, {}, [](FourGunLabView& page, long i) {
        if (i < 0 || i > 3) return false;
        page.switchStyle(i);
        return true;
    });
}

}  // namespace vl
