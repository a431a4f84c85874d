// JPEG through libjpeg-turbo's TurboJPEG API: header probing (our own marker walk, which also
// collects EXIF, ICC and density), whole and scaled decoding, encoding with the Display P3 profile,
// and metadata segment rewriting.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <lcms2.h>
#include <turbojpeg.h>

#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/gfx/internal/codec_internal.h"
#include "platform/gfx/metadata.h"
#include "platform/gfx/parallel_encoding.h"
#include "platform/gfx/pixel_ops.h"

namespace gfx::codec {

namespace {

// Each value is the second byte of a marker, the one that follows 0xFF in the stream.
constexpr std::uint8_t kSOI = 0xD8, kEOI = 0xD9, kSOS = 0xDA, kAPP0 = 0xE0, kAPP1 = 0xE1, kAPP2 = 0xE2,
                       kAPP14 = 0xEE;
const char kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
const char kICCId[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
// A segment's 16-bit length counts itself (2 bytes), and each profile chunk starts with a 14-byte
// header: the 12-byte identifier, a sequence number and a chunk count. That leaves 65519 bytes of
// profile per segment.
constexpr std::size_t kICCChunkMax = 65535 - 2 - 14;

// One marker segment before the scan: [start, end) covers the marker and its payload.
struct Segment {
    // The offsets index the buffer passed to walkSegments, so a Segment means something only
    // together with that same, unchanged buffer.
    std::uint8_t marker;
    std::size_t start, end;
    std::size_t payload;   // payload offset (after the length field)
    std::size_t payloadSize() const { return end - payload; }
};

// Walks the segments from SOI to SOS. `scanStart` is the offset of the SOS marker (or of the end
// of data when no scan was found). False when the data is no JPEG stream.
bool walkSegments(const std::uint8_t* d, std::size_t n, std::vector<Segment>* segments, std::size_t* scanStart,
                  std::string* error) {
    // The two marker bytes alone are not enough: at least four bytes are required, so a bare SOI
    // is rejected here.
    if (n < 4 || d[0] != 0xFF || d[1] != kSOI) {
        if (error) *error = "no JPEG start marker";
        return false;
    }
    std::size_t pos = 2;
    *scanStart = n;
    while (pos < n) {
        if (d[pos] != 0xFF) {
            // Stray bytes between segments: skip to the next marker.
            ++pos;
            continue;
        }
        // Several 0xFF fill bytes may precede a marker code. The segment starts at the first of
        // them, so splice copies the fill along with the segment.
        std::size_t markerPos = pos;
        while (pos < n && d[pos] == 0xFF) ++pos;
        if (pos >= n) break;
        std::uint8_t m = d[pos++];
        // SOI, 0x01 and the restart markers D0 to D7 stand alone without a length field. Reading a
        // length after them would jump to a wrong offset.
        if (m == kSOI || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;
        // An end marker stops the walk just as a scan does, so *scanStart may also be the offset
        // of EOI.
        if (m == kSOS || m == kEOI) {
            *scanStart = markerPos;
            return true;
        }
        if (pos + 2 > n) break;
        std::size_t len = be16(d + pos);
        // The length includes its own two bytes, so 0 and 1 are impossible. A length of 16, for
        // example, means 14 payload bytes and moves the walk on by 16.
        if (len < 2 || pos + len > n) {
            if (error) *error = "truncated JPEG header";
            *scanStart = n;
            // Segments collected before the damage stay usable, so the walk still succeeds if
            // there are any. The error text is set even then, and probeSegments reports it when no
            // frame header was among them.
            return !segments->empty();
        }
        segments->push_back({m, markerPos, pos + len, pos + 2});
        pos += len;
    }
    return true;
}

// C4, C8 and CC lie inside the range but are not frame headers: they are the Huffman table, a
// reserved code and the arithmetic coding table.
bool isSOF(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

bool isExifSegment(const std::uint8_t* d, const Segment& s) {
    return s.marker == kAPP1 && s.payloadSize() >= 6 && std::memcmp(d + s.payload, kExifId, 6) == 0;
}
// The size test covers the identifier and the two bytes after it, so callers may read p[12] and
// p[13] without another check.
bool isICCSegment(const std::uint8_t* d, const Segment& s) {
    return s.marker == kAPP2 && s.payloadSize() >= 14 && std::memcmp(d + s.payload, kICCId, 12) == 0;
}

struct JPEGHeader {
    bool adobe = false;
    int components = 0;
};

// Fills `info` from one pass over the segments that precede the scan. Only a failed walk or a
// missing frame header fails the probe; broken optional metadata is left out instead. `header`
// carries what decodeJPEG needs beyond ProbeInfo.
bool probeSegments(const std::uint8_t* d, std::size_t n, ProbeInfo* info, JPEGHeader* header, std::string* error) {
    std::vector<Segment> segments;
    std::size_t scan = 0;
    std::string walkError;
    if (!walkSegments(d, n, &segments, &scan, &walkError)) {
        if (error) *error = walkError;
        return false;
    }
    info->format = ImageFormat::JPEG;
    // Keyed by sequence number, so chunks stored out of order are joined in the right order, and a
    // repeated number keeps the later chunk. The values are offset and length in `d`; no bytes are
    // copied until the set is known to be complete.
    std::map<int, std::pair<std::size_t, std::size_t>> iccChunks;
    int iccCount = 0;
    bool haveSOF = false;
    for (const Segment& s : segments) {
        const std::uint8_t* p = d + s.payload;
        std::size_t len = s.payloadSize();
        // The payload holds the precision (1 byte), height (2), width (2) and component count (1),
        // hence the minimum of 6. The first frame header wins.
        if (isSOF(s.marker) && len >= 6 && !haveSOF) {
            haveSOF = true;
            info->depth = p[0];
            info->height = be16(p + 1);
            info->width = be16(p + 3);
            header->components = p[5];
            info->colorModel = p[5] == 1 ? "Gray" : (p[5] == 4 ? "CMYK" : "RGB");
        } else if (s.marker == kAPP0 && len >= 12 && std::memcmp(p, "JFIF\0", 5) == 0) {
            // The unit follows the 5-byte identifier and 2 version bytes. Unit 0 gives only a
            // pixel aspect ratio, so the density is then left unset.
            int units = p[7];
            double xd = be16(p + 8), yd = be16(p + 10);
            if (units == 1 && xd > 0 && yd > 0) {
                info->dpiX = xd;
                info->dpiY = yd;
            } else if (units == 2 && xd > 0 && yd > 0) {
                // Unit 2 is dots per centimetre: 118 becomes 118 * 2.54 = 299.72 dpi.
                info->dpiX = xd * 2.54;
                info->dpiY = yd * 2.54;
            }
        } else if (isExifSegment(d, s) && info->exif.empty()) {
            info->exif = tiffBlockFromExifPayload(p, len, false);
        } else if (isICCSegment(d, s)) {
            int seq = p[12], count = p[13];
            if (seq >= 1 && count >= 1) {
                // Chunks may disagree about the total; the largest claim is used, so a
                // disagreement makes the profile incomplete rather than cut short.
                iccCount = std::max(iccCount, count);
                iccChunks[seq] = {s.payload + 14, len - 14};
            }
        } else if (s.marker == kAPP14 && len >= 12 && std::memcmp(p, "Adobe", 5) == 0) {
            header->adobe = true;
        }
    }
    if (!haveSOF) {
        if (error) *error = walkError.empty() ? "no frame header (the file is truncated or not a JPEG picture)" : walkError;
        return false;
    }
    if (iccCount > 0) {
        // The size alone proves nothing: with a count of 3, chunks 1, 2 and 4 also make three
        // entries. The loop then finds 3 missing and the profile is dropped.
        bool complete = static_cast<int>(iccChunks.size()) == iccCount;
        for (int i = 1; complete && i <= iccCount; ++i) complete = iccChunks.count(i) != 0;
        if (complete) {
            for (const auto& [seq, chunk] : iccChunks) info->icc.insert(info->icc.end(), d + chunk.first, d + chunk.first + chunk.second);
        } else {
            base::log::warning("JPEG: incomplete embedded colour profile ignored");
        }
    }
    if (!info->exif.empty()) info->exifOrientation = exifOrientationFromTIFF(info->exif.data(), info->exif.size());
    return true;
}

// Sole owner of a TurboJPEG handle, destroyed on every return path. Copying is deleted because two
// owners would destroy the same handle twice. The handle may be null, so users check `h` first.
struct TJHandle {
    tjhandle h;
    explicit TJHandle(tjhandle handle) : h(handle) {}
    ~TJHandle() {
        if (h) tjDestroy(h);
    }
    TJHandle(const TJHandle&) = delete;
    TJHandle& operator=(const TJHandle&) = delete;
};

// Converts TurboJPEG's CMYK output in place into BGRA, through the embedded CMYK profile when
// there is one. Adobe files store the inks inverted.
void cmykToBGRA(std::uint8_t* p, std::size_t count, bool inverted, const std::vector<std::uint8_t>& icc) {
    cmsHTRANSFORM t = nullptr;
    // With no profile, one for another colour model, or one that lcms cannot use, `t` stays null
    // and the plain arithmetic below does the conversion.
    if (iccColorModel(icc) == "CMYK") {
        cmsHPROFILE src = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
        cmsHPROFILE dst = cmsCreate_sRGBProfile();
        if (src && dst) {
            t = cmsCreateTransform(src, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, dst, TYPE_BGRA_8,
                                   INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
        }
        // lcms no longer needs the profiles once the transform exists, so both can be closed
        // before it runs.
        if (src) cmsCloseProfile(src);
        if (dst) cmsCloseProfile(dst);
    }
    if (t) {
        // Each block of up to 4096 pixels is copied out first, so the transform never reads from
        // the memory it is writing to.
        std::vector<std::uint8_t> row(4096 * 4);
        for (std::size_t i = 0; i < count; i += 4096) {
            std::size_t n = std::min<std::size_t>(4096, count - i);
            std::memcpy(row.data(), p + i * 4, n * 4);
            cmsDoTransform(t, row.data(), p + i * 4, static_cast<cmsUInt32Number>(n));
            // The transform leaves the fourth byte alone, and it still holds the black ink value;
            // it must become opaque alpha.
            for (std::size_t k = 0; k < n; ++k) p[(i + k) * 4 + 3] = 255;
        }
        cmsDeleteTransform(t);
        return;
    }
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        // All four inks are read before anything is stored, because the result overwrites the same
        // four bytes.
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        // Brings both kinds to the inverted form, where 255 means no ink, so that one formula
        // serves both.
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Light left by the ink times light left by black, rounded: c = 200 and k = 128 give
        // (25600 + 127) / 255 = 100. Cyan absorbs red, so it drives p[2], the red byte of BGRA.
        p[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
        p[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        p[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
        p[3] = 255;
    }
}

bool containsNoCase(const std::string& text, const char* needle) {
    std::string a = text, b = needle;
    std::transform(a.begin(), a.end(), a.begin(), ::tolower);
    std::transform(b.begin(), b.end(), b.begin(), ::tolower);
    return a.find(b) != std::string::npos;
}

// Builds SOI, the first APP0 when there is one, the new Exif and ICC segments, then every other
// segment and the scan data as they were.
bool splice(const std::uint8_t* d, std::size_t n, const std::vector<std::uint8_t>* exif,
            const std::vector<std::uint8_t>* icc, std::vector<std::uint8_t>* out, std::string* error) {
    std::vector<Segment> segments;
    std::size_t scan = 0;
    std::string walkError;
    // A header without scan data is refused here, although probeSegments can accept it: there
    // would be no picture to carry over.
    if (!walkSegments(d, n, &segments, &scan, &walkError) || scan >= n) {
        if (error) *error = walkError.empty() ? "no JPEG scan data" : walkError;
        return false;
    }
    // The 16-bit length must also cover itself and the 6-byte identifier, which leaves 65527 bytes
    // for the EXIF block.
    if (exif && exif->size() > 65535 - 2 - 6) {
        if (error) *error = "the EXIF block is larger than a JPEG segment can hold";
        return false;
    }
    // An upper estimate for the reservation. The EXIF segment adds 10 bytes (marker 2, length 2,
    // identifier 6) and each profile segment 18 (2 + 2 + 14); the + 1 covers a last, partly filled
    // chunk.
    std::size_t extra = (exif ? exif->size() + 10 : 0) + (icc ? icc->size() + (icc->size() / kICCChunkMax + 1) * 18 : 0);
    out->clear();
    out->reserve(n + extra);
    out->push_back(0xFF);
    out->push_back(kSOI);
    std::size_t first = 0;
    // JFIF requires its APP0 segment directly after SOI, so the new segments go behind it.
    if (!segments.empty() && segments[0].marker == kAPP0) {
        out->insert(out->end(), d + segments[0].start, d + segments[0].end);
        first = 1;
    }
    auto putSegment = [&](std::uint8_t marker, const void* id, std::size_t idLen, const std::uint8_t* body, std::size_t bodyLen) {
        // The length excludes the marker but includes itself. A full profile chunk gives 2 + 14 +
        // 65519 = 65535, the largest value that fits, so callers must limit the body beforehand.
        std::size_t len = 2 + idLen + bodyLen;
        out->push_back(0xFF);
        out->push_back(marker);
        out->push_back(static_cast<std::uint8_t>(len >> 8));
        out->push_back(static_cast<std::uint8_t>(len & 0xFF));
        const auto* idBytes = static_cast<const std::uint8_t*>(id);
        out->insert(out->end(), idBytes, idBytes + idLen);
        out->insert(out->end(), body, body + bodyLen);
    };
    // A null pointer and an empty vector differ: null keeps the segments already there, while an
    // empty vector writes nothing here and still has the old ones dropped in the loop below.
    if (exif && !exif->empty()) putSegment(kAPP1, kExifId, 6, exif->data(), exif->size());
    if (icc && !icc->empty()) {
        // Rounded up: a 70000-byte profile takes 2 chunks, the first with 65519 bytes and the
        // second with 4481.
        std::size_t count = (icc->size() + kICCChunkMax - 1) / kICCChunkMax;
        // The chunk count and sequence number are single bytes, so 255 chunks are the limit. `out`
        // is already partly written at this point, so callers must not use it after a failure.
        if (count > 255) {
            if (error) *error = "the colour profile is too large for a JPEG file";
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t off = i * kICCChunkMax, len = std::min(kICCChunkMax, icc->size() - off);
            std::uint8_t id[14];
            std::memcpy(id, kICCId, 12);
            // Sequence numbers start at 1, as probeSegments expects when it joins the chunks.
            id[12] = static_cast<std::uint8_t>(i + 1);
            id[13] = static_cast<std::uint8_t>(count);
            putSegment(kAPP2, id, 14, icc->data() + off, len);
        }
    }
    for (std::size_t i = first; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        if (exif && isExifSegment(d, s)) continue;
        if (icc && isICCSegment(d, s)) continue;
        out->insert(out->end(), d + s.start, d + s.end);
    }
    // Everything from the scan marker on is copied unchanged, including further scans and the
    // tables between them, so the picture is not recompressed.
    out->insert(out->end(), d + scan, d + n);
    return true;
}

}  // namespace

// Gives nullopt for null data, for data that is no JPEG stream, and when the walk reaches the end
// without finding a place to stop.
std::optional<std::size_t> jpegScanStart(const std::uint8_t* data, std::size_t size) {
    std::vector<Segment> segments;
    std::size_t scan = 0;
    if (!data || !walkSegments(data, size, &segments, &scan, nullptr) || scan >= size) return std::nullopt;
    return scan;
}

bool probeJPEG(const std::uint8_t* data, std::size_t size, ProbeInfo* info, std::string* error) {
    JPEGHeader header;
    return probeSegments(data, size, info, &header, error);
}

// Probes first, so that bad sizes are refused before the decoder starts, then decodes at full or
// reduced scale straight into the result's bitmap. On failure `bitmap` stays empty and `error`
// says why. The orientation is only reported; the pixels are not turned.
Decoded decodeJPEG(const std::uint8_t* data, std::size_t size, int maxPixelSide) {
    Decoded r;
    ProbeInfo info;
    JPEGHeader header;
    if (!probeSegments(data, size, &info, &header, &r.error)) return r;
    if (!checkDimensions(info.width, info.height, &r.error)) return r;

    TJHandle tj(tjInitDecompress());
    if (!tj.h) {
        r.error = "cannot start the JPEG decoder";
        return r;
    }
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.h, data, static_cast<unsigned long>(size), &width, &height, &subsamp, &colorspace) != 0) {
        r.error = tjGetErrorStr2(tj.h);
        return r;
    }
    // Checked again because the library parses the header itself, and its size, not the probed
    // one, determines the allocation.
    if (!checkDimensions(width, height, &r.error)) return r;

    // Scaled decoding: the smallest scale whose longest side still reaches maxPixelSide, among 1/2,
    // 1/4 and 1/8. Their reduced inverse DCTs are vectorised; the other eighths are plain C and
    // slower than a larger power of two, even than decoding whole from 5/8 up (a 12 MP photo: 3/8
    // in 23.5 ms against 1/2 in 20.0 ms, 5/8 in 35.5 ms against whole in 26.0 ms).
    const tjscalingfactor f{1, jpegScaleDenominator(width, height, maxPixelSide)};
    // TJSCALED rounds up, as jpegScaleDenominator does, so a 4001-pixel side at 1/4 gives 1001.
    const int outW = TJSCALED(width, f), outH = TJSCALED(height, f);

    bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    // cmykToBGRA produces sRGB, so the bitmap is labelled that way; an embedded CMYK profile
    // describes the inks, not the result.
    ColorSpacePtr space = cmyk ? ColorSpace::sRGB() : spaceForICC(info.icc);
    r.bitmap = allocateBitmap(outW, outH, false, space, &r.error);
    if (!r.bitmap) return r;

    // Makes the decoder give up on a progressive file with an unreasonable number of scans, which
    // could otherwise take very long to decode.
    int flags = TJFLAG_LIMITSCANS;
    int rc = tjDecompress2(tj.h, data, static_cast<unsigned long>(size), r.bitmap->data(), outW,
                           static_cast<int>(r.bitmap->bytesPerRow()), outH, cmyk ? TJPF_CMYK : TJPF_BGRA, flags);
    // TurboJPEG returns an error code for warnings too, so the severity and the message decide
    // whether the picture is kept.
    if (rc != 0) {
        std::string message = tjGetErrorStr2(tj.h);
        bool fatal = tjGetErrorCode(tj.h) == TJERR_FATAL;
        // A warning leaves a complete (if damaged) picture, except when the data ended early.
        if (fatal || containsNoCase(message, "premature end")) {
            r.bitmap.reset();
            r.error = containsNoCase(message, "premature end") ? "truncated JPEG data (" + message + ")" : message;
            return r;
        }
    }
    // Runs over outW * outH pixels as one block, so it relies on rows that follow each other
    // without padding.
    if (cmyk) cmykToBGRA(r.bitmap->data(), static_cast<std::size_t>(outW) * outH, header.adobe, info.icc);
    // EXIF defines orientations 1 to 8; any other value becomes 1, meaning upright.
    r.exifOrientation = info.exifOrientation >= 1 && info.exifOrientation <= 8 ? info.exifOrientation : 1;
    return r;
}


}  // namespace gfx::codec

// Returns the largest of 8, 4 and 2 that keeps the longest side at or above the limit, otherwise
// 1. For 4000 x 3000 and a limit of 900, 1/8 gives 500, too small, and 1/4 gives 1000, so the
// result is 4. With a limit of 2500 even 1/2 falls short, and the picture is decoded whole. A
// limit of 0 or less means no limit.
int gfx::jpegScaleDenominator(int width, int height, int maxPixelSide) {
    const int longest = std::max(width, height);
    if (maxPixelSide <= 0 || longest <= maxPixelSide) return 1;
    for (int d : {8, 4, 2})
        if ((longest + d - 1) / d >= maxPixelSide) return d;
    return 1;
}

namespace gfx::codec {

// For each of the two blocks, null keeps what the file has, an empty vector removes it, and other
// content replaces it. The result is built separately and swapped in only on success, so a failure
// leaves `jpeg` unchanged.
bool replaceJPEGMetadata(std::vector<std::uint8_t>& jpeg, const std::vector<std::uint8_t>* tiffExif,
                         const std::vector<std::uint8_t>* icc, std::string* error) {
    std::vector<std::uint8_t> out;
    if (!splice(jpeg.data(), jpeg.size(), tiffExif, icc, &out, error)) return false;
    jpeg.swap(out);
    return true;
}

}  // namespace gfx::codec

namespace gfx {

using namespace codec;

namespace {

// The threads a large picture is encoded on: every one the pixel work may use.
int stripThreads() { return pixelThreadCount() > 0 ? pixelThreadCount() : base::availableCPUCount(); }

// Whether a picture is encoded in strips: a very large one always, a smaller one inside a
// ParallelEncoding scope.
bool encodesInStrips(std::int64_t pixels, int threads) {
    // With a single thread strips gain nothing, so even a very large picture takes the one-piece
    // path.
    if (threads <= 1) return false;
    return pixels >= codec::kStripEncodePixels || (ParallelEncoding::active() && pixels >= kParallelEncodePixels);
}

std::vector<std::uint8_t> encodeJPEGUnguarded(const Image& image, double quality) {
    ConstBitmapPtr bitmap = bitmapForEncoding(image, true);
    if (!bitmap) return {};
    // NaN would pass through clamp unchanged and make the rounding below meaningless, so it is
    // replaced first.
    if (!std::isfinite(quality)) quality = kDefaultJPEGQuality;
    quality = std::clamp(quality, 0.0, 1.0);
    // TurboJPEG accepts qualities 1 to 100, so 0.0 becomes 1; 0.85 becomes 85.
    int q = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    // From 0.9 up colour keeps its full resolution; below that it is halved in both directions for
    // a smaller file.
    int subsamp = quality >= 0.9 ? TJSAMP_444 : TJSAMP_420;
    int w = bitmap->width(), h = bitmap->height();
    const std::uint8_t* src = bitmap->data();
    // A very large picture is encoded in strips on every thread the pixel work may use.
    const int threads = stripThreads();
    if (encodesInStrips(std::int64_t(w) * h, threads)) {
        std::string error;
        std::vector<std::uint8_t> strips = codec::encodeJPEGInStrips(*bitmap, quality, threads, &error);
        if (!strips.empty()) return strips;
        // A failure in strips is not final: it is logged, and the picture is encoded in one piece
        // below.
        base::log::warning(error);
    }

    TJHandle tj(tjInitCompress());
    if (!tj.h) return {};
    // Starting from a null pointer, TurboJPEG allocates the output buffer itself, which is why it
    // is released with tjFree.
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    int rc = tjCompress2(tj.h, src, w, static_cast<int>(bitmap->bytesPerRow()), h, TJPF_BGRX, &jpeg, &jpegSize, subsamp, q, 0);
    std::vector<std::uint8_t> out;
    if (rc == 0 && jpeg) {
        std::string error;
        // The compressed stream carries no profile, so it is added afterwards. The null EXIF
        // argument leaves that part alone.
        if (!splice(jpeg, jpegSize, nullptr, &ColorSpace::displayP3()->iccProfile(), &out, &error)) {
            base::log::warning("JPEG: " + error);
            out.clear();
        }
    } else {
        base::log::warning(std::string("JPEG encoding failed: ") + tjGetErrorStr2(tj.h));
    }
    if (jpeg) tjFree(jpeg);
    return out;
}

}  // namespace

// Whole means that nothing was sent to `sink` and the caller has to encode the picture in one
// piece. Written and Failed are the outcomes once strips were chosen. The choice uses the stored
// size, before any upright copy is made; turning a picture does not change its pixel count.
codec::JPEGStream codec::streamJPEG(const Image& image, double quality, const JPEGStripWriter::Sink& sink,
                                    const JPEGStripWriter::HeaderEdit& edit, std::string* error) {
    const ConstBitmapPtr& stored = image.bitmap();
    const int threads = stripThreads();
    if (!stored || !encodesInStrips(std::int64_t(stored->width()) * stored->height(), threads))
        return JPEGStream::Whole;
    return guardedCall(
        [&] {
            failpoint("encode");
            ConstBitmapPtr bitmap = bitmapForEncoding(image, true);
            if (!bitmap) {
                if (error) *error = "JPEG encoding failed: no upright copy of the picture";
                return JPEGStream::Failed;
            }
            if (!std::isfinite(quality)) quality = kDefaultJPEGQuality;
            quality = std::clamp(quality, 0.0, 1.0);
            // The profile first, as encodeJPEG puts it, then the caller's segments.
            const std::vector<std::uint8_t>& icc = ColorSpace::displayP3()->iccProfile();
            // Edits the header bytes before the caller's own `edit` sees them, so that edit works
            // on a header that already has the profile. An empty `edit` counts as success.
            auto headers = [&](std::vector<std::uint8_t>& bytes, std::string* why) {
                if (!replaceJPEGMetadata(bytes, nullptr, &icc, why)) {
                    *why = "JPEG: " + *why;
                    return false;
                }
                return !edit || edit(bytes, why);
            };
            return streamJPEGInStrips(*bitmap, quality, threads, sink, headers, error) ? JPEGStream::Written
                                                                                      : JPEGStream::Failed;
        },
        [&](const std::string& reason) {
            if (error) *error = "JPEG encoding failed: " + reason;
            return JPEGStream::Failed;
        });
}

// An empty vector is the only sign of failure; the reason goes to the log.
std::vector<std::uint8_t> encodeJPEG(const Image& image, double quality) {
    return guardedCall(
        [&] {
            failpoint("encode");
            return encodeJPEGUnguarded(image, quality);
        },
        [](const std::string& reason) {
            base::log::warning("JPEG encoding failed: " + reason);
            return std::vector<std::uint8_t>{};
        });
}

}  // namespace gfx
