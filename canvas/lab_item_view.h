#pragma once
// LabItemView: one photo slot on a canvas: the picture of one LabNode cropped by the node's
// fractions. In the editor the user re-frames the photo by pinching and dragging; when the gesture
// ends the photo snaps back to cover the slot (0.3 s, ease-out) and the new crop is written back
// into the node as fractions, so the export renders exactly what the slot shows.
//
// The image view shows the whole source picture laid out larger than the slot
// (node->frameWithWidth(slot width)), so the node's crop falls inside the slot.
//
// Use, from a template: create with a frame (often zero), set itemTintColor, tapBlock (and
// updateBlock where crops are watched), add it; in setupViews set its frame, setAllowTap(true) and
// setThumb(canvas thumb); in reloadDataAtIndex call configWithNode(node, canvas allowLoadImage);
// in highlightAtIndex set selected and showHighlightedStatus(index == highlighted index) and the
// alpha; in enableSubviews set user interaction and multiple touch.
//
// Library pictures load at the pixel size the slot shows, at most 1080 x 1080 px (360 x 360 with
// forNum; that square before the first layout), without waiting; the previous picture stays until
// the new one arrives. A picture (or blurred copy) that arrives after the view
// was bound again, to another node or to the same one, is dropped.
//
// Main thread only, except the blur of loadBlurImage (global queue, applied on the main queue).

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>

#include "platform/gfx/color.h"
#include "platform/ui/gesture.h"
#include "platform/ui/view.h"
#include "toolkit/lab_node.h"

namespace ui {
class ImageView;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class TapGestureRecognizer;
}  // namespace ui

namespace vl {

// A photo's size after a pinch step of `scale`, kept covering `frame`: when a side falls short of
// the frame, both sides grow in proportion until it fits (the slot and the canvas background share
// this rule).
gfx::Size pinchedCoverSize(gfx::Size current, double scale, gfx::Size frame);

// Panning a picture inside its frame (the slot, the canvas background; the same rule as above).
// One step of the pan gesture: Began does nothing; Changed moves `picture` by the translation since
// the last step and resets it; Ended, Cancelled and Failed return true: the caller then settles
// the picture with coverSettledOrigin.
bool panPictureStep(ui::PanGestureRecognizer& gesture, ui::View& picture);
// Where a picture with frame `picture` (in its frame's coordinates) must go so that it covers a
// frame of size `frame` again: each side that left a gap moves to the nearer edge. nullopt when it
// covers already.
std::optional<gfx::Point> coverSettledOrigin(const gfx::Rect& picture, gfx::Size frame);

class LabItemView;
using LabItemHandler = std::function<void(LabItemView* itemView)>;

class LabItemView : public ui::View, public ui::GestureRecognizerDelegate {
public:
    LabItemView();
    ~LabItemView() override;

    const LabNodePtr& node() const { return node_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }

    const gfx::Color& itemTintColor() const { return itemTintColor_; }
    void setItemTintColor(const gfx::Color& color);
    bool thumb() const { return thumb_; }
    void setThumb(bool thumb);
    bool allowTap() const { return allowTap_; }
    void setAllowTap(bool allowTap);
    bool showBorder() const { return showBorder_; }
    void setShowBorder(bool showBorder);
    bool selected = false;                 // set by the template
    bool highlighted() const { return highlighted_; }
    std::int64_t itemCorner() const { return itemCorner_; }
    // Clamped to half the shorter side of the current frame (truncated); 0 on an empty frame.
    void setItemCorner(std::int64_t corner);
    long mtag = 0;                         // a slot number kept for the host
    bool forNum = false;                   // a digit-grid cell: loads at 360 px
    bool forbidLayoutSubviews = false;     // layout passes leave the picture alone

    std::shared_ptr<ui::TapGestureRecognizer> tapGesture;       // disabled until setAllowTap(true)
    std::shared_ptr<ui::PinchGestureRecognizer> pinchGesture;   // on the image view
    std::shared_ptr<ui::PanGestureRecognizer> panGesture;       // on the image view

    LabItemHandler tapBlock;
    LabItemHandler updateBlock;            // the shown picture or the crop changed

    // Binds the node (nullptr: empty) and shows it; with load, fetches or shows its picture.
    void configWithNode(const LabNodePtr& node, bool loadImage);
    // The selected look: a 2-point border while highlighted or selected; layout frozen while h.
    void showHighlightedStatus(bool highlighted);
    // Replaces the shown picture by a blurred copy with a left-to-right wipe (library nodes only).
    void loadBlurImage();

    void tapAction(ui::GestureRecognizer& gesture);
    void pinchAction(ui::PinchGestureRecognizer& gesture);
    void panAction(ui::PanGestureRecognizer& gesture);
    // Snaps the picture back to cover the slot, then writes the crop back into the node.
    void adjustImageView();
    void finishPinch();

    void layoutSubviews() override;

protected:
    void initView() override;

private:
    void writeBack();

    LabNodePtr node_;
    std::shared_ptr<ui::ImageView> imageView_;
    gfx::Color itemTintColor_;
    bool thumb_ = false;
    bool allowTap_ = false;
    bool showBorder_ = false;
    bool highlighted_ = false;
    std::int64_t itemCorner_ = 0;
    std::uint64_t loadGeneration_ = 0;     // bumped by every binding; tags picture requests
    // The library picture last asked for (asset and pixel size), whether it is still on its way, and
    // the picture it delivered: binding the same photo again at the same size keeps it.
    std::string requestedAsset_;
    gfx::Size requestedSize_;
    bool requestInFlight_ = false;
    gfx::ImagePtr deliveredImage_;
};

using LabItemViewPtr = std::shared_ptr<LabItemView>;

}  // namespace vl
