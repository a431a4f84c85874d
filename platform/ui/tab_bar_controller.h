#pragma once
// ui::TabBarController: several controllers side by side, one of them shown (the selected one),
// with a tab bar along the bottom to choose between them.
//
// Every controller of the list is a child; only the selected one's view is in the tab controller's
// view (loaded when first selected), above the bar's space, or over the whole view when the bar is
// hidden. Switching while the tab controller is on screen gives the old selection
// viewWillDisappear, the new one viewWillAppear, then viewDidDisappear and viewDidAppear, once
// each. The tabs keep their state across switches. The bar is a plain strip of titles; a tap on a
// title selects that tab (asking the delegate first). This application hides it.

#include <memory>
#include <vector>

#include "platform/ui/view_controller.h"

namespace ui {

class TabBarController;

// Held weakly; every method has a default.
class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    // Asked before a tap on the bar selects `controller`.
    virtual bool shouldSelectViewController(TabBarController& tabs, ViewController& controller) {
        (void)tabs, (void)controller;
        return true;
    }
    // After a tap on the bar selected `controller`.
    virtual void didSelectViewController(TabBarController& tabs, ViewController& controller) {
        (void)tabs, (void)controller;
    }
};

// The strip of titles, kBarHeight points high above the bottom safe-area inset.
class TabBar : public View {
public:
    void drawRect(gfx::BitmapContext& ctx, const gfx::Rect& rect) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;

protected:
    void initView() override;

private:
    friend class TabBarController;
    TabBarController* owner_ = nullptr;   // non-owning; cleared by the controller
};

class TabBarController : public ViewController {
public:
    static constexpr long NotFound = -1;
    static constexpr double kBarHeight = 49;

    TabBarController();
    ~TabBarController() override;

    const std::vector<ViewControllerPtr>& viewControllers() const { return tabs_; }
    // Replaces the tabs (null entries and repeats dropped). The selected controller stays selected
    // when it is still there; otherwise the first tab is selected (NotFound for an empty list).
    void setViewControllers(std::vector<ViewControllerPtr> controllers, bool animated = false);

    // The selected tab's index, NotFound when there are no tabs.
    long selectedIndex() const { return selected_; }
    // Selects a tab; an index out of range is refused with a warning.
    void setSelectedIndex(long index);
    ViewController* selectedViewController() const;
    // Selects the tab of `controller`; a controller that is not a tab is refused with a warning.
    void setSelectedViewController(const ViewController* controller);

    // Hiding the bar (here or on the bar itself) gives the tabs the whole view.
    TabBar& tabBar();
    bool isTabBarHidden() const;
    void setTabBarHidden(bool hidden);

    std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TabBarControllerDelegate>& delegate) { delegate_ = delegate; }

    // --- Container behaviour ------------------------------------------------------------------------------
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }
    std::vector<ViewControllerPtr> childViewControllersForAppearance() const override;
    ViewController* childViewControllerForStatusBarStyle() const override { return selectedViewController(); }
    ViewController* childViewControllerForStatusBarHidden() const override { return selectedViewController(); }
    unsigned supportedInterfaceOrientations() const override;
    gfx::Size sizeForChildContentContainer(const ViewController& child, gfx::Size parentSize) const override;

    void loadView() override;

protected:
    TabBarController* asTabBarController() override { return this; }
    void layoutChildViews() override;
    void childTitleDidChange(ViewController& child) override;

private:
    friend class TabBar;
    void select(long index);
    void selectFromBar(long index);
    gfx::Rect contentRect() const;
    void installSelectedView();

    std::vector<ViewControllerPtr> tabs_;
    long selected_ = NotFound;
    bool barHidden_ = false;
    std::shared_ptr<TabBar> bar_;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
};

}  // namespace ui
