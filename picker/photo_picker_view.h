#pragma once
// PhotoPickerView: the in-app photo picker that a screen embeds in a sheet of its own: album tabs
// over swipeable album pages, the "Photo" / "Album" / "Files" pills, Cancel and Done, and an
// optional numbered preview strip. The host sets the counts and the selection, receives the
// selection after every change through selectedBlock (the list itself) and is told to close
// through closeBlock; the picker never hides or removes itself.
//
//   auto picker = ui::make<PhotoPickerView>(gfx::Rect{}, /*showPreview=*/true, /*assetType=*/0);
//   picker->setFromSheet(false);                 // read by the album job on the next turn
//   sheet->addSubview(picker);
//   picker->setMaxCount(3); picker->setSelectedArray(selection); picker->reloadPreview();
//   picker->setSelectedBlock(...); picker->setCloseBlock(...);
//   picker->resetFrame(sheet->bounds());
//
// Main thread only.

#include <memory>

#include "picker/photo_list_view.h"
#include "picker/picker_core.h"
#include "platform/ui/spinner.h"
#include "platform/ui/view.h"

namespace vl {

class PhotoPickerView : public ui::View {
public:
    PhotoPickerView() = default;
    PhotoPickerView(bool showPreview, long assetType) : showPreview_(showPreview), assetType_(assetType) {}

    PickerCore& core() { return *core_; }

    long assetType() const { return core_->assetType; }
    long maxCount() const { return core_->maxCount; }
    void setMaxCount(long count) { core_->maxCount = count; }
    long minCount() const { return core_->minCount; }
    void setMinCount(long count) { core_->minCount = count; }
    const PickedMediaListPtr& selectedArray() const { return core_->selectedArray(); }
    void setSelectedArray(PickedMediaListPtr list) { core_->setSelectedArray(std::move(list)); }
    void setSelectedBlock(PickerSelectionHandler block) { core_->selectedBlock = std::move(block); }
    void setCloseBlock(PickerCloseHandler block) { core_->closeBlock = std::move(block); }
    bool showPreview() const { return core_->showPreview(); }
    void setShowPreview(bool show) { core_->setShowPreview(show); }
    bool fromSheet() const { return core_->fromSheet(); }
    void setFromSheet(bool fromSheet) { core_->setFromSheet(fromSheet); }
    void setAllowScreenshots(bool allow) { core_->allowScreenshots = allow; }
    void setWallpaper(bool wallpaper) { core_->wallpaper = wallpaper; }
    void setForExif(bool forExif) { core_->forExif = forExif; }

    void resetFrame(const gfx::Rect& frame);
    void reloadPreview() { core_->reloadPreview(); }
    void clearData() { core_->clearData(); }

    // The pages, in tab order.
    std::vector<std::shared_ptr<PhotoListView>> listViewArray() const;
    const std::shared_ptr<ui::ActivityIndicator>& loadingAnimatedView() const { return loadingAnimatedView_; }

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    void showLoadingView();
    void hideLoadingView();

    bool showPreview_ = false;
    long assetType_ = 0;
    std::shared_ptr<PickerCore> core_;
    std::shared_ptr<ui::ActivityIndicator> loadingAnimatedView_;
};

}  // namespace vl
