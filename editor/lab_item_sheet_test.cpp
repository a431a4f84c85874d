// The item sheet on a real editor over fixture templates: entries by flags and type, the header
// closing up, the ratio index and "Auto", values loaded and every handler's write, delete,
// re-frame and the rebuild after Done, the picker moving in from an open popup, and closing.
#include "editor/lab_item_sheet.h"

#include "app/shell/view_frame.h"
#include "controls/custom_segmented_control.h"
#include "controls/custom_slider_view.h"
#include "controls/p_icon_button.h"
#include "controls/ratio_setting_view.h"
#include "editor/lab_edit_view_controller.h"
#include "editor/testing/panel_fixture.h"
#include "panels/color_setting_view.h"
#include "picker/photo_picker_view.h"
#include "platform/ui/label.h"
#include "toolkit/device_picker.h"

namespace {

using host::testing::Harness;
using vl::LabItemSheet;
using Entry = vl::lab_panels::SheetEntry;

class ItemSheet : public vl::testing::PanelEditorTest {};

// Types in the 9500s are in none of the panel table's type lists, so these tests see just the
// entries that the three settings flags switch on, plus the photo and re-frame entries that show
// for any type.
TEST_F(ItemSheet, OpensOnThePhotoEntryWithTheSlotsValues) {
    registerLab(9501, 3, [](vl::testing::CountingLab& l) {
        auto& s = l.testSettings();
        s.allowItemBorder = s.allowItemRotate = s.allowAdd = true;
        auto& n = *l.nodeArray[1];
        // Setting the target ratio has to leave the matching list position in the node: 16:9
        // stands at index 3 of the sheet's ratio list, counting "Auto" as 0.
        n.reloadWithTargetRatio(16.0 / 9);
        n.transformAngle = -30;
        n.imgBorderWidth = 7;
        n.imgBorderColor = gfx::Color::p3(200, 10, 10);
    });
    Harness h("phone-390");
    auto e = push(h, 9501);
    tapSlot(h, *e, 1);
    // ASSERT rather than EXPECT, because the next lines dereference the sheet; a failed opening
    // ends the test here instead of crashing the run.
    ASSERT_TRUE(e->sheetContainerView);
    ASSERT_TRUE(e->itemSheet);
    LabItemSheet& s = *e->itemSheet;
    EXPECT_EQ(s.selectedEntry(), Entry::Photo);
    EXPECT_EQ(s.slot(), e->baseView()->nodeArray[1]);
    EXPECT_EQ(s.slot()->ratioIndex, 3);   // 16:9
    // Border, rotate and delete by the template's flags; no ratio, device, corner or scale here.
    for (Entry x : {Entry::Photo, Entry::Border, Entry::Rotate, Entry::Delete, Entry::More})
        EXPECT_FALSE(s.button(x)->isHidden()) << int(x);
    for (Entry x : {Entry::Ratio, Entry::Device, Entry::Corner, Entry::Scale}) EXPECT_TRUE(s.button(x)->isHidden()) << int(x);
    // The photo entry ends at 15 + 52 = 67. Hidden ratio and device entries take no width, so the
    // border entry starts right there.
    EXPECT_EQ(s.button(Entry::Border)->frame(), (gfx::Rect{67, 0, 50, 50}));
    // Border, rotate and delete are 50 wide each and come before this one, hence 67 + 3 * 50 =
    // 217.
    EXPECT_EQ(s.button(Entry::More)->frame(), (gfx::Rect{217, 0, 50, 50}));
    // Values: the angle as 0..360, the width, the border colour marked.
    EXPECT_DOUBLE_EQ(s.angleSlider()->value(), 330);
    EXPECT_DOUBLE_EQ(e->mSlider->value(), 7);
    EXPECT_EQ(e->canvasColorView->selectedColorArray.size(), 1u);
    // Only the picker shows; the sheet stands on the bottom edge with the photo panel's height.
    EXPECT_FALSE(e->photoPickerView->isHidden());
    EXPECT_TRUE(e->itemRatioView->isHidden());
    EXPECT_TRUE(e->mSlider->isHidden());
    const double H = vl::frame::height(e->view());
    // The photo panel is 3 * 390 / 4 = 292.5 high on this phone. The 50 of the header and the
    // bottom safe area come on top, as in the other height checks.
    EXPECT_NEAR(vl::frame::height(*e->sheetContainerView), 292.5 + 50 + e->safeBottom(), 0.01);
    EXPECT_NEAR(vl::frame::maxY(*e->sheetContainerView), H, 0.01);
    EXPECT_EQ(e->navigationView()->alpha(), 0);
    EXPECT_EQ(e->sheetRequests, 1);

    // Switching to the border entry shows its panel and resizes the sheet.
    s.selectEntry(Entry::Border);
    // The 0.4 seconds let the change of panel finish before visibility, height and the indicator's
    // place are read.
    h.advance(0.4);
    EXPECT_FALSE(e->mSlider->isHidden());
    EXPECT_FALSE(e->canvasColorView->isHidden());
    EXPECT_TRUE(e->photoPickerView->isHidden());
    EXPECT_TRUE(s.button(Entry::Border)->isSelected());
    EXPECT_NEAR(vl::frame::height(*e->sheetContainerView), 200 + 50 + e->safeBottom(), 0.01);
    // The indicator is compared with the button's own centre and not with a number, so the check
    // holds wherever the header puts the entry.
    EXPECT_NEAR(s.indicatorView()->center().x, s.button(Entry::Border)->center().x, 0.01);
}

// Covers what differs on a tablet: a filled and outlined container, a column count that depends on
// orientation, and a sheet that is centred at the editor's minWidth.
TEST_F(ItemSheet, OnTheTablet) {
    registerLab(9505, 2);
    Harness h("tablet-1024");
    auto e = push(h, 9505);
    tapSlot(h, *e, 0);
    ASSERT_TRUE(e->sheetContainerView);
    EXPECT_EQ(e->sheetContainerView->backgroundColor(), gfx::Color::p3(33, 37, 41));
    EXPECT_EQ(e->sheetContainerView->layer()->borderWidth(), 1);
    const double W = vl::frame::width(e->view()), H = vl::frame::height(e->view());
    // Mirrors the table's rule for tablets, six columns in landscape and five otherwise, so the
    // test holds in either orientation of the harness.
    const double n = W > H ? 6 : 5;
    // The height follows the full view width W although the sheet itself is only minWidth wide.
    EXPECT_NEAR(vl::frame::height(*e->sheetContainerView), 3 * W / n + 50 + e->safeBottom(), 0.01);
    EXPECT_NEAR(vl::frame::width(*e->sheetContainerView), e->minWidth, 0.01);
    EXPECT_NEAR(e->sheetContainerView->center().x, W / 2, 0.01);
}

// Calls the controls' blocks directly, as a user's drag or tap would, and reads the node after
// each one. A block called this way doesn't move its own control, so a control's value changes
// here only if a handler sets it.
TEST_F(ItemSheet, HandlersWriteTheSlotAndRedrawIt) {
    registerLab(9502, 2, [](vl::testing::CountingLab& l) {
        l.testSettings().allowItemBorder = l.testSettings().allowItemRotate = true;
    });
    Harness h("phone-390");
    auto e = push(h, 9502);
    auto l = lab(*e);
    tapSlot(h, *e, 1);
    auto& node = *l->nodeArray[1];
    LabItemSheet& s = *e->itemSheet;
    // Opening the sheet may already have redrawn slots; clearing the counts makes the 1 expected
    // below belong to the border width alone.
    l->reloads.clear();

    e->mSlider->valueChangedBlock(12);
    EXPECT_EQ(node.imgBorderWidth, 12);
    // With no redrawSlot hook registered, a change falls back to reloading the edited index, which
    // is 1 here.
    EXPECT_EQ(l->reloads[1], 1);
    ASSERT_TRUE(e->tipLabel());
    EXPECT_EQ(e->tipLabel()->text(), "Border Width:12");
    e->mSlider->valueEndBlock(12);
    // The tip lives only while the slider moves; the end block has to take it away again.
    EXPECT_FALSE(e->tipLabel());

    // Sets up a slot marked as framed but without a device, so the colour pick must reset
    // borderType by itself and not as a side effect of dropping a device.
    node.device = nullptr;
    node.borderType = 1;
    e->canvasColorView->selectedBlock({gfx::Color::p3(10, 200, 10)}, 3);
    EXPECT_EQ(node.borderType, 0);
    EXPECT_EQ(node.imgBorderColor, gfx::Color::p3(10, 200, 10));

    // The slider delivers fractions but the node keeps whole degrees, cut off and not rounded:
    // 45.7 becomes 45.
    s.angleSlider()->valueChangedBlock(45.7);
    EXPECT_EQ(node.transformAngle, 45);
    s.angleControl()->valueChangedBlock(4);   // "330º" stores 330, not -30
    EXPECT_EQ(node.transformAngle, 330);
    // The preset also moves the angle slider, so both controls show the same angle afterwards.
    EXPECT_DOUBLE_EQ(s.angleSlider()->value(), 330);

    // The photo panel's pick re-centres the crop at the slot's ratio, also for the same photo.
    node.xRatio = -0.4;
    auto picked = vl::testing::solidPicture(80, 40, {10, 10, 10, 255});
    e->photoPickerView->core().selectedBlock(vl::PickedMediaList::make({vl::MediaItem::ofImage(picked)}));
    EXPECT_EQ(node.image(), picked);
    // A centred crop that covers half of the picture's width leaves a quarter on each side, which
    // gives -0.25.
    EXPECT_NEAR(node.xRatio, -0.25, 1e-9);
    EXPECT_FALSE(l->allowLoadImage);
}

// Type 57 offers ratio, device, corner and scale by its type alone, while the border entry stays
// hidden because its flag is off. Both hooks are counted to show which handler takes which path.
TEST_F(ItemSheet, TheFreeCollagesEntriesThroughItsHooks) {
    int redraws = 0, turns = 0;
    // Fixed bounds of 120 by 80 give the radius slider a known upper end, the longer side.
    registerLab(57, 2, [](vl::testing::CountingLab& l) { l.nodeArray[0]->bounds = {0, 0, 120, 80}; },
                [&](vl::LabPanelHooks& hooks) {
                    hooks.redrawSlot = [&](vl::LabBaseView&, const vl::LabNodePtr&) { ++redraws; };
                    hooks.turnSlot = [&](vl::LabBaseView&, const vl::LabNodePtr&) { ++turns; };
                });
    Harness h("phone-390");
    auto e = push(h, 57);
    tapSlot(h, *e, 0);
    LabItemSheet& s = *e->itemSheet;
    auto& node = *e->baseView()->nodeArray[0];
    for (Entry x : {Entry::Ratio, Entry::Device, Entry::Corner, Entry::Scale})
        EXPECT_FALSE(s.button(x)->isHidden()) << int(x);
    EXPECT_TRUE(s.button(Entry::Border)->isHidden());
    // The radius slider runs to the slot's longer side.
    EXPECT_DOUBLE_EQ(s.cornerSlider()->maximumValue(), 120);
    s.cornerSlider()->valueChangedBlock(14);
    EXPECT_EQ(node.imgCornerRadius, 14);
    s.cornerControl()->valueChangedBlock(5);   // "90": the slider stays
    EXPECT_EQ(node.imgCornerRadius, 90);
    // Unlike the angle presets, a radius preset writes the node only. The slider still holds the 0
    // it was loaded with, since the block called above with 14 didn't move it either.
    EXPECT_DOUBLE_EQ(s.cornerSlider()->value(), 0);
    s.scaleSlider()->valueChangedBlock(0.4);
    EXPECT_DOUBLE_EQ(node.contentRatio, 0.4);
    s.angleSlider()->valueChangedBlock(10);
    // Three redraws: the radius slider, the radius preset and the scale slider. The angle goes
    // through turnSlot instead and must not add a fourth.
    EXPECT_EQ(redraws, 3);
    EXPECT_EQ(turns, 1);

    // A ratio picked in the sheet: ratio index, target ratio, the title follows.
    s.selectEntry(Entry::Ratio);
    EXPECT_NEAR(vl::frame::height(*e->sheetContainerView), 80 + 50 + e->safeBottom(), 0.01);
    // Taken just before the pick, so the comparison below shows that a new ratio lays the template
    // out again and doesn't merely redraw the slot.
    const int layouts = lab(*e)->setupViewsCount;
    e->itemRatioView->ratioBlock(3, true, 16.0 / 9);
    EXPECT_EQ(node.ratioIndex, 3);
    EXPECT_NEAR(node.targetRatio, 16.0 / 9, 1e-12);
    EXPECT_GT(lab(*e)->setupViewsCount, layouts);
    EXPECT_EQ(s.button(Entry::Ratio)->title(ui::ControlState::Normal), "16:9");
    // "Auto": index 0 and target ratio 0.
    e->itemRatioView->ratioBlock(0, false, 0);
    EXPECT_EQ(node.ratioIndex, 0);
    EXPECT_EQ(node.targetRatio, 0);
    // The kind control drives the device list; tapping the chosen kind again clears it.
    e->deviceTypeControl->valueChangedBlock(-1);
    EXPECT_EQ(e->devicePickerView->showType(), -1);
}

// Type 20 has the device entry and gets only the deviceChanged hook here. The vector records which
// slot the hook receives and how often it runs.
TEST_F(ItemSheet, ADevicePickedThroughTheTypesHook) {
    std::vector<vl::LabNodePtr> changed;
    registerLab(20, 2, nullptr, [&](vl::LabPanelHooks& hooks) {
        hooks.deviceChanged = [&](vl::LabBaseView&, const vl::LabNodePtr& slot) { changed.push_back(slot); };
    });
    Harness h("phone-390");
    auto e = push(h, 20);
    tapSlot(h, *e, 0);
    LabItemSheet& s = *e->itemSheet;
    EXPECT_FALSE(s.button(Entry::Device)->isHidden());
    s.selectEntry(Entry::Device);
    EXPECT_FALSE(e->devicePickerView->isHidden());
    EXPECT_TRUE(e->devicePickerView->iPhoneOnly());   // the other kinds list nothing, as before
    EXPECT_FALSE(e->deviceTypeControl->isHidden());
    EXPECT_TRUE(e->deviceOrientationControl->isHidden());   // never for 20
    EXPECT_NEAR(vl::frame::height(*e->sheetContainerView), 200 + 50 + e->safeBottom(), 0.01);
    auto device = std::make_shared<vl::DeviceModel>();
    device->mId = 7;
    // The paddings come off the height, 2000 - 100 - 100 = 1800, so the slot's target ratio must
    // become 1000 / 1800, about 0.556, and not 0.5.
    device->setWidth(1000);
    device->setHeight(2000);
    device->setPaddingTop(100);
    device->setPaddingBottom(100);
    e->devicePickerView->selectedBlock(device);
    auto& node = *e->baseView()->nodeArray[0];
    EXPECT_EQ(node.device, device);
    EXPECT_EQ(node.borderType, 1);
    EXPECT_FALSE(device->landscape);
    EXPECT_NEAR(node.targetRatio, 1000.0 / 1800.0, 1e-6);
    // Exactly one call, with the edited slot itself; ASSERT guards the index on the next line.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].get(), &node);
    // A colour afterwards takes the device frame off.
    e->canvasColorView->selectedBlock({gfx::Color::p3(0, 0, 0)}, 0);
    EXPECT_FALSE(node.device);
    EXPECT_EQ(node.borderType, 0);
}

// Type 22 offers the ratio entry for slot 0 only, which makes it the case where moving between two
// slots of one template removes the selected entry.
TEST_F(ItemSheet, RefreshForAnotherSlotClosesUpAndReturnsToThePhotoEntry) {
    registerLab(22, 3);
    Harness h("phone-390");
    auto e = push(h, 22);
    tapSlot(h, *e, 0);
    LabItemSheet& s = *e->itemSheet;
    EXPECT_FALSE(s.button(Entry::Ratio)->isHidden());
    // Kept from slot 0, where the ratio title and its margins push the later entries to the right.
    const double moreWithRatio = s.button(Entry::More)->frame().x();
    s.selectEntry(Entry::Ratio);
    h.advance(0.4);
    tapSlot(h, *e, 1);
    EXPECT_EQ(e->itemSheet.get(), &s);   // refreshed, not made anew
    EXPECT_TRUE(s.button(Entry::Ratio)->isHidden());
    // Slot 1 has no optional entry at all, so the re-frame entry moves up to the photo entry's
    // right edge at 67.
    EXPECT_EQ(s.button(Entry::More)->frame().x(), 67);
    EXPECT_LT(s.button(Entry::More)->frame().x(), moreWithRatio);
    EXPECT_EQ(s.selectedEntry(), Entry::Photo);
    EXPECT_FALSE(e->photoPickerView->isHidden());
    EXPECT_NEAR(vl::frame::height(*e->sheetContainerView), 292.5 + 50 + e->safeBottom(), 0.01);
    // Going back must bring the entry out again, so hiding it on a refresh is not final.
    tapSlot(h, *e, 0);
    EXPECT_FALSE(s.button(Entry::Ratio)->isHidden());
}

TEST_F(ItemSheet, DeleteReframeAndTheRebuildAfterDone) {
    registerLab(9503, 3, [](vl::testing::CountingLab& l) { l.testSettings().allowAdd = true; });
    Harness h("phone-390");
    auto e = push(h, 9503);
    auto l = lab(*e);
    // Held to prove that the right node went: after deleting slot 0, the former second node has to
    // stand first.
    auto second = l->nodeArray[1];
    tapSlot(h, *e, 0);
    e->itemSheet->deleteAction();
    // Checked before time advances: the node leaves the array at once, while the sheet's views
    // stay until the closing animation has run.
    EXPECT_EQ(l->nodeArray.size(), 2u);
    EXPECT_EQ(l->nodeArray[0], second);
    h.advance(0.4);
    h.runUntilIdle();
    EXPECT_FALSE(e->sheetContainerView);

    // Re-frame: the screen gets the slot, the sheet closes, Done rebuilds the template.
    tapSlot(h, *e, 1);
    // After the deletion two nodes are left, so index 1 is the last one.
    auto slot = l->nodeArray[1];
    e->itemSheet->moreAction();
    h.advance(0.6);
    h.runUntilIdle();
    // The cast doubles as the check that the re-frame screen, and no other controller, is on top
    // of the stack.
    auto* screen = dynamic_cast<vl::LabEditViewController*>(nav_->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->labNode(), slot);
    EXPECT_FALSE(e->sheetContainerView);
    // Counted after the sheet has closed and before Done, so only the rebuild caused by Done can
    // raise it.
    const int layouts = l->setupViewsCount;
    screen->doneAction();
    h.advance(0.6);
    h.runUntilIdle();
    EXPECT_GT(l->setupViewsCount, layouts);
    EXPECT_EQ(nav_->topViewController(), e.get());
}

// The picker is a single view shared by the popup and the sheet, so it must change its parent
// rather than be made twice, and it must still be freed at the end.
TEST_F(ItemSheet, TakesTheOpenPopupsPickerAndReleasesEverythingOnClose) {
    registerLab(9504, 3);
    Harness h("phone-390");
    auto e = push(h, 9504);
    e->pickPhotoAction();
    h.advance(0.6);
    ASSERT_TRUE(e->photoContainerView);
    auto popupPicker = e->photoPickerView;
    ASSERT_TRUE(popupPicker);
    tapSlot(h, *e, 2);
    ASSERT_TRUE(e->sheetContainerView);
    EXPECT_EQ(e->photoPickerView, popupPicker);
    // The same object now sits in the sheet's container, and the popup that held it is gone.
    EXPECT_EQ(popupPicker->superview(), e->sheetContainerView.get());
    EXPECT_FALSE(e->photoContainerView);

    // This local pointer would keep the picker alive and make the expiry check at the end fail.
    popupPicker.reset();
    std::weak_ptr<ui::View> header = e->itemSheet->headerView();
    std::weak_ptr<vl::PhotoPickerView> picker = e->photoPickerView;
    std::weak_ptr<vl::CustomSliderView> slider = e->mSlider;
    e->itemSheet->closeAction();
    // Editing ends at once on closing; the views follow after the animation, which is why the
    // clock advances before the remaining checks.
    EXPECT_EQ(e->editingNodeId, 0);
    h.advance(0.4);
    h.runUntilIdle();
    EXPECT_FALSE(e->sheetContainerView);
    EXPECT_FALSE(e->itemSheet);
    EXPECT_FALSE(e->photoPickerView);
    EXPECT_FALSE(e->itemRatioView);
    EXPECT_FALSE(e->mSlider);
    EXPECT_FALSE(e->canvasColorView);
    EXPECT_FALSE(e->devicePickerView);
    EXPECT_FALSE(e->deviceTypeControl);
    EXPECT_FALSE(e->deviceOrientationControl);
    // A null property only shows that the editor let go. The expired weak pointers show that no
    // block or parent view still holds the header, the picker or the slider.
    EXPECT_TRUE(header.expired());
    EXPECT_TRUE(picker.expired());
    EXPECT_TRUE(slider.expired());
    EXPECT_EQ(e->navigationView()->alpha(), 1);
}

}  // namespace
