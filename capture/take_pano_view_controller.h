#pragma once
// TakePanoViewController: the "Take" camera. Up to nine square shots, one per tap, with the back
// camera or (switched) the front one, under a preview shaped "4:3", "1:1" or "3:4"; the shots gather
// in a strip where each can be deleted, and a tap on the preview focuses there. Next hands the very
// list of shots and the chosen shape's ratio to the template editor as shot type 3.
//
// Main thread only; the session starts and stops on the default global queue.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/base_view_controller.h"
#include "capture/camera_support.h"
#include "picker/picked_media.h"
#include "platform/media/capture.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"

namespace vl {

class CustomBlurButton;
class GradientBgButton;
class PIconButton;
class PtTakeButton;

class TakePanoViewController : public BaseViewController,
                               public media::CapturePhotoCaptureDelegate,
                               public ui::CollectionViewDataSource,
                               public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr long kMaxShots = 9;

    const PickedMediaListPtr& imageArray() const { return imageArray_; }
    bool allowTake() const { return allowTake_; }
    const std::vector<std::string>& ratioStringArray() const { return ratioStringArray_; }
    const std::vector<std::shared_ptr<ui::Button>>& ratioButtonArray() const { return ratioButtonArray_; }
    long ratioIdx() const { return ratioIdx_; }
    double itemRatio() const { return itemRatio_; }
    const std::shared_ptr<ui::View>& previewContainer() const { return previewContainer_; }
    media::CaptureVideoPreviewLayer* previewLayer() const { return previewLayer_.get(); }
    const std::shared_ptr<ui::View>& focusView() const { return focusView_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<media::CaptureSession>& session() const { return session_; }
    const std::shared_ptr<media::CaptureDeviceInput>& videoInput() const { return videoInput_; }
    const std::shared_ptr<media::CaptureDevice>& captureDevice() const { return captureDevice_; }
    const std::shared_ptr<CameraStatusView>& statusView() const { return statusView_; }
    const std::shared_ptr<CustomBlurButton>& backButton() const { return backButton_; }
    const std::shared_ptr<GradientBgButton>& nextButton() const { return nextButton_; }
    const std::shared_ptr<PtTakeButton>& takeButton() const { return takeButton_; }
    const std::shared_ptr<PIconButton>& toggleButton() const { return toggleButton_; }
    std::function<void()> focusDismissBlock;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void takeAction();
    void toggleAction();
    void ratioAction(ui::Button& sender);
    void nextAction();
    // A tap at `p` in the preview area.
    void tapFocusAction(gfx::Point p);
    void didFinishProcessingPhoto(media::CapturePhotoOutput& output, const media::CapturePhoto& photo,
                                  const std::string& error) override;

    std::vector<std::shared_ptr<media::CaptureDevice>> captureDevices();
    std::shared_ptr<media::CaptureDevice> cameraWithPosition(media::CaptureDevicePosition position);
    std::shared_ptr<media::CaptureDevice> frontCamera();
    std::shared_ptr<media::CaptureDevice> backCamera();

    // The strip.
    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;

private:
    void initNavigationView();
    void initCameraButtons();
    void initCameraView();
    void initCollectionView();
    void setupViews();
    void setupCollectionView();
    void setupTakeStatus();
    void startRunning();
    void stopRunning();
    // The preview of the device in use, below every other sublayer of the preview area.
    void attachPreview();
    void deleteShot(const MediaItem& item);

    PickedMediaListPtr imageArray_;
    bool allowTake_ = true;
    std::vector<std::string> ratioStringArray_{"4:3", "1:1", "3:4"};
    std::vector<std::shared_ptr<ui::Button>> ratioButtonArray_;
    long ratioIdx_ = 1;
    double itemRatio_ = 1;
    std::shared_ptr<ui::View> previewContainer_;
    std::unique_ptr<media::CaptureVideoPreviewLayer> previewLayer_;
    std::shared_ptr<ui::View> focusView_;
    std::shared_ptr<CameraStatusView> statusView_;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<media::CaptureSession> session_;
    std::shared_ptr<media::CaptureDeviceInput> videoInput_;
    std::shared_ptr<media::CaptureDevice> captureDevice_;
    std::shared_ptr<media::CapturePhotoOutput> stillImageOutput_;
    std::shared_ptr<CustomBlurButton> backButton_;
    std::shared_ptr<GradientBgButton> nextButton_;
    std::shared_ptr<PtTakeButton> takeButton_;
    std::shared_ptr<PIconButton> toggleButton_;
};

}  // namespace vl
