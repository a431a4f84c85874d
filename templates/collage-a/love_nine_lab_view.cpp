/*
 * Builds a heart of nine photos, each slot view sitting in a border view that draws its stroke.
 * initView fills the settings and creates the border and slot pairs; setupViews finds the centre
 * photo's width and places the other eight around it. Ratios, stroke width and stroke colour live
 * in LoveNineSettings, which layout, thumbnail, export and the size rules read, so a setter has to
 * update the settings as well as the live views. canvasSize repeats the layout's sums without a
 * view.
 */
#include "templates/collage-a/love_nine_lab_view.h"

#include <algorithm>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"

namespace vl {

namespace {
// A list that is too short counts as ratio 1 for the missing slots; the result is used as a
// divisor, hence the pass through usableRatio.
double entry(const std::vector<double>& ratios, std::size_t i) {
    return size_rules::usableRatio(i < ratios.size() ? ratios[i] : 1);
}
// A padding's share of leftover space: 0 and 1 count alike.
double share(double padding) { return padding > 1 ? padding : 1; }
}  // namespace

std::vector<double> LoveNineLabView::defaultRatios() {
    const double wide = double(16.0f / 9.0f), side = double(4.0f / 3.0f);
    return {1, wide, 1, 1, side, side, 1, 1, 1};
}

void LoveNineLabView::initView() {
    LabSlotTemplate::initView();
    // Borders left from an earlier run are taken off the canvas before the array forgets them, so
    // views and array stay in step.
    for (const auto& border : borderViewArray) border->removeFromSuperview();
    borderViewArray.clear();
    auto& s = mutableSettingsAs<LoveNineSettings>();
    s.allowPaper = s.allowPaddingAll = s.allowCanvasRatio = s.autoCanvasRatio = true;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.allowItemRatio = false;
    s.itemRatio = 1;
    s.paddingTop = s.paddingLeft = thumb() ? 15 : 30;
    s.itemSpacing = thumb() ? 2 : 4;
    s.itemBorderColor = gfx::Color::displayP3(1, 1, 1, 1);
    // Copied after the left and top values are set, which makes the paddings equal on all four
    // sides.
    s.paddingRight = s.paddingLeft;
    s.paddingBottom = s.paddingTop;
    s.ratioArray = defaultRatios();
    // Follows the ratio list, so nine ratios allow nine nodes.
    s.maxNodeCount = std::int64_t(s.ratioArray.size());
    setWhiteCanvas();
    for (std::size_t i = 0; i < s.ratioArray.size(); ++i) {
        auto border = ui::make<ui::View>(gfx::Rect{});
        border->setClipsToBounds(true);
        border->layer()->setBorderWidth(double(s.itemBorderWidth));
        border->layer()->setBorderColor(s.itemBorderColor);
        border->setBackgroundColor(s.itemBorderColor);
        border->setContentMode(ui::ContentMode::ScaleAspectFill);
        addSubview(border);
        borderViewArray.push_back(border);
        LabItemViewPtr slot = addSlot(long(i), s.ratioArray[i], 0, std::nullopt);
        // The slot moves from wherever addSlot put it into its border, which then clips it and
        // carries it along.
        slot->removeFromSuperview();
        border->addSubview(slot);
    }
    if (thumb()) reloadDataAtIndex(-1);
}

// The three getters dereference the cast without a check; they rely on makeSettings having created
// a LoveNineSettings. The returned references point into the settings object.
const std::vector<double>& LoveNineLabView::ratioArray() const { return settings().as<LoveNineSettings>()->ratioArray; }
std::int64_t LoveNineLabView::itemBorderWidth() const { return settings().as<LoveNineSettings>()->itemBorderWidth; }
const gfx::Color& LoveNineLabView::itemBorderColor() const { return settings().as<LoveNineSettings>()->itemBorderColor; }

void LoveNineLabView::setItemBorderWidth(std::int64_t width) {
    // The setting is what screenshotTraits passes to the export; the loop below only brings the
    // views on screen up to date.
    editSettings<LoveNineSettings>([width](LoveNineSettings& s) { s.itemBorderWidth = width; });
    for (const auto& border : borderViewArray) border->layer()->setBorderWidth(double(width));
}

void LoveNineLabView::setItemBorderColor(const gfx::Color& color) {
    editSettings<LoveNineSettings>([&color](LoveNineSettings& s) { s.itemBorderColor = color; });
    for (const auto& border : borderViewArray) {
        border->layer()->setBorderColor(color);
        // The border's fill takes the stroke's colour too, as in initView.
        border->setBackgroundColor(color);
    }
}

LabThumbGeometry LoveNineLabView::thumbGeometry() const {
    LabThumbGeometry g;
    g.ratioArray = ratioArray();
    return g;
}

LabSlotScreenshot::Traits LoveNineLabView::screenshotTraits() const {
    return LabSlotScreenshot::Traits::paperBordered(itemBorderWidth(), itemBorderColor());
}

void LoveNineLabView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pr = double(st.paddingRight), pt = double(st.paddingTop),
                 pb = double(st.paddingBottom), s = double(st.itemSpacing);
    const auto& ratios = ratioArray();
    // Four ratios decide the whole layout: slot 2's also serves 3, 6, 7 and 8, and slot 4's also
    // serves 5.
    const double r0 = entry(ratios, 0), r1 = entry(ratios, 1), r2 = entry(ratios, 2), r4 = entry(ratios, 4);
    // The centre is c wide and each side photo 0.75 c, so the heart is 2.5 c plus two spacings
    // wide.
    double c = (W - pl - pr - 2 * s) / 2.5, x0 = pl, y0 = 0;
    // Four rows with three gaps: the centre and three rows of height c / r1. At 400 by 400 with
    // paddings 30, spacing 4 and default ratios, c = 132.8 needs 428.9, so c drops to 328 / 2.6875
    // = 122.0 and x0 becomes 43.4.
    if (pt + pb + c / r0 + 3 * c / r1 + 3 * s > H) {
        c = (H - pt - pb - 3 * s) / (1 / r0 + 3 / r1);
        y0 = pt;
        x0 = (W - 2.5 * c - 2 * s) * share(pl) / (share(pl) + share(pr));
    } else {
        // The height not used by the heart is split in proportion to the paddings; 30 above and 0
        // below gives 30 / 31 of it to the top. share is at least 1, so the divisor cannot be
        // zero.
        y0 = (H - (c / r0 + 3 * c / r1 + 3 * s)) * share(pt) / (share(pt) + share(pb));
    }
    const double h0 = c / r0, hb = c / r1, w2 = hb * r2, w4 = 0.75 * c, h4 = w4 / r4;
    const gfx::Rect centre{x0 + 0.75 * c + s, y0 + hb + s, c, h0};
    const gfx::Rect under{centre.x(), centre.maxY() + s, c, hb};
    auto around = [](double cx, double cy, double w, double h) { return gfx::Rect{cx - w / 2, cy - h / 2, w, h}; };
    const gfx::Rect left = around(centre.x() - s - w4 / 2, centre.y() + h4 / 2, w4, h4);
    // In slot order, as the loop below indexes it. The lobes are centred on the centre photo's
    // left and right edges, and the side photos share its top edge.
    const gfx::Rect frames[] = {
        centre,
        under,
        around(centre.x(), centre.y() - s - hb / 2, w2, hb),
        around(centre.maxX(), centre.y() - s - hb / 2, w2, hb),
        left,
        around(centre.maxX() + s + w4 / 2, centre.y() + h4 / 2, w4, h4),
        around(centre.x() - s - w2 / 2, left.maxY() + s + hb / 2, w2, hb),
        around(centre.maxX() + s + w2 / 2, left.maxY() + s + hb / 2, w2, hb),
        around(centre.midX(), under.maxY() + s + hb / 2, w2, hb),
    };
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < borderViewArray.size() && i < 9; ++i) {
        placeSlot(i, frames[i]);
        borderViewArray[i]->setFrame(frames[i]);
        // The slot is a child of its border, so its origin is the border's corner. This comes
        // after placeSlot, which was given canvas coordinates.
        itemViewArray[i]->setFrame({0, 0, frames[i].width(), frames[i].height()});
        itemViewArray[i]->setItemCorner(0);   // the slots stay square
        // A slot without a node is configured with null.
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

size_rules::Result LoveNineLabView::canvasSize(const size_rules::Input& in, const std::vector<double>& ratios) {
    if (size_rules::paperUsesCanvasRatio(in)) return size_rules::canvasRatio(in);
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    const double r0 = entry(ratios, 0), r1 = entry(ratios, 1);
    const double c = (in.minWidth - L - R - 2 * s) / 2.5;
    size_rules::Result out{in.minWidth, T + B + c / r0 + 3 * c / r1 + 3 * s, {}};
    if (out.height > in.maxHeight) {
        out.height = in.maxHeight;
        // Solves the height sum for c at the maximum height. With minWidth 300, paddings 30,
        // spacing 4 and default ratios the height is 321.4; a limit of 300 gives c = 84.8 and a
        // width of 280.1.
        out.width = 2.5 * (in.maxHeight - T - B - 3 * s) / (1 / r0 + 3 / r1) + 2 * s + L + R;
    }
    return out;
}

gfx::Size LoveNineLabView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width), ratioArray()).size();
}

void LoveNineLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<LoveNineLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "loveNineView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<LoveNineLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* heart = dynamic_cast<LoveNineLabView*>(&view);
        // A view of another class falls back to the default ratios. The conditional yields a
        // temporary vector, which lives until canvasSize has returned.
        return canvasSize(labSizeInput(view, context), heart ? heart->ratioArray() : defaultRatios()).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
