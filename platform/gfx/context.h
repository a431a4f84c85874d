#pragma once
// gfx::BitmapContext: 2-D drawing into a gfx::Bitmap with the classic bitmap-context model.
//
// Coordinates. Device space has one unit per pixel and, as in the classic model, y pointing up from
// the bottom-left corner of the bitmap. A context made with Origin::BottomLeft starts with the
// identity transform (CTM), so the rectangle (0, 0, 10, 10) covers the BOTTOM-left 10 x 10 pixels of
// the stored (top-down) bitmap and formulas like y = H - (top + height) * k work as written. A
// context made with Origin::TopLeft (the image renderer's) starts with a CTM that flips y and scales
// by the context's scale, so user space is in points with y pointing down.
//
// Transforms follow the classic order: translate/scale/rotate/concatCTM apply the new operation
// first, in the current user space. Rotation by a positive angle turns counter-clockwise in a y-up
// space (bottom-left contexts) and clockwise on screen in a y-down space (top-left contexts).
//
// Images. drawImage() draws a gfx::Image the way it appears (honouring its orientation and scale,
// stretched into the rectangle): upright in a y-up space in a bottom-left context (as the classic
// context draws a picture) and upright in a y-down space in a top-left context (as a picture draws
// itself into a view's or renderer's context). drawBitmap() draws a stored bitmap as the classic
// context draws a raw bitmap: its first row at the rectangle's maximum y in user space, whatever
// the context's origin, ignoring any orientation.
//
// Colour. A context has one colour space (Display P3 unless told). Colours and pictures in other
// spaces are converted when drawn, so a P3 colour fills a P3 context with exactly its bytes.
//
// Shadows. The shadow offset and blur are in base space: device pixels divided by the context's
// scale (pixels in bitmap contexts, points in renderer contexts), not affected by the CTM. The y
// direction follows the context's origin: in a bottom-left context a positive height moves the
// shadow up, in a top-left context it moves the shadow down (as a view's shadow). The blur is a
// Gaussian with a standard deviation of blur / 2.
//
// A context is used by one thread at a time; distinct contexts may be used on different threads at
// once.

#include <memory>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/gradient.h"
#include "platform/gfx/image.h"
#include "platform/gfx/path.h"

namespace gfx {

// Blend modes, numbered as the platform numbers them.
enum class BlendMode {
    Normal = 0,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    SoftLight,
    HardLight,
    Difference,
    Exclusion,
    Hue,
    Saturation,
    Color,
    Luminosity,
    Clear,
    Copy,
    SourceIn,
    SourceOut,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    DestinationAtop,
    XOR,
    PlusDarker,
    PlusLighter,
};

// Image interpolation quality, numbered as the platform numbers it (high 3 and medium 4 are
// swapped against their order of quality).
enum class InterpolationQuality { Default = 0, None = 1, Low = 2, High = 3, Medium = 4 };

enum class LineCap { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin { Miter = 0, Round = 1, Bevel = 2 };

// What drawPath() does with a path, numbered as the platform numbers it.
enum class PathDrawingMode { Fill = 0, EOFill = 1, Stroke = 2, FillStroke = 3, EOFillStroke = 4 };

class BitmapContext {
public:
    enum class Origin { BottomLeft, TopLeft };

    // A cleared context over a new bitmap (transparent, or opaque black without alpha). nullptr for a
    // zero or negative size or one over the pixel cap. Every alpha layout is accepted; pixels are
    // always stored premultiplied, and the layout is kept on the bitmap and on the images made from
    // it. `scale` (> 0) is the number of pixels per user unit the initial CTM applies; a top-left
    // context also flips y.
    static std::unique_ptr<BitmapContext> create(int pixelWidth, int pixelHeight, AlphaInfo alphaInfo,
                                                 ColorSpacePtr space = ColorSpace::displayP3(),
                                                 Origin origin = Origin::BottomLeft, double scale = 1.0);
    // A context that draws into `bitmap` in place (pass bitmap->copy() to draw into a copy).
    // nullptr for a null bitmap or a non-positive scale.
    static std::unique_ptr<BitmapContext> wrap(BitmapPtr bitmap, Origin origin = Origin::BottomLeft,
                                               double scale = 1.0);

    ~BitmapContext();
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    int width() const;    // pixels
    int height() const;
    AlphaInfo alphaInfo() const;
    bool hasAlpha() const;
    const ColorSpacePtr& colorSpace() const;
    Origin origin() const;
    double scale() const;
    // The pixels drawn so far (valid until the next drawing call).
    const Bitmap& bitmap() const;

    // --- Graphics state -------------------------------------------------------------------------
    // save() pushes the whole state: CTM, clip, colours, line settings, alpha, blend mode, shadow,
    // interpolation quality, antialiasing, pattern phase. restore() without a matching save() does
    // nothing.
    void save();
    void restore();

    void translate(double tx, double ty);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concatCTM(const AffineTransform& t);
    AffineTransform getCTM() const;    // user space to device space (pixels, y up)

    void setAlpha(double alpha);       // clamped to 0..1
    double alpha() const;
    void setBlendMode(BlendMode mode);
    BlendMode blendMode() const;
    // Shadow under everything drawn from now on (see the header comment for units and direction).
    // A clear colour or (offset 0, blur 0, alpha 0) turns it off.
    void setShadow(Size offset, double blur, const Color& color);
    void setShadow(Size offset, double blur);   // black at alpha 1/3, the platform's default
    void clearShadow();
    void setInterpolationQuality(InterpolationQuality q);
    InterpolationQuality interpolationQuality() const;
    void setShouldAntialias(bool antialias);

    void setFillColor(const Color& color);      // any space; Color::pattern tiles a picture
    void setStrokeColor(const Color& color);
    const Color& fillColor() const;
    const Color& strokeColor() const;
    // Pattern colours tile their picture at its size in points, upright (as drawImage draws it), with
    // one tile's corner at the user-space origin moved by this phase (user space).
    void setPatternPhase(Size phase);

    void setLineWidth(double width);            // user space; 0 draws the thinnest visible line
    double lineWidth() const;
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);           // miter length / line width, as the platform's
    // Dash lengths in user space (on, off, on, ...) starting `phase` into the pattern. An empty list
    // or one with no positive length draws solid lines.
    void setLineDash(double phase, const std::vector<double>& lengths);

    // --- Paths ----------------------------------------------------------------------------------
    void fillPath(const Path& path, FillRule rule = FillRule::Winding);
    void strokePath(const Path& path);
    // Fill and stroke in one drawing (one shadow, one layer for the blend mode).
    void drawPath(const Path& path, PathDrawingMode mode);
    void fillRect(const Rect& rect);
    void fillRects(const std::vector<Rect>& rects);
    void strokeRect(const Rect& rect);
    void strokeRectWithWidth(const Rect& rect, double width);
    void fillEllipse(const Rect& rect);
    void strokeEllipse(const Rect& rect);
    void strokeLine(Point from, Point to);
    // Makes the rectangle transparent (black without alpha), ignoring alpha, blend mode and shadow.
    void clearRect(const Rect& rect);

    // --- Clipping (always intersects the current clip; antialiased edges) -------------------------
    void clip(const Path& path, FillRule rule = FillRule::Winding);
    void clipToRect(const Rect& rect);
    void clipToRects(const std::vector<Rect>& rects);   // to their union
    // Clips to a mask picture stretched into `rect` (placed like drawImage): a picture with alpha
    // clips by its alpha; one without alpha by its luminance (white shows, black hides).
    void clipToMask(const Rect& rect, const ImagePtr& mask);
    // The bounding box of the clip in user space (the whole bitmap without a clip).
    Rect clipBoundingBox() const;

    // --- Gradients (fill the clip area) ---------------------------------------------------------
    void drawLinearGradient(const Gradient& gradient, Point start, Point end, unsigned options = 0);
    // Between the circle (startCenter, startRadius) at t = 0 and (endCenter, endRadius) at t = 1.
    void drawRadialGradient(const Gradient& gradient, Point startCenter, double startRadius, Point endCenter,
                            double endRadius, unsigned options = 0);

    // --- Images ---------------------------------------------------------------------------------
    void drawImage(const Rect& rect, const ImagePtr& image);
    void drawImage(const Rect& rect, const Image& image);
    void drawBitmap(const Rect& rect, const Bitmap& bitmap);
    // Tiles the picture over the whole clip area, one tile occupying `tileRect` (placed like
    // drawImage).
    void drawTiledImage(const Rect& tileRect, const ImagePtr& image);

    // --- Transparency layers --------------------------------------------------------------------
    // Drawing up to the matching end goes into a transparent layer (alpha 1, normal blend, no shadow
    // inside), which is then composited as one picture with the alpha, blend mode and shadow that
    // were current at begin. The bounds (user space) only limit the layer's size.
    void beginTransparencyLayer();
    void beginTransparencyLayer(const Rect& bounds);
    void endTransparencyLayer();

    // --- Output ---------------------------------------------------------------------------------
    // A snapshot of the pixels as an image of the context's scale (orientation up), keeping the
    // alpha layout and colour space. The image shares the pixels until the context draws again
    // (then the context copies them first), so taking the image at the end costs no copy.
    // Unfinished transparency layers are not included.
    ImagePtr makeImage();

    struct Impl;

private:
    explicit BitmapContext(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace gfx
