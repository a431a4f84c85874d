/*
 * Checks the batch border feature from its arithmetic up to the saved files. The geometry tests
 * compare computed rectangles, and the render tests draw single nodes without a screen and sample
 * pixels where a wrong layout would show another colour. The BorderScreen tests drive the real
 * controller in a simulated window, calling slider blocks and picker callbacks directly, then read
 * the nodes, which hold the state that cells, editor and export share. Work that finishes later is
 * reached by advancing the harness or waiting on a condition. Some tests also write pictures for
 * viewing, which are compared with nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "controls/custom_slider_view.h"
#include "editor/laboratory_view_controller.h"
#include "marks/add_border_cell.h"
#include "marks/add_border_view_controller.h"
#include "marks/batch_border_render.h"
#include "marks/watermark_styles.h"
#include "picker/picker_test_support.h"
#include "picker/thumb_strips.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace {

namespace fs = std::filesystem;
using vl::AddBorderViewController;

// The bitmap has no alpha channel, so the alpha a rendered file reports comes from the renderer
// and not from the photo.
gfx::ImagePtr solid(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst);
    b->fill(colour);
    return gfx::Image::make(b);
}

// A square picture: blue top half, green bottom half.
gfx::ImagePtr twoTone(int side) {
    // The whole square is filled green first and the upper half painted over it. Two colours let a
    // test find the middle of a drawn mark as well as its edges.
    auto b = gfx::Bitmap::create(side, side, gfx::AlphaInfo::PremultipliedFirst);
    b->fill({0, 255, 0, 255});
    for (int y = 0; y < side / 2; ++y)
        for (int x = 0; x < side; ++x) b->setPixel(x, y, {0, 0, 255, 255});
    return gfx::Image::make(b);
}

// Up to 39 levels per channel may differ, which leaves room for colour conversion, JPEG loss and
// soft edges. The test colours differ by 255 in at least one channel, so they cannot be taken for
// one another.
bool near(gfx::RGBA8 p, gfx::RGBA8 q) { return std::abs(p.r - q.r) < 40 && std::abs(p.g - q.g) < 40 && std::abs(p.b - q.b) < 40; }

const gfx::RGBA8 kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255};

// A photo node with the batch defaults: paddings 30, white canvas, no watermark.
vl::LabNodePtr borderNode(int w, int h, double ratio = -1) {
    // A ratio of -1 keeps the photo's own shape: 400 x 300 stays 4:3. The tests' numbers build on
    // the 30 point paddings set here.
    auto node = vl::LabNode::make();
    node->setupWithPhoto(solid(w, h, kRed), ratio);
    node->paddingLeft = node->paddingRight = node->paddingTop = node->paddingBottom = 30;
    node->canvasColorArray = {gfx::Color::displayP3(1, 1, 1)};
    node->shadowOpacity = 1;
    node->watermark->type = 1;
    return node;
}

fs::path pictureDir() {
    const fs::path dir = fs::path(VL_BUILD_ROOT) / "test-output";
    fs::create_directories(dir);
    return dir;
}

TEST(BorderGeometry, CanvasAndPhotoInTheCellAndTheFile) {
    // W and H are the space the canvas may fill, and k scales the node's lengths, such as the
    // paddings, into that space.
    struct Case { const char* name; int w, h; double W, H, k; gfx::Size canvas; gfx::Rect photo; };
    // 4032 px on a scale 3 screen are 1344 points. Against a 390 point screen k is about 3.45, so
    // a padding of 30 becomes about 103.4.
    const double T = 1344, k = 1344.0 / 390;
    const double pad = k * 30;
    // The first row: 390 less two paddings of 30 leaves 330, three quarters of that is 247.5, and
    // the paddings make 307.5. In the second, full width would need 330 * 16 / 9 + 60, about 647
    // points, more than the 500 allowed. So the height decides: 440 * 9 / 16 is 247.5, and the
    // canvas is 307.5 wide.
    const Case cases[] = {
        {"4:3 in a 390 pt cell", 400, 300, 390, 1000, 1, {390, 307.5}, {30, 30, 330, 247.5}},
        {"9:16 taller than its cell narrows", 270, 480, 390, 500, 1, {307.5, 500}, {30, 30, 247.5, 440}},
        {"4:3 in the file: 4032 px wide", 400, 300, T, T, k, {T, pad * 2 + (T - 2 * pad) * 3 / 4}, {pad, pad, T - 2 * pad, (T - 2 * pad) * 3 / 4}},
        {"3:4 in the file: 4032 px high", 300, 400, T, T, k, {pad * 2 + (T - 2 * pad) * 3 / 4, T}, {pad, pad, (T - 2 * pad) * 3 / 4, T - 2 * pad}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vl::BorderGeometry g = vl::borderGeometry(*borderNode(c.w, c.h), c.W, c.H, c.k);
        EXPECT_NEAR(g.canvas.width, c.canvas.width, 1e-6);
        EXPECT_NEAR(g.canvas.height, c.canvas.height, 1e-6);
        EXPECT_NEAR(g.photo.x(), c.photo.x(), 1e-6);
        EXPECT_NEAR(g.photo.y(), c.photo.y(), 1e-6);
        EXPECT_NEAR(g.photo.width(), c.photo.width(), 1e-6);
        EXPECT_NEAR(g.photo.height(), c.photo.height(), 1e-6);
    }
    // The file's size on a screen of scale 3 with minWidth 390.
    const auto layout = vl::borderExportLayout(*borderNode(400, 300), {4032, 390, 3});
    EXPECT_EQ(layout.T, 1344);
    // Back in pixels the longer side has to be exactly the requested 4032, with no loss from the
    // division by the screen's scale.
    EXPECT_NEAR(layout.geometry.canvas.width * 3, 4032, 1e-6);
    // Paddings larger than the canvas leave an empty photo, never a negative one.
    auto wide = borderNode(400, 300);
    wide->paddingLeft = wide->paddingRight = 300;
    EXPECT_EQ(vl::borderGeometry(*wide, 390, 1000).photo.width(), 0);

    const std::vector<double> three{0, 0.5, 1};
    // Three colours are spread evenly from 0 to 1. Direction 1 runs from top to bottom, and a
    // number beyond the known ones falls to the diagonal, the same end the panel's clamp chooses.
    EXPECT_EQ(vl::gradientLocations(3), three);
    EXPECT_EQ(vl::gradientPoints(1), std::make_pair(gfx::Point{0.5, 0}, gfx::Point{0.5, 1}));
    EXPECT_EQ(vl::gradientPoints(7), std::make_pair(gfx::Point{0, 0}, gfx::Point{1, 1}));
}

// The file at scale 1 and minWidth 390, 780 px wide: k = 2, so the paddings are 60 px.
std::optional<vl::BatchRendered> render(const vl::LabNode& node) { return vl::renderBorderedPhoto(node, {780, 390, 1}); }

TEST(BorderRender, CanvasPhotoGradientAndWatermarkInFilePixels) {
    {
        SCOPED_TRACE("defaults");
        auto out = render(*borderNode(400, 300));
        ASSERT_TRUE(out && out->image);
        // The photo is 780 - 120 = 660 wide and 495 high, and the paddings bring the height to
        // 615.
        EXPECT_EQ(out->image->pixelSize(), gfx::Size(780, 615));
        EXPECT_TRUE(out->image->hasAlpha());                      // written as PNG
        EXPECT_TRUE(near(out->image->pixelAt(30, 300), kWhite));  // the left padding
        // The photo starts at x 60, so 30 is the middle of the padding and 65 is just inside the
        // photo. A padding drawn without the scale k would end at 30 and fail here or above.
        EXPECT_TRUE(near(out->image->pixelAt(65, 300), kRed));
        EXPECT_TRUE(near(out->image->pixelAt(390, 30), kWhite));
        EXPECT_TRUE(near(out->image->pixelAt(390, 300), kRed));
        // The photo comes from memory and carries no shot data, yet the metadata must still be a
        // dictionary.
        EXPECT_TRUE(out->metadata.isDictionary());
    }
    {
        SCOPED_TRACE("vertical gradient");
        auto node = borderNode(400, 300);
        node->canvasColorArray = {gfx::Color::displayP3(0, 0, 1), gfx::Color::displayP3(0, 1, 0)};
        node->canvasDirection = 1;
        auto out = render(*node);
        ASSERT_TRUE(out);
        // Both samples lie in the paddings, where the photo does not cover the canvas, and close
        // to the first and last row, where the gradient has almost its pure end colours.
        EXPECT_TRUE(near(out->image->pixelAt(390, 2), kBlue));
        EXPECT_TRUE(near(out->image->pixelAt(390, 612), kGreen));
    }
    {
        SCOPED_TRACE("full-canvas watermark: a square of the longer side, centred");
        auto node = borderNode(400, 300);
        node->watermark->type = 9;
        node->watermark->image = twoTone(100);
        auto out = render(*node);
        ASSERT_TRUE(out);
        // The square runs from y -82.5 to 697.5: blue above 307.5, green below.
        EXPECT_TRUE(near(out->image->pixelAt(10, 290), kBlue));
        // x 10 lies in the left padding, so these two samples also show that the mark covers the
        // whole canvas and not just the photo.
        EXPECT_TRUE(near(out->image->pixelAt(10, 325), kGreen));
    }
    {
        SCOPED_TRACE("watermark at half the width, low on the canvas");
        auto node = borderNode(400, 300);
        node->watermark->type = 8;
        // Half of 780 gives a square of 390, and 0.9 of the height 615 puts its centre at y 553.5.
        node->watermark->ratio = 0.5;
        node->watermark->position = {0.5, 0.9};
        node->watermark->image = twoTone(100);
        auto out = render(*node);
        ASSERT_TRUE(out);
        // 390 px square centred at (390, 553.5): blue from 358.5, green from 553.5.
        EXPECT_TRUE(near(out->image->pixelAt(390, 340), kRed));
        EXPECT_TRUE(near(out->image->pixelAt(390, 380), kBlue));
        EXPECT_TRUE(near(out->image->pixelAt(390, 600), kGreen));
        // Left of the square, which starts at x 195, and below the photo, which ends at y 555, so
        // the bare canvas has to show.
        EXPECT_TRUE(near(out->image->pixelAt(180, 600), kWhite));
    }
    {
        SCOPED_TRACE("ratio 1:1 of a 4:3 photo: a centred square, undistorted");
        // Bands of 50 px on both sides are blue and the middle 300 px red, exactly the part a
        // centred 1:1 crop keeps. A crop off centre, or a photo squeezed to fit, would bring blue
        // to an edge.
        auto b = gfx::Bitmap::create(400, 300, gfx::AlphaInfo::NoneSkipFirst);
        b->fill(kBlue);
        for (int y = 0; y < 300; ++y)
            for (int x = 50; x < 350; ++x) b->setPixel(x, y, kRed);
        auto node = borderNode(400, 300);
        // The second setup replaces the plain photo and its ratio but keeps the paddings and
        // canvas that borderNode has set.
        node->setupWithPhoto(gfx::Image::make(b), 1);
        auto out = render(*node);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->image->pixelSize(), gfx::Size(780, 780));
        // The photo fills 60 to 720, so 64 and 716 are each 4 px inside an edge, where a shifted
        // crop would show first.
        EXPECT_TRUE(near(out->image->pixelAt(64, 390), kRed));    // the square's left edge is the red band's
        EXPECT_TRUE(near(out->image->pixelAt(716, 390), kRed));
    }
}

TEST(BorderRender, AngleStickersAndCaptionsReachTheFile) {
    auto node = borderNode(400, 300);
    node->transformAngle = 90;
    auto sticker = vl::StickerNode::make();
    sticker->setImage(solid(50, 50, kBlue));
    // A tenth of 780 is 78 px. The centre, in shares of the canvas, lands at 702 and 61.5.
    sticker->widthRatio = 0.1;
    sticker->centerPoint = {0.9, 0.1};
    // The second sticker has no image, so the list also proves that an empty sticker does not stop
    // the render.
    node->stickerNodeArray = {sticker, vl::StickerNode::make()};
    auto caption = vl::TextNode::make();
    caption->wording = "Hello";
    caption->fillColor = gfx::Color::displayP3(0, 1, 0);
    caption->fillAlpha = 1;
    caption->ratioCenter = {0.1, 0.9};
    caption->setupBounds();
    node->textNodeArray = {caption};
    auto out = render(*node);
    ASSERT_TRUE(out);
    const gfx::ImagePtr& image = out->image;
    // Turned a quarter: the 660 x 495 photo stands 495 wide, 660 high, centred.
    EXPECT_TRUE(near(image->pixelAt(100, 307), kWhite));
    // Unturned, the photo would end at y 555 and this point would be white. Turned, it reaches
    // past the canvas's lower edge, so red here shows that the angle was applied.
    EXPECT_TRUE(near(image->pixelAt(390, 600), kRed));
    EXPECT_TRUE(near(image->pixelAt(702, 61), kBlue));         // the sticker, 78 px square at (702, 61.5)
    EXPECT_TRUE(near(image->pixelAt(190, 485), kGreen));       // the caption's box, right of its text
    ASSERT_TRUE(gfx::writeImageFile((pictureDir() / "add-border-render.png").string(), *image, gfx::ImageFileType::PNG, 1, nullptr).ok());
}

class BorderScreen : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        // The styles are registered before a test opens the screen, so its watermark panel can
        // find them.
        vl::registerWatermarkStyles();
    }
    void TearDown() override {
        // The screen goes before the harness whose window it lives in, and both go before the
        // library that the screen reads from.
        screen.reset();
        harness.reset();
        LibraryFixture::TearDown();
    }
    // Gives a fresh screen on a named device profile. The old screen and harness are released
    // first, so a reference from an earlier call must not be used afterwards. The shared
    // WindowManager gets the new window before the controller is made, as it may otherwise still
    // point at the previous harness's.
    AddBorderViewController& open(const char* profile = "phone-390") {
        screen.reset();
        harness.reset();
        harness = std::make_unique<host::testing::Harness>(profile);
        vl::WindowManager::sharedInstance().window = harness->window();
        screen = ui::makeController<AddBorderViewController>();
        harness->window()->setRootViewController(ui::makeController<vl::BaseNavigationController>(screen));
        harness->runUntilIdle();
        return *screen;
    }
    // Plays the picker's part: marks the pick as one that adds photos, hands over the items,
    // closes, and then advances the clock by one so what the close started can run.
    void add(const std::vector<vl::MediaItem>& items) {
        screen->isAdd = true;
        screen->pickerSelected(items);
        screen->pickerClosed();
        harness->advance(1);
    }
    static std::vector<vl::MediaItem> pictures(int n) {
        std::vector<vl::MediaItem> items;
        // The red channel grows by 15 per picture, so they all differ. Up to 18 pictures fit in a
        // byte: the last would be 15 * 17 = 255, and the next would wrap.
        for (int i = 0; i < n; ++i) items.push_back(vl::MediaItem::ofImage(solid(400, 300, {std::uint8_t(15 * i), 100, 200, 255})));
        return items;
    }
    // Fails just when the picture cannot be written. The assertion returns from this helper and
    // not from the test that called it.
    void snapshot(const char* name) { ASSERT_TRUE(harness->snapshotToPNG((pictureDir() / name).string()).ok()); }
    std::unique_ptr<host::testing::Harness> harness;
    std::shared_ptr<AddBorderViewController> screen;
};

TEST_F(BorderScreen, PickerLimitsIdsAndNewPhotosCopyEverySetting) {
    auto& s = open();
    struct Case { int listed; long maxCount; };
    // The batch holds 16 photos and the picker is offered what is left: 10 listed leave 6. A full
    // batch still opens the picker, with room for 0.
    for (const Case c : {Case{0, 16}, Case{10, 6}, Case{16, 0}}) {
        SCOPED_TRACE(c.listed);
        s.clearAction();
        if (c.listed) add(pictures(c.listed));
        s.addAction();
        ASSERT_TRUE(s.photoPickerView);
        EXPECT_EQ(s.photoPickerView->maxCount(), c.maxCount);
        s.pickerClosed();
        harness->advance(1);
    }
    // The last case leaves its 16 photos in place, and their ids are checked here. Sixteen
    // different values matter because deleteNode finds its photo by id.
    EXPECT_EQ(s.srcSource.size(), 16u);
    std::set<std::int64_t> ids;
    for (const auto& n : s.srcSource) ids.insert(n->nid);
    EXPECT_EQ(ids.size(), 16u);

    // A setting changed before a photo is added reaches the photo; one changed after reaches it too.
    s.clearAction();
    s.paddingAction();
    // Set while the batch is empty, so the value has no node to go to and must wait in the batch
    // setting. 10.8 is stored as 10.
    s.padLeftSlider->valueChangedBlock(10.8);
    add(pictures(1));
    s.paddingAction();
    s.padTopSlider->valueChangedBlock(12);
    s.bottomDoneAction();
    // These are written to the batch directly, past the panels, so the first photo does not get
    // them. The second can have them only if adding a photo copies the batch's settings.
    s.itemBorderColor = gfx::Color::displayP3(0, 0, 1);
    s.shadowRadius = 7;
    s.canvasColorArray = {gfx::Color::displayP3(1, 0, 0), gfx::Color::displayP3(0, 1, 0)};
    s.canvasDirection = 2;
    s.itemCorner = 9;
    add(pictures(1));
    ASSERT_EQ(s.srcSource.size(), 2u);
    EXPECT_EQ(s.srcSource[0]->paddingLeft, 10);
    EXPECT_EQ(s.srcSource[0]->paddingTop, 12);
    const vl::LabNode& late = *s.srcSource[1];
    EXPECT_EQ(late.paddingLeft, 10);
    EXPECT_EQ(late.paddingTop, 12);
    // A side that no slider touched still has the default 30.
    EXPECT_EQ(late.paddingRight, 30);
    EXPECT_EQ(late.imgBorderColor, s.itemBorderColor);
    EXPECT_EQ(late.shadowRadius, 7);
    EXPECT_EQ(late.canvasColorArray, s.canvasColorArray);
    EXPECT_EQ(late.canvasDirection, 2);
    EXPECT_EQ(late.itemCorner, 9);
    EXPECT_EQ(late.watermark->type, 1);

    // Deleting the last photos brings the placeholder back.
    s.deleteNode(s.srcSource[0]->nid);
    EXPECT_TRUE(s.placeholderView->isHidden());
    // The list has closed up, so the photo left over is now at index 0 as well.
    s.deleteNode(s.srcSource[0]->nid);
    EXPECT_FALSE(s.placeholderView->isHidden());
}

TEST_F(BorderScreen, RatioAndTheBlurredPhotoBackgroundReachNewPhotos) {
    for (const char* name : {"a.jpg", "b.jpg"})
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *solid(400, 300, kRed), gfx::ImageFileType::JPEG, 0.9, nullptr).ok());
    // The files are written before the library opens, so assetNamed can find them.
    openLibrary();
    auto& s = open();
    s.ratioAction();
    s.ratioChanged(4, true, 1.0);   // "1:1"
    add({vl::MediaItem::ofAsset(assetNamed("a.jpg"))});
    // The reference stays good when the second photo is added, since the list holds pointers and
    // its growth does not move the nodes.
    const vl::LabNode& first = *s.srcSource[0];
    // A square from 400 x 300 keeps 300 of 400 columns, 0.75. The 50 columns cut on the left are
    // 50 / 400, hence the offset of -0.125.
    EXPECT_NEAR(first.widthRatio, 0.75, 1e-9);
    EXPECT_NEAR(first.xRatio, -0.125, 1e-9);
    EXPECT_EQ(s.menuView->ratioString(), "1:1");

    s.canvasColorAction();
    ASSERT_TRUE(s.maskListView);
    ASSERT_EQ(s.maskListView->dataSource().size(), 2u);   // the first photo's thumbnail, then "more-4"
    s.maskItemChosen(0);
    EXPECT_TRUE(first.allowBlurBg);
    EXPECT_EQ(first.bgAsset, first.asset());
    add({vl::MediaItem::ofAsset(assetNamed("b.jpg"))});
    const vl::LabNode& late = *s.srcSource[1];
    EXPECT_TRUE(late.allowBlurBg);
    ASSERT_TRUE(late.bgAsset);
    // The new photo must be backed by its own asset. Copying the batch's state from the first
    // photo would give it a.jpg instead.
    EXPECT_EQ(late.bgAsset, late.asset());
    EXPECT_EQ(late.bgIdx, 0);

    // A colour after a photo background drops it from every photo but keeps the Blur value.
    s.bgBlurRadius = 40;
    s.canvasColorsChosen({gfx::Color::displayP3(0, 0, 1)});
    for (const auto& n : s.srcSource) {
        EXPECT_FALSE(n->allowBlurBg);
        EXPECT_FALSE(n->bgAsset);
        EXPECT_EQ(n->bgBlurRadius, 0);
        EXPECT_EQ(n->bgIdx, -1);
    }
    // The nodes are at 0 while the batch keeps 40, ready for the next photo background.
    EXPECT_EQ(s.bgBlurRadius, 40);
}

TEST_F(BorderScreen, TheEditorGetsTheSameNodeAndOutOfRangeOpensNothing) {
    auto& s = open();
    add(pictures(2));
    auto* navigation = s.navigationController();
    ASSERT_TRUE(navigation);
    const std::size_t depth = navigation->viewControllers().size();
    // The batch has two photos, so 5 and -1 miss it on either side. The stack must not grow for
    // them.
    s.openEditorAtIndex(5);
    s.openEditorAtIndex(-1);
    EXPECT_EQ(navigation->viewControllers().size(), depth);
    s.openEditorAtIndex(1);
    harness->advance(1);
    ASSERT_EQ(navigation->viewControllers().size(), depth + 1);
    auto editor = std::dynamic_pointer_cast<vl::LaboratoryViewController>(navigation->viewControllers().back());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->labType, 8);
    EXPECT_TRUE(editor->fromBorder);
    // The same pointer and not an equal copy, so what the editor changes is already in the batch.
    EXPECT_EQ(editor->borderNode, s.srcSource[1]);
}

TEST_F(BorderScreen, CellsFollowTheirNodes) {
    auto& s = open();
    add(pictures(1));
    // The cell is made by hand at a known size, apart from the screen's list, and shares the
    // screen's node. After a change to the node setupViews is called to lay it out again.
    auto cell = ui::make<vl::AddBorderCell>(gfx::Rect{0, 0, 390, 500});
    auto node = s.srcSource[0];
    cell->configWithNode(node);
    EXPECT_NEAR(cell->bodyView->frame().height(), 307.5, 1e-6);
    EXPECT_NEAR(cell->shadowView->frame().width(), 330, 1e-6);
    // The angle the file applies shows in the cell too.
    node->transformAngle = 30;
    cell->setupViews();
    // The angle is kept in degrees and turned into radians for the view: at 30 the b term of the
    // transform is 0.5.
    EXPECT_NEAR(cell->itemView->transform().b, std::sin(30 * M_PI / 180), 1e-9);
    // Gradients show the gradient layer; one colour the canvas colour.
    node->canvasColorArray = {gfx::Color::displayP3(1, 0, 0), gfx::Color::displayP3(0, 0, 1)};
    cell->setupViews();
    EXPECT_FALSE(cell->bgGradientLayer->isHidden());
    // Two stickers, one without width: one sticker view.
    auto sticker = vl::StickerNode::make();
    sticker->setImage(solid(20, 20, kBlue));
    auto flat = vl::StickerNode::make();
    flat->widthRatio = 0;
    node->stickerNodeArray = {sticker, flat};
    cell->setupViews();
    EXPECT_EQ(cell->stickerItemArray.size(), 1u);
    // Watermark type 9 on a 390 x 307.5 canvas: a 390 pt square, centred.
    node->watermark->type = 9;
    node->watermark->image = twoTone(10);
    cell->setupViews();
    // The square is as wide as the canvas's longer side and hangs over equally: (307.5 - 390) / 2
    // is -41.25.
    EXPECT_EQ(cell->watermarkView->frame(), (gfx::Rect{0, -41.25, 390, 390}));
    // A background picture blurs above a radius of 2, and the blur is kept on the node for the file.
    node->watermark->image = nullptr;
    auto background = twoTone(64);
    node->bgImage = background;
    node->allowBlurBg = true;
    node->bgBlurRadius = 2;
    cell->setupViews();
    // At a radius of exactly 2 the sharp picture itself is shown and no blur is cached. Comparing
    // pointers shows that it is not a copy.
    EXPECT_EQ(cell->bgImageView->image(), background);
    EXPECT_FALSE(node->bgBlurImage);
    node->bgBlurRadius = 3;
    cell->setupViews();
    // The blur is made in the background and applied on the main queue, so the harness has to be
    // run between the checks or the result would not arrive.
    ASSERT_TRUE(vl::testing::waitUntil([&] {
        harness->runUntilIdle();
        return node->bgBlurImage != nullptr;
    }));
    EXPECT_EQ(cell->bgImageView->image(), node->bgBlurImage);
    // No node: the canvas and the photo take the cell's bounds.
    cell->configWithNode(nullptr);
    EXPECT_EQ(cell->bodyView->frame(), cell->bounds());
    EXPECT_EQ(cell->imageView->frame(), cell->bounds());
}

TEST_F(BorderScreen, SheetFramesSlidersTipsAndTheKeyboardLift) {
    struct Profile { const char* name; bool pad; };
    // A phone's sheet spans the full width, touches the bottom edge and grows by the safe area. A
    // tablet's floats: 10 points in from each side and at least 10 above the bottom, without the
    // extra height.
    for (const Profile p : {Profile{"phone-390", false}, Profile{"tablet-1024", true}}) {
        SCOPED_TRACE(p.name);
        auto& s = open(p.name);
        s.paddingAction();
        harness->advance(1);
        ASSERT_TRUE(s.bottomContainerView);
        const gfx::Rect V = s.view()->bounds(), f = s.bottomContainerView->frame();
        const double sb = s.safeBottom(), m = s.minWidth;
        // 50 for the header and 190 for the padding panel.
        EXPECT_NEAR(f.height(), 50 + 190 + (p.pad ? 0 : sb), 1e-6);
        EXPECT_NEAR(f.width(), m - (p.pad ? 20 : 0), 1e-6);
        EXPECT_NEAR(f.maxY(), V.height() - (p.pad ? std::max(sb, 10.0) : 0), 0.5);
        EXPECT_NEAR(s.bottomBgView->frame().height(), f.height() + (p.pad ? 0 : 50), 1e-6);
        EXPECT_EQ(s.bottomY, f.minY());
        snapshot(p.pad ? "add-border-padding-tablet.png" : "add-border-padding.png");
        s.bottomDoneAction();
        harness->advance(1);
        EXPECT_FALSE(s.bottomContainerView);
        // Closing the sheet must clear the panel's members too, as the panel code reads a null
        // control as "not open".
        EXPECT_FALSE(s.padLeftSlider);
        screen.reset();
    }

    auto& s = open("phone-375");
    add(pictures(2));
    s.paddingAction();
    // A quarter of 375. The stroke below stops at a fifth, 75, and the corner again at a quarter.
    EXPECT_NEAR(s.padLeftSlider->maximumValue(), 93.75, 1e-9);
    s.padLeftSlider->valueChangedBlock(12.7);
    for (const auto& n : s.srcSource) {
        EXPECT_EQ(n->paddingLeft, 12);
        EXPECT_EQ(n->paddingRight, 30);
    }
    ASSERT_TRUE(s.tipLabel());
    EXPECT_EQ(s.tipLabel()->text(), "Padding Left:12");
    s.padLeftSlider->valueEndBlock(12.7);
    // Accepts a tip that is released as well as one kept but taken off the screen.
    EXPECT_FALSE(s.tipLabel() && s.tipLabel()->superview());
    s.borderAction();
    EXPECT_NEAR(s.mSlider->maximumValue(), 75, 1e-9);
    s.cornerAction();
    EXPECT_NEAR(s.mSlider->maximumValue(), 93.75, 1e-9);
    s.mSlider->valueChangedBlock(20.2);
    EXPECT_EQ(s.bottomTitleLabel->text(), "Corner: 20");
    s.projectionAction();
    s.shadowOpacitySlider->valueChangedBlock(0.555);
    EXPECT_EQ(s.tipLabel()->text(), "Shadow Opacity:55%");
    EXPECT_DOUBLE_EQ(s.srcSource[1]->shadowOpacity, 0.555);
    // The order matters: y is set first, so the x handler has to carry the 3 along when it writes
    // the pair.
    s.shadowYSlider->valueChangedBlock(3);
    s.shadowXSlider->valueChangedBlock(-7.4);
    EXPECT_EQ(s.tipLabel()->text(), "Shadow Offset:(-7,3)");
    for (const auto& n : s.srcSource) EXPECT_EQ(n->shadowOffset, (gfx::Size{-7, 3}));

    // Only the watermark panel is lifted: 336 pt over a 50 + 330 + sb sheet puts its top 440 pt above the bottom.
    const double H = s.view()->bounds().height();
    // Posts the notification the system sends for a keyboard resting on the bottom edge: the frame
    // starts its own height above the bottom of a 375 point screen.
    auto keyboard = [&](double height) {
        base::Value::Dictionary frame{{"x", 0.0}, {"y", H - height}, {"width", 375.0}, {"height", height}};
        base::NotificationCenter::defaultCenter().post(ui::kKeyboardWillChangeFrame, nullptr,
                                                       base::Value(base::Value::Dictionary{{ui::kKeyboardFrameEndUserInfoKey, frame}}));
        harness->advance(1);
    };
    const double restingTop = s.bottomContainerView->frame().minY();
    keyboard(300);
    EXPECT_EQ(s.bottomContainerView->frame().minY(), restingTop);   // the shadow panel stays
    s.watermarkAction();
    // The sheet has to settle before the keyboard comes, so that the position measured afterwards
    // is due to the lift.
    harness->advance(1);
    keyboard(336);
    EXPECT_NEAR(H - s.bottomContainerView->frame().minY(), 440, 0.5);
    snapshot("add-border-watermark.png");
    s.bottomDoneAction();
    harness->advance(1);
}

TEST_F(BorderScreen, AStreamedConvertedPhotoAndASharpShadowLayerDrawTheGeneralWaysPixels) {
    // A detailed library JPEG reduced for its frame (1200 px wide into 660): with the shortcuts the
    // photo is averaged down as it decodes, converted where it lies and its sharp shadow drawn as a
    // layer; without them it is decoded whole, drawn through a converted copy and its shadow cast
    // by a composited layer. The same pixels either way, a level or so apart at most.
    auto b = gfx::Bitmap::create(1200, 900, gfx::AlphaInfo::NoneSkipFirst);
    // The channels change from pixel to pixel and wrap at 256, so there are slopes and hard steps
    // everywhere. A flat picture would hide a difference in how the two ways reduce it.
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 1200; ++x)
            b->setPixel(x, y, {std::uint8_t((x * 7 + y) % 256), std::uint8_t((y * 3) % 256), std::uint8_t(((x ^ y) * 5) % 256), 255});
    ASSERT_TRUE(gfx::writeImageFile((root / "detail.jpg").string(), *gfx::Image::make(b), gfx::ImageFileType::JPEG, 0.92, nullptr).ok());
    openLibrary();
    struct Case {
        const char* what;
        double opacity;
        gfx::Size offset;
        std::int64_t corner, radius;
        double angle;
    };
    // The cases cover both sides of the shadow shortcut: the first two have a sharp, unturned
    // shadow, the last two an angle or a radius that rules it out.
    const Case cases[] = {
        {"the batch defaults: sharp, opaque, in place", 1, {0, 0}, 0, 0, 0},
        {"moved, half opaque, rounded", 0.5, {6, -4}, 14, 0, 0},
        {"turned: its shadow keeps the composited layer", 1, {3, 3}, 0, 0, 17},
        {"a blurred shadow keeps its composited layer", 0.8, {4, 4}, 10, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto node = vl::LabNode::make();
        // The photo comes from the library as a file still to be decoded. A picture in memory
        // would not go through the reduced decoding.
        node->setupWithPhoto(assetNamed("detail.jpg"), -1);
        node->paddingLeft = node->paddingRight = node->paddingTop = node->paddingBottom = 30;
        node->canvasColorArray = {gfx::Color::displayP3(1, 1, 1)};
        node->shadowOpacity = c.opacity;
        node->shadowOffset = c.offset;
        node->shadowRadius = c.radius;
        node->itemCorner = c.corner;
        node->transformAngle = c.angle;
        auto fast = render(*node);
        // The switch is global. It is turned back on before the first assertion, so a failure here
        // cannot leave the later tests running without shortcuts.
        vl::setBorderExportShortcuts(false);
        auto general = render(*node);
        vl::setBorderExportShortcuts(true);
        ASSERT_TRUE(fast && general);
        ASSERT_EQ(fast->image->pixelSize(), general->image->pixelSize());
        EXPECT_EQ(fast->metadata, general->metadata);
        const gfx::Bitmap &x = *fast->image->bitmap(), &y = *general->image->bitmap();
        int most = 0;
        std::int64_t apart = 0;
        for (int r = 0; r < x.height(); ++r)
            for (int i = 0; i < x.width() * 4; ++i) {
                // Each bitmap is walked with its own row length, since the two may pad their rows
                // differently. The difference is taken per byte, four to a pixel.
                const int d = std::abs(int(x.data()[std::size_t(r) * x.bytesPerRow() + i]) - int(y.data()[std::size_t(r) * y.bytesPerRow() + i]));
                most = std::max(most, d);
                apart += d > 1;
            }
        EXPECT_LE(most, 2);
        // One value per thousand pixels: 780 x 615 is 479,700 pixels, so up to 479 values may be
        // two levels apart, and none may be more.
        EXPECT_LE(apart, std::int64_t(x.width()) * x.height() / 1000) << apart << " values more than a level apart";
    }
}

TEST_F(BorderScreen, SavesEveryPhotoAsAPngWithItsShotData) {
    // The tag goes into the source JPEGs, so finding it in the saved PNG shows that shot data
    // passes through the export and the change of format.
    base::Value::Dictionary tiff{{"Make", "Vistaloom"}};
    const base::Value info(base::Value::Dictionary{{"{TIFF}", tiff}});
    for (const char* name : {"a.jpg", "b.jpg"})
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *solid(400, 300, kRed), gfx::ImageFileType::JPEG, 0.9, &info).ok());
    openLibrary();
    // The sources are in the library already, so the test counts what is added and not the total.
    const std::size_t before = library().fetchAssets({}).count();
    auto& s = open();
    add({vl::MediaItem::ofAsset(assetNamed("a.jpg")), vl::MediaItem::ofAsset(assetNamed("b.jpg"))});
    s.exportWidth = 1170;   // 390 pt at scale 3: k = 1
    s.saveAction();
    ASSERT_TRUE(vl::testing::waitUntil([&] { return s.saveSheetView && s.saveSheetView->finished(); }));
    EXPECT_EQ(s.saveSheetView->titleLabel()->text(), "🎉Saved successfully");
    EXPECT_EQ(s.lastResult.saved, 2u);
    EXPECT_EQ(library().fetchAssets({}).count(), before + 2);
    ASSERT_EQ(s.exportFiles.size(), 2u);
    auto decoded = gfx::imageWithContentsOfFile(s.exportFiles[0].string());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelSize(), gfx::Size(1170, 923));   // 390 x 307.5 pt at scale 3, rounded
    // At scale 3 a padding of 30 points is 90 px, so x 40 is on the canvas and 585, the middle, on
    // the photo.
    EXPECT_TRUE(near(decoded->pixelAt(40, 400), kWhite));
    EXPECT_TRUE(near(decoded->pixelAt(585, 400), kRed));
    fs::copy_file(s.exportFiles[0], pictureDir() / "add-border-saved.png", fs::copy_options::overwrite_existing);
    // Needs the exiftool program on the machine. With these switches it prints bare values, one to
    // a line, in the order the tags are asked for.
    const std::string tags = photos::testing::runCommand("exiftool -s -s -s -FileType -Make '" + s.exportFiles[0].string() + "'");
    EXPECT_EQ(tags, "PNG\nVistaloom\n");
    harness->advance(1);
    snapshot("add-border-saved-sheet.png");

    // An empty batch saves nothing and says so.
    s.clearAction();
    s.saveAction();
    ASSERT_TRUE(vl::testing::waitUntil([&] { return s.saveSheetView && s.saveSheetView->finished(); }));
    EXPECT_TRUE(s.saveSheetView->failed());
    // The count is unchanged since the first save, so the failed one has added no file to the
    // library.
    EXPECT_EQ(library().fetchAssets({}).count(), before + 2);
}

}  // namespace
