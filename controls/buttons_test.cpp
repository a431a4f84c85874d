// The application's buttons, measured on their rendered pixels: icon sizes and placement, the
// blur and the accent gradient, the selected look, and the press behaviour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <optional>
#include <utility>

#include "app/shell/control_colors.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "controls/gradient_text_button.h"
#include "controls/p_icon_button.h"
#include "app/shell/view_frame.h"
#include "platform/gfx/image_renderer.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace gfx {
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
}  // namespace gfx

namespace {

const gfx::RGBA8 kRed{255, 0, 0, 255};
const gfx::RGBA8 kWhite{255, 255, 255, 255};

gfx::ImagePtr solid(double w, double h, const gfx::Color& c) {
    return gfx::renderImage({w, h}, false, 1, [&](gfx::BitmapContext& ctx) {
        ctx.setFillColor(c);
        ctx.fillRect({0, 0, w, h});
    });
}

gfx::ImagePtr redIcon(double w, double h) { return solid(w, h, gfx::Color::p3(255, 0, 0)); }

bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

bool isRed(gfx::RGBA8 p) { return p.r > 200 && p.g < 60 && p.b < 60; }

// The rectangle (pixels) covered by pixels that pass `test`; nullopt when none does.
template <class Test>
std::optional<gfx::Rect> extent(const gfx::Image& image, Test test) {
    const gfx::Size s = image.pixelSize();
    int minX = int(s.width), minY = int(s.height), maxX = -1, maxY = -1;
    for (int y = 0; y < int(s.height); ++y)
        for (int x = 0; x < int(s.width); ++x)
            if (test(image.pixelAt(x, y))) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    if (maxX < 0) return std::nullopt;
    return gfx::Rect(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

// `view` on a white backdrop of its own size, drawn at `scale`.
gfx::ImagePtr render(const ui::ViewPtr& view, double scale = 1) {
    auto backdrop = ui::make<ui::View>(gfx::Rect{0, 0, vl::frame::width(view), vl::frame::height(view)});
    backdrop->setBackgroundColor(gfx::Color::whiteColor());
    vl::frame::setX(view, 0);
    vl::frame::setY(view, 0);
    backdrop->addSubview(view);
    auto image = backdrop->snapshotImage(scale);
    view->removeFromSuperview();
    return image;
}

TEST(PIconButton, DrawsItsImageAtTheIconSizeInTheMiddle) {
    struct Case {
        const char* name;
        gfx::Rect frame;
        std::function<void(vl::PIconButton&)> configure;
        gfx::Rect icon;  // pixels at scale 1
    };
    const Case cases[] = {
        {"no icon size: 20 x 20", {0, 0, 40, 40}, [](vl::PIconButton&) {}, {10, 10, 20, 20}},
        {"icon size 1 still reads 20 x 20", {0, 0, 40, 40}, [](vl::PIconButton& b) { b.setIconSize({1, 30}); },
         {10, 10, 20, 20}},
        {"icon size 12 x 12", {0, 0, 40, 40}, [](vl::PIconButton& b) { b.setIconSize({12, 12}); }, {14, 14, 12, 12}},
        {"padding 7 on 30 x 30: 16 x 16", {0, 0, 30, 30}, [](vl::PIconButton& b) { b.setPaddingInsets({7, 7, 7, 7}); },
         {7, 7, 16, 16}},
        {"padding keeps its icon size when the button grows", {0, 0, 30, 30},
         [](vl::PIconButton& b) {
             b.setPaddingInsets({7, 7, 7, 7});
             vl::frame::setSize(b, {50, 50});
         },
         {17, 17, 16, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = ui::make<vl::PIconButton>(c.frame);
        button->setImage(redIcon(64, 64));
        c.configure(*button);
        auto red = extent(*render(button), isRed);
        ASSERT_TRUE(red);
        EXPECT_EQ(*red, c.icon);
    }
}

TEST(CustomBlurButton, IconSitsCentredOnTheRoundedBlur) {
    auto button = ui::make<vl::CustomBlurButton>(gfx::Rect{0, 0, 60, 30});
    button->setIcon(redIcon(12, 12));  // no iconSize: the picture's own size
    auto image = render(button, 2);
    EXPECT_EQ(extent(*image, isRed), gfx::Rect(48, 18, 24, 24));  // (24, 9, 12, 12) points

    // The thin dark material over white: a mid grey inside the pill, white beyond its round ends.
    const gfx::RGBA8 blur = image->pixelAt(10, 30);
    EXPECT_TRUE(near(blur, image->pixelAt(110, 30), 2));
    EXPECT_LT(blur.r, 170);
    EXPECT_GT(blur.r, 110);
    EXPECT_EQ(image->pixelAt(1, 1), kWhite);
    EXPECT_EQ(image->pixelAt(118, 58), kWhite);

    button->setIconSize({20, 20});
    button->layoutIfNeeded();
    EXPECT_EQ(extent(*render(button, 2), isRed), gfx::Rect(40, 10, 40, 40));
}

TEST(CustomBlurButton, SelectionSwapsBlurForGradientOrIconForSelectedIcon) {
    auto button = ui::make<vl::CustomBlurButton>(gfx::Rect{0, 0, 100, 30});
    button->setTitle("Tab");
    button->setSelectedTextColor(gfx::Color::p3(255, 0, 0));
    button->setSelected(true);
    auto selected = render(button, 2);
    // The accent gradient runs diagonally from (4, 178, 106) to (0, 166, 118); no blur under it.
    const gfx::RGBA8 early = selected->pixelAt(40, 4), late = selected->pixelAt(160, 56);
    EXPECT_TRUE(near(early, {4, 177, 107, 255}, 4)) << int(early.r) << "," << int(early.g) << "," << int(early.b);
    EXPECT_TRUE(near(late, {0, 167, 117, 255}, 4)) << int(late.r) << "," << int(late.g) << "," << int(late.b);
    EXPECT_TRUE(extent(*selected, isRed));  // the title in selectedTextColor
    EXPECT_TRUE(button->bgBlurView()->isHidden());

    button->setSelected(false);
    auto plain = render(button, 2);
    const gfx::RGBA8 blur = plain->pixelAt(40, 4);
    EXPECT_LT(blur.g, 170);
    EXPECT_TRUE(near(blur, {blur.r, blur.r, blur.r, 255}, 2));  // grey again: the blur is back
    EXPECT_FALSE(extent(*plain, isRed));                        // the title is white

    // With an icon and no selectedIcon, selection shows no icon at all.
    auto iconButton = ui::make<vl::CustomBlurButton>(gfx::Rect{0, 0, 40, 40});
    iconButton->setIcon(redIcon(16, 16));
    EXPECT_TRUE(extent(*render(iconButton), isRed));
    iconButton->setSelected(true);
    EXPECT_FALSE(extent(*render(iconButton), isRed));
    iconButton->setSelectedIcon(solid(16, 16, gfx::Color::p3(0, 0, 255)));
    iconButton->setSelected(true);
    EXPECT_TRUE(extent(*render(iconButton), [](gfx::RGBA8 p) { return p.b > 200 && p.r < 60; }));
}

TEST(CustomBlurButton, PressDimsAndOnlyALiftInsideClicks) {
    host::testing::Harness h("phone-390");
    auto button = ui::make<vl::CustomBlurButton>(gfx::Rect{100, 200, 80, 40});
    h.window()->addSubview(button);
    int clicks = 0;
    button->clickBlock = [&clicks](vl::CustomBlurButton&) { ++clicks; };

    h.touches().touchDown(1, {140, 220});
    EXPECT_DOUBLE_EQ(button->alpha(), 0.75);
    h.touches().touchMove(1, {140, 500});  // far beyond the tracking slop
    h.touches().touchUp(1, {140, 500});
    EXPECT_DOUBLE_EQ(button->alpha(), 1);
    EXPECT_EQ(clicks, 0);

    h.tap(*button);
    EXPECT_EQ(clicks, 1);
    EXPECT_DOUBLE_EQ(button->alpha(), 1);
    EXPECT_TRUE(button->customButton()->isEnabled());

    // Disabled: taps pass through and do nothing; the look stays.
    button->setEnabled(false);
    h.tap(*button);
    EXPECT_EQ(clicks, 1);
}

TEST(GradientBgButton, IconAtTheTopAndTitleAtTheBottomOnTheGradient) {
    auto button = ui::make<vl::GradientBgButton>(gfx::Rect{0, 0, 60, 60});
    button->setImage(redIcon(30, 30));
    button->setIconSize({16, 16});
    button->setTitle("Next");
    button->setTitleColor(gfx::Color::p3(0, 0, 255));
    auto image = render(button, 2);

    EXPECT_EQ(extent(*image, isRed), gfx::Rect(44, 0, 32, 32));  // touches the top edge
    auto title = extent(*image, [](gfx::RGBA8 p) { return p.b > 160 && p.g < 120; });
    ASSERT_TRUE(title);
    EXPECT_GE(title->maxY(), 112);  // the title's glyphs end near the bottom edge
    EXPECT_GT(title->minY(), 32);
    EXPECT_NEAR(title->midX(), 60, 3);
    // The gradient fills the button: start colour at the top-left, end colour at the bottom-right.
    EXPECT_TRUE(near(image->pixelAt(0, 0), {4, 178, 106, 255}, 3));
    EXPECT_TRUE(near(image->pixelAt(119, 119), {0, 166, 118, 255}, 3));

    button->setTitle(std::nullopt);
    button->layoutIfNeeded();
    EXPECT_EQ(extent(*render(button, 2), isRed), gfx::Rect(44, 44, 32, 32));  // centred without a title
}

TEST(GradientTextButton, TitleShowsTheGradientThroughItsGlyphs) {
    auto button = ui::make<vl::GradientTextButton>(gfx::Rect{0, 0, 160, 40});
    button->setTitle("GRADIENT");
    button->titleLabel()->setFont(gfx::Font::boldSystemFont(24));
    auto image = render(button, 2);
    auto glyphs = extent(*image, [](gfx::RGBA8 p) { return p.g > 150 && p.r < 60; });
    ASSERT_TRUE(glyphs);
    EXPECT_NEAR(glyphs->midX(), 160, 6);
    EXPECT_NEAR(glyphs->midY(), 40, 6);
    // Nothing of the gradient outside the glyphs, and no white title drawn over it.
    EXPECT_EQ(image->pixelAt(2, 2), kWhite);
    EXPECT_TRUE(button->titleLabel()->isHidden());
}

}  // namespace
