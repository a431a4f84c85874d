// HEIC/HEIF through libheif: the primary picture (its rotation and mirroring applied by libheif,
// so the result is upright), an embedded thumbnail when one is large enough for a reduced decode,
// the colour profile (ICC, or the nclx primaries) and the EXIF block.
//
// libheif takes a grid's or an overlay's output size from the item's own data, not from its
// declared image size, and allocates it whole before it decodes a tile. So every size the file
// declares (each image's "ispe" property, each grid and overlay canvas) is read from the boxes and
// checked against the side limit and the pixel cap before libheif sees the file.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>

#include <dlfcn.h>

#include <libheif/heif.h>

#include "platform/base/log.h"
#include "platform/gfx/internal/codec_internal.h"

namespace gfx::codec {

namespace {

// libheif and the encoders and decoders it pulls in (x265, libde265, aom, dav1d) are opened when
// the first HEIF file is met, not at every program's start: most runs never see one.
struct HeifTable {
    decltype(&::heif_context_alloc) heif_context_alloc = nullptr;
    decltype(&::heif_context_free) heif_context_free = nullptr;
    decltype(&::heif_context_get_primary_image_handle) heif_context_get_primary_image_handle = nullptr;
    decltype(&::heif_context_read_from_memory_without_copy) heif_context_read_from_memory_without_copy = nullptr;
    decltype(&::heif_context_set_maximum_image_size_limit) heif_context_set_maximum_image_size_limit = nullptr;
    decltype(&::heif_decode_image) heif_decode_image = nullptr;
    decltype(&::heif_decoding_options_alloc) heif_decoding_options_alloc = nullptr;
    decltype(&::heif_decoding_options_free) heif_decoding_options_free = nullptr;
    decltype(&::heif_image_get_height) heif_image_get_height = nullptr;
    decltype(&::heif_image_get_plane_readonly) heif_image_get_plane_readonly = nullptr;
    decltype(&::heif_image_get_width) heif_image_get_width = nullptr;
    decltype(&::heif_image_handle_get_color_profile_type) heif_image_handle_get_color_profile_type = nullptr;
    decltype(&::heif_image_handle_get_height) heif_image_handle_get_height = nullptr;
    decltype(&::heif_image_handle_get_luma_bits_per_pixel) heif_image_handle_get_luma_bits_per_pixel = nullptr;
    decltype(&::heif_image_handle_get_metadata) heif_image_handle_get_metadata = nullptr;
    decltype(&::heif_image_handle_get_metadata_size) heif_image_handle_get_metadata_size = nullptr;
    decltype(&::heif_image_handle_get_nclx_color_profile) heif_image_handle_get_nclx_color_profile = nullptr;
    decltype(&::heif_image_handle_get_number_of_thumbnails) heif_image_handle_get_number_of_thumbnails = nullptr;
    decltype(&::heif_image_handle_get_raw_color_profile) heif_image_handle_get_raw_color_profile = nullptr;
    decltype(&::heif_image_handle_get_raw_color_profile_size) heif_image_handle_get_raw_color_profile_size = nullptr;
    decltype(&::heif_image_handle_get_thumbnail) heif_image_handle_get_thumbnail = nullptr;
    decltype(&::heif_image_handle_get_width) heif_image_handle_get_width = nullptr;
    decltype(&::heif_image_handle_has_alpha_channel) heif_image_handle_has_alpha_channel = nullptr;
    decltype(&::heif_image_handle_is_premultiplied_alpha) heif_image_handle_is_premultiplied_alpha = nullptr;
    decltype(&::heif_image_handle_release) heif_image_handle_release = nullptr;
    decltype(&::heif_image_release) heif_image_release = nullptr;
    decltype(&::heif_init) heif_init = nullptr;
    decltype(&::heif_nclx_color_profile_free) heif_nclx_color_profile_free = nullptr;
    decltype(&::heif_image_handle_get_list_of_metadata_block_IDs) heif_image_handle_get_list_of_metadata_block_IDs = nullptr;
    decltype(&::heif_image_handle_get_list_of_thumbnail_IDs) heif_image_handle_get_list_of_thumbnail_IDs = nullptr;
    std::string error;   // why HEIF files cannot be read here; empty when every function was found
};

const HeifTable& heifTable() {
    static const HeifTable table = [] {
        HeifTable t;
        // libheif's ABI has kept major version 1 since its first release.
        void* lib = ::dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            t.error = std::string("HEIF support is not available: ") + ::dlerror();
            return t;
        }
        auto load = [&](const char* name, auto& slot) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(lib, name));
            if (!slot && t.error.empty()) t.error = std::string("HEIF support is not available: no ") + name;
        };
        load("heif_context_alloc", t.heif_context_alloc);
        load("heif_context_free", t.heif_context_free);
        load("heif_context_get_primary_image_handle", t.heif_context_get_primary_image_handle);
        load("heif_context_read_from_memory_without_copy", t.heif_context_read_from_memory_without_copy);
        load("heif_context_set_maximum_image_size_limit", t.heif_context_set_maximum_image_size_limit);
        load("heif_decode_image", t.heif_decode_image);
        load("heif_decoding_options_alloc", t.heif_decoding_options_alloc);
        load("heif_decoding_options_free", t.heif_decoding_options_free);
        load("heif_image_get_height", t.heif_image_get_height);
        load("heif_image_get_plane_readonly", t.heif_image_get_plane_readonly);
        load("heif_image_get_width", t.heif_image_get_width);
        load("heif_image_handle_get_color_profile_type", t.heif_image_handle_get_color_profile_type);
        load("heif_image_handle_get_height", t.heif_image_handle_get_height);
        load("heif_image_handle_get_luma_bits_per_pixel", t.heif_image_handle_get_luma_bits_per_pixel);
        load("heif_image_handle_get_metadata", t.heif_image_handle_get_metadata);
        load("heif_image_handle_get_metadata_size", t.heif_image_handle_get_metadata_size);
        load("heif_image_handle_get_nclx_color_profile", t.heif_image_handle_get_nclx_color_profile);
        load("heif_image_handle_get_number_of_thumbnails", t.heif_image_handle_get_number_of_thumbnails);
        load("heif_image_handle_get_raw_color_profile", t.heif_image_handle_get_raw_color_profile);
        load("heif_image_handle_get_raw_color_profile_size", t.heif_image_handle_get_raw_color_profile_size);
        load("heif_image_handle_get_thumbnail", t.heif_image_handle_get_thumbnail);
        load("heif_image_handle_get_width", t.heif_image_handle_get_width);
        load("heif_image_handle_has_alpha_channel", t.heif_image_handle_has_alpha_channel);
        load("heif_image_handle_is_premultiplied_alpha", t.heif_image_handle_is_premultiplied_alpha);
        load("heif_image_handle_release", t.heif_image_handle_release);
        load("heif_image_release", t.heif_image_release);
        load("heif_init", t.heif_init);
        load("heif_nclx_color_profile_free", t.heif_nclx_color_profile_free);
        load("heif_image_handle_get_list_of_metadata_block_IDs", t.heif_image_handle_get_list_of_metadata_block_IDs);
        load("heif_image_handle_get_list_of_thumbnail_IDs", t.heif_image_handle_get_list_of_thumbnail_IDs);
        return t;   // the library stays loaded for the rest of the run
    }();
    return table;
}

// The functions; call only after heifError() said none.
const HeifTable& heif() { return heifTable(); }
const std::string& heifError() { return heifTable().error; }

void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (heifError().empty()) heif().heif_init(nullptr);
    });
}

struct Context {
    heif_context* ctx = heifError().empty() ? heif().heif_context_alloc() : nullptr;
    heif_image_handle* primary = nullptr;
    ~Context() {
        if (primary) heif().heif_image_handle_release(primary);
        if (ctx) heif().heif_context_free(ctx);
    }
};

struct HandleRef {
    heif_image_handle* h = nullptr;
    ~HandleRef() {
        if (h) heif().heif_image_handle_release(h);
    }
};

struct ImageRef {
    heif_image* img = nullptr;
    ~ImageRef() {
        if (img) heif().heif_image_release(img);
    }
};

// ---- Declared sizes, read from the boxes ------------------------------------------------------

struct Span {
    const std::uint8_t* p = nullptr;
    std::size_t n = 0;
};

struct Box {
    char type[5] = {};
    Span body;   // the payload after the header
};

// Reads the box at `*at` inside `in`; false at the end or on a malformed header.
bool nextBox(Span in, std::size_t* at, Box* box) {
    if (*at + 8 > in.n) return false;
    const std::uint8_t* b = in.p + *at;
    std::uint64_t size = be32(b);
    std::size_t header = 8;
    if (size == 1) {
        if (*at + 16 > in.n) return false;
        size = (std::uint64_t(be32(b + 8)) << 32) | be32(b + 12);
        header = 16;
    } else if (size == 0) {
        size = in.n - *at;
    }
    if (size < header || size > in.n - *at) return false;
    std::memcpy(box->type, b + 4, 4);
    box->body = {b + header, static_cast<std::size_t>(size) - header};
    *at += static_cast<std::size_t>(size);
    return true;
}

// A bounds-checked big-endian reader over one box's payload.
struct Reader {
    Span s;
    std::size_t at = 0;
    bool ok = true;
    std::uint64_t read(int bytes) {
        if (bytes == 0) return 0;
        if (!ok || bytes < 0 || bytes > 8 || at + std::size_t(bytes) > s.n) {
            ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | s.p[at++];
        return v;
    }
};

struct Extent {
    std::uint64_t offset = 0, length = 0;
};

struct ItemPlace {
    int constructionMethod = 0;
    std::uint64_t baseOffset = 0;
    std::vector<Extent> extents;
};

// The first `want` bytes of an item's data (file offsets or the meta box's "idat"); empty when
// they cannot be found.
std::vector<std::uint8_t> itemData(const ItemPlace& place, Span file, Span idat, std::size_t want) {
    Span from = place.constructionMethod == 0 ? file : place.constructionMethod == 1 ? idat : Span{};
    std::vector<std::uint8_t> out;
    for (const Extent& e : place.extents) {
        std::uint64_t start = place.baseOffset + e.offset;
        std::uint64_t length = e.length == 0 ? (start <= from.n ? from.n - start : 0) : e.length;
        if (start > from.n || length > from.n - start) return {};
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(length, want - out.size()));
        out.insert(out.end(), from.p + start, from.p + start + take);
        if (out.size() >= want) break;
    }
    return out;
}

// Checks every declared picture size in the file. Only refuses what it can read and finds too
// large (or a grid or overlay whose header cannot be read): anything else is left to libheif.
bool checkDeclaredSizes(const std::uint8_t* data, std::size_t size, std::string* error) {
    const Span file{data, size};
    Span meta;
    std::size_t at = 0;
    Box box;
    while (nextBox(file, &at, &box)) {
        if (std::memcmp(box.type, "meta", 4) == 0 && box.body.n >= 4) {
            meta = {box.body.p + 4, box.body.n - 4};
            break;
        }
    }
    if (!meta.p) return true;

    Span idat;
    std::vector<std::pair<std::uint32_t, std::string>> itemTypes;
    std::vector<std::pair<std::uint32_t, ItemPlace>> places;
    at = 0;
    while (nextBox(meta, &at, &box)) {
        const std::string type(box.type, 4);
        if (type == "idat") {
            idat = box.body;
        } else if (type == "iinf") {
            Reader r{box.body};
            int version = int(r.read(1));
            r.read(3);
            r.read(version == 0 ? 2 : 4);
            if (!r.ok) continue;
            Span entries{box.body.p + r.at, box.body.n - r.at};
            std::size_t e = 0;
            Box infe;
            while (nextBox(entries, &e, &infe)) {
                if (std::memcmp(infe.type, "infe", 4) != 0) continue;
                Reader ir{infe.body};
                int v = int(ir.read(1));
                ir.read(3);
                if (v < 2) continue;
                auto id = static_cast<std::uint32_t>(ir.read(v == 2 ? 2 : 4));
                ir.read(2);
                std::uint64_t fourcc = ir.read(4);
                if (!ir.ok) continue;
                char t[4] = {char(fourcc >> 24), char(fourcc >> 16), char(fourcc >> 8), char(fourcc)};
                itemTypes.emplace_back(id, std::string(t, 4));
            }
        } else if (type == "iloc") {
            Reader r{box.body};
            int version = int(r.read(1));
            r.read(3);
            int sizes = int(r.read(1));
            int offsetSize = sizes >> 4, lengthSize = sizes & 15;
            int more = int(r.read(1));
            int baseOffsetSize = more >> 4, indexSize = (version == 1 || version == 2) ? (more & 15) : 0;
            std::uint64_t count = r.read(version < 2 ? 2 : 4);
            for (std::uint64_t i = 0; i < count && r.ok; ++i) {
                auto id = static_cast<std::uint32_t>(r.read(version < 2 ? 2 : 4));
                ItemPlace place;
                if (version == 1 || version == 2) place.constructionMethod = int(r.read(2) & 15);
                r.read(2);
                place.baseOffset = r.read(baseOffsetSize);
                std::uint64_t extents = r.read(2);
                for (std::uint64_t k = 0; k < extents && r.ok; ++k) {
                    r.read(indexSize);
                    Extent x;
                    x.offset = r.read(offsetSize);
                    x.length = r.read(lengthSize);
                    if (place.extents.size() < 64) place.extents.push_back(x);
                }
                if (r.ok) places.emplace_back(id, std::move(place));
            }
        } else if (type == "iprp") {
            std::size_t p = 0;
            Box ipco;
            while (nextBox(box.body, &p, &ipco)) {
                if (std::memcmp(ipco.type, "ipco", 4) != 0) continue;
                std::size_t q = 0;
                Box prop;
                while (nextBox(ipco.body, &q, &prop)) {
                    if (std::memcmp(prop.type, "ispe", 4) != 0) continue;
                    Reader r{prop.body};
                    r.read(4);
                    std::int64_t w = std::int64_t(r.read(4)), h = std::int64_t(r.read(4));
                    if (r.ok && (w > 0 || h > 0) && !checkDimensions(w, h, error)) return false;
                }
            }
        }
    }

    for (const auto& [id, type] : itemTypes) {
        if (type != "grid" && type != "iovl") continue;
        const ItemPlace* place = nullptr;
        for (const auto& [pid, p] : places) {
            if (pid == id) place = &p;
        }
        // version, flags, (overlay: four 16-bit fill values), then the output size.
        const std::size_t fields = type == "grid" ? 4 : 10;
        std::vector<std::uint8_t> head = place ? itemData(*place, file, idat, fields + 8) : std::vector<std::uint8_t>{};
        if (head.size() < fields + 4) {
            if (error) *error = "the picture's " + std::string(type == "grid" ? "grid" : "overlay") + " cannot be read";
            return false;
        }
        Reader r{{head.data(), head.size()}};
        r.read(1);
        const int flags = int(r.read(1));
        r.read(int(fields) - 2);
        const int sideBytes = (flags & 1) ? 4 : 2;
        std::int64_t w = std::int64_t(r.read(sideBytes)), h = std::int64_t(r.read(sideBytes));
        if (!r.ok) {
            if (error) *error = "the picture's grid cannot be read";
            return false;
        }
        if (!checkDimensions(w, h, error)) return false;
    }
    return true;
}

std::string message(const heif_error& e) {
    return e.message && *e.message ? std::string(e.message) : std::string("HEIF error ") + std::to_string(int(e.code));
}

bool open(Context& c, const std::uint8_t* data, std::size_t size, std::string* error) {
    initOnce();
    if (!heifError().empty()) {
        if (error) *error = heifError();
        return false;
    }
    if (!c.ctx) {
        if (error) *error = "cannot start the HEIF decoder";
        return false;
    }
    if (!checkDeclaredSizes(data, size, error)) return false;
    // libheif's own limit on a side, never above its default of 32768.
    heif().heif_context_set_maximum_image_size_limit(c.ctx, std::min(kMaxImageSide, 32768));
    heif_error e = heif().heif_context_read_from_memory_without_copy(c.ctx, data, size, nullptr);
    if (e.code != heif_error_Ok) {
        if (error) *error = message(e);
        return false;
    }
    e = heif().heif_context_get_primary_image_handle(c.ctx, &c.primary);
    if (e.code != heif_error_Ok || !c.primary) {
        if (error) *error = e.code != heif_error_Ok ? message(e) : "no primary picture";
        return false;
    }
    return true;
}

void readProfile(const heif_image_handle* h, ProbeInfo* info, ColorSpacePtr* space) {
    heif_color_profile_type type = heif().heif_image_handle_get_color_profile_type(h);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        std::size_t n = heif().heif_image_handle_get_raw_color_profile_size(h);
        if (n > 0 && n < (64u << 20)) {
            std::vector<std::uint8_t> icc(n);
            if (heif().heif_image_handle_get_raw_color_profile(h, icc.data()).code == heif_error_Ok) info->icc = std::move(icc);
        }
    }
    if (space) *space = spaceForICC(info->icc);
    if (info->icc.empty()) {
        // libheif hands out the profile even when it reports it as unusable (unknown primaries):
        // it is ours to free either way.
        heif_color_profile_nclx* nclx = nullptr;
        const bool usable = heif().heif_image_handle_get_nclx_color_profile(h, &nclx).code == heif_error_Ok;
        if (usable && nclx && nclx->color_primaries == heif_color_primaries_SMPTE_EG_432_1 && space) {
            *space = ColorSpace::displayP3();
        }
        if (nclx) heif().heif_nclx_color_profile_free(nclx);
    }
}

void readExif(const heif_image_handle* h, ProbeInfo* info) {
    heif_item_id id = 0;
    if (heif().heif_image_handle_get_list_of_metadata_block_IDs(h, "Exif", &id, 1) < 1) return;
    std::size_t n = heif().heif_image_handle_get_metadata_size(h, id);
    if (n == 0 || n > (16u << 20)) return;
    std::vector<std::uint8_t> block(n);
    if (heif().heif_image_handle_get_metadata(h, id, block.data()).code != heif_error_Ok) return;
    info->exif = tiffBlockFromExifPayload(block.data(), block.size(), true);
}

bool fillProbe(Context& c, ProbeInfo* info, std::string* error) {
    info->format = ImageFormat::HEIF;
    info->width = heif().heif_image_handle_get_width(c.primary);
    info->height = heif().heif_image_handle_get_height(c.primary);
    info->hasAlpha = heif().heif_image_handle_has_alpha_channel(c.primary) != 0;
    int bits = heif().heif_image_handle_get_luma_bits_per_pixel(c.primary);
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
    std::int64_t w = heif().heif_image_handle_get_width(h), hh = heif().heif_image_handle_get_height(h);
    if (!checkDimensions(w, hh, error)) return nullptr;
    heif_decoding_options* options = heif().heif_decoding_options_alloc();
    if (options) options->convert_hdr_to_8bit = 1;
    ImageRef image;
    heif_error e = heif().heif_decode_image(h, &image.img, heif_colorspace_RGB,
                                     alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options);
    if (options) heif().heif_decoding_options_free(options);
    if (e.code != heif_error_Ok || !image.img) {
        if (error) *error = e.code != heif_error_Ok ? message(e) : "cannot decode the picture";
        return nullptr;
    }
    int stride = 0;
    const std::uint8_t* plane = heif().heif_image_get_plane_readonly(image.img, heif_channel_interleaved, &stride);
    int dw = heif().heif_image_get_width(image.img, heif_channel_interleaved);
    int dh = heif().heif_image_get_height(image.img, heif_channel_interleaved);
    if (!plane || dw <= 0 || dh <= 0 || stride < dw * (alpha ? 4 : 3)) {
        if (error) *error = "the decoded picture has no usable pixels";
        return nullptr;
    }
    BitmapPtr bitmap = allocateBitmap(dw, dh, alpha, std::move(space), error);
    if (!bitmap) return nullptr;
    copyPixels(plane, stride, alpha, heif().heif_image_handle_is_premultiplied_alpha(h) != 0, *bitmap);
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
    bool alpha = heif().heif_image_handle_has_alpha_channel(c.primary) != 0;
    if (!checkDimensions(heif().heif_image_handle_get_width(c.primary), heif().heif_image_handle_get_height(c.primary), &out.error)) {
        return out;
    }

    // A thumbnail that still covers the requested side saves decoding the whole picture.
    if (maxPixelSide > 0) {
        int count = heif().heif_image_handle_get_number_of_thumbnails(c.primary);
        std::vector<heif_item_id> ids(static_cast<std::size_t>(std::max(0, std::min(count, 16))));
        int got = ids.empty() ? 0 : heif().heif_image_handle_get_list_of_thumbnail_IDs(c.primary, ids.data(), static_cast<int>(ids.size()));
        int bestSide = 0;
        heif_item_id best = 0;
        for (int i = 0; i < got; ++i) {
            HandleRef t;
            if (heif().heif_image_handle_get_thumbnail(c.primary, ids[i], &t.h).code != heif_error_Ok || !t.h) continue;
            int side = std::max(heif().heif_image_handle_get_width(t.h), heif().heif_image_handle_get_height(t.h));
            if (side >= maxPixelSide && (bestSide == 0 || side < bestSide)) {
                bestSide = side;
                best = ids[i];
            }
        }
        if (bestSide > 0) {
            HandleRef t;
            if (heif().heif_image_handle_get_thumbnail(c.primary, best, &t.h).code == heif_error_Ok && t.h) {
                bool thumbAlpha = heif().heif_image_handle_has_alpha_channel(t.h) != 0;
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
