#include "platform/ui/collection_view.h"

#include <algorithm>
#include <cmath>

#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/long_press.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/view_animation.h"

namespace ui {

namespace {

void fill(View& child, const View& parent) {
    const gfx::Rect b = parent.bounds();
    child.setFrame({0, 0, b.width(), b.height()});
}

}  // namespace

// === Cells ======================================================================================================

CollectionViewCell::CollectionViewCell() {
    contentView_ = std::make_shared<View>();
    addSubview(contentView_);
}

CollectionViewCell::~CollectionViewCell() = default;

void CollectionViewCell::setFrame(const gfx::Rect& frame) {
    CollectionReusableView::setFrame(frame);
    placeBackgrounds();
}

void CollectionViewCell::layoutSubviews() {
    CollectionReusableView::layoutSubviews();
    placeBackgrounds();
}

void CollectionViewCell::placeBackgrounds() {
    fill(*contentView_, *this);
    if (backgroundView_) fill(*backgroundView_, *this);
    if (selectedBackgroundView_) {
        fill(*selectedBackgroundView_, *this);
        selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
    }
}

void CollectionViewCell::setSelected(bool selected) {
    selected_ = selected;
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
}

void CollectionViewCell::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
}

void CollectionViewCell::setBackgroundView(ViewPtr view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) insertSubview(backgroundView_, 0);
    placeBackgrounds();
}

void CollectionViewCell::setSelectedBackgroundView(ViewPtr view) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    if (selectedBackgroundView_) insertSubviewBelow(selectedBackgroundView_, contentView_.get());
    placeBackgrounds();
}

// === Context menu view ==============================================================================================

CollectionViewMenuPreview CollectionViewMenuPreview::forController(const std::shared_ptr<ViewController>& controller) {
    if (!controller) return {};
    return {controller->view(), controller->preferredContentSize(), controller};
}

namespace {

// One row of the action list.
class MenuRow : public View {
public:
    std::function<void()> tapped;
    std::shared_ptr<Label> label;
    std::shared_ptr<ImageView> icon;

    void layoutSubviews() override {
        const gfx::Rect b = bounds();
        const double iconSide = icon && icon->image() ? 20 : 0;
        if (label) label->setFrame({16, 0, std::max(0.0, b.width() - 32 - (iconSide > 0 ? iconSide + 8 : 0)), b.height()});
        if (icon) icon->setFrame({b.width() - 16 - iconSide, (b.height() - iconSide) / 2, iconSide, iconSide});
    }
    void touchesEnded(const TouchSet& touches, const Event*) override {
        if (touches.empty() || !bounds().contains(touches.front()->locationInView(this))) return;
        if (auto t = tapped) t();
    }
};

}  // namespace

void CollectionViewMenuView::setup(CollectionView* owner, std::shared_ptr<CollectionViewMenuConfiguration> configuration,
                                   CollectionViewMenuPreview preview) {
    owner_ = owner;
    configurationHolder_ = configuration;
    configuration_ = *configuration;
    previewOwner_ = preview.owner;
    preview_ = preview.view;
    previewSize_ = preview.preferredContentSize;
    setBackgroundColor(gfx::Color::white(0, 0.25));
    if (preview_) {
        if (previewSize_.isEmpty()) previewSize_ = preview_->bounds().size;
        preview_->layer()->setCornerRadius(13);
        preview_->setClipsToBounds(true);
        addSubview(preview_);
    }
    if (configuration_.actionProvider) {
        for (auto& a : configuration_.actionProvider().children) {
            if (!(a.attributes & CollectionViewMenuAction::Hidden)) actions_.push_back(std::move(a));
        }
    }
    if (!actions_.empty()) {
        menu_ = ui::make<View>();
        menu_->setBackgroundColor(gfx::Color::white(0.97, 1));
        menu_->layer()->setCornerRadius(13);
        menu_->setClipsToBounds(true);
        addSubview(menu_);
        for (std::size_t i = 0; i < actions_.size(); ++i) {
            const auto& a = actions_[i];
            auto row = ui::make<MenuRow>();
            row->label = ui::make<Label>();
            row->label->setText(a.title);
            row->label->setFont(gfx::Font::systemFont(17));
            const bool disabled = a.attributes & CollectionViewMenuAction::Disabled;
            const bool destructive = a.attributes & CollectionViewMenuAction::Destructive;
            row->label->setTextColor(disabled ? gfx::Color::white(0.6, 1)
                                     : destructive ? gfx::Color::srgb255(255, 59, 48) : gfx::Color::black());
            row->addSubview(row->label);
            if (a.image) {
                row->icon = ui::make<ImageView>();
                row->icon->setImage(a.image);
                row->icon->setContentMode(ContentMode::ScaleAspectFit);
                row->addSubview(row->icon);
            }
            row->tapped = [weak = weakSelf<CollectionViewMenuView>(), i] {
                if (auto self = weak.lock()) self->performAction(i);
            };
            menu_->addSubview(row);
        }
    }
}

gfx::Rect CollectionViewMenuView::actionFrame(std::size_t index) const {
    if (!menu_ || index >= menu_->subviews().size()) return gfx::Rect::null();
    return menu_->subviews()[index]->convertRectTo(menu_->subviews()[index]->bounds(), this);
}

void CollectionViewMenuView::layoutSubviews() {
    const gfx::Rect b = bounds();
    const gfx::Rect safe = safeAreaRect().inset({kMargin, kMargin, kMargin, kMargin});
    const double menuHeight = actions_.empty() ? 0 : kRowHeight * double(actions_.size());
    const double gap = actions_.empty() ? 0 : 10;
    // The preview keeps its aspect within the room the menu leaves.
    gfx::Size p = previewSize_;
    if (preview_ && !p.isEmpty()) {
        const double maxW = std::max(1.0, safe.width());
        const double maxH = std::max(1.0, safe.height() - menuHeight - gap);
        const double k = std::min({1.0, maxW / p.width, maxH / p.height});
        p = {p.width * k, p.height * k};
    } else {
        p = {};
    }
    const double total = p.height + gap + menuHeight;
    double y = safe.minY() + std::max(0.0, (safe.height() - total) / 2);
    if (preview_) {
        preview_->setTransform(gfx::AffineTransform::identity());
        preview_->setFrame({b.midX() - p.width / 2, y, p.width, p.height});
        y += p.height + gap;
    }
    if (menu_) {
        const double w = std::min(kMenuWidth, std::max(1.0, safe.width()));
        const double x = preview_ ? std::clamp(b.midX() - w / 2, safe.minX(), std::max(safe.minX(), safe.maxX() - w)) : b.midX() - w / 2;
        menu_->setFrame({x, y, w, menuHeight});
        for (std::size_t i = 0; i < menu_->subviews().size(); ++i) {
            menu_->subviews()[i]->setFrame({0, kRowHeight * double(i), w, kRowHeight});
        }
    }
}

void CollectionViewMenuView::touchesEnded(const TouchSet& touches, const Event*) {
    // A tap on the backdrop (rows and the preview take their own touches) closes the menu.
    if (!touches.empty() && touches.front()->view() == this) dismiss();
}

void CollectionViewMenuView::performAction(std::size_t index) {
    if (dismissed_ || index >= actions_.size()) return;
    if (actions_[index].attributes & CollectionViewMenuAction::Disabled) return;
    const CollectionViewMenuAction action = actions_[index];
    dismiss();
    if (action.handler) action.handler(action);
}

void CollectionViewMenuView::dismiss() {
    if (dismissed_) return;
    dismissed_ = true;
    auto keep = weakSelf<CollectionViewMenuView>().lock();
    removeFromSuperview();
    if (owner_) owner_->menuDidDismiss(this);
}

// === The context-menu long press =====================================================================================

namespace detail {

class CollectionMenuPress : public LongPressGestureRecognizer {
public:
    CollectionMenuPress() {
        setMinimumPressDuration(CollectionView::kContextMenuPressDuration);
        addTarget([](GestureRecognizer& r) {
            auto& self = static_cast<CollectionMenuPress&>(r);
            if (r.state() != State::Began) return;
            auto* cv = dynamic_cast<CollectionView*>(r.view());
            if (!cv || !self.pending_) return;
            auto configuration = std::move(self.pending_);
            cv->showMenu(std::move(configuration), self.pendingIndexPath_);
        });
    }

protected:
    // Begins only when the delegate has a menu here, so that a host's own long press is not
    // blocked by a collection view without menus.
    bool shouldBegin() override {
        auto* cv = dynamic_cast<CollectionView*>(view());
        if (!cv || cv->isMovingItem() || cv->presentedContextMenu()) return false;
        pending_ = cv->menuConfigurationAt(locationInView(cv), &pendingIndexPath_);
        if (!pending_) return false;
        return LongPressGestureRecognizer::shouldBegin();
    }
    void reset() override {
        LongPressGestureRecognizer::reset();
        pending_.reset();
        pendingIndexPath_.reset();
    }

private:
    std::shared_ptr<CollectionViewMenuConfiguration> pending_;
    std::optional<IndexPath> pendingIndexPath_;
};

}  // namespace detail

// === Collection view: set-up =========================================================================================

CollectionView::CollectionView() : CollectionView(std::make_shared<CollectionViewFlowLayout>()) {}

CollectionView::CollectionView(CollectionViewLayoutPtr layout) : layout_(std::move(layout)) {
    if (!layout_) {
        base::log::warning("ui::CollectionView: made without a layout; using a flow layout");
        layout_ = std::make_shared<CollectionViewFlowLayout>();
    }
    layout_->collectionView_ = this;
    menuPress_ = std::make_shared<detail::CollectionMenuPress>();
}

CollectionView::~CollectionView() {
    if (layout_ && layout_->collectionView_ == this) layout_->collectionView_ = nullptr;
    if (presentedMenu_) presentedMenu_->owner_ = nullptr;
}

void CollectionView::initView() {
    ScrollView::initView();
    addGestureRecognizer(menuPress_);
}

void CollectionView::setCollectionViewLayout(CollectionViewLayoutPtr layout, bool animated) {
    if (!layout) {
        base::log::warning("ui::CollectionView::setCollectionViewLayout: refusing a null layout");
        return;
    }
    if (layout == layout_) return;
    if (movement_.active) finishMovement(false);
    if (layout_ && layout_->collectionView_ == this) layout_->collectionView_ = nullptr;
    layout_ = std::move(layout);
    layout_->collectionView_ = this;
    layoutValid_ = false;
    ensureCounts();
    ensureLayout();
    setContentOffset(clampedOffset(layout_->targetContentOffsetForProposedContentOffset(contentOffset())));
    updateVisibleElements(animated);
}

void CollectionView::setDataSource(const std::shared_ptr<CollectionViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    reloadData();
}

void CollectionView::setDelegate(const std::shared_ptr<ScrollViewDelegate>& delegate) {
    ScrollView::setDelegate(delegate);
    collectionDelegate_ = std::dynamic_pointer_cast<CollectionViewDelegate>(delegate);
    layoutDidInvalidate();
}

void CollectionView::setBackgroundView(ViewPtr view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        insertSubview(backgroundView_, 0);
        placeBackgroundView();
    }
}

void CollectionView::placeBackgroundView() {
    if (backgroundView_) backgroundView_->setFrame(bounds());
}

// === Registration and reuse ==============================================================================================

void CollectionView::registerClass(CellFactory factory, const std::string& identifier) {
    if (!factory) {
        cellFactories_.erase(identifier);
        return;
    }
    cellFactories_[identifier] = std::move(factory);
}

void CollectionView::registerSupplementaryClass(SupplementaryFactory factory, const std::string& kind,
                                                const std::string& identifier) {
    if (!factory) {
        supplementaryFactories_.erase({kind, identifier});
        return;
    }
    supplementaryFactories_[{kind, identifier}] = std::move(factory);
}

CollectionViewCellPtr CollectionView::dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath) {
    auto pool = cellPool_.find(identifier);
    if (pool != cellPool_.end() && !pool->second.empty()) {
        CollectionViewCellPtr cell = std::move(pool->second.back());
        pool->second.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    gfx::Rect frame;
    if (creating_) {
        frame = creating_->frame();
    } else if (auto a = layoutAttributesForItemAtIndexPath(indexPath)) {
        frame = a->frame();
    }
    CollectionViewCellPtr cell;
    auto factory = cellFactories_.find(identifier);
    if (factory != cellFactories_.end()) cell = factory->second(frame);
    if (!cell) {
        base::log::error("ui::CollectionView: no cell class is registered for \"" + identifier + "\"; using a plain cell");
        cell = ui::make<CollectionViewCell>(frame);
    }
    cell->reuseIdentifier_ = identifier;
    ++cellsCreated_;
    return cell;
}

CollectionReusableViewPtr CollectionView::dequeueReusableSupplementaryView(const std::string& kind,
                                                                          const std::string& identifier,
                                                                          const IndexPath& indexPath) {
    auto pool = supplementaryPool_.find({kind, identifier});
    if (pool != supplementaryPool_.end() && !pool->second.empty()) {
        CollectionReusableViewPtr view = std::move(pool->second.back());
        pool->second.pop_back();
        view->prepareForReuse();
        return view;
    }
    gfx::Rect frame;
    if (creating_) {
        frame = creating_->frame();
    } else if (auto a = layoutAttributesForSupplementaryElementOfKind(kind, indexPath)) {
        frame = a->frame();
    }
    CollectionReusableViewPtr view;
    auto factory = supplementaryFactories_.find({kind, identifier});
    if (factory != supplementaryFactories_.end()) view = factory->second(frame);
    if (!view) {
        base::log::error("ui::CollectionView: no supplementary view class is registered for \"" + kind + "\" / \"" +
                         identifier + "\"; using a plain view");
        view = ui::make<CollectionReusableView>(frame);
    }
    view->reuseIdentifier_ = identifier;
    return view;
}

std::size_t CollectionView::numberOfReusableCells() const {
    std::size_t n = 0;
    for (const auto& [id, cells] : cellPool_) n += cells.size();
    return n;
}

void CollectionView::enqueueCell(const IndexPath& indexPath, const CollectionViewCellPtr& cell) {
    if (auto d = collectionViewDelegate()) d->didEndDisplayingCell(*this, *cell, indexPath);
    if (highlighted_ && *highlighted_ == indexPath) highlighted_.reset();
    cell->removeFromSuperview();
    cell->setHighlighted(false);
    cellPool_[cell->reuseIdentifier()].push_back(cell);
}

void CollectionView::enqueueSupplementary(const SupplementaryKey& key, const CollectionReusableViewPtr& view) {
    if (auto d = collectionViewDelegate()) d->didEndDisplayingSupplementaryView(*this, *view, key.first, key.second);
    view->removeFromSuperview();
    supplementaryPool_[{key.first, view->reuseIdentifier()}].push_back(view);
}

void CollectionView::recycleAllVisible() {
    auto cells = std::move(visible_);
    visible_.clear();
    for (const auto& [ip, cell] : cells) enqueueCell(ip, cell);
    auto views = std::move(visibleSupplementary_);
    visibleSupplementary_.clear();
    for (const auto& [key, view] : views) enqueueSupplementary(key, view);
}

// === Counts, layout, visible elements =========================================================================================

long CollectionView::numberOfSections() {
    ensureCounts();
    return static_cast<long>(itemCounts_.size());
}

long CollectionView::numberOfItemsInSection(long section) {
    ensureCounts();
    if (section < 0 || section >= static_cast<long>(itemCounts_.size())) return 0;
    long n = itemCounts_[static_cast<std::size_t>(section)];
    if (movement_.active) {
        // The shown arrangement: the moving item has left its section for the target's.
        if (section == movement_.original.section) --n;
        if (section == movement_.target.section) ++n;
    }
    return n;
}

bool CollectionView::isValidIndexPath(const IndexPath& ip) {
    return ip.section >= 0 && ip.section < numberOfSections() && ip.item >= 0 && ip.item < numberOfItemsInSection(ip.section);
}

void CollectionView::ensureCounts() {
    if (countsValid_) return;
    countsValid_ = true;
    itemCounts_.clear();
    auto ds = dataSource();
    if (!ds) return;
    long sections = ds->numberOfSectionsInCollectionView(*this);
    if (sections < 0) {
        base::log::warning("ui::CollectionView: the data source gave a negative number of sections");
        sections = 0;
    }
    itemCounts_.resize(static_cast<std::size_t>(sections));
    for (long s = 0; s < sections; ++s) {
        long n = ds->numberOfItemsInSection(*this, s);
        if (n < 0) {
            base::log::warning("ui::CollectionView: the data source gave a negative number of items");
            n = 0;
        }
        itemCounts_[static_cast<std::size_t>(s)] = n;
    }
}

void CollectionView::ensureLayout() {
    if (layoutValid_) return;
    layoutValid_ = true;
    preparedSize_ = bounds().size;
    layout_->prepareLayout();
    setContentSize(layout_->collectionViewContentSize());
}

void CollectionView::layoutDidInvalidate() {
    layoutValid_ = false;
    setNeedsLayout();
}

void CollectionView::prepareIfNeeded() {
    if (updating_) return;
    if (!countsValid_ || !layoutValid_) updateVisibleElements();
}

void CollectionView::apply(View& view, const LayoutAttributes& a) {
    gfx::Rect b = view.bounds();
    const bool resized = b.size != a.size;
    if (resized) {
        b.size = a.size;
        view.setBounds(b);
    }
    view.setCenter(a.center);
    if (view.transform() != a.transform) view.setTransform(a.transform);
    if (view.alpha() != a.alpha) view.setAlpha(a.alpha);
    if (view.isHidden() != a.hidden) view.setHidden(a.hidden);
    if (view.layer()->zPosition() != double(a.zIndex)) view.layer()->setZPosition(double(a.zIndex));
    // The content view of a resized cell follows at once (the cell's own layout waits for the pass).
    if (resized) {
        if (auto* cell = dynamic_cast<CollectionViewCell*>(&view)) cell->placeBackgrounds();
    }
    if (auto* reusable = dynamic_cast<CollectionReusableView*>(&view)) reusable->applyLayoutAttributes(a);
}

void CollectionView::insertElementView(const ViewPtr& view) {
    // Elements stay below the host's own subviews: at the top of the elements, which are the
    // bottom-most subviews.
    std::size_t index = visible_.size() + visibleSupplementary_.size() + (backgroundView_ ? 1 : 0);
    index = std::min(index, subviews().size());
    insertSubview(view, index);
}

CollectionViewCellPtr CollectionView::makeCell(const IndexPath& ip, const LayoutAttributes& a) {
    CollectionViewCellPtr cell;
    const IndexPath data = dataIndexPath(ip);
    if (auto ds = dataSource()) {
        creating_ = &a;
        cell = ds->cellForItemAtIndexPath(*this, data);
        creating_ = nullptr;
    }
    if (!cell) {
        base::log::error("ui::CollectionView: the data source gave no cell for " + toString(data));
        auto& pool = cellPool_[""];
        if (!pool.empty()) {
            cell = pool.back();
            pool.pop_back();
        } else {
            cell = ui::make<CollectionViewCell>(a.frame());
            ++cellsCreated_;
        }
    }
    cell->setHighlighted(false);
    cell->setSelected(selected_.count(data) > 0);
    return cell;
}

CollectionReusableViewPtr CollectionView::makeSupplementaryView(const LayoutAttributes& a) {
    CollectionReusableViewPtr view;
    if (auto ds = dataSource()) {
        creating_ = &a;
        view = ds->viewForSupplementaryElementOfKind(*this, a.elementKind, a.indexPath);
        creating_ = nullptr;
    }
    return view;
}

void CollectionView::updateVisibleElements(bool animateExisting, std::function<void(bool)> completion) {
    if (updating_) {
        if (completion) base::DispatchQueue::main().async([completion] { completion(true); });
        return;
    }
    updating_ = true;
    ensureCounts();
    ensureLayout();
    placeBackgroundView();
    const gfx::Rect visible = bounds();

    std::map<IndexPath, LayoutAttributes> wantedCells;
    std::map<SupplementaryKey, LayoutAttributes> wantedSupplementary;
    for (auto& a : layout_->layoutAttributesForElementsInRect(visible)) {
        if (!rectsOverlap(a.frame(), visible)) continue;
        if (a.category == CollectionElementCategory::Cell) {
            if (!isValidIndexPath(a.indexPath)) continue;
            if (movement_.active && a.indexPath == movement_.target) continue;
            wantedCells.emplace(a.indexPath, std::move(a));
        } else if (a.category == CollectionElementCategory::SupplementaryView) {
            if (a.indexPath.section < 0 || a.indexPath.section >= numberOfSections()) continue;
            SupplementaryKey key{a.elementKind, a.indexPath};
            wantedSupplementary.emplace(std::move(key), std::move(a));
        }
    }
    if (movement_.active) {
        wantedCells[movement_.target] = layout_->layoutAttributesForInteractivelyMovingItem(movement_.target, movement_.position);
    }

    // Leaving cells first, so that the pools can serve the arriving ones.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (wantedCells.count(it->first)) {
            ++it;
            continue;
        }
        auto cell = it->second;
        const IndexPath ip = it->first;
        it = visible_.erase(it);
        enqueueCell(dataIndexPath(ip), cell);
    }
    for (auto it = visibleSupplementary_.begin(); it != visibleSupplementary_.end();) {
        if (wantedSupplementary.count(it->first)) {
            ++it;
            continue;
        }
        auto view = it->second;
        const SupplementaryKey key = it->first;
        it = visibleSupplementary_.erase(it);
        enqueueSupplementary(key, view);
    }

    // Elements that stay take their new attributes, animated when asked.
    auto moveExisting = [&] {
        for (auto& [ip, cell] : visible_) apply(*cell, wantedCells.at(ip));
        for (auto& [key, view] : visibleSupplementary_) apply(*view, wantedSupplementary.at(key));
    };
    const bool animate = animateExisting && !weakSelf<CollectionView>().expired();
    if (animate) {
        ui::animate(kUpdateAnimationDuration, 0, AnimationOptions::AllowUserInteraction, moveExisting, completion);
    } else {
        performWithoutAnimation(moveExisting);
    }

    // Arriving elements appear in place.
    performWithoutAnimation([&] {
        for (const auto& [ip, a] : wantedCells) {
            if (visible_.count(ip)) continue;
            auto cell = makeCell(ip, a);
            apply(*cell, a);
            if (auto d = collectionViewDelegate()) d->willDisplayCell(*this, *cell, dataIndexPath(ip));
            insertElementView(cell);
            visible_[ip] = cell;
        }
        for (const auto& [key, a] : wantedSupplementary) {
            if (visibleSupplementary_.count(key)) continue;
            auto view = makeSupplementaryView(a);
            if (!view) continue;
            apply(*view, a);
            if (auto d = collectionViewDelegate()) d->willDisplaySupplementaryView(*this, *view, key.first, key.second);
            insertElementView(view);
            visibleSupplementary_[key] = view;
        }
    });
    updating_ = false;
    if (!animate && completion) base::DispatchQueue::main().async([completion] { completion(true); });
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (layoutValid_ && bounds().size != preparedSize_ && layout_->shouldInvalidateLayoutForBoundsChange(bounds())) {
        layoutValid_ = false;
    }
    updateVisibleElements();
}

void CollectionView::contentOffsetDidChange(gfx::Point previous) {
    ScrollView::contentOffsetDidChange(previous);
    if (updating_) return;
    if (layoutValid_ && layout_->shouldInvalidateLayoutForBoundsChange(bounds())) layoutValid_ = false;
    updateVisibleElements();
}

gfx::Point CollectionView::targetContentOffsetForProposedContentOffset(gfx::Point proposed, gfx::Point velocity) {
    return layout_->targetContentOffsetForProposedContentOffset(proposed, velocity);
}

// === Queries ========================================================================================================================

std::vector<CollectionViewCellPtr> CollectionView::visibleCells() {
    prepareIfNeeded();
    std::vector<CollectionViewCellPtr> out;
    out.reserve(visible_.size());
    for (const auto& [ip, cell] : visible_) out.push_back(cell);
    return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
    prepareIfNeeded();
    std::vector<IndexPath> out;
    out.reserve(visible_.size());
    for (const auto& [ip, cell] : visible_) out.push_back(ip);
    return out;
}

CollectionViewCellPtr CollectionView::cellForItemAtIndexPath(const IndexPath& ip) {
    prepareIfNeeded();
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) {
    if (!cell) return std::nullopt;
    prepareIfNeeded();
    for (const auto& [ip, c] : visible_) {
        if (c.get() == cell) return ip;
    }
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(gfx::Point point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    prepareIfNeeded();
    std::optional<IndexPath> best;
    long bestZ = 0;
    for (const auto& a : layout_->layoutAttributesForElementsInRect({point.x - 0.5, point.y - 0.5, 1, 1})) {
        if (a.category != CollectionElementCategory::Cell || a.hidden || !a.frame().contains(point)) continue;
        if (!isValidIndexPath(a.indexPath)) continue;
        if (!best || a.zIndex >= bestZ) {
            best = a.indexPath;
            bestZ = a.zIndex;
        }
    }
    return best;
}

CollectionReusableViewPtr CollectionView::supplementaryViewForElementKind(const std::string& kind, const IndexPath& ip) {
    prepareIfNeeded();
    auto it = visibleSupplementary_.find({kind, ip});
    return it == visibleSupplementary_.end() ? nullptr : it->second;
}

std::vector<CollectionReusableViewPtr> CollectionView::visibleSupplementaryViewsOfKind(const std::string& kind) {
    prepareIfNeeded();
    std::vector<CollectionReusableViewPtr> out;
    for (const auto& [key, view] : visibleSupplementary_) {
        if (key.first == kind) out.push_back(view);
    }
    return out;
}

std::optional<LayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(const IndexPath& ip) {
    if (!updating_) {
        ensureCounts();
        ensureLayout();
    }
    if (!isValidIndexPath(ip)) return std::nullopt;
    return layout_->layoutAttributesForItemAtIndexPath(ip);
}

std::optional<LayoutAttributes> CollectionView::layoutAttributesForSupplementaryElementOfKind(const std::string& kind,
                                                                                           const IndexPath& ip) {
    if (!updating_) {
        ensureCounts();
        ensureLayout();
    }
    if (ip.section < 0 || ip.section >= numberOfSections()) return std::nullopt;
    return layout_->layoutAttributesForSupplementaryViewOfKind(kind, ip);
}

// === Selection ============================================================================================================================

void CollectionView::setAllowsSelection(bool v) {
    allowsSelection_ = v;
    if (!v) selectItemAtIndexPath(std::nullopt, false);
}

void CollectionView::setAllowsMultipleSelection(bool v) {
    allowsMultipleSelection_ = v;
    if (!v && selected_.size() > 1) {
        const IndexPath keep = *selected_.begin();
        selectItemAtIndexPath(keep, false);
    }
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }

bool CollectionView::isItemSelected(const IndexPath& ip) const { return selected_.count(ip) > 0; }

void CollectionView::setCellSelected(const IndexPath& data, bool selected) {
    if (selected) selected_.insert(data);
    else selected_.erase(data);
    if (auto it = visible_.find(shownIndexPath(data)); it != visible_.end()) it->second->setSelected(selected);
}

void CollectionView::selectItemAtIndexPath(const std::optional<IndexPath>& ip, bool animated,
                                           CollectionViewScrollPosition position) {
    if (!ip) {
        const auto all = selected_;
        for (const auto& s : all) setCellSelected(s, false);
        return;
    }
    if (!allowsSelection_) return;
    if (!isValidIndexPath(*ip)) {
        base::log::warning("ui::CollectionView::selectItemAtIndexPath: no item at " + toString(*ip));
        return;
    }
    if (!allowsMultipleSelection_) {
        const auto all = selected_;
        for (const auto& s : all) {
            if (s != *ip) setCellSelected(s, false);
        }
    }
    setCellSelected(*ip, true);
    if (position != CollectionViewScrollPosition::None) scrollToItemAtIndexPath(*ip, position, animated);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& ip, bool) {
    if (selected_.count(ip)) setCellSelected(ip, false);
}

CollectionViewCell* CollectionView::cellForTouch(const Touch& touch) const {
    for (View* v = touch.view(); v && v != this; v = v->superview()) {
        if (v->superview() != this) continue;
        auto* cell = dynamic_cast<CollectionViewCell*>(v);
        if (!cell) return nullptr;
        for (const auto& [ip, c] : visible_) {
            if (c.get() == cell) return cell;
        }
        return nullptr;
    }
    return nullptr;
}

void CollectionView::touchesBegan(const TouchSet& touches, const Event*) {
    if (!allowsSelection_ || touches.empty() || highlighted_ || movement_.active) return;
    const TouchPtr& touch = touches.front();
    CollectionViewCell* cell = cellForTouch(*touch);
    if (!cell) return;
    const auto shown = indexPathForCell(cell);
    if (!shown) return;
    const IndexPath data = dataIndexPath(*shown);
    auto d = collectionViewDelegate();
    if (d && !d->shouldHighlightItemAtIndexPath(*this, data)) return;
    highlighted_ = *shown;
    highlightTouch_ = touch;
    cell->setHighlighted(true);
    if (d) d->didHighlightItemAtIndexPath(*this, data);
}

void CollectionView::touchesMoved(const TouchSet&, const Event*) {}

void CollectionView::touchesEnded(const TouchSet& touches, const Event*) {
    if (!highlighted_) return;
    auto touch = highlightTouch_.lock();
    if (!touch || std::find(touches.begin(), touches.end(), touch) == touches.end()) return;
    const IndexPath shown = *highlighted_;
    highlighted_.reset();
    highlightTouch_.reset();
    auto cell = cellForItemAtIndexPath(shown);
    if (!cell) return;
    cell->setHighlighted(false);
    const IndexPath data = dataIndexPath(shown);
    if (auto d = collectionViewDelegate()) d->didUnhighlightItemAtIndexPath(*this, data);
    if (!cell->bounds().contains(touch->locationInView(cell.get()))) return;
    userTapped(data);
}

void CollectionView::touchesCancelled(const TouchSet& touches, const Event*) {
    if (!highlighted_) return;
    const IndexPath shown = *highlighted_;
    highlighted_.reset();
    highlightTouch_.reset();
    if (auto cell = cellForItemAtIndexPath(shown)) cell->setHighlighted(false);
    if (auto d = collectionViewDelegate()) d->didUnhighlightItemAtIndexPath(*this, dataIndexPath(shown));
}

void CollectionView::userTapped(const IndexPath& ip) {
    auto d = collectionViewDelegate();
    if (allowsMultipleSelection_ && selected_.count(ip)) {
        if (d && !d->shouldDeselectItemAtIndexPath(*this, ip)) return;
        setCellSelected(ip, false);
        if (d) d->didDeselectItemAtIndexPath(*this, ip);
        return;
    }
    if (d && !d->shouldSelectItemAtIndexPath(*this, ip)) return;
    if (!allowsMultipleSelection_) {
        const auto previous = selected_;
        for (const auto& s : previous) {
            if (s == ip) continue;
            setCellSelected(s, false);
            if (d) d->didDeselectItemAtIndexPath(*this, s);
        }
    }
    setCellSelected(ip, true);
    if (d) d->didSelectItemAtIndexPath(*this, ip);
}

// === Scrolling to an item ====================================================================================================================

void CollectionView::scrollToItemAtIndexPath(const IndexPath& ip, CollectionViewScrollPosition position, bool animated) {
    auto a = layoutAttributesForItemAtIndexPath(ip);
    if (!a) {
        base::log::warning("ui::CollectionView::scrollToItemAtIndexPath: no item at " + toString(ip));
        return;
    }
    using P = CollectionViewScrollPosition;
    const gfx::Rect f = a->frame();
    const gfx::Size s = bounds().size;
    const gfx::EdgeInsets in = adjustedContentInset();
    gfx::Point offset = contentOffset();
    if (has(position, P::Left)) offset.x = f.minX() - in.left;
    else if (has(position, P::CenteredHorizontally)) offset.x = f.midX() - in.left - (s.width - in.left - in.right) / 2;
    else if (has(position, P::Right)) offset.x = f.maxX() - s.width + in.right;
    if (has(position, P::Top)) offset.y = f.minY() - in.top;
    else if (has(position, P::CenteredVertically)) offset.y = f.midY() - in.top - (s.height - in.top - in.bottom) / 2;
    else if (has(position, P::Bottom)) offset.y = f.maxY() - s.height + in.bottom;
    setContentOffset(clampedOffset(offset), animated);
}

// === Reloads and batch updates ===============================================================================================================

void CollectionView::reloadData() {
    if (movement_.active) finishMovement(false);
    recycleAllVisible();
    selected_.clear();
    highlighted_.reset();
    countsValid_ = false;
    layoutValid_ = false;
    setNeedsLayout();
}

void CollectionView::runAsBatch(const std::function<void(Batch&)>& record) {
    performBatchUpdates([this, &record] { record(openBatch()); });
}

CollectionView::Batch& CollectionView::openBatch() {
    if (!batch_) batch_ = std::make_unique<Batch>();
    return *batch_;
}

void CollectionView::reloadItems(const std::vector<IndexPath>& ips) {
    runAsBatch([&](Batch& b) { b.reloadItems.insert(b.reloadItems.end(), ips.begin(), ips.end()); });
}
void CollectionView::reloadSections(const std::vector<long>& sections) {
    runAsBatch([&](Batch& b) { b.reloadSections.insert(b.reloadSections.end(), sections.begin(), sections.end()); });
}
void CollectionView::insertItems(const std::vector<IndexPath>& ips) {
    runAsBatch([&](Batch& b) { b.insertItems.insert(b.insertItems.end(), ips.begin(), ips.end()); });
}
void CollectionView::deleteItems(const std::vector<IndexPath>& ips) {
    runAsBatch([&](Batch& b) { b.deleteItems.insert(b.deleteItems.end(), ips.begin(), ips.end()); });
}
void CollectionView::moveItem(const IndexPath& from, const IndexPath& to) {
    runAsBatch([&](Batch& b) { b.moveItems.emplace_back(from, to); });
}
void CollectionView::insertSections(const std::vector<long>& sections) {
    runAsBatch([&](Batch& b) { b.insertSections.insert(b.insertSections.end(), sections.begin(), sections.end()); });
}
void CollectionView::deleteSections(const std::vector<long>& sections) {
    runAsBatch([&](Batch& b) { b.deleteSections.insert(b.deleteSections.end(), sections.begin(), sections.end()); });
}
void CollectionView::moveSection(long from, long to) {
    runAsBatch([&](Batch& b) { b.moveSections.emplace_back(from, to); });
}

void CollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
    if (movement_.active && batchDepth_ == 0) finishMovement(false);
    // The counts before the update must be known before the data source changes.
    if (batchDepth_ == 0 && !countsValid_) {
        if (updates) updates();
        batch_.reset();
        reloadData();
        if (completion) base::DispatchQueue::main().async([completion] { completion(true); });
        return;
    }
    openBatch();
    ++batchDepth_;
    if (updates) updates();
    --batchDepth_;
    if (completion) batch_->completions.push_back(std::move(completion));
    if (batchDepth_ > 0) return;
    Batch batch = std::move(*batch_);
    batch_.reset();
    applyBatch(std::move(batch));
}

void CollectionView::reloadAfterInconsistency(const std::string& why, std::vector<std::function<void(bool)>> completions) {
    base::log::warning("ui::CollectionView: batch update does not match the data source (" + why + "); reloading");
    reloadData();
    for (auto& c : completions) {
        if (c) base::DispatchQueue::main().async([c] { c(false); });
    }
}

void CollectionView::applyBatch(Batch batch) {
    const std::vector<long> oldCounts = itemCounts_;
    const long oldSections = static_cast<long>(oldCounts.size());
    // The new counts.
    countsValid_ = false;
    ensureCounts();
    const std::vector<long> newCounts = itemCounts_;
    const long newSections = static_cast<long>(newCounts.size());
    auto fail = [&](const std::string& why) { reloadAfterInconsistency(why, std::move(batch.completions)); };

    // --- Sections ---
    std::set<long> deletedSections(batch.deleteSections.begin(), batch.deleteSections.end());
    std::set<long> insertedSections(batch.insertSections.begin(), batch.insertSections.end());
    std::set<long> reloadedSections(batch.reloadSections.begin(), batch.reloadSections.end());
    for (long s : deletedSections) {
        if (s < 0 || s >= oldSections) return fail("deleted section " + std::to_string(s) + " does not exist");
    }
    for (long s : insertedSections) {
        if (s < 0 || s >= newSections) return fail("inserted section " + std::to_string(s) + " is out of range");
    }
    for (long s : reloadedSections) {
        if (s < 0 || s >= oldSections) return fail("reloaded section " + std::to_string(s) + " does not exist");
    }
    std::vector<long> sectionMap(static_cast<std::size_t>(oldSections), -1);   // old -> new
    std::vector<long> sectionSource(static_cast<std::size_t>(newSections), -1); // new -> old
    for (const auto& [from, to] : batch.moveSections) {
        if (from < 0 || from >= oldSections || to < 0 || to >= newSections || deletedSections.count(from) ||
            insertedSections.count(to) || sectionSource[static_cast<std::size_t>(to)] >= 0 ||
            sectionMap[static_cast<std::size_t>(from)] >= 0) {
            return fail("section move " + std::to_string(from) + " -> " + std::to_string(to));
        }
        sectionMap[static_cast<std::size_t>(from)] = to;
        sectionSource[static_cast<std::size_t>(to)] = from;
    }
    {
        std::vector<long> survivors, slots;
        for (long s = 0; s < oldSections; ++s) {
            if (!deletedSections.count(s) && sectionMap[static_cast<std::size_t>(s)] < 0) survivors.push_back(s);
        }
        for (long s = 0; s < newSections; ++s) {
            if (!insertedSections.count(s) && sectionSource[static_cast<std::size_t>(s)] < 0) slots.push_back(s);
        }
        if (survivors.size() != slots.size()) return fail("section counts");
        for (std::size_t i = 0; i < survivors.size(); ++i) {
            sectionMap[static_cast<std::size_t>(survivors[i])] = slots[i];
            sectionSource[static_cast<std::size_t>(slots[i])] = survivors[i];
        }
    }

    // --- Items ---
    std::set<IndexPath> deleted(batch.deleteItems.begin(), batch.deleteItems.end());
    std::set<IndexPath> inserted(batch.insertItems.begin(), batch.insertItems.end());
    std::set<IndexPath> reloaded(batch.reloadItems.begin(), batch.reloadItems.end());
    auto validOld = [&](const IndexPath& p) {
        return p.section >= 0 && p.section < oldSections && p.item >= 0 && p.item < oldCounts[static_cast<std::size_t>(p.section)];
    };
    auto validNew = [&](const IndexPath& p) {
        return p.section >= 0 && p.section < newSections && p.item >= 0 && p.item < newCounts[static_cast<std::size_t>(p.section)];
    };
    for (const auto& p : deleted) {
        if (!validOld(p)) return fail("deleted item " + toString(p) + " does not exist");
    }
    for (const auto& p : reloaded) {
        if (!validOld(p)) return fail("reloaded item " + toString(p) + " does not exist");
    }
    for (const auto& p : inserted) {
        if (!validNew(p)) return fail("inserted item " + toString(p) + " is out of range");
    }
    // old item -> new item (section -1: gone)
    std::vector<std::vector<IndexPath>> itemMap(static_cast<std::size_t>(oldSections));
    for (long s = 0; s < oldSections; ++s) {
        itemMap[static_cast<std::size_t>(s)].assign(static_cast<std::size_t>(oldCounts[static_cast<std::size_t>(s)]), IndexPath{-1, -1});
    }
    std::set<IndexPath> moveSources, moveTargets;
    for (const auto& [from, to] : batch.moveItems) {
        if (!validOld(from) || !validNew(to) || deleted.count(from) || inserted.count(to) || moveSources.count(from) ||
            moveTargets.count(to) || deletedSections.count(from.section) || insertedSections.count(to.section)) {
            return fail("item move " + toString(from) + " -> " + toString(to));
        }
        moveSources.insert(from);
        moveTargets.insert(to);
        itemMap[static_cast<std::size_t>(from.section)][static_cast<std::size_t>(from.item)] = to;
    }
    for (long ns = 0; ns < newSections; ++ns) {
        const long os = sectionSource[static_cast<std::size_t>(ns)];
        if (os < 0) continue;   // an inserted section: all its items are new
        const bool wholeReload = reloadedSections.count(os) > 0;
        std::vector<long> survivors, slots;
        for (long i = 0; i < oldCounts[static_cast<std::size_t>(os)]; ++i) {
            const IndexPath p{os, i};
            if (!deleted.count(p) && !moveSources.count(p)) survivors.push_back(i);
        }
        for (long i = 0; i < newCounts[static_cast<std::size_t>(ns)]; ++i) {
            const IndexPath p{ns, i};
            if (!inserted.count(p) && !moveTargets.count(p)) slots.push_back(i);
        }
        if (survivors.size() != slots.size()) {
            if (wholeReload) continue;   // a reloaded section may change its count
            const std::size_t implied = survivors.size() + (static_cast<std::size_t>(newCounts[static_cast<std::size_t>(ns)]) - slots.size());
            return fail("section " + std::to_string(ns) + " has " + std::to_string(newCounts[static_cast<std::size_t>(ns)]) +
                        " items, the update implies " + std::to_string(implied));
        }
        for (std::size_t k = 0; k < survivors.size(); ++k) {
            itemMap[static_cast<std::size_t>(os)][static_cast<std::size_t>(survivors[k])] = {ns, slots[k]};
        }
    }
    auto mapItem = [&](const IndexPath& p) -> std::optional<IndexPath> {
        if (!validOld(p) || deletedSections.count(p.section)) return std::nullopt;
        const IndexPath n = itemMap[static_cast<std::size_t>(p.section)][static_cast<std::size_t>(p.item)];
        if (n.section < 0) return std::nullopt;
        return n;
    };
    auto recreated = [&](const IndexPath& p) { return reloaded.count(p) || reloadedSections.count(p.section); };

    // --- Apply to the visible elements and the selection ---
    std::map<IndexPath, CollectionViewCellPtr> cells;
    for (const auto& [ip, cell] : visible_) {
        const auto n = mapItem(ip);
        if (!n || recreated(ip)) {
            enqueueCell(ip, cell);
        } else {
            cells[*n] = cell;
        }
    }
    visible_ = std::move(cells);
    std::map<SupplementaryKey, CollectionReusableViewPtr> views;
    for (const auto& [key, view] : visibleSupplementary_) {
        const long os = key.second.section;
        const long ns = os >= 0 && os < oldSections ? sectionMap[static_cast<std::size_t>(os)] : -1;
        if (ns < 0 || deletedSections.count(os) || reloadedSections.count(os)) {
            enqueueSupplementary(key, view);
        } else {
            views[{key.first, {ns, key.second.item}}] = view;
        }
    }
    visibleSupplementary_ = std::move(views);
    std::set<IndexPath> selection;
    for (const auto& p : selected_) {
        if (auto n = mapItem(p)) selection.insert(*n);
    }
    selected_ = std::move(selection);
    if (highlighted_) {
        auto n = mapItem(*highlighted_);
        highlighted_ = n;
        if (!n) highlightTouch_.reset();
    }

    layoutValid_ = false;
    auto completions = std::make_shared<std::vector<std::function<void(bool)>>>(std::move(batch.completions));
    updateVisibleElements(true, [completions](bool finished) {
        for (auto& c : *completions) {
            if (c) c(finished);
        }
    });
}

// === Interactive movement ============================================================================================================================

IndexPath CollectionView::dataIndexPath(const IndexPath& shown) const {
    if (!movement_.active) return shown;
    const IndexPath& o = movement_.original;
    const IndexPath& t = movement_.target;
    if (shown == t) return o;
    long r = (shown.section == t.section && shown.item > t.item) ? shown.item - 1 : shown.item;
    if (shown.section == o.section && r >= o.item) ++r;
    return {shown.section, r};
}

IndexPath CollectionView::shownIndexPath(const IndexPath& data) const {
    if (!movement_.active) return data;
    const IndexPath& o = movement_.original;
    const IndexPath& t = movement_.target;
    if (data == o) return t;
    long r = (data.section == o.section && data.item > o.item) ? data.item - 1 : data.item;
    if (data.section == t.section && r >= t.item) ++r;
    return {data.section, r};
}

bool CollectionView::beginInteractiveMovementForItemAtIndexPath(const IndexPath& ip) {
    if (movement_.active) return false;
    if (!isValidIndexPath(ip)) {
        base::log::warning("ui::CollectionView::beginInteractiveMovement: no item at " + toString(ip));
        return false;
    }
    auto ds = dataSource();
    if (!ds || !ds->canMoveItemAtIndexPath(*this, ip)) return false;
    if (highlighted_) touchesCancelled({}, nullptr);
    ensureLayout();
    const auto a = layout_->layoutAttributesForItemAtIndexPath(ip);
    movement_ = {true, ip, ip, a ? a->center : gfx::Point{}};
    updateVisibleElements();
    return true;
}

void CollectionView::rekeyForMovementTarget(const IndexPath& newTarget) {
    // Cells are kept under their shown index paths: re-key them for the new arrangement.
    std::vector<std::pair<IndexPath, CollectionViewCellPtr>> byData;
    for (const auto& [ip, cell] : visible_) byData.emplace_back(dataIndexPath(ip), cell);
    movement_.target = newTarget;
    visible_.clear();
    for (auto& [data, cell] : byData) visible_[shownIndexPath(data)] = std::move(cell);
    layoutValid_ = false;
}

void CollectionView::updateInteractiveMovementTargetPosition(gfx::Point position) {
    if (!movement_.active || !std::isfinite(position.x) || !std::isfinite(position.y)) return;
    movement_.position = position;
    if (auto over = indexPathForItemAtPoint(position); over && *over != movement_.target) {
        IndexPath target = *over;
        if (auto d = collectionViewDelegate()) target = d->targetIndexPathForMoveFromItemAtIndexPath(*this, movement_.original, *over);
        // The target must be a slot of the shown arrangement.
        if (target != movement_.target && target.section >= 0 && target.section < numberOfSections()) {
            const long n = numberOfItemsInSection(target.section) + (target.section == movement_.target.section ? 0 : 1);
            if (target.item >= 0 && target.item < n) {
                rekeyForMovementTarget(target);
                updateVisibleElements(true);
                return;
            }
        }
    }
    updateVisibleElements();
}

void CollectionView::endInteractiveMovement() { finishMovement(true); }

void CollectionView::cancelInteractiveMovement() { finishMovement(false); }

void CollectionView::finishMovement(bool commit) {
    if (!movement_.active) return;
    const IndexPath original = movement_.original;
    IndexPath target = movement_.target;
    if (!commit && target != original) rekeyForMovementTarget(original);
    if (!commit) target = original;
    // The data source moves its item; selection follows the items.
    std::set<IndexPath> selection;
    for (const auto& p : selected_) selection.insert(shownIndexPath(p));
    movement_.active = false;
    selected_ = std::move(selection);
    if (commit && target != original) {
        if (original.section != target.section && !itemCounts_.empty()) {
            --itemCounts_[static_cast<std::size_t>(original.section)];
            ++itemCounts_[static_cast<std::size_t>(target.section)];
        }
        if (auto ds = dataSource()) ds->moveItemAtIndexPath(*this, original, target);
    }
    layoutValid_ = false;
    updateVisibleElements(true);
}

// === Context menus ====================================================================================================================================

std::shared_ptr<CollectionViewMenuConfiguration> CollectionView::menuConfigurationAt(gfx::Point point,
                                                                                    std::optional<IndexPath>* indexPath) {
    auto d = collectionViewDelegate();
    if (!d) return nullptr;
    const auto shown = indexPathForItemAtPoint(point);
    std::optional<IndexPath> data;
    if (shown) data = dataIndexPath(*shown);
    if (indexPath) *indexPath = data;
    return d->contextMenuConfiguration(*this, data, point);
}

bool CollectionView::presentContextMenuAtPoint(gfx::Point point) {
    if (presentedMenu_) return false;
    std::optional<IndexPath> ip;
    auto configuration = menuConfigurationAt(point, &ip);
    if (!configuration) return false;
    showMenu(std::move(configuration), ip);
    return true;
}

void CollectionView::showMenu(std::shared_ptr<CollectionViewMenuConfiguration> configuration,
                              const std::optional<IndexPath>& ip) {
    if (presentedMenu_ || !configuration) return;
    if (highlighted_) touchesCancelled({}, nullptr);
    CollectionViewMenuPreview preview;
    if (configuration->previewProvider) {
        preview = configuration->previewProvider();
    } else if (ip) {
        // A picture of the cell.
        if (auto cell = cellForItemAtIndexPath(shownIndexPath(*ip))) {
            auto picture = ui::make<ImageView>(gfx::Rect{{}, cell->bounds().size});
            picture->setImage(cell->snapshotImage(contentScaleFactor()));
            preview.view = picture;
            preview.preferredContentSize = cell->bounds().size;
        }
    }
    View* root = rootView();
    if (auto d = collectionViewDelegate()) d->willDisplayContextMenu(*this, *configuration);
    auto menu = ui::make<CollectionViewMenuView>(root->bounds());
    menu->setup(this, std::move(configuration), std::move(preview));
    presentedMenu_ = menu;
    root->addSubview(menu);
    menu->layoutIfNeeded();
}

void CollectionView::dismissContextMenu() {
    if (presentedMenu_) presentedMenu_->dismiss();
}

void CollectionView::menuDidDismiss(CollectionViewMenuView* menu) {
    if (presentedMenu_.get() != menu) return;
    auto keep = std::move(presentedMenu_);
    presentedMenu_.reset();
    if (auto d = collectionViewDelegate()) d->willEndContextMenuInteraction(*this, keep->configuration());
}

}  // namespace ui
