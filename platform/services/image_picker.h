#pragma once
// The image picker for one photo from the library: the system photo picker limited to one
// picture, which hands back the original picture upright.
//
// A tap on a photo loads its full picture (off the main thread) and reports it on the main
// thread through didFinishPickingImage (with the asset's identifier); "Cancel" reports
// didCancel. As the platform's picker, it does not dismiss itself. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/image.h"
#include "platform/services/photo_picker.h"
#include "platform/ui/view_controller.h"

namespace services {

class ImagePickerController;

class ImagePickerDelegate {
public:
    virtual ~ImagePickerDelegate() = default;
    virtual void didFinishPickingImage(ImagePickerController& picker, const gfx::ImagePtr& originalImage,
                                       const std::string& assetIdentifier) {
        (void)picker;
        (void)originalImage;
        (void)assetIdentifier;
    }
    virtual void didCancel(ImagePickerController& picker) { (void)picker; }
};

class ImagePickerController : public ui::ViewController {
public:
    ImagePickerController();

    // Held weakly.
    void setDelegate(const std::shared_ptr<ImagePickerDelegate>& delegate) { delegate_ = delegate; }
    // Called once, on the main thread, with the picture (never nullptr) or through cancelled.
    std::function<void(const gfx::ImagePtr& originalImage, const std::string& assetIdentifier)> didFinishPickingImage;
    std::function<void()> didCancel;

    // The photo picker inside (its grid and controls).
    PhotoPickerController& photoPicker() const { return *picker_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void picked(const std::vector<PickerResult>& results);
    void cancelled();

    std::shared_ptr<PhotoPickerController> picker_;
    std::weak_ptr<ImagePickerDelegate> delegate_;
    bool finished_ = false;
};

}  // namespace services
