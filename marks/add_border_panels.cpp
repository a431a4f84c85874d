// The tool panels of the batch border screen that are its own: Canvas, Blur (what surrounds the
// photo) and Padding, Stroke, Corner, Shadow (its frame). Ratio and Watermark are the shared ones
// (batch_tool_view_controller.cpp). Each change is written to the batch setting and to every
// photo's node; the visible cells follow.

#include <algorithm>
#include <cmath>

#include "controls/custom_segmented_control.h"
#include "controls/custom_slider_view.h"
#include "marks/add_border_view_controller.h"
#include "panels/add_color_popup_view.h"
#include "panels/color_setting_view.h"
#include "picker/thumb_strips.h"
#include "platform/base/localization.h"
#include "platform/base/text.h"
#include "platform/gfx/font.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "toolkit/image_manager.h"

namespace vl {

namespace {

// Takes the member itself by reference, so the view leaves the screen and the member becomes null
// in one step. An empty pointer passes through, which lets teardown run whichever panel was up, or
// none.
template <class T>
void drop(std::shared_ptr<T>& view) {
    if (view) view->removeFromSuperview();
    view.reset();
}

// The key is localized here, so callers pass the raw one. The value is already whole by then: the
// Padding Left slider at 12.7 reaches this as 12 and reads "Padding Left:12" in English.
std::string tipText(const char* key, long value) {
    return base::text::formatObjects("%@:%ld", {base::localized(key), value});
}

}  // namespace

// Covers the controls of all six panels, since they share members: mSlider serves Blur, Stroke and
// Corner, canvasColorView serves Canvas, Stroke and Shadow. Run it before a panel fills these
// members, as it would drop the new controls as well. The nulls it leaves are what
// canvasTabChanged and maskItemChosen test to see that the Canvas panel is still there. A control
// added to a panel needs its line here.
void AddBorderViewController::tearDownPanels() {
    for (auto* v : {&padLeftIconView, &padRightIconView, &padTopIconView, &padBottomIconView}) drop(*v);
    for (auto* v : {&padLeftLabel, &padRightLabel, &padTopLabel, &padBottomLabel, &shadowRadiusLabel, &shadowOpacityLabel,
                    &shadowOffsetLabel})
        drop(*v);
    for (auto* v : {&padLeftSlider, &padRightSlider, &padTopSlider, &padBottomSlider, &shadowRadiusSlider,
                    &shadowOpacitySlider, &shadowXSlider, &shadowYSlider, &mSlider})
        drop(*v);
    drop(canvasDirectionControl);
    drop(canvasTypeControl);
    drop(maskListView);
    drop(canvasColorView);
    // The custom colour button lives with the screen; it leaves the header that goes.
    if (colorMoreButton) colorMoreButton->removeFromSuperview();
}

// Adds the slider to bottomBodyView, so the sheet has to exist first: the panels call
// initBottomViewWithHeight before this. The limits go in ahead of the value, so the value is set
// against the range it belongs to.
std::shared_ptr<CustomSliderView> AddBorderViewController::makeSlider(const gfx::Rect& frame, double minimum,
                                                                      double maximum, double value,
                                                                      std::int64_t numberType) {
    auto slider = ui::make<CustomSliderView>(frame);
    slider->setMinimumValue(minimum);
    slider->setMaximumValue(maximum);
    slider->setNumberType(numberType);
    slider->setValue(value);
    bottomBodyView->addSubview(slider);
    return slider;
}

// Localizes the key itself, so a caller passes "Left" and not translated text. Like makeSlider it
// needs bottomBodyView in place.
std::shared_ptr<ui::Label> AddBorderViewController::makeLabel(const std::string& key, const gfx::Rect& frame,
                                                              const gfx::Color& color) {
    auto label = ui::make<ui::Label>(frame);
    label->setText(base::localized(key));
    label->setFont(gfx::Font::systemFont(14, gfx::Font::Weight::Medium));
    label->setTextColor(color);
    bottomBodyView->addSubview(label);
    return label;
}

// --- Canvas --------------------------------------------------------------------------------------------

void AddBorderViewController::canvasColorAction() {
    initBottomViewWithHeight(200);
    tearDownAllPanels();
    auto weak = weakSelf<AddBorderViewController>();
    const double bodyWidth = bottomBodyView->bounds().width();
    // Built on the first visit to the panel and reused afterwards. Its centre, 25 points left of
    // the close button, is worked out that once and kept in colorMoreCenter for later visits.
    if (!colorMoreButton) {
        colorMoreButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
        colorMoreButton->setImage(gfx::imageNamed("add"));
        colorMoreCenter = {bottomCloseButton->frame().minX() - 25, kBottomHeaderHeight / 2};
        colorMoreButton->addTarget([weak](ui::Control& control, const ui::Event*) {
            auto self = weak.lock();
            if (!self) return;
            // The button stays disabled for the length of the call, so a second touch cannot open
            // the popup again while the first is being handled. It is enabled again when
            // colorMoreAction returns, not when the popup closes.
            control.setEnabled(false);
            self->colorMoreAction();
            control.setEnabled(true);
        }, ui::ControlEvents::TouchUpInside);
    }
    colorMoreButton->setCenter(colorMoreCenter);
    bottomHeaderView->addSubview(colorMoreButton);

    // The order of the items fixes the indices canvasTabChanged works with: 0 is one colour, 1 a
    // gradient, 2 a picture.
    canvasTypeControl = CustomSegmentedControl::initWithItems(
        {gfx::imageNamed("singlecolor"), gfx::imageNamed("multicolor"), gfx::imageNamed("album")});
    canvasTypeControl->setBounds({0, 0, 135, 30});
    canvasTypeControl->setCenter({20 + 135.0 / 2, 20});
    canvasTypeControl->valueChangedBlock = [weak](std::int64_t index) {
        if (auto self = weak.lock()) self->canvasTabChanged(index);
    };
    bottomBodyView->addSubview(canvasTypeControl);

    canvasDirectionControl = CustomSegmentedControl::initWithItems(
        {gfx::imageNamed("gradient-horizon"), gfx::imageNamed("gradient-vertical"), gfx::imageNamed("gradient-diagonal")});
    canvasDirectionControl->setBounds({0, 0, 135, 30});
    // The clamp guards the control, which has three segments, and leaves canvasDirection itself as
    // it is. A stored 7 selects segment 2, the diagonal, which agrees with gradientPoints drawing
    // 7 from corner to corner.
    canvasDirectionControl->setSelectedSegmentIndex(std::clamp<std::int64_t>(canvasDirection, 0, 2));
    // A direction means something for a gradient alone, so the control waits for
    // canvasTabChanged(1) to show it.
    canvasDirectionControl->setHidden(true);
    canvasDirectionControl->setCenter({canvasTypeControl->frame().maxX() + 15 + 135.0 / 2, canvasTypeControl->center().y});
    canvasDirectionControl->valueChangedBlock = [weak](std::int64_t index) {
        if (auto self = weak.lock()) self->canvasDirectionChanged(index);
    };
    bottomBodyView->addSubview(canvasDirectionControl);

    canvasColorView = ui::make<ColorSettingView>(gfx::Rect{0, 50, bodyWidth, 150});
    canvasColorView->setAllowClearColor(false);
    canvasColorView->setupWithSelectedColors(canvasColorArray);
    canvasColorView->selectedBlock = [weak](const ColorValue& colors, long) {
        if (auto self = weak.lock()) self->canvasColorsChosen(colors);
    };
    bottomBodyView->addSubview(canvasColorView);

    std::vector<ThumbItem> items;
    // The strip offers the first photo as a sample of "the photo as its own background". A node
    // made from an in-memory picture has no asset, so no thumbnail is added and the strip holds
    // just the picker item.
    if (!dataSource.empty() && dataSource.front()->asset()) {
        gfx::ImagePtr thumb;
        // The callback writes to a local by reference, so the image has to arrive before this call
        // returns. A delivery after that would miss the strip and write to a variable that is
        // gone.
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *dataSource.front()->asset(), {100, 100}, true,
            [&](const gfx::ImagePtr& image, const std::string&, const std::string&) { thumb = image; });
        if (thumb) items.emplace_back(thumb);
    }
    // Must stay the last item, because maskItemChosen recognises it by position. With a thumbnail
    // the picker is index 1, without one it is index 0.
    items.emplace_back(gfx::imageNamed("more-4"));
    // 65 points per item plus 15: two items take 145, one takes 80. The width is capped at the
    // container's, and the strip is centred in the body.
    const double w = std::min(double(items.size()) * 65 + 15, bottomContainerView->bounds().width());
    maskListView = ui::make<ImageCollectionView>(gfx::Rect{(bodyWidth - w) / 2, 100, w, 50}, 1.0);
    maskListView->setHidden(true);
    maskListView->setDataSource(std::move(items));
    maskListView->setSelectedIndex(bgIdx);
    maskListView->selectedBlock = [weak](const gfx::ImagePtr&, const gfx::ImagePtr&, std::int64_t index) {
        if (auto self = weak.lock()) self->maskItemChosen(index);
    };
    bottomBodyView->addSubview(maskListView);
}

void AddBorderViewController::canvasTabChanged(std::int64_t index) {
    // The Stroke and Shadow panels also fill canvasColorView, so that member alone does not prove
    // the Canvas panel is up. Testing all three keeps a late call from touching a null strip or
    // direction control.
    if (!canvasColorView || !maskListView || !canvasDirectionControl) return;
    if (index == 2) {
        canvasColorView->setHidden(true);
        canvasDirectionControl->setHidden(true);
        maskListView->setHidden(false);
        return;
    }
    maskListView->setHidden(true);
    canvasColorView->setHidden(false);
    // Tabs 0 and 1 share one colour view, which switches between plain colours and gradients. The
    // direction control follows the same test.
    canvasColorView->setShowGradient(index == 1);
    canvasDirectionControl->setHidden(index != 1);
}

void AddBorderViewController::canvasDirectionChanged(std::int64_t index) {
    // A negative index stands for no segment, so the last direction is kept for the batch and the
    // nodes.
    if (index < 0) return;
    canvasDirection = index;
    applyToNodes([&](LabNode& node) { node.canvasDirection = index; });
}

// A colour replaces a picture background altogether, so the batch and the nodes both lose their
// picture, asset and index. The batch's bgBlurRadius is left alone on purpose of the slider's
// memory: with 40 set, the nodes drop to 0 here and maskItemChosen writes 40 back when a photo
// background is chosen again.
void AddBorderViewController::canvasColorsChosen(const std::vector<gfx::Color>& colors) {
    // An empty choice keeps the previous canvas, so the colour list is not emptied from here.
    if (colors.empty()) return;
    canvasColorArray = colors;
    bgIdx = -1;
    bgImage = nullptr;
    bgAsset.reset();
    allowBlurBg = false;
    applyToNodes([&](LabNode& node) {
        node.canvasColorArray = colors;
        node.bgIdx = -1;
        node.bgImage = nullptr;
        node.bgAsset.reset();
        // This is a cache made from the background picture. Left in place, the old blurred picture
        // could be reused under the new colour.
        node.bgBlurImage = nullptr;
        node.allowBlurBg = false;
        node.bgBlurRadius = 0;
    });
}

// Two outcomes, told apart by position: the last item starts a pick from the photo library, any
// other makes each photo its own background. The bounds test also covers a call that comes after
// the strip is gone.
void AddBorderViewController::maskItemChosen(std::int64_t index) {
    if (!maskListView || index < 0 || index >= std::int64_t(maskListView->dataSource().size())) return;
    bgImage = nullptr;
    bgAsset.reset();
    if (index == std::int64_t(maskListView->dataSource().size()) - 1) {
        bgIdx = index;
        // The blur of the old background is cleared on the nodes before the pick starts. Their
        // bgImage and bgAsset are not touched on this path.
        for (auto& node : srcSource) {
            node->bgBlurRadius = 0;
            node->bgBlurImage = nullptr;
        }
        // The flag is raised before pickPhotoAction, so it is already set when the pick begins.
        pickBgPhoto = true;
        pickPhotoAction();
        return;
    }
    allowBlurBg = true;
    bgIdx = index;
    // Both caches are emptied, since they belong to the previous background, and the source
    // becomes the node's own asset, not the first photo's. The radius comes from the batch, so a
    // Blur value set earlier applies straight away.
    for (auto& node : srcSource) {
        node->allowBlurBg = true;
        node->bgBlurImage = nullptr;
        node->bgImage = nullptr;
        node->bgBlurRadius = bgBlurRadius;
        node->bgIdx = index;
        node->bgAsset = node->asset();
    }
    // The shown list is taken afresh from the full batch before the reload, so the list and the
    // nodes just changed are the same set.
    dataSource = srcSource;
    reloadList();
}

// The popup answers later, when the screen may be gone or another panel may be open, so the
// callback checks both the screen and the colour view. More than one colour counts as a gradient:
// three colours open tab 1, a single one tab 0.
void AddBorderViewController::colorMoreAction() {
    auto weak = weakSelf<AddBorderViewController>();
    AddColorPopupView::showInVC(weakSelf<AddBorderViewController>().lock(), [weak](std::vector<gfx::Color> colors) {
        auto self = weak.lock();
        if (!self || colors.empty() || !self->canvasColorView) return;
        const std::int64_t tab = colors.size() > 1 ? 1 : 0;
        if (self->canvasTypeControl) self->canvasTypeControl->setSelectedSegmentIndex(tab);
        // Called directly, so the views switch whether or not setting the segment fires its block.
        self->canvasTabChanged(tab);
        self->canvasColorView->insertColors(colors);
        // Inserting colours does not by itself promise a selection. Calling the block by hand
        // sends them through canvasColorsChosen, as a tap in the view would, and so into the batch
        // and the nodes.
        if (self->canvasColorView->selectedBlock) self->canvasColorView->selectedBlock(colors, 0);
    });
}

// --- Blur ---------------------------------------------------------------------------------------------------

void AddBorderViewController::blurAction() {
    initBottomViewWithHeight(80);
    tearDownAllPanels();
    auto weak = weakSelf<AddBorderViewController>();
    mSlider = makeSlider({20, 0, bottomBodyView->bounds().width() - 40, 35}, 0, 120, double(bgBlurRadius), 0);
    // While the thumb moves, just the values and the title change. The cells reload in
    // valueEndBlock, so a drag across many radii does not ask for a new blur at every step.
    mSlider->valueChangedBlock = [weak](double value) {
        if (auto self = weak.lock()) self->blurValueChanged(value);
    };
    mSlider->valueEndBlock = [weak](double) {
        if (auto self = weak.lock()) self->reloadVisibleCells();
    };
}

// Any movement turns the blurred background on, a move to 0 included. The cached blur is dropped
// because it was made with the old radius and would otherwise be shown and saved with the new one.
void AddBorderViewController::blurValueChanged(double value) {
    const std::int64_t radius = std::int64_t(std::trunc(value));
    bgBlurRadius = radius;
    allowBlurBg = true;
    for (auto& node : dataSource) {
        node->bgBlurRadius = radius;
        node->allowBlurBg = true;
        node->bgBlurImage = nullptr;
    }
    if (bottomTitleLabel) bottomTitleLabel->setText(base::text::formatObjects("%@: %ld", {base::localized("Blur"), long(radius)}));
}

// --- Padding, stroke, corner, shadow ---------------------------------------------------------------------

void AddBorderViewController::paddingAction() {
    initBottomViewWithHeight(190);
    tearDownAllPanels();
    // Two equal columns: margins of 20 outside and 15 between them add up to 55. In a 375 point
    // container s is 160, and the right column starts at s + 35 = 195.
    const double s = (bottomContainerView->bounds().width() - 55) / 2, W = minWidth;
    const gfx::Color text = gfx::Color::p3(240, 240, 240);
    auto icon = [&](const char* name, double x, double y) {
        auto view = ui::make<ui::ImageView>(gfx::Rect{x, y, 20, 20});
        view->setContentMode(ui::ContentMode::ScaleAspectFill);
        view->setImage(gfx::imageNamed(name));
        bottomBodyView->addSubview(view);
        return view;
    };
    padLeftIconView = icon("paddingleft", 20, 10);
    padLeftLabel = makeLabel("Left", {50, 10, s, 20}, text);
    // A quarter of minWidth per side, so left and right together take at most half of the width.
    // At 375 the slider ends at 93.75, which is stored as 93.
    padLeftSlider = makeSlider({20, 40, s, 35}, 0, 0.25 * W, double(paddingLeft), 0);
    padRightIconView = icon("paddingright", s + 35, 10);
    padRightLabel = makeLabel("Right", {s + 65, 10, s, 20}, text);
    padRightSlider = makeSlider({s + 35, 40, s, 35}, 0, 0.25 * W, double(paddingRight), 0);
    padTopIconView = icon("paddingtop", 20, 100);
    padTopLabel = makeLabel("Top", {50, 100, s, 20}, text);
    padTopSlider = makeSlider({20, 130, s, 35}, 0, 0.25 * W, double(paddingTop), 0);
    padBottomIconView = icon("paddingbottom", s + 35, 100);
    padBottomLabel = makeLabel("Bottom", {s + 65, 100, s, 20}, text);
    padBottomSlider = makeSlider({s + 35, 130, s, 35}, 0, 0.25 * W, double(paddingBottom), 0);

    auto weak = weakSelf<AddBorderViewController>();
    // Pointers to members let one handler serve four sides: the first names the batch setting, the
    // second the node's field. The inner block copies them with the tip key, a string literal, so
    // it stays valid after this function has returned.
    auto wire = [&](const std::shared_ptr<CustomSliderView>& slider, std::int64_t AddBorderViewController::*setting,
                    std::int64_t LabNode::*field, const char* tip) {
        slider->valueChangedBlock = [weak, setting, field, tip](double value) {
            auto self = weak.lock();
            if (!self) return;
            // Truncated once, so the batch, the nodes and the tip hold the same number: 12.7
            // becomes 12 in all three.
            const std::int64_t v = std::int64_t(std::trunc(value));
            (*self).*setting = v;
            self->applyToNodes([&](LabNode& node) { node.*field = v; });
            self->showTip(tipText(tip, long(v)));
        };
        slider->valueEndBlock = [weak](double) {
            if (auto self = weak.lock()) self->hideTip();
        };
    };
    wire(padLeftSlider, &AddBorderViewController::paddingLeft, &LabNode::paddingLeft, "Padding Left");
    wire(padRightSlider, &AddBorderViewController::paddingRight, &LabNode::paddingRight, "Padding Right");
    wire(padTopSlider, &AddBorderViewController::paddingTop, &LabNode::paddingTop, "Padding Top");
    wire(padBottomSlider, &AddBorderViewController::paddingBottom, &LabNode::paddingBottom, "Padding Bottom");
}

void AddBorderViewController::borderAction() {
    initBottomViewWithHeight(150);
    tearDownAllPanels();
    const double bodyWidth = bottomBodyView->bounds().width();
    auto weak = weakSelf<AddBorderViewController>();
    // The stroke may reach a fifth of minWidth, 75 points at 375, and like the paddings it is
    // stored in whole points.
    mSlider = makeSlider({20, 0, bodyWidth - 40, 35}, 0, 0.2 * minWidth, double(itemBorderWidth), 0);
    mSlider->valueChangedBlock = [weak](double value) {
        auto self = weak.lock();
        if (!self) return;
        const std::int64_t v = std::int64_t(std::trunc(value));
        self->itemBorderWidth = v;
        self->applyToNodes([&](LabNode& node) { node.imgBorderWidth = v; });
        self->showTip(tipText("Border Width", long(v)));
    };
    mSlider->valueEndBlock = [weak](double) {
        if (auto self = weak.lock()) self->hideTip();
    };
    canvasColorView = ui::make<ColorSettingView>(gfx::Rect{0, 50, bodyWidth, 100});
    canvasColorView->setAllowClearColor(false);
    canvasColorView->setupWithSelectedColors({itemBorderColor});
    canvasColorView->selectedBlock = [weak](const ColorValue& colors, long) {
        auto self = weak.lock();
        // The stroke has one colour, so the first of the list is taken. An empty list keeps the
        // present colour and keeps front() from being called on nothing.
        if (!self || colors.empty()) return;
        self->itemBorderColor = colors.front();
        self->applyToNodes([&](LabNode& node) { node.imgBorderColor = colors.front(); });
    };
    bottomBodyView->addSubview(canvasColorView);
}

void AddBorderViewController::cornerAction() {
    initBottomViewWithHeight(80);
    tearDownAllPanels();
    auto weak = weakSelf<AddBorderViewController>();
    mSlider = makeSlider({20, 15, bottomBodyView->bounds().width() - 40, 35}, 0, 0.25 * minWidth, double(itemCorner), 0);
    // The value is shown in the sheet's title instead of the floating tip, so this slider has
    // nothing to hide at the end of a drag and sets no valueEndBlock.
    mSlider->valueChangedBlock = [weak](double value) {
        auto self = weak.lock();
        if (!self) return;
        const std::int64_t v = std::int64_t(std::trunc(value));
        self->itemCorner = v;
        self->applyToNodes([&](LabNode& node) { node.itemCorner = v; });
        if (self->bottomTitleLabel)
            self->bottomTitleLabel->setText(base::text::formatObjects("%@: %ld", {base::localized("Corner"), long(v)}));
    };
}

void AddBorderViewController::projectionAction() {
    initBottomViewWithHeight(240);
    tearDownAllPanels();
    // Two columns with 20 points on either side and between them, hence 60: at 375 wide b is 157.5
    // and the right column starts at 197.5.
    const double bodyWidth = bottomBodyView->bounds().width(), b = (bodyWidth - 60) / 2;
    auto weak = weakSelf<AddBorderViewController>();
    canvasColorView = ui::make<ColorSettingView>(gfx::Rect{0, 0, bodyWidth, 35});
    canvasColorView->setAllowClearColor(false);
    canvasColorView->setupWithSelectedColors({shadowColor});
    canvasColorView->selectedBlock = [weak](const ColorValue& colors, long) {
        auto self = weak.lock();
        if (!self || colors.empty()) return;
        self->shadowColor = colors.front();
        self->applyToNodes([&](LabNode& node) { node.shadowColor = colors.front(); });
    };
    bottomBodyView->addSubview(canvasColorView);
    const gfx::Color white = gfx::Color::whiteColor();
    shadowRadiusLabel = makeLabel("Radius", {20, 60, b, 20}, white);
    shadowOpacityLabel = makeLabel("Opacity", {b + 40, 60, b, 20}, white);
    shadowOffsetLabel = makeLabel("Offset", {20, 150, b, 20}, white);
    shadowRadiusSlider = makeSlider({20, 90, b, 35}, 0, 30, double(shadowRadius), 0);
    // The one fraction among these sliders, from 0 to 1, which is why it passes number type 1
    // where the others pass 0.
    shadowOpacitySlider = makeSlider({b + 40, 90, b, 35}, 0, 1, shadowOpacity, 1);
    shadowXSlider = makeSlider({20, 180, b, 35}, -20, 20, shadowOffset.width, 0);
    shadowYSlider = makeSlider({b + 40, 180, b, 35}, -20, 20, shadowOffset.height, 0);
    auto end = [weak](double) {
        if (auto self = weak.lock()) self->hideTip();
    };
    shadowRadiusSlider->valueChangedBlock = [weak](double value) {
        auto self = weak.lock();
        if (!self) return;
        const std::int64_t v = std::int64_t(std::trunc(value));
        self->shadowRadius = v;
        self->applyToNodes([&](LabNode& node) { node.shadowRadius = v; });
        self->showTip(tipText("Shadow Radius", long(v)));
    };
    shadowOpacitySlider->valueChangedBlock = [weak](double value) {
        auto self = weak.lock();
        if (!self) return;
        // Stored as it comes, since truncating would leave 0 or 1. Only the tip is cut to a whole
        // percent: 0.555 is kept and shown as 55%.
        self->shadowOpacity = value;
        self->applyToNodes([&](LabNode& node) { node.shadowOpacity = value; });
        self->showTip(base::text::formatObjects("%@:%ld%@", {base::localized("Shadow Opacity"),
                                                               long(std::trunc(value * 100)), std::string("%")}));
    };
    // Makes the handler for one axis. It changes its own half of the batch offset and then writes
    // the whole pair to the nodes, so the other axis survives: y set to 3 and then x to -7.4 gives
    // (-7, 3). Truncation goes towards zero, so -7.4 becomes -7 and not -8.
    auto offset = [weak](bool horizontal) {
        return [weak, horizontal](double value) {
            auto self = weak.lock();
            if (!self) return;
            const double v = std::trunc(value);
            if (horizontal) self->shadowOffset.width = v;
            else self->shadowOffset.height = v;
            const gfx::Size pair = self->shadowOffset;
            self->applyToNodes([&](LabNode& node) { node.shadowOffset = pair; });
            self->showTip(base::text::formatObjects("%@:(%ld,%ld)", {base::localized("Shadow Offset"), long(pair.width),
                                                                     long(pair.height)}));
        };
    };
    shadowXSlider->valueChangedBlock = offset(true);
    shadowYSlider->valueChangedBlock = offset(false);
    for (auto* slider : {&shadowRadiusSlider, &shadowOpacitySlider, &shadowXSlider, &shadowYSlider})
        (*slider)->valueEndBlock = end;
}

}  // namespace vl
