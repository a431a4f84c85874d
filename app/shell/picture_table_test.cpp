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
            // The stitch's fence tabs are filled shapes on purpose (the canvas tints them whole).
            EXPECT_GT(ink.coverage, 0.02);
            if (name.rfind("fence-bg-", 0) != 0) EXPECT_LT(ink.coverage, 0.8);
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

// The mask shapes: a shape of its own size and share of the square, with the symmetry it is meant
// to have, and thumbnails that are the same shape drawn small.
struct Coverage {
    double share = 0;   // of the pixels with alpha over 128
    // Pixels whose inked state differs from their mirror image, as a share of the inked pixels.
    double leftRight = 0, topBottom = 0, halfTurn = 0;
};

Coverage coverage(const gfx::Image& image, double fromRow = 0) {
    const int w = int(image.pixelSize().width), h = int(image.pixelSize().height);
    auto inked = [&](int x, int y) { return image.pixelAt(x, y).a > 128; };
    long count = 0, lr = 0, tb = 0, turn = 0, measured = 0;
    for (int y = int(fromRow * h); y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool here = inked(x, y);
            count += here;
            lr += here != inked(w - 1 - x, y);
            tb += here != inked(x, h - 1 - y);
            turn += here != inked(w - 1 - x, h - 1 - y);
            ++measured;
        }
    Coverage c;
    c.share = double(count) / measured;
    c.leftRight = double(lr) / std::max(1L, count);
    c.topBottom = double(tb) / std::max(1L, count);
    c.halfTurn = double(turn) / std::max(1L, count);
    return c;
}

TEST(PictureTable, MaskShapesHaveTheirShareAndSymmetry) {
    enum : unsigned { LR = 1, TB = 2, Turn = 4 };
    struct Case {
        const char* name;
        double share;        // expected share of the square (0: only the general bounds)
        unsigned symmetry;
        double fromRow = 0;  // rows above this fraction are left out of the symmetry checks
    };
    const Case cases[] = {
        {"textmask-0", 0, Turn},
        {"shapemask-love", 0, LR},
        {"shapemask-star", 0, LR},
        {"shapemask-oval", 0.785 * 0.8 * 0.96, LR | TB},
        {"shapemask-hexagon", 2.598 * 0.48 * 0.48, LR | TB},
        {"apple", 0, LR, 0.34},   // the body; the stem and the leaf lean to one side
        {"lab-mask1.png", 3.1416 * 0.46 * 0.46, LR | TB | Turn},
        {"lab-mask2.png", 0.88 * 0.88 - 0.8584 * 0.18 * 0.18, LR | TB},
        {"lab-mask3.png", 0, LR},
        {"lab-mask4.png", 2 * 0.47 * 0.47, LR | TB},
        {"lab-mask5.png", 0, LR},
        {"lab-mask6.png", 0, LR | TB},
        {"lab-mask7.png", 0, LR | TB},
        {"lab-mask8.png", 0, 0},
        {"lab-mask9.png", 0, 0},
        {"lab-mask10.png", 0, LR | TB},
        {"lab-mask11.png", 0, 0},
        {"lab-mask12.png", 0, LR},
        {"lab-mask13.png", 0, LR},
        {"lab-mask14.png", 0, LR | TB},
        {"lab-mask15.png", 0, LR | TB},
        {"lab-mask16.png", 3.1416 * (0.46 * 0.46 - 0.22 * 0.22), LR | TB | Turn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::ImagePtr picture = vl::pictureNamed(c.name, 1);
        ASSERT_TRUE(picture);
        const Ink ink = measure(*picture);
        EXPECT_TRUE(ink.onlyWhite);
        const Coverage whole = coverage(*picture);
        EXPECT_GT(whole.share, 0.15);
        EXPECT_LT(whole.share, 0.85);
        if (c.share > 0) EXPECT_NEAR(whole.share, c.share, 0.01);
        const Coverage part = coverage(*picture, c.fromRow);
        if (c.symmetry & LR) EXPECT_LT(part.leftRight, 0.01);
        if (c.symmetry & TB) EXPECT_LT(part.topBottom, 0.01);
        if (c.symmetry & Turn) EXPECT_LT(part.halfTurn, 0.01);
        // The shapes meant to lean one way do (a plain disc under another name would pass above).
        if (!(c.symmetry & LR) && c.fromRow == 0) EXPECT_GT(whole.leftRight, 0.05);

        if (std::string(c.name).rfind("lab-mask", 0) == 0) {
            gfx::ImagePtr thumb = vl::pictureNamed(std::string("thumb-") + c.name, 1);
            ASSERT_TRUE(thumb);
            EXPECT_EQ(thumb->size(), (gfx::Size{60, 60}));
            EXPECT_LT(thumb->size().width, picture->size().width);
            EXPECT_NEAR(coverage(*thumb).share, whole.share, 0.03);
        }
    }
}
