// The single-photo editor's tool menu, its bottom panel, and the tools Ratio, Fill, Device, Filter,
// Corner and Watermark. Each tool edits the node in place and reports the change through editBlock.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "controls/custom_segmented_control.h"
#include "controls/custom_slider_view.h"
#include "controls/ratio_setting_view.h"
#include "controls/touch_views.h"
#include "editor/lab_blur_watermark_panels.h"
#include "grid/edit_view_controller.h"
#include "panels/add_color_popup_view.h"
#include "panels/color_setting_view.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/base/text.h"
#include "platform/gfx/font.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/view_animation.h"
#include "toolkit/device_picker.h"
#include "toolkit/image_category.h"
#include "toolkit/photo_filter_view.h"
#include "toolkit/prompt_function.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

const gfx::Color kMarkTint = gfx::Color::displayP3(4 / 255.0, 178 / 255.0, 106 / 255.0, 1);

// "a:b" as a / b in single precision; 0 for anything else.
float entryRatio(const std::string& entry) {
    const auto colon = entry.find(':');
    if (colon == std::string::npos) return 0;
    const float a = std::strtof(entry.substr(0, colon).c_str(), nullptr);
    const float b = std::strtof(entry.substr(colon + 1).c_str(), nullptr);
    // strtof returns 0 for text that is not a number, so an entry such as "4:x" is caught by this
    // test instead of being divided by zero.
    return b != 0 ? a / b : 0;
}

}  // namespace

// Entry 0 is the answer when nothing fits and is not compared itself. The search does not stop at
// a match, so of several entries within 0.02 the last one wins. 0.74 finds "3:4" (0.75, off by
// 0.01), while 0.70 misses both "3:4" and "2:3" and gives 0.
long EditViewController::ratioIndexForRatio(const std::vector<std::string>& ratios, double ratio) {
    long index = 0;
    const float tolerance = 0.02f;
    for (std::size_t i = 1; i < ratios.size(); ++i) {
        const float r = entryRatio(ratios[i]);
        // Entries that do not parse come back as 0 and are skipped. Without the test, a ratio near
        // zero would match them.
        if (r > 0 && std::fabs(ratio - double(r)) <= double(tolerance)) index = long(i);
    }
    return index;
}

void EditViewController::setupTabView() {
    // The items are made once and kept, with ratioItem standing for the whole set. openCaptionTool
    // relies on textItem still being there when it opens the Text tool through mainMenuView.
    if (!ratioItem) {
        ratioItem = MenuItem::itemWithImage(nullptr, base::localized("Ratio"), MenuItemType::Ratio);
        canvasItem = MenuItem::itemWithImage(pictureNamed("canvas"), base::localized("Fill"), MenuItemType::Canvas);
        textItem = MenuItem::itemWithImage(pictureNamed("text"), base::localized("Text"), MenuItemType::Text);
        stickerItem = MenuItem::itemWithImage(pictureNamed("sticker"), base::localized("Sticker"), MenuItemType::Sticker);
        phoneItem = MenuItem::itemWithImage(pictureNamed("phone"), base::localized("Device"), MenuItemType::Device);
        filterItem = MenuItem::itemWithImage(pictureNamed("filter"), base::localized("Filter"), MenuItemType::Filter);
        cornerItem = MenuItem::itemWithImage(pictureNamed("corner"), base::localized("Corner"), MenuItemType::Corner);
        watermarkItem = MenuItem::itemWithImage(pictureNamed("watermark"), base::localized("Watermark"), MenuItemType::Watermark);
    }
    // The menu follows the node's content. An empty node has nothing to frame, filter or round, so
    // it loses Device, Filter and Corner; a node with a device loses just Corner. devicePicked
    // calls this method again for that reason.
    const ImageNode& node = *imageNode;
    if (node.emptyNode())
        menuArray = {ratioItem, canvasItem, textItem, stickerItem, watermarkItem};
    else if (node.device())
        menuArray = {ratioItem, canvasItem, textItem, stickerItem, phoneItem, filterItem, watermarkItem};
    else
        menuArray = {ratioItem, canvasItem, textItem, stickerItem, phoneItem, filterItem, cornerItem, watermarkItem};
    const double W = frame::width(view());
    // The first call builds the bar and the menu, and later calls replace the menu's items. The
    // ratio label is set here once and afterwards by ratioPicked.
    if (!tabView) {
        tabView = ui::make<ui::View>(gfx::Rect{});
        tabView->setBackgroundColor(view()->backgroundColor());
        tabView->setClipsToBounds(true);
        view()->addSubview(tabView);
        menuView = MainMenuView::initWithFrame(gfx::Rect{0, 0, W, hostedMenuHeight()}, menuArray);
        menuView->delegate = weakSelf<EditViewController>();
        tabView->addSubview(menuView);
        // An index outside the list is pulled to its nearest end. ratioArray must hold at least
        // one entry, because with none the upper bound would be -1.
        const long index = std::clamp<long>(ratioIndex, 0, long(ratioArray.size()) - 1);
        menuView->setRatioString(ratioArray[std::size_t(index)]);
    } else {
        menuView->setMenuArray(menuArray);
    }
    // Comes after the menu exists, since updateFillSwatch returns without doing anything when
    // there is no menu.
    updateFillSwatch();
    const gfx::Size size = hostMenuView(*menuView, W);
    menuView->setFrame({0, 0, size.width, size.height});
    const double bottom = safeBottom();
    // The bar is centred and runs on through the bottom safe area, so its background reaches the
    // screen edge. With a view of 400 x 800, a menu of 360 x 60 and a safe area of 34, the bar
    // starts at (20, 706) and is 94 high.
    tabView->setFrame({(W - size.width) / 2, frame::height(view()) - size.height - bottom, size.width, size.height + bottom});
}

// No colours show as clear and one as a plain swatch. From two colours on, the swatch is a
// gradient in the node's direction.
void EditViewController::updateFillSwatch() {
    if (!menuView) return;
    const auto& colors = imageNode->bgColorArray;
    if (colors.size() < 2)
        menuView->setCanvasColor(colors.empty() ? gfx::Color::clear() : colors.front());
    else
        menuView->showGradientColor(colors, imageNode->bgDirection);
}

// Opens the tool behind a menu item. Sticker leaves before endEditingSticker, so a sticker being
// edited is not closed by its own tool; the other items close it first. openCaptionTool also comes
// through here, so opening Text from the canvas takes the same path as a tap on the menu.
void EditViewController::mainMenuView(MainMenuView&, const MenuItemPtr& item) {
    if (!item) return;
    PublicFunction::vibrateAction();
    const std::int64_t type = item->itemType;
    if (type == MenuItemType::Sticker) {
        isSticker = true;
        stickerAction();
        return;
    }
    endEditingSticker();
    // Stays true just for items that open a panel. Album goes to the picker and an unknown type
    // does nothing, so neither may overwrite a panel title.
    bool opened = true;
    switch (type) {
        case MenuItemType::Album:
            pickPhotoAction();
            opened = false;
            break;
        case MenuItemType::Canvas: canvasAction(); break;
        case MenuItemType::Filter: filterAction(); break;
        case MenuItemType::Corner: cornerAction(); break;
        case MenuItemType::Device: phoneAction(); break;
        case MenuItemType::Ratio: ratioAction(); break;
        case MenuItemType::Watermark: watermarkAction(); break;
        case MenuItemType::Text: textAction(); break;
        default: opened = false; break;
    }
    // The title is set after the tool has run, because the tool's own call to
    // initBottomViewWithHeight is what sets up the panel.
    if (opened && bottomPanel.titleLabel) bottomPanel.titleLabel->setText(item->title);
}

// --- The panel -------------------------------------------------------------------------------------------

void EditViewController::initBottomViewWithHeight(double height) {
    auto weak = weakSelf<EditViewController>();
    // A minWidth that is zero or negative means no limit has been given, and the view's full width
    // is used.
    const double minSide = minWidth > 0 ? minWidth : frame::width(view());
    // The panel belongs to the controller, so its close callback holds the controller weakly. A
    // strong reference would keep the two alive through each other.
    bottomPanel.setup(*view(), minSide, iPad, safeBottom(), height, [weak] {
        if (auto self = weak.lock()) self->bottomDoneAction();
    });
    view()->bringSubviewToFront(bottomPanel.containerView);
    const GridPanelGeometry g = bottomPanel.geometry;
    const double W = frame::width(view()), H = frame::height(view());
    auto cell = containerView;
    auto nav = navigationView;
    ui::animate(0.3, 0, ui::AnimationOptions::CurveLinear, [cell, nav, g, W, H] {
        // Centres the cell in the room left above the panel. With H 800, a panel 260 high and a
        // lift of 40, the centre is (800 - 300) / 2 = 250. bottomDoneAction moves it back to
        // restingCellCenter and shows the navigation bar again.
        cell->setCenter({W / 2, (H - g.panelHeight - g.lift) / 2});
        nav->setAlpha(0);
    });
    auto container = bottomPanel.containerView;
    ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions::None, [container, g] { container->setCenter(g.restCenter); },
                [weak](bool) {
                    auto self = weak.lock();
                    if (!self) return;
                    // The panel's top is read after the spring has settled, when its frame is
                    // final.
                    if (self->bottomPanel.containerView) self->bottomY = frame::y(self->bottomPanel.containerView);
                    // Checked when the animation ends, not when it starts, so a text panel created
                    // after this method returned is still told that it is open.
                    if (self->textSettingView) self->textToolDidOpen();
                });
}

// Closes whichever tool is open. The state the tools changed is put back at once, while their
// views stay until the panel has slid out, so the panel does not empty before the user's eyes.
// With no open panel it returns, which lets imageTapAction call it unconditionally.
void EditViewController::bottomDoneAction() {
    if (!bottomPanel.isOpen()) return;
    // Turning the pinch off also ends the device handles, because frameHandleBox takes an enabled
    // content pinch as the sign that the Device tool is open.
    contentPinchGesture->setEnabled(false);
    editingDevice = false;
    containerView->setAllowSwipe(false);
    contentView->layer()->setBorderWidth(0);
    // textAction switched this pan off, and both textAction and phoneAction made the photo ignore
    // touches. The next lines undo that whichever tool was open.
    imagePanGesture->setEnabled(true);
    srcImageView->setUserInteractionEnabled(true);
    srcImageView->setMultipleTouchEnabled(true);
    containerView->layer()->setBorderWidth(imageNode->bgColorArray.empty() ? 0 : 0.5);
    showGrid(false);
    // What was typed and styled reaches the photo's cell when the Text tool closes.
    const bool textTool = textSettingView != nullptr;
    // Whether the Text tool was open has been noted before this call, so the report that follows
    // does not depend on what ending the edit leaves of the panel.
    endEditingText();
    if (textTool) overlaysChanged();
    auto container = bottomPanel.containerView;
    const double W = frame::width(view()), H = frame::height(view());
    const double ph = frame::height(container);
    const gfx::Point rest = restingCellCenter();
    auto cell = containerView;
    auto nav = navigationView;
    auto weak = weakSelf<EditViewController>();
    // The panel's centre goes to half its height below the view: with H 800 and a height of 260
    // that is 930, which puts its top edge exactly at 800, just out of sight.
    ui::animate(0.3, 0, ui::AnimationOptions::CurveLinear,
                [container, cell, nav, W, H, ph, rest] {
                    container->setCenter({W / 2, H + ph / 2});
                    cell->setCenter(rest);
                    nav->setAlpha(1);
                },
                [weak](bool) {
                    auto self = weak.lock();
                    if (!self) return;
                    // These controls are detached and dropped, not hidden, because other methods
                    // read the pointers as a sign of an open tool: frameHandleBox tests
                    // devicePickerView, and devicePicked tests deviceOrientationControl. mSlider
                    // below is tested before a new one is made.
                    for (auto* control : {&self->canvasTypeControl, &self->canvasDirectionControl, &self->deviceOrientationControl,
                                          &self->deviceTypeControl}) {
                        if (*control) (*control)->removeFromSuperview();
                        control->reset();
                    }
                    for (auto* slider : {&self->cornerSlider, &self->mSlider}) {
                        if (*slider) (*slider)->removeFromSuperview();
                        slider->reset();
                    }
                    if (self->canvasColorView) self->canvasColorView->removeFromSuperview();
                    self->canvasColorView.reset();
                    if (self->devicePickerView) self->devicePickerView->removeFromSuperview();
                    self->devicePickerView.reset();
                    if (self->ratioSettingView) self->ratioSettingView->removeFromSuperview();
                    self->ratioSettingView.reset();
                    if (self->markMoreButton) self->markMoreButton->removeFromSuperview();
                    self->markMoreButton.reset();
                    if (self->watermarkSettingView) {
                        // The watermark panel stores its settings as it goes.
                        if (self->watermarkSaveBlock) {
                            // A failed save is logged and does not stop the panel from closing.
                            // The counter goes up either way, so it counts attempts, not
                            // successes.
                            const base::Status saved = self->watermarkSaveBlock();
                            if (!saved.ok()) base::log::warning("Single-photo editor: the watermark settings were not stored: " + saved.error());
                            ++self->watermarkSaves;
                        }
                        self->watermarkSettingView->removeFromSuperview();
                    }
                    self->watermarkSettingView.reset();
                    // Dropped together with the view, so closing another tool later does not save
                    // the watermark again.
                    self->watermarkSaveBlock = nullptr;
                    // The filter strip and the add-colour button are taken off the panel but kept.
                    // filterAction and canvasAction find them still set and put them back without
                    // building them anew.
                    if (self->photoFilterView) self->photoFilterView->removeFromSuperview();
                    if (self->colorMoreButton) self->colorMoreButton->removeFromSuperview();
                    self->releaseTextPanel();
                    // Comes after the tool views have been removed, since those sit in the panel
                    // that is taken down here. bottomY then moves to the view's lower edge, as no
                    // panel covers anything.
                    self->bottomPanel.tearDown();
                    self->bottomY = frame::height(self->view());
                });
}

// --- Ratio -------------------------------------------------------------------------------------------------

void EditViewController::ratioPicked(long index, bool chosen, double ratio) {
    // A ratio of zero or more needs chosen to be true, while a negative one passes either way. So
    // (1.5, true) and (-1, false) go on, and (1.5, false) changes nothing.
    if (!(ratio < 0) && !chosen) return;
    ratioIndex = index;
    // The node takes the ratio before setupContentView runs, and the edit is reported last, when
    // node and views agree.
    imageNode->reloadWithTargetRatio(ratio);
    if (menuView && index >= 0 && std::size_t(index) < ratioArray.size()) menuView->setRatioString(ratioArray[std::size_t(index)]);
    setupContentView();
    // The cell takes the new shape at once.
    callEditBlock();
}

void EditViewController::ratioAction() {
    initBottomViewWithHeight(80);
    auto body = bottomPanel.bodyView;
    ratioSettingView = ui::make<RatioSettingView>(gfx::Rect{0, 15, frame::width(body), 35});
    body->addSubview(ratioSettingView);
    auto weak = weakSelf<EditViewController>();
    // The settings view is owned by the controller and the block by the view, so the controller is
    // captured weakly. The same holds for the blocks of the other tools.
    ratioSettingView->ratioBlock = [weak](std::int64_t index, bool chosen, double ratio) {
        if (auto self = weak.lock()) self->ratioPicked(long(index), chosen, ratio);
    };
    ratioSettingView->setupRatioArray(ratioArray, ratioIndex, true);
}

// --- Fill --------------------------------------------------------------------------------------------------

void EditViewController::canvasColorsChosen(const std::vector<gfx::Color>& colors) {
    // Both the palette and the add-colour popup end here. The colours replace the node's whole
    // list, so one colour after a gradient leaves a plain fill.
    ImageNode& node = *imageNode;
    node.bgColorArray = colors;
    if (node.maskImage) setupMaskWithImage(node.maskImage, node.maskIndex);
    // Choosing a fill also takes the corner rounding back to zero in the node. On screen the mask
    // layer is squared just for a photo without a device.
    node.cornerRadiusRatio = 0;
    if (!node.device()) imageMaskView->layer()->setCornerRadius(0);
    setupContainerBackground();
    callEditBlock();
}

void EditViewController::canvasAction() {
    initBottomViewWithHeight(200);
    auto body = bottomPanel.bodyView;
    auto weak = weakSelf<EditViewController>();
    // The button outlives the panel, so its tap handler is registered once. Its position and
    // parent are set on each opening further down, because they depend on the current panel.
    if (!colorMoreButton) {
        colorMoreButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
        colorMoreButton->setImage(pictureNamed("add"));
        colorMoreButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
            auto self = weak.lock();
            if (!self) return;
            // Disabled while the popup is up, so a second tap cannot open another one. The popup's
            // answer enables it again before the checks, so even an empty choice leaves the button
            // usable.
            sender.setEnabled(false);
            auto button = self->colorMoreButton;
            AddColorPopupView::showInVC(self, [weak, button](std::vector<gfx::Color> colors) {
                if (button) button->setEnabled(true);
                auto s = weak.lock();
                if (!s || colors.empty()) return;
                // The popup can return one colour or several. The type control, the direction
                // control and the palette are brought into line with that before the colours go
                // into the node.
                const bool gradient = colors.size() > 1;
                if (s->canvasTypeControl) s->canvasTypeControl->setSelectedSegmentIndex(gradient ? 1 : 0);
                if (s->canvasDirectionControl) s->canvasDirectionControl->setHidden(!gradient);
                if (s->canvasColorView) {
                    s->canvasColorView->setShowGradient(gradient);
                    s->canvasColorView->insertColors(colors);
                }
                s->canvasColorsChosen(colors);
            });
        }, ui::ControlEvents::TouchUpInside);
    }
    colorMoreButton->setCenter({frame::x(bottomPanel.closeButton) - 25, 25});
    bottomPanel.headerView->addSubview(colorMoreButton);

    canvasTypeControl = CustomSegmentedControl::initWithItems({pictureNamed("singlecolor"), pictureNamed("multicolor")});
    canvasTypeControl->setBounds({0, 0, 90, 35});
    canvasTypeControl->setCenter({20 + 45, 25});
    canvasTypeControl->setSelectedSegmentIndex(0);
    body->addSubview(canvasTypeControl);
    canvasDirectionControl = CustomSegmentedControl::initWithItems(
        {pictureNamed("gradient-horizon"), pictureNamed("gradient-vertical"), pictureNamed("gradient-diagonal")});
    canvasDirectionControl->setBounds({0, 0, 135, 35});
    // The type control spans 20 to 110, so after a gap of 15 and half its own width of 135 this
    // one is centred at 192.5 and spans 125 to 260.
    canvasDirectionControl->setCenter({frame::maxX(canvasTypeControl) + 15 + 67.5, 25});
    canvasDirectionControl->setSelectedSegmentIndex(imageNode->bgDirection);
    canvasDirectionControl->setHidden(true);
    body->addSubview(canvasDirectionControl);
    canvasColorView = ui::make<ColorSettingView>();
    canvasColorView->setFrame({0, 50, frame::width(body), 150});
    canvasColorView->setAllowClearColor(true);
    canvasColorView->setupWithSelectedColors(imageNode->bgColorArray);
    body->addSubview(canvasColorView);
    // Switching between plain and gradient changes what the palette offers. The node keeps its
    // colours until some are picked.
    canvasTypeControl->valueChangedBlock = [weak](std::int64_t index) {
        auto self = weak.lock();
        if (!self || !self->canvasColorView) return;
        self->canvasColorView->setShowGradient(index != 0);
        self->canvasDirectionControl->setHidden(index == 0);
    };
    canvasDirectionControl->valueChangedBlock = [weak](std::int64_t index) {
        auto self = weak.lock();
        if (!self || index < 0) return;
        self->imageNode->bgDirection = index;
        self->setupContainerBackground();
    };
    canvasColorView->selectedBlock = [weak](const ColorValue& colors, long) {
        if (auto self = weak.lock()) self->canvasColorsChosen(colors);
    };
}

// --- Device ------------------------------------------------------------------------------------------------

void EditViewController::devicePicked(const std::shared_ptr<DeviceModel>& model) {
    ImageNode& node = *imageNode;
    // The picker allows deselecting, so a null model can arrive here and takes the frame away.
    node.setDevice(model ? model->copiedModel() : nullptr);
    if (const auto& device = node.device()) {
        // A device frame and a mask shape exclude each other, so taking a device drops the mask
        // image and its index.
        node.maskImage = nullptr;
        node.maskIndex = 0;
        const auto color = device->colorModel();
        if (color && color->fileName.find("X-") != std::string::npos) {
            // The frame sits on the cell's bottom edge.
            const gfx::Size cell = containerView->bounds().size;
            // The centre is placed half the content's height above the bottom. In a cell 400 high
            // with content 300 high, 1 - 300 / 800 = 0.625, so the centre lies at 250 and the
            // lower edge at exactly 400. A cell without height falls back to the middle.
            const double h = node.contentBoundsWithSize(cell).height();
            node.contentCenter = {0.5, cell.height > 0 ? 1 - h / (2 * cell.height) : 0.5};
        } else {
            node.contentCenter = {0.5, 0.5};
        }
        if (deviceOrientationControl) {
            deviceOrientationControl->setHidden(!device->allowOrientation());
            deviceOrientationControl->setSelectedSegmentIndex(device->landscape ? 1 : 0);
        }
    } else {
        node.contentCenter = {0.5, 0.5};
        if (deviceOrientationControl) deviceOrientationControl->setHidden(true);
    }
    // The order matters: the content is laid out first, because placeDeviceHandles reads the body
    // view's new centre. The menu is rebuilt in between, since Corner comes or goes with the
    // device.
    setupContentView();
    setupTabView();
    placeDeviceHandles();
    callEditBlock();
}

void EditViewController::phoneAction() {
    // With the photo deaf to touches, gestures in the cell act on the frame and not on the
    // picture. bottomDoneAction restores this, along with the pinch and the border set below.
    srcImageView->setUserInteractionEnabled(false);
    contentPinchGesture->setEnabled(true);
    editingDevice = true;
    contentView->layer()->setBorderWidth(2);
    initBottomViewWithHeight(200);
    auto body = bottomPanel.bodyView;
    const double pw = frame::width(bottomPanel.containerView);
    auto weak = weakSelf<EditViewController>();
    const auto& device = imageNode->device();

    deviceOrientationControl = CustomSegmentedControl::initWithItems({pictureNamed("device-portrait"), pictureNamed("device-landscape")});
    deviceOrientationControl->setBounds({0, 0, 80, 30});
    deviceOrientationControl->setCenter({pw - 15 - 40, 25});
    deviceOrientationControl->setSelectedSegmentIndex(device && device->landscape ? 1 : 0);
    deviceOrientationControl->setHidden(!device || !device->allowOrientation());
    body->addSubview(deviceOrientationControl);
    deviceOrientationControl->valueChangedBlock = [weak](std::int64_t index) {
        auto self = weak.lock();
        if (!self || !self->imageNode->device() || index < 0) return;
        // The node's device is changed in place, then laid out anew. The handles follow the layout
        // because they sit around the body view's new position.
        self->imageNode->device()->landscape = index != 0;
        self->setupContentView();
        self->placeDeviceHandles();
        self->callEditBlock();
    };

    deviceTypeControl = CustomSegmentedControl::initWithItems(
        {std::string("iPhone"), std::string("iPad"), std::string("Mac"), std::string("Watch")});
    deviceTypeControl->setBounds({0, 0, 240, 30});
    deviceTypeControl->setCenter({15 + 120, 25});
    deviceTypeControl->setItemFont(gfx::Font::systemFont(14, gfx::Font::Weight::Medium));
    deviceTypeControl->allowDeselect = true;
    // The device type serves directly as the segment index, here and in setShowType, so the order
    // of the four titles above must match the numbering of deviceType. Without a device the first
    // kind is shown.
    deviceTypeControl->setSelectedSegmentIndex(device ? device->deviceType() : 0);
    body->addSubview(deviceTypeControl);

    devicePickerView = ui::make<DevicePickerView>(gfx::Rect{0, 50, frame::width(body), 150}, DevicePickerView::Source::All);
    devicePickerView->setAllowDeselect(true);
    devicePickerView->setShowType(device ? device->deviceType() : 0);
    if (device) devicePickerView->setupWithSelectedMid(device->mId, device->colorSelectedIndex);
    body->addSubview(devicePickerView);
    // Changing the kind just changes which frames are listed. The node is untouched until a frame
    // is picked and devicePicked runs.
    deviceTypeControl->valueChangedBlock = [weak](std::int64_t index) {
        auto self = weak.lock();
        if (self && self->devicePickerView) self->devicePickerView->setShowType(index);
    };
    devicePickerView->setSelectedBlock([weak](DeviceModelPtr model) {
        if (auto self = weak.lock()) self->devicePicked(model);
    });
    // Has to come last: frameHandleBox returns a box just when the pinch is enabled and
    // devicePickerView exists, and both are set up above.
    placeDeviceHandles();
}

// --- Filter ------------------------------------------------------------------------------------------------

void EditViewController::filterPicked(std::int64_t type) {
    // Type 1 needs the poster view. Any other type hides its gradient layer if one was made, so it
    // does not stay over the next filter.
    if (type == 1)
        initPosterView();
    else if (posterGradientLayer)
        posterGradientLayer->setHidden(true);
    if (type == 15) {
        // Picking this filter starts from a radius of 30, even when the node held another value.
        // Reopening the tool in filterAction keeps the stored radius instead.
        imageNode->blurRadius = 30;
        // The panel grows from 90 to 150 to make room: the filter strip takes the top 60 points
        // and the slider runs from 90 to 125.
        initBottomViewWithHeight(150);
        auto body = bottomPanel.bodyView;
        if (!mSlider) {
            mSlider = ui::make<CustomSliderView>(gfx::Rect{20, 90, frame::width(body) - 40, 35});
            mSlider->setMinimumValue(5);
            mSlider->setMaximumValue(100);
            mSlider->setNumberType(0);
            auto weak = weakSelf<EditViewController>();
            mSlider->valueEndBlock = [weak](double value) {
                if (auto self = weak.lock()) self->blurRadiusChosen(value);
            };
        }
        mSlider->setValue(double(imageNode->blurRadius));
        body->addSubview(mSlider);
    } else if (mSlider) {
        // The slider is detached but stays set until the panel closes, so picking type 15 again
        // reuses it. It also means that later picks of other types pass through here again and ask
        // for the same height of 90.
        mSlider->removeFromSuperview();
        initBottomViewWithHeight(90);
    }
    imageNode->filterType = type;
    loadImage();
    callEditBlock();
}

void EditViewController::blurRadiusChosen(double radius) {
    // The node holds whole radii, so the slider's value is rounded to the nearest one, halves
    // upwards: 30.5 becomes 31. The slider's range keeps it between 5 and 100.
    imageNode->blurRadius = std::int64_t(std::lround(radius));
    loadImage();
    // The cells and the export blur with the node's radius, so they follow at once.
    callEditBlock();
}

void EditViewController::filterAction() {
    initBottomViewWithHeight(90);
    auto body = bottomPanel.bodyView;
    // Kept from an earlier opening if there is one, since bottomDoneAction detaches the strip
    // without dropping it. Its selection block is therefore set once.
    if (!photoFilterView) {
        photoFilterView = ui::make<PhotoFilterView>(gfx::Rect{0, 0, frame::width(body), 60}, FilterType(imageNode->filterType));
        auto weak = weakSelf<EditViewController>();
        photoFilterView->setFilterSelectBlock([weak](FilterType type) {
            if (auto self = weak.lock()) self->filterPicked(std::int64_t(type));
        });
        // The previews are made from the node's own photo, so an empty node gets none.
        if (!imageNode->emptyNode()) photoFilterView->setupWithOriginalImageNode(*imageNode);
    }
    body->addSubview(photoFilterView);
    if (imageNode->filterType == 15) {
        // Reopened on the Gaussian filter: the radius slider shows again.
        initBottomViewWithHeight(150);
        if (!mSlider) {
            mSlider = ui::make<CustomSliderView>(gfx::Rect{20, 90, frame::width(body) - 40, 35});
            mSlider->setMinimumValue(5);
            mSlider->setMaximumValue(100);
            mSlider->setNumberType(0);
            auto weak = weakSelf<EditViewController>();
            mSlider->valueEndBlock = [weak](double value) {
                if (auto self = weak.lock()) self->blurRadiusChosen(value);
            };
        }
        // Shows the radius stored in the node, so reopening the tool does not alter the picture.
        mSlider->setValue(double(imageNode->blurRadius));
        body->addSubview(mSlider);
    }
}

// --- Corner ------------------------------------------------------------------------------------------------

void EditViewController::cornerChanged(double value) {
    const double width = frame::width(imageMaskView);
    // The radius is stored as a share of the mask's width, so a mask without width has nothing to
    // divide by and the change is dropped.
    if (!(width > 0)) return;
    // A radius of 30 on a mask 300 wide is kept as 0.1. cornerAction multiplies it back, so the
    // same node on a mask 250 wide opens the slider at 25.
    imageNode->cornerRadiusRatio = value / width;
    // Rounding replaces a mask shape. The shape is cleared first and the radius set afterwards, so
    // the radius is what remains on the layer.
    setupMaskWithImage(nullptr, 0);
    imageMaskView->layer()->setCornerRadius(value);
    if (bottomPanel.titleLabel)
        bottomPanel.titleLabel->setText(base::text::format("%s: %ld", base::localized("Corner").c_str(), long(value)));
    callEditBlock();
}

void EditViewController::cornerAction() {
    initBottomViewWithHeight(80);
    const double pw = frame::width(bottomPanel.containerView);
    const double width = frame::width(imageMaskView);
    cornerSlider = ui::make<CustomSliderView>(gfx::Rect{20, 15, pw - 40, 35});
    cornerSlider->setMinimumValue(0);
    // The top of the range is the mask's width, which keeps the stored ratio between 0 and 1.
    cornerSlider->setMaximumValue(width);
    cornerSlider->setValue(imageNode->cornerRadiusRatio * width);
    auto weak = weakSelf<EditViewController>();
    cornerSlider->valueChangedBlock = [weak](double value) {
        if (auto self = weak.lock()) self->cornerChanged(value);
    };
    bottomPanel.bodyView->addSubview(cornerSlider);
}

// --- Watermark ---------------------------------------------------------------------------------------------

void EditViewController::watermarkAction() {
    initBottomViewWithHeight(330);
    auto body = bottomPanel.bodyView;
    auto weak = weakSelf<EditViewController>();
    markMoreButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
    markMoreButton->setImage(ImageCategory::changedWithTintColor(pictureNamed("add"), kMarkTint));
    markMoreButton->setCenter({frame::x(bottomPanel.closeButton) - 10 - 25, 25});
    markMoreButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
        if (auto self = weak.lock()) self->markMoreAction(&sender);
    }, ui::ControlEvents::TouchUpInside);
    bottomPanel.headerView->addSubview(markMoreButton);
    // Made before the editor is looked up, because the editor is bound to this very object at the
    // end. Opening the tool is thus enough to give the node a watermark.
    if (!imageNode->watermark) imageNode->watermark = WatermarkNode::make();

    const LabWatermarkEditorMaker& maker = labWatermarkEditorMaker();
    // Without a registered editor the panel still opens, with its header button, and the reason
    // goes to the log. No save block is set in that case, so closing has nothing to store.
    if (!maker) {
        base::log::warning("Single-photo editor: no watermark editor is registered");
        return;
    }
    LabWatermarkChanges changes;
    changes.allowFull = true;
    // The editor reports two kinds of change. This one redraws the watermark's image, while the
    // next goes to reloadWatermarkView, the call applyOwnWatermarkImage also makes after setting a
    // new image.
    changes.render = [weak] {
        if (auto self = weak.lock()) self->setupWatermarkImage();
    };
    changes.place = [weak] {
        if (auto self = weak.lock()) self->reloadWatermarkView();
    };
    LabWatermarkEditor editor = maker({0, 0, frame::width(body), 330}, std::move(changes));
    if (!editor.view) return;
    watermarkSettingView = editor.view;
    // Kept so that bottomDoneAction can store the settings when the panel closes.
    watermarkSaveBlock = editor.save;
    body->addSubview(watermarkSettingView);
    // Binding comes last, when the view is in the panel and the save block is in place. The editor
    // is handed the node's own watermark, the one the callbacks above draw from.
    if (editor.bind) editor.bind(imageNode->watermark);
}

void EditViewController::markMoreAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    // Raised before the picker opens, as isSticker is in openStickerPicker, so that the choice can
    // be told apart from a new photo.
    isMark = true;
    pickPhotoAction();
    if (sender) sender->setEnabled(true);
}

void EditViewController::applyOwnWatermarkImage(const gfx::ImagePtr& image) {
    // A picture may arrive when the node has no watermark yet, so one is made first. Type and
    // image are set before the reload and the report, which therefore see the finished mark.
    if (!imageNode->watermark) imageNode->watermark = WatermarkNode::make();
    const auto& mark = imageNode->watermark;
    mark->type = 13;
    mark->image = image;
    watermarkLayer->setContents(image);
    reloadWatermarkView();
    callEditBlock();
}

// --- Keyboard ----------------------------------------------------------------------------------------------

void EditViewController::keyboardWillChangeFrame(const base::Notification& n) {
    double height = 0;
    if (auto f = ui::Keyboard::frameFromUserInfo(n.userInfo, ui::kKeyboardFrameEndUserInfoKey)) height = f->height();
    // Notifications that repeat the known height are ignored, so the panel's animation is not
    // started again. A notification without a frame counts as height 0.
    if (height == keyboardHeight) return;
    keyboardHeight = height;
    updateBottomViewPosition();
}

void EditViewController::keyboardWillHide(const base::Notification&) {
    if (textDoneButton) textDoneButton->setHidden(true);
    if (editingText) {
        // With the height at zero, updateBottomViewPosition takes its resting branch and lowers
        // the text panel again.
        keyboardHeight = 0;
        updateBottomViewPosition();
        return;
    }
    // The watermark panel is put back here directly, because updateBottomViewPosition has no
    // resting position for it: with no keyboard it would return without moving the panel.
    if (!watermarkPanelOpen() || !bottomPanel.isOpen()) return;
    auto container = bottomPanel.containerView;
    const gfx::Point rest = bottomPanel.geometry.restCenter;
    ui::animate(0.3, 0, ui::AnimationOptions::CurveLinear, [container, rest] { container->setCenter(rest); });
}

void EditViewController::updateBottomViewPosition() {
    if (!bottomPanel.isOpen()) return;
    const double H = frame::height(view()), W = frame::width(view());
    const double ph = bottomPanel.geometry.panelHeight;
    double centerY = 0;
    if (editingText) {
        // Leaves the panel's top 50 points showing above the keyboard. With H 800, a keyboard of
        // 300 and a panel 260 high, the centre is 580 and the top 450, while the keyboard starts
        // at 500. A height of 1 or less counts as no keyboard.
        centerY = keyboardHeight > 1 ? H - keyboardHeight - 50 + ph / 2 : bottomPanel.geometry.restCenter.y;
    } else if (watermarkPanelOpen() && 50 + 54 + keyboardHeight > ph) {
        // Here 104 points stay above the keyboard, and the panel moves just when that takes more
        // than its own height. With H 800, a panel of 384 and a keyboard of 300, 404 exceeds 384,
        // so the centre becomes 588 and the top 396. A keyboard of 200 needs 304 and leaves the
        // panel alone.
        centerY = H - keyboardHeight - 50 - 54 + ph / 2;
    } else {
        return;
    }
    auto container = bottomPanel.containerView;
    ui::animate(0.3, 0, ui::AnimationOptions::CurveLinear, [container, W, centerY] { container->setCenter({W / 2, centerY}); });
}

}  // namespace vl
