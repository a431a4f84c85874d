// The test harness driving real windows, recognisers and the keyboard, on the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/notification_center.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/image_renderer.h"
#include "platform/host/harness.h"
#include "platform/ui/application.h"
#include "platform/host/input_mapping.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/screen.h"
#include "platform/ui/switch.h"
#include "platform/ui/tap.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace {

// Counts a tap only when the recogniser reaches Ended, so other state changes leave the number
// alone. The counter is held by raw pointer and has to outlive the recogniser. The recogniser is
// returned so a test can order it against another one, as the single and double tap below are
// ordered.
std::shared_ptr<ui::TapGestureRecognizer> addTap(ui::View& view, int* count, int taps = 1) {
    auto tap = std::make_shared<ui::TapGestureRecognizer>([count](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureRecognizerState::Ended) ++*count;
    });
    tap->setNumberOfTapsRequired(taps);
    view.addGestureRecognizer(tap);
    return tap;
}

TEST(Harness, TapsReachTheRecognisersOfTheViewUnderTheFinger) {
    host::testing::Harness h("phone-390");
    auto left = ui::make<ui::View>(gfx::Rect{0, 100, 195, 100});
    auto right = ui::make<ui::View>(gfx::Rect{195, 100, 195, 100});
    h.window()->addSubview(left);
    h.window()->addSubview(right);
    int leftTaps = 0, rightTaps = 0, doubleTaps = 0;
    addTap(*left, &leftTaps);
    auto single = addTap(*right, &rightTaps);
    auto twice = addTap(*right, &doubleTaps, 2);
    // The single tap now holds back until the double tap has failed. Without this order the first
    // tap of a double tap would count as a single one too.
    single->requireGestureRecognizerToFail(twice);

    h.tap(*left);
    EXPECT_EQ(leftTaps, 1);
    // The point lies in the right view, which spans x 195 to 390 and y 100 to 200.
    h.tap({300, 150});
    EXPECT_EQ(rightTaps, 0);  // waits for the double tap to fail
    // No second tap comes within the interval, so the double tap fails and the waiting single tap
    // is let through.
    h.advance(ui::TapGestureRecognizer::kMaximumTapInterval);
    EXPECT_EQ(rightTaps, 1);
    h.doubleTap(*right);
    // The extra second gives a single tap that was wrongly still pending time to show up in the
    // count below.
    h.advance(1);
    EXPECT_EQ(doubleTaps, 1);
    EXPECT_EQ(rightTaps, 1);
    h.tap({100, 400});  // on no view with a recogniser
    h.advance(1);
    // One left, one right and one double tap make 3, so the tap on the empty area added nothing.
    EXPECT_EQ(leftTaps + rightTaps + doubleTaps, 3);
}

TEST(Harness, TransformedViewsHaveClassicFramesAndTakeTouchesThroughTransformsAndClipping) {
    host::testing::Harness h("phone-390");
    EXPECT_NE(ui::Application::shared().mainScene()->delegate(), nullptr);   // a quiet plain launch

    // The frame is the bounding box of the transformed bounds about the centre; the bounds stay.
    struct Case {
        const char* name;
        // Applied about the card's centre, (150, 150) in each case, which is why the expected
        // frames are centred there too.
        gfx::AffineTransform transform;
        gfx::Rect frame;
    };
    // A 100 x 50 box turned by 45 degrees is bounded by a square with a side of 150 / sqrt 2,
    // about 106.07. Half of that is about 53.03, so the frame runs from about 96.97 to 203.03 both
    // ways.
    const double half = 75 / std::sqrt(2.0);   // half of (100 + 50) / sqrt 2
    // The first case turns 100 x 50 into 50 x 100 and doubles it to 100 x 200, so its origin is
    // (150 - 50, 150 - 100). The last keeps the width, since a flip only mirrors, and halves the
    // height to 25, so y is 150 - 12.5 = 137.5.
    const Case cases[] = {
        {"quarter turn, twice the size", gfx::AffineTransform::rotation(M_PI / 2).scaled(2, 2), {100, 50, 100, 200}},
        {"eighth turn", gfx::AffineTransform::rotation(M_PI / 4), {150 - half, 150 - half, 2 * half, 2 * half}},
        {"flipped and squeezed", gfx::AffineTransform::scale(-1, 0.5), {100, 137.5, 100, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = ui::make<ui::View>(gfx::Rect{100, 125, 100, 50});
        h.window()->addSubview(card);
        card->setTransform(c.transform);
        // Compared with a tolerance, because the sine and cosine of a multiple of pi are not exact
        // in floating point.
        EXPECT_NEAR(card->frame().x(), c.frame.x(), 1e-9);
        EXPECT_NEAR(card->frame().y(), c.frame.y(), 1e-9);
        EXPECT_NEAR(card->frame().width(), c.frame.width(), 1e-9);
        EXPECT_NEAR(card->frame().height(), c.frame.height(), 1e-9);
        EXPECT_EQ(card->bounds(), (gfx::Rect{0, 0, 100, 50}));
        EXPECT_EQ(card->center(), (gfx::Point{150, 150}));
        card->removeFromSuperview();
    }
    // Setting the frame of a scaled view keeps the transform and solves for the bounds.
    auto scaled = ui::make<ui::View>(gfx::Rect{0, 0, 10, 10});
    h.window()->addSubview(scaled);
    scaled->setTransform(gfx::AffineTransform::scale(2, 0.5));
    // The bounds are the frame divided by the scale: 100 / 2 = 50 wide and 60 / 0.5 = 120 high.
    // The centre is the middle of the frame asked for, (10 + 50, 20 + 30).
    scaled->setFrame({10, 20, 100, 60});
    EXPECT_EQ(scaled->bounds(), (gfx::Rect{0, 0, 50, 120}));
    EXPECT_EQ(scaled->center(), (gfx::Point{60, 50}));
    EXPECT_EQ(scaled->frame(), (gfx::Rect{10, 20, 100, 60}));

    // Taps on screen: a square turned an eighth inside a clipping container takes the touches inside
    // its diamond only; a view sticking out of the container takes none outside it.
    auto clip = ui::make<ui::View>(gfx::Rect{40, 100, 300, 300});
    clip->setClipsToBounds(true);
    h.window()->addSubview(clip);
    // Its centre is (150, 150) in the container, which is (190, 250) on screen. Turned by 45
    // degrees, its corners lie 50 x sqrt 2, about 70.7 points, from the centre along the axes.
    auto diamond = ui::make<ui::View>(gfx::Rect{100, 100, 100, 100});
    diamond->setTransform(gfx::AffineTransform::rotation(M_PI / 4));
    clip->addSubview(diamond);
    // Covers 250 to 350 in a container that ends at 300, so just its top left quarter is inside
    // the clip.
    auto sticking = ui::make<ui::View>(gfx::Rect{250, 250, 100, 100});
    clip->addSubview(sticking);
    int diamondTaps = 0, stickingTaps = 0;
    addTap(*diamond, &diamondTaps);
    addTap(*sticking, &stickingTaps);
    const gfx::Point centre = host::testing::Harness::centerOf(*diamond);
    EXPECT_EQ(centre, (gfx::Point{190, 250}));
    // 65 is less than the 70.7 of the tip but more than the 50 to the unturned square's side, so
    // the hit test has to use the turned shape.
    h.tap({centre.x + 65, centre.y});        // inside the diamond's tip, outside the unturned square
    // Inside the diamond the two offsets may add up to about 70.7. Here they add up to 90, though
    // each alone stays within the bounding box, so a test against the frame would wrongly accept
    // the point.
    h.tap({centre.x + 45, centre.y + 45});   // inside the frame, outside the diamond
    EXPECT_EQ(diamondTaps, 1);
    // Container point (280, 280), within its 300 points. The next tap is at (320, 320), still on
    // the sticking view's own area but past the container's edge.
    h.tap({40 + 280, 100 + 280});   // the part of the sticking view inside the container
    h.tap({40 + 320, 100 + 320});   // the part outside it
    EXPECT_EQ(stickingTaps, 1);
}

TEST(Harness, PanThatResetsEachStepMovesTheViewByTheWholeDrag) {
    host::testing::Harness h("phone-390");
    auto card = ui::make<ui::View>(gfx::Rect{50, 50, 100, 100});
    card->setTransform(gfx::AffineTransform::rotation(0.5).scaled(1.5, 1.5));  // dragged in the superview's space
    h.window()->addSubview(card);
    int steps = 0;
    auto pan = std::make_shared<ui::PanGestureRecognizer>([&](ui::GestureRecognizer& g) {
        auto& p = static_cast<ui::PanGestureRecognizer&>(g);
        ui::View* view = p.view();
        // Measured in the superview, the space in which the centre is given. In the card's own
        // space the turn and the scale of 1.5 would distort the step.
        const gfx::Point t = p.translationInView(view->superview());
        view->setCenter({view->center().x + t.x, view->center().y + t.y});
        // Starts the next translation from zero. Without the reset each callback would carry the
        // whole distance so far and the card would run ahead of the finger.
        p.setTranslation({0, 0}, view->superview());
        ++steps;
    });
    card->addGestureRecognizer(pan);
    const gfx::Point start = card->center();

    // The drag starts on the card's centre and covers 220 - 100 = 120 across and 310 - 100 = 210
    // down, the distances checked below.
    h.drag({100, 100}, {220, 310}, 12);
    // Several callbacks show that the movement arrived in portions, so the reset in the handler
    // was really exercised.
    EXPECT_GT(steps, 5);
    // The portions have to add up to the full drag, so the distance the finger covers before the
    // pan is recognised must not be lost.
    EXPECT_NEAR(card->center().x - start.x, 120, 1e-9);
    EXPECT_NEAR(card->center().y - start.y, 210, 1e-9);
    EXPECT_EQ(pan->state(), ui::GestureRecognizerState::Possible);  // ended and reset
}

TEST(Harness, PinchMultipliesToTheAskedScale) {
    host::testing::Harness h("phone-390");
    auto photo = ui::make<ui::View>(gfx::Rect{45, 200, 300, 300});
    h.window()->addSubview(photo);
    // Product of the factors from each callback, kept across both pinches.
    double total = 1;
    auto pinch = std::make_shared<ui::PinchGestureRecognizer>([&](ui::GestureRecognizer& g) {
        auto& p = static_cast<ui::PinchGestureRecognizer&>(g);
        total *= p.scale();
        // Makes the next scale a factor relative to this callback. Without it the cumulative scale
        // would be multiplied in again and again.
        p.setScale(1);
    });
    photo->addGestureRecognizer(pinch);
    h.pinch(*photo, 2.5);
    EXPECT_NEAR(total, 2.5, 1e-9);
    h.pinch(*photo, 0.5);
    // The second pinch multiplies onto the first: 2.5 x 0.5 = 1.25.
    EXPECT_NEAR(total, 1.25, 1e-9);
}

TEST(Harness, AlertWindowAboveTheMainWindowTakesTheTouches) {
    host::testing::Harness h("phone-390");
    auto content = ui::make<ui::View>(gfx::Rect{0, 0, 390, 844});
    h.window()->addSubview(content);
    int mainTaps = 0, alertTaps = 0;
    addTap(*content, &mainTaps);

    auto alert = ui::Window::make();
    alert->setWindowLevel(ui::Window::LevelAlert);
    // Black at 30 percent, so the main window shows through while this window still takes the
    // touches.
    alert->setBackgroundColor(gfx::Color::white(0, 0.3));
    auto box = ui::make<ui::View>(gfx::Rect{95, 350, 200, 150});
    box->setBackgroundColor(gfx::Color::whiteColor());
    alert->addSubview(box);
    // The recogniser sits on the window itself, so it also counts touches that land on the box
    // inside it.
    addTap(*alert, &alertTaps);
    alert->makeKeyAndVisible();
    h.window()->makeKeyWindow();  // the level decides, not the key

    h.tap({195, 420});  // on the box
    h.tap({20, 40});    // on the dimmed rest of the alert window
    EXPECT_EQ(alertTaps, 2);
    EXPECT_EQ(mainTaps, 0);
    // The screen shows the alert dimming the main window: white under 0.3 black.
    gfx::ImagePtr shot = h.snapshot();
    // The snapshot has 3 pixels to a point, so positions in points are multiplied by 3. The opaque
    // box hides the dimming and stays pure white.
    EXPECT_EQ(shot->pixelAt(195 * 3, 420 * 3), (gfx::RGBA8{255, 255, 255, 255}));
    const gfx::RGBA8 dimmed = shot->pixelAt(20 * 3, 40 * 3);
    // White with 0.3 black over it keeps 0.7 of 255, which is 178.5. The tolerance of 1 allows for
    // rounding either way.
    EXPECT_NEAR(dimmed.r, 179, 1);
    EXPECT_EQ(dimmed.r, dimmed.b);

    // A hidden window no longer takes part in hit testing, so the same point now reaches the
    // content in the main window.
    alert->setHidden(true);
    h.tap({20, 40});
    EXPECT_EQ(mainTaps, 1);
    EXPECT_EQ(alertTaps, 2);
}

TEST(Harness, SpringCompletionRunsAtItsDurationOnTheAdvancedClock) {
    host::testing::Harness h("phone-390");
    auto box = ui::make<ui::View>(gfx::Rect{0, 0, 50, 50});
    h.window()->addSubview(box);
    int completions = 0;
    bool finished = false;
    ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions::None, [&] { box->setCenter({300, 400}); },
                [&](bool f) {
                    ++completions;
                    finished = f;
                });
    EXPECT_EQ(box->center(), (gfx::Point{300, 400}));   // the model is the end state at once
    double furthest = 0;
    // 24 steps of 0.02 stay just short of the duration of 0.5, so the completion must not have run
    // when the loop ends.
    for (int i = 0; i < 24; ++i) {   // 0.48 s
        h.advance(0.02);
        // The model already holds the end position, so the moving value has to be read from the
        // presentation layer. It starts at x 25, the centre of the box.
        furthest = std::max(furthest, box->layer()->presentationLayer()->position().x);
    }
    EXPECT_GT(furthest, 300);   // a damping of 0.5 overshoots
    EXPECT_EQ(completions, 0);
    // Brings the clock to 0.51 s, just past the duration.
    h.advance(0.03);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(finished);
    // Once the animation has ended, what is shown agrees with the model again and nothing of the
    // overshoot is left.
    EXPECT_EQ(box->layer()->presentationLayer()->position(), (gfx::Point{300, 400}));
}

// A controller whose view is one colour.
std::shared_ptr<ui::ViewController> colouredController(const gfx::Color& colour) {
    auto c = ui::makeController<ui::ViewController>();
    c->view()->setBackgroundColor(colour);
    return c;
}

// The snapshots keep P3 values, so a colour given as p3(4, 178, 106) reads back as the same three
// bytes. This lets the tests compare pixels exactly.
const gfx::Color kGreen = gfx::Color::p3(4, 178, 106);
const gfx::Color kBlue = gfx::Color::p3(0, 0, 255);
const gfx::RGBA8 kGreenPixel{4, 178, 106, 255};
const gfx::RGBA8 kBluePixel{0, 0, 255, 255};

// Takes points and reads the pixel at three times the position, which fits the 3x screen of
// phone-390. Each call asks for a new snapshot, so the result reflects the clock and the views at
// that moment.
gfx::RGBA8 screenPixel(host::testing::Harness& h, double x, double y) { return h.snapshot()->pixelAt(int(x * 3), int(y * 3)); }

TEST(Harness, NavigationPushThenSwipeBackPops) {
    host::testing::Harness h("phone-390");
    auto first = colouredController(kGreen);
    auto second = colouredController(kBlue);
    auto nav = ui::makeController<ui::NavigationController>(first);
    h.window()->setRootViewController(nav);
    nav->pushViewController(second, true);
    // Halfway through, the pushed screen covers the right part at most, so a pixel near the left
    // edge still belongs to the first one.
    h.advance(ui::NavigationController::kTransitionDuration / 2);
    EXPECT_EQ(screenPixel(h, 20, 400), kGreenPixel);   // the new screen is still sliding in
    // The second half plus a margin of 0.05 s takes the clock past the end of the transition.
    h.advance(ui::NavigationController::kTransitionDuration / 2 + 0.05);
    EXPECT_EQ(screenPixel(h, 20, 400), kBluePixel);

    h.drag({2, 400}, {300, 400}, 20);   // from the left edge, past half the width
    // Lifting the finger leaves the rest of the way to an animation, which has to finish before
    // the stack is checked.
    h.runUntilIdle();
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->topViewController(), first.get());
    // Checked near the right edge, the side towards which the swipe pushed the blue screen, to
    // show that it has gone completely.
    EXPECT_EQ(screenPixel(h, 380, 400), kGreenPixel);
    h.drag({2, 400}, {300, 400}, 20);   // nothing left to pop
    h.runUntilIdle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST(Harness, ModalFullScreenPresentationAndDismissal) {
    host::testing::Harness h("phone-390");
    auto root = colouredController(kGreen);
    h.window()->setRootViewController(root);
    auto presented = colouredController(kBlue);
    // This style covers the presenter entirely, which is what allows its view to leave the window
    // further down.
    presented->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    int presentedCalls = 0, dismissedCalls = 0;
    root->present(presented, true, [&] { ++presentedCalls; });
    // Halfway up, the blue view has reached y 830 of 844 but not y 100, and the completion has to
    // wait for the end.
    h.advance(ui::kPresentationDuration / 2);
    EXPECT_EQ(presentedCalls, 0);
    EXPECT_EQ(screenPixel(h, 195, 100), kGreenPixel);   // coming up from the bottom
    EXPECT_EQ(screenPixel(h, 195, 830), kBluePixel);
    h.runUntilIdle();
    EXPECT_EQ(presentedCalls, 1);
    EXPECT_EQ(root->presentedViewController(), presented.get());
    EXPECT_EQ(root->view()->window(), nullptr);   // covered whole: taken out of the window
    EXPECT_EQ(screenPixel(h, 195, 100), kBluePixel);

    presented->dismiss(true, [&] { ++dismissedCalls; });
    h.runUntilIdle();
    EXPECT_EQ(dismissedCalls, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The dismissal has to put the presenter's view back into the window that the presentation
    // took it from.
    EXPECT_NE(root->view()->window(), nullptr);
    EXPECT_EQ(screenPixel(h, 195, 830), kGreenPixel);
}

// A screen of everyday controls under a navigation bar, written to a PNG as the program's
// --snapshot writes it.
TEST(Harness, ScreenOfControlsSnapshotsToAPNG) {
    host::testing::Harness h("phone-390");
    auto root = ui::makeController<ui::ViewController>();
    root->setTitle("Library");
    ui::View& v = *root->view();
    v.setBackgroundColor(gfx::Color::white(0.95));
    auto nav = ui::makeController<ui::NavigationController>(root);
    h.window()->setRootViewController(nav);
    h.runUntilIdle();

    auto heading = ui::make<ui::Label>(gfx::Rect{16, 20, 358, 34});
    heading->setFont(gfx::Font::boldSystemFont(28));
    heading->setText("Vistaloom");
    auto subtitle = ui::make<ui::Label>(gfx::Rect{16, 56, 358, 20});
    subtitle->setFont(gfx::Font::systemFont(15));
    subtitle->setTextColor(gfx::Color::white(0.45));
    subtitle->setText("Twelve photos, three albums");
    const gfx::ImagePtr picture = gfx::renderImage({300, 200}, true, 1, [](gfx::BitmapContext& ctx) {
        // Ten vertical bands of 30 points fill the 300 points of width, from p3(0, 120, 255) on
        // the left to p3(225, 228, 30) on the right. Each band has one colour from top to bottom,
        // which the blur check further down relies on.
        for (int i = 0; i < 10; ++i) {
            ctx.setFillColor(gfx::Color::p3(25 * i, 120 + 12 * i, 255 - 25 * i));
            ctx.fillRect({30.0 * i, 0, 30, 200});
        }
        ctx.setFillColor(gfx::Color::p3(255, 210, 0));
        ctx.fillEllipse({110, 50, 80, 80});
    });
    auto image = ui::make<ui::ImageView>(gfx::Rect{16, 90, 358, 220}, picture);
    // Filling 358 x 220 from 300 x 200 takes the larger factor, 358 / 300, about 1.19. The picture
    // becomes about 239 points high, so the clipping below is needed to cut off the surplus.
    image->setContentMode(ui::ContentMode::ScaleAspectFill);
    image->setClipsToBounds(true);
    image->layer()->setCornerRadius(12);
    // Covers the lowest 60 points of the picture, 250 to 310, and rounds only its bottom corners
    // so that they follow the picture's.
    auto blur = ui::make<ui::VisualEffectView>(gfx::Rect{16, 250, 358, 60}, ui::BlurStyle::SystemThinMaterialDark);
    blur->layer()->setCornerRadius(12);
    blur->layer()->setMaskedCorners(gfx::CornerBottomLeft | gfx::CornerBottomRight);
    auto caption = ui::make<ui::Label>(gfx::Rect{16, 0, 326, 60});
    caption->setFont(gfx::Font::systemFont(17, gfx::Font::Weight::Semibold));
    caption->setTextColor(gfx::Color::whiteColor());
    caption->setText("Summer at the lake");
    // The caption's frame is relative to the blur view, so its y of 0 is y 250 on the page.
    blur->contentView()->addSubview(caption);
    auto syncLabel = ui::make<ui::Label>(gfx::Rect{16, 330, 200, 31});
    syncLabel->setText("Sync with the library");
    // Placed from its right edge: 374 leaves the same 16 points of margin as on the left of the
    // page.
    auto sync = ui::make<ui::Switch>(gfx::Rect{374 - ui::Switch::kWidth, 330, ui::Switch::kWidth, ui::Switch::kHeight});
    sync->setOn(true);
    auto edit = ui::make<ui::Button>(gfx::Rect{16, 385, 100, 44}, ui::ButtonType::System);
    edit->setTitle("Edit");
    auto share = ui::make<ui::Button>(gfx::Rect{214, 385, 160, 44}, ui::ButtonType::Custom);
    share->setTitle("Export");
    share->setTitleColor(gfx::Color::whiteColor());
    share->setBackgroundColor(kGreen);
    share->layer()->setCornerRadius(10);
    // The order matters, since later views lie on top: the blur has to come after the image it
    // darkens.
    for (const auto& view : std::vector<ui::ViewPtr>{heading, subtitle, image, blur, syncLabel, sync, edit, share})
        v.addSubview(view);
    h.runUntilIdle();

    const std::string path = (base::paths::temporaryDirectory() / "harness-controls.png").string();
    ASSERT_TRUE(h.snapshotToPNG(path));
    gfx::DecodeResult png = gfx::decodeFile(path);
    // Removed before the result is checked, so a failed decode does not leave the file behind.
    std::remove(path.c_str());
    ASSERT_TRUE(png) << png.error();
    const gfx::ImagePtr& shot = png->image;
    EXPECT_EQ(shot->pixelSize(), gfx::Size(1170, 2532));
    // The content starts below the bar, which starts below the status bar.
    const double top = root->view()->convertPointTo({0, 0}, nullptr).y;
    EXPECT_EQ(top, ui::Screen::main().safeAreaInsets().top + ui::NavigationController::kBarHeight);
    // Takes positions in the root view's own coordinates, as used for the frames above, and adds
    // the offset of the bars before going to pixels.
    auto at = [&](double x, double y) { return shot->pixelAt(int(x * 3), int((top + y) * 3)); };
    // A point below the last control, which ends at y 429, gives the plain background to compare
    // with.
    const gfx::RGBA8 page = at(100, 500);
    EXPECT_EQ(at(290, 400), kGreenPixel);    // the export button's fill
    // The corner's arc has its centre at (28, 102) and a radius of 12. This point is about 16.3
    // away from it, so the background shows. At y 200 the edge is straight and the picture reaches
    // it.
    EXPECT_EQ(at(16.5, 90.5), page);         // cut off by the picture's rounded corner
    EXPECT_NE(at(16.5, 200), page);
    // Ten points in from the left end, where the track is visible because the knob of a switch
    // that is on sits at the right.
    const gfx::RGBA8 track = at(374 - ui::Switch::kWidth + 10, 345.5);
    EXPECT_GT(track.g, track.r + 50);        // the switch is on: its track is green
    EXPECT_GT(track.g, track.b + 50);
    // Both points are in the picture's first band and so have the same colour underneath. The
    // difference in brightness comes from the dark material alone.
    const gfx::RGBA8 underBlur = at(30, 300), overPicture = at(30, 240);
    EXPECT_LT(int(underBlur.r) + underBlur.g + underBlur.b, int(overPicture.r) + overPicture.g + overPicture.b);
    // The bar draws its title itself; the labels and buttons are found by their text.
    EXPECT_EQ(h.findText("Library"), nullptr);
    EXPECT_EQ(h.findText("Export"), share.get());
    EXPECT_EQ(h.findText("Summer at the lake"), caption.get());
}

TEST(Harness, TypingGoesToTheFocusedInputWithTheKeyboardAnnounced) {
    host::testing::Harness h("phone-390");
    auto field = ui::make<ui::TextField>(gfx::Rect{20, 100, 350, 40});
    h.window()->addSubview(field);
    std::vector<double> keyboardTops;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        ui::kKeyboardWillShow, nullptr, [&](const base::Notification& n) {
            auto end = ui::Keyboard::frameFromUserInfo(n.userInfo, ui::kKeyboardFrameEndUserInfoKey);
            // A notification without an end frame is recorded as -1, which fails the comparison
            // below instead of reading an empty value.
            keyboardTops.push_back(end ? end->y() : -1);
        });

    EXPECT_FALSE(h.type("lost"));  // nothing has the focus
    ASSERT_TRUE(field->becomeFirstResponder());
    // Each \b deletes one character before the caret: "héllo" shrinks to "hél" and then takes the
    // "!".
    EXPECT_TRUE(h.type("héllo\b\b!"));
    EXPECT_EQ(field->text(), "hél!");
    // One entry of 508: the keyboard was announced once, on gaining the focus, and the text typed
    // without a focus did not announce it.
    ASSERT_EQ(keyboardTops, (std::vector<double>{844 - 336}));  // the profile's keyboard height
    h.advance(0.3);
    EXPECT_TRUE(ui::Keyboard::shared().isVisible());

    field->resignFirstResponder();
    h.advance(0.3);
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
}

TEST(Harness, FindsTextOnScreenAndRotatesTheDevice) {
    host::testing::Harness h("phone-390");
    auto label = ui::make<ui::Label>(gfx::Rect{20, 60, 100, 30});
    label->setText("Saved");
    auto button = ui::make<ui::Button>(gfx::Rect{20, 700, 120, 44});
    button->setTitle("Done");
    int clicks = 0;
    button->addTarget([&](ui::Control&, const ui::Event*) { ++clicks; }, ui::ControlEvents::TouchUpInside);
    auto textLayer = ui::TextLayer::make();
    textLayer->setString("Caption");
    // A plain view whose own layer is the text layer, so the search has to look at layers as well
    // as at labels and buttons.
    auto caption = ui::make<ui::View>(gfx::Rect{20, 100, 100, 30}, textLayer);
    for (const auto& v : std::vector<ui::ViewPtr>{label, button, caption}) h.window()->addSubview(v);

    EXPECT_EQ(h.findText("Saved"), label.get());
    EXPECT_EQ(h.findText("Caption"), caption.get());
    // The whole text has to match; the beginning of "Saved" is not enough.
    EXPECT_EQ(h.findText("Save"), nullptr);
    ui::View* done = h.findText("Done");
    ASSERT_EQ(done, button.get());  // the button, before its title label
    h.tap(*done);
    EXPECT_EQ(clicks, 1);
    // A fully transparent view still sits in the tree but no longer counts as text on screen.
    label->setAlpha(0);
    EXPECT_EQ(h.findText("Saved"), nullptr);

    ASSERT_TRUE(host::rotateDevice());
    h.runUntilIdle();
    // Width and height swap for the screen, the window and the snapshot alike. The last one is 844
    // x 3 by 390 x 3 pixels.
    EXPECT_EQ(ui::Screen::main().bounds().size, gfx::Size(844, 390));
    EXPECT_EQ(h.window()->bounds().size, gfx::Size(844, 390));
    EXPECT_EQ(h.snapshot()->pixelSize(), gfx::Size(2532, 1170));
}

}  // namespace
