#pragma once
// NineGridView: photos in some of the nine equal cells of a 3 x 3 grid, the cells chosen by the lab
// type (23 to 28; 28, the full grid, is the editor's default template). Cells are numbered round
// the grid and end in the centre: 0 top left, 1 top centre, 2 top right, 3 middle right, 4 bottom
// right, 5 bottom centre, 6 bottom left, 7 middle left, 8 centre. Slot i shows cell cellList()[i]
// and its view carries the cell number in mtag.
//
// The grid fills the padded width with cells of the item ratio and is centred vertically; when it
// would be too tall it fills the padded height instead and is centred horizontally (leftover space
// is shared in proportion to max(padding, 1) of the two sides).

#include <vector>

#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

// The nine grid's size rule: a ratio string or a paper canvas takes the canvas ratio, otherwise the
// three-column grid of three rows; capped by the height available.
size_rules::Result nineGridCanvasSize(const size_rules::Input& input);

class NineGridView : public LabSlotTemplate {
public:
    static constexpr LabType kFirstLabType = 23;
    static constexpr LabType kLastLabType = 28;

    NineGridView(LabType labType, bool thumb) : LabSlotTemplate(thumb), labType_(labType) {}

    LabType labType() const { return labType_; }
    // The cells of a lab type in slot order; empty outside 23 to 28.
    static const std::vector<int>& cellList(LabType labType);
    // Row and column of a cell (0 to 8).
    static int cellRow(int cell);
    static int cellColumn(int cell);

    double itemWidth = 0, itemHeight = 0;   // cell size from the last setupViews

    void setupViews() override;
    long maxItemSpacing() const override;   // twice the cell width, whole points

    // The editor's canvas size for its minimum width, capped at maxHeight: a fixed ratio (or a
    // paper size) gives width / canvasRatio; "Auto" fits the grid exactly.
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    // Registers the six lab types with LabRegistry, and the editor's set-up record.
    static void registerLabs();
    // The editor's set-up record for 23 to 28 (nine_grid_setup.cpp).
    static void registerSetup();

    // The export; metadata carried from a photo says 72 pixels per inch (with the unit), whatever
    // the photo said.
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;

protected:
    void initView() override;
    LabSlotScreenshot::Traits screenshotTraits() const override { return LabSlotScreenshot::Traits::weddingRounded(); }

private:
    LabType labType_;
};

}  // namespace vl
