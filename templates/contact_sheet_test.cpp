// A look at every template on every run: each registered lab type is rendered twice, as its
// catalogue thumbnail with the demo photos and as its export at 1080 px filled with fixture photos
// from a library, and the two are put side by side, labelled by lab type, on one contact sheet:
// <build>/templates/contact_sheet.png. Each export has exactly the size prepareWithMinWidth
// reported. A template joins the sheet by being registered in its group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "canvas/lab_registry.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/font.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/group_oval_collage_view.h"
#include "templates/collage-b/phone_collage_view.h"
#include "templates/effects/cutout_text_lab_view.h"
#include "templates/effects/deep_text_lab_view.h"
#include "templates/effects/effects.h"

namespace {

// A photo-like picture of its own hue: a gradient, a disc and a corner mark, so that crops and
// orientation show on the sheet.
gfx::ImagePtr fixturePhoto(int index, int w, int h) {
    // The picture has no alpha, and the colours written below are all fully opaque, as a JPEG
    // needs.
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    const double cx = w * 0.5, cy = h * 0.5, radius = std::min(w, h) * 0.25;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Runs from 0 at the top left corner to just under 1 at the bottom right, so the
            // colour shift also shows which way the picture is turned.
            const double t = double(x + y) / double(w + h);
            // Squared distances save a square root for each pixel. A 1200 x 900 photo gets a disc
            // of radius 225 about (600, 450); a crop that stretches the picture shows it as an
            // ellipse.
            const bool disc = (x - cx) * (x - cx) + (y - cy) * (y - cy) < radius * radius;
            // Integer division: the block is 150 x 112 pixels for a 1200 x 900 photo. It sits in
            // one corner only, so a mirrored or turned photo can be told from an upright one.
            const bool mark = x < w / 8 && y < h / 8;
            // The channels must stay within 0 to 255 before the cast. Photo 4 has (37 * 4) % 160 =
            // 148, so its red runs from 178 to just under 238. Green falls by 14 a photo and is
            // down to 46 at photo 11; it would pass below zero from index 15, which limits how
            // many fixtures this formula can serve.
            gfx::RGBA8 c{std::uint8_t(30 + (37 * index) % 160 + 60 * t), std::uint8_t(200 - 14 * index), std::uint8_t(90 + 60 * t), 255};
            if (disc) c = {250, 250, std::uint8_t(60 + 20 * index), 255};
            // The order of the two overrides does not matter: the disc begins at least a quarter
            // of the width from the left edge, while the mark ends at an eighth.
            if (mark) c = {20, 20, 20, 255};
            b->setPixel(x, y, c);
        }
    return gfx::Image::make(b);
}

// Fixture that joins a temporary photo library with a host harness and the template registry. The
// base class supplies root, openLibrary and assetNamed, so a test first writes its files into
// root, then opens the library and looks photos up by file name.
class ContactSheet : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        // The test body runs MainLoop itself and calls the views directly, so its own thread has
        // to count as the main one before any view exists.
        base::MainLoop::markCurrentThreadAsMain();
        harness_ = std::make_unique<host::testing::Harness>("phone-390");
        // Every group's registration, as start-up calls them.
        vl::registerCollageA();
        // The groups must be registered before the test reads labTypes(), because the sheet has
        // rows just for the types found there. SetUp runs once per test, so another test in this
        // fixture would register them again.
        vl::registerCollageB();
        vl::registerEffects();
    }
    void TearDown() override {
        // Released in the reverse order of SetUp: the harness was made after the library fixture,
        // so it goes first. The views are locals of the test body and are gone by now.
        harness_.reset();
        LibraryFixture::TearDown();
    }
    // Held by pointer because a plain member would be constructed before LibraryFixture::SetUp has
    // run.
    std::unique_ptr<host::testing::Harness> harness_;
};

TEST_F(ContactSheet, EveryRegisteredTemplateAsThumbnailAndExport) {
    // Landscape, portrait and square shapes, so that slots are filled with photos that do not
    // match their ratio and have to crop.
    const gfx::Size sizes[] = {{1200, 900}, {900, 1200}, {1000, 1000}, {1600, 900}, {800, 1000}, {1300, 975}};
    // Twice the number of sizes, so each shape appears in two different hues: photos 0 and 6 are
    // both 1200 x 900.
    constexpr int kPhotos = 12;
    for (int i = 0; i < kPhotos; ++i) {
        const gfx::Size s = sizes[i % 6];
        const auto jpeg = gfx::encodeJPEG(*fixturePhoto(i, int(s.width), int(s.height)), 0.9);
        const base::Status written = base::files::writeFileAtomically(root / ("fixture" + std::to_string(i) + ".jpg"), jpeg);
        // A fatal check: without its fixtures the later lookups by name would fail in ways that
        // are harder to read.
        ASSERT_TRUE(written.ok()) << written.error();
    }
    // Comes after the loop, since the photos have to be in root when the library is opened.
    openLibrary();

    const std::vector<vl::LabType> types = vl::LabRegistry::shared().labTypes();
    // With no types the loop below would pass without having checked one registered template.
    ASSERT_FALSE(types.empty());
    // The loop over types cannot notice a type that was never registered, so these six are asked
    // for by number. The check is not fatal, and each absent type is reported by itself.
    for (vl::LabType nineGrid = 23; nineGrid <= 28; ++nineGrid)
        EXPECT_NE(std::find(types.begin(), types.end(), nineGrid), types.end()) << "nine grid " << nineGrid;

    // Sizes in sheet points. The row height exceeds both boxes, which leaves 30 points above and
    // below a thumbnail and 10 above and below an export.
    constexpr double kRow = 300, kThumb = 240, kExportBox = 280, kLabel = 120, kGap = 20;
    // Three columns with a gap on both sides of each: 20 + 120 + 20 + 240 + 20 + 420 + 20 = 860.
    // The x positions of the views below repeat these sums, so a change to a column has to be made
    // in both places.
    const double sheetWidth = kGap + kLabel + kGap + kThumb + kGap + kExportBox * 1.5 + kGap;
    // One row per registered type, and one each for the templates without a catalogue number: the
    // oval group, the six-phone cards, the cut-out title and the subject over text.
    auto sheet = ui::make<ui::View>(gfx::Rect{0, 0, sheetWidth, kRow * double(types.size() + 4)});
    sheet->setBackgroundColor(gfx::Color::p3(245, 246, 248));

    for (std::size_t row = 0; row < types.size(); ++row) {
        const vl::LabType type = types[row];
        // Names the type in every failure message of this pass. A failed ASSERT ends the whole
        // test and no sheet is written, while a failed EXPECT lets the remaining rows be drawn.
        SCOPED_TRACE("lab type " + std::to_string(type));
        const double top = kRow * double(row);

        // The catalogue thumbnail: thumb mode, the demo photos.
        auto thumb = vl::LabRegistry::shared().makeThumb(type);
        ASSERT_TRUE(thumb);
        // The frame has to be set before setupViews, because a template lays itself out from its
        // bounds, as BlurTextLabView does.
        thumb->setFrame({0, 0, kThumb, kThumb});
        thumb->setupViews();
        // Lets work posted to the main queue finish before the snapshot. BlurTextLabView, for one,
        // delivers a fetched photo that way.
        base::MainLoop::runUntilIdle(1);
        gfx::ImagePtr thumbPicture = thumb->snapshotImage(2);
        ASSERT_TRUE(thumbPicture);

        // Catalogue tiles that open a tool (widgets 0, Grid 1, cutting 2, wallpaper 3, watermark 4,
        // video frames 5) have no export: the thumbnail alone.
        static const std::set<vl::LabType> tilesOnly = {0, 1, 2, 3, 4, 5};
        // The row keeps its place on the sheet with the export column left empty, and none of the
        // export checks below apply to it.
        if (tilesOnly.count(type)) {
            auto label = ui::make<ui::Label>(gfx::Rect{kGap, top + kGap, kLabel, kRow - 2 * kGap});
            // The text has line breaks, so the limit on the number of lines is lifted.
            label->setNumberOfLines(0);
            label->setFont(gfx::Font::systemFont(18, gfx::FontWeight::Semibold));
            label->setTextColor(gfx::Color::p3(30, 32, 36));
            label->setText("Lab type " + std::to_string(type) + "\n\ntile, no export");
            sheet->addSubview(label);
            auto thumbView = ui::make<ui::ImageView>(gfx::Rect{2 * kGap + kLabel, top + (kRow - kThumb) / 2, kThumb, kThumb});
            thumbView->setImage(thumbPicture);
            sheet->addSubview(thumbView);
            continue;
        }

        // The export: an editable canvas 390 points wide at its ratio, every slot a library photo.
        auto lab = vl::LabRegistry::shared().makeEditable(type);
        ASSERT_TRUE(lab);
        // With loading off the canvas does not fetch its photos, so the export has to get them
        // itself. In BlurTextLabView srcImage then stays null, and makeScene makes the blurred
        // copy from a photo it fetches from the library.
        lab->allowLoadImage = false;
        // Templates that grow by adding photos get five, added as the editor adds them.
        if (lab->settings().allowAdd && lab->nodeArray.empty()) {
            for (int i = 0; i < 5; ++i) {
                auto node = vl::LabNode::make();
                // Keeps the ids apart when make() hands several nodes the same starting nid.
                node->nid += i;
                // Sets the targetRatio that setupWithPhoto is given further down, when the slots
                // are filled.
                node->reloadWithTargetRatio(lab->itemRatio());
                lab->nodeArray.push_back(node);
            }
            // Loading is switched on just for this reload, since a reload may return early while
            // it is off, as reloadDataAtIndex does in BlurTextLabView. The new nodes hold no photo
            // yet.
            lab->allowLoadImage = true;
            lab->reloadData();
            lab->allowLoadImage = false;
        }
        // A canvas ratio of zero or less stands for no fixed ratio; BlurTextSettings uses -1 for
        // its Auto. Such a template gets a square canvas here.
        const double ratio = lab->settings().canvasRatio > 0 ? lab->settings().canvasRatio : 1;
        // A ratio of 0.75 gives 390 x 520, and the fallback of 1 gives 390 x 390.
        lab->setFrame({0, 0, 390, std::round(390 / ratio)});
        // Photos are reused when a template has more than twelve slots: slot 12 shows fixture0
        // again.
        for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
            lab->nodeArray[i]->setupWithPhoto(assetNamed("fixture" + std::to_string(i % kPhotos) + ".jpg"),
                                              lab->nodeArray[i]->targetRatio);
        // Must follow both the frame and the photos. BlurTextLabView, for example, works out
        // itemFrame here from its bounds and the photo's ratio, and prepareWithMinWidth copies
        // that result into the export state.
        lab->setupViews();
        // The host's protocol: prepare on the main thread, then render the prepared state. The
        // template's own picture must have the size it reported.
        const gfx::Size reported = lab->prepareWithMinWidth(1080);
        gfx::ImagePtr exported = lab->labScreenshotWithMinWidth(1080);
        ASSERT_TRUE(exported);
        ASSERT_TRUE(lab->exportState());
        // Compared exactly, with no tolerance, because the caller relies on the reported size
        // before the picture exists.
        EXPECT_EQ(exported->pixelSize(), reported);
        // A photo that could not be read still leaves a picture of the right size, so the count is
        // checked separately.
        EXPECT_EQ(lab->exportState()->missingPhotoCount, 0);
        // The requested width is the shorter side, except where a template's own rule sizes it: the
        // fresco strip 0.75 of it high, the heart mosaic whole cells within it, the four cards and
        // the pyramid strip across it high, the colour tubes' strip and the phone over its blur along
        // it, the device collage across it, the location strip's height summed from whole-pixel parts,
        // the five-photo lines along them, the nine frames across them.
        static const std::set<vl::LabType> ownSizeRule = {12, 37, 44, 45, 46, 49, 56, 92, 29, 30, 38};
        // The types in the set skip this lower bound alone; their size must still equal the
        // reported one. For the rest, 1080 x 1440 passes and 1079 x 1440 does not.
        if (!ownSizeRule.count(type)) {
            EXPECT_GE(std::min(reported.width, reported.height), 1080);
        }

        auto label = ui::make<ui::Label>(gfx::Rect{kGap, top + kGap, kLabel, kRow - 2 * kGap});
        label->setNumberOfLines(0);
        label->setFont(gfx::Font::systemFont(18, gfx::FontWeight::Semibold));
        label->setTextColor(gfx::Color::p3(30, 32, 36));
        label->setText("Lab type " + std::to_string(type) + "\n\n" + std::to_string(int(reported.width)) + " x " +
                       std::to_string(int(reported.height)) + " px");
        sheet->addSubview(label);

        auto thumbView = ui::make<ui::ImageView>(gfx::Rect{2 * kGap + kLabel, top + (kRow - kThumb) / 2, kThumb, kThumb});
        thumbView->setImage(thumbPicture);
        sheet->addSubview(thumbView);

        // Starts at 3 * 20 + 120 + 240 = 420 and is 420 wide, so it ends 20 points short of the
        // sheet's right edge.
        auto exportView = ui::make<ui::ImageView>(
            gfx::Rect{3 * kGap + kLabel + kThumb, top + (kRow - kExportBox) / 2, kExportBox * 1.5, kExportBox});
        // Shows the whole export undistorted whatever its shape: one of 2:1 is drawn 420 x 210 in
        // the 420 x 280 box.
        exportView->setContentMode(ui::ContentMode::ScaleAspectFit);
        exportView->setImage(exported);
        sheet->addSubview(exportView);
    }

    {
        SCOPED_TRACE(vl::GroupOvalCollageView::kClassName);
        // The templates without a number follow the registered ones, so this is the first row
        // after them. They are not in the registry and are made directly through their own make().
        const double top = kRow * double(types.size());
        auto thumb = vl::GroupOvalCollageView::make(0, true);
        thumb->setFrame({0, 0, kThumb, kThumb / 2});
        thumb->setupViews();
        base::MainLoop::runUntilIdle(1);
        gfx::ImagePtr thumbPicture = thumb->snapshotImage(2);
        ASSERT_TRUE(thumbPicture);
        auto oval = vl::GroupOvalCollageView::make(0, false);
        oval->allowLoadImage = false;
        oval->setFrame({0, 0, 390, 186});
        for (int i = 0; i < 4; ++i) {
            auto node = vl::LabNode::make();
            node->nid += i;
            // Each node gets its photo at a square target ratio before it joins nodeArray, so the
            // reload below already sees filled nodes.
            node->setupWithPhoto(assetNamed("fixture" + std::to_string(i) + ".jpg"), 1);
            oval->nodeArray.push_back(node);
        }
        // Called after the nodes were added by hand, as for the growing templates above, but here
        // loading stays off throughout.
        oval->reloadData();
        oval->setupViews();
        const gfx::Size reported = oval->prepareWithMinWidth(1080);
        gfx::ImagePtr exported = oval->labScreenshotWithMinWidth(1080);
        ASSERT_TRUE(exported);
        EXPECT_EQ(exported->pixelSize(), reported);
        EXPECT_EQ(oval->exportState()->missingPhotoCount, 0);
        auto label = ui::make<ui::Label>(gfx::Rect{kGap, top + kGap, kLabel, kRow - 2 * kGap});
        label->setNumberOfLines(0);
        label->setFont(gfx::Font::systemFont(18, gfx::FontWeight::Semibold));
        label->setTextColor(gfx::Color::p3(30, 32, 36));
        label->setText(std::string(vl::GroupOvalCollageView::kClassName) + "\n\n" + std::to_string(int(reported.width)) +
                       " x " + std::to_string(int(reported.height)) + " px");
        sheet->addSubview(label);
        auto thumbView = ui::make<ui::ImageView>(gfx::Rect{2 * kGap + kLabel, top + (kRow - kThumb) / 2, kThumb, kThumb});
        // This thumbnail is 240 x 120 in a square view, so it is fitted, with 60 points free above
        // and below, rather than stretched.
        thumbView->setContentMode(ui::ContentMode::ScaleAspectFit);
        thumbView->setImage(thumbPicture);
        sheet->addSubview(thumbView);
        auto exportView = ui::make<ui::ImageView>(
            gfx::Rect{3 * kGap + kLabel + kThumb, top + (kRow - kExportBox) / 2, kExportBox * 1.5, kExportBox});
        exportView->setContentMode(ui::ContentMode::ScaleAspectFit);
        exportView->setImage(exported);
        sheet->addSubview(exportView);
    }

    {
        SCOPED_TRACE(vl::PhoneCollageView::kClassName);
        const double top = kRow * double(types.size() + 1);
        auto thumb = vl::PhoneCollageView::make(true);
        thumb->setFrame({0, 0, kThumb, kThumb * 0.75});
        thumb->setupViews();
        base::MainLoop::runUntilIdle(1);
        gfx::ImagePtr thumbPicture = thumb->snapshotImage(2);
        ASSERT_TRUE(thumbPicture);
        auto cards = vl::PhoneCollageView::make(false);
        cards->allowLoadImage = false;
        cards->setFrame({0, 0, 390, 292.5});
        // The template brings its own nodes, so they are filled rather than added; 0.5625 is 9:16,
        // an upright phone screen.
        for (std::size_t i = 0; i < cards->nodeArray.size(); ++i)
            cards->nodeArray[i]->setupWithPhoto(assetNamed("fixture" + std::to_string(i % kPhotos) + ".jpg"), 0.5625);
        cards->setupViews();
        const gfx::Size reported = cards->prepareWithMinWidth(1080);
        gfx::ImagePtr exported = cards->labScreenshotWithMinWidth(1080);
        ASSERT_TRUE(exported);
        EXPECT_EQ(exported->pixelSize(), reported);
        EXPECT_EQ(cards->exportState()->missingPhotoCount, 0);
        auto label = ui::make<ui::Label>(gfx::Rect{kGap, top + kGap, kLabel, kRow - 2 * kGap});
        label->setNumberOfLines(0);
        label->setFont(gfx::Font::systemFont(18, gfx::FontWeight::Semibold));
        label->setTextColor(gfx::Color::p3(30, 32, 36));
        label->setText(std::string(vl::PhoneCollageView::kClassName) + "\n\n" + std::to_string(int(reported.width)) + " x " +
                       std::to_string(int(reported.height)) + " px");
        sheet->addSubview(label);
        auto thumbView = ui::make<ui::ImageView>(gfx::Rect{2 * kGap + kLabel, top + (kRow - kThumb) / 2, kThumb, kThumb});
        thumbView->setContentMode(ui::ContentMode::ScaleAspectFit);
        thumbView->setImage(thumbPicture);
        sheet->addSubview(thumbView);
        auto exportView = ui::make<ui::ImageView>(
            gfx::Rect{3 * kGap + kLabel + kThumb, top + (kRow - kExportBox) / 2, kExportBox * 1.5, kExportBox});
        exportView->setContentMode(ui::ContentMode::ScaleAspectFit);
        exportView->setImage(exported);
        sheet->addSubview(exportView);
    }

    {
        SCOPED_TRACE(vl::CutoutTextLabView::kClassName);
        const double top = kRow * double(types.size() + 2);
        auto thumb = vl::CutoutTextLabView::make(true);
        thumb->setFrame({0, 0, kThumb, kThumb * 0.75});
        thumb->setupViews();
        base::MainLoop::runUntilIdle(1);
        gfx::ImagePtr thumbPicture = thumb->snapshotImage(2);
        ASSERT_TRUE(thumbPicture);
        auto cutout = vl::CutoutTextLabView::make(false);
        cutout->allowLoadImage = false;
        cutout->setFrame({0, 0, 390, 292.5});
        // Relies on the template having made its one node already. BlurTextLabView gives its node
        // the same -1 for an Auto ratio. The 1200 x 900 photo has the 4:3 shape of the 390 x 292.5
        // canvas.
        cutout->nodeArray[0]->setupWithPhoto(assetNamed("fixture0.jpg"), -1);
        cutout->setupViews();
        const gfx::Size reported = cutout->prepareWithMinWidth(1080);
        gfx::ImagePtr exported = cutout->labScreenshotWithMinWidth(1080);
        ASSERT_TRUE(exported);
        EXPECT_EQ(exported->pixelSize(), reported);
        EXPECT_EQ(cutout->exportState()->missingPhotoCount, 0);
        auto label = ui::make<ui::Label>(gfx::Rect{kGap, top + kGap, kLabel, kRow - 2 * kGap});
        label->setNumberOfLines(0);
        label->setFont(gfx::Font::systemFont(18, gfx::FontWeight::Semibold));
        label->setTextColor(gfx::Color::p3(30, 32, 36));
        label->setText(std::string(vl::CutoutTextLabView::kClassName) + "\n\n" + std::to_string(int(reported.width)) + " x " +
                       std::to_string(int(reported.height)) + " px");
        sheet->addSubview(label);
        auto thumbView = ui::make<ui::ImageView>(gfx::Rect{2 * kGap + kLabel, top + (kRow - kThumb) / 2, kThumb, kThumb});
        thumbView->setContentMode(ui::ContentMode::ScaleAspectFit);
        thumbView->setImage(thumbPicture);
        sheet->addSubview(thumbView);
        auto exportView = ui::make<ui::ImageView>(
            gfx::Rect{3 * kGap + kLabel + kThumb, top + (kRow - kExportBox) / 2, kExportBox * 1.5, kExportBox});
        exportView->setContentMode(ui::ContentMode::ScaleAspectFit);
        exportView->setImage(exported);
        sheet->addSubview(exportView);
    }

    {
        SCOPED_TRACE(vl::DeepTextLabView::kClassName);
        const double top = kRow * double(types.size() + 3);
        auto thumb = vl::DeepTextLabView::make(true);
        thumb->setFrame({0, 0, kThumb, kThumb});
        thumb->setupViews();
        base::MainLoop::runUntilIdle(60);
        gfx::ImagePtr thumbPicture = thumb->snapshotImage(2);
        ASSERT_TRUE(thumbPicture);
        auto deep = vl::DeepTextLabView::make(false);
        deep->setFrame({0, 0, 300, 300});
        deep->nodeArray.front()->setupWithPhoto(assetNamed("fixture0.jpg"), -1);
        // Unlike the canvases above, this one keeps loading on and is told to load its slot once
        // the node has its photo.
        deep->reloadDataAtIndex(0);
        deep->setupViews();
        // The main queue is drained before the export is prepared: a result that arrived after
        // prepareWithMinWidth would be too late for anything captured there.
        base::MainLoop::runUntilIdle(60);
        const gfx::Size reported = deep->prepareWithMinWidth(1080);
        gfx::ImagePtr exported = deep->labScreenshotWithMinWidth(1080);
        ASSERT_TRUE(exported);
        EXPECT_EQ(exported->pixelSize(), reported);
        EXPECT_EQ(deep->exportState()->missingPhotoCount, 0);
        auto label = ui::make<ui::Label>(gfx::Rect{kGap, top + kGap, kLabel, kRow - 2 * kGap});
        label->setNumberOfLines(0);
        label->setFont(gfx::Font::systemFont(18, gfx::FontWeight::Semibold));
        label->setTextColor(gfx::Color::p3(30, 32, 36));
        label->setText(std::string(vl::DeepTextLabView::kClassName) + "\n\n" + std::to_string(int(reported.width)) + " x " +
                       std::to_string(int(reported.height)) + " px");
        sheet->addSubview(label);
        auto thumbView = ui::make<ui::ImageView>(gfx::Rect{2 * kGap + kLabel, top + (kRow - kThumb) / 2, kThumb, kThumb});
        thumbView->setContentMode(ui::ContentMode::ScaleAspectFit);
        thumbView->setImage(thumbPicture);
        sheet->addSubview(thumbView);
        auto exportView = ui::make<ui::ImageView>(
            gfx::Rect{3 * kGap + kLabel + kThumb, top + (kRow - kExportBox) / 2, kExportBox * 1.5, kExportBox});
        exportView->setContentMode(ui::ContentMode::ScaleAspectFit);
        exportView->setImage(exported);
        sheet->addSubview(exportView);
    }

    // The subviews were only added so far; their layout is settled before the sheet is drawn in
    // one piece.
    sheet->layoutIfNeeded();
    gfx::ImagePtr picture = sheet->snapshotImage(1);
    ASSERT_TRUE(picture);
    const std::string path = std::string(VL_TEST_OUTPUT_DIR) + "/contact_sheet.png";
    // Reached even when some EXPECT has failed, so the sheet can be looked at to see what went
    // wrong.
    const base::Status written = base::files::writeFileAtomically(path, gfx::encodePNG(*picture));
    ASSERT_TRUE(written.ok()) << written.error();
    // Counts the registered types only; the sheet has four more rows than this number.
    std::cout << "contact sheet of " << types.size() << " templates written to " << path << std::endl;
}

}  // namespace
