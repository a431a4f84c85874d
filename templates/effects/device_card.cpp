#include "templates/effects/device_card.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "canvas/lab_slot_screenshot.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/photos/rendition.h"
#include "toolkit/image_category.h"

namespace vl {

namespace {

// The screen's clip, the photo inside it, and the frame picture above.
void buildCard(ui::Layer& card, const DeviceModel* device, const gfx::ImagePtr& frame, double corner, double scale,
               const DeviceCardPhoto& photo) {
    const gfx::Size size = card.bounds().size;
    const gfx::Rect screen = deviceScreenRect(device, size);
    auto clip = ui::Layer::make();
    clip->setContentsScale(scale);
    clip->setFrame(screen);
    clip->setMasksToBounds(true);
    clip->setCornerRadius(deviceScreenCorner(screen.size, device, corner));
    auto picture = ui::Layer::make();
    picture->setContentsScale(scale);
    picture->setFrame(photo.frame);
    if (photo.picture) picture->setContents(photo.picture);
    clip->addSublayer(picture);
    card.addSublayer(clip);
    if (frame) {
        auto phone = ui::Layer::make();
        phone->setContentsScale(scale);
        phone->setFrame({0, 0, size.width, size.height});
        phone->setContents(frame);
        card.addSublayer(phone);
    }
}

gfx::Size cardScreenPixels(const DeviceCard& c, double scale) {
    const gfx::Rect screen = deviceScreenRect(c.device, c.card->bounds().size);
    return {screen.width() * scale, screen.height() * scale};
}

}  // namespace

bool readsRendition(const LabNode& node, gfx::Size photoPoints, double scale) {
    const photos::Asset* asset = node.asset() ? &*node.asset() : nullptr;
    if (!asset || asset->mediaType != photos::MediaType::Image || !(scale > 0)) return false;
    const gfx::Size shown{double(asset->pixelWidth), double(asset->pixelHeight)};
    const gfx::Size needed{std::ceil(photoPoints.width * scale - 1e-6), std::ceil(photoPoints.height * scale - 1e-6)};
    return photos::renditionSideCovering(shown, needed) > 0;
}

double fetchedPixels(const LabNode& node, gfx::Size drawnPixels) {
    const double wr = node.widthRatio > 0 ? node.widthRatio : 1, hr = node.heightRatio > 0 ? node.heightRatio : 1;
    return std::ceil(drawnPixels.width / wr) * std::ceil(drawnPixels.height / hr);
}

std::size_t fetchLanes(double outputPixels, double largestFetchPixels, double decodeOverheadBytes) {
    const double overhead = std::isfinite(decodeOverheadBytes) ? std::max(0.0, decodeOverheadBytes) : kOriginalDecodeOverhead;
    const double cpus = double(std::max(1, base::availableCPUCount()));
    const double perLane = std::max(0.0, largestFetchPixels) * 4 + overhead;
    const double lanes = std::floor(std::max(0.0, outputPixels) * 4 / perLane);
    return std::size_t(std::clamp(std::isfinite(lanes) ? lanes : 2.0, std::min(2.0, cpus), cpus));
}

std::vector<DeviceCardPhoto> fetchDeviceCardPhotos(const std::vector<DeviceCard>& cards, double scale, double outputPixels,
                                                   std::size_t* lost, const std::vector<gfx::Rect>* visible) {
    const std::size_t n = cards.size();
    std::vector<DeviceCardPhoto> photos(n);
    std::vector<char> missing(n, 0);
    // Each decode keeps only the part of its photo that the screen shows, at the screen's pixels.
    double largest = 0;
    bool reduced = true;   // every photo is read from one of the library's reduced renditions
    for (const DeviceCard& c : cards)
        if (c.card && c.node) {
            const gfx::Size px = cardScreenPixels(c, scale);
            largest = std::max(largest, px.width * px.height);
            const gfx::Rect screen = deviceScreenRect(c.device, c.card->bounds().size);
            reduced = reduced && readsRendition(*c.node, c.node->frameWithWidth(screen.width()).size, scale);
        }
    const double overhead = reduced ? kRenditionDecodeOverhead : kOriginalDecodeOverhead;
    sideBySide(n, fetchLanes(outputPixels, largest, overhead), [&](std::size_t i) {
        const DeviceCard& c = cards[i];
        if (!c.card || !c.node) return;
        const gfx::Rect screen = deviceScreenRect(c.device, c.card->bounds().size);
        gfx::Rect shown{0, 0, screen.width(), screen.height()};
        if (visible && i < visible->size() && !(*visible)[i].isEmpty()) {
            shown = shown.intersection((*visible)[i].offsetBy(-screen.x(), -screen.y()));
            if (shown.isEmpty()) return;   // nothing of it shows
        }
        const PhotoPart part = photoPart(*c.node, c.node->frameWithWidth(screen.width()), shown, scale, 4);
        photos[i] = {part.picture, part.frame};
        missing[i] = part.missing || (c.node->asset() && !part.picture && !part.hidden) ? 1 : 0;
    });
    if (lost) *lost = std::size_t(std::count(missing.begin(), missing.end(), char(1)));
    return photos;
}

void addFetchedDeviceCardPhotos(const std::vector<DeviceCard>& cards, const std::vector<DeviceCardPhoto>& photos, double scale) {
    for (std::size_t i = 0; i < cards.size() && i < photos.size(); ++i) {
        const DeviceCard& c = cards[i];
        if (!c.card || !c.node) continue;
        buildCard(*c.card, c.device, c.frame, c.corner, scale, photos[i]);
    }
}

std::size_t addDeviceCardPhotos(const std::vector<DeviceCard>& cards, double scale, double outputPixels) {
    std::size_t lost = 0;
    std::vector<DeviceCardPhoto> photos = fetchDeviceCardPhotos(cards, scale, outputPixels, &lost);
    addFetchedDeviceCardPhotos(cards, photos, scale);
    return lost;
}

std::vector<std::uint8_t> encodeJPEGInStrips(const gfx::Image& image, double quality) {
    const gfx::ConstBitmapPtr bitmap = image.bitmap();
    const int W = bitmap ? bitmap->width() : 0, H = bitmap ? bitmap->height() : 0;
    const int align = gfx::JPEGStripWriter::rowAlignment(quality);
    constexpr int kMinStripRows = 256;
    const int strips = std::min(std::max(1, base::availableCPUCount()), H / kMinStripRows);
    if (!bitmap || image.orientation() != gfx::Orientation::Up || !bitmap->colorSpace() ||
        !bitmap->colorSpace()->isSame(*gfx::ColorSpace::displayP3()) || strips < 2)
        return gfx::encodeJPEG(image, quality);
    const int step = (H / strips + align - 1) / align * align;
    std::vector<int> tops;
    for (int top = 0; top < H; top += step) tops.push_back(top);
    std::string error;
    auto writer = gfx::JPEGStripWriter::open(W, H, quality, tops, &error);
    if (!writer) return gfx::encodeJPEG(image, quality);
    std::atomic<bool> ok{true};
    sideBySide(std::size_t(writer->stripCount()), std::size_t(writer->stripCount()), [&](std::size_t i) {
        const int strip = int(i), top = writer->stripTop(strip), rows = writer->stripRows(strip);
        if (!writer->write(strip, reinterpret_cast<const std::uint8_t*>(bitmap->row(top)), bitmap->bytesPerRow(), rows))
            ok = false;
    });
    if (!ok) return gfx::encodeJPEG(image, quality);
    std::vector<std::uint8_t> bytes = writer->finish(&error);
    return bytes.empty() ? gfx::encodeJPEG(image, quality) : bytes;
}

std::vector<std::uint8_t> labJPEGInStrips(LabBaseView& view, double minWidth, double quality, std::string* error) {
    gfx::ImagePtr picture = view.labScreenshotWithMinWidth(minWidth);
    const LabExportStatePtr state = view.exportState();
    const gfx::Size size = state ? state->pixelSize : gfx::Size{};
    if (picture && size.width >= 1 && size.height >= 1 && picture->pixelSize() != size)
        picture = ImageCategory::resizedImage(picture, size, gfx::InterpolationQuality::High);
    std::vector<std::uint8_t> bytes = picture ? encodeJPEGInStrips(*picture, quality) : std::vector<std::uint8_t>{};
    if (bytes.empty() && error) *error = picture ? "cannot encode the picture as JPEG" : "nothing was rendered";
    return bytes;
}

namespace {

constexpr int kPieceBand = 64;          // rows of a band drawn at once
constexpr int kBandOverlap = 8;         // rows a band draws beyond its own on either side
constexpr double kCardPhotoMargin = 4;  // export pixels of photo beyond what shows (fetchDeviceCardPhotos' margin)
constexpr int kFilterRows = 2;          // rows of a photo's picture a piece keeps beyond the rows it draws

// One card's photo as the pieces read it.
struct PiecedPhoto {
    // Fixed before the pieces.
    const LabNode* node = nullptr;
    gfx::Rect photoFrame, shown;   // the photo's frame and the part fetched of it, in the screen's space
    double screenTop = 0;          // the export's row (fractional) where the screen's space has y = 0
    bool streams = false;
    int firstPiece = 0, endPiece = 0;   // the pieces whose rows may show it
    int turn = 0;                  // the next of them to take its rows (under the pieces' mutex)
    // Only the piece whose turn it is touches these.
    bool opened = false, started = false;
    std::unique_ptr<base::Value::Data> file;
    PhotoPartReader reader;
    int next = 0;                        // rows of the reader's box made so far
    std::vector<std::uint8_t> tail;      // the rows [tailFirst, next), kept for the next piece
    int tailFirst = 0;
    bool fellBack = false;               // fetched once, whole, into `whole`
    DeviceCardPhoto whole;
    bool missing = false;
    // Made ahead: the pieces' pictures [firstPiece, turn) not taken yet (under the pieces' mutex).
    std::vector<DeviceCardPhoto> made;
};

// deviceCardsJPEGInPieces; with `ahead`, each streamed photo's rows made by a thread of its own
// (deviceCardsJPEGInPiecesDecodedAhead).
std::vector<std::uint8_t> cardsJPEGInPieces(const std::function<std::shared_ptr<ui::Layer>(std::vector<DeviceCard>*)>& makeRoot,
                                            int W, int H, double scale, double quality, const std::vector<gfx::Rect>* visible,
                                            std::size_t* lost, std::string* error, int pieceRows, bool ahead, int zones) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return std::vector<std::uint8_t>{};
    };
    if (lost) *lost = 0;
    if (!(W >= 1 && H >= 1) || !(scale > 0)) return fail("the export has no pixels");
    // Pieces of whole bands (whole rows of blocks too), no sliver of one at the bottom.
    const int step = std::max(kPieceBand, (std::max(1, pieceRows) + kPieceBand / 2) / kPieceBand * kPieceBand);
    std::vector<int> tops;
    for (int top = 0; top < H; top += step) tops.push_back(top);
    if (tops.size() > 1 && H - tops.back() < kPieceBand) tops.pop_back();
    auto writer = gfx::JPEGStripWriter::open(W, H, quality, tops, error);
    if (!writer) return {};
    const int pieces = writer->stripCount();
    // The rows a piece's tree draws: its own and those its bands draw beyond them.
    auto treeRows = [&](int piece, int* first, int* end) {
        *first = std::max(0, writer->stripTop(piece) - kBandOverlap);
        *end = std::min(H, writer->stripTop(piece) + writer->stripRows(piece) + kBandOverlap);
    };

    // The cards' photos: which stream, and where; the others fetched now for every piece.
    std::vector<PiecedPhoto> photos;
    std::vector<DeviceCardPhoto> fetched;
    std::size_t fetchLost = 0;
    {
        std::vector<DeviceCard> probe;
        std::shared_ptr<ui::Layer> first = makeRoot(&probe);
        if (!first) return fail("nothing to draw for the export");
        photos = std::vector<PiecedPhoto>(probe.size());
        std::vector<DeviceCard> unstreamed = probe;
        for (std::size_t i = 0; i < probe.size(); ++i) {
            const DeviceCard& c = probe[i];
            if (!c.card || !c.node) continue;
            PiecedPhoto& p = photos[i];
            p.node = c.node;
            const gfx::Rect screen = deviceScreenRect(c.device, c.card->bounds().size);
            p.photoFrame = c.node->frameWithWidth(screen.width());
            p.shown = {0, 0, screen.width(), screen.height()};
            if (visible && i < visible->size() && !(*visible)[i].isEmpty())
                p.shown = p.shown.intersection((*visible)[i].offsetBy(-screen.x(), -screen.y()));
            if (p.shown.isNull() || p.shown.isEmpty()) {
                p.node = nullptr;   // nothing of it shows
                unstreamed[i].node = nullptr;
                continue;
            }
            const gfx::Point o = c.card->convertPointTo({screen.x(), screen.y()}, first.get()),
                             x = c.card->convertPointTo({screen.x() + 1, screen.y()}, first.get()),
                             y = c.card->convertPointTo({screen.x(), screen.y() + 1}, first.get());
            const bool upright = std::abs(x.x - o.x - 1) < 1e-9 && std::abs(x.y - o.y) < 1e-9 &&
                                 std::abs(y.x - o.x) < 1e-9 && std::abs(y.y - o.y - 1) < 1e-9;
            p.streams = upright && c.node->asset() && !readsRendition(*c.node, p.photoFrame.size, scale);
            if (!p.streams) continue;
            unstreamed[i].node = nullptr;
            p.screenTop = o.y * scale;
            // The pieces whose rows the photo may show in (the clip's smoothed edge a pixel or so beyond).
            const double top = p.screenTop + p.shown.minY() * scale - 2, bottom = p.screenTop + p.shown.maxY() * scale + 2;
            p.firstPiece = pieces;
            p.endPiece = 0;
            for (int k = 0; k < pieces; ++k) {
                int f = 0, e = 0;
                treeRows(k, &f, &e);
                if (e > top && f < bottom) {
                    p.firstPiece = std::min(p.firstPiece, k);
                    p.endPiece = k + 1;
                }
            }
            if (p.endPiece <= p.firstPiece) p.firstPiece = p.endPiece = 0;
            p.turn = p.firstPiece;
        }
        fetched = fetchDeviceCardPhotos(unstreamed, scale, double(W) * H, &fetchLost, visible);
    }

    // The rows [*a, *b) of photo p's box that piece k draws (with the filter's reach), once the
    // reader is open; empty when the piece shows none of it.
    auto boxRows = [&](const PiecedPhoto& p, int k, int* a, int* b) {
        const gfx::JPEGAreaRows::Box& box = p.reader.rows->box();
        int f = 0, e = 0;
        treeRows(k, &f, &e);
        const double unit = p.reader.pixelsPerUnit;
        const double y0 = (f - kCardPhotoMargin - p.screenTop) / scale, y1 = (e + kCardPhotoMargin - p.screenTop) / scale;
        *a = std::clamp(int(std::floor(y0 * unit - box.y)) - kFilterRows, 0, box.height);
        *b = std::clamp(int(std::ceil(y1 * unit - box.y)) + kFilterRows, *a, box.height);
    };
    // Photo p fetched whole, for this piece and every one after it.
    auto fallBack = [&](PiecedPhoto& p) {
        p.fellBack = true;
        p.reader = {};
        p.file.reset();
        p.tail = {};
        const PhotoPart part = photoPart(*p.node, p.photoFrame, p.shown, scale, kCardPhotoMargin);
        p.whole = {part.picture, part.frame};
        p.missing = part.missing || (!part.picture && !part.hidden);
        return p.whole;
    };
    // Piece k's picture of photo p, on its turn.
    auto take = [&](PiecedPhoto& p, int k) -> DeviceCardPhoto {
        if (p.fellBack) return p.whole;
        if (!p.opened) {
            p.opened = true;
            p.file = std::make_unique<base::Value::Data>(photoFileBytes(*p.node));
            p.reader = photoPartReader(*p.node, p.photoFrame, p.shown, scale, kCardPhotoMargin, *p.file);
            if (!p.reader.rows) return fallBack(p);
        }
        if (!p.reader.rows) return {};
        int a = 0, b = 0;
        boxRows(p, k, &a, &b);
        if (a >= b) return {};
        std::string why;
        if (!p.started) {
            p.started = true;
            if (a > 0) {
                const int passed = p.reader.rows->skip(a, &why);
                if (passed != a) return fallBack(p);
                p.next = p.tailFirst = a;
            }
        }
        const gfx::JPEGAreaRows::Box& box = p.reader.rows->box();
        const std::size_t rowBytes = std::size_t(box.width) * 4;
        if (a < p.tailFirst) return fallBack(p);   // rows gone (the pieces' rows only go down)
        gfx::BitmapPtr bitmap = gfx::Bitmap::createUninitialized(
            box.width, b - a, p.reader.opaque ? gfx::AlphaInfo::NoneSkipFirst : gfx::AlphaInfo::PremultipliedFirst,
            gfx::ColorSpace::displayP3());
        if (!bitmap) return fallBack(p);
        // The rows the piece above made too, then the decoding's next ones.
        for (int r = a; r < std::min(b, p.next); ++r)
            std::memcpy(bitmap->data() + bitmap->bytesPerRow() * std::size_t(r - a),
                        p.tail.data() + rowBytes * std::size_t(r - p.tailFirst), rowBytes);
        if (p.next < a) {
            std::vector<std::uint8_t> scratch(rowBytes);
            while (p.next < a) {
                if (p.reader.rows->read(scratch.data(), rowBytes, 1, &why) != 1) return fallBack(p);
                ++p.next;
            }
        }
        while (p.next < b) {
            const int r = p.next;
            const int n = p.reader.rows->read(bitmap->data() + bitmap->bytesPerRow() * std::size_t(r - a), bitmap->bytesPerRow(),
                                              b - r, &why);
            if (n <= 0) return fallBack(p);
            p.next += n;
        }
        const DeviceCardPhoto part{gfx::Image::make(std::move(bitmap), 1.0), p.reader.frameOfRows(a, b)};
        // What the next piece draws of these rows stays; the decoding goes after the last piece.
        if (k + 1 < p.endPiece) {
            int a2 = 0, b2 = 0;
            boxRows(p, k + 1, &a2, &b2);
            const int keepFirst = std::clamp(a2, a, b);
            const auto* rows = static_cast<const std::uint8_t*>(part.picture->bitmap()->data());
            p.tail.assign(rows + rowBytes * std::size_t(keepFirst - a), rows + rowBytes * std::size_t(b - a));
            p.tailFirst = keepFirst;
        } else {
            p.reader = {};
            p.file.reset();
            p.tail = {};
        }
        return part;
    };

    std::mutex m;
    std::condition_variable turned;
    std::atomic<bool> failed{false};

    // The pieces in zones of rows taken side by side (made ahead; one zone otherwise): zone z holds
    // the pieces [zoneTop[z], zoneTop[z + 1]), and zoneNext[z] is the next of them a thread takes.
    // A boundary lies near its even share where the fewest photos cross it (each photo crossing it
    // gets a decoding for each side).
    const int zoneCount = ahead ? std::clamp(zones, 1, std::max(1, pieces / 4)) : 1;
    std::vector<int> zoneTop{0};
    for (int z = 1; z < zoneCount; ++z) {
        const int even = pieces * z / zoneCount, reach = std::max(0, pieces / (3 * zoneCount));
        int best = even, bestCrossing = -1;
        for (int b = std::max(zoneTop.back() + 1, even - reach); b <= std::min(pieces - 1, even + reach); ++b) {
            int crossing = 0;
            for (const PiecedPhoto& p : photos) crossing += p.node && p.streams && p.firstPiece < b && p.endPiece > b ? 1 : 0;
            if (bestCrossing < 0 || crossing < bestCrossing || (crossing == bestCrossing && std::abs(b - even) < std::abs(best - even))) {
                best = b;
                bestCrossing = crossing;
            }
        }
        zoneTop.push_back(std::max(best, zoneTop.back() + 1));
    }
    zoneTop.push_back(pieces);
    std::vector<std::atomic<int>> zoneNext(static_cast<std::size_t>(zoneCount));
    for (int z = 0; z < zoneCount; ++z) zoneNext[std::size_t(z)] = zoneTop[std::size_t(z)];
    auto zoneOf = [&](int k) {
        int z = 0;
        while (z + 1 < zoneCount && k >= zoneTop[std::size_t(z + 1)]) ++z;
        return z;
    };

    // Made ahead: each streamed photo's part in each zone made in order by a thread of its own from
    // the start, with a decoding of its own (its file opened and the rows above its first piece
    // passed over at once), at most kMadeAhead pieces beyond the next piece its zone gives a thread,
    // so that a photo's decoding never waits for a piece busy with another photo, the pieces wait
    // only for the rows they draw, and the rows passed over are passed while the pieces above draw.
    constexpr int kMadeAhead = 2;
    std::vector<PiecedPhoto> segments;
    std::vector<std::size_t> segmentPhoto;
    if (ahead) {
        for (std::size_t i = 0; i < photos.size(); ++i) {
            const PiecedPhoto& p = photos[i];
            if (!p.node || !p.streams || p.endPiece <= p.firstPiece) continue;
            for (int z = 0; z < zoneCount; ++z) {
                const int first = std::max(p.firstPiece, zoneTop[std::size_t(z)]), end = std::min(p.endPiece, zoneTop[std::size_t(z + 1)]);
                if (first >= end) continue;
                PiecedPhoto& q = segments.emplace_back();
                q.node = p.node;
                q.photoFrame = p.photoFrame;
                q.shown = p.shown;
                q.screenTop = p.screenTop;
                q.streams = true;
                q.firstPiece = q.turn = first;
                q.endPiece = end;
                q.made.resize(std::size_t(end - first));
                segmentPhoto.push_back(i);
            }
        }
    }
    // The segment of photo i that piece k draws from.
    auto segmentOf = [&](std::size_t i, int k) -> PiecedPhoto* {
        for (std::size_t s = 0; s < segments.size(); ++s)
            if (segmentPhoto[s] == i && k >= segments[s].firstPiece && k < segments[s].endPiece) return &segments[s];
        return nullptr;
    };

    // Piece k's tree, its photos taken in the cards' order: a piece waits only for pieces above it
    // (taken before it, by threads busy with them), whose turns come in that same order.
    auto pieceRoot = [&](int k) -> std::shared_ptr<ui::Layer> {
        std::vector<DeviceCard> own;
        std::shared_ptr<ui::Layer> root = makeRoot(&own);
        std::vector<DeviceCardPhoto> parts(own.size());
        for (std::size_t i = 0; i < photos.size(); ++i) {
            PiecedPhoto& p = photos[i];
            if (!p.node) continue;
            if (!p.streams) {
                if (i < fetched.size()) parts[i] = fetched[i];
                continue;
            }
            if (k < p.firstPiece || k >= p.endPiece) continue;
            if (ahead) {
                PiecedPhoto* q = segmentOf(i, k);
                if (!q) continue;
                std::unique_lock lock(m);
                turned.wait(lock, [&] { return q->turn > k || failed; });
                if (q->turn > k && i < parts.size()) parts[i] = std::move(q->made[std::size_t(k - q->firstPiece)]);
                continue;
            }
            {
                std::unique_lock lock(m);
                turned.wait(lock, [&] { return p.turn == k; });
            }
            DeviceCardPhoto part = take(p, k);
            {
                std::lock_guard lock(m);
                ++p.turn;
            }
            turned.notify_all();
            if (i < parts.size()) parts[i] = std::move(part);
        }
        if (root && own.size() == photos.size()) addFetchedDeviceCardPhotos(own, parts, scale);
        return own.size() == photos.size() ? root : nullptr;
    };

    std::vector<std::thread> makers;
    for (PiecedPhoto& q : segments)
        makers.emplace_back([&, qq = &q] {
            PiecedPhoto& q = *qq;
            std::atomic<int>& next = zoneNext[std::size_t(zoneOf(q.firstPiece))];
            for (int k = q.firstPiece; k < q.endPiece; ++k) {
                if (k > q.firstPiece) {
                    std::unique_lock lock(m);
                    turned.wait(lock, [&] { return k < next + kMadeAhead || failed; });
                }
                if (failed) break;
                DeviceCardPhoto part = take(q, k);
                {
                    std::lock_guard lock(m);
                    q.made[std::size_t(k - q.firstPiece)] = std::move(part);
                    ++q.turn;
                }
                turned.notify_all();
            }
        });
    // A piece taken or a failure: the makers waiting for either go on.
    auto wakeMakers = [&] {
        if (!ahead) return;
        { std::lock_guard lock(m); }
        turned.notify_all();
    };
    // The next piece for a thread: from the zones in turn (one zone: the pieces top to bottom); -1
    // when none is left.
    std::atomic<int> turnOfZone{0};
    auto nextPiece = [&]() -> int {
        const int from = turnOfZone++;
        for (int a = 0; a < zoneCount; ++a) {
            const std::size_t z = std::size_t((from + a) % zoneCount);
            const int k = zoneNext[z]++;
            if (k < zoneTop[z + 1]) return k;
        }
        return -1;
    };
    const int threadCount = std::clamp(base::availableCPUCount(), 1, std::min(8, pieces));
    std::vector<std::string> failures(static_cast<std::size_t>(threadCount));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            std::string& failure = failures[std::size_t(t)];
            gfx::BitmapPtr band;
            for (;;) {
                if (failed) return;
                const int k = nextPiece();
                wakeMakers();
                if (k < 0) return;
                // Every piece taken makes its tree, so that the pieces below it get their turns.
                std::shared_ptr<ui::Layer> root = pieceRoot(k);
                if (failed) continue;
                if (!root) {
                    failure = "nothing to draw for the export";
                    failed = true;
                    wakeMakers();
                    continue;
                }
                const int begin = writer->stripTop(k), end = begin + writer->stripRows(k);
                failure = writeLayerTreeBands(*root, *writer, k, begin, end, W, H, scale, kPieceBand, kBandOverlap, band, &failed);
                if (!failure.empty()) {
                    failed = true;
                    wakeMakers();
                }
            }
        });
    for (auto& t : threads) t.join();
    for (auto& t : makers) t.join();
    for (std::size_t s = 0; s < segments.size(); ++s) photos[segmentPhoto[s]].missing |= segments[s].missing;
    if (lost)
        *lost = fetchLost + std::size_t(std::count_if(photos.begin(), photos.end(), [](const PiecedPhoto& p) { return p.missing; }));
    for (const std::string& failure : failures)
        if (!failure.empty()) return fail(failure);
    return writer->finish(error);
}

}  // namespace

std::vector<std::uint8_t> deviceCardsJPEGInPieces(const std::function<std::shared_ptr<ui::Layer>(std::vector<DeviceCard>*)>& makeRoot,
                                                  int W, int H, double scale, double quality,
                                                  const std::vector<gfx::Rect>* visible, std::size_t* lost,
                                                  std::string* error, int pieceRows) {
    return cardsJPEGInPieces(makeRoot, W, H, scale, quality, visible, lost, error, pieceRows, false, 1);
}

std::vector<std::uint8_t> deviceCardsJPEGInPiecesDecodedAhead(
    const std::function<std::shared_ptr<ui::Layer>(std::vector<DeviceCard>*)>& makeRoot, int W, int H, double scale,
    double quality, const std::vector<gfx::Rect>* visible, std::size_t* lost, std::string* error, int zones, int pieceRows) {
    return cardsJPEGInPieces(makeRoot, W, H, scale, quality, visible, lost, error, pieceRows, true, zones);
}

void sideBySide(std::size_t n, std::size_t lanes, const std::function<void(std::size_t)>& work) {
    const std::size_t workers = std::min(n, lanes);
    if (workers <= 1) {
        for (std::size_t i = 0; i < n; ++i) work(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < n; i = next++) work(i);
        });
    for (auto& t : threads) t.join();
}

}  // namespace vl
