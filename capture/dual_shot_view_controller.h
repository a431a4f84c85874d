#pragma once
// DualShotViewController: the dual camera. One photo from the back camera and one from the front
// in the same moment, shown live in one of two arrangements (the front as an inset over the back,
// type 1, or side by side, type 2), reviewed, retaken, and handed with the arrangement to the
// template editor. The session stops once the pair is in (or after 3 s without it); Next takes only
// a complete pair.
//
// Main thread only; the session starts and stops on the default global queue.

#include <memory>
#include <string>

#include "app/shell/base_view_controller.h"
#include "capture/camera_support.h"
#include "picker/picked_media.h"
#include "platform/media/capture.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/pan.h"
#include "platform/ui/tap.h"

namespace vl {

class CustomBlurButton;
class GradientBgButton;
class PtTakeButton;
class ShotModeView;

class DualShotViewController : public BaseViewController, public media::CapturePhotoCaptureDelegate {
public:
    static constexpr double kPairTimeout = 3.0;

    // The arrangement (ShotType 1 or 2); set by the chooser, changed by the switch.
    long type = 1;
    double itemRatio() const { return itemRatio_; }
    // Index 0 the back photo, 1 the front photo; an empty item until the photo arrives.
    const PickedMediaListPtr& imageArray() const { return imageArray_; }

    const std::shared_ptr<GradientBgButton>& nextButton() const { return nextButton_; }
    const std::shared_ptr<CustomBlurButton>& backButton() const { return backButton_; }
    const std::shared_ptr<ShotModeView>& stackThumbView() const { return stackThumbView_; }
    const std::shared_ptr<ShotModeView>& linearThumbView() const { return linearThumbView_; }
    const std::shared_ptr<ui::View>& shotView() const { return shotView_; }
    const std::shared_ptr<ui::ImageView>& wideImgView() const { return wideImgView_; }
    const std::shared_ptr<ui::ImageView>& frontImgView() const { return frontImgView_; }
    const std::shared_ptr<PtTakeButton>& takeButton() const { return takeButton_; }
    const std::shared_ptr<ui::Button>& retakeButton() const { return retakeButton_; }
    const std::shared_ptr<ui::View>& widePreviewView() const { return widePreviewView_; }
    const std::shared_ptr<ui::View>& frontPreviewView() const { return frontPreviewView_; }
    const std::shared_ptr<CameraStatusView>& wideStatusView() const { return wideStatusView_; }
    const std::shared_ptr<CameraStatusView>& frontStatusView() const { return frontStatusView_; }
    const std::shared_ptr<media::CaptureMultiCamSession>& session() const { return session_; }
    bool inReview() const { return review_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void takeAction();
    void retakeAction();
    void nextAction();
    void frontTapAction();
    void frontPanAction(ui::PanGestureRecognizer& pan);
    // A tap on a switch tile.
    void switchAction(ShotModeView& tile);
    void didFinishProcessingPhoto(media::CapturePhotoOutput& output, const media::CapturePhoto& photo,
                                  const std::string& error) override;

    // The frames of the arrangement for the screen's minWidth at load.
    struct Geometry {
        gfx::Size stage;
        gfx::Rect back, front;
        double frontCorner = 0;
    };
    static Geometry geometryFor(long type, double minWidth, double itemRatio);

private:
    void buildViews();
    void setupSession();
    void setupViews();
    void startRunning();
    void stopRunning();
    // The pair is over: both photos in, or the wait ran out.
    void finishPair(long generation);

    PickedMediaListPtr imageArray_;
    double itemRatio_ = 0.75;
    double loadMinWidth_ = 0;
    bool review_ = false;
    long pairGeneration_ = 0;
    int pairAnswers_ = 0, pairExpected_ = 0;
    std::shared_ptr<GradientBgButton> nextButton_;
    std::shared_ptr<CustomBlurButton> backButton_;
    std::shared_ptr<ShotModeView> stackThumbView_, linearThumbView_;
    std::shared_ptr<ui::View> shotView_;
    std::shared_ptr<ui::ImageView> wideImgView_, frontImgView_;
    std::shared_ptr<PtTakeButton> takeButton_;
    std::shared_ptr<ui::Button> retakeButton_;
    std::shared_ptr<ui::View> widePreviewView_, frontPreviewView_;
    std::shared_ptr<CameraStatusView> wideStatusView_, frontStatusView_;
    std::shared_ptr<ui::TapGestureRecognizer> frontTapGesture_;
    std::shared_ptr<ui::PanGestureRecognizer> frontPanGesture_;
    std::shared_ptr<media::CaptureMultiCamSession> session_;
    std::shared_ptr<media::CaptureDevice> wideDevice_, frontDevice_;
    std::shared_ptr<media::CaptureDeviceInput> wideInput_, frontInput_;
    std::shared_ptr<media::CapturePhotoOutput> widePhotoOutput_, frontPhotoOutput_;
    std::unique_ptr<media::CaptureVideoPreviewLayer> widePreviewLayer_, frontPreviewLayer_;
    bool running_ = false;
};

}  // namespace vl
