#pragma once
// CollagePaperView: the screen-shaped paper of the photo wallpapers with one to four photos:
// type 0 and 1 one photo over the whole paper, 2 to 4 interlocking slanted strips, 6 to 9 one to
// four photos in a band over the lower 60 % that fades in from its top, 10 one framed photo (ratio,
// corner, padding and a drag handle) over a blurred picture. The paper owns its items, their slot
// models and its background; it draws nothing itself: the editor reads its state to export.
//
// Create with ui::make<CollagePaperView>(gfx::Rect{}, type, thumb), set the frame and call
// setupViews; call setupBackground after changing the background. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "canvas/lab_item_view.h"
#include "platform/ui/layer.h"
#include "toolkit/lab_node.h"
#include "wallpapers/paper_background_view.h"

namespace ui {
class ImageView;
class VisualEffectView;
class TapGestureRecognizer;
}  // namespace ui

namespace vl {

// The main screen's width / height, or 0.75 when it reports no size.
double wallpaperScreenRatio();

class CollagePaperView : public PaperBackgroundView {
public:
    static constexpr bool kOwnerRunsSetupViews = true;

    CollagePaperView(std::int64_t type, bool thumb);

    std::int64_t type() const { return type_; }
    bool thumb() const { return thumb_; }

    std::int64_t editingIndex = -1;          // the selected item, -1 for none
    bool interlockBottom = false;            // types 2 to 4: slant of the seams
    bool showBroken = false;                 // type 6: the band cut into 12 strips
    double padding = 25;                     // type 10
    double itemRatio = 4.0 / 3.0;            // type 10
    double itemPositionY = 0.62;             // type 10
    std::int64_t itemCorner() const { return itemCorner_; }
    void setItemCorner(std::int64_t corner);

    std::vector<LabNodePtr> nodeArray;
    std::vector<std::shared_ptr<ui::View>> containerViewArray;
    std::vector<LabItemViewPtr> itemViewArray;
    std::vector<std::shared_ptr<ui::ShapeLayer>> shapeLayerArray;
    std::function<void(bool selected)> photoBlock;

    std::shared_ptr<ui::View> bodyView;
    std::shared_ptr<ui::GradientLayer> maskGradLayer;
    std::shared_ptr<ui::ImageView> panView;
    std::shared_ptr<ui::VisualEffectView> panBlurView;
    std::shared_ptr<ui::ImageView> panIconView;
    std::shared_ptr<ui::TapGestureRecognizer> bodyTapGesture;

    void setupViews() override;
    // Gives the selected item's node the photo and shows it; nothing without a valid selection.
    void reloadEditingItem(const PhotoItem& photo);

    void bodyTapAction(ui::GestureRecognizer& gesture);
    void panMoveAction(ui::PanGestureRecognizer& gesture);
    bool shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) override;

    // The item count of a type.
    static std::size_t itemCountForType(std::int64_t type);

protected:
    void initView() override;

private:
    void selectItem(LabItemView* itemView);
    void layoutStrip(std::size_t i, double W, double H);

    std::int64_t type_;
    bool thumb_;
    std::int64_t itemCorner_ = 15;
};

}  // namespace vl
