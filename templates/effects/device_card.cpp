#include "templates/effects/device_card.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "canvas/lab_slot_screenshot.h"
#include "platform/base/dispatch.h"

namespace vl {

namespace {

// The screen's clip, the photo at the node's frame inside it, and the frame picture above.
void buildCard(ui::Layer& card, const LabNode& node, const DeviceModel* device, const gfx::ImagePtr& frame,
               double corner, double scale, const gfx::ImagePtr& photo) {
    const gfx::Size size = card.bounds().size;
    const gfx::Rect screen = deviceScreenRect(device, size);
    auto clip = ui::Layer::make();
    clip->setContentsScale(scale);
    clip->setFrame(screen);
    clip->setMasksToBounds(true);
    clip->setCornerRadius(deviceScreenCorner(screen.size, device, corner));
    auto picture = ui::Layer::make();
    picture->setContentsScale(scale);
    picture->setFrame(node.frameWithWidth(screen.width()));
    if (photo) picture->setContents(photo);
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

double fetchedPixels(const LabNode& node, gfx::Size drawnPixels) {
    const double wr = node.widthRatio > 0 ? node.widthRatio : 1, hr = node.heightRatio > 0 ? node.heightRatio : 1;
    return std::ceil(drawnPixels.width / wr) * std::ceil(drawnPixels.height / hr);
}

std::size_t fetchLanes(double outputPixels, double largestFetchPixels) {
    constexpr double kDecodeOverhead = 4.0 * 1024 * 1024;   // the file's bytes and the decoder's buffers
    const double cpus = double(std::max(1, base::availableCPUCount()));
    const double perLane = std::max(0.0, largestFetchPixels) * 4 + kDecodeOverhead;
    const double lanes = std::floor(std::max(0.0, outputPixels) * 4 / perLane);
    return std::size_t(std::clamp(std::isfinite(lanes) ? lanes : 2.0, std::min(2.0, cpus), cpus));
}

std::size_t addDeviceCardPhotos(const std::vector<DeviceCard>& cards, double scale, double outputPixels) {
    const std::size_t n = cards.size();
    std::vector<gfx::ImagePtr> photos(n);
    std::vector<char> missing(n, 0);
    double largest = 0;
    for (const DeviceCard& c : cards)
        if (c.card && c.node) largest = std::max(largest, fetchedPixels(*c.node, cardScreenPixels(c, scale)));
    sideBySide(n, fetchLanes(outputPixels, largest), [&](std::size_t i) {
        const DeviceCard& c = cards[i];
        if (!c.card || !c.node) return;
        bool lost = false;
        photos[i] = LabSlotScreenshot::fetchPhoto(*c.node, cardScreenPixels(c, scale), &lost);
        missing[i] = lost ? 1 : 0;
    });
    std::size_t lost = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const DeviceCard& c = cards[i];
        if (!c.card || !c.node) continue;
        buildCard(*c.card, *c.node, c.device, c.frame, c.corner, scale, photos[i]);
        photos[i].reset();
        if (missing[i]) ++lost;
    }
    return lost;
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
