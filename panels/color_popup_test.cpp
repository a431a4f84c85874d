// The custom colour popup and its controls: swatch texts and colours, the slider's handle and
// values, and the three ways through to "Submit", driven by real taps and drags on the driven clock.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "app/shell/window_manager.h"
#include "panels/add_color_popup_view.h"
#include "panels/color_popup_controls.h"
#include "platform/base/random.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/context.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "toolkit/color_function.h"

namespace {

using vl::AddColorPopupView;
using vl::ColorItemView;
using vl::ColorSliderView;

// Compares red, green and blue by absolute difference and leaves alpha out, so two colours that
// differ just in alpha count as near. A difference equal to the tolerance still passes.
bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Three paths must agree for each case: the text, the exact stored colour and the drawn pixel. For
// 4, 178, 106 the text is 04, b2 (11 x 16 + 2) and 6a (6 x 16 + 10), so the small component also
// proves the leading zero.
TEST(ColorItemView, ShowsTheSRGBColourAndItsHexText) {
    struct Case {
        long r, g, b;
        const char* text;
    } cases[] = {{255, 255, 255, "0xffffff"}, {0, 0, 0, "0x000000"}, {4, 178, 106, "0x04b26a"}, {255, 0, 0, "0xff0000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto item = ui::make<ColorItemView>(gfx::Rect{0, 0, 69, 75});
        item->updateWithRed(c.r, c.g, c.b);
        EXPECT_EQ(item->colorLabel()->text(), c.text);
        // The division is done in float and then widened, as srgbColor promises. A division in
        // double would give slightly different values for 4 / 255, and the exact comparison below
        // would fail.
        const gfx::Color expected = gfx::Color::sRGB(double(float(c.r) / 255.0f), double(float(c.g) / 255.0f),
                                                      double(float(c.b) / 255.0f));
        EXPECT_EQ(item->fillColor(), expected);
        EXPECT_EQ(item->fillColor().space()->isSame(*gfx::ColorSpace::displayP3()), false);
        // Drawn, the sRGB colour lands converted into the working space.
        auto shot = item->snapshotImage(2);
        // The snapshot has 2 pixels per point, so pixel (10, 40) is point (5, 20), inside the
        // colour area of 75 - 30 = 45 pt. The expected value is converted to P3 bytes as well,
        // because the image holds working-space pixels.
        EXPECT_TRUE(near(shot->pixelAt(10, 40), expected.toP3Bytes(), 2));
    }
    // sRGB red is not P3 red on screen.
    EXPECT_FALSE(near(ColorItemView::srgbColor(255, 0, 0).toP3Bytes(), gfx::Color::p3(255, 0, 0).toP3Bytes(), 10));
}

// Puts one slider into a real window and records each reported value in order. The block captures
// this, so a fixture must stay where it was built and not be copied. The harness is declared first
// and therefore outlives the slider.
struct SliderFixture {
    host::testing::Harness h{"phone-390"};
    std::shared_ptr<ColorSliderView> slider;
    std::vector<double> values;
    explicit SliderFixture(gfx::Rect frame) {
        slider = ui::make<ColorSliderView>(frame);
        h.window()->addSubview(slider);
        slider->valueChangedBlock = [this](double v) { values.push_back(v); };
        slider->layoutIfNeeded();
    }
    // Computed anew at each call, since the handle moves with each value; a stored point would
    // make the next drag start beside it.
    gfx::Point handle() const { return host::testing::Harness::centerOf(*slider->dotView()); }
};

// The first part uses one slider throughout, so each drag starts where the previous step left the
// handle.
TEST(ColorSliderView, HandleFollowsTheValueAndDragsYieldWholeNumbers) {
    SliderFixture f({20, 300, 300, 30});
    f.slider->setMaximumValue(255);
    f.slider->setValue(255);
    EXPECT_FALSE(f.slider->vertical());
    // With d = 30 and len = 300 the centre is 15 + (300 - 30) x 255 / 255 = 285. The value 0 gives
    // 15, so the handle stays fully inside the slider at both ends.
    EXPECT_EQ(f.slider->dotView()->center(), gfx::Point(285, 15));
    EXPECT_EQ(f.slider->lineView()->frame(), gfx::Rect(0, 13, 300, 4));
    f.slider->setValue(0);
    EXPECT_EQ(f.slider->dotView()->center().x, 15);

    f.slider->setValue(255);
    // The odd distance lands between whole values. A handle that follows it fully stops at 285 -
    // 123.4 = 161.6, and (161.6 - 15) / 270 x 255 is about 138.5, to be reported as 138.
    f.h.drag(f.handle(), {f.handle().x - 123.4, f.handle().y}, 7);
    f.h.advance(0.1);
    // Must stop the test on failure, because back() on an empty vector is undefined.
    ASSERT_FALSE(f.values.empty());
    for (double v : f.values) EXPECT_EQ(v, std::trunc(v));
    EXPECT_LT(f.values.back(), 255);
    // The target lies left of the window, so the handle has to stop at its first position and the
    // value at the minimum. The drag to 600 below does the same beyond the right end.
    f.h.drag(f.handle(), {-200, f.handle().y}, 10);
    f.h.advance(0.1);
    EXPECT_EQ(f.values.back(), 0);
    EXPECT_EQ(f.slider->value(), 0);
    EXPECT_EQ(f.slider->dotView()->center().x, 15);
    f.h.drag(f.handle(), {600, f.handle().y}, 10);
    f.h.advance(0.1);
    EXPECT_EQ(f.values.back(), 255);

    // A maximum never set reads as 100.
    auto fresh = ui::make<ColorSliderView>(gfx::Rect{0, 0, 300, 30});
    // This slider has no window and gets no explicit layout pass, so setValue itself must place
    // the handle: 15 + 270 x 50 / 100 = 150.
    EXPECT_EQ(fresh->maximumValue(), 100);
    fresh->setValue(50);
    EXPECT_EQ(fresh->dotView()->center().x, 150);

    // Vertical when narrower than high: the handle runs from the top.
    auto vertical = ui::make<ColorSliderView>(gfx::Rect{0, 0, 30, 300});
    vertical->setMaximumValue(255);
    vertical->setValue(255);
    EXPECT_TRUE(vertical->vertical());
    EXPECT_EQ(vertical->dotView()->center(), gfx::Point(15, 285));
}

// Covers the three inputs that leave the value formula without a usable divisor or direction: max
// - min is 0, max - min is negative, or len - d is 30 - 30 = 0.
TEST(ColorSliderView, DegenerateRangesKeepTheMinimumAndTheStart) {
    struct Case {
        const char* what;
        gfx::Rect frame;
        double min, max;
    } cases[] = {
        {"empty range", {20, 300, 300, 30}, 10, 10},
        {"reversed range", {20, 300, 300, 30}, 50, 20},
        {"handle as long as the slider", {20, 300, 30, 30}, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case keeps the recorded values of one case out of the next.
        SliderFixture f(c.frame);
        f.slider->setMinimumValue(c.min);
        f.slider->setMaximumValue(c.max);
        // 40 lies outside the first two ranges but inside 0 to 255, so in the third case it is the
        // missing travel of the handle, not the range, that forces the minimum.
        f.slider->setValue(40);
        EXPECT_EQ(f.slider->value(), c.min);
        EXPECT_EQ(f.slider->dotView()->center().x, 15);
        f.h.drag(f.handle(), {f.handle().x + 100, f.handle().y}, 5);
        f.h.advance(0.1);
        // A drag on such a slider still reports; what it reports is the minimum each time, and the
        // handle stays at d / 2 = 15.
        ASSERT_FALSE(f.values.empty());
        for (double v : f.values) EXPECT_EQ(v, c.min);
        EXPECT_EQ(f.slider->dotView()->center().x, 15);
    }
}

TEST(ColorOptionView, GradientSwatchRunsFromTopToBottom) {
    auto row = ui::make<vl::ColorOptionView>(gfx::Rect{0, 0, 340, 50});
    const gfx::Color top = gfx::Color::p3(255, 0, 0), bottom = gfx::Color::p3(0, 0, 255);
    row->gradLayer()->setColors({top, bottom});
    EXPECT_EQ(row->colorView()->center(), gfx::Point(340 - 27, 25));
    auto shot = row->snapshotImage(2);
    // The swatch spans x 301..325, y 13..37 (points).
    EXPECT_TRUE(near(shot->pixelAt(313 * 2, 14 * 2), top.toP3Bytes(), 20));
    // Both samples lie 1 pt inside the 24 pt swatch, where about 1/24 of the other colour is
    // already mixed in. That is roughly 11 of 255 levels, which the tolerance of 20 allows for.
    EXPECT_TRUE(near(shot->pixelAt(313 * 2, 36 * 2), bottom.toP3Bytes(), 20));
}

// --- The popup ------------------------------------------------------------------------------------

struct PopupFixture {
    // Declared first, so the window is there before the popup is shown and is destroyed after the
    // popup and the host.
    host::testing::Harness h;
    std::shared_ptr<ui::ViewController> host = std::make_shared<ui::ViewController>();
    std::shared_ptr<AddColorPopupView> popup;
    std::vector<std::vector<gfx::Color>> results;
    // Set inside the callback, as the order can't be told afterwards: true means the popup had
    // already left its superview when the colours arrived.
    bool removedBeforeCallback = false;

    // The order matters: the host becomes root and the shared window is set before the popup is
    // shown. The callback reads popup, which is assigned when showInVC returns, so it relies on
    // not being called during that call.
    explicit PopupFixture(const char* device = "phone-390") : h(device) {
        h.window()->setRootViewController(host);
        vl::WindowManager::sharedInstance().window = h.window();
        popup = AddColorPopupView::showInVC(host, [this](std::vector<gfx::Color> colors) {
            removedBeforeCallback = popup->superview() == nullptr;
            results.push_back(std::move(colors));
        });
        // Lets the opening animation finish; PanelWidthFollowsTheScreen expects an identity
        // transform right after construction.
        h.advance(1);
    }
    // The window manager is shared by the whole process. Resetting it here keeps this fixture's
    // window from leaking into the next test, and runs while the harness still exists.
    ~PopupFixture() { vl::WindowManager::sharedInstance().resetForTesting(); }
    void tap(const ui::View& view) {
        h.tap(view);
        h.advance(0.5);
    }
    // The assertion leaves this helper alone, not the calling test. Choosing a way releases the
    // rows, so nothing here touches the row after the tap.
    void choose(const std::shared_ptr<vl::ColorOptionView>& row) {
        ASSERT_TRUE(row);
        tap(*row);
    }
    // Window x 0 is left of the slider's first handle position, so the value is clamped to the
    // minimum however the slider is placed in the panel.
    void dragToStart(const ColorSliderView& slider) {
        const gfx::Point from = host::testing::Harness::centerOf(*slider.dotView());
        h.drag(from, {0, from.y}, 10);
        h.advance(0.1);
    }
    bool onScreen() const { return popup->superview() != nullptr; }
};

// The widths fit the screen width less 20 (390 gives 370, 375 gives 355), with 500 on the tablet.
// The swatch width is the same on all three devices.
TEST(AddColorPopupView, PanelWidthFollowsTheScreen) {
    struct Case {
        const char* device;
        double width;
    } cases[] = {{"phone-390", 370}, {"phone-375", 355}, {"tablet-1024", 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        PopupFixture f(c.device);
        EXPECT_EQ(f.popup->bodyView()->bounds().size, gfx::Size(c.width, 260));
        EXPECT_EQ(f.popup->bodyView()->transform(), gfx::AffineTransform{});
        EXPECT_NEAR(AddColorPopupView::itemWidth(), 69.2307, 1e-3);
    }
}

TEST(AddColorPopupView, SolidWayReturnsOneSRGBColour) {
    {
        // Each popup has its own block, so the first one and its shared window are gone before the
        // second is built.
        PopupFixture f;
        f.choose(f.popup->solidColorView());
        EXPECT_EQ(f.popup->source(), AddColorPopupView::SourceSolid);
        EXPECT_EQ(f.popup->bodyView()->bounds().height(), 480);
        EXPECT_FALSE(f.popup->solidColorView());  // the rows are released
        EXPECT_EQ(f.popup->redSlider()->frame().y(), 200);
        EXPECT_EQ(f.popup->blueLabel()->frame().y(), 310);
        EXPECT_EQ(f.popup->doneButton()->frame().maxY(), 445);
        f.tap(*f.popup->doneButton());
        ASSERT_EQ(f.results.size(), 1u);
        // With no slider moved the components are still 255 each, and 255 / 255 gives exactly 1,
        // so the result is white.
        EXPECT_EQ(f.results[0], std::vector<gfx::Color>{gfx::Color::sRGB(1, 1, 1)});
        EXPECT_TRUE(f.removedBeforeCallback);
    }
    {
        PopupFixture f;
        f.choose(f.popup->solidColorView());
        // Red is left at 255, so the two drags turn white into 255, 0, 0. The label, the hex text
        // and the returned colour must all follow.
        f.dragToStart(*f.popup->greenSlider());
        f.dragToStart(*f.popup->blueSlider());
        EXPECT_EQ(f.popup->greenLabel()->text(), "Green: 0");
        EXPECT_EQ(f.popup->itemViewArray()[0]->colorLabel()->text(), "0xff0000");
        f.tap(*f.popup->doneButton());
        ASSERT_EQ(f.results.size(), 1u);
        EXPECT_EQ(f.results[0], std::vector<gfx::Color>{gfx::Color::sRGB(1, 0, 0)});
    }
}

TEST(AddColorPopupView, GradientWayAddsUpToFiveAndDeletes) {
    PopupFixture f;
    f.choose(f.popup->gradColorView());
    // A reference to the popup's own array, so the sizes and indices below follow each addition
    // and deletion without being read again.
    auto& items = f.popup->itemViewArray();
    const double w = AddColorPopupView::itemWidth(), L = 370;
    // Two widths are centred although there is one swatch, since the add button takes a place in
    // the row. At five swatches the button is gone and the formula below uses exactly 5 widths.
    EXPECT_NEAR(items[0]->center().x, (L - 2 * w) / 2 + w / 2, 1e-9);

    // The added colour is drawn from the seeded random source, and shown as sRGB of its truncated
    // Display P3 components.
    base::seedRandom(19);
    // Reads ahead the number the popup will draw, then seeds again so that the tap gets the same
    // one. Another draw between the second seeding and the tap would break the match.
    const std::uint32_t draw = base::random32();
    base::seedRandom(19);
    const gfx::Color drawn = vl::ColorFunction::thumbColorList()[draw % 28];
    f.tap(*f.popup->addButton());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(f.popup->idx(), 1);
    const auto& c = drawn.components();
    // The conversion to long cuts the fraction off: a component of 0.7 gives 178.5 and so 178.
    // Rounding would give a different swatch.
    const long r = long(c[0] * 255), g = long(c[1] * 255), b = long(c[2] * 255);
    EXPECT_EQ(f.popup->red(), r);
    EXPECT_EQ(items[1]->fillColor(), ColorItemView::srgbColor(r, g, b));
    EXPECT_TRUE(items[1]->selected());
    EXPECT_FALSE(items[0]->selected());

    for (int i = 0; i < 3; ++i) f.tap(*f.popup->addButton());
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(f.popup->addButton()->transform(), gfx::AffineTransform::scale(0.01, 0.01));
    for (const auto& item : items) EXPECT_EQ(item->deleteButton()->alpha(), 1);
    EXPECT_NEAR(items[0]->center().x, (L - 5 * w) / 2 + w / 2, 1e-9);
    // The button is shrunk, not removed, so this tap at its centre checks that the limit of five
    // holds.
    f.tap(*f.popup->addButton());  // gone: nothing more
    EXPECT_EQ(items.size(), 5u);

    // Deleting the third makes the second the edited one; the add button comes back.
    f.tap(*items[2]->deleteButton());
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(f.popup->idx(), 1);
    EXPECT_TRUE(items[1]->selected());
    EXPECT_EQ(f.popup->addButton()->transform(), gfx::AffineTransform{});
    // Deleting the first makes the new first the edited one.
    f.tap(*items[0]->deleteButton());
    EXPECT_EQ(f.popup->idx(), 0);
    // Takes the row from three swatches to one. The delete mark then disappears, so the last
    // swatch can't be removed by the user.
    f.tap(*items[0]->deleteButton());
    f.tap(*items[0]->deleteButton());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->deleteButton()->alpha(), 0);

    // Selecting a swatch puts its components on the sliders; the sliders edit it.
    f.tap(*f.popup->addButton());
    // Adding has just made the second swatch the edited one; this tap moves editing back to the
    // first. Red 0 in the first result and an unchanged second colour prove that the slider
    // reached the right swatch.
    f.tap(*items[0]->button());
    EXPECT_EQ(f.popup->idx(), 0);
    EXPECT_TRUE(items[0]->selected());
    f.dragToStart(*f.popup->redSlider());
    EXPECT_EQ(f.popup->red(), 0);
    const gfx::Color second = items[1]->fillColor();
    f.tap(*f.popup->doneButton());
    ASSERT_EQ(f.results.size(), 1u);
    ASSERT_EQ(f.results[0].size(), 2u);
    EXPECT_EQ(f.results[0][0], items[0]->fillColor());
    EXPECT_EQ(f.results[0][0].components()[0], 0);
    EXPECT_EQ(f.results[0][1], second);
    for (const gfx::Color& color : f.results[0]) EXPECT_TRUE(color.space()->isSame(*gfx::ColorSpace::extendedSRGB()));
}

// A real picture file of three bright blocks (half red, a third green, a sixth blue).
gfx::ImagePtr threeColourPhoto() {
    auto picture = gfx::renderImage({120, 60}, true, 1, [](gfx::BitmapContext& ctx) {
        ctx.setFillColor(gfx::Color::p3(230, 30, 30));
        ctx.fillRect({0, 0, 60, 60});
        ctx.setFillColor(gfx::Color::p3(30, 220, 40));
        ctx.fillRect({60, 0, 40, 60});
        ctx.setFillColor(gfx::Color::p3(40, 60, 240));
        ctx.fillRect({100, 0, 20, 60});
    });
    const auto path = std::filesystem::current_path() / "three-colours.png";
    const auto bytes = gfx::encodePNG(*picture);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before it is read back. Each call overwrites the same file in the working directory.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return gfx::imageWithContentsOfFile(path.string());
}

// Runs the main queue until the popup shows `count` swatches (the extraction runs on a worker).
bool waitForSwatches(PopupFixture& f, std::size_t count) {
    // Advances the driven clock and also gives the real worker time. The limit of 400 rounds, 4
    // seconds on the driven clock, makes a missing answer fail instead of hang.
    for (int i = 0; i < 400 && f.popup->itemViewArray().size() != count; ++i) {
        f.h.advance(0.01);
        f.h.runUntilIdle(0.05);
    }
    f.h.advance(0.5);
    return f.popup->itemViewArray().size() == count;
}

TEST(AddColorPopupView, PhotoWayOffersTheMarkedPhotoColours) {
    PopupFixture f;
    f.choose(f.popup->imgColorView());
    EXPECT_EQ(f.popup->bodyView()->bounds().height(), 325);
    EXPECT_EQ(f.popup->doneButton()->frame().maxY(), 305);
    ASSERT_TRUE(f.popup->imgPicker());  // opened at once
    EXPECT_EQ(f.host->presentedViewController(), f.popup->imgPicker().get());

    auto photo = threeColourPhoto();
    ASSERT_TRUE(photo);
    // Calls the picker's callback directly in place of a user's choice.
    f.popup->didFinishPickingImage(*f.popup->imgPicker(), photo, "");
    EXPECT_FALSE(f.popup->imgPicker());
    EXPECT_EQ(f.popup->image(), photo);
    ASSERT_TRUE(waitForSwatches(f, 3));
    const auto& items = f.popup->itemViewArray();
    for (const auto& item : items) EXPECT_TRUE(item->selected());
    // Red, green, blue by coverage, each the sRGB colour of its truncated components.
    EXPECT_GT(items[0]->fillColor().components()[0], 0.7);
    EXPECT_GT(items[1]->fillColor().components()[1], 0.7);
    EXPECT_GT(items[2]->fillColor().components()[2], 0.7);
    EXPECT_NEAR(items[0]->center().x, (370 - 3 * AddColorPopupView::itemWidth()) / 2 + AddColorPopupView::itemWidth() / 2,
                1e-9);

    // A tap here toggles the mark instead of choosing a swatch to edit. The result must leave out
    // the middle colour and keep the order of the other two.
    f.tap(*items[1]->button());
    EXPECT_FALSE(items[1]->selected());
    const gfx::Color first = items[0]->fillColor(), third = items[2]->fillColor();
    f.tap(*f.popup->doneButton());
    ASSERT_EQ(f.results.size(), 1u);
    EXPECT_EQ(f.results[0], (std::vector<gfx::Color>{first, third}));
}

TEST(AddColorPopupView, PhotoWayWithoutAPhotoOrAHostGivesNothing) {
    {
        PopupFixture f;
        f.choose(f.popup->imgColorView());
        f.popup->didCancel(*f.popup->imgPicker());
        f.h.advance(1);
        EXPECT_FALSE(f.popup->imgPicker());
        EXPECT_TRUE(f.onScreen());
        // Submitting without a photo still calls back once, with an empty list. Closing, in
        // contrast, doesn't call back at all.
        f.tap(*f.popup->doneButton());
        ASSERT_EQ(f.results.size(), 1u);
        EXPECT_TRUE(f.results[0].empty());
    }
    {
        // The host controller is gone: the photo button does nothing.
        PopupFixture f;
        // The window and the fixture each hold the controller, so both references must go before
        // it is really destroyed.
        f.h.window()->setRootViewController(nullptr);
        f.host.reset();
        f.choose(f.popup->imgColorView());
        EXPECT_FALSE(f.popup->imgPicker());
        f.tap(*f.popup->photoButton());
        EXPECT_FALSE(f.popup->imgPicker());
    }
    {
        // Closed while the colours are being found: the answer is dropped.
        PopupFixture f;
        f.choose(f.popup->imgColorView());
        // This copy keeps the picker alive for the call made after the popup has closed.
        auto picker = f.popup->imgPicker();
        f.host->dismissViewControllerAnimated(false);  // off screen at once, so that the close button is reachable
        f.h.advance(0.1);
        // The close comes first here only so that no worker can answer before it; the answer is
        // weighed when it arrives on the main queue either way.
        f.h.tap(*f.popup->closeButton());
        f.popup->didFinishPickingImage(*picker, threeColourPhoto(), "");
        // Expected to run through all its rounds, which gives a late answer the time to arrive.
        // The swatch count must still be 1 afterwards.
        EXPECT_FALSE(waitForSwatches(f, 3));
        EXPECT_EQ(f.popup->itemViewArray().size(), 1u);
        EXPECT_FALSE(f.onScreen());
        EXPECT_TRUE(f.results.empty());
    }
}

TEST(AddColorPopupView, TapsOutsideCloseWithoutACallbackAndInsideNever) {
    PopupFixture f;
    // Converts a point 20 pt inside the panel to window coordinates, the system in which the
    // harness taps.
    f.h.tap(f.popup->bodyView()->convertPointTo({20, 20}, nullptr));
    f.h.advance(0.5);
    EXPECT_TRUE(f.onScreen());
    f.h.tap({10, 10});
    f.h.advance(0.5);
    EXPECT_FALSE(f.onScreen());
    EXPECT_TRUE(f.results.empty());

    // From here on the shared window belongs to g; f has finished its part and is not used again.
    PopupFixture g;
    g.choose(g.popup->solidColorView());
    g.tap(*g.popup->closeButton());
    EXPECT_FALSE(g.onScreen());
    // The button has left the screen with the popup, so a tap where it was must not deliver a
    // result.
    g.tap(*g.popup->doneButton());
    EXPECT_TRUE(g.results.empty());
}

}  // namespace
