#pragma once
// WallpaperItemCell: a collection view cell that shows one LabNode photo through the node's crop
// and lets the user re-frame it with a pinch and a pan. The photo keeps covering the cell and snaps
// back over 0.3 s when a gesture left a gap; the new crop is written into the node as fractions of
// the shown photo and reported through updateBlock.
//
// An empty node shows the placeholder colour, with a 1-pt white border while showBorder is on.
// Thumbnail mode takes no touches. Library photos load at 1080 x 1080 px without waiting; one that
// arrives after the cell was given another node is dropped. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/collection_view.h"
#include "platform/ui/gesture.h"
#include "toolkit/lab_node.h"

namespace ui {
class ImageView;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class TapGestureRecognizer;
}  // namespace ui

namespace vl {

class WallpaperItemCell;
using WallpaperItemHandler = std::function<void(WallpaperItemCell& cell)>;

class WallpaperItemCell : public ui::CollectionViewCell, public ui::GestureRecognizerDelegate {
public:
    static constexpr const char* kReuseIdentifier = "WallpaperItemCell";
    ~WallpaperItemCell() override;

    const LabNodePtr& node() const { return node_; }
    std::shared_ptr<ui::ImageView> cellImageView;
    std::shared_ptr<ui::TapGestureRecognizer> tapGesture;
    std::shared_ptr<ui::PinchGestureRecognizer> pinchGesture;
    std::shared_ptr<ui::PanGestureRecognizer> panGesture;
    WallpaperItemHandler tapBlock;
    WallpaperItemHandler updateBlock;
    bool forbidLayoutSubviews = false;       // a pinch or pan is under way

    bool thumb() const { return thumb_; }
    void setThumb(bool thumb);
    bool showBorder() const { return showBorder_; }
    void setShowBorder(bool show);
    std::int64_t cellCornerRadius() const { return cellCornerRadius_; }
    void setCellCornerRadius(std::int64_t radius);
    bool allowTap() const { return allowTap_; }
    void setAllowTap(bool allow);

    // Shows a node (nullptr: nothing).
    void configWithNode(const LabNodePtr& node);
    void layoutSubviews() override;

    void pinchAction(ui::PinchGestureRecognizer& gesture);
    void panAction(ui::PanGestureRecognizer& gesture);
    // Moves the photo back over the cell where it left a gap, then stores the crop.
    void adjustImageView();

protected:
    void initView() override;

private:
    void storeCrop();
    void photoShown();

    LabNodePtr node_;
    bool thumb_ = false;
    bool showBorder_ = true;
    bool allowTap_ = false;
    std::int64_t cellCornerRadius_ = 0;
    std::uint64_t loadGeneration_ = 0;
};

}  // namespace vl
