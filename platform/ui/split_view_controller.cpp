#include "platform/ui/split_view_controller.h"

#include <algorithm>
#include <limits>

#include "platform/ui/controller_internal.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_animation.h"

namespace ui {

SplitViewController::SplitViewController() { mode_ = resolve(preferredMode_, Screen::main().bounds().size); }

SplitViewController::~SplitViewController() = default;

void SplitViewController::loadView() {
    ViewController::loadView();
    view()->setClipsToBounds(true);
    primaryColumn_ = make<View>(gfx::Rect{0, 0, primaryColumnWidth(), view()->bounds().height()});
    primaryColumn_->setClipsToBounds(true);
    view()->addSubview(primaryColumn_);
    updateBackground();
    if (primary_) install(primary_, Column::Primary);
    if (secondary_) install(secondary_, Column::Secondary);
    mode_ = resolve(preferredMode_, view()->bounds().size);
    primaryColumn_->setHidden(!showsPrimary(mode_));
    placeColumns();
}

// --- Columns --------------------------------------------------------------------------------------------------

std::vector<ViewControllerPtr> SplitViewController::viewControllers() const {
    std::vector<ViewControllerPtr> out;
    if (primary_) out.push_back(primary_);
    if (secondary_) out.push_back(secondary_);
    return out;
}

void SplitViewController::setViewControllers(std::vector<ViewControllerPtr> controllers) {
    setViewController(controllers.size() > 0 ? controllers[0] : nullptr, Column::Primary);
    setViewController(controllers.size() > 1 ? controllers[1] : nullptr, Column::Secondary);
}

ViewController* SplitViewController::viewControllerForColumn(Column column) const {
    return column == Column::Primary ? primary_.get() : secondary_.get();
}

void SplitViewController::setViewController(const ViewControllerPtr& controller, Column column) {
    detail::assertControllerOnMain("setViewController");
    auto keep = sharedSelf();
    ViewControllerPtr& slot = column == Column::Primary ? primary_ : secondary_;
    if (slot == controller) return;
    if (controller && controller.get() == this) return;
    ViewControllerPtr& other = column == Column::Primary ? secondary_ : primary_;
    if (controller && other == controller) {
        uninstall(other);
        other = nullptr;
    }
    if (slot) uninstall(slot);
    slot = controller;
    if (slot) install(slot, column);
}

void SplitViewController::install(const ViewControllerPtr& controller, Column column) {
    if (controller->parentViewController() != this) addChildViewController(controller);
    const bool shown = column == Column::Secondary || showsPrimary(mode_);
    const bool appear = isVisible() && shown;
    if (appear) controller->beginAppearanceTransition(true, false);
    if (isViewLoaded()) {
        const ViewPtr& v = controller->view();
        if (column == Column::Primary) {
            primaryColumn_->addSubview(v);
        } else {
            view()->insertSubviewBelow(v, primaryColumn_.get());
        }
        placeColumns();
    }
    if (appear) controller->endAppearanceTransition();
    controller->didMoveToParentViewController(this);
}

void SplitViewController::uninstall(const ViewControllerPtr& controller) {
    const bool disappear = controller->isVisible();
    controller->willMoveToParentViewController(nullptr);
    if (disappear) controller->beginAppearanceTransition(false, false);
    if (View* v = controller->viewIfLoaded()) {
        if (v->superview() == viewIfLoaded() || (primaryColumn_ && v->superview() == primaryColumn_.get())) v->removeFromSuperview();
    }
    if (disappear) controller->endAppearanceTransition();
    controller->removeFromParentViewController();
}

// --- Display mode -----------------------------------------------------------------------------------------------------

SplitViewController::DisplayMode SplitViewController::resolve(DisplayMode mode, gfx::Size size) const {
    if (mode != DisplayMode::Automatic) return mode;
    return size.width > size.height ? DisplayMode::OneBesideSecondary : DisplayMode::SecondaryOnly;
}

void SplitViewController::setPreferredDisplayMode(DisplayMode mode) {
    detail::assertControllerOnMain("setPreferredDisplayMode");
    preferredMode_ = mode;
    applyDisplayMode(false);
}

void SplitViewController::showColumn(Column column, bool animated) {
    if (column != Column::Primary) return;   // the secondary column is always shown
    preferredMode_ = preferredMode_ == DisplayMode::OneOverSecondary ? DisplayMode::OneOverSecondary : DisplayMode::OneBesideSecondary;
    applyDisplayMode(animated);
}

void SplitViewController::hideColumn(Column column, bool animated) {
    if (column != Column::Primary) return;
    preferredMode_ = DisplayMode::SecondaryOnly;
    applyDisplayMode(animated);
}

void SplitViewController::applyDisplayMode(bool animated) {
    auto keep = sharedSelf();
    const gfx::Size size = isViewLoaded() ? viewIfLoaded()->bounds().size : Screen::main().bounds().size;
    const DisplayMode next = resolve(preferredMode_, size);
    if (next == mode_) {
        if (isViewLoaded()) viewIfLoaded()->setNeedsLayout();
        return;
    }
    const bool was = showsPrimary(mode_);
    const bool now = showsPrimary(next);
    if (auto d = delegate()) d->willChangeToDisplayMode(*this, int(next));
    mode_ = next;
    const std::uint64_t serial = ++modeSerial_;
    const bool appearance = primary_ && isVisible() && was != now;
    if (appearance) primary_->beginAppearanceTransition(now, animated);
    if (!isViewLoaded()) {
        if (appearance) primary_->endAppearanceTransition();
        return;
    }
    primaryColumn_->setHidden(false);
    auto weak = weakSelf<SplitViewController>();
    auto finish = [weak, serial, appearance, now] {
        auto split = weak.lock();
        if (!split || split->modeSerial_ != serial) return;
        split->primaryColumn_->setHidden(!now);
        if (appearance && split->primary_) split->primary_->endAppearanceTransition();
    };
    if (animated) {
        animate(kDisplayModeDuration, 0, AnimationOptions::CurveEaseInOut, [this] { placeColumns(); },
                [finish](bool) { finish(); });
    } else {
        placeColumns();
        finish();
    }
}

// --- Widths -----------------------------------------------------------------------------------------------------------

void SplitViewController::setPreferredPrimaryColumnWidth(double width) {
    preferredWidth_ = width;
    if (isViewLoaded()) viewIfLoaded()->setNeedsLayout();
}

void SplitViewController::setMinimumPrimaryColumnWidth(double width) {
    minimumWidth_ = width;
    if (isViewLoaded()) viewIfLoaded()->setNeedsLayout();
}

void SplitViewController::setMaximumPrimaryColumnWidth(double width) {
    maximumWidth_ = width;
    if (isViewLoaded()) viewIfLoaded()->setNeedsLayout();
}

double SplitViewController::primaryColumnWidth() const {
    const double preferred = preferredWidth_ < 0 ? kDefaultPrimaryColumnWidth : preferredWidth_;
    const double lo = minimumWidth_ < 0 ? 0 : minimumWidth_;
    const double hi = maximumWidth_ < 0 ? std::numeric_limits<double>::infinity() : std::max(lo, maximumWidth_);
    double w = std::clamp(preferred, lo, hi);
    if (View* v = viewIfLoaded()) w = std::min(w, v->bounds().width());
    return std::max(0.0, w);
}

void SplitViewController::setPrimaryBackgroundStyle(BackgroundStyle style) {
    backgroundStyle_ = style;
    updateBackground();
}

void SplitViewController::updateBackground() {
    if (!primaryColumn_) return;
    if (backgroundStyle_ == BackgroundStyle::Sidebar) {
        const bool dark = primaryColumn_->traitCollection().isDark();
        primaryColumn_->setBackgroundColor(dark ? gfx::Color::srgb255(28, 28, 30) : gfx::Color::srgb255(242, 242, 247));
    } else {
        primaryColumn_->setBackgroundColor(std::nullopt);
    }
}

// --- Layout ------------------------------------------------------------------------------------------------------------

std::vector<ViewControllerPtr> SplitViewController::childViewControllersForAppearance() const {
    std::vector<ViewControllerPtr> out;
    if (primary_ && showsPrimary(mode_)) out.push_back(primary_);
    if (secondary_) out.push_back(secondary_);
    return out;
}

gfx::Size SplitViewController::sizeForChildContentContainer(const ViewController& child, gfx::Size parentSize) const {
    const double preferred = preferredWidth_ < 0 ? kDefaultPrimaryColumnWidth : preferredWidth_;
    const double lo = minimumWidth_ < 0 ? 0 : minimumWidth_;
    const double hi = maximumWidth_ < 0 ? std::numeric_limits<double>::infinity() : std::max(lo, maximumWidth_);
    const double pw = std::min(std::clamp(preferred, lo, hi), parentSize.width);
    if (&child == primary_.get()) return {pw, parentSize.height};
    const DisplayMode mode = resolve(preferredMode_, parentSize);
    if (mode == DisplayMode::OneBesideSecondary) return {parentSize.width - pw, parentSize.height};
    return parentSize;
}

void SplitViewController::placeColumns() {
    View* v = viewIfLoaded();
    if (!v || !primaryColumn_) return;
    const gfx::Rect b = v->bounds();
    const double pw = primaryColumnWidth();
    gfx::Rect primaryFrame{b.x(), b.y(), pw, b.height()};
    gfx::Rect secondaryFrame = b;
    switch (mode_) {
        case DisplayMode::OneBesideSecondary: secondaryFrame = {b.x() + pw, b.y(), b.width() - pw, b.height()}; break;
        case DisplayMode::OneOverSecondary: break;
        default: primaryFrame.origin.x = b.x() - pw; break;
    }
    primaryColumn_->setFrame(primaryFrame);
    if (primary_) {
        if (View* pv = primary_->viewIfLoaded(); pv && pv->superview() == primaryColumn_.get()) pv->setFrame(primaryColumn_->bounds());
    }
    if (secondary_) {
        if (View* sv = secondary_->viewIfLoaded(); sv && sv->superview() == v) sv->setFrame(secondaryFrame);
    }
}

void SplitViewController::layoutChildViews() {
    updateBackground();
    if (preferredMode_ == DisplayMode::Automatic && resolve(preferredMode_, viewIfLoaded()->bounds().size) != mode_) {
        applyDisplayMode(false);
    }
    placeColumns();
}

}  // namespace ui
