#pragma once
// NumberItemView: one decimal digit drawn as a block of photo slots: a grid of 7 rows by 6
// columns in which the cells of the digit's glyph are photo slots (LabItemView, each with its own
// LabNode) and the others stay empty. Cells are numbered 0 to 41 row by row from the top left; the
// glyph fills rows 1 to 5 and columns 1 to 4. The number template lines up one grid per digit,
// hands it its nodes and renders each grid when it exports.
//
// Node ids are unique across every grid of the process, in the creation-millisecond form: each
// new id is the creation time plus the cell number, moved past the last id given when it would
// repeat one.
//
// Export (ARCHITECTURE.md section 4): snapshot() copies on the main thread what the render reads
// (lit cells with copies of their nodes, ratio, tint); render() draws it on any thread, fetching
// each lit cell's library photo at the size its cell needs and releasing it before the next cell,
// and counts the photos that could not be delivered.
//
// Main thread only, except render().

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "canvas/lab_item_view.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "platform/ui/view.h"
#include "toolkit/lab_node.h"

namespace vl {

using DigitCellTapHandler = std::function<void(const LabNodePtr& node)>;

class NumberItemView : public ui::View {
public:
    // What the render of one grid reads, copied on the main thread.
    struct Snapshot {
        long row = 7, column = 6;
        double ratio = 1;
        gfx::Color tint;
        struct Cell {
            int index = 0;
            LabNodePtr node;   // a copy; null when the grid has no node for the cell
        };
        std::vector<Cell> litCells;   // ascending
    };
    struct Rendered {
        gfx::ImagePtr image;          // premultiplied first, drawn with a bottom-left origin
        long missingPhotoCount = 0;   // lit cells whose library photo could not be delivered
    };

    long row = 7;
    long column = 6;
    long number() const { return number_; }
    std::vector<int> indexArray;              // lit cells of the digit, in fill order
    // One per lit cell: node k belongs to the cell at position k of the fill order.
    std::vector<LabNodePtr> nodeArray;
    std::vector<LabItemViewPtr> itemViewArray;
    double ratio() const { return ratio_; }
    bool thumb = false;
    bool allowLoadImage = false;
    gfx::Color itemTintColor = gfx::Color::p3(235, 239, 242);
    DigitCellTapHandler tapBlock;

    // The lit cells of a digit (0 to 9) in fill order; empty for any other number.
    static const std::vector<int>& litCells(long digit);
    // The fill-order position of a cell (nodeArray.size() for an unlit one), and its node.
    std::size_t fillPosition(long cell) const;
    LabNodePtr nodeForCell(long cell) const;
    // A node id no other node of the process was given by this function.
    static std::int64_t uniqueNodeId(std::int64_t offset);

    // Stores the cell ratio, crops every node to it and lays out.
    void setRatio(double ratio);
    // Builds the cells of a digit with new nodes; another number keeps the previous glyph.
    void setNumber(long number);
    void setupViews() override;
    void layoutSubviews() override;
    // Configures every slot view with its node (none past the end of nodeArray).
    void reloadData();
    // Marks the cell of `node` (nullptr: none) and dims the others to 0.3.
    void highlightAtNode(const LabNodePtr& node);

    Snapshot snapshot() const;
    // Renders into (W, H) pixels, W and H cut to whole numbers: cell width W div column, height
    // that over the ratio, cut; every lit cell shows its node's crop stretched over it or, without
    // a photo, the tint; unlit cells stay transparent. Any thread.
    static Rendered render(const Snapshot& snapshot, gfx::Size size);
    // snapshot() and render() at once, on the calling (main) thread.
    Rendered screenshotWithSize(gfx::Size size) const { return render(snapshot(), size); }

protected:
    void initView() override;

private:
    long number_ = 0;
    double ratio_ = 1;
};

using NumberItemViewPtr = std::shared_ptr<NumberItemView>;

}  // namespace vl
