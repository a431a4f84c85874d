#pragma once
// StickerNodeView: the on-screen form of one StickerNode: the sticker's picture turned by the
// node's angle, with a green frame while it is the selected sticker. It has no gestures of its own
// and lays itself out from the size its host gives it: the host sizes and places it from the node,
// calls setupViews after every change of size or angle, and attaches the recognisers
// (addStickerGestures below gives the usual three).
//
// The picture is the node's image, else a 1080 x 1080 px picture of its library asset fetched
// without waiting; a picture that arrives after loadData ran again is dropped.
//
// Main thread only.

#include <cstdint>
#include <memory>

#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/tap.h"
#include "platform/ui/view.h"
#include "toolkit/sticker_node.h"

namespace ui {
class ImageView;
}

namespace vl {

class StickerNodeView : public ui::View {
public:
    // ui::make<StickerNodeView>(gfx::Rect{}, node).
    explicit StickerNodeView(std::shared_ptr<StickerNode> node);

    const std::shared_ptr<StickerNode>& node() const { return node_; }
    std::shared_ptr<ui::ImageView> imageView;
    bool highlighted() const { return highlighted_; }
    // The green frame: 2 points while highlighted, none otherwise.
    void setHighlighted(bool highlighted);

    void setupViews() override;
    // Shows the node's picture (see above).
    void loadData();

protected:
    void initView() override;

private:
    std::shared_ptr<StickerNode> node_;
    bool highlighted_ = false;
    std::uint64_t loadGeneration_ = 0;
};

using StickerNodeViewPtr = std::shared_ptr<StickerNodeView>;

// Gives a sticker view its host's tap, pinch and pan: the owner's stickerTapAction(view),
// stickerPinchAction(pinch, view) and stickerPanAction(pan, view). Owner and view are held weakly.
template <class Owner>
void addStickerGestures(const StickerNodeViewPtr& view, std::weak_ptr<Owner> owner) {
    std::weak_ptr<StickerNodeView> weakView = view;
    view->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([owner, weakView](ui::GestureRecognizer&) {
        auto self = owner.lock();
        auto v = weakView.lock();
        if (self && v) self->stickerTapAction(*v);
    }));
    view->addGestureRecognizer(std::make_shared<ui::PinchGestureRecognizer>([owner, weakView](ui::GestureRecognizer& g) {
        auto self = owner.lock();
        auto v = weakView.lock();
        if (self && v) self->stickerPinchAction(static_cast<ui::PinchGestureRecognizer&>(g), *v);
    }));
    view->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([owner, weakView](ui::GestureRecognizer& g) {
        auto self = owner.lock();
        auto v = weakView.lock();
        if (self && v) self->stickerPanAction(static_cast<ui::PanGestureRecognizer&>(g), *v);
    }));
}

}  // namespace vl
