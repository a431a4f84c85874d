#pragma once
// EditablePhotoListView: the Grid editor's reorder sheet. Over a thick dark blur it lists the
// collage's photos (the editor's own nodes, in a list of its own), each in a CustomCell with its
// delete button; a long press picks a photo up and drops it at a new place. Nothing changes in the
// editor until its check-mark button takes the sheet's list back.
//
// Main thread only.

#include <memory>
#include <vector>

#include "platform/ui/blur_view.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/view.h"
#include "toolkit/image_node.h"

namespace ui {
class LongPressGestureRecognizer;
}

namespace vl {

class EditablePhotoListView : public ui::View,
                              public ui::CollectionViewDataSource,
                              public ui::CollectionViewDelegateFlowLayout {
public:
    std::vector<ImageNodePtr> dataSource;
    long gridType = 1;
    double itemMaxWidth = 0;
    double itemMaxHeight = 0;
    double itemSpacing = 0;

    std::shared_ptr<ui::VisualEffectView> blurView;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout;
    std::shared_ptr<ui::CollectionView> collectionView;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPressGesture;

    void setupViews() override;
    // The long press's steps, by state (also what tests drive).
    void longPressBegan(gfx::Point point);
    void longPressChanged(gfx::Point point);
    void longPressEnded();
    void longPressCancelled();

    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;
    bool canMoveItemAtIndexPath(ui::CollectionView&, const ui::IndexPath&) override { return true; }
    void moveItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& from, const ui::IndexPath& to) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& indexPath) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView&, ui::CollectionViewLayout&, long) override {
        return itemSpacing;
    }
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                   long) override {
        return itemSpacing;
    }

protected:
    void initView() override;
};

}  // namespace vl
