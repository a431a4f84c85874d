/*
 * Builds and lays out a square cluster of round photo bubbles over the paper background. initView
 * creates the views, nodes and gestures once without final sizes; setupViews then derives each
 * size and position from the current bounds and can be run again after a change. Bubble views,
 * nodes, widths and centres are parallel arrays linked by index. A tap records that index and
 * hands the node to the owner, who changes it and calls reloadEditingItem. Dragging between the
 * bubbles moves the cluster, and its height is kept as a fraction of the paper for the next
 * layout.
 */
#include "wallpapers/bubble_paper_view.h"

#include <algorithm>
#include <cmath>

#include "app/shell/sd_iphone_version.h"
#include "canvas/lab_demo_images.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/screen.h"
#include "platform/ui/touch.h"

namespace vl {

const std::vector<double>& BubblePaperView::bubbleWidthRatios() {
    static const std::vector<double> ratios{0.24, 0.20, 0.20, 0.20, 0.24, 0.24, 0.24,
                                            0.13, 0.13, 0.13, 0.13, 0.13, 0.13};
    return ratios;
}

// Indexed like bubbleWidthRatios. On a cluster 390 wide, the first entry gives x = 457 / 750 * 390
// = 237.64.
const std::vector<gfx::Point>& BubblePaperView::bubbleCenters() {
    // Whole 750ths of the cluster side.
    static const std::vector<gfx::Point> centers = [] {
        const double u[13][2] = {{457, 145}, {298, 268}, {510, 332}, {362, 441}, {135, 369}, {290, 608}, {573, 510},
                                 {299, 112}, {159, 199}, {601, 210}, {651, 380}, {154, 530}, {467, 639}};
        std::vector<gfx::Point> out;
        for (const auto& p : u) out.push_back({p[0] / 750, p[1] / 750});
        return out;
    }();
    return centers;
}

void BubblePaperView::initView() {
    ui::View::initView();
    // 1. Starting values.
    editingIndex = 0;
    bgIdx = -1;
    canvasColorArray = {gfx::Color::black()};
    canvasDirection = 2;
    setBackgroundColor(gfx::Color::black());
    itemRatio = 1;
    ratioCenterY = SDiPhoneVersion::iPhoneX() ? 0.63 : 0.68;
    const gfx::Rect screen = ui::Screen::main().bounds();
    // Provisional, taken from the screen because the paper has no size yet; setupViews replaces it
    // with the paper's shorter side.
    contentWidth = std::min(screen.width(), screen.height());
    setClipsToBounds(true);

    // 2. The background.
    buildBackground(!thumb_);
    if (!thumb_) installBackgroundGestures(*bgImageView);

    // 3. The cluster.
    contentView = ui::make<ui::View>(gfx::Rect{});
    contentView->setClipsToBounds(true);
    contentView->setUserInteractionEnabled(!thumb_);
    addSubview(contentView);
    // The view owns the recognizer and the items that hold these callbacks. A strong capture would
    // form a cycle and the view would never be freed.
    auto weak = weakSelf<BubblePaperView>();
    panGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->panAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    panGesture->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock()));
    contentView->addGestureRecognizer(panGesture);

    // 4. The table.
    widthRatioArray = bubbleWidthRatios();
    ratioCenterArray = bubbleCenters();

    // 5. The bubbles.
    for (std::size_t i = 0; i < kBubbleCount; ++i) {
        auto item = ui::make<LabItemView>(gfx::Rect{});
        item->setAllowTap(!thumb_);
        item->setThumb(thumb_);
        item->mtag = long(i);
        contentView->addSubview(item);
        // Finds the index by comparing pointers and stores it before calling photoBlock, so the
        // owner can call reloadEditingItem from inside the callback.
        item->tapBlock = [weak](LabItemView* tapped) {
            auto self = weak.lock();
            if (!self) return;
            for (std::size_t k = 0; k < self->itemViewArray.size(); ++k) {
                if (self->itemViewArray[k].get() != tapped) continue;
                self->editingIndex = std::int64_t(k);
                if (self->photoBlock) self->photoBlock(self->nodeArray[k]);
            }
        };
        auto node = LabNode::nodeWithIndex(std::int64_t(i));
        // Indices 0 to 11 take demo images 1 to 12, and the thirteenth bubble goes back to image
        // 1.
        if (thumb_) node->setupWithPhoto(labDemoImage(i < 12 ? long(i + 1) : 1), itemRatio);
        else node->reloadWithTargetRatio(itemRatio);
        itemViewArray.push_back(item);
        nodeArray.push_back(node);
    }
}

void BubblePaperView::setupViews() {
    const double W = bounds().width(), H = bounds().height();
    setupBgView();
    contentWidth = std::min(W, H);
    contentView->setBounds({0, 0, contentWidth, contentWidth});
    contentView->setCenter({W / 2, H * ratioCenterY});
    for (std::size_t i = 0; i < itemViewArray.size(); ++i) {
        // Diameter and radius are both cut to whole points: 390 * 0.24 = 93.6 gives 93, and its
        // half 46.5 gives 46. Centres are not rounded.
        const double d = std::trunc(contentWidth * widthRatioArray[i]);
        auto& item = itemViewArray[i];
        item->setBounds({0, 0, d, d});
        item->layer()->setCornerRadius(std::trunc(d / 2));
        item->setCenter({ratioCenterArray[i].x * contentWidth, ratioCenterArray[i].y * contentWidth});
        item->configWithNode(nodeArray[i], true);
    }
}

void BubblePaperView::reloadEditingItem() {
    // editingIndex is a public field that callers may set to anything, so an index outside the
    // array is ignored.
    if (editingIndex < 0 || editingIndex >= std::int64_t(itemViewArray.size())) return;
    itemViewArray[std::size_t(editingIndex)]->configWithNode(nodeArray[std::size_t(editingIndex)], true);
}

void BubblePaperView::panAction(ui::PanGestureRecognizer& gesture) {
    const auto state = gesture.state();
    if (state == ui::GestureRecognizerState::Began) return;
    if (state == ui::GestureRecognizerState::Ended || state == ui::GestureRecognizerState::Failed ||
        state == ui::GestureRecognizerState::Cancelled) {
        const double H = bounds().height();
        // The slide is saved only when the gesture finishes, and it is not clamped: a cluster
        // dragged past the lower edge gives a value above 1. The check avoids dividing by zero on
        // a paper without height.
        if (H > 0) ratioCenterY = contentView->center().y / H;
        return;
    }
    const gfx::Point t = gesture.translationInView(this);
    const gfx::Point c = contentView->center();
    contentView->setCenter({c.x, c.y + t.y});
    // Resetting makes each translation a step since the last call. Otherwise moves of 10 and then
    // 10 more would add 10 + 20.
    gesture.setTranslation({0, 0}, this);
}

// Refuses the cluster's pan when the touch starts on a bubble, leaving that drag to the bubble's
// own photo. Other recognizers are not restricted.
bool BubblePaperView::shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) {
    if (recognizer != panGesture.get() || !touch) return true;
    for (const auto& item : itemViewArray)
        if (item->pointInside(touch->locationInView(item.get()), nullptr)) return false;
    return true;
}

}  // namespace vl
