#pragma once
// JPEG in bands: a reader that decodes a file's rows from the top as they are asked for, and a
// writer that encodes rows as they are finished, so that a picture passes from one file to another
// without a whole bitmap in memory. Both give the same bytes as the whole-picture codecs
// (decodeImage, encodeJPEG) for the files they take.
//
// Pixels are gfx::Bitmap's storage: B, G, R and a fourth byte (255 from the reader, ignored by the
// writer), rows `stride` bytes apart.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/value.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"

namespace gfx {

// A JPEG file held open for the decoders below to read a buffer at a time, instead of the whole
// file in memory: only its header is kept. The bytes are those of the file when it was opened; a
// file replaced by renaming another over it keeps them (the descriptor keeps the old file).
// Thread-safe: decoders on several threads read it at once.
class JPEGFile {
public:
    // nullptr and a reason when the file cannot be opened or read, is empty or larger than
    // `maxBytes`, or its header does not end within its first megabyte.
    static std::shared_ptr<const JPEGFile> open(const std::filesystem::path& path, std::size_t maxBytes,
                                                std::string* error);
    ~JPEGFile();

    std::size_t size() const { return size_; }
    // The file's first bytes: the header up to its first scan (the whole file when it has none).
    const std::vector<std::uint8_t>& head() const { return head_; }
    // Up to `n` bytes from `offset`; how many (0 at the end), -1 when the read fails.
    long readAt(std::size_t offset, std::uint8_t* dst, std::size_t n) const;

    JPEGFile(const JPEGFile&) = delete;
    JPEGFile& operator=(const JPEGFile&) = delete;

private:
    JPEGFile() = default;
    int fd_ = -1;
    std::size_t size_ = 0;
    std::vector<std::uint8_t> head_;
};
using JPEGFilePtr = std::shared_ptr<const JPEGFile>;

class JPEGRowReader {
public:
    // nullptr and a reason when the data is no JPEG this reader takes: broken or over the pixel
    // cap, CMYK, or with several scans (progressive files keep every coefficient until their last
    // scan, so reading them in bands saves nothing; decode them whole). `scaleDenominator` is 1, 2,
    // 4 or 8 (libjpeg-turbo's reduced decoding).
    static std::unique_ptr<JPEGRowReader> open(const std::uint8_t* data, std::size_t size, int scaleDenominator,
                                               std::string* error);
    // The same, reading `file` as it decodes (the reader keeps it open).
    static std::unique_ptr<JPEGRowReader> open(const JPEGFilePtr& file, int scaleDenominator, std::string* error);
    ~JPEGRowReader();

    int width() const;    // of the output rows (after the scale), as stored (not oriented)
    int height() const;
    // The embedded profile's space, sRGB when the file has none (as decodeImage tags it).
    const ColorSpacePtr& colorSpace() const;
    int exifOrientation() const;   // 1..8, 1 when the file says none
    // Output rows of one row of blocks (8 times the vertical sampling at full size): skips ending
    // on a multiple of it leave the decoder at a block row's start.
    int rowGroup() const;

    // Reads up to `rows` further rows into `dst`. Returns how many were read (0 after the last);
    // -1 and a reason when the data is broken or ends early.
    int read(std::uint8_t* dst, std::size_t stride, int rows, std::string* error);

    // Before the first read: keep only the columns [*x, *x + *width) of every row. The decoder
    // widens the range to its block boundaries and sets *x and *width to what the rows then hold
    // (width() too). False and a reason for a range outside the rows.
    bool cropColumns(int* x, int* width, std::string* error);
    // Passes over the next `rows` rows without producing them (cheaper than reading them). Returns
    // how many were passed, -1 and a reason when the data is broken.
    int skip(int rows, std::string* error);

    JPEGRowReader(const JPEGRowReader&) = delete;
    JPEGRowReader& operator=(const JPEGRowReader&) = delete;

private:
    struct Impl;
    explicit JPEGRowReader(std::unique_ptr<Impl> impl);
    // From `file` when it is given, else from the bytes.
    static std::unique_ptr<JPEGRowReader> make(const std::uint8_t* data, std::size_t size, const JPEGFilePtr& file,
                                               int scaleDenominator, std::string* error);
    std::unique_ptr<Impl> impl_;
};

class JPEGRowWriter {
public:
    // The settings of encodeJPEG: quality 0..1 (0.9 and up keeps full colour resolution, 4:4:4,
    // below it 4:2:0), Display P3 pixels, the Display P3 profile embedded. nullptr for an empty or
    // oversized picture.
    static std::unique_ptr<JPEGRowWriter> open(int width, int height, double quality, std::string* error);
    ~JPEGRowWriter();

    // Encodes the next `rows` rows; false (and nothing more is written) after an error or past the
    // last row.
    bool write(const std::uint8_t* src, std::size_t stride, int rows);
    // After every row: the file's bytes. Empty (and a reason) when a row is missing or encoding failed.
    std::vector<std::uint8_t> finish(std::string* error);

    JPEGRowWriter(const JPEGRowWriter&) = delete;
    JPEGRowWriter& operator=(const JPEGRowWriter&) = delete;

private:
    struct Impl;
    explicit JPEGRowWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A piece of a JPEG photo's thumbnail, row by row from the top: the rows of the crop (x, y, w, h)
// of thumbnailJPEG(data, size, maxPixelSide)'s picture, with its bytes, converted to `to` as they
// come (the drawing context's conversion), without the thumbnail ever whole in memory. Only the
// parts of the file's rows the crop needs are decoded. Stored orientation: open() refuses files
// whose orientation is not 1, and everything thumbnailJPEG refuses, with a reason.
class JPEGThumbnailRows {
public:
    static std::unique_ptr<JPEGThumbnailRows> open(const std::uint8_t* data, std::size_t size, int maxPixelSide,
                                                   std::string* error);
    ~JPEGThumbnailRows();

    int width() const;    // of the whole thumbnail
    int height() const;
    const ColorSpacePtr& colorSpace() const;   // of the file
    // Before the first read: the crop (inside the thumbnail) and the space its rows are converted
    // to (none: kept as decoded). False and a reason for an empty crop or one outside.
    bool start(int x, int y, int w, int h, const ColorSpace* to, std::string* error);
    // Reads up to `rows` further rows of the crop (w * 4 bytes each); how many were read (0 after
    // the last), -1 and a reason when the data is broken.
    int read(std::uint8_t* dst, std::size_t stride, int rows, std::string* error);

    JPEGThumbnailRows(const JPEGThumbnailRows&) = delete;
    JPEGThumbnailRows& operator=(const JPEGThumbnailRows&) = delete;

private:
    struct Impl;
    explicit JPEGThumbnailRows(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A region of a JPEG photo averaged onto a rectangle that need not lie on whole pixels, row by
// row from the top, without the photo or a scaled decode of it ever whole in memory. `source` is
// the region in the file's stored pixels (top-left origin, fractional); `target` is the rectangle
// it is spread over in the output's pixels (top-left origin, fractional). The rows cover box():
// the whole pixels the rectangle touches, floor(min) to ceil(max) on each side. Each pixel is the
// mean of the photo area under the part of it that the rectangle covers, converted to `to` (none:
// kept as decoded), and premultiplied by that part (its alpha, 255 inside), so that laying the rows
// over the output with compositeRows gives the edge pixels their share of what lies under them.
// The decoder reduces by 1/2, 1/4 or 1/8 while the region keeps at least the target's pixels, and
// only the columns the region needs are decoded. open() refuses (with a reason) what the row reader
// refuses, files stored turned, a region outside the photo, and a target larger than the region
// (enlarging is no averaging) or more than 128 times smaller.
class JPEGAreaRows {
public:
    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
    };
    static std::unique_ptr<JPEGAreaRows> open(const std::uint8_t* data, std::size_t size, const Rect& source,
                                              const Rect& target, const ColorSpace* to, std::string* error);
    // The same, reading `file` as it decodes (the rows keep it open).
    static std::unique_ptr<JPEGAreaRows> open(const JPEGFilePtr& file, const Rect& source, const Rect& target,
                                              const ColorSpace* to, std::string* error);
    ~JPEGAreaRows();

    const Box& box() const;
    const ColorSpacePtr& colorSpace() const;   // of the file
    // Reads up to `rows` further rows of the box (width * 4 bytes each, B G R A premultiplied).
    // Returns how many were read (0 after the last); when the data breaks off, the rows read before
    // it and -1 (and a reason) on the next call, so that the rows a reader gives never depend on how
    // many it is asked for at a time.
    int read(std::uint8_t* dst, std::size_t stride, int rows, std::string* error);
    // Before the first read: passes over the first `rows` rows of the box without making them, the
    // photo's rows that only they weigh passed over undecoded, so that several readers of one
    // region can each make a run of its rows (the rows that follow are those read() gives after
    // reading the ones passed over; a file that breaks off above them fails the first read).
    // Returns how many were passed over; -1 and a reason when rows were read already.
    int skip(int rows, std::string* error);

    JPEGAreaRows(const JPEGAreaRows&) = delete;
    JPEGAreaRows& operator=(const JPEGAreaRows&) = delete;

    struct Impl;   // opaque; named by the decoding a JPEGAreaSource shares

private:
    friend class JPEGAreaSource;
    explicit JPEGAreaRows(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// One decoding of a JPEG photo shared by the JPEGAreaRows of several regions of it, such as the
// pieces of a picture drawn band by band on several threads: the file is decoded once, top to
// bottom, as far as the readers ask (whichever reader first needs the next rows decodes them, the
// others wait for them), and each reader averages its own region from the shared rows, with the
// pixels JPEGAreaRows::open gives it. The decoder takes the reduction and the columns of the first
// reader opened; its rows above that reader's first are passed over.
//
// Rows are let go once every live reader (and hold) is past them by more than a few dozen rows of
// its own, and decoding runs at most a few megabytes of rows ahead of the lowest reader, so that
// readers opened top to bottom hold only the rows between them. A reader that
// needs rows already let go, another reduction or columns the decoder does not keep gets a decoder
// of its own (the same pixels, at the cost of decoding the file again). `data` must outlive the
// source and its readers. Thread-safe; each reader is used by one thread at a time.
class JPEGAreaSource {
public:
    static std::shared_ptr<JPEGAreaSource> make(const std::uint8_t* data, std::size_t size);
    ~JPEGAreaSource();

    // As JPEGAreaRows::open, over this source's data.
    std::unique_ptr<JPEGAreaRows> open(const Rect& source, const Rect& target, const ColorSpace* to, std::string* error);
    // Keeps the rows not let go yet while it lives, or until the thread that took it opens its
    // next reader (whose own rows keep from then on): taken before a reader that opens later (a
    // piece claimed but not yet begun) so that rows it needs are not let go in the meantime.
    std::shared_ptr<void> hold();
    // The decoders started for this source's readers: 1 when they all shared one.
    int decoderCount() const;
    const std::uint8_t* data() const;

    JPEGAreaSource(const JPEGAreaSource&) = delete;
    JPEGAreaSource& operator=(const JPEGAreaSource&) = delete;

    struct Impl;

private:
    JPEGAreaSource() = default;
    std::shared_ptr<Impl> impl_;
};

// Lays `count` premultiplied B G R A pixels over `dst` (source over, in place): a pixel of alpha
// 255 replaces what is there, one of alpha 0 leaves it.
void compositeRows(std::uint8_t* dst, const std::uint8_t* src, std::size_t count);

// A JPEG written in horizontal strips at once: each strip of rows is encoded on its own (from any
// thread, strips in parallel), and finish() joins them into one picture through restart markers at
// the start of every row of blocks, so that its pixels are those JPEGRowWriter gives for the same
// rows (the same settings and profile; the file has restart markers besides). Strip tops are
// multiples of rowAlignment(quality); the first is 0.
class JPEGStripWriter {
public:
    static int rowAlignment(double quality);   // 8 with full colour resolution, else 16
    // The tops of `strips` strips of about equal rows of a picture `height` rows high, each moved up
    // to a row of blocks (fewer strips where two would start on the same row), the first 0.
    static std::vector<int> evenStripTops(int height, int strips, double quality);
    static std::unique_ptr<JPEGStripWriter> open(int width, int height, double quality,
                                                 const std::vector<int>& stripTops, std::string* error);
    ~JPEGStripWriter();

    int stripCount() const;
    int stripTop(int strip) const;
    int stripRows(int strip) const;
    // Encodes the strip's next `rows` rows; the calls for one strip come from one thread at a
    // time, different strips may be written at once. False after an error or past the strip's end.
    bool write(int strip, const std::uint8_t* src, std::size_t stride, int rows);
    // After every strip: the file's bytes. Empty (and a reason) when a row is missing or encoding failed.
    std::vector<std::uint8_t> finish(std::string* error);

    // Instead of finish(), the file a piece at a time, in order, as the strips are done, so that the
    // whole file is never in memory. The sink takes the next bytes (false stops the writing). The
    // edit gets the file's headers first, from the start of the picture to the scan header (the
    // whole picture's height in its frame header) followed by the end-of-picture marker, so that
    // they read as a JPEG file without scan data; it may add or replace segments there.
    using Sink = std::function<bool(const std::uint8_t* bytes, std::size_t size)>;
    using HeaderEdit = std::function<bool(std::vector<std::uint8_t>& headers, std::string* error)>;
    // Before any strip is completed.
    void streamTo(Sink sink, HeaderEdit edit);
    // The edit finish() makes of the headers (the Display P3 profile put in as encodeJPEG puts it),
    // for a writer that streams its strips into the same file finish() would give.
    static HeaderEdit profileEdit();
    // streamTo with profileEdit() into `*file`, each piece appended as it comes: the same bytes
    // finish() would give. The file must outlive the writing; reserve it first to spare its moves.
    void streamInto(std::vector<std::uint8_t>* file);
    // After a strip's last row: ends its encoding and hands it, with any strips below it that were
    // waiting for it, to the sink once every strip above is out (until then its bytes are kept).
    // Different strips may complete at once. False and a reason after any failure.
    bool complete(int strip, std::string* error);
    // After every strip is complete: the end of the picture. False when a strip is missing or
    // anything failed.
    bool finishStream(std::string* error);

    JPEGStripWriter(const JPEGStripWriter&) = delete;
    JPEGStripWriter& operator=(const JPEGStripWriter&) = delete;

private:
    struct Impl;
    explicit JPEGStripWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A JPEG photo decoded to the size decodeThumbnail(bytes, maxPixelSide) gives it, with the same
// pixels, without its scaled decode ever whole in memory: the rows are read a few at a time and
// averaged into the result as they come (the result and a ring of source rows in memory, instead of
// the scaled bitmap and then the result). Oriented as the file says, tagged with its profile's
// space. nullptr and a reason for files the row reader does not take and sizes the averaging does
// not; decode those whole. `keepGoing`, when set, is asked between batches of rows: once it answers
// false the decode stops and gives nullptr (and the reason kThumbnailStopped).
inline constexpr const char* kThumbnailStopped = "the decode was stopped";
ImagePtr thumbnailJPEG(const std::uint8_t* data, std::size_t size, int maxPixelSide, std::string* error,
                       const std::function<bool()>& keepGoing = {});

// A JPEG photo with a border of `border` pixels on every side in `fill` (Display P3 bytes), encoded
// as JPEG at `quality` in Display P3, streamed in bands of rows: the photo's rows are decoded,
// framed, converted into the working space and encoded as they come, so that memory stays at a
// few bands whatever the photo's size. Files the row reader does not take (and oriented ones, which
// must be turned first) go through a whole decode instead, with the same result. Empty and a reason
// on failure.
std::vector<std::uint8_t> borderedJPEG(const std::vector<std::uint8_t>& jpeg, int border, RGBA8 fill, double quality,
                                       std::string* error);

}  // namespace gfx
