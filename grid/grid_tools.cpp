// The Grid editor's tool menu, its bottom panel, and the whole-canvas tools Layout, Ratio, Space,
// Padding and Canvas. Every tool writes the editor's fields and lays the canvas out again.
#include <algorithm>
#include <cmath>

#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "controls/custom_segmented_control.h"
#include "controls/custom_slider_view.h"
#include "controls/ratio_setting_view.h"
#include "grid/grid_type_view.h"
#include "grid/main_view_controller.h"
#include "panels/add_color_popup_view.h"
#include "toolkit/device_manager.h"
#include "toolkit/device_picker.h"
#include "panels/color_setting_view.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/base/text.h"
#include "platform/gfx/font.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/pinch.h"
#include "platform/ui/view_animation.h"

namespace vl {

// Can be called again after the first build: the menu items are made once and kept, so a picture
// changed later on layoutItem survives, while the strip and menu view are made on the first call
// and only refilled and placed again afterwards. paddingAction's sliders and devicePicked call it
// after laying out the canvas.
void MainViewController::setupTabView() {
    if (!layoutItem) {
        layoutItem = MenuItem::itemWithImage(gridTypeImage(), base::localized("Layout"), MenuItemType::GridLayout);
        ratioItem = MenuItem::itemWithImage(pictureNamed("ratio"), base::localized("Ratio"), MenuItemType::Ratio);
        textItem = MenuItem::itemWithImage(pictureNamed("text"), base::localized("Text"), MenuItemType::Text);
        stickerItem = MenuItem::itemWithImage(pictureNamed("sticker"), base::localized("Sticker"), MenuItemType::Sticker);
        paddingItem = MenuItem::itemWithImage(pictureNamed("padding"), base::localized("Padding"), MenuItemType::Padding);
        spacingItem = MenuItem::itemWithImage(pictureNamed("space-3"), base::localized("Space"), MenuItemType::Space);
        // Canvas gets no picture here; updateCanvasSwatch makes the menu show the canvas colours
        // instead.
        canvasItem = MenuItem::itemWithImage(nullptr, base::localized("Canvas"), MenuItemType::Canvas);
        watermarkItem = MenuItem::itemWithImage(pictureNamed("watermark"), base::localized("Watermark"), MenuItemType::Watermark);
        phoneItem = MenuItem::itemWithImage(pictureNamed("phone"), base::localized("Device"), MenuItemType::Device);
    }
    menuArray = {layoutItem, ratioItem, textItem, stickerItem, paddingItem, spacingItem, canvasItem, watermarkItem, phoneItem};
    const double W = frame::width(view());
    if (!tabView) {
        // The frame stays empty for now because the strip's size follows from the menu's size,
        // which hostMenuView gives at the end.
        tabView = ui::make<ui::View>(gfx::Rect{});
        tabView->setClipsToBounds(true);
        tabView->layer()->setCornerRadius(10);
        view()->addSubview(tabView);
        menuView = MainMenuView::initWithFrame(gfx::Rect{0, 0, W, hostedMenuHeight()}, menuArray);
        menuView->delegate = weakSelf<MainViewController>();
        tabView->addSubview(menuView);
        // ratioPicked stores whatever index it is handed, so the index is clamped before it is
        // used: -1 would show the first label.
        const long index = std::clamp<long>(ratioIndex, 0, long(ratioArray.size()) - 1);
        menuView->setRatioString(ratioArray[size_t(index)]);
        updateCanvasSwatch();
    } else {
        menuView->setMenuArray(menuArray);
    }
    const gfx::Size size = hostMenuView(*menuView, W);
    menuView->setFrame({0, 0, size.width, size.height});
    const double bottom = safeBottom();
    // The strip is centred and reaches down through the safe area, while the menu keeps to its top
    // part. A 60 high menu with a bottom inset of 34 gives a strip 94 high that ends at the view's
    // lower edge.
    tabView->setFrame({(W - size.width) / 2, frame::height(view()) - (size.height + bottom), size.width, size.height + bottom});
}

// Two or more colours show as a gradient along canvasDirection, one as a plain colour, none as
// clear. Without a menu view the call does nothing, which loses no state, because setupTabView
// calls it again once the menu exists.
void MainViewController::updateCanvasSwatch() {
    if (!menuView) return;
    if (canvasColorArray.size() > 1)
        menuView->showGradientColor(canvasColorArray, canvasDirection);
    else
        menuView->setCanvasColor(canvasColorArray.empty() ? gfx::Color::clear() : canvasColorArray.front());
}

void MainViewController::mainMenuView(MainMenuView&, const MenuItemPtr& item) {
    if (!item) return;
    const std::int64_t type = item->itemType;
    // The sticker tool leaves before endEditingSticker, so choosing it does not end a sticker edit
    // from here. Each other item ends that edit first.
    if (type == MenuItemType::Sticker) {
        startStickerTool();
        return;
    }
    endEditingSticker();
    bool opened = true;
    switch (type) {
        case MenuItemType::Text:
            // The flag goes up before the tool starts, since initBottomViewWithHeight reads it at
            // once to decide whether the canvas moves clear of the panel.
            updateCtn = true;
            textAction();
            break;
        case MenuItemType::Canvas: canvasAction(); break;
        case MenuItemType::Ratio: ratioAction(); break;
        case MenuItemType::Space: spacingAction(); break;
        case MenuItemType::Padding: paddingAction(); break;
        case MenuItemType::Watermark:
            updateCtn = true;
            watermarkAction();
            break;
        case MenuItemType::Device: phoneAction(); break;
        case MenuItemType::GridLayout: gridAction(); break;
        default: opened = false; break;
    }
    if (resolutionButton && resolutionButton->isSelected()) dismissResolutionPopup();
    // Comes after the switch because the actions set up the panel that carries this title. An
    // unknown type clears `opened` and leaves the title as it was.
    if (opened && bottomPanel.titleLabel) bottomPanel.titleLabel->setText(item->title);
}

// Sets up the shared bottom panel and slides it in. The tool actions below call it first and then
// put their controls into bottomPanel.bodyView. With updateCtn set it also moves the canvas and
// fades out the navigation view, both of which bottomDoneAction undoes on closing.
void MainViewController::initBottomViewWithHeight(double height) {
    auto weak = weakSelf<MainViewController>();
    // The Done callback holds the controller weakly, so the panel, which the controller owns, does
    // not keep it alive in turn. A minWidth of 0 means the full view width.
    bottomPanel.setup(*view(), minWidth > 0 ? minWidth : frame::width(view()), iPad, safeBottom(), height, [weak] {
        if (auto self = weak.lock()) self->bottomDoneAction();
    });
    view()->bringSubviewToFront(bottomPanel.containerView);
    const GridPanelGeometry g = bottomPanel.geometry;
    const double W = frame::width(view()), H = frame::height(view());
    if (updateCtn && containerView) {
        ui::animate(0.3, 0, ui::AnimationOptions::CurveLinear, [this, g, W, H] {
            const double ch = frame::height(containerView);
            // Centres the canvas in the space above the panel but keeps its top at 0 or lower.
            // With H 800 and a panel of 200, a canvas 400 high gets its top at 100 and its centre
            // at 300; one 700 high would start at -50, so it is held at 0 with its centre at 350
            // and its last 100 behind the panel.
            containerView->setCenter({W / 2, std::max(0.0, (H - g.panelHeight) / 2 - ch / 2) + ch / 2});
            navigationView->setAlpha(0);
        });
    }
    auto container = bottomPanel.containerView;
    ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions::None, [container, g] { container->setCenter(g.restCenter); },
                [weak](bool) {
                    auto self = weak.lock();
                    if (!self) return;
                    // forbidReload goes up before setupCollectionView here, as it does on closing,
                    // whereas the slider end blocks lower it before their own layout. Keep the two
                    // calls in this order.
                    self->forbidReload = true;
                    if (self->updateCtn) self->setupCollectionView();
                    // The Text tool's panel is in: text editing starts.
                    if (self->textSettingView) {
                        self->editingText = true;
                        self->textToolDidOpen();
                    }
                    // Records the top edge of the panel once the slide has ended. bottomDoneAction
                    // sets bottomY back to the view's height, which stands for no panel in the
                    // way.
                    if (self->bottomPanel.containerView) self->bottomY = frame::y(self->bottomPanel.containerView);
                });
}

// Closes whichever tool panel is open. Canvas scrolling and gestures are reset at once, but the
// tool's controls are released only when the slide has ended, so that they stay in the panel while
// it moves. A call without an open panel returns early.
void MainViewController::bottomDoneAction() {
    if (!bottomPanel.isOpen()) return;
    collectionView->setScrollEnabled(true);
    collectionView->setAllowSwipe(false);
    endEditingText();
    // The pinch belongs to the Device tool: phoneAction switches it on, and closing any panel
    // switches it off.
    if (containerPinchGesture) containerPinchGesture->setEnabled(false);
    auto container = bottomPanel.containerView;
    const double W = frame::width(view()), H = frame::height(view());
    const double ph = frame::height(container);
    auto weak = weakSelf<MainViewController>();
    // A centre at H + ph / 2 puts the panel's top edge on the view's lower edge: with H 800 and a
    // panel of 200 the centre is 900 and the panel spans 800 to 1000.
    ui::animate(0.3, [container, W, H, ph] { container->setCenter({W / 2, H + ph / 2}); }, [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        // The watermark panel stores its settings before it goes.
        if (self->watermarkSaveBlock) {
            // A failed save is only logged; the panel closes all the same.
            const base::Status saved = self->watermarkSaveBlock();
            if (!saved.ok()) base::log::warning("Grid editor: the watermark settings were not stored: " + saved.error());
        }
        // Cleared on each close, otherwise closing the next tool would run the watermark's save
        // again.
        self->watermarkSaveBlock = nullptr;
        self->watermarkBindBlock = nullptr;
        self->watermarkSettingView.reset();
        self->markMoreButton.reset();
        // gridAction and ratioAction build and attach their view only when its pointer is null, so
        // these pointers must be dropped for the next opening to put a new view into the new panel
        // body.
        self->ratioSettingView.reset();
        self->spacingSlider.reset();
        self->padLeftSlider.reset();
        self->padRightSlider.reset();
        self->padTopSlider.reset();
        self->padBottomSlider.reset();
        self->paddingDecorations.clear();
        self->canvasTypeControl.reset();
        self->canvasDirectionControl.reset();
        self->canvasColorView.reset();
        self->colorMoreButton.reset();
        self->gridTypeView.reset();
        self->deviceTypeControl.reset();
        self->devicePickerView.reset();
        self->releaseTextPanel();
        self->bottomPanel.tearDown();
        self->bottomY = frame::height(self->view());
        // Only a tool that asked for the canvas to move needs it laid out again. The flag drops
        // before setupCollectionView, so this layout runs with it down, unlike the one made when
        // the panel opened.
        if (self->updateCtn) {
            self->forbidReload = true;
            self->updateCtn = false;
            self->navigationView->setAlpha(1);
            self->setupCollectionView();
        }
    });
}

void MainViewController::gridAction() {
    initBottomViewWithHeight(110);
    auto body = bottomPanel.bodyView;
    if (!gridTypeView) {
        gridTypeView = ui::make<GridTypeView>(gfx::Rect{0, 0, frame::width(body), 90});
        auto weak = weakSelf<MainViewController>();
        // The choice is handed on first and the menu picture fetched afterwards, so that the
        // picture is asked for once the new layout has been taken over. menuArray holds the same
        // layoutItem object, so changing its image and passing the array again is enough to
        // refresh the menu.
        gridTypeView->setGridTypeBlock([weak](GridType type) {
            auto self = weak.lock();
            if (!self) return;
            self->gridTypePicked(type);
            self->layoutItem->image = self->gridTypeImage();
            if (self->menuView) self->menuView->setMenuArray(self->menuArray);
        });
        body->addSubview(gridTypeView);
    }
    // Marks the editor's current layout as chosen. Setting it this way does not call the block
    // above, so opening the panel does not lay out the canvas.
    gridTypeView->setSelectedType(gridType);
}

// Takes over a ratio from the Ratio panel. A negative value is accepted in any case, any other
// value only with `fixed` set: (2, false, 1.5) is ignored, while (0, false, -1) and (2, true, 1.5)
// go through.
void MainViewController::ratioPicked(long index, bool fixed, double value) {
    if (!(value < 0) && !fixed) return;
    ratioIndex = index;
    itemRatio = value;
    // The photos get the new ratio before the canvas is laid out, so that the layout works with
    // the updated nodes.
    for (const ImageNodePtr& node : dataSource) node->reloadWithTargetRatio(value);
    // An index outside ratioArray is still stored, but the menu then keeps its old label.
    if (menuView && index >= 0 && size_t(index) < ratioArray.size()) menuView->setRatioString(ratioArray[size_t(index)]);
    setupCollectionView();
}

void MainViewController::ratioAction() {
    initBottomViewWithHeight(80);
    auto body = bottomPanel.bodyView;
    if (!ratioSettingView) {
        ratioSettingView = ui::make<RatioSettingView>(gfx::Rect{0, 15, frame::width(body), 35});
        body->addSubview(ratioSettingView);
        auto weak = weakSelf<MainViewController>();
        ratioSettingView->ratioBlock = [weak](std::int64_t index, bool fixed, double ratio) {
            if (auto self = weak.lock()) self->ratioPicked(long(index), fixed, ratio);
        };
    }
    // Runs on each call, also when the view already exists, so the marked entry follows
    // ratioIndex.
    ratioSettingView->setupRatioArray(ratioArray, ratioIndex, true);
}

namespace {

// The limits are set before the value, so that the value is applied against the final range and
// not against the slider's initial one.
std::shared_ptr<CustomSliderView> makeWholeSlider(const gfx::Rect& frame, double maximum, double value) {
    auto slider = ui::make<CustomSliderView>(frame);
    slider->setMinimumValue(0);
    slider->setMaximumValue(maximum);
    slider->setNumberType(0);
    slider->setValue(value);
    return slider;
}

// The cast cuts the fraction off instead of rounding: 12.7 is shown as 12, so the tip can read
// lower than the value that is stored.
std::string tipText(const char* key, double value) {
    return base::text::format("%s:%ld", base::localized(key).c_str(), long(value));
}

}  // namespace

// A drag writes itemSpacing and the tip at each change, but the canvas is laid out just once, on
// release. forbidReload is up during the drag and comes down before that layout.
void MainViewController::spacingAction() {
    initBottomViewWithHeight(80);
    auto body = bottomPanel.bodyView;
    const double bw = frame::width(body);
    // The slider is 40 narrower than the body, which leaves 20 on each side once it is centred.
    spacingSlider = makeWholeSlider({0, 0, bw - 40, 35}, itemMaxWidth, itemSpacing);
    spacingSlider->setCenter({bw / 2, 20});
    body->addSubview(spacingSlider);
    auto weak = weakSelf<MainViewController>();
    spacingSlider->valueChangedBlock = [weak](double value) {
        auto self = weak.lock();
        if (!self) return;
        self->forbidReload = true;
        self->itemSpacing = value;
        self->showTip(tipText("Spacing", value));
    };
    spacingSlider->valueEndBlock = [weak](double) {
        auto self = weak.lock();
        if (!self) return;
        self->forbidReload = false;
        self->setupCollectionView();
        self->hideTip();
    };
}

// Lays out four groups of icon, label and slider in two columns: Left and Right above, Top and
// Bottom below. Unlike the Space slider, these write their field only on release; until then a
// drag changes nothing but the tip.
void MainViewController::paddingAction() {
    initBottomViewWithHeight(190);
    auto body = bottomPanel.bodyView;
    const double panelWidth = frame::width(body);
    // The 55 is made up of 20 at each side and 15 between the columns. A panel 375 wide gives
    // sliders of 160, and 20 + 160 + 15 + 160 + 20 is 375 again.
    const double sw = (panelWidth - 55) / 2, sh = 35, icon = 20;
    // All four sliders share half the canvas width as their limit, Top and Bottom too, so left and
    // right together can at most equal the width measured on opening. Without a collection view
    // the limit is 0.
    const double maximum = collectionView ? frame::width(collectionView) / 2 : 0;
    struct Group {
        const char* picture;
        const char* label;
        const char* tip;
        double* field;
        std::shared_ptr<CustomSliderView>* slider;
    };
    // The table points straight at the editor's members and lives only as long as this call. The
    // slider blocks outlive it, so they capture the tip, a string literal, and the group's index,
    // never a Group or a field pointer.
    const Group groups[4] = {
        {"paddingleft", "Left", "Padding Left", &paddingLeft, &padLeftSlider},
        {"paddingright", "Right", "Padding Right", &paddingRight, &padRightSlider},
        {"paddingtop", "Top", "Padding Top", &paddingTop, &padTopSlider},
        {"paddingbottom", "Bottom", "Padding Bottom", &paddingBottom, &padBottomSlider},
    };
    paddingDecorations.clear();
    auto weak = weakSelf<MainViewController>();
    for (int i = 0; i < 4; ++i) {
        const Group& g = groups[i];
        const double x = 20 + (i % 2) * (sw + 15);
        // The Left icon's centre is 20 from the top; the second row starts 25 + 10 below the first slider.
        const double iconCenterY = i < 2 ? 20 : 20 + icon / 2 + 10 + sh + 25 + 10;
        auto iconView = ui::make<ui::ImageView>(gfx::Rect{x, iconCenterY - icon / 2, icon, icon});
        iconView->setImage(pictureNamed(g.picture));
        iconView->setContentMode(ui::ContentMode::ScaleAspectFill);
        body->addSubview(iconView);
        auto label = ui::make<ui::Label>(gfx::Rect{x + icon + 10, iconCenterY - icon / 2, sw, icon});
        label->setText(base::localized(g.label));
        label->setFont(gfx::Font::systemFont(14, gfx::Font::Weight::Medium));
        label->setTextColor(gfx::Color::displayP3(0.94118, 0.94118, 0.94118, 1));
        body->addSubview(label);
        // Icons and labels have no member of their own, so this list keeps them until
        // bottomDoneAction clears it.
        paddingDecorations.push_back(iconView);
        paddingDecorations.push_back(label);
        // For the first row the slider runs from 40 to 75. The second row's icon centre comes to
        // 20 + 10 + 10 + 35 + 25 + 10 = 110, so its slider runs from 130 to 165, inside the 190
        // asked for.
        auto slider = makeWholeSlider({x, iconCenterY + icon / 2 + 10, sw, sh}, maximum, *g.field);
        body->addSubview(slider);
        const char* tip = g.tip;
        const int which = i;
        slider->valueChangedBlock = [weak, tip](double value) {
            if (auto self = weak.lock()) self->showTip(tipText(tip, value));
        };
        slider->valueEndBlock = [weak, which](double value) {
            auto self = weak.lock();
            if (!self) return;
            self->forbidReload = false;
            // The order must match `groups` above, because `which` is the position there: 2 is Top
            // in both. The fields are looked up through the locked controller, so no pointer into
            // a destroyed one is used.
            double* fields[4] = {&self->paddingLeft, &self->paddingRight, &self->paddingTop, &self->paddingBottom};
            *fields[which] = value;
            self->setupCollectionView();
            self->setupTabView();
            self->hideTip();
        };
        *g.slider = slider;
    }
}

// Shared end of both ways to choose colours, the panel's colour view and the add-colour popup. It
// updates the menu swatch and the background but leaves the photos where they are, as colours do
// not affect the layout.
void MainViewController::canvasColorsChosen(const std::vector<gfx::Color>& colors) {
    canvasColorArray = colors;
    updateCanvasSwatch();
    setupContainerBackground();
}

// Puts the add button into the panel's header and the type, direction and colour controls into its
// body. The value blocks are attached last, so the initial selections made here cannot run them
// and change the canvas.
void MainViewController::canvasAction() {
    initBottomViewWithHeight(200);
    auto body = bottomPanel.bodyView;
    auto weak = weakSelf<MainViewController>();
    colorMoreButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
    colorMoreButton->setImage(pictureNamed("add"));
    // The button is 50 wide and centred 25 to the left of the close button's edge, so the two
    // touch without overlapping.
    colorMoreButton->setCenter({frame::x(bottomPanel.closeButton) - 25, 25});
    colorMoreButton->addTarget([weak](ui::Control& sender, const ui::Event*) {
        auto self = weak.lock();
        if (!self) return;
        // Disabled while the popup is up, so that a second tap cannot open another one.
        sender.setEnabled(false);
        auto button = self->colorMoreButton;
        // The callback holds the button itself and enables it before any early return, so it
        // becomes usable again even when no colour was chosen.
        AddColorPopupView::showInVC(self, [weak, button](std::vector<gfx::Color> colors) {
            if (button) button->setEnabled(true);
            auto s = weak.lock();
            if (!s || colors.empty()) return;
            const bool gradient = colors.size() >= 2;
            // The panel may have been closed while the popup was up, which resets these pointers,
            // hence the separate checks. The chosen colours reach the canvas either way.
            if (s->canvasTypeControl) s->canvasTypeControl->setSelectedSegmentIndex(gradient ? 1 : 0);
            if (s->canvasDirectionControl) s->canvasDirectionControl->setHidden(!gradient);
            if (s->canvasColorView) {
                s->canvasColorView->setShowGradient(gradient);
                s->canvasColorView->insertColors(colors);
            }
            s->canvasColorsChosen(colors);
        });
    }, ui::ControlEvents::TouchUpInside);
    bottomPanel.headerView->addSubview(colorMoreButton);

    canvasTypeControl = CustomSegmentedControl::initWithItems({pictureNamed("singlecolor"), pictureNamed("multicolor")});
    canvasTypeControl->setBounds({0, 0, 90, 30});
    canvasTypeControl->setCenter({20 + 45, 25});
    const bool gradient = canvasColorArray.size() > 1;
    canvasTypeControl->setSelectedSegmentIndex(gradient ? 1 : 0);
    body->addSubview(canvasTypeControl);
    canvasDirectionControl = CustomSegmentedControl::initWithItems(
        {pictureNamed("gradient-horizon"), pictureNamed("gradient-vertical"), pictureNamed("gradient-diagonal")});
    canvasDirectionControl->setBounds({0, 0, 135, 30});
    // The type control ends at 110, so after a gap of 15 this one, 135 wide, starts at 125 and has
    // its centre at 192.5.
    canvasDirectionControl->setCenter({frame::maxX(canvasTypeControl) + 15 + 67.5, 25});
    canvasDirectionControl->setSelectedSegmentIndex(canvasDirection);
    canvasDirectionControl->setHidden(true);
    body->addSubview(canvasDirectionControl);
    canvasColorView = ui::make<ColorSettingView>();
    canvasColorView->setFrame({0, 50, frame::width(body), 150});
    canvasColorView->setAllowClearColor(true);
    canvasColorView->setupWithSelectedColors(canvasColorArray);
    body->addSubview(canvasColorView);

    // Switching between single colour and gradient changes which controls are shown; this block
    // leaves canvasColorArray alone, and the canvas takes new colours through selectedBlock.
    canvasTypeControl->valueChangedBlock = [weak](std::int64_t index) {
        auto self = weak.lock();
        if (!self || !self->canvasColorView) return;
        self->canvasColorView->setShowGradient(index != 0);
        self->canvasDirectionControl->setHidden(index == 0);
    };
    canvasDirectionControl->valueChangedBlock = [weak](std::int64_t index) {
        auto self = weak.lock();
        if (!self || index < 0) return;
        self->canvasDirection = long(index);
        self->updateCanvasSwatch();
        self->setupContainerBackground();
    };
    canvasColorView->selectedBlock = [weak](const ColorValue& colors, long) {
        if (auto self = weak.lock()) self->canvasColorsChosen(colors);
    };
}

// Null takes the device frame off. The model is copied because `landscape` is written to it, and
// that must not alter the picker's own entry. Only layout 0 turns the device to landscape; 1 and
// the column layouts keep it upright.
void MainViewController::devicePicked(const std::shared_ptr<DeviceModel>& model) {
    device = model ? model->copiedModel() : nullptr;
    if (device) device->landscape = gridType == 0;
    setupCollectionView();
    setupTabView();
}

void MainViewController::phoneAction() {
    if (containerPinchGesture) containerPinchGesture->setEnabled(true);
    initBottomViewWithHeight(150);
    auto header = bottomPanel.headerView;
    auto body = bottomPanel.bodyView;
    auto weak = weakSelf<MainViewController>();
    // Segment positions double as device types: deviceType() selects the segment and the segment
    // index goes to setShowType, so the order of these two titles matters.
    deviceTypeControl = CustomSegmentedControl::initWithItems({std::string("iPhone"), std::string("iPad")});
    deviceTypeControl->setBounds({0, 0, 140, 30});
    deviceTypeControl->setCenter({frame::width(header) / 2, 25});
    deviceTypeControl->setItemFont(gfx::Font::systemFont(14, gfx::Font::Weight::Medium));
    deviceTypeControl->allowDeselect = true;
    if (device) deviceTypeControl->setSelectedSegmentIndex(device->deviceType());
    header->addSubview(deviceTypeControl);
    devicePickerView = ui::make<DevicePickerView>(gfx::Rect{0, 0, frame::width(body), 150}, DevicePickerView::Source::IPhoneiPad);
    devicePickerView->setAllowDeselect(true);
    if (device) {
        devicePickerView->setShowType(device->deviceType());
        devicePickerView->setupWithSelectedMid(device->mId, device->colorSelectedIndex);
    }
    body->addSubview(devicePickerView);
    deviceTypeControl->valueChangedBlock = [weak](std::int64_t index) {
        auto self = weak.lock();
        // The control allows deselecting, and a negative index is ignored, so the picker goes on
        // showing the last type.
        if (self && self->devicePickerView && index >= 0) self->devicePickerView->setShowType(index);
    };
    // Attached after the current device has been marked, so that marking it cannot come back
    // through devicePicked and lay the canvas out again.
    devicePickerView->setSelectedBlock([weak](DeviceModelPtr model) {
        if (auto self = weak.lock()) self->devicePicked(model);
    });
}

}  // namespace vl
