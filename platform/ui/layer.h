#pragma once
// The render tree: layers with bounds, position, anchor point, transform, opacity, clipping,
// corner radius, border, shadow, mask, contents picture and background colour; shape, gradient and
// text layers. A layer tree that belongs to no window may be built and rendered on any thread (two
// threads may render two trees at once); layers of a window are touched only on the main thread.
// Layer objects themselves are not locked.
//
// Geometry follows the classic layer model. Each layer has its own coordinate space in which its
// bounds rectangle lies (y down). `position` is where the anchor point (unit coordinates of the
// bounds, default the centre) sits in the superlayer's space, and `transform` acts about the anchor
// point. The superlayer's `sublayerTransform` acts on all of its sublayers, about its own anchor
// point. The bounds origin shifts what is drawn in the layer's space: sublayers placed at (0, 0)
// show at the layer's top-left corner only while the bounds origin is (0, 0) (scrolling moves the
// bounds origin). `frame` is derived: the bounding box of the transformed bounds in the
// superlayer's space. Later sublayers are drawn above earlier ones; a higher zPosition draws (and
// hit-tests) above a lower one among siblings.
//
// Transforms are 4x4. A layer is flat: a 3-D transform maps the layer's plane (with everything the
// layer and its sublayers drew) into the superlayer's plane, which is then projected straight onto
// it, so a rotation about x or y without perspective foreshortens the layer, and perspective
// (m34, usually in the superlayer's sublayerTransform) makes it a homography. Rendering draws affine
// maps exactly and warps the rendered layer pixel by pixel (bilinear) for the others.
//
// Implicit animations are off: setting a property takes effect at once. Explicit animations
// (animation_base.h) show presentation values while they run.
//
// Every property change calls the redraw handler (setNeedsDisplayHandler), which decides whether
// the layer belongs to something on screen.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/attributed_string.h"
#include "platform/gfx/color.h"
#include "platform/gfx/context.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/gradient.h"
#include "platform/gfx/image.h"
#include "platform/gfx/path.h"
#include "platform/ui/animation_base.h"

namespace ui {

class Layer;
namespace detail {
class DrawingCache;
struct SubtreeCache;
}
using LayerPtr = std::shared_ptr<Layer>;

// How a contents picture is placed in the bounds. Top, Bottom, Left and Right name the edges as
// they appear on screen (y down).
enum class ContentsGravity {
    Resize,            // stretch to the bounds (the default)
    ResizeAspect,      // fit inside, centred
    ResizeAspectFill,  // fill, centred; the overflow is cut off only when masksToBounds is on
    Center, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight,
};

// The map of one layer plane into another: a 4x4 layer transform applied to the plane z = 0 and
// projected back onto a plane, as a 3x3 homography acting on row vectors (x, y, 1).
struct PlaneTransform {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    static PlaneTransform fromTransform3D(const gfx::Transform3D& t);
    static PlaneTransform fromAffine(const gfx::AffineTransform& t);
    bool isAffine() const;                        // no projective part
    gfx::AffineTransform affine() const;          // valid when isAffine()
    PlaneTransform concat(const PlaneTransform& t) const;   // this first, then t
    // nullopt when not invertible.
    std::optional<PlaneTransform> inverted() const;
    // The mapped point; nullopt when the point is taken to infinity or behind the viewer (w <= 0).
    std::optional<gfx::Point> apply(gfx::Point p) const;
    // Bounding box of the mapped corners; nullopt when a corner cannot be mapped.
    std::optional<gfx::Rect> apply(const gfx::Rect& r) const;
};

// What custom drawing learns of the render it is part of (Layer::renderPassDrawBlock).
struct RenderPass {
    const Layer* root = nullptr;     // the layer the render started at (renderInContext's)
    double animationTime = 0;        // the time the animations show
    // The map of the drawing layer's space into the root's space; nullopt inside a layer whose map
    // has perspective (drawn flat and warped).
    std::optional<gfx::AffineTransform> layerToRoot;
};

class Layer : public std::enable_shared_from_this<Layer> {
public:
    static LayerPtr make();
    virtual ~Layer();
    Layer& operator=(const Layer&) = delete;

    // Free-form name for diagnostics (no effect on drawing).
    std::string name;

    // --- Geometry ----------------------------------------------------------------------------
    gfx::Rect bounds() const;
    void setBounds(const gfx::Rect& r);
    gfx::Point position() const;
    void setPosition(gfx::Point p);
    gfx::Point anchorPoint() const;           // unit coordinates, default (0.5, 0.5)
    void setAnchorPoint(gfx::Point p);
    double zPosition() const;                 // ordering among siblings only
    void setZPosition(double z);
    gfx::Transform3D transform() const;
    void setTransform(const gfx::Transform3D& t);   // non-finite entries are ignored
    // The transform as an affine one (its 2-D part when it is not affine).
    gfx::AffineTransform affineTransform() const;
    void setAffineTransform(const gfx::AffineTransform& t);
    gfx::Transform3D sublayerTransform() const;
    void setSublayerTransform(const gfx::Transform3D& t);
    // The bounding box of the transformed bounds in the superlayer's space (the superlayer's
    // sublayerTransform is not included). Setting it keeps the transform: the bounds take the
    // rectangle's size and the position moves so that the rectangle's centre is where the centre of
    // the (transformed) bounds lands; with the identity transform this is exactly the classic
    // position = origin + anchorPoint x size.
    gfx::Rect frame() const;
    void setFrame(const gfx::Rect& r);
    // The anchor point in the layer's own space: bounds origin + anchorPoint x bounds size.
    gfx::Point anchorPointInBounds() const;

    // The map of this layer's space into its superlayer's space, including the superlayer's
    // sublayerTransform (a mask maps into the space of the layer it masks, without it).
    gfx::Transform3D transformToSuperlayer() const;

    // --- Tree ----------------------------------------------------------------------------------
    Layer* superlayer() const { return superlayer_; }
    const std::vector<LayerPtr>& sublayers() const { return sublayers_; }
    // Sublayers in the order they are drawn (stable by zPosition); hit testing goes backwards.
    std::vector<Layer*> sublayersInDrawingOrder() const;
    // Adding a layer that has a superlayer (or masks a layer) takes it from there first. A null
    // layer, the layer itself or one of its ancestors is refused with a warning (no cycles).
    void addSublayer(LayerPtr layer);
    void insertSublayer(LayerPtr layer, std::size_t index);     // an index past the end appends
    // A sibling that is null or not a sublayer puts the layer at the bottom (below) or top (above).
    void insertSublayerBelow(LayerPtr layer, const Layer* sibling);
    void insertSublayerAbove(LayerPtr layer, const Layer* sibling);
    void replaceSublayer(const Layer* old, LayerPtr replacement);   // no effect when `old` is not one
    void removeFromSuperlayer();   // also detaches a mask from the layer it masks
    void removeAllSublayers();
    // The layer this one masks (non-owning; nullptr when it is no mask).
    Layer* maskedLayer() const { return maskOwner_; }
    // The top of the tree: follows superlayers and, for masks, the layer they mask.
    const Layer* rootLayer() const;
    Layer* rootLayer();
    // True when `ancestor` is this layer or above it (through superlayers and masked layers).
    bool isDescendantOf(const Layer* ancestor) const;

    // --- Appearance ----------------------------------------------------------------------------
    double opacity() const;                    // 0..1, applied once to the layer and its sublayers
    void setOpacity(double o);
    bool isHidden() const;
    void setHidden(bool h);
    // Clips contents, custom drawing, sublayers and the shadow to the bounds rounded by
    // cornerRadius.
    bool masksToBounds() const;
    void setMasksToBounds(bool m);
    // Rounds the background and border always, and the clip with masksToBounds. A radius above half
    // the shorter side is drawn as half.
    double cornerRadius() const;
    void setCornerRadius(double r);
    unsigned maskedCorners() const;            // gfx::RectCorner bits (top-left = min x, min y), default all
    void setMaskedCorners(unsigned corners);
    double borderWidth() const;                // drawn inside the bounds, over contents and sublayers
    void setBorderWidth(double w);
    gfx::Color borderColor() const;            // black by default
    void setBorderColor(const gfx::Color& c);
    // nullopt (no background) by default; the clear colour draws nothing.
    std::optional<gfx::Color> backgroundColor() const;
    void setBackgroundColor(std::optional<gfx::Color> c);
    // Stored for callers; edges are always antialiased when rendering.
    bool allowsEdgeAntialiasing() const;
    void setAllowsEdgeAntialiasing(bool a);

    // Shadow: follows the alpha of everything the layer draws, its sublayers included (a layer with
    // no contents of its own casts the shadow of what it holds), under the layer's own drawing.
    // Offset and radius are in the layer's space (so they turn and scale with the layer; positive
    // height moves the shadow down). The blur is a Gaussian with a standard deviation of
    // shadowRadius / 2 (the same mapping as gfx shadows), so preview and export match. The shadow's
    // alpha is shadowOpacity x the colour's alpha. The mask and masksToBounds clip the shadow too.
    // Offset (0, -3), radius 3, opacity 0 and black by default.
    gfx::Color shadowColor() const;
    void setShadowColor(const gfx::Color& c);
    double shadowOpacity() const;
    void setShadowOpacity(double o);
    double shadowRadius() const;
    void setShadowRadius(double r);
    gfx::Size shadowOffset() const;
    void setShadowOffset(gfx::Size s);
    // When set, the shadow is cast by this path (filled, layer space) instead of the layer's alpha.
    std::optional<gfx::Path> shadowPath() const;
    void setShadowPath(std::optional<gfx::Path> p);

    // The mask's composited alpha (its background, border, contents and sublayers, at its opacity)
    // decides what of this layer (and its shadow) shows. The mask is placed in this layer's space
    // like a sublayer (its position, bounds and transform), but without the sublayerTransform. A
    // layer used as a mask leaves its superlayer. Null removes the mask; the layer itself or an
    // ancestor is refused.
    LayerPtr mask() const;
    void setMask(LayerPtr mask);

    // Contents picture and its placement. contentsScale gives the picture's size in points for the
    // gravities that do not resize it (pixels / contentsScale); vector content (shapes, gradients,
    // text, custom drawing) is always drawn at the resolution of the context it renders into.
    gfx::ImagePtr contents() const;
    void setContents(gfx::ImagePtr image);
    ContentsGravity contentsGravity() const;
    void setContentsGravity(ContentsGravity g);
    double contentsScale() const;              // default 1; views set the screen scale
    void setContentsScale(double s);
    gfx::Rect contentsRect() const;            // unit rectangle of the picture to show (top-left origin), default (0,0,1,1)
    void setContentsRect(const gfx::Rect& r);

    // Custom drawing in layer space (y down), clipped to the bounds; called when rendering, after
    // the contents picture and before the sublayers. Call setNeedsDisplay() when what it draws
    // changes.
    std::function<void(gfx::BitmapContext&)> drawBlock;
    // Custom drawing that needs the render it is part of (a material that blurs what lies beneath
    // it): called like drawBlock, after it, with what the render knows (see RenderPass).
    std::function<void(gfx::BitmapContext&, const RenderPass&)> renderPassDrawBlock;
    // Work that renderPassDrawBlock can do before the render that calls it, on any thread, given the
    // same pass, the device pixels per point it will be drawn at and the colour space of the pixels
    // (a material makes its blurred backdrop). See renderPreparations().
    std::function<void(const RenderPass&, double deviceScale, const gfx::ColorSpacePtr&)> renderPassPrepareBlock;

    // Free-form values keyed by name (the classic key-value store on layers).
    std::map<std::string, std::string> values;

    // --- Rendering -----------------------------------------------------------------------------
    // Draws the layer and its sublayers into `ctx` in the layer's own space, as the classic
    // renderInContext does: the current user space is taken as the layer's coordinate space (y
    // down), so the bounds rectangle lands at bounds().origin and the layer's own position and
    // transform are ignored. For a picture of the visible bounds, translate by -bounds().origin
    // first (snapshot() does). Contexts with a top-left origin (image renderers) have y down already;
    // for a bottom-left context flip the CTM first. Animations show their values at base::Clock's
    // time. Any thread, for trees that belong to no window.
    void renderInContext(gfx::BitmapContext& ctx) const;
    // The same at a given animation time.
    void renderInContext(gfx::BitmapContext& ctx, double animationTime) const;
    // What lies beneath `stopBefore` (a descendant): the tree drawn as above up to that layer, which
    // is left out with everything drawn after it (its later siblings, the borders of its ancestors
    // and everything after those); the ancestors' clips, opacity, masks and shadows apply to what was
    // drawn. A layer that is not in the tree draws the whole tree.
    void renderInContext(gfx::BitmapContext& ctx, double animationTime, const Layer* stopBefore) const;
    // The renderPassPrepareBlock calls a render of this tree would be preceded by: one task for each
    // layer that has one and would be drawn within `deviceArea`, for a render whose user space maps
    // this layer's space to the device pixels by `toDevice`, at `animationTime`, into pixels of
    // `space`. The tasks may run on several threads at once, before that render starts and while the
    // tree does not change; a render that finds nothing prepared does the work itself. Layers under a
    // mask, a perspective map or an animation are left to the render.
    std::vector<std::function<void()>> renderPreparations(const gfx::AffineTransform& toDevice, const gfx::Rect& deviceArea,
                                                          double animationTime, const gfx::ColorSpacePtr& space) const;
    // A picture of the layer's bounds (its rectangle at the picture's top-left corner), non-opaque,
    // at `scale` (0: gfx::ImageRenderer's default scale); nullptr for empty bounds.
    gfx::ImagePtr snapshot(double scale) const;

    // Conversion between layer spaces through every transform on the way. A null `other` is the
    // space above the top of this layer's tree. Points that cannot be mapped (behind a perspective
    // viewer) come back unchanged.
    gfx::Point convertPointTo(gfx::Point p, const Layer* other) const;
    gfx::Point convertPointFrom(gfx::Point p, const Layer* other) const;
    gfx::Rect convertRectTo(const gfx::Rect& r, const Layer* other) const;     // bounding box
    gfx::Rect convertRectFrom(const gfx::Rect& r, const Layer* other) const;
    // The deepest descendant (or this) containing the point, given in the superlayer's space;
    // nullptr when none. Hidden layers and layers at opacity below 0.01 take no hits (nor do their
    // sublayers); with masksToBounds a point outside the bounds misses the sublayers too. Later
    // (higher) sublayers win.
    Layer* hitTest(gfx::Point pointInSuperlayer);
    bool containsPoint(gfx::Point pointInLayer) const;    // inside the bounds

    // --- Animations (see animation_base.h) -----------------------------------------------------
    // Adding under a key that is in use replaces that animation (the new one runs last). Animations
    // with an empty key cannot be removed one by one.
    void addAnimation(std::shared_ptr<Animation> animation, const std::string& key);
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    std::shared_ptr<Animation> animation(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const;
    // A copy of this layer (no sublayers, no superlayer, no animations; the same mask) with every
    // animation applied for `now`. Setting properties of the copy calls no redraw handler.
    LayerPtr presentationLayer(double now) const;
    LayerPtr presentationLayer() const;   // at base::Clock::now()
    bool isPresentationCopy() const;

    // Called on the changing thread whenever something changed that needs a redraw (the window
    // hooks it and ignores layers that are not on screen). Cheap when no handler is set.
    static void setNeedsDisplayHandler(std::function<void(const Layer&)> handler);
    // What the layer draws itself changed: counts a new displayVersion() (views draw their drawRect
    // again) and calls the handler.
    void setNeedsDisplay();
    // Counts the setNeedsDisplay() calls, for drawing kept between frames.
    std::uint64_t displayVersion() const { return displayVersion_.load(std::memory_order_acquire); }
    // The owner needs a layout pass before the next frame (a view's layout): calls the handler and
    // keeps what the layer draws.
    void setNeedsLayout();

    // Counts the changes of what the layer draws in its own space: its own properties apart from its
    // placement (position, zPosition, transform), and every change in its sublayers and mask (their
    // placement included). Pictures of the layer kept between frames are drawn again when it moves.
    std::uint64_t contentVersion() const { return contentVersion_.load(std::memory_order_acquire); }
    // Counts every change of the layer's own properties, its placement and its list of sublayers
    // included (not the changes inside its sublayers).
    std::uint64_t ownVersion() const { return ownVersion_.load(std::memory_order_acquire); }

    // Whether each sublayer keeps a picture of what it draws (with its own sublayers) at device
    // resolution between renders, composited again while its contentVersion() and its place on the
    // device pixels (up to whole-pixel moves) stay the same. Scroll views turn it on, so that a frame
    // that only scrolls moves pictures instead of drawing. Sublayers that run animations, or hold a
    // material (renderPassDrawBlock), the layer a render stops before or a scroller of their own (it
    // composes its sublayers' pictures instead) are drawn as usual. Off by default.
    bool cachesSublayers() const;
    void setCachesSublayers(bool caches);
    // Whether a render that starts at this layer keeps pictures of the small trees in it (a layer
    // with at most kSmallTree layers in its tree, masks included), on the same terms: the rows, badges
    // and buttons of a screen, which seldom change while something beside them does. Pictures are not
    // nested: a tree drawn into a picture draws its own small trees in place. The screen renderer turns
    // it on for the windows it draws.
    // Off by default.
    static constexpr int kSmallTree = 16;
    bool cachesSmallTrees() const;
    void setCachesSmallTrees(bool caches);

protected:
    Layer();
    // A copy of the properties (for presentation copies): no tree, no animations.
    Layer(const Layer& other);
    // A copy of the same class for presentationLayer(). Subclasses with state of their own override
    // it; the default copies the Layer part and draws through the original layer.
    virtual LayerPtr copyLayer() const;
    // Draws this layer's own content (after background and contents picture, before sublayers and
    // border), in layer space. The default calls drawBlock, clipped to the bounds. Subclasses
    // override.
    virtual void drawContents(gfx::BitmapContext& ctx) const;
    // The area drawContents may paint (layer space); the bounds by default.
    virtual gfx::Rect contentsDrawingExtent() const;
    // How many separate drawing operations drawContents makes at most (0, 1, or 2 for "several"),
    // so group opacity can skip a transparency layer when one drawing is all there is. Subclasses
    // that override drawContents should override this too; unknown subclasses count as several.
    virtual int contentsDrawingCount() const;
    // Subclasses call this from their setters.
    void changed();
    // A change of the layer's placement in its superlayer only (position, zPosition, transform).
    void moved();

private:
    friend class LayerRenderer;
    struct State {
        gfx::Rect bounds;
        gfx::Point position;
        gfx::Point anchorPoint{0.5, 0.5};
        double zPosition = 0;
        gfx::Transform3D transform;
        gfx::Transform3D sublayerTransform;
        double opacity = 1;
        bool hidden = false;
        bool masksToBounds = false;
        double cornerRadius = 0;
        unsigned maskedCorners = gfx::CornerAll;
        double borderWidth = 0;
        gfx::Color borderColor = gfx::Color::black();
        std::optional<gfx::Color> backgroundColor;
        bool allowsEdgeAntialiasing = false;
        gfx::Color shadowColor = gfx::Color::black();
        double shadowOpacity = 0;
        double shadowRadius = 3;
        gfx::Size shadowOffset{0, -3};
        std::optional<gfx::Path> shadowPath;
        LayerPtr mask;
        gfx::ImagePtr contents;
        ContentsGravity contentsGravity = ContentsGravity::Resize;
        double contentsScale = 1;
        gfx::Rect contentsRect{0, 0, 1, 1};
        std::vector<std::pair<std::string, std::shared_ptr<Animation>>> animations;
        bool presentation = false;
        bool cachesSublayers = false;
        bool cachesSmallTrees = false;
        // For presentation copies of subclasses that do not copy themselves: the layer that draws.
        std::weak_ptr<const Layer> drawSource;
    };
    State s_;
    std::atomic<std::uint64_t> displayVersion_{0};
    std::atomic<std::uint64_t> contentVersion_{0};
    std::atomic<std::uint64_t> ownVersion_{0};
    // The picture kept of this layer when its superlayer caches its sublayers (made when first used).
    mutable std::shared_ptr<detail::SubtreeCache> subtreeCache_;
    Layer* superlayer_ = nullptr;
    Layer* maskOwner_ = nullptr;
    std::vector<LayerPtr> sublayers_;

    void countChange(bool placementOnly);
    std::shared_ptr<detail::SubtreeCache> subtreeCache() const;
    bool canAdopt(const Layer* layer) const;
    void detachFromParent();
    PlaneTransform planeToRoot() const;
};

using LineCapStyle = gfx::LineCap;
using LineJoinStyle = gfx::LineJoin;

// A path filled and stroked in the layer's space (not clipped to the bounds).
class ShapeLayer : public Layer {
public:
    static std::shared_ptr<ShapeLayer> make();

    std::optional<gfx::Path> path() const;
    void setPath(std::optional<gfx::Path> p);
    // nullopt or a colour with alpha 0 draws no fill. Black by default.
    std::optional<gfx::Color> fillColor() const;
    void setFillColor(std::optional<gfx::Color> c);
    // Non-zero winding by default: a sub-path traversed the other way (Path::reversed) cuts a hole.
    gfx::FillRule fillRule() const;
    void setFillRule(gfx::FillRule r);
    // nullopt (the default) draws no stroke.
    std::optional<gfx::Color> strokeColor() const;
    void setStrokeColor(std::optional<gfx::Color> c);
    double lineWidth() const;                  // default 1; 0 draws no stroke
    void setLineWidth(double w);
    gfx::LineCap lineCap() const;
    void setLineCap(gfx::LineCap c);
    gfx::LineJoin lineJoin() const;
    void setLineJoin(gfx::LineJoin j);
    double miterLimit() const;                 // default 10
    void setMiterLimit(double m);
    std::vector<double> lineDashPattern() const;   // on, off, ... lengths; empty: solid
    void setLineDashPattern(std::vector<double> pattern);
    double lineDashPhase() const;
    void setLineDashPhase(double phase);
    // The part of the stroke drawn, as fractions of the whole path's length (all sub-paths in
    // order, a closing segment counted); the fill is not affected. Clamped to 0..1.
    double strokeStart() const;
    void setStrokeStart(double s);
    double strokeEnd() const;
    void setStrokeEnd(double e);

    // The path cut to the lengths from `start` to `end` (fractions of its whole length); curves
    // stay curves. Exposed for tests and callers that measure paths.
    static gfx::Path trimmedPath(const gfx::Path& path, double start, double end);
    static double pathLength(const gfx::Path& path);

protected:
    ShapeLayer() = default;
    ShapeLayer(const ShapeLayer&) = default;
    LayerPtr copyLayer() const override;
    void drawContents(gfx::BitmapContext& ctx) const override;
    gfx::Rect contentsDrawingExtent() const override;
    int contentsDrawingCount() const override;

private:
    std::optional<gfx::Path> path_;
    std::optional<gfx::Color> fillColor_ = gfx::Color::black();
    gfx::FillRule fillRule_ = gfx::FillRule::Winding;
    std::optional<gfx::Color> strokeColor_;
    double lineWidth_ = 1;
    gfx::LineCap lineCap_ = gfx::LineCap::Butt;
    gfx::LineJoin lineJoin_ = gfx::LineJoin::Miter;
    double miterLimit_ = 10;
    std::vector<double> lineDashPattern_;
    double lineDashPhase_ = 0;
    double strokeStart_ = 0, strokeEnd_ = 1;
};

// A colour gradient filling the bounds.
class GradientLayer : public Layer {
public:
    enum class Type { Axial, Radial };
    static std::shared_ptr<GradientLayer> make();

    std::vector<gfx::Color> colors() const;    // any alpha; none draws nothing, one fills flat
    void setColors(std::vector<gfx::Color> c);
    // Stop locations 0..1 beside the colours. Empty (or a count that differs from the colours'):
    // evenly spread, i / (n - 1) computed in single precision and capped at 1.
    std::vector<double> locations() const;
    void setLocations(std::vector<double> l);
    // Unit coordinates of the bounds (top-left origin). Axial: the gradient runs from start to end
    // and the end colours continue beyond. Radial: an ellipse centred on startPoint whose radii reach
    // endPoint in each axis (|end.x - start.x| x width, |end.y - start.y| x height); the last colour
    // continues outside.
    gfx::Point startPoint() const;             // default (0.5, 0)
    void setStartPoint(gfx::Point p);
    gfx::Point endPoint() const;               // default (0.5, 1)
    void setEndPoint(gfx::Point p);
    Type type() const;
    void setType(Type t);

    // The stop locations drawn for these colours and locations (see locations()).
    static std::vector<double> effectiveLocations(std::size_t colorCount, const std::vector<double>& locations);

protected:
    GradientLayer() = default;
    GradientLayer(const GradientLayer&) = default;
    LayerPtr copyLayer() const override;
    void drawContents(gfx::BitmapContext& ctx) const override;
    int contentsDrawingCount() const override;

private:
    std::vector<gfx::Color> colors_;
    std::vector<double> locations_;
    gfx::Point startPoint_{0.5, 0};
    gfx::Point endPoint_{0.5, 1};
    Type type_ = Type::Axial;
};

// Text drawn in the bounds from their top-left corner, clipped to them.
class TextLayer : public Layer {
public:
    enum class Alignment { Natural, Left, Right, Center, Justified };
    enum class Truncation { None, Start, End, Middle };
    static std::shared_ptr<TextLayer> make();

    // The text with its own attributes (unset ones take the text defaults: the system font of 12
    // points, black).
    gfx::AttributedString string() const;
    void setString(gfx::AttributedString s);
    // Plain text, drawn in font() at fontSize() in foregroundColor().
    void setString(const std::string& text);
    std::optional<gfx::Font> font() const;          // nullopt: the system font
    void setFont(std::optional<gfx::Font> f);
    double fontSize() const;                        // default 36
    void setFontSize(double size);
    gfx::Color foregroundColor() const;             // default white
    void setForegroundColor(const gfx::Color& c);

    // Wrapped: lines break at the bounds' width (words, then characters). Not wrapped (the
    // default): one line per paragraph, cut at the bounds or truncated.
    bool isWrapped() const;
    void setWrapped(bool w);
    // Natural keeps each paragraph's own alignment; the others replace it.
    Alignment alignmentMode() const;
    void setAlignmentMode(Alignment a);
    // With truncation, a line too wide for the bounds (or, when wrapped, the last line that fits
    // the bounds' height when text is left out) shows "..." at the start, end or middle.
    Truncation truncationMode() const;
    void setTruncationMode(Truncation t);

    // The string as drawn: plain text with its attributes, alignment and line breaking applied.
    gfx::AttributedString drawnString() const;

    ~TextLayer() override;

protected:
    TextLayer();
    TextLayer(const TextLayer&);
    LayerPtr copyLayer() const override;
    void drawContents(gfx::BitmapContext& ctx) const override;
    int contentsDrawingCount() const override;

private:
    std::shared_ptr<detail::DrawingCache> cache_;   // the text as last drawn
    gfx::AttributedString string_;
    bool plain_ = false;
    std::optional<gfx::Font> font_;
    double fontSize_ = 36;
    gfx::Color foregroundColor_ = gfx::Color::whiteColor();
    bool wrapped_ = false;
    Alignment alignment_ = Alignment::Natural;
    Truncation truncation_ = Truncation::None;
};

}  // namespace ui
