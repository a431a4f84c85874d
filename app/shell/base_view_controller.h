#pragma once
// BaseViewController: the base of every full screen of the application. It gives each screen its
// screen metrics, the layout rule, the screen-size signal, a loading spinner and a tip bubble.
//
// The layout rule. viewDidLoad() here sets forbidLayoutSubviews; a subclass clears it at the end of
// its own viewDidLoad() once its views exist. Its viewDidLayoutSubviews() calls this one first and
// returns at once while the flag is set; otherwise it lays out all its views by frame arithmetic
// and sets the flag again:
//
//     void viewDidLayoutSubviews() override {
//         BaseViewController::viewDidLayoutSubviews();
//         if (forbidLayoutSubviews) return;
//         ... frames ...
//         forbidLayoutSubviews = true;
//     }
//
// A size change of more than 1 point (a rotation, a resized window) clears the flag, re-lays the
// window manager's overlays (unless the screen is presented) and posts kNotificationScreenSize; a
// change of at most 1 point sets the flag and posts nothing. An owner that changes a screen's width
// by other means (the tablet sidebar) clears the flag itself.
//
// Main thread only.

#include <memory>
#include <string>

#include "platform/ui/blur_view.h"
#include "platform/ui/label.h"
#include "platform/ui/spinner.h"
#include "platform/ui/view_controller.h"

namespace vl {

// Posted on the default centre, with no object, when a screen changed its size.
inline constexpr char kNotificationScreenSize[] = "NOTIFICATION_SCREENSIZE";

class BaseViewController : public ui::ViewController {
public:
    // --- Screen metrics (points), from the last metrics update or the last accepted size change ---
    double screenWidth = 0;
    double screenHeight = 0;
    double minWidth = 0;       // the shorter of the two: the layout unit of the screens
    double screenScale = 1;    // the main screen's pixels per point
    double deviceRatio = 1;    // 0.8 on a phone narrower than 375 points, else 1
    bool iPad = false;         // a tablet whose view is wider than 414 points
    bool iPhoneX = false;      // the device checks, taken when the screen is created
    bool iPadX = false;

    // While set, subclasses skip their layout pass (see the rule above).
    bool forbidLayoutSubviews = false;
    // The y above which showTip() places its bubble; subclasses set the top of their bottom panel.
    double bottomY = 0;

    // The per-screen spinner (nullptr until first shown), and the tip bubble's parts (nullptr
    // outside showTip / hideTip).
    const std::shared_ptr<ui::ActivityIndicator>& loadingAnimatedView() const { return loadingAnimatedView_; }
    const std::shared_ptr<ui::View>& tipBodyView() const { return tipBodyView_; }
    const std::shared_ptr<ui::VisualEffectView>& tipBlurView() const { return tipBlurView_; }
    const std::shared_ptr<ui::Label>& tipLabel() const { return tipLabel_; }

    void viewDidLoad() override;
    // Recomputes the metrics from the view's current size.
    virtual void initScreenData();
    void viewDidLayoutSubviews() override;
    void viewWillTransitionToSize(gfx::Size size, ui::TransitionCoordinator& coordinator) override;

    bool prefersStatusBarHidden() const override { return false; }
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::Default; }
    // All four on a tablet layout, else portrait and upside-down portrait.
    unsigned supportedInterfaceOrientations() const override;

    // The window manager's recorded safe insets.
    virtual double safeTop() const;
    virtual double safeBottom() const;

    // The spinner: built on first use (accent stroke 4 pt wide, radius 16), shown and centred.
    virtual void showLoadingView();
    // Hides it; it stays for the next show.
    virtual void hideLoadingView();
    // Centres the spinner in the view, if it exists.
    virtual void layoutLoadingView();

    // The tip bubble with `text`, centred horizontally with its bottom edge 10 points above bottomY.
    virtual void showTip(const std::string& text);
    // Removes the bubble and releases its parts.
    virtual void hideTip();

protected:
    void init() override;

private:
    std::shared_ptr<ui::ActivityIndicator> loadingAnimatedView_;
    std::shared_ptr<ui::View> tipBodyView_;
    std::shared_ptr<ui::VisualEffectView> tipBlurView_;
    std::shared_ptr<ui::Label> tipLabel_;
};

}  // namespace vl
