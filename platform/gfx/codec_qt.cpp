// TIFF and BMP through Qt's image readers (the TIFF one from the image-formats plug-ins, over
// libtiff; BMP built into Qt): the first picture, its colour profile, its orientation tag as the
// image's orientation, and for TIFF the file's own tags as its EXIF block.
#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QPixelFormat>

#include <cstring>

#include "platform/gfx/internal/codec_internal.h"

namespace gfx::codec {

namespace {

// Orientation tags beyond this file size are not read as EXIF (the TIFF's own tags are the block).
constexpr std::size_t kMaxTIFFTagFile = std::size_t(64) << 20;

// Whatever is not TIFF becomes "bmp", so callers may pass just these two formats.
const char* qtFormat(ImageFormat format) { return format == ImageFormat::TIFF ? "tiff" : "bmp"; }

// The argument is a QFlags set, so it is turned into an int before the switch. The seven cases
// cover every non-empty mix of mirror, flip and quarter turn; the default is an image that needs
// no turn.
int exifOrientation(QImageIOHandler::Transformations t) {
    switch (int(t)) {
    case QImageIOHandler::TransformationMirror: return 2;
    case QImageIOHandler::TransformationRotate180: return 3;
    case QImageIOHandler::TransformationFlip: return 4;
    case QImageIOHandler::TransformationFlipAndRotate90: return 5;
    case QImageIOHandler::TransformationRotate90: return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90: return 7;
    case QImageIOHandler::TransformationRotate270: return 8;
    default: return 1;
    }
}

// The members must keep this order: buffer points at bytes and reader at buffer, and destruction
// runs backwards. fromRawData copies nothing, so the caller's data has to outlive the Reader.
struct Reader {
    QByteArray bytes;
    QBuffer buffer;
    QImageReader reader;
    Reader(const std::uint8_t* data, std::size_t size, ImageFormat format)
        : bytes(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size))), buffer(&bytes) {
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setFormat(qtFormat(format));
        // Pixels stay as stored because the orientation is reported separately; turning them here
        // as well would turn the picture twice.
        reader.setAutoTransform(false);
        reader.setDecideFormatFromContent(false);
    }
};

// Fills info from the header before a pixel is decoded, for both functions below. A failure
// returns before info is touched; error may be null, info may not.
bool readHeader(Reader& r, ImageFormat format, ProbeInfo* info, std::string* error) {
    if (!r.reader.canRead()) {
        if (error) {
            *error = format == ImageFormat::TIFF && !QImageReader::supportedImageFormats().contains("tiff")
                         ? "no TIFF reader is installed (Qt's image-formats plug-ins)"
                         : "the picture cannot be read (" + r.reader.errorString().toStdString() + ")";
        }
        return false;
    }
    const QSize size = r.reader.size();
    // isValid rejects negative sides only; the size limits are applied later by checkDimensions in
    // decodeQt.
    if (!size.isValid()) {
        if (error) *error = "the picture's size cannot be read";
        return false;
    }
    info->format = format;
    info->width = size.width();
    info->height = size.height();
    // Format_Invalid means the reader cannot name its pixel format beforehand; the picture is then
    // reported as 8-bit RGB without alpha.
    const QImage::Format f = r.reader.imageFormat();
    info->hasAlpha = f != QImage::Format_Invalid && QImage::toPixelFormat(f).alphaUsage() == QPixelFormat::UsesAlpha;
    info->depth = f != QImage::Format_Invalid && QImage::toPixelFormat(f).bitsPerPixel() > 32 ? 16 : 8;
    info->colorModel = f == QImage::Format_Grayscale8 || f == QImage::Format_Grayscale16 || f == QImage::Format_Mono ||
                               f == QImage::Format_MonoLSB
                           ? "Gray"
                           : "RGB";
    // 0 stands for "no tag" on BMP; decodeQt turns it into 1.
    info->exifOrientation = format == ImageFormat::TIFF ? exifOrientation(r.reader.transformation()) : 0;
    return true;
}

}  // namespace

bool probeQt(const std::uint8_t* data, std::size_t size, ImageFormat format, ProbeInfo* info, std::string* error) {
    Reader r(data, size, format);
    if (!readHeader(r, format, info, error)) return false;
    // A file of exactly 67,108,864 bytes is still copied; a larger one leaves exif empty and the
    // probe succeeds all the same.
    if (format == ImageFormat::TIFF && size <= kMaxTIFFTagFile) info->exif.assign(data, data + size);
    return true;
}

Decoded decodeQt(const std::uint8_t* data, std::size_t size, ImageFormat format) {
    Decoded out;
    Reader r(data, size, format);
    ProbeInfo info;
    if (!readHeader(r, format, &info, &out.error)) return out;
    // This has to come before Qt's allocation limit is lifted, since afterwards nothing else
    // bounds what read() may allocate.
    if (!checkDimensions(info.width, info.height, &out.error)) return out;
    // The size is checked against our own caps; Qt's own allocation limit would refuse less.
    r.reader.setAllocationLimit(0);
    QImage image;
    if (!r.reader.read(&image) || image.isNull()) {
        out.error = "the picture cannot be decoded (" + r.reader.errorString().toStdString() + ")";
        return out;
    }
    // Read before the conversion, because it chooses the target format and the bitmap's alpha.
    const bool alpha = image.hasAlphaChannel();
    ColorSpacePtr space;
    // With no valid colour space, or a profile that spaceForICC turns into null, space stays null
    // and the bitmap falls back to sRGB.
    if (image.colorSpace().isValid()) {
        const QByteArray icc = image.colorSpace().iccProfile();
        space = spaceForICC(std::vector<std::uint8_t>(icc.begin(), icc.end()));
    }
    // Both targets use four bytes a pixel, which rowBytes relies on. A failed conversion leaves a
    // null image.
    image.convertTo(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull()) {
        out.error = "out of memory converting the picture";
        return out;
    }
    out.bitmap = allocateBitmap(image.width(), image.height(), alpha, space ? space : ColorSpace::sRGB(), &out.error);
    if (!out.bitmap) return out;
    const std::size_t rowBytes = std::size_t(image.width()) * 4;
    // Each row is looked up on both sides, so the two strides need not match.
    for (int y = 0; y < image.height(); ++y) std::memcpy(out.bitmap->row(y), image.constScanLine(y), rowBytes);
    out.exifOrientation = info.exifOrientation >= 1 ? info.exifOrientation : 1;
    return out;
}

}  // namespace gfx::codec
