#pragma once
// FrescoItemView: one tile of the fresco strip: a photo slot (photoView) inside a view that casts
// the tile's soft drop shadow (shadowView). An odd-numbered tile's photo sits offsetTop lower, so
// the strip alternates high and low photos.

#include <functional>
#include <memory>

#include "canvas/lab_item_view.h"
#include "platform/ui/view.h"

namespace vl {

class FrescoItemView;
using FrescoItemHandler = std::function<void(FrescoItemView* tile)>;

class FrescoItemView : public ui::View {
public:
    // The tile's shadow: Display P3 (24, 26, 49) / 255, offset (0, 5), radius 8, opacity 0.5.
    static gfx::Color shadowColor();
    static constexpr double kShadowOffsetY = 5, kShadowRadius = 8, kShadowOpacity = 0.5;

    std::int64_t itemCorner() const { return itemCorner_; }
    // Stores the radius and gives it to the photo view.
    void setItemCorner(std::int64_t corner);
    std::int64_t offsetTop = 0;
    LabNodePtr node;
    long index = 0;
    std::shared_ptr<ui::View> shadowView;
    std::shared_ptr<LabItemView> photoView;
    FrescoItemHandler tapBlock;

    // The photo is tile width / ratio high (target ratio, else the source's), offsetTop lower on
    // odd indexes; the photo view shows the node.
    void configWithNode(const LabNodePtr& node, long index, bool loadImage);
    // The lighter shadow of a catalogue thumbnail: offset (0, 1), radius 2, opacity 0.2.
    void setThumbShadow();

    void layoutSubviews() override;

protected:
    void initView() override;

private:
    void framePhoto();
    std::int64_t itemCorner_ = 0;
};

using FrescoItemViewPtr = std::shared_ptr<FrescoItemView>;

}  // namespace vl
