// JPEG in bands through libjpeg's own scanline API (the TurboJPEG calls of codec_jpeg.cpp only
// take whole pictures). The settings match TurboJPEG's, so the bytes match the whole-picture codecs.

#include "platform/gfx/jpeg_stream.h"

#include <csetjmp>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/decode_budget.h"
#include "platform/gfx/internal/area_kernels.h"
#include "platform/gfx/internal/codec_internal.h"
#include "platform/gfx/internal/pixel_internal.h"
#include "platform/gfx/pixel_ops.h"

namespace gfx {

namespace {

// libjpeg reports errors through a callback that must not return: it jumps back to the call that
// started the failing step. Warnings are kept; a premature end of the data counts as an error, as
// in the whole-picture decoder.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    std::string message;
    bool endedEarly = false;
};

void onError(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
    char buf[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, buf);
    e->message = buf;
    std::longjmp(e->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level) {
    auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level >= 0) return;   // trace messages
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) e->endedEarly = true;
    ++cinfo->err->num_warnings;
}

void installErrors(ErrorManager& e) {
    jpeg_std_error(&e.pub);
    e.pub.error_exit = onError;
    e.pub.emit_message = onMessage;
}

// encodeJPEG's reading of a quality: not finite means the default; then clamped to 0..1.
double normalisedQuality(double quality) {
    if (!std::isfinite(quality)) quality = kDefaultJPEGQuality;
    return std::clamp(quality, 0.0, 1.0);
}

}  // namespace

// ---- Files --------------------------------------------------------------------------------------

namespace {

constexpr std::size_t kHeadStep = std::size_t(16) << 10;
constexpr std::size_t kMaxHead = std::size_t(1) << 20;
// What a decoder reading a file holds of it at a time.
constexpr std::size_t kFileBuffer = std::size_t(16) << 10;

}  // namespace

std::shared_ptr<const JPEGFile> JPEGFile::open(const std::filesystem::path& path, std::size_t maxBytes,
                                               std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = path.string() + ": " + why;
        return nullptr;
    };
    std::shared_ptr<JPEGFile> f(new JPEGFile());
    // Not blocking: a FIFO in the file's place must not hang the opening (only regular files pass).
    f->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (f->fd_ < 0) return fail(std::strerror(errno));
    struct stat st {};
    if (::fstat(f->fd_, &st) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    if (st.st_size <= 0) return fail("the file is empty");
    if (std::uint64_t(st.st_size) > maxBytes) return fail("the file is too large");
    f->size_ = std::size_t(st.st_size);
    // The decoders read it from the start in small pieces, several of them at once at different
    // places: the system is asked to read it all in ahead of them (it costs nothing when the file
    // is in memory already).
    ::posix_fadvise(f->fd_, 0, off_t(f->size_), POSIX_FADV_WILLNEED);
    // The header, read a step at a time until its first scan (a file that has none is all header).
    std::optional<std::size_t> end;
    while (!end && f->head_.size() < f->size_) {
        const std::size_t have = f->head_.size();
        const std::size_t want = std::min(f->size_, have + kHeadStep);
        if (want > kMaxHead) return fail("the JPEG header does not end within its first megabyte");
        f->head_.resize(want);
        const long got = f->readAt(have, f->head_.data() + have, want - have);
        if (got < 0) return fail(std::strerror(errno));
        f->head_.resize(have + std::size_t(got));
        if (got == 0) return fail("the file changed while it was read");
        end = codec::jpegScanStart(f->head_.data(), f->head_.size());
    }
    return f;
}

JPEGFile::~JPEGFile() {
    if (fd_ >= 0) ::close(fd_);
}

long JPEGFile::readAt(std::size_t offset, std::uint8_t* dst, std::size_t n) const {
    if (offset >= size_) return 0;
    n = std::min(n, size_ - offset);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, dst + done, n - done, off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += std::size_t(got);
    }
    return long(done);
}

namespace {

// libjpeg's source reading a JPEGFile a buffer at a time. At the file's end (or a failed read) it
// gives an EOI marker with the premature-end warning, as libjpeg's memory source does.
struct FileSource {
    jpeg_source_mgr pub{};
    JPEGFilePtr file;
    std::size_t offset = 0;   // of the next read
    std::vector<std::uint8_t> buffer;

    static void init(j_decompress_ptr) {}
    static boolean fill(j_decompress_ptr c) {
        auto* s = reinterpret_cast<FileSource*>(c->src);
        const long got = s->file->readAt(s->offset, s->buffer.data(), s->buffer.size());
        if (got <= 0) {
            static const JOCTET eoi[2] = {0xFF, JPEG_EOI};
            WARNMS(c, JWRN_JPEG_EOF);
            s->pub.next_input_byte = eoi;
            s->pub.bytes_in_buffer = 2;
            return TRUE;
        }
        s->offset += std::size_t(got);
        s->pub.next_input_byte = s->buffer.data();
        s->pub.bytes_in_buffer = std::size_t(got);
        return TRUE;
    }
    static void skip(j_decompress_ptr c, long count) {
        auto* s = reinterpret_cast<FileSource*>(c->src);
        if (count <= 0) return;
        if (std::size_t(count) <= s->pub.bytes_in_buffer) {
            s->pub.next_input_byte += count;
            s->pub.bytes_in_buffer -= std::size_t(count);
            return;
        }
        s->offset += std::size_t(count) - s->pub.bytes_in_buffer;
        s->pub.bytes_in_buffer = 0;
        s->pub.next_input_byte = nullptr;
    }
    static void term(j_decompress_ptr) {}

    explicit FileSource(JPEGFilePtr f) : file(std::move(f)), buffer(std::min(kFileBuffer, std::max<std::size_t>(file->size(), 1))) {
        pub.init_source = init;
        pub.fill_input_buffer = fill;
        pub.skip_input_data = skip;
        pub.resync_to_restart = jpeg_resync_to_restart;
        pub.term_source = term;
    }
};

// What a decoder reads: bytes in memory, or a file.
struct Input {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    JPEGFilePtr file;

    // The bytes the header is read from.
    const std::uint8_t* head() const { return file ? file->head().data() : data; }
    std::size_t headSize() const { return file ? file->head().size() : size; }
    bool empty() const { return file ? file->size() == 0 : !data || size == 0; }
};

}  // namespace

// ---- Reader -------------------------------------------------------------------------------------

struct JPEGRowReader::Impl {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors;
    bool created = false;
    ColorSpacePtr space;
    int orientation = 1;
    std::unique_ptr<FileSource> source;   // reading a file

    ~Impl() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

namespace {

// The libjpeg calls, each in a function of its own with nothing but pointers across the jump
// (locals changed after setjmp would be undefined after longjmp).
template <class Impl>
bool readHeader(Impl* impl, const Input* in) {
    jpeg_decompress_struct* c = &impl->cinfo;
    if (setjmp(impl->errors.jump)) return false;
    jpeg_create_decompress(c);
    impl->created = true;
    if (in->file) {
        impl->source = std::make_unique<FileSource>(in->file);
        c->src = &impl->source->pub;
    } else {
        jpeg_mem_src(c, in->data, static_cast<unsigned long>(in->size));
    }
    jpeg_read_header(c, TRUE);
    return true;
}

template <class Impl>
bool startDecoding(Impl* impl, int scaleDenominator) {
    jpeg_decompress_struct* c = &impl->cinfo;
    if (setjmp(impl->errors.jump)) return false;
    // TurboJPEG's decoding settings: accurate integer DCT, smooth upsampling, 4-byte pixels.
    c->out_color_space = JCS_EXT_BGRA;
    c->scale_num = 1;
    c->scale_denom = static_cast<unsigned>(scaleDenominator);
    c->dct_method = JDCT_ISLOW;
    c->do_fancy_upsampling = TRUE;
    jpeg_start_decompress(c);
    return true;
}

// -1 after an error.
template <class Impl>
int readLines(Impl* impl, JSAMPARRAY rows, int count) {
    if (setjmp(impl->errors.jump)) return -1;
    return static_cast<int>(jpeg_read_scanlines(&impl->cinfo, rows, static_cast<JDIMENSION>(count)));
}

template <class Impl>
bool cropLines(Impl* impl, JDIMENSION* x, JDIMENSION* width) {
    if (setjmp(impl->errors.jump)) return false;
    jpeg_crop_scanline(&impl->cinfo, x, width);
    return true;
}

// -1 after an error.
template <class Impl>
int skipLines(Impl* impl, int count) {
    if (setjmp(impl->errors.jump)) return -1;
    return static_cast<int>(jpeg_skip_scanlines(&impl->cinfo, static_cast<JDIMENSION>(count)));
}

}  // namespace

JPEGRowReader::JPEGRowReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
JPEGRowReader::~JPEGRowReader() = default;

std::unique_ptr<JPEGRowReader> JPEGRowReader::open(const std::uint8_t* data, std::size_t size, int scaleDenominator,
                                                   std::string* error) {
    return make(data, size, nullptr, scaleDenominator, error);
}

std::unique_ptr<JPEGRowReader> JPEGRowReader::open(const JPEGFilePtr& file, int scaleDenominator, std::string* error) {
    if (!file) {
        if (error) *error = "no data";
        return nullptr;
    }
    return make(nullptr, 0, file, scaleDenominator, error);
}

std::unique_ptr<JPEGRowReader> JPEGRowReader::make(const std::uint8_t* data, std::size_t size, const JPEGFilePtr& file,
                                                   int scaleDenominator, std::string* error) {
    const Input in{data, size, file};
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (in.empty()) return fail("no data");
    if (scaleDenominator != 1 && scaleDenominator != 2 && scaleDenominator != 4 && scaleDenominator != 8)
        return fail("unsupported scale");
    codec::ProbeInfo info;
    std::string why;
    if (!codec::probeJPEG(in.head(), in.headSize(), &info, &why)) return fail(why);
    if (!codec::checkDimensions(info.width, info.height, &why)) return fail(why);

    auto impl = std::make_unique<Impl>();
    jpeg_decompress_struct& c = impl->cinfo;
    installErrors(impl->errors);
    c.err = &impl->errors.pub;
    if (!readHeader(impl.get(), &in)) return fail(impl->errors.message);
    if (c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK || c.num_components == 4)
        return fail("CMYK JPEG");
    if (jpeg_has_multiple_scans(&c)) return fail("progressive JPEG");
    if (!codec::checkDimensions(c.image_width, c.image_height, &why)) return fail(why);
    if (!startDecoding(impl.get(), scaleDenominator)) return fail(impl->errors.message);
    impl->space = codec::spaceForICC(info.icc);
    impl->orientation = info.exifOrientation >= 1 && info.exifOrientation <= 8 ? info.exifOrientation : 1;
    return std::unique_ptr<JPEGRowReader>(new JPEGRowReader(std::move(impl)));
}

int JPEGRowReader::width() const { return static_cast<int>(impl_->cinfo.output_width); }
int JPEGRowReader::height() const { return static_cast<int>(impl_->cinfo.output_height); }
const ColorSpacePtr& JPEGRowReader::colorSpace() const { return impl_->space; }
int JPEGRowReader::exifOrientation() const { return impl_->orientation; }
int JPEGRowReader::rowGroup() const {
    return std::max(1, impl_->cinfo.max_v_samp_factor * impl_->cinfo.min_DCT_scaled_size);
}

int JPEGRowReader::read(std::uint8_t* dst, std::size_t stride, int rows, std::string* error) {
    jpeg_decompress_struct& c = impl_->cinfo;
    if (!dst || rows <= 0 || c.output_scanline >= c.output_height) return 0;
    const int wanted = std::min<int>(rows, static_cast<int>(c.output_height - c.output_scanline));
    constexpr int kBatch = 16;
    JSAMPROW pointers[kBatch];
    int done = 0;
    while (done < wanted) {
        const int n = std::min(kBatch, wanted - done);
        for (int i = 0; i < n; ++i) pointers[i] = dst + static_cast<std::size_t>(done + i) * stride;
        const int got = readLines(impl_.get(), pointers, n);
        if (got < 0) {
            if (error) *error = impl_->errors.message;
            return -1;
        }
        if (impl_->errors.endedEarly) {
            if (error) *error = "truncated JPEG data (premature end of data segment)";
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

bool JPEGRowReader::cropColumns(int* x, int* width, std::string* error) {
    jpeg_decompress_struct& c = impl_->cinfo;
    if (!x || !width || *x < 0 || *width <= 0 || std::int64_t(*x) + *width > std::int64_t(c.output_width) ||
        c.output_scanline != 0) {
        if (error) *error = "no such columns";
        return false;
    }
    if (*x == 0 && *width == static_cast<int>(c.output_width)) return true;
    JDIMENSION cx = static_cast<JDIMENSION>(*x), cw = static_cast<JDIMENSION>(*width);
    if (!cropLines(impl_.get(), &cx, &cw)) {
        if (error) *error = impl_->errors.message;
        return false;
    }
    *x = static_cast<int>(cx);
    *width = static_cast<int>(cw);
    return true;
}

int JPEGRowReader::skip(int rows, std::string* error) {
    jpeg_decompress_struct& c = impl_->cinfo;
    if (rows <= 0 || c.output_scanline >= c.output_height) return 0;
    const int n = skipLines(impl_.get(), std::min<int>(rows, static_cast<int>(c.output_height - c.output_scanline)));
    if (n < 0 || impl_->errors.endedEarly) {
        if (error) *error = n < 0 ? impl_->errors.message : "truncated JPEG data (premature end of data segment)";
        return -1;
    }
    return n;
}

// ---- Thumbnails ---------------------------------------------------------------------------------

namespace {

// The scale the whole decoder picks for a thumbnail: the smallest of 1/2, 1/4 and 1/8 whose
// longest side still reaches maxPixelSide (libjpeg rounds scaled sides up, as TurboJPEG does).
int thumbnailDenominator(const codec::ProbeInfo& info, int maxPixelSide) {
    const std::int64_t longest = std::max<std::int64_t>(info.width, info.height);
    int denominator = 1;
    for (int d : {2, 4, 8})
        if (longest > maxPixelSide && (longest + d - 1) / d >= maxPixelSide) denominator = d;
    return denominator;
}

}  // namespace

struct JPEGThumbnailRows::Impl {
    std::unique_ptr<JPEGRowReader> reader;
    int sw = 0, sh = 0, tw = 0, th = 0;
    // After start():
    std::unique_ptr<pixel::AreaRows> rows;
    int cropX = 0, cropW = 0, nextRow = 0, endRow = 0;
    const ColorSpace* to = nullptr;
    int firstColumn = 0;          // the source column each ring row starts with
    std::size_t rowBytes = 0;     // of a source row as the reader gives it
    std::vector<std::uint8_t> ring;
    int slots = 0, read = 0;      // ring rows; source rows read (or skipped) so far
    bool broken = false;
    std::string why;
    DecodeBudget::Ticket ticket;

    static constexpr int kBatch = 8;

    // Source row k, read into the ring when the averaging first reaches it.
    const std::uint8_t* sourceRow(int k) {
        if (broken || k < 0 || k >= sh || k < read - slots) return nullptr;
        while (read <= k) {
            const int slot = read % slots;
            const int n = std::min({slots - slot, sh - read, kBatch});
            const int got = reader->read(ring.data() + std::size_t(slot) * rowBytes, rowBytes, n, &why);
            if (got <= 0) {
                broken = true;
                return nullptr;
            }
            read += got;
        }
        return ring.data() + std::size_t(k % slots) * rowBytes;
    }
};

JPEGThumbnailRows::JPEGThumbnailRows(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
JPEGThumbnailRows::~JPEGThumbnailRows() = default;

std::unique_ptr<JPEGThumbnailRows> JPEGThumbnailRows::open(const std::uint8_t* data, std::size_t size,
                                                           int maxPixelSide, std::string* error) {
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (maxPixelSide < 1) return fail("invalid thumbnail size");
    codec::ProbeInfo info;
    std::string why;
    if (!data || !codec::probeJPEG(data, size, &info, &why)) return fail(why.empty() ? "no data" : why);
    if (!codec::checkDimensions(info.width, info.height, &why)) return fail(why);
    codec::countDecode();
    auto impl = std::make_unique<Impl>();
    try {
        codec::failpoint("decode");
        impl->reader = JPEGRowReader::open(data, size, thumbnailDenominator(info, maxPixelSide), &why);
    } catch (...) {
        return fail(codec::reasonForCurrentException());
    }
    if (!impl->reader) return fail(why);
    if (impl->reader->exifOrientation() != 1) return fail("the picture is stored turned");
    impl->sw = impl->reader->width();
    impl->sh = impl->reader->height();
    codec::thumbnailSize(impl->sw, impl->sh, maxPixelSide, &impl->tw, &impl->th);
    return std::unique_ptr<JPEGThumbnailRows>(new JPEGThumbnailRows(std::move(impl)));
}

int JPEGThumbnailRows::width() const { return impl_->tw; }
int JPEGThumbnailRows::height() const { return impl_->th; }
const ColorSpacePtr& JPEGThumbnailRows::colorSpace() const { return impl_->reader->colorSpace(); }

bool JPEGThumbnailRows::start(int x, int y, int w, int h, const ColorSpace* to, std::string* error) {
    Impl& m = *impl_;
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (m.rows) return fail("already started");
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || std::int64_t(x) + w > m.tw || std::int64_t(y) + h > m.th)
        return fail("the crop is outside the picture");
    try {
        auto rows = std::make_unique<pixel::AreaRows>(m.sw, m.sh, m.tw, m.th, x, x + w);
        if (!rows->ok()) return fail("no averaging for this size");
        const int window = pixel::areaStreamWindow(m.sh, m.th);
        if (window <= 0) return fail("no averaging for this size");
        // Only the columns the averaging reads are decoded, with a margin of a few blocks so that the
        // decoder's smoothing of the colour planes sees the same neighbours as in a whole row.
        constexpr int kMargin = 16;
        int cx = std::max(0, rows->firstSourceColumn() - kMargin);
        int cw = std::min(m.sw, rows->endSourceColumn() + kMargin) - cx;
        std::string why;
        if (!m.reader->cropColumns(&cx, &cw, &why)) return fail(why);
        m.firstColumn = cx;
        m.rowBytes = static_cast<std::size_t>(cw) * 4;
        m.slots = window + Impl::kBatch;
        m.ticket = DecodeBudget::shared().acquire(std::uint64_t(m.slots) * m.rowBytes);
        m.ring.resize(static_cast<std::size_t>(m.slots) * m.rowBytes);
        // The rows above the first the crop reads are passed over.
        const int first = rows->firstSourceRow(y);
        while (m.read < first) {
            const int n = m.reader->skip(first - m.read, &why);
            if (n <= 0) return fail(n < 0 ? why : "truncated JPEG data");
            m.read += n;
        }
        m.rows = std::move(rows);
    } catch (const std::bad_alloc&) {
        return fail("out of memory for the picture");
    }
    m.cropX = x;
    m.cropW = w;
    m.nextRow = y;
    m.endRow = y + h;
    m.to = to && !to->isSame(*m.reader->colorSpace()) ? to : nullptr;
    return true;
}

int JPEGThumbnailRows::read(std::uint8_t* dst, std::size_t stride, int rows, std::string* error) {
    Impl& m = *impl_;
    if (!m.rows) {
        if (error) *error = "not started";
        return -1;
    }
    int done = 0;
    const std::function<const std::uint8_t*(int)> source = [&m](int k) { return m.sourceRow(k); };
    for (; done < rows && m.nextRow < m.endRow; ++done, ++m.nextRow) {
        // Every source row the result row reads is asked for first, so that a missing one ends the
        // reading before the row is written.
        for (int k = m.rows->firstSourceRow(m.nextRow); k < m.rows->endSourceRow(m.nextRow); ++k)
            if (!m.sourceRow(k)) {
                if (error) *error = m.why.empty() ? "truncated JPEG data" : m.why;
                return -1;
            }
        std::uint8_t* out = dst + static_cast<std::size_t>(done) * stride;
        m.rows->row(m.nextRow, source, m.firstColumn, out);
        if (m.to)
            convertPixels(out, static_cast<std::size_t>(m.cropW), PixelOrder::BGRA, true, *m.reader->colorSpace(), *m.to);
    }
    return done;
}

ImagePtr thumbnailJPEG(const std::uint8_t* data, std::size_t size, int maxPixelSide, std::string* error,
                       const std::function<bool()>& keepGoing) {
    auto fail = [error](std::string why) -> ImagePtr {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (maxPixelSide < 1) return fail("invalid thumbnail size");
    codec::ProbeInfo info;
    std::string why;
    if (!data || !codec::probeJPEG(data, size, &info, &why)) return fail(why.empty() ? "no data" : why);
    if (!codec::checkDimensions(info.width, info.height, &why)) return fail(why);
    const int denominator = thumbnailDenominator(info, maxPixelSide);
    codec::countDecode();
    try {
        codec::failpoint("decode");
        auto reader = JPEGRowReader::open(data, size, denominator, &why);
        if (!reader) return fail(why);
        const int sw = reader->width(), sh = reader->height();
        int tw = 0, th = 0;
        codec::thumbnailSize(sw, sh, maxPixelSide, &tw, &th);
        const bool reduces = tw != sw || th != sh;
        const int window = reduces ? pixel::areaStreamWindow(sh, th) : 0;
        if (reduces && window <= 0) return fail("no averaging for this size");
        const std::size_t rowBytes = static_cast<std::size_t>(sw) * 4;
        DecodeBudget::Ticket ticket = DecodeBudget::shared().acquire(
            static_cast<std::uint64_t>(tw) * std::uint64_t(th) * 4 + std::uint64_t(reduces ? window + 8 : 0) * rowBytes);
        BitmapPtr out = codec::allocateBitmap(tw, th, false, reader->colorSpace(), &why);
        if (!out) return fail(why);
        bool stopped = false;
        if (!reduces) {
            if (keepGoing && !keepGoing()) return fail(kThumbnailStopped);
            if (reader->read(out->data(), out->bytesPerRow(), sh, &why) != sh)
                return fail(why.empty() ? "truncated JPEG data" : why);
        } else {
            // Source row k lives in slot k % slots while it may still be asked for. Rows are read
            // in batches of up to kBatch as the averaging reaches them; the ring has kBatch slots
            // more than the averaging's window, so a batch never overwrites a row still in use.
            constexpr int kBatch = 8;
            const int slots = window + kBatch;
            std::vector<std::uint8_t> ring(static_cast<std::size_t>(slots) * rowBytes);
            int read = 0;   // rows read so far
            bool broken = false;
            auto sourceRow = [&](int k) -> const std::uint8_t* {
                if (broken || k < 0 || k >= sh || k < read - slots) return nullptr;
                while (read <= k) {
                    if (keepGoing && !keepGoing()) {
                        stopped = broken = true;
                        return nullptr;
                    }
                    const int slot = read % slots;
                    const int n = std::min({slots - slot, sh - read, kBatch});
                    const int got = reader->read(ring.data() + std::size_t(slot) * rowBytes, rowBytes, n, &why);
                    if (got <= 0) {
                        broken = true;
                        return nullptr;
                    }
                    read += got;
                }
                return ring.data() + std::size_t(k % slots) * rowBytes;
            };
            if (!pixel::areaReduceStream(sw, sh, out->data(), out->bytesPerRow(), tw, th, sourceRow))
                return fail(stopped  ? std::string(kThumbnailStopped)
                            : broken ? (why.empty() ? "truncated JPEG data" : why)
                                     : "the rows could not be averaged");
        }
        return Image::make(std::move(out), 1.0, orientationFromExif(reader->exifOrientation()));
    } catch (const std::bad_alloc&) {
        return fail("out of memory for the picture");
    } catch (...) {
        return fail(codec::reasonForCurrentException());
    }
}

// ---- A region averaged onto a rectangle off whole pixels --------------------------------------

namespace {

// The fixed point of the whole-bitmap reduction (internal/area_kernels.h).
constexpr int kAreaWeightBits = pixel::area::kWeightBits;
constexpr std::int32_t kAreaOne = pixel::area::kOne;
constexpr int kAreaFractionBits = pixel::area::kFractionBits;

// The source pixels under one output pixel along a side, with weights adding up to kAreaOne
// (padded to an even count with a zero weight), and the part of the pixel the rectangle covers.
struct AreaSpan {
    int first = 0;
    int count = 0;
    std::size_t at = 0;
    double cover = 1;
};

struct AreaAxis {
    std::vector<AreaSpan> spans;
    std::vector<std::int16_t> weights;
    int firstSource = 0, endSource = 0;   // the source pixels any weight reads, padding included
    int window = 0;                       // the most source pixels one output pixel reads
};

// Output pixels [b0, b1) of the rectangle side [t0, t1) that shows the source side [s0, s1) of a
// side of n source pixels (pixel k covers [k, k + 1)). Each output pixel averages the source under
// the covered part of it; the weights are differences of the rounded running share.
AreaAxis areaAxis(double s0, double s1, int n, double t0, double t1, int b0, int b1) {
    AreaAxis axis;
    const double r = (s1 - s0) / (t1 - t0);
    axis.firstSource = n;
    axis.spans.reserve(std::size_t(std::max(0, b1 - b0)));
    for (int i = b0; i < b1; ++i) {
        const double a = std::max(double(i), t0), b = std::min(double(i) + 1, t1);
        AreaSpan span;
        span.cover = std::clamp(b - a, 0.0, 1.0);
        double u0 = std::clamp(s0 + (a - t0) * r, 0.0, double(n));
        double u1 = std::clamp(s0 + (b - t0) * r, u0, double(n));
        if (!(u1 - u0 > 1e-9)) {   // a sliver of a pixel: the source pixel under it
            const double k = std::clamp(std::floor(u0), 0.0, double(n - 1));
            u0 = k;
            u1 = k + 1;
        }
        // Slivers of a source pixel left by rounding (under 1e-7 of it) are not read.
        const int k0 = std::clamp(int(std::floor(u0 + 1e-7)), 0, n - 1);
        const int k1 = std::clamp(int(std::ceil(u1 - 1e-7)), k0 + 1, n);
        span.first = k0;
        span.count = (k1 - k0 + 1) & ~1;
        span.at = axis.weights.size();
        const double length = u1 - u0;
        double covered = 0;
        std::int64_t before = 0;
        for (int k = k0; k < k1; ++k) {
            covered += std::max(0.0, std::min(u1, double(k) + 1) - std::max(u0, double(k)));
            const std::int64_t share = k + 1 == k1 ? kAreaOne : std::llround(covered / length * kAreaOne);
            axis.weights.push_back(std::int16_t(std::clamp<std::int64_t>(share - before, 0, kAreaOne - 1)));
            before = std::max(before, share);
        }
        if ((k1 - k0) % 2) axis.weights.push_back(0);
        axis.firstSource = std::min(axis.firstSource, k0);
        axis.endSource = std::max(axis.endSource, k0 + span.count);
        axis.window = std::max(axis.window, k1 - k0);
        axis.spans.push_back(span);
    }
    return axis;
}

bool finiteRect(const Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

}  // namespace

// The decoding a JPEGAreaSource shares: rows decoded top to bottom into chunks of kChunkRows rows,
// chunks let go once every live reader is far enough below them.
struct JPEGAreaSource::Impl {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    mutable std::mutex m;
    std::condition_variable cv;
    bool tried = false;      // the decoder was opened (or failed to) for the first reader
    bool started = false;    // its columns are chosen and the rows above the first reader passed
    std::unique_ptr<JPEGRowReader> reader;
    std::string openError;
    int denominator = 0, width = 0, height = 0;
    int firstColumn = 0, columns = 0;
    std::size_t rowBytes = 0;
    // Row k lives in slot k % ringRows from its decoding until it is let go; rows are decoded a
    // batch at a time into free slots.
    static constexpr int kBatchRows = 16;
    std::vector<std::uint8_t> ring;
    int ringRows = 0;
    int ringStart = 0;       // the first row decoded
    int decoded = 0;         // rows decoded (or passed over) so far
    int base = 0;            // rows above it are let go
    int keep = 0;            // rows kept above the lowest row a reader or hold still needs
    int ahead = 0;           // rows decoded at most below the lowest reader's, but by that reader
    bool decoding = false;   // a reader is decoding the next rows (outside the lock)
    bool broken = false;
    std::string why;
    std::list<int> lows;     // the first row each live reader may still ask for
    // Holds: the rows they keep, and the thread whose next reader takes each over.
    struct Held {
        int low;
        std::thread::id owner;
        std::uint64_t id;
    };
    std::list<Held> holds;
    std::uint64_t nextHold = 0;
    int decoders = 0;

    // Decoding stays within about this many bytes of rows below the lowest row a live reader
    // needs, so that readers waiting for rows far down do not decode the whole photo into memory
    // before the readers above have taken their rows.
    static constexpr std::size_t kAheadBytes = std::size_t(6) << 20;

    int lowestReader() const { return lows.empty() ? decoded : *std::min_element(lows.begin(), lows.end()); }

    // Under the lock, by the first reader: the ring for readers reading `window` rows at a time.
    void makeRing(int window, int first) {
        // Pieces overlap by a few dozen of their own rows; a reader reads `window` rows for one of its own.
        keep = 24 * window + 32;
        ahead = std::max(keep + 2 * kBatchRows, int(kAheadBytes / std::max<std::size_t>(rowBytes, 1)));
        int rows = std::min(keep + ahead + 2 * kBatchRows, height - first + kBatchRows);
        rows = (rows + kBatchRows - 1) / kBatchRows * kBatchRows;
        ring.resize(std::size_t(rows) * rowBytes);
        ringRows = rows;
        ringStart = first;
    }

    // Whether a reader reading `window` rows at a time always finds room for them in the ring.
    bool roomFor(int window) const {
        return ringRows > 0 && (ringRows >= height - ringStart || window + 2 + 2 * kBatchRows <= ringRows - keep);
    }

    // Under the lock.
    void letGo() {
        if ((lows.empty() && holds.empty()) || !started) return;
        int low = lowestReader();
        for (const Held& h : holds) low = std::min(low, h.low);
        base = std::clamp(low - keep, base, decoded);
    }

    // Row k for the reader whose lowest row is *low, decoded when no reader has reached it yet;
    // nullptr and a reason when the data breaks off before it (or it was let go).
    const std::uint8_t* row(int k, const int* low, std::string* error) {
        std::unique_lock lock(m);
        for (;;) {
            if (k < base || k >= height) {
                *error = "the rows were let go";
                return nullptr;
            }
            if (k < decoded) return ring.data() + std::size_t(k % ringRows) * rowBytes;
            if (broken) {
                *error = why;
                return nullptr;
            }
            // The next rows, up to the end of the ring, into slots whose rows are let go. Only the
            // lowest reader decodes further than `ahead` below itself.
            const int n = std::min({kBatchRows, ringRows - decoded % ringRows, height - decoded});
            letGo();   // the slots of rows every reader and hold is done with
            if (decoding || decoded + n > base + ringRows || (decoded - lowestReader() >= ahead && *low > lowestReader())) {
                cv.wait(lock);
                continue;
            }
            std::uint8_t* dst = ring.data() + std::size_t(decoded % ringRows) * rowBytes;
            decoding = true;
            lock.unlock();
            std::string e;
            const int got = reader->read(dst, rowBytes, n, &e);
            lock.lock();
            decoding = false;
            if (got <= 0) {
                broken = true;
                why = e.empty() ? "truncated JPEG data" : e;
            } else {
                decoded += got;
            }
            cv.notify_all();
        }
    }
};

struct JPEGAreaRows::Impl {
    std::unique_ptr<JPEGRowReader> reader;   // its own decoder (none when it reads a shared one)
    std::shared_ptr<JPEGAreaSource::Impl> shared;
    std::list<int>::iterator low;            // its entry in the shared decoding's lows
    ColorSpacePtr space;                     // of the file
    JPEGAreaRows::Box box;
    AreaAxis xs, ys;
    std::vector<int> partialColumns;   // of the box, where the rectangle covers part of a pixel
    const ColorSpace* to = nullptr;
    int sh = 0;                    // decoded rows
    int firstColumn = 0;           // the decoded column each ring row starts with
    std::size_t rowBytes = 0;      // of a ring row
    std::vector<std::uint8_t> ring;
    std::vector<std::int32_t> sums;
    std::vector<std::int16_t> row;
    // With AVX2: the source rows and weights of an output row, and, where no output pixel spans
    // more than four columns, each pixel's first column in `row` and its weights laid out for
    // sumFourColumnsAVX2 (none otherwise).
    bool avx2 = false;
    std::vector<const std::uint8_t*> taps;
    std::vector<std::int16_t> tapWeights;
    std::vector<int> acrossFirst;
    std::vector<std::int16_t> acrossWide;
    int slots = 0, read = 0;       // ring rows; source rows read (or skipped) so far
    int nextRow = 0;               // of the box
    bool started = false;          // the rows above the first one read are passed over
    bool broken = false;
    std::string why;
    DecodeBudget::Ticket ticket;

    static constexpr int kBatch = 8;

    // Passes over the source rows above the first that the next row weighs, in one go: the
    // decoder gives other rows after a pass that follows one ending inside a row of blocks.
    bool start() {
        if (started) return !broken;
        started = true;
        // A shared decoding serves any row it still keeps; it has nothing to pass over here.
        if (shared || nextRow >= box.height || ys.spans.empty()) return true;
        const int first = ys.spans[std::size_t(nextRow)].first;
        while (read < first) {
            const int n = reader->skip(first - read, &why);
            if (n <= 0) {
                broken = true;
                if (n == 0 || why.empty()) why = "truncated JPEG data";
                return false;
            }
            read += n;
        }
        return true;
    }

    ~Impl() {
        if (!shared) return;
        {
            std::lock_guard lock(shared->m);
            shared->lows.erase(low);
            shared->letGo();
        }
        shared->cv.notify_all();
    }

    // From now on only rows from k on are asked for.
    void passed(int k) {
        if (!shared) return;
        {
            std::lock_guard lock(shared->m);
            if (k <= *low) return;
            const bool lowest = *low == shared->lowestReader();
            *low = k;
            shared->letGo();
            if (!lowest) return;
        }
        shared->cv.notify_all();   // readers waiting for the lowest one to move on
    }

    const std::uint8_t* sourceRow(int k) {
        if (shared) {
            if (broken) return nullptr;
            const std::uint8_t* p = shared->row(k, &*low, &why);
            if (!p) {
                broken = true;
                if (why.empty()) why = "truncated JPEG data";
            }
            return p;
        }
        if (broken || k < 0 || k >= sh || k < read - slots) return nullptr;
        while (read <= k) {
            const int slot = read % slots;
            const int n = std::min({slots - slot, sh - read, kBatch});
            const int got = reader->read(ring.data() + std::size_t(slot) * rowBytes, rowBytes, n, &why);
            if (got <= 0) {
                broken = true;
                if (why.empty()) why = "truncated JPEG data";
                return nullptr;
            }
            read += got;
        }
        return ring.data() + std::size_t(k % slots) * rowBytes;
    }
};

JPEGAreaRows::JPEGAreaRows(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
JPEGAreaRows::~JPEGAreaRows() = default;

namespace {

// JPEGAreaRows::open, reading `shared`'s decoding where it can.
std::unique_ptr<JPEGAreaRows::Impl> openAreaRows(const Input& in, const Rect& source, const Rect& target,
                                                 const ColorSpace* to, std::shared_ptr<JPEGAreaSource::Impl> shared,
                                                 std::string* error) {
    using Impl = JPEGAreaRows::Impl;
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (!finiteRect(source) || !finiteRect(target) || !(source.width() > 0) || !(source.height() > 0) ||
        !(target.width() > 0) || !(target.height() > 0))
        return fail("an empty region or rectangle");
    constexpr double kFar = 1 << 28;
    if (std::abs(target.minX()) > kFar || std::abs(target.minY()) > kFar || std::abs(target.maxX()) > kFar ||
        std::abs(target.maxY()) > kFar)
        return fail("the rectangle is out of range");
    codec::ProbeInfo info;
    std::string why;
    if (in.empty() || !codec::probeJPEG(in.head(), in.headSize(), &info, &why))
        return fail(why.empty() ? "no data" : why);
    if (!codec::checkDimensions(info.width, info.height, &why)) return fail(why);
    constexpr double kSlack = 1e-6;
    if (source.minX() < -kSlack || source.minY() < -kSlack || source.maxX() > info.width + kSlack ||
        source.maxY() > info.height + kSlack)
        return fail("the region is outside the picture");
    // The coarsest reduced decode that keeps at least the rectangle's pixels.
    int denominator = 0;
    for (int d : {8, 4, 2, 1})
        if (source.width() / d >= target.width() - kSlack && source.height() / d >= target.height() - kSlack) {
            denominator = d;
            break;
        }
    if (denominator == 0) return fail("the rectangle is larger than the region");
    if (source.width() / denominator > 128 * target.width() || source.height() / denominator > 128 * target.height())
        return fail("the rectangle is too small for the region");
    auto impl = std::make_unique<Impl>();
    Impl& m = *impl;
    const std::shared_ptr<JPEGAreaSource::Impl> owner = shared;
    // A decoder of its own, as the one a shared decoding would have been.
    auto openOwn = [&]() -> bool {
        codec::countDecode();
        try {
            codec::failpoint("decode");
            m.reader = in.file ? JPEGRowReader::open(in.file, denominator, &why)
                               : JPEGRowReader::open(in.data, in.size, denominator, &why);
        } catch (...) {
            why = codec::reasonForCurrentException();
            return false;
        }
        if (!m.reader) return false;
        if (m.reader->exifOrientation() != 1) {
            why = "the picture is stored turned";
            return false;
        }
        m.space = m.reader->colorSpace();
        if (owner) {
            std::lock_guard lock(owner->m);
            ++owner->decoders;
        }
        return true;
    };
    int sw = 0;
    if (shared) {
        std::lock_guard lock(shared->m);
        if (!shared->tried) {
            shared->tried = true;
            codec::countDecode();
            try {
                codec::failpoint("decode");
                shared->reader = in.file ? JPEGRowReader::open(in.file, denominator, &shared->openError)
                                         : JPEGRowReader::open(in.data, in.size, denominator, &shared->openError);
            } catch (...) {
                shared->openError = codec::reasonForCurrentException();
            }
            if (shared->reader && shared->reader->exifOrientation() != 1) {
                shared->reader.reset();
                shared->openError = "the picture is stored turned";
            }
            if (shared->reader) {
                ++shared->decoders;
                shared->denominator = denominator;
                shared->width = shared->reader->width();
                shared->height = shared->reader->height();
            }
        }
        if (!shared->reader) return fail(shared->openError);
        if (shared->denominator == denominator) {
            sw = shared->width;
            m.sh = shared->height;
            m.space = shared->reader->colorSpace();
        } else {
            shared.reset();
        }
    }
    if (!shared) {
        if (!openOwn()) return fail(why);
        sw = m.reader->width();
        m.sh = m.reader->height();
    }
    const double d = denominator;
    JPEGAreaRows::Box& b = m.box;
    b.x = int(std::floor(target.minX()));
    b.y = int(std::floor(target.minY()));
    b.width = int(std::ceil(target.maxX())) - b.x;
    b.height = int(std::ceil(target.maxY())) - b.y;
    try {
        m.xs = areaAxis(source.minX() / d, source.maxX() / d, sw, target.minX(), target.maxX(), b.x, b.x + b.width);
        m.ys = areaAxis(source.minY() / d, source.maxY() / d, m.sh, target.minY(), target.maxY(), b.y, b.y + b.height);
        for (int x = 0; x < b.width; ++x)
            if (m.xs.spans[std::size_t(x)].cover < 1) m.partialColumns.push_back(x);
        // The columns the weights read, with a margin of a few blocks so that the decoder's
        // smoothing of the colour planes sees the neighbours it sees in a whole row.
        constexpr int kMargin = 16;
        int cx = std::max(0, m.xs.firstSource - kMargin);
        int cw = std::min(sw, m.xs.endSource + kMargin) - cx;
        const int first = m.ys.spans.empty() ? 0 : m.ys.spans.front().first;
        if (shared) {
            std::lock_guard lock(shared->m);
            JPEGAreaSource::Impl& s = *shared;
            if (!s.started) {
                // The first reader chooses the columns and passes over the rows above its own.
                s.started = true;
                if (!s.reader->cropColumns(&cx, &cw, &s.openError)) {
                    s.broken = true;
                    s.why = s.openError;
                } else {
                    s.firstColumn = cx;
                    s.columns = cw;
                    s.rowBytes = std::size_t(cw) * 4;
                    // Rows a hold keeps are not passed over (a reader opening later may need them).
                    int start = first;
                    for (const JPEGAreaSource::Impl::Held& h : s.holds)
                        if (h.owner != std::this_thread::get_id()) start = std::min(start, h.low);
                    s.makeRing(m.ys.window, start);
                    while (s.decoded < start) {
                        std::string e;
                        const int n = s.reader->skip(start - s.decoded, &e);
                        if (n <= 0) {
                            s.broken = true;
                            s.why = n < 0 ? e : "truncated JPEG data";
                            break;
                        }
                        s.decoded += n;
                    }
                    s.base = s.decoded;
                }
            }
            if (s.broken && s.decoded <= first) return fail(s.why);
            // A reader that reads more rows at a time than the ring leaves it room for decodes on its own.
            if (s.firstColumn <= cx && s.firstColumn + s.columns >= cx + cw && first >= s.base && s.roomFor(m.ys.window)) {
                m.low = s.lows.insert(s.lows.end(), first);
                // The reader's rows keep from now on: the hold its thread took for it ends.
                s.holds.remove_if([](const JPEGAreaSource::Impl::Held& h) { return h.owner == std::this_thread::get_id(); });
                s.letGo();
                s.cv.notify_all();
                m.firstColumn = s.firstColumn;
                m.rowBytes = s.rowBytes;
                m.shared = shared;
            } else {
                shared.reset();
            }
        }
        if (!shared) {
            if (!m.reader && !openOwn()) return fail(why);
            if (!m.reader->cropColumns(&cx, &cw, &why)) return fail(why);
            m.firstColumn = cx;
            m.rowBytes = std::size_t(cw) * 4;
        }
        const int columns = int(m.rowBytes / 4);
        m.slots = m.ys.window + 2 + Impl::kBatch;
        // The pass across reads up to one padded pixel past the columns decoded (three with the
        // four-column kernel, whose weights there are 0).
        const std::size_t values = std::size_t(columns + 4) * 4;
#if defined(VL_AREA_AVX2)
        m.avx2 = pixel::area::hasAVX2();
        if (m.avx2) {
            m.taps.resize(std::size_t(m.ys.window) + 2);
            m.tapWeights.resize(std::size_t(m.ys.window) + 2);
        }
        if (m.avx2 && m.xs.window <= 4) {
            m.acrossFirst.resize(std::size_t(b.width));
            m.acrossWide.assign(std::size_t(b.width) * 16, 0);
            for (int x = 0; x < b.width; ++x) {
                const AreaSpan& h = m.xs.spans[std::size_t(x)];
                m.acrossFirst[std::size_t(x)] = h.first - m.firstColumn;
                std::int16_t* wide = m.acrossWide.data() + std::size_t(x) * 16;
                for (int k = 0; k < h.count; k += 2)
                    for (int c = 0; c < 4; ++c) {
                        wide[k * 4 + 2 * c] = m.xs.weights[h.at + std::size_t(k)];
                        wide[k * 4 + 2 * c + 1] = m.xs.weights[h.at + std::size_t(k) + 1];
                    }
            }
        }
#endif
        m.ticket = DecodeBudget::shared().acquire(std::uint64_t(m.slots) * m.rowBytes + values * 6);
        if (!m.shared) m.ring.resize(std::size_t(m.slots) * m.rowBytes);
        m.sums.assign(values, 0);
        m.row.assign(values, 0);
    } catch (const std::bad_alloc&) {
        return fail("out of memory for the picture");
    }
    m.to = to && !to->isSame(*m.space) ? to : nullptr;
    return impl;
}

}  // namespace

std::unique_ptr<JPEGAreaRows> JPEGAreaRows::open(const std::uint8_t* data, std::size_t size, const Rect& source,
                                                 const Rect& target, const ColorSpace* to, std::string* error) {
    auto impl = openAreaRows(Input{data, size, nullptr}, source, target, to, nullptr, error);
    if (!impl) return nullptr;
    return std::unique_ptr<JPEGAreaRows>(new JPEGAreaRows(std::move(impl)));
}

std::unique_ptr<JPEGAreaRows> JPEGAreaRows::open(const JPEGFilePtr& file, const Rect& source, const Rect& target,
                                                 const ColorSpace* to, std::string* error) {
    if (!file) {
        if (error) *error = "no data";
        return nullptr;
    }
    auto impl = openAreaRows(Input{nullptr, 0, file}, source, target, to, nullptr, error);
    if (!impl) return nullptr;
    return std::unique_ptr<JPEGAreaRows>(new JPEGAreaRows(std::move(impl)));
}

const JPEGAreaRows::Box& JPEGAreaRows::box() const { return impl_->box; }
const ColorSpacePtr& JPEGAreaRows::colorSpace() const { return impl_->space; }

int JPEGAreaRows::read(std::uint8_t* dst, std::size_t stride, int rows, std::string* error) {
    Impl& m = *impl_;
    if (!m.broken && rows > 0) m.start();
    if (m.broken) {
        if (error) *error = m.why;
        return -1;
    }
    constexpr int kRound = 1 << (kAreaWeightBits - kAreaFractionBits - 1);
    const std::size_t v0 = std::size_t(m.xs.firstSource - m.firstColumn) * 4;
    const std::size_t v1 = std::min(std::size_t(m.xs.endSource - m.firstColumn) * 4, m.rowBytes);
    int done = 0;
    for (; done < rows && m.nextRow < m.box.height; ++done, ++m.nextRow) {
        const AreaSpan& v = m.ys.spans[std::size_t(m.nextRow)];
        m.passed(v.first);
        // Every source row the output row weighs is asked for first, so that a missing one ends
        // the reading before the row is written.
        for (int k = 0; k < v.count; ++k)
            if ((k % 2 == 0 || m.ys.weights[v.at + std::size_t(k)] != 0) && !m.sourceRow(v.first + k)) {
                if (done > 0) return done;
                if (error) *error = m.why;
                return -1;
            }
        // Down: the covered source rows, two at a time.
        if (m.avx2) {
#if defined(VL_AREA_AVX2)
            for (int k = 0; k < v.count; k += 2) {
                const std::int16_t wa = m.ys.weights[v.at + std::size_t(k)], wb = m.ys.weights[v.at + std::size_t(k) + 1];
                const std::uint8_t* a = m.sourceRow(v.first + k);
                m.taps[std::size_t(k)] = a + v0;
                m.taps[std::size_t(k) + 1] = (wb ? m.sourceRow(v.first + k + 1) : a) + v0;
                m.tapWeights[std::size_t(k)] = wa;
                m.tapWeights[std::size_t(k) + 1] = wb;
            }
            pixel::area::weightRowsToValuesAVX2(m.row.data() + v0, m.taps.data(), m.tapWeights.data(), v.count, v1 - v0);
#endif
        } else {
            for (int k = 0; k < v.count; k += 2) {
                const std::int16_t wa = m.ys.weights[v.at + std::size_t(k)], wb = m.ys.weights[v.at + std::size_t(k) + 1];
                const std::uint8_t* a = m.sourceRow(v.first + k);
                const std::uint8_t* c = wb ? m.sourceRow(v.first + k + 1) : a;
                pixel::area::weightRows(m.sums.data() + v0, a + v0, c + v0, wa, wb, v1 - v0, k == 0);
            }
            for (std::size_t i = v0; i < v1; ++i)
                m.row[i] = static_cast<std::int16_t>((m.sums[i] + kRound) >> (kAreaWeightBits - kAreaFractionBits));
        }
        // Across.
        std::uint8_t* out = dst + std::size_t(done) * stride;
        if (!m.acrossFirst.empty()) {
#if defined(VL_AREA_AVX2)
            pixel::area::sumFourColumnsAVX2(m.row.data(), m.acrossFirst.data(), m.acrossWide.data(), m.box.width, out);
#endif
        } else {
            for (int x = 0; x < m.box.width; ++x) {
                const AreaSpan& h = m.xs.spans[std::size_t(x)];
                pixel::area::sumColumns(m.row.data() + std::size_t(h.first - m.firstColumn) * 4,
                                        m.xs.weights.data() + h.at, h.count, out + std::size_t(x) * 4);
            }
        }
        if (m.to) convertPixels(out, std::size_t(m.box.width), PixelOrder::BGRA, false, *m.space, *m.to);
        // The covered part of each pixel: its alpha, the colour premultiplied by it. Inside the
        // rectangle the pixels are whole (their alpha is 255 already); only the edges share.
        auto cover = [&](int x) {
            std::uint8_t* p = out + std::size_t(x) * 4;
            const int a = static_cast<int>(255 * m.xs.spans[std::size_t(x)].cover * v.cover + 0.5);
            if (a >= 255) return;
            for (int c = 0; c < 3; ++c) p[c] = std::uint8_t((p[c] * a + 127) / 255);
            p[3] = std::uint8_t(a);
        };
        if (v.cover < 1) {
            for (int x = 0; x < m.box.width; ++x) cover(x);
        } else {
            for (int x : m.partialColumns) cover(x);
        }
    }
    return done;
}

int JPEGAreaRows::skip(int rows, std::string* error) {
    Impl& m = *impl_;
    if (m.broken || m.started || m.nextRow != 0) {
        if (error) *error = m.broken ? m.why : "rows were read already";
        return -1;
    }
    m.nextRow = std::clamp(rows, 0, m.box.height);
    return m.nextRow;
}

std::shared_ptr<JPEGAreaSource> JPEGAreaSource::make(const std::uint8_t* data, std::size_t size) {
    std::shared_ptr<JPEGAreaSource> source(new JPEGAreaSource());
    source->impl_ = std::make_shared<Impl>();
    source->impl_->data = data;
    source->impl_->size = size;
    return source;
}

JPEGAreaSource::~JPEGAreaSource() = default;

std::unique_ptr<JPEGAreaRows> JPEGAreaSource::open(const Rect& source, const Rect& target, const ColorSpace* to,
                                                   std::string* error) {
    auto impl = openAreaRows(Input{impl_->data, impl_->size, nullptr}, source, target, to, impl_, error);
    if (!impl) return nullptr;
    return std::unique_ptr<JPEGAreaRows>(new JPEGAreaRows(std::move(impl)));
}

std::shared_ptr<void> JPEGAreaSource::hold() {
    std::shared_ptr<Impl> s = impl_;
    std::lock_guard lock(s->m);
    const std::uint64_t id = s->nextHold++;
    s->holds.push_back({s->base, std::this_thread::get_id(), id});
    return std::shared_ptr<void>(nullptr, [s, id](void*) {
        {
            std::lock_guard lock(s->m);
            s->holds.remove_if([id](const Impl::Held& h) { return h.id == id; });
            s->letGo();
        }
        s->cv.notify_all();
    });
}

int JPEGAreaSource::decoderCount() const {
    std::lock_guard lock(impl_->m);
    return impl_->decoders;
}

const std::uint8_t* JPEGAreaSource::data() const { return impl_->data; }

void compositeRows(std::uint8_t* dst, const std::uint8_t* src, std::size_t count) {
    std::size_t i = 0;
    while (i < count) {
        std::size_t j = i;
        while (j < count && src[j * 4 + 3] == 255) ++j;
        if (j > i) {
            std::memcpy(dst + i * 4, src + i * 4, (j - i) * 4);
            i = j;
            continue;
        }
        const unsigned a = src[i * 4 + 3];
        if (a != 0) {
            const unsigned keep = 255 - a;
            for (std::size_t c = i * 4; c < i * 4 + 4; ++c) dst[c] = std::uint8_t(src[c] + (dst[c] * keep + 127) / 255);
        }
        ++i;
    }
}

// ---- Writer -------------------------------------------------------------------------------------

// Encoded bytes go into a vector that grows as libjpeg fills it (its own memory destination hands
// the buffer back only when encoding finishes, which a failed encode never reaches).
struct VectorDestination {
    jpeg_destination_mgr pub{};
    std::vector<std::uint8_t> bytes;

    static constexpr std::size_t kStep = 1 << 16;
    static VectorDestination* of(j_compress_ptr c) { return reinterpret_cast<VectorDestination*>(c->dest); }
    static void init(j_compress_ptr c) {
        VectorDestination* d = of(c);
        d->bytes.resize(kStep);
        d->pub.next_output_byte = d->bytes.data();
        d->pub.free_in_buffer = d->bytes.size();
    }
    // Called when the buffer is full (free_in_buffer is 0 then).
    static boolean grow(j_compress_ptr c) {
        VectorDestination* d = of(c);
        const std::size_t used = d->bytes.size();
        d->bytes.resize(used + std::max(kStep, used / 2));
        d->pub.next_output_byte = d->bytes.data() + used;
        d->pub.free_in_buffer = d->bytes.size() - used;
        return TRUE;
    }
    static void term(j_compress_ptr c) {
        VectorDestination* d = of(c);
        d->bytes.resize(d->bytes.size() - d->pub.free_in_buffer);
    }
    VectorDestination() {
        pub.init_destination = init;
        pub.empty_output_buffer = grow;
        pub.term_destination = term;
    }
};

namespace {

struct Encoder {
    jpeg_compress_struct cinfo{};
    ErrorManager errors;
    VectorDestination destination;
    bool created = false;
    bool failed = false;

    Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
};

}  // namespace

struct JPEGRowWriter::Impl : Encoder {};

namespace {

// `restartRows`: a restart marker every that many rows of blocks (0: none).
template <class Impl>
bool startEncoding(Impl* impl, int width, int height, int q, bool full, int restartRows = 0) {
    jpeg_compress_struct* c = &impl->cinfo;
    if (setjmp(impl->errors.jump)) return false;
    jpeg_create_compress(c);
    impl->created = true;
    c->dest = &impl->destination.pub;
    c->image_width = static_cast<JDIMENSION>(width);
    c->image_height = static_cast<JDIMENSION>(height);
    c->input_components = 4;
    c->in_color_space = JCS_EXT_BGRX;
    // TurboJPEG's encoding settings (as encodeJPEG uses them): its quality scaling with baseline
    // tables, the fast integer DCT below quality 96 and the accurate one from there, YCbCr with
    // 4:4:4 or 4:2:0 sampling, standard Huffman tables.
    jpeg_set_defaults(c);
    jpeg_set_quality(c, q, TRUE);
    c->dct_method = q >= 96 ? JDCT_ISLOW : JDCT_FASTEST;
    jpeg_set_colorspace(c, JCS_YCbCr);
    c->comp_info[0].h_samp_factor = full ? 1 : 2;
    c->comp_info[0].v_samp_factor = full ? 1 : 2;
    for (int i = 1; i < 3; ++i) c->comp_info[i].h_samp_factor = c->comp_info[i].v_samp_factor = 1;
    c->restart_in_rows = restartRows;
    jpeg_start_compress(c, TRUE);
    return true;
}

// -1 after an error.
template <class Impl>
int writeLines(Impl* impl, JSAMPARRAY rows, int count) {
    if (setjmp(impl->errors.jump)) return -1;
    return static_cast<int>(jpeg_write_scanlines(&impl->cinfo, rows, static_cast<JDIMENSION>(count)));
}

template <class Impl>
bool finishEncoding(Impl* impl) {
    if (setjmp(impl->errors.jump)) return false;
    jpeg_finish_compress(&impl->cinfo);
    return true;
}

}  // namespace

JPEGRowWriter::JPEGRowWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
JPEGRowWriter::~JPEGRowWriter() = default;

std::unique_ptr<JPEGRowWriter> JPEGRowWriter::open(int width, int height, double quality, std::string* error) {
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return nullptr;
    };
    std::string why;
    if (width <= 0 || height <= 0) return fail("empty picture");
    if (!codec::checkDimensions(width, height, &why)) return fail(why);
    auto impl = std::make_unique<Impl>();
    jpeg_compress_struct& c = impl->cinfo;
    installErrors(impl->errors);
    c.err = &impl->errors.pub;
    quality = normalisedQuality(quality);
    const int q = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    if (!startEncoding(impl.get(), width, height, q, quality >= 0.9)) return fail(impl->errors.message);
    return std::unique_ptr<JPEGRowWriter>(new JPEGRowWriter(std::move(impl)));
}

namespace {

bool writeRows(Encoder& e, const std::uint8_t* src, std::size_t stride, int rows) {
    jpeg_compress_struct& c = e.cinfo;
    if (e.failed || !src || rows <= 0) return !e.failed && rows == 0;
    if (rows > static_cast<int>(c.image_height - c.next_scanline)) {
        e.failed = true;
        e.errors.message = "more rows than the picture has";
        return false;
    }
    constexpr int kBatch = 16;
    JSAMPROW pointers[kBatch];
    for (int done = 0; done < rows;) {
        const int n = std::min(kBatch, rows - done);
        for (int i = 0; i < n; ++i)
            pointers[i] = const_cast<JSAMPROW>(src + static_cast<std::size_t>(done + i) * stride);
        const int wrote = writeLines(&e, pointers, n);
        if (wrote <= 0) {
            e.failed = true;
            return false;
        }
        done += wrote;
    }
    return true;
}

}  // namespace

bool JPEGRowWriter::write(const std::uint8_t* src, std::size_t stride, int rows) {
    return writeRows(*impl_, src, stride, rows);
}

std::vector<std::uint8_t> JPEGRowWriter::finish(std::string* error) {
    jpeg_compress_struct& c = impl_->cinfo;
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return std::vector<std::uint8_t>{};
    };
    if (impl_->failed) return fail("JPEG encoding failed: " + impl_->errors.message);
    if (c.next_scanline < c.image_height) return fail("JPEG encoding failed: rows are missing");
    if (!finishEncoding(impl_.get())) {
        impl_->failed = true;
        return fail("JPEG encoding failed: " + impl_->errors.message);
    }
    std::vector<std::uint8_t> out = std::move(impl_->destination.bytes);
    // The profile goes in as encodeJPEG puts it.
    std::string why;
    if (!codec::replaceJPEGMetadata(out, nullptr, &ColorSpace::displayP3()->iccProfile(), &why))
        return fail("JPEG: " + why);
    return out;
}

// ---- Strips -------------------------------------------------------------------------------------

namespace {

std::uint16_t bigEndian16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }

// Where the entropy-coded data of a whole JPEG that libjpeg wrote begins (after its scan header),
// and whether it ends with the end-of-image marker; 0 when it is not laid out that way. `sof` gets
// the offset of the frame header's marker.
std::size_t scanDataStart(const std::vector<std::uint8_t>& b, std::size_t* sof) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8 || b[b.size() - 2] != 0xFF || b[b.size() - 1] != 0xD9) return 0;
    std::size_t at = 2;
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        const std::uint8_t marker = b[at + 1];
        const std::size_t length = bigEndian16(&b[at + 2]);
        if (length < 2 || at + 2 + length > b.size()) return 0;
        if (marker == 0xC0 && sof) *sof = at;
        if (marker == 0xDA) return at + 2 + length;
        at += 2 + length;
    }
    return 0;
}

}  // namespace

struct JPEGStripWriter::Impl {
    int width = 0, height = 0, blockRows = 8, q = 90;
    bool full = true;
    std::vector<int> tops;
    // A strip's encoder starts with its first rows and goes once its bytes are out, so that only
    // the strips in progress hold libjpeg's buffers.
    std::vector<std::unique_ptr<Encoder>> strips;

    // Streaming: the strips completed and waiting for those above them, and the next one out.
    Sink sink;
    HeaderEdit edit;
    std::mutex mutex;
    std::vector<char> done;
    std::size_t nextOut = 0;
    bool failed = false;
    std::string error;

    int rows(std::size_t i) const { return (i + 1 < tops.size() ? tops[i + 1] : height) - tops[i]; }

    Encoder* started(std::size_t i) {
        Encoder& e = *strips[i];
        if (e.created || e.failed) return &e;
        // One strip is a plain picture; several restart at every row of blocks, so that any strip
        // can follow any other.
        if (!startEncoding(&e, width, rows(i), q, full, tops.size() > 1 ? 1 : 0)) e.failed = true;
        return &e;
    }

    // Ends strip i's encoding; false and a reason when it failed or rows are missing.
    bool end(std::size_t i, std::string* why) {
        Encoder* e = strips[i] ? started(i) : nullptr;
        if (!e) {
            *why = "JPEG encoding failed: a strip was completed twice";
            return false;
        }
        if (e->failed) {
            *why = "JPEG encoding failed: " + e->errors.message;
            return false;
        }
        if (e->cinfo.next_scanline < e->cinfo.image_height) {
            *why = "JPEG encoding failed: rows are missing";
            return false;
        }
        if (!finishEncoding(e)) {
            e->failed = true;
            *why = "JPEG encoding failed: " + e->errors.message;
            return false;
        }
        return true;
    }

    // Hands ended strip i to the sink and lets its encoder go: the first with the file's headers
    // (through the edit), every other from the restart marker that ends the strip above, its own
    // markers numbered on from those above; none with the end-of-picture marker.
    bool put(std::size_t i, std::string* why) {
        std::vector<std::uint8_t> bytes = std::move(strips[i]->destination.bytes);
        strips[i].reset();
        std::size_t sof = 0;
        const std::size_t data = scanDataStart(bytes, &sof);
        if (data == 0 || (i == 0 && sof == 0)) {
            *why = "JPEG encoding failed: a strip is not laid out as expected";
            return false;
        }
        const std::size_t last = bytes.size() - 2;   // the end-of-image marker
        if (i == 0) {
            std::vector<std::uint8_t> headers(bytes.begin(), bytes.begin() + std::ptrdiff_t(data));
            // The first strip's frame header gets the whole picture's height.
            headers[sof + 5] = std::uint8_t(height >> 8);
            headers[sof + 6] = std::uint8_t(height & 0xFF);
            headers.push_back(0xFF);
            headers.push_back(0xD9);
            if (edit && !edit(headers, why)) return false;
            if (headers.size() < 4 || headers[headers.size() - 2] != 0xFF || headers.back() != 0xD9) {
                *why = "JPEG: the edited headers do not end the picture";
                return false;
            }
            if (!sink(headers.data(), headers.size() - 2)) {
                *why = "JPEG: the bytes could not be written";
                return false;
            }
        } else {
            // The strip's restart intervals continue the count of those before it (one a row of
            // blocks).
            const int before = tops[i] / blockRows;
            if ((before & 7) != 0) {
                for (std::size_t k = data; k + 1 < last; ++k) {
                    if (bytes[k] != 0xFF) continue;
                    const std::uint8_t next = bytes[++k];
                    if (next >= 0xD0 && next <= 0xD7) bytes[k] = std::uint8_t(0xD0 + ((next - 0xD0 + before) & 7));
                }
            }
            const std::uint8_t marker[2] = {0xFF, std::uint8_t(0xD0 + ((before - 1) & 7))};
            if (!sink(marker, 2)) {
                *why = "JPEG: the bytes could not be written";
                return false;
            }
        }
        if (!sink(bytes.data() + data, last - data)) {
            *why = "JPEG: the bytes could not be written";
            return false;
        }
        return true;
    }
};

JPEGStripWriter::JPEGStripWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
JPEGStripWriter::~JPEGStripWriter() = default;

int JPEGStripWriter::rowAlignment(double quality) { return normalisedQuality(quality) >= 0.9 ? 8 : 16; }

std::vector<int> JPEGStripWriter::evenStripTops(int height, int strips, double quality) {
    const int align = rowAlignment(quality);
    std::vector<int> tops{0};
    for (int i = 1; i < strips; ++i) {
        const int top = int(std::int64_t(height) * i / strips) / align * align;
        if (top > tops.back() && top < height) tops.push_back(top);
    }
    return tops;
}

std::unique_ptr<JPEGStripWriter> JPEGStripWriter::open(int width, int height, double quality,
                                                       const std::vector<int>& stripTops, std::string* error) {
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return nullptr;
    };
    std::string why;
    if (width <= 0 || height <= 0) return fail("empty picture");
    if (!codec::checkDimensions(width, height, &why)) return fail(why);
    const int align = rowAlignment(quality);
    if (stripTops.empty() || stripTops.front() != 0) return fail("the first strip starts below the top");
    for (std::size_t i = 0; i < stripTops.size(); ++i)
        if (stripTops[i] % align != 0 || stripTops[i] >= height || (i > 0 && stripTops[i] <= stripTops[i - 1]))
            return fail("strips must start on rows of blocks, top down, inside the picture");
    auto impl = std::make_unique<Impl>();
    impl->width = width;
    impl->height = height;
    impl->blockRows = align;
    impl->tops = stripTops;
    quality = normalisedQuality(quality);
    impl->q = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    impl->full = quality >= 0.9;
    for (std::size_t i = 0; i < stripTops.size(); ++i) {
        auto e = std::make_unique<Encoder>();
        installErrors(e->errors);
        e->cinfo.err = &e->errors.pub;
        impl->strips.push_back(std::move(e));
    }
    impl->done.assign(stripTops.size(), 0);
    return std::unique_ptr<JPEGStripWriter>(new JPEGStripWriter(std::move(impl)));
}

int JPEGStripWriter::stripCount() const { return static_cast<int>(impl_->tops.size()); }
int JPEGStripWriter::stripTop(int strip) const { return impl_->tops[std::size_t(strip)]; }
int JPEGStripWriter::stripRows(int strip) const { return impl_->rows(std::size_t(strip)); }

bool JPEGStripWriter::write(int strip, const std::uint8_t* src, std::size_t stride, int rows) {
    if (strip < 0 || strip >= stripCount() || !impl_->strips[std::size_t(strip)]) return false;
    return writeRows(*impl_->started(std::size_t(strip)), src, stride, rows);
}

std::vector<std::uint8_t> JPEGStripWriter::finish(std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return std::vector<std::uint8_t>{};
    };
    std::string why;
    std::size_t total = 0;
    for (std::size_t i = 0; i < impl_->strips.size(); ++i) {
        if (!impl_->end(i, &why)) return fail(why);
        total += impl_->strips[i]->destination.bytes.size();
    }
    // One allocation for the file: the strips (their headers but the first's left out), a marker
    // between two, and the profile's segments.
    const std::vector<std::uint8_t>& icc = ColorSpace::displayP3()->iccProfile();
    std::vector<std::uint8_t> out;
    out.reserve(total + 2 * impl_->strips.size() + icc.size() + 4096);
    impl_->sink = [&out](const std::uint8_t* bytes, std::size_t size) {
        out.insert(out.end(), bytes, bytes + size);
        return true;
    };
    // The profile goes in as encodeJPEG puts it.
    impl_->edit = [&icc](std::vector<std::uint8_t>& headers, std::string* why) {
        if (codec::replaceJPEGMetadata(headers, nullptr, &icc, why)) return true;
        *why = "JPEG: " + *why;
        return false;
    };
    for (std::size_t i = 0; i < impl_->strips.size(); ++i)
        if (!impl_->put(i, &why)) return fail(why);
    impl_->nextOut = impl_->strips.size();
    out.push_back(0xFF);
    out.push_back(0xD9);
    impl_->sink = {};
    impl_->edit = {};
    return out;
}

JPEGStripWriter::HeaderEdit JPEGStripWriter::profileEdit() {
    return [](std::vector<std::uint8_t>& headers, std::string* why) {
        if (codec::replaceJPEGMetadata(headers, nullptr, &ColorSpace::displayP3()->iccProfile(), why)) return true;
        *why = "JPEG: " + *why;
        return false;
    };
}

void JPEGStripWriter::streamTo(Sink sink, HeaderEdit edit) {
    std::lock_guard lock(impl_->mutex);
    impl_->sink = std::move(sink);
    impl_->edit = std::move(edit);
}

void JPEGStripWriter::streamInto(std::vector<std::uint8_t>* file) {
    streamTo(
        [file](const std::uint8_t* bytes, std::size_t size) {
            file->insert(file->end(), bytes, bytes + size);
            return true;
        },
        profileEdit());
}

bool JPEGStripWriter::complete(int strip, std::string* error) {
    Impl& m = *impl_;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (strip < 0 || strip >= stripCount()) return fail("JPEG encoding failed: no such strip");
    const std::size_t i = std::size_t(strip);
    std::string why;
    bool ended;
    {
        std::lock_guard lock(m.mutex);
        if (m.failed) return fail(m.error);
        if (!m.sink) return fail("JPEG encoding failed: nowhere to write the strips");
        if (m.done[i] || i < m.nextOut) return fail("JPEG encoding failed: a strip was completed twice");
    }
    // Its last bytes are encoded outside the lock; only this thread touches this strip.
    ended = m.end(i, &why);
    std::lock_guard lock(m.mutex);
    if (m.failed) return fail(m.error);
    if (!ended) {
        m.failed = true;
        m.error = why;
        return fail(why);
    }
    m.done[i] = 1;
    while (m.nextOut < m.strips.size() && m.done[m.nextOut]) {
        if (!m.put(m.nextOut, &why)) {
            m.failed = true;
            m.error = why;
            return fail(why);
        }
        ++m.nextOut;
    }
    return true;
}

bool JPEGStripWriter::finishStream(std::string* error) {
    Impl& m = *impl_;
    std::lock_guard lock(m.mutex);
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (m.failed) return fail(m.error);
    if (!m.sink) return fail("JPEG encoding failed: nowhere to write the strips");
    if (m.nextOut < m.strips.size()) return fail("JPEG encoding failed: rows are missing");
    const std::uint8_t end[2] = {0xFF, 0xD9};
    if (!m.sink(end, 2)) {
        m.failed = true;
        m.error = "JPEG: the bytes could not be written";
        return fail(m.error);
    }
    m.sink = {};
    m.edit = {};
    return true;
}

// ---- Whole pictures in strips --------------------------------------------------------------------

std::vector<std::uint8_t> codec::encodeJPEGInStrips(const Bitmap& bitmap, double quality, int strips, std::string* error) {
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return std::vector<std::uint8_t>{};
    };
    const int w = bitmap.width(), h = bitmap.height();
    if (w <= 0 || h <= 0 || !bitmap.data()) return fail("empty picture");
    // Strips of whole cycles of the eight restart numbers, so that joining them renumbers nothing.
    const int cycle = JPEGStripWriter::rowAlignment(quality) * 8;
    std::vector<int> tops;
    strips = std::max(1, strips);
    for (int i = 0; i < strips; ++i) {
        const int top = int(std::int64_t(h) * i / strips) / cycle * cycle;
        if (tops.empty() || top > tops.back()) tops.push_back(top);
    }
    auto writer = JPEGStripWriter::open(w, h, quality, tops, error);
    if (!writer) return {};
    std::atomic<bool> written{true};
    const std::size_t stride = bitmap.bytesPerRow();
    pixel::forBands(writer->stripCount(), std::int64_t(w) * cycle * 64, [&](int s0, int s1) {
        for (int s = s0; s < s1 && written; ++s) {
            const std::uint8_t* src = bitmap.data() + std::size_t(writer->stripTop(s)) * stride;
            if (!writer->write(s, src, stride, writer->stripRows(s))) written = false;
        }
    });
    if (!written) return fail("JPEG encoding failed: a strip could not be encoded");
    return writer->finish(error);
}

bool codec::streamJPEGInStrips(const Bitmap& bitmap, double quality, int threads, const JPEGStripWriter::Sink& sink,
                               const JPEGStripWriter::HeaderEdit& edit, std::string* error) {
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    const int w = bitmap.width(), h = bitmap.height();
    if (w <= 0 || h <= 0 || !bitmap.data()) return fail("empty picture");
    // Several strips a thread, taken in order: the strips done but waiting for one above them to
    // be written stay few and small. Whole cycles of the eight restart numbers, so that nothing is
    // renumbered (the bytes are those of any other cut: every row of blocks restarts).
    const int cycle = JPEGStripWriter::rowAlignment(quality) * 8;
    const int strips = std::max(2, threads) * kStreamStripsPerThread;
    std::vector<int> tops;
    for (int i = 0; i < strips; ++i) {
        const int top = int(std::int64_t(h) * i / strips) / cycle * cycle;
        if (tops.empty() || top > tops.back()) tops.push_back(top);
    }
    auto writer = JPEGStripWriter::open(w, h, quality, tops, error);
    if (!writer) return false;
    writer->streamTo(sink, edit);
    std::atomic<bool> written{true};
    std::atomic<int> next{0};
    std::mutex failure;
    std::string why;
    const std::size_t stride = bitmap.bytesPerRow();
    const int count = writer->stripCount();
    // Each band takes the next strip not yet taken, whichever band it is.
    pixel::forBands(count, std::int64_t(w) * (h / count + 1), [&](int, int) {
        for (int s = next++; s < count && written; s = next++) {
            const std::uint8_t* src = bitmap.data() + std::size_t(writer->stripTop(s)) * stride;
            std::string e;
            if (!writer->write(s, src, stride, writer->stripRows(s)) || !writer->complete(s, &e)) {
                std::lock_guard lock(failure);
                if (written.exchange(false)) why = e.empty() ? "JPEG encoding failed: a strip could not be encoded" : e;
            }
        }
    });
    if (!written) return fail(why);
    return writer->finishStream(error);
}

// ---- Bordered copies ----------------------------------------------------------------------------

namespace {

std::uint32_t packed(RGBA8 c) {
    return std::uint32_t(c.b) | std::uint32_t(c.g) << 8 | std::uint32_t(c.r) << 16 | std::uint32_t(c.a) << 24;
}

// The whole-picture way: decode, turn upright, frame, convert, encode.
std::vector<std::uint8_t> borderedWhole(const std::vector<std::uint8_t>& jpeg, int border, RGBA8 fill, double quality,
                                        std::string* error) {
    DecodeResult r = decodeImage(jpeg);
    if (!r) {
        if (error) *error = r.error();
        return {};
    }
    ImagePtr upright = r->image->orientation() == Orientation::Up ? nullptr : r->image->upright();
    const Bitmap& src = upright ? *upright->bitmap() : *r->image->bitmap();
    const int w = src.width() + 2 * border, h = src.height() + 2 * border;
    BitmapPtr out = Bitmap::createUninitialized(w, h, AlphaInfo::NoneSkipFirst, ColorSpace::displayP3());
    if (!out) {
        if (error) *error = "out of memory";
        return {};
    }
    const std::uint32_t f = packed(fill);
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = out->row(y);
        if (y < border || y >= h - border) {
            std::fill(row, row + w, f);
            continue;
        }
        std::fill(row, row + border, f);
        std::memcpy(row + border, src.row(y - border), static_cast<std::size_t>(src.width()) * 4);
        convertPixels(reinterpret_cast<std::uint8_t*>(row + border), static_cast<std::size_t>(src.width()),
                      PixelOrder::BGRA, false, *src.colorSpace(), *ColorSpace::displayP3());
        std::fill(row + border + src.width(), row + w, f);
    }
    r->image.reset();
    upright.reset();
    std::vector<std::uint8_t> bytes = encodeJPEG(*Image::make(out), quality);
    if (bytes.empty() && error) *error = "cannot encode the picture as JPEG";
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> borderedJPEG(const std::vector<std::uint8_t>& jpeg, int border, RGBA8 fill, double quality,
                                       std::string* error) {
    if (border < 0) {
        if (error) *error = "negative border";
        return {};
    }
    std::string why;
    auto reader = JPEGRowReader::open(jpeg.data(), jpeg.size(), 1, &why);
    if (!reader || reader->exifOrientation() != 1) return borderedWhole(jpeg, border, fill, quality, error);
    const int pw = reader->width(), ph = reader->height();
    const std::int64_t w = std::int64_t(pw) + 2 * std::int64_t(border), h = std::int64_t(ph) + 2 * std::int64_t(border);
    if (w > kMaxImageSide || h > kMaxImageSide) {
        if (error) *error = "the bordered picture is too large";
        return {};
    }
    auto writer = JPEGRowWriter::open(int(w), int(h), quality, error);
    if (!writer) return {};

    // A ring of bands between two threads: this one encodes while a helper decodes and converts
    // the next bands, so that a photo takes about as long as its slower half. Each band's border
    // columns are filled once and never written again.
    constexpr int kBand = 32, kBands = 4;
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    const std::uint32_t f = packed(fill);
    std::vector<std::vector<std::uint32_t>> bands(kBands, std::vector<std::uint32_t>(std::size_t(w) * kBand, f));
    auto bandBytes = [&](int i) { return reinterpret_cast<std::uint8_t*>(bands[std::size_t(i)].data()); };

    // The top and bottom borders: whole rows of the fill.
    const auto writeFill = [&](int rows) {
        const std::vector<std::uint32_t> fillRows(std::size_t(w) * kBand, f);
        for (int left = rows; left > 0;) {
            const int n = std::min(left, kBand);
            if (!writer->write(reinterpret_cast<const std::uint8_t*>(fillRows.data()), stride, n)) return false;
            left -= n;
        }
        return true;
    };
    if (!writeFill(border)) return writer->finish(error);

    std::mutex m;
    std::condition_variable cv;
    std::array<int, kBands> rowsIn{};   // rows a filled band holds; 0 while it is free
    bool stop = false, readFailed = false;
    std::string readError;
    std::thread decoder([&] {
        const ColorSpace& from = *reader->colorSpace();
        const ColorSpace& to = *ColorSpace::displayP3();
        std::string e;
        for (int y = 0, slot = 0; y < ph; slot = (slot + 1) % kBands) {
            {
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return stop || rowsIn[std::size_t(slot)] == 0; });
                if (stop) return;
            }
            std::uint8_t* rows = bandBytes(slot) + std::size_t(border) * 4;
            const int n = reader->read(rows, stride, std::min(kBand, ph - y), &e);
            if (n > 0)
                for (int i = 0; i < n; ++i)
                    convertPixels(rows + std::size_t(i) * stride, static_cast<std::size_t>(pw), PixelOrder::BGRA, false,
                                  from, to);
            std::lock_guard lock(m);
            if (n <= 0) {
                readFailed = true;
                readError = n < 0 ? e : "the JPEG data ended early";
                cv.notify_all();
                return;
            }
            rowsIn[std::size_t(slot)] = n;
            y += n;
            cv.notify_all();
        }
    });
    bool ok = true;
    for (int y = 0, slot = 0; y < ph && ok; slot = (slot + 1) % kBands) {
        int n = 0;
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return readFailed || rowsIn[std::size_t(slot)] > 0; });
            n = rowsIn[std::size_t(slot)];
            if (n == 0) break;   // the decoder failed and this band never came
        }
        ok = writer->write(bandBytes(slot), stride, n);
        y += n;
        std::lock_guard lock(m);
        rowsIn[std::size_t(slot)] = 0;
        cv.notify_all();
    }
    {
        std::lock_guard lock(m);
        stop = true;
        cv.notify_all();
    }
    decoder.join();
    if (readFailed) {
        if (error) *error = readError;
        return {};
    }
    if (ok) writeFill(border);
    return writer->finish(error);
}

// ---- One rectangle of a picture ----------------------------------------------------------------

namespace {

// The rectangle as whole pixels inside the bitmap when it already is one (the cut's pieces are);
// false for anything Image::cropped would have to round or clip.
bool wholePixelsInside(const Rect& r, const Bitmap& b, int* x, int* y, int* w, int* h) {
    const double v[4] = {r.origin.x, r.origin.y, r.size.width, r.size.height};
    for (double d : v)
        if (!std::isfinite(d) || d != std::floor(d)) return false;
    if (v[0] < 0 || v[1] < 0 || v[2] < 1 || v[3] < 1 || v[0] + v[2] > b.width() || v[1] + v[3] > b.height()) return false;
    *x = int(v[0]);
    *y = int(v[1]);
    *w = int(v[2]);
    *h = int(v[3]);
    return true;
}

std::vector<std::uint8_t> encodeJPEGRegionUnguarded(const Image& image, const Rect& pixelRect, double quality,
                                                     const RowsReady& rowsReady) {
    const ConstBitmapPtr& bitmap = image.bitmap();
    // Rows still coming in: each band is waited for before it is read; the copy waits for them all.
    const auto ready = [&](int rows) { return !rowsReady || rowsReady(rows); };
    int x = 0, y = 0, w = 0, h = 0;
    const int threads = pixelThreadCount() > 0 ? pixelThreadCount() : base::availableCPUCount();
    const bool whole = bitmap && wholePixelsInside(pixelRect, *bitmap, &x, &y, &w, &h);
    // Turned pictures, rectangles to be rounded or clipped, and rectangles large enough for the
    // strip encoder go through the copy, which gives them exactly what they always had.
    if (!whole || image.orientation() != Orientation::Up ||
        (std::int64_t(w) * h >= codec::kStripEncodePixels && threads > 1)) {
        if (!ready(bitmap ? bitmap->height() : 0)) return {};
        const ImagePtr piece = image.cropped(pixelRect);
        return piece ? encodeJPEG(*piece, quality) : std::vector<std::uint8_t>{};
    }
    if (!std::isfinite(quality)) quality = kDefaultJPEGQuality;
    std::string error;
    auto writer = JPEGRowWriter::open(w, h, std::clamp(quality, 0.0, 1.0), &error);
    if (!writer) {
        base::log::warning("JPEG encoding failed: " + error);
        return {};
    }
    const std::size_t stride = bitmap->bytesPerRow();
    const std::uint8_t* top = bitmap->data() + std::size_t(y) * stride + std::size_t(x) * 4;
    if (!codec::needsP3Conversion(*bitmap)) {
        if (!rowsReady) {
            if (!writer->write(top, stride, h)) return {};
        } else {
            constexpr int kBand = 16;
            for (int done = 0; done < h;) {
                const int n = std::min(kBand, h - done);
                if (!rowsReady(y + done + n) || !writer->write(top + std::size_t(done) * stride, stride, n)) return {};
                done += n;
            }
        }
    } else {
        // A band of rows at a time, converted into a buffer of this thread's own, as
        // Bitmap::convertedTo converts each pixel.
        const int band = std::max(1, std::min(h, int((std::size_t(64) << 10) / (std::size_t(w) * 4))));
        std::vector<std::uint8_t> rows(std::size_t(band) * std::size_t(w) * 4);
        const std::size_t rowBytes = std::size_t(w) * 4;
        for (int done = 0; done < h;) {
            const int n = std::min(band, h - done);
            if (!ready(y + done + n)) return {};
            for (int i = 0; i < n; ++i)
                std::memcpy(rows.data() + std::size_t(i) * rowBytes, top + std::size_t(done + i) * stride, rowBytes);
            convertPixels(rows.data(), std::size_t(n) * std::size_t(w), PixelOrder::BGRA, bitmap->hasAlpha(),
                          *bitmap->colorSpace(), *ColorSpace::displayP3());
            if (!writer->write(rows.data(), rowBytes, n)) break;
            done += n;
        }
    }
    std::vector<std::uint8_t> out = writer->finish(&error);
    if (out.empty()) base::log::warning(error);
    return out;
}

}  // namespace

std::vector<std::uint8_t> encodeJPEGRegion(const Image& image, const Rect& pixelRect, double quality) {
    return encodeJPEGRegion(image, pixelRect, quality, RowsReady());
}

std::vector<std::uint8_t> encodeJPEGRegion(const Image& image, const Rect& pixelRect, double quality,
                                           const RowsReady& rowsReady) {
    return codec::guardedCall(
        [&] {
            codec::failpoint("encode");
            return encodeJPEGRegionUnguarded(image, pixelRect, quality, rowsReady);
        },
        [](const std::string& reason) {
            base::log::warning("JPEG encoding failed: " + reason);
            return std::vector<std::uint8_t>{};
        });
}

}  // namespace gfx
