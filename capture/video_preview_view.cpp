/*
 * Fills a horizontal row with thumbnails of a video and lets a drag over it choose a time range.
 * setupVideo divides the video into slots and pages; loadPage then generates one page in the
 * background, shows it and starts the next, so the pages load in a chain without any scrolling. A
 * drag moves views alone, and the range in startTime_ and endTime_ is rewritten and reported on
 * release. The cell size has to be known before setupVideo, which derives the row's width from it,
 * and the indicator can be placed only after that.
 */
#include "capture/video_preview_view.h"

#include <algorithm>
#include <cmath>

#include "picker/photo_cell.h"
#include "platform/base/dispatch.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"

namespace vl {

double VideoPreviewView::slotTime(long index, double duration) {
    // Slot 7 stands for 3.5 s in a 10 s video and for 7 s in a 40 s one.
    if (duration > 30) return double(index);
    return double(float(index) * 0.5f);
}

long VideoPreviewView::slotCount(double duration) {
    // The negated test also turns away NaN. A 10.7 s video gets 21 slots, one of 40.9 s gets 40,
    // and one of exactly 30 s still counts in half seconds and gets 60.
    if (!(duration > 0)) return 0;
    return duration > 30 ? long(std::floor(duration)) : long(std::floor(2 * duration));
}

void VideoPreviewView::initView() {
    setClipsToBounds(true);
    cellHeight_ = bounds().height();
    cellWidth_ = cellHeight_ * frameRatio_;
    // A thumbnail wider than two strips still makes pages of one.
    pageSize_ = cellWidth_ > 0 ? std::max(1L, long(2 * bounds().width() / cellWidth_)) : 1;

    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    flowLayout_->setMinimumLineSpacing(0);
    flowLayout_->setMinimumInteritemSpacing(0);
    flowLayout_->setItemSize({cellWidth_, cellHeight_});
    collectionView_ = ui::make<ui::CollectionView>(bounds(), flowLayout_);
    collectionView_->setBackgroundColor(std::nullopt);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->registerClass<PhotoCell>(PhotoCell::kIdentifier);
    auto self = weakSelf<VideoPreviewView>().lock();
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    addSubview(collectionView_);

    // The shades are subviews of the row, so they scroll with the thumbnails and use its content
    // coordinates. They take no touches, which leaves the row beneath them free to scroll.
    auto shade = [this] {
        auto v = ui::make<ui::View>(gfx::Rect{});
        v->setBackgroundColor(gfx::Color::p3(0, 0, 0).withAlpha(0.25));
        v->setUserInteractionEnabled(false);
        collectionView_->addSubview(v);
        return v;
    };
    leftTempView_ = shade();
    rightTempView_ = shade();
    indicatorView_ = ui::make<ui::View>(gfx::Rect{});
    indicatorView_->layer()->setBorderWidth(5);
    indicatorView_->layer()->setBorderColor(gfx::Color::p3(4, 178, 106));
    indicatorView_->setClipsToBounds(true);
    indicatorView_->setUserInteractionEnabled(true);
    auto pan = std::make_shared<ui::PanGestureRecognizer>([weak = weakSelf<VideoPreviewView>()](ui::GestureRecognizer& r) {
        if (auto s = weak.lock()) s->panAction(static_cast<ui::PanGestureRecognizer&>(r));
    });
    indicatorView_->addGestureRecognizer(pan);
    collectionView_->addSubview(indicatorView_);
    // setupVideo goes first: setupViews places the indicator from the duration and row width found
    // there.
    setupVideo();
    setupViews();
}

void VideoPreviewView::setupVideo() {
    if (!videoAsset_) return;
    timescale_ = media::VideoComposition::videoCompositionWithPropertiesOfAsset(*videoAsset_).frameDuration.timescale;
    duration_ = videoAsset_->duration().seconds();
    // A duration that is not finite becomes 0, which leaves the row without slots and the range at
    // 0 to 0.
    if (!std::isfinite(duration_)) duration_ = 0;
    startTime_ = 0;
    endTime_ = std::min(kRange, duration_);
    if (!(duration_ > 0)) return;
    frameCount_ = slotCount(duration_);
    contentWidth_ = cellWidth_ * double(frameCount_);
    // Rounded up so that a part page counts: 60 slots in pages of 24 make 3 pages, the last one
    // holding 12.
    pageCount_ = long(std::ceil(float(frameCount_) / float(pageSize_)));
    indexArray_.clear();
    for (long p = 0; p < pageCount_; ++p) {
        std::vector<long> page;
        for (long i = p * pageSize_; i < std::min((p + 1) * pageSize_, frameCount_); ++i) page.push_back(i);
        indexArray_.push_back(std::move(page));
    }
    // Sized before the first page is requested, since the answers store into it by slot index.
    imageArray_.assign(std::size_t(frameCount_), nullptr);
    currentPage_ = 0;
    imageGenerator_ = media::AssetImageGenerator::assetImageGeneratorWithAsset(videoAsset_);
    imageGenerator_->appliesPreferredTrackTransform = true;
    // Thumbnails are made at the cell's pixel size, within 1920 x 1080.
    const double scale = ui::Screen::main().scale();
    // A cell of 28.125 x 50 points at scale 3 asks for at most 85 x 150 pixels.
    imageGenerator_->maximumSize = {std::min(1920.0, std::ceil(cellWidth_ * scale)), std::min(1080.0, std::ceil(cellHeight_ * scale))};
    loadPage(0);
}

void VideoPreviewView::loadPage(long page) {
    // A page past the end stops here, as does a call made before there is a generator.
    if (page < 0 || page >= pageCount_ || !imageGenerator_) return;
    // The slots, duration and timescale are copied so that the background block does not read
    // members the main thread may change.
    const std::vector<long> slots = indexArray_[std::size_t(page)];
    const double duration = duration_;
    const std::int32_t scale = timescale_;
    auto generator = imageGenerator_;
    auto weak = weakSelf<VideoPreviewView>();
    base::DispatchQueue::global(base::QueuePriority::High).async([=] {
        std::vector<media::Time> times;
        for (long slot : slots) times.push_back(media::Time::withSeconds(slotTime(slot, duration), scale));
        // Counts the answers and thereby names their slots: for slots 24, 25, 26 the third answer
        // belongs to 26. This relies on answers arriving in the order of the requested times, and
        // failed ones have to be counted too.
        auto processed = std::make_shared<std::size_t>(0);
        const std::size_t total = times.size();
        generator->generateImagesAsynchronously(
            std::move(times), [weak, slots, processed, total, page](media::Time, gfx::ImagePtr image, media::Time,
                                                                   media::ImageGeneratorResult result, const std::string&) {
                const long slot = slots[*processed];
                ++*processed;
                if (result == media::ImageGeneratorResult::Succeeded && image)
                    base::DispatchQueue::main().async([weak, slot, image] {
                        auto self = weak.lock();
                        if (self && slot < long(self->imageArray_.size())) self->imageArray_[std::size_t(slot)] = image;
                    });
                if (*processed == total)
                    base::DispatchQueue::main().asyncAfter(0.3, [weak, page] {
                        auto self = weak.lock();
                        if (!self) return;
                        // The images were queued to the main thread before this block, so they are
                        // in imageArray_ when the row reloads. Raising currentPage_ is what makes
                        // the page's items appear.
                        self->currentPage_ = page + 1;
                        self->collectionView_->reloadData();
                        if (self->currentPage_ < self->pageCount_) self->loadPage(self->currentPage_);
                    });
            });
    });
}

void VideoPreviewView::setupCallback() {
    if (previewBlock) previewBlock(startTime_, endTime_);
}

void VideoPreviewView::resetFrame(const gfx::Rect& frame) {
    // Cell size and row width stay as initView and setupVideo computed them; the call refits the
    // row and the heights of the indicator and shades.
    setFrame(frame);
    setupViews();
}

void VideoPreviewView::setupViews() {
    // placeIndicator uses its views without a check, so nothing is laid out until the row exists.
    if (!collectionView_) return;
    collectionView_->setFrame(bounds());
    collectionView_->reloadData();
    placeIndicator();
}

void VideoPreviewView::placeIndicator() {
    const double h = bounds().height();
    double x0 = 0, x1 = 0;
    if (duration_ > 0) {
        // In a 12 s video with a row 675 wide, the range 0 to 3 s covers x from 0 to 168.75.
        x0 = startTime_ / duration_ * contentWidth_;
        x1 = endTime_ / duration_ * contentWidth_;
    }
    indicatorView_->setFrame({x0, 0, x1 - x0, h});
    placeShades();
}

void VideoPreviewView::placeShades() {
    const double h = bounds().height();
    const gfx::Rect f = indicatorView_->frame();
    leftTempView_->setFrame({0, 0, std::max(0.0, f.minX()), h});
    rightTempView_->setFrame({f.maxX(), 0, std::max(0.0, contentWidth_ - f.maxX()), h});
}

void VideoPreviewView::panAction(ui::PanGestureRecognizer& pan) {
    using State = ui::GestureRecognizer::State;
    switch (pan.state()) {
        case State::Changed: {
            const double half = indicatorView_->frame().width() / 2;
            double cx = indicatorView_->center().x + pan.translationInView(this).x;
            // Keeps the indicator inside the row: at width 168.75 in a row of 675 its centre stays
            // between 84.375 and 590.625. The inner max matters because std::clamp needs an upper
            // bound no smaller than the lower one.
            cx = std::clamp(cx, half, std::max(half, contentWidth_ - half));
            indicatorView_->setCenter({cx, indicatorView_->center().y});
            placeShades();
            // Set back to zero so that the next change brings just the movement since this one;
            // otherwise earlier movement would be added again.
            pan.setTranslation({0, 0}, this);
            break;
        }
        case State::Ended:
        case State::Failed:
        case State::Cancelled: {   // a cancelled drag reports its range as a failed one does
            if (contentWidth_ <= 0) return;
            const gfx::Rect f = indicatorView_->frame();
            // The reverse of placeIndicator: edges at 337.5 and 506.25 in a row of 675 for 12 s
            // give 6 s and 9 s. The division is why an empty row returns above.
            startTime_ = f.minX() / contentWidth_ * duration_;
            endTime_ = f.maxX() / contentWidth_ * duration_;
            if (previewBlock) previewBlock(startTime_, endTime_);
            break;
        }
        default: break;
    }
}

long VideoPreviewView::numberOfItemsInSection(ui::CollectionView&, long) {
    // The row shows every slot loaded so far (the pages before currentPage).
    long loaded = 0;
    // With two pages of 24 loaded this gives 48. Pages load in order, so an item's index is also
    // its slot index, which cellForItemAtIndexPath depends on.
    for (long p = 0; p < std::min(currentPage_, pageCount_); ++p) loaded += long(indexArray_[std::size_t(p)].size());
    return loaded;
}

ui::CollectionViewCellPtr VideoPreviewView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cellPtr = cv.dequeueReusableCell(PhotoCell::kIdentifier, ip);
    auto cell = std::dynamic_pointer_cast<PhotoCell>(cellPtr);
    if (!cell) return cellPtr;
    cell->setBackgroundColor(std::nullopt);
    const gfx::ImagePtr image =
        ip.item >= 0 && std::size_t(ip.item) < imageArray_.size() ? imageArray_[std::size_t(ip.item)] : nullptr;
    cell->configWithImage(image, false);
    return cell;
}

void VideoPreviewView::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    cv.deselectItemAtIndexPath(ip, false);
}

}  // namespace vl
