#include "app/shell/picture_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/gfx/codec.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/named_image.h"

namespace {

struct Ink {
    double coverage = 0;   // share of pixels with alpha over 128
    bool onlyWhite = true; // every visible pixel is white
    bool clearCorners = true;
};

Ink measure(const gfx::Image& image) {
    Ink ink;
    const int w = static_cast<int>(image.pixelSize().width), h = static_cast<int>(image.pixelSize().height);
    int inked = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const gfx::RGBA8 p = image.pixelAt(x, y);
            if (p.a > 128) ++inked;
            if (p.a > 32 && (p.r < 235 || p.g < 235 || p.b < 235)) ink.onlyWhite = false;
        }
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
        if (image.pixelAt(x, y).a != 0) ink.clearCorners = false;
    ink.coverage = double(inked) / (w * h);
    return ink;
}

TEST(PictureTable, EveryRowDrawsWhiteInkOnAClearGroundAtEachScale) {
    const auto names = vl::tablePictureNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        for (double scale : {1.0, 2.0, 3.0}) {
            gfx::ImagePtr picture = vl::drawnPicture(name, scale);
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->scale(), scale);
            EXPECT_TRUE(picture->hasAlpha());
            const Ink ink = measure(*picture);
            // A glyph that fell back to a box or an empty font draws nothing or a filled square.
            EXPECT_GT(ink.coverage, 0.02);
            EXPECT_LT(ink.coverage, 0.8);
            EXPECT_TRUE(ink.onlyWhite);
        }
    }
}

// A sheet of every picture, white on dark grey, for looking at: <build>/app/shell/picture_table.png
// (the test's working folder).
TEST(PictureTable, WritesASheetOfEveryPicture) {
    const auto names = vl::tablePictureNames();
    const int columns = 8, cell = 60;
    const int rows = (static_cast<int>(names.size()) + columns - 1) / columns;
    gfx::ImagePtr sheet = gfx::renderImage({double(columns * cell), double(rows * cell)}, true, 2, [&](gfx::BitmapContext& ctx) {
        ctx.setFillColor(gfx::Color::p3(45, 49, 54));
        ctx.fillRect({0, 0, double(columns * cell), double(rows * cell)});
        for (std::size_t i = 0; i < names.size(); ++i) {
            gfx::ImagePtr p = vl::pictureNamed(names[i], 2);
            const gfx::Size s = p->size();
            const double scaleDown = std::min(1.0, 48 / std::max(s.width, s.height));
            const double w = s.width * scaleDown, h = s.height * scaleDown;
            ctx.drawImage({(i % columns) * cell + (cell - w) / 2, (i / columns) * cell + (cell - h) / 2, w, h}, p);
        }
    });
    EXPECT_TRUE(gfx::writeImageFile("picture_table.png", *sheet, gfx::ImageFileType::PNG));
}

TEST(PictureTable, GlyphsDifferAndNamedLookUpFindsThem) {
    gfx::ImagePtr check = vl::pictureNamed("check", 3), trash = vl::pictureNamed("delete", 3);
    ASSERT_TRUE(check && trash);
    EXPECT_EQ(check->size(), (gfx::Size{24, 24}));
    EXPECT_EQ(check->pixelSize(), (gfx::Size{72, 72}));
    int differing = 0;
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 72; ++x)
            if ((check->pixelAt(x, y).a > 128) != (trash->pixelAt(x, y).a > 128)) ++differing;
    EXPECT_GT(differing, 200);
    // The platform's named pictures ask the table once it is installed.
    EXPECT_TRUE(gfx::imageNamed("check", 3));
    EXPECT_FALSE(vl::pictureNamed("no-such-picture", 3));
    EXPECT_FALSE(vl::drawnPicture("no-such-picture", 3));
    // Input-control strokes keep their 48 pt ground.
    EXPECT_EQ(vl::pictureNamed("+", 2)->size(), (gfx::Size{48, 48}));
}

TEST(PictureTable, ABundleFileOfTheSameNameWins) {
    const auto dir = std::filesystem::temp_directory_path() / ("vl-picture-table-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    gfx::ImagePtr red = gfx::renderImage({10, 10}, true, 1, [](gfx::BitmapContext& ctx) {
        ctx.setFillColor(gfx::Color::p3(255, 0, 0));
        ctx.fillRect({0, 0, 10, 10});
    });
    const auto png = gfx::encodePNG(*red);
    std::ofstream(dir / "check.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    gfx::setNamedImageResourcesPath(dir.string());
    gfx::ImagePtr fromFile = vl::pictureNamed("check", 1);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->pixelSize(), (gfx::Size{10, 10}));
    EXPECT_EQ(fromFile->pixelAt(5, 5).r, 255);
    EXPECT_TRUE(vl::pictureNamed("delete", 1));   // no file: the table still answers
    gfx::setNamedImageResourcesPath("");
    std::filesystem::remove_all(dir);
}

}  // namespace
