// HEIC/HEIF through libheif: the primary picture (its rotation and mirroring applied by libheif,
// so the result is upright), an embedded thumbnail when one is large enough for a reduced decode,
// the colour profile (ICC, or the nclx primaries) and the EXIF block.
#include <algorithm>
#include <mutex>

#include <libheif/heif.h>

#include "platform/base/log.h"
#include "platform/gfx/internal/codec_internal.h"

namespace gfx::codec {

namespace {

void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

struct Context {
    heif_context* ctx = heif_context_alloc();
    heif_image_handle* primary = nullptr;
    ~Context() {
        if (primary) heif_image_handle_release(primary);
        if (ctx) heif_context_free(ctx);
    }
};

struct HandleRef {
    heif_image_handle* h = nullptr;
    ~HandleRef() {
        if (h) heif_image_handle_release(h);
    }
};

struct ImageRef {
    heif_image* img = nullptr;
    ~ImageRef() {
        if (img) heif_image_release(img);
    }
};

std::string message(const heif_error& e) {
    return e.message && *e.message ? std::string(e.message) : std::string("HEIF error ") + std::to_string(int(e.code));
}

bool open(Context& c, const std::uint8_t* data, std::size_t size, std::string* error) {
    initOnce();
    if (!c.ctx) {
        if (error) *error = "cannot start the HEIF decoder";
        return false;
    }
    heif_error e = heif_context_read_from_memory_without_copy(c.ctx, data, size, nullptr);
    if (e.code != heif_error_Ok) {
        if (error) *error = message(e);
        return false;
    }
    e = heif_context_get_primary_image_handle(c.ctx, &c.primary);
    if (e.code != heif_error_Ok || !c.primary) {
        if (error) *error = e.code != heif_error_Ok ? message(e) : "no primary picture";
        return false;
    }
    return true;
}

void readProfile(const heif_image_handle* h, ProbeInfo* info, ColorSpacePtr* space) {
    heif_color_profile_type type = heif_image_handle_get_color_profile_type(h);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        std::size_t n = heif_image_handle_get_raw_color_profile_size(h);
        if (n > 0 && n < (64u << 20)) {
            std::vector<std::uint8_t> icc(n);
            if (heif_image_handle_get_raw_color_profile(h, icc.data()).code == heif_error_Ok) info->icc = std::move(icc);
        }
    }
    if (space) *space = spaceForICC(info->icc);
    if (info->icc.empty()) {
        heif_color_profile_nclx* nclx = nullptr;
        if (heif_image_handle_get_nclx_color_profile(h, &nclx).code == heif_error_Ok && nclx) {
            if (nclx->color_primaries == heif_color_primaries_SMPTE_EG_432_1 && space) *space = ColorSpace::displayP3();
            heif_nclx_color_profile_free(nclx);
        }
    }
}

void readExif(const heif_image_handle* h, ProbeInfo* info) {
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(h, "Exif", &id, 1) < 1) return;
    std::size_t n = heif_image_handle_get_metadata_size(h, id);
    if (n == 0 || n > (16u << 20)) return;
    std::vector<std::uint8_t> block(n);
    if (heif_image_handle_get_metadata(h, id, block.data()).code != heif_error_Ok) return;
    info->exif = tiffBlockFromExifPayload(block.data(), block.size(), true);
}

bool fillProbe(Context& c, ProbeInfo* info, std::string* error) {
    info->format = ImageFormat::HEIF;
    info->width = heif_image_handle_get_width(c.primary);
    info->height = heif_image_handle_get_height(c.primary);
    info->hasAlpha = heif_image_handle_has_alpha_channel(c.primary) != 0;
    int bits = heif_image_handle_get_luma_bits_per_pixel(c.primary);
    info->depth = bits > 8 ? 16 : 8;
    info->orientationApplied = true;
    readProfile(c.primary, info, nullptr);
    info->colorModel = "RGB";
    readExif(c.primary, info);
    return true;
}

// Copies interleaved RGB(A) into our BGRA storage, premultiplying when needed.
void copyPixels(const std::uint8_t* src, int stride, bool alpha, bool premultiplied, Bitmap& dst) {
    const int w = dst.width(), h = dst.height();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = src + static_cast<std::size_t>(stride) * y;
        std::uint8_t* d = reinterpret_cast<std::uint8_t*>(dst.row(y));
        if (alpha) {
            for (int x = 0; x < w; ++x, s += 4, d += 4) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = s[3];
            }
        } else {
            for (int x = 0; x < w; ++x, s += 3, d += 4) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = 255;
            }
        }
    }
    if (alpha && !premultiplied) pixel::premultiplyBGRA(dst.data(), static_cast<std::size_t>(w) * h);
}

BitmapPtr decodeHandle(heif_image_handle* h, bool alpha, ColorSpacePtr space, std::string* error) {
    std::int64_t w = heif_image_handle_get_width(h), hh = heif_image_handle_get_height(h);
    if (!checkDimensions(w, hh, error)) return nullptr;
    heif_decoding_options* options = heif_decoding_options_alloc();
    if (options) options->convert_hdr_to_8bit = 1;
    ImageRef image;
    heif_error e = heif_decode_image(h, &image.img, heif_colorspace_RGB,
                                     alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options);
    if (options) heif_decoding_options_free(options);
    if (e.code != heif_error_Ok || !image.img) {
        if (error) *error = e.code != heif_error_Ok ? message(e) : "cannot decode the picture";
        return nullptr;
    }
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.img, heif_channel_interleaved, &stride);
    int dw = heif_image_get_width(image.img, heif_channel_interleaved);
    int dh = heif_image_get_height(image.img, heif_channel_interleaved);
    if (!plane || dw <= 0 || dh <= 0 || stride < dw * (alpha ? 4 : 3)) {
        if (error) *error = "the decoded picture has no usable pixels";
        return nullptr;
    }
    BitmapPtr bitmap = allocateBitmap(dw, dh, alpha, std::move(space), error);
    if (!bitmap) return nullptr;
    copyPixels(plane, stride, alpha, heif_image_handle_is_premultiplied_alpha(h) != 0, *bitmap);
    return bitmap;
}

}  // namespace

bool probeHEIF(const std::uint8_t* data, std::size_t size, ProbeInfo* info, std::string* error) {
    Context c;
    if (!open(c, data, size, error)) return false;
    return fillProbe(c, info, error);
}

Decoded decodeHEIF(const std::uint8_t* data, std::size_t size, int maxPixelSide) {
    Decoded out;
    Context c;
    if (!open(c, data, size, &out.error)) return out;
    ProbeInfo info;
    ColorSpacePtr space;
    readProfile(c.primary, &info, &space);
    bool alpha = heif_image_handle_has_alpha_channel(c.primary) != 0;
    if (!checkDimensions(heif_image_handle_get_width(c.primary), heif_image_handle_get_height(c.primary), &out.error)) {
        return out;
    }

    // A thumbnail that still covers the requested side saves decoding the whole picture.
    if (maxPixelSide > 0) {
        int count = heif_image_handle_get_number_of_thumbnails(c.primary);
        std::vector<heif_item_id> ids(static_cast<std::size_t>(std::max(0, std::min(count, 16))));
        int got = ids.empty() ? 0 : heif_image_handle_get_list_of_thumbnail_IDs(c.primary, ids.data(), static_cast<int>(ids.size()));
        int bestSide = 0;
        heif_item_id best = 0;
        for (int i = 0; i < got; ++i) {
            HandleRef t;
            if (heif_image_handle_get_thumbnail(c.primary, ids[i], &t.h).code != heif_error_Ok || !t.h) continue;
            int side = std::max(heif_image_handle_get_width(t.h), heif_image_handle_get_height(t.h));
            if (side >= maxPixelSide && (bestSide == 0 || side < bestSide)) {
                bestSide = side;
                best = ids[i];
            }
        }
        if (bestSide > 0) {
            HandleRef t;
            if (heif_image_handle_get_thumbnail(c.primary, best, &t.h).code == heif_error_Ok && t.h) {
                bool thumbAlpha = heif_image_handle_has_alpha_channel(t.h) != 0;
                std::string thumbError;
                out.bitmap = decodeHandle(t.h, thumbAlpha || alpha, space, &thumbError);
                if (out.bitmap) return out;
                base::log::warning("HEIF: thumbnail not decoded (" + thumbError + "); decoding the whole picture");
            }
        }
    }
    out.bitmap = decodeHandle(c.primary, alpha, space, &out.error);
    out.exifOrientation = 1;   // libheif has applied the file's rotation and mirroring
    return out;
}

}  // namespace gfx::codec
