/*
 * Shows a picker for device mock-ups: a row of name tabs, a strip of thumbnails and a row of round
 * colour buttons. Models flow from one of the manager's lists into allArray_, are narrowed to
 * typeArray_, and then by the current tab to dataSource_, which the collection view reads. Taps on
 * thumbnails and colours update the selection, redraw the parts concerned and pass the result to
 * selectedBlock. The models are the manager's shared ones, so a colour tap changes the catalogue
 * itself, while the handler gets a copy. initView builds the views that the selection methods use,
 * so it has to run before them.
 */
#include "toolkit/device_picker.h"

#include <algorithm>
#include <cmath>

#include "app/shell/control_colors.h"
#include "controls/touch_views.h"
#include "platform/base/bundle.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/font.h"
#include "platform/ui/make.h"

namespace vl {

namespace {

gfx::Color rimColor() { return gfx::Color::p3(0xEB, 0xEF, 0xF2); }

}  // namespace

// --- DeviceThumbView ------------------------------------------------------------------------------

void DeviceThumbView::initView() {
    ui::View::initView();
    deviceContainerView_ = ui::make<ui::View>(bounds());
    // layoutSubviews makes an upright picture taller than this container, and clipping cuts off
    // what hangs out below.
    deviceContainerView_->setClipsToBounds(true);
    deviceContainerView_->setBackgroundColor(gfx::Color::clear());
    addSubview(deviceContainerView_);
    deviceImageView_ = ui::make<ui::ImageView>(gfx::Rect{});
    deviceImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    deviceContainerView_->addSubview(deviceImageView_);
}

void DeviceThumbView::setModel(DeviceModelPtr model) {
    model_ = std::move(model);
    // Stays null without a model, with a colour index out of range, with an empty thumbnail name
    // or without the picture file. Setting it then clears what a reused cell showed before.
    gfx::ImagePtr image;
    if (model_) {
        if (auto color = model_->colorModel(); color && !color->thumbName.empty())
            if (auto path = base::Bundle::main().pathForResource(color->thumbName, "png"))
                image = gfx::imageWithContentsOfFile(path->string());
    }
    deviceImageView_->setImage(image);
    // The picture's shape decides the image view's frame, so a new picture needs a new layout even
    // when the bounds stay the same.
    setNeedsLayout();
    layoutIfNeeded();
}

void DeviceThumbView::layoutSubviews() {
    ui::View::layoutSubviews();
    const gfx::Rect b = bounds();
    deviceContainerView_->setFrame(b);
    const gfx::ImagePtr& image = deviceImageView_->image();
    if (!model_ || !image) return;
    const gfx::Size size = image->size();
    if (size.width <= 0 || size.height <= 0) return;
    const double r = size.width / size.height;
    const double cw = b.width(), ch = b.height();
    // A wide picture takes the full width and is centred vertically. Its height comes from the
    // device's ratio, not the thumbnail's: a container of 40 by 60 and a ratio of 1.6 give 40 by
    // 25 at y 17.5.
    if (r > 1) {
        const double ratio = model_->deviceRatio();
        const double h = ratio > 0 ? cw / ratio : ch;
        deviceImageView_->setFrame({0, (ch - h) / 2, cw, h});
    } else {
        // An upright or square picture starts 3 below the top and is centred sideways: a container
        // of 40 by 60 and r 0.5 give 36 by 72 at x 2, so the device's lower end is cropped.
        const double h = 1.2 * ch;
        const double w = h * r;
        deviceImageView_->setFrame({(cw - w) / 2, 3, w, h});
    }
}

// --- DevicePickerCell -----------------------------------------------------------------------------

void DevicePickerCell::initView() {
    ui::CollectionViewCell::initView();
    deviceView_ = ui::make<DeviceThumbView>(gfx::Rect{0, 0, bounds().width(), bounds().height()});
    deviceView_->deviceContainerView()->layer()->setCornerRadius(5);
    // The colour is set once here; showSelectedStatus shows or hides the border through its width
    // alone.
    deviceView_->deviceContainerView()->layer()->setBorderColor(accentGreen());
    contentView()->addSubview(deviceView_);
}

void DevicePickerCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    deviceView_->setFrame({0, 0, bounds().width(), bounds().height()});
}

void DevicePickerCell::configWithDevice(const DeviceModelPtr& device) { deviceView_->setModel(device); }

void DevicePickerCell::showSelectedStatus(bool selected) {
    cellSelected_ = selected;
    deviceView_->deviceContainerView()->layer()->setBorderWidth(selected ? 1.5 : 0);
}

// --- DevicePickerView -----------------------------------------------------------------------------

DevicePickerView::DevicePickerView(Source source)
    : iPhoneOnly_(source == Source::IPhoneOnly), iPhoneiPad_(source == Source::IPhoneiPad) {}

DevicePickerView::DevicePickerView(double targetRatio) : iPhoneOnly_(true), targetRatio_(targetRatio) {}

// Tells whether the screen area suits the target ratio, where 0 means no limit. A target above 1
// is compared with 1 / content, the ratio of the same screen turned: with content 0.5 that is 2,
// so a target of 2 fits and 1.5 doesn't. A target below 1 is compared directly: content 0.46 fits
// 0.45 but not 0.5. A target of exactly 1 fits no model.
bool DevicePickerView::fitsTargetRatio(const DeviceModel& model) const {
    const double t = targetRatio_;
    if (t == 0) return true;
    const double content = model.contentRatio();
    if (t > 1) return content > 0 && t >= 1 / content;
    if (t < 1) return content >= t;
    return false;
}

void DevicePickerView::initView() {
    ui::View::initView();
    auto& manager = DeviceManager::sharedInstance();
    // The list is copied but its pointers are not cloned: filtering the picker's arrays leaves the
    // manager's lists alone, while a change to a model reaches them.
    allArray_ = iPhoneOnly_ ? manager.iPhoneArray() : iPhoneiPad_ ? manager.iPhoneiPadArray() : manager.modelArray;
    showType_ = 0;
    // With a target ratio set, models that can't be turned are left out. setShowType applies the
    // same condition, so the two have to stay alike.
    for (const auto& m : allArray_)
        if (m && (targetRatio_ == 0 || m->allowOrientation())) typeArray_.push_back(m);
    dataSource_ = typeArray_;

    const double w = bounds().width();
    // The tab row: a drag that starts on a tab still scrolls the row.
    tagScrollView_ = ui::make<TouchPropagatedScrollView>(gfx::Rect{0, 0, w, 35});
    tagScrollView_->setShowsHorizontalScrollIndicator(false);
    tagScrollView_->setShowsVerticalScrollIndicator(false);
    tagScrollView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    addSubview(tagScrollView_);

    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    flowLayout_->setMinimumLineSpacing(10);
    flowLayout_->setMinimumInteritemSpacing(10);
    flowLayout_->setItemSize({kItemWidth, kItemHeight});
    collectionView_ = ui::make<ui::CollectionView>(gfx::Rect{0, 45, w, 60}, flowLayout_);
    collectionView_->setBackgroundColor(gfx::Color::clear());
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView_->setContentInset({0, 20, 0, 20});
    collectionView_->registerClass<DevicePickerCell>(DevicePickerCell::kReuseIdentifier);
    // The pointers below share ownership with the picker while pointing at its interface bases; a
    // new shared_ptr made from plain `this` would count separately and delete the picker a second
    // time. A shared_ptr must already own the picker here, so initView can't run from its
    // constructor.
    auto self = std::static_pointer_cast<DevicePickerView>(shared_from_this());
    collectionView_->setDataSource(
        std::shared_ptr<ui::CollectionViewDataSource>(self, static_cast<ui::CollectionViewDataSource*>(this)));
    collectionView_->setDelegate(
        std::shared_ptr<ui::CollectionViewDelegate>(self, static_cast<ui::CollectionViewDelegate*>(this)));
    addSubview(collectionView_);

    const double rowWidth = double(9 * colorItemSpacingX_ + kColorButtonCount * colorItemWidth_);
    colorView_ = ui::make<ui::View>(gfx::Rect{0, 0, rowWidth, double(colorItemWidth_)});
    addSubview(colorView_);
    // The buttons belong to the picker and keep their handlers, so a strong pointer in a handler
    // would form a cycle and the picker would never be freed.
    auto weak = weakSelf<DevicePickerView>();
    // The buttons are made once, with empty frames; reloadColorButtons later places as many as the
    // device has colours.
    for (long i = 0; i < kColorButtonCount; ++i) {
        auto button = ui::make<ui::Button>(gfx::Rect{}, ui::ButtonType::Custom);
        button->layer()->setBorderWidth(1);
        button->layer()->setBorderColor(rimColor());
        button->layer()->setCornerRadius(double(colorItemWidth_) / 2);
        // The tag carries the button's position, which colorAction gets back by subtracting the
        // same base.
        button->setTag(kColorButtonTagBase + i);
        button->addTarget(
            [weak](ui::Control& control, const ui::Event*) {
                if (auto self = weak.lock()) self->colorAction(static_cast<ui::Button&>(control));
            },
            ui::ControlEvents::TouchUpInside);
        colorView_->addSubview(button);
        colorButtonArray_.push_back(button);
    }

    selectedDevice_ = dataSource_.empty() ? nullptr : dataSource_.front();
    currentTag_.clear();
    // Needs typeArray_ for the titles and the tab scroll view for its size, so it comes after
    // both.
    setupTagView();
    layoutSubviews();
}

void DevicePickerView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Of the three views placed here, initView builds colorView_ last, so once it exists the other
    // two do as well.
    if (!colorView_) return;
    const gfx::Rect b = bounds();
    tagScrollView_->setFrame({0, 0, b.width(), 35});
    collectionView_->setFrame({0, 45, b.width(), 60});
    const gfx::Rect c = colorView_->frame();
    // Only the position is worked out anew: centred, 10 above the lower edge. The size stays as
    // initView set it.
    colorView_->setFrame({(b.width() - c.width()) / 2, b.height() - 10 - c.height(), c.width(), c.height()});
}

void DevicePickerView::setupTagView() {
    tagTitleArray_.clear();
    // One tab for each different name, in order of first appearance. A model without a name gets
    // no tab and shows up only while no tab is chosen.
    for (const auto& m : typeArray_) {
        if (m->deviceName.empty()) continue;
        if (std::find(tagTitleArray_.begin(), tagTitleArray_.end(), m->deviceName) == tagTitleArray_.end())
            tagTitleArray_.push_back(m->deviceName);
    }
    // The array is what finds the old tabs, so they leave the scroll view before it is cleared;
    // otherwise they would stay there among the new ones.
    for (const auto& button : tagButtonArray_) button->removeFromSuperview();
    tagButtonArray_.clear();

    const double rowWidth = tagScrollView_->bounds().width();
    const double rowHeight = tagScrollView_->bounds().height();
    double x = 10;
    auto weak = weakSelf<DevicePickerView>();
    for (std::size_t i = 0; i < tagTitleArray_.size(); ++i) {
        const std::string& title = tagTitleArray_[i];
        auto button = ui::make<TagButton>(gfx::Rect{});
        button->setTitle(title);
        button->titleLabel()->setFont(gfx::Font::systemFont(14));
        button->setTitleColor(gfx::Color::p3(255, 255, 255), ui::ControlState::Normal);
        button->setTitleColor(accentGreen(), ui::ControlState::Selected);
        button->setTagString(title);
        button->addTarget(
            [weak](ui::Control& control, const ui::Event*) {
                if (auto self = weak.lock()) self->tagAction(static_cast<TagButton&>(control));
            },
            ui::ControlEvents::TouchUpInside);
        // Each tab is its text plus 20 wide, with 5 between tabs and none after the last. Texts of
        // 50 and 60 give tabs at 10 and 85, and x ends at 165.
        const double width = button->titleLabel()->sizeThatFits({bounds().width(), 99}).width + 20;
        button->setFrame({x, 0, width, 35});
        x += width;
        if (i + 1 < tagTitleArray_.size()) x += 5;
        tagScrollView_->addSubview(button);
        tagButtonArray_.push_back(button);
    }
    tagScrollView_->setContentSize({x, rowHeight});
    // A row narrower than the view is centred by equal insets: 165 in a view of 375 gives 105 on
    // each side.
    if (x < rowWidth) {
        gfx::EdgeInsets insets = tagScrollView_->contentInset();
        insets.left = insets.right = (rowWidth - x) / 2;
        tagScrollView_->setContentInset(insets);
    }
}

void DevicePickerView::tagAction(TagButton& button) {
    auto keep = shared_from_this();
    button.setEnabled(false);
    // A tap on the chosen tab clears the filter, and dataSource_ goes back to the whole
    // typeArray_.
    if (!currentTag_.empty() && currentTag_ == button.tagString()) currentTag_.clear();
    else currentTag_ = button.tagString();
    if (currentTag_.empty()) {
        dataSource_ = typeArray_;
    } else {
        dataSource_.clear();
        for (const auto& m : typeArray_)
            if (m->deviceName == currentTag_) dataSource_.push_back(m);
    }
    // No tab has an empty title, so an empty currentTag_ deselects them all.
    for (const auto& tab : tagButtonArray_) tab->setSelected(tab->tagString() == currentTag_);
    collectionView_->reloadData();
    reloadColorButtons();
    button.setEnabled(true);
}

void DevicePickerView::setShowType(std::int64_t type) {
    // Asking for the current type again changes nothing, so the chosen tab stays.
    if (type == showType_) return;
    showType_ = type;
    typeArray_.clear();
    // Starts from allArray_, because typeArray_ may already have lost the models of other kinds.
    for (const auto& m : allArray_)
        if (m->deviceType() == type && (targetRatio_ == 0 || m->allowOrientation())) typeArray_.push_back(m);
    // The old tab's name may not occur among the new models, so the filter is dropped before the
    // tabs are rebuilt.
    currentTag_.clear();
    dataSource_ = typeArray_;
    setupTagView();
    collectionView_->reloadData();
    reloadColorButtons();
}

void DevicePickerView::reloadColorButtons() {
    // Without a selection the first listed model supplies the colours. selectedMid_, which the
    // thumbnails' mark follows, is left alone, and nothing is reported.
    if (!selectedDevice_) selectedDevice_ = dataSource_.empty() ? nullptr : dataSource_.front();
    // Variants past kColorButtonCount get no button and can't be chosen here.
    const long n = selectedDevice_ ? long(std::min<std::size_t>(selectedDevice_->colorArray.size(),
                                                                 std::size_t(kColorButtonCount)))
                                   : 0;
    const double size = double(colorItemWidth_), gap = double(colorItemSpacingX_);
    // Centres the n buttons used: three of size 20 with gaps of 10 take 80, so in a row of 200
    // they start at 60, 90 and 120.
    const double x0 = (colorView_->bounds().width() - (double(n) * size + gap * double(n - 1))) / 2;
    for (long i = 0; i < kColorButtonCount; ++i) {
        const auto& button = colorButtonArray_[std::size_t(i)];
        if (i < n) {
            const auto& variant = selectedDevice_->colorArray[std::size_t(i)];
            // A null variant gets a transparent button but keeps its place, so a button's position
            // stays equal to its variant's index.
            button->setBackgroundColor(variant ? variant->color() : gfx::Color::clear());
            button->setFrame({x0 + double(i) * (size + gap), 0, size, size});
        } else {
            // An empty frame hides an unused button, which stays in the view for a device with
            // more colours.
            button->setFrame({});
        }
    }
}

// Remembers the index and marks its button; the model's own colour index is left to the caller. An
// index without a button, such as -1, leaves every rim plain.
void DevicePickerView::setSelectedColorIndex(std::int64_t index) {
    selectedColorIndex_ = index;
    for (long i = 0; i < kColorButtonCount; ++i) {
        auto* layer = colorButtonArray_[std::size_t(i)]->layer().get();
        const bool marked = i == index;
        layer->setBorderWidth(marked ? 2 : 1);
        layer->setBorderColor(marked ? accentGreen() : rimColor());
    }
}

void DevicePickerView::colorAction(ui::Button& button) {
    // report() runs the handler, which may let go of the picker; this reference keeps the members
    // valid until the end of the method.
    auto keep = shared_from_this();
    button.setEnabled(false);
    const std::int64_t index = button.tag() - kColorButtonTagBase;
    setSelectedColorIndex(index);
    if (selectedDevice_) {
        // Stored before the reload and the report, so that both the cell and the reported copy
        // show the new colour.
        selectedDevice_->colorSelectedIndex = index;
        // The row is -1 after a deselect and can lie past the end of a list that a tab has
        // shortened.
        if (selectedDeviceIndex_ >= 0 && selectedDeviceIndex_ < std::int64_t(dataSource_.size()))
            collectionView_->reloadItems({ui::IndexPath::forItem(long(selectedDeviceIndex_), 0)});
        report(selectedDevice_);
    }
    button.setEnabled(true);
}

void DevicePickerView::report(const DeviceModelPtr& device) {
    // The handler is copied first, so it can replace or clear selectedBlock while it runs. It gets
    // its own model to turn or recolour, or nullptr when the device was deselected.
    if (auto block = selectedBlock) block(device ? device->copiedModel() : nullptr);
}

void DevicePickerView::setupWithSelectedMid(std::int64_t mid, std::int64_t colorIndex) {
    selectedMid_ = mid;
    setSelectedColorIndex(colorIndex);
    // Catalogue ids start at 1, so 0 or less stands for no device.
    if (mid < 1) {
        selectedDevice_ = nullptr;
        selectedDeviceIndex_ = -1;
    } else {
        selectedDeviceIndex_ = 0;
        // The search runs over the filtered list because selectedDeviceIndex_ is a row of
        // dataSource_, not of the catalogue.
        for (std::size_t i = 0; i < dataSource_.size(); ++i)
            if (dataSource_[i]->mId == mid) {
                selectedDevice_ = dataSource_[i];
                selectedDeviceIndex_ = std::int64_t(i);
                break;
            }
        collectionView_->setContentOffset({kItemWidth * double(selectedDeviceIndex_), collectionView_->contentOffset().y},
                                          true);
    }
    reloadColorButtons();
    collectionView_->reloadData();
}

long DevicePickerView::numberOfItemsInSection(ui::CollectionView&, long) { return long(dataSource_.size()); }

ui::CollectionViewCellPtr DevicePickerView::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) {
    auto base = collectionView.dequeueReusableCell(DevicePickerCell::kReuseIdentifier, indexPath);
    auto cell = std::dynamic_pointer_cast<DevicePickerCell>(base);
    if (!cell) return base;
    cell->setBackgroundColor(gfx::Color::clear());
    const long row = indexPath.item;
    // A row outside the current list gives a null model, for which the cell clears its picture and
    // shows no mark.
    const DeviceModelPtr model = row >= 0 && row < long(dataSource_.size()) ? dataSource_[std::size_t(row)] : nullptr;
    cell->configWithDevice(model);
    // Compared by id and not by row, so the mark follows the device when a tab moves it to another
    // row.
    cell->showSelectedStatus(model && model->mId == selectedMid_);
    // The thumbnail, not the cell: the layout's attributes set the cell's own alpha.
    cell->deviceView()->setAlpha(!model || fitsTargetRatio(*model) ? 1 : 0.35);
    return cell;
}

void DevicePickerView::didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
    auto keep = shared_from_this();  // the handler may remove the picker
    collectionView.deselectItemAtIndexPath(indexPath, false);
    const long row = indexPath.item;
    if (row < 0 || row >= long(dataSource_.size())) return;
    const DeviceModelPtr m = dataSource_[std::size_t(row)];
    if (m->mId == selectedMid_ && allowDeselect_) {
        selectedDevice_ = nullptr;
        // No catalogue model has id 0, so the reload leaves all thumbnails unmarked.
        selectedMid_ = 0;
        selectedDeviceIndex_ = -1;
        collectionView.reloadData();
        reloadColorButtons();
        setSelectedColorIndex(0);
        report(nullptr);
        return;
    }
    // Comes after the deselect branch, so a chosen device that doesn't fit the target can still be
    // cleared, while a tap on another such thumbnail does nothing.
    if (!fitsTargetRatio(*m)) return;
    // These three describe one selection and have to change together: the device supplies the
    // colours, the row tells which item to reload, and the id decides the mark.
    selectedDevice_ = m;
    selectedDeviceIndex_ = row;
    selectedMid_ = m->mId;
    collectionView.reloadData();
    report(m);
    reloadColorButtons();
    setSelectedColorIndex(0);
}

}  // namespace vl
