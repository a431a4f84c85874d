// The camera modes hand their shots to the template editor: the maker that the application set-up
// registers pushes a camera template of the shot type with the very pictures, in shot order.
#include <gtest/gtest.h>

#include "app/application_setup.h"
#include "app/shell/base_navigation_controller.h"
#include "app/shell/base_view_controller.h"
#include "app/testing/app_fixture.h"
#include "capture/camera_support.h"
#include "editor/laboratory_view_controller.h"
#include "platform/gfx/image_renderer.h"
#include "platform/ui/make.h"

namespace {

class CaptureHandOffTest : public vl::testing::AppTest {};

TEST_F(CaptureHandOffTest, ShotsOpenTheCameraTemplateOfTheirShotType) {
    auto& h = launch("phone-390");
    (void)h;
    vl::registerCaptureHandOffs();
    auto root = ui::makeController<vl::BaseViewController>();
    auto nav = ui::makeController<vl::BaseNavigationController>(root);
    std::vector<vl::MediaItem> items;
    for (int i = 0; i < 4; ++i)
        items.push_back(vl::MediaItem::ofImage(gfx::renderImage({30, 40}, true, 1, [](gfx::BitmapContext&) {})));
    auto list = vl::PickedMediaList::make(items);

    ASSERT_TRUE(vl::CaptureHandOff::pushShotEditor(*root, 4, list, 0.75));
    auto* editor = dynamic_cast<vl::LaboratoryViewController*>(nav->viewControllers().back().get());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->labType, 10);
    EXPECT_EQ(editor->shotType, 4);
    EXPECT_DOUBLE_EQ(editor->srcItemRatio, 0.75);
    ASSERT_EQ(editor->srcImageArray.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(editor->srcImageArray[i], items[i].image);
    vl::CaptureHandOff::registerShotEditor(nullptr);
}

}  // namespace
