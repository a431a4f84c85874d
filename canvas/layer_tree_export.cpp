#include "canvas/layer_tree_export.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/gfx/path.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/photos/rendition.h"
#include "platform/ui/layer.h"
#include "toolkit/lab_node.h"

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
                                        double quality, std::string* error, int minBandRows) {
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
    const int bandRows = std::max(std::clamp(minBandRows, 8, 1024), 4 * margin);
    const int strips = std::clamp(base::availableCPUCount(), 1, 8);
    auto writer = gfx::JPEGStripWriter::open(W, H, quality, gfx::JPEGStripWriter::evenStripTops(H, strips, quality), error);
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

std::vector<PhotoPart> photoPartInBands(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                        double pixelsPerUnit, int pieces, bool solidEdges) {
    const double S = pixelsPerUnit;
    const gfx::Rect shown = visible.intersection(photoFrame);
    const double rows = shown.isNull() ? 0 : std::floor(shown.height() * S);
    pieces = std::clamp(pieces, 1, 16);
    if (!node.asset() || pieces == 1 || !(S > 0) || !(rows >= 64.0 * pieces))
        return {photoPart(node, photoFrame, visible, pixelsPerUnit, 2, false, nullptr, solidEdges)};
    // The original file is read once for all bands when the photo is drawn larger than the
    // library's renditions (a smaller one is read from a rendition, by each band).
    const double drawnSide = std::max(photoFrame.width(), photoFrame.height()) * S;
    const bool original = drawnSide > double(photos::kRenditionSides.back());
    const base::Value::Data bytes = original ? photoFileBytes(node) : base::Value::Data{};
    if (original && bytes.empty()) return {photoPart(node, photoFrame, visible, pixelsPerUnit, 2, false, nullptr, solidEdges)};
    const base::Value::Data* shared = original ? &bytes : nullptr;
    std::vector<PhotoPart> parts(static_cast<std::size_t>(pieces));
    std::vector<std::thread> threads;
    for (int i = 0; i < pieces; ++i)
        threads.emplace_back([&, i] {
            // Bands on whole export rows of the part shown; the last one takes what is left.
            const double top = i == 0 ? visible.minY() : shown.minY() + std::round(rows * i / pieces) / S;
            const double bottom = i + 1 == pieces ? visible.maxY() : shown.minY() + std::round(rows * (i + 1) / pieces) / S;
            parts[std::size_t(i)] = photoPart(node, photoFrame, {visible.minX(), top, visible.width(), bottom - top},
                                              pixelsPerUnit, 2, /*streamedOnly=*/true, shared, solidEdges);
        });
    for (std::thread& t : threads) t.join();
    for (const PhotoPart& part : parts)
        if (!part.streamed && !part.hidden)
            return {photoPart(node, photoFrame, visible, pixelsPerUnit, 2, false, shared, solidEdges)};
    return parts;
}

std::shared_ptr<ui::Layer> RoundedShadow::layer(double contentsScale) const {
    if (!any()) return nullptr;
    auto layer = ui::Layer::make();
    layer->setContentsScale(contentsScale);
    layer->setFrame(frame);
    if (picture) {
        layer->setContentsGravity(ui::ContentsGravity::Resize);
        layer->setContents(picture);
    } else {
        layer->setBackgroundColor(colour);
        layer->setCornerRadius(corner);
    }
    return layer;
}

RoundedShadow makeRoundedShadow(gfx::Size size, double corner, const gfx::Color& colour, double opacity, double radius,
                                gfx::Size offset, double pixelsPerPoint) {
    RoundedShadow out;
    const double w = size.width, h = size.height, S = pixelsPerPoint;
    if (!(w > 0 && h > 0) || !(S > 0) || !std::isfinite(S) || !(opacity > 0) || !(radius >= 0)) return out;
    if (!std::isfinite(offset.width) || !std::isfinite(offset.height) || !std::isfinite(radius)) return out;
    const gfx::Color tint = colour.withAlpha(colour.alpha() * std::min(opacity, 1.0));
    if (tint.isPattern() || !(tint.alpha() > 0)) return out;
    out.corner = std::clamp(corner, 0.0, std::min(w, h) / 2);
    const double sigma = radius / 2;   // points: the layers' shadow blur is a Gaussian of radius / 2
    if (!(sigma * S > 0.05)) {
        out.sharp = true;
        out.colour = tint;
        out.frame = {offset.width, offset.height, w, h};
        return out;
    }
    const double q = S * std::min(1.0, 8 / (sigma * S));   // the picture's pixels a point
    const double pad = 3 * sigma + 2 / q;
    const double pw = std::ceil((w + 2 * pad) * q), ph = std::ceil((h + 2 * pad) * q);
    if (!(pw >= 1 && ph >= 1) || pw * ph > double(1 << 26)) return out;
    auto ctx = gfx::BitmapContext::create(int(pw), int(ph), gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::displayP3(),
                                          gfx::BitmapContext::Origin::TopLeft, q);
    if (!ctx) return out;
    ctx->setFillColor(tint);
    ctx->fillPath(gfx::Path::roundedRect({pad, pad, w, h}, out.corner));
    const gfx::ImagePtr filled = ctx->makeImage();
    if (!filled || !filled->bitmap()) return out;
    gfx::BitmapPtr blurred = gfx::gaussianBlur(*filled->bitmap(), sigma * q, gfx::BlurEdges::Transparent);
    if (!blurred) return out;
    out.picture = gfx::Image::make(std::move(blurred), 1.0);
    out.frame = {offset.width - pad, offset.height - pad, pw / q, ph / q};
    return out;
}

bool photoPartsCover(const std::vector<PhotoPart>& parts, const gfx::Rect& bounds) {
    std::vector<gfx::Rect> frames;
    for (const PhotoPart& part : parts) {
        if (!part.picture) continue;
        // A streamed part is of a JPEG: opaque but for the edges of its box, which lie on the clip's.
        if (!part.streamed && part.picture->hasAlpha()) return false;
        frames.push_back(part.frame.insetBy(-0.01, -0.01));
    }
    if (frames.empty()) return false;
    // Bands stacked one under another, as photoPartInBands makes them, or one part.
    double y = bounds.minY();
    for (const gfx::Rect& f : frames) {
        if (f.minX() > bounds.minX() || f.maxX() < bounds.maxX() || f.minY() > y) return false;
        y = std::max(y, f.maxY());
    }
    return y >= bounds.maxY();
}

bool photoPartsMissing(const std::vector<PhotoPart>& parts) {
    bool shown = false, drawn = false;
    for (const PhotoPart& part : parts) {
        if (part.missing) return true;
        shown = shown || !part.hidden;
        drawn = drawn || part.picture;
    }
    return shown && !drawn;
}

// Rows [top, top + band's rows) of the picture that `root` gives at scale a in a picture of
// `height` rows, drawn into `band` (cleared first) with the same map from points to pixels as the
// whole picture, moved up by `top` rows.
bool drawLayerTreeRows(const ui::Layer& root, const gfx::BitmapPtr& band, int height, int top, double a) {
    std::memset(band->data(), 0, band->byteCount());
    auto ctx = gfx::BitmapContext::wrap(band, gfx::BitmapContext::Origin::TopLeft, a);
    if (!ctx) return false;
    const int rows = band->height();
    if (top != 0 || rows != height) {
        // Device space has y up: the whole picture maps y to height - a y, this band to rows + top - a y.
        ctx->concatCTM(ctx->getCTM().inverted());
        ctx->concatCTM(gfx::AffineTransform{a, 0, 0, -a, 0, double(rows + top)});
    }
    root.renderInContext(*ctx);
    return true;
}

std::string writeLayerTreeBands(const ui::Layer& root, gfx::JPEGStripWriter& writer, int strip, int begin, int end, int W,
                                int H, double a, int bandRows, int overlap, gfx::BitmapPtr& band,
                                const std::atomic<bool>* stop) {
    for (int top = begin; top < end && !(stop && *stop); top += bandRows) {
        const int rows = std::min(bandRows, end - top);
        const int from = std::max(0, top - overlap), to = std::min(H, top + rows + overlap);
        if (!band || band->height() != to - from)
            band = gfx::Bitmap::create(W, to - from, gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::displayP3());
        if (!band || !drawLayerTreeRows(root, band, H, from, a)) return "no bitmap for a band of the export";
        if (!writer.write(strip, band->data() + band->bytesPerRow() * std::size_t(top - from), band->bytesPerRow(), rows))
            return "a band of the export could not be encoded";
    }
    return {};
}

std::string writeOpaqueBand(const ui::Layer* root, gfx::JPEGStripWriter& writer, int strip, int top, int rows,
                            int margin, int W, double a, gfx::BitmapPtr& band) {
    if (!band || band->width() != W || band->height() != rows + 2 * margin)
        band = gfx::Bitmap::createUninitialized(W, rows + 2 * margin, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    std::unique_ptr<gfx::BitmapContext> context;
    if (band) {
        band->fill({0, 0, 0, 255});
        context = gfx::BitmapContext::wrap(band, gfx::BitmapContext::Origin::TopLeft, a);
    }
    if (!context) return "no bitmap for a band of the export";
    context->translate(0, -(top - margin) / a);
    if (root) root->renderInContext(*context);
    context.reset();
    const auto* first = reinterpret_cast<const std::uint8_t*>(band->data()) + std::size_t(margin) * band->bytesPerRow();
    if (!writer.write(strip, first, band->bytesPerRow(), rows)) return "the export could not be encoded";
    return {};
}

std::vector<std::uint8_t> bandedLayerJPEG(const std::function<std::shared_ptr<ui::Layer>()>& makeRoot, int W, int H,
                                          double scale, double quality, std::string* error) {
    return bandedLayerJPEG([&makeRoot](int, int) { return makeRoot(); }, W, H, scale, quality, error);
}

namespace {

// The strips of bandedLayerJPEG, each strip's rows drawn by trees of at most `treeRows` rows each
// (0: one tree for the whole strip).
std::vector<std::uint8_t> drawInStrips(const std::function<std::shared_ptr<ui::Layer>(int firstRow, int endRow)>& makeRoot,
                                       int W, int H, double scale, double quality, int treeRows, std::string* error) {
    if (!(W >= 1 && H >= 1) || !(scale > 0)) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    constexpr int kOverlap = 8, kMinStripRows = 256;
    const int align = gfx::JPEGStripWriter::rowAlignment(quality);
    // Strips of at least kMinStripRows rows, and bands that all strips hold together in at most an
    // eighth of the picture's rows (64 at most, 16 at least), so that a short, wide export is not
    // held in its bands as whole.
    const int strips = std::clamp(std::min(base::availableCPUCount(), H / kMinStripRows), 1, 8);
    const int kBand = std::clamp(H / (8 * strips) - 2 * kOverlap, 16, 64);
    std::vector<int> tops;
    for (int i = 0; i < strips; ++i) {
        const int top = int(std::lround(double(H) * i / strips)) / align * align;
        if (tops.empty() || top > tops.back()) tops.push_back(top);
    }
    auto writer = gfx::JPEGStripWriter::open(W, H, quality, tops, error);
    if (!writer) return {};
    std::vector<std::string> failures(std::size_t(writer->stripCount()));
    std::vector<std::thread> threads;
    for (int strip = 0; strip < writer->stripCount(); ++strip)
        threads.emplace_back([&, strip] {
            const int begin = writer->stripTop(strip), end = begin + writer->stripRows(strip);
            // The strip's rows in pieces of whole bands, as even as they come, one tree each.
            int piece = end - begin;
            if (treeRows > 0 && piece > treeRows) {
                const int pieces = (piece + treeRows - 1) / treeRows;
                piece = ((piece + pieces - 1) / pieces + kBand - 1) / kBand * kBand;
            }
            std::string& failure = failures[std::size_t(strip)];
            std::shared_ptr<ui::Layer> root;
            int treeEnd = begin;
            gfx::BitmapPtr band;
            for (int top = begin; top < end; top = treeEnd) {
                treeEnd = std::min(end, top + piece);
                root.reset();   // the last piece's pictures go first
                root = makeRoot(std::max(0, top - kOverlap), std::min(H, treeEnd + kOverlap));
                if (!root) {
                    failure = "nothing to draw for the export";
                    return;
                }
                failure = writeLayerTreeBands(*root, *writer, strip, top, treeEnd, W, H, scale, kBand, kOverlap, band);
                if (!failure.empty()) return;
            }
        });
    for (auto& t : threads) t.join();
    for (const std::string& failure : failures)
        if (!failure.empty()) {
            if (error) *error = failure;
            return {};
        }
    return writer->finish(error);
}

}  // namespace

std::vector<std::uint8_t> bandedLayerJPEG(const std::function<std::shared_ptr<ui::Layer>(int firstRow, int endRow)>& makeRoot,
                                          int W, int H, double scale, double quality, std::string* error) {
    return drawInStrips(makeRoot, W, H, scale, quality, 0, error);
}

namespace {

// The picture drawn and encoded as drawInStrips draws it, in pieces of about `pieceRows` rows taken
// top to bottom by a few threads (each piece a strip of the file, drawn band by band with a tree
// of its own), so that the pieces being drawn at any time are neighbours; at most `maxThreads`
// pieces at once. `claim`, when set, is called as a thread takes a piece, in the pieces' order, and
// what it gives is kept until the piece's tree is made. With `streamed`, each piece's strip is
// ended as soon as it is drawn and the file made as the strips come, in order (the same bytes).
std::vector<std::uint8_t> drawInPieces(const std::function<std::shared_ptr<ui::Layer>(int firstRow, int endRow)>& makeRoot,
                                       int W, int H, double scale, double quality, int pieceRows, int maxThreads,
                                       const std::function<std::shared_ptr<void>()>& claim, std::string* error,
                                       bool streamed = false) {
    if (!(W >= 1 && H >= 1) || !(scale > 0)) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    constexpr int kBand = 64, kOverlap = 8;
    // Whole bands, which are whole rows of blocks too (8 or 16 rows).
    const int step = std::max(kBand, (pieceRows + kBand / 2) / kBand * kBand);
    std::vector<int> tops;
    for (int top = 0; top < H; top += step) tops.push_back(top);
    if (tops.size() > 1 && H - tops.back() < kBand) tops.pop_back();   // no sliver of a piece at the bottom
    auto writer = gfx::JPEGStripWriter::open(W, H, quality, tops, error);
    if (!writer) return {};
    // Streamed: room for any likely file at once (only what is written takes memory), so that the
    // file is never copied into a larger buffer as it grows.
    std::vector<std::uint8_t> out;
    if (streamed) {
        out.reserve(std::size_t(W) * std::size_t(H));
        writer->streamInto(&out);
    }
    const int threadCount = std::clamp(base::availableCPUCount(), 1, std::clamp(maxThreads, 1, writer->stripCount()));
    std::mutex claiming;
    int next = 0;
    std::atomic<bool> failed{false};
    std::vector<std::string> failures(static_cast<std::size_t>(threadCount));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            std::string& failure = failures[std::size_t(t)];
            gfx::BitmapPtr band;
            for (;;) {
                int piece = 0;
                std::shared_ptr<void> held;
                {
                    std::lock_guard lock(claiming);
                    if (failed || next >= writer->stripCount()) return;
                    piece = next++;
                    if (claim) held = claim();
                }
                const int begin = writer->stripTop(piece), end = begin + writer->stripRows(piece);
                std::shared_ptr<ui::Layer> root = makeRoot(std::max(0, begin - kOverlap), std::min(H, end + kOverlap));
                held.reset();
                if (!root) {
                    failure = "nothing to draw for the export";
                    failed = true;
                    return;
                }
                failure = writeLayerTreeBands(*root, *writer, piece, begin, end, W, H, scale, kBand, kOverlap, band, &failed);
                if (failure.empty() && streamed && !failed && !writer->complete(piece, &failure) && failure.empty())
                    failure = "a piece of the export could not be encoded";
                if (!failure.empty()) {
                    failed = true;
                    return;
                }
            }
        });
    for (auto& t : threads) t.join();
    for (const std::string& failure : failures)
        if (!failure.empty()) {
            if (error) *error = failure;
            return {};
        }
    if (!streamed) return writer->finish(error);
    if (failed || !writer->finishStream(error)) return {};
    return out;
}

}  // namespace

std::vector<std::uint8_t> bandedPhotoJPEG(const std::function<PhotoPart(double top, double bottom, bool streamedOnly)>& partFor,
                                          const std::function<std::shared_ptr<ui::Layer>(const PhotoPart&)>& makeRoot, int W,
                                          int H, double scale, double quality, bool* missing, std::string* error,
                                          gfx::JPEGAreaSource* source, const BandedPhotoPieces& pieces) {
    std::mutex m;
    std::once_flag fetched;
    PhotoPart whole;
    bool lost = false;
    // Pieces taken top to bottom: a thread holds one piece of the photo at a time, and the pieces
    // being made at once read the file's rows from one decoding between them.
    std::function<std::shared_ptr<void>()> claim;
    if (source) claim = [source] { return source->hold(); };
    std::vector<std::uint8_t> bytes = drawInPieces(
        [&](int firstRow, int endRow) {
            PhotoPart part = partFor(firstRow / scale, endRow / scale, true);
            if (!part.picture && !part.hidden) {
                std::call_once(fetched, [&] { whole = partFor(0, H / scale, false); });
                part = whole;
            }
            {
                std::lock_guard lock(m);
                lost = lost || part.missing || (!part.picture && !part.hidden);
            }
            return makeRoot(part);
        },
        W, H, scale, quality, pieces.rows, pieces.threads, claim, error, pieces.streamed);
    if (missing) *missing = lost;
    return bytes;
}

}  // namespace vl
