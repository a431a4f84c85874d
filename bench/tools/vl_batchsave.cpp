// The batch tools' save from end to end, for batch_save_vs_vips.sh.
//
//   vl_batchsave border|watermark LIBRARY INDEX_DIR COUNT
//       opens the photo library (indexing it when its index is new), takes its COUNT newest photos
//       into the tool's default nodes (the border tool's canvas, paddings 30; the watermark tool's
//       whole photo) with the shot-on watermark, and saves them as the screen's next button does:
//       copies on the main thread, rendered on every core, each written with its metadata and added
//       to the library in one change. Prints every progress update and the result, then its peak
//       resident memory (getrusage) on stderr.
//   vl_batchsave mark OUT.png W H
//       writes the same watermark as a PNG at the size it is drawn on a W x H photo and prints
//       where its top-left corner goes ("X Y"), for the other programs to lay it over the photos.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/picture_table.h"
#include "marks/batch_border_render.h"
#include "marks/batch_saver.h"
#include "marks/batch_watermark_render.h"
#include "marks/watermark_styles.h"
#include "platform/base/dispatch.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/host/harness.h"
#include "platform/photos/library.h"
#include "toolkit/lab_node.h"

namespace fs = std::filesystem;

namespace {

int usage(const char* argv0) {
    std::fprintf(stderr, "usage: %s border|watermark LIBRARY INDEX_DIR COUNT\n       %s mark OUT.png W H\n", argv0, argv0);
    return 2;
}

}  // namespace

int writeMark(const std::string& out, double W, double H) {
    vl::installPictureTable();
    host::testing::Harness harness("phone-390");
    vl::registerWatermarkStyles();
    auto mark = vl::WatermarkNode::make();
    mark->type = vl::WatermarkTypeShotOn;
    mark->subtitle = "Bench Camera";
    mark->screenshotWithSize({390, 390});
    if (!mark->image) return 1;
    const gfx::Rect r = vl::watermarkRect(long(mark->type), mark->ratio, mark->position, mark->image->pixelSize(), W, H);
    auto context = gfx::BitmapContext::create(int(std::lround(r.width())), int(std::lround(r.height())),
                                              gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::displayP3(),
                                              gfx::BitmapContext::Origin::TopLeft);
    if (!context) return 1;
    context->setInterpolationQuality(gfx::InterpolationQuality::High);
    context->drawImage({0, 0, std::round(r.width()), std::round(r.height())}, mark->image);
    if (!gfx::writeImageFile(out, *context->makeImage(), gfx::ImageFileType::PNG, 1, nullptr)) return 1;
    std::printf("%ld %ld\n", std::lround(r.x()), std::lround(r.y()));
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "mark") == 0) return writeMark(argv[2], std::atof(argv[3]), std::atof(argv[4]));
    if (argc != 5) return usage(argv[0]);
    const std::string tool = argv[1];
    if (tool != "border" && tool != "watermark") return usage(argv[0]);
    const int count = std::atoi(argv[4]);

    vl::installPictureTable();
    host::testing::Harness harness("phone-390");
    vl::registerWatermarkStyles();
    auto& library = photos::PhotoLibrary::shared();
    (void)base::UserDefaults::standard().set(photos::PhotoLibrary::kAuthorizationKey,
                                             base::Value(int(photos::AuthorizationStatus::Authorized)));
    if (auto s = library.open(argv[2], argv[3], false); !s) {
        std::fprintf(stderr, "%s\n", s.error().c_str());
        return 1;
    }
    if (library.index()->assetCount() == 0) library.rescanNow();
    photos::FetchOptions options = photos::FetchOptions::newestFirst(std::size_t(count));
    options.predicate.mediaType = photos::MediaType::Image;
    const auto assets = library.fetchAssets(options).objects();
    if (int(assets.size()) < count) {
        std::fprintf(stderr, "the library has %zu photos, not %d\n", assets.size(), count);
        return 1;
    }

    // The batch watermark as the screens make it: the shot-on style, drawn once for every photo.
    const double minWidth = 390, scale = 3;
    auto mark = vl::WatermarkNode::make();
    mark->type = vl::WatermarkTypeShotOn;
    mark->subtitle = "Bench Camera";
    // The watermark tool's save starts with the photos while the picture is drawn (the border
    // tool's renderer reads it from its nodes).
    const bool drawnBeside = tool == "watermark";
    if (!drawnBeside) mark->screenshotWithSize({minWidth, minWidth});
    std::vector<vl::LabNodePtr> nodes;
    for (const auto& asset : assets) {
        auto node = vl::LabNode::make();
        node->setupWithPhoto(asset, -1);
        node->watermark = mark->copiedNode();
        if (tool == "border") {
            node->paddingLeft = node->paddingRight = node->paddingTop = node->paddingBottom = 30;
            node->canvasColorArray = {gfx::Color::displayP3(1, 1, 1)};
            node->shadowOpacity = 1;
        } else {
            node->forWatermark = true;
        }
        nodes.push_back(node);
    }
    auto picture = std::make_shared<vl::PendingWatermarkPicture>();
    vl::BatchRenderer renderer = vl::watermarkRendererWith(picture);
    vl::BatchEstimate estimate = [](const vl::LabNode& node) { return vl::watermarkedPhotoBytesFor(node, node.watermark != nullptr); };
    if (tool == "border") {
        estimate = {};
        const vl::BorderExportParams params{4032, minWidth, scale};
        renderer = [params](const vl::LabNode& node) { return vl::renderBorderedPhoto(node, params); };
    }

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::optional<vl::BatchSaveResult> result;
    vl::BatchSaver::save(std::move(nodes), renderer,
                         {[&](std::size_t done, std::size_t total) { std::printf("progress %zu/%zu %.3f s\n", done, total, elapsed()); },
                          [&](const vl::BatchSaveResult& r) { result = r; }},
                         vl::BatchSaver::defaultByteBudget(), estimate);
    if (drawnBeside) {
        mark->screenshotWithSize({minWidth, minWidth});
        picture->set(mark->image);
    }
    while (!result) base::MainLoop::runUntilIdle(0.05);
    std::printf("result saved %zu skipped %zu failed %zu %.3f s\n", result->saved, result->skipped, result->failed, elapsed());
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    std::fprintf(stderr, "peak resident memory: %ld KiB\n", u.ru_maxrss);
    library.close();
    return result->outcome == vl::BatchSaveResult::Outcome::Saved && result->saved == std::size_t(count) ? 0 : 1;
}
