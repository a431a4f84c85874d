// The caption block picture of an export: its size, the text drawn at the export's font size
// inside each caption's box, the original nodes left alone, and the box fit.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "canvas/caption_block_picture.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/ui/screen.h"

namespace {

vl::TextNodePtr blackCaption(const std::string& wording, std::int64_t fontSize) {
    auto node = vl::TextNode::make();
    node->wording = wording;
    node->fontSize = fontSize;
    node->fontType = 2;
    node->alignment = 1;
    node->textColorArray = {gfx::Color::displayP3(0, 0, 0, 1)};
    return node;
}

// Pixels with ink (alpha above half) in the rectangle [x0, x1) × [y0, y1) of the bitmap.
int inkIn(const gfx::Image& picture, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = std::max(0, y0); y < std::min(picture.bitmapHeight(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(picture.bitmapWidth(), x1); ++x)
            if (picture.pixelAt(x, y).a > 128) ++count;
    return count;
}

TEST(CaptionBlockPicture, SizedAtTheExportScaleWithTextOnlyInsideItsBoxes) {
    struct Case { const char* device; double scale; };
    for (const Case c : {Case{"phone-390", 2.0}, Case{"phone-390", 3.5}}) {
        SCOPED_TRACE(std::string(c.device) + " x" + std::to_string(c.scale));
        host::testing::Harness h(c.device);
        const double e = ui::Screen::main().scale();
        auto title = blackCaption("Wave", 32);
        auto subtitle = blackCaption("Sunday", 16);
        title->setupBounds();
        subtitle->setupBounds();
        const gfx::Size t = title->bounds.size, s = subtitle->bounds.size;
        const double blockWidth = 375, spacing = 10;
        const gfx::Rect titleBox{(blockWidth - t.width) / 2, 0, t.width, t.height};
        const gfx::Rect subtitleBox{(blockWidth - s.width) / 2, t.height + spacing, s.width, s.height};
        const gfx::Size block{blockWidth, t.height + spacing + s.height};
        const std::vector<vl::CaptionPictureItem> items{
            {title, titleBox, {t.width / 2, t.height / 2}, std::nullopt},
            {subtitle, subtitleBox, {s.width / 2, s.height / 2}, std::nullopt}};

        auto picture = vl::captionBlockPicture(block, items, c.scale);
        ASSERT_TRUE(picture);
        EXPECT_NEAR(picture->bitmapWidth(), std::round(c.scale * block.width * e), 1);
        EXPECT_NEAR(picture->bitmapHeight(), std::round(c.scale * block.height * e), 1);
        EXPECT_EQ(title->fontSize, 32);  // drawn from a copy
        EXPECT_EQ(subtitle->fontSize, 16);

        const double px = c.scale * e;
        const auto inBox = [&](const gfx::Rect& r) {
            return inkIn(*picture, int(r.x() * px), int(r.y() * px), int(std::ceil(r.maxX() * px)), int(std::ceil(r.maxY() * px)));
        };
        const int total = inkIn(*picture, 0, 0, picture->bitmapWidth(), picture->bitmapHeight());
        EXPECT_GT(inBox(titleBox), 0);
        EXPECT_GT(inBox(subtitleBox), 0);
        EXPECT_EQ(inBox(titleBox) + inBox(subtitleBox), total);
        // The left and right margins of the block carry no text.
        EXPECT_EQ(inkIn(*picture, 0, 0, int(titleBox.x() * px) - 1, picture->bitmapHeight()), 0);
        if (c.scale == 2.0) {
            const std::string path = (std::filesystem::canonical("/proc/self/exe").parent_path() / "caption_block.png").string();
            EXPECT_TRUE(base::files::writeFileAtomically(path, gfx::encodePNG(*picture)).ok());
        }
    }
}

TEST(CaptionBlockPicture, FitScale) {
    struct Case { gfx::Size copy, box; double k; };
    const Case cases[] = {
        {{100, 20}, {200, 40}, 1},      // fits: drawn as it is
        {{100, 40}, {200, 20}, 0.5},    // taller: the box's height
        {{400, 20}, {200, 40}, 0.5},    // wider: the box's width
        {{400, 40}, {300, 20}, 0.5},    // height first, then the width still fits
        {{400, 40}, {100, 20}, 0.25},   // both
        {{0, 0}, {100, 20}, 1},         // an empty copy keeps its scale
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(vl::captionFitScale(c.copy, c.box), c.k) << c.copy.width << "x" << c.copy.height;
    host::testing::Harness h("phone-390");
    EXPECT_EQ(vl::captionBlockPicture({0, 40}, {}, 2), nullptr);
}

}  // namespace
