/*
 * Draws photos as a chain of overlapping circles and sizes the scrolling content to fit them.
 * initView fills a thumbnail with demo nodes or, in the editor, builds the placeholder card;
 * reloadData then makes slot views from the nodes, and setupViews places them and sets the content
 * size. Slot views and nodes are matched by index throughout, so the two arrays have to keep the
 * same order.
 */
#include "templates/collage-b/group_oval_collage_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"

namespace vl {

std::shared_ptr<GroupOvalCollageView> GroupOvalCollageView::make(long layout, bool thumb) {
    return ui::make<GroupOvalCollageView>(gfx::Rect{}, layout, thumb);
}

void GroupOvalCollageView::registerLabs() {
    LabRegistry::shared().registerNamedLab(kClassName, [](bool thumb) { return std::static_pointer_cast<LabBaseView>(make(0, thumb)); });
}

void GroupOvalCollageView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.canvasRatio = 2.1;
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    setWhiteCanvas();
    s.maxNodeCount = 9;
    s.paddingLeft = s.paddingTop = thumb() ? 25 : 50;
    s.allowAdd = true;
    s.allowItemRatio = false;
    offsetRatio = 0.75;
    itemBorderWidth = thumb() ? 1 : 2;
    if (thumb() && watermarkLayer) watermarkLayer->setHidden(true);
    nodeArray.clear();
    if (thumb()) {
        for (long i = 0; i < 2; ++i) {
            addSlotView(std::nullopt);
            auto node = LabNode::make();
            // Adding the index keeps the two ids apart even if both nodes start from the same one.
            node->nid += i;
            node->imgBorderWidth = 2;
            node->setupWithPhoto(labDemoImage(i + 1), s.itemRatio);
            nodeArray.push_back(node);
        }
        reloadDataAtIndex(-1);
        return;
    }
    // The empty canvas: the placeholder card with three overlapping circles over its label.
    initPlaceholderView();
    // With an offset of 0.75 the card is 290 wide: circles of 100 start at 20, 95 and 170, so the
    // last ends at 270 and leaves the same margin of 20 on the right.
    const double a = offsetRatio * 200 + 140;
    if (placeholderLabel) placeholderLabel->setFrame({0, 140, a, 20});
    if (placeholderView) placeholderView->setBounds({0, 0, a, 160});
    if (placeholderButton) placeholderButton->setFrame({0, 0, a, 160});
    if (placeholderLayer) {
        placeholderLayer->setFrame({0, 0, a, 140});
        placeholderLayer->setBorderWidth(0);
        // The border is hidden by its zero width, but its colour is still read to fill the
        // circles.
        const gfx::Color fill = placeholderLayer->borderColor();
        // Circles from an earlier call are taken out first, or a second initView would stack a new
        // set on them.
        for (const auto& c : placeholderCircles_) c->removeFromSuperlayer();
        placeholderCircles_.clear();
        for (int i = 0; i < 3; ++i) {
            auto circle = ui::Layer::make();
            circle->setFrame({20 + 100 * offsetRatio * i, 20, 100, 100});
            circle->setMasksToBounds(true);
            circle->setCornerRadius(50);
            circle->setBorderWidth(1.5);
            circle->setBorderColor(gfx::Color::displayP3(1, 1, 1, 1));
            circle->setBackgroundColor(fill);
            placeholderLayer->addSublayer(circle);
            placeholderCircles_.push_back(circle);
        }
    }
}

void GroupOvalCollageView::reloadData() {
    removeSlots();
    // The count of filled nodes is used to index nodeArray from the front, so filled nodes have to
    // come before empty ones.
    std::size_t n = 0;
    for (const auto& node : nodeArray)
        if (node && !node->emptyNode()) ++n;
    for (std::size_t i = 0; i < n; ++i) {
        auto view = addSlotView(std::nullopt);
        if (view->imageView()) {
            view->imageView()->setUserInteractionEnabled(n < 5);
            view->imageView()->setMultipleTouchEnabled(n < 5);
        }
        view->configWithNode(nodeArray[i], allowLoadImage);
    }
    mutableSettings().enableAdd = std::int64_t(nodeArray.size()) < settings().maxNodeCount;
}

// A valid index refreshes one slot and its ring width from the node; a negative one runs the base
// reload, then comes back here for the slots one by one. An index past the end, or one whose node
// is null, does nothing.
void GroupOvalCollageView::reloadDataAtIndex(long index) {
    if (index >= 0 && std::size_t(index) < itemViewArray.size() && std::size_t(index) < nodeArray.size() && nodeArray[std::size_t(index)]) {
        LabSlotTemplate::reloadDataAtIndex(index);
        const auto& view = itemViewArray[std::size_t(index)];
        view->layer()->setBorderWidth(double(nodeArray[std::size_t(index)]->imgBorderWidth));
        return;
    }
    if (index < 0) {
        LabBaseView::reloadDataAtIndex(index);
        for (std::size_t i = 0; i < itemViewArray.size(); ++i) reloadDataAtIndex(long(i));
    }
}

void GroupOvalCollageView::setupViews() {
    LabSlotTemplate::setupViews();
    frameArray.clear();
    const LabSettings& s = settings();
    const double pL = double(s.paddingLeft), pT = double(s.paddingTop);
    const gfx::Size b = bounds().size;
    const bool column = layout == 1;
    // The diameter is what the padding leaves of the fixed side, and not below zero: a row 400
    // high with padding 50 gets circles of 300, set 225 apart.
    const double d = std::max(0.0, column ? b.width - 2 * pL : b.height - 2 * pT);
    double x = pL, y = pT;
    // The ring takes the canvas colour, so an overlap looks like a gap cut between two photos.
    const gfx::Color ring = s.canvasColorArray.empty() ? gfx::Color::displayP3(1, 1, 1, 1) : s.canvasColorArray.front();
    for (std::size_t i = 0; i < itemViewArray.size(); ++i) {
        const auto& view = itemViewArray[i];
        placeSlot(i, {x, y, d, d});
        view->setClipsToBounds(true);
        view->setItemCorner(std::int64_t(d / 2));
        view->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
        view->layer()->setBorderColor(ring);
        view->layer()->setBorderWidth(double(itemBorderWidth));
        if (column)
            y += d * offsetRatio;
        else
            x += d * offsetRatio;
    }
    // Without slots the content size stays as it was.
    if (itemViewArray.empty()) return;
    // The canvas grows with the photos.
    if (column) {
        const double h = nodeArray.size() == 1 ? d + 2 * pT : y + d * (1 - offsetRatio) + pT;
        setContentSize({b.width, h});
    } else {
        // x already stands one step past the last circle, so the rest of a diameter and the
        // padding complete the width: three circles of 300 with padding 50 give 725 + 75 + 50 =
        // 850.
        const double w = nodeArray.size() == 1 ? d + 2 * pL : x + d * (1 - offsetRatio) + pL;
        setContentSize({w, b.height});
    }
}

LabSlotScreenshot::Traits GroupOvalCollageView::screenshotTraits() const {
    LabSlotScreenshot::Traits t = LabSlotScreenshot::Traits::paperCapsule();
    t.metadata = false;
    t.clearsBackground = false;
    t.alphaForClearCanvas = true;
    return t;
}

gfx::Size GroupOvalCollageView::prepareWithMinWidth(double minWidth) {
    LabSlotTemplate::prepareWithMinWidth(minWidth);
    // A negative, infinite or NaN request counts as 0, and a ratio that is not positive as 1. For
    // a request of 1000, ratio 2 gives 2000 × 1000 and ratio 0.5 gives 1000 × 2000.
    const double x = std::isfinite(minWidth) && minWidth > 0 ? minWidth : 0;
    const double c = settings().canvasRatio > 0 ? settings().canvasRatio : 1;
    const gfx::Size size = c > 1 ? gfx::Size{std::trunc(c * x), std::trunc(x)} : gfx::Size{std::trunc(x), std::trunc(x / c)};
    preparingState().pixelSize = size;
    return size;
}

}  // namespace vl
