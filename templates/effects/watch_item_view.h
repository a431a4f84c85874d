#pragma once
// WatchItemView: one photo slot as a round-cornered watch face inside a coloured ring (the device
// collage's watches).

#include <functional>
#include <memory>

#include "canvas/lab_item_view.h"
#include "platform/ui/view.h"
#include "toolkit/lab_node.h"

namespace ui {
class ShapeLayer;
}

namespace vl {

class WatchItemView : public ui::View {
public:
    bool thumb = false;
    LabNodePtr node;
    std::shared_ptr<ui::ShapeLayer> bgBorderLayer;   // the ring; its border colour is the watch's
    LabItemViewPtr photoView;
    double ratio = 0;
    std::function<void(WatchItemView*)> tapBlock;

    void updateNode(const LabNodePtr& node, bool loadImage);
    void setupViews();

protected:
    void initView() override;
};

using WatchItemViewPtr = std::shared_ptr<WatchItemView>;

}  // namespace vl
