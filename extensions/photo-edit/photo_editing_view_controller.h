#pragma once
// PhotoEditingViewController: the plug-in's principal class. The host opens it on one picture: the
// device mock-up canvas (PhotoPhoneView) above a tool area with four tools (device, background,
// ratio, scale) and two toggles (orientation, blurred background). Finishing renders the
// composition from the full-size picture, writes it as a JPEG where the output asks and attaches
// the JPEG bytes as adjustment data. Earlier adjustments are always declined and cancelling asks
// nothing.
//
// Layout runs on every pass unless a size transition changed neither side by more than 1 pt, which
// stops it until a transition that does.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/custom_slider_view.h"
#include "controls/p_icon_button.h"
#include "controls/ratio_setting_view.h"
#include "extensions/photo-edit/photo_phone_view.h"
#include "panels/color_setting_view.h"
#include "platform/photos/content_editing.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/spinner.h"
#include "platform/ui/view_controller.h"
#include "toolkit/device_picker.h"

namespace vl::photoedit {

// The principal class's name, as the bundle's Info.json names it.
inline constexpr char kPrincipalClassName[] = "PhotoEditingViewController";

class PhotoEditingViewController : public ui::ViewController, public photos::ContentEditingController {
public:
    // The ratio entries of the ratio tool; entry 3 is selected at start.
    static std::vector<std::string> ratioEntries();

    // --- Content editing ----------------------------------------------------------------------
    bool canHandleAdjustmentData(const photos::AdjustmentData&) override { return false; }
    void startContentEditing(std::shared_ptr<photos::ContentEditingInput> input, gfx::ImagePtr placeholderImage) override;
    // Renders on a global queue; completes with null unless a good JPEG was written.
    void finishContentEditing(std::function<void(std::shared_ptr<photos::ContentEditingOutput>)> completion) override;
    bool shouldShowCancelConfirmation() const override { return false; }
    void cancelContentEditing() override {}

    // --- Life cycle ----------------------------------------------------------------------------
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillTransitionToSize(gfx::Size size, ui::TransitionCoordinator& coordinator) override;

    void initData();
    void initPhoneView();
    void initBottomView();
    void setupBottomView();
    void setupPhoneView();

    // --- Tools -----------------------------------------------------------------------------------
    void phoneAction();
    void backgroundAction();
    void ratioAction();
    void scaleAction();
    void orientationAction();
    void blurAction();

    // --- State (read by tests) -----------------------------------------------------------------
    const std::shared_ptr<photos::ContentEditingInput>& input() const { return input_; }
    const gfx::ImagePtr& image() const { return image_; }
    const std::shared_ptr<PhotoPhoneView>& photoPhoneView() const { return photoPhoneView_; }
    const std::shared_ptr<ui::ScrollView>& bottomContainerView() const { return bottomContainerView_; }
    const ui::ViewPtr& bottomHeaderView() const { return bottomHeaderView_; }
    const std::shared_ptr<PIconButton>& phoneButton() const { return phoneButton_; }
    const std::shared_ptr<ui::Button>& backgroundButton() const { return backgroundButton_; }
    const std::shared_ptr<ui::Button>& ratioButton() const { return ratioButton_; }
    const std::shared_ptr<ui::Button>& scaleButton() const { return scaleButton_; }
    const std::shared_ptr<PIconButton>& orientationButton() const { return orientationButton_; }
    const std::shared_ptr<ui::ImageView>& blurImgView() const { return blurImgView_; }
    const std::shared_ptr<ui::Button>& blurButton() const { return blurButton_; }
    const std::shared_ptr<ui::ShapeLayer>& bgShapeLayer() const { return bgShapeLayer_; }
    const std::shared_ptr<ColorSettingView>& canvasSettingView() const { return canvasSettingView_; }
    const std::shared_ptr<DevicePickerView>& devicePickerView() const { return devicePickerView_; }
    const std::shared_ptr<RatioSettingView>& ratioSettingView() const { return ratioSettingView_; }
    const std::shared_ptr<CustomSliderView>& scaleSliderView() const { return scaleSliderView_; }
    const std::shared_ptr<ui::ActivityIndicator>& loadingView() const { return loadingView_; }
    double maxHeight() const { return maxHeight_; }
    double screenWidth() const { return screenWidth_; }
    double screenHeight() const { return screenHeight_; }
    gfx::Size screenSize() const { return screenSize_; }
    bool forbidLayoutSubviews() const { return forbidLayoutSubviews_; }

    // The panel callbacks, as the panels call them.
    void colorPicked(const ColorValue& colors, long index);
    void ratioPicked(std::int64_t index, double ratio);
    void devicePicked(DeviceModelPtr device);
    void scaleChanged(double value);

private:
    // The canvas and the tool area made while the picture is still coming (the screen's first
    // layout), kept off the screen until startContentEditing shows them; let go of when no picture
    // comes or the width has changed meanwhile.
    void buildAhead();
    void dropBuiltAhead();
    void selectTool(ui::Button& button);
    void refitCanvas();
    std::weak_ptr<PhotoEditingViewController> weakSelf();

    std::shared_ptr<photos::ContentEditingInput> input_;
    gfx::ImagePtr image_;
    std::shared_ptr<PhotoPhoneView> photoPhoneView_;
    PhotoPhoneView::FramePictureAhead frameAhead_;   // until the canvas takes it
    std::shared_ptr<ui::ScrollView> bottomContainerView_;
    ui::ViewPtr bottomHeaderView_;
    std::shared_ptr<PIconButton> phoneButton_;
    std::shared_ptr<ui::Button> backgroundButton_, ratioButton_, scaleButton_;
    std::shared_ptr<ui::ShapeLayer> bgShapeLayer_;
    std::shared_ptr<PIconButton> orientationButton_;
    std::shared_ptr<ui::ImageView> blurImgView_;
    std::shared_ptr<ui::Button> blurButton_;
    std::shared_ptr<ColorSettingView> canvasSettingView_;
    std::shared_ptr<DevicePickerView> devicePickerView_;
    std::shared_ptr<RatioSettingView> ratioSettingView_;
    std::shared_ptr<CustomSliderView> scaleSliderView_;
    std::shared_ptr<ui::ActivityIndicator> loadingView_;
    double maxHeight_ = 0;
    double screenWidth_ = 0, screenHeight_ = 0;
    gfx::Size screenSize_;
    bool forbidLayoutSubviews_ = false;
    bool started_ = false;      // startContentEditing has been called
    bool builtAhead_ = false;   // the canvas and the tools are built, off the screen
    double builtAheadWidth_ = 0;
};

}  // namespace vl::photoedit
