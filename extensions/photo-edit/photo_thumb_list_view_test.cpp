/*
 * Checks the strip's geometry and its tap handling without a touch or a window: the tests build a
 * strip of 390 x 100, lay it out and call the delegate and data source methods directly. Solid
 * colours tell the pictures apart, so one pixel shows which file or object reached the callback.
 */
#include "extensions/photo-edit/photo_thumb_list_view.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/ui/make.h"

namespace {

namespace fs = std::filesystem;
using vl::photoedit::PhotoThumbCell;
using vl::photoedit::PhotoThumbListView;

gfx::ImagePtr solid(int w, int h, gfx::RGBA8 colour) {
    auto bitmap = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->setPixel(x, y, colour);
    return gfx::Image::make(bitmap);
}

TEST(PhotoThumbList, CentresOnlyWhatFitsAndKeepsInsetsOf15Otherwise) {
    struct Case { std::size_t items; double left; };
    // 100 pt high: items 85 x 85; 3 items take 275 of 390 (insets 57.5), 5 take 465 (15).
    const Case cases[] = {{3, 57.5}, {5, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        auto strip = ui::make<PhotoThumbListView>(gfx::Rect{0, 0, 390, 100}, 1.0);
        strip->setDataSource(std::vector<PhotoThumbListView::Item>(c.items, solid(20, 20, {255, 0, 0, 255})));
        // Comes before the first layout, when the item size is not yet 85. The expected insets
        // therefore depend on layoutSubviews repeating the calculation once it has set the size.
        strip->setAlignCenter(true);
        strip->layoutIfNeeded();
        EXPECT_EQ(strip->flowLayout()->itemSize(), gfx::Size(85, 85));
        EXPECT_DOUBLE_EQ(strip->collectionView()->contentInset().left, c.left);
        EXPECT_DOUBLE_EQ(strip->collectionView()->contentInset().right, c.left);
    }
}

TEST(PhotoThumbList, ATapPassesTheThumbnailAndThePictureByTheThumbRule) {
    const fs::path dir = fs::path(VL_TEST_OUTPUT_DIR) / "strip-pictures";  // no "thumb-" in the folder: the rule takes out every one
    fs::create_directories(dir);
    auto write = [&](const std::string& name, gfx::RGBA8 colour) {
        const auto png = gfx::encodePNG(*solid(8, 8, colour));
        EXPECT_TRUE(base::files::writeFileAtomically(dir / name, std::string(png.begin(), png.end())).ok());
        return (dir / name).string();
    };
    const std::string thumbPath = write("thumb-wall.png", {0, 255, 0, 255});
    // The returned path is dropped on purpose: the strip is given only the "thumb-" file and has
    // to find this one itself.
    write("wall.png", {0, 0, 255, 255});
    const std::string plainPath = write("plain.png", {255, 255, 0, 255});
    auto picture = solid(8, 8, {255, 0, 0, 255});

    auto strip = ui::make<PhotoThumbListView>(gfx::Rect{0, 0, 390, 100}, 1.0);
    strip->setDataSource({thumbPath, plainPath, picture, (dir / "missing.png").string()});
    strip->layoutIfNeeded();
    struct Tap { std::int64_t index; bool thumb; std::optional<std::uint8_t> pictureBlue; };
    // Blue identifies the picture: 255 is wall.png, found from the thumbnail's path, while yellow
    // and red have 0. The last item's file does not exist, so both pictures are null, yet the
    // block still runs with index 3.
    const Tap taps[] = {{0, true, 255}, {1, false, 0}, {2, false, 0}, {3, false, std::nullopt}};
    for (const auto& t : taps) {
        SCOPED_TRACE(t.index);
        gfx::ImagePtr gotThumb, gotPicture;
        // Starts at a value no tap has, so a block that is not called fails the index check.
        std::int64_t gotIndex = -1;
        strip->didSelectBlock = [&](const gfx::ImagePtr& th, const gfx::ImagePtr& pic, std::int64_t index) {
            gotThumb = th;
            gotPicture = pic;
            gotIndex = index;
        };
        strip->didSelectItemAtIndexPath(*strip->collectionView(), ui::IndexPath{0, t.index});
        EXPECT_EQ(gotIndex, t.index);
        EXPECT_EQ(gotThumb != nullptr, t.thumb);
        if (t.thumb) EXPECT_EQ(gotThumb->pixelAt(2, 2).g, 255);
        EXPECT_EQ(gotPicture != nullptr, t.pictureBlue.has_value());
        if (gotPicture && t.pictureBlue) EXPECT_EQ(gotPicture->pixelAt(2, 2).b, *t.pictureBlue);
        EXPECT_EQ(strip->selectedIndex(), t.index);
    }
    // The selected item shows the check mark, 20 x 20, and no border.
    auto cell = std::dynamic_pointer_cast<PhotoThumbCell>(
        strip->cellForItemAtIndexPath(*strip->collectionView(), ui::IndexPath{0, 3}));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->checkedView()->isHidden());
    EXPECT_TRUE(cell->cellBorderView()->isHidden());
    EXPECT_EQ(cell->checkedView()->bounds().size, gfx::Size(20, 20));
    // The overload with one argument marks by the border, so the same cell must swap its check
    // mark for it.
    cell->setCellSelected(true);
    EXPECT_FALSE(cell->cellBorderView()->isHidden());
    EXPECT_TRUE(cell->checkedView()->isHidden());
}

}  // namespace
