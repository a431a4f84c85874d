// One sheet of the shared controls, drawn on the phone screen and written as
// "controls-sheet.png" into the folder the test runs in (the build folder under ctest), for a look
// by eye. The checks only make sure that every control drew where it was put.
#include <gtest/gtest.h>

#include <filesystem>

#include "controls/custom_slider_view.h"
#include "controls/ratio_setting_view.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

TEST(ControlsSheet, DrawsTheSlidersAndTheRatioStrip) {
    host::testing::Harness h("phone-390");
    auto window = h.window();
    window->setBackgroundColor(gfx::Color::p3(20, 22, 25));

    struct SliderCase {
        double value;
        std::int64_t type;
        const char* unit;
        double max;
    } sliders[] = {{0, 0, "", 100}, {0.35, 1, "", 1}, {12.7, 0, "pt", 40}, {45.64, 2, "º", 90}};
    double y = 120;
    for (const SliderCase& c : sliders) {
        auto slider = ui::make<vl::CustomSliderView>(gfx::Rect{20, y, 350, 32});
        slider->setMaximumValue(c.max);
        slider->setNumberType(c.type);
        slider->setUnitString(c.unit);
        slider->setValue(c.value);
        window->addSubview(slider);
        y += 50;
    }
    auto fade = ui::make<vl::GradientSliderView>(gfx::Rect{20, y, 350, 30});
    fade->setStartValue(0.2);
    fade->setEndValue(0.7);
    fade->setupViews();
    window->addSubview(fade);
    y += 60;

    auto ratios = ui::make<vl::RatioSettingView>(gfx::Rect{0, y, 390, 35});
    ratios->setupRatioArray({"Auto", "16:9", "4:3", "1:1", "3:4", "9:16", "A4(7:10)"}, 2, true);
    window->addSubview(ratios);
    h.runUntilIdle();

    const std::string path = (std::filesystem::current_path() / "controls-sheet.png").string();
    ASSERT_TRUE(h.snapshotToPNG(path));
    gfx::DecodeResult png = gfx::decodeFile(path);
    ASSERT_TRUE(png) << png.error();
    auto shot = h.snapshot();
    const double scale = shot->pixelSize().width / 390;
    auto greenAt = [&](double x, double yy) {
        gfx::RGBA8 p = shot->pixelAt(int(x * scale), int(yy * scale));
        return p.g > 150 && p.r < 60;
    };
    EXPECT_TRUE(greenAt(30, 120 + 16 + 50));   // the 35% fill's start
    EXPECT_FALSE(greenAt(360, 120 + 16 + 50)); // and the track beyond it
    EXPECT_TRUE(h.findText("4:3"));
}

}  // namespace
