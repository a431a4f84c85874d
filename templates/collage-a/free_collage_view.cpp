/*
 * Runs a canvas of freely placed, rotatable photos that can be selected, dragged, deleted and
 * exported. Five lists (nodes, containers, frame layers, item views and pans) share one index per
 * item, so adding and deleting must change them together. A node keeps its centre as fractions of
 * the canvas; layout turns these into points, and a drag writes them back. Tapping an item
 * switches editing on or off, and the two buttons follow the item at editingIndex. Export goes in
 * two steps: prepareWithMinWidth fixes the pixel size and screen scale, then
 * labScreenshotWithMinWidth redraws the nodes from that saved state as layers.
 */
#include "templates/collage-a/free_collage_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "controls/custom_blur_button.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/screen.h"
#include "templates/collage-a/lab_template_setup.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

const gfx::Color kHighlight = gfx::Color::displayP3(0.016, 0.698, 0.416, 1);

// The fallback of 1 keeps the value fit for use as a divisor and as a layer's contents scale.
double screenScaleNow() {
    const double s = ui::Screen::main().scale();
    return s > 0 ? s : 1;
}

double radians(double degrees) { return degrees / 180 * std::numbers::pi; }

// Carries the screen scale from prepareWithMinWidth to the drawing step, which then need not ask
// the screen again.
struct FreeCollageExportState : LabExportState {
    double screenScale = 1;
};

// The device frame's geometry of an item `w` wide: the outer height and the screen's rectangle.
struct DeviceFit {
    // Both values are in the unit of the `w` given to deviceFit: canvas points in the layout,
    // enlarged points in the export. The rectangle is relative to the item's top left corner.
    double outerHeight = 0;
    gfx::Rect screen;
};

// Shared by the layout and the export so that the photo sits in the same part of the device in
// both. An empty result means "draw the plain border instead", and the callers rely on that for a
// missing device, a missing image or sizes that are not positive.
std::optional<DeviceFit> deviceFit(const LabNode& node, double w) {
    if (node.borderType == 0 || !node.device || !node.phoneImageRef) return std::nullopt;
    const DeviceModel& d = *node.device;
    const double dW = double(node.phoneImageRef->width()), dH = double(node.phoneImageRef->height());
    const double ratio = d.deviceRatio(), screenRatio = d.contentRatio();
    if (!(dW > 0 && dH > 0 && ratio > 0 && screenRatio > 0)) return std::nullopt;
    const double pL = double(d.paddingLeft()), pR = double(d.paddingRight()), pT = double(d.paddingTop());
    DeviceFit fit;
    fit.outerHeight = w / ratio;
    // The paddings are measured in the device image's own pixels, so they are divided by its size
    // first. For w = 100, an image 1000 x 2000 with side paddings of 50 and a top padding of 40,
    // and a device ratio of 0.5, the outer height is 200 and the screen starts at (5, 4) and is 90
    // wide.
    const double G = w * double(1.0f - float(pL + pR) / float(dW));
    fit.screen = {w * double(float(pL) / float(dW)), double(float(pT) / float(dH)) * fit.outerHeight, G, G / screenRatio};
    return fit;
}

}  // namespace

// --- Creation -------------------------------------------------------------------------------------

gfx::Point FreeCollageView::initialCenter(std::size_t index, bool thumb) {
    // c is the gap and d the item width, as fractions of the canvas: six gaps and five columns
    // fill the width. The editor gets d = (1 - 0.12) / 5 = 0.176, a thumbnail (1 - 0.3) / 5 =
    // 0.14. initView repeats this sum for contentRatio, so the two have to change together.
    const double c = double(0.02f) + 0.03 * (thumb ? 1 : 0);
    const double d = (1 - 6 * c) / 5;
    // Height of a 9:16 item of width d, about 0.313 in the editor. It serves as a fraction of the
    // canvas height because the starting canvas is square.
    const double h = d / 0.5625;
    const double y0 = double(0.48f);
    struct Place { double column; double y; };
    // Five columns of 3, 2, 2, 2 and 3 items, mirrored left to right. The lowest items of the
    // outer columns are centred near y = 1.146 in the editor, below the canvas edge, and are cut
    // off by the clipping.
    const Place places[kInitialItemCount] = {
        {0, y0}, {0, y0 + h + c}, {0, y0 + 2 * h + 2 * c},
        {1, y0 + h / 2}, {1, y0 + 1.5 * h + c},
        {2, y0 + h}, {2, y0 + 2 * h + c},
        {3, y0 + h / 2}, {3, y0 + 1.5 * h + c},
        {4, y0}, {4, y0 + h + c}, {4, y0 + 2 * h + 2 * c},
    };
    // An index past the end gets the last place instead of reading outside the table.
    const Place& p = places[std::min(index, kInitialItemCount - 1)];
    return {(p.column + 1) * c + (p.column + 0.5) * d, p.y};
}

void FreeCollageView::initView() {
    LabBaseView::initView();
    LabSettings& s = mutableSettings();
    s.maxNodeCount = 16;
    s.allowCanvasRatio = s.allowAdd = s.allowItemRatio = s.allowItemRotate = true;
    s.canvasRatio = 1;
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(s.canvasColorArray.front());

    // Clears what an earlier run left behind. Removing a container takes its item view and frame
    // layer off the screen with it, and the parallel lists are emptied together so that their
    // indices start again from 0.
    for (const auto& container : containerViewArray) container->removeFromSuperview();
    containerViewArray.clear();
    frameLayerArray.clear();
    itemViewArray.clear();
    containerPans_.clear();
    nodeArray.clear();
    initEditToolView();

    const bool t = thumb();
    const double c = double(0.02f) + 0.03 * (t ? 1 : 0);
    const double d = (1 - 6 * c) / 5;
    for (std::size_t i = 0; i < kInitialItemCount; ++i) {
        auto node = LabNode::make();
        node->reloadWithTargetRatio(0.5625);
        // The width as a fraction of the canvas width; updateItemViewWithNode multiplies it by the
        // current width, so 0.176 on a 400 point canvas allows 70.4 points.
        node->contentRatio = d;
        node->borderType = 0;
        node->imgBorderColor = gfx::Color::displayP3(0, 0, 0, 1);
        node->imgBorderWidth = t ? 1 : 0;
        node->imgCornerRadius = t ? 5 : 8;
        node->ratioCenter = initialCenter(i, t);
        addViewWithNode(node);
    }
    // Adding the items goes through the selection code, so the view is put back into its
    // unselected state at the end.
    endEditingView();
}

void FreeCollageView::initEditToolView() {
    auto makeButton = [this](const char* icon, const gfx::Color& background) {
        auto button = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 30, 30});
        button->layer()->setCornerRadius(15);
        button->setClipsToBounds(true);
        button->setHidden(true);
        if (button->bgBlurView()) button->bgBlurView()->setHidden(true);
        button->setBackgroundColor(background);
        button->setIcon(gfx::imageNamed(icon));
        addSubview(button);
        return button;
    };
    // Takes the former buttons away first, so that a repeated initView does not leave a second
    // pair on the canvas.
    if (deleteButton) deleteButton->removeFromSuperview();
    if (panButton) panButton->removeFromSuperview();
    deleteButton = makeButton("close-2", gfx::Color::displayP3(1, 0, 0, 1));
    // The view owns the button and the button owns this block; a strong reference back to the view
    // would form a cycle and keep both alive.
    deleteButton->clickBlock = [weak = weakSelf<FreeCollageView>()](CustomBlurButton&) {
        if (auto self = weak.lock()) self->deleteAction();
    };
    panButton = makeButton("pan", kHighlight);
    panButton->setIconSize({18, 18});
    // The inner button takes no touches, so that they reach the drag.
    if (panButton->customButton()) panButton->customButton()->setUserInteractionEnabled(false);
    buttonPan_ = std::make_shared<ui::PanGestureRecognizer>([weak = weakSelf<FreeCollageView>()](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->panMoveAction(g);
    });
    panButton->addGestureRecognizer(buttonPan_);
}

// Doesn't test maxNodeCount itself: it just refreshes enableAdd at the end, so the limit is for
// the caller to respect. A null node is ignored.
void FreeCollageView::addViewWithNode(const LabNodePtr& node) {
    if (!node) return;
    nodeArray.push_back(node);
    setEditingIndex(long(nodeArray.size()) - 1);

    auto container = ui::make<ui::View>(gfx::Rect{});
    container->setBackgroundColor(gfx::Color::clear());
    container->layer()->setBorderColor(kHighlight);
    container->layer()->setBorderWidth(0);
    addSubview(container);
    auto itemView = ui::make<LabItemView>(gfx::Rect{});
    itemView->setThumb(thumb());
    container->addSubview(itemView);
    auto frameLayer = ui::Layer::make();
    frameLayer->setContentsScale(screenScaleNow());
    container->layer()->addSublayer(frameLayer);
    // These lists have to be filled before setupViews, which lays out the new item through the
    // index they share.
    containerViewArray.push_back(container);
    frameLayerArray.push_back(frameLayer);
    itemViewArray.push_back(itemView);

    setupViews();
    // setEditingIndex has already chosen this item, and itemTapped treats a tap on the chosen item
    // as the end of editing. The new item is therefore reported through selectBlock but left
    // unselected.
    itemTapped(itemView.get());

    // The drag finds its index by looking the container up at each event. A stored index would
    // point at the wrong item once deleteAction had shifted the lists.
    std::weak_ptr<ui::View> weakContainer = container;
    auto pan = std::make_shared<ui::PanGestureRecognizer>(
        [weak = weakSelf<FreeCollageView>(), weakContainer](ui::GestureRecognizer& g) {
            auto self = weak.lock();
            auto box = weakContainer.lock();
            if (!self || !box) return;
            auto it = std::find(self->containerViewArray.begin(), self->containerViewArray.end(), box);
            if (it != self->containerViewArray.end())
                self->containerPanAction(g, std::size_t(it - self->containerViewArray.begin()));
        });
    // The recognizer joins containerPans_ after itemTapped has run over that list, so its starting
    // state is set here. Drags are switched on when an item is tapped.
    pan->setEnabled(false);
    container->addGestureRecognizer(pan);
    containerPans_.push_back(pan);
    mutableSettings().enableAdd = std::int64_t(nodeArray.size()) < settings().maxNodeCount;
}

// --- Layout ----------------------------------------------------------------------------------------

void FreeCollageView::setupViews() {
    LabBaseView::setupViews();
    // Items may lie past the edges; the canvas is its frame, and clips them.
    setClipsToBounds(true);
    // Sets the content size just when it differs from the bounds, so a repeated layout at the same
    // size leaves it alone.
    if (contentSize() != bounds().size) setContentSize(bounds().size);
    for (std::size_t i = 0; i < nodeArray.size() && i < itemViewArray.size(); ++i) {
        // Geometry alone is refreshed here; the photos are handed to the item views in
        // reloadDataAtIndex.
        updateItemViewWithNode(nodeArray[i]);
        LabItemView& view = *itemViewArray[i];
        view.setAllowTap(!thumb());
        view.tapBlock = [weak = weakSelf<FreeCollageView>()](LabItemView* tapped) {
            if (auto self = weak.lock()) self->itemTapped(tapped);
        };
    }
}

// Turns a node's fractions into points for its container, item view and frame layer. A node that
// is null or not in the list is ignored. The index is tested against the containers and then used
// for the other lists, so it relies on their equal length.
void FreeCollageView::updateItemViewWithNode(const LabNodePtr& node) {
    auto it = std::find(nodeArray.begin(), nodeArray.end(), node);
    if (!node || it == nodeArray.end()) return;
    const std::size_t i = std::size_t(it - nodeArray.begin());
    if (i >= containerViewArray.size()) return;
    const double W = bounds().width(), H = bounds().height();
    node->setupBoundsWithMaxWidth(W * node->contentRatio);
    ui::View& container = *containerViewArray[i];
    ui::Layer& frameLayer = *frameLayerArray[i];
    LabItemView& itemView = *itemViewArray[i];

    // The rotation is taken off while centre and size are set and put back as the last geometry
    // step, so the sizes are worked out for an upright item.
    container.setTransform(gfx::AffineTransform::identity());
    container.setCenter({W * node->ratioCenter.x, H * node->ratioCenter.y});
    const double w = node->bounds.width(), h = node->bounds.height();
    gfx::Size outer;
    // With a device, w is the outer width and the photo shrinks into the screen. With a plain
    // border, w is the photo's width and the border is added outside it: w = 100 and b = 3 give a
    // container 106 wide.
    if (auto fit = deviceFit(*node, w)) {
        frameLayer.setCornerRadius(0);
        itemView.setItemCorner(0);
        frameLayer.setFrame({0, 0, w, fit->outerHeight});
        frameLayer.setBorderWidth(0);
        itemView.setFrame(fit->screen);
        frameLayer.setContents(gfx::Image::make(node->phoneImageRef));
        outer = {w, fit->outerHeight};
    } else {
        const double b = double(node->imgBorderWidth);
        frameLayer.setContents(nullptr);
        itemView.setFrame({b, b, w, h});
        frameLayer.setFrame({0, 0, w + 2 * b, h + 2 * b});
        frameLayer.setBorderWidth(b);
        frameLayer.setCornerRadius(double(node->imgCornerRadius));
        // Inside a border of 2 or more the photo gets a smaller radius than the frame, cut to a
        // whole number: 8 becomes 6.8 and then 6. A thinner border leaves it at 8.
        const std::int64_t corner =
            b >= 2 ? std::int64_t(float(node->imgCornerRadius) * 0.85f) : node->imgCornerRadius;
        itemView.setItemCorner(corner);
        outer = {w + 2 * b, h + 2 * b};
    }
    frameLayer.setBorderColor(node->imgBorderColor);
    container.setBounds({node->bounds.origin, outer});
    container.setTransform(gfx::AffineTransform::rotation(radians(node->transformAngle)));
    // A move, resize or turn of the selected item also shifts its corners, so the buttons are
    // placed again after the container has its final shape.
    updateEditToolView();
}

void FreeCollageView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    // A negative index reloads the whole list; otherwise just the item with that number is given
    // its node again.
    for (std::size_t i = 0; i < itemViewArray.size() && i < nodeArray.size(); ++i)
        if (index < 0 || std::size_t(index) == i) itemViewArray[i]->configWithNode(nodeArray[i], allowLoadImage);
}

gfx::Size FreeCollageView::canvasSizeForWidth(double width, double maxHeight) const {
    // A ratio of 0 or less counts as square. For width 300, ratio 0.5 and maxHeight 500 the height
    // would be 600, so it is capped at 500 and the width becomes 250.
    const double ratio = settings().canvasRatio > 0 ? settings().canvasRatio : 1;
    double W = width, H = width / ratio;
    if (H > maxHeight) {
        H = maxHeight;
        W = H * ratio;
    }
    return {W, H};
}

// --- Selection, buttons, drags ---------------------------------------------------------------------

void FreeCollageView::itemTapped(LabItemView* tapped) {
    // Editing mode covers the whole canvas: the drags of the unselected items are enabled too, and
    // the inner image views stop taking touches. endEditingView reverses both.
    for (const auto& pan : containerPans_) pan->setEnabled(true);
    for (const auto& view : itemViewArray)
        if (view->imageView()) view->imageView()->setUserInteractionEnabled(false);
    auto it = std::find_if(itemViewArray.begin(), itemViewArray.end(), [tapped](const LabItemViewPtr& v) { return v.get() == tapped; });
    if (it == itemViewArray.end()) return;
    const long i = long(it - itemViewArray.begin());
    if (i == editingIndex()) {
        endEditingView();
    } else {
        setEditingIndex(i);
        updateEditToolView();
        highlightEditingItemView();
    }
    // Called after a deselecting tap as well as a selecting one, so a listener can't take the call
    // as proof that the item is now selected.
    if (selectBlock) selectBlock(nodeArray[std::size_t(i)]);
}

void FreeCollageView::highlightAtIndex(long index, bool highlighted) {
    LabBaseView::highlightAtIndex(index, highlighted);
    for (std::size_t i = 0; i < containerViewArray.size(); ++i) {
        // A negative index matches no item, so the borders go and the containers return to full
        // opacity.
        const bool selected = long(i) == index;
        containerViewArray[i]->layer()->setBorderWidth(selected ? 2 : 0);
        containerViewArray[i]->setAlpha(selected || index < 0 ? 1 : 0.3);
    }
}

void FreeCollageView::highlightEditingItemView() {
    const long i = editingIndex();
    if (i >= 0 && std::size_t(i) < containerViewArray.size()) containerViewArray[std::size_t(i)]->layer()->setBorderWidth(2);
}

void FreeCollageView::endEditingView() {
    LabBaseView::endEditingView();
    if (deleteButton) deleteButton->setHidden(true);
    if (panButton) panButton->setHidden(true);
    for (const auto& container : containerViewArray) container->layer()->setBorderWidth(0);
    for (const auto& pan : containerPans_) pan->setEnabled(false);
    for (const auto& view : itemViewArray)
        if (view->imageView()) view->imageView()->setUserInteractionEnabled(true);
}

void FreeCollageView::updateEditToolView() {
    const long i = editingIndex();
    if (i < 0 || std::size_t(i) >= containerViewArray.size() || std::size_t(i) >= nodeArray.size()) return;
    if (!deleteButton || !panButton) return;
    const ui::View& container = *containerViewArray[std::size_t(i)];
    const gfx::Point c = container.center();
    const double w = container.bounds().width(), h = container.bounds().height();
    const double t = radians(nodeArray[std::size_t(i)]->transformAngle);
    const double cs = std::cos(t), sn = std::sin(t);
    // Turns the half-size offsets of the top left corner by the item's angle; the next line does
    // the same for the top right. With centre (100, 100), size 80 x 60 and 90 degrees, the delete
    // button lands on (130, 60) and the pan button on (130, 140). The buttons are children of the
    // canvas, not of the container, so they stay upright.
    deleteButton->setCenter({c.x + (-w / 2) * cs - (-h / 2) * sn, c.y + (-w / 2) * sn + (-h / 2) * cs});
    panButton->setCenter({c.x + (w / 2) * cs + (h / 2) * sn, c.y + (w / 2) * sn - (h / 2) * cs});
    // Containers added after the buttons would otherwise cover them.
    bringSubviewToFront(deleteButton.get());
    bringSubviewToFront(panButton.get());
    deleteButton->setHidden(false);
    panButton->setHidden(false);
}

// Shared by the pan button and the items' own drags. The centre isn't limited to the canvas, so an
// item can be pulled past the edge.
void FreeCollageView::dragStep(ui::GestureRecognizer& gesture, std::size_t index) {
    if (index >= containerViewArray.size() || index >= nodeArray.size()) return;
    using S = ui::GestureRecognizerState;
    const S state = gesture.state();
    ui::View& container = *containerViewArray[index];
    if (state != S::Began && state != S::Ended && state != S::Failed) {
        if (auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&gesture)) {
            // Canvas coordinates: a turned item follows the finger.
            const gfx::Point d = pan->translationInView(this);
            const gfx::Point c = container.center();
            container.setCenter({c.x + d.x, c.y + d.y});
            // The translation adds up from the start of the gesture, so it is set back to zero
            // once applied. Without this, readings of 10 and then 15 would move the item 25 points
            // instead of 15.
            pan->setTranslation({0, 0}, this);
        }
    }
    const double W = bounds().width(), H = bounds().height();
    // Writes the place back as fractions: (150, 100) on a 300 x 400 canvas becomes (0.5, 0.25).
    // Later layouts and the export read this value. An empty canvas is skipped to avoid dividing
    // by zero.
    if (W > 0 && H > 0) nodeArray[index]->ratioCenter = {container.center().x / W, container.center().y / H};
    updateEditToolView();
}

void FreeCollageView::panMoveAction(ui::GestureRecognizer& gesture) {
    if (editingIndex() >= 0) dragStep(gesture, std::size_t(editingIndex()));
}

// Moves the item under the finger, which need not be the one at editingIndex; the buttons stay
// with the selected item.
void FreeCollageView::containerPanAction(ui::GestureRecognizer& gesture, std::size_t index) { dragStep(gesture, index); }

void FreeCollageView::deleteAction() {
    const long i = editingIndex();
    if (i < 0 || std::size_t(i) >= nodeArray.size()) return;
    const auto at = std::size_t(i);
    // The same position is removed from the five parallel lists; leaving one out would pair later
    // nodes with the wrong views or drags.
    nodeArray.erase(nodeArray.begin() + long(at));
    if (at < containerViewArray.size()) {
        containerViewArray[at]->removeFromSuperview();
        containerViewArray.erase(containerViewArray.begin() + long(at));
    }
    if (at < frameLayerArray.size()) frameLayerArray.erase(frameLayerArray.begin() + long(at));
    if (at < itemViewArray.size()) itemViewArray.erase(itemViewArray.begin() + long(at));
    if (at < containerPans_.size()) containerPans_.erase(containerPans_.begin() + long(at));
    // Deleting from a full canvas of 16 leaves 15 and allows adding again.
    mutableSettings().enableAdd = std::int64_t(nodeArray.size()) < settings().maxNodeCount;
    if (nodeArray.empty()) {
        // Nothing left to select: the buttons go with the last item.
        endEditingView();
        if (endEditingBlock) endEditingBlock();
        return;
    }
    // Moves to the item before the deleted one, or to the new first item when number 0 went. As
    // its index is set just before the tap, itemTapped ends editing and passes its node to
    // selectBlock.
    const long next = i > 0 ? i - 1 : 0;
    setEditingIndex(next);
    itemTapped(itemViewArray[std::size_t(next)].get());
}

// --- Export ----------------------------------------------------------------------------------------

LabExportStatePtr FreeCollageView::makeExportState() const { return std::make_shared<FreeCollageExportState>(); }

// Despite its name, the argument sets the height: 1000.7 with ratio 0.5625 gives 1000 high and 562
// wide, both cut to whole pixels. The cast relies on makeExportState having created the state.
gfx::Size FreeCollageView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    auto& state = static_cast<FreeCollageExportState&>(preparingState());
    const double m = std::max(0.0, std::trunc(minWidth));
    const double ratio = settings().canvasRatio > 0 ? settings().canvasRatio : 1;
    const gfx::Size size{std::trunc(ratio * m), m};
    state.pixelSize = size;
    state.screenScale = screenScaleNow();
    return size;
}

gfx::ImagePtr FreeCollageView::labScreenshotWithMinWidth(double minWidth) {
    (void)minWidth;
    auto state = std::dynamic_pointer_cast<FreeCollageExportState>(exportState());
    // Without a prepared state of this type there is nothing to draw. The drawing reads its nodes
    // and settings from that state, and the size comes from there too, so minWidth is unused.
    if (!state) return nullptr;
    const LabSettings& s = *state->settings;
    state->imageInfo = SameDayMetadataRule::imageInfo(state->nodeArray);
    state->missingPhotoCount = 0;

    const double scale = state->screenScale > 0 ? state->screenScale : 1;
    const gfx::Size px = state->pixelSize;
    const double Wp = px.width / scale, Hp = px.height / scale;
    // Factor from on-screen points to export points. An image 1200 pixels high at scale 3 is 400
    // points high; for a 300 point view k is 4/3, so an item 100 points wide becomes 133.3 points,
    // or 400 pixels.
    const double k = state->viewSize.height > 0 ? px.height / state->viewSize.height / scale : 1;

    auto root = ui::Layer::make();
    root->setBounds({0, 0, Wp, Hp});
    root->setContentsScale(scale);
    // Cuts items at the canvas edge, as the clipping in setupViews does on screen.
    root->setMasksToBounds(true);
    if (state->allowCanvasBg && state->bgGradientImg)
        root->setContents(state->bgGradientImg);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());

    for (const LabNodePtr& nodePtr : state->nodeArray) {
        if (!nodePtr) continue;
        const LabNode& node = *nodePtr;
        const double w = node.bounds.width(), h = node.bounds.height();
        auto container = ui::Layer::make();
        container->setContentsScale(scale);
        auto clip = ui::Layer::make();
        clip->setContentsScale(scale);
        clip->setMasksToBounds(true);
        auto frame = ui::Layer::make();
        frame->setContentsScale(scale);
        gfx::Size outer;
        const double b = double(node.imgBorderWidth);
        // Repeats the two cases of updateItemViewWithNode with the lengths multiplied by k; a
        // change to the layout there has to be made here too, or the export will differ from the
        // screen.
        if (auto fit = deviceFit(node, k * w)) {
            clip->setFrame(fit->screen);
            frame->setContents(gfx::Image::make(node.phoneImageRef));
            outer = {k * w, fit->outerHeight};
        } else {
            clip->setFrame({k * b, k * b, k * w, k * h});
            frame->setCornerRadius(k * double(node.imgCornerRadius));
            clip->setCornerRadius(b > 1 ? k * double(node.imgCornerRadius) * double(0.85f) : k * double(node.imgCornerRadius));
            outer = {k * w + 2 * k * b, k * h + 2 * k * b};
            frame->setBorderWidth(k * b);
        }
        frame->setFrame({0, 0, outer.width, outer.height});
        frame->setBorderColor(node.imgBorderColor);

        bool missing = false;
        const gfx::Rect cf = clip->frame();
        // Asks for the photo at the clip's size in pixels, not points. A missing photo is counted
        // and the item is still drawn with its frame.
        gfx::ImagePtr photo = LabSlotScreenshot::fetchPhoto(node, {cf.width() * scale, cf.height() * scale}, &missing);
        if (missing) ++state->missingPhotoCount;
        auto picture = ui::Layer::make();
        picture->setContentsScale(scale);
        // The picture layer is placed for the clip's width and may reach beyond it; the clip's
        // mask cuts it to the slot.
        picture->setFrame(node.frameWithWidth(cf.width()));
        if (photo) picture->setContents(photo);
        clip->addSublayer(picture);

        container->setBounds({0, 0, outer.width, outer.height});
        // The stored fractions are applied to the export size directly, without k, and the
        // rotation then turns the item about this point.
        container->setPosition({node.ratioCenter.x * Wp, node.ratioCenter.y * Hp});
        container->setAffineTransform(gfx::AffineTransform::rotation(radians(node.transformAngle)));
        container->addSublayer(clip);
        // Added after the clip so that the border or device image lies over the photo's edges.
        container->addSublayer(frame);
        root->addSublayer(container);
    }

    gfx::ImagePtr out = PublicFunction::screenshotWithLayer(root, scale);
    state->bgGradientImg = nullptr;
    return out;
}

// --- Registration ------------------------------------------------------------------------------------

void FreeCollageView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FreeCollageView>(gfx::Rect{}, thumb));
    });
    registerLabSetup<FreeCollageView>(kLabType, "freeCollageView",
                                      [](FreeCollageView& view, const std::weak_ptr<LabEditorHost>& host) {
                                          // deleteAction calls this block when the last item is
                                          // gone, which closes the item sheet. The host is held
                                          // weakly, so the view doesn't keep the editor alive.
                                          view.endEditingBlock = [host] {
                                              if (auto editor = host.lock()) editor->closeItemSheet();
                                          };
                                      });
}

}  // namespace vl
