/*
 * Lays out four to nine photo slots on a 3 x 3 grid, the cells being picked by lab type. initView
 * makes one slot per listed cell and stores the cell number in its mtag; setupViews later reads
 * mtag back, works out one common cell size from bounds, paddings, spacing and item ratio, and
 * places every slot. The canvas size comes from the shared size rule, not from this layout, so the
 * two must agree on how a grid fits. An export also rewrites the resolution in the metadata it
 * carries.
 */
#include "templates/collage-a/nine_grid_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/ui/make.h"

namespace vl {

namespace {

// Both tables are indexed by cell number and read as a pair: cell 6 is row 2, column 0.
constexpr int kRows[9] = {0, 0, 0, 1, 2, 2, 2, 1, 1};
constexpr int kColumns[9] = {0, 1, 2, 2, 2, 1, 0, 0, 1};

// Share of the leftover space that goes before the group: zero paddings still centre it.
double leadingShare(double before, double after) {
    const double a = std::max(before, 1.0), b = std::max(after, 1.0);
    return a / (a + b);
}

}  // namespace

const std::vector<int>& NineGridView::cellList(LabType labType) {
    static const std::vector<std::vector<int>> lists = {
        {1, 3, 5, 7},                  // 23: the four edge centres
        {0, 2, 4, 6, 8},               // 24: corners and centre
        {0, 4, 5, 6, 7, 8},            // 25: lower-left triangle with the diagonal
        {0, 1, 2, 3, 4, 8},            // 26: upper-right triangle with the diagonal
        {0, 1, 2, 3, 4, 5, 6, 7},      // 27: the ring without the centre
        {0, 1, 2, 3, 4, 5, 6, 7, 8},   // 28: the full grid
    };
    static const std::vector<int> none;
    // Checked before the difference is used as an index; an unknown type gives a grid without
    // slots.
    if (labType < kFirstLabType || labType > kLastLabType) return none;
    return lists[std::size_t(labType - kFirstLabType)];
}

int NineGridView::cellRow(int cell) { return cell >= 0 && cell < 9 ? kRows[cell] : 0; }
int NineGridView::cellColumn(int cell) { return cell >= 0 && cell < 9 ? kColumns[cell] : 0; }

void NineGridView::initView() {
    LabSlotTemplate::initView();
    LabSettings& settings = mutableSettings();
    settings.paddingLeft = settings.paddingRight = settings.paddingTop = settings.paddingBottom = 0;
    settings.itemSpacing = 1;
    settings.allowCanvasRatio = settings.autoCanvasRatio = settings.allowPaper = settings.allowItemRatio = true;
    settings.canvasRatio = 1;
    settings.canvasRatioString.clear();
    setItemRatio(1);
    settings.itemRatioString = "1:1";
    setWhiteCanvas();

    const auto& cells = cellList(labType_);
    settings.maxNodeCount = static_cast<long>(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        auto view = addSlot(cells[i], 1, static_cast<long>(i) + 1, std::nullopt);
        view->mtag = cells[i];
        view->setThumb(thumb());
        view->setAllowTap(!thumb());
    }
    // A thumbnail loads its pictures at once, with -1 for no selected slot.
    if (thumb()) reloadDataAtIndex(-1);
}

void NineGridView::setupViews() {
    LabSlotTemplate::setupViews();
    const gfx::Size size = bounds().size;
    const double W = size.width, H = size.height;
    const LabSettings& settings = this->settings();
    const double l = double(settings.paddingLeft), r = double(settings.paddingRight), t = double(settings.paddingTop),
                 b = double(settings.paddingBottom);
    const double s = double(settings.itemSpacing);
    const double q = itemRatio() > 0 ? itemRatio() : 1;

    double w = (W - l - r - 2 * s) / 3;
    double h = w / q;
    double x0 = l, y0 = t;
    // Cells sized by width are tried first and kept if three rows fit. On a 400 x 300 canvas with
    // spacing 2 and ratio 1, w = 396 / 3 = 132 needs 400 points of height, so the height decides
    // instead: h = 296 / 3 = 98.67, and the 100 points left over give x0 = 50.
    if (3 * h + 2 * s + t + b > H) {
        h = (H - t - b - 2 * s) / 3;
        w = h * q;
        y0 = t;
        x0 = leadingShare(l, r) * (W - 3 * w - 2 * s);
    } else {
        x0 = l;
        // On 320 x 400 with spacing 4, side paddings 8, top 20 and bottom 60, the cells are 98.67
        // high, 96 points remain and y0 = 20 / 80 x 96 = 24.
        y0 = leadingShare(t, b) * (H - 3 * h - 2 * s);
    }
    itemWidth = w;
    itemHeight = h;

    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size(); ++i) {
        const int cell = static_cast<int>(itemViewArray[i]->mtag);
        const double cx = x0 + cellColumn(cell) * (w + s) + w / 2;
        const double cy = y0 + cellRow(cell) * (h + s) + h / 2;
        placeSlot(i, gfx::Rect(cx - w / 2, cy - h / 2, w, h));
    }
}

// Follows the last layout, so it is 0 until setupViews has run.
long NineGridView::maxItemSpacing() const { return static_cast<long>(std::trunc(2 * itemWidth)); }

gfx::Size NineGridView::canvasSizeForWidth(double width, double maxHeight) const {
    return nineGridCanvasSize(labSizeInput(*this, width, maxHeight, width)).size();
}

gfx::ImagePtr NineGridView::labScreenshotWithMinWidth(double minWidth) {
    gfx::ImagePtr picture = LabSlotTemplate::labScreenshotWithMinWidth(minWidth);
    // The first photo's properties, when they travel with the export, keep their place and date but
    // not their resolution: the picture is a new one, at 72 pixels per inch like every export.
    LabExportStatePtr state = exportState();
    if (state && state->imageInfo) {
        base::Value info = *state->imageInfo;
        info["DPIWidth"] = 72;
        info["DPIHeight"] = 72;
        base::Value& tiff = info["{TIFF}"];
        tiff["XResolution"] = 72;
        tiff["YResolution"] = 72;
        tiff["ResolutionUnit"] = 2;   // inches
        state->imageInfo = std::move(info);
    }
    return picture;
}

void NineGridView::registerLabs() {
    LabRegistry::shared().registerLabs(kFirstLabType, kLastLabType, [](LabType labType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<NineGridView>(gfx::Rect{}, labType, thumb));
    });
    registerSetup();
}

}  // namespace vl
