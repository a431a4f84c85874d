#pragma once
// PhotoSelectedView: the horizontal strip near the bottom of a picker that shows the items picked
// so far, in pick order, numbered when there are several, each with a delete button. It shows the
// list its host last handed it (the very list object, so the host's later edits show at the next
// reload, including the one inside resetFrame), reports a tap and a deletion, and never changes
// the list itself.
//
// Main thread only.

#include <memory>

#include "picker/picked_media.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"

namespace vl {

class PhotoSelectedView : public ui::View,
                          public ui::CollectionViewDataSource,
                          public ui::CollectionViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "mCellIdentifier";

    PreviewStripItemHandler selectedBlock;
    PreviewStripItemHandler deleteBlock;

    // Sets the frame, lays the list over the whole strip and reloads it; the item size stays.
    void resetFrame(const gfx::Rect& frame);
    // Item size from the current height, the list stored (not copied), reloaded; scrolls,
    // animated, to the last item when `toEnd` and the list is not empty.
    void reloadWithDataSource(const PickedMediaListPtr& dataSource, bool isPanorama, bool toEnd);

    const PickedMediaListPtr& dataSource() const { return dataSource_; }
    bool isPanorama() const { return isPanorama_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ui::CollectionViewFlowLayout>& flowLayout() const { return flowLayout_; }

    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                     const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;

protected:
    void initView() override;

private:
    void deleteCell(const ui::CollectionViewCell& cell);

    PickedMediaListPtr dataSource_;
    bool isPanorama_ = false;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
};

}  // namespace vl
