#pragma once
// The widget layout views: each shows one photo layout of a home-screen widget (its WidgetLayout
// number) as a live preview whose slots can be edited in place (tap to pick a slot, pinch and pan
// to place its photo, hide a photo, long press to reorder), and renders that layout into a widget
// picture.
//
// One table (widgetLayoutCells) gives, for every layout, the cell rectangles as fractions of the
// canvas and so each slot's target ratio; the views and the picture both read it.
//
// The one-photo layouts (1, 8, 13) show their slot in one WidgetsPhotoCell (oneView); the others in
// a collection view. While a slot is edited, every other visible slot is dimmed, freshly built
// cells included. A reorder moves the slot to its new place (the others shift), as the grid shows.
//
// Main thread, except widgetsScreenshot (any thread; it reads only the slots and blocks while
// photos are fetched).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "picker/picked_media.h"
#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "toolkit/lab_node.h"

namespace ui {
class LongPressGestureRecognizer;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class TapGestureRecognizer;
}

namespace vl {

using WidgetLayout = long;

// The cell rectangles of `layout` on a canvas of `size`, in slot order (top-left origin); empty for
// a number without a layout (7, 10, outside 1 to 19).
std::vector<gfx::Rect> widgetLayoutCells(WidgetLayout layout, gfx::Size size);
// The target ratio of each slot on a canvas of `size` (1 for every slot when the height is not
// positive).
std::vector<double> widgetLayoutTargetRatios(WidgetLayout layout, gfx::Size size);
// The picture canvas of a layout's size class, in points: 169 x 169, 360 x 169 or 360 x 376.
gfx::Size widgetLayoutCanvas(WidgetLayout layout);

// The picture of a layout: the canvas at `scale`, 8 bits per component, premultiplied alpha first
// when there is no opaque background colour (else no alpha), drawn with a bottom-left origin. The
// background picture is stretched over it, or it is filled with `bgColor` (clear without either);
// then each slot's background colour and visible photo (fetched at 4032 px, cut to its crop in
// pixels); then the text picture across the full width, centred vertically. Scale-1 image.
gfx::ImagePtr widgetLayoutPicture(WidgetLayout layout, const std::vector<LabNodePtr>& nodes, double scale,
                                  const gfx::ImagePtr& bgImage, const std::optional<gfx::Color>& bgColor,
                                  const gfx::ImagePtr& textImage);

class WidgetsPhotoCell : public ui::CollectionViewCell, public ui::GestureRecognizerDelegate {
public:
    static constexpr const char* kReuseIdentifier = "WidgetsPhotoCell";
    std::shared_ptr<ui::ImageView> cellContainerView;
    std::shared_ptr<ui::ImageView> cellImageView;
    std::shared_ptr<ui::View> cellMaskView;
    std::shared_ptr<ui::Button> visibleButton;
    std::shared_ptr<ui::TapGestureRecognizer> tapGesture;
    std::shared_ptr<ui::PinchGestureRecognizer> pinchGesture;
    std::shared_ptr<ui::PanGestureRecognizer> panGesture;
    bool thumb = true;
    LabNodePtr node;
    std::function<void(const LabNodePtr& node)> editBlock;

    void configWithNode(const LabNodePtr& node);
    void enableEditGesture();
    void adjustImageView();
    void finishPinch();
    void tapAction();
    void imagePinchAction(ui::PinchGestureRecognizer& gesture);
    void imagePanAction(ui::PanGestureRecognizer& gesture);
    void imageVisibleAction();
    // Stores the photo's placement in the cell as the node's crop fractions.
    void storeCrop();

    void layoutSubviews() override;
    bool shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) override;

protected:
    void initView() override;
};

class WidgetsTypeBaseView : public ui::View,
                            public ui::CollectionViewDataSource,
                            public ui::CollectionViewDelegateFlowLayout {
public:
    std::vector<LabNodePtr> nodeArray;
    bool thumb = false;
    std::function<void(const LabNodePtr& node)> editBlock;
    std::function<void()> longPressBlock;
    LabNodePtr editingNode;
    // Single-cell layouts.
    std::shared_ptr<WidgetsPhotoCell> oneView;
    // Grid layouts.
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout;
    std::shared_ptr<ui::CollectionView> collectionView;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPressGesture;

    virtual WidgetLayout widgetLayout() const { return 0; }
    bool enableEdit() const { return enableEdit_; }
    void setEnableEdit(bool enable);

    void setupViews() override;
    void reloadData();
    void reloadEditingView();
    void endEditingView();
    // Dims every visible slot but the edited one and outlines the edited one.
    void reloadVisibleCells();
    void setupWithAssets(const std::vector<MediaItem>& items);
    // Moves the slot at `from` to `to`, the others shifting.
    void moveSlot(long from, long to);
    void longPressAction(ui::GestureRecognizer& gesture);
    gfx::ImagePtr widgetsScreenshot(const gfx::ImagePtr& bgImage, const std::optional<gfx::Color>& bgColor,
                                    const gfx::ImagePtr& textImage) const;

    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;
    bool canMoveItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& indexPath) override { return true; }
    void moveItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& from, const ui::IndexPath& to) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& indexPath) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView&, ui::CollectionViewLayout&,
                                                              long) override {
        return 0;
    }
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                   long) override {
        return 0;
    }

protected:
    void initView() override;
    // The number of slots of the layout.
    std::size_t slotCount() const;
    bool singleCell() const;

private:
    bool enableEdit_ = false;
};

// The layouts, one class per shape; the flags choose between two numbers.
class WSmallOneView : public WidgetsTypeBaseView {
public:
    WidgetLayout widgetLayout() const override { return 1; }
};
class WSmallTwoView : public WidgetsTypeBaseView {
public:
    bool vertical = false;
    WidgetLayout widgetLayout() const override { return vertical ? 3 : 2; }
};
class WSmallFourView : public WidgetsTypeBaseView {
public:
    WidgetLayout widgetLayout() const override { return 4; }
};
class WSmallFourMixView : public WidgetsTypeBaseView {
public:
    bool right = false;
    WidgetLayout widgetLayout() const override { return right ? 6 : 5; }
};
class WMediumOneView : public WidgetsTypeBaseView {
public:
    WidgetLayout widgetLayout() const override { return 8; }
};
class WMediumTwoView : public WidgetsTypeBaseView {
public:
    WidgetLayout widgetLayout() const override { return 9; }
};
class WMediumFourView : public WidgetsTypeBaseView {
public:
    WidgetLayout widgetLayout() const override { return 11; }
};
class WMediumEightView : public WidgetsTypeBaseView {
public:
    WidgetLayout widgetLayout() const override { return 12; }
};
class WLargeOneView : public WidgetsTypeBaseView {
public:
    WidgetLayout widgetLayout() const override { return 13; }
};
class WLargeTwoView : public WidgetsTypeBaseView {
public:
    bool vertical = false;
    WidgetLayout widgetLayout() const override { return vertical ? 15 : 14; }
};
class WLargeFourView : public WidgetsTypeBaseView {
public:
    WidgetLayout widgetLayout() const override { return 16; }
};
class WLargeFourMixView : public WidgetsTypeBaseView {
public:
    bool right = false;
    WidgetLayout widgetLayout() const override { return right ? 18 : 17; }
};
class WLargeNineView : public WidgetsTypeBaseView {
public:
    WidgetLayout widgetLayout() const override { return 19; }
};

// A layout view for a number (the flags set); nullptr for a number without a layout.
std::shared_ptr<WidgetsTypeBaseView> makeWidgetLayoutView(WidgetLayout layout);

}  // namespace vl
