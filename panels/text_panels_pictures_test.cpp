// Pictures of the text panels for review, written into the folder the test runs in (the build
// folder under ctest): the text style panel's first and last columns, its sheet with the font list
// (Chinese and English sources), the five styles and the full colour strip, and the brief panel
// with a three-line text. Each picture is checked on measured pixels: the sheet's colour where the
// sheet lies, the accent green of the marks, the font samples differing between the two sources.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "panels/brief_text_tool_view.h"
#include "panels/panel_test_support.h"
#include "panels/text_setting_view.h"
#include "platform/gfx/codec.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

using host::testing::Harness;

bool near(gfx::RGBA8 p, int r, int g, int b, int tolerance = 3) {
    return std::abs(int(p.r) - r) <= tolerance && std::abs(int(p.g) - g) <= tolerance && std::abs(int(p.b) - b) <= tolerance;
}

// Pixels of a screen rectangle (points) that are the accent green.
int accentPixels(const gfx::Image& shot, const gfx::Rect& points) {
    const double s = shot.pixelSize().width / 390.0;
    int n = 0;
    for (int y = int(points.minY() * s); y < int(points.maxY() * s); ++y)
        for (int x = int(points.minX() * s); x < int(points.maxX() * s); ++x)
            if (near(shot.pixelAt(x, y), 4, 178, 106, 6)) ++n;
    return n;
}

gfx::RGBA8 pixelAtPoint(const gfx::Image& shot, gfx::Point p) {
    const double s = shot.pixelSize().width / 390.0;
    return shot.pixelAt(int(p.x * s), int(p.y * s));
}

void tapIndex(Harness& h, vl::TextSegmentedControl& control, long index) {
    const gfx::Rect b = control.bounds();
    const double w = b.width() / double(control.items().size());
    h.tap(Harness::toScreen(control, {w * (double(index) + 0.5), b.height() / 2}));
    h.advance(0.4);
}

gfx::ImagePtr writePicture(Harness& h, const std::string& name) {
    const std::string path = vl::testing::reviewPicturePath(name);
    EXPECT_TRUE(h.snapshotToPNG(path));
    gfx::DecodeResult png = gfx::decodeFile(path);
    EXPECT_TRUE(png) << png.error();
    return png ? png->image : nullptr;
}

class TextPanelPictures : public vl::testing::PanelTest {};

TEST_F(TextPanelPictures, TextStylePanelAndItsSheet) {
    auto& h = harness();
    const gfx::Rect screen = h.window()->bounds();
    auto root = ui::make<ui::View>(screen);
    root->setBackgroundColor(gfx::Color::p3(0, 0, 0));
    root->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    auto container = ui::make<ui::View>(gfx::Rect{0, screen.height() - 250, screen.width(), 250});
    container->setBackgroundColor(gfx::Color::p3(16, 16, 16));
    auto body = ui::make<ui::View>(gfx::Rect{0, 20, screen.width(), 150});
    auto panel = ui::make<vl::TextSettingView>(gfx::Rect{0, 0, screen.width(), 150}, false, true, false, true, true,
                                               true, true);
    body->addSubview(panel);
    container->addSubview(body);
    root->addSubview(container);
    h.window()->addSubview(root);
    h.advance(0.1);

    // First columns: the font name and the marked "Regular" segment in green.
    auto first = writePicture(h, "text-style-panel-first.png");
    ASSERT_TRUE(first);
    const gfx::Rect styleRow{30, screen.height() - 250 + 20 + 90, 250, 35};
    EXPECT_GT(accentPixels(*first, styleRow), 300);
    // Last columns: the strip scrolled to its end shows the fill, border and corner columns.
    panel->contentScrollView()->setContentOffset(
        {panel->contentScrollView()->contentSize().width - screen.width(), 0});
    h.advance(0.1);
    auto last = writePicture(h, "text-style-panel-last.png");
    ASSERT_TRUE(last);
    EXPECT_EQ(panel->columnLabels().back()->text(), "Corner:");
    EXPECT_NE(h.findText("Corner:"), nullptr);
    panel->contentScrollView()->setContentOffset({0, 0});

    // The sheet with the font list, both fixed sources.
    panel->fontNameAction();
    h.advance(0.4);
    ASSERT_TRUE(panel->extraView());
    const gfx::Point inSheet{5, screen.height() - 250 + 30};
    tapIndex(h, *panel->fontTypeControl(), 1);
    auto chinese = writePicture(h, "text-style-sheet-fonts-chinese.png");
    ASSERT_TRUE(chinese);
    EXPECT_TRUE(near(pixelAtPoint(*chinese, inSheet), 26, 30, 42));
    EXPECT_NE(h.findText("STXingkai"), nullptr);
    tapIndex(h, *panel->fontTypeControl(), 2);
    auto english = writePicture(h, "text-style-sheet-fonts-english.png");
    ASSERT_TRUE(english);
    EXPECT_NE(h.findText("Marker Felt"), nullptr);
    // The samples differ between the two sources where the list is.
    int differing = 0;
    const double s = english->pixelSize().width / 390.0;
    for (int y = int((screen.height() - 190) * s); y < int((screen.height() - 10) * s); y += 3)
        for (int x = 0; x < int(english->pixelSize().width); x += 3)
            if (!(chinese->pixelAt(x, y) == english->pixelAt(x, y))) ++differing;
    EXPECT_GT(differing, 1000);
    panel->fontNameAction();
    h.advance(0.4);

    // The five styles.
    panel->moreStyleAction();
    h.advance(0.4);
    tapIndex(h, *panel->fontStyleControl(), 2);
    auto styles = writePicture(h, "text-style-sheet-styles.png");
    ASSERT_TRUE(styles);
    EXPECT_GT(accentPixels(*styles, panel->fontStyleControl()->convertRectTo(panel->fontStyleControl()->bounds(),
                                                                             h.window().get())),
              300);
    panel->extraCloseAction();
    h.advance(0.4);

    // The full colour strip, from the text colour's "more".
    panel->moreColorWithType(vl::MoreColorTypeText, false);
    h.advance(0.4);
    auto colors = writePicture(h, "text-style-sheet-colors.png");
    ASSERT_TRUE(colors);
    // The first swatch of the solid list is white.
    const gfx::Rect strip = panel->colorMoreView()->convertRectTo(panel->colorMoreView()->bounds(), h.window().get());
    EXPECT_TRUE(near(pixelAtPoint(*colors, {strip.minX() + 30, strip.minY() + 20}), 255, 255, 255, 4));
    root->removeFromSuperview();
}

TEST_F(TextPanelPictures, BriefPanelWithThreeLines) {
    auto& h = harness();
    const gfx::Rect screen = h.window()->bounds();
    auto root = ui::make<ui::View>(screen);
    root->setBackgroundColor(gfx::Color::p3(0, 0, 0));
    root->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    auto container = ui::make<ui::View>(gfx::Rect{0, 300, screen.width(), 300});
    container->setBackgroundColor(gfx::Color::p3(30, 30, 30));
    auto body = ui::make<ui::View>(gfx::Rect{0, 15, screen.width(), 285});
    auto panel = ui::make<vl::BriefTextToolView>(gfx::Rect{0, 0, screen.width(), 220}, true, true, false, true);
    body->addSubview(panel);
    container->addSubview(body);
    root->addSubview(container);
    h.window()->addSubview(root);
    panel->setTextNode(vl::TextNode::make());
    ASSERT_TRUE(panel->becomeFirstResponder());
    ASSERT_TRUE(h.type("First line\nsecond line\nthird line"));
    h.advance(0.5);
    auto shot = writePicture(h, "brief-text-panel-three-lines.png");
    ASSERT_TRUE(shot);
    const gfx::Rect header = panel->topView()->convertRectTo(panel->topView()->bounds(), h.window().get());
    EXPECT_GT(header.height(), 70);
    // The header's own colour at its corner band, and white text inside it.
    EXPECT_TRUE(near(pixelAtPoint(*shot, {header.minX() + 4, header.midY()}), 16, 16, 16));
    int white = 0;
    const double s = shot->pixelSize().width / 390.0;
    for (int y = int(header.minY() * s); y < int(header.maxY() * s); ++y)
        for (int x = int(header.minX() * s); x < int(header.maxX() * s); ++x)
            if (near(shot->pixelAt(x, y), 255, 255, 255, 10)) ++white;
    EXPECT_GT(white, 500);
    panel->resignFirstResponder();
    root->removeFromSuperview();
}

}  // namespace
