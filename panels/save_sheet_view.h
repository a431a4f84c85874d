#pragma once
// SaveSheetView: the bottom sheet every export of the template editor and of the Grid collage
// editor starts at. A dimming overlay over the host's view and a rounded, blurred body titled
// "Save to" listing the targets that suit the picture's shape: Album and Files always, the square
// widget sizes for a picture within 0.1 of square, the medium widget for one within 0.1 of 2.1:1.
// A chosen row is reported as a SaveSheetSaveType through saveBlock; from then on the sheet only
// shows what the host reports through updateStatus (SaveSheetStatus). The more button reports the
// share-sheet target (5) and changes nothing else. The sheet renders, writes and shares nothing.
//
// Hosts: create it with the render ratio, keep it in one property, add it to their view, set its
// frame to their bounds, call setupViews, then show; set saveBlock and closeBlock (which drops the
// host's reference). Closing calls closeBlock at once, before the slide-out ends; the sheet
// removes itself when the slide ends.
//
// A chosen row takes no further taps from the tap until the save it started has ended (status 2
// or 3), so that a second tap cannot start a second save of the same picture.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/image.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/spinner.h"
#include "platform/ui/tap.h"
#include "platform/ui/view.h"

namespace vl {

enum SaveSheetSaveType : long {
    SaveSheetSaveTypeAlbum = 0,
    SaveSheetSaveTypeSmallWidget = 1,
    SaveSheetSaveTypeMediumWidget = 2,
    SaveSheetSaveTypeLargeWidget = 3,
    SaveSheetSaveTypeFiles = 4,
    SaveSheetSaveTypeShare = 5,
};

enum SaveSheetStatus : long {
    SaveSheetStatusComposing = 0,
    SaveSheetStatusSaving = 1,
    SaveSheetStatusSaved = 2,
    SaveSheetStatusFailed = 3,
};

class SaveOptionView : public ui::View {
public:
    std::function<void(SaveOptionView& row)> clickBlock;
    long saveType = 0;  // the SaveSheetSaveType the row stands for

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const gfx::ImagePtr& normalIcon() const { return normalIcon_; }
    // Also puts the picture into the icon view.
    void setNormalIcon(gfx::ImagePtr icon);
    const gfx::ImagePtr& selectedIcon() const { return selectedIcon_; }
    void setSelectedIcon(gfx::ImagePtr icon) { selectedIcon_ = std::move(icon); }
    bool selected() const { return selected_; }
    // Green with a white title and the selected icon, or white with a dark title and the normal one.
    void setSelected(bool selected);
    bool checked() const { return checked_; }
    void setChecked(bool checked);

    const std::shared_ptr<ui::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::ImageView>& checkedView() const { return checkedView_; }
    const std::shared_ptr<ui::ActivityIndicator>& loadingView() const { return loadingView_; }
    const std::shared_ptr<ui::Button>& customButton() const { return customButton_; }

    void setupViews() override;
    void layoutSubviews() override { setupViews(); }

protected:
    void initView() override;

private:
    std::string title_;
    gfx::ImagePtr normalIcon_, selectedIcon_;
    bool selected_ = false;
    bool checked_ = false;
    std::shared_ptr<ui::ImageView> iconView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::ImageView> checkedView_;
    std::shared_ptr<ui::ActivityIndicator> loadingView_;
    std::shared_ptr<ui::Button> customButton_;
};

class SaveSheetView : public ui::View, public ui::GestureRecognizerDelegate {
public:
    // ui::make<SaveSheetView>(frame, renderRatio): width / height of the picture to be saved.
    explicit SaveSheetView(double renderRatio = 1) : renderRatio_(renderRatio) {}

    std::function<void(long saveType)> saveBlock;
    std::function<void()> closeBlock;

    double renderRatio() const { return renderRatio_; }
    // The row chosen last (a SaveSheetSaveType); the more button does not change it.
    long saveType() const { return saveType_; }
    bool animated() const { return animated_; }

    // Lays the body and the rows out for the current frame.
    void setupViews() override;
    // Dims the overlay and springs the body up; nothing once shown.
    void show();
    void updateStatus(long status);
    // Back to "Save to" without a failure toast (a save the user cancelled): the rows take taps
    // again and the chosen one shows neither progress nor a check.
    void resetStatus();
    // Starts the slide-out and calls closeBlock at once; the sheet leaves its superview when the
    // slide ends. Only the first call does anything.
    void closeAction();

    // The offers for a ratio: the square widgets within 0.1 of 1, else the medium one within 0.1 of
    // 2.1 (single-precision constants compared in double).
    static bool offersSquareWidgets(double ratio);
    static bool offersMediumWidget(double ratio);
    // The rows in order from the top, as SaveSheetSaveType numbers.
    static std::vector<long> rowTypes(double ratio);

    const std::shared_ptr<ui::Button>& moreButton() const { return moreButton_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::View>& bodyView() const { return bodyView_; }
    const std::shared_ptr<ui::VisualEffectView>& blurView() const { return blurView_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGesture() const { return tapGesture_; }
    const std::shared_ptr<SaveOptionView>& albumItemView() const { return albumItemView_; }
    const std::shared_ptr<SaveOptionView>& fileItemView() const { return fileItemView_; }
    const std::shared_ptr<SaveOptionView>& smallItemView() const { return smallItemView_; }
    const std::shared_ptr<SaveOptionView>& mediumItemView() const { return mediumItemView_; }
    const std::shared_ptr<SaveOptionView>& largeItemView() const { return largeItemView_; }
    // The row of a SaveSheetSaveType, nullptr for one the ratio does not offer.
    std::shared_ptr<SaveOptionView> rowOfType(long saveType) const;

    bool shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) override;

protected:
    void initView() override;

private:
    std::shared_ptr<SaveOptionView> makeRow(long saveType, const char* title, const char* imageName);
    void chooseRow(SaveOptionView& row);
    void dismissWithCompletion(std::function<void()> completion);
    gfx::Point bodyCenter(bool shown) const;

    double renderRatio_ = 1;
    long saveType_ = 0;
    bool animated_ = false;
    bool closing_ = false;
    std::shared_ptr<ui::Button> moreButton_, closeButton_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> bodyView_;
    std::shared_ptr<ui::VisualEffectView> blurView_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGesture_;
    std::shared_ptr<SaveOptionView> albumItemView_, fileItemView_, smallItemView_, mediumItemView_, largeItemView_;
};

}  // namespace vl
