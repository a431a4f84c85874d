#pragma once
// WallpaperSheetView: the bottom sheet both wallpaper editors show while a wallpaper is rendered
// and saved. It opens with a spinner; updateWithImage() switches it to the result: "Saved to the
// album", a Share button (the share sheet with the picture) and a Set Wallpaper button (the
// desktop's wallpaper, through the settings address "App-Prefs:root=Wallpaper"). A failed save
// (saveFailed()) closes the sheet: the save's own toast says what happened.
//
// Hosts: on Save they disable their button, create a sheet when they have none, add it on top of
// their view with their bounds as frame, call setupViews and show, and set closeBlock to drop their
// reference; when the save answers they call updateWithImage (or saveFailed) on the main queue and
// enable their button again. A tap outside the body (once shown) or on the close button closes it.
//
// Set Wallpaper writes the picture as JPEG into services::wallpaperDirectory() and opens the
// settings address with the option "picture", its absolute path, when the application can open it;
// after a set the older pictures there are removed. When it cannot, nothing happens.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "controls/gradient_bg_button.h"
#include "platform/gfx/image.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/spinner.h"
#include "platform/ui/tap.h"
#include "platform/ui/view.h"

namespace vl {

class WallpaperSheetView : public ui::View, public ui::GestureRecognizerDelegate {
public:
    static constexpr double kBodyHeight = 235;

    // Called after the sheet has closed and left its superview.
    std::function<void()> closeBlock;

    const gfx::ImagePtr& image() const { return image_; }
    bool animated() const { return animated_; }
    bool forbidLayout() const { return forbidLayout_; }
    // The result (label and buttons) is showing.
    bool finished() const { return finished_; }

    void setupViews() override;
    void layoutSubviews() override;
    // Dims the background and springs the body up; nothing once it has appeared.
    void show();
    // The saved picture: the result state.
    void updateWithImage(gfx::ImagePtr image);
    // The save failed: the sheet closes itself (its host's toast tells why).
    void saveFailed();
    // Slides the body out, then calls `completion`.
    void dismissWithCompletion(std::function<void()> completion);

    void shareAction();
    void wallpaperAction();

    // The file Set Wallpaper wrote last (empty before).
    const std::string& wallpaperFile() const { return wallpaperFile_; }

    const std::shared_ptr<ui::View>& bodyView() const { return bodyView_; }
    const std::shared_ptr<ui::VisualEffectView>& blurView() const { return blurView_; }
    const std::shared_ptr<ui::ActivityIndicator>& loadingView() const { return loadingView_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
    const std::shared_ptr<ui::Label>& successLabel() const { return successLabel_; }
    const std::shared_ptr<GradientBgButton>& successView() const { return successView_; }
    const std::shared_ptr<ui::Button>& shareButton() const { return shareButton_; }
    const std::shared_ptr<GradientBgButton>& wallpaperButton() const { return wallpaperButton_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGesture() const { return tapGesture_; }

    bool shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) override;

protected:
    void initView() override;

private:
    void closeAction();
    double bottomInset() const;

    gfx::ImagePtr image_;
    std::string wallpaperFile_;
    bool animated_ = false;
    bool forbidLayout_ = false;
    bool finished_ = false;
    bool closing_ = false;
    std::shared_ptr<ui::View> bodyView_;
    std::shared_ptr<ui::VisualEffectView> blurView_;
    std::shared_ptr<ui::ActivityIndicator> loadingView_;
    std::shared_ptr<ui::Button> closeButton_;
    std::shared_ptr<ui::Label> successLabel_;
    std::shared_ptr<GradientBgButton> successView_;
    std::shared_ptr<ui::Button> shareButton_;
    std::shared_ptr<GradientBgButton> wallpaperButton_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGesture_;
};

}  // namespace vl
