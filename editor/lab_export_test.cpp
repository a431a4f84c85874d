// The export render and the save targets: the pixel cap, exact size, JPEG or PNG by the canvas
// colour, captions (over the stickers) and the watermark measured on the picture, the render's own
// metadata, missing photos failing, and each target's statuses (album, Files saved and cancelled,
// widgets, share).
#include "editor/lab_export_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "controls/gradient_bg_button.h"
#include "editor/lab_export_targets.h"
#include "editor/laboratory_view_controller.h"
#include "editor/testing/lab_fixture.h"
#include "panels/save_sheet_view.h"
#include "platform/base/dispatch.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/services/files_browser.h"
#include "platform/services/share_sheet.h"
#include "platform/ui/window.h"
#include "toolkit/sticker_node.h"
#include "toolkit/watermark_node.h"

namespace fs = std::filesystem;

namespace {

using vl::testing::FixtureLab;

// A single-colour picture without an alpha channel, so a sampled pixel can be traced back to the
// one object it was given to.
gfx::ImagePtr solid(int w, int h, gfx::RGBA8 c) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill(c);
    return gfx::Image::make(b);
}

// Compares red, green and blue only; alpha is ignored. The tolerance leaves room for JPEG loss and
// for colour conversion into the export's bitmap.
bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The default canvas is 3:4, so an export width of 600 is expected to give 600 x 800 pixels in the
// tests below.
std::shared_ptr<FixtureLab> canvas(double w = 300, double h = 400) {
    auto lab = ui::make<FixtureLab>(gfx::Rect{0, 0, w, h}, 2);
    lab->setupViews();
    return lab;
}

TEST(LabExportRender, ThePixelCap) {
    // 144,000,000 pixels are over the cap. The truncated result, 15264 x 8586, holds 131,056,704
    // and fits under it.
    const double f = vl::exportScaleFactor(16000, 9000);
    EXPECT_NEAR(f, 0.95406, 1e-5);
    EXPECT_EQ(std::trunc(16000 * f), 15264);
    EXPECT_EQ(std::trunc(9000 * f), 8586);
    // 16000 x 8192 is 131,072,000. The comparison is strict, so the factor is the literal 1.0 and
    // can be compared exactly.
    EXPECT_EQ(vl::exportScaleFactor(16000, 8192), 1.0);   // exactly the cap passes
    // Sides whose product would overflow 32 bits stay finite.
    EXPECT_GT(vl::exportScaleFactor(4e5, 4e5), 0);
}

TEST(LabExportRender, TheTemplateImageAloneIsDeliveredUnchangedAtExactlyItsSize) {
    host::testing::Harness h("phone-390");
    auto lab = canvas();
    lab->renderWrongSize = true;   // the job still reports and delivers the prepared size
    // The two Model values differ so that the last check can tell which metadata reached the
    // outcome.
    lab->renderInfo = base::Value(base::Value::Dictionary{{"{TIFF}", base::Value::Dictionary{{"Model", "Render"}}}});
    lab->imageInfo = base::Value(base::Value::Dictionary{{"{TIFF}", base::Value::Dictionary{{"Model", "Stale"}}}});
    // With no captions, stickers or shown watermark, the render hands back the template's picture
    // without composing a second bitmap.
    auto snap = vl::prepareLabExport(*lab, 600, {}, {}, 3);
    ASSERT_TRUE(snap.valid());
    EXPECT_EQ(snap.pixelSize, gfx::Size(600, 800));
    // Taken from the canvas's own viewSize, since k is measured against that height and not
    // against the frame passed to the fixture.
    EXPECT_DOUBLE_EQ(snap.k, 800 / (3 * lab->viewSize.height));
    const auto out = vl::renderLabExport(snap);
    ASSERT_TRUE(out.ok()) << out.error;
    EXPECT_EQ(out.image->pixelSize(), gfx::Size(600, 800));
    EXPECT_FALSE(out.image->hasAlpha());
    EXPECT_TRUE(near(out.image->pixelAt(10, 10), lab->renderColour));
    ASSERT_TRUE(out.imageInfo);
    EXPECT_NE(out.imageInfo->dictionary()->find("{TIFF}"), out.imageInfo->dictionary()->end());
    EXPECT_EQ(*out.imageInfo, *lab->renderInfo);   // the render's metadata, not the canvas's old one
}

// A bare template's export straight from its JPEG encoder: exactly the reported size with the
// render's metadata; an encoder of another size, or anything lying over the template, is refused.
TEST(LabExportRender, ABareTemplateIsEncodedAsItIsDrawn) {
    host::testing::Harness h("phone-390");
    auto lab = canvas();
    lab->renderInfo = base::Value(base::Value::Dictionary{{"{TIFF}", base::Value::Dictionary{{"Model", "Render"}}}});
    // bare() also needs a first canvas colour that is not clear; the assertion guards that,
    // because the JPEG path refuses anything else.
    auto snap = vl::prepareLabExport(*lab, 600, {}, {}, 3);
    ASSERT_TRUE(snap.bare());
    const auto out = vl::renderLabExportJPEG(snap);
    ASSERT_TRUE(out.ok()) << out.error;
    // Properties are requested explicitly because the checks below read the metadata back out of
    // the encoded bytes, not out of the outcome.
    auto decoded = gfx::decodeImage(out.bytes, gfx::DecodeOptions{.readProperties = true});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image->pixelSize(), gfx::Size(600, 800));
    EXPECT_TRUE(near(decoded->image->pixelAt(10, 10), lab->renderColour));
    const base::Value* tiff = decoded->properties.find("{TIFF}");
    ASSERT_TRUE(tiff);
    ASSERT_TRUE(tiff->find("Model"));
    EXPECT_EQ(tiff->find("Model")->stringValue(), "Render");

    // A template drawing one pixel too wide still gives exactly the reported size.
    lab->renderWrongSize = true;
    // ok() needs non-empty bytes, and those are set only after the header matched the snapshot.
    // Success here therefore means the job corrected the size before the check and wrongSize was
    // not raised.
    auto wrong = vl::renderLabExportJPEG(vl::prepareLabExport(*lab, 600, {}, {}, 3));
    ASSERT_TRUE(wrong.ok()) << wrong.error;
    auto redrawn = gfx::decodeImage(wrong.bytes);
    ASSERT_TRUE(redrawn);
    EXPECT_EQ(redrawn->image->pixelSize(), gfx::Size(600, 800));
    lab->renderWrongSize = false;
    lab->missingPhotos = 2;
    // The count must survive the failure, since it is copied out before the bytes are judged.
    auto missing = vl::renderLabExportJPEG(vl::prepareLabExport(*lab, 600, {}, {}, 3));
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.missingPhotoCount, 2);
    // Put back to zero so that the next refusal can only come from the caption.
    lab->missingPhotos = 0;
    auto caption = std::make_shared<vl::TextNode>();
    caption->wording = "Over";
    auto covered = vl::prepareLabExport(*lab, 600, {caption}, {}, 3);
    EXPECT_FALSE(covered.bare());
    EXPECT_FALSE(vl::renderLabExportJPEG(covered).ok());
}

TEST(LabExportRender, CaptionsStickersAndTheWatermarkAreComposedOverTheTemplate) {
    host::testing::Harness h("phone-390");
    // Both canvas colours run through the same composition; what differs is the bitmap format, and
    // so whether the result has alpha.
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "clear canvas" : "white canvas");
        auto lab = canvas();
        lab->editSettings([&](vl::LabSettings& s) {
            s.canvasColorArray = {clear ? gfx::Color::clear() : gfx::Color::whiteColor()};
        });
        auto caption = std::make_shared<vl::TextNode>();
        caption->wording = "Hello";
        // Given in Display P3, the colour space of the composed bitmap, so the sampled green can
        // be compared with 200 directly.
        caption->fillColor = gfx::Color::p3(0, 200, 0, 1);
        caption->fillAlpha = 1;
        caption->ratioCenter = {0.25, 0.25};
        auto blank = std::make_shared<vl::TextNode>();   // no wording: not drawn
        blank->wording = "";
        lab->watermark = std::make_shared<vl::WatermarkNode>();
        lab->watermark->type = vl::WatermarkTypeCustomImage;
        lab->watermark->image = solid(10, 10, {230, 0, 0, 255});
        // 0.2 of 600 pixels is 120, so the square covers x 420 to 540 and y 580 to 700 around its
        // centre at (480, 640).
        lab->watermark->ratio = 0.2;
        lab->watermark->position = {0.8, 0.8};
        auto snap = vl::prepareLabExport(*lab, 600, {caption, blank}, {}, 3);
        // The blank caption is dropped while the snapshot is made, which also makes index 0 the
        // "Hello" caption for the measurements below.
        ASSERT_EQ(snap.captions.size(), 1u);
        EXPECT_NE(snap.captions[0], caption);   // a copy
        caption->fillColor = gfx::Color::p3(0, 0, 200, 1);   // a later edit does not reach the render
        const auto out = vl::renderLabExport(snap);
        ASSERT_TRUE(out.ok()) << out.error;
        EXPECT_EQ(out.image->pixelSize(), gfx::Size(600, 800));
        // A clear first colour selects the premultiplied format; the white one selects the format
        // without alpha.
        EXPECT_EQ(out.image->hasAlpha(), clear);
        // The caption's fill at its centre (0.25 of the canvas), the watermark at (0.8, 0.8), the
        // template elsewhere.
        // Sampled in the box's left padding, clear of the glyphs: 5 caption points inside its edge.
        const double bw = snap.captions[0]->bounds.size.width;
        // 150 is 0.25 of 600 pixels. One caption point covers k * 3 pixels, as k counts export
        // points per canvas point and 3 is the screen scale.
        const int fx = int(150 - (bw / 2 - 5) * snap.k * 3);
        // A wide box could push the sample off the left edge of the picture, where there is
        // nothing to read.
        EXPECT_GT(fx, 0);
        EXPECT_TRUE(near(out.image->pixelAt(fx, 200), {0, 200, 0, 255})) << int(out.image->pixelAt(fx, 200).g);
        // Eight caption points beyond the same edge the template has to show again, which pins
        // down the box's width as well as its place.
        EXPECT_TRUE(near(out.image->pixelAt(int(150 - (bw / 2 + 8) * snap.k * 3), 200), lab->renderColour));
        EXPECT_TRUE(near(out.image->pixelAt(480, 640), {230, 0, 0, 255}));
        // This corner lies outside both the caption's box and the watermark's square.
        EXPECT_TRUE(near(out.image->pixelAt(590, 20), lab->renderColour));
    }
}

TEST(LabExportRender, CaptionsLieOverTheStickers) {
    host::testing::Harness h("phone-390");
    auto lab = canvas();
    lab->editSettings([&](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::whiteColor()}; });
    auto caption = std::make_shared<vl::TextNode>();
    caption->wording = "Hello";
    caption->fillColor = gfx::Color::p3(0, 200, 0, 1);
    caption->fillAlpha = 1;
    caption->ratioCenter = {0.5, 0.5};
    // A square sticker 0.9 of the canvas wide, over the caption's place.
    auto sticker = vl::StickerNode::make();
    sticker->setImage(solid(50, 50, {220, 0, 220, 255}));
    // 0.9 of 600 pixels is 540, so centred on the canvas the sticker spans x 30 to 570 and y 130
    // to 670. The ratio lies inside the 0.05 to 2 clamp and is kept as it is.
    sticker->widthRatio = 0.9;
    auto snap = vl::prepareLabExport(*lab, 600, {caption}, {sticker}, 3);
    ASSERT_EQ(snap.captions.size(), 1u);
    ASSERT_EQ(snap.stickers.size(), 1u);
    const auto out = vl::renderLabExport(snap);
    ASSERT_TRUE(out.ok()) << out.error;
    ASSERT_EQ(out.image->pixelSize(), gfx::Size(600, 800));
    // The caption's fill in its box's left padding, the sticker just above the box, the canvas
    // outside the sticker.
    const gfx::Size box = snap.captions[0]->bounds.size;
    const double px = snap.k * 3;
    // The first sample sits 5 caption points inside the box's left edge, the second 10 pixels
    // above its top.
    const int fx = int(300 - (box.width / 2 - 5) * px), above = int(400 - (box.height / 2) * px - 10);
    // 400 - 270 is the sticker's top edge at 130. If the caption grew past it, the sample above
    // the box would miss the sticker and prove nothing.
    ASSERT_GT(above, 400 - 270);
    EXPECT_TRUE(near(out.image->pixelAt(fx, 400), {0, 200, 0, 255})) << int(out.image->pixelAt(fx, 400).r);
    EXPECT_TRUE(near(out.image->pixelAt(300, above), {220, 0, 220, 255}));
    // x 40 is just inside the sticker's left edge at 30 and x 20 just outside it, so the pair
    // checks its width.
    EXPECT_TRUE(near(out.image->pixelAt(40, 400), {220, 0, 220, 255}));
    EXPECT_TRUE(near(out.image->pixelAt(20, 400), lab->renderColour));
    EXPECT_TRUE(near(out.image->pixelAt(300, 40), lab->renderColour));
}

TEST(LabExportRender, MissingPhotosAndBadWidthsFail) {
    host::testing::Harness h("phone-390");
    auto lab = canvas();
    lab->missingPhotos = 2;
    // The snapshot itself is valid here; the failure comes from the render, which reports the
    // count and gives no image.
    auto out = vl::renderLabExport(vl::prepareLabExport(*lab, 600, {}, {}, 3));
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(out.missingPhotoCount, 2);
    // One value for each way of not being positive; NaN gets past a plain "width <= 0" test.
    for (double width : {0.0, -5.0, std::nan("")}) {
        auto snap = vl::prepareLabExport(*lab, width, {}, {}, 3);
        EXPECT_FALSE(snap.valid());
        // Rendering a refused snapshot returns its error and does not run the job, so a caller may
        // pass it on unchecked.
        EXPECT_FALSE(vl::renderLabExport(snap).ok());
    }
}

// The save targets through the editor and its sheet.
class EditorSave : public photos::testing::LibraryFixture {
protected:
    // The library fixture is set up first and torn down last, around the window manager and the
    // registry. The type registered here, 9501, is the one open() gives the editor, so it has to
    // exist before any editor is made.
    void SetUp() override {
        photos::testing::LibraryFixture::SetUp();
        vl::WindowManager::sharedInstance().resetForTesting();
        vl::LabSetupRegistry::shared().registerSetup(vl::testing::fixtureSetup(9501, 9501, 2));
        openLibrary();
    }
    void TearDown() override {
        // The slot outlives the test, while the saver put there captures the test's local
        // variables by reference. Emptying it keeps a later test from calling into variables that
        // are gone.
        vl::setLabWidgetSaver({});
        vl::LabSetupRegistry::shared().removeSetups(9501, 9501);
        vl::WindowManager::sharedInstance().resetForTesting();
        photos::testing::LibraryFixture::TearDown();
    }

    // Brings an editor to the point where its save sheet is up: root controller, push without
    // animation, then the save action. The loop is drained after each stage so that the next one
    // finds its views in place. The export width of 300 gives the 300 x 400 pictures the tests
    // expect.
    std::shared_ptr<vl::LaboratoryViewController> open(host::testing::Harness& h) {
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        h.runUntilIdle();
        auto editor = ui::makeController<vl::LaboratoryViewController>();
        editor->setLabType(9501);
        nav_->pushViewController(editor, false);
        h.runUntilIdle();
        editor->exportWidth = 300;
        editor->saveAction(editor->nextButton().get());
        h.runUntilIdle();
        return editor;
    }

    // Saves finish asynchronously, so this turns the main loop and drains the library's queue
    // until the counter arrives, for at most 400 rounds. The count is the editor's total since it
    // was opened, not the number of new saves.
    void waitForSaves(host::testing::Harness& h, vl::LaboratoryViewController& e, int count) {
        for (int i = 0; i < 400 && e.finishedSaves < count; ++i) {
            h.runUntilIdle(0.05);
            library().queue().sync([] {});
        }
        // A failed ASSERT leaves only this helper; the calling test runs on, and its own checks
        // then report the consequences.
        ASSERT_EQ(e.finishedSaves, count);
    }

    // A folder that was never created counts as empty too.
    bool tempFolderEmpty() {
        std::error_code ec;
        return !fs::exists(base::paths::temporaryDirectory(), ec) || fs::is_empty(base::paths::temporaryDirectory());
    }

    // Kept in the fixture so that the controller stack lives on after open() returns.
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

TEST_F(EditorSave, AlbumAddsOneAssetAndMissingPhotosFail) {
    host::testing::Harness h("phone-390");
    auto e = open(h);
    ASSERT_TRUE(e->saveSheetView());
    // Counted as a difference, so the test does not depend on what the fixture's library already
    // holds.
    const auto before = library().fetchAssets().count();
    // The render's own metadata goes into the file; the canvas's older one does not.
    auto lab = std::dynamic_pointer_cast<FixtureLab>(e->baseView());
    // Set after open() but before the save block is called: the render info has to be in place
    // when the export is made.
    lab->renderInfo = base::Value(base::Value::Dictionary{
        {"{TIFF}", base::Value::Dictionary{{"Make", "Render Make"}, {"Model", "Render Model"}}}});
    lab->imageInfo = base::Value(base::Value::Dictionary{{"{TIFF}", base::Value::Dictionary{{"Model", "Stale"}}}});
    e->saveSheetView()->saveBlock(vl::SaveSheetSaveTypeAlbum);
    waitForSaves(h, *e, 1);
    EXPECT_EQ(e->lastSaveStatus, vl::SaveSheetStatusSaved);
    EXPECT_EQ(library().fetchAssets().count(), before + 1);
    EXPECT_TRUE(e->nextButton()->isEnabled());
    // Whatever file was used to hand the picture to the library must be gone once the save has
    // finished.
    EXPECT_TRUE(tempFolderEmpty());
    {
        // Newest first with a limit of one gives the asset just added.
        auto newest = library().fetchAssets(photos::FetchOptions::newestFirst(1));
        ASSERT_EQ(newest.count(), 1u);
        const fs::path file = library().assetFilePath(newest.firstObject().value());
        auto decoded = gfx::imageWithContentsOfFile(file.string());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->pixelSize(), gfx::Size(300, 400));
        // Needs exiftool on the machine. The repeated -s leaves bare values, one to a line, in the
        // order the tags are named, which is why a single string comparison covers them all.
        const std::string tags = photos::testing::runCommand("exiftool -s -s -s -FileType -Make -Model -ImageWidth '" +
                                                             file.string() + "'");
        EXPECT_EQ(tags, "JPEG\nRender Make\nRender Model\n300\n") << file;
    }

    // The same sheet is used for a second save. A failed save also counts as finished, hence the
    // wait for 2, and the library must not have grown.
    std::dynamic_pointer_cast<FixtureLab>(e->baseView())->missingPhotos = 1;
    e->saveSheetView()->saveBlock(vl::SaveSheetSaveTypeAlbum);
    waitForSaves(h, *e, 2);
    EXPECT_EQ(e->lastSaveStatus, vl::SaveSheetStatusFailed);
    EXPECT_EQ(library().fetchAssets().count(), before + 1);
}

TEST_F(EditorSave, FilesSavesWithAnExtensionOrResetsQuietlyAndLeavesNoFile) {
    host::testing::Harness h("phone-390");
    auto e = open(h);
    const fs::path target = tmp / "exports";
    fs::create_directories(target);
    // The cancelled pass runs first into the same folder, so the single file counted at the end
    // shows that cancelling wrote nothing.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "saved" : "cancelled");
        const int saves = e->finishedSaves;
        e->saveSheetView()->saveBlock(vl::SaveSheetSaveTypeFiles);
        // The browser appears only when the export is ready, so its arrival is polled for.
        for (int i = 0; i < 400 && !e->filesBrowser; ++i) h.runUntilIdle(0.05);
        auto browser = std::dynamic_pointer_cast<services::FilesBrowserController>(e->filesBrowser);
        ASSERT_TRUE(browser);
        h.runUntilIdle();
        // The name must carry its extension before the user confirms anything.
        EXPECT_EQ(fs::path(browser->fileName()).extension(), ".jpg");
        if (confirm) {
            browser->setDirectory(target);
            browser->confirm();
        } else {
            browser->cancel();
        }
        waitForSaves(h, *e, saves + 1);
        // Cleared so that the polling loop of the next pass waits for a new browser and does not
        // pick up this one.
        e->filesBrowser.reset();
        // Cancelling is neither saved nor failed: the status is -1 and the sheet goes back to its
        // first title.
        EXPECT_EQ(e->lastSaveStatus, confirm ? long(vl::SaveSheetStatusSaved) : -1);
        if (!confirm) EXPECT_EQ(e->saveSheetView()->titleLabel()->text(), "Save to");
        EXPECT_TRUE(tempFolderEmpty());
        h.runUntilIdle();
    }
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(target)) written.push_back(entry.path());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].extension(), ".jpg");
}

TEST_F(EditorSave, WidgetsAndShare) {
    host::testing::Harness h("phone-390");
    auto e = open(h);
    std::vector<long> types;
    bool answer = true;
    // Stands in for the widget store. It keeps the slot's contract by answering later on the main
    // queue; the inner lambda copies the answer as it is at that moment, so changing the variable
    // afterwards affects only the next save.
    vl::setLabWidgetSaver([&](std::vector<gfx::ImagePtr> images, long type, std::function<void(bool)> done) {
        types.push_back(type);
        EXPECT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0]->pixelSize(), gfx::Size(300, 400));
        base::DispatchQueue::main().async([done, answer] { done(answer); });
    });
    // The medium choice must reach the saver as list 2, which the comparison of recorded types
    // checks further down.
    e->saveSheetView()->saveBlock(vl::SaveSheetSaveTypeMediumWidget);
    waitForSaves(h, *e, 1);
    EXPECT_EQ(e->lastSaveStatus, vl::SaveSheetStatusSaved);
    answer = false;   // a store that could not keep every picture
    e->saveSheetView()->saveBlock(7);   // any other value serves the small list
    waitForSaves(h, *e, 2);
    EXPECT_EQ(e->lastSaveStatus, vl::SaveSheetStatusFailed);
    // Two entries in this order: medium first, then the unknown value 7 served as small.
    EXPECT_EQ(types, (std::vector<long>{2, 1}));

    e->saveSheetView()->saveBlock(vl::SaveSheetSaveTypeShare);
    // Sharing raises the finished counter as well, although the status stays at what the failed
    // widget save left.
    waitForSaves(h, *e, 3);
    auto share = std::dynamic_pointer_cast<services::ShareSheetController>(e->shareSheet);
    ASSERT_TRUE(share);
    // One export gives one shared item.
    ASSERT_EQ(share->items().size(), 1u);
    EXPECT_EQ(e->lastSaveStatus, vl::SaveSheetStatusFailed);   // the share leaves the status alone
    share->close();
    h.runUntilIdle();
}

}  // namespace
