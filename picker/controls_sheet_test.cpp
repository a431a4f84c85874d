// The sheet of the shared controls, written under the build folder as "controls-sheet.png" beside
// the picker test program (build/test/picker/): two phone screens side by side. The first holds an
// open popup menu with its marked row, sliders at a few values, the fade slider, a ratio strip, the
// mask strip and the device picker on a model with three colours; the second the three inputs and
// the spare panels. Checked on the written file's pixels.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell/control_colors.h"
#include "controls/custom_slider_view.h"
#include "controls/number_inputs.h"
#include "controls/popup_menu_view.h"
#include "controls/ratio_setting_view.h"
#include "controls/spare_panels.h"
#include "picker/picker_test_support.h"
#include "picker/thumb_strips.h"
#include "platform/base/bundle.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/image_renderer.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "toolkit/device_picker.h"

namespace {

using namespace vl;
using vl::testing::isAccentGreen;

constexpr double kScreenWidth = 390, kScreenHeight = 844, kGap = 20;

std::shared_ptr<ui::View> groundOf(host::testing::Harness& h) {
    auto ground = ui::make<ui::View>(gfx::Rect{0, 0, kScreenWidth, kScreenHeight});
    ground->setBackgroundColor(gfx::Color::p3(30, 32, 36));
    h.window()->addSubview(ground);
    return ground;
}

// The popup menu, the sliders, the ratio strip, the mask strip and the device picker.
gfx::ImagePtr firstScreen() {
    host::testing::Harness h("phone-390");
    auto ground = groundOf(h);

    auto menu = ui::make<PopupMenuView>(gfx::Rect{95, 50, 200, 4 * 50 + 12});
    for (const char* title : {"1080P", "2K", "4K", "More"})
        menu->dataSource.push_back(PopupMenuNode::nodeWithTitle(title, nullptr, gfx::Color::displayP3(1, 1, 1, 1)));
    menu->allowSelectedStatus = true;
    menu->setSelectedIndex(1);
    ground->addSubview(menu);

    struct SliderCase { double value; std::int64_t type; const char* unit; double max; };
    const SliderCase sliders[] = {{0, 0, "", 100}, {0.35, 1, "", 1}, {12.7, 0, "pt", 40}, {45.64, 2, "º", 90}};
    double y = 290;
    for (const SliderCase& c : sliders) {
        auto slider = ui::make<CustomSliderView>(gfx::Rect{20, y, 350, 32});
        slider->setMaximumValue(c.max);
        slider->setNumberType(c.type);
        slider->setUnitString(c.unit);
        slider->setValue(c.value);
        ground->addSubview(slider);
        y += 44;
    }
    auto fade = ui::make<GradientSliderView>(gfx::Rect{20, y, 350, 30});
    fade->setStartValue(0.2);
    fade->setEndValue(0.7);
    fade->setupViews();
    ground->addSubview(fade);

    auto ratios = ui::make<RatioSettingView>(gfx::Rect{0, 520, 390, 35});
    ratios->setupRatioArray({"Auto", "16:9", "4:3", "1:1", "3:4", "9:16", "A4(7:10)"}, 2, true);
    ground->addSubview(ratios);

    auto masks = ui::make<MaskCollectionView>(gfx::Rect{0, 575, 390, 60});
    ground->addSubview(masks);

    auto picker = ui::make<DevicePickerView>(gfx::Rect{0, 660, 390, 150});
    picker->setBackgroundColor(darkTrack());
    ground->addSubview(picker);
    picker->setupWithSelectedMid(2, 1);   // iPhone 16 Pro: three colours, the second marked
    h.advance(1);
    return h.snapshot();
}

// The export-size, stepper and custom-size inputs, the number ruler, the pad and the brightness panel.
gfx::ImagePtr secondScreen() {
    host::testing::Harness h("phone-390");
    auto ground = groundOf(h);
    auto resolution = ui::make<ResolutionInputView>(gfx::Rect{0, 60, 390, 90});
    resolution->setupWithResolution(1080, 0.75);
    ground->addSubview(resolution);
    auto stepper = ui::make<NumberInputView>(gfx::Rect{30, 170, 120, 36});
    stepper->setMinimumValue(1);
    stepper->setMaximumValue(9);
    stepper->setValue(3);
    ground->addSubview(stepper);
    auto popup = ui::make<InputPopupView>(gfx::Rect{0, 210, 390, 150});
    popup->leftTextField()->setText("2048");
    popup->rightTextField()->setText("1536");
    ground->addSubview(popup);
    auto ruler = ui::make<NumberPickerView>(gfx::Rect{15, 370, 360, 60});
    std::vector<double> numbers;
    for (int i = 1; i <= 24; ++i) numbers.push_back(i);
    ruler->setNumberArray(numbers);
    ground->addSubview(ruler);
    auto pad = ui::make<NumberPadView>(gfx::Rect{45, 450, 300, 210});
    pad->setNumber(5);
    ground->addSubview(pad);
    auto light = ui::make<LightSettingView>(gfx::Rect{0, 680, 390, 80});
    light->setLightness(1.5);
    ground->addSubview(light);
    h.window()->layoutIfNeeded();
    ruler->setNumber(13);
    h.advance(1);
    return h.snapshot();
}

TEST(ControlsSheet, WritesTheWholeSheetWithTheMaskStrip) {
    struct ScreenRestore {  // the other picker tests draw at the screen they found
        ui::DeviceProfile saved = ui::Screen::main().profile();
        double renderScale = gfx::ImageRenderer::defaultScale();
        double bundleScale = base::Bundle::screenScale();
        ~ScreenRestore() {
            ui::Screen::main().applyProfile(saved);
            gfx::ImageRenderer::setDefaultScale(renderScale);
            base::Bundle::setScreenScale(bundleScale);
        }
    } restore;
    const gfx::ImagePtr first = firstScreen(), second = secondScreen();
    ASSERT_TRUE(first && second);
    const double scale = first->pixelSize().width / kScreenWidth;
    const gfx::Size sheetSize{2 * kScreenWidth + 3 * kGap, kScreenHeight + 2 * kGap};
    auto sheet = gfx::renderImage(sheetSize, true, scale, [&](gfx::BitmapContext& ctx) {
        ctx.setFillColor(gfx::Color::p3(12, 12, 14));
        ctx.fillRect({0, 0, sheetSize.width, sheetSize.height});
        ctx.drawImage({kGap, kGap, kScreenWidth, kScreenHeight}, first);
        ctx.drawImage({2 * kGap + kScreenWidth, kGap, kScreenWidth, kScreenHeight}, second);
    });
    ASSERT_TRUE(sheet);
    const std::filesystem::path file = std::filesystem::current_path() / "controls-sheet.png";
    ASSERT_TRUE(gfx::writeImageFile(file.string(), *sheet, gfx::ImageFileType::PNG).ok()) << file;

    auto written = gfx::imageWithContentsOfFile(file.string());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->pixelSize(), (gfx::Size{sheetSize.width * scale, sheetSize.height * scale}));
    // Points of the first screen on the sheet.
    auto at = [&](double x, double y) { return written->pixelAt(int((kGap + x) * scale), int((kGap + y) * scale)); };
    auto greenIn = [&](gfx::Rect r) {
        long n = 0;
        for (double y = r.minY(); y < r.maxY(); y += 0.5)
            for (double x = r.minX(); x < r.maxX(); x += 0.5) n += isAccentGreen(at(x, y));
        return n;
    };
    // The menu's marked row "2K" in green; the mask strip's first shape (no mask) checked, in the
    // middle of its cell, the second not; white shape ink in the second cell.
    EXPECT_GT(greenIn({95, 50 + 12 + 50, 200, 50}), 10);
    const double stripY = 575 + 10, cellY = stripY + 2.5;
    EXPECT_GT(greenIn({15, cellY, 35, 35}), 40);
    EXPECT_EQ(greenIn({15 + 35 + 30, cellY, 35, 35}), 0);
    long white = 0;
    for (double x = 80; x < 115; x += 0.5) white += at(x, cellY + 17.5).r > 220;
    EXPECT_GT(white, 20);
    // The 35 % slider's fill, and its track beyond.
    EXPECT_TRUE(isAccentGreen(at(30, 290 + 44 + 16)));
    EXPECT_FALSE(isAccentGreen(at(360, 290 + 44 + 16)));
    // The picker's colour row: three swatches centred, the first black and the second white.
    EXPECT_LT(at(25 + 122.5 + 12.5, 660 + 127.5).r, 70);
    EXPECT_GT(at(25 + 122.5 + 35 + 12.5, 660 + 127.5).r, 200);
}

}  // namespace
