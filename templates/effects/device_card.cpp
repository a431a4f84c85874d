#include "templates/effects/device_card.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>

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

}  // namespace vl
