#include "canvas/layer_tree_export.h"

#include <algorithm>
#include <thread>

#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/ui/layer.h"

namespace vl {

gfx::ImagePtr renderLayerTree(const LayerTreeBuilder& build, int W, int H, double S, bool opaque) {
    if (W < 1 || H < 1 || !build) return nullptr;
    auto context = gfx::BitmapContext::create(W, H, opaque ? gfx::AlphaInfo::NoneSkipFirst : gfx::AlphaInfo::PremultipliedFirst,
                                              gfx::ColorSpace::displayP3(), gfx::BitmapContext::Origin::TopLeft,
                                              S > 0 ? S : 1);
    if (!context) return nullptr;
    if (std::shared_ptr<ui::Layer> root = build()) root->renderInContext(*context);
    return context->makeImage();
}

std::vector<std::uint8_t> layerTreeJPEG(const LayerTreeBuilder& build, int W, int H, double S, bool opaque, int margin,
                                        double quality, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return std::vector<std::uint8_t>{};
    };
    if (W < 1 || H < 1 || !build) return fail("the export has no pixels");
    if (!(S > 0)) S = 1;
    if (!opaque) {
        const gfx::ImagePtr whole = renderLayerTree(build, W, H, S, false);
        if (!whole) return fail("no bitmap for the export");
        std::vector<std::uint8_t> bytes = gfx::encodeJPEG(*whole, quality);
        if (bytes.empty()) return fail("the export could not be encoded");
        return bytes;
    }
    margin = std::clamp(margin, 0, H) + 2;   // and the smoothing of the edges
    const int bandRows = std::max(64, 4 * margin);
    const int align = gfx::JPEGStripWriter::rowAlignment(quality);
    const int strips = std::clamp(base::availableCPUCount(), 1, 8);
    std::vector<int> tops{0};
    for (int i = 1; i < strips; ++i) {
        const int top = int(std::int64_t(H) * i / strips) / align * align;
        if (top > tops.back() && top < H) tops.push_back(top);
    }
    auto writer = gfx::JPEGStripWriter::open(W, H, quality, tops, error);
    if (!writer) return {};
    std::vector<std::string> errors(std::size_t(writer->stripCount()));
    std::vector<std::thread> threads;
    for (int strip = 0; strip < writer->stripCount(); ++strip)
        threads.emplace_back([&, strip] {
            std::string& failure = errors[std::size_t(strip)];
            const std::shared_ptr<ui::Layer> root = build();
            const int top0 = writer->stripTop(strip), end = top0 + writer->stripRows(strip);
            for (int top = top0; top < end; top += bandRows) {
                const int rows = std::min(bandRows, end - top);
                auto band = gfx::BitmapContext::create(W, rows + 2 * margin, gfx::AlphaInfo::NoneSkipFirst,
                                                       gfx::ColorSpace::displayP3(), gfx::BitmapContext::Origin::TopLeft, S);
                if (!band) {
                    failure = "no bitmap for a band of the export";
                    return;
                }
                band->translate(0, -(top - margin) / S);
                if (root) root->renderInContext(*band);
                const gfx::ImagePtr drawn = band->makeImage();
                const gfx::Bitmap& b = *drawn->bitmap();
                const auto* first = reinterpret_cast<const std::uint8_t*>(b.data()) + std::size_t(margin) * b.bytesPerRow();
                if (!writer->write(strip, first, b.bytesPerRow(), rows)) {
                    failure = "the export could not be encoded";
                    return;
                }
            }
        });
    for (std::thread& t : threads) t.join();
    for (const std::string& e : errors)
        if (!e.empty()) return fail(e);
    return writer->finish(error);
}

}  // namespace vl
