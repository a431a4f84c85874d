/*
 * Cuts a poster into photo strips, side by side or stacked, with straight or slanted dividers and
 * a fade into the canvas colour. strips() computes the geometry for both the editor and the
 * export, so the two agree once spacing is scaled. In the editor, buildStrips makes the views and
 * setupViews shapes them; four parallel arrays hold container, item, mask and fade of a strip at
 * the same index. For export, prepareWithMinWidth copies size, type and fade positions into the
 * state, which makeScene and sceneTree read in place of the live view. registerLabs connects the
 * style and gradient controls to the setters.
 */
#include "templates/collage-b/hero_collage_view.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "editor/lab_setup.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/view.h"

namespace vl {

namespace {

constexpr double k4of3 = double(4.0f / 3.0f);
constexpr double k20of47 = double(20.0f / 47.0f);

gfx::Color tint(bool odd) {
    return odd ? gfx::Color::displayP3(195 / 255.0, 205 / 255.0, 207 / 255.0, 1)
               : gfx::Color::displayP3(226 / 255.0, 232 / 255.0, 234 / 255.0, 1);
}

// Canvas colour at both ends, clear between start and end: with 0.2 and 0.7 the first fifth fades
// out of the canvas and the last three tenths fade back into it. The clear stops keep the canvas's
// own RGB, so opacity alone changes along the way. The fade runs in the direction in which the
// strips follow one another.
void shapeFade(ui::GradientLayer& layer, const gfx::Color& canvas, std::int64_t type, double start, double end) {
    layer.setColors({canvas, canvas.withAlpha(0), canvas.withAlpha(0), canvas});
    layer.setLocations({0, start, end, 1});
    layer.setStartPoint({0, 0});
    layer.setEndPoint(HeroCollageView::vertical(type) ? gfx::Point{0, 1} : gfx::Point{1, 0});
}

// The first canvas colour, or opaque black if the list is empty; editor and export both ask here,
// so their fades match.
gfx::Color canvasColour(const LabSettings& s) {
    return s.canvasColorArray.empty() ? gfx::Color::displayP3(0, 0, 0, 1) : s.canvasColorArray.front();
}

}  // namespace

// The settings object has to be a HeroCollageSettings, since the result of the cast is
// dereferenced directly. The three getters below rest on this.
const HeroCollageSettings& HeroCollageView::own() const { return *settings().as<HeroCollageSettings>(); }
std::int64_t HeroCollageView::type() const { return own().type; }
double HeroCollageView::gradientStartPosition() const { return own().gradientStartPosition; }
double HeroCollageView::gradientEndPosition() const { return own().gradientEndPosition; }

// Stores the type clamped to 0 to 5, so 9 becomes 5. The strips take their new shape when
// setupViews runs.
void HeroCollageView::setType(std::int64_t type) { mutableSettingsAs<HeroCollageSettings>().type = std::clamp<std::int64_t>(type, 0, 5); }

// Stores the position as given and recolours the existing fades without a new layout. The range 0
// to 1 and the order of the two stops are kept by the panel hook in registerLabs, so a direct
// caller has to keep them too.
void HeroCollageView::setGradientStartPosition(double position) {
    mutableSettingsAs<HeroCollageSettings>().gradientStartPosition = position;
    setupPosterGradient();
}

void HeroCollageView::setGradientEndPosition(double position) {
    mutableSettingsAs<HeroCollageSettings>().gradientEndPosition = position;
    setupPosterGradient();
}

// Frames are in content coordinates, outlines in the strip's own. r is a strip's thickness divided
// by its length, s the spacing; contentSize may be null. Types 0, 2 and 3 set strips side by side,
// the others stack them; 0 and 1 are straight.
std::vector<HeroStrip> HeroCollageView::strips(std::int64_t type, std::size_t count, gfx::Size viewSize, double r, double s,
                                               gfx::Size* contentSize) {
    std::vector<HeroStrip> out;
    const double n = double(count);
    const bool across = vertical(type);
    // A single strip has no neighbour to slant towards, so it stays a plain rectangle whatever the
    // type.
    const bool slanted = type >= 2 && count >= 2;
    if (across) {
        // The full height is the strip's length: at height 400 and r 0.5, W is 200 and the slant b
        // is 100.
        const double H = viewSize.height, W = r * H, b = slanted ? W / 2 : 0;
        // Zero strips are handled apart, or the formula would give a negative width of one
        // spacing.
        const double content = count > 0 ? n * W + (n - 1) * s : 0;
        if (contentSize) *contentSize = {content, H};
        for (std::size_t i = 0; i < count; ++i) {
            HeroStrip strip;
            const double x = double(i) * (W + s);
            if (type == 0 || !slanted) {
                strip.frame = {x, 0, W, H};
            } else if (i == 0) {
                // The outer side stays upright and the inner one slants about the nominal edge.
                // With W 200 and b 100 the frame is 250 wide, and for type 2 its inner side runs
                // from x 250 at the top to 150 at the bottom.
                strip.frame = {0, 0, W + b / 2, H};
            } else if (i + 1 == count) {
                // Measured back from the content's end. With two strips and spacing 10 the content
                // is 410, so this frame starts at 160; for type 2 its slanted side runs from 260
                // at the top to 160 at the bottom, which leaves 10 beside the first strip at any
                // height.
                strip.frame = {content - (W + b / 2), 0, W + b / 2, H};
            } else {
                strip.frame = {x - b / 2, 0, W + 2 * b, H};
            }
            const double w = strip.frame.width(), h = strip.frame.height();
            // Type 2 dividers lean from top right to bottom left, type 3 the other way.
            if (type == 0 || !slanted)
                strip.outline = {{0, 0}, {0, h}, {w, h}, {w, 0}};
            else if (i == 0)
                strip.outline = type == 2 ? std::vector<gfx::Point>{{0, 0}, {0, h}, {w - b, h}, {w, 0}}
                                          : std::vector<gfx::Point>{{0, 0}, {0, h}, {w, h}, {w - b, 0}};
            else if (i + 1 == count)
                strip.outline = type == 2 ? std::vector<gfx::Point>{{b, 0}, {w, 0}, {w, h}, {0, h}}
                                          : std::vector<gfx::Point>{{0, 0}, {w, 0}, {w, h}, {b, h}};
            else
                strip.outline = type == 2 ? std::vector<gfx::Point>{{b, 0}, {w, 0}, {w - b, h}, {0, h}}
                                          : std::vector<gfx::Point>{{0, 0}, {w - b, 0}, {w, h}, {b, h}};
            out.push_back(std::move(strip));
        }
        return out;
    }
    // The same scheme turned by a quarter: the full width is the strip's length, so width 300 and
    // r 0.5 give a height of 150 and, if slanted, a slant a of 75.
    const double W = viewSize.width, H = r * W, a = slanted ? H / 2 : 0;
    const double content = count > 0 ? n * H + (n - 1) * s : 0;
    if (contentSize) *contentSize = {W, content};
    for (std::size_t i = 0; i < count; ++i) {
        HeroStrip strip;
        const double y = double(i) * (H + s);
        if (type == 1 || !slanted) {
            strip.frame = {0, y, W, H};
        } else if (i == 0) {
            strip.frame = {0, 0, W, H + a / 2};
        } else if (i + 1 == count) {
            strip.frame = {0, content - (H + a / 2), W, H + a / 2};
        } else {
            strip.frame = {0, y - a / 2, W, H + 2 * a};
        }
        const double w = strip.frame.width(), h = strip.frame.height();
        // Type 4 dividers rise towards the right, type 5 dividers fall.
        if (type == 1 || !slanted)
            strip.outline = {{0, 0}, {0, h}, {w, h}, {w, 0}};
        else if (i == 0)
            strip.outline = type == 4 ? std::vector<gfx::Point>{{0, 0}, {0, h}, {w, h - a}, {w, 0}}
                                      : std::vector<gfx::Point>{{0, 0}, {0, h - a}, {w, h}, {w, 0}};
        else if (i + 1 == count)
            strip.outline = type == 4 ? std::vector<gfx::Point>{{0, a}, {0, h}, {w, h}, {w, 0}}
                                      : std::vector<gfx::Point>{{0, 0}, {0, h}, {w, h}, {w, a}};
        else
            strip.outline = type == 4 ? std::vector<gfx::Point>{{0, a}, {0, h}, {w, h - a}, {w, 0}}
                                      : std::vector<gfx::Point>{{0, 0}, {0, h - a}, {w, h}, {w, a}};
        out.push_back(std::move(strip));
    }
    return out;
}

gfx::Path HeroCollageView::outlinePath(const std::vector<gfx::Point>& outline) {
    gfx::Path path;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        if (i == 0)
            path.moveTo(outline[i]);
        else
            path.lineTo(outline[i]);
    }
    if (!outline.empty()) path.close();
    return path;
}

// Puts the view back to its starting state: settings first, then old strips and nodes go. A
// thumbnail gets its strips at once from demo photos; an editable view starts with the
// placeholder, and its strips come with reloadData.
void HeroCollageView::initView() {
    LabBaseView::initView();
    auto& s = mutableSettingsAs<HeroCollageSettings>();
    s.type = 2;
    s.gradientStartPosition = 0;
    s.gradientEndPosition = 0;
    s.allowAdd = true;
    s.maxNodeCount = 9;
    s.canvasRatio = k4of3;
    s.itemRatio = k20of47;
    s.itemRatioString = "9:21";
    s.allowItemRatio = true;
    s.canvasColorArray = {gfx::Color::displayP3(0, 0, 0, 1)};
    setBackgroundColor(s.canvasColorArray.front());
    setClipsToBounds(true);
    removeStrips();
    nodeArray.clear();
    if (thumb()) {
        for (long i = 0; i < 5; ++i) {
            auto node = LabNode::make();
            node->nid += i;
            node->setupWithPhoto(labDemoImage(i + 1), s.itemRatio);
            nodeArray.push_back(node);
        }
        buildStrips();
    } else {
        initPlaceholderView();
    }
}

// The arrays are emptied together, because an index has to mean the same strip in all four.
void HeroCollageView::removeStrips() {
    for (const auto& container : containerViewArray) container->removeFromSuperview();
    containerViewArray.clear();
    itemViewArray.clear();
    shapeLayerArray.clear();
    gradientLayerArray.clear();
}

// Makes views and layers for the filled nodes but leaves their frames empty; setupViews gives them
// size and outline. Filled nodes have to come first in nodeArray, as their count serves as the
// index range.
void HeroCollageView::buildStrips() {
    removeStrips();
    std::size_t n = 0;
    for (const auto& node : nodeArray)
        if (node && !node->emptyNode()) ++n;
    const double S = screenScale();
    auto weak = weakSelf<HeroCollageView>();
    for (std::size_t i = 0; i < n; ++i) {
        auto container = ui::make<ui::View>(gfx::Rect{});
        addSubview(container);
        auto shape = ui::ShapeLayer::make();
        shape->setContentsScale(S);
        // A mask works by its alpha, so any opaque fill would do: the photo shows where the
        // outline is filled.
        shape->setFillColor(gfx::Color::displayP3(1, 1, 1, 1));
        container->layer()->addSublayer(shape);
        auto item = ui::make<LabItemView>(gfx::Rect{});
        item->setThumb(thumb());
        container->addSubview(item);
        item->layer()->setMask(shape);
        auto fade = ui::GradientLayer::make();
        fade->setContentsScale(S);
        shapeFade(*fade, canvasColour(settings()), type(), gradientStartPosition(), gradientEndPosition());
        item->layer()->addSublayer(fade);
        if (item->imageView()) {
            // With fewer than five strips the photos take touches directly; from five on,
            // highlightAtIndex turns this on for the chosen strip.
            item->imageView()->setUserInteractionEnabled(n < 5);
            item->imageView()->setMultipleTouchEnabled(n < 5);
        }
        item->setItemTintColor(tint(i % 2 == 1));
        item->configWithNode(nodeArray[i], allowLoadImage);
        // The view owns the item and the item owns this block, so a strong reference back would
        // keep the view alive for good.
        item->tapBlock = [weak](LabItemView* tapped) {
            if (auto self = weak.lock()) self->stripTapped(tapped);
        };
        containerViewArray.push_back(container);
        itemViewArray.push_back(item);
        shapeLayerArray.push_back(shape);
        gradientLayerArray.push_back(fade);
    }
    mutableSettings().enableAdd = long(nodeArray.size()) < settings().maxNodeCount;
}

void HeroCollageView::reloadData() { buildStrips(); }

// A tap on the strip being edited ends editing; a tap on another one stops scrolling and moves
// editing there. selectBlock hears of both. An item no longer in the array, such as one replaced
// by a rebuild, is ignored.
void HeroCollageView::stripTapped(LabItemView* tapped) {
    auto it = std::find_if(itemViewArray.begin(), itemViewArray.end(), [tapped](const LabItemViewPtr& v) { return v.get() == tapped; });
    if (it == itemViewArray.end()) return;
    const long index = long(it - itemViewArray.begin());
    if (index == editingIndex()) {
        endEditingView();
    } else {
        setScrollEnabled(false);
        setEditingIndex(index);
    }
    if (selectBlock) selectBlock(tapped->node());
}

void HeroCollageView::setupViews() {
    LabBaseView::setupViews();
    setBackgroundColor(gfx::Color::displayP3(0, 0, 0, 0));
    if (!thumb()) layer()->setBorderWidth(0);
    const LabSettings& s = settings();
    gfx::Size content;
    // Geometry is counted from the nodes while the containers date from the last buildStrips, so
    // the two can differ in number until a rebuild.
    const std::vector<HeroStrip> geometry =
        strips(type(), nodeArray.size(), bounds().size, s.itemRatio, double(s.itemSpacing), &content);
    if (!nodeArray.empty() && content.width > 0 && content.height > 0) setContentSize(content);
    for (std::size_t i = 0; i < containerViewArray.size(); ++i) {
        const double r = s.itemRatio;
        // A container without geometry gets the plain strip size at the origin, and its layers are
        // left as they are.
        if (i >= shapeLayerArray.size() || i >= geometry.size()) {
            const bool across = vertical(type());
            const double H = across ? bounds().height() : r * bounds().width();
            const double W = across ? r * H : bounds().width();
            containerViewArray[i]->setFrame({0, 0, W, H});
            continue;
        }
        const HeroStrip& strip = geometry[i];
        const gfx::Rect box{0, 0, strip.frame.width(), strip.frame.height()};
        containerViewArray[i]->setFrame(strip.frame);
        gradientLayerArray[i]->setFrame(box);
        // The fade is shaped again here because a new type can change its direction as well as the
        // frame.
        shapeFade(*gradientLayerArray[i], canvasColour(s), type(), gradientStartPosition(), gradientEndPosition());
        shapeLayerArray[i]->setFrame(box);
        shapeLayerArray[i]->setPath(outlinePath(strip.outline));
        const LabItemViewPtr& item = itemViewArray[i];
        item->setFrame(box);
        item->setBackgroundColor(gfx::Color::displayP3(235 / 255.0, 239 / 255.0, 242 / 255.0, 1));
        item->setAllowTap(!thumb());
        item->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
    layoutPlaceholder();
}

// Draws the empty card as a small poster with three dividers that follow the current type. At a
// view width of 430, k is 400; for type 2 the card is 400 × 200, q is 100 and d is 40, so the
// middle divider runs from (240, 0) to (160, 200).
void HeroCollageView::layoutPlaceholder() {
    if (!placeholderView || thumb()) return;
    const double Wv = bounds().width(), Hv = bounds().height();
    const double k = Wv - 30;
    const bool across = vertical(type());
    const double fw = k, fh = across ? k / 2 : k, q = k / 4, d = 0.4 * q;
    placeholderLayer->setFrame({0, 0, fw, fh});
    placeholderView->setBounds({0, 0, fw, fh + 40});
    placeholderView->setCenter({Wv / 2, 0.45 * Hv});
    placeholderLabel->setFrame({0, fh + 20, fw, 20});
    placeholderButton->setFrame(placeholderView->bounds());
    // Walks a copy of the list, so removing layers cannot disturb the loop.
    for (const auto& sub : std::vector<std::shared_ptr<ui::Layer>>(placeholderLayer->sublayers())) sub->removeFromSuperlayer();
    for (int j = 1; j <= 3; ++j) {
        const double c = j * q;
        gfx::Point from, to;
        switch (type()) {
        case 0: from = {c, 0}; to = {c, fh}; break;
        case 2: from = {c + d, 0}; to = {c - d, fh}; break;
        case 3: from = {c - d, 0}; to = {c + d, fh}; break;
        case 1: from = {0, c}; to = {fw, c}; break;
        case 4: from = {0, c + d}; to = {fw, c - d}; break;
        default: from = {0, c - d}; to = {fw, c + d}; break;
        }
        gfx::Path line;
        line.moveTo(from);
        line.lineTo(to);
        auto divider = ui::ShapeLayer::make();
        divider->setContentsScale(screenScale());
        divider->setFrame({0, 0, fw, fh});
        divider->setPath(line);
        divider->setLineWidth(2);
        divider->setFillColor(std::nullopt);
        divider->setStrokeColor(placeholderLayer->borderColor());
        placeholderLayer->addSublayer(divider);
    }
}

// Does nothing while there are no nodes. Otherwise the fades follow the background, since their
// end colours are the canvas colour.
void HeroCollageView::setupContainerBackground() {
    if (nodeArray.empty()) return;
    LabBaseView::setupContainerBackground();
    setupPosterGradient();
}

void HeroCollageView::setupPosterGradient() {
    const gfx::Color c = canvasColour(settings());
    for (const auto& fade : gradientLayerArray) shapeFade(*fade, c, type(), gradientStartPosition(), gradientEndPosition());
}

// A negative index refreshes all strips by calling back with their indexes; one past the last
// strip stops after the base call. A strip whose node is gone is configured with null.
void HeroCollageView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (index < 0) {
        for (std::size_t i = 0; i < itemViewArray.size(); ++i) reloadDataAtIndex(long(i));
        return;
    }
    if (std::size_t(index) >= itemViewArray.size()) return;
    const LabNodePtr node = std::size_t(index) < nodeArray.size() ? nodeArray[std::size_t(index)] : nullptr;
    itemViewArray[std::size_t(index)]->configWithNode(node, allowLoadImage);
}

// The chosen strip stays opaque and takes touches while the others dim to 0.3. A negative index
// clears the highlight: all strips return to full opacity, and touches depend on the count again.
void HeroCollageView::highlightAtIndex(long index, bool highlighted) {
    LabBaseView::highlightAtIndex(index, highlighted);
    const bool few = itemViewArray.size() < 5;
    for (std::size_t j = 0; j < itemViewArray.size(); ++j) {
        const LabItemViewPtr& item = itemViewArray[j];
        const bool mine = long(j) == index;
        if (item->imageView()) {
            item->imageView()->setUserInteractionEnabled(mine || few);
            item->imageView()->setMultipleTouchEnabled(mine || few);
        }
        item->setAlpha(mine || index < 0 ? 1 : 0.3);
        item->selected = mine;
        item->showHighlightedStatus(mine);
    }
}

void HeroCollageView::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    for (const auto& item : itemViewArray) {
        item->setUserInteractionEnabled(enable);
        item->setMultipleTouchEnabled(enable);
        item->setAllowTap(enable);
    }
}

LabThumbGeometry HeroCollageView::thumbGeometry() const {
    LabThumbGeometry g;
    g.style = long(type());
    return g;
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size HeroCollageView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const double m = std::trunc(minWidth);
    const double vw = viewSize.width, vh = viewSize.height;
    gfx::Size size{m, m};
    // The request sets the side along the strips' length, and the view's proportions give the
    // other: 1000 from a 600 × 400 view makes 1500 × 1000 pixels for type 2. A view without size
    // gives a square.
    if (vw > 0 && vh > 0) size = vertical(type()) ? gfx::Size{std::trunc(vw / vh * m), m} : gfx::Size{m, std::trunc(vh / vw * m)};
    // The prepared state has to be a HeroCollageExportState, as the cast does not check. What is
    // copied into it here is what the export uses, so later changes to type or fade do not reach
    // that export.
    auto& state = static_cast<HeroCollageExportState&>(preparingState());
    state.pixelSize = size;
    state.type = type();
    state.gradientStart = gradientStartPosition();
    state.gradientEnd = gradientEndPosition();
    state.screenScale = screenScale();
    return size;
}

namespace {

// W and H are pixels and S is pixels per point, so the strips are laid out in an area of W / S by
// H / S points.
struct HeroScene {
    double W = 0, H = 0, S = 1;
    std::vector<HeroStrip> strips;      // root points
    std::vector<PhotoPart> photos;      // one per strip, in the strip's points
    gfx::ImagePtr background;
    bool opaque = false;
};

// The strips at the export's size, and each photo fetched at the pixels its strip shows.
bool makeScene(HeroCollageExportState& state, HeroScene* scene) {
    state.missingPhotoCount = 0;
    state.imageInfo = SameDayMetadataRule::imageInfo(state.nodeArray);
    HeroScene& sc = *scene;
    sc.W = state.pixelSize.width;
    sc.H = state.pixelSize.height;
    // Written as a negated test so that NaN fails as well as a size below one pixel.
    if (!(sc.W >= 1 && sc.H >= 1)) return false;
    sc.S = state.screenScale > 0 ? state.screenScale : 1;
    const LabSettings& s = *state.settings;
    const bool across = HeroCollageView::vertical(state.type);
    const double vw = state.viewSize.width, vh = state.viewSize.height;
    const gfx::Size root{sc.W / sc.S, sc.H / sc.S};
    // Scales the spacing from view to export: 1200 pixels at S 2 are 600 points, so against a view
    // 400 high f is 1.5 and a spacing of 10 becomes 15.
    const double f = across ? (vh > 0 ? root.height / vh : 1) : (vw > 0 ? root.width / vw : 1);
    std::size_t n = 0;
    for (const auto& node : state.nodeArray)
        if (node && !node->emptyNode()) ++n;
    sc.strips = HeroCollageView::strips(state.type, n, root, s.itemRatio, f * double(s.itemSpacing));
    sc.background = state.allowCanvasBg ? state.bgGradientImg : nullptr;
    // A background picture decides opacity if there is one, otherwise the canvas colour's alpha
    // does.
    sc.opaque = sc.background ? !sc.background->hasAlpha() : canvasColour(s).alpha() >= 1;
    // Sized before the threads start: each worker writes its own element, and the vector must not
    // reallocate meanwhile.
    sc.photos.assign(n, PhotoPart{});
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < n; ++i) {
        const LabNodePtr node = state.nodeArray[i];
        if (!node || node->emptyNode()) continue;
        workers.emplace_back([&sc, node, i] {
            const gfx::Rect box = sc.strips[i].frame;
            if (!(box.width() > 0 && box.height() > 0)) return;
            sc.photos[i] = photoPart(*node, node->frameWithWidth(box.width()), {0, 0, box.width(), box.height()}, sc.S);
        });
    }
    // All workers are joined before the results are read, and before the scene they hold by
    // reference can go away.
    for (auto& worker : workers) worker.join();
    for (std::size_t i = 0; i < n; ++i) {
        const PhotoPart& part = sc.photos[i];
        // A deliberately hidden photo without a picture does not count as missing.
        if (part.missing || (!part.picture && !part.hidden)) ++state.missingPhotoCount;
    }
    return true;
}

// Rebuilds the editor's look as bare layers: a clipping container, then a masked layer with the
// photo below the fade. The outline and fade helpers are the ones the views use, so a change to
// them reaches both.
std::shared_ptr<ui::Layer> sceneTree(const HeroCollageExportState& state, const HeroScene& sc) {
    const LabSettings& s = *state.settings;
    const double S = sc.S;
    auto root = ui::Layer::make();
    root->setFrame({0, 0, sc.W / S, sc.H / S});
    root->setContentsScale(S);
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (sc.background)
        root->setContents(sc.background);
    else
        root->setBackgroundColor(canvasColour(s));
    for (std::size_t i = 0; i < sc.strips.size(); ++i) {
        const HeroStrip& strip = sc.strips[i];
        const gfx::Rect box{0, 0, strip.frame.width(), strip.frame.height()};
        auto container = ui::Layer::make();
        container->setContentsScale(S);
        container->setFrame(strip.frame);
        container->setMasksToBounds(true);
        auto masked = ui::Layer::make();
        masked->setContentsScale(S);
        masked->setFrame(box);
        auto mask = ui::ShapeLayer::make();
        mask->setContentsScale(S);
        mask->setFrame(box);
        mask->setFillColor(gfx::Color::displayP3(1, 1, 1, 1));
        mask->setPath(HeroCollageView::outlinePath(strip.outline));
        masked->setMask(mask);
        // Without a picture the strip keeps its fade, and the root's background shows through.
        if (i < sc.photos.size() && sc.photos[i].picture) {
            auto photo = ui::Layer::make();
            photo->setContentsScale(S);
            photo->setFrame(sc.photos[i].frame);
            photo->setContents(sc.photos[i].picture);
            masked->addSublayer(photo);
        }
        auto fade = ui::GradientLayer::make();
        fade->setContentsScale(S);
        fade->setFrame(box);
        shapeFade(*fade, canvasColour(s), state.type, state.gradientStart, state.gradientEnd);
        masked->addSublayer(fade);
        container->addSublayer(masked);
        root->addSublayer(container);
    }
    return root;
}

}  // namespace

// The width argument is ignored; the size was fixed by prepareWithMinWidth, which has to run
// first. Null means there is no state of the right kind or no pixels to draw.
gfx::ImagePtr HeroCollageView::labScreenshotWithMinWidth(double) {
    auto state = std::dynamic_pointer_cast<HeroCollageExportState>(exportState());
    if (!state) return nullptr;
    HeroScene sc;
    if (!makeScene(*state, &sc)) return nullptr;
    gfx::ImagePtr out = renderLayerTree([&] { return sceneTree(*state, sc); }, int(sc.W), int(sc.H), sc.S, sc.opaque);
    // Lets go of the background picture after drawing. Another export from the same state would
    // use the canvas colour unless the picture is set again.
    state->bgGradientImg = nullptr;
    return out;
}

// Builds the same scene as the screenshot but encodes it as JPEG. On the two early failures it
// returns no bytes and, if error is not null, a reason.
std::vector<std::uint8_t> HeroCollageView::labJPEGWithMinWidth(double, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<HeroCollageExportState>(exportState());
    if (!state) {
        if (error) *error = "no export was prepared";
        return {};
    }
    HeroScene sc;
    if (!makeScene(*state, &sc)) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    std::vector<std::uint8_t> out =
        layerTreeJPEG([&] { return sceneTree(*state, sc); }, int(sc.W), int(sc.H), sc.S, sc.opaque, 0, quality, error);
    state->bgGradientImg = nullptr;
    return out;
}

// --- Editor -------------------------------------------------------------------------------------------

size_rules::Result HeroCollageView::canvasSize(const size_rules::Input& in, std::int64_t type) {
    return size_rules::heroStrips(in, type);
}

void HeroCollageView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<HeroCollageView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "heroCollageView";
    setup.create = [](LabSetupContext& context) {
        auto view = ui::make<HeroCollageView>(gfx::Rect{}, false);
        // The style strip opens on the template's own arrangement.
        context.extraIndex = long(view->type());
        return std::static_pointer_cast<LabBaseView>(view);
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* hero = dynamic_cast<HeroCollageView*>(&view);
        // Falls back to type 2, the value initView sets, if the view is of another class; the
        // hooks below do the same.
        return canvasSize(labSizeInput(view, context), hero ? hero->type() : 2).size();
    };
    setup.hooks.styleType = [](const LabBaseView& view) -> std::int64_t {
        const auto* hero = dynamic_cast<const HeroCollageView*>(&view);
        return hero ? hero->type() : 2;
    };
    auto& hooks = setup.hooks.panel;
    hooks.variantPosition = [](const LabBaseView& view) {
        const auto* hero = dynamic_cast<const HeroCollageView*>(&view);
        return hero ? long(hero->type()) : 2L;
    };
    // Returns false for a view of another class. An index out of range is clamped by setType and
    // still reports true.
    hooks.applyVariant = [](LabBaseView& view, long i) {
        auto* hero = dynamic_cast<HeroCollageView*>(&view);
        if (!hero) return false;
        hero->setType(i);
        return true;
    };
    hooks.gradientPositions = [](const LabBaseView& view) {
        const auto* hero = dynamic_cast<const HeroCollageView*>(&view);
        return hero ? std::pair<double, double>{hero->gradientStartPosition(), hero->gradientEndPosition()} : std::pair<double, double>{0, 0};
    };
    hooks.setGradientPosition = [](LabBaseView& view, bool start, double position) {
        auto* hero = dynamic_cast<HeroCollageView*>(&view);
        // NaN has to be stopped here, because clamp would let it through.
        if (!hero || !std::isfinite(position)) return;
        position = std::clamp(position, 0.0, 1.0);
        // The first stop never lies after the second.
        if (start)
            hero->setGradientStartPosition(std::min(position, hero->gradientEndPosition()));
        else
            hero->setGradientEndPosition(std::max(position, hero->gradientStartPosition()));
    };
    // The setup is moved from here, so all hooks have to be filled in above.
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
