// The whole-number inputs, driven by real taps and typing on the offscreen screen: the digit filter
// and the ratio follow-up, the sizes handed on, the stepper's bounds and haptic ticks, the pop-up's
// bar, its outside taps and the editing looks, measured on rendered pixels.
#include "controls/number_inputs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/host/harness.h"
#include "platform/services/feedback.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

namespace fs = std::filesystem;
using host::testing::Harness;

// Settings (the haptic switch) live in a folder of the test's own.
class InputsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-inputs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        services::Feedback::clearRecordedEvents();
    }
    void TearDown() override {
        services::Feedback::clearRecordedEvents();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }
    fs::path root_;
};

bool isAccent(gfx::RGBA8 p) { return p.g > 140 && p.r < 60 && p.b > 70 && p.b < 140; }

int countPixels(const gfx::Image& image, gfx::Rect pixels, bool (*test)(gfx::RGBA8)) {
    int n = 0;
    for (int y = int(pixels.y()); y < int(pixels.maxY()); ++y)
        for (int x = int(pixels.x()); x < int(pixels.maxX()); ++x)
            if (test(image.pixelAt(x, y))) ++n;
    return n;
}

std::shared_ptr<vl::ResolutionInputView> addResolutionInput(Harness& h) {
    auto view = ui::make<vl::ResolutionInputView>(gfx::Rect{0, 100, 390, 90});
    view->setBackgroundColor(gfx::Color::black());
    h.window()->addSubview(view);
    return view;
}

TEST_F(InputsTest, TypedAndPastedTextKeepsDigitsAndTheOtherFieldFollowsCutTowardZero) {
    struct Case {
        const char* name;
        double ratio;
        bool intoWidth;
        std::string typed;
        std::string kept, other;
    };
    const Case cases[] = {
        {"width 1080 at 0.75", 0.75, true, "1080", "1080", "1440"},
        {"height 1000 at 1.5", 1.5, false, "1000", "1000", "1500"},
        {"width 1000 at 1.5 is cut, not rounded", 1.5, true, "1000", "1000", "666"},
        {"a pasted 12a3", 1, true, "12a3", "123", "123"},
        {"letters only", 2, true, "abc", "", "0"},
        {"signs and separators", 1, false, "-1,2.5 ", "125", "125"},
        {"a digit with a combining mark is no digit", 1, true, "7\xCC\x81" "8", "8", "8"},
        {"full-width digits are no digits", 1, true, "\xEF\xBC\x91" "9", "9", "9"},
        {"at most five digits", 1, true, "123456789", "12345", "12345"},
        {"the follow-up is capped", 0.25, true, "90000", "90000", "99999"},
        {"a follow-up of a huge ratio is capped", 1e300, false, "99999", "99999", "99999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto view = addResolutionInput(h);
        view->setupWithResolution(100, c.ratio);
        auto& field = c.intoWidth ? *view->topTextField() : *view->bottomTextField();
        auto& other = c.intoWidth ? *view->bottomTextField() : *view->topTextField();
        field.setText("");
        h.tap(field);
        ASSERT_TRUE(h.type(c.typed));
        EXPECT_EQ(field.text(), c.kept);
        EXPECT_EQ(other.text(), c.other);
        EXPECT_FALSE(field.undoManager()->canUndo());
    }
}

TEST_F(InputsTest, FieldsOfThePopupFilterAndFollowTheSameWay) {
    Harness h;
    auto popup = ui::make<vl::InputPopupView>(h.window()->bounds());
    popup->setTargetRatio(1.5);
    h.window()->addSubview(popup);
    h.window()->layoutIfNeeded();
    h.tap(*popup->rightTextField());
    ASSERT_TRUE(h.type("1x000"));
    EXPECT_EQ(popup->rightTextField()->text(), "1000");
    EXPECT_EQ(popup->leftTextField()->text(), "1500");
    EXPECT_FALSE(popup->rightTextField()->undoManager()->canUndo());
}

TEST_F(InputsTest, EndingAnEditHandsOnAWidthWithinThePixelBounds) {
    struct Case {
        const char* name;
        std::string widthText;  // what the width field holds when editing ends
        long reported;
        std::string width, height;  // the fields afterwards
    };
    const Case cases[] = {
        {"a plain width", "800", 800, "800", "400"},
        {"an empty width brings the last one back", "", 1080, "1080", "540"},
        {"zero is raised to one", "0", 1, "0", "0"},
        {"a huge width is capped", "99999", 32768, "99999", "49999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto view = addResolutionInput(h);
        view->setupWithResolution(1080, 2);
        std::vector<long> reported;
        view->resolutionBlock = [&](long w) { reported.push_back(w); };
        h.tap(*view->topTextField());
        view->topTextField()->setText("");
        if (!c.widthText.empty()) {
            ASSERT_TRUE(h.type(c.widthText));
        }
        view->endInputAction();
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0], c.reported);
        EXPECT_EQ(view->topTextField()->text(), c.width);
        EXPECT_EQ(view->bottomTextField()->text(), c.height);
    }
}

TEST_F(InputsTest, TheEditedBoxTurnsGreenUntilReturnOrTheEndOfInput) {
    Harness h;
    auto view = addResolutionInput(h);
    view->setupWithResolution(1080, 1);
    const double scale = h.snapshot()->pixelSize().width / 390;
    auto greenIn = [&](const ui::View& box) {
        const gfx::Rect f = box.frame();
        const gfx::Rect px{f.x() * scale, (f.y() + 100) * scale, f.width() * scale, f.height() * scale};
        return countPixels(*h.snapshot(), px, isAccent);
    };
    EXPECT_EQ(greenIn(*view->topItemView()), 0);
    h.tap(*view->topTextField());
    EXPECT_GT(greenIn(*view->topItemView()), 200);  // the border and the digits
    EXPECT_EQ(greenIn(*view->bottomItemView()), 0);
    h.tap(*view->bottomTextField());  // moving on leaves the first box's look
    EXPECT_GT(greenIn(*view->topItemView()), 200);
    EXPECT_GT(greenIn(*view->bottomItemView()), 200);
    ASSERT_TRUE(h.type("\n"));
    EXPECT_EQ(greenIn(*view->bottomItemView()), 0);
    view->endInputAction();
    EXPECT_EQ(greenIn(*view->topItemView()), 0);
    EXPECT_FALSE(view->topTextField()->isEditing());
}

TEST_F(InputsTest, StepperStaysWithinItsBoundsAndTicksOnEveryTap) {
    struct Case {
        const char* name;
        long value;
        bool plus;
        long shown;
        std::vector<long> reported;
    };
    const Case cases[] = {
        {"minus above the minimum", 5, false, 4, {4}},
        {"minus at the minimum", 1, false, 1, {}},
        {"plus below the maximum", 8, true, 9, {9}},
        {"plus at the maximum", 9, true, 9, {}},
        {"a value set beyond the maximum stays and minus steps down", 12, false, 11, {11}},
        {"a value set beyond the maximum does not step up", 12, true, 12, {}},
    };
    ASSERT_TRUE(base::UserDefaults::standard().set("StoreKey_ImpactFeedback", base::Value(true)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto stepper = ui::make<vl::NumberInputView>(gfx::Rect{40, 200, 120, 36});
        stepper->setMinimumValue(1);
        stepper->setMaximumValue(9);
        stepper->setValue(c.value);
        EXPECT_EQ(stepper->textField()->text(), std::to_string(c.value));
        std::vector<long> reported;
        stepper->valueChangedBlock = [&](long v) { reported.push_back(v); };
        h.window()->addSubview(stepper);
        services::Feedback::clearRecordedEvents();
        h.tap(c.plus ? *stepper->rightButton() : *stepper->leftButton());
        EXPECT_EQ(stepper->value(), c.shown);
        EXPECT_EQ(stepper->textField()->text(), std::to_string(c.shown));
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(services::Feedback::recordedEvents().size(), 1u);
        EXPECT_FALSE(stepper->leftButton()->isSelected());
        EXPECT_FALSE(stepper->rightButton()->isSelected());
        EXPECT_TRUE(stepper->leftButton()->isEnabled());
    }
}

TEST_F(InputsTest, StepperButtonIsGreenWhilePressedAndRestsWhenTheFingerLeaves) {
    Harness h;
    auto stepper = ui::make<vl::NumberInputView>(gfx::Rect{40, 200, 120, 36});
    stepper->setMaximumValue(9);
    h.window()->addSubview(stepper);
    std::vector<long> reported;
    stepper->valueChangedBlock = [&](long v) { reported.push_back(v); };
    const gfx::Point plus = Harness::centerOf(*stepper->rightButton());
    const double scale = h.snapshot()->pixelSize().width / 390;
    auto pixelAt = [&](gfx::Point p) { return h.snapshot()->pixelAt(int(p.x * scale), int(p.y * scale)); };
    const gfx::Point corner{plus.x + 12, plus.y};  // inside the button, right of the glyph
    EXPECT_EQ(pixelAt(corner), (gfx::RGBA8{255, 255, 255, 255}));
    h.touches().touchDown(0, plus);
    EXPECT_TRUE(isAccent(pixelAt(corner)));
    h.touches().touchMove(0, {plus.x + 150, plus.y + 150});
    h.touches().touchUp(0, {plus.x + 150, plus.y + 150});
    EXPECT_EQ(pixelAt(corner), (gfx::RGBA8{255, 255, 255, 255}));
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(stepper->value(), 0);
}

TEST_F(InputsTest, PopupBarWidthFollowsTheScreenAndOnlyOutsideTapsClose) {
    struct Case {
        const char* profile;
        double barWidth;
    };
    for (const Case& c : {Case{"phone-320", 280}, Case{"phone-390", 320}, Case{"tablet-1024", 320}}) {
        SCOPED_TRACE(c.profile);
        Harness h(c.profile);
        auto popup = ui::make<vl::InputPopupView>(h.window()->bounds());
        int dismissed = 0;
        popup->dismissBlock = [&] { ++dismissed; };
        h.window()->addSubview(popup);
        h.window()->layoutIfNeeded();
        const gfx::Rect bar = popup->containerView()->frame();
        EXPECT_EQ(bar.width(), c.barWidth);
        EXPECT_EQ(bar.height(), 44);
        EXPECT_DOUBLE_EQ(bar.midX(), h.window()->bounds().width() / 2);
        EXPECT_DOUBLE_EQ(bar.y(), popup->safeTop() + 44);
        EXPECT_EQ(popup->leftTextField()->frame().width(), c.barWidth / 2 - 20);
        EXPECT_EQ(popup->rightTextField()->frame().x(), c.barWidth / 2 + 10);

        h.tap(Harness::toScreen(*popup->containerView(), {c.barWidth / 2, 22}));  // on the cross
        EXPECT_EQ(dismissed, 0);
        EXPECT_TRUE(popup->superview());
        h.tap(Harness::toScreen(*popup, {bar.midX(), bar.maxY() + 100}));
        EXPECT_EQ(dismissed, 1);
        EXPECT_FALSE(popup->superview());
    }
}

TEST_F(InputsTest, PopupReadsSizesWithinThePixelBounds) {
    struct Case {
        std::string left, right;
        long width, height;
    };
    const Case cases[] = {
        {"1200", "800", 1200, 800},
        {"", "800", 1200, 800},      // an empty field reads through the ratio
        {"", "", 1, 1},
        {"0", "99999", 1, 32768},
    };
    Harness h;
    auto popup = ui::make<vl::InputPopupView>(h.window()->bounds());
    popup->setTargetRatio(1.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left + " x " + c.right);
        popup->leftTextField()->setText(c.left);
        popup->rightTextField()->setText(c.right);
        EXPECT_EQ(popup->widthValue(), c.width);
        EXPECT_EQ(popup->heightValue(), c.height);
    }
}

TEST_F(InputsTest, PopupFieldsTakeTheAccentWhileEditedAndTheirColourAfterReturn) {
    Harness h;
    auto popup = ui::make<vl::InputPopupView>(h.window()->bounds());
    popup->setTextColor(gfx::Color::p3(255, 0, 0));
    h.window()->addSubview(popup);
    h.window()->layoutIfNeeded();
    popup->leftTextField()->setText("111");
    popup->rightTextField()->setText("222");
    h.tap(*popup->leftTextField());
    const double scale = h.snapshot()->pixelSize().width / h.window()->bounds().width();
    auto count = [&](const ui::View& field, bool (*test)(gfx::RGBA8)) {
        const gfx::Point o = Harness::toScreen(field, {0, 0});
        const gfx::Size s = field.bounds().size;
        return countPixels(*h.snapshot(), {o.x * scale, o.y * scale, s.width * scale, s.height * scale}, test);
    };
    auto red = [](gfx::RGBA8 p) { return p.r > 200 && p.g < 60 && p.b < 60; };
    EXPECT_GT(count(*popup->leftTextField(), isAccent), 30);
    EXPECT_GT(count(*popup->rightTextField(), red), 30);
    h.tap(*popup->rightTextField());
    EXPECT_GT(count(*popup->leftTextField(), red), 30);
    EXPECT_GT(count(*popup->rightTextField(), isAccent), 30);
    ASSERT_TRUE(h.type("\n"));
    EXPECT_EQ(count(*popup->rightTextField(), isAccent), 0);
}

}  // namespace
