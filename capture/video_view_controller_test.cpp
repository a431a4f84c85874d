// The video frames screen over a real library with small test videos: the time lists, the grid's
// columns, frames at their times (read back from the index mark), selection, a new extraction
// emptying list and selection together, leaving during an extraction, and an unreadable video.
// Writes "video-frames-grid.png", "video-frames-enlarged.png" and "video-frames-strip-popup.png" under
// the build folder.
#include "capture/video_view_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>

#include "app/shell/base_navigation_controller.h"
#include "capture/camera_support.h"
#include "capture/video_option_view.h"
#include "capture/video_preview_view.h"
#include "picker/photo_cell.h"
#include "platform/host/harness.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "platform/photos/changes.h"
#include "platform/photos/request_test_support.h"
#include "platform/photos/video.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "toolkit/image_manager.h"

namespace fs = std::filesystem;

namespace vl {
namespace {

using host::testing::Harness;

TEST(VideoFrames, TimeListsAndColumns) {
    // The end time itself is not part of the list, so last lies one interval before end: 0 to 2 s
    // at 0.1 gives 20 times, the final one 1.9. double(0.1f) is slightly more than 0.1, so a
    // twentieth step lands just past 2.0.
    struct Case { const char* name; double start, end, interval; std::size_t count; double last; };
    const Case cases[] = {
        {"2 s at 0.1: the float sum passes 2.0 before reaching it", 0, 2, double(0.1f), 20, 1.9},
        {"3 s at 0.1", 0, 3, double(0.1f), 30, 2.9},
        {"a range 30 to 33 s every 0.05 s", 30, 33, double(0.05f), 60, 32.95},
        {"a zero interval gives nothing", 0, 2, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto times = VideoViewController::frameTimes(c.start, c.end, c.interval);
        ASSERT_EQ(times.size(), c.count);
        // An empty list has no last element to read, hence the guard for the zero interval.
        if (c.count) EXPECT_NEAR(times.back(), c.last, 1e-4);
    }
    // 390 makes three columns of 130. 768 makes five of 153.6, cut to whole points as 153. A width
    // too small for a normal cell still gets one column.
    EXPECT_EQ(VideoViewController::columnsForWidth(390), 3);
    EXPECT_EQ(long(390 / 3), 130);
    EXPECT_EQ(VideoViewController::columnsForWidth(768), 5);
    EXPECT_EQ(long(768.0 / 5), 153);
    EXPECT_EQ(VideoViewController::columnsForWidth(60), 1);

    struct Size { std::size_t bytes; const char* text; };
    // The values on either side of 1000000 pin the point where the unit changes.
    const Size sizes[] = {{999999, "1000.0KB"}, {1000000, "1.0MB"}, {12345, "12.3KB"}, {0, "0.0KB"}};
    for (const auto& c : sizes) EXPECT_EQ(VideoViewController::sizeText(c.bytes), c.text) << c.bytes;
}

TEST(VideoFrames, StripSlotsAndOptionTitles) {
    struct Slots { double duration; long count; double slot3; };
    // Up to 30 s a slot lasts half a second, so 10 s gives 20 slots and slot 3 starts at 1.5 s. At
    // 31 s a slot lasts a full second, so slot 3 starts at 3 s. Only whole slots count: 3.4 s
    // holds 6.8 halves and gives 6. With no duration there are no slots, yet slotTime still
    // answers.
    const Slots slots[] = {{10, 20, 1.5}, {30, 60, 1.5}, {31, 31, 3}, {3.4, 6, 1.5}, {0, 0, 1.5}};
    for (const auto& c : slots) {
        SCOPED_TRACE(c.duration);
        EXPECT_EQ(VideoPreviewView::slotCount(c.duration), c.count);
        EXPECT_DOUBLE_EQ(VideoPreviewView::slotTime(3, c.duration), c.slot3);
    }
    // Wide videos list the longer side first; a ratio of exactly 1 already gets the upright order,
    // as "720x1280" shows.
    EXPECT_EQ(VideoOptionView::qualityTitles(16.0 / 9)[0], "1920x1080");
    EXPECT_EQ(VideoOptionView::qualityTitles(16.0 / 9)[3], "640x480");
    EXPECT_EQ(VideoOptionView::qualityTitles(1)[1], "720x1280");
    // One decimal is printed, and double(0.05f) lies just above 0.05, so it rounds up to 0.1.
    EXPECT_EQ(VideoOptionView::intervalText(double(0.05f)), "Interval:(0.1s)");
    EXPECT_EQ(VideoOptionView::intervalText(1), "Interval:(1.0s)");
}

// Runs the screen in a harness window, pushed onto a navigation controller over the fixture's
// photo library. Tests write their videos under root first, then call openLibrary and openScreen,
// and call settle after each action that works in the background.
class VideoScreen : public photos::testing::LibraryFixture {
protected:
    void TearDown() override {
        // Released from the inside out: the screen, the navigation that showed it, the harness
        // with their window, and only then the library the screen reads from.
        screen.reset();
        nav.reset();
        harness.reset();
        LibraryFixture::TearDown();
    }
    void openScreen(const char* device = "phone-390") {
        harness = std::make_unique<Harness>(device);
        screen = ui::makeController<VideoViewController>();
        // A plain controller sits at the bottom of the stack, so the screen is pushed above
        // something and can be popped.
        nav = ui::makeController<BaseNavigationController>(ui::makeController<BaseViewController>());
        harness->window()->setRootViewController(nav);
        harness->runUntilIdle(1);
        nav->pushViewController(screen, false);
        harness->runUntilIdle(1);
    }
    // Waits several times over, because callbacks run in one round can start work that only ends
    // in a later one.
    void settle() {
        for (int i = 0; i < 4; ++i) harness->runUntilIdle(2);
    }
    std::unique_ptr<Harness> harness;
    std::shared_ptr<BaseNavigationController> nav;
    std::shared_ptr<VideoViewController> screen;
};

TEST_F(VideoScreen, FramesAtTheirTimesSelectionAndNewExtractions) {
    photos::testing::TestVideoSpec clip;
    clip.width = 160;
    clip.height = 90;
    clip.frames = 20;
    clip.fps = 10;
    // Marks each frame with its number, which readTestVideoIndex later reads back from the
    // extracted image.
    clip.indexMark = true;
    ASSERT_TRUE(photos::testing::writeTestVideo((root / "clip.mp4").string(), clip).ok());
    openLibrary();
    openScreen();
    EXPECT_FALSE(screen->placeholderView()->isHidden());
    EXPECT_FALSE(screen->moreButton()->isEnabled());
    // On the 390 wide phone this is 25 in from the right edge, with the album button 46 further
    // left.
    EXPECT_NEAR(screen->moreButton()->center().x, 365, 1e-9);
    EXPECT_NEAR(screen->albumButton()->center().x, 319, 1e-9);

    screen->loadAsset(assetNamed("clip.mp4"));
    settle();
    EXPECT_TRUE(screen->placeholderView()->isHidden());
    EXPECT_EQ(screen->requestStatus(), VideoViewController::kDone);
    EXPECT_EQ(screen->timescale(), 10);
    EXPECT_NEAR(screen->frameRatio(), 160.0 / 90, 1e-6);
    EXPECT_EQ(screen->column(), 3);
    EXPECT_EQ(screen->cellWidth(), 130);
    ASSERT_EQ(screen->imageArray().size(), 20u);
    // The clip has 10 frames a second and is sampled every 0.1 s, so picture i must carry mark i;
    // a time that is off by one frame shows up here as a wrong number.
    for (std::size_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(photos::testing::readTestVideoIndex(*screen->imageArray()[i]), int(i));
    }
    EXPECT_EQ(screen->imageArray()[0]->pixelSize(), (gfx::Size{160, 90}));

    // Two frames ticked: the more button comes on.
    screen->collectionView()->layoutIfNeeded();
    auto cells = screen->collectionView()->visibleCells();
    ASSERT_GE(cells.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        auto cell = std::dynamic_pointer_cast<PhotoCell>(cells[std::size_t(i)]);
        ASSERT_TRUE(cell);
        // Calls the cell's tick callback directly, the route by which a ticked frame enters the
        // selection.
        cell->checkBlock(*cell, true);
    }
    EXPECT_EQ(screen->selectedArray()->count(), 2u);
    EXPECT_TRUE(screen->moreButton()->isEnabled());
    ASSERT_TRUE(harness->snapshotToPNG((fs::path(VL_BUILD_ROOT) / "video-frames-grid.png").string()));

    // A new extraction empties the frames and the selection together (a new list).
    const PickedMediaListPtr before = screen->selectedArray();
    screen->extracFrameAction();
    // Checked without settling first: frames, selection and button must be reset by the time
    // extracFrameAction returns.
    EXPECT_TRUE(screen->imageArray().empty());
    EXPECT_NE(screen->selectedArray(), before);
    EXPECT_TRUE(screen->selectedArray()->empty());
    EXPECT_FALSE(screen->moreButton()->isEnabled());
    // And a second one at once ends the first: only its own frames come in.
    screen->extracFrameAction();
    settle();
    // If the first run's frames still came in, the count would rise above 20.
    EXPECT_EQ(screen->imageArray().size(), 20u);

    // Leaving during an extraction drops it; coming back extracts again.
    screen->extracFrameAction();
    screen->closeAll();
    EXPECT_TRUE(screen->willClose());
    EXPECT_TRUE(screen->imageArray().empty());
    settle();
    // Asked again after settling, since frames from the dropped run would arrive only now.
    EXPECT_TRUE(screen->imageArray().empty());
    // Called by hand to act out the return; it must clear willClose as well as start a fresh
    // extraction.
    screen->viewWillAppear(false);
    settle();
    EXPECT_FALSE(screen->willClose());
    EXPECT_EQ(screen->imageArray().size(), 20u);
}

// The enlarged frame, Select All, Save (read back with identify), Stitch with the same list, and a
// refused library.
TEST_F(VideoScreen, EnlargedFrameSaveAndStitch) {
    photos::testing::TestVideoSpec clip;
    clip.width = 160;
    clip.height = 90;
    clip.frames = 10;
    clip.fps = 10;
    ASSERT_TRUE(photos::testing::writeTestVideo((root / "clip.mp4").string(), clip).ok());
    openLibrary();
    openScreen();
    screen->loadAsset(assetNamed("clip.mp4"));
    settle();
    ASSERT_EQ(screen->imageArray().size(), 10u);

    screen->showPopup(0);
    ASSERT_TRUE(screen->popupBodyView());
    // A wide frame is limited by the width: 160 by 90 at a minWidth of 390 stands 219.375 high.
    EXPECT_NEAR(screen->popupBodyView()->frame().width(), screen->minWidth, 1e-9);
    EXPECT_NEAR(screen->popupBodyView()->frame().height(), screen->minWidth * 90 / 160, 1e-9);
    // Only the start and the unit are compared, because the byte count depends on the JPEG
    // encoder.
    EXPECT_EQ(screen->popupLabel()->text().rfind("160x90(", 0), 0u) << screen->popupLabel()->text();
    EXPECT_NE(screen->popupLabel()->text().find("KB)"), std::string::npos);
    ASSERT_TRUE(harness->snapshotToPNG((fs::path(VL_BUILD_ROOT) / "video-frames-enlarged.png").string()));
    // Zoomed in and dragged right, the picture snaps back to the left edge; down it still covers.
    const gfx::Size body = screen->popupBodyView()->bounds().size;
    screen->popupPinch(2, false);
    EXPECT_NEAR(screen->popupImageView()->bounds().width(), 2 * body.width, 1e-9);
    // Doubled about its centre, the picture starts at minus half the body's width; moved right by
    // a whole width it starts at plus half, which leaves a gap on the left.
    screen->popupPan({body.width, 10}, false);
    screen->popupPan({0, 0}, true);
    // Gives the snap-back animation time to reach its target before the frame is read.
    settle();
    EXPECT_NEAR(screen->popupImageView()->frame().minX(), 0, 1e-6);
    EXPECT_NEAR(screen->popupImageView()->frame().minY(), -body.height / 2 + 10, 1e-6);   // still covered
    // Pinched below the body: held at the body's width.
    screen->popupPinch(0.1, false);
    EXPECT_NEAR(screen->popupImageView()->bounds().width(), body.width, 1e-9);
    EXPECT_NEAR(screen->popupImageView()->bounds().height(), body.height, 1e-6);
    // Near the lower left corner, outside the enlarged picture, so the tap reaches the mask's
    // recognizer.
    harness->tap({20, screen->view()->bounds().height() - 20});   // the mask
    settle();
    EXPECT_FALSE(screen->popupMaskView());

    // Opened without output actions, so the sheet has the selection button but no Stitch.
    screen->showActionSheet(false);
    settle();
    EXPECT_TRUE(harness->findText("Select All"));
    EXPECT_FALSE(harness->findText("Stitch"));
    harness->tap(*harness->findText("Select All"));
    settle();
    EXPECT_EQ(screen->selectedArray()->count(), 10u);
    EXPECT_TRUE(screen->moreButton()->isEnabled());

    PickedMediaListPtr stitched;
    // The registered editor only records the list it receives, and returns a plain controller to
    // be pushed.
    CaptureHandOff::registerStitchEditor([&](const PickedMediaListPtr& images) {
        stitched = images;
        return ui::makeController<BaseViewController>();
    });
    screen->stitchAction();
    settle();
    // Compares pointers, so the editor must get the very list of the screen and not an equal copy.
    EXPECT_EQ(stitched, screen->selectedArray());
    // The callback refers to a local variable, so it is unregistered before that goes out of
    // scope.
    CaptureHandOff::registerStitchEditor(nullptr);
    // Takes the pushed editor off again, so the screen is on top for the saving steps.
    nav->popViewControllerAnimated(false);
    settle();

    std::vector<gfx::ImagePtr> two = {screen->imageArray()[0], screen->imageArray()[5]};
    screen->saveImages(two);
    // Saving ends in a callback, so this waits until a result appears, but for no more than 20
    // rounds, so a save that never reports fails the test instead of hanging it.
    for (int i = 0; i < 20 && screen->lastSaveResult().empty(); ++i) settle();
    EXPECT_EQ(screen->lastSaveResult(), "Succeed to save image");
    std::vector<fs::path> saved;
    for (const auto& e : fs::directory_iterator(root / "Vistaloom")) saved.push_back(e.path());
    // One file for each image handed in.
    ASSERT_EQ(saved.size(), 2u);
    for (const auto& path : saved) {
        std::string out;
        // Asks ImageMagick's identify, a decoder independent of the code that wrote the file. JPEG
        // in the answer also shows that frameData did not fall back to PNG. If the tool cannot be
        // started, out stays empty and the comparison fails.
        if (FILE* p = ::popen(("identify -format '%m %wx%h' '" + path.string() + "'").c_str(), "r")) {
            char buf[128];
            while (std::fgets(buf, sizeof buf, p)) out += buf;
            ::pclose(p);
        }
        EXPECT_EQ(out, "JPEG 160x90") << path;
    }

    // Stores a refusal under the library's own settings key, so the next save takes the branch
    // that reports without writing. The earlier success text is still in place, so the later
    // comparison passes only if this second call has reported.
    ASSERT_TRUE(base::UserDefaults::standard()
                    .set(photos::PhotoLibrary::kAuthorizationKey, base::Value(int(photos::AuthorizationStatus::Denied)))
                    .ok());
    screen->saveImages(two);
    settle();
    EXPECT_EQ(screen->lastSaveResult(), "Allow Photos");
}

// A 3.4 s video: the strip, its first range 0 to 3 s with the indicator spanning it, a drag to the
// end reporting the duration, and the options popup regenerating at a chosen size.
TEST_F(VideoScreen, StripRangeAndOptions) {
    photos::testing::TestVideoSpec clip;
    clip.width = 64;
    clip.height = 36;
    // 34 frames at 10 a second make 3.4 s, a length that is not a whole number of half-second
    // slots.
    clip.frames = 34;
    clip.fps = 10;
    clip.indexMark = true;
    ASSERT_TRUE(photos::testing::writeTestVideo((root / "long.mp4").string(), clip).ok());
    openLibrary();
    openScreen();
    screen->loadAsset(assetNamed("long.mp4"));
    settle();
    auto strip = screen->previewView();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->frameCount(), 6);
    // A cell is 50 high and takes the video's proportions, about 88.9 wide here.
    EXPECT_NEAR(strip->cellWidth(), 50 * 64.0 / 36, 1e-6);
    EXPECT_GE(strip->pageSize(), 1);
    EXPECT_DOUBLE_EQ(screen->startTime(), 0);
    EXPECT_DOUBLE_EQ(screen->endTime(), 3);
    // The first range of 3 s at one frame every 0.1 s.
    EXPECT_EQ(screen->imageArray().size(), 30u);
    // The indicator covers the reported range of the row.
    const double cw = strip->contentWidth();
    // The row stands for the whole 3.4 s, so a range ending at 3 s ends at about 88 percent of its
    // width.
    EXPECT_NEAR(strip->indicatorView()->frame().maxX(), 3 / 3.4 * cw, 1e-6);
    EXPECT_NEAR(strip->leftTempView()->frame().width(), 0, 1e-9);
    // Every slot has its thumbnail, each at its own slot.
    int thumbs = 0;
    for (const auto& t : strip->imageArray()) thumbs += t ? 1 : 0;
    EXPECT_EQ(thumbs, 6);
    ASSERT_TRUE(strip->imageArray()[5]);
    // Slot 5 starts at 2.5 s, which is frame 25 at 10 frames a second.
    EXPECT_EQ(photos::testing::readTestVideoIndex(*strip->imageArray()[5]), 25);

    // Dragging past the end stops there and reports the duration as the end.
    const gfx::Point from = Harness::centerOf(*strip->indicatorView());
    // Farther than the 0.4 s of row left beyond the range, so the indicator has to stop at the
    // end.
    harness->drag(from, {from.x + 400, from.y}, 10);
    settle();
    EXPECT_NEAR(screen->endTime(), 3.4, 1e-6);
    // The range moves without changing length: 3.4 less 3 s leaves 0.4.
    EXPECT_NEAR(screen->startTime(), 0.4, 1e-6);
    EXPECT_GE(screen->imageArray().size(), 30u);
    // Together with the check above this allows 30 to 32 frames, as both ends of the dragged range
    // are computed from positions and rounding can add a time.
    EXPECT_NEAR(screen->imageArray().size(), 31, 1);

    // Options: the popup under its button; a quality regenerates the frames at that size.
    harness->tap(*screen->optionButton());
    settle();
    auto popup = screen->optionPopupView();
    ASSERT_TRUE(popup);
    // The popup's right edge keeps 15 from the edge of the view.
    EXPECT_NEAR(popup->frame().maxX(), screen->view()->bounds().width() - 15, 1e-6);
    EXPECT_EQ(popup->qualityButtons()[0]->title(ui::ControlState::Normal), std::optional<std::string>("1920x1080"));
    ASSERT_TRUE(harness->snapshotToPNG((fs::path(VL_BUILD_ROOT) / "video-frames-strip-popup.png").string()));
    // The fourth choice, which sets the limit of 640 by 480 checked next; the source is smaller
    // than that.
    harness->tap(*popup->qualityButtons()[3]);
    settle();
    EXPECT_EQ(screen->frameMaxSize(), (gfx::Size{640, 480}));
    ASSERT_FALSE(screen->imageArray().empty());
    EXPECT_EQ(screen->imageArray()[0]->pixelSize(), (gfx::Size{64, 36}));   // never enlarged
    // A second tap on the button takes the popup away.
    harness->tap(*screen->optionButton());
    settle();
    EXPECT_FALSE(screen->optionPopupView());
}

// A live photo: its paired video is copied under a generated name into our temporary folder (never
// one made from the asset's name), read, and removed when another asset loads or the screen ends.
TEST_F(VideoScreen, LivePhotoCopyMadeAndRemoved) {
    photos::testing::TestVideoSpec clip;
    clip.width = 64;
    clip.height = 36;
    clip.frames = 10;
    clip.fps = 10;
    clip.indexMark = true;
    const fs::path pairedFile = tmp / "paired.mov";
    ASSERT_TRUE(photos::testing::writeTestVideo(pairedFile.string(), clip).ok());
    ASSERT_TRUE(photos::testing::writeTestVideo((root / "other.mp4").string(), clip).ok());
    openLibrary();
    auto still = gfx::Bitmap::create(64, 36, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    still->fill({200, 40, 40, 255});
    const auto jpeg = gfx::encodeJPEG(*gfx::Image::make(still), 0.9);
    // A still and a video added in one request become a single live photo asset. The call waits,
    // so both are stored before the rescan.
    ASSERT_TRUE(photos::performChangesAndWait([&] {
        auto request = photos::AssetCreationRequest::creationRequestForAsset();
        request->addResource(photos::AssetResourceType::Photo, jpeg);
        request->addResource(photos::AssetResourceType::PairedVideo, pairedFile);
    }));
    library().rescanNow();
    photos::Asset live;
    photos::FetchOptions all;
    // Widens the fetch so that no asset is filtered out for being hidden.
    all.includeHidden = true;
    for (const photos::Asset& a : library().fetchAssets(all))
        if (a.mediaSubtypes & photos::MediaSubtypePhotoLive) live = a;
    // The loop finds the asset by its live photo flag, as its name is not known here; without a
    // match, live keeps its invalid default and the test stops.
    ASSERT_TRUE(live.isValid());
    openScreen();
    screen->loadAsset(live);
    settle();
    ASSERT_FALSE(screen->videoPath().empty());
    // Kept as a separate path, because the screen's own videoPath changes with the next asset
    // while the old file still has to be looked up.
    const fs::path copy = screen->videoPath();
    EXPECT_EQ(copy.parent_path(), base::paths::temporaryDirectory());
    EXPECT_EQ(copy.filename().string().rfind("live-video-", 0), 0u);
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(screen->imageArray().size(), 10u);

    screen->loadAsset(assetNamed("other.mp4"));
    settle();
    EXPECT_FALSE(fs::exists(copy));
    // An ordinary video needs no copy, so loading one leaves the path empty.
    EXPECT_TRUE(screen->videoPath().empty());
    screen->loadAsset(live);
    settle();
    const fs::path second = screen->videoPath();
    ASSERT_TRUE(fs::exists(second));
    // Popping gives up the navigation's reference and the reset below gives up the test's; the
    // copy has to be gone once the screen itself has ended.
    nav->popViewControllerAnimated(false);
    settle();
    screen.reset();
    settle();
    EXPECT_FALSE(fs::exists(second));
}

// A video that turned unreadable after the library listed it: the error view, no frames.
TEST_F(VideoScreen, MenuButtonPopsOnThePhoneAndTogglesTheSidebarOnTheTablet) {
    // No library is opened, since the menu button works without a video. pops tells whether the
    // tap should leave the screen or be passed to sidebarBlock.
    struct Case { const char* device; bool pops; };
    for (const Case c : {Case{"phone-390", true}, Case{"tablet-1024", false}}) {
        SCOPED_TRACE(c.device);
        openScreen(c.device);
        std::vector<ui::Control*> relayed;
        bool enabledDuringRelay = true;
        screen->sidebarBlock = [&](ui::Control& sender) {
            relayed.push_back(&sender);
            // Noted while the block runs, because the button is on again by the time the test
            // could look.
            enabledDuringRelay = sender.isEnabled();
        };
        harness->tap(*screen->menuButton());
        harness->runUntilIdle(1);
        EXPECT_EQ(nav->topViewController() == screen.get(), !c.pops);
        if (c.pops) {
            EXPECT_TRUE(relayed.empty());
        } else {
            ASSERT_EQ(relayed.size(), 1u);
            EXPECT_EQ(relayed[0], screen->menuButton().get());
            EXPECT_FALSE(enabledDuringRelay);   // off while the sidebar moves
        }
        EXPECT_TRUE(screen->menuButton()->isEnabled());
        EXPECT_DOUBLE_EQ(screen->titleLabel()->alpha(), 1);
        // Each round needs a fresh window for its device. The screen also has to go while the
        // locals its block refers to still exist.
        screen.reset();
        nav.reset();
        harness.reset();
    }
}

TEST_F(VideoScreen, AnUnreadableVideoShowsTheErrorView) {
    photos::testing::TestVideoSpec clip;
    ASSERT_TRUE(photos::testing::writeTestVideo((root / "clip.mp4").string(), clip).ok());
    openLibrary();
    const photos::Asset asset = assetNamed("clip.mp4");
    {
        // Overwritten only after the asset was fetched, since the library must first have listed
        // it as a video. The stream closes with this block, so the new bytes are in the file
        // before the screen reads it.
        std::ofstream out(root / "clip.mp4", std::ios::trunc);
        out << "not a video at all";
    }
    openScreen();
    screen->loadAsset(asset);
    settle();
    ASSERT_TRUE(screen->errorView());
    // Any message will do; its wording is not part of what is tested.
    EXPECT_FALSE(screen->errorLabel()->text().empty());
    EXPECT_TRUE(screen->imageArray().empty());
    // Passes when the loading view was never made as well as when it is hidden, so an error may
    // not leave it showing.
    EXPECT_FALSE(screen->loadingAnimatedView() && !screen->loadingAnimatedView()->isHidden());
}

}  // namespace
}  // namespace vl
