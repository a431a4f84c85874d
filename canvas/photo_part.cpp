#include "canvas/photo_part.h"
#include "canvas/photo_part_original.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/lab_slot_screenshot.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/photos/library.h"
#include "platform/photos/rendition.h"

namespace vl {

namespace {

bool finite(const gfx::Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

gfx::Rect scaledRect(const gfx::Rect& r, double k) { return {r.x() * k, r.y() * k, r.width() * k, r.height() * k}; }

// An edge within a millionth of a pixel of a whole one is taken as that one, so that arithmetic
// noise does not add a row or column of partial coverage.
double snapped(double v) {
    const double w = std::round(v);
    return std::abs(v - w) < 1e-6 ? w : v;
}

gfx::Rect snappedRect(const gfx::Rect& r) {
    const double x0 = snapped(r.minX()), y0 = snapped(r.minY()), x1 = snapped(r.maxX()), y1 = snapped(r.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

bool whole(double v) { return v == std::floor(v); }

// Where the part `V` of the photo `P` (both in export pixels) lies in the photo's own pixels
// (`region`), and the rectangle its rows are made for (`target`). Averaging never enlarges: a part
// drawn larger than the photo has it is made at the photo's own pixels (q < 1) and scaled up by the
// drawing. `needed` is the photo's size at which the part is drawn at its own pixels (what a
// rendition must cover); whole-pixel edges at q 1 cover every pixel of the part (`opaque`).
struct PartGeometry {
    gfx::Rect region, target;
    double q = 1;
    gfx::Size needed;
    bool opaque = false;
};

// False when the asset is no photo of a known size or nothing of it lies in `V`.
bool partGeometry(const photos::Asset& asset, const gfx::Rect& P, const gfx::Rect& V, PartGeometry* g) {
    if (asset.mediaType != photos::MediaType::Image) return false;
    const double srcW = double(asset.pixelWidth), srcH = double(asset.pixelHeight);
    if (!(srcW > 0 && srcH > 0)) return false;
    const double sx = srcW / P.width(), sy = srcH / P.height();
    const double rx0 = std::clamp((V.minX() - P.minX()) * sx, 0.0, srcW), rx1 = std::clamp((V.maxX() - P.minX()) * sx, 0.0, srcW);
    const double ry0 = std::clamp((V.minY() - P.minY()) * sy, 0.0, srcH), ry1 = std::clamp((V.maxY() - P.minY()) * sy, 0.0, srcH);
    g->region = gfx::Rect(rx0, ry0, rx1 - rx0, ry1 - ry0);
    if (!(g->region.width() > 0 && g->region.height() > 0)) return false;
    g->q = std::min({1.0, g->region.width() / V.width(), g->region.height() / V.height()});
    g->target = g->q < 1 ? scaledRect(V, g->q) : V;
    g->needed = {std::ceil(srcW * V.width() / g->region.width() - 1e-6), std::ceil(srcH * V.height() / g->region.height() - 1e-6)};
    const gfx::Rect& t = g->target;
    g->opaque = g->q == 1 && whole(t.minX()) && whole(t.minY()) && whole(t.maxX()) && whole(t.maxY());
    return true;
}

// The reader of the part's rows: `P` the whole photo and `V` the part wanted, in export pixels;
// *q the factor the rows are made at (below 1 when the part is drawn larger than the photo has it).
// nullptr when the file is no JPEG the row reader takes (or is stored turned).
std::unique_ptr<gfx::JPEGAreaRows> openPartRows(const photos::Asset& asset, const gfx::Rect& P, const gfx::Rect& V,
                                                const std::uint8_t* data, std::size_t size, double* q, gfx::Rect* target) {
    PartGeometry g;
    if (!partGeometry(asset, P, V, &g)) return nullptr;
    if (!data || size == 0 || gfx::sniffFormat(data, size) != gfx::ImageFormat::JPEG) return nullptr;
    *q = g.q;
    *target = g.target;
    std::string why;
    return gfx::JPEGAreaRows::open(data, size, g.region, g.target, gfx::ColorSpace::displayP3().get(), &why);
}

// The streamed way: `P` the whole photo and `V` the part wanted, in export pixels. False when the
// file is no JPEG the row reader takes (or is stored turned), or breaks off.
bool streamPart(const photos::Asset& asset, const gfx::Rect& P, const gfx::Rect& V, double pixelsPerUnit,
                const base::Value::Data* fileBytes, bool solidEdges, PhotoPart& out, gfx::JPEGAreaSource* source,
                bool useRendition = true) {
    PartGeometry g;
    if (!partGeometry(asset, P, V, &g)) return false;
    const double srcW = double(asset.pixelWidth), srcH = double(asset.pixelHeight);
    const gfx::Rect& region = g.region;
    const gfx::Rect& target = g.target;
    const double q = g.q;
    std::string why;
    std::unique_ptr<gfx::JPEGAreaRows> rows;
    // A part that one of the library's reduced renditions of the photo covers is read from it (it
    // is stored upright, so turned photos stream too); the original when none covers it.
    std::optional<photos::Rendition> rendition;
    if (q == 1 && useRendition) rendition = photos::renditionCovering(photos::PhotoLibrary::shared(), asset, g.needed);
    if (rendition) {
        const double kx = rendition->size.width / srcW, ky = rendition->size.height / srcH;
        const gfx::Rect reduced(region.x() * kx, region.y() * ky, region.width() * kx, region.height() * ky);
        rows = gfx::JPEGAreaRows::open(rendition->bytes.data(), rendition->bytes.size(), reduced, target,
                                       gfx::ColorSpace::displayP3().get(), &why);
        if (!rows) rendition.reset();
    }
    base::Value::Data read;
    if (!rows) {
        if (!fileBytes) read = photoFileBytes(asset);
        const base::Value::Data& bytes = fileBytes ? *fileBytes : read;
        if (bytes.empty() || gfx::sniffFormat(bytes) != gfx::ImageFormat::JPEG) return false;
        if (source && fileBytes && source->data() == fileBytes->data())
            rows = source->open(region, target, gfx::ColorSpace::displayP3().get(), &why);
        else
            rows = gfx::JPEGAreaRows::open(bytes.data(), bytes.size(), region, target, gfx::ColorSpace::displayP3().get(), &why);
        if (!rows) return false;
    }
    const gfx::JPEGAreaRows::Box& box = rows->box();
    // Whole-pixel edges cover every pixel of the box: the picture is opaque.
    const bool opaque = g.opaque;
    gfx::BitmapPtr bitmap = gfx::Bitmap::createUninitialized(
        box.width, box.height, opaque ? gfx::AlphaInfo::NoneSkipFirst : gfx::AlphaInfo::PremultipliedFirst,
        gfx::ColorSpace::displayP3());
    if (!bitmap) return false;
    int done = 0;
    while (done < box.height) {
        const int n = rows->read(bitmap->data() + bitmap->bytesPerRow() * std::size_t(done), bitmap->bytesPerRow(),
                                 box.height - done, &why);
        if (n <= 0) break;
        done += n;
    }
    if (done < box.height) {
        if (rendition) {
            // Made again at the next request; this part is read from the original.
            base::log::warning("export: the rendition " + rendition->path.string() + " broke off: " + why);
            photos::discardRendition(*rendition);
            return streamPart(asset, P, V, pixelsPerUnit, fileBytes, solidEdges, out, source, false);
        }
        base::log::warning("export: the photo " + asset.localIdentifier + " broke off: " + why);
        return false;
    }
    if (solidEdges && !opaque) {
        // Only the box's outer rows and columns can be covered in part.
        auto solid = [&](int x, int y) {
            std::uint8_t* px = bitmap->data() + bitmap->bytesPerRow() * std::size_t(y) + std::size_t(x) * 4;
            const int a = px[3];
            if (a == 255 || a == 0) return;
            for (int c = 0; c < 3; ++c) px[c] = std::uint8_t(std::min(255, (px[c] * 255 + a / 2) / a));
            px[3] = 255;
        };
        for (int x = 0; x < box.width; ++x) {
            solid(x, 0);
            solid(x, box.height - 1);
        }
        for (int y = 0; y < box.height; ++y) {
            solid(0, y);
            solid(box.width - 1, y);
        }
    }
    out.picture = gfx::Image::make(std::move(bitmap), 1.0);
    const double unit = q * pixelsPerUnit;
    out.frame = {box.x / unit, box.y / unit, box.width / unit, box.height / unit};
    out.streamed = true;
    return true;
}

// The part wanted in export pixels (`P` the whole photo, `V` the part), as photoPart takes them;
// false when nothing of the photo shows (*hidden) or the request is unusable.
bool partPixels(const gfx::Rect& photoFrame, const gfx::Rect& visible, double pixelsPerUnit, double marginPixels,
                gfx::Rect* P, gfx::Rect* V, bool* hidden) {
    *hidden = false;
    if (!(pixelsPerUnit > 0) || !std::isfinite(pixelsPerUnit) || !finite(photoFrame) || !finite(visible) ||
        !(photoFrame.width() > 0 && photoFrame.height() > 0))
        return false;
    *P = scaledRect(photoFrame, pixelsPerUnit);
    const gfx::Rect shown = photoFrame.intersection(visible);
    *hidden = shown.isNull() || shown.isEmpty();
    if (*hidden) return false;
    const double m = std::max(0.0, std::isfinite(marginPixels) ? marginPixels : 0.0);
    *V = snappedRect(scaledRect(shown, pixelsPerUnit).insetBy(-m, -m).intersection(*P));
    *hidden = V->isNull() || V->isEmpty();
    return !*hidden;
}

}  // namespace

namespace {

// The file photoFileBytes reads: the one the index has for the asset, else the asset's own path.
std::filesystem::path photoFilePath(const photos::Asset& asset) {
    const photos::PhotoLibrary& library = photos::PhotoLibrary::shared();
    std::filesystem::path path;
    if (library.isOpen() && asset.isValid()) path = library.assetFilePath(asset);
    if (path.empty()) path = asset.filePath;
    return path;
}

}  // namespace

base::Value::Data photoFileBytes(const photos::Asset& asset) {
    const std::filesystem::path path = photoFilePath(asset);
    if (path.empty()) return {};
    auto bytes = base::files::readFile(path, gfx::kMaxPictureFileBytes);
    return bytes ? std::move(*bytes) : base::Value::Data{};
}

base::Value::Data photoFileBytes(const LabNode& node) {
    return node.asset() ? photoFileBytes(*node.asset()) : base::Value::Data{};
}

gfx::Rect aspectFillFrame(gfx::Size pictureSize, const gfx::Rect& frame) {
    if (!(pictureSize.width > 0 && pictureSize.height > 0) || !(frame.width() > 0 && frame.height() > 0)) return frame;
    const double s = std::max(frame.width() / pictureSize.width, frame.height() / pictureSize.height);
    const double w = pictureSize.width * s, h = pictureSize.height * s;
    return {frame.midX() - w / 2, frame.midY() - h / 2, w, h};
}

PhotoPart photoPart(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible, double pixelsPerUnit,
                    double marginPixels, bool streamedOnly, const base::Value::Data* fileBytes, bool solidEdges,
                    gfx::JPEGAreaSource* source) {
    PhotoPart out;
    out.frame = photoFrame;
    if (!node.asset()) {
        out.picture = node.image();
        return out;
    }
    gfx::Rect P, V;
    if (!partPixels(photoFrame, visible, pixelsPerUnit, marginPixels, &P, &V, &out.hidden)) return out;

    const photos::Asset& asset = *node.asset();
    try {
        if (streamPart(asset, P, V, pixelsPerUnit, fileBytes, solidEdges, out, source)) return out;
    } catch (const std::bad_alloc&) {
        // The whole-picture way below, within its own bounds.
    }
    if (streamedOnly) return out;

    // Any other picture: fetched at the photo's drawn size, cut to the part shown.
    const double wr = node.widthRatio > 0 ? node.widthRatio : 1, hr = node.heightRatio > 0 ? node.heightRatio : 1;
    bool lost = false;
    gfx::ImagePtr picture = LabSlotScreenshot::fetchPhoto(node, {P.width() * wr, P.height() * hr}, &lost);
    out.missing = lost || !picture;
    if (!picture || !picture->bitmap() || picture->orientation() != gfx::Orientation::Up) {
        out.picture = std::move(picture);
        return out;
    }
    const gfx::Size px = picture->pixelSize();
    const double fx = px.width / P.width(), fy = px.height / P.height();
    const double x0 = std::max(0.0, std::floor((V.minX() - P.minX()) * fx));
    const double y0 = std::max(0.0, std::floor((V.minY() - P.minY()) * fy));
    const double x1 = std::min(px.width, std::ceil((V.maxX() - P.minX()) * fx));
    const double y1 = std::min(px.height, std::ceil((V.maxY() - P.minY()) * fy));
    if (x1 > x0 && y1 > y0 && !(x0 == 0 && y0 == 0 && x1 == px.width && y1 == px.height))
        if (gfx::ImagePtr part = picture->cropped({x0, y0, x1 - x0, y1 - y0})) {
            out.frame = {photoFrame.x() + x0 / fx / pixelsPerUnit, photoFrame.y() + y0 / fy / pixelsPerUnit,
                         (x1 - x0) / fx / pixelsPerUnit, (y1 - y0) / fy / pixelsPerUnit};
            picture = std::move(part);
        }
    // Converted once, unless the drawing averages it down first (then only what is drawn is).
    const gfx::ColorSpacePtr& space = picture->bitmap()->colorSpace();
    const gfx::ColorSpacePtr p3 = gfx::ColorSpace::displayP3();
    const bool reduced = out.frame.width() * pixelsPerUnit < 0.5 * picture->pixelSize().width ||
                         out.frame.height() * pixelsPerUnit < 0.5 * picture->pixelSize().height;
    if (space && !space->isSame(*p3) && !reduced)
        if (auto converted = picture->bitmap()->convertedTo(p3)) picture = gfx::Image::make(std::move(converted), 1.0);
    out.picture = std::move(picture);
    return out;
}

namespace {

// The reader photoPart streams the part from, with its reduction `q` and target; none where the
// part does not stream from `fileBytes`.
std::unique_ptr<gfx::JPEGAreaRows> openStreamedPart(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                                    double pixelsPerUnit, double marginPixels, const std::uint8_t* data,
                                                    std::size_t size, double* q, gfx::Rect* target) {
    if (!node.asset()) return nullptr;
    gfx::Rect P, V;
    bool hidden = false;
    if (!partPixels(photoFrame, visible, pixelsPerUnit, marginPixels, &P, &V, &hidden)) return nullptr;
    try {
        return openPartRows(*node.asset(), P, V, data, size, q, target);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

std::unique_ptr<gfx::JPEGAreaRows> photoPartRows(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                                 double pixelsPerUnit, double marginPixels,
                                                 const base::Value::Data& fileBytes, gfx::Rect* frame) {
    double q = 1;
    gfx::Rect target;
    std::unique_ptr<gfx::JPEGAreaRows> rows =
        openStreamedPart(node, photoFrame, visible, pixelsPerUnit, marginPixels, fileBytes.data(), fileBytes.size(), &q, &target);
    if (!rows || q < 1) return nullptr;
    const gfx::JPEGAreaRows::Box& box = rows->box();
    if (frame) *frame = {box.x / pixelsPerUnit, box.y / pixelsPerUnit, box.width / pixelsPerUnit, box.height / pixelsPerUnit};
    return rows;
}

gfx::Rect PhotoPartReader::frameOfRows(int first, int end) const {
    if (!rows || !(pixelsPerUnit > 0)) return {};
    const gfx::JPEGAreaRows::Box& box = rows->box();
    const double unit = pixelsPerUnit;
    return {box.x / unit, (box.y + first) / unit, box.width / unit, (end - first) / unit};
}

namespace {

// The region, reduction and target streamPart works out for the part of the node's photo; none
// where the part does not show.
std::optional<PartGeometry> streamedPartGeometry(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                                 double pixelsPerUnit, double marginPixels) {
    if (!node.asset()) return std::nullopt;
    gfx::Rect P, V;
    bool hidden = false;
    if (!partPixels(photoFrame, visible, pixelsPerUnit, marginPixels, &P, &V, &hidden)) return std::nullopt;
    PartGeometry g;
    if (!partGeometry(*node.asset(), P, V, &g)) return std::nullopt;
    return g;
}

// `count` readers of `from`, each opened by `open` (a JPEGAreaRows::open over the photo's bytes or
// file), laid out as streamPart lays out its picture; none when one does not open.
template <class Open>
std::vector<PhotoPartReader> partReadersOpenedBy(const Open& open, const gfx::Rect& from, const PartGeometry& g,
                                                 double pixelsPerUnit, int count) {
    std::vector<PhotoPartReader> out;
    for (int i = 0; i < count; ++i) {
        std::string why;
        PhotoPartReader reader;
        reader.rows = open(from, g.target, gfx::ColorSpace::displayP3().get(), &why);
        if (!reader.rows) return {};
        reader.pixelsPerUnit = g.q * pixelsPerUnit;
        reader.opaque = g.opaque;
        out.push_back(std::move(reader));
    }
    return out;
}

// The readers of `from` in the `size` bytes at `data`.
std::vector<PhotoPartReader> partReaders(const std::uint8_t* data, std::size_t size, const gfx::Rect& from, const PartGeometry& g,
                                         double pixelsPerUnit, int count) {
    auto open = [&](const gfx::Rect& source, const gfx::Rect& target, const gfx::ColorSpace* to, std::string* why) {
        return gfx::JPEGAreaRows::open(data, size, source, target, to, why);
    };
    return partReadersOpenedBy(open, from, g, pixelsPerUnit, count);
}

// The readers of `from` in `file`, reading it as they decode.
std::vector<PhotoPartReader> partReaders(const gfx::JPEGFilePtr& file, const gfx::Rect& from, const PartGeometry& g,
                                         double pixelsPerUnit, int count) {
    auto open = [&](const gfx::Rect& source, const gfx::Rect& target, const gfx::ColorSpace* to, std::string* why) {
        return gfx::JPEGAreaRows::open(file, source, target, to, why);
    };
    return partReadersOpenedBy(open, from, g, pixelsPerUnit, count);
}

bool isJPEG(const gfx::JPEGFile& file) { return gfx::sniffFormat(file.head()) == gfx::ImageFormat::JPEG; }

// photoPartReader's one reader, from `readersOf` (partReaders over the photo's bytes or file for
// the part's geometry, one reader).
template <class ReadersOf>
PhotoPartReader onePartReader(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible, double pixelsPerUnit,
                              double marginPixels, const ReadersOf& readersOf) {
    try {
        const std::optional<PartGeometry> g = streamedPartGeometry(node, photoFrame, visible, pixelsPerUnit, marginPixels);
        if (!g) return {};
        std::vector<PhotoPartReader> readers = readersOf(*g);
        return readers.empty() ? PhotoPartReader{} : std::move(readers.front());
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace

PhotoPartReader photoPartReader(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                double pixelsPerUnit, double marginPixels, const base::Value::Data& fileBytes) {
    if (fileBytes.empty() || gfx::sniffFormat(fileBytes) != gfx::ImageFormat::JPEG) return {};
    return onePartReader(node, photoFrame, visible, pixelsPerUnit, marginPixels, [&](const PartGeometry& g) {
        return partReaders(fileBytes.data(), fileBytes.size(), g.region, g, pixelsPerUnit, 1);
    });
}

std::vector<PhotoPartReader> photoPartStreamReaders(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                                    double pixelsPerUnit, double marginPixels, int count,
                                                    base::Value::Data* bytes) {
    std::vector<PhotoPartReader> out;
    if (!bytes || !node.asset() || count < 1) return out;
    bytes->clear();
    const std::optional<PartGeometry> geometry = streamedPartGeometry(node, photoFrame, visible, pixelsPerUnit, marginPixels);
    if (!geometry) return out;
    const PartGeometry& g = *geometry;
    const photos::Asset& asset = *node.asset();
    const double srcW = double(asset.pixelWidth), srcH = double(asset.pixelHeight);
    const gfx::Rect& region = g.region;
    const double q = g.q;
    // `count` readers of `from` in `file`; false (and none) when one does not open.
    auto open = [&](const gfx::Rect& from) {
        out = partReaders(bytes->data(), bytes->size(), from, g, pixelsPerUnit, count);
        return !out.empty();
    };
    try {
        bool opened = false;
        if (q == 1) {
            if (std::optional<photos::Rendition> rendition =
                    photos::renditionCovering(photos::PhotoLibrary::shared(), asset, g.needed)) {
                const double kx = rendition->size.width / srcW, ky = rendition->size.height / srcH;
                *bytes = std::move(rendition->bytes);
                opened = open({region.x() * kx, region.y() * ky, region.width() * kx, region.height() * ky});
            }
        }
        if (!opened) {
            *bytes = photoFileBytes(asset);
            opened = !bytes->empty() && gfx::sniffFormat(*bytes) == gfx::ImageFormat::JPEG && open(region);
        }
    } catch (const std::bad_alloc&) {
        out.clear();
    }
    if (out.empty()) bytes->clear();
    return out;
}

PhotoPartReader photoPartReader(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                double pixelsPerUnit, double marginPixels, const gfx::JPEGFilePtr& file) {
    if (!file || !isJPEG(*file)) return {};
    return onePartReader(node, photoFrame, visible, pixelsPerUnit, marginPixels, [&](const PartGeometry& g) {
        return partReaders(file, g.region, g, pixelsPerUnit, 1);
    });
}

std::vector<PhotoPartReader> photoPartOriginalReaders(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                                      double pixelsPerUnit, double marginPixels, int count,
                                                      gfx::JPEGFilePtr* original) {
    std::vector<PhotoPartReader> out;
    if (!original || !node.asset() || count < 1) return out;
    original->reset();
    const std::optional<PartGeometry> geometry = streamedPartGeometry(node, photoFrame, visible, pixelsPerUnit, marginPixels);
    if (!geometry) return out;
    const PartGeometry& g = *geometry;
    const photos::Asset& asset = *node.asset();
    // None where streamPart reads a rendition.
    const gfx::Size shown{double(asset.pixelWidth), double(asset.pixelHeight)};
    if (g.q == 1 && photos::renditionSideCovering(shown, g.needed) != 0) return out;
    const std::filesystem::path path = photoFilePath(asset);
    if (path.empty()) return out;
    try {
        gfx::JPEGFilePtr file = gfx::JPEGFile::open(path, gfx::kMaxPictureFileBytes, nullptr);
        if (!file || !isJPEG(*file)) return out;
        out = partReaders(file, g.region, g, pixelsPerUnit, count);
        if (!out.empty()) *original = std::move(file);
    } catch (const std::bad_alloc&) {
        out.clear();
    }
    return out;
}

}  // namespace vl
