#pragma once
// NineCutLabView (lab type 2): the catalogue tile of the picture-cutting tool: a square light-grey
// canvas crossed by dashed lines that cut it into a 3 x 3 grid, optionally over a library photo.
// It is a canvas but not a template: no slots, no nodes, no export and no editor set-up.

#include <cstdint>
#include <optional>
#include <vector>

#include "canvas/lab_base_view.h"
#include "platform/photos/asset.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"

namespace vl {

class NineCutLabView : public LabBaseView {
public:
    static constexpr LabType kLabType = 2;
    explicit NineCutLabView(bool thumb = true) : LabBaseView(thumb) {}

    std::shared_ptr<ui::ImageView> srcImgView;
    // The upper and lower horizontal lines, then the left and right vertical ones.
    std::vector<std::shared_ptr<ui::ShapeLayer>> shapeLayerArray;

    const std::optional<photos::Asset>& asset() const { return asset_; }
    // Shows the asset's picture (fetched asynchronously at twice the tile's size), or none. A
    // picture that arrives after another asset was set is dropped.
    void setAsset(std::optional<photos::Asset> asset);

    void layoutSubviews() override;

    static void registerLabs();

protected:
    void initView() override;

private:
    std::optional<photos::Asset> asset_;
    std::uint64_t assetGeneration_ = 0;
};

}  // namespace vl
