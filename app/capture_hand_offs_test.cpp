// The application's capture hand-overs: the video frames' Stitch opens the template editor on the
// stitch with the very list of frames the grabber selected.
#include <gtest/gtest.h>

#include "app/application_setup.h"
#include "app/shell/base_navigation_controller.h"
#include "app/shell/base_view_controller.h"
#include "app/testing/app_fixture.h"
#include "capture/camera_support.h"
#include "editor/laboratory_view_controller.h"
#include "picker/picked_media.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

class CaptureHandOffs : public vl::testing::AppTest {};

TEST_F(CaptureHandOffs, StitchOpensTheStitchOnTheSameFrames) {
    host::testing::Harness& h = launch("phone-390");
    vl::registerCaptureHandOffs();
    auto frames = vl::PickedMediaList::make();
    auto home = ui::makeController<vl::BaseViewController>();
    auto nav = ui::makeController<vl::BaseNavigationController>(home);
    h.window()->setRootViewController(nav);
    h.runUntilIdle();
    ASSERT_TRUE(vl::CaptureHandOff::pushStitchEditor(*home, frames));
    h.advance(0.5);
    h.runUntilIdle();
    auto* editor = dynamic_cast<vl::LaboratoryViewController*>(nav->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->labType, 6);
    EXPECT_EQ(editor->srcVideoImages, frames);
}

}  // namespace
