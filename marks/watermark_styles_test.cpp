#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "marks/watermark_styles.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/screen.h"
#include "toolkit/watermark_node.h"

namespace {

const long kStyledTypes[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

struct Ink {
    long count = 0;
    long offTint = 0;   // opaque pixels whose colour is not the tint's
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
};

// Pixels with some coverage; `outside` (in pixels) excludes a rectangle from the count.
Ink measureInk(const gfx::Image& image, gfx::RGBA8 tint, const gfx::Rect* inside = nullptr) {
    Ink ink;
    const gfx::Size px = image.pixelSize();
    for (int y = 0; y < int(px.height); ++y) {
        for (int x = 0; x < int(px.width); ++x) {
            const gfx::RGBA8 p = image.pixelAt(x, y);
            if (p.a < 16) continue;
            if (inside && x >= inside->minX() && x < inside->maxX() && y >= inside->minY() && y < inside->maxY()) continue;
            ++ink.count;
            ink.minX = std::min(ink.minX, x), ink.maxX = std::max(ink.maxX, x);
            ink.minY = std::min(ink.minY, y), ink.maxY = std::max(ink.maxY, y);
            if (p.a > 200 && (std::abs(p.r - tint.r) > 40 || std::abs(p.g - tint.g) > 40 || std::abs(p.b - tint.b) > 40))
                ++ink.offTint;
        }
    }
    return ink;
}

class WatermarkStyles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vl::registerWatermarkStyles(); }
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("vl-marks-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        base::paths::setOverrideRoot(root_);
        base::UserDefaults::standard().set("StoreKey_DeviceName", base::Value(std::string("Pixel Phone")));
    }
    void TearDown() override {
        base::paths::setOverrideRoot({});
        std::filesystem::remove_all(root_);
    }

    // A style made and filled in the renderer's order, not yet snapshotted.
    static std::shared_ptr<vl::WatermarkStyleView> renderedView(long type, double side, const std::string& title,
                                                                const std::string& device, const gfx::Color& tint) {
        auto view = vl::WatermarkStyleRegistry::shared().makeStyleView(type, {0, 0, side, side});
        if (!view) return nullptr;
        view->watermarkString = title;
        view->deviceString = device;
        view->thumb = false;
        view->setupWithTintColor(tint);
        view->setupViews();
        return view;
    }

    std::filesystem::path root_;
};

bool keepsFrame(long type) {
    return type == vl::WatermarkTypeDefault || type == vl::WatermarkTypeBadge || type == vl::WatermarkTypeDate ||
           type == vl::WatermarkTypeUser || type == vl::WatermarkTypeLean;
}

// Every style renders at full and at tile size: it has ink, the styles laid out in their frame stay
// within it, and what it draws is the tint (the application icon excepted).
TEST_F(WatermarkStyles, RenderInsideTheirFrameInTheTint) {
    const gfx::Color tint = gfx::Color::p3(230, 20, 30);
    const gfx::RGBA8 tintPixel{230, 20, 30, 255};
    for (double side : {1500.0, 120.0}) {
        for (long type : kStyledTypes) {
            SCOPED_TRACE(testing::Message() << "type " << type << " at " << side);
            vl::WatermarkNode node;
            node.type = type;
            node.title = "Summer trip";  // no emoji: they draw in their own colours (below)
            node.subtitle = "Pixel Phone";
            node.tintColor = tint;
            gfx::ImagePtr picture = node.screenshotWithSize({side, side});
            ASSERT_TRUE(picture);
            // The styles sized by their frame stay within it; the others take their content's size.
            if (keepsFrame(type)) {
                EXPECT_LE(picture->size().width, side + 0.5);
                EXPECT_LE(picture->size().height, side + 0.5);
            }
            EXPECT_GT(picture->size().width, side / 20);
            const Ink ink = measureInk(*picture, tintPixel);
            EXPECT_GT(ink.count, 20);
            if (type != vl::WatermarkTypeDefault) {
                EXPECT_LT(ink.offTint, ink.count / 50 + 2) << "colours other than the tint";
            }
        }
    }
    // An emoji in the title keeps its own colours (the wave's blue) whatever the tint.
    vl::WatermarkNode node;
    node.type = vl::WatermarkTypeSign;
    node.title = "Summer 🌊 trip";
    node.subtitle = "Pixel Phone";
    node.tintColor = tint;
    gfx::ImagePtr picture = node.screenshotWithSize({1500, 1500});
    ASSERT_TRUE(picture);
    long blue = 0;
    for (int y = 0; y < int(picture->pixelSize().height); ++y)
        for (int x = 0; x < int(picture->pixelSize().width); ++x) {
            const gfx::RGBA8 p = picture->pixelAt(x, y);
            blue += p.a > 200 && p.b > p.r + 60 && p.b > p.g + 20;
        }
    EXPECT_GT(blue, 200);
}

// Laid out without clipping, no style (except the full-picture one, which is cut to the picture by
// design) draws anything beyond its own bounds.
TEST_F(WatermarkStyles, DrawNothingOutsideTheirBounds) {
    const gfx::Color tint = gfx::Color::p3(255, 255, 255);
    for (double side : {1500.0, 120.0}) {
        for (long type : kStyledTypes) {
            if (type == vl::WatermarkTypeLean) continue;
            for (const char* title : {"Vistaloom", ""}) {
                SCOPED_TRACE(testing::Message() << "type " << type << " at " << side << " title '" << title << "'");
                auto view = renderedView(type, side, title, "Pixel Phone", tint);
                ASSERT_TRUE(view);
                view->setClipsToBounds(false);
                const gfx::Rect b = view->bounds();
                const double scale = side > 500 ? 0.25 : 2;
                const double margin = b.width() / 2;
                auto image = gfx::renderImage({b.width() + 2 * margin, b.height() + 2 * margin}, false, scale,
                                              [&](gfx::BitmapContext& ctx) {
                                                  ctx.translate(margin, margin);
                                                  view->layer()->renderInContext(ctx);
                                              });
                ASSERT_TRUE(image);
                // One pixel of slack for antialiased edges on the bounds.
                const gfx::Rect inside{margin * scale - 1, margin * scale - 1, b.width() * scale + 2,
                                       b.height() * scale + 2};
                EXPECT_EQ(measureInk(*image, {255, 255, 255, 255}, &inside).count, 0);
                EXPECT_GT(measureInk(*image, {255, 255, 255, 255}).count, 0);
            }
        }
    }
}

// The scale rule and the sizes the styles take (a 1500 pt rendering draws with s = 8).
TEST_F(WatermarkStyles, SizeThemselvesByTheStyleScale) {
    const gfx::Color white = gfx::Color::displayP3(1, 1, 1);
    // The application icon is square at the frame's shorter side.
    auto icon = vl::WatermarkStyleRegistry::shared().makeStyleView(0, {0, 0, 300, 200});
    icon->setupViews();
    EXPECT_EQ(icon->bounds().size, gfx::Size(200, 200));
    // Shot-on without texts: the logo alone, (H - 10) wide, in an H x H picture.
    auto shotOn = std::static_pointer_cast<vl::ShotOnWatermarkView>(renderedView(8, 1500, "", "", white));
    EXPECT_EQ(shotOn->bounds().size, gfx::Size(1500, 1500));
    EXPECT_EQ(shotOn->imgView->frame(), gfx::Rect(5, 5, 1490, 1490));
    // With texts: a 30s logo over the caption, 10 pt wider than the caption.
    shotOn = std::static_pointer_cast<vl::ShotOnWatermarkView>(renderedView(8, 1500, "", "Pixel Phone", white));
    EXPECT_EQ(shotOn->watermarkLabel->text(), "Shot on Pixel Phone");
    EXPECT_EQ(shotOn->imgView->bounds().size, gfx::Size(240, 240));
    EXPECT_DOUBLE_EQ(shotOn->bounds().width(), shotOn->watermarkLabel->bounds().width() + 10);
    EXPECT_EQ(vl::ShotOnWatermarkView::caption("A", "B"), "A • Shot on B");
    EXPECT_EQ(vl::ShotOnWatermarkView::caption("A", ""), "A");
    // Focus, render with both texts empty: a 48s band and 64s high, laid out twice (the second pass
    // takes s from the first pass's width).
    auto focus = std::static_pointer_cast<vl::ShotFocusWatermarkView>(renderedView(12, 1500, "", "", white));
    const double s = focus->bounds().height() / 64;
    EXPECT_GT(s, 1);
    EXPECT_LT(s, 8);
    EXPECT_EQ(focus->firstLabel->text(), "  ");
    EXPECT_DOUBLE_EQ(focus->firstLabel->frame().height(), 48 * s);
    EXPECT_DOUBLE_EQ(focus->firstLabel->frame().y(), 8 * s);
    // A preview of the sign style keeps its frame; a rendering grows only to a square.
    auto sign = renderedView(4, 1500, "Vistaloom", "", white);
    EXPECT_EQ(sign->bounds().size, gfx::Size(1500, 1500));
    // Icon: the hexagon's band is 8s taller than the text.
    auto hex = std::static_pointer_cast<vl::IconWatermarkView>(renderedView(5, 1500, "Vistaloom", "", white));
    EXPECT_GT(hex->watermarkLabel->frame().height(), 64);
}

TEST_F(WatermarkStyles, PreviewsShowPlaceholdersAndTypesWithoutAStyleRenderNothing) {
    auto twoLine = std::static_pointer_cast<vl::TwoLineWatermarkView>(
        vl::WatermarkStyleRegistry::shared().makeStyleView(11, {5, 0, 60, 60}));
    twoLine->watermarkString = "";
    twoLine->deviceString = "";
    twoLine->setupWithTintColor(gfx::Color::displayP3(1, 1, 1));
    twoLine->setupViews();
    EXPECT_EQ(twoLine->firstLabel->text(), "[First line]");
    EXPECT_EQ(twoLine->secondLabel->text(), "Second line");

    for (long type : {1L, 13L, 14L, -1L}) {
        vl::WatermarkNode node;
        node.type = type;
        EXPECT_FALSE(node.screenshotWithSize({1500, 1500})) << type;
    }
}

TEST_F(WatermarkStyles, DateRingKeepsCharactersWhole) {
    EXPECT_EQ(vl::DateWatermarkView::reversedByCharacters("December 17 2026"), "6202 71 rebmeceD");
    EXPECT_EQ(vl::DateWatermarkView::reversedByCharacters("a👨‍👩‍👧🇫🇷é"), "é🇫🇷👨‍👩‍👧a");
}

// A sheet of every style, full size (scaled down) and as a preview, on a dark ground, for people to
// look at.
TEST_F(WatermarkStyles, WritesASheetOfAllStyles) {
    const double cell = 200, preview = 60, pad = 10;
    const std::vector<long> types(std::begin(kStyledTypes), std::end(kStyledTypes));
    const int columns = 4;
    const int rows = int((types.size() + columns - 1) / columns);
    const gfx::Size sheetSize{columns * (cell + pad) + pad, rows * (cell + preview + 3 * pad) + pad};
    std::vector<gfx::ImagePtr> full, thumbs;
    for (long type : types) {
        vl::WatermarkNode node;
        node.type = type;
        node.title = "Vistaloom 🌊";
        node.subtitle = "Pixel Phone";
        node.tintColor = gfx::Color::p3(255, 214, 10);
        full.push_back(node.screenshotWithSize({1500, 1500}));
        auto view = vl::WatermarkStyleRegistry::shared().makeStyleView(type, {5, 0, preview, preview});
        view->setupWithTintColor(gfx::Color::displayP3(1, 1, 1));
        view->watermarkString = "Vistaloom";
        view->deviceString = "Pixel Phone";
        view->setupViews();
        thumbs.push_back(view->snapshotImage(2));
    }
    auto sheet = gfx::renderImage(sheetSize, true, 2, [&](gfx::BitmapContext& ctx) {
        ctx.setFillColor(gfx::Color::p3(40, 60, 80));
        ctx.fillRect({0, 0, sheetSize.width, sheetSize.height});
        for (std::size_t i = 0; i < types.size(); ++i) {
            const double x = pad + double(i % columns) * (cell + pad);
            const double y = pad + double(i / columns) * (cell + preview + 3 * pad);
            ctx.setFillColor(gfx::Color::p3(60, 90, 120));
            ctx.fillRect({x, y, cell, cell});
            if (const auto& p = full[i]) {
                const double k = cell / std::max(p->size().width, p->size().height);
                const gfx::Size sz{p->size().width * k, p->size().height * k};
                ctx.drawImage({x + (cell - sz.width) / 2, y + (cell - sz.height) / 2, sz.width, sz.height}, p);
            }
            if (const auto& t = thumbs[i]) {
                ctx.drawImage({x, y + cell + pad, t->size().width, t->size().height}, t);
            }
            gfx::TextAttributes label;
            label.font = gfx::Font::systemFont(11);
            label.foregroundColor = gfx::Color::displayP3(1, 1, 1);
            gfx::drawText(gfx::AttributedString("type " + std::to_string(types[i]), label),
                          gfx::Point{x + preview + pad, y + cell + pad}, ctx);
        }
    });
    ASSERT_TRUE(sheet);
    const std::filesystem::path dir = std::filesystem::path(VL_BUILD_ROOT) / "test-output";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "watermark-styles.png";
    const std::vector<std::uint8_t> png = gfx::encodePNG(*sheet);
    ASSERT_FALSE(png.empty());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::printf("watermark style sheet: %s\n", file.c_str());
    EXPECT_TRUE(std::filesystem::file_size(file) > 1000);
}

}  // namespace
