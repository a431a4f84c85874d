// The cost of a frame of the device screen: a 390 x 844 pt phone screen at scale 3 (1170 x 2532 px)
// holding 200 views (text, pictures and shapes over a scrolling list's worth of rows), drawn by the
// host's screen renderer as the desktop window does.
//
//   scripts/bench screen_bench
//
// BM_FrameWithAChange moves one view before each frame, so every frame is drawn in full; "fps" is
// frames per second. BM_FrameWithNothingChanged asks for a frame with nothing changed: it costs the
// layout check only, and "frames_drawn" stays 0.

#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/gfx/image_renderer.h"
#include "platform/host/harness.h"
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

// 40 rows of five views: a picture, a title, a subtitle, a badge shape and a divider.
void buildScreen(ui::View& root) {
    const gfx::ImagePtr photo = picture(240);
    for (int row = 0; row < 40; ++row) {
        const double y = 50 + row * 20.0;
        auto image = ui::make<ui::View>(gfx::Rect{12, y, 18, 18});
        image->layer()->setContents(photo);
        image->layer()->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
        image->layer()->setCornerRadius(4);
        image->setClipsToBounds(true);
        root.addSubview(image);

        auto titleLayer = ui::TextLayer::make();
        titleLayer->setString("Row " + std::to_string(row) + " with a title");
        titleLayer->setFontSize(13);
        titleLayer->setForegroundColor(gfx::Color::black());
        root.addSubview(ui::make<ui::View>(gfx::Rect{38, y, 200, 10}, titleLayer));

        auto subtitleLayer = ui::TextLayer::make();
        subtitleLayer->setString("A subtitle that is cut at the edge of its bounds");
        subtitleLayer->setFontSize(8);
        subtitleLayer->setForegroundColor(gfx::Color::white(0.4));
        subtitleLayer->setTruncationMode(ui::TextLayer::Truncation::End);
        root.addSubview(ui::make<ui::View>(gfx::Rect{38, y + 10, 200, 8}, subtitleLayer));

        auto badge = ui::ShapeLayer::make();
        badge->setPath(gfx::Path::roundedRect({0, 0, 40, 14}, 7));
        badge->setFillColor(gfx::Color::p3(4, 178, 106));
        badge->setStrokeColor(gfx::Color::white(1));
        badge->setLineWidth(1);
        badge->setShadowOpacity(0.3);
        badge->setShadowRadius(2);
        badge->setShadowOffset({0, 1});
        root.addSubview(ui::make<ui::View>(gfx::Rect{330, y + 2, 40, 14}, badge));

        auto divider = ui::make<ui::View>(gfx::Rect{38, y + 19, 352, 0.5});
        divider->setBackgroundColor(gfx::Color::white(0.85));
        root.addSubview(divider);
    }
}

void BM_FrameWithAChange(benchmark::State& state) {
    host::testing::Harness h("phone-390");
    buildScreen(*h.window());
    h.snapshot();
    ui::View& moving = *h.window()->subviews().front();
    const std::uint64_t before = h.renderer().renderCount();
    double t = 0;
    for (auto _ : state) {
        moving.setCenter({21 + 5 * std::sin(t += 0.1), 59});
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
