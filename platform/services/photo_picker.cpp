#include "platform/services/photo_picker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/photos/image_manager.h"
#include "platform/photos/library.h"
#include "platform/services/screen_kit.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"

namespace services {

bool PickerFilter::accepts(unsigned filter, const photos::Asset& asset) {
    if (filter == Any) return asset.mediaType == photos::MediaType::Image || asset.mediaType == photos::MediaType::Video;
    if ((filter & Images) && asset.mediaType == photos::MediaType::Image) return true;
    if ((filter & Videos) && asset.mediaType == photos::MediaType::Video) return true;
    if ((filter & LivePhotos) && asset.mediaType == photos::MediaType::Image && asset.isLivePhoto()) return true;
    return false;
}

// ---- Item providers ---------------------------------------------------------------------------------------

namespace {

base::DispatchQueue& providerQueue() {
    static auto* queue = new std::shared_ptr<base::DispatchQueue>(base::DispatchQueue::concurrent("services.itemProviders"));
    return **queue;
}

}  // namespace

ItemProvider::ItemProvider(photos::Asset asset) : asset_(std::move(asset)) {}

std::string ItemProvider::suggestedName() const { return photos::fileStem(asset_); }

std::string ItemProvider::typeIdentifier() const {
    const std::filesystem::path file = photos::PhotoLibrary::shared().assetFilePath(asset_);
    return file.empty() ? std::string() : photos::uniformTypeIdentifierForFile(file.string());
}

bool ItemProvider::canLoadImage() const { return asset_.mediaType == photos::MediaType::Image; }

void ItemProvider::loadImage(ImageHandler handler) const {
    if (!handler) return;
    providerQueue().async([asset = asset_, handler = std::move(handler)] {
        if (asset.mediaType != photos::MediaType::Image) {
            handler(nullptr, "the item is not a picture");
            return;
        }
        photos::ImageRequestOptions options;
        options.synchronous = true;
        options.deliveryMode = photos::ImageRequestDeliveryMode::HighQualityFormat;
        gfx::ImagePtr image;
        std::string error;
        photos::ImageManager::defaultManager().requestImage(
            asset, photos::kImageManagerMaximumSize, photos::ImageContentMode::AspectFit, options,
            [&](const gfx::ImagePtr& result, const base::Value& info) {
                image = result;
                if (const base::Value* e = info.find(photos::kImageErrorKey); e && e->isString()) error = *e->string();
            });
        if (!image && error.empty()) error = "the picture could not be loaded";
        handler(image, error);
    });
}

void ItemProvider::loadFilePath(FileHandler handler) const {
    if (!handler) return;
    providerQueue().async([asset = asset_, handler = std::move(handler)] {
        const std::filesystem::path file = photos::PhotoLibrary::shared().assetFilePath(asset);
        std::error_code ec;
        if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
            handler({}, "the item's file has gone");
            return;
        }
        handler(file.string(), {});
    });
}

// ---- The grid ---------------------------------------------------------------------------------------------------

namespace {

std::string durationText(double seconds) {
    const long s = long(std::lround(std::clamp(seconds, 0.0, 1e9)));
    char text[48];
    if (s >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// The tile's size in device pixels at `scale` pixels per point.
gfx::Size tilePixelSize(const ui::View& tile, double scale) {
    return {std::ceil(tile.bounds().width() * scale - 1e-6), std::ceil(tile.bounds().height() * scale - 1e-6)};
}

// A thumbnail that fills the tile pixel for pixel: the centre of an aspect-filled picture cut to
// the tile's pixel size on whole pixels, at the screen's scale, so that drawing it resamples
// nothing (a picture smaller than the tile is left to the image view to fill). Any thread.
gfx::ImagePtr fittedToTile(const gfx::ImagePtr& image, gfx::Size px, double scale) {
    if (!image || px.isEmpty()) return image;
    const gfx::Size got = image->pixelSize();
    if (got.width < px.width || got.height < px.height) return image;
    gfx::ImagePtr cut = image;
    if (got.width > px.width || got.height > px.height) {
        cut = image->cropped({std::floor((got.width - px.width) / 2), std::floor((got.height - px.height) / 2), px.width,
                              px.height});
        if (!cut) return image;
    }
    return cut->withScale(scale);
}

class PhotoCell : public ui::CollectionViewCell {
public:
    std::string assetIdentifier;
    // The load in flight for this tile, and the pixel size it was asked at.
    photos::ImageRequestID request = photos::kInvalidImageRequestID;
    gfx::Size requestedSize;
    // The size of the final picture shown (empty while the tile shows nothing or a stand-in); also
    // set when the picture cannot be loaded, so that a broken file is not asked for again and again.
    gfx::Size finishedSize;
    // Called when the tile's size changes, so that its picture can follow.
    std::function<void(PhotoCell&)> sizeChanged;

    // `position` 1-based in the selection, 0 when not picked; `numbered` shows the selection marks.
    void configure(const photos::Asset& asset, long position, bool numbered, bool dimmed) {
        if (assetIdentifier != asset.localIdentifier) {
            image_->setImage(nullptr);
            finishedSize = {};
        }
        assetIdentifier = asset.localIdentifier;
        const bool video = asset.mediaType == photos::MediaType::Video;
        duration_->setText(video ? durationText(asset.duration) : std::string());
        duration_->setHidden(!video);
        live_->setHidden(!asset.isLivePhoto());
        badge_->setHidden(!numbered && position == 0);
        if (position > 0) {
            badge_->setBackgroundColor(kit::tint());
            badgeText_->setText(numbered ? std::to_string(position) : std::string());
            check_->setHidden(numbered);
        } else {
            badge_->setBackgroundColor(gfx::Color::white(0, 0.15));
            badgeText_->setText("");
            check_->setHidden(true);
        }
        selectedFrame_->setHidden(position == 0);
        dim_->setHidden(!dimmed);
    }
    void setPicture(gfx::ImagePtr image) { image_->setImage(std::move(image)); }
    bool hasPicture() const { return image_->image() != nullptr; }

protected:
    void initView() override {
        ui::CollectionViewCell::initView();
        setBackgroundColor(gfx::Color::srgb255(229, 229, 234));
        setClipsToBounds(true);
        image_ = ui::make<ui::ImageView>();
        image_->setContentMode(ui::ContentMode::ScaleAspectFill);
        image_->setClipsToBounds(true);
        contentView()->addSubview(image_);
        selectedFrame_ = ui::make<ui::View>();
        selectedFrame_->layer()->setBorderWidth(3);
        selectedFrame_->layer()->setBorderColor(kit::tint());
        selectedFrame_->setUserInteractionEnabled(false);
        contentView()->addSubview(selectedFrame_);
        dim_ = ui::make<ui::View>();
        dim_->setBackgroundColor(gfx::Color::white(1, 0.55));
        contentView()->addSubview(dim_);
        duration_ = kit::makeLabel("", kit::font(12, gfx::FontWeight::Semibold), gfx::Color::whiteColor(),
                                   gfx::TextAlignment::Right);
        duration_->setShadowColor(gfx::Color::white(0, 0.6));
        duration_->setShadowOffset({0, 1});
        contentView()->addSubview(duration_);
        live_ = kit::makeLabel("LIVE", kit::font(10, gfx::FontWeight::Bold), gfx::Color::whiteColor());
        live_->setShadowColor(gfx::Color::white(0, 0.6));
        live_->setShadowOffset({0, 1});
        contentView()->addSubview(live_);
        badge_ = ui::make<ui::View>();
        badge_->layer()->setCornerRadius(11);
        badge_->layer()->setBorderWidth(1.5);
        badge_->layer()->setBorderColor(gfx::Color::whiteColor());
        contentView()->addSubview(badge_);
        badgeText_ = kit::makeLabel("", kit::font(13, gfx::FontWeight::Semibold), gfx::Color::whiteColor(),
                                    gfx::TextAlignment::Center);
        badge_->addSubview(badgeText_);
        check_ = ui::make<ui::ImageView>();
        check_->setImage(kit::icon(kit::icons::Check, 16));
        check_->setRenderingMode(ui::ImageRenderingMode::AlwaysTemplate);
        check_->setTintColor(gfx::Color::whiteColor());
        badge_->addSubview(check_);
    }
    void layoutSubviews() override {
        ui::CollectionViewCell::layoutSubviews();
        const gfx::Rect b = bounds();
        if (b.size != laidOutSize_) {
            laidOutSize_ = b.size;
            if (sizeChanged) sizeChanged(*this);
        }
        image_->setFrame(b);
        selectedFrame_->setFrame(b);
        dim_->setFrame(b);
        duration_->setFrame({4, b.height() - 20, b.width() - 10, 18});
        live_->setFrame({6, 4, 40, 14});
        badge_->setFrame({b.width() - 28, 6, 22, 22});
        badgeText_->setFrame({0, 0, 22, 22});
        check_->setFrame({3, 3, 16, 16});
    }

private:
    gfx::Size laidOutSize_;
    std::shared_ptr<ui::ImageView> image_, check_;
    ui::ViewPtr selectedFrame_, dim_, badge_;
    std::shared_ptr<ui::Label> duration_, live_, badgeText_;
};

}  // namespace

struct PhotoPickerController::Views : ui::CollectionViewDataSource, ui::CollectionViewDelegate {
    PhotoPickerController* owner = nullptr;
    std::shared_ptr<kit::TitleBar> bar;
    std::shared_ptr<ui::Button> addButton;
    std::shared_ptr<ui::CollectionView> grid;
    std::shared_ptr<ui::CollectionViewFlowLayout> layout;
    std::shared_ptr<ui::Label> emptyTitle, emptyDetail;
    double laidOutWidth = -1;
    // Every cell made, so that the picker can cancel their loads when it goes.
    std::vector<std::weak_ptr<PhotoCell>> cells;

    long numberOfItemsInSection(ui::CollectionView&, long) override { return long(owner->assetCount()); }

    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override {
        auto cell = std::static_pointer_cast<PhotoCell>(cv.dequeueReusableCell("PhotoCell", ip));
        configure(*cell, owner->assetAt(std::size_t(ip.item)));
        return cell;
    }

    void configure(PhotoCell& cell, const photos::Asset& asset) {
        const auto& sel = owner->selected_;
        const auto it = std::find(sel.begin(), sel.end(), asset.localIdentifier);
        const long position = it == sel.end() ? 0 : long(it - sel.begin()) + 1;
        const bool numbered = owner->configuration_.selectionLimit != 1;
        cell.configure(asset, position, numbered, position == 0 && owner->isSelectionFull());
    }

    // The cell is placed (its size is final): it keeps the picture it has, or asks for it.
    void willDisplayCell(ui::CollectionView&, ui::CollectionViewCell& cell, const ui::IndexPath& ip) override {
        auto& c = static_cast<PhotoCell&>(cell);
        std::weak_ptr<Views> weak = owner->views_;
        c.sizeChanged = [weak](PhotoCell& resized) {
            auto v = weak.lock();
            if (!v || !v->grid) return;
            if (auto at = v->grid->indexPathForCell(&resized)) v->ensureThumbnail(resized, v->owner->assetAt(std::size_t(at->item)));
        };
        ensureThumbnail(c, owner->assetAt(std::size_t(ip.item)));
    }

    // Asks for the tile's picture at its pixel size unless the tile shows it already or a load of
    // it is under way. A tile that waits keeps what it shows until the picture arrives.
    void ensureThumbnail(PhotoCell& cell, const photos::Asset& asset) {
        if (!asset.isValid() || cell.assetIdentifier != asset.localIdentifier) return;
        const double scale = std::max(1.0, ui::Screen::main().scale());
        const gfx::Size px = tilePixelSize(cell, scale);
        if (px.isEmpty()) return;
        if (cell.finishedSize == px) return;
        if (cell.request != photos::kInvalidImageRequestID && cell.requestedSize == px) return;
        auto& manager = photos::ImageManager::defaultManager();
        if (cell.request != photos::kInvalidImageRequestID) manager.cancelImageRequest(cell.request);
        photos::ImageRequestOptions options;
        options.deliveryMode = photos::ImageRequestDeliveryMode::Opportunistic;
        std::weak_ptr<PhotoCell> weak = std::static_pointer_cast<PhotoCell>(cell.sharedSelf());
        const std::string id = asset.localIdentifier;
        auto requestID = std::make_shared<photos::ImageRequestID>(photos::kInvalidImageRequestID);
        cell.requestedSize = px;
        cell.request = manager.requestImage(asset, px, photos::ImageContentMode::AspectFill, options,
                                            [weak, id, px, scale, requestID](const gfx::ImagePtr& image,
                                                                             const base::Value& info) {
            const base::Value* degradedValue = info.find(photos::kImageResultIsDegradedKey);
            const bool degraded = degradedValue && degradedValue->boolValue();
            const base::Value* cancelledValue = info.find(photos::kImageCancelledKey);
            const bool cancelled = cancelledValue && cancelledValue->boolValue();
            if (cancelled) return;
            gfx::ImagePtr shown = degraded ? image : fittedToTile(image, px, scale);
            base::DispatchQueue::main().async([weak, id, px, requestID, shown, degraded] {
                auto c = weak.lock();
                // A reused cell that shows another asset by now, or that has asked again since,
                // keeps its own picture; a cell that went out of sight takes what arrived.
                if (!c || c->assetIdentifier != id) return;
                if (c->request != *requestID && (c->request != photos::kInvalidImageRequestID || degraded)) return;
                if (degraded) {
                    // A quick stand-in only where the tile shows nothing yet.
                    if (shown && !c->hasPicture()) c->setPicture(shown);
                    return;
                }
                c->request = photos::kInvalidImageRequestID;
                c->finishedSize = px;
                if (shown) c->setPicture(shown);
            });
        });
        *requestID = cell.request;
    }

    void didEndDisplayingCell(ui::CollectionView&, ui::CollectionViewCell& cell, const ui::IndexPath&) override {
        auto& c = static_cast<PhotoCell&>(cell);
        if (c.request != photos::kInvalidImageRequestID) photos::ImageManager::defaultManager().cancelImageRequest(c.request);
        // The picture stays with the cell: shown again for the same asset, it needs no new load.
        c.request = photos::kInvalidImageRequestID;
        c.sizeChanged = nullptr;
    }

    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override {
        cv.deselectItemAtIndexPath(ip, false);
        owner->tapAsset(std::size_t(ip.item));
    }
};

PhotoPickerController::PhotoPickerController(PhotoPickerConfiguration configuration)
    : configuration_(std::move(configuration)), views_(std::make_shared<Views>()) {
    if (configuration_.selectionLimit < 0) configuration_.selectionLimit = 0;
    views_->owner = this;
}

PhotoPickerController::~PhotoPickerController() {
    for (const auto& weak : views_->cells)
        if (auto c = weak.lock(); c && c->request != photos::kInvalidImageRequestID)
            photos::ImageManager::defaultManager().cancelImageRequest(c->request);
}

std::size_t PhotoPickerController::assetCount() const { return filtered_ ? shown_.size() : fetch_.count(); }

photos::Asset PhotoPickerController::assetAt(std::size_t index) const {
    if (index >= assetCount()) return {};
    return fetch_.objectAtIndex(filtered_ ? shown_[index] : index);
}

bool PhotoPickerController::isSelectionFull() const {
    return configuration_.selectionLimit > 0 && long(selected_.size()) >= configuration_.selectionLimit;
}

void PhotoPickerController::reloadAssets() {
    const unsigned f = configuration_.filter;
    const bool images = f == PickerFilter::Any || (f & PickerFilter::Images);
    const bool videos = f == PickerFilter::Any || (f & PickerFilter::Videos);
    const bool live = f & PickerFilter::LivePhotos;
    photos::FetchOptions options = photos::FetchOptions::newestFirst();
    if (!videos) options.predicate.mediaType = photos::MediaType::Image;
    else if (!images && !live) options.predicate.mediaType = photos::MediaType::Video;
    fetch_ = photos::PhotoLibrary::shared().fetchAssets(options);
    // Live photos without the other pictures: sift the pictures.
    filtered_ = live && !images;
    shown_.clear();
    if (filtered_)
        for (std::size_t i = 0, n = fetch_.count(); i < n; ++i)
            if (PickerFilter::accepts(f, fetch_.objectAtIndex(i))) shown_.push_back(i);
    // Preselected assets stay picked when the grid offers them.
    if (selected_.empty() && !configuration_.preselectedAssetIdentifiers.empty()) {
        auto found = photos::PhotoLibrary::shared().fetchAssetsWithLocalIdentifiers(configuration_.preselectedAssetIdentifiers);
        for (const photos::Asset& a : found.objects()) {
            if (!PickerFilter::accepts(f, a) || isSelectionFull()) continue;
            if (std::find(selected_.begin(), selected_.end(), a.localIdentifier) == selected_.end())
                selected_.push_back(a.localIdentifier);
        }
    }
    if (isViewLoaded()) {
        views_->grid->reloadData();
        refreshSelectionUI();
    }
}

void PhotoPickerController::viewDidLoad() {
    Views& v = *views_;
    ui::View& root = *view();
    root.setBackgroundColor(kit::cellBackground());

    v.layout = std::make_shared<ui::CollectionViewFlowLayout>();
    v.layout->setMinimumLineSpacing(2);
    v.layout->setMinimumInteritemSpacing(2);
    v.grid = ui::make<ui::CollectionView>(gfx::Rect{}, v.layout);
    v.grid->setBackgroundColor(kit::cellBackground());
    v.grid->setAlwaysBounceVertical(true);
    v.grid->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    v.grid->registerClass(
        [views = std::weak_ptr<Views>(views_)](const gfx::Rect& frame) -> ui::CollectionViewCellPtr {
            auto cell = ui::make<PhotoCell>(frame);
            if (auto v = views.lock()) v->cells.push_back(cell);
            return cell;
        },
        "PhotoCell");
    v.grid->setDataSource(views_);
    v.grid->setDelegate(views_);
    root.addSubview(v.grid);

    v.emptyTitle = kit::makeLabel(base::localized("No Photos or Videos"), kit::font(22, gfx::FontWeight::Bold),
                                  kit::primaryText(), gfx::TextAlignment::Center);
    v.emptyDetail = kit::makeLabel(base::localized("Pictures and videos in your photo library folder appear here."),
                                   kit::font(15), kit::secondaryText(), gfx::TextAlignment::Center);
    v.emptyDetail->setNumberOfLines(0);
    root.addSubview(v.emptyTitle);
    root.addSubview(v.emptyDetail);

    v.bar = ui::make<kit::TitleBar>();
    v.bar->setTitle(base::localized("Photos"));
    auto cancelButton = kit::makeTextButton(base::localized("Cancel"));
    kit::onTap(*cancelButton, [w = weakSelf<PhotoPickerController>()] {
        if (auto self = w.lock()) self->cancel();
    });
    v.bar->setLeftButton(cancelButton);
    if (configuration_.selectionLimit != 1) {
        v.addButton = kit::makeTextButton(base::localized("Add"), true);
        kit::onTap(*v.addButton, [w = weakSelf<PhotoPickerController>()] {
            if (auto self = w.lock()) self->add();
        });
        v.bar->setRightButton(v.addButton);
    }
    root.addSubview(v.bar);
    reloadAssets();
}

void PhotoPickerController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Lay the grid out now, so that the first thumbnails are asked for before the first frame.
    view()->layoutIfNeeded();
    views_->grid->layoutIfNeeded();
}

void PhotoPickerController::viewDidLayoutSubviews() {
    Views& v = *views_;
    const gfx::Rect b = view()->bounds();
    const gfx::EdgeInsets safe = view()->safeAreaInsets();
    v.bar->setTopInset(safe.top);
    v.bar->setFrame({0, 0, b.width(), v.bar->preferredHeight()});
    const double top = v.bar->frame().maxY();
    v.grid->setFrame({0, top, b.width(), std::max(0.0, b.height() - top)});
    v.grid->setContentInset({2, 0, safe.bottom + 2, 0});
    if (v.laidOutWidth != b.width()) {
        v.laidOutWidth = b.width();
        const int columns = b.width() < 500 ? 4 : std::max(5, int(b.width() / 120));
        const double side = std::floor((b.width() - 2.0 * (columns - 1)) / columns);
        v.layout->setItemSize({side, side});
    }
    v.emptyTitle->setFrame({20, top + 120, b.width() - 40, 30});
    const gfx::Size d = v.emptyDetail->sizeThatFits({b.width() - 60, 200});
    v.emptyDetail->setFrame({30, top + 158, b.width() - 60, std::ceil(d.height)});
}

void PhotoPickerController::refreshSelectionUI() {
    if (!isViewLoaded()) return;
    Views& v = *views_;
    const bool empty = assetCount() == 0;
    v.emptyTitle->setHidden(!empty);
    v.emptyDetail->setHidden(!empty);
    if (v.addButton) v.addButton->setEnabled(!selected_.empty());
    std::string subtitle;
    if (configuration_.selectionLimit != 1) {
        if (!selected_.empty()) {
            subtitle = std::to_string(selected_.size()) + " " + base::localized("selected");
            if (configuration_.selectionLimit > 1)
                subtitle += " (" + base::localized("up to") + " " + std::to_string(configuration_.selectionLimit) + ")";
        } else if (configuration_.selectionLimit > 1) {
            subtitle = base::localized("Select up to") + " " + std::to_string(configuration_.selectionLimit) + " " +
                       base::localized("items");
        }
    }
    v.bar->setSubtitle(subtitle);
    for (const auto& cell : v.grid->visibleCells()) {
        auto& c = static_cast<PhotoCell&>(*cell);
        if (auto ip = v.grid->indexPathForCell(cell.get())) v.configure(c, assetAt(std::size_t(ip->item)));
    }
}

void PhotoPickerController::tapAsset(std::size_t index) {
    if (finished_ || index >= assetCount()) return;
    const photos::Asset asset = assetAt(index);
    if (!asset.isValid()) return;
    if (configuration_.selectionLimit == 1) {
        selected_ = {asset.localIdentifier};
        refreshSelectionUI();
        add();
        return;
    }
    auto it = std::find(selected_.begin(), selected_.end(), asset.localIdentifier);
    if (it != selected_.end()) selected_.erase(it);
    else if (!isSelectionFull()) selected_.push_back(asset.localIdentifier);
    refreshSelectionUI();
}

void PhotoPickerController::add() {
    if (finished_ || selected_.empty()) return;
    std::vector<PickerResult> results;
    auto found = photos::PhotoLibrary::shared().fetchAssetsWithLocalIdentifiers(selected_);
    for (const photos::Asset& a : found.objects())
        results.push_back({a.localIdentifier, std::make_shared<ItemProvider>(a)});
    finish(std::move(results));
}

void PhotoPickerController::cancel() {
    if (!finished_) finish({});
}

void PhotoPickerController::finish(std::vector<PickerResult> results) {
    finished_ = true;
    auto keep = sharedSelf<PhotoPickerController>();
    if (didFinishPicking) didFinishPicking(results);
    if (auto d = delegate_.lock()) d->didFinishPicking(*this, results);
}

}  // namespace services
