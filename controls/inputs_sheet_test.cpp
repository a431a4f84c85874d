// Writes one picture of the number and size inputs and the spare panels, for the eye:
// control-sheet-inputs-panels.png beside the test binary (build/test/controls/). The controls
// are rendered on the phone-390 screen, with the width box editing and the ruler turned to 13.
#include <gtest/gtest.h>

#include <filesystem>

#include "controls/number_inputs.h"
#include "controls/spare_panels.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

TEST(ControlSheet, InputsAndSparePanels) {
    host::testing::Harness h("phone-390");
    auto root = h.window();
    auto ground = ui::make<ui::View>(root->bounds());
    ground->setBackgroundColor(gfx::Color::p3(28, 30, 33));
    root->addSubview(ground);

    auto resolution = ui::make<vl::ResolutionInputView>(gfx::Rect{0, 60, 390, 90});
    resolution->setupWithResolution(1080, 0.75);
    ground->addSubview(resolution);

    auto stepper = ui::make<vl::NumberInputView>(gfx::Rect{30, 170, 120, 36});
    stepper->setMinimumValue(1);
    stepper->setMaximumValue(9);
    stepper->setValue(3);
    ground->addSubview(stepper);

    auto popup = ui::make<vl::InputPopupView>(gfx::Rect{0, 210, 390, 150});
    popup->leftTextField()->setText("2048");
    popup->rightTextField()->setText("1536");
    ground->addSubview(popup);

    auto ruler = ui::make<vl::NumberPickerView>(gfx::Rect{15, 370, 360, 60});
    std::vector<double> numbers;
    for (int i = 1; i <= 24; ++i) numbers.push_back(i);
    ruler->setNumberArray(numbers);
    ground->addSubview(ruler);

    auto pad = ui::make<vl::NumberPadView>(gfx::Rect{45, 450, 300, 210});
    pad->setNumber(5);
    ground->addSubview(pad);

    auto light = ui::make<vl::LightSettingView>(gfx::Rect{0, 680, 390, 80});
    light->setLightness(1.5);
    ground->addSubview(light);

    h.window()->layoutIfNeeded();
    h.tap(*resolution->topTextField());
    ruler->setNumber(13);
    h.advance(1);

    const auto path = std::filesystem::canonical("/proc/self/exe").parent_path() / "control-sheet-inputs-panels.png";
    ASSERT_TRUE(h.snapshotToPNG(path.string())) << path;
    EXPECT_TRUE(std::filesystem::file_size(path) > 10000);
}

}  // namespace
