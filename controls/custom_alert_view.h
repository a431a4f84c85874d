#pragma once
// CustomAlertView: the application's own alert (a centred card with an optional picture, title,
// message and a column of buttons) and action sheet (full-width buttons with a separate Cancel
// strip, sliding up from the bottom edge).
//
//     auto alert = vl::CustomAlertView::alertViewWithImage(nullptr, title, message);
//     alert->addButtonWithTitle(base::localized("Delete"), true, [](vl::CustomAlertView&) { ... });
//     alert->addButtonWithTitle(base::localized("Cancel"), false, nullptr);
//     alert->show();
//
// Each alert shows in a window of its own (level 2000, the screen dimmed by black at 0.3 alpha)
// that takes every touch while it is up. One alert is on screen at a time: a class-wide queue holds
// every alert asked to show and not yet gone, in the order of asking.
//   - Shown while another is entering, leaving or handling a button, an alert waits and comes on
//     screen when that one has left.
//   - Shown while another is fully on screen, it dismisses that one (whose buttons and cancel block
//     do not run) and comes on screen when the dismissal ends.
//   - The window is made for the first scene that is active in the foreground; when no scene is,
//     it is laid over the main window. With no window to show over at all, the alert waits in the
//     queue (not visible) and comes on screen when a scene becomes active or a window is shown.
// A button runs its handler, then the alert leaves. A sheet's Cancel strip and, with
// allowTapDismiss, a tap anywhere but on a button run cancelBlock and close it.
//
// Main thread only; the queue, the current alert and the animating flag are main-thread state.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace vl {

class CustomAlertView;
using CustomAlertHandler = std::function<void(CustomAlertView& alert)>;

// One button of an alert.
struct CustomAlertItem {
    std::string title;
    bool highlighted = false;        // alerts only: the accent (confirming) style
    CustomAlertHandler action;       // run when pressed, before the alert leaves; may be empty
};

// The button class of the items: pressing shows only as alpha 0.7 (the platform's own pressed
// look is not used).
class CustomAlertButton : public ui::Button {
public:
    CustomAlertButton() : ui::Button(ui::ButtonType::Custom) {}
    void setHighlighted(bool highlighted) override;
};

class CustomAlertView : public ui::ControllerView, public ui::AnimationDelegate {
public:
    // --- Making one ---------------------------------------------------------------------------------
    // An alert (button height 50) with an optional picture, a title and a message; an empty title
    // or message gets no label.
    static std::shared_ptr<CustomAlertView> alertViewWithImage(gfx::ImagePtr image, const std::string& title,
                                                               const std::string& message);
    // A sheet (button height 60) in its dark colours.
    static std::shared_ptr<CustomAlertView> actionSheetView();

    // Appends a button.
    void addButtonWithTitle(const std::string& title, bool highlighted, CustomAlertHandler handler);

    // --- Content (set before show) --------------------------------------------------------------------
    std::string title;
    std::string message;
    gfx::ImagePtr image;
    bool actionSheet = false;
    double buttonItemHeight = 50;
    std::vector<CustomAlertItem> alertItems;
    // Sheet colours; unset for alerts.
    std::optional<gfx::Color> containerBgColor, buttonBgColor, buttonTextColor;

    // Run by the sheet's Cancel strip and by a tap outside the buttons.
    CustomAlertHandler cancelBlock;
    // Life-cycle hooks.
    CustomAlertHandler willShowHandler, didShowHandler, willDismissHandler, didDismissHandler;

    // A tap that lands on no button runs the cancel path. Acts on the window that exists when it is
    // set, so callers set it after show(); a sheet that waited in the queue gets it when it shows.
    bool allowTapDismiss() const { return allowTapDismiss_; }
    void setAllowTapDismiss(bool allow);

    // --- Showing and dismissing -----------------------------------------------------------------------
    void show();
    void dismissWithAnimation(bool animated);
    // On screen, from the start of its show until its teardown.
    bool isVisible() const { return visible_; }

    // --- Parts of one showing (nullptr / empty outside it) -------------------------------------------
    const std::shared_ptr<ui::Window>& alertWindow() const { return alertWindow_; }
    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& messageLabel() const { return messageLabel_; }
    const std::shared_ptr<ui::View>& cancelView() const { return cancelView_; }
    const std::shared_ptr<ui::Button>& cancelButton() const { return cancelButton_; }
    const std::vector<std::shared_ptr<CustomAlertButton>>& buttonArray() const { return buttonArray_; }
    const std::vector<std::shared_ptr<ui::View>>& lineArray() const { return lineArray_; }
    const std::shared_ptr<ui::GestureRecognizer>& windowTapGesture() const { return windowTapGesture_; }

    // --- Steps of a showing ---------------------------------------------------------------------------
    // Builds the parts (when the alert's controller loads its view) and marks the layout dirty.
    void setup();
    // Removes the parts and the window.
    void teardown();
    // Recomputes the frames when the layout is dirty.
    void validateLayout();
    void invaliadateLayout();
    bool isLayoutDirty() const { return layoutDirty_; }
    void transitionInWithCompletion(std::function<void(bool finished)> completion);
    void transitionOutWithCompletion(std::function<void(bool finished)> completion);
    void animationDidStop(ui::LayerAnimation& animation, bool finished) override;
    void cancelAction(ui::Control* sender);
    void buttonAction(ui::Control& sender);
    void windowTapAction(ui::GestureRecognizer& recognizer);
    // The container's place once on screen (the alert controller's layout pass).
    void placeContainer();

    // --- Class-wide state -----------------------------------------------------------------------------
    static std::vector<std::shared_ptr<CustomAlertView>>& sharedQueue();
    static std::shared_ptr<CustomAlertView> currentAlertView();
    static void setCurrentAlertView(const std::shared_ptr<CustomAlertView>& alert);
    static bool isAnimating();
    static void setAnimating(bool animating);

protected:
    void layoutSubviews() override;

private:
    std::shared_ptr<CustomAlertView> self();
    void installTapDismiss();
    static void waitForHost();

    bool allowTapDismiss_ = false;
    bool visible_ = false;
    bool dismissing_ = false;
    bool layoutDirty_ = false;

    std::shared_ptr<ui::Window> alertWindow_;
    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> messageLabel_;
    std::shared_ptr<ui::View> cancelView_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::vector<std::shared_ptr<CustomAlertButton>> buttonArray_;
    std::vector<std::shared_ptr<ui::View>> lineArray_;
    std::shared_ptr<ui::GestureRecognizer> windowTapGesture_;
};

}  // namespace vl
