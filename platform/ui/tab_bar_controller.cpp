#include "platform/ui/tab_bar_controller.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/gfx/font.h"
#include "platform/ui/controller_internal.h"
#include "platform/ui/make.h"

namespace ui {

// --- The bar ---------------------------------------------------------------------------------------------------

void TabBar::initView() {
    enableDrawRect();
    setBackgroundColor(gfx::Color::srgb255(248, 248, 248));
}

void TabBar::drawRect(gfx::BitmapContext& ctx, const gfx::Rect& rect) {
    if (!owner_ || owner_->tabs_.empty()) return;
    const auto& tabs = owner_->tabs_;
    const double w = rect.width() / double(tabs.size());
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const std::string& title = tabs[i]->title();
        if (title.empty()) continue;
        const gfx::Color color = long(i) == owner_->selected_ ? tintColor() : gfx::Color::srgb255(153, 153, 153);
        detail::drawBarTitle(ctx, title, gfx::Font::systemFont(10, gfx::Font::Weight::Medium), color,
                             {rect.x() + w * double(i), rect.y(), w, TabBarController::kBarHeight});
    }
}

void TabBar::touchesEnded(const TouchSet& touches, const Event* event) {
    if (owner_ && !touches.empty() && !owner_->tabs_.empty()) {
        const gfx::Point at = touches.front()->locationInView(this);
        if (bounds().contains(at)) {
            const double w = bounds().width() / double(owner_->tabs_.size());
            const long index = std::clamp(long(w > 0 ? at.x / w : 0), 0L, long(owner_->tabs_.size()) - 1);
            owner_->selectFromBar(index);
            return;
        }
    }
    View::touchesEnded(touches, event);
}

// --- Construction ------------------------------------------------------------------------------------------------

TabBarController::TabBarController() = default;

TabBarController::~TabBarController() {
    if (bar_) bar_->owner_ = nullptr;
}

void TabBarController::loadView() {
    ViewController::loadView();
    view()->setClipsToBounds(true);
    bar_ = make<TabBar>(gfx::Rect{0, view()->bounds().height() - kBarHeight, view()->bounds().width(), kBarHeight});
    bar_->owner_ = this;
    bar_->setHidden(barHidden_);
    view()->addSubview(bar_);
    installSelectedView();
}

TabBar& TabBarController::tabBar() {
    loadViewIfNeeded();
    return *bar_;
}

bool TabBarController::isTabBarHidden() const { return bar_ ? bar_->isHidden() : barHidden_; }

void TabBarController::setTabBarHidden(bool hidden) {
    barHidden_ = hidden;
    if (!bar_ || bar_->isHidden() == hidden) return;
    bar_->setHidden(hidden);
    view()->setNeedsLayout();
}

// --- Tabs -----------------------------------------------------------------------------------------------------------

ViewController* TabBarController::selectedViewController() const {
    return selected_ >= 0 && selected_ < long(tabs_.size()) ? tabs_[std::size_t(selected_)].get() : nullptr;
}

std::vector<ViewControllerPtr> TabBarController::childViewControllersForAppearance() const {
    if (selectedViewController()) return {tabs_[std::size_t(selected_)]};
    return {};
}

unsigned TabBarController::supportedInterfaceOrientations() const {
    if (ViewController* s = selectedViewController()) return s->supportedInterfaceOrientations();
    return ViewController::supportedInterfaceOrientations();
}

gfx::Size TabBarController::sizeForChildContentContainer(const ViewController&, gfx::Size parentSize) const {
    if (isTabBarHidden()) return parentSize;
    const double bottom = (viewIfLoaded() ? viewIfLoaded()->safeAreaInsets().bottom : 0) + kBarHeight;
    return {parentSize.width, std::max(0.0, parentSize.height - bottom)};
}

void TabBarController::setViewControllers(std::vector<ViewControllerPtr> controllers, bool) {
    detail::assertControllerOnMain("setViewControllers");
    auto keep = sharedSelf();
    std::vector<ViewControllerPtr> clean;
    for (auto& c : controllers) {
        if (!c || c.get() == this || std::find(clean.begin(), clean.end(), c) != clean.end()) continue;
        clean.push_back(std::move(c));
    }
    ViewControllerPtr oldSelected = selected_ >= 0 && selected_ < long(tabs_.size()) ? tabs_[std::size_t(selected_)] : nullptr;
    const auto newPos = std::find(clean.begin(), clean.end(), oldSelected);
    ViewControllerPtr newSelected = newPos != clean.end() ? oldSelected : (clean.empty() ? nullptr : clean.front());
    const bool visible = isViewLoaded() && isVisible() && oldSelected != newSelected;

    const std::vector<ViewControllerPtr> old = tabs_;
    std::vector<ViewControllerPtr> removed;
    for (const auto& c : old) {
        if (std::find(clean.begin(), clean.end(), c) == clean.end()) removed.push_back(c);
    }
    std::vector<ViewControllerPtr> added;
    for (const auto& c : clean) {
        if (std::find(old.begin(), old.end(), c) == old.end()) added.push_back(c);
    }
    for (const auto& c : removed) c->willMoveToParentViewController(nullptr);
    for (const auto& c : added) addChildViewController(c);
    if (visible) {
        if (oldSelected) oldSelected->beginAppearanceTransition(false, false);
        if (newSelected) newSelected->beginAppearanceTransition(true, false);
    }
    tabs_ = std::move(clean);
    selected_ = newSelected ? long(std::find(tabs_.begin(), tabs_.end(), newSelected) - tabs_.begin()) : NotFound;
    if (oldSelected && oldSelected != newSelected) {
        if (View* v = oldSelected->viewIfLoaded(); v && v->superview() == viewIfLoaded()) v->removeFromSuperview();
    }
    installSelectedView();
    if (visible) {
        if (oldSelected) oldSelected->endAppearanceTransition();
        if (newSelected) newSelected->endAppearanceTransition();
    }
    for (const auto& c : removed) {
        if (View* v = c->viewIfLoaded(); v && v->superview() == viewIfLoaded()) v->removeFromSuperview();
        c->removeFromParentViewController();
    }
    for (const auto& c : added) {
        if (c->parentViewController() == this) c->didMoveToParentViewController(this);
    }
    if (bar_) bar_->setNeedsDisplay();
}

void TabBarController::setSelectedIndex(long index) {
    detail::assertControllerOnMain("setSelectedIndex");
    if (index < 0 || index >= long(tabs_.size())) {
        base::log::warning("ui::TabBarController: no tab at index " + std::to_string(index) + "; selection unchanged");
        return;
    }
    select(index);
}

void TabBarController::setSelectedViewController(const ViewController* controller) {
    const auto it = std::find_if(tabs_.begin(), tabs_.end(), [controller](const ViewControllerPtr& c) { return c.get() == controller; });
    if (it == tabs_.end()) {
        base::log::warning("ui::TabBarController: the controller is not one of the tabs; selection unchanged");
        return;
    }
    select(long(it - tabs_.begin()));
}

void TabBarController::select(long index) {
    if (index == selected_) return;
    auto keep = sharedSelf();
    ViewControllerPtr oldSelected = selected_ >= 0 && selected_ < long(tabs_.size()) ? tabs_[std::size_t(selected_)] : nullptr;
    ViewControllerPtr newSelected = tabs_[std::size_t(index)];
    const bool visible = isViewLoaded() && isVisible();
    if (visible) {
        if (oldSelected) oldSelected->beginAppearanceTransition(false, false);
        newSelected->beginAppearanceTransition(true, false);
    }
    selected_ = index;
    if (oldSelected) {
        if (View* v = oldSelected->viewIfLoaded(); v && v->superview() == viewIfLoaded()) v->removeFromSuperview();
    }
    installSelectedView();
    if (visible) {
        if (oldSelected) oldSelected->endAppearanceTransition();
        newSelected->endAppearanceTransition();
    }
    if (bar_) bar_->setNeedsDisplay();
}

void TabBarController::selectFromBar(long index) {
    if (index < 0 || index >= long(tabs_.size())) return;
    ViewControllerPtr target = tabs_[std::size_t(index)];
    auto d = delegate();
    if (d && !d->shouldSelectViewController(*this, *target)) return;
    select(index);
    if (d) d->didSelectViewController(*this, *target);
}

gfx::Rect TabBarController::contentRect() const {
    View* v = viewIfLoaded();
    if (!v) return {};
    const gfx::Rect b = v->bounds();
    if (isTabBarHidden()) return b;
    const double bottom = v->safeAreaInsets().bottom + kBarHeight;
    return {b.x(), b.y(), b.width(), std::max(0.0, b.height() - bottom)};
}

void TabBarController::installSelectedView() {
    ViewController* s = selectedViewController();
    if (!s || !isViewLoaded()) return;
    View* content = viewIfLoaded();
    const ViewPtr& v = s->view();
    if (v->superview() != content) content->insertSubviewBelow(v, bar_.get());
    v->setFrame(contentRect());
}

void TabBarController::layoutChildViews() {
    if (bar_) {
        const gfx::Rect b = view()->bounds();
        const double h = view()->safeAreaInsets().bottom + kBarHeight;
        bar_->setFrame({b.x(), b.maxY() - h, b.width(), h});
    }
    installSelectedView();
}

void TabBarController::childTitleDidChange(ViewController&) {
    if (bar_) bar_->setNeedsDisplay();
}

}  // namespace ui
