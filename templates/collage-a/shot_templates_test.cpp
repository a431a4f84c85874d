// The camera shot templates: the arrangements of shot types 1 to 4, the inset's corner, the
// editor's canvas sizing, and the export of the inset over the large photo.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/dispatch.h"
#include "platform/photos/request_test_support.h"
#include "templates/collage-a/dual_lab_view.h"
#include "templates/collage-a/shot_four_view.h"
#include "templates/collage-a/shot_templates.h"
#include "editor/lab_setup.h"

namespace {

using photos::testing::near;

// One flat colour over the whole picture lets a test sample a single pixel and know which shot it
// came from, wherever the crop falls.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

// Compares each side within a hundredth of a point, since the expected frames come from divisions
// that need not be exact in floating point.
void expectRect(const gfx::Rect& actual, const gfx::Rect& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 0.01);
    EXPECT_NEAR(actual.y(), expected.y(), 0.01);
    EXPECT_NEAR(actual.width(), expected.width(), 0.01);
    EXPECT_NEAR(actual.height(), expected.height(), 0.01);
}

class ShotTemplatesTest : public ::testing::Test {
protected:
    // The templates are built and laid out directly on the test's thread, so it is declared the
    // main thread before each test.
    void SetUp() override { base::MainLoop::markCurrentThreadAsMain(); }
};

// Checks the frames of each shot type with no photos at all, which shows that the layout depends
// on the ratio, paddings, spacing and canvas alone.
TEST_F(ShotTemplatesTest, ShotTypesArrangeTheirSlots) {
    struct Case {
        const char* name;
        long shotType;
        double ratio;
        gfx::Size canvas;
        std::int64_t padding, spacing;
        std::vector<gfx::Rect> frames;
    };
    // Two of the frames worked out: on the 400 x 400 canvas with paddings of 10 the large photo is
    // 380 high and 285 wide, and its inset is 0.3 of that, 85.5 x 114. The column on 100 x 250
    // needs 10 + 4 x 45 + 3 x 10 = 220, so half of the 30 left over moves its first cell from 5
    // down to 20.
    const Case cases[] = {
        {"1 on its auto canvas: the large photo fills it, the inset 15 in from the top right", 1, 0.75, {300, 400}, 0, 0,
         {{0, 0, 300, 400}, {300 - 15 - 90, 15, 90, 120}}},
        {"1 on a fixed 1:1 canvas: full height, centred", 1, 0.75, {400, 400}, 10, 0,
         {{(400 - 285) / 2.0, 10, 285, 380}, {(400 - 285) / 2.0 + 285 - 15 - 85.5, 25, 85.5, 114}}},
        {"2 with spacing 0: the photos touch", 2, 0.75, {300, 200}, 0, 0, {{0, 0, 150, 200}, {150, 0, 150, 200}}},
        {"2 with spacing 10, capped height: centred", 2, 0.75, {400, 200}, 0, 10, {{45, 0, 150, 200}, {205, 0, 150, 200}}},
        {"3: one column filling the width, centred vertically", 3, 2, {100, 250}, 5, 10,
         {{5, 20, 90, 45}, {5, 75, 90, 45}, {5, 130, 90, 45}, {5, 185, 90, 45}}},
        {"3 under a capped height: the column shrinks and is centred", 3, 2, {200, 130}, 5, 0,
         {{70, 5, 60, 30}, {70, 35, 60, 30}, {70, 65, 60, 30}, {70, 95, 60, 30}}},
        {"4 on its auto canvas: a 2 x 2 grid filling it inside the paddings", 4, 1, {210, 210}, 5, 0,
         {{5, 5, 100, 100}, {105, 5, 100, 100}, {5, 105, 100, 100}, {105, 105, 100, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = vl::makeShotTemplate(c.shotType, {}, c.ratio);
        ASSERT_TRUE(lab);
        ASSERT_EQ(lab->nodeArray.size(), c.frames.size());
        EXPECT_EQ(lab->settings().maxNodeCount, long(c.frames.size()));
        lab->editSettings([&](vl::LabSettings& s) {
            s.paddingLeft = s.paddingTop = c.padding;
            s.itemSpacing = c.spacing;
        });
        // The paddings and spacing are in place before the frame is set and the layout is run, so
        // the frames read below belong to the case's own values.
        lab->setFrame({gfx::Point{}, c.canvas});
        lab->setupViews();
        ASSERT_EQ(lab->frameArray.size(), c.frames.size());
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            SCOPED_TRACE(i);
            expectRect(lab->frameArray[i], c.frames[i]);
            // Without a shot the slot still has to carry the shot ratio, so that a photo added
            // later is cropped to it.
            EXPECT_DOUBLE_EQ(lab->nodeArray[i]->targetRatio, c.ratio);
        }
    }
    // The types on either side of the valid range give no template.
    EXPECT_FALSE(vl::makeShotTemplate(0, {}, 1));
    EXPECT_FALSE(vl::makeShotTemplate(5, {}, 1));
}

// A corner of 30 reaches the inset as 30 x 0.3 = 9, in step with its smaller size, while the large
// photo keeps 30. The next layout gives the inset the full 30 again.
TEST_F(ShotTemplatesTest, InsetCornerIsScaledUntilTheNextLayout) {
    auto lab = vl::makeShotTemplate(1, {}, 0.75);
    lab->setFrame({0, 0, 300, 400});
    lab->setupViews();
    lab->setItemCorner(30);
    EXPECT_EQ(lab->itemViewArray[0]->itemCorner(), 30);
    EXPECT_EQ(lab->itemViewArray[1]->itemCorner(), 9);
    lab->setupViews();
    EXPECT_EQ(lab->itemViewArray[1]->itemCorner(), 30);
}

TEST_F(ShotTemplatesTest, SetUpBuildsTheShotTypesTemplateWithTheShots) {
    vl::registerShotSetup();
    struct Case { long shotType; std::size_t slots; gfx::Size expected; };
    // At a width of 390 type 1 needs a height of 520, which fits under 800. Type 3 would need 4 x
    // 520 = 2080, so it is capped at 800 with rows of 200 and a width of 150. Zero slots means
    // that no template is expected.
    const Case cases[] = {{1, 2, {390, 390 / 0.75}}, {3, 4, {0.75 * 200, 800}}, {0, 0, {}}, {5, 0, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shotType);
        // Each case starts with its own instances, so a template kept from an earlier shot type
        // cannot be handed back.
        vl::LabInstances instances;
        vl::LabSetupContext context;
        context.labType = 10;
        context.minWidth = context.viewWidth = 390;
        context.maxContainerHeight = 800;
        context.shotType = c.shotType;
        // One shot for templates of two and four slots: the first slot must hold this very picture
        // and the second must stay empty.
        context.shotImages = {solidPicture(300, 400, {200, 30, 30, 255})};
        context.shotRatio = 0.75;
        vl::LabBaseViewPtr lab = instances.prepare(context);
        if (c.slots == 0) {
            EXPECT_FALSE(lab) << "no template for another shot type";
            continue;
        }
        ASSERT_TRUE(lab);
        EXPECT_EQ(lab->nodeArray.size(), c.slots);
        EXPECT_EQ(lab->nodeArray[0]->image(), context.shotImages[0]);
        EXPECT_TRUE(lab->nodeArray[1]->emptyNode());
        EXPECT_NEAR(lab->frame().width(), c.expected.width, 0.01);
        EXPECT_NEAR(lab->frame().height(), c.expected.height, 0.01);
    }
}

// Checks the sizing rules directly on the templates, without the editor's set-up, on both sides of
// the height cap.
TEST_F(ShotTemplatesTest, EditorCanvasSizeByShotType) {
    struct Case {
        const char* name;
        long shotType;
        std::string ratioString;
        double canvasRatio;
        std::int64_t padding, spacing;
        double width, maxHeight;
        gfx::Size expected;
    };
    // The paddings stay out of the ratio arithmetic: type 1 capped at 400 with paddings of 10
    // leaves 380 for the photo, which makes it 285 wide and the canvas 305. With a spacing of 10,
    // type 2 capped at 200 has two photos 150 wide and a canvas of 310.
    const Case cases[] = {
        {"1 auto", 1, "Auto", -1, 10, 0, 390, 1000, {390, 20 + 370 / 0.75}},
        {"1 auto capped", 1, "Auto", -1, 10, 0, 390, 400, {20 + 0.75 * 380, 400}},
        {"2 auto, spacing 10", 2, "Auto", -1, 0, 10, 390, 1000, {390, 190 / 0.75}},
        {"2 capped: the spacing widens the canvas", 2, "Auto", -1, 0, 10, 390, 200, {0.75 * 200 * 2 + 10, 200}},
        {"3 auto", 3, "Auto", -1, 0, 0, 390, 10000, {390, 4 * 390 / 0.75}},
        {"3 capped: the one column's width follows", 3, "Auto", -1, 0, 0, 390, 800, {0.75 * 200, 800}},
        {"4 auto", 4, "Auto", -1, 5, 0, 390, 1000, {390, 10 + 2 * (380 / 2 / 0.75)}},
        {"a fixed ratio", 4, "1:1", 1, 0, 0, 390, 1000, {390, 390}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lab = vl::makeShotTemplate(c.shotType, {}, 0.75);
        lab->editSettings([&](vl::LabSettings& s) {
            s.canvasRatioString = c.ratioString;
            s.canvasRatio = c.canvasRatio;
            s.paddingLeft = s.paddingTop = c.padding;
            s.itemSpacing = c.spacing;
        });
        gfx::Size size;
        if (auto* dual = dynamic_cast<vl::DualLabView*>(lab.get()))
            size = dual->canvasSizeForWidth(c.width, c.maxHeight);
        else
            size = dynamic_cast<vl::ShotFourView*>(lab.get())->canvasSizeForWidth(c.width, c.maxHeight);
        EXPECT_NEAR(size.width, c.expected.width, 0.01);
        EXPECT_NEAR(size.height, c.expected.height, 0.01);
    }
}

TEST_F(ShotTemplatesTest, ExportDrawsTheInsetOverTheLargePhotoAndGreyEmptySlots) {
    struct Case { const char* name; long shotType; std::size_t shots; };
    const Case cases[] = {{"the inset over the large photo", 1, 2}, {"one of four shots", 4, 1}};
    // One colour for each shot; no case uses more than two shots, so the index below stays within
    // the array.
    const gfx::RGBA8 colours[] = {{220, 40, 40, 255}, {40, 60, 220, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<gfx::ImagePtr> shots;
        for (std::size_t i = 0; i < c.shots; ++i) shots.push_back(solidPicture(300, 400, colours[i]));
        auto lab = vl::makeShotTemplate(c.shotType, shots, 0.75);
        lab->allowLoadImage = false;
        lab->setFrame({0, 0, 300, 400});
        lab->setupViews();
        const gfx::Size reported = lab->prepareWithMinWidth(901);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(901);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), reported);
        // The height follows the 300 x 400 canvas: 901 x 4 / 3 = 1201.33, which becomes 1201 whole
        // pixels.
        EXPECT_EQ(reported, (gfx::Size{901, 1201}));
        // Three slots are empty in the second case, so this also checks that an empty slot does
        // not count as a missing photo.
        EXPECT_EQ(lab->exportState()->missingPhotoCount, 0);
        // Frames are in canvas points and the picture is in pixels, so the sample points are
        // scaled by about 3.003.
        const double k = 901.0 / 300;
        auto at = [&](const gfx::Rect& f) { return picture->pixelAt(int(f.midX() * k), int(f.midY() * k)); };
        // The middle of the large photo lies outside the inset in the top right corner, so the
        // first colour must show there in both cases.
        EXPECT_TRUE(near(at(lab->frameArray[0]), colours[0], 20));
        if (c.shotType == 1) {
            EXPECT_TRUE(near(at(lab->frameArray[1]), colours[1], 20)) << "the inset lies above";
        } else {
            EXPECT_TRUE(near(at(lab->frameArray[3]), {241, 244, 248, 255}, 6)) << "an empty slot is light grey";
        }
    }
}

}  // namespace
