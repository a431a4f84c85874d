#include "toolkit/watermark_node.h"

#include "platform/base/settings.h"
#include "platform/ui/device.h"
#include "toolkit/node_images.h"
#include "app/shell/sd_iphone_version.h"

namespace vl {

namespace {

constexpr const char* kDeviceNameKey = "StoreKey_DeviceName";

}  // namespace

std::string WatermarkNode::runningDeviceName() { return SDiPhoneVersion::deviceName().value_or(ui::Device::model()); }

WatermarkNode::WatermarkNode() {
    base::UserDefaults& defaults = base::UserDefaults::standard();
    const base::Value stored = defaults.object(kDeviceNameKey);
    if (stored.isString()) {
        subtitle = *stored.string();
    } else {
        subtitle = runningDeviceName();
        if (!subtitle.empty()) defaults.set(kDeviceNameKey, base::Value(subtitle));
    }
}

gfx::ImagePtr WatermarkNode::screenshotWithSize(gfx::Size size) {
    if (type < 0 || type >= WatermarkTypeCustomImage || type == WatermarkTypeNone) return nullptr;
    if (size.isEmpty()) return nullptr;
    auto view = WatermarkStyleRegistry::shared().makeStyleView(type, {0, 0, size.width, size.height});
    if (!view) return nullptr;
    view->watermarkString = title;
    view->deviceString = subtitle;
    view->thumb = false;
    if (!tintColor) tintColor = gfx::Color::displayP3(1, 1, 1, 1);
    view->setupWithTintColor(*tintColor);
    view->setupViews();
    view->setAlpha(alpha);
    gfx::ImagePtr picture = node_images::viewScreenshot(*view);
    if (!picture) return nullptr;
    image = picture;
    return picture;
}

}  // namespace vl
