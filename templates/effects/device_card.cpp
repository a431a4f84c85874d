#include "templates/effects/device_card.h"

#include "canvas/lab_slot_screenshot.h"

namespace vl {

bool addDeviceCardPhoto(ui::Layer& card, const LabNode& node, const DeviceModel* device, const gfx::ImagePtr& frame,
                        double corner, double scale) {
    const gfx::Size size = card.bounds().size;
    const gfx::Rect screen = deviceScreenRect(device, size);
    auto clip = ui::Layer::make();
    clip->setContentsScale(scale);
    clip->setFrame(screen);
    clip->setMasksToBounds(true);
    clip->setCornerRadius(deviceScreenCorner(screen.size, device, corner));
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
