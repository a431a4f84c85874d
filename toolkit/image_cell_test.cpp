#include "toolkit/image_cell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "controls/p_icon_button.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

using namespace photos::testing;
using vl::ImageCell;

const gfx::RGBA8 kRed{230, 20, 20, 255}, kGreen{20, 220, 20, 255}, kBlue{20, 20, 230, 255};

// A w x h picture in the working space: `left` over the first `leftColumns` columns, else `rest`.
gfx::ImagePtr banded(int w, int h, int leftColumns, gfx::RGBA8 left, gfx::RGBA8 rest) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, x < leftColumns ? left : rest);
    return gfx::Image::make(b);
}
gfx::ImagePtr solid(int w, int h, gfx::RGBA8 c) { return banded(w, h, 0, c, c); }

gfx::RGBA8 middleOf(ImageCell& cell) {
    auto shot = cell.snapshotImage(1);
    return shot->pixelAt(int(shot->pixelSize().width / 3), int(shot->pixelSize().height * 2 / 3));
}

// Runs `start`, then waits (without running the main queue) until it has posted its result there.
void startAndWaitForThePost(const std::function<void()>& start) {
    std::atomic<bool> posted{false};
    base::MainLoop::setWakeHandler([&posted] { posted = true; });
    start();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!posted && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    base::MainLoop::setWakeHandler(nullptr);
    ASSERT_TRUE(posted);
}

TEST(ImageCell, ShowsItsPictureUnderARedDeleteButton) {
    host::testing::Harness h("phone-390");
    auto cell = ui::make<ImageCell>(gfx::Rect{20, 100, 100, 80});
    h.window()->addSubview(cell);
    cell->configWithImage(solid(50, 40, kBlue));
    h.runUntilIdle();
    EXPECT_EQ(cell->deleteButton()->frame(), (gfx::Rect{76, 0, 24, 24}));
    EXPECT_EQ(cell->cellImageView()->frame(), (gfx::Rect{0, 0, 100, 80}));
    EXPECT_EQ(cell->cellImageView()->contentMode(), ui::ContentMode::ScaleAspectFill);
    ASSERT_TRUE(std::holds_alternative<gfx::ImagePtr>(cell->photoObj()));

    auto shot = cell->snapshotImage(2);
    auto at = [&](double x, double y) { return shot->pixelAt(int(x * 2), int(y * 2)); };
    EXPECT_TRUE(near(at(50, 50), kBlue, 20));
    EXPECT_TRUE(near(at(77, 1), {255, 0, 0, 255}, 20));    // the button's corner
    EXPECT_TRUE(near(at(88, 12), {255, 255, 255, 255}, 30));   // the white cross over its middle
    EXPECT_TRUE(near(at(88, 8.5), {255, 0, 0, 255}, 20));   // and red between its arms, inside the 12-pt icon
    EXPECT_TRUE(near(at(74, 12), kBlue, 20));               // the picture left of the button
}

TEST(ImageCell, TheDeleteButtonReportsTheCellWhileDisabled) {
    host::testing::Harness h("phone-390");
    for (bool withBlock : {true, false}) {
        SCOPED_TRACE(withBlock ? "with a block" : "without a block");
        auto cell = ui::make<ImageCell>(gfx::Rect{20, 100, 100, 100});
        h.window()->addSubview(cell);
        cell->configWithImage(solid(10, 10, kBlue));
        int calls = 0;
        bool enabledDuringCall = true;
        ImageCell* reported = nullptr;
        if (withBlock) {
            cell->deleteBlock = [&](ImageCell& c) {
                ++calls;
                reported = &c;
                enabledDuringCall = c.deleteButton()->isEnabled();
            };
        }
        h.runUntilIdle();
        h.tap(*cell->deleteButton());
        h.runUntilIdle();
        EXPECT_EQ(calls, withBlock ? 1 : 0);
        if (withBlock) {
            EXPECT_EQ(reported, cell.get());
            EXPECT_FALSE(enabledDuringCall);
        }
        EXPECT_TRUE(cell->deleteButton()->isEnabled());
        cell->removeFromSuperview();
    }
}

TEST(ImageCell, FilePicturesAreCutToTheCellsShapeAndShrunkToTwiceItsWidth) {
    struct Case {
        int w, h;
        gfx::Size cell;
        gfx::Size expected;
        bool sidesCut;   // the crop is narrower than the picture
    };
    const Case cases[] = {
        {400, 200, {100, 100}, {200, 200}, true},    // the centre, not wider than twice the cell: kept
        {1000, 500, {100, 100}, {200, 200}, true},   // the centre, shrunk
        {100, 300, {100, 100}, {100, 100}, false},   // a tall picture: the middle rows
        {600, 300, {100, 50}, {200, 100}, false},    // a wide cell: all of it, shrunk
        {300, 300, {50, 100}, {100, 200}, true},     // a tall cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.cell.width << "x" << c.cell.height);
        // The outer quarter on the left is red: a centre cut of the columns leaves none of it.
        gfx::ImagePtr picture = ImageCell::filePicture(banded(c.w, c.h, c.w / 4 - 1, kRed, kBlue), c.cell);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), c.expected);
        const int midY = int(c.expected.height / 2);
        EXPECT_TRUE(near(picture->pixelAt(1, midY), c.sidesCut ? kBlue : kRed, 30));
        EXPECT_TRUE(near(picture->pixelAt(int(c.expected.width) - 2, midY), kBlue, 30));
    }
    EXPECT_FALSE(ImageCell::filePicture(nullptr, {100, 100}));
}

class ImageCellLoading : public LibraryFixture {};

TEST_F(ImageCellLoading, FilesAndAssetsArriveLaterOnTheMainQueue) {
    writeBytes(root / "wide.png", gfx::encodePNG(*banded(1000, 500, 249, kRed, kGreen)));
    writeBytes(root / "green.jpg", gfx::encodeJPEG(*solid(300, 200, kGreen), 0.95));
    openLibrary();
    host::testing::Harness h("phone-390");
    auto cell = ui::make<ImageCell>(gfx::Rect{0, 0, 100, 100});
    h.window()->addSubview(cell);

    cell->configWithFilePath((root / "wide.png").string());
    EXPECT_FALSE(cell->cellImageView()->image());
    h.runUntilIdle();
    ASSERT_TRUE(cell->cellImageView()->image());
    EXPECT_EQ(cell->cellImageView()->image()->pixelSize(), (gfx::Size{200, 200}));
    EXPECT_TRUE(near(middleOf(*cell), kGreen, 40));   // the red left quarter was cut away
    EXPECT_EQ(std::get<std::string>(cell->photoObj()), (root / "wide.png").string());

    cell->configWithAsset(assetNamed("green.jpg"));
    EXPECT_FALSE(cell->cellImageView()->image());   // the file's picture is not left on show
    h.runUntilIdle();
    ASSERT_TRUE(cell->cellImageView()->image());
    // Aspect fill of 300 x 200 over 1080 x 1080, never larger than the original.
    EXPECT_EQ(cell->cellImageView()->image()->pixelSize(), (gfx::Size{300, 200}));
    EXPECT_TRUE(std::holds_alternative<photos::Asset>(cell->photoObj()));

    // An unreadable file shows nothing.
    cell->configWithFilePath((root / "missing.png").string());
    h.runUntilIdle();
    EXPECT_FALSE(cell->cellImageView()->image());
}

// A picture that arrives after the cell was configured again is dropped, whichever way it came,
// and nothing reaches the view before the main queue runs.
TEST_F(ImageCellLoading, ALatePictureIsDropped) {
    writeBytes(root / "red.png", gfx::encodePNG(*solid(64, 64, kRed)));
    writeBytes(root / "red.jpg", gfx::encodeJPEG(*solid(64, 64, kRed), 0.95));
    writeBytes(root / "blue.png", gfx::encodePNG(*solid(64, 64, kBlue)));
    openLibrary();
    host::testing::Harness h("phone-390");
    const photos::Asset redAsset = assetNamed("red.jpg");
    const std::string redFile = (root / "red.png").string(), blueFile = (root / "blue.png").string();

    enum class First { File, Asset };
    enum class Then { Picture, File };
    struct Case {
        const char* what;
        First first;
        Then then;
    };
    const Case cases[] = {
        {"a file, then a picture", First::File, Then::Picture},
        {"a file, then another file", First::File, Then::File},
        {"an asset, then a picture", First::Asset, Then::Picture},
        {"an asset, then a file", First::Asset, Then::File},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto cell = ui::make<ImageCell>(gfx::Rect{0, 0, 80, 80});
        h.window()->addSubview(cell);
        h.runUntilIdle();
        startAndWaitForThePost([&] {
            if (c.first == First::File) cell->configWithFilePath(redFile);
            else cell->configWithAsset(redAsset);
        });
        EXPECT_FALSE(cell->cellImageView()->image());   // posted to the main queue, not yet shown
        if (c.then == Then::Picture) cell->configWithImage(solid(80, 80, kGreen));
        else cell->configWithFilePath(blueFile);
        h.runUntilIdle();
        EXPECT_TRUE(near(middleOf(*cell), c.then == Then::Picture ? kGreen : kBlue, 25));
        cell->removeFromSuperview();
    }
}

}  // namespace
