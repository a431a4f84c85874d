#pragma once
// LabEditViewController: the slot re-framing screen. It shows a frame of the slot's ratio with the
// whole photo behind it; the photo is dragged and pinched behind the frame and may be replaced
// through an embedded picker. Every edit goes to a working copy of the slot; Done writes the crop
// (and a new photo) into the slot and reports it through editBlock; Back changes nothing.
//
// It knows nothing of the editor that opens it: the item sheet and the wallpaper editor both give
// it a slot and an editBlock and push it on their navigation stack.
//
// A slot without a target ratio (target ratio 0 or less, "Auto") is framed at the photo's own
// ratio, and Done never writes a crop that is not finite. Pinching stops when the photo's longer
// side reaches ten times the frame's longer side.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include "app/shell/base_view_controller.h"
#include "picker/picked_media.h"
#include "platform/photos/asset.h"
#include "toolkit/lab_node.h"

namespace ui {
class ImageView;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class TapGestureRecognizer;
class View;
}  // namespace ui

namespace vl {

class CustomBlurButton;
class GradientBgButton;
class PIconButton;
class PhotoPickerView;

class LabEditViewController : public BaseViewController {
public:
    // The photo view stops growing at this many times the frame's longer side.
    static constexpr double kMaxPinchFactor = 10;

    const LabNodePtr& labNode() const { return labNode_; }
    // Stores the slot and builds the working copy (photo, ratio and crop of the slot).
    void setLabNode(LabNodePtr node);
    const LabNodePtr& copyNode() const { return mCopyNode_; }
    // Run once by Done with the slot, after it was written and before the screen is popped.
    std::function<void(const LabNodePtr& node)> editBlock;

    const std::optional<photos::Asset>& asset() const { return asset_; }
    const gfx::ImagePtr& image() const { return image_; }
    double containerMaxHeight() const { return containerMaxHeight_; }
    // The ratio the frame is drawn at: the working copy's target ratio, or the photo's own ratio
    // when that is 0 or less.
    double frameRatio() const;

    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    const std::shared_ptr<ui::ImageView>& srcImageView() const { return srcImageView_; }
    const std::shared_ptr<CustomBlurButton>& backButton() const { return backButton_; }
    const std::shared_ptr<GradientBgButton>& doneButton() const { return doneButton_; }
    const std::shared_ptr<PIconButton>& albumButton() const { return albumButton_; }
    const std::shared_ptr<ui::View>& photoSheetView() const { return photoSheetView_; }
    const std::shared_ptr<PhotoPickerView>& photoPickerView() const { return photoPickerView_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void doneAction();
    void backAction();
    void albumAction() { pickPhotoAction(); }
    void imageTapAction() { pickPhotoAction(); }
    void imagePanAction(ui::PanGestureRecognizer& pan);
    void imagePinchAction(ui::PinchGestureRecognizer& pinch);
    void adjustImageView();
    void finishPinch();
    void setupImageView();
    // Raises the picker sheet, or re-places it when it is up.
    void pickPhotoAction();
    // The picker's selection (the first item is used) and its close.
    void didPickPhoto(const MediaItem& item);
    void closePicker();

private:
    double sheetHeight();

    LabNodePtr labNode_;
    LabNodePtr mCopyNode_;
    std::optional<photos::Asset> asset_;
    gfx::ImagePtr image_;
    double containerMaxHeight_ = 0;
    // Tags thumbnail requests: an answer for a photo that was replaced since is dropped.
    int photoGeneration_ = 0;
    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<ui::ImageView> srcImageView_;
    std::shared_ptr<CustomBlurButton> backButton_;
    std::shared_ptr<GradientBgButton> doneButton_;
    std::shared_ptr<PIconButton> albumButton_;
    std::shared_ptr<ui::View> photoSheetView_;
    std::shared_ptr<PhotoPickerView> photoPickerView_;
    std::shared_ptr<ui::PanGestureRecognizer> pan_;
    std::shared_ptr<ui::PinchGestureRecognizer> pinch_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
};

}  // namespace vl
