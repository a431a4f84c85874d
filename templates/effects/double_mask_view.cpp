/*
 * Shows two photos through two mask shapes placed in a square body on a canvas, lets the user
 * reframe each photo and move the body, and exports the result. setupViews() computes the window
 * rectangles that hit testing and export both reuse, so it has to run before either. Gestures move
 * the image views directly, and the export reads those frames. Exporting takes two stages:
 * prepareWithMinWidth() renders each window into an export state, then labScreenshotWithMinWidth()
 * or labJPEGWithMinWidth() composes the canvas from that state alone and releases its pictures.
 */
#include "templates/effects/double_mask_view.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "canvas/lab_item_view.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/photo_part.h"
#include "controls/custom_blur_button.h"
#include "editor/lab_setup.h"
#include "templates/effects/effects_photo_support.h"
#include "editor/lab_size_rules.h"
#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/gfx/named_image.h"
#include "platform/gfx/path.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/screen.h"
#include "platform/ui/tap.h"
#include "platform/ui/view_animation.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

// The scale is used as a divisor when the export's layers are built, so a zero or negative value
// is replaced by 1.
double currentScreenScale() {
    const double s = ui::Screen::main().scale();
    return s > 0 ? s : 1;
}

// Width over height. A missing picture or an empty side gives 1, so a layout that multiplies by
// the ratio still gets a usable window.
double pictureRatio(const gfx::ImagePtr& image) {
    if (!image) return 1;
    const gfx::Size s = image->size();
    return s.width > 0 && s.height > 0 ? s.width / s.height : 1;
}

// The origin is scaled along with the size, so the rectangle has to be measured from the same
// corner as the space it is scaled into.
gfx::Rect scaled(const gfx::Rect& r, double k) { return {r.x() * k, r.y() * k, r.width() * k, r.height() * k}; }

}  // namespace

// Settings of another type give a null cast; the fallback is the value that initView() stores. It
// is a float widened to double, as everywhere in this file, so the two compare equal.
double DoubleMaskView::maxHeightRatio() const {
    const auto* s = settings().as<DoubleMaskSettings>();
    return s ? s->maxHeightRatio : double(0.7f);
}

// The body's centre as fractions of the canvas, kept in a size: width is x and height is y.
// Fractions let the body keep its place when the canvas changes size.
gfx::Point DoubleMaskView::contentCenter() const {
    const auto* s = settings().as<DoubleMaskSettings>();
    return s ? gfx::Point{s->contentCenter.width, s->contentCenter.height} : gfx::Point{0.5, 0.5};
}

gfx::ImagePtr DoubleMaskView::maskImage(bool left, long style) {
    // The styles in the picture names count from 1, so style 1 on the left is "left-mask-1".
    // styleHeightRatio() counts from 0, and callers that hold an index add 1 here.
    return gfx::imageNamed(std::string(left ? "left-mask-" : "right-mask-") + std::to_string(style));
}

double DoubleMaskView::styleHeightRatio(long styleIndex) {
    // Index 0, and any index not listed, falls through to 0.7, the one height at which
    // windowLayout() staggers the windows.
    if (styleIndex == 1) return double(0.8f);
    if (styleIndex == 2) return 1.0;
    return double(0.7f);
}

void DoubleMaskView::initView() {
    // The base class sets itself up first; after that come the settings, the masks, the nodes, the
    // views and the gestures, each using what was made before it.
    LabBaseView::initView();
    auto& s = mutableSettingsAs<DoubleMaskSettings>();
    s.allowCanvasRatio = true;
    s.canvasRatio = 1;
    s.canvasRatioString = "1:1";
    s.contentCenter = {0.5, 0.5};
    s.maxHeightRatio = double(0.7f);
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(s.canvasColorArray.front());

    leftMaskImage = maskImage(true, 1);
    rightMaskImage = maskImage(false, 1);
    // The mask ratios have to be known before the nodes are made, because each node crops its
    // photo to its mask's shape.
    leftMaskImgRatio = pictureRatio(leftMaskImage);
    rightMaskImgRatio = pictureRatio(rightMaskImage);

    auto left = LabNode::make(), right = LabNode::make();
    left->reloadWithTargetRatio(leftMaskImgRatio);
    right->reloadWithTargetRatio(rightMaskImgRatio);
    nodeArray = {left, right};

    // A repeated call replaces the views, so the earlier body and handle are taken out before new
    // ones are added.
    if (bodyView) bodyView->removeFromSuperview();
    if (panButton) panButton->removeFromSuperview();
    const double scale = currentScreenScale();
    bodyView = ui::make<ui::View>(gfx::Rect{});
    bodyView->setClipsToBounds(true);
    // Touches are left to this view's own recognisers, which work out from the position inside the
    // body which photo is meant.
    bodyView->setUserInteractionEnabled(false);
    addSubview(bodyView);
    bodyDashLayer = ui::ShapeLayer::make();
    bodyDashLayer->setLineWidth(2);
    bodyDashLayer->setStrokeColor(gfx::Color::displayP3(170 / 255.0, 178 / 255.0, 189 / 255.0, 1));
    bodyDashLayer->setLineDashPattern({3, 3});
    bodyDashLayer->setLineCap(gfx::LineCap::Square);
    bodyDashLayer->setFillColor(std::nullopt);
    bodyDashLayer->setContentsScale(scale);
    // Added before the windows, so the dashed outline lies behind the photos.
    bodyView->layer()->addSublayer(bodyDashLayer);

    // Each side is a clipping window, in it an item that carries the mask, and in that the photo.
    // Since the mask belongs to the item, moving or resizing the photo leaves the shape where it
    // is.
    for (bool isLeft : {true, false}) {
        auto window = ui::make<ui::View>(gfx::Rect{});
        window->setClipsToBounds(true);
        auto item = ui::make<ui::View>(gfx::Rect{});
        item->setClipsToBounds(true);
        auto image = ui::make<ui::ImageView>(gfx::Rect{});
        image->setContentMode(ui::ContentMode::ScaleAspectFill);
        image->setBackgroundColor(gfx::Color::displayP3(0.6, 0.6, 0.6, 1));
        auto mask = ui::Layer::make();
        mask->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
        mask->setContentsScale(scale);
        item->layer()->setMask(mask);
        item->addSubview(image);
        window->addSubview(item);
        bodyView->addSubview(window);
        (isLeft ? leftView : rightView) = window;
        (isLeft ? leftItemView : rightItemView) = item;
        (isLeft ? leftImgView : rightImgView) = image;
        (isLeft ? leftMaskLayer : rightMaskLayer) = mask;
    }

    // The view owns its recognisers. A strong reference in their handlers would form a cycle and
    // keep the view alive, so each handler locks a weak one.
    auto weak = weakSelf<DoubleMaskView>();
    tapGesture_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->tapAction(static_cast<ui::TapGestureRecognizer&>(g));
    });
    addGestureRecognizer(tapGesture_);
    pinchGesture_ = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->pinchAction(static_cast<ui::PinchGestureRecognizer&>(g));
    });
    addGestureRecognizer(pinchGesture_);
    panGesture_ = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->panAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    addGestureRecognizer(panGesture_);

    panButton = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 30, 30});
    panButton->setIcon(gfx::imageNamed("pan"));
    panButton->setIconSize({20, 20});
    panButton->layer()->setCornerRadius(15);
    panButton->setClipsToBounds(true);
    panButton->setHidden(true);
    // The button inside the handle is switched off; the handle is there only to be dragged.
    if (panButton->customButton()) panButton->customButton()->setEnabled(false);
    moveGesture_ = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->panMoveAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    // This recogniser sits on the handle and not on the whole view: a drag on the handle moves the
    // body, while a drag on a window moves its photo through panGesture_.
    panButton->addGestureRecognizer(moveGesture_);
    addSubview(panButton);
}

void DoubleMaskView::setupWithLeftMaskImage(gfx::ImagePtr left, gfx::ImagePtr right, double ratio) {
    // The left picture stands for the whole style. If it is the one already set, the right picture
    // and the height ratio are ignored as well, so a new ratio takes effect only together with a
    // new left mask.
    if (left == leftMaskImage) return;
    leftMaskImage = std::move(left);
    rightMaskImage = std::move(right);
    leftMaskImgRatio = pictureRatio(leftMaskImage);
    rightMaskImgRatio = pictureRatio(rightMaskImage);
    // Only the stored values change here; the windows keep their old frames until setupViews()
    // runs.
    mutableSettingsAs<DoubleMaskSettings>().maxHeightRatio = ratio;
}

DoubleMaskLayout DoubleMaskView::windowLayout(double b, double heightRatio, double maskRatio) {
    // Works in the body's own points: b is its side, c the window height and w the window width.
    // With b = 300, a height ratio of 0.7 and a mask ratio of 0.6, c is 210 and w is 126.
    const double c = b * heightRatio;
    const double w = c * maskRatio;
    DoubleMaskLayout out;
    // The limit lies a little above 0.7, so that value passes whatever its float rounding, while
    // 0.8 and 1 give windows side by side.
    out.staggered = heightRatio <= 0.71;
    gfx::Point lc, rc;
    if (out.staggered) {
        // In the 300-point example the centres are (105, 120) and (195, 180). The left window
        // covers x 42 to 168 and the right one 132 to 258, so they overlap in the middle and the
        // right one hangs 60 lower.
        lc = {double(0.14f) * b + w / 2, double(0.4f) * b};
        rc = {b - w / 2 - double(0.14f) * b, double(0.6f) * b};
    } else {
        // Side by side, the windows meet at the middle of the body: with b = 300, a height ratio
        // of 1 and a mask ratio of 0.5 they cover 0 to 150 and 150 to 300.
        lc = {b / 2 - w / 2, b / 2};
        rc = {b / 2 + w / 2, b / 2};
    }
    out.left = {lc.x - w / 2, lc.y - c / 2, w, c};
    out.right = {rc.x - w / 2, rc.y - c / 2, w, c};
    return out;
}

void DoubleMaskView::setupViews() {
    LabBaseView::setupViews();
    // Without a body there are no subviews to place, so only the base class's layout is done.
    if (!bodyView) return;
    const double W = bounds().width(), H = bounds().height();
    const double b = std::min(W, H);
    // Ratios from about 0.9 to 1.1 count as square. The body then fills the shorter side, leaving
    // next to no room to move it.
    const bool square = std::abs(settings().canvasRatio - 1) <= 0.1;
    // A square canvas puts the body back in the middle.
    if (square) mutableSettingsAs<DoubleMaskSettings>().contentCenter = {0.5, 0.5};
    // The outline and the handle serve to move the body, so both go when it is fixed in the middle
    // and in thumbnails.
    bodyDashLayer->setHidden(square || thumb());
    if (panButton) panButton->setHidden(square || thumb());

    // Read only after the reset above, so a square canvas gets the middle and any other canvas the
    // place last stored by panMoveAction().
    const gfx::Point cc = contentCenter();
    bodyView->setBounds({0, 0, b, b});
    bodyView->setCenter({cc.x * W, cc.y * H});
    bodyDashLayer->setFrame({0, 0, b, b});
    bodyDashLayer->setPath(gfx::Path::roundedRect({0, 0, b, b}, 15));

    // The left mask's ratio shapes both windows, so the two are the same size even if the right
    // picture differs.
    const DoubleMaskLayout layout = windowLayout(b, maxHeightRatio(), leftMaskImgRatio);
    leftView->setFrame(layout.left);
    rightView->setFrame(layout.right);
    // Kept for later: prepareWithMinWidth() copies both rectangles into the export state.
    leftMaskRect = layout.left;
    rightMaskRect = layout.right;
    // The box from the left window's top left corner to the right window's bottom right one, used
    // to reject touches elsewhere. In the 300-point example it runs from (42, 15) to (258, 285).
    contentRect = {layout.left.x(), layout.left.y(), layout.right.maxX() - layout.left.x(), layout.right.maxY() - layout.left.y()};
    for (int i = 0; i < 2; ++i) {
        const auto& window = i == 0 ? leftView : rightView;
        const auto& item = i == 0 ? leftItemView : rightItemView;
        const auto& mask = i == 0 ? leftMaskLayer : rightMaskLayer;
        const auto& image = i == 0 ? leftImgView : rightImgView;
        const gfx::Rect local{0, 0, window->bounds().width(), window->bounds().height()};
        item->setFrame(local);
        mask->setFrame(local);
        mask->setContents(i == 0 ? leftMaskImage : rightMaskImage);
        const LabNodePtr node = std::size_t(i) < nodeArray.size() ? nodeArray[std::size_t(i)] : nullptr;
        // The node turns its stored crop into a frame for this window width, so a layout pass
        // replaces whatever frame a gesture left. That is why gestures raise forbidLayoutSubviews.
        image->setFrame(node ? node->frameWithWidth(local.width()) : local);
    }
    editLeft = false;
    // Runs last, because the handle's place is derived from the body's new centre and size.
    setupPanButton();
}

void DoubleMaskView::setupPanButton() {
    if (!panButton || !bodyView) return;
    const gfx::Point c = bodyView->center();
    const gfx::Size body = bodyView->bounds().size, handle = panButton->bounds().size;
    // Puts the handle inside the body's top right corner. For a 300-point body centred at (195,
    // 195) and a 30-point handle, its centre is (330, 60).
    panButton->setCenter({c.x + body.width / 2 - handle.width / 2, c.y - body.height / 2 + handle.height / 2});
    bringSubviewToFront(panButton.get());
}

void DoubleMaskView::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    for (const auto& v : {leftView, rightView}) {
        if (!v) continue;
        v->setUserInteractionEnabled(enable);
        v->setMultipleTouchEnabled(enable);
    }
}

void DoubleMaskView::highlightAtIndex(long index, bool highlighted) {
    // A negative index means that nothing is singled out, and both windows return to full opacity;
    // otherwise the other window fades to 0.3.
    LabBaseView::highlightAtIndex(index, highlighted);
    const std::shared_ptr<ui::View> windows[] = {leftView, rightView};
    for (long i = 0; i < 2; ++i)
        if (windows[i]) windows[i]->setAlpha(index < 0 || i == index ? 1 : 0.3);
}

// --- Touches -------------------------------------------------------------------------------------------

long DoubleMaskView::tapIndexAt(gfx::Point p) const {
    const double side = bodyView ? bodyView->bounds().width() : 0;
    // The body is split by the diagonal from its top right to its bottom left corner, and the half
    // below belongs to the right window. With a side of 300, (105, 120) gives 0 and (195, 180)
    // gives 1. This also settles touches where staggered windows overlap.
    return p.y > side - p.x ? 1 : 0;
}

bool DoubleMaskView::pinchLeftAt(gfx::Point p) const {
    const double side = bodyView ? bodyView->bounds().width() : 0;
    // The same diagonal as for taps, but a point exactly on it counts as right here and as left in
    // tapIndexAt().
    return p.y < side - p.x;
}

// Both accessors follow editLeft, which a pinch or drag sets when it begins, so one gesture keeps
// to one photo even if the fingers cross into the other window.
std::shared_ptr<ui::ImageView> DoubleMaskView::editingImageView() const { return editLeft ? leftImgView : rightImgView; }
std::shared_ptr<ui::View> DoubleMaskView::editingWindow() const { return editLeft ? leftView : rightView; }

void DoubleMaskView::tapAction(ui::TapGestureRecognizer& gesture) {
    if (nodeArray.size() < 2 || !bodyView) return;
    const gfx::Point p = gesture.locationInView(bodyView.get());
    // The box also takes in the empty corners beside staggered windows, so a tap there still
    // selects the photo on its side of the diagonal.
    if (!contentRect.contains(p)) return;
    const long i = tapIndexAt(p);
    // A second tap on the photo being edited ends the editing. selectBlock runs in both cases and
    // gets the tapped node.
    if (i == editingIndex()) {
        endEditingView();
    } else {
        setEditingIndex(i);
    }
    if (selectBlock) selectBlock(nodeArray[std::size_t(i)]);
}

void DoubleMaskView::pinchAction(ui::PinchGestureRecognizer& gesture) {
    if (!bodyView) return;
    const auto state = gesture.state();
    if (state == ui::GestureRecognizerState::Began) {
        const gfx::Point p = gesture.locationInView(bodyView.get());
        // Decided once, when the pinch begins. A pinch that starts outside is ignored to its end,
        // even if it later moves over a photo.
        gestureInside_ = contentRect.contains(p);
        if (gestureInside_) editLeft = pinchLeftAt(p);
    }
    if (!gestureInside_) return;
    if (state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Changed) {
        // While this is set the photo's live size must not be overwritten; setupViews() would put
        // back the frame stored in the node. Each way out of the gesture clears it again.
        forbidLayoutSubviews = true;
        const auto image = editingImageView();
        const gfx::Rect b = image->bounds();
        // The centre is read before the bounds change and written back after, so the photo grows
        // and shrinks about its own middle.
        const gfx::Point center = image->center();
        image->setBounds({b.origin, pinchedCoverSize(b.size, gesture.scale(), editingWindow()->bounds().size)});
        image->setCenter(center);
        // The recogniser's scale adds up from the start of the pinch. Resetting it makes each step
        // apply only what is new: two steps of 1.1 give 1.21, whereas reading 1.1 and then 1.21
        // without the reset would give 1.331.
        gesture.setScale(1);
    } else if (state == ui::GestureRecognizerState::Ended) {
        finishPinch();
    } else {
        // A pinch that is cancelled or fails doesn't settle the photo, but it still has to allow
        // layout again.
        forbidLayoutSubviews = false;
    }
}

void DoubleMaskView::panAction(ui::PanGestureRecognizer& gesture) {
    if (!bodyView) return;
    const auto state = gesture.state();
    const gfx::Point t = gesture.translationInView(this);
    if (state == ui::GestureRecognizerState::Began) {
        const gfx::Point p = gesture.locationInView(bodyView.get());
        gestureInside_ = contentRect.contains(p);
        // The translation at the start is the baseline, and later steps move the photo by the
        // difference only. After a reading of 12, a reading of 20 moves it by 8.
        panTranslation_ = t;
        if (gestureInside_) {
            editLeft = pinchLeftAt(p);
            forbidLayoutSubviews = true;
        }
        return;
    }
    if (!gestureInside_) return;
    if (state == ui::GestureRecognizerState::Ended || state == ui::GestureRecognizerState::Failed ||
        state == ui::GestureRecognizerState::Cancelled) {
        // However the drag ends, the photo is settled over its window, and adjustImageView() is
        // what clears forbidLayoutSubviews.
        adjustImageView();
        return;
    }
    const auto image = editingImageView();
    const gfx::Point c = image->center();
    image->setCenter({c.x + t.x - panTranslation_.x, c.y + t.y - panTranslation_.y});
    panTranslation_ = t;
}

void DoubleMaskView::finishPinch() {
    const auto image = editingImageView();
    const gfx::Rect f = image ? image->frame() : gfx::Rect{};
    // An empty frame can't be settled over the window, so only the layout lock is lifted.
    if (f.width() == 0 || f.height() == 0) {
        forbidLayoutSubviews = false;
        return;
    }
    adjustImageView();
}

void DoubleMaskView::adjustImageView() {
    const auto image = editingImageView();
    const auto window = editingWindow();
    if (!image || !window) return;
    const gfx::Rect f = image->frame();
    const std::optional<gfx::Point> settled = coverSettledOrigin(f, window->bounds().size);
    // No origin to settle to means that there is nothing to animate, so no completion handler will
    // run and the lock has to be lifted here.
    if (!settled) {
        forbidLayoutSubviews = false;
        return;
    }
    // The numbers are captured by value, and only the centre is animated, from the settled origin
    // plus half the size. The photo's size stays as the gesture left it.
    const double nx = settled->x, ny = settled->y, w = f.width(), h = f.height();
    // The view may be gone before the 0.3 seconds are over, so the completion handler holds it
    // weakly. Layout stays locked until then, so it can't cut into the movement.
    auto weak = weakSelf<DoubleMaskView>();
    ui::animate(
        0.3, 0, ui::AnimationOptions::CurveEaseOut, [image, nx, ny, w, h] { image->setCenter({nx + w / 2, ny + h / 2}); },
        [weak](bool) {
            if (auto self = weak.lock()) self->forbidLayoutSubviews = false;
        });
}

void DoubleMaskView::panMoveAction(ui::PanGestureRecognizer& gesture) {
    if (!bodyView) return;
    const auto state = gesture.state();
    const double W = bounds().width(), H = bounds().height();
    if (state == ui::GestureRecognizerState::Ended || state == ui::GestureRecognizerState::Failed) {
        gfx::Point c = bodyView->center();
        // Within 5 points of the middle the body snaps to it, each axis by itself. On a canvas 390
        // wide, a centre at 192 goes to 195 and one at 201 stays.
        if (std::abs(c.x - W / 2) <= 5) c.x = W / 2;
        if (std::abs(c.y - H / 2) <= 5) c.y = H / 2;
        bodyView->setCenter(c);
    } else if (state != ui::GestureRecognizerState::Began) {
        const gfx::Point t = gesture.translationInView(panButton.get());
        const gfx::Point c = bodyView->center();
        bodyView->setCenter({c.x + t.x, c.y + t.y});
        // Zeroing the translation makes each step relative to the last one. Without it the whole
        // distance dragged so far would be added again at every change.
        gesture.setTranslation({0, 0}, panButton.get());
    }
    // The handle isn't a child of the body, so it has to be moved along after every step.
    setupPanButton();
    // The place is stored as fractions, for example 234 of 390 as 0.6, for the next layout and the
    // export to read. An empty canvas is left out to avoid dividing by zero.
    if (W > 0 && H > 0) {
        const gfx::Point c = bodyView->center();
        mutableSettingsAs<DoubleMaskSettings>().contentCenter = {c.x / W, c.y / H};
    }
}

// --- Photos --------------------------------------------------------------------------------------------

void DoubleMaskView::reloadDataAtIndex(long index) {
    // A negative index reloads both sides through two calls of this method.
    if (index < 0) {
        reloadDataAtIndex(0);
        reloadDataAtIndex(1);
        return;
    }
    if (index > 1 || std::size_t(index) >= nodeArray.size()) return;
    const auto image = index == 0 ? leftImgView : rightImgView;
    if (!image) return;
    const LabNodePtr node = nodeArray[std::size_t(index)];
    // Counts up for every reload, including one that needs no loading, so a picture still on its
    // way for an earlier photo finds a newer number and is dropped.
    const std::uint64_t generation = ++loadGeneration_[index];
    if (node->asset()) {
        // The preview asks for a smaller picture in thumbnails; the export decodes the photo
        // afresh and doesn't depend on this size.
        const double side = thumb() ? 200 : 1080;
        auto weak = weakSelf<DoubleMaskView>();
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *node->asset(), {side, side}, false,
            [weak, generation, index](const gfx::ImagePtr& picture, const std::string&, const std::string&) {
                // The image view is touched on the main queue only, and the number is compared
                // there too, right before the picture is set. A null picture leaves the current
                // one in place.
                base::DispatchQueue::main().async([weak, generation, index, picture] {
                    auto self = weak.lock();
                    if (!self || !picture || self->loadGeneration_[index] != generation) return;
                    (index == 0 ? self->leftImgView : self->rightImgView)->setImage(picture);
                });
            });
    } else {
        image->setImage(node->image());
    }
}

// --- Export --------------------------------------------------------------------------------------------

// The clips' coverage is painted first (an opaque white fill leaves each pixel's coverage in every
// byte); then each row of the part is laid over it scaled by that coverage, as the context mixes a
// drawing into partly covered pixels. The rows come in bands decoded at once, each band from a
// reader of its own and each on its own thread, every band writing only its own rows.
gfx::ImagePtr DoubleMaskView::maskedPhotoRows(const LabNode& node, const base::Value::Data& bytes, const gfx::Rect& photoFrame,
                         const gfx::Rect& visible, const gfx::Rect& clipFrame, gfx::Size bounds, const gfx::ImagePtr& mask) {
    // Null from this function means that it could not do the job, not that the photo is missing;
    // the caller then takes its slower route.
    if (bytes.empty()) return nullptr;
    // Opened before the bitmap is made, so a photo that can't be read by rows costs no memory. The
    // same reader later serves band 0.
    std::unique_ptr<gfx::JPEGAreaRows> first = photoPartRows(node, photoFrame, visible, 1, 2, bytes, nullptr);
    if (!first) return nullptr;
    int W = 0, H = 0;
    if (!gfx::ImageRenderer::pixelSizeFor(bounds, 1, &W, &H)) return nullptr;
    gfx::BitmapPtr bitmap = gfx::Bitmap::create(W, H, gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::displayP3());
    if (!bitmap) return nullptr;
    if (auto ctx = gfx::BitmapContext::wrap(bitmap, gfx::BitmapContext::Origin::TopLeft, 1)) {
        // Both clips have to be set before the fill. Fully covered pixels then hold 255 in each
        // byte, pixels outside hold 0, and edge pixels hold something between.
        ctx->clipToMask({0, 0, bounds.width, bounds.height}, mask);
        ctx->clipToRect(clipFrame);
        ctx->setFillColor(gfx::Color::displayP3(1, 1, 1, 1));
        ctx->fillRect({0, 0, bounds.width, bounds.height});
    } else {
        return nullptr;
    }
    // Bands on whole rows of the window; too few rows make one band.
    const int pieces = H >= 64 * kPhotoBands ? kPhotoBands : 1;
    std::vector<int> edges(std::size_t(pieces) + 1);
    // Each edge is the end of one band and the start of the next, so the rows are shared out
    // without gaps or overlaps. With 4 pieces and H = 1001 the edges are 0, 250, 501, 751 and
    // 1001.
    for (int i = 0; i <= pieces; ++i) edges[std::size_t(i)] = int(std::lround(double(H) * i / pieces));
    // One string per band, so the threads never write to the same one. An empty string means that
    // the band succeeded.
    std::vector<std::string> failures(static_cast<std::size_t>(pieces));
    // Band i lays the rows [edges[i], edges[i + 1]) of the window; rows its box does not reach are
    // left transparent.
    const auto band = [&](int i, std::unique_ptr<gfx::JPEGAreaRows> rows) {
        const int r0 = edges[std::size_t(i)], r1 = edges[std::size_t(i) + 1];
        std::string& why = failures[std::size_t(i)];
        if (!rows) {
            // Nothing of the part shows in these rows, or no reader for them.
            const double top = std::max(visible.minY(), double(r0)), bottom = std::min(visible.maxY(), double(r1));
            if (bottom > top && visible.width() > 0) why = "no rows";
            for (int y = r0; y < r1; ++y) std::fill(bitmap->row(y), bitmap->row(y) + W, 0u);
            return;
        }
        const gfx::JPEGAreaRows::Box& box = rows->box();
        // The box's pixels in the window (it may reach past it by the part's margin).
        const int x0 = std::clamp(box.x, 0, W), x1 = std::clamp(box.x + box.width, 0, W);
        // Clamping to the band's own rows is what keeps one thread from writing into another's,
        // even where the reader's box extends beyond them.
        const int y0 = std::clamp(box.y, r0, r1), y1 = std::clamp(box.y + box.height, r0, r1);
        // Outside the box nothing is drawn: transparent.
        for (int y = r0; y < r1; ++y) {
            std::uint32_t* d = bitmap->row(y);
            if (y < y0 || y >= y1 || x0 >= x1) {
                std::fill(d, d + W, 0u);
                continue;
            }
            std::fill(d, d + x0, 0u);
            std::fill(d + x1, d + W, 0u);
        }
        // Room for 16 rows of the box, four bytes a pixel. A width below 1 is raised to 1 so that
        // the buffer is never empty.
        std::vector<std::uint32_t> line(std::size_t(std::max(box.width, 1)) * 16);
        // Reading starts at the top of the box, because the reader hands its rows out in order;
        // rows above the band are read and skipped further down.
        int y = box.y;
        const int end = std::min(box.y + box.height, y1);
        while (y < end) {
            // The last request is cut to what remains of the box, and the reader may return fewer
            // rows than asked for, so the loop goes on from the count it got.
            const int want = std::min(16, box.y + box.height - y);
            const int n = rows->read(reinterpret_cast<std::uint8_t*>(line.data()), std::size_t(box.width) * 4, want, &why);
            if (n <= 0) {
                // The caller tells failure by a non-empty text, so a read that stops early without
                // a reason has to be given one.
                if (why.empty()) why = "no rows";
                return;
            }
            for (int k = 0; k < n; ++k, ++y) {
                if (y < y0 || y >= y1) continue;
                // The source row starts at box.x, which may be negative, hence the shift by box.x
                // when a pixel is picked.
                const std::uint32_t* s = line.data() + std::size_t(k) * std::size_t(box.width);
                std::uint32_t* d = bitmap->row(y);
                for (int x = x0; x < x1; ++x) {
                    // The coverage, in every byte of the white fill.
                    const unsigned c = d[x] & 255u;
                    if (c == 255) {
                        d[x] = s[x - box.x];
                    } else if (c == 0) {
                        d[x] = 0;
                    } else {
                        const std::uint32_t p = s[x - box.x];
                        std::uint32_t out = 0;
                        // Scales each byte, alpha included, by the coverage with rounding, which
                        // keeps the pixel premultiplied. With coverage 128, a byte of 200 becomes
                        // (25600 + 127) / 255 = 100 and an alpha of 255 becomes 128.
                        for (int sh = 0; sh < 32; sh += 8) out |= ((((p >> sh) & 255u) * c + 127u) / 255u) << sh;
                        d[x] = out;
                    }
                }
            }
        }
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < pieces; ++i)
        threads.emplace_back([&, i] {
            const double top = edges[std::size_t(i)];
            // The last band reaches to the bottom of the visible part, which may lie beyond the
            // final whole row. Taking at least `top` keeps the height from going negative.
            const double bottom = i + 1 == pieces ? std::max(visible.maxY(), top) : edges[std::size_t(i) + 1];
            const gfx::Rect rowsShown{visible.minX(), top, visible.width(), bottom - top};
            const gfx::Rect shown = rowsShown.intersection(visible);
            band(i, shown.isNull() || shown.height() <= 0 ? nullptr
                                                         : photoPartRows(node, photoFrame, shown, 1, 2, bytes, nullptr));
        });
    // Band 0 runs on the calling thread, so there is one thread fewer than there are bands.
    band(0, std::move(first));
    // The threads use locals of this function by reference, so all must be finished before the
    // failures are read or the function returns.
    for (std::thread& t : threads) t.join();
    // One broken band discards the whole picture, so a photo with a strip missing is never
    // exported. The message reads the asset's identifier, so the node must have an asset.
    for (const std::string& why : failures)
        if (!why.empty()) {
            base::log::warning("export: the photo " + node.asset()->localIdentifier + " broke off: " + why);
            return nullptr;
        }
    return gfx::Image::make(std::move(bitmap), 1.0);
}


gfx::Size DoubleMaskView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    // The cast is unchecked and relies on the state under preparation being a
    // DoubleMaskExportState.
    auto& state = static_cast<DoubleMaskExportState&>(preparingState());
    state.pixelSize = size;
    // The layout is copied into the state, so composing the export later doesn't depend on views
    // that may have changed since.
    state.leftMaskRect = leftMaskRect;
    state.rightMaskRect = rightMaskRect;
    state.contentCenter = contentCenter();
    state.screenScale = currentScreenScale();
    state.missingPhotoCount = 0;
    const double m = minWidth;
    // Each window's photo is drawn through its mask.
    struct Window {
        LabNodePtr node;
        gfx::Rect photoFrame;
        gfx::Size bounds;
        gfx::ImagePtr mask;
        bool missing = false;
        gfx::ImagePtr rendered;
    };
    std::vector<Window> windows;
    for (int i = 0; i < 2 && !nodeArray.empty(); ++i) {
        const LabNodePtr& node = i == 0 ? nodeArray.front() : nodeArray.back();
        const auto& imageView = i == 0 ? leftImgView : rightImgView;
        const auto& window = i == 0 ? leftView : rightView;
        const double ratio = i == 0 ? leftMaskImgRatio : rightMaskImgRatio;
        // The render is limited by the photo's shorter side, so a small photo isn't enlarged at
        // this step, and by half the export's shorter side. For m = 1200, a 4000 by 3000 photo
        // gives g = 600 and a 500 by 400 one gives 400.
        double s = m;
        if (node->asset()) s = std::min({m, double(node->asset()->pixelWidth), double(node->asset()->pixelHeight)});
        else if (node->image()) s = std::min({m, node->image()->pixelSize().width, node->image()->pixelSize().height});
        const double g = std::floor(std::min(s, m / 2));
        if (g < 1 || !window || window->bounds().height() <= 0) {
            windows.push_back({});
            continue;
        }
        // Pixels of the render per point of the window: with g = 600 and a window 210 points high
        // it is about 2.86. The photo's frame, gestures included, is scaled by it.
        const double k = g / window->bounds().height();
        windows.push_back({node, scaled(imageView->frame(), k), {std::floor(g * ratio), g}, i == 0 ? leftMaskImage : rightMaskImage});
    }
    // Only the part of each photo that its window shows is decoded, at the pixels the window
    // draws it at; both windows at once, each on its own thread.
    const auto draw = [](Window& w) {
        if (!w.node) return;
        const LabNode& node = *w.node;
        const gfx::Rect clipFrame = w.photoFrame;
        // Only the proportion matters for the fill, so the ratio over 1 stands in for the real
        // pixel size.
        const gfx::Size photoSize{node.srcRatio(), 1};
        const gfx::Rect whole = aspectFillFrame(photoSize, clipFrame);
        const gfx::Rect visible = clipFrame.intersection({0, 0, w.bounds.width, w.bounds.height});
        // This route needs a mask with an alpha channel and a photo from the library. If it gives
        // nothing, the code below draws the same window from a decoded picture.
        if (w.mask && w.mask->hasAlpha() && node.asset()) {
            // The part's rows laid straight into the window's pixels through the mask: no picture
            // of the part besides the window's own.
            const base::Value::Data bytes = photoFileBytes(node);
            if (gfx::ImagePtr rendered = maskedPhotoRows(node, bytes, whole, visible, clipFrame, w.bounds, w.mask)) {
                w.rendered = std::move(rendered);
                return;
            }
        }
        PhotoPart part = photoPart(node, whole, visible, 1);
        // A photo counts as missing when its file is gone or when no picture came out of a part
        // that should show. A part hidden outside the window is not a loss.
        if (node.asset()) w.missing = part.missing || (!part.picture && !part.hidden);
        // A library photo comes back as just the visible part with its own frame. A picture held
        // in memory comes whole and has to be placed to fill the clip.
        const gfx::Rect pictureFrame = node.asset() || !part.picture ? part.frame
                                                                     : aspectFillFrame(part.picture->size(), clipFrame);
        if (w.mask && w.mask->hasAlpha()) {
            // Drawn straight through the mask's alpha: no layer of the photo to composite.
            auto renderer = gfx::ImageRenderer::begin(w.bounds, false, 1);
            if (!renderer) return;
            gfx::BitmapContext& ctx = renderer->context();
            ctx.clipToMask({0, 0, w.bounds.width, w.bounds.height}, w.mask);
            ctx.clipToRect(clipFrame);
            if (part.picture) ctx.drawImage(pictureFrame, part.picture);
            // Lets go of the decoded part before the finished image is taken, so the two aren't
            // held together.
            part = {};
            w.rendered = renderer->image();
            return;
        }
        // For a mask without an alpha channel, or with no picture at all, the window is built from
        // layers and drawn from the tree.
        auto root = ui::Layer::make();
        root->setBounds({0, 0, w.bounds.width, w.bounds.height});
        root->setMasksToBounds(true);
        auto clip = ui::Layer::make();
        clip->setFrame(clipFrame);
        clip->setMasksToBounds(true);
        root->addSublayer(clip);
        auto photo = ui::Layer::make();
        // A child layer's frame is relative to its parent, so the clip's origin is subtracted.
        photo->setFrame(pictureFrame.offsetBy(-clipFrame.x(), -clipFrame.y()));
        if (part.picture) photo->setContents(part.picture);
        clip->addSublayer(photo);
        auto mask = ui::Layer::make();
        mask->setFrame(root->bounds());
        mask->setContents(w.mask);
        root->setMask(mask);
        w.rendered = PublicFunction::screenshotWithLayer(root, 1);
    };
    if (windows.size() == 2 && windows[0].node && windows[1].node) {
        // Each call of draw() writes only to its own Window, and the vector isn't changed while
        // both run, so no lock is needed. The join comes before either result is read.
        std::thread second([&] { draw(windows[1]); });
        draw(windows[0]);
        second.join();
    } else {
        for (Window& w : windows) draw(w);
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].missing) ++state.missingPhotoCount;
        // The missing count and the pictures are written to the state here, after the drawing, and
        // not from the two threads.
        if (windows[i].node) (i == 0 ? state.leftRenderImage : state.rightRenderImage) = windows[i].rendered;
    }
    return size;
}

namespace {

// The export's layer tree: the canvas and the two windows' frozen renders at their mask frames.
std::shared_ptr<ui::Layer> doubleMaskRoot(const DoubleMaskExportState& state, double minWidth) {
    const LabSettings& s = *state.settings;
    const double scale = state.screenScale > 0 ? state.screenScale : 1;
    const gfx::Size px = state.pixelSize;
    const double W = px.width, H = px.height;
    // The body's side in canvas points, computed as in setupViews(); it becomes `m` pixels in the
    // export.
    const double d = std::min(state.viewSize.width, state.viewSize.height);
    const double m = minWidth;
    const double k = d > 0 ? m / d : 1;   // pixels per canvas point
    // The body's top left corner in pixels. With a pixelSize of 1170 by 1560, m = 1170 and the
    // centre at 0.5 on both axes, ox is 0 and oy is 780 - 585 = 195.
    const double ox = state.contentCenter.x * W - m / 2, oy = state.contentCenter.y * H - m / 2;

    auto root = ui::Layer::make();
    root->setContentsScale(scale);
    // Layers are measured in points and drawn at `scale`, so every pixel length is divided by it
    // here to come out at the intended size.
    root->setBounds({0, 0, W / scale, H / scale});
    root->setMasksToBounds(true);
    // A background picture goes before the canvas colour; with neither the root stays transparent.
    if (state.allowCanvasBg && state.bgGradientImg) {
        root->setContents(state.bgGradientImg);
    } else if (!s.canvasColorArray.empty()) {
        root->setBackgroundColor(s.canvasColorArray.front());
    }
    for (int i = 0; i < 2; ++i) {
        const gfx::ImagePtr& picture = i == 0 ? state.leftRenderImage : state.rightRenderImage;
        // A side that could not be rendered is left out, and the canvas shows in its place.
        if (!picture) continue;
        const gfx::Rect r = i == 0 ? state.leftMaskRect : state.rightMaskRect;
        auto layer = ui::Layer::make();
        layer->setContentsScale(scale);
        // The window's rectangle goes from canvas points to pixels by k, is shifted by the body's
        // corner, and is then turned into layer points. The render is stretched to this frame,
        // whatever size it was made at.
        layer->setFrame({(ox + r.x() * k) / scale, (oy + r.y() * k) / scale, r.width() * k / scale, r.height() * k / scale});
        layer->setContents(picture);
        root->addSublayer(layer);
    }
    return root;
}

}  // namespace

gfx::ImagePtr DoubleMaskView::labScreenshotWithMinWidth(double minWidth) {
    auto state = std::dynamic_pointer_cast<DoubleMaskExportState>(exportState());
    // Without a prepared state of the right type there is nothing to compose.
    if (!state) return nullptr;
    state->imageInfo = SameDayMetadataRule::imageInfo(state->nodeArray);
    const double scale = state->screenScale > 0 ? state->screenScale : 1;
    gfx::ImagePtr out = PublicFunction::screenshotWithLayer(doubleMaskRoot(*state, minWidth), scale);
    // The pictures are released as soon as they are drawn, which uses the state up: another export
    // needs prepareWithMinWidth() again.
    state->leftRenderImage = nullptr;
    state->rightRenderImage = nullptr;
    state->bgGradientImg = nullptr;
    return out;
}

std::vector<std::uint8_t> DoubleMaskView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<DoubleMaskExportState>(exportState());
    const gfx::Size px = state ? state->pixelSize : gfx::Size{};
    // JPEG has no transparency, so the strip route is taken only for an opaque canvas. That case,
    // a missing state and an empty size all go to the base class.
    if (!state || !(px.width >= 1 && px.height >= 1) ||
        !effects::opaqueCanvas(state->allowCanvasBg ? state->bgGradientImg : nullptr, state->settings->canvasColorArray))
        return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
    std::optional<base::Value> info;
    // The metadata is gathered beside the encoding. The thread writes only to the local `info`,
    // which is moved into the state after the join.
    std::thread metadata([&] { info = SameDayMetadataRule::imageInfo(state->nodeArray); });
    const double scale = state->screenScale > 0 ? state->screenScale : 1;
    // Strips drawn and encoded at once, band by band: the whole picture is never in memory.
    std::vector<std::uint8_t> bytes = effects::bandedLayerJPEG([&] { return doubleMaskRoot(*state, minWidth); },
                                                               int(px.width), int(px.height), scale, quality, error);
    metadata.join();
    state->imageInfo = std::move(info);
    state->leftRenderImage = nullptr;
    state->rightRenderImage = nullptr;
    state->bgGradientImg = nullptr;
    return bytes;
}

// --- Registration --------------------------------------------------------------------------------------

void DoubleMaskView::registerLabs() {
    // Two ways lead to the view: the registry makes thumbnails and canvases by type, while the
    // set-up below makes the editor's canvas and decides its size.
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<DoubleMaskView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "twoMaskView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<DoubleMaskView>(gfx::Rect{}, false));
    };
    // Every call: the style's masks, both slots at the left mask's ratio, then the canvas ratio.
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        if (auto* two = dynamic_cast<DoubleMaskView*>(&view)) {
            // The index is held to the three styles, 0 to 2; one is added for the mask pictures,
            // which count from 1.
            const long style = std::clamp(context.extraIndex, 0L, 2L);
            gfx::ImagePtr left = maskImage(true, style + 1), right = maskImage(false, style + 1);
            const double ratio = pictureRatio(left);
            // Nodes that already have the ratio are left alone, so repeated calls for the same
            // style don't reload them. Comparing exactly works because the same mask gives the
            // same quotient each time.
            for (const auto& node : two->nodeArray)
                if (node && node->targetRatio != ratio) node->reloadWithTargetRatio(ratio);
            two->setupWithLeftMaskImage(left, right, styleHeightRatio(style));
        }
        return size_rules::canvasRatio(labSizeInput(view, context)).size();
    };
    setup.hooks.panel.applyVariant = [](LabBaseView& view, long) {
        // The variant number isn't needed here, because the size step picks the masks from the
        // context's extraIndex; this only reloads both photos.
        view.reloadDataAtIndex(-1);
        return true;
    };
    // The set-up is moved away, so its fields have to be filled in before this line.
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
