#pragma once
// Internal to platform/gfx (and the platform folders above it): conversions between our types and
// Qt's. Feature code never includes this.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QTransform>

#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/gfx/path.h"

namespace gfx::qt {

// A QImage over the bitmap's own pixels (no copy): Format_ARGB32_Premultiplied with alpha,
// Format_RGB32 without. The bitmap must outlive the QImage.
QImage wrap(Bitmap& bitmap);
QImage wrapConst(const Bitmap& bitmap);   // read-only use only
// The same over the sub-rectangle `r` (inside the bitmap) of its pixels, read-only.
QImage wrapConst(const Bitmap& bitmap, const QRect& r);
// A new bitmap with a copy of the pixels of `image` (converted to our storage format), tagged
// with `space`; nullptr for a null image or one over the pixel cap.
BitmapPtr bitmapFromQImage(const QImage& image, AlphaInfo alphaInfo, ColorSpacePtr space);

QPainterPath toQPainterPath(const Path& path, FillRule rule = FillRule::Winding);
Path fromQPainterPath(const QPainterPath& path);
QTransform toQTransform(const AffineTransform& t);
AffineTransform fromQTransform(const QTransform& t);
QRectF toQRectF(const Rect& r);
// The colour as working-space (P3) bytes for painting into our bitmaps.
QColor toQColorP3(const Color& c);

}  // namespace gfx::qt
