// The photo picker in the harness's window after drags that bounce or overscroll: waiting for the
// UI loop to be idle, as a snapshot does, waits for the visible tiles' pictures, and the screen
// then shows every visible tile in its own picture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/image_renderer.h"
#include "platform/host/harness.h"
#include "platform/photos/library.h"
#include "platform/services/photo_picker.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/window.h"

namespace fs = std::filesystem;

namespace {

// Device pixels per point: cell centres are measured in points and multiplied by this before a
// snapshot pixel is read.
constexpr double kScale = 3;   // phone-390
// The colour formulas below hold for at most 67 tiles: from index 67 on, 200 - 3 * i is negative
// and would wrap in a byte.
constexpr int kTiles = 60;

gfx::Color colourOf(int i) { return gfx::Color::p3(20 + 3 * i, 200 - 3 * i, (i * 37) % 200 + 30); }
// Must use the same formulas as colourOf, since one paints the tile and the other is what the
// screen is compared with.
gfx::RGBA8 bytesOf(int i) {
    return {std::uint8_t(20 + 3 * i), std::uint8_t(200 - 3 * i), std::uint8_t((i * 37) % 200 + 30), 255};
}

// Searches depth first, the view itself before its subviews, and returns the first match or null.
// The pointer owns nothing, so the view tree must outlive it.
template <class T>
T* find(ui::View& view) {
    if (auto* t = dynamic_cast<T*>(&view)) return t;
    for (const auto& s : view.subviews())
        if (T* found = find<T>(*s)) return found;
    return nullptr;
}

class PickerHarness : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a string literal, because mkdtemp writes the folder's real name over
        // the X's.
        char pattern[] = "/tmp/vl-picker-harness-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        tmp = pattern;
        base::paths::setOverrideRoot(tmp / "home");
        const fs::path lib = tmp / "library";
        fs::create_directories(lib);
        for (int i = 0; i < kTiles; ++i) {
            const gfx::ImagePtr tile = gfx::renderImage({600, 600}, true, 1, [&](gfx::BitmapContext& ctx) {
                ctx.setFillColor(colourOf(i));
                ctx.fillRect({0, 0, 600, 600});
            });
            const fs::path p = lib / ("tile" + std::to_string(i) + ".jpg");
            ASSERT_TRUE(gfx::writeImageFile(p.string(), *tile, gfx::ImageFileType::JPEG, 0.9, nullptr));
            // Sets the files' times an hour apart, from 60 hours ago for tile0 to one hour ago for
            // tile59, instead of leaving them all close to the moment of writing.
            fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(kTiles - i));
        }
        ASSERT_TRUE(photos::PhotoLibrary::shared().open(lib, tmp / "index", false).ok());
        photos::PhotoLibrary::shared().rescanNow();
    }
    void TearDown() override {
        // The library is shared by the whole process and its index lies under tmp, so it is closed
        // before the folder is removed.
        photos::PhotoLibrary::shared().close();
        base::paths::setOverrideRoot({});
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }
    fs::path tmp;
};

TEST_F(PickerHarness, AfterBouncesAndOverscrollsTheIdleScreenShowsEveryVisibleTile) {
    host::testing::Harness h("phone-390");
    services::PhotoPickerConfiguration config;
    config.selectionLimit = 0;
    auto picker = ui::makeController<services::PhotoPickerController>(config);
    h.window()->setRootViewController(picker);
    // Not run until idle here, so the first drag can begin while pictures are still outstanding.
    h.advance(0.02);
    auto* grid = find<ui::CollectionView>(*picker->view());
    ASSERT_NE(grid, nullptr);

    struct Step {
        const char* name;
        gfx::Point from, to;
    };
    // Each step starts from the scroll position the one before left, so their order matters.
    const Step steps[] = {
        {"pulled down at the top before the pictures came", {195, 400}, {195, 560}},
        {"a short drag that springs back", {195, 600}, {195, 540}},
        {"scrolled down", {195, 780}, {195, 200}},
        {"pulled up past the end", {195, 780}, {195, 200}},
        {"pulled up past the end again", {195, 780}, {195, 200}},
        {"and back to the top", {195, 200}, {195, 800}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        h.drag(s.from, s.to, 6);
        ASSERT_TRUE(h.runUntilIdle(10));
        const gfx::ImagePtr shot = h.snapshot();
        ASSERT_TRUE(shot);
        const double gridTop = host::testing::Harness::toScreen(*grid, grid->bounds().origin).y;
        int checked = 0;
        for (const auto& cell : grid->visibleCells()) {
            auto ip = grid->indexPathForCell(cell.get());
            ASSERT_TRUE(ip);
            const gfx::Point c = host::testing::Harness::centerOf(*cell);
            if (c.y < gridTop + 2 || c.y > 844 - 2) continue;   // under the title bar or off screen
            const std::string name = picker->assetAt(std::size_t(ip->item)).filename;
            // "tile17.jpg" becomes "17.jpg", and stoi stops at the dot, giving 17.
            const int index = std::stoi(name.substr(4));
            const gfx::RGBA8 got = shot->pixelAt(int(c.x * kScale), int(c.y * kScale)), want = bytesOf(index);
            // The tolerance of 24 absorbs JPEG and colour rounding yet tells tiles apart:
            // neighbours differ by 3 + 3 + at least 37 = 43.
            EXPECT_LE(std::abs(int(got.r) - int(want.r)) + std::abs(int(got.g) - int(want.g)) +
                          std::abs(int(got.b) - int(want.b)),
                      24)
                << name << " at (" << c.x << ", " << c.y << ") shows " << int(got.r) << " " << int(got.g) << " "
                << int(got.b);
            ++checked;
        }
        // Without this, a grid with no cells, or with all of them skipped, would pass.
        EXPECT_GE(checked, 20);
    }
}

}  // namespace
