// Catalogue tool used by catalogue_vs_vips.sh: the catalogue's first screen with live thumbnails
// on the phone-390 profile, offscreen.
//
//   vl_catalogue empty
//       the same program showing an empty window: one frame drawn into the screen's pixels.
//   vl_catalogue real
//       the registered entries (the camera tile and the nine grid): the time from creating the
//       catalogue to its first full frame, every visible thumbnail drawn with its demo photos.
//   vl_catalogue synthetic PASSES
//       the nine grid's factory registered under every lab type (about 110 resident thumbnails),
//       the same first frame, then PASSES further setupLabView passes, timed.
// Each prints "first frame: S s", for synthetic "setupLabView: MS ms" (the mean pass), and its peak
// resident memory (getrusage) as "peak: KIB KiB".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/shell/picture_table.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "canvas/pano_lab_view.h"
#include "canvas/photo_lab_view.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/named_image.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-b/collage_b.h"
#include "templates/effects/effects.h"
#include "templates/collage-a/nine_grid_view.h"

namespace {

long peakKiB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int usage(const char* argv0) {
    std::fprintf(stderr, "usage: %s empty | real | synthetic PASSES\n", argv0);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(argv[0]);
    const std::string mode = argv[1];
    if (mode != "empty" && mode != "real" && mode != "synthetic") return usage(argv[0]);
    const long passes = mode == "synthetic" ? (argc > 2 ? std::atol(argv[2]) : 100) : 0;

    vl::installPictureTable();
    host::testing::Harness harness("phone-390");
    auto window = harness.window();
    window->setBackgroundColor(gfx::Color::p3(0, 0, 0));
    if (mode == "empty") {
        const auto start = std::chrono::steady_clock::now();
        auto frame = harness.snapshot();
        std::printf("first frame: %.4f s\n", seconds(start));
        std::printf("peak: %ld KiB\n", peakKiB());
        return frame ? 0 : 1;
    }

    vl::registerCollageA();
    vl::registerCollageB();
    vl::registerEffects();
    vl::PanoLabView::registerTile();
    if (mode == "synthetic") {
        vl::LabRegistry::shared().registerTile(10, {});
        vl::LabRegistry::shared().registerLabs(0, 110, [](vl::LabType, bool thumb) {
            return std::static_pointer_cast<vl::LabBaseView>(ui::make<vl::NineGridView>(gfx::Rect{}, 28, thumb));
        });
        for (vl::LabType t = 0; t <= 110; ++t)
            if (!vl::LabThumbLayout::shared().hasRow(t)) vl::LabThumbLayout::shared().setRow(t, vl::LabThumbRow::square());
    }

    const auto start = std::chrono::steady_clock::now();
    auto lab = ui::make<vl::PhotoLabView>(gfx::Rect{});
    lab->setFrame(window->bounds());
    window->addSubview(lab);
    lab->setupLabView();
    base::MainLoop::runUntilIdle(1);
    auto frame = harness.snapshot();
    std::printf("first frame: %.4f s\n", seconds(start));
    if (!frame) return 1;

    if (passes > 0) {
        const auto t0 = std::chrono::steady_clock::now();
        for (long i = 0; i < passes; ++i) lab->setupLabView();
        std::printf("setupLabView: %.4f ms\n", seconds(t0) * 1000 / double(passes));
    }
    std::printf("peak: %ld KiB\n", peakKiB());
    return 0;
}
