#include "templates/effects/device_card.h"

#include <algorithm>
#include <atomic>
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

gfx::ImagePtr fetchCardPhoto(const ui::Layer& card, const LabNode& node, const DeviceModel* device, double scale,
                             bool* missing) {
    const gfx::Rect screen = deviceScreenRect(device, card.bounds().size);
    return LabSlotScreenshot::fetchPhoto(node, {screen.width() * scale, screen.height() * scale}, missing);
}

}  // namespace

std::size_t addDeviceCardPhotos(const std::vector<DeviceCard>& cards, double scale) {
    const std::size_t n = cards.size();
    std::vector<gfx::ImagePtr> photos(n);
    std::vector<char> missing(n, 0);
    auto fetch = [&](std::size_t i) {
        const DeviceCard& c = cards[i];
        if (!c.card || !c.node) return;
        bool lost = false;
        photos[i] = fetchCardPhoto(*c.card, *c.node, c.device, scale, &lost);
        missing[i] = lost ? 1 : 0;
    };
    const std::size_t workers = std::min<std::size_t>(n, std::size_t(std::max(1, base::availableCPUCount())));
    if (workers <= 1) {
        for (std::size_t i = 0; i < n; ++i) fetch(i);
    } else {
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> threads;
        threads.reserve(workers);
        for (std::size_t w = 0; w < workers; ++w)
            threads.emplace_back([&] {
                for (std::size_t i = next++; i < n; i = next++) fetch(i);
            });
        for (auto& t : threads) t.join();
    }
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

}  // namespace vl
