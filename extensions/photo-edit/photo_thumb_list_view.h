#pragma once
// PhotoThumbListView: a horizontal strip of picture thumbnails (file paths or pictures), one of
// them marked by a check, reporting taps with the thumbnail and the picture (the "thumb-" rule of
// toolkit/thumb_paths.h); PhotoThumbCell is its cell. Nothing in the plug-in's editor shows it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

namespace vl::photoedit {

class PhotoThumbCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kIdentifier = "PhotoCellIdentifier";

    // 1, or 0.75 on a main screen 320 pt wide or narrower.
    double deviceRatio() const { return deviceRatio_; }
    bool selectedStatus() const { return selectedStatus_; }
    bool cellSelected = false, isMulti = false;  // kept as the design has them; unused

    const std::shared_ptr<ui::ImageView>& cellImageView() const { return cellImageView_; }
    const ui::ViewPtr& cellBorderView() const { return cellBorderView_; }
    const std::shared_ptr<ui::ImageView>& checkedView() const { return checkedView_; }

    // The picture read from `path`; with `autoSize`, a picture narrower than the cell shows at its
    // own size, any other in the middle 76 %; without, it fills the cell.
    void configWithURL(const std::string& path, bool autoSize);
    void configWithImage(const gfx::ImagePtr& image, bool autoSize);
    // With `showBorder` the border marks the selection, else the check mark.
    void setCellSelected(bool selected, bool showBorder);
    // The border marks the selection.
    void setCellSelected(bool selected);

    void prepareForReuse() override;

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    double deviceRatio_ = 1;
    bool selectedStatus_ = false;
    std::shared_ptr<ui::ImageView> cellImageView_;
    ui::ViewPtr cellBorderView_;
    std::shared_ptr<ui::ImageView> checkedView_;
};

class PhotoThumbListView : public ui::View, public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
public:
    static constexpr double kSpacing = 10;
    using Item = std::variant<std::string, gfx::ImagePtr>;  // a file path or a picture

    // ui::make<PhotoThumbListView>(frame, ratio): `ratio` is an item's width over its height.
    explicit PhotoThumbListView(double ratio = 1) : ratio_(ratio) {}

    std::function<void(const gfx::ImagePtr& thumb, const gfx::ImagePtr& picture, std::int64_t index)> didSelectBlock;
    std::optional<gfx::Color> cellBgColor;

    double ratio() const { return ratio_; }
    const std::vector<Item>& dataSource() const { return dataSource_; }
    void setDataSource(std::vector<Item> items);
    std::int64_t selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(std::int64_t index);
    bool alignCenter() const { return alignCenter_; }
    // Centres the items when they are narrower in total than the view; otherwise insets of 15.
    void setAlignCenter(bool alignCenter);

    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ui::CollectionViewFlowLayout>& flowLayout() const { return flowLayout_; }

    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                     const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    double ratio_;
    std::vector<Item> dataSource_;
    std::int64_t selectedIndex_ = -1;
    bool alignCenter_ = false;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
};

}  // namespace vl::photoedit
