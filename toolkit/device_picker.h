#pragma once
// The device mock-up picker: a row of name tabs, a horizontally scrolling strip of device
// thumbnails and a centred row of up to ten round colour buttons. It lists the shared catalogue
// models of DeviceManager and reports each choice through selectedBlock, with a new copy of the
// chosen model (carrying its colour index) or nullptr when the choice is cleared.
//
// Hosts create it with one initialiser at its final size, set allowDeselect and selectedBlock and,
// when they already hold a device, call setShowType() with its kind and setupWithSelectedMid().
//
// A colour button writes its index into the shared catalogue model: every later copy and picker
// shows that colour for that model until the process ends.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/tag_button.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"
#include "toolkit/device_manager.h"

namespace vl {

// Given a new copy of the chosen model with its colour index, or nullptr when the choice is cleared.
using DeviceSelectHandler = std::function<void(DeviceModelPtr device)>;

// One device thumbnail: the colour variant's "thumbName" picture, an upright device cut off at
// the bottom, a landscape one as wide as the view.
class DeviceThumbView : public ui::View {
public:
    const DeviceModelPtr& model() const { return model_; }
    // Loads the thumbnail picture of the model's chosen colour and lays out.
    void setModel(DeviceModelPtr model);

    const ui::ViewPtr& deviceContainerView() const { return deviceContainerView_; }
    const std::shared_ptr<ui::ImageView>& deviceImageView() const { return deviceImageView_; }

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    DeviceModelPtr model_;
    ui::ViewPtr deviceContainerView_;
    std::shared_ptr<ui::ImageView> deviceImageView_;
};

class DevicePickerCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "DevicePickerCell";

    const std::shared_ptr<DeviceThumbView>& deviceView() const { return deviceView_; }
    bool cellSelected() const { return cellSelected_; }

    void configWithDevice(const DeviceModelPtr& device);
    // Marked: a 1.5-pt accent rim round the thumbnail's container.
    void showSelectedStatus(bool selected);

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    std::shared_ptr<DeviceThumbView> deviceView_;
    bool cellSelected_ = false;
};

class DevicePickerView : public ui::View,
                         public ui::CollectionViewDataSource,
                         public ui::CollectionViewDelegate {
public:
    static constexpr long kColorButtonCount = 10;
    static constexpr long kColorButtonTagBase = 43534;
    static constexpr double kItemWidth = 80, kItemHeight = 60;

    // Which catalogue list the picker shows; pass to ui::make after the frame.
    enum class Source { All, IPhoneOnly, IPhoneiPad };

    DevicePickerView() = default;
    explicit DevicePickerView(Source source);
    // The picker by target ratio: phones that may turn, those that do not fit dimmed and inert.
    explicit DevicePickerView(double targetRatio);

    DeviceSelectHandler selectedBlock;
    bool allowDeselect() const { return allowDeselect_; }
    void setAllowDeselect(bool allow) { allowDeselect_ = allow; }
    void setSelectedBlock(DeviceSelectHandler block) { selectedBlock = std::move(block); }

    bool iPhoneOnly() const { return iPhoneOnly_; }
    bool iPhoneiPad() const { return iPhoneiPad_; }
    double targetRatio() const { return targetRatio_; }

    // Filters by DeviceKind; the same kind again does nothing (the list starts unfiltered at 0).
    std::int64_t showType() const { return showType_; }
    void setShowType(std::int64_t type);
    // Marks the model with id `mid` (below 1: none) and colour button `colorIndex`.
    void setupWithSelectedMid(std::int64_t mid, std::int64_t colorIndex);
    // Lays out the colour row for selectedDevice (the first listed model when there is none).
    void reloadColorButtons();
    // Gives button i the 2-pt accent rim and the others the plain one; an index outside 0 to 9
    // marks none.
    void setSelectedColorIndex(std::int64_t index);

    const std::vector<DeviceModelPtr>& allArray() const { return allArray_; }
    const std::vector<DeviceModelPtr>& typeArray() const { return typeArray_; }
    const std::vector<DeviceModelPtr>& dataSource() const { return dataSource_; }
    const std::string& currentTag() const { return currentTag_; }
    const std::vector<std::string>& tagTitleArray() const { return tagTitleArray_; }
    const std::vector<std::shared_ptr<TagButton>>& tagButtonArray() const { return tagButtonArray_; }
    const std::shared_ptr<ui::ScrollView>& tagScrollView() const { return tagScrollView_; }
    const std::shared_ptr<ui::CollectionViewFlowLayout>& flowLayout() const { return flowLayout_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const DeviceModelPtr& selectedDevice() const { return selectedDevice_; }
    std::int64_t selectedDeviceIndex() const { return selectedDeviceIndex_; }
    std::int64_t selectedMid() const { return selectedMid_; }
    std::int64_t selectedColorIndex() const { return selectedColorIndex_; }
    std::int64_t colorItemWidth() const { return colorItemWidth_; }
    std::int64_t colorItemSpacingX() const { return colorItemSpacingX_; }
    const ui::ViewPtr& colorView() const { return colorView_; }
    const std::vector<std::shared_ptr<ui::Button>>& colorButtonArray() const { return colorButtonArray_; }

    // Whether a model fits the target ratio (always when the picker has none).
    bool fitsTargetRatio(const DeviceModel& model) const;

    // Strip data source and delegate.
    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                     const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    void setupTagView();
    void tagAction(TagButton& button);
    void colorAction(ui::Button& button);
    void report(const DeviceModelPtr& device);

    bool iPhoneOnly_ = false, iPhoneiPad_ = false;
    double targetRatio_ = 0;
    std::vector<DeviceModelPtr> allArray_, typeArray_, dataSource_;
    std::int64_t showType_ = 0;
    std::string currentTag_;
    std::vector<std::string> tagTitleArray_;
    std::vector<std::shared_ptr<TagButton>> tagButtonArray_;
    std::shared_ptr<ui::ScrollView> tagScrollView_;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    DeviceModelPtr selectedDevice_;
    std::int64_t selectedDeviceIndex_ = -1;
    std::int64_t selectedMid_ = 0;
    std::int64_t selectedColorIndex_ = 0;
    std::int64_t colorItemWidth_ = 25, colorItemSpacingX_ = 10;
    ui::ViewPtr colorView_;
    std::vector<std::shared_ptr<ui::Button>> colorButtonArray_;
    bool allowDeselect_ = false;
};

}  // namespace vl
