#include "platform/ui/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/ui/device.h"
#include "platform/ui/responder.h"
#include "platform/ui/screen.h"

namespace {

using ui::Keyboard;

struct Heard {
    std::string name;
    gfx::Rect begin, end;
    double duration = 0;
    long long curve = 0;
};

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        base::Clock::setManual(true);
        ui::DeviceProfile::select("phone-390");
        for (const char* name : {ui::kKeyboardWillShow, ui::kKeyboardDidShow, ui::kKeyboardWillHide,
                                 ui::kKeyboardDidHide, ui::kKeyboardWillChangeFrame, ui::kKeyboardDidChangeFrame}) {
            tokens.push_back(base::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const base::Notification& n) {
                    Heard h;
                    h.name = n.name;
                    auto b = Keyboard::frameFromUserInfo(n.userInfo, ui::kKeyboardFrameBeginUserInfoKey);
                    auto e = Keyboard::frameFromUserInfo(n.userInfo, ui::kKeyboardFrameEndUserInfoKey);
                    EXPECT_TRUE(b && e);
                    if (b) h.begin = *b;
                    if (e) h.end = *e;
                    h.duration = n.userInfo.find(ui::kKeyboardAnimationDurationUserInfoKey)->doubleValue();
                    h.curve = n.userInfo.find(ui::kKeyboardAnimationCurveUserInfoKey)->integerValue();
                    heard.push_back(h);
                }));
        }
    }
    void TearDown() override {
        Keyboard::shared().hide();
        base::Clock::advance(1);
        tokens.clear();
        ui::DeviceProfile::selectDefault();
        base::Clock::setManual(false);
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& h : heard) out.push_back(h.name);
        heard.clear();
        return out;
    }

    std::vector<base::ObserverToken> tokens;
    std::vector<Heard> heard;
    int field = 0, otherField = 0;
};

using Names = std::vector<std::string>;

TEST_F(KeyboardTest, ShowAndHideAnnounceFramesDurationAndCurve) {
    auto& kb = Keyboard::shared();
    const gfx::Rect down{0, 844, 390, 336}, up{0, 508, 390, 336};

    kb.show(&field);
    EXPECT_TRUE(kb.isVisible());
    EXPECT_EQ(kb.responder(), &field);
    EXPECT_EQ(kb.frame(), up);
    ASSERT_EQ(heard.size(), 2u);
    for (const auto& h : heard) {
        EXPECT_EQ(h.begin, down);
        EXPECT_EQ(h.end, up);
        EXPECT_EQ(h.duration, 0.25);
        EXPECT_EQ(h.curve, 7);
    }
    EXPECT_EQ(names(), (Names{ui::kKeyboardWillChangeFrame, ui::kKeyboardWillShow}));
    base::Clock::advance(0.24);
    EXPECT_TRUE(heard.empty());  // the "did" ones wait for the slide to end
    base::Clock::advance(0.01);
    EXPECT_EQ(names(), (Names{ui::kKeyboardDidChangeFrame, ui::kKeyboardDidShow}));

    // Another input while shown: the show sequence again, with the keyboard staying where it is.
    kb.show(&otherField);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].begin, up);
    EXPECT_EQ(heard[1].end, up);
    heard.clear();
    base::Clock::advance(0.25);
    EXPECT_EQ(names(), (Names{ui::kKeyboardDidChangeFrame, ui::kKeyboardDidShow}));

    // Hiding for an input that is not the one served does nothing.
    kb.hide(&field);
    EXPECT_TRUE(kb.isVisible());
    EXPECT_TRUE(heard.empty());

    kb.hide(&otherField);
    EXPECT_FALSE(kb.isVisible());
    EXPECT_EQ(kb.responder(), nullptr);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].begin, up);
    EXPECT_EQ(heard[0].end, down);
    EXPECT_EQ(names(), (Names{ui::kKeyboardWillChangeFrame, ui::kKeyboardWillHide}));
    base::Clock::advance(0.25);
    EXPECT_EQ(names(), (Names{ui::kKeyboardDidChangeFrame, ui::kKeyboardDidHide}));
    kb.hide();
    base::Clock::advance(1);
    EXPECT_TRUE(heard.empty());  // already down
}

TEST_F(KeyboardTest, AHideDuringTheSlideUpDropsTheDidShow) {
    auto& kb = Keyboard::shared();
    kb.show(&field);
    base::Clock::advance(0.1);
    kb.hide();
    base::Clock::advance(0.5);
    EXPECT_EQ(names(), (Names{ui::kKeyboardWillChangeFrame, ui::kKeyboardWillShow, ui::kKeyboardWillChangeFrame,
                              ui::kKeyboardWillHide, ui::kKeyboardDidChangeFrame, ui::kKeyboardDidHide}));
}

TEST_F(KeyboardTest, EndEditingAsksTheResponderToResign) {
    auto& kb = Keyboard::shared();
    int resigned = 0;
    kb.show(&field, [&] {
        ++resigned;
        Keyboard::shared().hide(&field);
    });
    EXPECT_TRUE(kb.endEditing());
    EXPECT_EQ(resigned, 1);
    EXPECT_FALSE(kb.isVisible());
    EXPECT_TRUE(kb.endEditing());  // nothing to end
    EXPECT_EQ(resigned, 1);

    // A responder without a resign call is hidden all the same.
    kb.show(&otherField);
    EXPECT_TRUE(kb.endEditing());
    EXPECT_FALSE(kb.isVisible());

    // Without a resign call, the first responder of the responder chain is asked.
    struct Input : ui::Responder {
        bool canBecomeFirstResponder() const override { return true; }
    } input;
    ASSERT_TRUE(input.becomeFirstResponder());
    kb.show(&input);
    EXPECT_TRUE(kb.endEditing());
    EXPECT_FALSE(input.isFirstResponder());
    EXPECT_FALSE(kb.isVisible());
}

TEST_F(KeyboardTest, HeightFollowsTheProfileAndTheTurn) {
    struct Case {
        const char* profile;
        double portrait;
    };
    for (const Case c : {Case{"phone-375", 260}, Case{"phone-320", 253}, Case{"tablet-1024", 378}}) {
        SCOPED_TRACE(c.profile);
        ui::DeviceProfile::select(c.profile);
        EXPECT_EQ(Keyboard::shared().height(), c.portrait);
        const gfx::Rect screen = ui::Screen::main().bounds();
        EXPECT_EQ(Keyboard::shared().frame(), (gfx::Rect{0, screen.height(), screen.width(), c.portrait}));
    }

    // Turning the tablet while the keyboard is up slides it to its landscape frame.
    auto& kb = Keyboard::shared();
    kb.show(&field);
    base::Clock::advance(0.25);
    heard.clear();
    ui::Device::setOrientation(ui::DeviceOrientation::LandscapeLeft);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].name, ui::kKeyboardWillShow);
    EXPECT_EQ(heard[1].begin, (gfx::Rect{0, 1366 - 378, 1024, 378}));
    EXPECT_EQ(heard[1].end, (gfx::Rect{0, 1024 - 471, 1366, 471}));
    EXPECT_EQ(kb.frame(), heard[1].end);
}

TEST_F(KeyboardTest, MalformedFramesAreRefused) {
    base::Value info;
    info["a"] = "0,0,1,1";
    info["b"]["x"] = 1;
    info["c"]["x"] = 1;
    info["c"]["y"] = 2;
    info["c"]["width"] = 3;
    info["c"]["height"] = 4;
    EXPECT_FALSE(Keyboard::frameFromUserInfo(info, "a"));
    EXPECT_FALSE(Keyboard::frameFromUserInfo(info, "b"));
    EXPECT_FALSE(Keyboard::frameFromUserInfo(info, "missing"));
    EXPECT_EQ(Keyboard::frameFromUserInfo(info, "c"), (gfx::Rect{1, 2, 3, 4}));
}

}  // namespace
