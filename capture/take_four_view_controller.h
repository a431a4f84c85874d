#pragma once
// TakeFourViewController: the "Take 4" camera. Four square shots with the front camera, the first
// at the shutter's tap and each of the others at the end of a countdown over the preview; after the
// fourth the block of shots grows over the preview and Retake and Next appear. Next hands the very
// list of shots to the template editor as shot type 4.
//
// Main thread only, except the countdown's decrement, which runs on the screen's queue "MyQueue".

#include <atomic>
#include <memory>
#include <vector>

#include "app/shell/base_view_controller.h"
#include "capture/camera_support.h"
#include "picker/picked_media.h"
#include "platform/base/dispatch.h"
#include "platform/base/timer.h"
#include "platform/media/capture.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace vl {

class CustomBlurButton;
class GradientBgButton;
class PtTakeButton;

class TakeFourViewController : public BaseViewController, public media::CapturePhotoCaptureDelegate {
public:
    long type = 4;
    // The shots of the current sequence, in order; handed to the editor as this very object.
    const PickedMediaListPtr& imageArray() const { return imageArray_; }
    long index() const { return index_; }
    double itemRatio() const { return itemRatio_; }
    long timeCount() const { return timeCount_->load(); }
    bool timerRunning() const { return timer_ != nullptr; }

    const std::vector<std::shared_ptr<ui::ImageView>>& itemViewArray() const { return itemViewArray_; }
    const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
    const std::shared_ptr<ui::View>& previewView() const { return previewView_; }
    const std::shared_ptr<ui::Label>& countdownLabel() const { return countdownLabel_; }
    const std::shared_ptr<CameraStatusView>& statusView() const { return statusView_; }
    const std::shared_ptr<media::CaptureSession>& session() const { return session_; }
    const std::shared_ptr<CustomBlurButton>& backButton() const { return backButton_; }
    const std::shared_ptr<PtTakeButton>& takeButton() const { return takeButton_; }
    const std::shared_ptr<ui::Button>& retakeButton() const { return retakeButton_; }
    const std::shared_ptr<GradientBgButton>& nextButton() const { return nextButton_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void takeAction();
    void retakeAction();
    void nextAction();
    void didFinishProcessingPhoto(media::CapturePhotoOutput& output, const media::CapturePhoto& photo,
                                  const std::string& error) override;

    std::shared_ptr<media::CaptureDevice> frontCamera();
    void startTimer();
    void stopTimer();

private:
    void initContentView();
    void setupViews();
    void startRunning();
    void stopRunning();
    // A shot that gave no picture: the same slot is armed again, with a tip.
    void shotFailed();

    PickedMediaListPtr imageArray_;
    long index_ = 0;
    double itemRatio_ = 1;
    std::vector<std::shared_ptr<ui::ImageView>> itemViewArray_;
    std::shared_ptr<ui::View> contentView_, previewView_;
    std::unique_ptr<media::CaptureVideoPreviewLayer> previewLayer_;
    std::shared_ptr<ui::Label> countdownLabel_;
    std::shared_ptr<CameraStatusView> statusView_;
    std::shared_ptr<std::atomic<long>> timeCount_ = std::make_shared<std::atomic<long>>(0);
    std::shared_ptr<base::DispatchQueue> queue_;
    std::unique_ptr<base::TimerSource> timer_;
    std::shared_ptr<media::CaptureSession> session_;
    std::shared_ptr<media::CaptureDevice> captureDevice_;
    std::shared_ptr<media::CaptureDeviceInput> deviceInput_;
    std::shared_ptr<media::CapturePhotoOutput> captureOutput_;
    std::shared_ptr<CustomBlurButton> backButton_;
    std::shared_ptr<PtTakeButton> takeButton_;
    std::shared_ptr<ui::Button> retakeButton_;
    std::shared_ptr<GradientBgButton> nextButton_;
};

}  // namespace vl
