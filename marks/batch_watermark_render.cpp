#include "marks/batch_watermark_render.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/gfx/metadata.h"
#include "platform/gfx/row_decoding.h"
#include "platform/photos/image_manager.h"

namespace vl {

namespace {

// The library asset's data, fetched synchronously (empty when there is none).
base::Value::Data fetchPhotoData(const photos::Asset& asset) {
    photos::ImageRequestOptions options;
    options.synchronous = true;
    options.networkAccessAllowed = true;
    options.deliveryMode = photos::ImageRequestDeliveryMode::HighQualityFormat;
    base::Value::Data bytes;
    photos::ImageManager::defaultManager().requestImageDataAndOrientation(
        asset, options, [&](const base::Value::Data& data, const std::string&, int, const base::Value&) { bytes = data; });
    return bytes;
}

std::optional<FullSizePhoto> decodePhotoData(const base::Value::Data& bytes, int maxPixelSide, bool streamed) {
    if (bytes.empty()) return std::nullopt;
    if (streamed && maxPixelSide > 0 && gfx::sniffFormat(bytes) == gfx::ImageFormat::JPEG) {
        std::string why;
        if (gfx::ImagePtr image = gfx::thumbnailJPEG(bytes.data(), bytes.size(), maxPixelSide, &why)) {
            std::string warning;
            FullSizePhoto photo{std::move(image), gfx::readProperties(bytes, &warning)};
            if (!warning.empty()) base::log::warning(warning);
            if (!photo.metadata.isDictionary()) photo.metadata = base::Value(base::Value::Dictionary{});
            return photo;
        }
    }
    gfx::DecodeOptions decode;
    decode.readProperties = true;
    decode.maxPixelSide = maxPixelSide;
    auto decoded = gfx::decodeImage(bytes, decode);
    if (!decoded) {
        base::log::warning("batch save: a photo does not decode: " + decoded.error());
        return std::nullopt;
    }
    FullSizePhoto photo{decoded->image, decoded->properties};
    if (!photo.metadata.isDictionary()) photo.metadata = base::Value(base::Value::Dictionary{});
    return photo;
}

}  // namespace

std::optional<FullSizePhoto> loadFullSizePhoto(const LabNode& node, int maxPixelSide, bool streamed) {
    if (node.asset()) return decodePhotoData(fetchPhotoData(*node.asset()), maxPixelSide, streamed);
    if (node.image()) return FullSizePhoto{node.image(), base::Value(base::Value::Dictionary{})};
    return std::nullopt;
}

gfx::Rect effectiveCrop(const gfx::Rect& clip, gfx::Size px) {
    if (std::abs(clip.width() - px.width) > kCropTolerance || std::abs(clip.height() - px.height) > kCropTolerance) return clip;
    return {0, 0, px.width, px.height};
}

gfx::Rect watermarkRect(long type, double ratio, gfx::Point position, gfx::Size p, double W, double H) {
    if (type == WatermarkTypeLean) {
        const double S = W > H ? W : H;
        return {(W - S) / 2, (H - S) / 2, S, S};
    }
    const double shape = p.width * p.height > 0 ? p.width / p.height : 1;
    const double w = ratio * W;
    const double h = w / shape;
    return {position.x * W - w / 2, position.y * H - h / 2, w, h};
}

namespace {

// The crop in pixels of a picture of `px`: the node's crop is in its source's pixels, which may
// differ from the decoded picture's (an image node with a scale, a library record with other
// dimensions).
gfx::Rect cropInPixels(const LabNode& node, gfx::Size px) {
    gfx::Rect clip = node.clipRect();
    const double sx = px.width / node.srcWidth(), sy = px.height / node.srcHeight();
    clip = {clip.x() * sx, clip.y() * sy, clip.width() * sx, clip.height() * sy};
    return effectiveCrop(clip, px);
}

// Formats whose pictures may have alpha (they take the two-bitmap way).
bool mayHaveAlpha(const std::string& filename) {
    const auto dot = filename.rfind('.');
    if (dot == std::string::npos) return true;
    std::string ext = filename.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return !(ext == "jpg" || ext == "jpeg" || ext == "jpe");
}

}  // namespace

std::uint64_t watermarkedPhotoBytes(const LabNode& node) {
    return watermarkedPhotoBytesFor(node, node.watermark && node.watermark->image);
}

std::uint64_t watermarkedPhotoBytesFor(const LabNode& node, bool mark) {
    const double w = std::max(1.0, node.srcWidth()), h = std::max(1.0, node.srcHeight());
    const double source = w * h * 4.0;
    const gfx::Rect crop = cropInPixels(node, {w, h});
    const bool cropped = crop != gfx::Rect{0, 0, w, h};
    const bool inPlace = node.asset() && node.asset()->orientation == 1 &&
                         !mayHaveAlpha(node.asset()->filename.empty() ? node.asset()->filePath.filename().string()
                                                                      : node.asset()->filename);
    double bytes = source;
    // Written as it is, or marked in place: the decoded photo alone.
    if (cropped || (mark && !inPlace)) bytes += std::max(0.0, crop.width()) * std::max(0.0, crop.height()) * 4.0;
    return bytes >= 1e18 ? std::uint64_t(1e18) : std::uint64_t(bytes);
}

void PendingWatermarkPicture::set(gfx::ImagePtr picture) {
    {
        std::lock_guard lock(mutex_);
        if (ready_) return;
        picture_ = std::move(picture);
        ready_ = true;
    }
    set_.notify_all();
}

gfx::ImagePtr PendingWatermarkPicture::wait() const {
    std::unique_lock lock(mutex_);
    set_.wait(lock, [&] { return ready_; });
    return picture_;
}

namespace {

// A photo's watermark picture, read when it is first needed: the node's own, or the one a pending
// picture hands over for every node with a watermark.
class MarkSource {
public:
    MarkSource(const LabNode& node, const PendingWatermarkPicture* pending) : node_(node), pending_(pending) {}
    // Whether a picture may come (one is there, or one is waited for).
    bool mayHaveOne() const { return node_.watermark && (pending_ || node_.watermark->image); }
    const gfx::ImagePtr& picture() {
        if (!read_) {
            if (node_.watermark) picture_ = pending_ ? pending_->wait() : node_.watermark->image;
            read_ = true;
        }
        return picture_;
    }

private:
    const LabNode& node_;
    const PendingWatermarkPicture* pending_;
    bool read_ = false;
    gfx::ImagePtr picture_;
};

// The watermark drawn where it lies into an opaque, upright photo's own pixels, already in the
// working space.
std::optional<BatchRendered> markInPlace(const LabNode& node, const gfx::ImagePtr& mark, const gfx::BitmapPtr& pixels,
                                         base::Value metadata) {
    auto context = gfx::BitmapContext::wrap(pixels, gfx::BitmapContext::Origin::TopLeft);
    if (!context) return std::nullopt;
    context->setInterpolationQuality(gfx::InterpolationQuality::High);
    const gfx::Rect rect = watermarkRect(node.watermark->type, node.watermark->ratio, node.watermark->position,
                                         mark->pixelSize(), pixels->width(), pixels->height());
    context->drawImage(rect, mark);
    return BatchRendered{context->makeImage(), std::move(metadata)};
}

// Converts rows [from, to) of `pixels` into Display P3 in place.
void convertRows(gfx::Bitmap& pixels, int from, int to) {
    if (to <= from || !pixels.colorSpace()) return;
    const std::size_t width = std::size_t(pixels.width()), stride = pixels.bytesPerRow();
    if (stride == width * 4) {
        gfx::convertPixels(pixels.data() + std::size_t(from) * stride, width * std::size_t(to - from), gfx::PixelOrder::BGRA,
                           true, *pixels.colorSpace(), *gfx::ColorSpace::displayP3());
        return;
    }
    for (int y = from; y < to; ++y)
        gfx::convertPixels(pixels.data() + std::size_t(y) * stride, width, gfx::PixelOrder::BGRA, true, *pixels.colorSpace(),
                           *gfx::ColorSpace::displayP3());
}

}  // namespace

void convertToWorkingSpace(gfx::Bitmap& pixels) {
    if (!pixels.colorSpace() || pixels.colorSpace()->isSame(*gfx::ColorSpace::displayP3())) return;
    convertRows(pixels, 0, pixels.height());
    pixels.setColorSpace(gfx::ColorSpace::displayP3());
}

namespace {

// Rows converted at a time while the decoding runs ahead: small enough to still be in the cache
// the decoder wrote them through, large enough that the waits stay few.
constexpr int kConvertRows = 64;

// A JPEG library photo decoded in rows on a thread of its own while this one converts the rows
// already there, so that a photo takes about as long as its decode. Nothing when the photo is no
// JPEG read in rows (the bytes are then left as they were); `*decoded` set to the whole picture
// when it turns out to need the two-bitmap way.
std::optional<BatchRendered> markWhileDecoding(const LabNode& node, MarkSource& mark, base::Value::Data& bytes,
                                               std::optional<FullSizePhoto>* decoded, bool* failed, bool* again) {
    gfx::DecodeOptions options;
    options.readProperties = true;
    std::shared_ptr<gfx::RowDecoding> decoding = gfx::RowDecoding::start(std::move(bytes), options);
    if (!decoding) return std::nullopt;
    gfx::ImagePtr image = decoding->image();
    const gfx::Size px = image->pixelSize();
    const bool whole = cropInPixels(node, px) == gfx::Rect{0, 0, px.width, px.height};
    if (!whole || image->hasAlpha() || image->orientation() != gfx::Orientation::Up) {
        if (base::Status s = decoding->finish(); !s) {
            base::log::warning("batch save: a photo does not decode: " + s.error());
            *failed = true;
            return std::nullopt;
        }
        base::Value metadata = decoding->properties();
        if (!metadata.isDictionary()) metadata = base::Value(base::Value::Dictionary{});
        *decoded = FullSizePhoto{std::move(image), std::move(metadata)};
        return std::nullopt;
    }
    gfx::BitmapPtr pixels = std::const_pointer_cast<gfx::Bitmap>(image->bitmap());
    const bool convert = pixels->colorSpace() && !pixels->colorSpace()->isSame(*gfx::ColorSpace::displayP3());
    const int height = pixels->height();
    for (int done = 0; done < height;) {
        const int next = std::min(height, std::max(done + kConvertRows, decoding->rowsDecoded()));
        if (!decoding->waitForRows(next)) break;
        if (convert) convertRows(*pixels, done, next);
        done = next;
    }
    if (base::Status s = decoding->finish(); !s) {
        base::log::warning("batch save: a photo does not decode: " + s.error());
        *failed = true;
        return std::nullopt;
    }
    base::Value metadata = decoding->properties();
    if (!metadata.isDictionary()) metadata = base::Value(base::Value::Dictionary{});
    decoding.reset();
    image.reset();
    if (convert) pixels->setColorSpace(gfx::ColorSpace::displayP3());
    // A picture still to come is waited for only now. Should none come, the photo is written as
    // it is: `*again` asks for it to be loaded once more, unconverted.
    if (!mark.picture()) {
        *again = true;
        return std::nullopt;
    }
    return markInPlace(node, mark.picture(), pixels, std::move(metadata));
}

std::optional<BatchRendered> render(const LabNode& node, MarkSource& markSource) {
    std::optional<FullSizePhoto> photo;
    if (node.asset()) {
        base::Value::Data bytes = fetchPhotoData(*node.asset());
        if (bytes.empty()) return std::nullopt;
        // A JPEG marked where it lies is converted while it decodes.
        if (markSource.mayHaveOne()) {
            bool failed = false, again = false;
            if (auto rendered = markWhileDecoding(node, markSource, bytes, &photo, &failed, &again)) return rendered;
            if (failed) return std::nullopt;
            if (again) bytes = fetchPhotoData(*node.asset());
        }
        if (!photo) photo = decodePhotoData(bytes, 0, false);
    } else {
        photo = loadFullSizePhoto(node);
    }
    if (!photo || !photo->image) return std::nullopt;
    const gfx::Size px = photo->image->pixelSize();
    const gfx::Rect crop = cropInPixels(node, px);
    const bool cropped = crop != gfx::Rect{0, 0, px.width, px.height};
    const gfx::ImagePtr mark = markSource.picture();

    // Nothing to draw and nothing to cut: the photo is written as it is.
    if (!mark && !cropped) return BatchRendered{photo->image, photo->metadata};

    // An opaque, upright photo decoded for this save alone and kept whole takes the watermark where
    // it lies: its pixels are converted into the working space in place (the conversion drawing
    // them would make) and the mark is drawn over them, so the photo needs no second bitmap.
    if (mark && !cropped && !photo->image->hasAlpha() && photo->image->orientation() == gfx::Orientation::Up &&
        photo->image.use_count() == 1 && photo->image->bitmap().use_count() == 1) {
        gfx::BitmapPtr pixels = std::const_pointer_cast<gfx::Bitmap>(photo->image->bitmap());
        photo->image.reset();
        convertToWorkingSpace(*pixels);
        return markInPlace(node, mark, pixels, photo->metadata);
    }

    const int W = int(crop.width()), H = int(crop.height());
    if (W <= 0 || H <= 0) return std::nullopt;
    const gfx::AlphaInfo layout =
        !mark && photo->image->hasAlpha() ? gfx::AlphaInfo::PremultipliedFirst : gfx::AlphaInfo::NoneSkipFirst;
    auto context = gfx::BitmapContext::create(W, H, layout, gfx::ColorSpace::displayP3(), gfx::BitmapContext::Origin::TopLeft);
    if (!context) return std::nullopt;
    context->setInterpolationQuality(gfx::InterpolationQuality::High);
    context->drawImage({-crop.x(), -crop.y(), px.width, px.height}, photo->image);
    photo->image.reset();   // the source goes before the watermark is drawn
    if (mark) {
        const gfx::Rect rect = watermarkRect(node.watermark->type, node.watermark->ratio, node.watermark->position,
                                             mark->pixelSize(), W, H);
        context->drawImage(rect, mark);
    }
    return BatchRendered{context->makeImage(), photo->metadata};
}

}  // namespace

std::optional<BatchRendered> renderWatermarkedPhoto(const LabNode& node) {
    MarkSource mark(node, nullptr);
    return render(node, mark);
}

BatchRenderer watermarkRendererWith(std::shared_ptr<const PendingWatermarkPicture> picture) {
    return [picture = std::move(picture)](const LabNode& node) {
        MarkSource mark(node, picture.get());
        return render(node, mark);
    };
}

}  // namespace vl
