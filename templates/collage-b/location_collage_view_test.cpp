// The location strip (46): its two modes and full-row catalogue tile, the strip growing to nine
// photos with its two-photo minimum, slot taps, the caption edited where it stands (Return on an
// empty text restores the first one), the editor's set-up, and exports measured by their pixels
// (the one-photo strip keeps its two-photo width) and read back from the saved file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "editor/lab_setup.h"
#include "platform/base/dates.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/localization.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/text_field.h"
#include "platform/ui/undo_manager.h"
#include "platform/ui/window.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/location_collage_view.h"
#include "toolkit/date_function.h"
#include "toolkit/public_function.h"
#include "toolkit/save_function.h"

namespace {

namespace fs = std::filesystem;
using photos::testing::near;
using vl::LocationCollageView;

// Runs a shell command and returns what it printed on standard output. Error output isn't captured
// and the exit status is dropped, so a tool that can't run shows up only as missing text, and the
// caller's comparison then fails.
std::string runCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        // fgets hands over at most 511 characters at a time, so a longer line arrives in pieces
        // that are joined again here.
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// The bitmap has no alpha and is tagged Display P3, the profile the saved export is expected to
// carry, so colours can be compared after an export with a small tolerance.
gfx::ImagePtr solid(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

const gfx::RGBA8 kWhite{255, 255, 255, 255};
// One colour per slot, indexed by photo number both when the nodes are made and when the export's
// pixels are read. There are nine, the strip's maximum; a test with more photos would read past
// the end.
const gfx::RGBA8 kColours[] = {{220, 40, 40, 255}, {40, 60, 210, 255}, {240, 210, 40, 255}, {40, 200, 80, 255},
                               {150, 40, 200, 255}, {30, 30, 30, 255},  {250, 130, 20, 255}, {20, 180, 190, 255},
                               {120, 120, 60, 255}};

// Counts the pixels in r that differ from the background by more than near's tolerance of 60, so
// the faintest edges of the letters are left out. The rectangle is clipped to the picture and its
// edges are cut to whole pixels, the right and bottom ones being exclusive.
int inkIn(const gfx::Image& picture, const gfx::Rect& r, gfx::RGBA8 background) {
    int n = 0;
    for (int y = std::max(0, int(r.y())); y < int(r.maxY()) && y < int(picture.pixelSize().height); ++y)
        for (int x = std::max(0, int(r.x())); x < int(r.maxX()) && x < int(picture.pixelSize().width); ++x)
            if (!near(picture.pixelAt(x, y), background, 60)) ++n;
    return n;
}

// Rectangles equal up to the rounding of their arithmetic.
::testing::AssertionResult sameRect(const gfx::Rect& a, const gfx::Rect& b) {
    // The expected frames are computed in a different order of operations from the view's, so an
    // exact comparison could fail on the last bits of a double.
    const double e = 1e-9;
    if (std::abs(a.x() - b.x()) < e && std::abs(a.y() - b.y()) < e && std::abs(a.width() - b.width()) < e &&
        std::abs(a.height() - b.height()) < e)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x() << ", " << a.y() << ", " << a.width() << ", " << a.height() << ") vs ("
                                         << b.x() << ", " << b.y() << ", " << b.width() << ", " << b.height() << ")";
}

class LocationCollage : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        // The thread has to count as the main one before views are made on it, and the labs have
        // to be registered before a test looks type 46 up in the registries.
        LibraryFixture::SetUp();
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }

    // The editable strip with n photos of the colours above, framed as the editor frames it for a
    // 390-point editor, laid out.
    static std::shared_ptr<LocationCollageView> withPhotos(std::size_t n, std::int64_t spacing = 0) {
        vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(46);
        // An ASSERT can't be used here, because it returns without a value and this helper returns
        // a view.
        EXPECT_TRUE(setup);
        vl::LabSetupContext context;
        context.labType = 46;
        context.minWidth = 390;
        context.maxContainerHeight = 700;
        context.viewWidth = 390;
        auto lab = std::static_pointer_cast<LocationCollageView>(setup->create(context));
        // The spacing is set before the frame is worked out below, so that a size rule that reads
        // it sees the final value.
        lab->editSettings([&](vl::LabSettings& s) { s.itemSpacing = spacing; });
        for (std::size_t i = 0; i < n; ++i) {
            auto node = vl::LabNode::make();
            // Adding the index keeps the ids apart even when make hands out the same one twice in
            // a quick loop.
            node->nid += std::int64_t(i);
            node->setupWithPhoto(solid(300, 400, kColours[i]), 0.75);
            lab->nodeArray.push_back(node);
        }
        // The photo views are built while images may still be loaded; switching loading off first
        // would skip the rebuild. The frame comes after the nodes because the set-up's size
        // depends on how many there are, and setupViews then lays out inside that frame.
        lab->reloadData();
        lab->allowLoadImage = false;
        lab->setFrame({gfx::Point{}, setup->size(*lab, context)});
        lab->setupViews();
        lab->reloadDataAtIndex(-1);
        return lab;
    }
};

TEST_F(LocationCollage, ModesRegistryAndCatalogueRow) {
    host::testing::Harness h("phone-390");
    auto thumb = std::dynamic_pointer_cast<LocationCollageView>(vl::LabRegistry::shared().makeThumb(46));
    auto live = std::dynamic_pointer_cast<LocationCollageView>(vl::LabRegistry::shared().makeEditable(46));
    ASSERT_TRUE(thumb && live);
    const std::string today = vl::PublicFunction::localTimeStringWithUTCTime(base::currentDate());
    struct Case { std::shared_ptr<LocationCollageView> lab; bool thumb; std::int64_t padding, spacing, font; double th, ts; std::string title; };
    // The same checks run over both modes. The thumbnail's caption is the date alone with smaller
    // paddings and type, while the editable strip puts the product name and a bullet before the
    // date.
    for (const Case& c : {Case{thumb, true, 15, 1, 14, 25, 5, today},
                          Case{live, false, 50, 0, 18, 30, 10, base::localized("Vistaloom Pro") + " \u2022 " + today}}) {
        SCOPED_TRACE(c.thumb);
        const vl::LabSettings& s = c.lab->settings();
        EXPECT_EQ(s.paddingLeft, c.padding);
        EXPECT_EQ(s.paddingTop, c.padding);
        EXPECT_EQ(s.itemSpacing, c.spacing);
        EXPECT_EQ(s.maxNodeCount, 9);
        EXPECT_TRUE(s.allowAdd && s.allowItemRatio && c.lab->hasExtraText);
        EXPECT_EQ(s.itemRatio, 0.75);
        EXPECT_EQ(s.itemRatioString, "3:4");
        EXPECT_EQ(c.lab->titleNode()->fontSize, c.font);
        EXPECT_EQ(c.lab->titleNode()->wording.value_or(""), c.title);
        EXPECT_EQ(c.lab->titleString, c.title);
        const vl::LabThumbGeometry g = c.lab->thumbGeometry();
        EXPECT_EQ(g.titleHeight, c.th);
        EXPECT_EQ(g.titleSpacingY, c.ts);
        EXPECT_EQ(c.lab->isUserInteractionEnabled(), !c.thumb);
        EXPECT_EQ(c.lab->titleCaption()->dashLayer->isHidden(), c.thumb);
    }
    // The thumbnail: five demo photos with different ids; the editable strip starts empty with
    // its placeholder of three portrait cards.
    ASSERT_EQ(thumb->nodeArray.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_FALSE(thumb->nodeArray[i]->emptyNode());
        EXPECT_NEAR(thumb->nodeArray[i]->targetRatio, 0.75, 1e-12);
        // Node 0 can't differ from itself, so the comparison starts at the second node. Each one
        // is compared with the first, not with every other.
        if (i > 0) {
            EXPECT_NE(thumb->nodeArray[i]->nid, thumb->nodeArray[0]->nid);
        }
    }
    EXPECT_FALSE(thumb->placeholderView);
    EXPECT_TRUE(live->nodeArray.empty());
    ASSERT_TRUE(live->placeholderView);
    EXPECT_EQ(live->placeholderLayer->sublayers().size(), 3u);
    EXPECT_EQ(live->placeholderView->bounds(), gfx::Rect(0, 0, 330, 200));

    // A full-row tile outside search mode, G high in search mode.
    const vl::LabThumbRow* row = vl::LabThumbLayout::shared().row(46);
    ASSERT_TRUE(row && row->fullRow);
    const vl::LabThumbInput in = vl::LabThumbInput::of(*thumb);
    const vl::LabThumbBox phone = vl::LabThumbBox::make({390, 844}, false, false);
    const double b = phone.fullRowWidth();
    const gfx::Rect frame = vl::LabThumbLayout::frame(*row, in, phone);
    // The height is both paddings, one photo, the caption line and the space over it. With b =
    // 370, a photo is (370 - 30) / 5 = 68 wide and 90.67 high, which makes the tile 150.67 high.
    // The 1-point gaps are not deducted from the width.
    EXPECT_EQ(frame, gfx::Rect(10, 10, b, 30 + ((b - 30) / 5) / 0.75 + 25 + 5));
    const vl::LabThumbBox search = vl::LabThumbBox::make({390, 844}, false, true);
    const gfx::Rect tile = vl::LabThumbLayout::frame(*row, in, search);
    // hF is the height the tile would need at the full search width F. If that exceeds G, the
    // height is held at G and the width follows from it: with G = 200 a photo is 140 high and 105
    // wide, so five and the paddings take 555, capped at F.
    const double hF = 30 + ((search.F() - 30) / 5) / 0.75 + 30;
    if (hF <= search.G()) {
        EXPECT_EQ(tile.size, gfx::Size(search.F(), hF));
    } else {
        EXPECT_EQ(tile.height(), search.G());
        EXPECT_EQ(tile.width(), std::min(search.F(), 5 * 0.75 * (search.G() - 30 - 30) + 30));
    }
    // Laid out, the five photos and the caption line fill the tile.
    const gfx::Rect laid = vl::LabThumbLayout::shared().layoutThumb(46, *thumb, phone);
    ASSERT_EQ(thumb->itemViewArray.size(), 5u);
    const double hI = laid.height() - 30 - 25 - 5;
    // The last photo is the one to check, since its x adds up four widths and four gaps and would
    // show an error in either.
    EXPECT_TRUE(sameRect(thumb->itemViewArray[4]->frame(), gfx::Rect(15 + 4 * (0.75 * hI + 1), 15, 0.75 * hI, hI)));
    EXPECT_FALSE(thumb->titleView->isHidden());
}

TEST_F(LocationCollage, TheStripGrowsToNinePhotos) {
    host::testing::Harness h("phone-390");
    struct Case { std::size_t n; std::int64_t spacing; };
    // No photo and one photo fall under the two-photo minimum, two sit exactly on it, and nine
    // reach the maximum, with and without spacing.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {5, 20}, {9, 0}, {9, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " " << c.spacing);
        auto lab = withPhotos(c.n, c.spacing);
        const double H = lab->bounds().height();
        const double hI = H - 100 - 30 - 10, wI = 0.75 * hI;
        // The content width is built from whole-point photo sizes, while the frames use the exact
        // ones. With hI = 128.89 the photo is drawn 96.67 wide but counted as trunc(0.75 * 128) =
        // 96, so two photos give a content width of 292.
        const double w = std::trunc(0.75 * std::trunc(hI));
        const double n = double(c.n), s = double(c.spacing);
        const long content = long(std::max(n * w + (n - 1) * s, 2 * w) + 100);
        EXPECT_EQ(lab->collageContentWidth(), content);
        EXPECT_EQ(lab->contentSize(), gfx::Size(double(content), H));
        EXPECT_EQ(lab->isScrollEnabled(), lab->bounds().width() < double(content));
        ASSERT_EQ(lab->itemViewArray.size(), c.n);
        for (std::size_t i = 0; i < c.n; ++i) EXPECT_TRUE(sameRect(lab->itemViewArray[i]->frame(), gfx::Rect(50 + double(i) * (wI + s), 50, wI, hI)));
        if (c.n >= 2) {
            // The right margin equals the left one (within the whole-point content width).
            EXPECT_NEAR(double(content) - lab->itemViewArray.back()->frame().maxX(), 50, 1.5 + n);
        }
        EXPECT_EQ(lab->titleView->isHidden(), c.n == 0);
        // The line is as wide as the content, not the visible part, and sits above the 50-point
        // bottom padding.
        EXPECT_EQ(lab->titleView->frame(), gfx::Rect(0, H - 30 - 50, double(content), 30));
        EXPECT_EQ(lab->placeholderView->isHidden(), c.n > 0);
        EXPECT_EQ(lab->settings().enableAdd, c.n < 9);
    }
}

TEST_F(LocationCollage, SlotTapsAndTheCaption) {
    host::testing::Harness h("phone-390");
    auto lab = withPhotos(3);
    // The view has to be in the window for the harness's taps to reach it.
    h.window()->addSubview(lab);
    vl::LabNodePtr selected;
    lab->selectBlock = [&](const vl::LabNodePtr& node) { selected = node; };
    const gfx::Rect second = lab->itemViewArray[1]->frame();
    h.tap({second.midX(), second.midY()});
    h.advance(0.3);
    EXPECT_EQ(selected, lab->nodeArray[1]);
    EXPECT_EQ(lab->editingIndex(), 1);
    // Selecting a photo dims the others to 0.3 and leaves the selected one opaque; ending the edit
    // brings them all back to 1.
    EXPECT_EQ(lab->itemViewArray[0]->alpha(), 0.3);
    EXPECT_EQ(lab->itemViewArray[1]->alpha(), 1);
    h.tap({second.midX(), second.midY()});   // the selected photo again: editing ends
    h.advance(0.3);
    EXPECT_EQ(lab->editingIndex(), -1);
    EXPECT_EQ(lab->itemViewArray[0]->alpha(), 1);

    int taps = 0;
    lab->editTitleBlock = [&] { ++taps; };
    vl::InPlaceCaption& caption = *lab->titleCaption();
    const gfx::Rect line = lab->titleView->frame();
    // The caption line spans the whole strip, whose middle can lie off the 390-point screen when
    // there are many photos, so x is capped at 190.
    h.tap({std::min(line.midX(), 190.0), line.midY()});
    h.advance(0.3);
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(caption.editing());
    EXPECT_EQ(caption.dashLayer->strokeColor(), vl::InPlaceCaption::editingColor());
    EXPECT_EQ(caption.dashLayer->lineWidth(), 2);
    // An ordinary field is needed for contrast: typing in it can be undone, while typing in the
    // caption leaves nothing to undo. It also takes the focus, and its text must not end up in the
    // caption's node.
    auto other = ui::make<ui::TextField>(gfx::Rect{10, 600, 200, 40});
    h.window()->addSubview(other);
    // setText only empties the field. insertText goes through the typing path, which is what has
    // to update the node at once, before editing ends.
    caption.textField->setText("");
    caption.textField->insertText("Rome");
    EXPECT_EQ(lab->titleNode()->wording.value_or(""), "Rome");
    EXPECT_FALSE(caption.textField->undoManager()->canUndo());
    ASSERT_TRUE(other->becomeFirstResponder());
    other->insertText("abc");
    EXPECT_TRUE(other->undoManager()->canUndo());
    EXPECT_EQ(lab->titleNode()->wording.value_or(""), "Rome");
    // Return on an empty caption restores the first one.
    lab->titleTapAction();
    caption.textField->setText("");
    // A typed line break acts as the Return key, so it ends the edit instead of being added to the
    // text.
    caption.textField->insertText("\n");
    EXPECT_FALSE(caption.editing());
    EXPECT_EQ(lab->titleNode()->wording.value_or(""), lab->titleString);
    EXPECT_EQ(caption.label->attributedText().string(), lab->titleString);
    lab->titleTapAction();
    // endEditingView has to close an open caption too, clearing the lab's editingExtraText flag
    // and returning the dashed frame to its idle width and colour.
    lab->endEditingView();
    EXPECT_FALSE(caption.editing() || lab->editingExtraText);
    EXPECT_EQ(caption.dashLayer->lineWidth(), 1);
    EXPECT_EQ(caption.dashLayer->strokeColor(), vl::InPlaceCaption::dashColor());
    lab->removeFromSuperview();
}

TEST_F(LocationCollage, EditorSetUpSizesTheStrip) {
    host::testing::Harness h("phone-390");
    vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(46);
    ASSERT_TRUE(setup && setup->size && setup->wire);
    struct Case { std::size_t n; double w0, vw; gfx::Size size; };
    // With no photos two share the 290 points between the paddings, 145 each. From two on a photo
    // is 290 / 3 = 96.67 wide and 128.89 high, so the height stays at 268.89. Five would need
    // 583.33 and are cut to 390; nine need 970 and fit in 1024.
    const Case cases[] = {
        {0, 390, 390, {390, 100 + 145 / 0.75 + 40}},                 // no photos: two photo widths
        {2, 390, 390, {100 + 2 * 290.0 / 3, 100 + 290.0 / 3 / 0.75 + 40}},
        {5, 390, 390, {390, 100 + 290.0 / 3 / 0.75 + 40}},            // capped at the view's width
        {9, 390, 1024, {100 + 9 * 290.0 / 3, 100 + 290.0 / 3 / 0.75 + 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        vl::LabSetupContext context;
        context.labType = 46;
        context.minWidth = c.w0;
        context.maxContainerHeight = 700;
        context.viewWidth = c.vw;
        vl::LabBaseViewPtr view = setup->create(context);
        // Nodes without photos are enough, because the size follows from their number.
        for (std::size_t i = 0; i < c.n; ++i) view->nodeArray.push_back(vl::LabNode::make());
        const gfx::Size size = setup->size(*view, context);
        EXPECT_NEAR(size.width, c.size.width, 1e-9);
        EXPECT_NEAR(size.height, c.size.height, 1e-9);
    }
    // Stands in for the editor: it records the node it is asked to edit and calls reload at once,
    // as if the edit had finished.
    struct Host : vl::LabEditorHost {
        std::vector<vl::TextNodePtr> nodes;
        void editCaptionNode(const std::shared_ptr<vl::TextNode>& node, bool, std::function<void()> reload) override {
            nodes.push_back(node);
            reload();
        }
    };
    auto lab = withPhotos(2);
    auto host = std::make_shared<Host>();
    // Once wired, a tap on the caption must reach the host exactly once and with the view's own
    // title node, not a copy.
    setup->wire(*lab, host);
    lab->titleTapAction();
    ASSERT_EQ(host->nodes.size(), 1u);
    EXPECT_EQ(host->nodes[0], lab->titleNode());
}

TEST_F(LocationCollage, ExportsMeasuredAtTheirPixels) {
    const fs::path out = fs::path(VL_TEST_OUTPUT_DIR);
    struct Case { const char* device; std::size_t n; std::int64_t spacing; double width; };
    // The 1001 case gives sizes that don't divide evenly, so truncation matters; the single photo
    // covers the two-photo minimum, and nine photos the longest strip.
    const Case cases[] = {{"phone-390", 5, 20, 1200}, {"phone-375", 5, 0, 1001}, {"phone-390", 1, 0, 1080}, {"phone-375", 9, 10, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.device << " " << c.n);
        host::testing::Harness h(c.device);
        auto lab = withPhotos(c.n, c.spacing);
        const gfx::Size view = lab->viewSize;
        vl::LabExportJob job = lab->exportJob(c.width);
        // k is export pixels per canvas point, taken from the view's shorter side. With k = 4 and
        // a width of 1000 the margins are 200, the photo is 1000 - 200 - 360 = 440 high and 330
        // wide, and a strip of one or two photos measures 1060 by 1000.
        const double k = c.width / std::min(view.width, view.height);
        const double eL = std::trunc(50 * k), eT = std::trunc(50 * k);
        const double hE = std::trunc(c.width - eT - k * (50 + 10 + 30)), wE = std::trunc(0.75 * hE);
        const double n = double(c.n);
        // The gaps are summed first and truncated once, not gap by gap, so the total stays within
        // a pixel of the exact sum.
        const gfx::Size expected{std::max(n * wE + std::trunc((n - 1) * k * double(c.spacing)), 2 * wE) + 2 * eL,
                                 std::trunc(eT + hE + k * (10 + 50 + 30))};
        EXPECT_EQ(job.size(), expected);
        vl::LabExportResult result = job.render();
        ASSERT_TRUE(result.image);
        EXPECT_EQ(result.missingPhotoCount, 0);
        EXPECT_FALSE(result.imageInfo);
        const gfx::Image& picture = *result.image;
        EXPECT_EQ(picture.pixelSize(), expected);
        EXPECT_FALSE(picture.hasAlpha());
        for (std::size_t i = 0; i < c.n; ++i) {
            const double x = eL + double(i) * (wE + k * double(c.spacing));
            EXPECT_TRUE(near(picture.pixelAt(int(x + wE / 2), int(eT + hE / 2)), kColours[i], 4)) << i;
            // A point two pixels inside the corner catches a photo that is shifted, too small or
            // rounded, which the centre point would miss.
            EXPECT_TRUE(near(picture.pixelAt(int(x + 2), int(eT + 2)), kColours[i], 4)) << i;
            if (c.spacing > 0 && i + 1 < c.n) {
                EXPECT_TRUE(near(picture.pixelAt(int(x + wE + k * double(c.spacing) / 2), int(eT + hE / 2)), kWhite, 2));
            }
        }
        // The margins: white left of the first photo and right of the last (equal), and above.
        EXPECT_TRUE(near(picture.pixelAt(int(eL / 2), int(eT + hE / 2)), kWhite, 2));
        EXPECT_TRUE(near(picture.pixelAt(int(expected.width - eL / 2), int(eT + hE / 2)), kWhite, 2));
        EXPECT_TRUE(near(picture.pixelAt(int(expected.width / 2), int(eT / 2)), kWhite, 2));
        // The caption is drawn in its line, centred on the strip, and inside the picture.
        const double lineTop = std::trunc(eT + hE + k * 10);
        const gfx::Rect line{0, lineTop, expected.width, 30 * k};
        // The count shows that text was really drawn, and comparing the left half with the whole
        // shows that it is centred. Letters are not symmetrical, so the share may be 0.15 away
        // from one half.
        const int ink = inkIn(picture, line, kWhite);
        EXPECT_GT(ink, 100);
        const int left = inkIn(picture, {0, line.y(), expected.width / 2, line.height()}, kWhite);
        EXPECT_NEAR(double(left) / ink, 0.5, 0.15);
        // The photo count and the device together make the name unique among the cases, so no
        // picture overwrites another.
        const std::string name = "location_collage_" + std::to_string(c.n) + "_" + c.device + ".png";
        EXPECT_TRUE(base::files::writeFileAtomically(out / name, gfx::encodePNG(picture)).ok());
        // A second job from the same view shows that an export can be repeated; the JPEG is
        // decoded to measure the real file.
        vl::LabExportJPEG jpeg = lab->exportJob(c.width).renderJPEG(0.9);
        ASSERT_FALSE(jpeg.bytes.empty());
        gfx::DecodeResult decoded = gfx::decodeImage(jpeg.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image->pixelSize(), expected);
    }
}

TEST_F(LocationCollage, ExportCarriesNoMetadataAndCountsAMissingPhoto) {
    host::testing::Harness h("phone-390");
    // The source photos carry a camera model so that the saved export can be checked for not
    // passing it on.
    base::Value::Dictionary tiff{{"Model", base::Value("Phone Camera A")}};
    base::Value props(base::Value::Dictionary{{"{TIFF}", base::Value(tiff)}});
    for (const char* name : {"a.jpg", "b.jpg"})
        ASSERT_TRUE(gfx::writeImageFile((root / name).string(), *solid(600, 800, kColours[0]), gfx::ImageFileType::JPEG, 0.95, &props));
    openLibrary();
    auto lab = withPhotos(0);
    lab->nodeArray.clear();
    for (const char* name : {"a.jpg", "b.jpg"}) {
        auto node = vl::LabNode::make();
        // These nodes refer to library photos instead of images held in memory, so the export
        // depends on the files still being there.
        node->setupWithPhoto(assetNamed(name), 0.75);
        lab->nodeArray.push_back(node);
    }
    lab->reloadData();
    lab->setupViews();
    vl::LabExportResult result = lab->exportJob(600).render();
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.missingPhotoCount, 0);
    // A quarter of the way across a two-photo strip lies inside the first photo. The tolerance is
    // a little wider here because the source went through JPEG.
    EXPECT_TRUE(near(result.image->pixelAt(int(result.image->pixelSize().width / 4), 300), kColours[0], 6));
    const fs::path path = tmp / "strip.jpg";
    EXPECT_TRUE(vl::PublicFunction::saveImage(result.image, result.imageInfo ? &*result.imageInfo : nullptr, path.string()));
    const gfx::Size size = result.image->pixelSize();
    // identify prints the size and a space, and exiftool with three -s options prints bare values,
    // one per line, and nothing for a missing tag. A leaked camera model would add a second line
    // and break the match.
    EXPECT_EQ(runCommand("identify -format '%wx%h ' '" + path.string() + "'") +
                  runCommand("exiftool -s -s -s -ICC_Profile:ProfileDescription -Model '" + path.string() + "'"),
              std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) + " Display P3\n");
    // A photo deleted behind the library's back is counted.
    fs::rename(root / "b.jpg", tmp / "b.jpg");
    // The nodes are unchanged, so only the moved file can make the difference. One missing photo
    // out of two is enough for ok() to be false.
    result = lab->exportJob(600).render();
    EXPECT_EQ(result.missingPhotoCount, 1);
    EXPECT_FALSE(result.ok());
}

}  // namespace
