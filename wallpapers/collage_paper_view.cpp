/*
 * Builds and lays out a paper of one to four photo slots over a shared background. initView
 * creates the views, gestures, masks and slot models once. setupViews can be run again after a
 * size or option change, and derives each frame from the current bounds and public fields.
 * Containers, items and nodes sit at the same index in parallel arrays, which the layout,
 * selection and photo replacement rely on. Taps change editingIndex and report through photoBlock,
 * while dragging the framed photo's handle writes itemPositionY, which the next layout reads back.
 */
#include "wallpapers/collage_paper_view.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "canvas/lab_demo_images.h"
#include "platform/gfx/path.h"
#include "platform/ui/blur_view.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/screen.h"
#include "platform/ui/tap.h"
#include "platform/ui/touch.h"

namespace vl {

namespace {

double mainScreenScale() {
    const double s = ui::Screen::main().scale();
    return s > 0 ? s : 1;
}

const char* const kDemoNames[] = {"demo-2", "demo-7", "demo-8", "demo-4"};

bool isBandType(std::int64_t type) { return type >= 6 && type <= 9; }
bool isStripType(std::int64_t type) { return type >= 2 && type <= 4; }

}  // namespace

double wallpaperScreenRatio() {
    const gfx::Rect b = ui::Screen::main().bounds();
    // The negated comparisons also catch NaN, so the division is reached only with two positive
    // sizes.
    if (!(b.width() > 0) || !(b.height() > 0)) return 0.75;
    return b.width() / b.height();
}

std::size_t CollagePaperView::itemCountForType(std::int64_t type) {
    switch (type) {
        case 2: return 2;
        case 3: return 3;
        case 4: return 4;
        case 7: return 2;
        case 8: return 3;
        case 9: return 4;
        // Types not listed, such as 0, 1, 6 and 10, get one item, so the count is never zero.
        default: return 1;
    }
}

CollagePaperView::CollagePaperView(std::int64_t type, bool thumb) : type_(type), thumb_(thumb) {
    bgIdx = isBandType(type) || type == 11 ? -1 : 0;
    showBlurBg = type == 10;
}

void CollagePaperView::initView() {
    ui::View::initView();
    // 1. Defaults.
    padding = thumb_ ? 10 : 25;
    itemCorner_ = thumb_ ? 10 : 15;
    itemPositionY = 0.62;
    itemRatio = 4.0 / 3.0;
    setClipsToBounds(true);
    canvasColorArray = {gfx::Color::clear()};
    canvasDirection = 2;
    // Thumbnails of type 10 get neither the body tap nor the background gestures.
    const bool interactive10 = type_ == 10 && !thumb_;

    // 2, 3. The background picture and gradient.
    buildBackground(interactive10);

    // 4. Count, slot ratio and starting background.
    const double r = wallpaperScreenRatio(), U = r / 0.6;
    double target = r;
    // Band slots divide by 0.6 because the band is 0.6 of the paper's height. A 390 x 844 screen
    // gives r = 0.462 and U = 0.770; type 7 halves the width, hence U / 2. Type 9 halves both
    // width and height, so its ratio stays U.
    switch (type_) {
        case 6: target = U; break;
        case 7: target = U / 2; break;
        case 8: target = U / 3; break;
        case 9: target = U; break;
        case 10: target = 1; break;
        default: break;
    }
    if (type_ >= 6 && type_ <= 10) setBackgroundColor(gfx::Color::black());
    const std::size_t n = itemCountForType(type_);

    // 5. The body.
    bodyView = ui::make<ui::View>(gfx::Rect{});
    bodyView->setClipsToBounds(true);
    bodyView->setUserInteractionEnabled(true);
    addSubview(bodyView);
    // The handlers hold a weak reference because this view owns, directly or through its subviews,
    // the objects that store them; a strong one would form a cycle and keep the paper alive.
    auto weak = weakSelf<CollagePaperView>();
    if (interactive10) {
        bodyTapGesture = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->bodyTapAction(g);
        });
        bodyTapGesture->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock()));
        bodyView->addGestureRecognizer(bodyTapGesture);
        // The body lies over the whole picture: the picture's own pan and pinch start on it.
        installBackgroundGestures(*bodyView);
    }

    // 6. The band's fade.
    maskGradLayer = ui::GradientLayer::make();
    maskGradLayer->setColors({gfx::Color::white(1, 0), gfx::Color::white(1), gfx::Color::white(1)});
    // Opacity rises from 0 to 1 over the top quarter and then stays full: in a band 506.4 high,
    // the fade takes the first 126.6.
    maskGradLayer->setLocations({0, 0.25, 1.0});
    maskGradLayer->setStartPoint({0, 0});
    maskGradLayer->setEndPoint({0, 1});

    // 7. The items.
    for (std::size_t i = 0; i < n; ++i) {
        auto container = ui::make<ui::View>(gfx::Rect{});
        container->setClipsToBounds(true);
        bodyView->addSubview(container);
        auto item = ui::make<LabItemView>(gfx::Rect{});
        item->setAllowTap(!thumb_);
        item->setThumb(thumb_);
        container->addSubview(item);
        // Only strip types fill shapeLayerArray, one mask per item in item order, so layoutStrip
        // can index it by i; for the other types it stays empty.
        if (isStripType(type_)) {
            auto mask = ui::ShapeLayer::make();
            mask->setContentsScale(mainScreenScale());
            mask->setFillColor(gfx::Color::whiteColor());
            shapeLayerArray.push_back(mask);
            item->layer()->setMask(mask);
        }
        item->tapBlock = [weak](LabItemView* tapped) {
            if (auto self = weak.lock()) self->selectItem(tapped);
        };
        auto node = LabNode::nodeWithIndex(std::int64_t(i));
        node->targetRatio = target;
        if (thumb_) {
            gfx::ImagePtr demo = labDemoImageNamed(kDemoNames[i % 4]);
            node->setupWithPhoto(demo, target);
            // Set inside the loop so that the picture is in place before setupBackground runs at
            // the end of this method.
            if (type_ == 10) bgImage = demo;
        } else {
            node->reloadWithTargetRatio(target);
        }
        if (type_ == 10) container->layer()->setCornerRadius(double(itemCorner_));
        containerViewArray.push_back(container);
        itemViewArray.push_back(item);
        nodeArray.push_back(node);
    }

    // 8. The band.
    if (isBandType(type_)) {
        canvasColorArray = {gfx::Color::black()};
        bodyView->layer()->setMask(maskGradLayer);
    }

    // 9. The framed photo's drag handle.
    if (type_ == 10) {
        panView = ui::make<ui::ImageView>(gfx::Rect{0, 0, 30, 30});
        panView->layer()->setCornerRadius(15);
        panView->setClipsToBounds(true);
        panView->setUserInteractionEnabled(true);
        panView->setHidden(thumb_);
        containerViewArray.front()->addSubview(panView);
        panBlurView = ui::make<ui::VisualEffectView>(gfx::Rect{0, 0, 30, 30}, ui::BlurStyle::SystemThinMaterialDark);
        // The blur and the icon ignore touches so that these land on panView, which carries the
        // pan recogniser.
        panBlurView->setUserInteractionEnabled(false);
        panView->addSubview(panBlurView);
        panIconView = ui::make<ui::ImageView>(gfx::Rect{5, 5, 20, 20});
        panIconView->setContentMode(ui::ContentMode::ScaleAspectFit);
        panIconView->setImage(gfx::imageNamed("pan"));
        panIconView->setUserInteractionEnabled(false);
        panView->addSubview(panIconView);
        auto pan = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            // The cast holds because this handler is given to a pan recogniser only.
            if (auto self = weak.lock()) self->panMoveAction(static_cast<ui::PanGestureRecognizer&>(g));
        });
        panView->addGestureRecognizer(pan);
        setupBackground();
    }
}

// The value is stored as well as applied, since setupViews sets the type 10 radius again from
// itemCorner_.
void CollagePaperView::setItemCorner(std::int64_t corner) {
    itemCorner_ = corner;
    if (!containerViewArray.empty()) containerViewArray.front()->layer()->setCornerRadius(double(corner));
}

void CollagePaperView::setupViews() {
    const double W = bounds().width(), H = bounds().height();
    const std::size_t n = itemViewArray.size();
    if (n == 0) return;
    // 1. The background picture.
    setupBgView();
    // 2. The body.
    double c = W, b = H;
    // c and b are the width and height of one band cell. On 390 x 844, type 9 gets 195 x 253.2,
    // two of which stack to the band's 506.4.
    if (isBandType(type_)) {
        bodyView->setFrame({0, 0.4 * H, W, 0.6 * H});
        maskGradLayer->setFrame(bodyView->bounds());
        switch (type_) {
            case 6: c = W; b = 0.6 * H; break;
            case 7: c = W / 2; b = 0.6 * H; break;
            case 8: c = W / 3; b = 0.6 * H; break;
            default: c = W / 2; b = 0.3 * H; break;
        }
    } else {
        bodyView->setFrame(bounds());
    }
    // 3, 4. The items.
    const double w = type_ == 10 ? W - 2 * padding : W;
    const double h = H / double(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto& container = containerViewArray[i];
        // layoutStrip sets the frames and configures the item itself, so the common steps below
        // are skipped.
        if (isStripType(type_)) {
            layoutStrip(i, W, H);
            continue;
        }
        if (type_ == 6 || type_ == 7 || type_ == 8) {
            container->setFrame({c * double(i), 0, c, b});
        } else if (type_ == 9) {
            // Items fill row by row: index 2 goes to column 0, row 1.
            container->setFrame({c * double(i % 2), b * double(i / 2), c, b});
        } else if (type_ == 10) {
            container->setBounds({0, 0, w, w / itemRatio});
            container->setCenter({W / 2, H * itemPositionY});
            container->layer()->setCornerRadius(double(itemCorner_));
            // The handle's centre is its radius of 15 plus a margin of 10 from the top and right
            // edges; for w = 340 that is (315, 25).
            if (panView) panView->setCenter({w - 15 - 10, 15 + 10});
        } else {
            container->setFrame({0, 0, w, h});
        }
        if (type_ == 6) {
            auto mask = ui::ShapeLayer::make();
            mask->setContentsScale(mainScreenScale());
            mask->setFillColor(gfx::Color::whiteColor());
            const gfx::Rect cb = container->bounds();
            mask->setFrame(cb);
            gfx::Path path;
            if (showBroken) {
                // Twelve strips and eleven gaps fill the width exactly. For c = 390, g is 11.7 and
                // s is 21.775, so the last strip starts at 368.225 and ends at 390.
                const double g = 0.03 * c, s = (c - 11 * g) / 12;
                for (int k = 0; k < 12; ++k) path.addRect({k * (s + g), 0, s, cb.height()});
            } else {
                // A full rectangle replaces the cut mask, so clearing showBroken and laying out
                // again restores the whole photo.
                path = gfx::Path::rect(cb);
            }
            mask->setPath(path);
            container->layer()->setMask(mask);
        }
        itemViewArray[i]->setFrame(container->bounds());
        itemViewArray[i]->configWithNode(nodeArray[i], true);
    }
    if (panView) containerViewArray.front()->bringSubviewToFront(panView);
}

// Each seam runs from h/4 on one side of a multiple of h to h/4 on the other, so neighbouring
// containers must overlap and the item masks cut the slant. With H = 844 and three strips, h is
// 281.33 and t is 140.67: the first seam goes from 351.67 at the left to 211 at the right, and
// interlockBottom swaps those ends.
void CollagePaperView::layoutStrip(std::size_t i, double W, double H) {
    const std::size_t n = itemViewArray.size();
    const double h = H / double(n), t = h / 2;
    double y = 0, e = h + t / 2;
    std::vector<gfx::Point> pts;
    const bool first = i == 0, last = i + 1 == n;
    if (first) {
        y = 0;
        e = h + t / 2;
        pts = interlockBottom ? std::vector<gfx::Point>{{0, 0}, {0, e - t}, {W, e}, {W, 0}}
                              : std::vector<gfx::Point>{{0, 0}, {0, e}, {W, e - t}, {W, 0}};
    } else if (last) {
        // This equals the middle strips' h * i - t / 2 for the last index, so its top edge follows
        // the same seam rule while its bottom ends at H.
        y = H - (h + t / 2);
        e = h + t / 2;
        pts = interlockBottom ? std::vector<gfx::Point>{{0, 0}, {0, e}, {W, e}, {W, t}}
                              : std::vector<gfx::Point>{{0, t}, {0, e}, {W, e}, {W, 0}};
    } else {
        y = h * double(i) - t / 2;
        // The frame reaches t further down than the seam needs. That part lies under the next
        // strip, whose container was added later and is drawn above, so the next strip's top edge
        // forms the visible seam.
        e = h + 2 * t;
        pts = interlockBottom ? std::vector<gfx::Point>{{0, 0}, {0, e - t}, {W, e}, {W, t}}
                              : std::vector<gfx::Point>{{0, t}, {0, e}, {W, e - t}, {W, 0}};
    }
    containerViewArray[i]->setFrame({0, y, W, e});
    itemViewArray[i]->setFrame({0, 0, W, e});
    auto& mask = shapeLayerArray[i];
    // The points are in the item's own coordinates, so the mask, item and container must share one
    // size.
    mask->setFrame({0, 0, W, e});
    gfx::Path path;
    path.moveTo(pts[0]);
    for (std::size_t k = 1; k < pts.size(); ++k) path.lineTo(pts[k]);
    path.close();
    mask->setPath(path);
    itemViewArray[i]->configWithNode(nodeArray[i], true);
}

// Tapping the selected item again clears the selection; tapping another moves it without a false
// call in between. Taps on items 0, 1, 1 report true, true, false. Without a photoBlock the
// selection does not change. editingIndex is updated before the call, so the callback can already
// use reloadEditingItem.
void CollagePaperView::selectItem(LabItemView* itemView) {
    std::int64_t index = -1;
    for (std::size_t i = 0; i < itemViewArray.size(); ++i)
        if (itemViewArray[i].get() == itemView) index = std::int64_t(i);
    if (index < 0 || !photoBlock) return;
    if (index != editingIndex) {
        editingIndex = index;
        photoBlock(true);
    } else {
        editingIndex = -1;
        photoBlock(false);
    }
}

void CollagePaperView::reloadEditingItem(const PhotoItem& photo) {
    // editingIndex is public and may hold any value; casting the size to signed keeps -1 from
    // turning into a huge unsigned number.
    if (editingIndex < 0 || editingIndex >= std::int64_t(nodeArray.size())) return;
    const auto& node = nodeArray[std::size_t(editingIndex)];
    node->setupWithPhoto(photo, node->targetRatio);
    itemViewArray[std::size_t(editingIndex)]->configWithNode(node, true);
}

// Only switches the blurred picture on; later taps return early while showBlurBg is set. An
// existing image just needs the visibility swapped, otherwise setupBackground has to run.
void CollagePaperView::bodyTapAction(ui::GestureRecognizer& gesture) {
    if (gesture.state() != ui::GestureRecognizerState::Ended) return;
    if (showBlurBg) return;
    showBlurBg = true;
    if (bgImageView->image()) {
        bgImageView->setHidden(false);
        bgGradientLayer->setHidden(true);
    } else {
        setupBackground();
    }
}

bool CollagePaperView::shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) {
    // The body's recognisers leave the photo's touches to its own re-framing.
    if (!recognizer || !touch || itemViewArray.empty()) return true;
    // Gestures that were not created are null here and cannot match, because recognizer was
    // checked above.
    const ui::GestureRecognizer* own[] = {bodyTapGesture.get(), bgPanGesture.get(), bgPinchGesture.get()};
    if (std::find(std::begin(own), std::end(own), recognizer) == std::end(own)) return true;
    const auto& item = itemViewArray.front();
    return !item->pointInside(touch->locationInView(item.get()), nullptr);
}

void CollagePaperView::panMoveAction(ui::PanGestureRecognizer& gesture) {
    if (containerViewArray.empty()) return;
    auto& container = containerViewArray.front();
    const auto state = gesture.state();
    // The translation is not reset here, so movement made before this state is still counted in
    // the next change.
    if (state == ui::GestureRecognizerState::Began) return;
    if (state == ui::GestureRecognizerState::Ended || state == ui::GestureRecognizerState::Failed ||
        state == ui::GestureRecognizerState::Cancelled) {
        const double H = bounds().height();
        // Stored as a fraction so that a later setupViews keeps the place at another size: a
        // centre at 623.28 on a height of 844 gives about 0.738. Until the drag ends, a new layout
        // would return the photo to the old fraction.
        if (H > 0) itemPositionY = container->center().y / H;
        return;
    }
    const gfx::Point t = gesture.translationInView(this);
    const gfx::Point c = container->center();
    // Only y follows the finger; the photo stays centred horizontally.
    container->setCenter({c.x, c.y + t.y});
    // Resetting makes each call deliver only the new movement. Otherwise totals of 5 and then 8
    // would move the photo by 13 instead of 8.
    gesture.setTranslation({0, 0}, this);
}

}  // namespace vl
