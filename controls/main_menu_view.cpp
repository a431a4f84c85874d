#include "controls/main_menu_view.h"

#include <algorithm>
#include <cmath>

#include "app/shell/control_colors.h"
#include "app/shell/window_manager.h"
#include "controls/tap_feedback.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/image_tint.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"

namespace vl {

namespace {

gfx::Font ratioFont() { return gfx::Font::systemFont(14, gfx::Font::Weight::Medium); }

}  // namespace

std::shared_ptr<MenuItem> MenuItem::itemWithImage(gfx::ImagePtr image, const std::string& title, std::int64_t type) {
    auto item = std::make_shared<MenuItem>();
    item->image = std::move(image);
    item->title = title;
    item->itemType = type;
    return item;
}

// --- MainMenuCell ---------------------------------------------------------------------------------

void MainMenuCell::initView() {
    ui::CollectionViewCell::initView();
    const gfx::Rect b = contentView()->bounds();
    cellContainerView_ = ui::make<ui::View>(b);
    cellContainerView_->setClipsToBounds(true);
    contentView()->addSubview(cellContainerView_);

    cellImageView_ = ui::make<ui::ImageView>(gfx::Rect{0, 0, 20, 20});
    cellImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    cellContainerView_->addSubview(cellImageView_);

    cellTitleLabel_ = ui::make<ui::Label>(gfx::Rect{});
    cellTitleLabel_->setTextColor(gfx::Color::whiteColor());
    cellTitleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    cellTitleLabel_->layer()->setBorderWidth(1);
    cellTitleLabel_->layer()->setBorderColor(gfx::Color::whiteColor());
    cellTitleLabel_->layer()->setCornerRadius(5);
    cellTitleLabel_->setClipsToBounds(true);
    cellTitleLabel_->setHidden(true);
    cellContainerView_->addSubview(cellTitleLabel_);

    cellContentLabel_ = ui::make<ui::Label>(gfx::Rect{});
    cellContentLabel_->setFont(gfx::Font::systemFont(12, gfx::Font::Weight::Medium));
    cellContentLabel_->setTextColor(gfx::Color::whiteColor());
    cellContentLabel_->setTextAlignment(gfx::TextAlignment::Center);
    cellContentLabel_->setClipsToBounds(true);
    cellContentLabel_->setHidden(true);
    cellContainerView_->addSubview(cellContentLabel_);

    cellEmptyView_ = ui::make<ui::View>(gfx::Rect{0, 0, 1, 16});
    cellEmptyView_->setBackgroundColor(lineGrey().withAlpha(0.5));
    cellEmptyView_->setHidden(true);
    cellContainerView_->addSubview(cellEmptyView_);

    cellBadgeView_ = ui::make<ui::View>(gfx::Rect{0, 0, 6, 6});
    cellBadgeView_->layer()->setCornerRadius(3);
    cellBadgeView_->setClipsToBounds(true);
    cellBadgeView_->setBackgroundColor(gfx::Color::p3(230, 30, 30));
    cellBadgeView_->setHidden(true);
    contentView()->addSubview(cellBadgeView_);
}

void MainMenuCell::configWithItem(const MenuItemPtr& item) {
    item_ = item;
    if (!item) return;
    cellImageView_->setImage(item->image);
    cellTitleLabel_->setText(item->title);
    cellContentLabel_->setText(item->title);
    cellContentLabel_->setHidden(!WindowManager::specificToolbar());
    const gfx::Size picture = item->image ? item->image->size() : gfx::Size{};
    switch (item->itemType) {
    case MenuItemType::Album:
        iconSize_ = {22, 20};
        break;
    case MenuItemType::Variant:
        iconSize_ = picture.width > 0 && picture.height > 0 ? gfx::Size{20 * (picture.width / picture.height), 20}
                                                            : gfx::Size{20, 20};
        break;
    case MenuItemType::GridLayout:
        iconSize_ = picture;
        break;
    default:
        iconSize_ = {20, 20};
    }
    setNeedsLayout();
}

void MainMenuCell::showBadge(bool show) { cellBadgeView_->setHidden(!show); }

void MainMenuCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    if (!cellContainerView_) return;
    const double w = bounds().width(), h = bounds().height();
    cellContainerView_->setBounds({0, 0, w, h});
    cellContainerView_->setCenter({w / 2, h / 2});
    cellImageView_->setBounds({0, 0, iconSize_.width, iconSize_.height});
    cellTitleLabel_->setBounds({0, 0, w - 30, 20});
    const double iconY = WindowManager::specificToolbar() ? 18 : h / 2;
    cellImageView_->setCenter({w / 2, iconY});
    cellTitleLabel_->setCenter({w / 2, iconY});
    cellEmptyView_->setCenter({w / 2, h / 2});
    cellBadgeView_->setCenter({w - 5, h / 4});
    cellContentLabel_->setFrame({0, h - 21, w, 16});
}

void MainMenuCell::showPressed(bool pressed) {
    if (!item_) return;
    cellImageView_->setImage(pressed ? gfx::imageWithTintColor(item_->image, accentGreen()) : item_->image);
    cellTitleLabel_->setTextColor(pressed ? accentGreen() : gfx::Color::whiteColor());
}

void MainMenuCell::setHighlighted(bool highlighted) {
    ui::CollectionViewCell::setHighlighted(highlighted);
    if (!cellContainerView_ || cellContainerView_->alpha() < 1) return;
    showPressed(highlighted || cellSelected_);
}

void MainMenuCell::showSelectedStatus(bool selected) {
    cellSelected_ = selected;
    showPressed(selected);
}

// --- MainMenuView ---------------------------------------------------------------------------------

std::shared_ptr<MainMenuView> MainMenuView::initWithFrame(const gfx::Rect& frame, std::vector<MenuItemPtr> menuArray) {
    auto menu = ui::make<MainMenuView>(frame);
    menu->setMenuArray(std::move(menuArray));
    return menu;
}

void MainMenuView::initView() {
    ui::View::initView();
    setClipsToBounds(true);
    cellTintColor = gfx::Color::whiteColor();

    canvasView_ = ui::make<ui::View>(gfx::Rect{0, 0, 22, 22});
    canvasView_->layer()->setCornerRadius(11);
    canvasView_->setClipsToBounds(true);
    canvasView_->layer()->setBorderWidth(1);
    canvasView_->layer()->setBorderColor(cellTintColor);
    bgGradientLayer_ = ui::GradientLayer::make();
    bgGradientLayer_->setContentsScale(ui::Screen::main().scale());
    bgGradientLayer_->setHidden(true);
    canvasView_->layer()->addSublayer(bgGradientLayer_);

    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    flowLayout_->setMinimumLineSpacing(0.01);
    flowLayout_->setMinimumInteritemSpacing(0.01);
    collectionView_ = ui::make<ui::CollectionView>(bounds(), flowLayout_);
    auto self = weakSelf<MainMenuView>().lock();
    collectionView_->setDelegate(self);
    collectionView_->setDataSource(self);
    collectionView_->setBackgroundColor(gfx::Color::clear());
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->registerClass<MainMenuCell>(MainMenuCell::kReuseIdentifier);
    collectionView_->setContentInset({0, 15, 0, 15});
    collectionView_->setScrollEnabled(false);
    addSubview(collectionView_);
}

void MainMenuView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (collectionView_) collectionView_->setFrame(bounds());
}

void MainMenuView::setMenuArray(std::vector<MenuItemPtr> items) {
    menuArray_ = std::move(items);
    collectionView_->reloadData();
}

bool MainMenuView::isDisabled(const MenuItem& item) const {
    return std::any_of(disabledArray_.begin(), disabledArray_.end(), [&](const auto& i) { return i.get() == &item; });
}

void MainMenuView::disableItem(const MenuItemPtr& item) {
    if (!item) return;
    if (!isDisabled(*item)) disabledArray_.push_back(item);
    collectionView_->reloadData();
}

void MainMenuView::enableItem(const MenuItemPtr& item) {
    if (!item) return;
    std::erase(disabledArray_, item);
    collectionView_->reloadData();
}

void MainMenuView::setRatioString(const std::string& ratio) {
    ratioString_ = ratio;
    auto label = ui::make<ui::Label>(gfx::Rect{0, 0, 999, 999});
    label->setFont(ratioFont());
    label->setText(ratio);
    ratioWidth_ = label->sizeThatFits({999, 999}).width + 40;

    auto first = std::find_if(menuArray_.begin(), menuArray_.end(),
                              [](const auto& item) { return item && item->itemType == MenuItemType::Ratio; });
    if (first != menuArray_.end()) {
        const auto ip = ui::IndexPath::forItem(long(first - menuArray_.begin()), 0);
        if (auto cell = std::dynamic_pointer_cast<MainMenuCell>(collectionView_->cellForItemAtIndexPath(ip))) {
            cell->cellTitleLabel()->setText(ratio);
            cell->cellTitleLabel()->setHidden(false);
        }
    }
    collectionView_->reloadData();
}

void MainMenuView::setCanvasColor(const gfx::Color& color) {
    canvasColor_ = color;
    canvasView_->setBackgroundColor(color);
    bgGradientLayer_->setHidden(true);
}

void MainMenuView::showGradientColor(const std::vector<gfx::Color>& colors, long direction) {
    const std::size_t n = colors.size();
    std::vector<double> stops;
    for (std::size_t i = 0; i < n; ++i) {
        const float stop = n > 1 ? float(i) / float(n - 1) : 0.0f;
        stops.push_back(stop >= 1.0f ? 1.0 : double(stop));
    }
    bgGradientLayer_->setFrame(canvasView_->bounds());
    if (direction == 0) {
        bgGradientLayer_->setStartPoint({0, 0.5});
        bgGradientLayer_->setEndPoint({1, 0.5});
    } else if (direction == 1) {
        bgGradientLayer_->setStartPoint({0.5, 0});
        bgGradientLayer_->setEndPoint({0.5, 1});
    } else {
        bgGradientLayer_->setStartPoint({0, 0});
        bgGradientLayer_->setEndPoint({1, 1});
    }
    bgGradientLayer_->setColors(colors);
    bgGradientLayer_->setLocations(stops);
    bgGradientLayer_->setHidden(false);
}

double MainMenuView::itemWidth(const MenuItem& item) const {
    const double standard = WindowManager::specificToolbar() ? 65 : 50;
    switch (item.itemType) {
    case MenuItemType::Ratio:
        return ratioWidth_;
    case MenuItemType::Separator:
        return 30;
    case MenuItemType::Album:
        return 52;
    case MenuItemType::GridLayout:
        return item.image ? std::max(standard, item.image->size().width + 30) : standard;
    default:
        return standard;
    }
}

long MainMenuView::numberOfItemsInSection(ui::CollectionView&, long) { return long(menuArray_.size()); }

ui::CollectionViewCellPtr MainMenuView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = cv.dequeueReusableCell(MainMenuCell::kReuseIdentifier, ip);
    auto menuCell = std::dynamic_pointer_cast<MainMenuCell>(cell);
    if (!menuCell || ip.item < 0 || std::size_t(ip.item) >= menuArray_.size()) return cell;
    const MenuItemPtr& item = menuArray_[std::size_t(ip.item)];
    if (!item) return cell;
    const std::int64_t type = item->itemType;
    if (type != MenuItemType::Separator) {
        menuCell->configWithItem(item);
        menuCell->cellEmptyView()->setHidden(true);
    } else {
        // A reused cell keeps no caption of the item it showed before.
        menuCell->cellEmptyView()->setHidden(false);
        menuCell->cellContentLabel()->setHidden(true);
    }
    menuCell->cellContainerView()->setAlpha(isDisabled(*item) ? 0.5 : 1);
    if (type == MenuItemType::Ratio) {
        menuCell->cellTitleLabel()->setHidden(false);
    } else if (type != MenuItemType::Separator) {
        menuCell->cellTitleLabel()->setHidden(true);
    }
    const bool noIcon = type == MenuItemType::Separator || type == MenuItemType::Canvas ||
                        type == MenuItemType::Ratio || type == MenuItemType::TitleOnly;
    menuCell->cellImageView()->setHidden(noIcon);
    if (type != MenuItemType::Canvas && canvasView_->superview() == menuCell->contentView().get()) {
        // A reused cell of the canvas item hands the menu's one swatch back.
        canvasView_->removeFromSuperview();
    }
    if (type == MenuItemType::Canvas) {
        menuCell->contentView()->addSubview(canvasView_);
        const double h = bounds().height();
        canvasView_->setCenter({itemWidth(*item) / 2, WindowManager::specificToolbar() ? 18 : h / 2});
    }
    if (type == MenuItemType::Ratio) {
        menuCell->cellTitleLabel()->setText(ratioString_);
        menuCell->cellTitleLabel()->setFont(ratioFont());
    }
    menuCell->showBadge(item->showBadge);
    return cell;
}

std::optional<gfx::Size> MainMenuView::sizeForItemAtIndexPath(ui::CollectionView& cv, ui::CollectionViewLayout&,
                                                              const ui::IndexPath& ip) {
    if (ip.item < 0 || std::size_t(ip.item) >= menuArray_.size() || !menuArray_[std::size_t(ip.item)]) {
        return gfx::Size{0, cv.bounds().height()};
    }
    return gfx::Size{itemWidth(*menuArray_[std::size_t(ip.item)]), cv.bounds().height()};
}

void MainMenuView::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    cv.deselectItemAtIndexPath(ip, false);
    tapFeedback();
    if (ip.item < 0 || std::size_t(ip.item) >= menuArray_.size()) return;
    const MenuItemPtr item = menuArray_[std::size_t(ip.item)];
    if (!item || isDisabled(*item) || item->itemType == MenuItemType::Separator) return;
    tapFeedback();
    auto keep = weakSelf<MainMenuView>().lock();  // the host may drop the menu from its delegate call
    cv.setUserInteractionEnabled(false);
    if (auto host = delegate.lock()) host->mainMenuView(*this, item);
    selectedItem_ = item;
    base::DispatchQueue::main().asyncAfter(kTapLock, [weak = weakSelf<MainMenuView>()] {
        auto self = weak.lock();
        if (!self) return;
        self->selectedItem_ = nullptr;
        self->collectionView_->setUserInteractionEnabled(true);
    });
}

void MainMenuView::traitCollectionDidChange(const ui::TraitCollection& previous) {
    ui::View::traitCollectionDidChange(previous);
    if (!canvasView_) return;
    canvasView_->layer()->setBorderColor(cellTintColor);
    collectionView_->reloadData();
}

// --- Hosting --------------------------------------------------------------------------------------

double hostedMenuHeight() { return WindowManager::specificToolbar() ? 54 : 44; }

gfx::Size hostMenuView(MainMenuView& menu, double hostWidth) {
    const double step = WindowManager::specificToolbar() ? 65 : 50;
    const auto& items = menu.menuArray();
    const double n = double(items.size());
    const bool hasRatio = std::any_of(items.begin(), items.end(),
                                      [](const auto& item) { return item && item->itemType == MenuItemType::Ratio; });
    const double wanted = hasRatio ? 30 + menu.ratioWidth() + (n - 1) * step : 30 + n * step;
    const gfx::Size size{std::min(hostWidth, wanted), hostedMenuHeight()};
    const gfx::Point origin = menu.frame().origin;
    menu.setFrame({origin.x, origin.y, size.width, size.height});
    menu.collectionView()->setScrollEnabled(wanted > size.width);
    return size;
}

}  // namespace vl
