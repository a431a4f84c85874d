// Buttons: per-state content with the fallback to Normal, layout of image and title, the pressed
// look, and the press-dimming pattern the screens build from touch events.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/gfx/image_renderer.h"
#include "platform/ui/button.h"
#include "platform/ui/make.h"

namespace {

using ui::ControlEvents;
using ui::ControlState;

gfx::ImagePtr solid(double w, double h, const gfx::Color& c, double scale = 1) {
    return gfx::renderImage({w, h}, false, scale, [&](gfx::BitmapContext& ctx) {
        ctx.setFillColor(c);
        ctx.fillRect({0, 0, w, h});
    });
}

void press(const ui::ViewPtr& window, ui::Button& b, gfx::Point down, gfx::Point up) {
    auto touch = std::make_shared<ui::Touch>();
    touch->setWindow(window);
    touch->setView(b.sharedSelf());
    touch->setLocation(down);
    ui::Event e(ui::Event::Type::Touches, 0, {touch});
    b.touchesBegan({touch}, &e);
    touch->moveTo(up);
    touch->setPhase(ui::TouchPhase::Moved);
    b.touchesMoved({touch}, &e);
    touch->setPhase(ui::TouchPhase::Ended);
    b.touchesEnded({touch}, &e);
}

TEST(Button, PerStateTitlesFallBackToNormal) {
    auto b = ui::make<ui::Button>(gfx::Rect{0, 0, 120, 40});
    b->setTitle("Normal");
    b->setTitle("Selected", ControlState::Selected);
    b->setTitleColor(gfx::Color::p3(255, 0, 0), ControlState::Highlighted);

    struct Case {
        const char* name;
        bool selected, highlighted, enabled;
        const char* title;
        bool red;
    };
    const Case cases[] = {
        {"normal", false, false, true, "Normal", false},
        {"highlighted: normal title, own colour", false, true, true, "Normal", true},
        {"selected", true, false, true, "Selected", false},
        {"selected and highlighted has no own values: normal", true, true, true, "Normal", false},
        {"disabled", false, false, false, "Normal", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        b->setEnabled(c.enabled);
        b->setSelected(c.selected);
        b->setHighlighted(c.highlighted);
        EXPECT_EQ(b->currentTitle().value_or("-"), c.title);
        EXPECT_EQ(b->titleLabel()->text(), c.title);
        EXPECT_EQ(b->titleLabel()->textColor() == gfx::Color::p3(255, 0, 0), c.red);
        EXPECT_EQ(b->currentTitleColor() == gfx::Color::whiteColor(), !c.red);   // custom buttons: white
    }

    // Clearing the normal title leaves states without their own title empty.
    b->setEnabled(true);
    b->setHighlighted(false);
    b->setSelected(false);
    b->setTitle(std::nullopt);
    EXPECT_FALSE(b->currentTitle());
    EXPECT_EQ(b->titleLabel()->text(), "");
    b->setSelected(true);
    EXPECT_EQ(b->titleLabel()->text(), "Selected");

    // An attributed title wins over the plain one.
    gfx::TextAttributes a;
    a.foregroundColor = gfx::Color::p3(0, 0, 255);
    b->setAttributedTitle(gfx::AttributedString("Rich", a), ControlState::Selected);
    EXPECT_EQ(b->titleLabel()->text(), "Rich");
}

TEST(Button, SelectedIconUnsetShowsNoIcon) {
    // The blur button pattern: normal image = icon, or the selected icon (unset here) when selected.
    auto b = ui::make<ui::Button>(gfx::Rect{0, 0, 40, 40});
    auto icon = solid(20, 20, gfx::Color::p3(255, 0, 0));
    b->setImage(icon);
    b->setImage(icon, ControlState::Disabled);
    EXPECT_EQ(b->imageView()->image(), icon);
    b->setImage(nullptr);   // selected with no selected icon
    EXPECT_EQ(b->imageView()->image(), nullptr);
    b->setEnabled(false);
    EXPECT_EQ(b->imageView()->image(), icon);   // the disabled state has its own
}

TEST(Button, LaysOutImageAndTitleByAlignmentAndInsets) {
    auto b = ui::make<ui::Button>(gfx::Rect{0, 0, 200, 60});
    b->setImage(solid(20, 20, gfx::Color::p3(255, 0, 0)));
    b->setTitle("Title");
    const gfx::Size ts = b->titleLabel()->sizeThatFits({0, 0});
    ASSERT_GT(ts.width, 10);

    struct Case {
        const char* name;
        ui::ContentHorizontalAlignment h;
        ui::ContentVerticalAlignment v;
        gfx::EdgeInsets content, image, title;
        double imageX, imageY, titleX;
    };
    const double blockX = (200 - 20 - ts.width) / 2;
    const Case cases[] = {
        {"centred block", ui::ContentHorizontalAlignment::Center, ui::ContentVerticalAlignment::Center, {}, {}, {},
         blockX, 20, blockX + 20},
        {"left with content inset", ui::ContentHorizontalAlignment::Left, ui::ContentVerticalAlignment::Top,
         {5, 10, 0, 0}, {}, {}, 10, 5, 30},
        {"right", ui::ContentHorizontalAlignment::Right, ui::ContentVerticalAlignment::Bottom, {}, {}, {},
         200 - ts.width - 20, 40, 200 - ts.width},
        {"image inset moves it by half when centred", ui::ContentHorizontalAlignment::Center,
         ui::ContentVerticalAlignment::Center, {}, {0, 10, 0, 0}, {}, blockX + 5, 20, blockX + 20},
        {"title pulled over the image", ui::ContentHorizontalAlignment::Center, ui::ContentVerticalAlignment::Center,
         {}, {}, {0, -20, 0, 20}, blockX, 20, blockX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        b->setContentHorizontalAlignment(c.h);
        b->setContentVerticalAlignment(c.v);
        b->setContentEdgeInsets(c.content);
        b->setImageEdgeInsets(c.image);
        b->setTitleEdgeInsets(c.title);
        b->layoutIfNeeded();
        const gfx::Rect img = b->imageView()->frame();
        const gfx::Rect title = b->titleLabel()->frame();
        EXPECT_NEAR(img.x(), c.imageX, 1e-9);
        EXPECT_NEAR(img.y(), c.imageY, 1e-9);
        EXPECT_EQ(img.size, (gfx::Size{20, 20}));
        EXPECT_NEAR(title.x(), c.titleX, 1e-9);
        EXPECT_EQ(title.size, ts);
    }

    // Intrinsic size: image and title side by side plus the content insets.
    b->setContentEdgeInsets({2, 3, 4, 5});
    EXPECT_EQ(b->intrinsicContentSize(), (gfx::Size{20 + ts.width + 8, std::max(20.0, ts.height) + 6}));

    // An image larger than the content shrinks to fit, keeping its aspect.
    auto small = ui::make<ui::Button>(gfx::Rect{0, 0, 30, 30});
    small->setImage(solid(60, 40, gfx::Color::p3(0, 255, 0)));
    small->layoutIfNeeded();
    EXPECT_EQ(small->imageView()->frame(), (gfx::Rect{0, 5, 30, 20}));
}

TEST(Button, CustomButtonDarkensItsImageWhilePressed) {
    auto b = ui::make<ui::Button>(gfx::Rect{0, 0, 40, 40});
    b->setImage(solid(20, 20, gfx::Color::p3(255, 0, 0)));
    auto centre = [&] {
        auto img = b->snapshotImage(1);
        return img ? img->pixelAt(20, 20) : gfx::RGBA8{};
    };
    EXPECT_EQ(centre(), (gfx::RGBA8{255, 0, 0, 255}));
    b->setHighlighted(true);
    EXPECT_NEAR(centre().r, 170, 1);   // a third of black over it
    EXPECT_EQ(centre().a, 255);
    b->setAdjustsImageWhenHighlighted(false);
    EXPECT_EQ(centre(), (gfx::RGBA8{255, 0, 0, 255}));
    // An image of its own for the highlighted state is shown as it is.
    b->setAdjustsImageWhenHighlighted(true);
    b->setImage(solid(20, 20, gfx::Color::p3(0, 0, 255)), ControlState::Highlighted);
    EXPECT_EQ(centre(), (gfx::RGBA8{0, 0, 255, 255}));
}

TEST(Button, PressDimmingAndClickFollowTouchEvents) {
    // The pattern of the blurred buttons: alpha 0.75 on touch down, back to 1 on touch up; the click
    // runs only on touch up inside.
    auto window = ui::make<ui::View>(gfx::Rect{0, 0, 400, 400});
    auto b = ui::make<ui::Button>(gfx::Rect{100, 100, 44, 44});
    window->addSubview(b);
    int clicks = 0;
    std::vector<double> alphas;
    b->addTarget([](ui::Control& c, const ui::Event*) { c.setAlpha(0.75); }, ControlEvents::TouchDown);
    b->addTarget([](ui::Control& c, const ui::Event*) { c.setAlpha(1); }, ControlEvents::TouchUpOutside);
    b->addTarget(
        [&](ui::Control& c, const ui::Event*) {
            c.setEnabled(false);
            c.setAlpha(1);
            ++clicks;
            c.setEnabled(true);
        },
        ControlEvents::TouchUpInside);
    b->addTarget([&](ui::Control& c, const ui::Event*) { alphas.push_back(c.alpha()); }, ControlEvents::TouchDown);

    press(window, *b, {120, 120}, {122, 121});
    EXPECT_EQ(clicks, 1);
    EXPECT_DOUBLE_EQ(b->alpha(), 1);
    press(window, *b, {120, 120}, {300, 120});   // dragged off beyond the slop
    EXPECT_EQ(clicks, 1);
    EXPECT_DOUBLE_EQ(b->alpha(), 1);
    EXPECT_EQ(alphas, (std::vector<double>{0.75, 0.75}));

    int primary = 0;
    b->addTarget([&](ui::Control&, const ui::Event*) { ++primary; }, ControlEvents::PrimaryActionTriggered);
    press(window, *b, {120, 120}, {120, 120});
    EXPECT_EQ(primary, 1);
}

}  // namespace
