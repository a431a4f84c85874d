// The filter strip on a real phone screen: previews in order, exclusions, titles and poster, the
// thumbnail size it asks the library for, rebuilds, late builds, and taps. Writes the strip and
// every look on one photo as pictures under the build folder (filter-pictures/).
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "toolkit/image_manager.h"
#include "toolkit/photo_filter_view.h"

namespace vl {
namespace {

using namespace photos::testing;

// create_directories accepts a folder that already exists, so the tests that write pictures can
// run in any order.
std::filesystem::path picturesFolder() {
    auto dir = std::filesystem::current_path() / "filter-pictures";
    std::filesystem::create_directories(dir);
    return dir;
}

// An opaque picture whose red grows by 2 for each pixel to the right and green by 2 for each row
// down, wrapping at 256: from red 250, x = 2 gives 254 and x = 3 gives 0. Blue stays at the tint
// everywhere, so a test can tell two pictures apart by blue at any pixel.
gfx::ImagePtr picture(int w, int h, gfx::RGBA8 tint) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->setPixel(x, y, {std::uint8_t((tint.r + x * 2) % 256), std::uint8_t((tint.g + y * 2) % 256), tint.b, 255});
    return gfx::Image::make(b);
}

class StripFixture : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        ImageManager::sharedInstance().setThumbRequestObserver([this](const photos::Asset&, gfx::Size size, bool sync) {
            // The fetch runs on the global queue while the tests read these fields on the main
            // thread, so both sides take the mutex.
            std::lock_guard lock(m);
            requests.push_back(size);
            synchronous = sync;
        });
    }
    void TearDown() override {
        // The observer holds `this`, and the shared ImageManager outlives the fixture, so it has
        // to go before the fixture does.
        ImageManager::sharedInstance().setThumbRequestObserver(nullptr);
        LibraryFixture::TearDown();
    }
    std::shared_ptr<PhotoFilterView> strip(FilterType selected = 0) {
        auto s = ui::make<PhotoFilterView>(gfx::Rect{0, 700, 390, 60}, selected);
        h.window()->addSubview(s);
        return s;
    }
    // A build runs on the global queue and installs its lists on the main queue. Tests call this
    // after each setup or tap, before they read the lists or the cells.
    void settle() {
        h.runUntilIdle(30);
        h.runUntilIdle(30);
    }
    // Finds the cell for a type by its place in typeArray, or null when the type has no preview.
    // The strip is first scrolled there without animation and laid out, because a collection view
    // keeps cells only for items on or near the screen. The raw pointer does not keep the cell
    // alive.
    PhotoFilterCell* cellOfType(PhotoFilterView& s, FilterType t) {
        for (std::size_t i = 0; i < s.typeArray().size(); ++i)
            if (s.typeArray()[i] == t) {
                s.collectionView()->scrollToItemAtIndexPath({0, long(i)}, ui::CollectionViewScrollPosition::CenteredHorizontally, false);
                s.collectionView()->layoutIfNeeded();
                return dynamic_cast<PhotoFilterCell*>(s.collectionView()->cellForItemAtIndexPath({0, long(i)}).get());
            }
        return nullptr;
    }

    host::testing::Harness h{"phone-390"};
    std::mutex m;
    std::vector<gfx::Size> requests;
    bool synchronous = false;
};

TEST_F(StripFixture, PreviewsOfALibraryPhoto) {
    writeBytes(root / "IMG_0001.jpg", jpegWithOrientation(*markedPicture(400, 300), 1));
    openLibrary();
    ImageNode node;
    node.setupWithPhoto(assetNamed("IMG_0001.jpg"), 0);
    auto s = strip();
    s->setupWithOriginalImageNode(node);
    settle();
    // The full strip order without 23, whose look gives no image here: 19 of the 20 possible
    // previews.
    const std::vector<FilterType> expected = {0, 1, 15, 3, 5, 8, 9, 21, 18, 22, 6, 20, 16, 4, 19, 17, 2, 12, 13};
    EXPECT_EQ(s->typeArray(), expected);
    EXPECT_EQ(s->dataSource().size(), expected.size());
    EXPECT_EQ(s->imageNodeName(), "IMG_0001.jpg");
    {
        std::lock_guard lock(m);
        // One thumbnail serves all the previews; a request for each look would show up here as 19.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], (gfx::Size{150, 150}));   // 50 pt squares at the screen's scale 3
        EXPECT_TRUE(synchronous);
    }
    // The same photo again: nothing is rebuilt.
    s->setupWithOriginalImageNode(node);
    settle();
    EXPECT_EQ(s->installCount(), 1);
    {
        std::lock_guard lock(m);
        EXPECT_EQ(requests.size(), 1u);
    }

    // Titles, poster and the mark.
    PhotoFilterCell* first = cellOfType(*s, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->cellNameLabel()->text(), "Auto");
    EXPECT_TRUE(first->posterView()->isHidden());
    // The strip starts with type 0 selected, so the first cell carries the mark and the poster
    // below does not.
    EXPECT_FALSE(first->cellBorderView()->isHidden());
    PhotoFilterCell* poster = cellOfType(*s, 1);
    ASSERT_TRUE(poster);
    EXPECT_FALSE(poster->posterView()->isHidden());
    EXPECT_EQ(poster->cellNameLabel()->text(), "");
    EXPECT_TRUE(poster->cellBorderView()->isHidden());
    // Looking up the cells may have scrolled the strip; the start must be back in view, with both
    // cells in place, before the snapshot is taken.
    s->collectionView()->setContentOffset({0, 0});
    settle();
    // Measured on screen: the poster's bottom is darker than its top (the gradient over the photo).
    const gfx::ImagePtr shot = h.snapshot();
    ASSERT_TRUE(shot);
    ASSERT_TRUE(h.snapshotToPNG((picturesFolder() / "strip.png").string()).ok());
    const gfx::Point top = host::testing::Harness::toScreen(*poster, {30, 8});
    const gfx::Point bottom = host::testing::Harness::toScreen(*poster, {30, 56});
    const gfx::Point plainBottom = host::testing::Harness::toScreen(*first, {30, 56});
    // toScreen gives points but pixelAt wants pixels, so every coordinate is multiplied: at scale
    // 3, x = 30 reads column 90.
    const double scale = shot->scale();
    auto px = [&](gfx::Point p) { return shot->pixelAt(int(p.x * scale), int(p.y * scale)); };
    // The same spot in two cells that show the same photo: the poster must be more than 60 blue
    // levels darker than the plain preview. The sums are done in int, so 200 + 60 does not wrap.
    EXPECT_LT(px(bottom).b + 60, px(plainBottom).b);
    EXPECT_GT(px(top).b + 20, px(bottom).b);
}

TEST_F(StripFixture, ExclusionsImagesFilesAndNothing) {
    auto s = strip();
    s->setExcludeTypeArray({0, 1, 15, 3});   // only 0 and 1 count
    ImageNode byImage;
    byImage.setImage(picture(120, 80, {10, 200, 40, 255}));
    s->setupWithOriginalImageNode(byImage);
    settle();
    ASSERT_FALSE(s->typeArray().empty());
    EXPECT_EQ(s->typeArray().front(), 15);
    // The 19 previews less types 0 and 1. Types 15 and 3 stay although they were listed, which is
    // also why 15 comes first.
    EXPECT_EQ(s->typeArray().size(), 17u);
    // Previews are the item size (60 pt squares at the image's scale).
    EXPECT_EQ(s->dataSource().front()->size(), (gfx::Size{60, 60}));
    // A node with an image and neither asset nor file rebuilds every time.
    s->setupWithOriginalImageNode(byImage);
    settle();
    EXPECT_EQ(s->installCount(), 2);
    // A node with nothing changes nothing.
    s->setupWithOriginalImageNode(ImageNode());
    settle();
    // The count stays at 2: an empty node neither installs nor clears anything.
    EXPECT_EQ(s->installCount(), 2);
    // A file that does not decode leaves the strip empty.
    ImageNode byFile;
    byFile.setupWithPhoto(std::string((tmp / "missing.jpg").string()), 0);
    s->setupWithOriginalImageNode(byFile);
    settle();
    // The empty lists replace the 17 previews of the picture before, and the name below still
    // moves on to the new file.
    EXPECT_TRUE(s->typeArray().empty());
    EXPECT_EQ(s->imageNodeName(), "missing.jpg");
}

TEST_F(StripFixture, ALateBuildForAnEarlierPhotoIsDropped) {
    auto s = strip();
    ImageNode a, b;
    a.setImage(picture(90, 90, {250, 0, 0, 255}));
    b.setImage(picture(90, 90, {0, 0, 250, 255}));
    s->setupWithOriginalImageNode(a);
    // No settle between the two calls: installs wait for the main queue, which this thread is not
    // running yet. Both builds therefore finish after the second request is the latest, whichever
    // is faster, and the counts below do not depend on timing.
    s->setupWithOriginalImageNode(b);
    settle();
    EXPECT_EQ(s->installCount(), 1);
    EXPECT_EQ(s->droppedCount(), 1);
    ASSERT_FALSE(s->dataSource().empty());
    // Blue is 250 all over the second picture and 0 all over the first, so a single pixel tells
    // which one was installed.
    EXPECT_GT(s->dataSource().front()->pixelAt(2, 2).b, 200);   // the second photo's previews
}

TEST_F(StripFixture, TapsMoveTheMarkAndReportTheType) {
    auto s = strip(9);
    std::vector<FilterType> reported;
    s->setFilterSelectBlock([&](FilterType t) { reported.push_back(t); });
    ImageNode node;
    node.setImage(picture(90, 90, {120, 60, 30, 255}));
    s->setupWithOriginalImageNode(node);
    settle();
    PhotoFilterCell* lomo = cellOfType(*s, 9);
    ASSERT_TRUE(lomo);
    // The type given at construction is marked as soon as the previews arrive, without a tap.
    EXPECT_FALSE(lomo->cellBorderView()->isHidden());
    // Types 9 and 21 are neighbours in the strip (indexes 6 and 7), so the cell of 9 is still on
    // screen when 21 is centred and its mark can be checked after the tap.
    PhotoFilterCell* hudson = cellOfType(*s, 21);
    ASSERT_TRUE(hudson);
    h.tap(*hudson);
    settle();
    // Only the tap is reported; the starting type 9 is not.
    EXPECT_EQ(reported, (std::vector<FilterType>{21}));
    EXPECT_EQ(s->selectedType(), 21);
    EXPECT_FALSE(hudson->cellBorderView()->isHidden());
    EXPECT_TRUE(lomo->cellBorderView()->isHidden());
    h.tap(*hudson);   // the chosen preview again reports again
    settle();
    EXPECT_EQ(reported.size(), 2u);
}

TEST(FilterPictures, EveryTypeOnOnePhoto) {
    gfx::ImagePtr photo;
#ifdef VL_FILTER_MAPS_DIR
    photo = gfx::imageWithContentsOfFile(std::string(VL_FILTER_MAPS_DIR) + "/../images/demo-1.jpg");
#endif
    // Without the sample folder, or when its photo does not load, a generated picture takes its
    // place, so the count below is checked either way.
    if (!photo) photo = picture(360, 360, {30, 120, 200, 255});
    const auto dir = picturesFolder();
    int made = 0;
    // Tries 25 types, of which three give null. Type 1 is among them although the strip shows it:
    // its look comes from the gradient in the cell, not from a filter.
    for (FilterType t = 0; t <= 24; ++t) {
        auto out = FilterHelper::filterImageWithType(t, photo);
        if (!out) continue;
        ++made;
        const auto png = gfx::encodePNG(*out);
        ASSERT_FALSE(png.empty());
        writeBytes(dir / ("type-" + std::to_string(t) + ".png"), png);
    }
    EXPECT_EQ(made, 22);   // all but 1, 14 and 23
}

}  // namespace
}  // namespace vl
