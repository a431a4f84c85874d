#pragma once
// WidgetEditViewController: the screen that makes one photo or calendar widget, a named group of up
// to 12 photos previewed at the widget's home-screen size. Saving writes each photo, cropped to the
// widget's shape, into the group container and prepends one picture-group entry to the list of the
// widget's size (see widget_data_manager.h).
//
// The opener sets widgetType (1 to 5) for a new group, or model (and updateBlock) to reopen a
// stored entry, before the screen loads. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/base_view_controller.h"
#include "picker/picked_media.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/layer.h"
#include "platform/ui/text_field.h"
#include "toolkit/lab_node.h"
#include "widgets/icon_info.h"
#include "widgets/widget_calendar_lines.h"
#include "widgets/widget_data_manager.h"

namespace ui {
class Label;
class ShapeLayer;
}

namespace vl {

class CustomBlurButton;
class CutSheetView;
class GradientBgButton;
class LabItemView;
class PhotoPickerView;

class WidgetEditViewController : public BaseViewController,
                                 public ui::CollectionViewDataSource,
                                 public ui::CollectionViewDelegateFlowLayout,
                                 public ui::TextFieldDelegate {
public:
    static constexpr long kMaxPhotos = 12;

    // Set by the opener.
    WidgetType widgetType = 0;
    WidgetModelPtr model;
    std::function<void()> updateBlock;

    std::string widgetName;
    long widgetMaxIndex = 0;
    std::vector<LabNodePtr> nodeArray;
    std::int64_t editingNodeId = 0;
    double canvasRatio = 1;
    std::shared_ptr<IconInfo> iconInfo;
    bool isAdd = true;
    bool isEditing = false;
    long currentCount = 0;

    // Views.
    std::shared_ptr<ui::View> navigationView;
    std::shared_ptr<CustomBlurButton> backButton;
    std::shared_ptr<ui::View> titleInputView;
    std::shared_ptr<ui::TextField> titleTextField;
    std::shared_ptr<ui::View> containerView;
    std::shared_ptr<ui::ShapeLayer> shadowShapeLayer;
    std::shared_ptr<LabItemView> itemView;
    std::shared_ptr<ui::TextLayer> dayTextLayer, weekdayTextLayer, monthTextLayer;
    std::shared_ptr<ui::View> thumbView;
    std::shared_ptr<ui::Label> thumbLabel;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout;
    std::shared_ptr<ui::CollectionView> collectionView;
    std::shared_ptr<GradientBgButton> saveButton;
    std::shared_ptr<ui::View> photoSheetView;
    std::shared_ptr<PhotoPickerView> photoPickerView;
    std::shared_ptr<CutSheetView> saveSheetView;

    // The preview's size for the current type and device row.
    gfx::Size previewSize() const;
    // The group word's default name: "#Group S 5" and the like.
    static std::string defaultName(WidgetType type, long maxIndex);
    // Width / height of the widget of `type` in `info`.
    static double ratioForType(const IconInfo& info, WidgetType type);

    void pickPhotoAction();
    void saveAction();
    void deleteNode(std::int64_t nid);
    LabNodePtr editingNode() const;
    // The picker's reports (also called by tests with pictures).
    void pickerSelected(const std::vector<MediaItem>& items);
    void pickerClosed();
    // Taps on the strip's items.
    void didSelectStripItem(long index);
    // The strip's text: "Photos: 3/12".
    std::string thumbText() const;
    // The number of strip items (photos, then the add cell while there is room).
    long stripItemCount() const;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Strip.
    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& indexPath) override;
    std::optional<gfx::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                          long section) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                              long section) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView& cv,
                                                                   ui::CollectionViewLayout& layout,
                                                                   long section) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;
    // A long press on the strip: a preview of the pressed photo and one action, "Delete", which
    // removes it. Over no photo the preview is empty and Delete removes nothing.
    std::shared_ptr<ui::CollectionViewMenuConfiguration> contextMenuConfiguration(
        ui::CollectionView& cv, const std::optional<ui::IndexPath>& indexPath, gfx::Point point) override;
    // The preview's size for a photo of `imageSize`: the view's width - 30 by its height less the
    // safe-area insets and 10, narrowed on one side to the photo's ratio.
    gfx::Size stripPreviewSize(gfx::Size imageSize);

    // Name field.
    bool textFieldShouldReturn(ui::TextField& field) override;

private:
    void initNavigationView();
    void initContentView();
    void setupPreviewPosition(bool sheetOpen);
    void showNode(const LabNodePtr& node);
    void setupCalendarLayers();
    void refreshStrip();
    void finishSave(const std::vector<std::string>& files);
    LabNodePtr newNode(const MediaItem& item, std::size_t batchIndex, std::int64_t batchId) const;

    LabNodePtr previewNode_;   // shown in the preview while picking, not yet in the group
    std::vector<LabNodePtr> pickedNodes_;
    bool sheetOpen_ = false;
};

// The save's request size: 1080, or 640 on a phone whose screen scale is at most 2.1.
double widgetSaveRequestSize(bool pad, double screenScale);
// The stamp of photo `index` of a save at `seconds` since the reference date: seconds + 1000 x
// index, printed as the stamps are (digits only).
std::string widgetPhotoStamp(double seconds, std::size_t index);
// One photo of a save: the picture fetched for the node, cut to the node's crop when it differs by
// more than 5 pixels from the whole picture.
gfx::ImagePtr widgetPhotoForSave(const LabNode& node, const gfx::ImagePtr& fetched);

}  // namespace vl
