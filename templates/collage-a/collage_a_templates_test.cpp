// The collage templates of this group as the catalogue and the editor meet them: every type makes a
// thumbnail (no touches, its demo photos or tinted slots) and an editable canvas (empty), has a
// catalogue row and an editor set-up, and the set-up sizes the canvas by its rule.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/host/harness.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-a/free_collage_view.h"
#include "templates/collage-a/three_horizontal_view.h"

namespace {

// A flat picture is enough: the sizing rules are checked against its shape, so only w and h
// matter.
gfx::ImagePtr solidPicture(int w, int h) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill({120, 130, 140, 255});
    return gfx::Image::make(b);
}

class CollageATemplates : public ::testing::Test {
protected:
    // The thread is marked as main before the harness and templates are set up on it. Registration
    // runs again for each test, into shared registries that outlive the fixture.
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        harness_ = std::make_unique<host::testing::Harness>("phone-390");
        vl::registerCollageA();
    }
    std::unique_ptr<host::testing::Harness> harness_;
};

// Makes both forms of each listed type and holds them to one row: slot count, node limit and ratio
// text have to agree between thumbnail and canvas, while touches and demo photos set them apart.
TEST_F(CollageATemplates, EveryTypeMakesAThumbnailAndAnEmptyEditableCanvas) {
    struct Case {
        vl::LabType type;
        std::size_t slots;
        // Not always the slot count: type 55 has three slots and a limit of 1, type 57 twelve
        // slots and a limit of 16.
        std::int64_t maxNodeCount;
        const char* itemRatioString;   // nullptr: not checked here
        // Slots past the end of this list have to be empty, so {11} asks for photo 11 in slot 0
        // and {} for a thumbnail without photos.
        std::vector<long> demo;        // the thumbnail's demo photos, slot order (empty: none)
    };
    const Case cases[] = {
        {8, 1, 1, "Auto", {11}},
        {9, 1, 1, "Auto", {8}},
        {16, 1, 1, "Auto", {}},
        {21, 3, 3, "3:4", {1, 2, 3}},
        {22, 3, 3, "1:1", {}},
        {54, 2, 2, "9:16", {}},
        {55, 3, 1, "9:16", {}},
        {57, 12, 16, "1:1", {}},
        {58, 4, 4, "Auto", {1, 2, 3, 4}},
        {59, 5, 5, "1:1", {1, 2, 3, 4, 5}},
        {64, 5, 5, "9:16", {}},
        {71, 4, 4, nullptr, {}},
        {72, 5, 5, nullptr, {}},
        {73, 7, 7, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("lab type " + std::to_string(c.type));
        auto thumb = vl::LabRegistry::shared().makeThumb(c.type);
        auto live = vl::LabRegistry::shared().makeEditable(c.type);
        // ASSERT rather than EXPECT, because both pointers are dereferenced below.
        ASSERT_TRUE(thumb && live);
        for (const auto& lab : {thumb, live}) {
            EXPECT_EQ(lab->nodeArray.size(), c.slots);
            EXPECT_EQ(lab->settings().maxNodeCount, c.maxNodeCount);
            if (c.itemRatioString) {
                EXPECT_EQ(lab->settings().itemRatioString, c.itemRatioString);
            }
        }
        EXPECT_TRUE(thumb->thumb());
        EXPECT_FALSE(thumb->isUserInteractionEnabled()) << "thumbnails take no touches";
        EXPECT_FALSE(live->thumb());
        for (std::size_t i = 0; i < live->nodeArray.size(); ++i) EXPECT_TRUE(live->nodeArray[i]->emptyNode()) << i;
        // The images are compared as pointers, so labDemoImage has to return the same object for a
        // number each time, not an equal copy.
        for (std::size_t i = 0; i < thumb->nodeArray.size(); ++i) {
            if (i < c.demo.size())
                EXPECT_EQ(thumb->nodeArray[i]->image(), vl::labDemoImage(c.demo[i])) << "slot " << i;
            else
                EXPECT_TRUE(thumb->nodeArray[i]->emptyNode()) << "slot " << i;
        }
        EXPECT_TRUE(vl::LabThumbLayout::shared().hasRow(c.type)) << "catalogue row";
        EXPECT_TRUE(vl::LabSetupRegistry::shared().hasSetup(c.type)) << "editor set-up";

        // The thumbnail is laid out by its row inside the phone catalogue's box.
        const vl::LabThumbBox box = vl::LabThumbBox::make({390, 700}, false, false);
        const gfx::Rect frame = vl::LabThumbLayout::shared().layoutThumb(c.type, *thumb, box);
        // Asks only for a real area; the next test checks exact frames for some of these types.
        EXPECT_GT(frame.width(), 0);
        EXPECT_GT(frame.height(), 0);
    }
}

// Compares the frames from layoutThumb with sizes worked out by hand, so a changed catalogue row
// shows up as a wrong position or size.
TEST_F(CollageATemplates, CatalogueRowsShapeTheNewThumbnails) {
    // The phone catalogue 390 wide: item boxes 175 x 175, F = 155, G = 165; full rows 350 wide.
    const vl::LabThumbBox box = vl::LabThumbBox::make({390, 700}, false, false);
    struct Case { vl::LabType type; gfx::Rect frame; };
    // Each of the three cells is (155 - 36) / 3 = 39.67 wide and, at 3:4, 52.89 high. The fixed
    // parts add 59, which gives 111.89 and puts the top at 63.11.
    const double h21 = 14 + (155 - 30 - 6) / 3.0 / 0.75 + 30 + 10 + 5;
    // Five cards of width 54 at 9:16 are 96 high; times 1.2 that is 115.2, and with the 40 added
    // 155.2.
    const double h64 = double(1.2f) * ((350 - 40 - 40) / 5.0 / 0.5625) + 40;
    // All frames but the one of type 64 end at y = 175, so their tops follow from their heights:
    // 175 - 116.25 = 58.75 for the two card types.
    const Case cases[] = {
        {16, {10, 20, 155, 155}},                    // the empty frame: paddings 30, borders 5, ratio 1
        {21, {10, 175 - h21, 155, h21}},             // the caption lines over the row of three
        {54, {10, 175 - 116.25, 155, 116.25}},       // three quarters of the width
        {55, {10, 175 - 116.25, 155, 116.25}},
        {57, {10, 20, 155, 155}},                    // the square canvas
        {64, {10, 10, 350, h64}},                    // a full row of five cards
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("lab type " + std::to_string(c.type));
        auto thumb = vl::LabRegistry::shared().makeThumb(c.type);
        ASSERT_TRUE(thumb);
        const gfx::Rect f = vl::LabThumbLayout::shared().layoutThumb(c.type, *thumb, box);
        // The tolerance takes up rounding, such as that of factors widened from single precision.
        EXPECT_NEAR(f.x(), c.frame.x(), 0.01);
        EXPECT_NEAR(f.y(), c.frame.y(), 0.01);
        EXPECT_NEAR(f.width(), c.frame.width(), 0.01);
        EXPECT_NEAR(f.height(), c.frame.height(), 0.01);
    }
}

// Runs each set-up in the order create, add photos, choose a ratio, size. Sizing comes last
// because the photos and the ratio both feed its result.
TEST_F(CollageATemplates, SetUpSizesTheCanvasByItsRule) {
    struct Case {
        const char* name;
        vl::LabType type;
        // A maxHeight of 1000 leaves the width in charge in these cases; 200 and 300 force the
        // capped branch.
        double width, maxHeight;
        const char* ratioString;   // nullptr: the template's own
        double canvasRatio;
        gfx::Size photo;           // given to every slot before sizing (0: none)
        gfx::Size expected;
    };
    // Widened from single precision, the way the avatar template stores its 4:3.
    const double r43 = double(4.0f / 3.0f);
    // Capping differs by template. The titled three at 200 have 30 left for the slots, each 22.5
    // wide, so the canvas narrows to 67.5 + 124 = 191.5. The five cards keep their width of 390
    // and only lose height. Uncapped, two of those across are 145 wide and 257.78 high; times 1.2
    // plus 80 makes 389.33.
    const Case cases[] = {
        {"border page wraps a 4:3 photo", 8, 390, 1000, nullptr, 0, {400, 300}, {390, 292.5}},
        {"blur page on 3:4", 9, 390, 1000, "3:4", 0.75, {400, 300}, {390, 520}},
        {"framed photo: borders 10 and paddings 30 round a square", 16, 390, 1000, nullptr, 0, {300, 300}, {390, 390}},
        {"framed photo, capped", 16, 390, 300, nullptr, 0, {300, 300}, {300, 300}},
        {"framed photo on a paper ratio", 16, 390, 1000, "3:4", 0.75, {300, 300}, {390, 520}},
        {"titled three, defaults", 21, 390, 1000, nullptr, 0, {}, {390, 100 + 70 + (390 - 124) / 3.0 / 0.75}},
        {"titled three, capped: narrowed so the slots keep their ratio", 21, 390, 200, nullptr, 0, {},
         {3 * 0.75 * (200 - 170) + 124, 200}},
        {"two cards at 4:3", 54, 390, 1000, nullptr, 0, {}, {390, 390 / r43}},
        {"three cards at 4:3, capped", 55, 390, 200, nullptr, 0, {}, {200 * r43, 200}},
        {"free collage, square", 57, 390, 1000, nullptr, 0, {}, {390, 390}},
        {"free collage, capped", 57, 390, 300, nullptr, 0, {}, {300, 300}},
        {"five cards: two across on a phone", 64, 390, 1000, nullptr, 0, {},
         {390, double(1.2f) * ((390 - 80 - 20) / 2.0) / 0.5625 + 80}},
        {"five cards, capped", 64, 390, 300, nullptr, 0, {}, {390, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(c.type);
        ASSERT_TRUE(setup);
        vl::LabSetupContext context;
        context.labType = c.type;
        context.minWidth = c.width;
        context.maxContainerHeight = c.maxHeight;
        context.viewWidth = c.width;
        vl::LabBaseViewPtr view = setup->create(context);
        ASSERT_TRUE(view);
        EXPECT_FALSE(view->thumb());
        // Width 0 leaves the slots empty. Types 8 and 16 get a photo because their page wraps
        // around its shape when no paper ratio is named.
        if (c.photo.width > 0)
            for (const auto& node : view->nodeArray) node->setupWithPhoto(solidPicture(int(c.photo.width), int(c.photo.height)), -1);
        if (c.ratioString)
            view->editSettings([&](vl::LabSettings& s) {
                // Text and number are set together: the text decides whether a fixed ratio
                // applies, the number says which.
                s.canvasRatioString = c.ratioString;
                s.canvasRatio = c.canvasRatio;
            });
        // size is a callable that can be empty, so it is tested before the call.
        ASSERT_TRUE(setup->size);
        const gfx::Size size = setup->size(*view, context);
        EXPECT_NEAR(size.width, c.expected.width, 0.01);
        EXPECT_NEAR(size.height, c.expected.height, 0.01);
    }
}

// An editor host that records what the templates ask of it.
struct RecordingHost : vl::LabEditorHost {
    // Raw pointers are enough, as they are only compared for identity while the view that made the
    // calls is still alive.
    std::vector<const vl::TextNode*> captions;
    int sheetsClosed = 0;
    // Notes the node and drops the flag and the callback, so no caption is really edited.
    void editCaptionNode(const std::shared_ptr<vl::TextNode>& node, bool, std::function<void()>) override {
        captions.push_back(node.get());
    }
    void closeItemSheet() override { ++sheetsClosed; }
};

TEST_F(CollageATemplates, SetUpWiresCaptionHandOffAndTheItemSheet) {
    auto host = std::make_shared<RecordingHost>();
    vl::LabInstances instances;
    vl::LabSetupContext context;
    context.minWidth = context.viewWidth = 390;
    context.maxContainerHeight = 700;

    // The same context serves both halves of the test; only the type changes between the two
    // prepares.
    context.labType = 21;
    auto titled = std::dynamic_pointer_cast<vl::ThreeHorizontalView>(instances.prepare(context));
    ASSERT_TRUE(titled);
    // Comes after prepare, since the entry is dereferenced, and before the taps that the host has
    // to record.
    vl::LabInstances::wire(*instances.entryFor(21), host);
    titled->titleTapAction();
    titled->subtitleTapAction();
    // Guards the two index reads below, which also fix the order: title first, then subtitle.
    ASSERT_EQ(host->captions.size(), 2u);
    EXPECT_EQ(host->captions[0], titled->titleNode().get());
    EXPECT_EQ(host->captions[1], titled->subtitleNode().get());

    context.labType = 57;
    auto free = std::dynamic_pointer_cast<vl::FreeCollageView>(instances.prepare(context));
    ASSERT_TRUE(free);
    vl::LabInstances::wire(*instances.entryFor(57), host);
    // Taps the first view to select it, then deletes the selection. Each pass has to remove a node
    // for the loop to end, and index 0 relies on views and nodes shrinking together.
    while (!free->nodeArray.empty()) {
        free->itemViewArray[0]->tapBlock(free->itemViewArray[0].get());
        free->deleteAction();
    }
    // Once in all, not once per deletion: twelve slots go and a single close is expected.
    EXPECT_EQ(host->sheetsClosed, 1);
}

}  // namespace
