// The cost of a frame of the device screen: a 390 x 844 pt phone screen at scale 3 (1170 x 2532 px)
// holding about 200 views (labels, image views, shapes and two blurred bars over a list's worth of
// rows), drawn by the host's screen renderer as the desktop window does.
//
//   scripts/bench screen_bench
//
// BM_FrameWithAChange moves one view before each frame, so every frame is drawn (the views that did
// not change are composited from the pictures they keep); "fps" is frames per second. BM_FrameWithNothingChanged asks for a frame with nothing changed: it costs the
// layout check only, and "frames_drawn" stays 0.

#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/gfx/image_renderer.h"
#include "platform/host/harness.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace {

gfx::ImagePtr picture(int side) {
    return gfx::renderImage({static_cast<double>(side), static_cast<double>(side)}, true, 1, [side](gfx::BitmapContext& ctx) {
        for (int i = 0; i < 8; ++i) {
            ctx.setFillColor(gfx::Color::p3(30 * i, 255 - 25 * i, 120));
            ctx.fillRect({0, side * i / 8.0, static_cast<double>(side), side / 8.0});
        }
        ctx.setFillColor(gfx::Color::p3(250, 250, 250, 0.6));
        ctx.fillEllipse({side * 0.2, side * 0.2, side * 0.6, side * 0.6});
    });
}

// A scrolling list's worth of rows under a blurred bar at the top and at the bottom: 38 rows of
// five views (a picture, a title, a subtitle, a badge shape and a divider), two thin dark material
// bars with a title and three buttons: 200 views.
void buildScreen(ui::View& root) {
    const gfx::ImagePtr photo = picture(240);
    for (int row = 0; row < 38; ++row) {
        const double y = 40 + row * 20.0;
        auto image = ui::make<ui::ImageView>(gfx::Rect{12, y, 18, 18}, photo);
        image->setContentMode(ui::ContentMode::ScaleAspectFill);
        image->layer()->setCornerRadius(4);
        image->setClipsToBounds(true);
        root.addSubview(image);

        auto title = ui::make<ui::Label>(gfx::Rect{38, y, 200, 10});
        title->setFont(gfx::Font::boldSystemFont(9));
        title->setText("Row " + std::to_string(row) + " with a title");
        root.addSubview(title);

        auto subtitle = ui::make<ui::Label>(gfx::Rect{38, y + 10, 200, 8});
        subtitle->setFont(gfx::Font::systemFont(7));
        subtitle->setTextColor(gfx::Color::white(0.4));
        subtitle->setLineBreakMode(gfx::LineBreakMode::TruncateTail);
        subtitle->setText("A subtitle that is cut at the edge of its bounds, as list rows do");
        root.addSubview(subtitle);

        auto badge = ui::ShapeLayer::make();
        badge->setPath(gfx::Path::roundedRect({0, 0, 40, 14}, 7));
        badge->setFillColor(gfx::Color::p3(4, 178, 106));
        badge->setStrokeColor(gfx::Color::white(1));
        badge->setShadowOpacity(0.3);
        badge->setShadowRadius(2);
        badge->setShadowOffset({0, 1});
        root.addSubview(ui::make<ui::View>(gfx::Rect{330, y + 2, 40, 14}, badge));

        auto divider = ui::make<ui::View>(gfx::Rect{38, y + 19, 352, 0.5});
        divider->setBackgroundColor(gfx::Color::white(0.85));
        root.addSubview(divider);
    }
    auto top = ui::make<ui::VisualEffectView>(gfx::Rect{0, 0, 390, 91}, ui::BlurStyle::SystemThinMaterialDark);
    auto heading = ui::make<ui::Label>(gfx::Rect{16, 55, 358, 24});
    heading->setFont(gfx::Font::boldSystemFont(17));
    heading->setTextColor(gfx::Color::whiteColor());
    heading->setText("Library");
    top->contentView()->addSubview(heading);
    root.addSubview(top);

    auto bottom = ui::make<ui::VisualEffectView>(gfx::Rect{0, 761, 390, 83}, ui::BlurStyle::SystemThinMaterialDark);
    for (int i = 0; i < 3; ++i) {
        auto button = ui::make<ui::Button>(gfx::Rect{20 + i * 125.0, 8, 100, 40}, ui::ButtonType::System);
        button->setTitle(i == 0 ? "Photos" : i == 1 ? "Albums" : "Search");
        bottom->contentView()->addSubview(button);
    }
    root.addSubview(bottom);
}

// Every view of a tree, for the count in the report.
int countViews(const ui::View& v) {
    int n = 1;
    for (const auto& s : v.subviews()) n += countViews(*s);
    return n;
}

void BM_FrameWithAChange(benchmark::State& state) {
    host::testing::Harness h("phone-390");
    buildScreen(*h.window());
    h.snapshot();
    ui::View& moving = *h.window()->subviews().front();
    const std::uint64_t before = h.renderer().renderCount();
    state.counters["views"] = countViews(*h.window()) - 1;
    double t = 0;
    for (auto _ : state) {
        moving.setCenter({21 + 5 * std::sin(t += 0.1), 49});
        benchmark::DoNotOptimize(h.renderer().renderIfNeeded());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames_drawn"] = static_cast<double>(h.renderer().renderCount() - before);
}
BENCHMARK(BM_FrameWithAChange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameWithNothingChanged(benchmark::State& state) {
    host::testing::Harness h("phone-390");
    buildScreen(*h.window());
    h.snapshot();
    const std::uint64_t before = h.renderer().renderCount();
    for (auto _ : state) benchmark::DoNotOptimize(h.renderer().renderIfNeeded());
    state.counters["frames_drawn"] = static_cast<double>(h.renderer().renderCount() - before);
}
BENCHMARK(BM_FrameWithNothingChanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
