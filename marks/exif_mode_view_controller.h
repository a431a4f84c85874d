#pragma once
// ExifModeViewController: the EXIF caption mode. The user picks one library photo; the screen
// shows it in the eleven shot-information layouts at once (ExifLabView previews), with the
// photo's camera, exposure, time and place read from its metadata. A tap on a preview hands the
// layout, the shot information and the preview's slot to the template editor.
//
// Previews: layouts 1-5 small (three to a row on a tablet, two on a phone, the fifth under the
// third), 6-9 beside the photo and 10-11 under it (two to a row on a tablet, one on a phone).
//
// Every photo is read into a fresh node (readShotInformation): nothing of the photo before stays.
// Places come from the offline geocoder.
//
// Main thread only; the image data request and the geocoder answer on the main queue.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/shell/base_view_controller.h"
#include "controls/custom_blur_button.h"
#include "picker/photo_picker_view.h"
#include "platform/base/value.h"
#include "platform/geo/geocoder.h"
#include "platform/photos/asset.h"
#include "templates/collage-b/exif_lab_view.h"
#include "toolkit/exif_node.h"
#include "toolkit/lab_node.h"

namespace vl {

class ExifModeViewController : public BaseViewController {
public:
    static constexpr int kLayoutCount = 11;

    // State.
    ExifNodePtr node;
    std::optional<photos::Asset> asset;
    gfx::ImagePtr image;
    std::optional<base::Value> imageInfo;
    std::shared_ptr<geo::Geocoder> geocoder;
    // Finished readings (alert or previews updated), for tests.
    long shotReadings = 0;

    // Views.
    std::vector<std::shared_ptr<ExifLabView>> itemViewArray;   // layouts 1-11 in order
    std::shared_ptr<ui::ScrollView> contentScrollView;
    std::shared_ptr<ui::View> navigationView;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<CustomBlurButton> backButton, closeButton;
    std::shared_ptr<ui::Button> albumButton;
    std::shared_ptr<ui::View> photoSheetView;
    std::shared_ptr<PhotoPickerView> photoPickerView;

    // The hand-off to the template editor; unset, a tap logs a warning and does nothing.
    using EditHandler = std::function<void(ExifModeViewController&, const LabNodePtr& slot, std::int64_t layout)>;
    static void setEditHandler(EditHandler handler);

    void pickPhotoAction();
    void albumAction();
    // The picker's selection and closing.
    void pickerSelected(const std::vector<MediaItem>& items);
    void pickerClosed();
    // Reads imageInfo into node and updates the previews.
    void setupExifInfo();
    void editNode(const LabNodePtr& slot, std::int64_t layout);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void initContentView();
    void initNavigationView();
    void setupViews();
    void readPickedAsset();
    void showFailAlert();
    void finishReading();
};

}  // namespace vl
