#pragma once
// CutRatioListView: a horizontal strip of square ratio choices for cutting (1:1, Moment, the widget
// frames of this kind of device, 3:4, 9:16, 4:3, 16:9), each an icon over its title. A tap on
// another entry selects it and reports its RatioNode. CutRatioCell is one entry.
//
// No screen opens it yet. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "toolkit/ratio_node.h"

namespace vl {

class CutRatioCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "CutRatioCell";

    std::shared_ptr<ui::ImageView> imageView;
    std::shared_ptr<ui::Label> titleLabel;
    gfx::Color tintColor = gfx::Color::p3(241, 244, 248, 1);

    void configWithNode(const RatioNodePtr& node);
    void showSelectedStatus(bool selected);
    bool selectedStatus() const { return selected_; }
    void layoutSubviews() override;

protected:
    void initView() override;

private:
    bool selected_ = false;
};

class CutRatioListView : public ui::View, public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
public:
    // The entries of a phone, or of a tablet (four widget sizes instead of two).
    static std::vector<RatioNodePtr> defaultRatios(bool pad);

    std::vector<RatioNodePtr> dataSource;
    std::function<void(const RatioNodePtr& node)> ratioBlock;

    std::int64_t selectedIndex() const { return selectedIndex_; }
    // Stores the index, reloads and scrolls that entry to the horizontal centre without animation.
    void setSelectedIndex(std::int64_t index);

    const std::shared_ptr<ui::CollectionViewFlowLayout>& flowLayout() const { return flowLayout_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }

    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    std::int64_t selectedIndex_ = 0;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
};

}  // namespace vl
