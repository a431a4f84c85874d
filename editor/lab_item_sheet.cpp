// The item sheet: header entries, panels, values, handlers, sizing and closing.
#include "editor/lab_item_sheet.h"

#include <algorithm>
#include <cmath>

#include "app/shell/picture_table.h"
#include "app/shell/sd_iphone_version.h"
#include "app/shell/view_frame.h"
#include "controls/custom_blur_button.h"
#include "controls/custom_segmented_control.h"
#include "controls/custom_slider_view.h"
#include "controls/p_icon_button.h"
#include "controls/ratio_setting_view.h"
#include "editor/lab_edit_view_controller.h"
#include "editor/laboratory_view_controller.h"
#include "panels/color_setting_view.h"
#include "picker/photo_picker_view.h"
#include "platform/base/localization.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image_tint.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tap.h"
#include "platform/ui/view_animation.h"
#include "toolkit/device_picker.h"

namespace vl {

namespace {

// Runs the sheet that slides up from the bottom of the editor to change one slot of the template.
// show() builds or refreshes it: it finds the slot being edited, lays out the header, makes the
// panels, loads the slot's values, binds the handlers and then sizes the sheet, and the later
// steps rely on the earlier ones. Handlers write into the slot's node, or into the template where
// a setup hook takes over, and then redraw. Several controls belong to the editor and are shared
// with other tools, so much of the code first checks which view holds them. dismiss() slides the
// sheet away and release() takes its views apart.
const gfx::Color kAccent = gfx::Color::p3(4, 178, 106);

// The asset wins when an item is one, then the image; anything else becomes an empty PhotoItem
// rather than an error.
PhotoItem photoOf(const MediaItem& item) {
    if (item.isAsset()) return item.asset;
    if (item.isImage()) return item.image;
    return std::monostate{};
}

// Looks the setup up afresh from the current labType. Callers test the pointer, and then the hook
// they want, before they use either.
LabSetupPtr setupOf(const LaboratoryViewController& e) { return LabSetupRegistry::shared().setupFor(e.labType); }

// Takes the pointer by reference so that the owner's own member becomes null. Code that later
// tests the member can then tell that the view is gone, and a second call does nothing.
template <class T>
void removeAndReset(std::shared_ptr<T>& view) {
    if (view) view->removeFromSuperview();
    view.reset();
}

// A shared control is the sheet's while it sits in the sheet (a bottom-panel tool may hold it).
bool inSheet(const LaboratoryViewController& e, const std::shared_ptr<ui::View>& view) {
    return view && e.sheetContainerView && view->superview() == e.sheetContainerView.get();
}

}  // namespace

// Returns a reference to the member itself, so it follows the member when release() nulls it. The
// last return only serves a value outside the listed entries.
const std::shared_ptr<PIconButton>& LabItemSheet::button(Entry entry) const {
    switch (entry) {
    case Entry::Photo: return albumButton_;
    case Entry::Ratio: return ratioButton_;
    case Entry::Device: return phoneButton_;
    case Entry::Border: return borderButton_;
    case Entry::Corner: return cornerButton_;
    case Entry::Scale: return scaleButton_;
    case Entry::Rotate: return rotateButton_;
    case Entry::Delete: return deleteButton_;
    case Entry::More: return moreButton_;
    }
    return albumButton_;
}

// The views that belong to an entry's panel, some of them owned by the editor and some by the
// sheet. Elements can be null, so callers must test each one. Delete and More have no panel and
// give an empty list, as does an editor that no longer exists.
std::vector<std::shared_ptr<ui::View>> LabItemSheet::panelViews(Entry entry) const {
    auto e = editor_.lock();
    if (!e) return {};
    switch (entry) {
    case Entry::Photo: return {e->photoPickerView};
    case Entry::Ratio: return {e->itemRatioView};
    case Entry::Device: return {e->deviceTypeControl, e->devicePickerView, e->deviceOrientationControl};
    case Entry::Border: return {e->mSlider, e->canvasColorView};
    case Entry::Corner: return {cornerSlider_, cornerControl_};
    case Entry::Scale: return {scaleSlider_};
    case Entry::Rotate: return {angleSlider_, angleControl_};
    default: return {};
    }
}

// Opens the sheet, or refreshes the open one for the slot now being edited. A sheet that is
// already closing is not reused: it is released at once and a new one takes its place, which also
// makes the old closing animation's completion step aside.
void LabItemSheet::show(LaboratoryViewController& e) {
    ++e.sheetRequests;
    bool created = false;
    if (!e.itemSheet || !e.sheetContainerView || e.itemSheet->closing_) {
        if (e.itemSheet) e.itemSheet->release(e);
        e.itemSheet.reset(new LabItemSheet(e.weakSelf<LaboratoryViewController>().lock()));
        // Must follow the reset above: create() calls weak_from_this(), which only gives a usable
        // pointer once a shared_ptr owns the sheet.
        e.itemSheet->create(e);
        created = true;
    }
    LabItemSheet& s = *e.itemSheet;
    // layoutHeader() falls back to the first title, so this list has to be filled before it runs
    // and must not be empty.
    s.ratioTitles_ = lab_panels::sheetRatioTitles();
    s.slot_.reset();
    long index = -1;
    if (auto lab = e.baseView()) {
        // The slot stays null when there is no template or the index lies outside nodeArray. The
        // steps below accept that: values come from a default node and the slot handlers write
        // nothing.
        index = lab->editingIndex();
        if (index >= 0 && std::size_t(index) < lab->nodeArray.size()) s.slot_ = lab->nodeArray[std::size_t(index)];
    }
    // Matches the stored index to this sheet's list of ratios. It is written back into the slot
    // because layoutHeader() and makePanels() both read it from there.
    if (s.slot_) s.slot_->ratioIndex = lab_panels::sheetRatioIndex(s.slot_->targetRatio, s.slot_->ratioIndex);
    s.entries_ = e.baseView() ? lab_panels::sheetEntries(e.labType, index, e.baseView()->settings())
                              : lab_panels::SheetEntries{};
    // A refresh whose slot does not offer the selected entry returns to the photo entry.
    if (!created && !s.entries_.shows(s.selected_)) s.selected_ = Entry::Photo;
    s.layoutHeader(e);
    s.makePanels(e);
    s.loadValues(e);
    s.bindHandlers(e);
    // Comes after makePanels(), which creates the views hidden; this call reveals the ones of the
    // selected entry.
    s.showPanel(e, s.selected_);
    e.forbidLayoutSubviews = true;
    const double W = frame::width(e.view()), H = frame::height(e.view());
    s.updateSheetView(e, lab_panels::sheetContentHeight(s.selected_, W, H, SDiPhoneVersion::iPad()), created);
}

// Builds the container and the header buttons, without the panels. The sizes given here are
// provisional, since layoutHeader() and updateSheetView() set the real frames. The container is
// stored in the editor, where inSheet() looks for it, and headerView_ must exist before
// makeEntry() because that adds each button to it.
void LabItemSheet::create(LaboratoryViewController& e) {
    auto sheet = ui::make<ui::View>(gfx::Rect{});
    sheet->setClipsToBounds(true);
    sheet->layer()->setCornerRadius(25);
    if (SDiPhoneVersion::iPad()) {
        sheet->setBackgroundColor(gfx::Color::p3(33, 37, 41));
        sheet->layer()->setBorderWidth(1);
        sheet->layer()->setBorderColor(gfx::Color::p3(61, 67, 75));
    } else {
        sheet->setBackgroundColor(gfx::Color::p3(26, 30, 42));
    }
    e.view()->addSubview(sheet);
    e.sheetContainerView = sheet;

    headerView_ = ui::make<ui::View>(gfx::Rect{0, 0, e.minWidth, 50});
    headerView_->setClipsToBounds(true);
    sheet->addSubview(headerView_);
    indicatorView_ = ui::make<ui::View>(gfx::Rect{0, 0, 40, 30});
    indicatorView_->layer()->setCornerRadius(6);
    indicatorView_->setBackgroundColor(gfx::Color::p3(235, 239, 242, 0.2));
    headerView_->addSubview(indicatorView_);

    // The sheet owns the button and the button owns this block, so a strong pointer here would
    // form a cycle and keep the sheet alive.
    auto weak = weak_from_this();
    closeButton_ = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 30, 30});
    closeButton_->setIcon(pictureNamed("close-2"));
    closeButton_->layer()->setCornerRadius(15);
    closeButton_->clickBlock = [weak](CustomBlurButton&) {
        if (auto self = weak.lock()) self->closeAction();
    };
    headerView_->addSubview(closeButton_);

    albumButton_ = makeEntry(e, Entry::Photo, "album", {52, 50});
    albumButton_->setIconSize({22, 20});
    // Only the height of 21 matters at this point. The width depends on the title and is worked
    // out in layoutHeader().
    ratioButton_ = makeEntry(e, Entry::Ratio, "", {0, 21});
    ratioButton_->titleLabel()->setFont(gfx::Font::systemFont(15));
    ratioButton_->setTitleColor(gfx::Color::whiteColor());
    ratioButton_->setTitleColor(kAccent, ui::ControlState::Selected);
    ratioButton_->layer()->setBorderWidth(1.5);
    ratioButton_->layer()->setBorderColor(gfx::Color::whiteColor());
    ratioButton_->layer()->setCornerRadius(5);
    phoneButton_ = makeEntry(e, Entry::Device, "phone", {50, 50});
    borderButton_ = makeEntry(e, Entry::Border, "border", {50, 50});
    cornerButton_ = makeEntry(e, Entry::Corner, "corner", {50, 50});
    scaleButton_ = makeEntry(e, Entry::Scale, "scale", {50, 50});
    rotateButton_ = makeEntry(e, Entry::Rotate, "rotate", {50, 50});
    if (auto icon = pictureNamed("rotate")) rotateButton_->setImage(gfx::imageWithTintColor(icon, gfx::Color::whiteColor()));
    deleteButton_ = makeEntry(e, Entry::Delete, "delete", {50, 50});
    moreButton_ = makeEntry(e, Entry::More, "more", {50, 50});
    moreButton_->setClipsToBounds(false);
    // Marks the photo entry by hand, because selectEntry() ignores a call for the entry that is
    // already selected.
    albumButton_->setSelected(true);
    selected_ = Entry::Photo;
}

// Makes one header button and adds it to headerView_. Without an icon name the picture and the
// rounded clipping are skipped, which leaves the styling to the caller.
std::shared_ptr<PIconButton> LabItemSheet::makeEntry(LaboratoryViewController&, Entry entry, const std::string& icon,
                                                     gfx::Size size) {
    auto b = ui::make<PIconButton>(gfx::Rect{0, 0, size.width, size.height});
    if (!icon.empty()) {
        if (auto picture = pictureNamed(icon)) {
            b->setImage(picture);
            b->setImage(gfx::imageWithTintColor(picture, kAccent), ui::ControlState::Selected);
        }
        b->layer()->setCornerRadius(6);
        b->setClipsToBounds(true);
    }
    auto weak = weak_from_this();
    // Delete and More act at once and never become the selected entry; the other entries switch
    // the panel.
    b->addTarget([weak, entry](ui::Control&, const ui::Event*) {
        auto self = weak.lock();
        if (!self) return;
        if (entry == Entry::Delete) self->deleteAction();
        else if (entry == Entry::More) self->moreAction();
        else self->selectEntry(entry);
    }, ui::ControlEvents::TouchUpInside);
    headerView_->addSubview(b);
    return b;
}

// Places the header buttons for the current slot and its ratio title. It also runs after a ratio
// pick, since a longer or shorter title changes the width of the ratio button and so the layout of
// the row.
void LabItemSheet::layoutHeader(LaboratoryViewController& e) {
    const std::string title =
        slot_ && slot_->ratioIndex >= 0 && std::size_t(slot_->ratioIndex) < ratioTitles_.size()
            ? ratioTitles_[std::size_t(slot_->ratioIndex)]
            : ratioTitles_.front();
    ratioButton_->setTitle(title);
    // Measures the title with a throwaway label. Its font must stay the same as the ratio
    // button's, 15 points, or the button would be laid out for the wrong text width.
    auto probe = ui::make<ui::Label>(gfx::Rect{0, 0, 999, 999});
    probe->setFont(gfx::Font::systemFont(15));
    probe->setText(title);
    const double titleWidth = probe->sizeThatFits({999, 999}).width;
    const lab_panels::SheetHeaderLayout l = lab_panels::sheetHeaderLayout(entries_, titleWidth, e.minWidth);
    headerView_->setFrame({0, 0, e.minWidth, 50});
    for (Entry entry : {Entry::Photo, Entry::Ratio, Entry::Device, Entry::Border, Entry::Corner, Entry::Scale,
                        Entry::Rotate, Entry::Delete, Entry::More}) {
        const auto& b = button(entry);
        b->setFrame(l.frameOf(entry));
        b->setHidden(!entries_.shows(entry));
    }
    closeButton_->setFrame(l.close);
    // Read only after the loop above has set the frames; before that the indicator would land on
    // the button's old place.
    indicatorView_->setCenter(button(selected_)->center());
}

// Creates the panel controls that do not exist yet and sets frames and ranges again on every show,
// because the width, the slot or another tool's use of a shared control may have changed. An
// editor control is set up mostly under the result of adopt(), so that a tool which holds it keeps
// its own settings.
void LabItemSheet::makePanels(LaboratoryViewController& e) {
    auto sheet = e.sheetContainerView;
    const double m = e.minWidth;
    const double W = frame::width(e.view()), H = frame::height(e.view());
    const bool pad = SDiPhoneVersion::iPad();
    if (!e.photoPickerView) {
        e.photoPickerView = ui::make<PhotoPickerView>(gfx::Rect{}, false, 0L);
        e.photoPickerView->setFromSheet(true);
        e.photoPickerView->setMaxCount(1);
    } else if (e.photoContainerView) {
        // The photo popup is open: its picker moves into the sheet and the popup goes.
        e.photoPickerView->removeFromSuperview();
        e.photoPickerView->setFromSheet(true);
        if (e.photoTapGesture) e.photoContainerView->removeGestureRecognizer(e.photoTapGesture.get());
        e.photoTapGesture.reset();
        removeAndReset(e.photoBodyView);
        removeAndReset(e.photoContainerView);
        e.isAdd = false;
    }
    // Shared controls that another tool's panel holds now stay there; new or orphaned ones join the sheet.
    auto adopt = [&sheet](const std::shared_ptr<ui::View>& v) {
        if (v && !v->superview()) sheet->addSubview(v);
        return v && v->superview() == sheet.get();
    };
    adopt(e.photoPickerView);
    // Starts right under the 50 point header. The height is the same content height that
    // updateSheetView() is given for the photo entry, so picker and sheet agree.
    e.photoPickerView->resetFrame({0, 50, m, lab_panels::sheetContentHeight(Entry::Photo, W, H, pad)});

    if (!e.itemRatioView) {
        e.itemRatioView = ui::make<RatioSettingView>(gfx::Rect{0, 60, m, 35});
        e.itemRatioView->setHidden(true);
    }
    if (adopt(e.itemRatioView)) {
        e.itemRatioView->setFrame({0, 60, m, 35});
        const std::int64_t ratioIndex = slot_ ? slot_->ratioIndex : 0;
        e.itemRatioView->setupRatioArray(ratioTitles_, ratioIndex, false);
        e.itemRatioView->setSelectedIndex(ratioIndex);
    }

    if (!e.deviceTypeControl) {
        e.deviceTypeControl = CustomSegmentedControl::initWithItems(
            {std::string("iPhone"), std::string("iPad"), std::string("Mac"), std::string("Watch")});
        // The first segment is just a start value; loadValues() replaces it with the type of the
        // slot's device when it has one.
        e.deviceTypeControl->setSelectedSegmentIndex(0);
        e.deviceTypeControl->setItemFont(gfx::Font::systemFont(14, gfx::Font::Weight::Medium));
        e.deviceTypeControl->allowDeselect = true;
        e.deviceTypeControl->setHidden(true);
    }
    if (!e.deviceOrientationControl) {
        e.deviceOrientationControl =
            CustomSegmentedControl::initWithItems({pictureNamed("device-portrait"), pictureNamed("device-landscape")});
        e.deviceOrientationControl->setSelectedSegmentIndex(0);
        e.deviceOrientationControl->setHidden(true);
    }
    if (!e.devicePickerView) {
        // The catalogue's iPhone models, as the sheet has always listed them: the other kinds list none.
        e.devicePickerView =
            ui::make<DevicePickerView>(gfx::Rect{0, 100, m, 150}, DevicePickerView::Source::IPhoneOnly);
        e.devicePickerView->setShowType(0);
        e.devicePickerView->setHidden(true);
    }
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>{e.deviceTypeControl, e.deviceOrientationControl,
                                                                e.devicePickerView})
        adopt(v);
    // With a width of 240 centred at 135 the type control spans x 15 to 255. The orientation
    // control, 80 wide and centred at m - 55, ends at m - 15, so both keep a margin of 15. Both
    // end at y 92.5, above the picker that starts at 100.
    e.deviceTypeControl->setBounds({0, 0, 240, 35});
    e.deviceTypeControl->setCenter({135, 75});
    e.deviceOrientationControl->setBounds({0, 0, 80, 35});
    e.deviceOrientationControl->setCenter({m - 55, 75});
    e.devicePickerView->setFrame({0, 100, m, 150});

    if (!e.mSlider) {
        e.mSlider = ui::make<CustomSliderView>(gfx::Rect{25, 50, m - 50, 35});
        e.mSlider->setHidden(true);
    }
    if (!e.canvasColorView) {
        e.canvasColorView = ui::make<ColorSettingView>(gfx::Rect{0, 100, m, 150});
        e.canvasColorView->setHidden(true);
    }
    if (adopt(e.mSlider)) {
        e.mSlider->setFrame({25, 50, m - 50, 35});
        // The range is set on each show, not just at creation, because this slider is also used by
        // other tools with ranges of their own. Here it is the border width, 0 to 60.
        e.mSlider->setMinimumValue(0);
        e.mSlider->setMaximumValue(60);
        e.mSlider->setNumberType(0);
    }
    if (adopt(e.canvasColorView)) e.canvasColorView->setFrame({0, 100, m, 150});

    // The angle, scale and corner controls belong to the sheet itself, so they are made once per
    // sheet and need no adopt(). Their frames are set outside the block so that a refresh follows
    // a new width.
    if (!angleSlider_) {
        angleSlider_ = ui::make<CustomSliderView>(gfx::Rect{25, 60, m - 50, 35});
        angleSlider_->setMaximumValue(360);
        angleSlider_->setHidden(true);
        std::vector<CustomSegmentedControl::Item> items;
        for (const auto& t : lab_panels::angleTitles()) items.emplace_back(t);
        angleControl_ = CustomSegmentedControl::initWithItems(items);
        // No preset is marked at first, since the slot's angle need not equal one of them.
        angleControl_->setSelectedSegmentIndex(-1);
        angleControl_->setHidden(true);
        sheet->addSubview(angleSlider_);
        sheet->addSubview(angleControl_);
    }
    angleSlider_->setFrame({25, 60, m - 50, 35});
    // Placed from the slider's lower edge, so the slider's frame has to be set first: 60 + 35 + 20
    // puts the presets at y 115.
    angleControl_->setFrame({25, frame::maxY(*angleSlider_) + 20, m - 50, 30});
    if (!scaleSlider_) {
        scaleSlider_ = ui::make<CustomSliderView>(gfx::Rect{25, 60, m - 50, 35});
        scaleSlider_->setMaximumValue(1);
        scaleSlider_->setNumberType(2);
        scaleSlider_->setHidden(true);
        sheet->addSubview(scaleSlider_);
    }
    scaleSlider_->setFrame({25, 60, m - 50, 35});
    if (!cornerSlider_) {
        cornerSlider_ = ui::make<CustomSliderView>(gfx::Rect{25, 80, m - 50, 35});
        cornerSlider_->setHidden(true);
        std::vector<CustomSegmentedControl::Item> items;
        for (const auto& t : lab_panels::cornerTitles()) items.emplace_back(t);
        cornerControl_ = CustomSegmentedControl::initWithItems(items);
        cornerControl_->setSelectedSegmentIndex(0);
        cornerControl_->setHidden(true);
        sheet->addSubview(cornerSlider_);
        sheet->addSubview(cornerControl_);
    }
    const double labWidth = e.baseView() ? frame::width(*e.baseView()) : m;
    // Half the template's width is the largest radius offered: a template 390 wide gives 195.
    // loadValues() replaces this limit for type 57, so it has to run after this.
    cornerSlider_->setMaximumValue(labWidth / 2);
    cornerSlider_->setFrame({25, 80, m - 50, 35});
    cornerControl_->setFrame({25, frame::maxY(*cornerSlider_) + 20, m - 50, 30});
}

// Shows the orientation control only while the device entry is selected, the template is not one
// of the four fixed types and the slot's device allows turning. It reads selected_, so that must
// be up to date before the call. The segment follows the device: 1 for landscape, 0 for portrait
// or no device.
void LabItemSheet::updateOrientationVisibility(LaboratoryViewController& e) {
    if (!e.deviceOrientationControl) return;
    const bool fixedTypes = e.labType == 20 || e.labType == 34 || e.labType == 74 || e.labType == 75;
    const bool allow = slot_ && slot_->device && slot_->device->allowOrientation();
    e.deviceOrientationControl->setHidden(selected_ != Entry::Device || fixedTypes || !allow);
    e.deviceOrientationControl->setSelectedSegmentIndex(slot_ && slot_->device && slot_->device->landscape ? 1 : 0);
}

// Copies the slot's state into the controls. It needs the views from makePanels(). Without a slot
// a default LabNode supplies the values, so the sheet's sliders do not keep those of the slot
// edited before.
void LabItemSheet::loadValues(LaboratoryViewController& e) {
    const LabNode empty;
    const LabNode& s = slot_ ? *slot_ : empty;
    if (s.device) {
        e.devicePickerView->setupWithSelectedMid(s.device->mId, s.device->colorSelectedIndex);
        e.deviceTypeControl->setSelectedSegmentIndex(s.device->deviceType());
        e.devicePickerView->setShowType(s.device->deviceType());
    }
    updateOrientationVisibility(e);
    if (slot_ && inSheet(e, e.canvasColorView)) e.canvasColorView->setupWithSelectedColors(ColorValue{s.imgBorderColor});
    // A template that keeps one border width for all its slots (38) shows that width.
    if (inSheet(e, e.mSlider)) {
        LabSetupPtr setup = setupOf(e);
        // The template's own width is used only when the hook exists and the type does not keep
        // its strokes on the slots. The border slider's handler makes the same choice with
        // setStrokeWidth, and the two must stay in step, or the slider would show one width and
        // change another.
        const bool own = e.baseView() && setup && setup->hooks.panel.strokeWidth && !lab_panels::strokeOnSlots(e.labType);
        e.mSlider->setValue(own ? setup->hooks.panel.strokeWidth(*e.baseView()) : double(s.imgBorderWidth));
    }
    // The slider runs up to 360, so a negative angle is shown as the matching positive one: -90
    // becomes 270. The node keeps its own value until the slider or a preset is used.
    angleSlider_->setValue(s.transformAngle < 0 ? s.transformAngle + 360 : s.transformAngle);
    LabSetupPtr setup = setupOf(e);
    if (e.baseView() && setup && setup->hooks.panel.sheetScale)
        scaleSlider_->setValue(setup->hooks.panel.sheetScale(*e.baseView()));
    else
        scaleSlider_->setValue(s.contentRatio);
    // In type 57 the limit comes from the slot's longer side instead of the template's width. It
    // is set before the value so that the value is read against the right range.
    if (e.labType == 57) cornerSlider_->setMaximumValue(std::max(s.bounds.width(), s.bounds.height()));
    cornerSlider_->setValue(double(s.imgCornerRadius));
}

// Redraws the edited slot after a change. A template's hook takes the place of the default reload;
// it gets slot_ as it is, which can be null.
void LabItemSheet::redrawSlot(LaboratoryViewController& e) {
    auto lab = e.baseView();
    if (!lab) return;
    LabSetupPtr setup = setupOf(e);
    if (setup && setup->hooks.panel.redrawSlot)
        setup->hooks.panel.redrawSlot(*lab, slot_);
    else
        lab->reloadDataAtIndex(lab->editingIndex());
}

// The counterpart of redrawSlot() for a new angle, with a hook of its own, so that a template can
// handle turning apart from other changes. Without the hook the slot is reloaded.
void LabItemSheet::turnSlot(LaboratoryViewController& e) {
    auto lab = e.baseView();
    if (!lab) return;
    LabSetupPtr setup = setupOf(e);
    if (setup && setup->hooks.panel.turnSlot)
        setup->hooks.panel.turnSlot(*lab, slot_);
    else
        lab->reloadDataAtIndex(lab->editingIndex());
}

// Connects the controls to the current slot. It has to run on every show: the blocks capture the
// node, so after a change of slot the old ones would go on writing to the previous one. The
// in-sheet checks leave the blocks of a control held by another tool untouched.
void LabItemSheet::bindHandlers(LaboratoryViewController& e) {
    // The controls own these blocks, and the editor or the sheet owns the controls, so both are
    // captured weakly to avoid a cycle.
    auto weakEditor = editor_;
    auto weak = weak_from_this();
    // Held strongly by the blocks, so the node stays valid for them even after it has left
    // nodeArray. The helper below returns editor and sheet together or neither, which is why
    // handlers test just the editor.
    const LabNodePtr node = slot_;
    // Every handler is bound to the slot read when the sheet opened; without one it writes nothing.
    auto ctx = [weakEditor, weak, node]() -> std::pair<std::shared_ptr<LaboratoryViewController>,
                                                       std::shared_ptr<LabItemSheet>> {
        auto e = weakEditor.lock();
        auto s = weak.lock();
        if (!e || !s || !node || !e->baseView()) return {nullptr, nullptr};
        return {e, s};
    };

    if (inSheet(e, e.photoPickerView)) e.photoPickerView->setSelectedBlock([ctx, node](const PickedMediaListPtr& selection) {
        auto [e, s] = ctx();
        if (!e || !selection || selection->count() == 0) return;
        // The slot keeps its shape: the new photo is set up with the ratio the node already has.
        node->setupWithPhoto(photoOf(selection->at(0)), node->targetRatio);
        LabBaseView& lab = *e->baseView();
        // Raised only for the redraw calls below and lowered again at the end, so a new step that
        // depends on it belongs between the two.
        lab.allowLoadImage = true;
        LabSetupPtr setup = setupOf(*e);
        // The free collage redraws its own slot view first; every template reloads the slot.
        if (e->labType == 57 && setup && setup->hooks.panel.redrawSlot) setup->hooks.panel.redrawSlot(lab, node);
        lab.reloadDataAtIndex(lab.editingIndex());
        if (lab_panels::sheetReloadsBlurBg(e->labType, lab.editingIndex())) lab.loadBlurBg();
        lab.allowLoadImage = false;
    });
    if (inSheet(e, e.photoPickerView)) e.photoPickerView->setCloseBlock([] {});

    if (inSheet(e, e.itemRatioView)) e.itemRatioView->ratioBlock = [ctx, node](std::int64_t index, bool, double ratio) {
        auto [e, s] = ctx();
        if (!e) return;
        // Both the index and the new ratio are stored before the template is rebuilt, so the
        // rebuild sees the new shape. Types 31, 32 and 22 go through the editor's setupLabView(),
        // the others just set up the views of the current template.
        node->ratioIndex = index;
        node->reloadWithTargetRatio(ratio);
        if (e->labType == 31 || e->labType == 32 || e->labType == 22)
            e->setupLabView();
        else
            e->baseView()->setupViews();
        // release() nulls the ratio button, so it is tested before the header is laid out again
        // for the new title.
        if (s->ratioButton_ && index >= 0 && std::size_t(index) < s->ratioTitles_.size()) {
            s->layoutHeader(*e);
        }
    };

    // Only changes which models the picker lists. The slot is not touched until a model is picked.
    e.deviceTypeControl->valueChangedBlock = [weakEditor](std::int64_t index) {
        if (auto e = weakEditor.lock(); e && e->devicePickerView) e->devicePickerView->setShowType(index);
    };
    e.devicePickerView->setSelectedBlock([ctx, node](DeviceModelPtr device) {
        auto [e, s] = ctx();
        if (!e || !device) return;
        // Has to be set first: the image and the content ratio are both taken from the device
        // below, after its orientation is known.
        device->landscape = e->deviceOrientationControl->selectedSegmentIndex() != 0;
        node->device = device;
        // A device frame uses borderType 1. The colour handler sets it to 0 and clears the device,
        // so a slot carries one or the other.
        node->borderType = 1;
        node->loadPhoneImage();
        node->reloadWithTargetRatio(device->contentRatio());
        // Needs the new device in the node already, since that decides whether turning is allowed.
        s->updateOrientationVisibility(*e);
        LabSetupPtr setup = setupOf(*e);
        LabBaseView& lab = *e->baseView();
        if (setup && setup->hooks.panel.deviceChanged)
            setup->hooks.panel.deviceChanged(lab, node);
        else
            lab.reloadDataAtIndex(lab.editingIndex());
    });
    e.deviceOrientationControl->valueChangedBlock = [ctx, node](std::int64_t index) {
        auto [e, s] = ctx();
        // A switch takes effect at once only in type 57 and only with a device in the slot.
        // Elsewhere the segment is simply read at the next device pick.
        if (!e || e->labType != 57 || !node->device) return;
        node->device->landscape = index != 0;
        node->loadPhoneImage();
        node->reloadWithTargetRatio(node->device->contentRatio());
        s->redrawSlot(*e);
    };

    if (inSheet(e, e.canvasColorView)) e.canvasColorView->selectedBlock = [ctx, node](const ColorValue& colors, long) {
        auto [e, s] = ctx();
        if (!e || colors.empty()) return;
        // Choosing a colour ends the device frame: the device and its image are dropped together,
        // so that no image of the old frame stays behind. Only the first colour of the pick is
        // used, hence the check for an empty one.
        node->borderType = 0;
        node->device.reset();
        node->phoneImageRef.reset();
        node->imgBorderColor = colors.front();
        s->redrawSlot(*e);
    };
    if (inSheet(e, e.mSlider)) e.mSlider->valueChangedBlock = [ctx, node](double v) {
        auto [e, s] = ctx();
        if (!e) return;
        LabSetupPtr setup = setupOf(*e);
        if (setup && setup->hooks.panel.setStrokeWidth && !lab_panels::strokeOnSlots(e->labType)) {
            setup->hooks.panel.setStrokeWidth(*e->baseView(), v);   // the template's one width
        } else {
            // The fraction is cut off, not rounded: 12.7 is stored as 12, and the tip shows the
            // same whole number.
            node->imgBorderWidth = std::int64_t(v);
            s->redrawSlot(*e);
        }
        e->showTip(base::localized("Border Width") + ":" + std::to_string(std::int64_t(v)));
    };
    // Needs just the editor, not a slot, so a tip is taken down even when the slot context has
    // gone.
    if (inSheet(e, e.mSlider)) e.mSlider->valueEndBlock = [weakEditor](double) {
        if (auto e = weakEditor.lock()) e->hideTip();
    };

    angleSlider_->valueChangedBlock = [ctx, node](double v) {
        auto [e, s] = ctx();
        if (!e) return;
        // Whole degrees only, cut towards zero: 89.6 turns the slot by 89.
        node->transformAngle = double(std::int64_t(v));
        s->turnSlot(*e);
    };
    angleControl_->valueChangedBlock = [ctx, node](std::int64_t index) {
        auto [e, s] = ctx();
        // A segmented control can report no selection as a negative index, so both ends are
        // checked before the title is looked up.
        if (!e || index < 0 || std::size_t(index) >= lab_panels::angleTitles().size()) return;
        const double v = double(lab_panels::angleValue(lab_panels::angleTitles()[std::size_t(index)]));
        node->transformAngle = v;
        // Moves the slider along, so that both controls show the preset's angle.
        s->angleSlider_->setValue(v);
        s->turnSlot(*e);
    };
    scaleSlider_->valueChangedBlock = [ctx, node](double v) {
        auto [e, s] = ctx();
        if (!e) return;
        LabSetupPtr setup = setupOf(*e);
        // The template's hook comes first and receives the scale for the template as a whole; in
        // type 57 the scale is stored in the slot. With neither, the slider writes nothing.
        if (setup && setup->hooks.panel.setSheetScale) {
            setup->hooks.panel.setSheetScale(*e->baseView(), v);
        } else if (e->labType == 57) {
            node->contentRatio = v;
            s->redrawSlot(*e);
        }
    };
    cornerSlider_->valueChangedBlock = [ctx, node](double v) {
        auto [e, s] = ctx();
        if (!e) return;
        node->imgCornerRadius = std::int64_t(v);
        s->redrawSlot(*e);
        e->showTip(base::localized("Corner Radius") + ":" + std::to_string(std::int64_t(v)));
    };
    cornerSlider_->valueEndBlock = [weakEditor](double) {
        if (auto e = weakEditor.lock()) e->hideTip();
    };
    cornerControl_->valueChangedBlock = [ctx, node](std::int64_t index) {
        auto [e, s] = ctx();
        if (!e || index < 0 || std::size_t(index) >= lab_panels::cornerTitles().size()) return;
        // The radius is read from the title itself, so the corner titles must begin with a number;
        // std::stoll throws on any other text.
        node->imgCornerRadius = std::stoll(lab_panels::cornerTitles()[std::size_t(index)]);
        s->redrawSlot(*e);
    };
}

// Shows one entry's panel and hides the rest. A shared control that sits in another tool's panel
// is passed over, since hiding it would blank that tool. Callers set selected_ first, because the
// orientation check at the end reads it and not the argument.
void LabItemSheet::showPanel(LaboratoryViewController& e, Entry entry) {
    for (Entry each : {Entry::Photo, Entry::Ratio, Entry::Device, Entry::Border, Entry::Corner, Entry::Scale,
                       Entry::Rotate}) {
        button(each)->setSelected(each == entry);
        for (const auto& v : panelViews(each))
            if (v && (inSheet(e, v) || v->superview() == nullptr)) v->setHidden(each != entry);
    }
    // The title colour follows the button's selected state, but the border is a plain layer colour
    // and has to be switched by hand.
    ratioButton_->layer()->setBorderColor(entry == Entry::Ratio ? kAccent : gfx::Color::whiteColor());
    indicatorView_->setCenter(button(entry)->center());
    // Must come last: the loop has just revealed all device controls, and this hides the
    // orientation control again where it does not apply.
    updateOrientationVisibility(e);
}

// Switches to another panel and fits the sheet to its height. A tap on the current entry, or
// during closing, is ignored.
void LabItemSheet::selectEntry(Entry entry) {
    auto e = editor_.lock();
    if (!e || entry == selected_ || closing_) return;
    const auto& b = button(entry);
    b->setEnabled(false);
    selected_ = entry;
    showPanel(*e, entry);
    const double W = frame::width(e->view()), H = frame::height(e->view());
    updateSheetView(*e, lab_panels::sheetContentHeight(entry, W, H, SDiPhoneVersion::iPad()), false);
    b->setEnabled(true);
}

// Sizes the sheet and centres the template in the space left above it. The height is content plus
// the 50 point header plus the bottom safe area. With a view 800 high, content of 150 and a safe
// area of 34 the sheet is 234 high, bottomY is 566 and the template's centre moves to y 283.
void LabItemSheet::updateSheetView(LaboratoryViewController& e, double contentHeight, bool created) {
    e.forbidLayoutSubviews = true;
    contentHeight_ = contentHeight;
    const double W = frame::width(e.view()), VH = frame::height(e.view());
    const double m = e.minWidth;
    const double H = contentHeight + 50 + e.safeBottom();
    auto sheet = e.sheetContainerView;
    auto weak = e.weakSelf<LaboratoryViewController>();
    // Shared by all three branches below. It holds the editor weakly, as it may run inside an
    // animation, and carries the sizes by value.
    auto screenMove = [weak, W, VH, H] {
        auto self = weak.lock();
        if (!self) return;
        if (self->navigationView()) self->navigationView()->setAlpha(0);
        if (self->baseView()) self->baseView()->setCenter({W / 2, (VH - H) / 2});
    };
    e.bottomY = VH - H;
    if (created) {
        // A new sheet starts just below the view's lower edge and springs up until its centre is
        // half its height above that edge. The completion then lets the editor lay out its
        // subviews again.
        sheet->setFrame({(W - m) / 2, VH, m, H});
        ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions::None,
                    [sheet, W, VH, H] { sheet->setCenter({W / 2, VH - H / 2}); },
                    [weak](bool) {
                        if (auto self = weak.lock()) self->forbidLayoutSubviews = false;
                    });
        ui::animate(0.3, 0, ui::AnimationOptions::CurveLinear, screenMove);
    } else if (std::abs(frame::height(*sheet) - H) > 1) {
        // A change of more than one point is animated. Smaller differences are set directly, so a
        // refresh at the same height does not start an animation.
        ui::animate(0.3, 0, ui::AnimationOptions::CurveLinear, [sheet, screenMove, W, VH, H, m] {
            sheet->setFrame({(W - m) / 2, VH - H, m, H});
            screenMove();
        });
    } else {
        sheet->setFrame({(W - m) / 2, VH - H, m, H});
        screenMove();
    }
}

void LabItemSheet::closeAction() {
    auto e = editor_.lock();
    if (!e) return;
    dismiss(*e);
    if (e->baseView()) e->baseView()->endEditingView();
}

// Removes the edited slot from the template, rebuilds it and closes the sheet. With an index
// outside nodeArray nothing is removed and the sheet stays open.
void LabItemSheet::deleteAction() {
    auto e = editor_.lock();
    if (!e || !e->baseView()) return;
    deleteButton_->setEnabled(false);
    LabBaseView& lab = *e->baseView();
    const long index = lab.editingIndex();
    if (index >= 0 && std::size_t(index) < lab.nodeArray.size()) {
        lab.nodeArray.erase(lab.nodeArray.begin() + index);
        e->setupLabView();
        dismiss(*e);
    }
    // release() nulls the header buttons, so the pointer is tested before the button is enabled
    // again.
    if (deleteButton_) deleteButton_->setEnabled(true);
}

// Opens the full edit screen for the slot and closes the sheet. The slot is found by
// editingNodeId, not by index, and this has to happen before dismiss(), which sets that id to 0.
// If no node matches, the sheet stays open.
void LabItemSheet::moreAction() {
    auto e = editor_.lock();
    if (!e || !e->baseView()) return;
    moreButton_->setEnabled(false);
    LabNodePtr node = e->baseView()->nodeWithId(e->editingNodeId);
    if (node) {
        auto screen = ui::makeController<LabEditViewController>();
        screen->setLabNode(node);
        std::weak_ptr<LaboratoryViewController> weak = e->weakSelf<LaboratoryViewController>();
        // The screen can outlive the editor, so the block holds it weakly; each report of an edit
        // rebuilds the template.
        screen->editBlock = [weak](const LabNodePtr&) {
            if (auto self = weak.lock()) self->setupLabView();
        };
        if (auto* nav = e->navigationController()) nav->pushViewController(screen, true);
        dismiss(*e);
    }
    if (moreButton_) moreButton_->setEnabled(true);
}

// Slides the editor's current sheet out and releases it once the animation ends. closing_ is set
// first: it makes a second call return, stops selectEntry(), and tells show() to build a new sheet
// instead of reusing this one. The local shared pointer, captured by the completion, keeps the
// sheet alive until then.
void LabItemSheet::dismiss(LaboratoryViewController& e) {
    auto sheet = e.itemSheet;
    if (!sheet || !e.sheetContainerView || sheet->closing_) return;
    sheet->closing_ = true;
    e.editingNodeId = 0;
    if (e.baseView()) e.baseView()->endEditingView();
    e.sheetContainerView->setUserInteractionEnabled(false);
    const double W = frame::width(e.view()), VH = frame::height(e.view());
    auto container = e.sheetContainerView;
    const double sh = frame::height(*container);
    auto weak = e.weakSelf<LaboratoryViewController>();
    ui::animate(
        0.3, 0, ui::AnimationOptions::CurveLinear,
        [weak, container, W, VH, sh] {
            // Ends with the sheet's top edge 20 points below the view: with a view of 800 and a
            // sheet of 234 the centre goes to 937 and the top to 820.
            container->setCenter({W / 2, VH + sh / 2 + 20});
            auto self = weak.lock();
            if (!self) return;
            if (self->navigationView()) self->navigationView()->setAlpha(1);
            // Back to the middle between the navigation bar and the tab view: with a bar 90 high
            // and tabs starting at 700 the centre is y 395.
            if (self->baseView() && self->tabView() && self->navigationView())
                self->baseView()->setCenter(
                    {W / 2, (frame::y(*self->tabView()) + frame::height(*self->navigationView())) / 2});
        },
        [weak, sheet](bool) {
            auto self = weak.lock();
            // If show() has put a new sheet in place meanwhile, the editor's shared controls now
            // belong to that one, and releasing here would tear them out of it.
            if (!self || self->itemSheet != sheet) return;
            self->editingNodeId = 0;
            sheet->release(*self);
            self->itemSheet.reset();
            if (self->baseView()) self->baseView()->endEditingView();
        });
}

// Takes down the sheet's views together with the editor's shared controls and nulls them all,
// which is what makes the next makePanels() create new ones. Missing views are skipped, so calling
// it again does no harm. The container goes last, after everything that sat in it.
void LabItemSheet::release(LaboratoryViewController& e) {
    removeAndReset(e.itemRatioView);
    removeAndReset(e.photoPickerView);
    removeAndReset(closeButton_);
    // Goes through the addresses of the members, so that the members themselves are reset and not
    // copies of the pointers.
    for (auto* b : {&albumButton_, &ratioButton_, &phoneButton_, &borderButton_, &cornerButton_, &scaleButton_,
                    &rotateButton_, &deleteButton_, &moreButton_})
        removeAndReset(*b);
    removeAndReset(e.deviceOrientationControl);
    removeAndReset(e.deviceTypeControl);
    removeAndReset(e.devicePickerView);
    removeAndReset(e.canvasColorView);
    removeAndReset(e.mSlider);
    removeAndReset(angleSlider_);
    removeAndReset(angleControl_);
    removeAndReset(scaleSlider_);
    removeAndReset(cornerSlider_);
    removeAndReset(cornerControl_);
    removeAndReset(indicatorView_);
    removeAndReset(headerView_);
    removeAndReset(e.sheetContainerView);
}

}  // namespace vl
