/*
 * Places a node's photo in a cell and turns gestures on it back into crop fractions.
 * configWithNode frames the image view from the node, then fills it at once from a held image or
 * later from the photo library. Pinch and pan move the image view directly, while
 * forbidLayoutSubviews keeps layoutSubviews from putting the stored frame back. When a gesture
 * ends, adjustImageView closes gaps and storeCrop writes the node and lifts that block. initView
 * has to run first, since the setters use the views and recognizers it creates.
 */
#include "wallpapers/wallpaper_item_cell.h"

#include "canvas/lab_item_view.h"
#include "platform/base/dispatch.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/tap.h"
#include "platform/ui/view_animation.h"
#include "toolkit/image_manager.h"

namespace vl {

namespace {

const gfx::Color kPlaceholder = gfx::Color::p3(235, 239, 242);
const gfx::Color kAccent = gfx::Color::p3(4, 178, 106);

}  // namespace

WallpaperItemCell::~WallpaperItemCell() {
    if (cellImageView) cellImageView->setImage(nullptr);
}

void WallpaperItemCell::initView() {
    ui::CollectionViewCell::initView();
    setClipsToBounds(true);
    layer()->setBorderWidth(1);
    layer()->setBorderColor(gfx::Color::whiteColor());
    contentView()->setClipsToBounds(true);
    contentView()->layer()->setBorderWidth(0);
    contentView()->layer()->setBorderColor(kAccent);

    cellImageView = ui::make<ui::ImageView>(bounds());
    cellImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    cellImageView->setClipsToBounds(true);
    cellImageView->setBackgroundColor(kPlaceholder);
    cellImageView->setUserInteractionEnabled(true);
    cellImageView->setMultipleTouchEnabled(true);
    contentView()->addSubview(cellImageView);

    // The cell owns the recognizers, so their handlers hold it weakly; a strong capture would form
    // a cycle and keep the cell alive.
    auto weak = weakSelf<WallpaperItemCell>();
    pinchGesture = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->pinchAction(static_cast<ui::PinchGestureRecognizer&>(g));
    });
    cellImageView->addGestureRecognizer(pinchGesture);
    panGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->panAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    cellImageView->addGestureRecognizer(panGesture);
    tapGesture = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (g.state() != ui::GestureRecognizerState::Ended) return;
        auto self = weak.lock();
        if (self && self->tapBlock) self->tapBlock(*self);
    });
    tapGesture->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock()));
    tapGesture->setEnabled(false);
    contentView()->addGestureRecognizer(tapGesture);
}

void WallpaperItemCell::setThumb(bool thumb) {
    thumb_ = thumb;
    if (thumb) {
        contentView()->setBackgroundColor(kPlaceholder);
        contentView()->layer()->setBorderWidth(showBorder_ ? 1 : 0);
        contentView()->layer()->setBorderColor(gfx::Color::whiteColor());
        cellImageView->setUserInteractionEnabled(false);
    } else {
        contentView()->setBackgroundColor(gfx::Color::clear());
        contentView()->layer()->setBorderWidth(0);
        contentView()->layer()->setBorderColor(kAccent);
        cellImageView->setUserInteractionEnabled(true);
    }
}

// Only records the choice: the border changes at the next setThumb(true), or when configWithNode
// gets a node without a photo.
void WallpaperItemCell::setShowBorder(bool show) { showBorder_ = show; }

void WallpaperItemCell::setCellCornerRadius(std::int64_t radius) {
    cellCornerRadius_ = radius;
    layer()->setCornerRadius(double(radius));
    contentView()->layer()->setCornerRadius(double(radius));
}

void WallpaperItemCell::setAllowTap(bool allow) {
    allowTap_ = allow;
    tapGesture->setEnabled(allow);
}

void WallpaperItemCell::configWithNode(const LabNodePtr& node) {
    node_ = node;
    // Raised for a null node too, so a library photo still loading for the previous node fails the
    // comparison below.
    const std::uint64_t generation = ++loadGeneration_;
    if (!node) {
        cellImageView->setImage(nullptr);
        cellImageView->setBackgroundColor(gfx::Color::clear());
        contentView()->setBackgroundColor(gfx::Color::clear());
        return;
    }
    cellImageView->setFrame(node->frameWithWidth(bounds().width()));
    contentView()->setBackgroundColor(gfx::Color::clear());
    layer()->setBorderWidth(0);
    if (node->asset()) {
        auto weak = weakSelf<WallpaperItemCell>();
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *node->asset(), {1080, 1080}, false,
            [weak, generation](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                // The generation is compared on the main queue, where configWithNode also runs, so
                // the node cannot change between the check and setImage.
                base::DispatchQueue::main().async([weak, generation, image] {
                    auto self = weak.lock();
                    // Dropped when the cell was given another node meanwhile.
                    if (!self || !image || self->loadGeneration_ != generation) return;
                    self->cellImageView->setImage(image);
                    self->photoShown();
                });
            });
    } else if (node->image()) {
        cellImageView->setImage(node->image());
        photoShown();
    } else {
        cellImageView->setImage(nullptr);
        layer()->setBorderWidth(showBorder_ ? 1 : 0);
        cellImageView->setBackgroundColor(kPlaceholder);
    }
}

// updateBlock also fires for a photo that has merely appeared, so a call does not prove that the
// crop changed.
void WallpaperItemCell::photoShown() {
    if (updateBlock) updateBlock(*this);
}

void WallpaperItemCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    if (forbidLayoutSubviews || !node_) return;
    cellImageView->setFrame(node_->frameWithWidth(bounds().width()));
}

void WallpaperItemCell::pinchAction(ui::PinchGestureRecognizer& gesture) {
    forbidLayoutSubviews = true;
    const auto state = gesture.state();
    if (state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Changed) {
        const gfx::Point center = cellImageView->center();
        const gfx::Rect b = cellImageView->bounds();
        cellImageView->setBounds({b.origin, pinchedCoverSize(b.size, gesture.scale(), bounds().size)});
        cellImageView->setCenter(center);
        // Makes each event carry only the change since the last one: a pinch reaching 1.2 and then
        // 1.5 passes on 1.2 and 1.25.
        gesture.setScale(1);
        if (updateBlock) updateBlock(*this);
        return;
    }
    // Any state other than Began or Changed ends the pinch. An empty frame has no ratios to store,
    // so layout is released here; otherwise storeCrop does it.
    const gfx::Rect f = cellImageView->frame();
    if (f.width() > 0 && f.height() > 0) adjustImageView();
    else forbidLayoutSubviews = false;
}

void WallpaperItemCell::panAction(ui::PanGestureRecognizer& gesture) {
    forbidLayoutSubviews = true;
    if (gesture.state() == ui::GestureRecognizerState::Began) return;
    if (panPictureStep(gesture, *cellImageView)) adjustImageView();
}

void WallpaperItemCell::adjustImageView() {
    const gfx::Rect f = cellImageView->frame();
    // No value means the photo needs no move. A 400 x 200 photo dragged to x 50 in a 200 x 200
    // cell settles at x 0, so its centre goes to (200, 100).
    const std::optional<gfx::Point> settled = coverSettledOrigin(f, bounds().size);
    if (!settled) {
        storeCrop();
        return;
    }
    const gfx::Point c{settled->x + f.width() / 2, settled->y + f.height() / 2};
    auto picture = cellImageView;
    auto weak = weakSelf<WallpaperItemCell>();
    // The crop is stored from the completion, whether or not the animation finished, so layout
    // stays blocked while the photo moves.
    ui::animate(0.3, 0, ui::AnimationOptions::CurveEaseOut, [picture, c] { picture->setCenter(c); },
                [weak](bool) {
                    if (auto self = weak.lock()) self->storeCrop();
                });
}

void WallpaperItemCell::storeCrop() {
    const gfx::Rect f = cellImageView->frame();
    const gfx::Size cell = bounds().size;
    // Dividing by the photo's size makes the crop independent of the cell's size: a 400-wide photo
    // at x -100 in a 200-wide cell gives xRatio -0.25 and widthRatio 0.5. An empty frame would
    // divide by zero, so the old crop is kept.
    if (node_ && f.width() > 0 && f.height() > 0) {
        node_->xRatio = f.x() / f.width();
        node_->yRatio = f.y() / f.height();
        node_->widthRatio = cell.width / f.width();
        node_->heightRatio = cell.height / f.height();
    }
    // Released even when nothing was stored, or layoutSubviews would stop following the cell's
    // size. updateBlock comes last so that it sees the new crop.
    forbidLayoutSubviews = false;
    if (updateBlock) updateBlock(*this);
}

}  // namespace vl
