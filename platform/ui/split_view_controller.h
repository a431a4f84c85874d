#pragma once
// ui::SplitViewController: a primary column (the sidebar) and a secondary column (the detail side).
//
// The primary column is primaryColumnWidth() points wide: the preferred width (Automatic: 320)
// kept between the minimum and maximum widths and never wider than the view. Display modes:
//   SecondaryOnly       the secondary column takes the whole view; the sidebar is hidden.
//   OneBesideSecondary  the sidebar on the left, the secondary column in the rest of the width.
//   OneOverSecondary    the secondary column takes the whole view, the sidebar lies over its left
//                       part.
//   Automatic           side by side when the view is wider than it is high, else secondary only.
// The mode shown (displayMode) follows the preferred one at once, or animated over
// kDisplayModeDuration with showColumn / hideColumn. A sidebar that comes or goes while the split
// is on screen gets its appearance calls; the secondary column's view changes width, so its
// controller lays out again. The split never collapses into one column.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/view_controller.h"

namespace ui {

class SplitViewController;

// Held weakly.
class SplitViewControllerDelegate {
public:
    virtual ~SplitViewControllerDelegate() = default;
    virtual void willChangeToDisplayMode(SplitViewController& split, int displayMode) { (void)split, (void)displayMode; }
};

class SplitViewController : public ViewController {
public:
    // Numbered as the platform numbers them.
    enum class DisplayMode { Automatic = 0, SecondaryOnly = 1, OneBesideSecondary = 2, OneOverSecondary = 3 };
    enum class BackgroundStyle { None = 0, Sidebar = 1 };
    enum class Column { Primary = 0, Secondary = 2 };

    static constexpr double AutomaticDimension = -1;
    static constexpr double kDefaultPrimaryColumnWidth = 320;
    static constexpr double kDisplayModeDuration = 0.3;

    SplitViewController();
    ~SplitViewController() override;

    // --- Columns ----------------------------------------------------------------------------------------
    // {primary, secondary}; either may be missing.
    std::vector<ViewControllerPtr> viewControllers() const;
    // The first entry becomes the primary column, the second the secondary one.
    void setViewControllers(std::vector<ViewControllerPtr> controllers);
    ViewController* viewControllerForColumn(Column column) const;
    void setViewController(const ViewControllerPtr& controller, Column column);

    // --- Display mode -----------------------------------------------------------------------------------
    DisplayMode preferredDisplayMode() const { return preferredMode_; }
    void setPreferredDisplayMode(DisplayMode mode);
    // The mode shown now (never Automatic).
    DisplayMode displayMode() const { return mode_; }
    // Shows or hides the sidebar (the preferred mode becomes side by side or secondary only).
    void showColumn(Column column, bool animated = false);
    void hideColumn(Column column, bool animated = false);
    bool isCollapsed() const { return false; }

    // --- Widths -----------------------------------------------------------------------------------------
    double preferredPrimaryColumnWidth() const { return preferredWidth_; }
    void setPreferredPrimaryColumnWidth(double width);
    double minimumPrimaryColumnWidth() const { return minimumWidth_; }
    void setMinimumPrimaryColumnWidth(double width);
    double maximumPrimaryColumnWidth() const { return maximumWidth_; }
    void setMaximumPrimaryColumnWidth(double width);
    double primaryColumnWidth() const;

    BackgroundStyle primaryBackgroundStyle() const { return backgroundStyle_; }
    void setPrimaryBackgroundStyle(BackgroundStyle style);

    std::shared_ptr<SplitViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SplitViewControllerDelegate>& delegate) { delegate_ = delegate; }

    // --- Container behaviour -----------------------------------------------------------------------------
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }
    std::vector<ViewControllerPtr> childViewControllersForAppearance() const override;
    ViewController* childViewControllerForStatusBarStyle() const override { return secondary_.get(); }
    ViewController* childViewControllerForStatusBarHidden() const override { return secondary_.get(); }
    gfx::Size sizeForChildContentContainer(const ViewController& child, gfx::Size parentSize) const override;

    void loadView() override;

protected:
    SplitViewController* asSplitViewController() override { return this; }
    void layoutChildViews() override;

private:
    static bool showsPrimary(DisplayMode mode) { return mode == DisplayMode::OneBesideSecondary || mode == DisplayMode::OneOverSecondary; }
    DisplayMode resolve(DisplayMode mode, gfx::Size size) const;
    void applyDisplayMode(bool animated);
    void placeColumns();
    void install(const ViewControllerPtr& controller, Column column);
    void uninstall(const ViewControllerPtr& controller);
    void updateBackground();

    ViewControllerPtr primary_;
    ViewControllerPtr secondary_;
    DisplayMode preferredMode_ = DisplayMode::Automatic;
    DisplayMode mode_ = DisplayMode::SecondaryOnly;
    bool modeResolved_ = false;
    double preferredWidth_ = AutomaticDimension;
    double minimumWidth_ = AutomaticDimension;
    double maximumWidth_ = AutomaticDimension;
    BackgroundStyle backgroundStyle_ = BackgroundStyle::None;
    std::shared_ptr<View> primaryColumn_;
    std::uint64_t modeSerial_ = 0;
    std::weak_ptr<SplitViewControllerDelegate> delegate_;
};

}  // namespace ui
