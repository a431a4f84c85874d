#pragma once
// FrescoCollageView (lab type 37): a horizontal strip of up to nine photos the user adds, each on a
// white card with a soft drop shadow, alternating a higher and a lower position, on a white canvas.
// The strip may be wider than the canvas, which then scrolls sideways. The editable canvas starts
// empty with the "Choose Photos" placeholder (three 3:4 cards, the middle one lower); the catalogue
// shows five demo photos. Tiles are rebuilt from nodeArray by reloadData.

#include <vector>

#include "canvas/lab_base_view.h"
#include "templates/collage-a/fresco_item_view.h"

namespace vl {

class FrescoCollageView : public LabBaseView {
public:
    static constexpr LabType kLabType = 37;
    static constexpr double kCardMargin = 20;   // points of shadow room around each export card
    explicit FrescoCollageView(bool thumb = false) : LabBaseView(thumb) {}

    std::vector<FrescoItemViewPtr> itemViewArray;   // one tile per slot, slot order
    std::vector<gfx::Rect> frameArray;              // tile rectangles, canvas points

    // Rebuilds one tile per node (not in a thumbnail, nor while pictures do not load); enableAdd
    // while there are fewer slots than maxNodeCount.
    void reloadData() override;
    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void highlightAtIndex(long index, bool highlighted) override;
    void enableSubviews(bool enable) override;
    void setItemCorner(std::int64_t corner) override;
    long maxItemSpacing() const override { return 50; }
    // Half the first tile's shorter side, truncated; 0 without a tile.
    long maxItemCorner() const override;
    void tileTapped(FrescoItemView* tile);

    // The editor's canvas for its width (and view width).
    gfx::Size canvasSizeForWidth(double width, double viewWidth) const;
    // (trunc(viewSize ratio x trunc(0.75 m)), trunc(0.75 m)).
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;

    static void registerLabs();

protected:
    void initView() override;

private:
    FrescoItemViewPtr addTile();
    void layoutPlaceholder();
};

}  // namespace vl
