/*
 * Stitches photos edge to edge in one scrolling row or column, with a draggable fence at each end
 * and on each seam. reloadData builds a container and an image view per node and one fence more
 * than that, and setupViews then gives them their frames, so a changed node list needs a rebuild
 * before layout. A tap selects a photo for sliding, and a fence drag trims one through fenceStep,
 * fenceFinish and fenceSettled. Both write the crop back into the node, from which later layouts
 * work. Export first prepares a state with pixel frames, which the two rendering methods then
 * read.
 */
#include "templates/collage-b/stack_lab_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "editor/lab_export_render.h"
#include "platform/base/localization.h"
#include "platform/gfx/path.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/label.h"
#include "platform/ui/tap.h"
#include "platform/ui/view_animation.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"

namespace vl {

namespace {

gfx::Color accentGreen(double alpha = 1) { return gfx::Color::displayP3(4 / 255.0, 178 / 255.0, 106 / 255.0, alpha); }
gfx::Color lineGrey(double alpha) { return gfx::Color::displayP3(170 / 255.0, 178 / 255.0, 189 / 255.0, alpha); }

constexpr double kEndFence = 20;     // fences 0 and n, along the axis
// A seam fence reaches 16 into each neighbour, half of its 32, while an end fence lies wholly
// inside the first or last photo.
constexpr double kSeamFence = 32;    // the fences between photos
constexpr double kTabAcross = 80;    // a fence's tab across the axis
constexpr double kArrowSide = 20;

// A dashed grey line: the seams of the fences and of the empty canvas's picture.
std::shared_ptr<ui::ShapeLayer> dashedLine() {
    auto dash = ui::ShapeLayer::make();
    dash->setLineWidth(2);
    dash->setStrokeColor(lineGrey(0.5));
    // Square caps add half the line width to both ends of a dash, so the pattern of 4 and 4 at
    // width 2 shows as dashes of 6 with gaps of 2.
    dash->setLineCap(gfx::LineCap::Square);
    dash->setLineDashPattern({4, 4});
    dash->setFillColor(std::nullopt);
    return dash;
}

gfx::Path line(gfx::Point from, gfx::Point to) {
    gfx::Path path;
    path.moveTo(from);
    path.lineTo(to);
    return path;
}

}  // namespace

// Fences run from 0 to count, so index count is the one after the last photo. It is tested first,
// which decides the case without photos: index 0 with count 0 gets the picture of the last fence,
// not of the first.
std::string StackLabView::fenceTabPicture(long index, std::size_t count, long layout) {
    const bool down = layout != 0;
    if (index == long(count)) return down ? "fence-bg-up" : "fence-bg-left";
    if (index == 0) return down ? "fence-bg-down" : "fence-bg-right";
    return down ? "fence-bg-vertical" : "fence-bg-horizontal";
}

// Gives the arrow of a fence at rest, tested in the same order as the tab. During a drag fenceStep
// shows the drag direction instead, and fenceSettled comes back here to restore this one.
std::string StackLabView::fenceArrowPicture(long index, std::size_t count, long layout) {
    const bool down = layout != 0;
    if (index == long(count)) return down ? "fence-up" : "fence-left";
    if (index == 0) return down ? "fence-down" : "fence-right";
    return down ? "fence-vertical" : "fence-horizontal";
}

void StackLabView::initView() {
    LabBaseView::initView();
    // Any layout other than 0 picks the downward pictures and export size; 0 stands for a row
    // across.
    layout = 1;
    LabSettings& s = mutableSettings();
    s.allowAdd = true;
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(s.canvasColorArray.front());
    if (!thumb()) {
        layer()->setCornerRadius(0);
        layer()->setBorderWidth(0);
    }

    // The empty canvas: the "Choose Photos" card showing a stitch of three, two dashed seams with
    // a pill on each. The pills take no touches, so that a tap anywhere on the card picks photos.
    initPlaceholderView();
    thumbFstDashLayer = dashedLine();
    thumbSedDashLayer = dashedLine();
    // The dashes go in before the pills are added, so that each pill is drawn over its line.
    for (const auto& dash : {thumbFstDashLayer, thumbSedDashLayer}) {
        dash->setContentsScale(screenScale());
        placeholderView->layer()->addSublayer(dash);
    }
    auto pill = [this] {
        auto button = ui::make<ui::Button>(gfx::Rect{0, 0, 44, 24});
        button->setClipsToBounds(true);
        button->layer()->setCornerRadius(12);
        button->setBackgroundColor(lineGrey(1));
        button->setImage(gfx::imageNamed("exchange"));
        button->setUserInteractionEnabled(false);
        placeholderView->addSubview(button);
        return button;
    };
    thumbFstDotView = pill();
    thumbSedDotView = pill();
    if (thumb()) {
        placeholderView->setBackgroundColor(gfx::Color::whiteColor());
    } else {
        // The picture part is 240 high and holds three photos of 80, which is why
        // layoutEmptyPicture starts from 80 and puts the seams at 80 and 160. The label takes the
        // last 20, from 260 to 280.
        placeholderView->setBounds({0, 0, 180, 280});
        placeholderLabel->setFrame({0, 260, 180, 20});
        placeholderButton->setFrame({0, 0, 180, 280});
        placeholderLayer->setFrame({0, 0, 180, 240});
    }
}

void StackLabView::layoutEmptyPicture() {
    // Does nothing until initView has made the placeholder and its pills.
    if (!placeholderView || !thumbFstDotView) return;
    double a = 80;
    if (thumb()) {
        // In a thumbnail the placeholder fills the view and the seams cut it in thirds: a height
        // of 90 puts them at 30 and 60.
        a = bounds().height() / 3;
        placeholderView->setFrame({0, 0, bounds().width(), bounds().height()});
        placeholderView->setHidden(false);
    }
    const double pw = placeholderView->bounds().width();
    thumbFstDotView->setCenter({pw / 2, a});
    thumbSedDotView->setCenter({pw / 2, 2 * a});
    thumbFstDashLayer->setPath(line({0, a}, {pw, a}));
    thumbSedDashLayer->setPath(line({0, 2 * a}, {pw, 2 * a}));
}

// --- Layout -------------------------------------------------------------------------------------

void StackLabView::setupViews() {
    LabBaseView::setupViews();
    layoutEmptyPicture();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pt = double(st.paddingTop);
    // x and y hold the start of the next photo. Only the one along the stack grows, and no spacing
    // is added, so each photo starts exactly where the one before it ends.
    double x = pl, y = pt;
    for (std::size_t i = 0; i < containerViewArray.size(); ++i) {
        // A container without a node keeps the whole view less its paddings.
        double w = W - 2 * pl, h = H - 2 * pt;
        const LabNodePtr node = i < nodeArray.size() ? nodeArray[i] : nullptr;
        if (node) {
            // A trimmed photo has a targetRatio above 0 and keeps that shape; otherwise the source
            // ratio counts. The side across the stack is fixed and the ratio gives the other:
            // going down, w 300 and r 1.5 make h 200.
            const double r = node->targetRatio > 0 ? node->targetRatio : node->srcRatio();
            if (down())
                h = w / r;
            else
                w = h * r;
        }
        containerViewArray[i]->setFrame({x, y, w, h});
        // The image frame is relative to the container and may be larger than it; the container
        // clips what sticks out.
        imageViewArray[i]->setFrame(node ? node->frameWithWidth(w) : gfx::Rect{0, 0, w, h});
        // Needs the container's frame, which is why it follows setFrame. The fence after the last
        // photo has no container of its own and is placed once the loop is over.
        placeFence(long(i));
        if (down())
            y += h;
        else
            x += w;
    }
    setContentSize(down() ? gfx::Size{W, y + pt} : gfx::Size{x + pl, H});
    placeLastFence();
    // The tabs and arrows: their pictures follow the direction; a drag only moves the fences.
    std::string tintedName;
    gfx::ImagePtr tinted;
    // There is one fence more than there are photos; the empty case is caught first because the
    // size is unsigned and 0 - 1 would wrap round.
    const std::size_t photos = fenceViewArray.empty() ? 0 : fenceViewArray.size() - 1;
    for (std::size_t k = 0; k < fenceTabViewArray.size(); ++k) {
        const std::string tab = fenceTabPicture(long(k), photos, layout);
        // Neighbouring seam fences use the same tab picture, so the tinted copy is kept and made
        // again only when the name changes.
        if (tab != tintedName) {
            tintedName = tab;
            tinted = ImageCategory::changedWithTintColor(gfx::imageNamed(tab), accentGreen());
        }
        fenceTabViewArray[k]->setImage(tinted);
        // Forgetting the name forces setFenceArrow to load the picture, which it would skip for an
        // unchanged name.
        fenceArrowNames_[k].clear();
        setFenceArrow(long(k), fenceArrowPicture(long(k), photos, layout));
        // Comes after the fences have been placed, since it reads their bounds.
        layoutFenceParts(long(k));
    }
}

// Centres the tab on its fence and the arrow on the tab. For a fence 300 across, the tab starts at
// 150 - 40 = 110. The arrow sits 30 into the tab, and along the stack at 0 in an end fence of 20
// or at 6 in a seam fence of 32.
void StackLabView::layoutFenceParts(long index) {
    if (index < 0 || std::size_t(index) >= fenceTabViewArray.size()) return;
    const gfx::Size f = fenceViewArray[std::size_t(index)]->bounds().size;
    const double F = down() ? f.height : f.width, across = down() ? f.width : f.height;
    const double start = across / 2 - kTabAcross / 2;
    fenceTabViewArray[std::size_t(index)]->setFrame(down() ? gfx::Rect{start, 0, kTabAcross, F} : gfx::Rect{0, start, F, kTabAcross});
    const double along = F / 2 - kArrowSide / 2, in = kTabAcross / 2 - kArrowSide / 2;
    fenceArrowViewArray[std::size_t(index)]->setFrame(down() ? gfx::Rect{in, along, kArrowSide, kArrowSide}
                                                             : gfx::Rect{along, in, kArrowSide, kArrowSide});
}

void StackLabView::setFenceArrow(long index, const std::string& name) {
    if (index < 0 || std::size_t(index) >= fenceArrowViewArray.size()) return;
    // fenceStep asks for an arrow on every movement of the finger, so an unchanged name returns
    // before the picture is looked up.
    if (fenceArrowNames_[std::size_t(index)] == name) return;
    fenceArrowNames_[std::size_t(index)] = name;
    fenceArrowViewArray[std::size_t(index)]->setImage(gfx::imageNamed(name));
}

double StackLabView::stackContentHeight() const {
    // A content height of 1 or less counts as not measured, and the width stands in for it, which
    // makes the stack square before padding.
    const double h = contentSize().height;
    return (h <= 1 ? bounds().width() : h) + 2 * double(settings().paddingTop);
}

double StackLabView::stackContentWidth() const {
    // The same fallback for a row: without a measured width, the height is used.
    const double w = contentSize().width;
    return (w <= 1 ? bounds().height() : w) + 2 * double(settings().paddingLeft);
}

void StackLabView::placeFence(long index) {
    if (index < 0 || std::size_t(index) >= fenceViewArray.size() || containerViewArray.empty()) return;
    // There are more fences than containers, so the last index ends here; placeLastFence handles
    // that one.
    if (std::size_t(index) >= containerViewArray.size()) return;
    const double K = down() ? bounds().width() : bounds().height();
    const gfx::Rect c = containerViewArray[std::size_t(index)]->frame();
    const double F = index == 0 ? kEndFence : kSeamFence;
    const double across = down() ? c.width() : c.height();
    // Fence 0 is moved in by 10, half its thickness, so it starts level with the first photo. The
    // others are centred on their photo's leading edge: an edge at 200 gives a fence from 184 to
    // 216.
    const double centre = index == 0 ? along(c) + 10 : along(c);
    const double start = centre - F / 2;
    fenceViewArray[std::size_t(index)]->setFrame(down() ? gfx::Rect{(K - across) / 2, start, across, F}
                                                        : gfx::Rect{start, (K - across) / 2, F, across});
    auto& dash = dashLayerArray[std::size_t(index)];
    gfx::Path path;
    path.moveTo(down() ? gfx::Point{0, F / 2} : gfx::Point{F / 2, 0});
    path.lineTo(down() ? gfx::Point{across, F / 2} : gfx::Point{F / 2, across});
    dash->setPath(path);
    // Fence 0 lies on an outer edge, where there is no seam to draw.
    dash->setHidden(index == 0);
}

void StackLabView::placeLastFence() {
    if (fenceViewArray.empty()) return;
    const double K = down() ? bounds().width() : bounds().height();
    const double end = containerViewArray.empty()
                           ? 0
                           : (down() ? containerViewArray.back()->frame().maxY() : containerViewArray.back()->frame().maxX());
    // The fence ends level with the last photo, inside it: an end at 600 gives a start of 580. It
    // is measured from the last container, so call this after the containers have moved.
    const double start = end - 10 - kEndFence / 2;
    fenceViewArray.back()->setFrame(down() ? gfx::Rect{0, start, K, kEndFence} : gfx::Rect{start, 0, kEndFence, K});
    dashLayerArray.back()->setHidden(true);
}

// --- Views --------------------------------------------------------------------------------------

void StackLabView::reloadData() {
    LabBaseView::reloadData();
    // Thumbnails, and views that may not load images yet, get no containers or fences here and
    // keep those they have.
    if (thumb() || !allowLoadImage) return;
    // The views leave the hierarchy before the arrays let go of them. The arrays are emptied
    // together because they are read with shared indices.
    for (auto& v : fenceViewArray) v->removeFromSuperview();
    for (auto& v : imageViewArray) v->removeFromSuperview();
    for (auto& v : containerViewArray) v->removeFromSuperview();
    fenceViewArray.clear();
    dashLayerArray.clear();
    fenceTabViewArray.clear();
    fenceArrowViewArray.clear();
    fenceArrowNames_.clear();
    imageViewArray.clear();
    containerViewArray.clear();
    // The view holds its subviews and they hold their recognizers, so a strong reference in a
    // handler would keep the whole view alive for good.
    auto weak = weakSelf<StackLabView>();
    for (std::size_t i = 0; i < nodeArray.size(); ++i) {
        auto container = ui::make<ui::View>(gfx::Rect{});
        container->setBackgroundColor(gfx::Color::whiteColor());
        container->setUserInteractionEnabled(true);
        container->setMultipleTouchEnabled(true);
        container->setClipsToBounds(true);
        container->layer()->setBorderColor(accentGreen());
        container->layer()->setBorderWidth(0);
        addSubview(container);
        auto image = ui::make<ui::ImageView>(gfx::Rect{});
        image->setContentMode(ui::ContentMode::ScaleAspectFill);
        // Touches reach the image only while its photo is selected; until then its pan handler
        // stays quiet and a tap goes to the container.
        image->setUserInteractionEnabled(false);
        container->addSubview(image);
        // This pointer is only compared, never followed. The tap looks up the container's present
        // index by it, so no index has to be stored in the handler.
        const ui::View* key = container.get();
        container->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak, key](ui::GestureRecognizer&) {
            auto self = weak.lock();
            if (!self) return;
            for (std::size_t k = 0; k < self->containerViewArray.size(); ++k)
                if (self->containerViewArray[k].get() == key) self->containerTapped(long(k));
        }));
        image->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            auto self = weak.lock();
            if (!self || self->nodeArray.empty() || self->editingIndex() < 0) return;
            auto& pan = static_cast<ui::PanGestureRecognizer&>(g);
            using S = ui::GestureRecognizerState;
            if (g.state() == S::Began) return;
            if (g.state() == S::Ended || g.state() == S::Failed || g.state() == S::Cancelled) {
                self->adjustImageView();
                return;
            }
            const auto& v = self->imageViewArray[std::size_t(self->editingIndex())];
            self->slideBy(pan.translationInView(v.get()));
            // The translation is set back to zero after each step, so the next event reports only
            // the new movement and not the sum since the start.
            pan.setTranslation({0, 0}, v.get());
        }));
        containerViewArray.push_back(container);
        imageViewArray.push_back(image);
    }
    // The loop runs up to and including the node count, for the fence after the last photo. Fences
    // are added after all the containers, so they lie above the photos and receive the touch at a
    // seam.
    for (std::size_t i = 0; i <= nodeArray.size(); ++i) {
        auto fence = ui::make<ui::View>(gfx::Rect{});
        fence->setClipsToBounds(true);
        fence->setUserInteractionEnabled(true);
        fence->setMultipleTouchEnabled(true);
        auto dash = dashedLine();
        fence->layer()->addSublayer(dash);
        auto tab = ui::make<ui::ImageView>(gfx::Rect{});
        tab->setClipsToBounds(true);
        tab->setContentMode(ui::ContentMode::ScaleAspectFill);
        auto arrow = ui::make<ui::ImageView>(gfx::Rect{});
        arrow->setContentMode(ui::ContentMode::ScaleAspectFill);
        tab->addSubview(arrow);
        fence->addSubview(tab);
        const long index = long(i);
        fence->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([weak, index](ui::GestureRecognizer& g) {
            auto self = weak.lock();
            // The views may have been rebuilt with fewer fences since this handler was made, so
            // the index is checked each time.
            if (!self || std::size_t(index) >= self->fenceViewArray.size()) return;
            auto& pan = static_cast<ui::PanGestureRecognizer&>(g);
            using S = ui::GestureRecognizerState;
            // This also runs for the event that ends the drag, so the colour has to be reset after
            // it; fenceSettled does that.
            self->setFenceActive(index, true);
            if (g.state() == S::Began) return;
            // A cancelled drag ends like a released one, so its selection and length are settled.
            if (g.state() == S::Ended || g.state() == S::Failed || g.state() == S::Cancelled) {
                self->fenceFinish(index);
                return;
            }
            ui::View* fenceView = self->fenceViewArray[std::size_t(index)].get();
            const gfx::Point t = pan.translationInView(fenceView);
            self->fenceStep(index, self->down() ? t.y : t.x);
            pan.setTranslation({0, 0}, fenceView);
        }));
        addSubview(fence);
        fenceViewArray.push_back(fence);
        dashLayerArray.push_back(dash);
        fenceTabViewArray.push_back(tab);
        fenceArrowViewArray.push_back(arrow);
        // An empty name matches no picture, so the first setFenceArrow call loads one.
        fenceArrowNames_.emplace_back();
    }
}

void StackLabView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (thumb()) return;
    // A negative index reloads each photo in turn through this same method.
    if (index < 0) {
        for (std::size_t i = 0; i < imageViewArray.size(); ++i) reloadDataAtIndex(long(i));
        return;
    }
    const std::size_t i = std::size_t(index);
    if (i >= imageViewArray.size() || i >= nodeArray.size()) return;
    const LabNodePtr& node = nodeArray[i];
    const auto& view = imageViewArray[i];
    const gfx::Rect c = containerViewArray[i]->frame();
    // The crop is laid out again from the node, for the container's current width.
    view->setFrame(node->frameWithWidth(c.width()));
    if (node->image()) {
        view->setImage(node->image());
    } else if (node->asset() && allowLoadImage) {
        // The picture arrives through a callback, so only a weak reference is kept and a picture
        // for a view that is gone is dropped.
        std::weak_ptr<ui::ImageView> weakView = view;
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *node->asset(), {1080, 1080}, false, [weakView](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                if (auto v = weakView.lock()) v->setImage(image);
            });
    } else if (!node->asset()) {
        view->setFrame({0, 0, c.width(), c.height()});
        view->setImage(nullptr);
    }
}

// --- Selection and slide ------------------------------------------------------------------------

void StackLabView::containerTapped(long index) {
    if (nodeArray.empty() || index < 0 || std::size_t(index) >= containerViewArray.size()) return;
    // Accepts -1, the index for no selection, so it can be called for the former photo without a
    // check first.
    auto deselect = [this](long i) {
        if (i < 0 || std::size_t(i) >= containerViewArray.size()) return;
        containerViewArray[std::size_t(i)]->layer()->setBorderWidth(0);
        imageViewArray[std::size_t(i)]->setUserInteractionEnabled(false);
    };
    // A second tap on the selected photo ends the selection, and the block is told so with a null
    // node and false.
    if (index == editingIndex()) {
        deselect(index);
        setEditingIndex(-1);
        if (editItemBlock) editItemBlock(nullptr, false, {});
        return;
    }
    deselect(editingIndex());
    const gfx::Rect c = containerViewArray[std::size_t(index)]->frame();
    const gfx::Point offset = contentOffset();
    const double visible = down() ? offset.y : offset.x;
    const double side = down() ? bounds().height() : bounds().width();
    // Scrolls only as far as needed to show the photo. With a side of 600 and an offset of 100, a
    // photo from 650 to 850 ends past 700, so the new offset is 850 - 600 = 250.
    double next = visible;
    if (along(c) < visible)
        next = along(c);
    else if (along(c) + length(c) > visible + side)
        next = along(c) + length(c) - side;
    if (next != visible) setContentOffset(down() ? gfx::Point{offset.x, next} : gfx::Point{next, offset.y}, true);
    imageViewArray[std::size_t(index)]->setUserInteractionEnabled(true);
    imageViewArray[std::size_t(index)]->setMultipleTouchEnabled(true);
    containerViewArray[std::size_t(index)]->layer()->setBorderWidth(3);
    // Set before the block is called, because editingItemFrame reads the index to find the
    // container.
    setEditingIndex(index);
    if (editItemBlock) editItemBlock(nodeArray[std::size_t(index)], true, editingItemFrame());
}

// Follows the finger without any limit, so gaps may show during the slide; adjustImageView closes
// them on release.
void StackLabView::slideBy(gfx::Point delta) {
    const long i = editingIndex();
    if (nodeArray.empty() || i < 0 || std::size_t(i) >= imageViewArray.size()) return;
    ui::ImageView& v = *imageViewArray[std::size_t(i)];
    const gfx::Point c = v.center();
    v.setCenter({c.x + delta.x, c.y + delta.y});
}

void StackLabView::adjustImageView() {
    const long i = editingIndex();
    if (i < 0 || std::size_t(i) >= imageViewArray.size() || std::size_t(i) >= nodeArray.size()) return;
    const std::shared_ptr<ui::ImageView> v = imageViewArray[std::size_t(i)];
    const gfx::Rect c = containerViewArray[std::size_t(i)]->bounds();
    gfx::Rect f = v->frame();
    // A photo that still covers its container stays where it was dropped, and its crop is stored
    // at once.
    if (f.x() <= 0 && f.y() <= 0 && f.maxX() >= c.width() && f.maxY() >= c.height()) {
        storeCrop(std::size_t(i));
        return;
    }
    // An edge that came inside the container is moved back onto its border. In a container 300
    // wide, a photo 400 wide at x 20 goes to 0, and one at -130, which ends at 270, goes to 300 -
    // 400 = -100.
    if (f.x() > 0)
        f.origin.x = 0;
    else if (f.maxX() < c.width())
        f.origin.x = c.width() - f.width();
    if (f.y() > 0)
        f.origin.y = 0;
    else if (f.maxY() < c.height())
        f.origin.y = c.height() - f.height();
    const gfx::Point centre{f.midX(), f.midY()};
    auto weak = weakSelf<StackLabView>();
    // The node and image view are kept for the completion, since index i may belong to another
    // photo by the time it runs.
    const LabNodePtr node = nodeArray[std::size_t(i)];
    ui::animate(
        kAnimationDuration, 0, ui::AnimationOptions::CurveEaseOut, [v, centre] { v->setCenter(centre); },
        [weak, i, node, v](bool) {
            auto self = weak.lock();
            // The crop goes to the photo that was slid, unless the views were rebuilt meanwhile.
            if (!self || std::size_t(i) >= self->nodeArray.size() || self->nodeArray[std::size_t(i)] != node) return;
            if (std::size_t(i) < self->imageViewArray.size() && self->imageViewArray[std::size_t(i)] == v)
                self->storeCrop(std::size_t(i));
        });
}

// Stores the crop as fractions of the image's size, so it does not depend on the view's scale. A
// 400 by 300 image at (-50, -60) in a container 300 by 200 gives -0.125, -0.2, 0.75 and about
// 0.667. The caller must have checked i against the three arrays.
void StackLabView::storeCrop(std::size_t i) {
    const gfx::Rect v = imageViewArray[i]->frame();
    const gfx::Rect c = containerViewArray[i]->frame();
    LabNode& node = *nodeArray[i];
    // An image not laid out yet would mean a division by zero, so the node keeps its old crop.
    if (v.width() <= 0 || v.height() <= 0) return;
    node.xRatio = v.x() / v.width();
    node.yRatio = v.y() / v.height();
    node.widthRatio = c.width() / v.width();
    node.heightRatio = c.height() / v.height();
}

// --- Fences -------------------------------------------------------------------------------------

void StackLabView::moveAlong(ui::View& view, double d) const {
    gfx::Rect f = view.frame();
    if (down())
        f.origin.y += d;
    else
        f.origin.x += d;
    view.setFrame(f);
}

void StackLabView::setFenceActive(long fence, bool active) {
    if (fence < 0 || std::size_t(fence) >= dashLayerArray.size()) return;
    dashLayerArray[std::size_t(fence)]->setStrokeColor(active ? accentGreen() : lineGrey(1));
}

void StackLabView::fenceStep(long a, double d) {
    const long n = long(nodeArray.size());
    // A new drag may begin while the last one is still moving back into place. That one is settled
    // now, so its temporary selection cannot decide which photo this drag trims.
    if (settlingFence_ >= 0) fenceSettled(settlingFence_);
    // The index found below is used on nodes and containers alike, so nothing moves while their
    // counts differ. Fence n is allowed: it is the one at the end.
    if (n == 0 || containerViewArray.size() != nodeArray.size() || a < 0 || a > n) return;
    if (editingIndex() < 0) {
        clearTemp = true;
        // Without a selection, the photo the fence moves into is trimmed: with a 1, moving back
        // takes photo 0 and moving on takes photo 1. At the ends the clamp leaves the only
        // neighbour. The choice lasts until fenceSettled, so turning round during the drag stays
        // with the same photo.
        setEditingIndex(std::clamp(d < 0 ? a - 1 : a, 0L, n - 1));
    }
    const long j = std::min(editingIndex(), n - 1);
    setFenceArrow(a, down() ? (d < 0 ? "fence-up" : "fence-down") : (d < 0 ? "fence-left" : "fence-right"));
    ui::View& c = *containerViewArray[std::size_t(j)];
    ui::ImageView& v = *imageViewArray[std::size_t(j)];
    gfx::Rect cf = c.frame();
    gfx::Rect vf = v.frame();
    // L is the container's length, P the image's length and o the image's start within the
    // container, negative when its beginning is cut off.
    const double L = length(cf), P = length(vf), o = down() ? vf.y() : vf.x();
    if (L < kMinLength) return;
    // Fence j is the leading edge of photo j. Any other fence changes the trailing edge, even one
    // that does not touch the selected photo.
    const bool leading = a == j;
    if (leading) {
        if (L - d > P)
            d = L - P;
        else if (L - d < kMinLength)
            d = L - kMinLength;
        // The container's start moves by d and the image within it by -d, so the picture stands
        // still while the edge passes over it. With d 10, a start of 100 becomes 110, a length of
        // 200 becomes 190 and an o of -20 becomes -30.
        if (down()) {
            cf.origin.y += d;
            cf.size.height = L - d;
            vf.origin.y = o - d;
        } else {
            cf.origin.x += d;
            cf.size.width = L - d;
            vf.origin.x = o - d;
        }
    } else {
        // The trailing edge may come no closer than kMinLength and go no further than the end of
        // the image. With L 200, P 300 and o -50 the image ends at 250, so d is at most 50.
        if (L + d < kMinLength)
            d = kMinLength - L;
        else if (L + d > P - o)
            d = P - o - L;
        if (down())
            cf.size.height = L + d;
        else
            cf.size.width = L + d;
    }
    c.setFrame(cf);
    v.setFrame(vf);
    storeCrop(std::size_t(j));
    // setupViews computes the container's length from this ratio, so the trim survives the next
    // layout.
    nodeArray[std::size_t(j)]->targetRatio = cf.width() / cf.height();
    // From here d is the limited value, so the neighbours move exactly as far as the edge did. A
    // leading trim moves the photos before j and leaves those after it, which can take the first
    // photo away from 0 until fenceFinish.
    if (leading) {
        for (long k = 0; k < j; ++k) {
            moveAlong(*containerViewArray[std::size_t(k)], d);
            placeFence(k);
        }
        placeFence(j);
    } else {
        // The photos after j follow its trailing edge. Fence j + 1 is placed in this loop as well,
        // or by placeLastFence when j is the last photo.
        for (long k = j + 1; k < n; ++k) {
            moveAlong(*containerViewArray[std::size_t(k)], d);
            placeFence(k);
        }
        if (a != n && a != j) moveAlong(*fenceViewArray[std::size_t(a)], 0);
    }
    placeLastFence();
    // An inner fence that is not the trimmed photo's own follows its seam.
    if (a > 0 && a < n) placeFence(a);
}

void StackLabView::fenceFinish(long a) {
    if (!containerViewArray.empty()) {
        // A leading trim leaves the first photo off the start. From 1 point on, the whole stack is
        // moved back by that distance: at f 30 each container moves by -30. Less than that is
        // settled without an animation.
        const double f = along(containerViewArray.front()->frame());
        if (f >= 1 || f <= -1) {
            auto weak = weakSelf<StackLabView>();
            ui::animate(
                kAnimationDuration, 0, ui::AnimationOptions::CurveLinear,
                [this, f] {
                    for (std::size_t k = 0; k < containerViewArray.size(); ++k) {
                        moveAlong(*containerViewArray[k], -f);
                        // The fences are placed inside the animation block too, so they travel
                        // together with their photos.
                        placeFence(long(k));
                    }
                    placeLastFence();
                },
                [weak, a](bool) {
                    auto self = weak.lock();
                    // If another drag or an export has settled the fence in the meantime, the
                    // number no longer matches and the completion does nothing.
                    if (self && self->settlingFence_ == a) self->fenceSettled(a);
                });
            settlingFence_ = a;
            return;
        }
    }
    fenceSettled(a);
}

void StackLabView::fenceSettled(long a) {
    // Cleared first, because updateContentSize calls out to the editor and whatever runs from
    // there must not find the fence still waiting.
    settlingFence_ = -1;
    updateContentSize();
    setFenceActive(a, false);
    if (!fenceViewArray.empty()) setFenceArrow(a, fenceArrowPicture(a, fenceViewArray.size() - 1, layout));
    // Only a selection that fenceStep made for the drag is dropped; one made by a tap stays.
    if (clearTemp) {
        setEditingIndex(-1);
        clearTemp = false;
    }
}

// Takes the content length from the last container's end, so it must run after the containers have
// reached their final frames.
void StackLabView::updateContentSize() {
    if (!containerViewArray.empty()) {
        const gfx::Rect last = containerViewArray.back()->frame();
        setContentSize(down() ? gfx::Size{bounds().width(), last.maxY()} : gfx::Size{last.maxX(), bounds().height()});
    }
    placeLastFence();
    // Called last, so the editor measures with the new content size.
    if (updateFrameBlock) updateFrameBlock();
}

// --- Editing helpers ----------------------------------------------------------------------------

LabNodePtr StackLabView::editingNode() const {
    const long i = editingIndex();
    return i >= 0 && std::size_t(i) < nodeArray.size() ? nodeArray[std::size_t(i)] : nullptr;
}

// Gives the selected photo's frame in the coordinates of this view's parent: the scroll offset is
// taken off and the view's own origin added. A container at y 500, with offset 200 and the view at
// 100, comes out at 400.
gfx::Rect StackLabView::editingItemFrame() const {
    const long i = editingIndex();
    if (i < 0 || std::size_t(i) >= containerViewArray.size()) return {};
    const gfx::Rect c = containerViewArray[std::size_t(i)]->frame();
    const gfx::Point offset = contentOffset();
    return {c.x() - offset.x + frame().x(), c.y() - offset.y + frame().y(), c.width(), c.height()};
}

void StackLabView::deleteEditingNode() {
    const long i = editingIndex();
    if (i < 0 || std::size_t(i) >= nodeArray.size()) return;
    // The range check above matters here, since erasing past the end is undefined. Only the node
    // goes; the view arrays are not touched in this method.
    nodeArray.erase(nodeArray.begin() + i);
    endEditingView();
}

// --- Export -------------------------------------------------------------------------------------

gfx::Size StackLabView::exportSize(gfx::Size content, long layout) {
    // Empty content counts as square, which avoids dividing by zero.
    const double ratio = content.width * content.height > 0 ? content.width / content.height : 1;
    // The side across the stack gets kExportSide and the other follows the ratio: content of 300
    // by 600 going down becomes twice kExportSide high.
    gfx::Size size = layout != 0 ? gfx::Size{kExportSide, std::trunc(kExportSide / ratio)}
                                 : gfx::Size{std::trunc(ratio * kExportSide), kExportSide};
    size.width = std::max(1.0, size.width);
    size.height = std::max(1.0, size.height);
    const double k = exportScaleFactor(size.width, size.height);
    // A factor below 1 shrinks both sides to keep the shape. Rounding down keeps them within the
    // scaled size, and the floor of 1 keeps a very thin stack from losing a side.
    if (k < 1) size = {std::max(1.0, std::floor(size.width * k)), std::max(1.0, std::floor(size.height * k))};
    return size;
}

gfx::Size StackLabView::prepareWithMinWidth(double minWidth) {
    // A fence still moving back is settled first, so that the content size read below belongs to
    // the final frames.
    if (settlingFence_ >= 0) fenceSettled(settlingFence_);
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size content = contentSize();
    renderRatio = content.width * content.height > 0 ? content.width / content.height : 1;
    frameArray.clear();
    // These frames stay in points, in the coordinates of the content; the ones for the renderer
    // are worked out from them below.
    for (const auto& c : containerViewArray) frameArray.push_back(c->frame());
    const gfx::Size size = exportSize(content, layout);
    LabExportState& state = preparingState();
    state.pixelSize = size;
    state.viewSize = content;
    const double across = down() ? content.width : content.height;
    // One scale serves both directions and is taken across the stack, where the content fills the
    // whole export side.
    const double s = across > 0 ? (down() ? size.width : size.height) / across : 1;
    // The renderer gets the frames in export pixels with their edges on whole pixels, so that two
    // neighbouring photos never share a row or column and each photo's rows go straight into the
    // strips of the picture.
    state.frameArray.clear();
    for (const gfx::Rect& f : frameArray) {
        // Edges are rounded rather than sizes, so a shared seam lands on the same pixel for both
        // photos: 100.4 at scale 3.6 is 361.44, and both get 361. The clamp holds an edge that
        // rounds past the picture at its border.
        auto snap = [](double v, double hi) { return std::clamp(std::round(v), 0.0, hi); };
        const double x0 = snap(f.minX() * s, size.width), x1 = snap(f.maxX() * s, size.width);
        const double y0 = snap(f.minY() * s, size.height), y1 = snap(f.maxY() * s, size.height);
        state.frameArray.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    // The frames are in pixels already, so the renderer must not scale them again.
    state.pointScale = 1;
    return size;
}

namespace {

// Plain slots; a photo that does not come leaves the canvas showing; a clear canvas keeps alpha.
LabSlotScreenshot::Traits stitchTraits() {
    LabSlotScreenshot::Traits traits = LabSlotScreenshot::Traits::plain();
    traits.alphaForClearCanvas = true;
    traits.emptyShowsCanvas = true;
    return traits;
}

}  // namespace

gfx::ImagePtr StackLabView::labScreenshotWithMinWidth(double minWidth) {
    // The state comes from prepareWithMinWidth, which has to run first; without one there is no
    // picture.
    LabExportStatePtr state = exportState();
    if (!state) return nullptr;
    return LabSlotScreenshot::render(*state, minWidth, stitchTraits());
}

std::vector<std::uint8_t> StackLabView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    LabExportStatePtr state = exportState();
    if (!state) {
        if (error) *error = "no export was prepared";
        return {};
    }
    // One fully clear canvas colour is enough to send the export to the base class; otherwise the
    // JPEG is rendered straight from the prepared state.
    for (const gfx::Color& c : state->settings->canvasColorArray)
        if (c.alpha() == 0) return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
    return LabSlotScreenshot::renderJPEG(*state, minWidth, stitchTraits(), quality, error);
}

// --- Editor set-up ------------------------------------------------------------------------------

gfx::Size StackLabView::canvasSize(const LabSetupContext& context) {
    const double unit = context.minWidth;
    // The stack is measured in a square of the given width, so the side across it is known and
    // setupViews can work out the length. The view keeps these bounds afterwards.
    setBounds({0, 0, unit, unit});
    setupViews();
    // The length is capped at the room the editor has; the rest of a longer stack is reached by
    // scrolling.
    if (down()) return {unit, std::min(stackContentHeight(), context.maxContainerHeight)};
    return {std::min(stackContentWidth(), context.viewWidth), unit};
}

void StackLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<StackLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "stackView";
    setup.create = [](LabSetupContext& context) {
        auto view = ui::make<StackLabView>(gfx::Rect{}, false);
        // The same number as the layout that initView sets, so the panel starts on the downward
        // direction.
        context.extraIndex = 1;
        if (context.videoImages) {
            // An item with neither an asset nor an image gets no node, so the stack can hold fewer
            // photos than were picked.
            for (const MediaItem& item : context.videoImages->items()) {
                auto node = LabNode::make();
                if (item.isAsset())
                    node->setupWithPhoto(item.asset, -1);
                else if (item.image)
                    node->setupWithPhoto(item.image, -1);
                else
                    continue;
                view->nodeArray.push_back(node);
            }
        }
        return std::static_pointer_cast<LabBaseView>(view);
    };
    setup.size = [](LabBaseView& base, LabSetupContext& context) {
        auto& view = static_cast<StackLabView&>(base);
        view.layer()->setBorderWidth(0);
        // Has to come before canvasSize, since setupViews only places containers that already
        // exist.
        view.reloadData();
        return view.canvasSize(context);
    };
    setup.wire = [](LabBaseView& base, const std::weak_ptr<LabEditorHost>& host) {
        auto& view = static_cast<StackLabView&>(base);
        // The block is stored in the view itself, so it holds the view weakly; a strong pointer
        // would keep the view alive through its own member.
        std::weak_ptr<StackLabView> weakView = view.weakSelf<StackLabView>();
        // The editor re-measures when a side is 5 pt or more off the new content length.
        view.updateFrameBlock = [host, weakView] {
            auto v = weakView.lock();
            if (!v) return;
            const gfx::Size b = v->bounds().size;
            const bool off = v->layout != 0 ? std::abs(v->stackContentHeight() - b.height) >= 5
                                            : std::abs(v->stackContentWidth() - b.width) >= 5;
            if (!off) return;
            if (auto h = host.lock()) h->setupLabView();
        };
    };
    // The direction option: down (picture 1) or across; the editor then undoes every trim.
    setup.hooks.panel.toggleVariant = [](LabBaseView& base) -> long {
        // A view of another type leaves everything unchanged and answers 1, the downward layout.
        auto* view = dynamic_cast<StackLabView*>(&base);
        if (!view) return 1;
        // Only the number changes here; the frames and fence pictures follow at the next
        // setupViews.
        view->layout = view->layout != 0 ? 0 : 1;
        return view->layout;
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
