#include "templates/effects/effects_photo_support.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/dispatch.h"
#include "platform/gfx/context.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/gfx/metadata.h"
#include "canvas/lab_slot_screenshot.h"
#include "platform/ui/layer.h"
#include "toolkit/image_manager.h"

namespace vl::effects {

std::optional<base::Value> ownMetadata(const LabNode& node) {
    if (!node.asset()) return std::nullopt;
    std::optional<base::Value> info;
    ImageManager::sharedInstance().getOriginalFromAsset(
        *node.asset(), /*synchronous=*/true, [&info](const base::Value::Data& data, const std::string&, const base::Value&) {
            if (data.empty()) return;
            base::Value properties = gfx::readProperties(data);
            if (const auto* d = properties.dictionary(); d && !d->empty()) info = std::move(properties);
        });
    return info;
}

bool opaqueCanvas(const gfx::ImagePtr& background, const std::vector<gfx::Color>& colours) {
    if (background) return !background->hasAlpha();
    return !colours.empty() && !colours.front().isPattern() && colours.front().alpha() >= 1;
}

namespace {

// Rows [top, top + band's rows) of the picture that `root` gives at scale a in a picture of
// `height` rows, drawn into `band` (cleared first) with the same map from points to pixels as the
// whole picture, moved up by `top` rows.
bool drawRows(const ui::Layer& root, const gfx::BitmapPtr& band, int height, int top, double a) {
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

}  // namespace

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
            for (int top = begin; top < end; top += kBand) {
                if (top >= treeEnd) {
                    treeEnd = std::min(end, top + piece);
                    root.reset();   // the last piece's pictures go first
                    root = makeRoot(std::max(0, top - kOverlap), std::min(H, treeEnd + kOverlap));
                    if (!root) {
                        failure = "nothing to draw for the export";
                        return;
                    }
                }
                const int rows = std::min(kBand, end - top);
                // A few rows more on either side: the edges that cross the band's own first and
                // last rows are drawn as in the whole picture, not cut at the band.
                const int from = std::max(0, top - kOverlap), to = std::min(H, top + rows + kOverlap);
                if (!band || band->height() != to - from)
                    band = gfx::Bitmap::create(W, to - from, gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::displayP3());
                if (!band || !drawRows(*root, band, H, from, scale)) {
                    failure = "no bitmap for a band of the export";
                    return;
                }
                if (!writer->write(strip, band->data() + band->bytesPerRow() * std::size_t(top - from), band->bytesPerRow(),
                                   rows)) {
                    failure = "a band of the export could not be encoded";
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
// of its own), so that the pieces being drawn at any time are neighbours. `claim`, when set, is
// called as a thread takes a piece, in the pieces' order, and what it gives is kept until the
// piece's tree is made.
std::vector<std::uint8_t> drawInPieces(const std::function<std::shared_ptr<ui::Layer>(int firstRow, int endRow)>& makeRoot,
                                       int W, int H, double scale, double quality, int pieceRows,
                                       const std::function<std::shared_ptr<void>()>& claim, std::string* error) {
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
    const int threadCount = std::clamp(base::availableCPUCount(), 1, std::min(8, writer->stripCount()));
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
                for (int top = begin; top < end && !failed; top += kBand) {
                    const int rows = std::min(kBand, end - top);
                    // A few rows more on either side: the edges that cross the band's own first and
                    // last rows are drawn as in the whole picture, not cut at the band.
                    const int from = std::max(0, top - kOverlap), to = std::min(H, top + rows + kOverlap);
                    if (!band || band->height() != to - from)
                        band = gfx::Bitmap::create(W, to - from, gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::displayP3());
                    if (!band || !drawRows(*root, band, H, from, scale)) {
                        failure = "no bitmap for a band of the export";
                        failed = true;
                        return;
                    }
                    if (!writer->write(piece, band->data() + band->bytesPerRow() * std::size_t(top - from),
                                       band->bytesPerRow(), rows)) {
                        failure = "a band of the export could not be encoded";
                        failed = true;
                        return;
                    }
                }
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

std::vector<std::uint8_t> bandedPhotoJPEG(const std::function<PhotoPart(double top, double bottom, bool streamedOnly)>& partFor,
                                          const std::function<std::shared_ptr<ui::Layer>(const PhotoPart&)>& makeRoot, int W,
                                          int H, double scale, double quality, bool* missing, std::string* error,
                                          gfx::JPEGAreaSource* source) {
    std::mutex m;
    std::once_flag fetched;
    PhotoPart whole;
    bool lost = false;
    // Pieces of about 256 rows, taken top to bottom: a thread holds one piece of the photo at a
    // time, and the pieces being made at once read the file's rows from one decoding between them.
    constexpr int kPieceRows = 128;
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
        W, H, scale, quality, kPieceRows, claim, error);
    if (missing) *missing = lost;
    return bytes;
}

}  // namespace vl::effects
