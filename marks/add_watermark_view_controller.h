#pragma once
// AddWatermarkViewController: the batch watermark tool. The user adds photos through the picker,
// chooses one watermark for all of them in the watermark panel, optionally one crop ratio, adjusts
// each photo's crop in its cell and saves every photo, at full size with its own shot data, as a new
// library photo. The batch watermark (watermarkNode) starts from the stored watermark settings, is
// copied into every photo added and pushed into every photo on each edit; closing the watermark
// panel stores it.
//
// Main thread only; the save renders copies of the nodes off the main thread (BatchSaver).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "marks/batch_tool_view_controller.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/image_view.h"
#include "toolkit/lab_node.h"

namespace vl {

class AddWatermarkViewController : public BatchToolViewController,
                                   public ui::CollectionViewDataSource,
                                   public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr std::int64_t kRatioItemType = 7;
    static constexpr std::int64_t kWatermarkItemType = 18;

    AddWatermarkViewController();

    // State.
    std::int64_t editingNodeId = 0;

    // Views.
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout;
    std::shared_ptr<ui::CollectionView> collectionView;
    std::shared_ptr<ui::ImageView> watermarkView;
    std::shared_ptr<ui::View> tabView;
    std::shared_ptr<ui::VisualEffectView> tabBlurView;
    MenuItemPtr ratioItem, watermarkItem;

    LabNodePtr nodeWithId(std::int64_t nid) const;
    void reloadCellWatermarks();
    void ratioChanged(std::int64_t index, bool changed, double ratio) override;
    // The item size of the list for the current width and ratio.
    gfx::Size itemSize();

    // ui::CollectionViewDataSource / delegate
    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& ip) override;
    // MainMenuViewDelegate
    void mainMenuView(MainMenuView& menu, const MenuItemPtr& item) override;

    void viewDidLoad() override;

protected:
    void setupViews() override;
    void setupTabView() override;
    void reloadList() override;
    void configurePicker(PhotoPickerView& picker) override;
    LabNodePtr newNode(const MediaItem& item, std::size_t index) const override;
    void afterWatermarkEdit() override { reloadCellWatermarks(); }
    void pickerSheetRemoved() override { editingNodeId = 0; }
    BatchRenderer renderer() const override;
    BatchEstimate byteEstimate() const override;

private:
    void loadWatermark();
    void initSampleWatermark();
    void initContentView();
    void initTabView();
};

}  // namespace vl
