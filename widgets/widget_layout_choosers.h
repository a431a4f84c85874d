#pragma once
// The widget style choosers: a horizontal strip of every photo layout of one widget size as small
// live previews (the layout views), filled with the same photos, reporting the layout the user
// taps with that preview's slots. Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "widgets/widget_layout_views.h"

namespace vl {

class WidgetsStyleBaseView : public ui::View,
                             public ui::CollectionViewDataSource,
                             public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr const char* kReuseIdentifier = "WidgetsCellIdentifier";
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout;
    std::shared_ptr<ui::CollectionView> collectionView;
    std::vector<std::shared_ptr<WidgetsTypeBaseView>> dataSource;
    std::vector<MediaItem> assets;
    std::function<void(WidgetLayout layout, const std::vector<LabNodePtr>& nodes)> selectBlock;
    long selectedIndex = 0;

    // Frames the strip and its previews for the current bounds.
    void setupViews() override;
    void setupWithAssets(const std::vector<MediaItem>& items);
    std::shared_ptr<WidgetsTypeBaseView> selectedWidgetsView() const;
    // The item size and side inset for the current bounds.
    gfx::Size itemSize() const;
    double sideInset() const;
    void chooseItem(long index);

    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& indexPath) override;
    std::optional<gfx::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                          long section) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView&, ui::CollectionViewLayout&,
                                                              long) override {
        return 15;
    }
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                   long) override {
        return 15;
    }

protected:
    void initView() override;
    // The previews' layouts, in order.
    virtual std::vector<WidgetLayout> layouts() const = 0;
    // Preview width / height.
    virtual double previewAspect() const { return 1; }
    virtual bool centres() const { return true; }
};

class WidgetsSmallView : public WidgetsStyleBaseView {
protected:
    std::vector<WidgetLayout> layouts() const override { return {1, 2, 3, 4, 5, 6}; }
};

class WidgetsMediumView : public WidgetsStyleBaseView {
protected:
    std::vector<WidgetLayout> layouts() const override { return {8, 9, 11, 12}; }
    double previewAspect() const override { return 2.1; }
    bool centres() const override { return false; }
};

class WidgetsLargeView : public WidgetsStyleBaseView {
protected:
    std::vector<WidgetLayout> layouts() const override { return {13, 14, 15, 16, 17, 18, 19}; }
};

}  // namespace vl
