// The text node view and the sticker node view: placement, rotation, fill and border, the editing
// looks measured on their pictures, and the sticker's picture choice. A sheet of text box looks is
// written beside the test program: <build>/canvas/text_node_looks.png.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>

#include "canvas/sticker_node_view.h"
#include "canvas/text_node_view.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"

namespace {

// The host the text view tests hand to their views. It answers with whatever view a test has put
// in `view` and counts the typing calls, so a test can swap containers between two updates.
class Container : public vl::TextNodeViewDelegate {
public:
    // Not owned: the test must keep the view alive while this points to it. Null is a case of its
    // own, in which the text view goes to the origin.
    ui::View* view = nullptr;
    int began = 0;
    ui::View* getContainerView() override { return view; }
    void beginEditingAction(vl::TextNodeView&) override { ++began; }
};

// The bounds are set by hand rather than by setupBounds, so the numbers the tests expect follow
// from w and h and not from how the text measures.
std::shared_ptr<vl::TextNode> boxNode(double w, double h) {
    auto node = vl::TextNode::make();
    node->wording = std::string("Hi");
    node->bounds = {0, 0, w, h};
    return node;
}

// Each channel is compared on its own, alpha included, and the limit counts as near: at tolerance
// 3, 20 matches 23 but not 24.
bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

TEST(TextNodeView, PlacedOnTheContainersContentAndTurnedByItsAngle) {
    host::testing::Harness h("phone-390");
    auto canvas = ui::make<ui::ScrollView>(gfx::Rect{0, 0, 400, 600});
    // The content is twice as high as the frame, which tells the two apart: the ratio 0.25 gives y
    // = 300 of 1200, where the frame's 600 would give 150.
    canvas->setContentSize({400, 1200});
    auto container = std::make_shared<Container>();
    container->view = canvas.get();

    auto node = boxNode(200, 80);
    node->ratioCenter = {0.5, 0.25};
    node->paddingLeft = 10;
    node->paddingTop = 6;
    auto view = ui::make<vl::TextNodeView>(gfx::Rect{}, node);
    view->delegate = container;
    canvas->addSubview(view);
    // Added after the text view, so that the text view is no longer the last subview and the
    // update has to move it to be in front.
    auto other = ui::make<ui::View>(gfx::Rect{0, 0, 10, 10});
    canvas->addSubview(other);
    view->updateWithNode(node);
    EXPECT_EQ(view->center(), (gfx::Point{200, 300}));
    EXPECT_EQ(canvas->subviews().back().get(), view.get());   // brought to the front
    // The padding is taken off both sides: 200 - 2 x 10 = 180 wide and 80 - 2 x 6 = 68 high.
    EXPECT_EQ(view->textView->frame(), (gfx::Rect{10, 6, 180, 68}));

    // A plain view places by its frame.
    auto plain = ui::make<ui::View>(gfx::Rect{0, 0, 300, 100});
    // Only the delegate's answer changes; the text view remains a subview of the canvas. The
    // expected centre is 0.5 x 300 = 150 and 0.25 x 100 = 25.
    container->view = plain.get();
    view->updateWithNode(node);
    EXPECT_EQ(view->center(), (gfx::Point{150, 25}));
    // Without a container: the origin.
    container->view = nullptr;
    view->updateWithNode(node);
    EXPECT_EQ(view->center(), (gfx::Point{0, 0}));

    // A quarter turn, then back: the transform is reset before the new rotation.
    node->transformAngle = 90;
    view->updateWithNode(node);
    // The frame is the upright box around the turned view, so a quarter turn swaps 200 x 80 into
    // 80 x 200. The small tolerance is for the rounding of the sine and cosine.
    const gfx::Rect turned = view->innerView->frame();
    EXPECT_NEAR(turned.width(), 80, 1e-9);
    EXPECT_NEAR(turned.height(), 200, 1e-9);
    node->transformAngle = 0;
    view->updateWithNode(node);
    EXPECT_NEAR(view->innerView->frame().width(), 200, 1e-9);
    EXPECT_NEAR(view->innerView->frame().x(), 0, 1e-9);

    // Another node than the bound one lays out the bound node.
    view->updateWithNode(boxNode(50, 50));
    EXPECT_EQ(view->bounds().size, (gfx::Size{200, 80}));
}

TEST(TextNodeView, FillBorderAndTheEditingLooksOnItsPicture) {
    host::testing::Harness h("phone-390");
    auto node = boxNode(200, 80);
    node->wording = std::string("");
    node->fillColor = gfx::Color::p3(20, 60, 200);
    node->borderColor = gfx::Color::p3(250, 200, 0);
    node->borderWidth = 6;
    node->bgCorner = 0;
    node->textAlpha = 1;
    auto view = ui::make<vl::TextNodeView>(gfx::Rect{}, node);
    view->setFrame({0, 0, 200, 80});
    view->updateWithNode(node);
    // The fill view is larger than the box by the border width on every side and clipped by it, so
    // the box shows the fill up to its edges and the border lies outside.
    EXPECT_EQ(view->fillView->bounds().size, (gfx::Size{212, 92}));
    // The size above is 200 + 2 x 6 by 80 + 2 x 6. Growing evenly on all sides leaves the centre
    // at the middle of the 200 x 80 box.
    EXPECT_EQ(view->fillView->center(), (gfx::Point{100, 40}));
    EXPECT_EQ(view->fillView->layer()->borderWidth(), 6);

    // Editing: the dashed grey frame at 2 pt from the edge (its dashes leave gaps).
    view->setEditing(true);
    // At scale 1 a pixel is a point, so the positions read below are the box's own coordinates.
    auto editing = view->snapshotImage(1);
    EXPECT_TRUE(near(editing->pixelAt(100, 40), {20, 60, 200, 255}));
    // The frame's line is 2 points wide around y = 2 and so covers rows 1 and 2; row 4 is clear of
    // it.
    EXPECT_TRUE(near(editing->pixelAt(100, 4), {20, 60, 200, 255})) << "the fill, inside the frame";
    EXPECT_TRUE(near(editing->pixelAt(0, 40), {20, 60, 200, 255})) << "the fill at the box's edge";
    EXPECT_FALSE(view->dashLayer->isHidden());
    EXPECT_EQ(view->dashLayer->lineDashPattern(), (std::vector<double>{4, 4}));
    EXPECT_FALSE(view->textView->isEditable() && view->highlighted());

    view->setHighlighted(true);
    EXPECT_TRUE(view->textView->isEditable());
    auto typing = view->snapshotImage(1);
    // The solid green line along the top edge, at y = 2.
    int green = 0;
    // 160 columns are read, starting 20 in from either end to stay clear of the frame's upright
    // sides.
    for (int x = 20; x < 180; ++x)
        if (near(typing->pixelAt(x, 2), {4, 178, 106, 255}, 30)) ++green;
    EXPECT_GT(green, 150);
    int grey = 0;
    // Read from the picture taken before the highlight was set. A dash of 4 with a cap of 1 at
    // each end covers 6 of every 8 pixels, so about 120 of the 160 are grey; a solid line would
    // give 160, and dashes without caps 80.
    for (int x = 20; x < 180; ++x)
        if (near(editing->pixelAt(x, 2), {168, 174, 176, 255}, 30)) ++grey;
    // Dashes, not a line: 4 on and 4 off with square caps of half the 2-point width cover 3/4.
    EXPECT_GT(grey, 100);
    EXPECT_LT(grey, 130);

    // Ending editing drops the highlight and the frame; editing again is grey and dashed.
    view->setEditing(false);
    EXPECT_FALSE(view->highlighted());
    EXPECT_FALSE(view->textView->isEditable());
    EXPECT_TRUE(view->dashLayer->isHidden());
    view->setEditing(true);
    EXPECT_EQ(view->dashLayer->strokeColor(), vl::TextNodeView::dashColor());
    EXPECT_EQ(view->dashLayer->lineDashPattern(), (std::vector<double>{4, 4}));

    // Opacity is the node's text alpha.
    node->textAlpha = 0.5;
    view->updateWithNode(node);
    // An exact comparison is fine here, as 0.5 has an exact binary form.
    EXPECT_DOUBLE_EQ(view->innerView->alpha(), 0.5);
}

TEST(TextNodeView, TellsTheHostWhenTypingStarts) {
    host::testing::Harness h("phone-390");
    auto container = std::make_shared<Container>();
    // The window serves as the container too, and the view is added to it before focus is asked
    // for.
    container->view = h.window().get();
    auto view = ui::make<vl::TextNodeView>(gfx::Rect{}, boxNode(200, 80));
    view->delegate = container;
    h.window()->addSubview(view);
    view->updateWithNode(view->node());
    view->setHighlighted(true);
    EXPECT_TRUE(view->becomeFirstResponder());
    EXPECT_EQ(container->began, 1);
    // The focus is asked of the outer view but lands on the text view inside it, and resigning
    // through the outer view takes it away again.
    EXPECT_TRUE(view->textView->isFirstResponder());
    EXPECT_TRUE(view->resignFirstResponder());
    EXPECT_FALSE(view->textView->isFirstResponder());
}

// The sheet is mainly for looking at: the test itself only checks that the picture and the file
// can be made and that one box shows its fill.
TEST(TextNodeView, SheetOfLooks) {
    host::testing::Harness h("phone-390");
    auto sheet = ui::make<ui::View>(gfx::Rect{0, 0, 480, 420});
    sheet->setBackgroundColor(gfx::Color::p3(40, 44, 52));
    struct Look { const char* text; int angle; gfx::Color fill, border; int borderWidth, corner; bool editing, typing; };
    const Look looks[] = {
        {"Plain", 0, gfx::Color::clear(), gfx::Color::clear(), 0, 0, false, false},
        {"Editing", 0, gfx::Color::clear(), gfx::Color::clear(), 0, 0, true, false},
        {"Typing", 0, gfx::Color::p3(20, 60, 200), gfx::Color::clear(), 0, 8, true, true},
        {"Border", 0, gfx::Color::p3(240, 240, 240, 0.3), gfx::Color::p3(250, 200, 0), 4, 12, false, false},
        {"Turned", 20, gfx::Color::p3(200, 40, 60), gfx::Color::clear(), 0, 10, true, false},
        {"Faded", -10, gfx::Color::p3(20, 160, 90), gfx::Color::whiteColor(), 2, 0, true, true},
    };
    auto container = std::make_shared<Container>();
    container->view = sheet.get();
    std::vector<vl::TextNodeViewPtr> views;
    for (std::size_t i = 0; i < std::size(looks); ++i) {
        const Look& l = looks[i];
        auto node = vl::TextNode::make();
        node->wording = std::string(l.text);
        node->fontSize = 28;
        // Called once the wording and font size are in place, as nothing else here gives the box a
        // size.
        node->setupBounds();
        // Two columns and three rows, with i / 2 as a whole-number division: i = 3 gives x = 0.73
        // and y = (1 + 0.5) / 3 = 0.5.
        node->ratioCenter = {i % 2 ? 0.73 : 0.27, (double(i / 2) + 0.5) / 3};
        node->transformAngle = l.angle;
        node->fillColor = l.fill;
        node->borderColor = l.border;
        node->borderWidth = l.borderWidth;
        node->bgCorner = l.corner;
        if (std::string(l.text) == "Faded") node->textAlpha = 0.6;
        auto view = ui::make<vl::TextNodeView>(gfx::Rect{}, node);
        view->delegate = container;
        sheet->addSubview(view);
        // The delegate has to be set by now: without a container the boxes would all be placed at
        // the origin.
        view->updateWithNode(node);
        view->setEditing(l.editing);
        // Set after setEditing, because ending editing drops the highlight. Both typing looks have
        // editing on as well.
        if (l.typing) view->setHighlighted(true);
        // Kept in the order of `looks`, so that the check at the end can find a box by its index.
        views.push_back(view);
    }
    auto picture = sheet->snapshotImage(2);
    ASSERT_TRUE(picture);
    // Taken from the running program's own path, which Linux gives under /proc, so the place does
    // not depend on the working directory.
    const std::string path =
        (std::filesystem::canonical("/proc/self/exe").parent_path() / "text_node_looks.png").string();
    const auto png = gfx::encodePNG(*picture);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
    std::cout << "text node looks: " << path << "\n";
    // The typing box's fill is where its node says.
    const gfx::Point c = views[2]->center();
    // The picture has 2 pixels a point, hence the doubling. The centre is at 0.27 x 480 = 129.6
    // and 0.5 x 420 = 210, so pixel (259, 410) is read, 5 points above the middle.
    EXPECT_TRUE(near(picture->pixelAt(int(c.x * 2), int(c.y * 2 - 10)), {20, 60, 200, 255}, 40));
}

// --- Stickers -------------------------------------------------------------------------------------

TEST(StickerNodeView, TurnsInsideItsFrameAndMarksTheSelection) {
    host::testing::Harness h("phone-390");
    auto node = vl::StickerNode::make();
    node->transformAngle = 45;
    auto view = ui::make<vl::StickerNodeView>(gfx::Rect{}, node);
    view->setFrame({30, 40, 200, 100});
    // Called after the frame is set, since the image view takes its 200 x 100 size from it.
    view->setupViews();
    EXPECT_EQ(view->frame(), (gfx::Rect{30, 40, 200, 100}));
    EXPECT_EQ(view->imageView->bounds().size, (gfx::Size{200, 100}));
    // In the sticker view's own coordinates: half its size, whatever its place at (30, 40).
    EXPECT_EQ(view->imageView->center(), (gfx::Point{100, 50}));
    const gfx::Rect turned = view->imageView->frame();
    // At 45 degrees the width is 200 x cos 45 + 100 x sin 45, about 212.1: wider than the sticker
    // view, whose own frame stays unturned.
    EXPECT_NEAR(turned.width(), (200 + 100) / std::sqrt(2.0), 1e-9);
    // Neither picture nor asset: nothing shown, transparent.
    EXPECT_FALSE(view->imageView->image());
    auto empty = view->snapshotImage(1);
    EXPECT_EQ(empty->pixelAt(100, 50).a, 0);

    view->setHighlighted(true);
    // The border is on the image view's layer, the one that is turned, so the mark turns with the
    // picture.
    EXPECT_EQ(view->imageView->layer()->borderWidth(), 2);
    view->setHighlighted(false);
    EXPECT_EQ(view->imageView->layer()->borderWidth(), 0);
}

class StickerLibrary : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        // Written once the base fixture is set up and before the library is opened, so that the
        // tests can find the asset by its file name.
        photos::testing::writeBytes(root / "sticker.jpg", gfx::encodeJPEG(*photos::testing::markedPicture(300, 200), 0.95));
        openLibrary();
    }
};

TEST_F(StickerLibrary, PictureBeforeAssetAndLateAnswersDropped) {
    auto picture = photos::testing::markedPicture(40, 40);
    auto both = vl::StickerNode::make();
    both->setAsset(assetNamed("sticker.jpg"));
    both->setImage(picture);
    auto view = ui::make<vl::StickerNodeView>(gfx::Rect{}, both);
    // Gives an answer for the asset several rounds in which to arrive and wrongly replace the
    // picture.
    for (int i = 0; i < 5; ++i) base::MainLoop::runUntilIdle(1);
    EXPECT_EQ(view->imageView->image(), picture);

    auto library = vl::StickerNode::make();
    library->setAsset(assetNamed("sticker.jpg"));
    auto fromLibrary = ui::make<vl::StickerNodeView>(gfx::Rect{}, library);
    // Waits for at most 50 rounds and stops at the first picture. The assertion after it ends the
    // test if none came, before the image is dereferenced.
    for (int i = 0; i < 50 && !fromLibrary->imageView->image(); ++i) base::MainLoop::runUntilIdle(1);
    ASSERT_TRUE(fromLibrary->imageView->image());
    // Compared with a tolerance because the file is a JPEG, which does not keep pixel values
    // exactly.
    EXPECT_TRUE(photos::testing::near(fromLibrary->imageView->image()->pixelAt(5, 5), photos::testing::kMarker));

    // The node gets a picture while its asset's answer is on the way: the answer is dropped.
    auto late = vl::StickerNode::make();
    late->setAsset(assetNamed("sticker.jpg"));
    // Making the view is enough to start the asset's request, as the case above shows, so the
    // picture has to be set after this line for the answer to be late.
    auto lateView = ui::make<vl::StickerNodeView>(gfx::Rect{}, late);
    late->setImage(picture);
    // Makes the view choose again, now that the node has a picture. The rounds that follow let the
    // earlier answer come in, and the image must still be the very same object.
    lateView->loadData();
    for (int i = 0; i < 10; ++i) base::MainLoop::runUntilIdle(1);
    EXPECT_EQ(lateView->imageView->image(), picture);
}

}  // namespace
