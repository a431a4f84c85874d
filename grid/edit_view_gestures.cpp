// The single-photo editor's gestures: moving, zooming and edge-cropping the photo in its window,
// and moving and scaling the device frame. Every finished change is written into the node as
// fractions and ratios and reported through editBlock.
#include <algorithm>
#include <cmath>

#include "app/shell/view_frame.h"
#include "controls/touch_views.h"
#include "grid/edit_view_controller.h"
#include "platform/ui/image_view.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/view_animation.h"

namespace vl {

namespace {

using State = ui::GestureRecognizerState;

// Failed and Cancelled count as endings too, so a pan that is broken off still reaches the closing
// branches below, where the crop or the frame's centre is stored.
bool finishing(State s) { return s == State::Ended || s == State::Failed || s == State::Cancelled; }

// The band is half-open: a point on its left or top side is inside, one on its right or bottom
// side is not.
bool inBand(gfx::Point p, double x, double y, double w, double h) {
    return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h;
}

}  // namespace

// Just the two pans are held back while a text or sticker is being edited, which leaves the drag
// to that item. Other recognizers are let through.
bool EditViewController::gestureRecognizerShouldBegin(ui::GestureRecognizer* recognizer) {
    const bool pan = recognizer == imagePanGesture.get() || recognizer == contentPanGesture.get();
    return !(pan && (editingText || editingSticker));
}

// Stores the crop in units of the photo's displayed size, which makes it independent of the
// window's size on screen. A 400 x 300 photo at (-100, -30) behind a 200 x 150 window gives x
// -0.25, y -0.1, width 0.5 and height 0.5.
void EditViewController::writeCrop() {
    const gfx::Rect f = srcImageView->frame();
    const gfx::Size window = imageMaskView->bounds().size;
    // Guards the divisions below. A photo without a size leaves the node's earlier crop as it was.
    if (!(f.width() > 0) || !(f.height() > 0)) return;
    ImageNode& node = *imageNode;
    node.imgXRatio = f.x() / f.width();
    node.imgYRatio = f.y() / f.height();
    node.imgWidthRatio = window.width / f.width();
    node.imgHeightRatio = window.height / f.height();
}

// --- The photo ------------------------------------------------------------------------------------------

void EditViewController::imagePanAction(ui::PanGestureRecognizer& pan) {
    const State state = pan.state();
    if (state == State::Began) {
        showGrid(true);
        // Edge drags do not reset the recognizer. They measure each step against this remembered
        // translation, so it has to be set before the first change arrives.
        imgPanTranslation = pan.translationInView(view().get());
        overlayEdge = 0;
        // With a device frame or without a picture, overlayEdge stays 0 and the pan moves the
        // photo instead of cropping.
        if (!imageNode->device() && srcImageView->image()) {
            const gfx::Point p = pan.locationInView(imageMaskView.get());
            const gfx::Size cell = containerView->bounds().size;
            const double W = cell.width, H = cell.height;
            // Edges are 1 top, 2 left, 3 bottom, 4 right. The first match wins, so a touch at (10,
            // 10) crops the left edge, not the top. The left band ends at the cell's border, while
            // the other three reach 40 points past it: with W 300, the right band runs from 260 to
            // just under 340.
            if (inBand(p, 0, 0, 40, H))
                overlayEdge = 2;
            else if (inBand(p, 0, -40, W, 80))
                overlayEdge = 1;
            else if (inBand(p, W - 40, 0, 80, H))
                overlayEdge = 4;
            else if (inBand(p, 0, H - 40, W, 80))
                overlayEdge = 3;
        }
        return;
    }
    if (state == State::Changed) {
        if (overlayEdge == 0) {
            const gfx::Point t = pan.translationInView(imageMaskView.get());
            const gfx::Point c = srcImageView->center();
            srcImageView->setCenter({c.x + t.x, c.y + t.y});
            // The movement has been added to the centre, so the translation goes back to zero.
            // Otherwise the next event would add the same distance again.
            pan.setTranslation({0, 0}, imageMaskView.get());
            return;
        }
        gfx::Rect cellFrame = containerView->frame();
        double x = cellFrame.x(), y = cellFrame.y(), w = cellFrame.width(), h = cellFrame.height();
        gfx::Point c = srcImageView->center();
        gfx::Point t = pan.translationInView(view().get());
        const gfx::Point prev = imgPanTranslation;
        const gfx::Size window = imageMaskView->bounds().size;
        double d = 0;
        switch (overlayEdge) {
            case 1:
                // The clamp keeps the top edge from going above where the drag began. The photo's
                // centre moves against the edge so the picture stands still on screen: from 10 to
                // 25, d is 15, the cell starts 15 lower, loses 15 in height, and the centre moves
                // up 15 inside it.
                t.y = std::max(t.y, 0.0);
                d = t.y - prev.y;
                y += d;
                h -= d;
                c.y -= d;
                break;
            case 2:
                t.x = std::max(t.x, 0.0);
                d = t.x - prev.x;
                x += d;
                w -= d;
                c.x -= d;
                break;
            case 3:
                d = t.y - prev.y;
                if (h + d >= window.height) {
                    t.y = prev.y;
                    d = 0;
                }
                h += d;
                c.y += d;
                break;
            case 4:
                d = t.x - prev.x;
                if (w + d >= window.width) {
                    t.x = prev.x;
                    d = 0;
                }
                w += d;
                c.x += d;
                break;
            default: break;
        }
        // Keeps both sides positive however far the edge is dragged, since the ratio at the end of
        // the drag divides by the height.
        w = std::max(w, 1.0);
        h = std::max(h, 1.0);
        srcImageView->setCenter(c);
        // The inner views and the mask layer take the new size from a zero origin. The container
        // alone carries the position x, y.
        bodyView->setBounds({0, 0, w, h});
        bodyView->setCenter({w / 2, h / 2});
        contentView->setBounds({0, 0, w, h});
        contentView->setCenter({w / 2, h / 2});
        imageMaskView->setFrame({0, 0, w, h});
        imgMaskLayer->setFrame({0, 0, w, h});
        containerView->setFrame({x, y, w, h});
        setupGridLayer();
        // Remembers the clamped value, not the raw one. If the finger went to -20 past the top
        // limit and comes back to 5, the edge follows by 5 at once.
        imgPanTranslation = t;
        return;
    }
    // A pan the system cancels ends like one the finger ends.
    if (!finishing(state)) return;
    showGrid(false);
    // A plain move ends in adjustImageView, which stores and reports the crop itself. An edge drag
    // goes on below, because the cell's shape has changed as well.
    if (overlayEdge == 0) {
        adjustImageView();
        return;
    }
    overlayEdge = 0;
    const gfx::Size window = imageMaskView->bounds().size;
    ImageNode& node = *imageNode;
    // A 300 x 200 window gives 1.5. The ratio and the crop are both in the node before
    // setupContentView is called, and writeCrop needs the frames as the drag left them.
    const double ratio = window.height > 0 ? window.width / window.height : node.contentTargetRatio();
    node.nodeTargetRatio = ratio;
    node.setContentTargetRatio(ratio);
    writeCrop();
    setupContentView();
    containerView->setCenter(restingCellCenter());
    callEditBlock();
}

void EditViewController::imagePinchAction(ui::PinchGestureRecognizer& pinch) {
    const State state = pinch.state();
    if (state == State::Began) showGrid(true);
    if (state == State::Began || state == State::Changed) {
        const gfx::Rect b = srcImageView->bounds();
        const gfx::Size content = contentView->bounds().size;
        const double s = pinch.scale();
        double w = b.width() * s, h = b.height() * s;
        if (w < content.width && w > 0) {
            h *= content.width / w;
            w = content.width;
        } else if (h < content.height && h > 0) {
            w *= content.height / h;
            h = content.height;
        }
        srcImageView->setBounds({b.x(), b.y(), w, h});
        // The scale is already in the bounds, so it restarts at 1 and the next event brings just
        // the further change.
        pinch.setScale(1);
        return;
    }
    if (state == State::Ended || state == State::Cancelled) finishPinch();
}

void EditViewController::finishPinch() {
    const gfx::Rect b = srcImageView->bounds();
    if (!(b.width() * b.height() > 0)) return;
    if (imageNode->imgSrcWidth * imageNode->imgSrcHeight == 0) return;
    adjustImageView();
    showGrid(false);
}

// A photo that covers the window is stored at once. Otherwise it slides, without changing size,
// until the gap closes: in a window 200 wide, a photo 300 wide at x -150 ends at 150, so x becomes
// -100.
void EditViewController::adjustImageView() {
    const gfx::Rect f = srcImageView->frame();
    const gfx::Size window = imageMaskView->bounds().size;
    const double mw = window.width, mh = window.height;
    if (f.minX() <= 0 && f.maxX() >= mw && f.minY() <= 0 && f.maxY() >= mh) {
        writeCrop();
        callEditBlock();
        return;
    }
    double x = f.x(), y = f.y();
    if (f.minX() > 0)
        x = 0;
    else if (f.maxX() < mw)
        x = mw - f.width();
    if (f.minY() > 0)
        y = 0;
    else if (f.maxY() < mh)
        y = mh - f.height();
    const gfx::Point target{x + f.width() / 2, y + f.height() / 2};
    auto picture = srcImageView;
    auto weak = weakSelf<EditViewController>();
    // The crop is read from the photo's frame, so it is written after the slide has finished. If
    // the controller is gone by then, nothing is stored.
    ui::animate(0.3, 0, ui::AnimationOptions::CurveEaseOut, [picture, target] { picture->setCenter(target); },
                [weak](bool) {
                    auto self = weak.lock();
                    if (!self) return;
                    self->writeCrop();
                    self->callEditBlock();
                });
}

void EditViewController::imageTapAction() {
    bottomDoneAction();
    pickPhotoAction();
}

// --- The device frame ------------------------------------------------------------------------------------

void EditViewController::contentTapAction() {
    editingDevice = !editingDevice;
    if (bottomPanel.isOpen() && devicePickerView) contentView->layer()->setBorderWidth(editingDevice ? 2 : 0);
}

void EditViewController::contentPinchAction(ui::PinchGestureRecognizer& pinch) {
    const State state = pinch.state();
    if (state == State::Began || state == State::Changed) {
        bodyView->setTransform(bodyView->transform().scaled(pinch.scale(), pinch.scale()));
        pinch.setScale(1);
        placeDeviceHandles();
        return;
    }
    if (state != State::Ended && state != State::Cancelled) return;
    const gfx::Size cell = containerView->bounds().size;
    // The pinch lives in the view's transform until here, and the frame shows its effect. A
    // portrait device is measured by height, a landscape one by width: 300 on screen in a cell 400
    // high gives 0.75.
    const gfx::Rect onScreen = bodyView->frame();
    const auto& device = imageNode->device();
    double scale = device && device->landscape ? (cell.width > 0 ? onScreen.width() / cell.width : 1)
                                               : (cell.height > 0 ? onScreen.height() / cell.height : 1);
    // The size now goes into the node as a content scale, so the transform is cleared. Left in
    // place, it would enlarge the frame a second time.
    bodyView->setTransform(gfx::AffineTransform::identity());
    scale = std::max(scale, 0.1);
    imageNode->setContentScale(scale);
    setupContentView();
    placeDeviceHandles();
    // The cells and the export read the new size at once.
    callEditBlock();
}

void EditViewController::contentPanAction(ui::PanGestureRecognizer& pan) {
    const State state = pan.state();
    if (state == State::Began) {
        if (editingDevice) {
            contentView->layer()->setBorderWidth(2);
            placeDeviceHandles();
        }
        return;
    }
    if (state == State::Changed) {
        const gfx::Point t = pan.translationInView(containerView.get());
        const gfx::Point c = bodyView->center();
        bodyView->setCenter({c.x + t.x, c.y + t.y});
        pan.setTranslation({0, 0}, containerView.get());
        if (editingDevice) placeDeviceHandles();
        return;
    }
    if (!finishing(state)) return;
    const gfx::Size cell = containerView->bounds().size;
    const gfx::Point c = bodyView->center();
    // The centre is kept as a fraction of the cell: (150, 100) in a 300 x 400 cell becomes (0.5,
    // 0.25). A cell without a size keeps the old centre.
    if (cell.width > 0 && cell.height > 0) imageNode->contentCenter = {c.x / cell.width, c.y / cell.height};
    contentView->layer()->setBorderWidth(editingDevice ? 2 : 0);
    if (editingDevice) placeDeviceHandles();
    callEditBlock();
}

}  // namespace vl
