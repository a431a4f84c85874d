#pragma once
// Test fixture for text inputs: the manual clock, this thread as the main thread and the default
// phone profile. At the end the first responder resigns, the keyboard goes away and its animation
// ends, and the default profile and the real clock come back.

#include <gtest/gtest.h>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/ui/device.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/responder.h"

namespace ui::testing {

class TextInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        base::Clock::setManual(true);
        DeviceProfile::select("phone-390");
    }
    void TearDown() override {
        if (auto* first = Responder::currentFirstResponder()) first->resignFirstResponder();
        Keyboard::shared().hide();
        base::Clock::advance(1);
        DeviceProfile::selectDefault();
        base::Clock::setManual(false);
    }
};

}  // namespace ui::testing
