/*
 * Shows one photo with colours taken from it, in eight arrangements: 0 and 1 spread the photo over
 * the canvas under a strip of swatches, 2 to 7 set it in a turnable frame over two colour regions
 * or a gradient. A new picture in the item view starts a background colour search, whose result
 * comes back to the main queue, replaces the palette and lays the view out again. Layout leaves
 * its frames in srcBounds, colorFrame and colorFrameArray; prepareWithMinWidth() copies them into
 * the export state, and both exports draw from that copy, so it has to run before them.
 */
#include "templates/collage-b/color_palette_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <thread>

#include "canvas/lab_demo_images.h"
#include "canvas/layer_tree_export.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/photo_part.h"
#include "editor/lab_setup.h"
#include "editor/lab_setup_rules.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/gfx/path.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/tap.h"
#include "platform/ui/view.h"

namespace vl {

namespace {

// Takes channels from 0 to 255 and gives an opaque Display P3 colour, so p3(255, 255, 255) equals
// white().
gfx::Color p3(int r, int g, int b) { return gfx::Color::displayP3(r / 255.0, g / 255.0, b / 255.0, 1); }
gfx::Color paleGrey() { return p3(241, 244, 248); }
gfx::Color white() { return gfx::Color::displayP3(1, 1, 1, 1); }

// The longest side of the picture the colours are taken from.
constexpr double kColorSide = 320;

// The first corner starts the path and close() joins the last one back to it, so callers list each
// corner once and don't repeat the first.
gfx::Path polygon(std::initializer_list<gfx::Point> corners) {
    gfx::Path path;
    bool first = true;
    for (const gfx::Point& p : corners) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    path.close();
    return path;
}

// The two region paths of an arrangement on a W x H canvas (arrangements 2 to 6; the second of 6
// is empty).
std::pair<std::optional<gfx::Path>, std::optional<gfx::Path>> regionPaths(std::int64_t position, double W, double H) {
    // The first path takes palette colour 0 and the second colour 1. They are the left and right
    // halves in 2, top and bottom in 3, the lower-left and upper-right triangles in 4, and the
    // upper-left and lower-right ones in 5. Other arrangements get no paths at all, which callers
    // must be ready for.
    switch (position) {
    case 2: return {polygon({{0, 0}, {W / 2, 0}, {W / 2, H}, {0, H}}), polygon({{W / 2, 0}, {W, 0}, {W, H}, {W / 2, H}})};
    case 3: return {polygon({{0, 0}, {W, 0}, {W, H / 2}, {0, H / 2}}), polygon({{0, H / 2}, {W, H / 2}, {W, H}, {0, H}})};
    case 4: return {polygon({{0, 0}, {0, H}, {W, H}}), polygon({{0, 0}, {W, 0}, {W, H}})};
    case 5: return {polygon({{0, 0}, {W, 0}, {0, H}}), polygon({{W, 0}, {W, H}, {0, H}})};
    case 6: return {polygon({{0, 0}, {W, 0}, {W, H}, {0, H}}), std::nullopt};
    default: return {std::nullopt, std::nullopt};
    }
}

// The radial gradient of arrangement 7: the palette from the centre outwards over the square of
// side max(W, H) centred on the canvas.
void shapeGradient(ui::GradientLayer& layer, const std::vector<gfx::Color>& palette, double W, double H) {
    // The longer side makes the square cover the whole canvas: at 300 x 400 it is 400 wide and
    // starts at x = -50, so it sticks out by 50 on the left and right. The canvas view and the
    // export both call this with their own sizes.
    const double side = std::max(W, H);
    layer.setType(ui::GradientLayer::Type::Radial);
    layer.setColors(palette);
    std::vector<double> locations;
    const std::size_t n = palette.size();
    // Stops are spread evenly, so three colours sit at 0, 0.5 and 1. A single colour gets 0, which
    // also avoids dividing by n - 1 = 0.
    for (std::size_t i = 0; i < n; ++i) locations.push_back(n > 1 ? std::min(1.0, double(i) / double(n - 1)) : 0.0);
    layer.setLocations(locations);
    layer.setFrame({(W - side) / 2, (H - side) / 2, side, side});
    layer.setStartPoint({0.5, 0.5});
    layer.setEndPoint({0, 1});
}

// Pulls a fraction within 0.05 of the middle onto the middle: 0.46 becomes 0.5, while 0.44 stays
// as it is. The drag handler uses it for each axis separately.
double snapped(double fraction) { return std::fabs(fraction - 0.5) <= 0.05 ? 0.5 : fraction; }

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

// --- Settings -----------------------------------------------------------------------------------------

const ColorPaletteSettings& ColorPaletteView::own() const {
    // The getters read through here, so they give the default values instead of failing when the
    // settings object is of another type. The fallback is shared by all views of the class and is
    // never written.
    static const ColorPaletteSettings fallback;
    const auto* s = settings().as<ColorPaletteSettings>();
    return s ? *s : fallback;
}

std::int64_t ColorPaletteView::position() const { return own().position; }
void ColorPaletteView::setPosition(std::int64_t position) {
    // Out-of-range values are clamped, so 9 becomes 7. The lambda only changes the setting;
    // setupViews() is what turns the new number into visible layers and frames.
    editSettings<ColorPaletteSettings>([&](ColorPaletteSettings& s) { s.position = std::clamp<std::int64_t>(position, 0, 7); });
}
double ColorPaletteView::contentRatio() const { return own().contentRatio; }
void ColorPaletteView::setContentRatio(double ratio) {
    // Stored as given, without clamping; the 0.2 to 1 range is what the editor's panel hook
    // offers. setupViews() has to follow for the photo frame to change size.
    editSettings<ColorPaletteSettings>([&](ColorPaletteSettings& s) { s.contentRatio = ratio; });
}
std::int64_t ColorPaletteView::itemBorderWidth() const { return own().itemBorderWidth; }
void ColorPaletteView::setItemBorderWidth(std::int64_t width) {
    editSettings<ColorPaletteSettings>([&](ColorPaletteSettings& s) { s.itemBorderWidth = width; });
    // The width is kept in the settings whatever the arrangement, but it is drawn from arrangement
    // 2 on. In 0 and 1 the layer stays at 0, and setupViews() brings the stored width back when a
    // framed arrangement is chosen.
    if (containerView) containerView->layer()->setBorderWidth(position() >= 2 ? double(width) : 0);
}
gfx::Color ColorPaletteView::itemBorderColor() const { return own().itemBorderColor; }
void ColorPaletteView::setItemBorderColor(const gfx::Color& colour) {
    editSettings<ColorPaletteSettings>([&](ColorPaletteSettings& s) { s.itemBorderColor = colour; });
    // The colour can go onto the layer in every arrangement, because the border width is 0 where
    // no border is to be seen.
    if (containerView) containerView->layer()->setBorderColor(colour);
}
const std::vector<gfx::Color>& ColorPaletteView::paletteColorArray() const { return own().paletteColorArray; }

// --- Building -----------------------------------------------------------------------------------------

void ColorPaletteView::initView() {
    // Settings, node and swatches are reset on each run, while the layers, subviews and gestures
    // are built once, guarded by containerView. The order in which they are added is the stacking
    // order: two regions, the gradient, the photo container, then the swatch strip on top.
    LabBaseView::initView();
    auto& s = mutableSettingsAs<ColorPaletteSettings>();
    // The division is done in float and then widened, which gives about 1.33333337 and not the
    // double 1.33333333. Code that compares ratios exactly will see the difference.
    s.canvasRatio = double(4.0f / 3.0f);
    // A ratio that is not positive means the photo's own ratio, and the node below gets the same
    // -1. setupViews() then falls back to srcRatio().
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    s.allowItemRatio = true;
    s.allowItemRotate = true;
    s.position = 0;
    s.contentRatio = 0.5;
    s.itemBorderWidth = 0;
    s.itemBorderColor = gfx::Color::displayP3(0, 0, 0, 1);
    s.paletteColorArray = {white(), p3(192, 192, 192)};
    srcColorArray.clear();
    // The zero point stands for a strip that was never dragged, so layoutSwatches() uses the
    // default place for the arrangement.
    colorRatioCenter = {0, 0};

    nodeArray.clear();
    // The view works with a single node. Layout and export read the front of nodeArray, and they
    // still check for an empty array before doing so.
    auto node = LabNode::make();
    if (thumb())
        node->setupWithPhoto(labDemoImage(9), -1);
    else
        node->reloadWithTargetRatio(-1);
    nodeArray.push_back(node);

    // The blocks and gesture handlers below are held by objects this view owns. Capturing a strong
    // pointer there would make a cycle that keeps the view alive for good, so each one locks the
    // weak pointer first.
    auto weak = weakSelf<ColorPaletteView>();
    if (!containerView) {
        auto region = [&](const gfx::Color& fill) {
            auto layer = ui::ShapeLayer::make();
            layer->setFillColor(fill);
            // Shape edges are rasterised at the layer's own scale, so the screen scale is needed
            // for sharp edges on dense screens.
            layer->setContentsScale(screenScale());
            layer->setMasksToBounds(true);
            this->layer()->addSublayer(layer);
            return layer;
        };
        leftColorLayer = region(white());
        rightColorLayer = region(paleGrey());
        paletteGradientLayer = ui::GradientLayer::make();
        paletteGradientLayer->setHidden(true);
        layer()->addSublayer(paletteGradientLayer);

        containerView = ui::make<ui::View>(gfx::Rect{});
        containerView->setClipsToBounds(true);
        addSubview(containerView);
        itemView = ui::make<LabItemView>(gfx::Rect{});
        itemView->setBackgroundColor(white());
        containerView->addSubview(itemView);
        // Selecting the photo dims both regions to half strength and reports the node.
        // endEditingView() is the counterpart that brings the opacities back to 1.
        itemView->tapBlock = [weak](LabItemView* item) {
            auto self = weak.lock();
            if (!self) return;
            self->leftColorLayer->setOpacity(0.5);
            self->rightColorLayer->setOpacity(0.5);
            self->setEditingIndex(0);
            if (self->selectBlock && item) self->selectBlock(item->node());
        };
        itemView->updateBlock = [weak](LabItemView* item) {
            auto self = weak.lock();
            if (!self || !item || !item->imageView()) return;
            gfx::ImagePtr picture = item->imageView()->image();
            // Pictures are compared by pointer, not by content. Recording the pointer before the
            // search starts means that repeated updates with the same picture object start no
            // second search.
            if (!picture || picture == self->srcImage) return;   // a pinch step of the same picture
            self->srcImage = picture;
            self->loadColors(picture);
        };

        colorBlockView = ui::make<ui::View>(gfx::Rect{});
        colorBlockView->setClipsToBounds(true);
        addSubview(colorBlockView);
        // The gesture belongs to the strip and not to the whole view, so a drag that starts
        // elsewhere on the photo doesn't move the swatches.
        colorPanGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->colorPanAction(static_cast<ui::PanGestureRecognizer&>(g));
        });
        colorBlockView->addGestureRecognizer(colorPanGesture);

        tapGesture = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            auto self = weak.lock();
            if (self && g.state() == ui::GestureRecognizerState::Ended) self->tapAction(g.locationInView(self.get()));
        });
        // The view is its own delegate so that shouldReceiveTouch() can turn away touches that
        // begin on the photo before tapAction() is reached.
        tapGesture->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock()));
        addGestureRecognizer(tapGesture);
    }
    leftColorLayer->setFillColor(white());
    rightColorLayer->setFillColor(paleGrey());
    // Three placeholder swatches fill the strip until colours arrive. They don't enter
    // srcColorArray, which stays empty, and an export made before then leaves the strip out.
    rebuildSwatches({white(), p3(240, 240, 240), p3(206, 206, 206)});
    // A thumbnail is for display, so dragging the strip and tapping the photo are both switched
    // off.
    colorBlockView->setUserInteractionEnabled(!thumb());
    itemView->setThumb(thumb());
    itemView->setAllowTap(!thumb());
    // A thumbnail shows its demo photo (and measures its colours) however its host lays it out.
    if (thumb()) reloadDataAtIndex(-1);
}

void ColorPaletteView::rebuildSwatches(const std::vector<gfx::Color>& colours) {
    // Old swatches must leave their superview before the array is cleared, or they would stay on
    // screen with nothing here pointing to them. The new ones have empty frames until
    // layoutSwatches() runs. They keep the order of the colours, which the export relies on when
    // it pairs frame i with colour i.
    for (const auto& v : colorViewArray) v->removeFromSuperview();
    colorViewArray.clear();
    for (const gfx::Color& c : colours) {
        auto swatch = ui::make<ui::View>(gfx::Rect{});
        swatch->setBackgroundColor(c);
        colorBlockView->addSubview(swatch);
        colorViewArray.push_back(swatch);
    }
}

// --- Layout -------------------------------------------------------------------------------------------

double ColorPaletteView::swatchSide() const {
    // The strip takes at most 0.8 of the shorter side, shared among the swatches and rounded down.
    // On a 300 x 400 canvas five swatches get 48 each; three would get 80 and are capped at 66, or
    // at 30 in a thumbnail. An empty list counts as one, so there is no division by zero.
    const double W = bounds().width(), H = bounds().height(), s = std::min(W, H);
    const double n = colorViewArray.size() > 1 ? double(colorViewArray.size()) : 1;
    return std::min(std::floor(0.8 * s / n), thumb() ? 30.0 : 66.0);
}

void ColorPaletteView::setupViews() {
    LabBaseView::setupViews();
    // Layout can be asked for before initView() has built the views, and there is nothing to place
    // then.
    if (!containerView) return;
    const ColorPaletteSettings& s = own();
    const double W = bounds().width(), H = bounds().height(), side = std::min(W, H);
    const std::int64_t position = s.position;
    itemView->setAllowTap(!thumb());
    // The turn is cleared first because arrangements 0 and 1 set no transform of their own.
    // Without this the photo would stay tilted after a switch from a framed arrangement.
    containerView->setTransform(gfx::AffineTransform::identity());

    if (position >= 2) {
        colorBlockView->setHidden(true);
        if (position == 7) {
            shapeGradient(*paletteGradientLayer, s.paletteColorArray, W, H);
            paletteGradientLayer->setHidden(false);
            leftColorLayer->setHidden(true);
            rightColorLayer->setHidden(true);
        } else {
            const auto [first, second] = regionPaths(position, W, H);
            // Both layers cover the canvas from its origin, so a path in canvas coordinates is
            // also right in the layer. tapAction() depends on this when it tests a canvas point
            // against the path.
            for (const auto& layer : {leftColorLayer, rightColorLayer}) layer->setFrame({0, 0, W, H});
            leftColorLayer->setPath(first);
            rightColorLayer->setPath(second);
            leftColorLayer->setHidden(false);
            rightColorLayer->setHidden(false);
            // Each branch sets the hidden state of both regions and the gradient, since the
            // previous arrangement may have left any of them showing.
            paletteGradientLayer->setHidden(true);
        }
        const LabNode* node = nodeArray.empty() ? nullptr : nodeArray.front().get();
        double r = 1;
        // A positive target ratio, chosen by the user, wins over the photo's own. With no node the
        // frame is square.
        if (node) r = node->targetRatio > 0 ? node->targetRatio : node->srcRatio();
        // The content ratio sets the shorter side of the frame, and r stretches the other one. On
        // a 300 x 400 canvas with 0.5, c is 150: a ratio of 1.5 gives 225 x 150, and 0.75 gives
        // 150 x 200.
        const double c = s.contentRatio * side;
        const gfx::Size size = r > 1 ? gfx::Size{c * r, c} : gfx::Size{c, c / r};
        srcBounds = {0, 0, size.width, size.height};
        itemView->setFrame(srcBounds);
        // The container is placed by bounds and centre rather than by frame, so that the rotation
        // set next turns it about its middle without altering its size. The item view fills it in
        // the container's own, unturned coordinates.
        containerView->setBounds(srcBounds);
        containerView->setCenter({W / 2, H / 2});
        containerView->setTransform(gfx::AffineTransform::rotation(radians(node ? node->transformAngle : 0)));
        containerView->layer()->setBorderColor(s.itemBorderColor);
        containerView->layer()->setBorderWidth(double(s.itemBorderWidth));
        containerView->layer()->setCornerRadius(double(itemCorner()));
        itemView->setItemCorner(itemCorner());
        return;
    }

    // In arrangements 0 and 1 the container and the item view both match the canvas. srcBounds is
    // overwritten here as well, because the export takes the photo frame's size from it.
    srcBounds = {0, 0, W, H};
    containerView->setBounds(srcBounds);
    containerView->setCenter({W / 2, H / 2});
    itemView->setFrame(srcBounds);
    leftColorLayer->setHidden(true);
    rightColorLayer->setHidden(true);
    paletteGradientLayer->setHidden(true);
    // Border and corner are cleared on the layers alone; the stored settings survive for the next
    // framed arrangement.
    containerView->layer()->setBorderWidth(0);
    containerView->layer()->setCornerRadius(0);
    itemView->setItemCorner(0);
    layoutSwatches();
}

void ColorPaletteView::layoutSwatches() {
    const double W = bounds().width(), H = bounds().height();
    const double q = swatchSide();
    const std::size_t n = colorViewArray.size();
    // By default the strip's centre lies one swatch from the edge, which leaves half a swatch
    // free. With a side of 66 on a 300 x 400 canvas, the column is centred at x = 234 and spans
    // 201 to 267; the row is centred at y = 334 and spans 301 to 367.
    gfx::Point centre = position() == 1 ? gfx::Point{W - q, H / 2} : gfx::Point{W / 2, H - q};
    // A dragged place is kept as fractions of the canvas, so it follows a change of size. It
    // counts once either fraction reaches 0.1; a centre with both below that is read as not set,
    // and the default place is used.
    if (std::fabs(colorRatioCenter.x) >= 0.1 || std::fabs(colorRatioCenter.y) >= 0.1)
        centre = {colorRatioCenter.x * W, colorRatioCenter.y * H};
    colorFrameArray.clear();
    const bool column = position() == 1;
    // The strip's bounds start at zero, so the frames in the loop are relative to the strip, while
    // colorFrame, taken at the end, is in the view's coordinates. The export needs both.
    colorBlockView->setBounds(column ? gfx::Rect{0, 0, q, double(n) * q} : gfx::Rect{0, 0, double(n) * q, q});
    colorBlockView->setCenter(centre);
    for (std::size_t i = 0; i < n; ++i) {
        const gfx::Rect f = column ? gfx::Rect{0, double(i) * q, q, q} : gfx::Rect{double(i) * q, 0, q, q};
        colorViewArray[i]->setFrame(f);
        colorFrameArray.push_back(f);
    }
    colorBlockView->setHidden(false);
    colorFrame = colorBlockView->frame();
}

void ColorPaletteView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    // The node goes to the item view before the layout, because the size of a framed photo depends
    // on the node's ratio. The index is passed to the base class and not used otherwise: there is
    // one item to reload.
    if (itemView) itemView->configWithNode(nodeArray.empty() ? nullptr : nodeArray.front(), allowLoadImage);
    setupViews();
}

void ColorPaletteView::endEditingView() {
    if (!itemView) return;
    // Undoes what the tap handlers changed: touches on the photo, the opacity of both regions and
    // the alpha of the photo. It can be called when nothing was being edited, since it sets fixed
    // values.
    itemView->setUserInteractionEnabled(true);
    itemView->setMultipleTouchEnabled(true);
    leftColorLayer->setOpacity(1);
    rightColorLayer->setOpacity(1);
    itemView->setAlpha(1);
}

void ColorPaletteView::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    if (!itemView) return;
    // Covers the photo alone; the swatch strip keeps the interaction state it was given when the
    // view was set up.
    itemView->setUserInteractionEnabled(enable);
    itemView->setMultipleTouchEnabled(enable);
}

void ColorPaletteView::setItemCorner(std::int64_t corner) {
    LabBaseView::setItemCorner(corner);
    // The base class is called first, so the corner is stored even when this returns early. In
    // arrangements 0 and 1 the photo reaches the canvas edges and stays square; setupViews()
    // applies the stored value later.
    if (!containerView || position() < 2) return;
    // Container and item get the same radius, so the border drawn by the container follows the
    // photo's rounded edge.
    containerView->layer()->setCornerRadius(double(corner));
    itemView->setItemCorner(corner);
}

// --- Colours ------------------------------------------------------------------------------------------

std::vector<gfx::Color> ColorPaletteView::paletteFor(const std::optional<std::vector<gfx::Color>>& extracted) {
    // No result and an empty result differ: without a value the pair is white and black, while an
    // empty list gives pale grey and white. One colour is paired with pale grey, and of a longer
    // list the first two are used. The result has two entries in every case, so front() and back()
    // are valid.
    const std::vector<gfx::Color> colours =
        extracted ? *extracted : std::vector<gfx::Color>{white(), gfx::Color::displayP3(0, 0, 0, 1)};
    if (colours.size() >= 2) return {colours[0], colours[1]};
    if (colours.size() == 1) return {colours[0], paleGrey()};
    return {paleGrey(), white()};
}

void ColorPaletteView::loadColors(const gfx::ImagePtr& picture) {
    if (!picture) return;
    // Each search takes a new number and carries it along. If another picture arrives meanwhile,
    // the older result no longer matches and is dropped, whatever order the searches finish in.
    const std::uint64_t tag = ++colorTag_;
    auto weak = weakSelf<ColorPaletteView>();
    // The picture is captured by its shared pointer and stays alive for the job, but the view is
    // held weakly, so a closed view is not kept alive by a running search.
    base::DispatchQueue::global(base::DispatchQueue::Priority::High).async([weak, picture, tag] {
        std::optional<std::vector<gfx::Color>> colours;
        const gfx::Size size = picture->size();
        const double longer = std::max(size.width, size.height);
        if (longer > 0) {
            // Shrinks, never enlarges: 4000 x 3000 gives k = 0.08 and 320 x 240, while 200 x 100
            // stays. A 5000 x 10 strip would round down to a height of 0, so each side is held at
            // 1 or more.
            const double k = std::min(1.0, kColorSide / longer);
            const gfx::Size reduced{std::max(1.0, std::floor(size.width * k)), std::max(1.0, std::floor(size.height * k))};
            gfx::ImagePtr small = gfx::resizeImage(picture, reduced, 1);
            // When the resize fails, or the picture has no size, colours stays without a value and
            // the fallback pair is used later.
            if (small && small->bitmap()) colours = gfx::dominantColors(*small->bitmap(), 5);
        }
        // Views and settings are changed back on the main queue; the background job itself touches
        // neither.
        base::DispatchQueue::main().async([weak, tag, colours] {
            if (auto self = weak.lock()) self->applyExtractedColors(tag, colours);
        });
    });
}

bool ColorPaletteView::applyExtractedColors(std::uint64_t tag, const std::optional<std::vector<gfx::Color>>& extracted) {
    if (tag != colorTag_ || !containerView) return false;   // a newer picture was asked for
    // The full list goes to the swatches, while the settings keep the pair from paletteFor() for
    // the regions and the gradient. That pair replaces any colours chosen by hand for the previous
    // picture.
    srcColorArray = extracted ? *extracted : std::vector<gfx::Color>{white(), gfx::Color::displayP3(0, 0, 0, 1)};
    const std::vector<gfx::Color> palette = paletteFor(extracted);
    mutableSettingsAs<ColorPaletteSettings>().paletteColorArray = palette;
    leftColorLayer->setFillColor(palette.front());
    rightColorLayer->setFillColor(palette.back());
    rebuildSwatches(srcColorArray);
    // The rebuilt swatches have no frames yet and their number may have changed, so the layout
    // must come after rebuildSwatches().
    setupViews();
    return true;
}

void ColorPaletteView::updateColor(const gfx::Color& colour, long index) {
    // Index 0 is the first region and 1 the second; other values are ignored. The list is filled
    // up with white below, so that writing index 1 is valid even on a shorter palette. The
    // swatches keep the photo's colours.
    if (index != 0 && index != 1) return;
    editSettings<ColorPaletteSettings>([&](ColorPaletteSettings& s) {
        if (s.paletteColorArray.size() < 2) s.paletteColorArray.resize(2, white());
        s.paletteColorArray[std::size_t(index)] = colour;
    });
    (index == 0 ? leftColorLayer : rightColorLayer)->setFillColor(colour);
}

// --- Touches ------------------------------------------------------------------------------------------

bool ColorPaletteView::shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) {
    // The background tap is refused where the photo lies. In arrangements 0 and 1 the container
    // has the size of the canvas, so touches there go to the photo and the strip. Other
    // recognizers are left to the base class.
    if (recognizer == tapGesture.get() && touch && containerView)
        return !containerView->frame().contains(touch->locationInView(this));
    return LabBaseView::shouldReceiveTouch(recognizer, touch);
}

void ColorPaletteView::tapAction(gfx::Point point) {
    // Arrangement 7 has a gradient and no separate regions to pick from.
    if (position() == 7 || !itemView) return;
    itemView->setUserInteractionEnabled(false);
    itemView->setMultipleTouchEnabled(false);
    auto hit = [&](const std::shared_ptr<ui::ShapeLayer>& layer) {
        // A hidden layer can still hold the path of an earlier arrangement, so the hidden state is
        // tested too. The second region of arrangement 6 has no path and can't be hit.
        const auto path = layer->path();
        return !layer->isHidden() && path && path->contains(point);
    };
    std::optional<bool> first;
    // The first region is tested first and therefore wins for a point that both paths would claim,
    // such as one on their common edge.
    if (hit(leftColorLayer))
        first = true;
    else if (hit(rightColorLayer))
        first = false;
    if (!first) return;
    (*first ? leftColorLayer : rightColorLayer)->setOpacity(1);
    (*first ? rightColorLayer : leftColorLayer)->setOpacity(0.5);
    // The chosen region stays at full strength while the other one and the photo fade. The block
    // then gets true for palette colour 0 and false for colour 1, and endEditingView() restores
    // the look afterwards.
    itemView->setAlpha(0.5);
    if (editBgBlock) editBgBlock(*first);
}

void ColorPaletteView::colorPanAction(ui::PanGestureRecognizer& gesture) {
    using State = ui::GestureRecognizerState;
    const State state = gesture.state();
    // The strip moves on steps between the start and the end of the drag. The first and last
    // events still go on to the lines below, so the final place is recorded.
    if (state != State::Began && state != State::Ended && state != State::Failed && state != State::Cancelled) {
        const gfx::Point t = gesture.translationInView(this);
        const gfx::Point c = colorBlockView->center();
        colorBlockView->setCenter({c.x + t.x, c.y + t.y});
        // The translation is set back to zero after each step, so the next one reports just the
        // new distance. Without it the whole drag would be added again every time.
        gesture.setTranslation({0, 0}, this);
    }
    const double W = bounds().width(), H = bounds().height();
    if (W > 0 && H > 0) {
        const gfx::Point c = colorBlockView->center();
        // The fractions are snapped, but the strip itself is not moved here: a centre at 0.47 of
        // the width is stored as 0.5 and takes effect at the next layoutSwatches(). The size test
        // above avoids dividing by zero.
        colorRatioCenter = {snapped(c.x / W), snapped(c.y / H)};
    }
    colorFrame = colorBlockView->frame();
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size ColorPaletteView::prepareWithMinWidth(double minWidth) {
    // The base class prepares first; the values of this template are then copied into the state
    // that preparingState() returns. The copy lets the drawing code work from the state without
    // reading the view's settings or frames again.
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    auto& state = static_cast<ColorPaletteExportState&>(preparingState());
    const ColorPaletteSettings& s = own();
    state.pixelSize = size;
    state.position = s.position;
    state.palette = s.paletteColorArray;
    state.srcColorArray = srcColorArray;
    state.colorFrame = colorFrame;
    state.colorFrameArray = colorFrameArray;
    state.srcBounds = srcBounds;
    state.photoCenter = containerView ? containerView->center() : gfx::Point{viewSize.width / 2, viewSize.height / 2};
    // Arrangements 0 and 1 ignore the node's turn on screen, so the copied angle is 0 there. A
    // framed photo keeps the angle in degrees, and it is converted when the tree is built.
    state.transformAngle = s.position >= 2 && !nodeArray.empty() && nodeArray.front() ? nodeArray.front()->transformAngle : 0;
    state.itemBorderWidth = s.itemBorderWidth;
    state.itemBorderColor = s.itemBorderColor;
    state.screenScale = screenScale();
    return size;
}

namespace {

// The photo frame's size in root points.
gfx::Size exportFrameSize(const ColorPaletteExportState& state) {
    // The factor f turns canvas points into root points, which are pixels divided by the scale.
    // For a 300 x 400 canvas exported at 1200 x 1600 and scale 3, f is 1200 / 300 / 3 = 1.33, so a
    // 150 x 100 frame becomes 200 x 133.3 points, or 600 x 400 pixels. A canvas without size falls
    // back to 1 / S.
    const double W = state.pixelSize.width, H = state.pixelSize.height;
    const double S = state.screenScale > 0 ? state.screenScale : 1;
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    const double f = shorter > 0 ? std::min(W, H) / shorter / S : 1 / S;
    return {state.srcBounds.width() * f, state.srcBounds.height() * f};
}

// Declared ahead because exportRoot() calls it before its definition further down.
std::shared_ptr<ui::Layer> paletteRoot(const ColorPaletteExportState& state, const std::vector<PhotoPart>& photo,
                                       bool* opaqueOut);

// The export's photo at the size the frame draws it (fetched once for all the trees that draw it).
gfx::ImagePtr exportPhoto(ColorPaletteExportState& state) {
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    const gfx::Size e = exportFrameSize(state);
    const double S = state.screenScale > 0 ? state.screenScale : 1;
    // Written as a negated test so that a size that is not a number is rejected too. A null result
    // is no error: the tree is then drawn without a photo.
    if (!node || node->emptyNode() || !(e.width > 0 && e.height > 0)) return nullptr;
    bool missing = false;
    // The request is in pixels, rounded up so that the fetched picture is not smaller than the
    // frame it fills. A photo that can't be fetched is counted in the state, which is why the
    // state is not const here.
    gfx::ImagePtr photo = LabSlotScreenshot::fetchPhoto(*node, {std::ceil(e.width * S), std::ceil(e.height * S)}, &missing);
    if (missing) ++state.missingPhotoCount;
    return photo;
}

}  // namespace

std::shared_ptr<ui::Layer> ColorPaletteView::exportRoot(const ColorPaletteExportState& state, const gfx::ImagePtr& photo,
                                                         bool* opaqueOut) {
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    PhotoPart whole;
    if (node && photo) {
        whole.picture = photo;
        // The node works out where the photo lies for a frame of this width, so the user's crop is
        // carried over to the export size. Without a photo the part stays empty, and paletteRoot()
        // skips it.
        whole.frame = node->frameWithWidth(exportFrameSize(state).width);
    }
    return paletteRoot(state, {whole}, opaqueOut);
}

namespace {

// The export's tree with the photo's pictures drawn at their frames in the photo frame's points:
// the whole photo at the node's frame, or parts of it at theirs.
std::shared_ptr<ui::Layer> paletteRoot(const ColorPaletteExportState& state, const std::vector<PhotoPart>& photo,
                                       bool* opaqueOut) {
    const double W = state.pixelSize.width, H = state.pixelSize.height;
    const double S = state.screenScale > 0 ? state.screenScale : 1;
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    const double f = shorter > 0 ? std::min(W, H) / shorter / S : 1 / S;
    // The tree is measured in points and the contents scale brings it up to pixels: 1200 x 1600 at
    // scale 3 gives a root of 400 x 533.3.
    const double RW = W / S, RH = H / S;
    const std::int64_t position = state.position;
    std::vector<gfx::Color> palette = state.palette;
    // Both colours are read by index below, so a shorter palette is filled up with white first.
    if (palette.size() < 2) palette.resize(2, white());

    auto root = ui::Layer::make();
    root->setFrame({0, 0, RW, RH});
    root->setContentsScale(S);
    root->setMasksToBounds(true);
    // This flag tells the caller whether an image without alpha will do. It stays false until one
    // of the cases below shows that the canvas is covered.
    bool opaque = false;
    if (position == 7) {
        auto gradient = ui::GradientLayer::make();
        gradient->setContentsScale(S);
        shapeGradient(*gradient, palette, RW, RH);
        root->addSublayer(gradient);
        opaque = palette[0].alpha() >= 1 && palette[1].alpha() >= 1;
    } else if (position >= 2) {
        const auto [first, second] = regionPaths(position, RW, RH);
        for (int i = 0; i < 2; ++i) {
            auto region = ui::ShapeLayer::make();
            region->setContentsScale(S);
            region->setFrame({0, 0, RW, RH});
            region->setPath(i == 0 ? first : second);
            region->setFillColor(palette[std::size_t(i)]);
            root->addSublayer(region);
        }
        // In arrangement 6 the first region covers the canvas alone, so the alpha of the second
        // colour doesn't matter there.
        opaque = palette[0].alpha() >= 1 && (position == 6 || palette[1].alpha() >= 1);
    }

    // The photo frame, turned about its centre as on the canvas.
    const gfx::Size e = exportFrameSize(state);
    const double ew = e.width, eh = e.height;
    auto frame = ui::Layer::make();
    frame->setContentsScale(S);
    frame->setBounds({0, 0, ew, eh});
    // The centre is scaled by the same factor as the size: (150, 200) at f = 1.33 gives (200,
    // 266.7), the middle of a 400 x 533.3 root. The mask below cuts off the parts of the photo
    // outside the frame.
    frame->setPosition({state.photoCenter.x * f, state.photoCenter.y * f});
    frame->setMasksToBounds(true);
    if (position >= 2) {
        frame->setAffineTransform(gfx::AffineTransform::rotation(radians(state.transformAngle)));
        // Border and corner are scaled along with the frame, so a border of 3 canvas points
        // becomes 4 root points at f = 1.33, which is 12 pixels at scale 3.
        frame->setBorderWidth(f * double(state.itemBorderWidth));
        frame->setBorderColor(state.itemBorderColor);
        frame->setCornerRadius(f * double(state.settings->itemCorner));
        // White stands behind the photo as it does in the item view, so the transparent parts of a
        // picture show white and not the region colours.
        frame->setBackgroundColor(white());
    }
    root->insertSublayer(frame, root->sublayers().size());
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    bool drawn = false, alpha = false;
    for (const PhotoPart& part : photo) {
        if (!node || !part.picture) continue;
        auto picture = ui::Layer::make();
        picture->setContentsScale(S);
        picture->setFrame(part.frame);
        picture->setContents(part.picture);
        frame->addSublayer(picture);
        drawn = true;
        alpha = alpha || part.picture->hasAlpha();
    }
    // Without a framed background the photo alone covers the canvas, so the result is opaque when
    // a picture was drawn and none of the drawn ones has alpha.
    if (position < 2 && drawn) opaque = !alpha;

    // The swatches, once colours were taken from the photo.
    if (position < 2 && !state.srcColorArray.empty()) {
        const gfx::Rect cf = state.colorFrame;
        auto strip = ui::Layer::make();
        strip->setContentsScale(S);
        strip->setFrame({cf.x() * f, cf.y() * f, cf.width() * f, cf.height() * f});
        strip->setMasksToBounds(true);
        for (std::size_t i = 0; i < state.colorFrameArray.size(); ++i) {
            const gfx::Rect sf = state.colorFrameArray[i];
            auto swatch = ui::Layer::make();
            swatch->setContentsScale(S);
            // Swatch frames are relative to the strip, so they are scaled without adding the
            // strip's origin again.
            swatch->setFrame({sf.x() * f, sf.y() * f, sf.width() * f, sf.height() * f});
            // The frames and the colours are separate lists; a frame with no colour of its own
            // stays clear instead of reading past the end.
            if (i < state.srcColorArray.size()) swatch->setBackgroundColor(state.srcColorArray[i]);
            strip->addSublayer(swatch);
        }
        root->addSublayer(strip);
    }
    if (opaqueOut) *opaqueOut = opaque;
    return root;
}

// The JPEG of an export whose photo, a library JPEG, lies upright over the canvas: drawn in pieces
// of rows, each piece's tree given the part of the photo those rows show (the file decoded once for
// them all), so that the photo is never whole in memory.
std::vector<std::uint8_t> pieceJPEG(ColorPaletteExportState& state, const LabNode& node, const base::Value::Data& file,
                                    double quality, std::string* error) {
    std::optional<base::Value> info;
    // Metadata is read on a second thread while the picture is being encoded. The thread writes to
    // the local info through a reference, so join() has to come before info is used or goes out of
    // scope.
    std::thread metadata([&] { info = SameDayMetadataRule::imageInfo(state.nodeArray); });
    const int W = int(state.pixelSize.width), H = int(state.pixelSize.height);
    const double S = state.screenScale > 0 ? state.screenScale : 1;
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    const double f = shorter > 0 ? std::min(double(W), double(H)) / shorter / S : 1 / S;
    const gfx::Size e = exportFrameSize(state);
    const gfx::Rect photoFrame = node.frameWithWidth(e.width);
    const gfx::Rect area{0, 0, e.width, e.height};
    // The frame's top in root points (its bounds centred on its position).
    const double top = state.photoCenter.y * f - e.height / 2;
    const auto tree = [&](const PhotoPart& part) {
        std::shared_ptr<ui::Layer> root = paletteRoot(state, {part}, nullptr);
        root->setBackgroundColor(white());
        return root;
    };
    bool missing = false;
    const auto source = gfx::JPEGAreaSource::make(file.data(), file.size());
    std::vector<std::uint8_t> bytes = bandedPhotoJPEG(
        [&](double rowsTop, double rowsBottom, bool streamedOnly) {
            // The rows come in root points and are shifted by the frame's top into the frame's
            // coordinates. With top = 0 and a frame of 400 x 533.3, rows 100 to 200 ask for {0,
            // 100, 400, 100}. Rows that miss the frame get a hidden part without a picture, so
            // nothing is decoded for them.
            const gfx::Rect rows = gfx::Rect{0, rowsTop - top, e.width, rowsBottom - rowsTop}.intersection(area);
            if (rows.isNull() || rows.isEmpty()) {
                PhotoPart none;
                none.hidden = true;
                return none;
            }
            return photoPart(node, photoFrame, rows, S, 2, streamedOnly, streamedOnly ? &file : nullptr, false,
                             streamedOnly ? source.get() : nullptr);
        },
        tree, W, H, S, quality, &missing, error, source.get());
    metadata.join();
    // There is one photo, so it counts once, however many pieces reported it missing.
    if (missing) state.missingPhotoCount = 1;
    state.imageInfo = std::move(info);
    state.bgGradientImg = nullptr;
    return bytes;
}

}  // namespace

gfx::ImagePtr ColorPaletteView::labScreenshotWithMinWidth(double minWidth) {
    (void)minWidth;
    // The size comes from the state set up by prepareWithMinWidth(), which is why the width passed
    // in is ignored. No state, or one of another type, gives a null image.
    auto state = std::dynamic_pointer_cast<ColorPaletteExportState>(exportState());
    if (!state) return nullptr;
    state->missingPhotoCount = 0;
    // The photo's own metadata, read again for every export.
    state->imageInfo = SameDayMetadataRule::imageInfo(state->nodeArray);
    const double W = state->pixelSize.width, H = state->pixelSize.height;
    if (!(W >= 1 && H >= 1)) return nullptr;
    const double S = state->screenScale > 0 ? state->screenScale : 1;
    bool opaque = false;
    const std::shared_ptr<ui::Layer> root = exportRoot(*state, exportPhoto(*state), &opaque);

    // Drawn once, straight into the picture of the reported size (opaque when nothing shows through).
    state->bgGradientImg = nullptr;
    // An opaque tree gets a context without usable alpha; otherwise the canvas keeps its
    // transparency with premultiplied colours.
    auto context = gfx::BitmapContext::create(int(W), int(H), opaque ? gfx::AlphaInfo::NoneSkipLast : gfx::AlphaInfo::PremultipliedLast,
                                              gfx::ColorSpace::displayP3(), gfx::BitmapContext::Origin::TopLeft, S);
    if (!context) return nullptr;
    // The seam between two regions and the edges of a turned frame are blended with what lies
    // beneath. A white base gives those pixels a defined colour, the same one the JPEG path puts
    // under its tree.
    if (opaque) {
        context->setFillColor(white());
        context->fillRect({0, 0, W / S, H / S});
    }
    root->renderInContext(*context);
    return context->makeImage();
}

std::vector<std::uint8_t> ColorPaletteView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<ColorPaletteExportState>(exportState());
    const gfx::Size px = state ? state->pixelSize : gfx::Size{};
    // Without a prepared state, or with a side under one pixel, the base class handles the
    // request.
    if (!state || !(px.width >= 1 && px.height >= 1)) return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
    state->missingPhotoCount = 0;
    // The photo over the canvas (arrangements 0 and 1), a library JPEG and so opaque, drawn in
    // pieces with the part of it that each piece's rows show. A framed photo is smaller, and keeps
    // the whole fetched picture that its turned drawing filters.
    const LabNodePtr node = state->nodeArray.empty() ? nullptr : state->nodeArray.front();
    const gfx::Size e = exportFrameSize(*state);
    if (state->position < 2 && node && !node->emptyNode() && node->asset() && e.width > 0 && e.height > 0) {
        // The format is read from the file's bytes, since the row-by-row path needs a real JPEG.
        // Any other format, or a file that gave no bytes, goes on to the general path below.
        base::Value::Data file = photoFileBytes(*node);
        if (!file.empty() && gfx::sniffFormat(file) == gfx::ImageFormat::JPEG) return pieceJPEG(*state, *node, file, quality, error);
    }
    const gfx::ImagePtr photo = exportPhoto(*state);
    bool opaque = false;
    // This tree is built just to learn whether the canvas is covered, and then dropped. The strips
    // build their own trees later from the same photo.
    exportRoot(*state, photo, &opaque);
    if (!opaque) {
        // Something shows through: drawn whole, as the picture export draws it (the photo fetched again).
        return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
    }
    std::optional<base::Value> info;
    std::thread metadata([&] { info = SameDayMetadataRule::imageInfo(state->nodeArray); });
    const double S = state->screenScale > 0 ? state->screenScale : 1;
    // Strips drawn and encoded at once, band by band, each by a tree of its own over the one photo:
    // the whole picture is never in memory.
    // The canvas is white under the tree, as where the picture is drawn whole.
    const auto build = [&] {
        std::shared_ptr<ui::Layer> root = exportRoot(*state, photo, nullptr);
        root->setBackgroundColor(white());
        return root;
    };
    std::vector<std::uint8_t> bytes = layerTreeJPEG(build, int(px.width), int(px.height), S, true, 2, quality, error);
    // The thread uses the state's nodes and writes info, so it is joined before info is moved into
    // the state.
    metadata.join();
    state->imageInfo = std::move(info);
    state->bgGradientImg = nullptr;
    return bytes;
}

// --- Editor -------------------------------------------------------------------------------------------

size_rules::Result ColorPaletteView::canvasSize(const size_rules::Input& in, std::int64_t position) {
    // The arrangement is passed along because the allowed canvas size depends on it as well as on
    // the input.
    return size_rules::palettePhotoRatio(in, position);
}

void ColorPaletteView::registerLabs() {
    // Two registrations are made: this factory, which can create thumbnails, and below it the
    // editor's set-up, which creates the full view and connects it to the panels.
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<ColorPaletteView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "colorPaletteView";
    setup.create = [](LabSetupContext&) { return std::static_pointer_cast<LabBaseView>(ui::make<ColorPaletteView>(gfx::Rect{}, false)); };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* palette = dynamic_cast<ColorPaletteView*>(&view);
        // A view of another class is measured as arrangement 0.
        return canvasSize(labSizeInput(view, context), palette ? palette->position() : 0).size();
    };
    setup.wire = [](LabBaseView& view, const std::weak_ptr<LabEditorHost>& host) {
        auto* palette = dynamic_cast<ColorPaletteView*>(&view);
        if (!palette) return;
        // The host is held weakly, so a block left on the view doesn't keep the editor alive and
        // does nothing once the editor is gone.
        palette->editBgBlock = [host](bool first) {
            if (auto h = host.lock()) h->editPaletteColor(first);
        };
    };
    // The hooks receive the base type, so each one casts first and returns a default or does
    // nothing when the view is of another class.
    auto palette = [](LabBaseView& view) { return dynamic_cast<ColorPaletteView*>(&view); };
    auto cpalette = [](const LabBaseView& view) { return dynamic_cast<const ColorPaletteView*>(&view); };
    auto& hooks = setup.hooks.panel;
    hooks.sheetScale = [cpalette](const LabBaseView& view) {
        const auto* p = cpalette(view);
        return p ? p->contentRatio() : 0.5;
    };
    hooks.setSheetScale = [palette](LabBaseView& view, double value) {
        if (auto* p = palette(view)) {
            p->setContentRatio(value);
            // setContentRatio() only stores the number, so the layout is run here to show it while
            // the slider moves.
            p->setupViews();
        }
    };
    // At 1 the frame's shorter side equals the canvas's shorter side, and at 0.2 it is a fifth of
    // it: 300 and 60 on a canvas 300 wide.
    hooks.scaleRange = [](const LabBaseView&) { return LabPanelHooks::ScaleRange{0.2, 1}; };
    hooks.openScale = [palette](LabBaseView& view) {
        auto* p = palette(view);
        return p ? p->contentRatio() : 0.5;
    };
    hooks.setScale = hooks.setSheetScale;
    hooks.strokeWidth = [cpalette](const LabBaseView& view) {
        const auto* p = cpalette(view);
        return p ? double(p->itemBorderWidth()) : 0.0;
    };
    hooks.setStrokeWidth = [palette](LabBaseView& view, double width) {
        // The fraction is cut off, so 2.7 is stored as 2.
        if (auto* p = palette(view)) p->setItemBorderWidth(std::int64_t(width));
    };
    hooks.strokeColor = [cpalette](const LabBaseView& view, std::int64_t target) -> std::optional<gfx::Color> {
        const auto* p = cpalette(view);
        if (!p) return std::nullopt;
        const auto& colours = p->paletteColorArray();
        // Target 2 is the first palette colour and 3 the second; other targets mean the photo's
        // border, as in setStrokeColor below. If the palette is too short, the border colour is
        // returned instead.
        if (target == 2 && !colours.empty()) return colours[0];
        if (target == 3 && colours.size() > 1) return colours[1];
        return p->itemBorderColor();
    };
    hooks.setStrokeColor = [palette](LabBaseView& view, const gfx::Color& colour, std::int64_t target) {
        auto* p = palette(view);
        if (!p) return;
        if (target == 2)
            p->updateColor(colour, 0);
        else if (target == 3)
            p->updateColor(colour, 1);
        else
            p->setItemBorderColor(colour);
    };
    hooks.strokeClosed = [palette](LabBaseView& view, std::int64_t target) {
        // Targets above 0 include the two region colours, whose choice had dimmed the view, so
        // closing the panel restores it.
        if (auto* p = palette(view); p && target > 0) p->endEditingView();
    };
    hooks.variantPosition = [cpalette](const LabBaseView& view) {
        const auto* p = cpalette(view);
        return p ? long(p->position()) : 0L;
    };
    hooks.applyVariant = [palette](LabBaseView& view, long i) {
        auto* p = palette(view);
        if (!p) return false;
        // The position is clamped by the setter, and the result is true whenever the view is of
        // this class, also for an index outside 0 to 7.
        p->setPosition(i);
        return true;
    };
    // The set-up is moved away here, so every hook has to be filled in before this line; the hooks
    // reference points into the moved object.
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
