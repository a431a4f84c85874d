#pragma once
// VideoPreviewView: the strip of thumbnails along the bottom of the video frames screen for videos
// over 3 s. One thumbnail slot per half second (per second above 30 s), loaded a page (about two
// strip widths) at a time; a draggable indicator over the row chooses the range to extract, and
// the thumbnails outside it are dimmed.
//
// The indicator spans the range it reports: its edges are start / duration and end / duration of
// the row's width, the mapping a release reads back. Each thumbnail keeps its own slot, so one that
// fails leaves its slot empty instead of moving the later ones.
//
// Main thread only; thumbnails are generated on the high-priority global queue.

#include <functional>
#include <memory>
#include <vector>

#include "platform/media/image_generator.h"
#include "platform/media/video_asset.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/pan.h"
#include "platform/ui/view.h"

namespace vl {

class VideoPreviewView : public ui::View, public ui::CollectionViewDataSource, public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr double kRange = 3.0;

    VideoPreviewView(std::shared_ptr<const media::VideoAsset> videoAsset, double frameRatio)
        : videoAsset_(std::move(videoAsset)), frameRatio_(frameRatio) {}

    // Receives (start, end) in seconds.
    std::function<void(double start, double end)> previewBlock;
    // Reports the current range.
    void setupCallback();
    void resetFrame(const gfx::Rect& frame);

    double cellWidth() const { return cellWidth_; }
    double cellHeight() const { return cellHeight_; }
    long pageSize() const { return pageSize_; }
    double duration() const { return duration_; }
    long frameCount() const { return frameCount_; }
    double contentWidth() const { return contentWidth_; }
    long pageCount() const { return pageCount_; }
    long currentPage() const { return currentPage_; }
    const std::vector<std::vector<long>>& indexArray() const { return indexArray_; }
    // One entry per slot; nullptr until (or when) its thumbnail is made.
    const std::vector<gfx::ImagePtr>& imageArray() const { return imageArray_; }
    double startTime() const { return startTime_; }
    double endTime() const { return endTime_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ui::View>& indicatorView() const { return indicatorView_; }
    const std::shared_ptr<ui::View>& leftTempView() const { return leftTempView_; }
    const std::shared_ptr<ui::View>& rightTempView() const { return rightTempView_; }

    // The time a slot stands for: i x 0.5 s in single precision, or i s above 30 s.
    static double slotTime(long index, double duration);
    // Slots for a duration: floor(2 d), or floor(d) above 30 s.
    static long slotCount(double duration);

    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;

protected:
    void initView() override;
    void setupViews() override;

private:
    void setupVideo();
    void loadPage(long page);
    void placeIndicator();
    void placeShades();
    void panAction(ui::PanGestureRecognizer& pan);

    std::shared_ptr<const media::VideoAsset> videoAsset_;
    double frameRatio_ = 1;
    double cellHeight_ = 0, cellWidth_ = 0;
    long pageSize_ = 1;
    double duration_ = 0;
    long frameCount_ = 0;
    double contentWidth_ = 0;
    long pageCount_ = 0;
    std::vector<std::vector<long>> indexArray_;
    long currentPage_ = 0;
    std::vector<gfx::ImagePtr> imageArray_;
    std::int32_t timescale_ = 0;
    std::shared_ptr<media::AssetImageGenerator> imageGenerator_;
    double startTime_ = 0, endTime_ = 0;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::View> indicatorView_, leftTempView_, rightTempView_;
};

}  // namespace vl
