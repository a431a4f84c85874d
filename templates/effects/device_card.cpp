#include "templates/effects/device_card.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <mutex>
#include <thread>
#include <utility>

#include "canvas/lab_slot_screenshot.h"
#include "canvas/photo_part.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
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

std::vector<std::uint8_t> deviceCardsJPEGInPieces(const std::function<std::shared_ptr<ui::Layer>(std::vector<DeviceCard>*)>& makeRoot,
                                                  int W, int H, double scale, double quality, std::size_t* lost,
                                                  std::string* error, const BandedPhotoPieces& pieces) {
    // Per card: its photo's frame in the screen, the part of the card the canvas shows, the rows
    // of the export it covers, and the shared decoding of its file, let go once every row it covers
    // is made. A turned card's photo is fetched once, whole, for every piece (its rows in a piece
    // are those of a slanted band across the photo, which one decoding read top to bottom cannot
    // give each piece in turn), before the pieces, side by side; so is a photo that does not stream.
    struct CardPhoto {
        const LabNode* node = nullptr;
        gfx::Rect screen, photoFrame, onCanvas;
        int top = 0, rowsLeft = 0;
        std::vector<char> rowDone;
        bool streams = false;
        std::shared_ptr<const base::Value::Data> file;
        std::shared_ptr<gfx::JPEGAreaSource> source;
        std::once_flag fetched;
        DeviceCardPhoto whole;
        bool wholeMissing = false;
        std::atomic<bool> missing{false};
    };
    std::vector<CardPhoto> photos;
    {
        std::vector<DeviceCard> probe;
        std::shared_ptr<ui::Layer> first = makeRoot(&probe);
        if (!first) {
            if (error) *error = "nothing to draw for the export";
            return {};
        }
        photos = std::vector<CardPhoto>(probe.size());
        for (std::size_t i = 0; i < probe.size(); ++i) {
            const DeviceCard& c = probe[i];
            if (!c.card || !c.node) continue;
            CardPhoto& p = photos[i];
            p.node = c.node;
            p.screen = deviceScreenRect(c.device, c.card->bounds().size);
            p.photoFrame = c.node->frameWithWidth(p.screen.width());
            p.onCanvas = c.card->convertRectFrom(first->bounds(), first.get());
            const gfx::Rect covered = c.card->convertRectTo(p.screen, first.get());
            p.top = std::clamp(int(std::floor(covered.minY() * scale)), 0, H);
            const int bottom = std::clamp(int(std::ceil(covered.maxY() * scale)), p.top, H);
            p.rowDone.assign(std::size_t(bottom - p.top), 0);
            p.rowsLeft = bottom - p.top;
            const gfx::Point o = c.card->convertPointTo({0, 0}, first.get()), x = c.card->convertPointTo({1, 0}, first.get()),
                             y = c.card->convertPointTo({0, 1}, first.get());
            const bool upright = std::abs(x.y - o.y) < 1e-9 && std::abs(y.x - o.x) < 1e-9;
            if (upright && c.node->asset() && !readsRendition(*c.node, p.photoFrame.size, scale)) {
                auto file = std::make_shared<const base::Value::Data>(photoFileBytes(*c.node));
                if (!file->empty() && gfx::sniffFormat(*file) == gfx::ImageFormat::JPEG) {
                    p.source = gfx::JPEGAreaSource::make(file->data(), file->size());
                    p.file = std::move(file);
                }
            }
            p.streams = bool(p.source);
        }
    }
    std::mutex m;   // the sources' lives and the rows made
    // Card i's photo fetched once, as fetchDeviceCardPhotos fetches the part the canvas shows.
    auto fetchWhole = [&](std::size_t i) {
        CardPhoto& p = photos[i];
        std::call_once(p.fetched, [&] {
            const gfx::Rect all{0, 0, p.screen.width(), p.screen.height()};
            const gfx::Rect canvas = all.intersection(p.onCanvas.offsetBy(-p.screen.x(), -p.screen.y()));
            if (canvas.isNull() || canvas.isEmpty()) return;
            const PhotoPart part = photoPart(*p.node, p.photoFrame, canvas, scale, 4);
            p.whole = {part.picture, part.frame};
            p.wholeMissing = part.missing || (p.node->asset() && !part.picture && !part.hidden);
        });
    };
    {
        std::vector<std::size_t> whole;
        double largest = 0;
        for (std::size_t i = 0; i < photos.size(); ++i)
            if (photos[i].node && !photos[i].streams) {
                whole.push_back(i);
                largest = std::max(largest, photos[i].screen.width() * photos[i].screen.height() * scale * scale);
            }
        sideBySide(whole.size(), fetchLanes(double(W) * H, largest), [&](std::size_t k) { fetchWhole(whole[k]); });
    }
    // The part of card i's screen inside `visible` (the card's space): photoPart's streamed part
    // when it streams, else the photo fetched once.
    auto partOf = [&](std::size_t i, const gfx::Rect& visible) -> DeviceCardPhoto {
        CardPhoto& p = photos[i];
        const LabNode& node = *p.node;
        const gfx::Rect all{0, 0, p.screen.width(), p.screen.height()};
        const gfx::Rect shown = all.intersection(visible.offsetBy(-p.screen.x(), -p.screen.y()));
        if (shown.isNull() || shown.isEmpty()) return {};
        if (p.streams) {
            // A piece whose rows end just past the card's (within the rows pieces share) may come
            // after the decoding was let go: it fetches the photo.
            std::shared_ptr<gfx::JPEGAreaSource> source;
            std::shared_ptr<const base::Value::Data> file;
            {
                std::lock_guard lock(m);
                source = p.source;
                file = p.file;
            }
            if (source) {
                const PhotoPart part = photoPart(node, p.photoFrame, shown, scale, 4, true, file.get(), false, source.get());
                if (part.missing) p.missing = true;
                if (part.picture || part.hidden) return {part.picture, part.frame};
            }
        }
        fetchWhole(i);
        if (p.wholeMissing) p.missing = true;
        return p.whole;
    };
    // The rows [firstRow, endRow) made for card i: once all its rows are, its decoding goes.
    auto rowsMade = [&](std::size_t i, int firstRow, int endRow) {
        CardPhoto& p = photos[i];
        std::lock_guard lock(m);
        const int n = int(p.rowDone.size());
        for (int r = std::max(0, firstRow - p.top); r < std::min(n, endRow - p.top); ++r)
            if (!p.rowDone[std::size_t(r)]) {
                p.rowDone[std::size_t(r)] = 1;
                --p.rowsLeft;
            }
        if (p.rowsLeft <= 0 && p.source) {
            p.source.reset();
            p.file.reset();
        }
    };
    // A piece claimed keeps the rows of every photo's decoding from its claim until it opens its
    // reader of that photo; the piece's tree lets go at once of those its rows do not show, so that
    // a thread only ever keeps rows of the photos it has still to read, in the cards' order, and no
    // two threads wait on each other's rows.
    static thread_local std::vector<std::shared_ptr<void>>* claimed = nullptr;
    std::function<std::shared_ptr<void>()> claim = [&]() -> std::shared_ptr<void> {
        auto holds = std::make_shared<std::vector<std::shared_ptr<void>>>(photos.size());
        std::lock_guard lock(m);
        for (std::size_t i = 0; i < photos.size(); ++i)
            if (photos[i].source) (*holds)[i] = photos[i].source->hold();
        claimed = holds.get();
        return holds;
    };
    std::vector<std::uint8_t> bytes = bandedLayerJPEGInPieces(
        [&](int firstRow, int endRow) -> std::shared_ptr<ui::Layer> {
            std::vector<std::shared_ptr<void>>* holds = std::exchange(claimed, nullptr);
            std::vector<DeviceCard> own;
            std::shared_ptr<ui::Layer> root = makeRoot(&own);
            if (!root) return nullptr;
            const gfx::Rect rows{0, firstRow / scale, W / scale, (endRow - firstRow) / scale};
            // The columns stay those the canvas shows, so that every piece reads the same columns
            // of a photo's one decoding.
            std::vector<gfx::Rect> visible(own.size());
            for (std::size_t i = 0; i < own.size() && i < photos.size(); ++i) {
                if (!own[i].card || !own[i].node) continue;
                const gfx::Rect v = own[i].card->convertRectFrom(rows, root.get());
                const gfx::Rect& c = photos[i].onCanvas;
                visible[i] = gfx::Rect{c.x(), v.y(), c.width(), v.height()}.intersection(photos[i].screen);
                if (holds && i < holds->size() && (visible[i].isNull() || visible[i].isEmpty())) (*holds)[i].reset();
            }
            std::vector<DeviceCardPhoto> parts(own.size());
            for (std::size_t i = 0; i < own.size() && i < photos.size(); ++i) {
                if (!own[i].card || !own[i].node || visible[i].isNull() || visible[i].isEmpty()) continue;
                parts[i] = partOf(i, visible[i]);
                if (holds && i < holds->size()) (*holds)[i].reset();
                rowsMade(i, firstRow, endRow);
            }
            addFetchedDeviceCardPhotos(own, parts, scale);
            return root;
        },
        W, H, scale, quality, pieces, claim, error);
    if (lost) *lost = std::size_t(std::count_if(photos.begin(), photos.end(), [](const CardPhoto& p) { return bool(p.missing); }));
    return bytes;
}

}  // namespace vl
