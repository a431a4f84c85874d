#include "platform/ui/picker_view.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/base/log.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"

namespace ui {

namespace detail {

// The title label a wheel makes for a row (told apart from the delegate's own row views).
class PickerRowLabel : public Label {};

// One component: a vertical scroll view of rows with only the visible ones made.
class PickerWheel : public ScrollView {
public:
    PickerView* picker = nullptr;
    double rowHeight = PickerView::kDefaultRowHeight;
    long rows = 0;
    bool userTurn = false;   // the running motion was started by the user (a drag or a tap)
    std::map<long, ViewPtr> rowViews;
    std::vector<ViewPtr> spare;

    // The offset that puts row `r` in the middle.
    double offsetForRow(long r) const { return double(r) * rowHeight - contentInset().top; }
    long rowAtOffset(double y) const {
        if (rows <= 0 || !(rowHeight > 0)) return -1;
        const double r = std::round((y + contentInset().top) / rowHeight);
        return static_cast<long>(std::clamp(r, 0.0, double(rows - 1)));
    }

    void configure(double height, long count) {
        rowHeight = height > 0 ? height : PickerView::kDefaultRowHeight;
        rows = std::max(0L, count);
        const double pad = std::max(0.0, (bounds().height() - rowHeight) / 2);
        setContentInset({pad, 0, pad, 0});
        setContentSize({bounds().width(), rowHeight * double(rows)});
        for (auto& [row, view] : rowViews) {
            view->removeFromSuperview();
            spare.push_back(view);
        }
        rowViews.clear();
        refreshRows();
    }

    void refreshRows() {
        if (!picker) return;
        const long component = picker->componentOf(this);
        if (component < 0) return;
        const gfx::Rect visible = bounds();
        // Clamped as doubles first, so that any offset converts safely.
        const double top = std::clamp(std::floor(visible.minY() / rowHeight), 0.0, double(std::max(0L, rows)));
        const double bottom = std::clamp(std::floor(visible.maxY() / rowHeight), -1.0, double(rows - 1));
        const long first = static_cast<long>(top);
        const long last = static_cast<long>(bottom);
        for (auto it = rowViews.begin(); it != rowViews.end();) {
            if (it->first >= first && it->first <= last) {
                ++it;
                continue;
            }
            it->second->removeFromSuperview();
            spare.push_back(it->second);
            it = rowViews.erase(it);
        }
        const double middle = visible.minY() + contentInset().top + rowHeight / 2;
        const double reach = std::max(rowHeight, visible.height() / 2);
        for (long r = first; r <= last && rows > 0; ++r) {
            auto found = rowViews.find(r);
            if (found == rowViews.end()) {
                ViewPtr reusing;
                if (!spare.empty()) {
                    reusing = spare.back();
                    spare.pop_back();
                }
                ViewPtr view = picker->makeRowView(r, component, reusing);
                if (!view) continue;
                addSubview(view);
                found = rowViews.emplace(r, view).first;
            }
            View& v = *found->second;
            v.setFrame({0, double(r) * rowHeight, bounds().width(), rowHeight});
            const double distance = std::fabs(double(r) * rowHeight + rowHeight / 2 - middle);
            v.setAlpha(std::max(0.35, 1 - 0.65 * distance / reach));
        }
    }

    void touchesEnded(const TouchSet& touches, const Event*) override {
        if (touches.empty() || !picker) return;
        const double y = touches.front()->locationInView(this).y;
        if (!(rowHeight > 0)) return;
        const double r = std::floor(y / rowHeight);
        if (r < 0 || r >= double(rows)) return;
        picker->wheelTapped(this, static_cast<long>(r));
    }

    void layoutSubviews() override {
        ScrollView::layoutSubviews();
        refreshRows();
    }

protected:
    void contentOffsetDidChange(gfx::Point previous) override {
        ScrollView::contentOffsetDidChange(previous);
        refreshRows();
    }
};

// The wheels' scroll delegate, owned by the picker.
struct PickerWheelDelegate : ScrollViewDelegate {
    PickerView* picker = nullptr;

    void scrollViewWillBeginDragging(ScrollView& sv) override { static_cast<PickerWheel&>(sv).userTurn = true; }
    void scrollViewWillEndDragging(ScrollView& sv, gfx::Point, gfx::Point* target) override {
        auto& wheel = static_cast<PickerWheel&>(sv);
        const long row = wheel.rowAtOffset(target->y);
        if (row >= 0) target->y = wheel.offsetForRow(row);
    }
    void scrollViewDidEndDragging(ScrollView& sv, bool decelerate) override {
        if (!decelerate && picker) picker->wheelSettled(&static_cast<PickerWheel&>(sv), true);
    }
    void scrollViewDidEndDecelerating(ScrollView& sv) override {
        if (picker) picker->wheelSettled(&static_cast<PickerWheel&>(sv), true);
    }
    void scrollViewDidEndScrollingAnimation(ScrollView& sv) override {
        auto& wheel = static_cast<PickerWheel&>(sv);
        if (picker) picker->wheelSettled(&wheel, wheel.userTurn);
    }
};

}  // namespace detail

// === PickerView ===================================================================================================

PickerView::PickerView() : wheelDelegate_(std::make_shared<detail::PickerWheelDelegate>()) {
    wheelDelegate_->picker = this;
}

PickerView::~PickerView() {
    wheelDelegate_->picker = nullptr;
    for (auto& c : wheels_) c.wheel->picker = nullptr;
}

void PickerView::initView() {
    View::initView();
    band_ = ui::make<View>();
    band_->setUserInteractionEnabled(false);
    band_->setBackgroundColor(gfx::Color::srgb255(118, 118, 128, 0.12));
    band_->layer()->setCornerRadius(8);
    addSubview(band_);
}

void PickerView::setDataSource(const std::shared_ptr<PickerViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    reloadAllComponents();
}

void PickerView::setDelegate(const std::shared_ptr<PickerViewDelegate>& delegate) {
    delegate_ = delegate;
    reloadAllComponents();
}

long PickerView::componentOf(const detail::PickerWheel* wheel) const {
    for (std::size_t i = 0; i < wheels_.size(); ++i) {
        if (wheels_[i].wheel.get() == wheel) return static_cast<long>(i);
    }
    return -1;
}

long PickerView::numberOfRowsInComponent(long component) const {
    if (component < 0 || component >= numberOfComponents()) return 0;
    return wheels_[static_cast<std::size_t>(component)].rows;
}

gfx::Size PickerView::rowSizeForComponent(long component) const {
    if (component < 0 || component >= numberOfComponents()) return {};
    const Component& c = wheels_[static_cast<std::size_t>(component)];
    return {c.wheel->bounds().width(), c.rowHeight};
}

long PickerView::selectedRowInComponent(long component) const {
    if (component < 0 || component >= numberOfComponents()) return -1;
    return wheels_[static_cast<std::size_t>(component)].selected;
}

ScrollView* PickerView::wheelForComponent(long component) const {
    if (component < 0 || component >= numberOfComponents()) return nullptr;
    return wheels_[static_cast<std::size_t>(component)].wheel.get();
}

ViewPtr PickerView::viewForRow(long row, long component) const {
    if (component < 0 || component >= numberOfComponents()) return nullptr;
    const auto& views = wheels_[static_cast<std::size_t>(component)].wheel->rowViews;
    auto it = views.find(row);
    return it == views.end() ? nullptr : it->second;
}

ViewPtr PickerView::makeRowView(long row, long component, ViewPtr reusing) {
    auto d = delegate();
    auto label = std::dynamic_pointer_cast<detail::PickerRowLabel>(reusing);
    if (d) {
        // The delegate gets back only views it made itself.
        if (ViewPtr v = d->viewForRow(*this, row, component, label ? nullptr : reusing)) return v;
    }
    if (!label) {
        label = ui::make<detail::PickerRowLabel>();
        label->setFont(gfx::Font::systemFont(21));
        label->setTextAlignment(gfx::TextAlignment::Center);
    }
    if (d) {
        if (auto a = d->attributedTitleForRow(*this, row, component)) {
            label->setAttributedText(*a);
            label->setTextAlignment(gfx::TextAlignment::Center);
            return label;
        }
        if (auto t = d->titleForRow(*this, row, component)) {
            label->setText(*t);
            return label;
        }
    }
    label->setText("?");
    return label;
}

void PickerView::reloadAllComponents() {
    auto ds = dataSource();
    const long count = ds ? std::max(0L, ds->numberOfComponentsInPickerView(*this)) : 0;
    while (static_cast<long>(wheels_.size()) > count) {
        wheels_.back().wheel->removeFromSuperview();
        wheels_.back().wheel->picker = nullptr;
        wheels_.pop_back();
    }
    while (static_cast<long>(wheels_.size()) < count) {
        Component c;
        c.wheel = ui::make<detail::PickerWheel>();
        c.wheel->picker = this;
        c.wheel->setShowsVerticalScrollIndicator(false);
        c.wheel->setShowsHorizontalScrollIndicator(false);
        c.wheel->setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior::Never);
        c.wheel->setDecelerationRate(ScrollViewDecelerationRate::Fast);
        c.wheel->setScrollsToTop(false);
        c.wheel->setAlwaysBounceVertical(true);
        c.wheel->setDelegate(wheelDelegate_);
        addSubview(c.wheel);
        wheels_.push_back(std::move(c));
    }
    for (long i = 0; i < count; ++i) reloadComponent(i);
}

void PickerView::reloadComponent(long component) {
    if (component < 0 || component >= numberOfComponents()) return;
    auto ds = dataSource();
    auto d = delegate();
    Component& c = wheels_[static_cast<std::size_t>(component)];
    c.rows = ds ? std::max(0L, ds->numberOfRowsInComponent(*this, component)) : 0;
    const std::optional<double> h = d ? d->rowHeightForComponent(*this, component) : std::nullopt;
    c.rowHeight = h && std::isfinite(*h) && *h > 0 ? *h : kDefaultRowHeight;
    const std::optional<double> w = d ? d->widthForComponent(*this, component) : std::nullopt;
    c.width = w && std::isfinite(*w) && *w > 0 ? *w : 0;
    if (c.rows == 0) c.selected = -1;
    else c.selected = std::clamp(c.selected, 0L, c.rows - 1);
    c.dirty = true;
    placeWheels();
}

void PickerView::placeWheels() {
    const gfx::Rect b = bounds();
    const long n = numberOfComponents();
    if (n == 0) return;
    bool given = false;
    double total = 0;
    for (const auto& c : wheels_) {
        given = given || c.width > 0;
        total += c.width;
    }
    double x = 0;
    double share = b.width() / double(n);
    if (given) {
        total += kComponentSpacing * double(n - 1);
        x = std::max(0.0, (b.width() - total) / 2);
        share = 0;
    }
    double bandHeight = 0;
    for (auto& c : wheels_) {
        const double w = given ? (c.width > 0 ? c.width : std::max(0.0, (b.width() - total) / double(n))) : share;
        const gfx::Rect frame{x, 0, w, b.height()};
        if (c.dirty || c.wheel->frame() != frame) {
            // Reloaded or resized: rows again, resting on the selected one.
            c.dirty = false;
            c.wheel->setFrame(frame);
            c.wheel->configure(c.rowHeight, c.rows);
            c.wheel->stopScrolling();
            c.wheel->setContentOffset({0, c.wheel->offsetForRow(std::max(0L, c.selected))});
        }
        x += w + (given ? kComponentSpacing : 0);
        bandHeight = std::max(bandHeight, c.rowHeight);
    }
    if (band_) band_->setFrame({8, (b.height() - bandHeight) / 2, std::max(0.0, b.width() - 16), bandHeight});
}

void PickerView::layoutSubviews() {
    View::layoutSubviews();
    placeWheels();
}

void PickerView::selectRow(long row, long component, bool animated) {
    if (component < 0 || component >= numberOfComponents() || row < 0 || row >= numberOfRowsInComponent(component)) {
        base::log::warning("ui::PickerView::selectRow: no row " + std::to_string(row) + " in component " +
                           std::to_string(component));
        return;
    }
    Component& c = wheels_[static_cast<std::size_t>(component)];
    c.selected = row;
    c.wheel->userTurn = false;
    c.wheel->setContentOffset({0, c.wheel->offsetForRow(row)}, animated);
}

void PickerView::wheelTapped(const detail::PickerWheel* wheel, long row) {
    const long component = componentOf(wheel);
    if (component < 0) return;
    Component& c = wheels_[static_cast<std::size_t>(component)];
    if (row == c.selected && !c.wheel->isDecelerating()) return;
    c.wheel->userTurn = true;
    c.wheel->setContentOffset({0, c.wheel->offsetForRow(row)}, true);
}

void PickerView::wheelSettled(const detail::PickerWheel* wheel, bool byUser) {
    const long component = componentOf(wheel);
    if (component < 0) return;
    Component& c = wheels_[static_cast<std::size_t>(component)];
    c.wheel->userTurn = false;
    const long row = c.wheel->rowAtOffset(c.wheel->contentOffset().y);
    if (row < 0) return;
    // Rest exactly on the row.
    const double exact = c.wheel->offsetForRow(row);
    if (c.wheel->contentOffset().y != exact) c.wheel->setContentOffset({0, exact});
    if (!byUser || row == c.selected) {
        c.selected = row;
        return;
    }
    c.selected = row;
    if (auto d = delegate()) d->didSelectRow(*this, row, component);
}

// === PageControl ===================================================================================================

PageControl::PageControl() : pageTint_(gfx::Color::white(1, 0.3)), currentTint_(gfx::Color::white(1, 1)) {}

PageControl::~PageControl() = default;

void PageControl::setNumberOfPages(long n) {
    numberOfPages_ = std::max(0L, n);
    currentPage_ = std::clamp(currentPage_, 0L, std::max(0L, numberOfPages_ - 1));
    refresh();
}

void PageControl::setCurrentPage(long page) {
    currentPage_ = std::clamp(page, 0L, std::max(0L, numberOfPages_ - 1));
    refresh();
}

void PageControl::setHidesForSinglePage(bool v) {
    hidesForSinglePage_ = v;
    refresh();
}

void PageControl::setPageIndicatorTintColor(const gfx::Color& c) {
    pageTint_ = c;
    refresh();
}

void PageControl::setCurrentPageIndicatorTintColor(const gfx::Color& c) {
    currentTint_ = c;
    refresh();
}

gfx::Size PageControl::sizeForNumberOfPages(long pages) {
    if (pages <= 0) return {0, 26};
    return {double(pages - 1) * kDotPitch + kDotDiameter + 16, 26};
}

gfx::Size PageControl::sizeThatFits(gfx::Size) const { return sizeForNumberOfPages(numberOfPages_); }

gfx::Point PageControl::dotCenter(long page) const {
    const gfx::Rect b = bounds();
    const double span = numberOfPages_ > 0 ? double(numberOfPages_ - 1) * kDotPitch : 0;
    return {b.midX() - span / 2 + double(page) * kDotPitch, b.midY()};
}

void PageControl::layoutSubviews() {
    Control::layoutSubviews();
    refresh();
}

void PageControl::refresh() {
    while (static_cast<long>(dots_.size()) > numberOfPages_) {
        dots_.back()->removeFromSuperlayer();
        dots_.pop_back();
    }
    while (static_cast<long>(dots_.size()) < numberOfPages_) {
        auto dot = Layer::make();
        dot->name = "page dot";
        dot->setCornerRadius(kDotDiameter / 2);
        layer()->addSublayer(dot);
        dots_.push_back(dot);
    }
    const bool hide = hidesForSinglePage_ && numberOfPages_ <= 1;
    for (long i = 0; i < numberOfPages_; ++i) {
        const auto& dot = dots_[static_cast<std::size_t>(i)];
        const gfx::Point c = dotCenter(i);
        dot->setFrame({c.x - kDotDiameter / 2, c.y - kDotDiameter / 2, kDotDiameter, kDotDiameter});
        dot->setBackgroundColor(i == currentPage_ ? currentTint_ : pageTint_);
        dot->setHidden(hide);
    }
}

void PageControl::endTracking(const Touch* touch, const Event* event) {
    Control::endTracking(touch, event);
    if (!touch || !isTouchInside() || numberOfPages_ <= 1) return;
    const double x = touch->locationInView(this).x;
    const long page = x < dotCenter(currentPage_).x ? currentPage_ - 1 : currentPage_ + 1;
    if (page < 0 || page >= numberOfPages_) return;
    setCurrentPage(page);
    sendActions(ControlEvents::ValueChanged, event);
}

}  // namespace ui
