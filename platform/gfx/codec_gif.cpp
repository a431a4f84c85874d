// GIF through giflib: the first frame on its logical screen, with the frame's transparent colour
// and the screen outside the frame transparent.
#include <algorithm>
#include <cstring>

#include <gif_lib.h>

#include "platform/gfx/internal/codec_internal.h"

namespace gfx::codec {

namespace {

struct Source {
    const std::uint8_t* data;
    std::size_t size, pos;
};

int readGIF(GifFileType* gif, GifByteType* out, int len) {
    auto* s = static_cast<Source*>(gif->UserData);
    if (len <= 0) return 0;
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), s->size - s->pos);
    std::memcpy(out, s->data + s->pos, n);
    s->pos += n;
    return static_cast<int>(n);
}

struct File {
    GifFileType* gif = nullptr;
    ~File() {
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
    }
};

std::string gifError(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "damaged GIF data";
}

// Reads records up to the first image descriptor; the transparent index of its graphic control
// extension goes into *transparent (-1 when none).
bool seekFirstImage(GifFileType* gif, int* transparent, std::string* error) {
    *transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            if (error) *error = gif->Error == D_GIF_ERR_READ_FAILED ? "truncated GIF data" : gifError(gif->Error);
            return false;
        }
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) {
                if (error) *error = gif->Error == D_GIF_ERR_READ_FAILED ? "truncated GIF data" : gifError(gif->Error);
                return false;
            }
            return true;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) {
                if (error) *error = "truncated GIF data";
                return false;
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                *transparent = (ext[1] & 1) ? ext[4] : -1;
            }
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
                    if (error) *error = "truncated GIF data";
                    return false;
                }
            }
            continue;
        }
        if (error) *error = "the GIF file holds no picture";
        return false;
    }
}

bool openGIF(File& f, Source& src, std::string* error) {
    int err = 0;
    f.gif = DGifOpen(&src, readGIF, &err);
    if (!f.gif) {
        if (error) *error = gifError(err);
        return false;
    }
    return true;
}

}  // namespace

bool probeGIF(const std::uint8_t* data, std::size_t size, ProbeInfo* info, std::string* error) {
    Source src{data, size, 0};
    File f;
    if (!openGIF(f, src, error)) return false;
    info->format = ImageFormat::GIF;
    info->width = f.gif->SWidth;
    info->height = f.gif->SHeight;
    int transparent = -1;
    if (seekFirstImage(f.gif, &transparent, nullptr)) {
        const GifImageDesc& d = f.gif->Image;
        info->hasAlpha = transparent >= 0 || d.Left != 0 || d.Top != 0 || d.Width < f.gif->SWidth || d.Height < f.gif->SHeight;
    }
    return true;
}

Decoded decodeGIF(const std::uint8_t* data, std::size_t size, int /*maxPixelSide*/) {
    Decoded out;
    Source src{data, size, 0};
    File f;
    if (!openGIF(f, src, &out.error)) return out;
    GifFileType* gif = f.gif;
    if (!checkDimensions(gif->SWidth, gif->SHeight, &out.error)) return out;
    int transparent = -1;
    if (!seekFirstImage(gif, &transparent, &out.error)) return out;
    const GifImageDesc desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > kMaxImageSide || desc.Height > kMaxImageSide) {
        out.error = "the GIF frame has an invalid size";
        return out;
    }
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0) {
        out.error = "the GIF file has no colour table";
        return out;
    }
    const int sw = gif->SWidth, sh = gif->SHeight;
    bool covers = desc.Left == 0 && desc.Top == 0 && desc.Width >= sw && desc.Height >= sh;
    bool alpha = transparent >= 0 || !covers;
    // A frame that leaves part of the screen uncovered leaves it transparent.
    BitmapPtr bitmap = allocateBitmap(sw, sh, alpha, ColorSpace::sRGB(), &out.error, covers ? Clear::No : Clear::Yes);
    if (!bitmap) return out;

    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
    auto putLine = [&](int frameY) {
        int y = desc.Top + frameY;
        if (y < 0 || y >= sh) return;
        std::uint8_t* row = reinterpret_cast<std::uint8_t*>(bitmap->row(y));
        for (int fx = 0; fx < desc.Width; ++fx) {
            int x = desc.Left + fx;
            if (x < 0 || x >= sw) continue;
            int index = line[static_cast<std::size_t>(fx)];
            std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
            if (index == transparent || index >= map->ColorCount) {
                // Transparent (or a colour the table lacks): premultiplied zero, or black when opaque.
                p[0] = p[1] = p[2] = 0;
                p[3] = alpha ? 0 : 255;
                continue;
            }
            const GifColorType& c = map->Colors[index];
            p[0] = c.Blue;
            p[1] = c.Green;
            p[2] = c.Red;
            p[3] = 255;
        }
    };
    auto readLine = [&]() {
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
            out.error = gif->Error == D_GIF_ERR_READ_FAILED || gif->Error == D_GIF_ERR_DATA_TOO_BIG
                            ? "truncated GIF data"
                            : gifError(gif->Error);
            return false;
        }
        return true;
    };
    if (desc.Interlace) {
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = start[pass]; y < desc.Height; y += step[pass]) {
                if (!readLine()) return out;
                putLine(y);
            }
        }
    } else {
        for (int y = 0; y < desc.Height; ++y) {
            if (!readLine()) return out;
            putLine(y);
        }
    }
    out.bitmap = std::move(bitmap);
    return out;
}

}  // namespace gfx::codec
