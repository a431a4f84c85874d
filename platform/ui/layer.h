#pragma once
// The render tree: layers with bounds, position, anchor point, transform, opacity, clipping,
// corner radius, border, shadow, mask, contents picture and background colour; shape, gradient and
// text layers. A layer tree that belongs to no window may be built and rendered on any thread;
// layers of a window are touched only on the main thread.
//
// Geometry follows the classic layer model: `frame` is derived from bounds, position, anchor point
// and transform (the bounding box of the transformed bounds); the transform acts about the anchor
// point; sublayers are placed in their superlayer's bounds space (bounds origin shifts them).
// Implicit animations are off: setting a property takes effect at once. Explicit animations
// (animation.h) show presentation values while they run.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/attributed_string.h"
#include "platform/gfx/color.h"
#include "platform/gfx/context.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/gradient.h"
#include "platform/gfx/image.h"
#include "platform/gfx/path.h"

namespace ui {

class Animation;
class Layer;
using LayerPtr = std::shared_ptr<Layer>;

// How a contents picture is placed in the bounds.
enum class ContentsGravity {
    Resize,            // stretch (the default)
    ResizeAspect,      // fit, centred
    ResizeAspectFill,  // fill, centred, cut off outside the bounds unless masksToBounds is off
    Center, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight,
};

class Layer : public std::enable_shared_from_this<Layer> {
public:
    static LayerPtr make();
    virtual ~Layer();

    // --- Geometry ----------------------------------------------------------------------------
    gfx::Rect bounds() const;
    void setBounds(const gfx::Rect& r);
    gfx::Point position() const;
    void setPosition(gfx::Point p);
    gfx::Point anchorPoint() const;           // unit coordinates, default (0.5, 0.5)
    void setAnchorPoint(gfx::Point p);
    double zPosition() const;
    void setZPosition(double z);
    gfx::Transform3D transform() const;
    void setTransform(const gfx::Transform3D& t);
    gfx::AffineTransform affineTransform() const;
    void setAffineTransform(const gfx::AffineTransform& t);
    gfx::Transform3D sublayerTransform() const;
    void setSublayerTransform(const gfx::Transform3D& t);
    // The bounding box of the transformed bounds in the superlayer's space. Setting it with an
    // identity transform sets position and bounds size; with another transform the result follows
    // the classic model (undefined there; here it sets the size of the untransformed box).
    gfx::Rect frame() const;
    void setFrame(const gfx::Rect& r);

    // --- Tree ----------------------------------------------------------------------------------
    Layer* superlayer() const { return superlayer_; }
    const std::vector<LayerPtr>& sublayers() const { return sublayers_; }
    // Adding a layer that has a superlayer removes it from there first.
    void addSublayer(LayerPtr layer);
    void insertSublayer(LayerPtr layer, std::size_t index);
    void insertSublayerBelow(LayerPtr layer, const Layer* sibling);
    void insertSublayerAbove(LayerPtr layer, const Layer* sibling);
    void replaceSublayer(const Layer* old, LayerPtr replacement);
    void removeFromSuperlayer();
    void removeAllSublayers();

    // --- Appearance ----------------------------------------------------------------------------
    double opacity() const;
    void setOpacity(double o);
    bool isHidden() const;
    void setHidden(bool h);
    bool masksToBounds() const;
    void setMasksToBounds(bool m);
    double cornerRadius() const;               // drawn at most half the shorter side
    void setCornerRadius(double r);
    unsigned maskedCorners() const;            // gfx::RectCorner bits, default all
    void setMaskedCorners(unsigned corners);
    double borderWidth() const;                // drawn inside the bounds, over the contents
    void setBorderWidth(double w);
    gfx::Color borderColor() const;
    void setBorderColor(const gfx::Color& c);
    // nullopt (no background) by default; the clear colour draws nothing.
    std::optional<gfx::Color> backgroundColor() const;
    void setBackgroundColor(std::optional<gfx::Color> c);
    bool allowsEdgeAntialiasing() const;
    void setAllowsEdgeAntialiasing(bool a);

    // Shadow: follows the alpha of everything the layer draws, its sublayers included (a layer with
    // no contents of its own casts the shadow of what it holds). The blur is a Gaussian with a
    // standard deviation of shadowRadius / 2 (the same mapping as gfx shadows), so preview and
    // export match. Offset (0, -3), radius 3, opacity 0 and black by default.
    gfx::Color shadowColor() const;
    void setShadowColor(const gfx::Color& c);
    double shadowOpacity() const;
    void setShadowOpacity(double o);
    double shadowRadius() const;
    void setShadowRadius(double r);
    gfx::Size shadowOffset() const;
    void setShadowOffset(gfx::Size s);
    // When set, the shadow is cast by this path (layer space) instead of the layer's alpha.
    std::optional<gfx::Path> shadowPath() const;
    void setShadowPath(std::optional<gfx::Path> p);

    // The mask's composited alpha (its background, border, contents and sublayers) decides what
    // of this layer shows. The mask is positioned in this layer's bounds space.
    LayerPtr mask() const;
    void setMask(LayerPtr mask);

    // Contents picture and its placement.
    gfx::ImagePtr contents() const;
    void setContents(gfx::ImagePtr image);
    ContentsGravity contentsGravity() const;
    void setContentsGravity(ContentsGravity g);
    double contentsScale() const;              // default 1; views set the screen scale
    void setContentsScale(double s);
    gfx::Rect contentsRect() const;            // unit rectangle of the picture to show, default (0,0,1,1)
    void setContentsRect(const gfx::Rect& r);

    // Custom drawing in layer space (y down, origin at bounds origin); called when rendering.
    std::function<void(gfx::BitmapContext&)> drawBlock;

    // Free-form values keyed by name (the classic key-value store on layers).
    std::map<std::string, std::string> values;

    // --- Rendering -----------------------------------------------------------------------------
    // Draws the layer and its sublayers into `ctx` as the classic renderInContext does: the layer's
    // bounds origin at the context's user-space origin, its own position and transform ignored.
    // The context must have a top-left origin (y down). Any thread, for trees that belong to no
    // window.
    void renderInContext(gfx::BitmapContext& ctx) const;
    // A snapshot of the layer (its bounds) into a non-opaque picture at `scale`.
    gfx::ImagePtr snapshot(double scale) const;

    // Conversion between layer spaces (same tree).
    gfx::Point convertPointTo(gfx::Point p, const Layer* other) const;
    gfx::Point convertPointFrom(gfx::Point p, const Layer* other) const;
    gfx::Rect convertRectTo(const gfx::Rect& r, const Layer* other) const;
    gfx::Rect convertRectFrom(const gfx::Rect& r, const Layer* other) const;
    // The deepest visible descendant (or this) containing the point given in the superlayer's
    // space; nullptr when none.
    Layer* hitTest(gfx::Point pointInSuperlayer);
    bool containsPoint(gfx::Point pointInLayer) const;

    // --- Animations (driven by base::Clock; see animation.h) -------------------------------------
    void addAnimation(std::shared_ptr<Animation> animation, const std::string& key);
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    std::shared_ptr<Animation> animation(const std::string& key) const;
    std::vector<std::string> animationKeys() const;

    // Called whenever something changed that needs a redraw (the window hooks it).
    static void setNeedsDisplayHandler(std::function<void(const Layer&)> handler);
    void setNeedsDisplay();

protected:
    Layer();
    // Draws this layer's own content (after background, before sublayers and border), in layer
    // space. Subclasses override.
    virtual void drawContents(gfx::BitmapContext& ctx) const;
    void changed();

private:
    struct State;
    std::unique_ptr<State> s_;
    Layer* superlayer_ = nullptr;
    std::vector<LayerPtr> sublayers_;
    friend class LayerRenderer;
};

enum class LineCapStyle { Butt, Round, Square };
enum class LineJoinStyle { Miter, Round, Bevel };

class ShapeLayer : public Layer {
public:
    static std::shared_ptr<ShapeLayer> make();
    std::optional<gfx::Path> path;
    std::optional<gfx::Color> fillColor = gfx::Color::black();   // nullopt or clear: no fill
    std::optional<gfx::Color> strokeColor;                        // nullopt: no stroke
    double lineWidth = 1;
    gfx::LineCap lineCap = gfx::LineCap::Butt;
    gfx::LineJoin lineJoin = gfx::LineJoin::Miter;
    double miterLimit = 10;
    std::vector<double> lineDashPattern;
    double lineDashPhase = 0;
    gfx::FillRule fillRule = gfx::FillRule::Winding;
    double strokeStart = 0, strokeEnd = 1;     // portion of the path stroked
protected:
    void drawContents(gfx::BitmapContext& ctx) const override;
};

class GradientLayer : public Layer {
public:
    enum class Type { Axial, Radial };
    static std::shared_ptr<GradientLayer> make();
    std::vector<gfx::Color> colors;
    std::vector<double> locations;             // empty: evenly spread
    gfx::Point startPoint{0.5, 0};             // unit coordinates of the bounds
    gfx::Point endPoint{0.5, 1};
    Type type = Type::Axial;
protected:
    void drawContents(gfx::BitmapContext& ctx) const override;
};

class TextLayer : public Layer {
public:
    enum class Alignment { Natural, Left, Right, Center, Justified };
    enum class Truncation { None, Start, End, Middle };
    static std::shared_ptr<TextLayer> make();
    gfx::AttributedString string;
    bool wrapped = false;
    Alignment alignmentMode = Alignment::Natural;
    Truncation truncationMode = Truncation::None;
protected:
    void drawContents(gfx::BitmapContext& ctx) const override;
};

}  // namespace ui
