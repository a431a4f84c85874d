/*
 * Lays out a collage strip as repeating groups of three slots, two single cells and one double
 * cell, running either across or down. cells() is the one source of geometry: setupViews() feeds
 * it fractional on-screen sizes and prepareWithMinWidth() feeds it whole-pixel export sizes, so
 * both show the same arrangement. slotRatio() supplies the matching aspect ratio for each slot's
 * node. The layout value lives in the settings and steers all of these, so geometry and node
 * ratios have to change together.
 */
#include "templates/collage-a/pyramid_grid_view.h"

#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "templates/collage-a/lab_template_setup.h"
#include "editor/lab_size_rules.h"
#include "platform/ui/make.h"

namespace vl {

namespace {
// Indexed by slot number modulo 3, so slots in the same position of each group share a tint.
const gfx::Color kRoleTints[3] = {gfx::Color::displayP3(0.886, 0.910, 0.918, 1),
                                  gfx::Color::displayP3(0.765, 0.804, 0.812, 1), gfx::Color::displayP3(1, 1, 1, 1)};
}  // namespace

// A double cell joins two single cells along one axis: stacked it halves the width-to-height
// ratio, side by side it doubles it. With an item ratio of 1.5 that gives 0.75 across and 3 down.
double PyramidGridView::slotRatio(std::size_t index, double itemRatio, std::int64_t layout) {
    if (!doubleCell(index)) return itemRatio;
    return layout != 0 ? itemRatio * 2 : itemRatio * 0.5;
}

// Each group k covers a block of 2w by 2h, and the next group starts one block further along the
// strip. Going across, slot 5 has k = 1 and falls to the default case; with w = h = 100 and no
// padding it sits at x = 300, y = 0, 100 wide and 200 high.
std::vector<gfx::Rect> PyramidGridView::cells(std::int64_t layout, double w, double h, double pl, double pt) {
    std::vector<gfx::Rect> out;
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        const double k = double(i / 3);
        switch (i % 3) {
        case 0: out.push_back(layout == 1 ? gfx::Rect{pl, pt + 2 * k * h, w, h} : gfx::Rect{pl + 2 * k * w, pt, w, h}); break;
        case 1: out.push_back(layout == 1 ? gfx::Rect{pl + w, pt + 2 * k * h, w, h} : gfx::Rect{pl + 2 * k * w, pt + h, w, h}); break;
        default:
            out.push_back(layout == 1 ? gfx::Rect{pl, pt + (2 * k + 1) * h, 2 * w, h} : gfx::Rect{pl + (2 * k + 1) * w, pt, w, 2 * h});
        }
    }
    return out;
}

void PyramidGridView::initView() {
    LabSlotTemplate::initView();
    auto& s = mutableSettingsAs<PyramidSettings>();
    s.layout = 0;
    s.maxNodeCount = std::int64_t(kSlotCount);
    s.canvasRatio = double(1.0f / 3.0f);
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    s.allowItemRatio = true;
    // The ratio and layout must already be set here, because slotRatio() reads both for each new
    // slot.
    for (std::size_t i = 0; i < kSlotCount; ++i)
        addSlot(long(i), slotRatio(i, s.itemRatio, s.layout), long(i) + 1, kRoleTints[i % 3]);
    setWhiteCanvas();
    if (thumb()) reloadDataAtIndex(-1);
}

std::int64_t PyramidGridView::layout() const { return settings().as<PyramidSettings>()->layout; }

void PyramidGridView::setLayout(std::int64_t layout) {
    if (layout == this->layout()) return;
    // Store the layout before reloading the nodes, so anything reading the settings during a
    // reload sees the new value. The item ratio stays as it was; only the double cells get a
    // different target ratio.
    editSettings<PyramidSettings>([layout](PyramidSettings& s) { s.layout = layout; });
    for (std::size_t i = 0; i < nodeArray.size(); ++i)
        if (nodeArray[i]) nodeArray[i]->reloadWithTargetRatio(slotRatio(i, itemRatio(), layout));
}

double PyramidGridView::slotRatioForItemRatio(long index, double ratio) const {
    // Only 1 counts as down, the same test cells() makes, while slotRatio() takes any nonzero
    // value as down.
    return slotRatio(std::size_t(index), ratio, layout() == 1 ? 1 : 0);
}

void PyramidGridView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pt = double(st.paddingTop), r = size_rules::usableRatio(st.itemRatio);
    double w = 0, h = 0;
    if (layout() == 1) {
        // Two single cells fill the width between the side paddings, and the height follows from
        // the ratio: W = 320, padding 10 and ratio 1.5 give 150 by 100. Across, the height is
        // fixed first and the width follows.
        w = (W - 2 * pl) * 0.5;
        h = w / r;
    } else {
        h = (H - 2 * pt) * 0.5;
        w = r * h;
    }
    const std::vector<gfx::Rect> frames = cells(layout(), w, h, pl, pt);
    frameArray.clear();
    // Bounded by kSlotCount as well, since frames holds exactly that many entries.
    for (std::size_t i = 0; i < itemViewArray.size() && i < kSlotCount; ++i) {
        placeSlot(i, frames[i]);
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

gfx::Size PyramidGridView::prepareWithMinWidth(double minWidth) {
    LabSlotTemplate::prepareWithMinWidth(minWidth);
    LabExportState& state = preparingState();
    const LabSettings& st = settings();
    const double vw = viewSize.width, vh = viewSize.height, m = std::trunc(minWidth);
    const bool down = layout() == 1;
    // The shorter side is the requested width: the strip's width down, its height across.
    gfx::Size size = down ? gfx::Size{m, vw > 0 ? std::trunc(minWidth * vh / vw) : m} : heightSideExportSize(viewSize, minWidth);
    const double matching = down ? vw : vh;
    // Scales view units to export pixels along the side that minWidth sets. Going down, a 360-wide
    // view exported at 1080 gives k = 3, so a padding of 10 becomes 30 and each single cell is
    // (1080 - 60) / 2 = 510 wide. A view side of zero falls back to a scale of 1.
    const double k = matching > 0 ? minWidth / matching : 1;
    const double Pl = std::trunc(k * double(st.paddingLeft)), Pt = std::trunc(k * double(st.paddingTop));
    const double r = size_rules::usableRatio(st.itemRatio);
    double w = 0, h = 0;
    if (down) {
        // Truncating before cells() multiplies these sizes keeps neighbouring cells on a shared
        // whole-pixel edge; any leftover pixels end up at the far side.
        w = std::trunc(double(float(size.width - 2 * Pl) * 0.5f));
        h = std::trunc(w / r);
    } else {
        h = std::trunc(double(float(size.height - 2 * Pt) * 0.5f));
        w = std::trunc(r * h);
    }
    // The cells in whole pixels: the renderer draws them one pixel to a unit.
    state.frameArray = cells(layout(), w, h, Pl, Pt);
    state.pointScale = 1;
    state.pixelSize = size;
    return size;
}

LabSlotScreenshot::Traits PyramidGridView::screenshotTraits() const {
    // Cropped to the slot, stretched into its cell; an empty cell shows the canvas; no metadata.
    LabSlotScreenshot::Traits t;
    t.metadata = false;
    t.clearsBackground = false;
    t.crop = LabSlotScreenshot::Crop::Always;
    t.emptyShowsCanvas = true;
    return t;
}

void PyramidGridView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<PyramidGridView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "pyramidView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<PyramidGridView>(gfx::Rect{}, false));
    };
    // The size depends on the layout, which is read from the live view; a view of another type is
    // sized as layout 0.
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* grid = dynamic_cast<PyramidGridView*>(&view);
        return size_rules::pyramid(labSizeInput(view, context), grid ? grid->layout() : 0).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
    // Layout flips across and down; the menu shows the new layout.
    setLayoutHooks<PyramidGridView>(kLabType, [](PyramidGridView& grid) {
        // Turns 0 into 1 and 1 into 0, then reports the value read back from the settings.
        grid.setLayout((grid.layout() + 1) % 2);
        return long(grid.layout());
    });
}

}  // namespace vl
