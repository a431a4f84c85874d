#pragma once
// AddBorderViewController: the batch border tool. The user adds up to 16 photos, gives all of them
// one look (photo ratio, canvas colour or gradient, a blurred or chosen background picture,
// paddings, stroke, corner, shadow, watermark) and saves every photo, at full size with its own
// shot data, as a new library photo. The batch settings live on the screen; each panel writes a
// change to the setting and to every photo's node, and a photo added later copies every setting.
// Tapping a photo opens it alone in the template editor, which edits the same node.
//
// The panels are in add_border_panels.cpp. Main thread only; the save renders copies of the nodes
// off the main thread (BatchSaver, renderBorderedPhoto).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "marks/batch_tool_view_controller.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"

namespace vl {

class ColorSettingView;
class CustomSegmentedControl;
class CustomSliderView;
class ImageCollectionView;

class AddBorderViewController : public BatchToolViewController,
                                public ui::CollectionViewDataSource,
                                public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr std::size_t kMaxPhotos = 16;
    // Tool menu types.
    static constexpr std::int64_t kRatioItemType = 7, kBorderItemType = 9, kCanvasItemType = 5, kBlurItemType = 17,
                                  kPaddingItemType = 30, kProjectionItemType = 38, kCornerItemType = 15,
                                  kWatermarkItemType = 18;

    AddBorderViewController();

    // Batch settings (defaults set in viewDidLoad).
    std::int64_t exportWidth = 4032;
    std::vector<gfx::Color> canvasColorArray;
    std::int64_t canvasDirection = 0;
    std::int64_t paddingLeft = 30, paddingRight = 30, paddingTop = 30, paddingBottom = 30;
    std::int64_t itemCorner = 0;
    std::int64_t itemBorderWidth = 0;
    gfx::Color itemBorderColor = gfx::Color::displayP3(0, 0, 0);
    gfx::Color shadowColor = gfx::Color::displayP3(0, 0, 0);
    std::int64_t shadowRadius = 0;
    gfx::Size shadowOffset;
    double shadowOpacity = 1;
    std::int64_t bgIdx = -1;
    bool allowBlurBg = false;
    std::int64_t bgBlurRadius = 0;
    gfx::ImagePtr bgImage;
    std::optional<photos::Asset> bgAsset;
    bool pickBgPhoto = false;
    double maxItemHeight = 0;

    // Views.
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout;
    std::shared_ptr<ui::CollectionView> collectionView;
    std::shared_ptr<ui::View> tabView;
    std::vector<MenuItemPtr> menuArray;
    MenuItemPtr ratioItem, borderItem, canvasItem, blurItem, paddingItem, projectionItem, cornerItem, watermarkItem;
    std::shared_ptr<ui::Button> colorMoreButton;
    gfx::Point colorMoreCenter;
    std::shared_ptr<CustomSegmentedControl> canvasTypeControl, canvasDirectionControl;
    std::shared_ptr<ColorSettingView> canvasColorView;
    std::shared_ptr<ImageCollectionView> maskListView;
    std::shared_ptr<CustomSliderView> mSlider;
    std::shared_ptr<ui::ImageView> padLeftIconView, padRightIconView, padTopIconView, padBottomIconView;
    std::shared_ptr<ui::Label> padLeftLabel, padRightLabel, padTopLabel, padBottomLabel;
    std::shared_ptr<CustomSliderView> padLeftSlider, padRightSlider, padTopSlider, padBottomSlider;
    std::shared_ptr<ui::Label> shadowRadiusLabel, shadowOpacityLabel, shadowOffsetLabel;
    std::shared_ptr<CustomSliderView> shadowRadiusSlider, shadowOpacitySlider, shadowXSlider, shadowYSlider;

    // Panels (add_border_panels.cpp).
    void canvasColorAction();
    void blurAction();
    void paddingAction();
    void borderAction();
    void cornerAction();
    void projectionAction();
    void colorMoreAction();
    // Canvas panel handlers.
    void canvasTabChanged(std::int64_t index);
    void canvasDirectionChanged(std::int64_t index);
    void canvasColorsChosen(const std::vector<gfx::Color>& colors);
    void maskItemChosen(std::int64_t index);
    void blurValueChanged(double value);

    // Lays every visible cell out again from its node.
    void reloadVisibleCells();
    // Opens photo `index` of the list alone in the template editor; an index outside the list opens nothing.
    void openEditorAtIndex(long index);
    void ratioChanged(std::int64_t index, bool changed, double ratio) override;
    gfx::Size itemSizeForNode(const LabNodePtr& node) const;

    // ui::CollectionViewDataSource / delegate
    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& ip) override;
    // MainMenuViewDelegate
    void mainMenuView(MainMenuView& menu, const MenuItemPtr& item) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The frame of the tool menu area for the current bounds.
    double tabHeight() const;

protected:
    void setupViews() override;
    void setupTabView() override;
    void reloadList() override;
    void configurePicker(PhotoPickerView& picker) override;
    LabNodePtr newNode(const MediaItem& item, std::size_t index) const override;
    void afterWatermarkEdit() override { reloadVisibleCells(); }
    bool pickerSelectedOther(const std::vector<MediaItem>& items) override;
    void pickerSheetRemoved() override;
    void tearDownPanels() override;
    LabNodePtr copyForSave(const LabNode& node) const override;
    BatchRenderer renderer() const override;

private:
    void initContentView();
    void initTabView();
    // The apply rule of every panel: the change is on the screen; every node gets it; the visible cells follow.
    void applyToNodes(const std::function<void(LabNode&)>& apply);
    std::shared_ptr<CustomSliderView> makeSlider(const gfx::Rect& frame, double minimum, double maximum, double value,
                                                 std::int64_t numberType);
    std::shared_ptr<ui::Label> makeLabel(const std::string& key, const gfx::Rect& frame, const gfx::Color& color);
};

}  // namespace vl
