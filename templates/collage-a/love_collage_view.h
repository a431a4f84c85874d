#pragma once
// LoveCollageView (lab type 45): a heart of 45 small equal cells on a grid of 11 columns and 10
// rows, one spacing apart; the cells outside the heart are empty canvas. All cells share the item
// ratio (square at first). Slot k is the grid cell indexArray[k] (cell n: column n mod 11, row
// n / 11), in increasing cell order. A tapped cell reports its node but draws no highlight. The
// editor exports it at 7680 pixels.

#include <vector>

#include "canvas/lab_slot_template.h"

namespace vl {

class LoveCollageView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 45;
    static constexpr double kExportWidth = 7680;
    explicit LoveCollageView(bool thumb = false) : LabSlotTemplate(thumb) {}

    // The grid cell numbers of the heart, in slot order.
    static const std::vector<long>& heartCells();
    std::vector<long> indexArray;

    void setupViews() override;
    // None of its own: a tapped cell stays as it is and no other cell dims.
    void highlightAtIndex(long index, bool highlighted) override;
    // The editor's canvas: whole-point cells from the width, capped by the height.
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    // The export's whole-pixel geometry for a requested width: spacing p, cell c' x h'.
    struct ExportGrid {
        double p = 0, c = 0, h = 0;
        gfx::Size size() const { return {11 * c + 10 * p, 10 * h + 9 * p}; }
    };
    static ExportGrid exportGrid(gfx::Size viewSize, double spacing, double itemRatio, double minWidth);

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    static void registerLabs();

protected:
    void initView() override;
};

}  // namespace vl
