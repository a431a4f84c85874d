/*
 * Binds a node to the cell's views, frames its picture from the stored crop and turns pinches and
 * drags into a new crop. configWithNode sets or requests the picture, then calls setupViews, which
 * sizes bodyView first because the picture's frame and the watermark are computed from its bounds.
 * A gesture changes only imageView; when it ends, adjustImageView settles the frame and writeBack
 * stores it in the node. forbidLayoutSubviews goes up when a gesture begins and comes down in
 * writeBack, or in finishPinch for an empty frame, so a new way out of a gesture must reach one of
 * them.
 */
#include "canvas/lab_photo_cell.h"

#include <algorithm>

#include "platform/gfx/image_tint.h"
#include "canvas/lab_item_view.h"
#include "controls/custom_blur_button.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_animation.h"
#include "toolkit/image_manager.h"
#include "toolkit/watermark_node.h"

namespace vl {

namespace {

gfx::Color accent() { return gfx::Color::p3(4, 178, 106); }
// The watermark type for which setupWatermark ignores the stored ratio and position and covers the
// whole body.
constexpr long kFullCanvasWatermark = 9;

}  // namespace

LabPhotoCell::~LabPhotoCell() {
    // Freeing the cell empties the image view.
    if (imageView) imageView->setImage(nullptr);
}

void LabPhotoCell::initView() {
    ui::CollectionViewCell::initView();
    const gfx::Rect cellBounds = bounds();
    setClipsToBounds(true);
    layer()->setBorderWidth(0);
    layer()->setBorderColor(accent());
    contentView()->setUserInteractionEnabled(true);
    contentView()->setMultipleTouchEnabled(true);

    bodyView = ui::make<ui::View>(cellBounds);
    bodyView->setClipsToBounds(true);
    bodyView->setUserInteractionEnabled(true);
    bodyView->setMultipleTouchEnabled(true);
    bodyView->layer()->setBorderWidth(0);
    bodyView->layer()->setBorderColor(accent());
    contentView()->addSubview(bodyView);

    imageView = ui::make<ui::ImageView>(cellBounds);
    imageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView->setClipsToBounds(true);
    imageView->setBackgroundColor(gfx::Color::p3(235, 239, 242));
    imageView->setUserInteractionEnabled(true);
    imageView->setMultipleTouchEnabled(true);
    bodyView->addSubview(imageView);

    // The cell owns the recognizers and the button, so their callbacks hold it weakly; a strong
    // capture would form a cycle and the cell would never be freed.
    auto weak = weakSelf<LabPhotoCell>();
    pinchGesture = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->pinchAction(static_cast<ui::PinchGestureRecognizer&>(g));
    });
    // Both recognizers stay off until configWithNode binds a node with forWatermark set.
    pinchGesture->setEnabled(false);
    imageView->addGestureRecognizer(pinchGesture);
    panGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->panAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    panGesture->setEnabled(false);
    imageView->addGestureRecognizer(panGesture);

    deleteButton = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 30, 30});
    deleteButton->setIcon(gfx::imageWithTintColor(gfx::imageNamed("delete"), gfx::Color::sRGB(1, 0, 0)));
    deleteButton->setIconSize({16, 16});
    deleteButton->setHidden(true);
    deleteButton->setClipsToBounds(true);
    if (deleteButton->bgBlurView()) deleteButton->bgBlurView()->setHidden(true);
    deleteButton->clickBlock = [weak](CustomBlurButton&) {
        auto self = weak.lock();
        // deleteBlock is looked up at the click, so a host may set or replace it after the cell is
        // built.
        if (self && self->deleteBlock) self->deleteBlock(*self);
    };
    contentView()->addSubview(deleteButton);

    // Added after imageView, so it draws over the picture; bodyView's clipping cuts off whatever
    // reaches past the body.
    watermarkLayer = ui::Layer::make();
    watermarkLayer->setContentsScale(ui::Screen::main().scale());
    watermarkLayer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    bodyView->layer()->addSublayer(watermarkLayer);
}

void LabPhotoCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    if (forbidLayoutSubviews) return;
    const gfx::Size b = deleteButton->bounds().size;
    // Half the button's size in from the right and top edges: in a cell 100 points wide the
    // 30-point button is centred at (85, 15).
    deleteButton->setCenter({bounds().width() - b.width / 2, b.height / 2});
}

void LabPhotoCell::configWithNode(const LabNodePtr& node) {
    node_ = node;
    // Raised on every call, also for nullptr, so a load started for an earlier node no longer
    // matches when it answers.
    const std::uint64_t generation = ++loadGeneration_;
    if (node) {
        pinchGesture->setEnabled(node->forWatermark);
        panGesture->setEnabled(node->forWatermark);
        if (node->asset()) {
            auto weak = weakSelf<LabPhotoCell>();
            ImageManager::sharedInstance().getThumbImageFromPHAsset(
                *node->asset(), {1080, 1080}, false,
                [weak, generation](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                    // The generation is compared in the same main-queue block that sets the
                    // picture, so no other configWithNode on the main thread can come between the
                    // check and the set.
                    base::DispatchQueue::main().async([weak, generation, image] {
                        auto self = weak.lock();
                        // Dropped when the cell was given another node meanwhile.
                        if (!self || !image || self->loadGeneration_ != generation) return;
                        self->imageView->setImage(image);
                    });
                });
        } else if (node->image()) {
            imageView->setImage(node->image());
        } else {
            imageView->setImage(nullptr);
        }
    } else {
        imageView->setImage(nullptr);
    }
    // Runs without waiting for a library picture: the frames come from the node's numbers, not
    // from the loaded image.
    setupViews();
}

void LabPhotoCell::setupViews() {
    const gfx::Rect cell = bounds();
    if (!node_) {
        bodyView->setFrame(cell);
        return;
    }
    // Without a target ratio the body takes the picture's own shape, centred. In a 100 x 100 cell
    // a ratio of 2 gives 100 x 50 at (0, 25), and a ratio of 0.5 gives 50 x 100 at (25, 0).
    if (node_->forWatermark && node_->targetRatio <= 0) {
        const double r = node_->srcRatio();
        const gfx::Size size = r > 1 ? gfx::Size{cell.width(), cell.width() / r} : gfx::Size{cell.height() * r, cell.height()};
        bodyView->setFrame({(cell.width() - size.width) / 2, (cell.height() - size.height) / 2, size.width, size.height});
    } else {
        bodyView->setFrame(cell);
    }
    imageView->setTransform(gfx::AffineTransform::identity());
    imageView->setFrame(node_->frameWithWidth(bodyView->bounds().width()));
    if (node_->forWatermark) setupWatermark();
}

void LabPhotoCell::setupWatermark() {
    const WatermarkNodePtr watermark = node_ ? node_->watermark : nullptr;
    const gfx::ImagePtr picture = watermark ? watermark->image : nullptr;
    // Set before the early return, so a node without a watermark picture clears the one shown
    // before.
    watermarkLayer->setContents(picture);
    if (!picture) return;
    const gfx::Size body = bodyView->bounds().size;
    if (watermark->type == kFullCanvasWatermark) {
        // A centred square as long as the body's longer side. A 100 x 60 body gets 100 x 100
        // centred at (50, 30), with 20 points cut off at the top and at the bottom.
        const double side = std::max(body.width, body.height);
        watermarkLayer->setBounds({0, 0, side, side});
        watermarkLayer->setPosition({body.width / 2, body.height / 2});
        return;
    }
    const gfx::Size p = picture->size();
    const double width = body.width * watermark->ratio;
    // The height follows from the picture's shape; an empty picture size counts as square, which
    // avoids dividing by zero. With a body 200 wide, a ratio of 0.25 and a 100 x 50 picture, the
    // layer is 50 x 25.
    const double aspect = p.width * p.height > 0 ? p.width / p.height : 1;
    watermarkLayer->setBounds({0, 0, width, width / aspect});
    watermarkLayer->setPosition({watermark->position.x * body.width, watermark->position.y * body.height});
}

// This border is on the cell's own layer, while the gestures draw theirs on bodyView's, so ending
// a gesture leaves the selection border alone.
void LabPhotoCell::showHighlightedStatus(bool highlighted) { layer()->setBorderWidth(highlighted ? 3 : 0); }

void LabPhotoCell::pinchAction(ui::PinchGestureRecognizer& gesture) {
    const auto state = gesture.state();
    if (state == ui::GestureRecognizerState::Began) {
        bodyView->layer()->setBorderWidth(2);
        forbidLayoutSubviews = true;
    } else if (state == ui::GestureRecognizerState::Changed) {
        const gfx::Point center = imageView->center();
        const gfx::Rect b = imageView->bounds();
        imageView->setBounds({b.origin, pinchedCoverSize(b.size, gesture.scale(), bodyView->bounds().size)});
        // Putting the centre back makes the picture grow and shrink about its own middle.
        imageView->setCenter(center);
        // Makes the next scale relative to this step. Two steps of 1.1 then give 1.21 in all;
        // without the reset the accumulated scale would be applied again at each step.
        gesture.setScale(1);
    } else {
        // Takes every state other than Began and Changed, so a cancelled pinch is settled and
        // written back like a finished one.
        bodyView->layer()->setBorderWidth(0);
        finishPinch();
    }
}

void LabPhotoCell::panAction(ui::PanGestureRecognizer& gesture) {
    const auto state = gesture.state();
    if (state == ui::GestureRecognizerState::Began) {
        bodyView->layer()->setBorderWidth(2);
        forbidLayoutSubviews = true;
        return;
    }
    if (panPictureStep(gesture, *imageView)) {
        bodyView->layer()->setBorderWidth(0);
        adjustImageView();
    }
}

void LabPhotoCell::finishPinch() {
    const gfx::Rect f = imageView->frame();
    // An empty frame has no crop to compute, so the node and updateBlock are left alone; the flag
    // is lowered here because writeBack is not reached.
    if (f.width() == 0 || f.height() == 0) {
        forbidLayoutSubviews = false;
        return;
    }
    adjustImageView();
}

void LabPhotoCell::adjustImageView() {
    const gfx::Rect f = imageView->frame();
    const std::optional<gfx::Point> settled = coverSettledOrigin(f, bodyView->bounds().size);
    // No settled origin means the picture can stay where it is, so the crop is written at once.
    if (!settled) {
        writeBack();
        return;
    }
    const double nx = settled->x, ny = settled->y, w = f.width(), h = f.height();
    auto picture = imageView;
    auto weak = weakSelf<LabPhotoCell>();
    // Moves the centre and leaves the size alone: a settled x of 0 with a width of 500 gives a
    // centre x of 250. Layout stays forbidden until the completion runs, and the node keeps its
    // old crop until then, so it never receives the unsettled position.
    ui::animate(
        0.3, 0, ui::AnimationOptions::CurveEaseOut, [picture, nx, ny, w, h] { picture->setCenter({nx + w / 2, ny + h / 2}); },
        [weak](bool) {
            if (auto self = weak.lock()) self->writeBack();
        });
}

// Stores the frame as fractions of the displayed picture, which makes the crop independent of the
// cell's size. A picture 500 wide at x = -50 in a body 300 wide gives xRatio -0.1 and widthRatio
// 0.6. The size check guards the divisions.
void LabPhotoCell::writeBack() {
    const gfx::Rect f = imageView->frame();
    const gfx::Size body = bodyView->bounds().size;
    if (node_ && f.width() > 0 && f.height() > 0) {
        node_->xRatio = f.x() / f.width();
        node_->yRatio = f.y() / f.height();
        node_->widthRatio = body.width / f.width();
        node_->heightRatio = body.height / f.height();
    }
    // Lowered before the callback, so a layout that updateBlock triggers is not skipped. The
    // callback runs even when no crop was stored.
    forbidLayoutSubviews = false;
    if (updateBlock) updateBlock(*this);
}

}  // namespace vl
