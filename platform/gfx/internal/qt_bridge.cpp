#include "platform/gfx/internal/qt_bridge.h"

#include <cstring>

namespace gfx::qt {

namespace {
QImage::Format formatOf(const Bitmap& bitmap) {
    return bitmap.hasAlpha() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}
}  // namespace

QImage wrap(Bitmap& bitmap) {
    return QImage(bitmap.data(), bitmap.width(), bitmap.height(), static_cast<qsizetype>(bitmap.bytesPerRow()),
                  formatOf(bitmap));
}

QImage wrapConst(const Bitmap& bitmap) { return wrapConst(bitmap, QRect(0, 0, bitmap.width(), bitmap.height())); }

QImage wrapConst(const Bitmap& bitmap, const QRect& r) {
    const uchar* p = bitmap.data() + std::size_t(r.y()) * bitmap.bytesPerRow() + std::size_t(r.x()) * 4;
    return QImage(p, r.width(), r.height(), static_cast<qsizetype>(bitmap.bytesPerRow()), formatOf(bitmap));
}

BitmapPtr bitmapFromQImage(const QImage& image, AlphaInfo alphaInfo, ColorSpacePtr space) {
    if (image.isNull()) return nullptr;
    auto bitmap = Bitmap::createUninitialized(image.width(), image.height(), alphaInfo, std::move(space));
    if (!bitmap) return nullptr;
    const bool alpha = bitmap->hasAlpha();
    // Premultiplied first, then for an opaque bitmap the alpha bytes are set to 255: a picture with
    // alpha shows over black, as drawing it into an opaque context would.
    const QImage::Format want = image.format() == QImage::Format_RGB32 ? QImage::Format_RGB32
                                                                       : QImage::Format_ARGB32_Premultiplied;
    const QImage src = image.format() == want ? image : image.convertToFormat(want);
    if (src.isNull()) return nullptr;
    const std::size_t rowBytes = bitmap->bytesPerRow();
    for (int y = 0; y < bitmap->height(); ++y) {
        std::memcpy(bitmap->row(y), src.constScanLine(y), rowBytes);
        if (!alpha || want == QImage::Format_RGB32) {
            std::uint32_t* row = bitmap->row(y);
            for (int x = 0; x < bitmap->width(); ++x) row[x] |= 0xff000000u;
        }
    }
    return bitmap;
}

QPainterPath toQPainterPath(const Path& path, FillRule rule) {
    QPainterPath q;
    q.setFillRule(rule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    const auto pt = [](Point p) { return QPointF(p.x, p.y); };
    for (const Path::Element& e : path.elements()) {
        switch (e.type) {
            case Path::ElementType::MoveTo: q.moveTo(pt(e.points[0])); break;
            case Path::ElementType::LineTo: q.lineTo(pt(e.points[0])); break;
            case Path::ElementType::QuadTo: q.quadTo(pt(e.points[0]), pt(e.points[1])); break;
            case Path::ElementType::CubicTo: q.cubicTo(pt(e.points[0]), pt(e.points[1]), pt(e.points[2])); break;
            case Path::ElementType::Close: q.closeSubpath(); break;
        }
    }
    return q;
}

Path fromQPainterPath(const QPainterPath& q) {
    // Qt closes a subpath with a line back to its start and keeps no close marker; a subpath that
    // ends exactly where it began is taken as closed.
    Path p;
    Point start{};
    bool hasSegments = false;
    const auto finishSubpath = [&] {
        if (hasSegments) {
            const Point cur = p.currentPoint();
            if (cur.x == start.x && cur.y == start.y) p.close();
        }
        hasSegments = false;
    };
    for (int i = 0; i < q.elementCount(); ++i) {
        const QPainterPath::Element e = q.elementAt(i);
        switch (e.type) {
            case QPainterPath::MoveToElement:
                finishSubpath();
                start = {e.x, e.y};
                p.moveTo(start);
                break;
            case QPainterPath::LineToElement:
                p.lineTo({e.x, e.y});
                hasSegments = true;
                break;
            case QPainterPath::CurveToElement:
                if (i + 2 < q.elementCount()) {
                    const QPainterPath::Element c2 = q.elementAt(i + 1), end = q.elementAt(i + 2);
                    p.cubicTo({e.x, e.y}, {c2.x, c2.y}, {end.x, end.y});
                    hasSegments = true;
                }
                i += 2;
                break;
            case QPainterPath::CurveToDataElement:
                break;  // consumed with its CurveToElement
        }
    }
    finishSubpath();
    return p;
}

QTransform toQTransform(const AffineTransform& t) { return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty); }

AffineTransform fromQTransform(const QTransform& t) { return {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()}; }

QRectF toQRectF(const Rect& r) {
    if (r.isNull()) return QRectF();
    return QRectF(r.x(), r.y(), r.width(), r.height());
}

QColor toQColorP3(const Color& c) {
    const RGBA8 b = c.toP3Bytes();
    return QColor(b.r, b.g, b.b, b.a);
}

}  // namespace gfx::qt
