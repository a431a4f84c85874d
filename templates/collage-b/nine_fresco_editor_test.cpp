// The nine frames (38) in the template editor: the stroke panel sets the one border width and,
// with no slot edited, every frame's colour; a slot's sheet colours its own frame and shows the
// same width; the editor's export then shows those frames, measured at its pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "controls/custom_slider_view.h"
#include "controls/main_menu_view.h"
#include "editor/lab_export_render.h"
#include "editor/lab_item_sheet.h"
#include "editor/testing/panel_fixture.h"
#include "panels/color_setting_view.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/layer.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/nine_fresco_view.h"

namespace {

using host::testing::Harness;
using photos::testing::near;

gfx::RGBA8 slotColour(std::size_t i) {
    static const gfx::RGBA8 colours[] = {{220, 40, 40, 255},  {40, 200, 60, 255},  {50, 50, 210, 255},
                                         {230, 200, 30, 255}, {30, 190, 200, 255}, {200, 60, 200, 255},
                                         {120, 70, 20, 255},  {20, 120, 70, 255},  {90, 90, 90, 255}};
    return colours[i % 9];
}

gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

class NineFrescoEditor : public vl::testing::PanelEditorTest {
protected:
    void SetUp() override {
        PanelEditorTest::SetUp();
        vl::registerCollageB();
    }
    static void open(vl::LaboratoryViewController& e, std::int64_t itemType) {
        e.mainMenuView(*e.menuView(), vl::MenuItem::itemWithImage(nullptr, "Tool", itemType));
    }
};

TEST_F(NineFrescoEditor, StrokePanelAndSlotSheetSetTheFramesTheExportShows) {
    const gfx::RGBA8 kGreen{0, 180, 0, 255}, kPurple{150, 0, 160, 255}, kWhite{255, 255, 255, 255};
    const gfx::Color green = gfx::Color::displayP3(0, 180 / 255.0, 0, 1), purple = gfx::Color::displayP3(150 / 255.0, 0, 160 / 255.0, 1);
    Harness h("phone-390");
    auto e = push(h, 38);
    auto lab = std::dynamic_pointer_cast<vl::NineFrescoView>(e->baseView());
    ASSERT_TRUE(lab);
    for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
        lab->nodeArray[i]->setupWithPhoto(solidPicture(400, 300, slotColour(i)), lab->nodeArray[i]->targetRatio);
    lab->reloadDataAtIndex(-1);
    h.runUntilIdle();

    // The stroke panel opens at the template's width, its slider ending at a fifth of the canvas.
    open(*e, vl::MenuItemType::Stroke);
    ASSERT_TRUE(e->mSlider && e->canvasColorView);
    EXPECT_DOUBLE_EQ(e->mSlider->value(), 4);
    EXPECT_DOUBLE_EQ(e->mSlider->maximumValue(), 0.2 * e->minWidth);
    e->mSlider->valueChangedBlock(9.7);
    EXPECT_EQ(lab->itemBorderWidth(), 9);
    e->canvasColorView->selectedBlock({green}, 0);
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lab->nodeArray[i]->imgBorderColor, green);
        EXPECT_EQ(lab->borderViewArray[i]->layer()->borderColor(), green);
        EXPECT_EQ(lab->borderViewArray[i]->layer()->borderWidth(), 9);
        EXPECT_NEAR(lab->itemViewArray[i]->frame().x(), 9, 1e-9);   // the photo inside the new border
    }
    e->bottomDoneAction();
    h.advance(0.5);
    h.runUntilIdle();

    // Slot 4's sheet: the border entry shows the template's width and colours frame 4 only; its
    // slider sets the one width too.
    tapSlot(h, *e, 4);
    ASSERT_TRUE(e->itemSheet);
    e->itemSheet->selectEntry(vl::lab_panels::SheetEntry::Border);
    h.advance(0.4);
    EXPECT_DOUBLE_EQ(e->mSlider->value(), 9);
    e->canvasColorView->selectedBlock({purple}, 0);
    e->mSlider->valueChangedBlock(6);
    EXPECT_EQ(lab->itemBorderWidth(), 6);
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lab->nodeArray[i]->imgBorderColor, i == 4 ? purple : green);
        EXPECT_EQ(lab->borderViewArray[i]->layer()->borderColor(), i == 4 ? purple : green);
        EXPECT_EQ(lab->nodeArray[i]->imgBorderWidth, 0);
    }

    // The editor's export: each photo framed in its own colour, the border as wide as the width
    // scaled to the picture, the canvas white between the frames.
    const double width = 780;
    vl::LabExportSnapshot snap = vl::prepareLabExport(*lab, width, {}, {}, 3);
    ASSERT_TRUE(snap.valid()) << snap.error;
    const vl::LabExportOutcome out = vl::renderLabExport(snap);
    ASSERT_TRUE(out.ok()) << out.error;
    ASSERT_EQ(out.image->pixelSize(), (gfx::Size{width, std::trunc(width * double(0.7f))}));
    EXPECT_TRUE(base::files::writeFileAtomically(std::string(VL_TEST_OUTPUT_DIR) + "/nine_fresco_editor.png",
                                                 gfx::encodePNG(*out.image)).ok());
    const double k = width / lab->bounds().width();
    const double b = 6 * k;   // the border in pixels
    for (std::size_t i : {0, 4, 7}) {
        SCOPED_TRACE(i);
        const gfx::Rect f = lab->frameArray[i];
        const int y = int(f.midY() * k);
        const gfx::RGBA8 frame = i == 4 ? kPurple : kGreen;
        EXPECT_TRUE(near(out.image->pixelAt(int(f.x() * k + b / 2), y), frame, 8));
        EXPECT_TRUE(near(out.image->pixelAt(int(f.maxX() * k - b / 2), y), frame, 8));
        EXPECT_TRUE(near(out.image->pixelAt(int(f.x() * k + b + 3), y), slotColour(i), 8));
        EXPECT_TRUE(near(out.image->pixelAt(int(f.midX() * k), int(f.y() * k + b / 2)), frame, 8));
        EXPECT_TRUE(near(out.image->pixelAt(int(f.x() * k) - 3, y), kWhite, 8));
    }
}

}  // namespace
