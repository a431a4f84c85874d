#pragma once
// PhoneItemView: one photo slot shown through the screen of a phone frame picture (the device
// collage's phones). The frame picture is read once per device and colour.

#include <functional>
#include <memory>

#include "canvas/lab_item_view.h"
#include "platform/gfx/image.h"
#include "platform/ui/view.h"
#include "toolkit/device_manager.h"
#include "toolkit/lab_node.h"

namespace ui {
class Layer;
}

namespace vl {

class PhoneItemView : public ui::View {
public:
    bool thumb = false;
    LabNodePtr node;
    LabItemViewPtr photoView;
    std::shared_ptr<ui::Layer> phoneLayer;
    double ratio = 0;                        // width / height at the last layout
    std::function<void(PhoneItemView*)> tapBlock;
    gfx::ConstBitmapPtr phoneImageRef;       // the frame picture of `device`

    const DeviceModelPtr& device() const { return device_; }
    // Stores the device and reads its frame picture (again only for another model or colour).
    void setDevice(DeviceModelPtr device);
    void updateNode(const LabNodePtr& node, bool loadImage);
    // Lays the photo into the screen, 2 points beyond it under the frame's edge.
    void setupViews();
    // The screen rectangle as fractions of the item: left, top, width, height.
    gfx::Rect screenFractions() const;

protected:
    void initView() override;

private:
    DeviceModelPtr device_;
    std::int64_t loadedId_ = -1, loadedColor_ = -1;
    bool loadedLandscape_ = false;
};

using PhoneItemViewPtr = std::shared_ptr<PhoneItemView>;

}  // namespace vl
