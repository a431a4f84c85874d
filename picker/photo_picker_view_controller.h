#pragma once
// PhotoPickerViewController: the full-screen twin of PhotoPickerView. The same album tabs, pages,
// pills, counts, rules, messages and strip as a screen of its own; it hands the selection to its
// host once, on Done (after the exact-count rule) or Back, and then closes itself: dismissed when it
// has no navigation stack of two or more, popped otherwise. Cancel closes without a report.
//
// Every setting made between creation and presentation is in effect when the screen is built
// (viewDidLoad), and the album job starts on the next turn after that.
//
// The embedded form (makeShowingInParent) behaves like the view: it reports every change, and its
// Cancel, Back and Done call only closeBlock.
//
// Main thread only.

#include <memory>

#include "app/shell/base_view_controller.h"
#include "picker/photo_list_view.h"
#include "picker/picker_core.h"

namespace vl {

class PhotoPickerViewController : public BaseViewController {
public:
    PhotoPickerViewController() : PhotoPickerViewController(false, false, 0) {}
    PhotoPickerViewController(bool showInParent, bool showPreview, long assetType);
    static std::shared_ptr<PhotoPickerViewController> make();
    static std::shared_ptr<PhotoPickerViewController> makeShowingInParent(bool showPreview, long assetType);

    PickerCore& core() { return *core_; }
    bool showInParent() const { return showInParent_; }

    void setMaxCount(long count) { core_->maxCount = count; }
    void setMinCount(long count) { core_->minCount = count; }
    void setShowPreview(bool show) { core_->setShowPreview(show); }
    const PickedMediaListPtr& selectedArray() const { return core_->selectedArray(); }
    void setSelectedArray(PickedMediaListPtr list) { core_->setSelectedArray(std::move(list)); }
    void setSelectedBlock(PickerSelectionHandler block) { core_->selectedBlock = std::move(block); }
    void setCloseBlock(PickerCloseHandler block) { core_->closeBlock = std::move(block); }
    void setAllowScreenshots(bool allow) { core_->allowScreenshots = allow; }
    void setWallpaper(bool wallpaper) { core_->wallpaper = wallpaper; }
    void setForExif(bool forExif) { core_->forExif = forExif; }
    void setFromSheet(bool fromSheet) { fromSheet_ = fromSheet; }

    // Embedded form: sets the view's frame and lays it out.
    void resetFrame(const gfx::Rect& frame);
    void reloadPreview() { core_->reloadPreview(); }
    void clearData() { core_->clearData(); }

    // The pages, in tab order (child controllers).
    std::vector<std::shared_ptr<PhotoListViewController>> listVCArray() const;
    // The left button is Back (a pushed screen) rather than Cancel.
    bool hasBackButton() const { return core_->form().backButton; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void close();
    void backAction();
    bool isPushed() const;

    bool showInParent_ = false;
    bool fromSheet_ = false;
    std::shared_ptr<PickerCore> core_;
};

}  // namespace vl
