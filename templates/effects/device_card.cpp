#include "templates/effects/device_card.h"

#include <algorithm>

#include "canvas/lab_slot_screenshot.h"

namespace vl {

gfx::Rect deviceScreenRect(const DeviceModel* device, gfx::Size size) {
    if (!device) return {0, 0, size.width, size.height};
    const gfx::Rect c = device->contentRect();
    return {c.x() * size.width, c.y() * size.height, c.width() * size.width, c.height() * size.height};
}

bool addDeviceCardPhoto(ui::Layer& card, const LabNode& node, const DeviceModel* device, const gfx::ImagePtr& frame,
                        double corner, double scale) {
    const gfx::Size size = card.bounds().size;
    const gfx::Rect screen = deviceScreenRect(device, size);
    auto clip = ui::Layer::make();
    clip->setContentsScale(scale);
    clip->setFrame(screen);
    clip->setMasksToBounds(true);
    const double shorter = std::min(screen.width(), screen.height());
    clip->setCornerRadius(device ? (device->cornerRatio() > 0 ? device->cornerRatio() * shorter : 0)
                                 : std::min(corner, shorter / 2));
    bool missing = false;
    gfx::ImagePtr photo = LabSlotScreenshot::fetchPhoto(node, {screen.width() * scale, screen.height() * scale}, &missing);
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
    return !missing;
}

}  // namespace vl
