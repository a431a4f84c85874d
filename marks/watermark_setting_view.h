#pragma once
// WatermarkSettingView: the one watermark editor of the application. A host builds it when its
// watermark tool opens, calls reloadData(), binds its WatermarkNode and shows the panel in its tool
// sheet. From the top: the first line and the device line, the style list (one preview of each
// style, built once and moved between cells), the tint swatches, and the size, opacity and position
// sliders. Every change goes into the bound node at once and is announced by the matching block;
// closing hosts call saveConfig(), the only moment the stored watermark settings change.
//
// The panel observes typing in its own two fields only, and clears only their undo history.
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/custom_slider_view.h"
#include "marks/watermark_styles.h"
#include "panels/color_thumb_view.h"
#include "platform/base/notification_center.h"
#include "platform/base/result.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"
#include "toolkit/watermark_node.h"

namespace vl {

class WatermarkCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "WatermarkCell";

    long watermarkType = 0;
    std::shared_ptr<WatermarkBaseView> baseView;
    std::shared_ptr<ui::View> selectedBgView;
    std::shared_ptr<ui::View> checkShadowView;
    std::shared_ptr<ui::View> checkBodyView;

    // Places the preview in the cell, taking it out of any other cell.
    void setPreview(std::shared_ptr<WatermarkBaseView> preview);
    void showSelectedStatus(bool selected);
    bool selectedStatus() const { return selectedBgView && !selectedBgView->isHidden(); }

    void prepareForReuse() override;
    void layoutSubviews() override;

protected:
    void initView() override;
};

class WatermarkSettingView : public ui::View,
                             public ui::CollectionViewDataSource,
                             public ui::CollectionViewDelegateFlowLayout,
                             public ui::TextFieldDelegate {
public:
    static constexpr int kTitleLimit = 30;   // user-perceived characters of the first line
    static constexpr const char* kTitleLimitMessage = "Up to 30 characters";

    // ui::make<WatermarkSettingView>(frame): allowFull NO;
    // ui::make<WatermarkSettingView>(frame, allowBatch, allowFull).
    explicit WatermarkSettingView(bool allowBatch = false, bool allowFull = false)
        : allowBatch_(allowBatch), allowFull_(allowFull) {}
    ~WatermarkSettingView() override;

    std::function<void(long type)> typeBlock;   // before the node's type changes
    std::function<void(const std::string& title)> titleBlock;
    std::function<void(const std::string& subtitle)> subtitleBlock;
    std::function<void(const gfx::Color& color)> tintColorBlock;
    std::function<void(double alpha)> alphaBlock;
    std::function<void(double ratio)> sizeRatioBlock;
    std::function<void(double x, double y)> positionBlock;

    bool allowFull() const { return allowFull_; }
    bool allowBatch() const { return allowBatch_; }
    const std::vector<long>& dataSource() const { return dataSource_; }
    long selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(long index);

    // Lists the styles in display order (9 last, only with allowFull) and reloads the list.
    void reloadData();
    const WatermarkNodePtr& watermarkNode() const { return watermarkNode_; }
    void setWatermarkNode(WatermarkNodePtr node);
    // The panel's preview of a type 0 to 12; nothing for any other number.
    std::shared_ptr<WatermarkBaseView> watermarkViewWithType(long type) const;
    const std::shared_ptr<WatermarkBaseView>& tagWatermarkView() const { return tagWatermarkView_; }
    void reloadCurrentCells();
    // Stores the bound node as the watermark settings.
    base::Status saveConfig();
    void setWatermarkAvatar(gfx::ImagePtr avatar);

    // The parts, for hosts and tests.
    const std::shared_ptr<ui::View>& watermarkTextContainer() const { return watermarkTextContainer_; }
    const std::shared_ptr<ui::TextField>& watermarkTextField() const { return watermarkTextField_; }
    const std::shared_ptr<ui::View>& deviceTextContainer() const { return deviceTextContainer_; }
    const std::shared_ptr<ui::TextField>& deviceTextField() const { return deviceTextField_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ColorThumbView>& colorThumbView() const { return colorThumbView_; }
    const std::shared_ptr<CustomSliderView>& sizeSlider() const { return sizeSlider_; }
    const std::shared_ptr<CustomSliderView>& alphaSlider() const { return alphaSlider_; }
    const std::shared_ptr<CustomSliderView>& positionXSlider() const { return positionXSlider_; }
    const std::shared_ptr<CustomSliderView>& positionYSlider() const { return positionYSlider_; }
    const std::shared_ptr<ui::Label>& sizeLabel() const { return sizeLabel_; }
    const std::shared_ptr<ui::Label>& alphaLabel() const { return alphaLabel_; }
    const std::shared_ptr<ui::Label>& positionXLabel() const { return positionXLabel_; }
    const std::shared_ptr<ui::Label>& positionYLabel() const { return positionYLabel_; }

    // The labels' texts: "Size (0.5)", "Opacity (20%)".
    static std::string labelText(const std::string& name, double value, bool percent);

    // What the slider, swatch and list callbacks do (also reached by tests).
    void selectRow(long row);
    void colorSelected(const gfx::Color& color);
    void sizeChanged(double value);
    void alphaChanged(double value);
    void positionXChanged(double value);
    void positionYChanged(double value);

    // ui::CollectionViewDataSource / DelegateFlowLayout
    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& ip) override;

    // ui::TextFieldDelegate
    void textFieldDidBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

    void touchesBegan(const ui::TouchSet& touches, const ui::Event* event) override;
    void setupViews() override;

protected:
    void initView() override;

private:
    void textDidChange(ui::TextField& field);
    void setupLabel(ui::Label& label, const char* name, double value, bool percent);
    std::shared_ptr<CustomSliderView> makeSlider(double minimum, double maximum, int numberType);
    std::shared_ptr<ui::Label> makeLabel();

    bool allowBatch_ = false;
    bool allowFull_ = false;
    WatermarkNodePtr watermarkNode_;
    std::vector<long> dataSource_;
    long selectedIndex_ = 0;
    gfx::ImagePtr avatar_;

    std::shared_ptr<ui::View> watermarkTextContainer_, deviceTextContainer_;
    std::shared_ptr<ui::TextField> watermarkTextField_, deviceTextField_;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ColorThumbView> colorThumbView_;
    std::shared_ptr<ui::Label> sizeLabel_, alphaLabel_, positionXLabel_, positionYLabel_;
    std::shared_ptr<CustomSliderView> sizeSlider_, alphaSlider_, positionXSlider_, positionYSlider_;
    std::map<long, std::shared_ptr<WatermarkBaseView>> previews_;
    std::shared_ptr<WatermarkBaseView> tagWatermarkView_;
    base::ObserverToken titleObserver_, deviceObserver_;
};

}  // namespace vl
