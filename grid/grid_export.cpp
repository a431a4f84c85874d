#include "grid/grid_export.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/gfx/gradient.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/gfx/metadata.h"
#include "platform/gfx/path.h"
#include "platform/photos/image_manager.h"
#include "platform/photos/library.h"
#include "editor/lab_export_render.h"
#include "platform/ui/layer.h"
#include "toolkit/filter_helper.h"
#include "toolkit/image_category.h"

namespace vl {

std::uint64_t gridExportBudget(bool phone, double screenScale, bool withDevice) {
    std::uint64_t budget = phone && screenScale <= 2 ? kGridBudgetSmallPhone : kGridBudget;
    if (withDevice) budget = std::uint64_t(float(budget) * 0.8f);
    return budget;
}

GridExportScale gridExportScale(long resolution, GridType gridType, double W, double H, std::uint64_t budget) {
    GridExportScale out;
    if (resolution <= 0 || !(W >= 1) || !(H >= 1)) return out;
    // The horizontal strip measures the resolution as the output's height.
    const double side = gridType == 0 ? H : W;
    double s = double(float(resolution) / float(side));
    const double bytes = s * W * H * s * 4;
    if (double(budget) < std::floor(bytes)) s = std::sqrt(double(budget) / (4 * W * H));
    const double longer = std::max(W, H);
    const bool limited = s * longer > kGridMaxOutputSide;
    if (limited) s = kGridMaxOutputSide / longer;
    out.scale = s;
    out.outWidth = int(std::min<double>(kGridMaxOutputSide, std::floor(s * W)));
    out.outHeight = int(std::min<double>(kGridMaxOutputSide, std::floor(s * H)));
    // The limited side is the limit itself, whatever the division's last bit says.
    if (limited) (W >= H ? out.outWidth : out.outHeight) = kGridMaxOutputSide;
    if (!out.ok()) out = {};
    return out;
}

std::vector<std::vector<long>> gridPagePartition(long n, GridType gridType) {
    std::vector<std::vector<long>> pages;
    if (n <= 0) return pages;
    if (gridType >= 2) {
        pages.resize(std::size_t(gridType));
        for (long k = 0; k < n; ++k) pages[std::size_t(gridColumnOfPhoto(k, gridType))].push_back(k);
        return pages;
    }
    const long size = std::min(kGridRenderPageSize, n);
    const long count = long(std::ceil(float(n) / float(size)));
    for (long i = 0; i < count; ++i) {
        std::vector<long> page;
        for (long k = i * size; k < std::min(size * (i + 1), n); ++k) page.push_back(k);
        pages.push_back(std::move(page));
    }
    return pages;
}

std::vector<long> gridResolutionList(GridType gridType) {
    if (gridType <= 1) return {640, 720, 1080, 1920, 3024, 4032};
    return {1080, 1920, 3024, 4032, 5120, 5760, 7680};
}

std::string gridResolutionTitle(long r, GridType gridType, double W, double H) {
    const float a = W > 0 && H > 0 ? float(W) / float(H) : 1.0f;
    if (gridType == 0) return std::to_string(std::int64_t(double(r) * double(a))) + "x" + std::to_string(r);
    return std::to_string(r) + "x" + std::to_string(std::int64_t(double(r) / double(a)));
}

std::optional<long> parseGridResolution(const std::string& text) {
    long value = 0;
    bool any = false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) continue;   // the field takes digits only
        any = true;
        value = std::min<long>(kGridMaxResolution, value * 10 + (c - '0'));
    }
    if (!any || value <= 0) return std::nullopt;
    return value;
}

bool gridCanvasIsClear(const std::vector<gfx::Color>& colors) {
    return colors.size() == 1 && colors.front().alpha() <= 0;
}

void gridGradientPoints(long direction, gfx::Point& start, gfx::Point& end) {
    if (direction == 0) {
        start = {0, 0.5};
        end = {1, 0.5};
    } else if (direction == 1) {
        start = {0.5, 0};
        end = {0.5, 1};
    } else {
        start = {0, 0};
        end = {1, 1};
    }
}

std::vector<double> gridGradientLocations(std::size_t count) {
    std::vector<double> out;
    for (std::size_t i = 0; i < count; ++i) {
        const float t = count > 1 ? float(i) / float(count - 1) : 0.f;
        out.push_back(std::min(1.0, double(t)));
    }
    return out;
}

std::optional<long> gridSameDaySource(const std::vector<ImageNodePtr>& nodes, const std::vector<std::vector<long>>& pages) {
    std::optional<long> info;
    std::optional<double> lastAssetDate;   // per export
    for (const std::vector<long>& page : pages) {
        bool flag = true;
        for (long k : page) {
            const ImageNode* node = k >= 0 && std::size_t(k) < nodes.size() ? nodes[std::size_t(k)].get() : nullptr;
            if (node && node->asset) {
                if (flag) {
                    const double d = node->asset->creationDate.sinceReferenceDate;
                    if (lastAssetDate) flag = std::fabs(*lastAssetDate - d) < kSameDaySeconds;
                    lastAssetDate = d;
                    if (!flag) info.reset();
                }
                if (flag) info = k;
            } else {
                flag = false;
                info.reset();
            }
        }
    }
    return info;
}

ImageNodePtr gridExportCopy(const ImageNode& node) {
    auto copy = std::make_shared<ImageNode>(node);
    if (node.watermark) copy->watermark = node.watermark->copiedNode();
    copy->textNodeArray = gridExportTexts(node.textNodeArray);
    copy->stickerNodeArray = gridExportStickers(node.stickerNodeArray);
    copy->tempRenderImage.reset();
    copy->tempGradientBgImage.reset();
    return copy;
}

std::vector<TextNodePtr> gridExportTexts(const std::vector<TextNodePtr>& texts) {
    std::vector<TextNodePtr> out;
    for (const TextNodePtr& text : texts) {
        if (!text || !text->wording || text->wording->empty()) continue;
        TextNodePtr copy = text->copiedNode();
        copy->setupBounds();
        out.push_back(std::move(copy));
    }
    return out;
}

std::vector<StickerNodePtr> gridExportStickers(const std::vector<StickerNodePtr>& stickers) {
    std::vector<StickerNodePtr> out;
    for (const StickerNodePtr& sticker : stickers)
        if (sticker) out.push_back(sticker->copiedNode());
    return out;
}

void drawGridOverlays(gfx::BitmapContext& ctx, const gfx::Rect& rect, gfx::Size canvas, const std::vector<TextNodePtr>& texts,
                      const std::vector<StickerNodePtr>& stickers, double f) {
    if ((texts.empty() && stickers.empty()) || !(canvas.width > 0) || !(canvas.height > 0) || rect.isEmpty()) return;
    auto root = ui::Layer::make();
    root->setBounds({0, 0, canvas.width, canvas.height});
    root->setMasksToBounds(true);
    for (const StickerNodePtr& sticker : stickers)
        if (auto layer = sticker->stickerLayerWithCanvasSize(canvas)) root->addSublayer(layer);
    for (const TextNodePtr& text : texts) {
        const TextNode* node = text.get();
        TextNodePtr scaled;
        if (f != 1) {
            // A photo's texts are as large against its export as against its cell on screen.
            scaled = text->copiedNode();
            scaled->fontSize = std::int64_t(f * double(text->fontSize));
            scaled->setupBounds();
            node = scaled.get();
        }
        auto layer = captionLayer(*node, canvas.width, canvas.height, 1, 1);
        if (f != 1) {
            layer->setBorderWidth(f * double(node->borderWidth));
            layer->setCornerRadius(f * double(node->bgCorner));
        }
        root->addSublayer(layer);
    }
    ctx.save();
    ctx.clipToRect(rect);
    ctx.translate(rect.x(), rect.y());
    ctx.scale(rect.width() / canvas.width, rect.height() / canvas.height);
    root->renderInContext(ctx);
    ctx.restore();
}

namespace {

using Ctx = gfx::BitmapContext;

std::atomic<bool> gShortcuts{true};

// The cells' pictures in flight beside the output: about this many bytes, counted as
// kGridCellBitmaps bitmaps of the largest cell a lane (its decoded picture and its composed cell),
// but at least kGridMinCellLanes lanes so that the export stays quick.
constexpr std::uint64_t kGridCellBudget = std::uint64_t(64) << 20;
constexpr std::uint64_t kGridCellBitmaps = 2;
constexpr std::size_t kGridMinCellLanes = 3;

void fillWithColors(Ctx& ctx, const gfx::Rect& rect, const std::vector<gfx::Color>& colors, long direction) {
    if (colors.empty()) return;
    if (colors.size() == 1) {
        ctx.setFillColor(colors.front());
        ctx.fillRect(rect);
        return;
    }
    gfx::Point a, b;
    gridGradientPoints(direction, a, b);
    ctx.save();
    ctx.clipToRect(rect);
    const gfx::Gradient gradient(colors, gridGradientLocations(colors.size()));
    ctx.drawLinearGradient(gradient, {rect.x() + a.x * rect.width(), rect.y() + a.y * rect.height()},
                           {rect.x() + b.x * rect.width(), rect.y() + b.y * rect.height()}, 0);
    ctx.restore();
}

// The watermark's rectangle on a w x h bitmap (top-left origin): `ratio` x w wide, its own aspect,
// centred at `position`.
gfx::Rect watermarkRect(const gfx::Image& image, double ratio, gfx::Point position, double w, double h) {
    const gfx::Size size = image.size();
    const double a = size.width * size.height > 0 ? size.width / size.height : 1;
    const double ww = ratio * w, wh = ww / a;
    return {position.x * w - ww / 2, position.y * h - wh / 2, ww, wh};
}

// The source's reduction for a cell of cw x ch pixels: the crop's share of the source just covers
// the cell (at most 1).
double pictureFactor(const ImageNode& node, double cw, double ch) {
    const double cropW = node.imgWidthRatio * node.imgSrcWidth, cropH = node.imgHeightRatio * node.imgSrcHeight;
    if (cropW > 0 && cropH > 0) return std::min(1.0, std::max(cw / cropW, ch / cropH));
    return 1;
}

// A library photo decoded as the picture request decodes it (the same reduced JPEG decode, to the
// same size), into pixels of our own that may be converted where they lie. Nothing when the
// request would decode it another way (not a JPEG, the full size, an orientation, a size that needs
// its resizing); the request then decodes it.
gfx::ImagePtr decodeOwnPicture(const photos::Asset& asset, gfx::Size target) {
    if (asset.mediaType != photos::MediaType::Image || target.isEmpty()) return nullptr;
    const gfx::Size source{double(asset.pixelWidth), double(asset.pixelHeight)};
    const gfx::Size out = photos::imageResultSize(source, target, photos::ImageContentMode::AspectFill);
    if (out.isEmpty() || out == gfx::Size{std::round(source.width), std::round(source.height)}) return nullptr;
    const photos::PhotoLibrary& library = photos::PhotoLibrary::shared();
    std::filesystem::path path;
    if (library.isOpen() && asset.isValid()) path = library.assetFilePath(asset);
    if (path.empty()) path = asset.filePath;
    if (path.empty()) return nullptr;
    auto bytes = base::files::readFile(path, gfx::kMaxPictureFileBytes);
    if (!bytes || gfx::sniffFormat(*bytes) != gfx::ImageFormat::JPEG) return nullptr;
    std::string why;
    gfx::ImagePtr picture = gfx::thumbnailJPEG(bytes->data(), bytes->size(), int(std::max(out.width, out.height)), &why);
    if (!picture || picture->orientation() != gfx::Orientation::Up || picture->scale() != 1 || picture->pixelSize() != out)
        return nullptr;
    return picture;
}

// The node's source picture, decoded just above cw x ch pixels. `owned` tells whether the pixels
// belong to this call alone.
gfx::ImagePtr loadPicture(const ImageNode& node, double cw, double ch, bool& owned) {
    owned = false;
    const double srcW = node.imgSrcWidth, srcH = node.imgSrcHeight;
    const double f = pictureFactor(node, cw, ch);
    if (node.asset) {
        gfx::Size target{std::ceil(f * srcW), std::ceil(f * srcH)};
        if (f >= 1) target = {0, 0};
        if (gfx::ImagePtr own = gShortcuts ? decodeOwnPicture(*node.asset, target) : nullptr) {
            owned = true;
            return own;
        }
        photos::ImageRequestOptions options;
        options.deliveryMode = photos::ImageRequestDeliveryMode::HighQualityFormat;
        options.resizeMode = photos::ImageRequestResizeMode::Exact;
        options.synchronous = true;
        gfx::ImagePtr result;
        photos::ImageManager::defaultManager().requestImage(
            *node.asset, target, photos::ImageContentMode::AspectFill, options,
            [&result](const gfx::ImagePtr& image, const base::Value&) { result = image; });
        return result;
    }
    if (!node.filePath.empty() && !node.image) {
        const int side = int(std::ceil(f * std::max(srcW, srcH)));
        auto decoded = f < 1 && side > 0 ? gfx::decodeThumbnailFile(node.filePath, side) : gfx::decodeFile(node.filePath);
        if (!decoded) {
            base::log::warning("Grid export: " + decoded.error());
            return nullptr;
        }
        owned = true;
        return decoded->image;
    }
    return node.image;
}

// Converts pixels that belong to the caller alone into the working space where they lie, with the
// conversion a drawing context applies when it draws them.
void convertToWorkingSpace(const gfx::ImagePtr& picture) {
    auto* bitmap = const_cast<gfx::Bitmap*>(picture->bitmap().get());
    if (!bitmap->colorSpace() || bitmap->colorSpace()->isSame(*gfx::ColorSpace::displayP3())) return;
    gfx::convertPixels(bitmap->data(), std::size_t(bitmap->width()) * std::size_t(bitmap->height()), gfx::PixelOrder::BGRA,
                       true, *bitmap->colorSpace(), *gfx::ColorSpace::displayP3());
    bitmap->setColorSpace(gfx::ColorSpace::displayP3());
}

// The node's picture as its cell shows it, cw x ch pixels: crop, filter, poster shade, corners, over
// its own fill, with its watermark. Nothing when the node has no picture (the cell keeps its fill).
// `opaque` tells whether every pixel of the result is opaque (it may then be copied as it is).
// The factor a photo's texts grow by from its cell on screen to its cell in the export, and the
// cell's size in screen points, for a cell of cw x ch pixels.
struct EntryOverlay {
    gfx::Size canvas;
    double textFactor = 1;
};

EntryOverlay entryOverlay(const GridExportJob& job, int cw, int ch) {
    const double k = job.screenScale > 0 ? job.screenScale : 1;
    EntryOverlay o;
    o.canvas = {cw / k, ch / k};
    if (job.gridType != 0)
        o.textFactor = job.itemMaxWidth > 0 ? o.canvas.width / job.itemMaxWidth : 1;
    else
        o.textFactor = job.itemMaxHeight > 0 ? o.canvas.height / job.itemMaxHeight : 1;
    return o;
}

void drawEntryOverlays(Ctx& ctx, const GridExportJob& job, const ImageNode& node, const gfx::Rect& cell) {
    if (node.textNodeArray.empty() && node.stickerNodeArray.empty()) return;
    const EntryOverlay o = entryOverlay(job, int(cell.width()), int(cell.height()));
    drawGridOverlays(ctx, cell, o.canvas, node.textNodeArray, node.stickerNodeArray, o.textFactor);
}

gfx::ImagePtr composeEntry(const GridExportJob& job, const ImageNode& node, int cw, int ch, bool& missing, bool& opaque) {
    missing = false;
    opaque = false;
    const bool hasSource = node.asset || node.image || !node.filePath.empty();
    bool owned = false;
    gfx::ImagePtr picture = hasSource ? loadPicture(node, cw, ch, owned) : nullptr;
    if (hasSource && !picture) missing = true;
    if (picture && picture->orientation() != gfx::Orientation::Up) {
        picture = picture->upright();
        owned = picture != nullptr;
    }
    if (picture && node.imgCropped) {
        const gfx::Size px = picture->pixelSize();
        const double kx = node.imgSrcWidth > 0 ? px.width / node.imgSrcWidth : 1;
        const double ky = node.imgSrcHeight > 0 ? px.height / node.imgSrcHeight : 1;
        const gfx::Rect clip = node.imgClipRect();
        if (auto cropped = picture->cropped({clip.x() * kx, clip.y() * ky, clip.width() * kx, clip.height() * ky})) {
            if (cropped->bitmap() != picture->bitmap()) owned = true;
            picture = cropped;
        }
    }
    if (picture && node.filterType == 15 && node.blurRadius > 0) {
        picture = FilterHelper::gaussianBlurFilterWithImage(picture, double(node.blurRadius));   // the photo's own radius
        owned = false;
    } else if (picture && node.filterType != 0 && node.filterType != 1) {
        picture = FilterHelper::filterImageWithType(FilterType(node.filterType), picture);
        owned = false;
    }
    if (!picture) return nullptr;
    // Pixels of our own are converted once, where they lie, instead of in a copy as they are drawn.
    if (gShortcuts && owned && picture.use_count() == 1 && picture->bitmap().use_count() == 1) convertToWorkingSpace(picture);
    const bool covers = gShortcuts && !picture->hasAlpha() && !(node.cornerRadiusRatio > 0);
    auto ctx = Ctx::create(cw, ch, gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::displayP3(), Ctx::Origin::TopLeft);
    if (!ctx) return nullptr;
    const gfx::Rect cell{0, 0, double(cw), double(ch)};
    // An opaque picture over the whole cell hides its fill.
    if (!covers) fillWithColors(*ctx, cell, node.bgColorArray, node.bgDirection);
    ctx->setInterpolationQuality(gfx::InterpolationQuality::High);
    ctx->save();
    if (node.cornerRadiusRatio > 0) ctx->clip(gfx::Path::roundedRect(cell, std::floor(node.cornerRadiusRatio * cw)));
    ctx->drawImage(cell, picture);
    picture.reset();
    if (node.filterType == 1) {
        // The poster shade: clear at the top, black at the bottom.
        const gfx::Gradient shade({gfx::Color::displayP3(0, 0, 0, 0), gfx::Color::displayP3(0, 0, 0, 1)}, {0, 1});
        ctx->clipToRect(cell);
        ctx->drawLinearGradient(shade, {0, 0}, {0, double(ch)}, 0);
    }
    ctx->restore();
    drawEntryOverlays(*ctx, job, node, cell);
    bool marked = false;
    if (node.watermark && node.watermark->image && node.watermark->type != 1) {
        gfx::Rect r;
        if (node.watermark->type == 9) {
            const double side = std::max(cw, ch);
            r = {(cw - side) / 2, (ch - side) / 2, side, side};
        } else {
            r = watermarkRect(*node.watermark->image, node.watermark->ratio, node.watermark->position, cw, ch);
        }
        ctx->drawImage(r, node.watermark->image);
        marked = true;
    }
    opaque = covers && !marked;
    return ctx->makeImage();
}

// The whole pixels of a length computed from the bezels, whose single-precision fractions carry a
// last bit of error: a length that is whole up to that error counts as whole.
double wholePixels(double length) { return std::floor(length + 1e-4); }

// The collage's transparent content C in the device frame, over the canvas colour: the frame keeps
// its natural size while the content fits its screen and grows in the one direction in which the
// content is longer.
gfx::ImagePtr composeDeviceFrame(const GridExportJob& job, const gfx::ImagePtr& content) {
    const DeviceModel& device = *job.device;
    const double s = job.scale.scale;
    const double outW = job.scale.outWidth, outH = job.scale.outHeight;
    double D = device.deviceRatio();
    if (!(D > 0)) D = 1;
    double frameW, frameH;
    if (job.gridType != 0) {
        frameW = outW - (job.paddingLeft + job.paddingRight) * s;
        frameH = frameW / D;
    } else {
        frameH = outH - (job.paddingTop + job.paddingBottom) * s;
        frameW = D * frameH;
    }
    auto frac = [](std::int64_t a, std::int64_t b) { return b == 0 ? 0.0 : double(float(a) / float(b)); };
    const double bl = frameW * frac(device.paddingLeft(), device.width());
    const double br = frameW * frac(device.paddingRight(), device.width());
    const double bt = frameH * frac(device.paddingTop(), device.height());
    const double bb = frameH * frac(device.paddingBottom(), device.height());
    const double sw = frameW - bl - br, sh = frameH - bt - bb;
    const gfx::Size csize = content->pixelSize();
    const double a = csize.height > 0 ? csize.width / csize.height : 1;
    double cw, ch;
    if (job.gridType == 0) {
        ch = sh;
        cw = a * sh;
    } else {
        cw = sw;
        ch = a > 0 ? sw / a : 0;
    }
    const double tw = bl + std::max(cw, sw) + br, th = bt + std::max(ch, sh) + bb;
    gfx::ImagePtr frame;
    if (job.deviceFrameImage && frameW >= 1 && frameH >= 1) {
        frame = ImageCategory::resizedImage(job.deviceFrameImage, {std::floor(frameW), std::floor(frameH)},
                                            gfx::InterpolationQuality::Medium);
        if (frame && th > 0 && std::fabs(tw / th - D) > 0.05) {
            const gfx::Size fs = frame->size();
            gfx::ImagePtr stretched =
                tw > th ? ImageCategory::stretchHorizontalWithLeftInset(frame, long(0.5 * fs.width), long(0.3 * fs.width), {tw, th})
                        : ImageCategory::stretchVerticalWithTopInset(frame, long(0.5 * fs.height), long(0.3 * fs.height), {tw, th});
            if (stretched) frame = stretched;
        }
    }
    const int Fw = int(wholePixels((job.paddingLeft + job.paddingRight) * s + tw));
    const int Fh = int(wholePixels((job.paddingTop + job.paddingBottom) * s + th));
    const bool clear = gridCanvasIsClear(job.canvasColors);
    auto ctx = Ctx::create(Fw, Fh, clear ? gfx::AlphaInfo::PremultipliedFirst : gfx::AlphaInfo::NoneSkipLast,
                           gfx::ColorSpace::displayP3(), Ctx::Origin::TopLeft);
    if (!ctx) return nullptr;
    fillWithColors(*ctx, {0, 0, double(Fw), double(Fh)}, job.canvasColors, job.canvasDirection);
    ctx->setInterpolationQuality(gfx::InterpolationQuality::High);
    const gfx::Rect contentRect{job.paddingLeft * s + bl, job.paddingTop * s + bt, cw, ch};
    gfx::ImagePtr screen = content;
    const double corner = device.cornerRatio();
    if (corner > 0) {
        const double r = std::min(cw, ch) * corner;
        // The content's own pixels per drawn pixel, so that the radius lands at its drawn size.
        const double k = cw > 0 ? csize.width / cw : 1;
        const bool wide = cw >= sw, tall = ch >= sh;
        if (wide && tall)
            screen = ImageCategory::imageWithCornerRadius(content, r * k);
        else if (!wide && tall)
            screen = ImageCategory::imageWithCorner(content, gfx::CornerBottomLeft | gfx::CornerBottomRight, r * k);
        else if (wide && !tall)
            screen = ImageCategory::imageWithCorner(content, gfx::CornerTopLeft | gfx::CornerTopRight, r * k);
        if (!screen) screen = content;
    }
    ctx->drawImage(contentRect, screen);
    drawGridOverlays(*ctx, contentRect, {job.canvasWidth, job.canvasHeight}, job.canvasTexts, job.canvasStickers);
    if (job.watermarkImage)
        ctx->drawImage(watermarkRect(*job.watermarkImage, job.watermarkRatio, job.watermarkPosition, Fw, Fh), job.watermarkImage);
    if (frame) ctx->drawImage({job.paddingLeft * s, job.paddingTop * s, tw, th}, frame);
    return ctx->makeImage();
}

struct Cell {
    long index;
    gfx::Rect rect;   // pixels, in the content's coordinates
};

// The canvas over the whole bitmap, in bands of rows on the pool (each band through a context of
// its own, clipped to its rows: the pixels of one fill, and the fresh pages are faulted in at once).
void fillCanvas(const gfx::BitmapPtr& bitmap, const std::vector<gfx::Color>& colors, long direction) {
    const int W = bitmap->width(), H = bitmap->height();
    const gfx::Rect whole{0, 0, double(W), double(H)};
    const int cpus = std::max(1, base::availableCPUCount());
    const int bands = gShortcuts ? std::clamp(int(std::int64_t(W) * H / (std::int64_t(1) << 18)), 1, cpus) : 1;
    auto fillRows = [&](int y0, int y1) {
        auto ctx = Ctx::wrap(bitmap, Ctx::Origin::TopLeft);
        if (!ctx) return;
        if (bands > 1) ctx->clipToRect({0, double(y0), double(W), double(y1 - y0)});
        fillWithColors(*ctx, whole, colors, direction);
    };
    if (bands == 1) {
        fillRows(0, H);
        return;
    }
    base::DispatchGroup group;
    for (int b = 0; b < bands; ++b) {
        const int y0 = int(std::int64_t(H) * b / bands), y1 = int(std::int64_t(H) * (b + 1) / bands);
        if (y1 > y0) group.async(base::DispatchQueue::global(base::QueuePriority::High), [&fillRows, y0, y1] { fillRows(y0, y1); });
    }
    base::ScopedBlockingCall blocking;
    group.wait();
}

// Copies an opaque picture of exactly the rectangle's whole pixels into the bitmap, row by row (what
// drawing it there gives); false, copying nothing, when it does not fit so.
bool copyInto(gfx::Bitmap& bitmap, const gfx::Image& picture, const gfx::Rect& r) {
    const gfx::ConstBitmapPtr& src = picture.bitmap();
    if (!src || picture.orientation() != gfx::Orientation::Up) return false;
    const double x = r.x(), y = r.y();
    if (x != std::floor(x) || y != std::floor(y) || x < 0 || y < 0) return false;
    if (src->width() != r.width() || src->height() != r.height()) return false;
    if (x + src->width() > bitmap.width() || y + src->height() > bitmap.height()) return false;
    if (!src->colorSpace() || !bitmap.colorSpace() || !src->colorSpace()->isSame(*bitmap.colorSpace())) return false;
    const std::size_t bytes = std::size_t(src->width()) * 4;
    for (int row = 0; row < src->height(); ++row)
        std::memcpy(bitmap.row(int(y) + row) + std::size_t(x), src->row(row), bytes);
    return true;
}

}  // namespace

void testing::setGridExportShortcuts(bool on) { gShortcuts = on; }

GridExportOutcome renderGridExport(const GridExportJob& job) {
    GridExportOutcome out;
    const long n = long(job.nodes.size());
    const double s = job.scale.scale;
    if (n == 0 || !job.scale.ok() || !(s > 0)) {
        out.error = "nothing to export";
        return out;
    }
    const double g = s * job.itemSpacing;
    const auto pages = gridPagePartition(n, job.gridType);
    const bool column = job.gridType != 0;

    // Where every photo goes: pages one after the other, photos within a page one after the other.
    std::vector<Cell> cells;
    double penX = 0, penY = 0;
    for (const std::vector<long>& page : pages) {
        if (page.empty()) continue;   // an empty waterfall column: the canvas shows
        double pageW = 0, pageH = 0;
        if (column) {
            pageW = std::ceil(job.itemMaxWidth * s);
            for (std::size_t i = 0; i < page.size(); ++i)
                pageH += std::ceil((job.itemMaxWidth / job.nodes[std::size_t(page[i])]->contentTargetRatio()) * s) +
                         (i ? g : 0);
        } else {
            pageH = std::ceil(job.itemMaxHeight * s);
            for (std::size_t i = 0; i < page.size(); ++i)
                pageW += std::ceil((job.nodes[std::size_t(page[i])]->contentTargetRatio() * job.itemMaxHeight) * s) +
                         (i ? g : 0);
        }
        double x = 0, y = 0;
        for (long k : page) {
            const ImageNode& node = *job.nodes[std::size_t(k)];
            const gfx::Size size = column ? node.nodeSizeWithWidth(job.itemMaxWidth * s) : node.nodeSizeWithHeight(job.itemMaxHeight * s);
            const gfx::Rect r{penX + x, penY + y, std::ceil(size.width), std::ceil(size.height)};
            cells.push_back({k, r});
            if (column)
                y += r.height() + g;
            else
                x += r.width() + g;
        }
        if (job.gridType == 1)
            penY = std::floor(penY + pageH + g);
        else
            penX = std::floor(penX + pageW + g);
    }

    // The canvas: opaque, unless its one colour is clear.
    const bool clear = gridCanvasIsClear(job.canvasColors);
    const bool framed = job.device != nullptr;
    int W = job.scale.outWidth, H = job.scale.outHeight;
    double originX = std::floor(job.paddingLeft * s), originY = std::floor(job.paddingTop * s);
    if (framed) {
        W = int(wholePixels(W - (job.contentInsets.left + job.contentInsets.right) * s));
        H = int(wholePixels(H - (job.contentInsets.top + job.contentInsets.bottom) * s));
        originX = originY = 0;
    }
    if (W < 1 || H < 1) {
        out.error = "the export has no size";
        return out;
    }
    // One opaque canvas colour paints every pixel, so the bitmap needs no clearing first.
    const gfx::AlphaInfo layout = framed || clear ? gfx::AlphaInfo::PremultipliedFirst : gfx::AlphaInfo::NoneSkipLast;
    const bool painted = !framed && job.canvasColors.size() == 1 && job.canvasColors.front().alpha() >= 1;
    gfx::BitmapPtr bitmap = painted ? gfx::Bitmap::createUninitialized(W, H, layout, gfx::ColorSpace::displayP3())
                                    : gfx::Bitmap::create(W, H, layout, gfx::ColorSpace::displayP3());
    auto ctx = bitmap ? Ctx::wrap(bitmap, Ctx::Origin::TopLeft) : nullptr;
    if (!ctx) {
        out.error = "no memory for a " + std::to_string(W) + " x " + std::to_string(H) + " export";
        return out;
    }
    const gfx::Rect whole{0, 0, double(W), double(H)};
    if (!framed) fillCanvas(bitmap, job.canvasColors, job.canvasDirection);
    ctx->setInterpolationQuality(gfx::InterpolationQuality::High);

    // Cells are claimed one at a time by a few lanes on the pool, as many as the pictures of the
    // cells in flight allow beside the output. An opaque cell on whole pixels is copied into the
    // output as it stands (cells never overlap, so lanes never write the same pixels); the others
    // are drawn under one lock.
    std::uint64_t largest = 0;
    for (const Cell& cell : cells)
        largest = std::max<std::uint64_t>(largest, std::uint64_t(cell.rect.width()) * std::uint64_t(cell.rect.height()) * 4);
    const std::size_t cpus = std::size_t(std::max(1, base::availableCPUCount()));
    const std::size_t byBytes = largest > 0 ? std::size_t(kGridCellBudget / (kGridCellBitmaps * largest)) : cpus;
    const std::size_t lanes = std::min({cells.size(), cpus, std::max<std::size_t>(kGridMinCellLanes, byBytes)});
    std::mutex drawing;
    std::atomic<long> missing{0};
    std::atomic<std::size_t> next{0};
    base::DispatchGroup group;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        group.async(base::DispatchQueue::global(base::QueuePriority::High), [&] {
            for (std::size_t i = next++; i < cells.size(); i = next++) {
                const Cell& cell = cells[i];
                const ImageNode& node = *job.nodes[std::size_t(cell.index)];
                const gfx::Rect r{originX + cell.rect.x(), originY + cell.rect.y(), cell.rect.width(), cell.rect.height()};
                bool lost = false, opaque = false;
                gfx::ImagePtr composed = composeEntry(job, node, int(r.width()), int(r.height()), lost, opaque);
                if (lost) ++missing;
                if (composed && opaque && gShortcuts && copyInto(*bitmap, *composed, r)) continue;
                std::lock_guard<std::mutex> lock(drawing);
                if (composed) {
                    ctx->drawImage(r, composed);
                } else {
                    // A photo without a picture keeps its fill, and its texts and stickers as its cell shows them.
                    fillWithColors(*ctx, r, node.bgColorArray, node.bgDirection);
                    drawEntryOverlays(*ctx, job, node, r);
                }
            }
        });
    }
    {
        base::ScopedBlockingCall blocking;
        group.wait();
    }
    out.missingPhotoCount = missing;

    if (!framed) {
        drawGridOverlays(*ctx, whole, {job.canvasWidth, job.canvasHeight}, job.canvasTexts, job.canvasStickers);
        if (job.watermarkImage)
            ctx->drawImage(watermarkRect(*job.watermarkImage, job.watermarkRatio, job.watermarkPosition, W, H), job.watermarkImage);
        out.image = ctx->makeImage();
    } else {
        out.image = composeDeviceFrame(job, ctx->makeImage());
    }
    ctx.reset();
    if (!out.image) out.error = "the export has no picture";

    if (auto source = gridSameDaySource(job.nodes, pages)) {
        const ImageNode& node = *job.nodes[std::size_t(*source)];
        photos::ImageRequestOptions options;
        options.synchronous = true;
        photos::ImageManager::defaultManager().requestImageDataAndOrientation(
            *node.asset, options, [&out](const base::Value::Data& data, const std::string&, int, const base::Value&) {
                if (!data.empty()) out.imageInfo = gfx::readProperties(data);
            });
    }
    return out;
}

}  // namespace vl
