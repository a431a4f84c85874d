// The device tool of the editor's bottom panel.
#include "editor/lab_device_panel.h"

#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "controls/custom_segmented_control.h"
#include "editor/laboratory_view_controller.h"
#include "platform/gfx/font.h"
#include "platform/ui/make.h"
#include "toolkit/device_picker.h"

namespace vl {

namespace {

// Builds the device tool and applies the chosen device model to the template's slots or to the
// template as a whole. phoneAction sorts the template type into a group, and the group decides
// which controls open() creates and how much orientationChanged and modelChosen reload. The
// controls are held by the editor, and their callbacks hold the panel weakly. The kind control
// changes only what the picker shows.
bool computerFrame(const DeviceModel& m) {
    // Either test is enough: id 101 counts whatever its name. modelChosen uses the answer to
    // choose a content ratio of 0.75 instead of 1.
    return m.mId > 100 || m.deviceName.find("MacBook") != std::string::npos;
}

}  // namespace

// Types that are not listed get None, for which phoneAction opens nothing; a new template with a
// device tool needs an entry here.
DevicePanelGroup devicePanelGroup(LabType t) {
    switch (t) {
    case 12: return DevicePanelGroup::PhoneOverBlur;
    case 57: return DevicePanelGroup::FreeCollage;
    case 76: return DevicePanelGroup::PartBlur;
    case 20: case 74: case 75: case 83: return DevicePanelGroup::FramedProducts;
    case 54: case 55: case 64: case 90: case 92: return DevicePanelGroup::WholeTemplate;
    default: return DevicePanelGroup::None;
    }
}

std::shared_ptr<LabDevicePanel> LabDevicePanel::phoneAction(const std::shared_ptr<LaboratoryViewController>& e) {
    if (!e || !e->baseView() || devicePanelGroup(e->labType) == DevicePanelGroup::None) return nullptr;
    auto panel = std::shared_ptr<LabDevicePanel>(new LabDevicePanel(e));
    // Set before open(), which branches on the group.
    panel->group_ = devicePanelGroup(e->labType);
    panel->open();
    return panel;
}

void LabDevicePanel::open() {
    auto e = editor();
    LabBaseView& lab = *e->baseView();
    e->initBottomViewWithHeight(200);
    const double W = bodyWidth();
    // These two groups offer only iPhone and iPad, use the narrower picker source and get no
    // orientation control.
    const bool twoKinds = group_ == DevicePanelGroup::FramedProducts || group_ == DevicePanelGroup::WholeTemplate;
    for (auto* v : {&e->deviceTypeControl, &e->deviceOrientationControl})
        if (*v) (*v)->removeFromSuperview();
    if (e->devicePickerView) e->devicePickerView->removeFromSuperview();
    // Only the else branch makes a new one. A pointer left from an earlier opening would pass the
    // null checks below, and modelChosen would read its orientation from a control that is not
    // shown.
    e->deviceOrientationControl.reset();
    if (twoKinds) {
        e->deviceTypeControl = CustomSegmentedControl::initWithItems({std::string("iPhone"), std::string("iPad")});
        e->deviceTypeControl->setBounds({0, 0, 120, 30});
        e->deviceTypeControl->setCenter({15 + 60, 25});
    } else {
        e->deviceOrientationControl =
            CustomSegmentedControl::initWithItems({pictureNamed("device-portrait"), pictureNamed("device-landscape")});
        e->deviceOrientationControl->setBounds({0, 0, 80, 30});
        e->deviceOrientationControl->setSelectedSegmentIndex(0);
        // Right-aligned with a margin of 15: in a body 375 wide the centre is at 320 and the right
        // edge at 360.
        e->deviceOrientationControl->setCenter({W - 15 - 40, 25});
        e->deviceTypeControl = CustomSegmentedControl::initWithItems(
            {std::string("iPhone"), std::string("iPad"), std::string("Mac"), std::string("Watch")});
        e->deviceTypeControl->setBounds({0, 0, 240, 30});
        e->deviceTypeControl->setCenter({15 + 120, 25});
    }
    e->deviceTypeControl->setItemFont(gfx::Font::systemFont(14, gfx::Font::Weight::Medium));
    e->deviceTypeControl->setSelectedSegmentIndex(0);
    e->deviceTypeControl->allowDeselect = true;
    e->devicePickerView = ui::make<DevicePickerView>(
        gfx::Rect{0, 50, W, 150}, twoKinds ? DevicePickerView::Source::IPhoneOnly : DevicePickerView::Source::All);
    e->bottomBodyView->addSubview(e->deviceTypeControl);
    if (e->deviceOrientationControl) e->bottomBodyView->addSubview(e->deviceOrientationControl);
    e->bottomBodyView->addSubview(e->devicePickerView);
    e->registerBottomControl(e->deviceTypeControl);
    e->registerBottomControl(e->deviceOrientationControl);
    e->registerBottomControl(e->devicePickerView);

    LabNodePtr first = lab.nodeArray.empty() ? nullptr : lab.nodeArray.front();
    // Preselects a device in the picker. Its kind is shown first, so that the selection is made
    // among devices of that kind; a null device leaves the picker as it was created.
    auto select = [&](const DeviceModelPtr& device) {
        if (!device) return;
        e->devicePickerView->setShowType(device->deviceType());
        e->devicePickerView->setupWithSelectedMid(device->mId, device->colorSelectedIndex);
    };
    switch (group_) {
    case DevicePanelGroup::PhoneOverBlur:
        // Starts the hook's editing state, which modelChosen and close() end with false.
        if (hooks() && hooks()->setEditingDevice) hooks()->setEditingDevice(lab, true);
        if (first && first->device) {
            select(first->device);
            e->deviceOrientationControl->setHidden(!first->device->allowOrientation());
            e->deviceOrientationControl->setSelectedSegmentIndex(first->device->landscape ? 1 : 0);
            e->deviceTypeControl->setSelectedSegmentIndex(first->device->deviceType());
        }
        break;
    case DevicePanelGroup::WholeTemplate:
        // Matches modelChosen, which accepts an empty model for this group alone.
        e->devicePickerView->setAllowDeselect(true);
        select(lab.device());
        break;
    case DevicePanelGroup::PartBlur:
    case DevicePanelGroup::FramedProducts:
        if (first) select(first->device);
        break;
    case DevicePanelGroup::FreeCollage:
        e->deviceOrientationControl->setHidden(true);
        // With the control hidden and set to -1, the test for segment 1 in modelChosen fails, so
        // models chosen for this group are stored as not landscape.
        e->deviceOrientationControl->setSelectedSegmentIndex(-1);
        break;
    case DevicePanelGroup::None: break;
    }

    // The callbacks are attached after the controls received their starting values, so the presets
    // above cannot run the handlers and change the template.
    auto weak = std::weak_ptr<LabDevicePanel>(std::static_pointer_cast<LabDevicePanel>(shared_from_this()));
    if (e->deviceOrientationControl)
        e->deviceOrientationControl->valueChangedBlock = [weak](std::int64_t v) {
            if (auto self = weak.lock()) self->orientationChanged(v);
        };
    e->deviceTypeControl->valueChangedBlock = [weak](std::int64_t k) {
        if (auto self = weak.lock()) self->kindChanged(k);
    };
    e->devicePickerView->setSelectedBlock([weak](DeviceModelPtr model) {
        if (auto self = weak.lock()) self->modelChosen(std::move(model));
    });
}

void LabDevicePanel::kindChanged(std::int64_t k) {
    auto e = editor();
    if (e && e->devicePickerView) e->devicePickerView->setShowType(k);
}

void LabDevicePanel::orientationChanged(std::int64_t v) {
    auto e = editor();
    if (!e || !e->baseView()) return;
    LabBaseView& lab = *e->baseView();
    if (group_ == DevicePanelGroup::PhoneOverBlur) {
        LabNodePtr first = lab.nodeArray.empty() ? nullptr : lab.nodeArray.front();
        if (!first || !first->device) return;
        // The flag is set before the frame image and content ratio are fetched, since both are
        // taken from the device.
        first->device->landscape = v != 0;
        first->loadPhoneImage();
        first->reloadWithTargetRatio(first->device->contentRatio());
        lab.reloadDataAtIndex(-1);
    } else if (group_ == DevicePanelGroup::PartBlur) {
        // Every slot is marked and its frame image dropped first; the hook then reloads once for
        // all of them.
        for (const LabNodePtr& node : lab.nodeArray) {
            if (!node) continue;
            node->borderType = 1;
            if (node->device) node->device->landscape = v != 0;
            node->phoneImageRef.reset();
        }
        if (hooks() && hooks()->reloadDeviceView) hooks()->reloadDeviceView(lab);
    }
}

void LabDevicePanel::modelChosen(DeviceModelPtr m) {
    auto e = editor();
    if (!e || !e->baseView()) return;
    LabBaseView& lab = *e->baseView();
    // Only the whole-template group may lose its device by a deselection.
    if (!m && group_ != DevicePanelGroup::WholeTemplate) return;
    // Segment 1 means landscape; without an orientation control the model is set to portrait. From
    // here on m can be null only in the whole-template group, so the other cases use it unchecked.
    if (m) m->landscape = e->deviceOrientationControl && e->deviceOrientationControl->selectedSegmentIndex() == 1;
    switch (group_) {
    case DevicePanelGroup::PhoneOverBlur: {
        LabNodePtr first = lab.nodeArray.empty() ? nullptr : lab.nodeArray.front();
        if (!first) return;
        // Kept because the slot's device is overwritten below, while the ratio change depends on
        // what the previous one allowed.
        const DeviceModelPtr old = first->device;
        bool ratioChanged = false;
        const bool oldTurns = old && old->allowOrientation(), newTurns = m->allowOrientation();
        // The canvas ratio changes only when the ability to turn changes. Going from a device that
        // cannot turn, or from none, to one that can gives 3:4 (0.75); the reverse gives 4:3
        // (about 1.33). Between two devices alike in this, the user's ratio stays.
        if (!oldTurns && newTurns) {
            lab.editSettings([](LabSettings& s) {
                s.canvasRatio = 0.75;
                s.canvasRatioString = "3:4";
            });
            ratioChanged = true;
        } else if (!newTurns && oldTurns) {
            lab.editSettings([](LabSettings& s) {
                s.canvasRatio = 4.0 / 3.0;
                s.canvasRatioString = "4:3";
            });
            ratioChanged = true;
        }
        if (ratioChanged) {
            // Runs once the settings hold the new ratio, so that the view and the resolution
            // button are set up from it.
            e->setupLabView();
            e->setupResolutionButton();
        }
        first->device = m;
        if (hooks() && hooks()->setContentRatio) hooks()->setContentRatio(lab, computerFrame(*m) ? 0.75 : 1);
        first->loadPhoneImage();
        first->reloadWithTargetRatio(m->contentRatio());
        lab.reloadDataAtIndex(-1);
        if (hooks() && hooks()->setEditingDevice) hooks()->setEditingDevice(lab, false);
        if (e->deviceOrientationControl) {
            // The new model may differ in whether it can turn, so the control is brought into line
            // with it.
            e->deviceOrientationControl->setHidden(!m->allowOrientation());
            e->deviceOrientationControl->setSelectedSegmentIndex(m->landscape ? 1 : 0);
        }
        // After a ratio change setupLabView has already run, so this setup is left to the case
        // where the ratio stayed.
        if (!ratioChanged) lab.setupViews();
        break;
    }
    case DevicePanelGroup::FreeCollage:
        for (const LabNodePtr& node : lab.nodeArray) {
            if (!node) continue;
            node->borderType = 1;
            // All slots share this one model object, so its landscape flag applies to every slot
            // at once.
            node->device = m;
            node->loadPhoneImage();
            node->reloadWithTargetRatio(m->contentRatio());
        }
        lab.setupViews();
        break;
    case DevicePanelGroup::PartBlur:
        for (const LabNodePtr& node : lab.nodeArray) {
            if (!node) continue;
            node->borderType = 1;
            node->device = m;
            // Only the reference is dropped here, unlike the free collage, which loads each frame
            // image at once; the hook below does the reload for the template.
            node->phoneImageRef.reset();
        }
        if (hooks() && hooks()->reloadDeviceView) hooks()->reloadDeviceView(lab);
        break;
    case DevicePanelGroup::FramedProducts:
        for (const LabNodePtr& node : lab.nodeArray) {
            if (!node) continue;
            node->borderType = 1;
            node->device = m;
            node->phoneImageRef.reset();
            // The slot takes the content ratio of the new device before the views are set up from
            // it.
            node->reloadWithTargetRatio(m->contentRatio());
        }
        lab.setupViews();
        lab.reloadDataAtIndex(-1);
        break;
    case DevicePanelGroup::WholeTemplate:
        // A null model removes the template's device; the lab view is then set up again either
        // way.
        lab.setDevice(m);
        e->setupLabView();
        break;
    case DevicePanelGroup::None: break;
    }
}

// Ends the editing state even when no model was chosen. After a choice it was already ended, and
// false is simply sent again. The controls are not removed here, because open() registered them
// with the bottom panel.
void LabDevicePanel::close(LaboratoryViewController& e) {
    if (group_ == DevicePanelGroup::PhoneOverBlur && e.baseView() && hooks() && hooks()->setEditingDevice)
        hooks()->setEditingDevice(*e.baseView(), false);
}

}  // namespace vl
