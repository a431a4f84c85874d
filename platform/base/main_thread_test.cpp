#include "platform/base/main_thread.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/base/dispatch.h"

namespace {

TEST(MainThread, AnyOtherThreadStopsTheProcessNamingTheObjectAndTheCall) {
    base::MainLoop::markCurrentThreadAsMain();
    base::assertMainThread("photos::Album", "setTitle");  // on the main thread: nothing happens
    EXPECT_DEBUG_DEATH(std::thread([] { base::assertMainThread("photos::Album", "setTitle"); }).join(),
                       "photos::Album used off the main thread: setTitle");
}

}  // namespace
