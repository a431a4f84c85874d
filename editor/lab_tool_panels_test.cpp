// The bottom-panel tools on a real editor over fixture templates: the canvas panel, the slot
// geometry panels, the frame and stroke panels and the style option strip (menu entry, strip,
// variants through fixture hooks). Pictures: canvas_gradient.png and canvas_blurred_slot.png
// (build folder).
#include <gtest/gtest.h>

#include "app/shell/view_frame.h"
#include "controls/custom_segmented_control.h"
#include "controls/custom_slider_view.h"
#include "controls/main_menu_view.h"
#include "controls/ratio_setting_view.h"
#include "editor/lab_canvas_panel.h"
#include "editor/lab_frame_panels.h"
#include "editor/lab_geometry_panels.h"
#include "editor/lab_style_options.h"
#include "editor/testing/panel_fixture.h"
#include "panels/color_setting_view.h"
#include "picker/thumb_strips.h"
#include "platform/base/files.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/photos/library.h"
#include "platform/ui/label.h"

namespace {

using host::testing::Harness;
namespace fs = std::filesystem;

// Adds an optional photo library to the panel editor fixture, along with a shortcut that sends a
// menu entry to the editor and one that casts the open tool to the class under test. The library
// is a shared object, so a test that opens it must have it closed again; libraryOpen_ records
// that.
class ToolPanels : public vl::testing::PanelEditorTest {
protected:
    // The empty sync block waits for its turn on the library's queue before the library closes.
    // The base teardown comes last because the library's folder and index lie under root_, which
    // the base fixture provides.
    void TearDown() override {
        if (libraryOpen_) {
            photos::PhotoLibrary::shared().queue().sync([] {});
            photos::PhotoLibrary::shared().close();
        }
        PanelEditorTest::TearDown();
    }
    // A library of solid JPEGs named "<n>.jpg".
    std::vector<photos::Asset> openLibrary(const std::vector<gfx::RGBA8>& colours) {
        const fs::path dir = root_ / "library";
        fs::create_directories(dir);
        // Each photo: its colour on the left, white on the right (so that a blur shows).
        for (std::size_t i = 0; i < colours.size(); ++i) {
            auto b = gfx::Bitmap::create(64, 48, gfx::AlphaInfo::NoneSkipLast);
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) b->setPixel(x, y, x < 32 ? colours[i] : gfx::RGBA8{250, 250, 250, 255});
            EXPECT_TRUE(base::files::writeFileAtomically(dir / (std::to_string(i) + ".jpg"),
                                                         gfx::encodeJPEG(*gfx::Image::make(b), 0.95))
                            .ok());
        }
        // The stored authorization is written before the library is opened, so the library finds
        // access already granted.
        EXPECT_TRUE(base::UserDefaults::standard()
                        .set(photos::PhotoLibrary::kAuthorizationKey,
                             base::Value(int(photos::AuthorizationStatus::Authorized)))
                        .ok());
        auto& library = photos::PhotoLibrary::shared();
        EXPECT_TRUE(library.open(dir, root_ / "index", false).ok());
        // The rescan comes before the fetch below, which has to find the JPEGs just written.
        library.rescanNow();
        libraryOpen_ = true;
        // Results are matched by file name, so entry i belongs to colours[i] whatever order the
        // fetch returns. A photo that is not found leaves a default asset in its place.
        std::vector<photos::Asset> assets(colours.size());
        photos::FetchOptions all;
        all.includeHidden = true;
        for (const photos::Asset& a : library.fetchAssets(all))
            for (std::size_t i = 0; i < colours.size(); ++i)
                if (a.filename == std::to_string(i) + ".jpg") assets[i] = a;
        return assets;
    }
    // Gives null both when no tool is open and when the open one is of another class, so one
    // ASSERT_TRUE on the result covers both.
    template <class T>
    static std::shared_ptr<T> panel(const vl::LaboratoryViewController& e) {
        return std::dynamic_pointer_cast<T>(e.toolPanel);
    }
    // Calls the editor's own menu handler with an entry built here instead of one from its menu.
    // The title "Tool" is what the canvas test then finds in the panel's title label.
    void open(vl::LaboratoryViewController& e, std::int64_t itemType) {
        auto item = vl::MenuItem::itemWithImage(nullptr, "Tool", itemType);
        e.mainMenuView(*e.menuView(), item);
    }
    bool libraryOpen_ = false;
};

TEST_F(ToolPanels, CanvasColoursGradientsAndTheMirroredBorderNode) {
    // The template's own colour buttons (as 105's): shown while the panel is open, a colour they
    // write marks the strip again.
    bool buttons = false;
    // Holds the callback the panel hands to the hook, so the test can fire it later in place of
    // the template's colour buttons.
    std::function<void()> picked;
    registerLab(9601, 2, nullptr, [&](vl::LabPanelHooks& hooks) {
        hooks.showCanvasColors = [&](vl::LabBaseView&, bool show, std::function<void()> block) {
            buttons = show;
            picked = std::move(block);
        };
    });
    Harness h("phone-390");
    auto border = std::make_shared<vl::LabNode>();
    // The border node is attached in the push callback; further down it has to carry the same
    // gradient and direction as the template.
    auto e = push(h, 9601, [&](vl::LaboratoryViewController& c) { c.borderNode = border; });
    open(*e, vl::MenuItemType::Canvas);
    auto p = panel<vl::LabCanvasPanel>(*e);
    ASSERT_TRUE(p);
    ASSERT_TRUE(e->bottomContainerView);
    EXPECT_EQ(e->bottomTitleLabel->text(), "Tool");
    EXPECT_TRUE(e->baseView()->editingBg);
    EXPECT_TRUE(buttons);
    // The template's colours are changed without going through the panel, so the strip can show
    // the new one only if the callback makes it read the settings again.
    e->baseView()->editSettings([](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::p3(1, 2, 3)}; });
    ASSERT_TRUE(picked);
    picked();
    EXPECT_EQ(e->canvasColorView->selectedColorArray, (std::vector<gfx::Color>{gfx::Color::p3(1, 2, 3)}));
    // Type control: colour strip for 0 and 1 (gradients with the direction control), pictures for 2.
    EXPECT_FALSE(e->canvasColorView->isHidden());
    EXPECT_TRUE(p->directionControl()->isHidden());
    // The control's block is called directly, with no segment selected by the test itself; the
    // checks that follow are about what the handler shows and hides.
    p->typeControl()->valueChangedBlock(1);
    EXPECT_TRUE(e->canvasColorView->showGradient());
    EXPECT_FALSE(p->directionControl()->isHidden());
    p->typeControl()->valueChangedBlock(2);
    EXPECT_TRUE(e->canvasColorView->isHidden());
    EXPECT_FALSE(p->pictureList()->isHidden());
    EXPECT_FALSE(e->mSlider->isHidden());
    // Back to gradients before two colours are chosen, since type 2 has just hidden the colour
    // strip.
    p->typeControl()->valueChangedBlock(1);

    const std::vector<gfx::Color> gradient{gfx::Color::p3(250, 40, 40), gfx::Color::p3(40, 40, 250)};
    e->canvasColorView->selectedBlock(gradient, 0);
    p->directionChanged(0);
    const auto& s = e->baseView()->settings();
    EXPECT_EQ(s.canvasColorArray, gradient);
    EXPECT_EQ(s.canvasDirection, 0);
    // After a colour choice the index of the background picture is -1, which stands for no
    // picture.
    EXPECT_EQ(s.bgIdx, -1);
    EXPECT_EQ(border->canvasColorArray, gradient);
    EXPECT_EQ(border->canvasDirection, 0);
    // Moves the harness clock on and drains pending work, so the picture is taken after the new
    // canvas has settled.
    h.advance(0.6);
    h.runUntilIdle();
    ASSERT_TRUE(h.snapshotToPNG(std::string(VL_TEST_OUTPUT_DIR) + "/canvas_gradient.png").ok());
    // The canvas's left edge is red, its right edge blue (horizontal gradient).
    auto shot = h.snapshot();
    // The snapshot has three pixels to a point. Sampling 3 points inside each edge, a frame
    // starting at x = 20 would be read at pixel (20 + 3) * 3 = 69.
    const gfx::Rect f = e->baseView()->frame();
    const gfx::RGBA8 left = shot->pixelAt(int((f.x() + 3) * 3), int(f.midY() * 3));
    const gfx::RGBA8 right = shot->pixelAt(int((f.maxX() - 3) * 3), int(f.midY() * 3));
    // Channels are compared with each other instead of with exact values, because 3 points in the
    // gradient has already moved on a little and the colours have passed through a conversion.
    EXPECT_GT(left.r, left.b);
    EXPECT_GT(right.b, right.r);

    // The custom popup: one colour leaves "singlecolor", several switch to "multicolor".
    p->customColors({gfx::Color::p3(10, 120, 10)});
    EXPECT_EQ(p->typeControl()->selectedSegmentIndex(), 0);
    EXPECT_TRUE(p->directionControl()->isHidden());
    EXPECT_EQ(e->canvasColorView->selectedColorArray.size(), 1u);
    p->customColors(gradient);
    EXPECT_EQ(p->typeControl()->selectedSegmentIndex(), 1);
    EXPECT_FALSE(p->directionControl()->isHidden());
    EXPECT_EQ(e->baseView()->settings().canvasColorArray, gradient);

    // Closing keeps the canvas and drops the controls once the panel slid out.
    e->bottomDoneAction();
    // The tool and the editing flag are gone as soon as Done is handled, while the container and
    // the colour strip are checked only after the clock has passed the slide-out.
    EXPECT_FALSE(e->toolPanel);
    EXPECT_FALSE(e->baseView()->editingBg);
    h.advance(0.4);
    h.runUntilIdle();
    EXPECT_FALSE(e->bottomContainerView);
    EXPECT_FALSE(e->toolPanel);
    EXPECT_FALSE(e->canvasColorView);
    EXPECT_FALSE(e->baseView()->editingBg);
    // Closing has to call the template's hook a second time, now with show false.
    EXPECT_FALSE(buttons);
    EXPECT_EQ(e->baseView()->settings().canvasColorArray, gradient);
}

TEST_F(ToolPanels, CanvasPicturesKeepTheirSlotsBlurAndThePicker) {
    const auto assets = openLibrary({{230, 30, 30, 255}, {30, 30, 230, 255}});
    registerLab(9602, 4);
    Harness h("phone-390");
    auto border = std::make_shared<vl::LabNode>();
    auto e = push(h, 9602, [&](vl::LaboratoryViewController& c) { c.borderNode = border; });
    auto l = lab(*e);
    // Slots 1 and 3 hold library photos; slot 0 and 2 hold pictures.
    l->nodeArray[1]->setupWithPhoto(vl::PhotoItem{assets[0]}, 1);
    l->nodeArray[3]->setupWithPhoto(vl::PhotoItem{assets[1]}, 1);
    open(*e, vl::MenuItemType::Canvas);
    auto p = panel<vl::LabCanvasPanel>(*e);
    ASSERT_TRUE(p);
    // Of the four slots, the two with library photos are offered; the third entry is the one that
    // opens the picker.
    ASSERT_EQ(p->pictures().size(), 3u);
    EXPECT_EQ(p->pictureList()->dataSource().size(), 3u);
    // Three entries of 65 points plus 15 make the list 210 points wide.
    EXPECT_NEAR(vl::frame::width(*p->pictureList()), 3 * 65 + 15, 0.01);
    // The second entry shows slot 3, whatever its position in the list.
    p->typeControl()->setSelectedSegmentIndex(2);
    p->typeControl()->valueChangedBlock(2);
    // Position 1 in the list is the second slot with a library photo, slot 3, so the expected
    // picture is assets[1].
    p->pictureList()->selectedBlock(nullptr, nullptr, 1);
    // The settings are a value the template replaces on each change: read them afresh.
    auto settings = [&]() -> const vl::LabSettings& { return e->baseView()->settings(); };
    ASSERT_TRUE(e->baseView()->bgAsset);
    EXPECT_EQ(*e->baseView()->bgAsset, assets[1]);
    // bgIdx holds the position in the list, 1, and not the slot number 3. Mixing the two up would
    // mark the wrong entry.
    EXPECT_EQ(settings().bgIdx, 1);
    EXPECT_TRUE(settings().allowBlurBg);
    // A picture just chosen starts with a blur of 20, and the slider and the border node have to
    // agree with the template on it.
    EXPECT_EQ(settings().bgBlurRadius, 20);
    EXPECT_DOUBLE_EQ(e->mSlider->value(), 20);
    ASSERT_TRUE(border->bgAsset);
    EXPECT_EQ(*border->bgAsset, assets[1]);
    EXPECT_EQ(border->bgBlurRadius, 20);

    // The blur slider: the tip while moving, the blur on release.
    e->mSlider->valueChangedBlock(35);
    EXPECT_EQ(e->tipLabel()->text(), "Blur: 35");
    // The count is taken after the move, so the one further load belongs to the release.
    const int blurs = l->blurLoads;
    e->mSlider->valueEndBlock(35);
    EXPECT_EQ(l->blurLoads, blurs + 1);
    EXPECT_EQ(settings().bgBlurRadius, 35);
    EXPECT_FALSE(e->tipLabel());
    h.advance(1);
    h.runUntilIdle();
    ASSERT_TRUE(h.snapshotToPNG(std::string(VL_TEST_OUTPUT_DIR) + "/canvas_blurred_slot.png").ok());

    // A colour afterwards removes the picture and the blur from the template and the border node.
    e->canvasColorView->selectedBlock({gfx::Color::p3(200, 200, 0)}, 0);
    EXPECT_FALSE(e->baseView()->bgAsset);
    EXPECT_EQ(settings().bgBlurRadius, 0);
    EXPECT_FALSE(settings().allowBlurBg);
    EXPECT_FALSE(border->bgAsset);
    EXPECT_EQ(border->bgIdx, -1);

    // The last entry opens the picker for a background picture.
    const int picks = e->pickPhotoRequests;
    // With two photo slots at positions 0 and 1, position 2 is the picker entry. bgIdx becomes 2
    // as soon as it is tapped, before a photo has been chosen, and the blur is 0.
    p->pictureList()->selectedBlock(nullptr, nullptr, 2);
    EXPECT_EQ(e->pickPhotoRequests, picks + 1);
    EXPECT_EQ(e->baseView()->settings().bgIdx, 2);
    EXPECT_EQ(e->baseView()->settings().bgBlurRadius, 0);
}

TEST_F(ToolPanels, ItemRatioListsMarksSlotRulesAndTheSheet) {
    std::vector<std::size_t> ruled;
    registerLab(9603, 3, [](vl::testing::CountingLab& l) { l.testSettings().allowItemRatio = true; },
                [&](vl::LabPanelHooks& hooks) {
                    // Notes each slot it is asked about before passing the question on, so the
                    // test can check both the order and that no slot is asked twice.
                    hooks.slotRatio = [&](const vl::LabBaseView&, std::size_t i, std::size_t n, double r) {
                        ruled.push_back(i);
                        return vl::lab_panels::heroSlotRatio(2, i, n, r);
                    };
                });
    Harness h("phone-390");
    auto e = push(h, 9603);
    auto l = lab(*e);
    // 1 / 2.35 is about 0.4255, which is 0.0105 away from 0.415 and so within the tolerance of
    // 0.02.
    e->baseView()->setItemRatio(0.415);
    open(*e, vl::MenuItemType::Ratio);
    auto p = panel<vl::LabGeometryPanels>(*e);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ratioTitles().size(), 12u);
    EXPECT_EQ(e->itemRatioView->selectedIndex(), 11);   // "1:2.35", the last within 0.02
    EXPECT_FALSE(p->allowOriginal());
    p->pickRatio(6, 1);
    EXPECT_EQ(e->baseView()->itemRatio(), 1);
    EXPECT_EQ(e->baseView()->settings().itemRatioString, "1:1");
    // One pick asks the hook once for each of the three slots, in slot order.
    EXPECT_EQ(ruled, (std::vector<std::size_t>{0, 1, 2}));
    // The slots take the hook's answers, 1.25 and 1.5 for a picked ratio of 1, while the template
    // itself keeps the picked 1.
    EXPECT_DOUBLE_EQ(l->nodeArray[0]->targetRatio, 1.25);
    EXPECT_DOUBLE_EQ(l->nodeArray[1]->targetRatio, 1.5);
    EXPECT_FALSE(l->allowLoadImage);
    // The first panel is closed here, which is why the panel has to be fetched again after the
    // menu is used with the slot's sheet open.
    e->bottomDoneAction();

    // With a slot's sheet open: L0 for that slot, its own ratio marked, the sheet back after a pick.
    l->nodeArray[2]->reloadWithTargetRatio(16.0 / 9);
    tapSlot(h, *e, 2);
    // Counted after the tap so that the tap's own request is left out; exactly one more is
    // expected by the end of the pick.
    const int sheets = e->sheetRequests;
    open(*e, vl::MenuItemType::Ratio);
    p = panel<vl::LabGeometryPanels>(*e);
    // Entry 3 matches the slot's own 16:9. The template's ratio is still 1, which would have
    // marked entry 6.
    EXPECT_EQ(e->itemRatioView->selectedIndex(), 3);
    p->pickRatio(9, 9.0 / 16);
    EXPECT_EQ(l->nodeArray[2]->ratioIndex, 9);
    EXPECT_NEAR(l->nodeArray[2]->targetRatio, 9.0 / 16, 1e-12);
    EXPECT_EQ(e->sheetRequests, sheets + 1);
    // The refreshed sheet leaves the shared ratio list in the panel that holds it.
    EXPECT_EQ(e->itemRatioView->superview(), e->bottomBodyView.get());
    EXPECT_FALSE(e->itemRatioView->isHidden());
    // A second pick in the same panel shows that the list still works, and still addresses slot 2,
    // after the sheet was refreshed.
    p->pickRatio(6, 1);
    EXPECT_EQ(l->nodeArray[2]->ratioIndex, 6);
}

TEST_F(ToolPanels, TheOneSlotAutoCanBePickedAgain) {
    registerLab(9604, 1, [](vl::testing::CountingLab& l) {
        l.testSettings().allowItemRatio = true;
        l.testSettings().maxNodeCount = 1;
    });
    Harness h("phone-390");
    auto e = push(h, 9604);
    // A ratio of -1 stands for the automatic one, which is entry 0 of the list.
    e->baseView()->setItemRatio(-1);
    open(*e, vl::MenuItemType::Ratio);
    auto p = panel<vl::LabGeometryPanels>(*e);
    ASSERT_TRUE(p);
    // The original ratio is offered here, with a single slot, and was not in the three-slot
    // template of the test before.
    EXPECT_TRUE(p->allowOriginal());
    EXPECT_EQ(e->itemRatioView->selectedIndex(), 0);
    // Selections go through the list's own collection view handler instead of pickRatio, so the
    // way the list treats a repeated tap is tested too.
    auto& cv = *e->itemRatioView->collectionView();
    e->itemRatioView->didSelectItemAtIndexPath(cv, ui::IndexPath{0, 6});
    EXPECT_EQ(e->baseView()->itemRatio(), 1);
    e->itemRatioView->didSelectItemAtIndexPath(cv, ui::IndexPath{0, 0});
    EXPECT_EQ(e->baseView()->itemRatio(), -1);
    // The ratio is changed without the list knowing, so entry 0 stays marked. If the list ignored
    // a tap on the marked entry, the ratio would remain 5.
    e->baseView()->setItemRatio(5);
    e->itemRatioView->didSelectItemAtIndexPath(cv, ui::IndexPath{0, 0});   // marked, and reported again
    EXPECT_EQ(e->baseView()->itemRatio(), -1);
}

TEST_F(ToolPanels, SpacingRangesDirectionAndTheTip) {
    // Type 20 has the range from -20 to 20 and the direction control; 9605 is the contrast, with
    // neither negative spacing nor a second direction.
    registerLab(20, 2);
    registerLab(9605, 2);
    Harness h("phone-390");
    auto e = push(h, 20);
    open(*e, vl::MenuItemType::Space);
    auto p = panel<vl::LabGeometryPanels>(*e);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->itemSpacingSlider()->minimumValue(), -20);
    EXPECT_EQ(p->itemSpacingSlider()->maximumValue(), 20);
    ASSERT_TRUE(p->spacingTypeControl());
    p->itemSpacingSlider()->valueChangedBlock(-6);
    EXPECT_EQ(e->baseView()->settings().itemSpacing, -6);
    EXPECT_EQ(e->tipLabel()->text(), "Spacing:-6");
    // The tip lasts as long as the drag: the changed block puts it up and the end block takes it
    // away.
    p->itemSpacingSlider()->valueEndBlock(-6);
    EXPECT_FALSE(e->tipLabel());
    // Segment 1 turns the same slider over to spacingY. The -6 already set for itemSpacing must
    // survive the -3 written now, as the two directions are stored apart.
    p->spacingTypeControl()->setSelectedSegmentIndex(1);
    p->spacingTypeControl()->valueChangedBlock(1);
    p->itemSpacingSlider()->valueChangedBlock(-3);
    EXPECT_EQ(e->baseView()->settings().spacingY, -3);
    EXPECT_EQ(e->baseView()->settings().itemSpacing, -6);
    // Switching back has to load the stored -6 into the slider; otherwise it would still show the
    // -3 of the other direction and the next drag would start from there.
    p->spacingTypeControl()->setSelectedSegmentIndex(0);
    p->spacingTypeControl()->valueChangedBlock(0);
    EXPECT_DOUBLE_EQ(p->itemSpacingSlider()->value(), -6);
    EXPECT_EQ(p->itemSpacingSlider()->minimumValue(), -20);

    // The negative range and the direction control depend on the type, so this template's slider
    // starts at 0 and its control is null.
    auto plain = push(h, 9605);
    open(*plain, vl::MenuItemType::Space);
    auto q = panel<vl::LabGeometryPanels>(*plain);
    EXPECT_EQ(q->itemSpacingSlider()->minimumValue(), 0);
    EXPECT_FALSE(q->spacingTypeControl());
}

TEST_F(ToolPanels, PaddingLayoutsAndThePaperTop) {
    registerLab(9606, 2);
    // The two paper flags are what sets this template apart from 9606, and with them the panel
    // shows four sides instead of two.
    registerLab(9607, 2, [](vl::testing::CountingLab& l) {
        l.testSettings().allowPaper = true;
        l.testSettings().isPaper = true;
    });
    Harness h("phone-390");
    auto e = push(h, 9606);
    open(*e, vl::MenuItemType::BorderPadding);
    auto p = panel<vl::LabGeometryPanels>(*e);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->fourSides());
    EXPECT_TRUE(p->padSlider(0) && p->padSlider(1));
    EXPECT_FALSE(p->padSlider(2) || p->padSlider(3));
    const double W = vl::frame::width(*e->bottomBodyView);
    // At a body width of 390 the slider is 390 - 80 = 310 wide and runs from x = 55 to 365, which
    // leaves 25 points on the right.
    EXPECT_EQ(p->padSlider(0)->frame(), (gfx::Rect{55, 2.5, W - 80, 35}));
    // The top padding may reach half the canvas height, the point at which equal paddings above
    // and below would meet.
    EXPECT_DOUBLE_EQ(p->padSlider(1)->maximumValue(), vl::frame::height(*e->baseView()) / 2);
    p->padSlider(1)->valueChangedBlock(9);
    EXPECT_EQ(e->baseView()->settings().paddingTop, 9);
    EXPECT_EQ(e->tipLabel()->text(), "Padding Top:9");

    auto paper = push(h, 9607);
    open(*paper, vl::MenuItemType::BorderPadding);
    auto q = panel<vl::LabGeometryPanels>(*paper);
    ASSERT_TRUE(q->fourSides());
    // Two columns of width S share the body: 20 + S + 15 + S + 20 = W. At a width of 390, S is
    // 167.5 and the right column starts at 202.5.
    const double S = (vl::frame::width(*paper->bottomBodyView) - 55) / 2;
    EXPECT_EQ(q->padSlider(2)->frame(), (gfx::Rect{20 + S + 15, 40, S, 35}));
    EXPECT_EQ(q->padSlider(3)->frame(), (gfx::Rect{20 + S + 15, 130, S, 35}));
    EXPECT_EQ(q->padLabel(2)->text(), "Right");
    // For paper the limit is taken from the height of the editor's view, at 0.8 of it, and not
    // from half the canvas height as in the plain template.
    EXPECT_DOUBLE_EQ(q->padSlider(1)->maximumValue(), 0.8 * vl::frame::height(paper->view()));
    q->padSlider(3)->valueChangedBlock(4);
    EXPECT_EQ(paper->baseView()->settings().paddingBottom, 4);
}

TEST_F(ToolPanels, ScaleThroughHooksAndCorner) {
    double scale = 0;
    bool opened = false;
    registerLab(9608, 2, nullptr, [&](vl::LabPanelHooks& hooks) {
        hooks.scaleRange = [](const vl::LabBaseView&) { return vl::LabPanelHooks::ScaleRange{0.2, 5}; };
        // The value returned on opening is where the slider starts, here 1.5. The flag pairs this
        // hook with scaleClosed, which has to clear it again.
        hooks.openScale = [&](vl::LabBaseView&) {
            opened = true;
            return 1.5;
        };
        hooks.setScale = [&](vl::LabBaseView&, double v) { scale = v; };
        hooks.scaleClosed = [&](vl::LabBaseView&) { opened = false; };
    });
    registerLab(57, 3);
    Harness h("phone-390");
    auto e = push(h, 9608);
    open(*e, vl::MenuItemType::Scale);
    ASSERT_TRUE(e->mSlider);
    EXPECT_TRUE(opened);
    EXPECT_EQ(e->mSlider->minimumValue(), 0.2);
    EXPECT_EQ(e->mSlider->maximumValue(), 5);
    EXPECT_EQ(e->mSlider->value(), 1.5);
    e->mSlider->valueChangedBlock(2.5);
    EXPECT_EQ(scale, 2.5);
    e->bottomDoneAction();
    EXPECT_FALSE(opened);   // the template's close row ran

    open(*e, vl::MenuItemType::Corner);
    auto p = panel<vl::LabGeometryPanels>(*e);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->itemSpacingSlider()->maximumValue(), 100);
    // The corner is cut to a whole number, so 12.8 gives 12 and not 13, in the template as well as
    // in the title.
    p->itemSpacingSlider()->valueChangedBlock(12.8);
    EXPECT_EQ(e->baseView()->itemCorner(), 12);
    EXPECT_EQ(e->bottomTitleLabel->text(), "Corner: 12");

    auto border = std::make_shared<vl::LabNode>();
    auto free = push(h, 57, [&](vl::LaboratoryViewController& c) { c.borderNode = border; });
    // One slot is given another border type beforehand, so the loop below can show that the corner
    // slider resets it to 0 along with setting the radius.
    free->baseView()->nodeArray[1]->borderType = 1;
    open(*free, vl::MenuItemType::Corner);
    panel<vl::LabGeometryPanels>(*free)->itemSpacingSlider()->valueChangedBlock(7);
    for (const auto& node : free->baseView()->nodeArray) {
        EXPECT_EQ(node->imgCornerRadius, 7);
        EXPECT_EQ(node->borderType, 0);
    }
    // The border node takes the new corner too, so the frame keeps the same rounding as the slots.
    EXPECT_EQ(border->itemCorner, 7);
}

TEST_F(ToolPanels, StrokeRowsPerTemplate) {
    // The starting values differ between slots on purpose: the width and colour sit on the first,
    // which the panel reads, and a border type of 1 on the third, which has to be reset.
    registerLab(8, 3, [](vl::testing::CountingLab& l) {
        l.nodeArray[0]->imgBorderWidth = 6;
        l.nodeArray[0]->imgBorderColor = gfx::Color::p3(1, 2, 3);
        l.nodeArray[2]->borderType = 1;
    });
    // The hooks hold references to these locals, which must outlive the editors that call them.
    double width = 4;
    std::vector<std::int64_t> targets;
    registerLab(38, 3, nullptr, [&](vl::LabPanelHooks& hooks) {
        hooks.strokeWidth = [&](const vl::LabBaseView&) { return width; };
        hooks.setStrokeWidth = [&](vl::LabBaseView&, double v) { width = v; };
        hooks.strokeColor = [](const vl::LabBaseView&, std::int64_t) { return std::optional<gfx::Color>(gfx::Color::p3(9, 9, 9)); };
        hooks.setStrokeColor = [&](vl::LabBaseView&, const gfx::Color&, std::int64_t target) { targets.push_back(target); };
    });
    Harness h("phone-390");
    auto e = push(h, 8);
    open(*e, vl::MenuItemType::Stroke);
    // The same 4 reaches setStrokeColor as its target for type 38 further down.
    EXPECT_EQ(e->colorActionType, 4);
    ASSERT_TRUE(e->mSlider);
    // The slider opens at the first slot's width, not 0.
    EXPECT_DOUBLE_EQ(e->mSlider->value(), 6);
    // The widest stroke is a fifth of minWidth, which comes to 78 points when that is 390.
    EXPECT_DOUBLE_EQ(e->mSlider->maximumValue(), 0.2 * e->minWidth);
    EXPECT_EQ(e->canvasColorView->selectedColorArray, (std::vector<gfx::Color>{gfx::Color::p3(1, 2, 3)}));
    // Width and colour are read from the first slot but written to all three, and the third slot's
    // border type returns to 0.
    e->mSlider->valueChangedBlock(9);
    e->canvasColorView->selectedBlock({gfx::Color::p3(0, 200, 0)}, 0);
    for (const auto& node : e->baseView()->nodeArray) {
        EXPECT_EQ(node->imgBorderWidth, 9);
        EXPECT_EQ(node->borderType, 0);
        EXPECT_EQ(node->imgBorderColor, gfx::Color::p3(0, 200, 0));
    }

    auto nine = push(h, 38);
    open(*nine, vl::MenuItemType::Stroke);
    // This type keeps its stroke outside the slots, so the slider starts from the hook's 4 and
    // writes back through the hook.
    EXPECT_DOUBLE_EQ(nine->mSlider->value(), 4);
    nine->mSlider->valueChangedBlock(11);
    EXPECT_EQ(width, 11);
    nine->canvasColorView->selectedBlock({gfx::Color::p3(0, 0, 200)}, 0);
    EXPECT_EQ(targets, (std::vector<std::int64_t>{4}));
    // The palette's background region: the stroke panel with that colour marked.
    auto p = vl::LabFramePanels::editBorderColorAction(nine, gfx::Color::p3(50, 60, 70));
    ASSERT_TRUE(p);
    // The colour passed in wins over the one the strokeColor hook would give, which is always (9,
    // 9, 9).
    EXPECT_EQ(nine->canvasColorView->selectedColorArray, (std::vector<gfx::Color>{gfx::Color::p3(50, 60, 70)}));
}

TEST_F(ToolPanels, FramePanelControls) {
    std::int64_t frameIndex = 1;
    gfx::ImagePtr framePicture;
    // The left border starts at 5 so that the side sliders can be seen to open at the slot's own
    // values.
    registerLab(16, 1, [](vl::testing::CountingLab& l) { l.nodeArray[0]->imgBorderLeft = 5; },
                [&](vl::LabPanelHooks& hooks) {
                    hooks.frameIndex = [&](const vl::LabBaseView&) { return frameIndex; };
                    hooks.setFrame = [&](vl::LabBaseView&, std::int64_t i, const gfx::ImagePtr& picture) {
                        frameIndex = i;
                        framePicture = picture;
                    };
                });
    Harness h("phone-390");
    auto e = push(h, 16);
    open(*e, vl::MenuItemType::PhotoFrame);
    auto p = panel<vl::LabFramePanels>(*e);
    ASSERT_TRUE(p);
    // A picture frame is on: the list shows, with its frame selected.
    EXPECT_EQ(p->borderTypeControl()->selectedSegmentIndex(), 1);
    EXPECT_FALSE(p->frescoListView()->isHidden());
    EXPECT_TRUE(e->canvasColorView->isHidden());
    EXPECT_TRUE(p->sideSlider(0)->isHidden());
    EXPECT_EQ(p->frescoListView()->selectedIndex(), 1);
    // Slider 0 is the left side. It has its value already, though it stays hidden while a picture
    // frame is on.
    EXPECT_DOUBLE_EQ(p->sideSlider(0)->value(), 5);
    // A colour turns the picture frame off and colours the first slot's border.
    p->frameTypeChanged(0);
    EXPECT_FALSE(e->canvasColorView->isHidden());
    auto& first = *e->baseView()->nodeArray[0];
    // Taken before three changes: a colour, a side width and a picture frame. The last check asks
    // for more than layouts + 2, so there must be at least three further set-ups.
    const int layouts = lab(*e)->setupViewsCount;
    e->canvasColorView->selectedBlock({gfx::Color::p3(200, 0, 0)}, 0);
    // Choosing a colour passes -1 and no picture to the hook, and the list loses its selection as
    // well, so the two kinds of frame never show at once.
    EXPECT_EQ(frameIndex, -1);
    EXPECT_FALSE(framePicture);
    EXPECT_EQ(first.imgBorderColor, gfx::Color::p3(200, 0, 0));
    EXPECT_EQ(p->frescoListView()->selectedIndex(), -1);
    // Slider 3 is the bottom side. The left border must keep its 5, since each slider writes one
    // side.
    p->sideSlider(3)->valueChangedBlock(17);
    EXPECT_EQ(first.imgBorderBottom, 17);
    EXPECT_EQ(first.imgBorderLeft, 5);
    auto picture = vl::testing::solidPicture(10, 10, {1, 1, 1, 255});
    p->pictureFrameChosen(picture, 0);
    EXPECT_EQ(frameIndex, 0);
    // The hook must receive the very picture that was chosen, together with its position 0.
    EXPECT_EQ(framePicture, picture);
    EXPECT_GT(lab(*e)->setupViewsCount, layouts + 2);
}

TEST_F(ToolPanels, StyleStripToggleAndThePaletteMenuSwap) {
    // A two-state template (51): the menu entry flips it and its picture, no panel opens.
    long arranged = 0;
    registerLab(51, 3, nullptr, [&](vl::LabPanelHooks& hooks) {
        // Returns the state before the flip, and extraIndex takes that value. The first tap turns
        // arranged from 0 to 1 and gives 0, so the entry keeps picture 0; the second turns it back
        // to 0 and gives 1, so picture 1 shows.
        hooks.toggleVariant = [&](vl::LabBaseView&) {
            const long before = arranged;
            arranged = 1 - arranged;
            return before;
        };
    });
    Harness h("phone-390");
    auto e = push(h, 51);
    ASSERT_TRUE(e->allowExtra);
    ASSERT_EQ(e->extraThumbArray.size(), 2u);
    ASSERT_TRUE(e->extraItem);
    EXPECT_EQ(e->extraItem->image, e->extraThumbArray[0]);
    open(*e, vl::MenuItemType::Variant);
    EXPECT_FALSE(e->bottomContainerView);
    EXPECT_EQ(arranged, 1);
    EXPECT_EQ(e->extraIndex, 0);
    open(*e, vl::MenuItemType::Variant);
    EXPECT_EQ(e->extraIndex, 1);
    EXPECT_EQ(e->extraItem->image, e->extraThumbArray[1]);

    // The palette (17): the strip, and the menu swap across arrangements 1 and 2.
    long position = 0;
    std::vector<long> applied;
    registerLab(17, 2, [](vl::testing::CountingLab& l) { l.testSettings().allowItemRatio = true; },
                [&](vl::LabPanelHooks& hooks) {
        // Reports where the template stands, starting at arrangement 0, which belongs to the short
        // menu.
        hooks.variantPosition = [&](const vl::LabBaseView&) { return position; };
        hooks.applyVariant = [&](vl::LabBaseView&, long i) {
            position = i;
            applied.push_back(i);
            return true;
        };
    });
    auto palette = push(h, 17);
    ASSERT_EQ(palette->extraOptionArray.size(), 8u);
    const std::size_t shortMenu = palette->menuArray.size();
    open(*palette, vl::MenuItemType::Variant);
    auto strip = panel<vl::LabStyleOptions>(*palette);
    ASSERT_TRUE(strip);
    // The cells have the proportions of the small palette picture, 22 by 20 points.
    EXPECT_DOUBLE_EQ(strip->maskListView()->ratio(), 22.0 / 20.0);
    // Going from arrangement 0 to 3 crosses the border between 1 and 2, so the menu is replaced by
    // the full one and the canvas ratio becomes available.
    strip->maskListView()->selectedBlock(nullptr, nullptr, 3);
    EXPECT_EQ(palette->extraIndex, 3);
    EXPECT_TRUE(palette->baseView()->settings().allowCanvasRatio);
    EXPECT_TRUE(palette->baseView()->settings().autoCanvasRatio);
    std::vector<std::string> titles;
    for (const auto& item : palette->menuArray) titles.push_back(item->title);
    // The kept entries: strip, Album, Ratio, Text (when the type has captions), Border, Corner, Scale, Watermark.
    std::vector<std::string> full{"Layout", "Album", "Ratio", "Text", "Border", "Corner", "Scale", "Watermark"};
    // Text stands at index 3 and is taken out of the expected list when this type has no captions.
    if (!palette->textItem) full.erase(full.begin() + 3);
    EXPECT_EQ(titles, full);
    EXPECT_EQ(palette->menuView()->menuArray().size(), full.size());
    vl::LabStyleOptions::setupWithExtraIndex(*palette, 5);   // within 2-7: the menu stays
    EXPECT_EQ(palette->menuArray.size(), full.size());
    // Crossing back below 2 drops Border, Corner and Scale from the menu and turns the canvas
    // ratio off again.
    vl::LabStyleOptions::setupWithExtraIndex(*palette, 1);
    EXPECT_FALSE(palette->baseView()->settings().allowCanvasRatio);
    titles.clear();
    for (const auto& item : palette->menuArray) titles.push_back(item->title);
    std::vector<std::string> shortList{"Layout", "Album", "Ratio", "Text", "Watermark"};
    if (!palette->textItem) shortList.erase(shortList.begin() + 3);
    EXPECT_EQ(titles, shortList);
    // The hook runs once per choice, also for 5, where the menu stayed as it was.
    EXPECT_EQ(applied, (std::vector<long>{3, 5, 1}));
    EXPECT_EQ(palette->extraItem->image, palette->extraThumbArray[1]);
    (void)shortMenu;
}

}  // namespace

namespace {

TEST_F(ToolPanels, VariantsThatReachTheBaseMembers) {
    std::vector<long> applied;
    auto hook = [&](vl::LabPanelHooks& hooks) {
        // Returns false where the palette's hook returned true, and changes nothing in the
        // template. The ratios and spacing checked below therefore have to come from the editor's
        // own handling of these types.
        hooks.applyVariant = [&](vl::LabBaseView&, long i) {
            applied.push_back(i);
            return false;
        };
    };
    registerLab(82, 5, [](vl::testing::CountingLab& l) { l.testSettings().allowItemRatio = true; }, hook);
    registerLab(20, 2, nullptr, hook);
    Harness h("phone-390");
    // The lineup: an upright variant's portrait ratio turns to its reciprocal for a lying one.
    auto lineup = push(h, 82);
    // Going to lying variant 6, the ratio becomes 1 / 0.5 = 2. The first three slots then get 2 /
    // 2 = 1, 2 / 1.3 = about 1.54 and 2.
    lineup->baseView()->setItemRatio(0.5);
    vl::LabStyleOptions::setupWithExtraIndex(*lineup, 6);
    EXPECT_DOUBLE_EQ(lineup->baseView()->itemRatio(), 2);
    EXPECT_DOUBLE_EQ(lineup->baseView()->nodeArray[0]->targetRatio, 1);        // r / 2
    // The divisor is a single-precision 1.3, slightly below the double 1.3; dividing by the latter
    // would miss the expected value under EXPECT_DOUBLE_EQ.
    EXPECT_DOUBLE_EQ(lineup->baseView()->nodeArray[1]->targetRatio, 2 / double(1.3f));
    EXPECT_DOUBLE_EQ(lineup->baseView()->nodeArray[2]->targetRatio, 2);
    // Upright again, the ratio turns back from 2 to 0.5. Slot 0 gets 2 * 0.5 = 1, the same number
    // as before but by the other rule.
    vl::LabStyleOptions::setupWithExtraIndex(*lineup, 0);
    EXPECT_DOUBLE_EQ(lineup->baseView()->itemRatio(), 0.5);
    EXPECT_DOUBLE_EQ(lineup->baseView()->nodeArray[0]->targetRatio, 1);        // 2r
    EXPECT_EQ(lineup->extraIndex, 0);
    // The phone pair: variant 1 on one line, the others staggered by a tenth of the shorter side.
    auto phones = push(h, 20);
    vl::LabStyleOptions::setupWithExtraIndex(*phones, 1);
    EXPECT_EQ(phones->baseView()->settings().spacingY, 0);
    vl::LabStyleOptions::setupWithExtraIndex(*phones, 2);
    // A tenth of the shorter side of the 390-point phone is 39.
    EXPECT_EQ(phones->baseView()->settings().spacingY, 39);
    EXPECT_EQ(phones->extraIndex, 2);
    EXPECT_EQ(phones->extraItem->image, phones->extraThumbArray[2]);
    // Both editors write to the same list, the lineup's 6 and 0 first and then the phone pair's 1
    // and 2, so the hook was asked once for each choice even though it declined.
    EXPECT_EQ(applied, (std::vector<long>{6, 0, 1, 2}));
}

}  // namespace
