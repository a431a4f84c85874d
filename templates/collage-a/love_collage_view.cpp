/*
 * Fills a heart-shaped selection of grid cells with photos, on screen and as a bitmap. initView
 * stores each slot's cell number in its view's mtag, and setupViews turns that number into a
 * column and row. The export does not read those frames: exportGrid computes a whole-pixel grid,
 * once when the state is prepared and again while drawing, and both calls need the same minWidth
 * to agree.
 */
#include "templates/collage-a/love_collage_view.h"

#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/log.h"
#include "platform/gfx/context.h"
#include "platform/ui/make.h"
#include "toolkit/image_category.h"

namespace vl {

namespace {
constexpr long kColumns = 11;
// A float 0.1 widened to double is slightly more than a tenth, so a whole multiple of ten does not
// truncate to one less: 7680 gives about 768.00001 and then 768.
constexpr double kTenth = double(0.1f);
}  // namespace

// Cell 14 is 1 * 11 + 3, so row 1, column 3; cell 93 is the tip in row 8, column 5, the middle
// one. No cell falls in the outermost rows or columns. Photos are matched to cells by index, so
// reordering the list moves them.
const std::vector<long>& LoveCollageView::heartCells() {
    static const std::vector<long> cells = {14, 15, 17, 18,                       // row 1
                                            24, 25, 26, 27, 28, 29, 30,           // row 2
                                            34, 35, 36, 37, 38, 39, 40, 41, 42,   // row 3
                                            45, 46, 47, 48, 49, 50, 51, 52, 53,   // row 4
                                            57, 58, 59, 60, 61, 62, 63,           // row 5
                                            69, 70, 71, 72, 73,                   // row 6
                                            81, 82, 83,                           // row 7
                                            93};                                  // row 8
    return cells;
}

void LoveCollageView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.itemSpacing = 1;
    setWhiteCanvas();
    indexArray = heartCells();
    s.maxNodeCount = long(indexArray.size());
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    s.allowItemRatio = true;
    for (std::size_t k = 0; k < indexArray.size(); ++k) {
        auto view = addSlot(long(k), 1, 0, std::nullopt);
        view->mtag = indexArray[k];
        view->setThumb(thumb());
        view->setAllowTap(!thumb());
    }
}

void LoveCollageView::setupViews() {
    LabSlotTemplate::setupViews();
    const double W = bounds().width(), s = double(settings().itemSpacing);
    const double r = itemRatio() > 0 ? itemRatio() : 1;
    // Eleven columns have ten gaps. At a width of 395 and a spacing of 1, c is 385 / 11 = 35, and
    // with square cells cell 24 (row 2, column 2) lands at (72, 72). The height of the bounds is
    // not consulted.
    const double c = (W - 10 * s) / 11, h = c / r;
    frameArray.clear();
    for (std::size_t k = 0; k < itemViewArray.size(); ++k) {
        const long n = itemViewArray[k]->mtag;
        placeSlot(k, gfx::Rect((c + s) * double(n % kColumns), (h + s) * double(n / kColumns), c, h));
    }
}

void LoveCollageView::highlightAtIndex(long, bool) {}

gfx::Size LoveCollageView::canvasSizeForWidth(double width, double maxHeight) const {
    return size_rules::heartGrid(labSizeInput(*this, width, maxHeight, width)).size();
}

LoveCollageView::ExportGrid LoveCollageView::exportGrid(gfx::Size viewSize, double spacing, double r, double w) {
    ExportGrid g;
    if (!(r > 0)) r = 1;
    // Wide cells make w the total height, ten rows and nine gaps; otherwise it is the total width.
    // The spacing is scaled from the matching side of the view. Everything is cut to whole pixels,
    // so the result can fall short of w: square cells in a view 395 wide with spacing 1 and w 7680
    // get p 19 and c 680, hence 7670 pixels.
    if (r > 1) {
        g.p = viewSize.height > 0 ? std::trunc(w / viewSize.height * spacing) : 0;
        g.h = std::trunc((w - 9 * g.p) * kTenth);
        g.c = std::trunc(r * g.h);
    } else {
        g.p = viewSize.width > 0 ? std::trunc(w / viewSize.width * spacing) : 0;
        g.c = std::trunc((w - 10 * g.p) / 11);
        g.h = std::trunc(g.c / r);
    }
    // Gaps that take up more than w would otherwise give cells of negative size.
    g.c = std::max(g.c, 0.0);
    g.h = std::max(g.h, 0.0);
    return g;
}

gfx::Size LoveCollageView::prepareWithMinWidth(double minWidth) {
    LabSlotTemplate::prepareWithMinWidth(minWidth);
    LabExportState& state = preparingState();
    const ExportGrid g = exportGrid(viewSize, double(settings().itemSpacing), itemRatio(), minWidth);
    // Takes the place of any size set by the base call, so that the state holds the size
    // labScreenshotWithMinWidth really draws.
    state.pixelSize = g.size();
    return state.pixelSize;
}

gfx::ImagePtr LoveCollageView::labScreenshotWithMinWidth(double minWidth) {
    LabExportStatePtr statePtr = exportState();
    if (!statePtr) return nullptr;
    LabExportState& state = *statePtr;
    state.missingPhotoCount = 0;
    state.imageInfo = SameDayMetadataRule::imageInfo(state.nodeArray);

    const LabSettings& st = *state.settings;
    const ExportGrid g = exportGrid(state.viewSize, double(st.itemSpacing), st.itemRatio, minWidth);
    const int W = int(g.size().width), H = int(g.size().height);
    auto ctx = gfx::BitmapContext::create(W, H, gfx::AlphaInfo::NoneSkipFirst);
    if (!ctx) {
        base::log::warning("export: no bitmap of " + std::to_string(W) + " x " + std::to_string(H) + " pixels");
        return nullptr;
    }
    if (state.allowCanvasBg) {
        if (state.bgGradientImg) ctx->drawImage(gfx::Rect(0, 0, W, H), state.bgGradientImg);
    } else if (!st.canvasColorArray.empty()) {
        ctx->setFillColor(st.canvasColorArray.front());
        ctx->fillRect(gfx::Rect(0, 0, W, H));
    }
    // Cell by cell, each photo fetched at the size its cell is drawn and released before the next.
    const std::vector<long>& cells = heartCells();
    for (std::size_t k = 0; k < cells.size() && k < state.nodeArray.size(); ++k) {
        const LabNodePtr& node = state.nodeArray[k];
        if (!node) continue;
        const long n = cells[k];
        // The bitmap counts y from the bottom, so rows are measured down from H. With p 19, c and
        // h 680 and H 6971, cell 14 lies at x = 3 * 699 = 2097 and y = 6971 - 680 - 699 = 5592.
        const gfx::Rect rect((g.p + g.c) * double(n % kColumns), double(H) - g.h - (g.p + g.h) * double(n / kColumns),
                             g.c, g.h);
        bool missing = false;
        gfx::ImagePtr picture = LabSlotScreenshot::fetchPhoto(*node, rect.size, &missing);
        // Counted before the null check, so that a missing photo that yields no picture is
        // included.
        if (missing) ++state.missingPhotoCount;
        if (!picture) continue;   // an empty cell shows the canvas
        // Converts the clip from source units to the fetched picture's pixels. If the crop below
        // fails, the whole picture is drawn into the cell.
        const double f = picture->pixelSize().width / node->srcWidth();
        const gfx::Rect clip = node->clipRect();
        if (auto cropped = ImageCategory::croppedImage(
                picture, gfx::Rect(clip.x() * f, clip.y() * f, clip.width() * f, clip.height() * f)))
            picture = std::move(cropped);
        ctx->drawImage(rect, picture);
    }
    return ctx->makeImage();
}

std::vector<std::uint8_t> LoveCollageView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
}

void LoveCollageView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<LoveCollageView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "loveCollageView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<LoveCollageView>(gfx::Rect{}, false));
    };
    // Uses the same heartGrid rule as canvasSizeForWidth, so the two have to change together.
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        return size_rules::heartGrid(labSizeInput(view, context)).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
