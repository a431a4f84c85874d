// WebP through libwebp: still pictures (with alpha; scaled decoding for thumbnails) and the first
// frame of animations; ICC and EXIF from the container's chunks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <webp/decode.h>
#include <webp/demux.h>

#include "platform/gfx/internal/codec_internal.h"
#include "platform/gfx/metadata.h"

namespace gfx::codec {

namespace {

std::string statusText(VP8StatusCode s) {
    switch (s) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "damaged WebP data";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported WebP feature";
    case VP8_STATUS_SUSPENDED: return "decoding suspended";
    case VP8_STATUS_USER_ABORT: return "decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "truncated WebP data";
    default: return "WebP error";
    }
}

void readChunks(const std::uint8_t* data, std::size_t size, ProbeInfo* info) {
    WebPData webp{data, size};
    WebPDemuxer* demux = WebPDemux(&webp);
    if (!demux) return;
    std::uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
    WebPChunkIterator it;
    if ((flags & ICCP_FLAG) && WebPDemuxGetChunk(demux, "ICCP", 1, &it)) {
        info->icc.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
        WebPDemuxReleaseChunkIterator(&it);
    }
    if ((flags & EXIF_FLAG) && WebPDemuxGetChunk(demux, "EXIF", 1, &it)) {
        info->exif = tiffBlockFromExifPayload(it.chunk.bytes, it.chunk.size, false);
        WebPDemuxReleaseChunkIterator(&it);
    }
    WebPDemuxDelete(demux);
    if (!info->exif.empty()) info->exifOrientation = exifOrientationFromTIFF(info->exif.data(), info->exif.size());
}

}  // namespace

bool probeWebP(const std::uint8_t* data, std::size_t size, ProbeInfo* info, std::string* error) {
    WebPBitstreamFeatures f;
    VP8StatusCode s = WebPGetFeatures(data, size, &f);
    if (s != VP8_STATUS_OK) {
        if (error) *error = statusText(s);
        return false;
    }
    info->format = ImageFormat::WebP;
    info->width = f.width;
    info->height = f.height;
    info->hasAlpha = f.has_alpha != 0;
    readChunks(data, size, info);
    return true;
}

Decoded decodeWebP(const std::uint8_t* data, std::size_t size, int maxPixelSide) {
    Decoded out;
    ProbeInfo info;
    if (!probeWebP(data, size, &info, &out.error)) return out;
    if (!checkDimensions(info.width, info.height, &out.error)) return out;
    ColorSpacePtr space = spaceForICC(info.icc);
    out.exifOrientation = info.exifOrientation >= 1 && info.exifOrientation <= 8 ? info.exifOrientation : 1;

    WebPBitstreamFeatures f;
    WebPGetFeatures(data, size, &f);
    if (f.has_animation) {
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) {
            out.error = "cannot start the WebP decoder";
            return out;
        }
        // Straight BGRA, premultiplied here: libwebp's own premultiplication truncates, ours rounds
        // like every other path.
        options.color_mode = MODE_BGRA;
        options.use_threads = 0;
        WebPData webp{data, size};
        WebPAnimDecoder* dec = WebPAnimDecoderNew(&webp, &options);
        if (!dec) {
            out.error = "damaged WebP animation";
            return out;
        }
        WebPAnimInfo anim;
        std::uint8_t* frame = nullptr;
        int timestamp = 0;
        if (WebPAnimDecoderGetInfo(dec, &anim) && checkDimensions(anim.canvas_width, anim.canvas_height, &out.error) &&
            WebPAnimDecoderGetNext(dec, &frame, &timestamp) && frame) {
            BitmapPtr bitmap = allocateBitmap(static_cast<int>(anim.canvas_width), static_cast<int>(anim.canvas_height), true,
                                              space, &out.error);
            if (bitmap) {
                std::memcpy(bitmap->data(), frame, bitmap->byteCount());
                pixel::premultiplyBGRA(bitmap->data(), static_cast<std::size_t>(bitmap->width()) * bitmap->height());
                out.bitmap = std::move(bitmap);
            }
        } else if (out.error.empty()) {
            out.error = "damaged WebP animation";
        }
        WebPAnimDecoderDelete(dec);
        return out;
    }

    // libwebp reduces while decoding; ask for the exact thumbnail size.
    int outW = info.width, outH = info.height;
    thumbnailSize(info.width, info.height, maxPixelSide, &outW, &outH);
    const bool scale = outW != info.width || outH != info.height;
    BitmapPtr bitmap = allocateBitmap(outW, outH, info.hasAlpha, space, &out.error);
    if (!bitmap) return out;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        out.error = "cannot start the WebP decoder";
        return out;
    }
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = bitmap->data();
    config.output.u.RGBA.stride = static_cast<int>(bitmap->bytesPerRow());
    config.output.u.RGBA.size = bitmap->byteCount();
    if (scale) {
        config.options.use_scaling = 1;
        config.options.scaled_width = outW;
        config.options.scaled_height = outH;
    }
    VP8StatusCode s = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);
    if (s != VP8_STATUS_OK) {
        out.error = statusText(s);
        return out;
    }
    if (info.hasAlpha) pixel::premultiplyBGRA(bitmap->data(), static_cast<std::size_t>(outW) * outH);
    out.bitmap = std::move(bitmap);
    return out;
}

}  // namespace gfx::codec
