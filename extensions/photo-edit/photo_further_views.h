#pragma once
// The plug-in's further editing views: a canvas that puts a border round the picture, a canvas
// that shows the picture through a mask picture, the chooser of border types, and the plug-in's own
// collection layout (not the application's CustomFlowLayout) with an empty cell class.

#include <functional>
#include <memory>
#include <vector>

#include "extensions/photo-edit/photo_edit_base_view.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_layout.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"

namespace ui {
class Layer;
class ShapeLayer;
}  // namespace ui

namespace vl::photoedit {

// Border types: 0 all four sides, 1 left and right, 2 top and bottom.
class PhotoAddBorderView : public PhotoEditBaseView {
public:
    double borderRatio() const { return borderRatio_; }
    void setBorderRatio(double ratio);
    long borderType() const { return borderType_; }
    void setBorderType(long type);

    void setImage(gfx::ImagePtr image) override;
    void setupViewWithMaxSize(gfx::Size size) override;
    // The layout on screen for the border type.
    void setupView();
    // At the picture's own size plus the borders, without alpha.
    gfx::ImagePtr exportImage() override;

protected:
    void initView() override;

private:
    double borderRatio_ = double(0.1f);
    long borderType_ = 0;
};

class PhotoMaskView : public PhotoEditBaseView {
public:
    const gfx::ImagePtr& maskImage() const { return maskImage_; }
    void setMaskImage(gfx::ImagePtr image);
    const std::shared_ptr<ui::Layer>& imgMaskLayer() const { return imgMaskLayer_; }

    void setupViewWithMaxSize(gfx::Size size) override;
    // A square of the picture's shorter side, the picture shown through the mask, without alpha.
    gfx::ImagePtr exportImage() override;

protected:
    void initView() override;

private:
    gfx::ImagePtr maskImage_;
    std::shared_ptr<ui::Layer> imgMaskLayer_;
};

class PhotoBorderTypeView : public ui::View {
public:
    std::function<void(long borderType)> borderTypeBlock;
    long selectedType = 0;

    const std::shared_ptr<ui::Button>& roundButton() const { return roundButton_; }
    const std::shared_ptr<ui::Button>& verticalButton() const { return verticalButton_; }
    const std::shared_ptr<ui::Button>& horizontalButton() const { return horizontalButton_; }

    void roundAction();
    void verticalAction();
    void horizontalAction();

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    void pick(const std::shared_ptr<ui::Button>& button, long type);
    std::shared_ptr<ui::Button> roundButton_, verticalButton_, horizontalButton_;
    std::shared_ptr<ui::ShapeLayer> roundShapeLayer_, verticalShapeLayer_, horizontalShapeLayer_;
};

class CustomFlowLayout;

class CustomFlowLayoutDelegate {
public:
    virtual ~CustomFlowLayoutDelegate() = default;
    virtual gfx::Size flowLayoutSizeForItemAtIndex(CustomFlowLayout& layout, long index) = 0;
};

// Items of section 0 side by side: item i at x = (its width + minimumLineSpacing) × i, vertically
// centred; every item is returned for any rectangle.
class CustomFlowLayout : public ui::CollectionViewFlowLayout {
public:
    std::weak_ptr<CustomFlowLayoutDelegate> delegate;
    std::vector<ui::LayoutAttributes>& attrsArray() { return attrsArray_; }

    void prepareLayout() override;
    std::optional<ui::LayoutAttributes> layoutAttributesForItemAtIndexPath(const ui::IndexPath& indexPath) override;
    std::vector<ui::LayoutAttributes> layoutAttributesForElementsInRect(const gfx::Rect& rect) override;

private:
    std::vector<ui::LayoutAttributes> attrsArray_;
};

// A cell class with nothing of its own.
class PhotoEditCell : public ui::CollectionViewCell {};

}  // namespace vl::photoedit
