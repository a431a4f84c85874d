#pragma once
// A JPEG decoded on a thread of its own, straight into the bitmap of a picture that can be handed
// on at once: its rows fill in from the top, and readers wait for the rows they need.
//
//   auto decoding = gfx::RowDecoding::start(std::move(bytes), options, &why);
//   if (!decoding) ... decodeImage as usual (not a JPEG read in rows: progressive, CMYK, broken);
//   gfx::ImagePtr picture = decoding->image();      // its pixels are not all there yet
//   if (decoding->waitForRows(y + h)) ... read rows [y, y + h) ...
//   base::Status whole = decoding->finish();        // waits for the last row
//
// A large photo is decoded by a few threads at once, each from its own row of blocks on (the later
// ones pass over the rows above theirs first, which costs them the entropy decoding alone), so its
// lower rows come in while its upper ones do: a reader of a band waits for that band only
// (waitForRows(from, to)). The pixels are those decodeImage gives for the same bytes (the decoders
// share libjpeg-turbo's settings), with the same colour space and orientation. The picture counts
// as one decode (gfx::decodeCount) and holds a ticket of the decode budget until its last row.
// Rows are never written again once waitForRows has reported them. Thread-safe.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/result.h"
#include "platform/base/value.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/image.h"

namespace gfx {

class JPEGRowReader;

class RowDecoding {
public:
    // Starts decoding `bytes` at full size, once the header has been read and the bitmap made.
    // With options.readProperties the property dictionary is read on the calling thread while the
    // rows come. nullptr and a reason when the data is no JPEG this decoder takes (see
    // JPEGRowReader::open) or its bitmap cannot be made; thumbnails (maxPixelSide) are refused.
    // The bytes are taken only when it starts (they are left as they were otherwise).
    static std::shared_ptr<RowDecoding> start(std::vector<std::uint8_t>&& bytes, const DecodeOptions& options = {},
                                              std::string* why = nullptr);
    // The same at a JPEG scale of 1 / scaleDenominator (1, 2, 4 or 8): the pixels decodeImage's
    // reduced decoding gives at that scale, before any reduction to an exact size.
    static std::shared_ptr<RowDecoding> start(std::vector<std::uint8_t>&& bytes, const DecodeOptions& options,
                                              std::string* why, int scaleDenominator);
    ~RowDecoding();   // waits for the decoding thread

    const ImagePtr& image() const { return image_; }
    const base::Value& properties() const { return properties_; }

    // Waits until the top `rows` rows of the bitmap hold their pixels: true, or false as soon as the
    // decoding fails before reaching them (the data broken or ending early).
    bool waitForRows(int rows) const { return waitForRows(0, rows); }
    // The same for the rows [from, to) alone.
    bool waitForRows(int from, int to) const;
    // Whether the rows [from, to) hold their pixels now, without waiting.
    bool hasRows(int from, int to) const { return missingPart(std::max(from, 0), std::min(to, height_)) < 0; }
    // Waits for the whole picture: ok, or the reason its data could not be decoded.
    base::Status finish() const;
    // The top rows that hold their pixels, without a gap.
    int rowsDecoded() const;

    // How many threads decode a picture from now on (0: as many as its size is worth, the
    // default). For tests, which decode small pictures in parts too.
    static void setPartCountForTesting(int parts);

    RowDecoding(const RowDecoding&) = delete;
    RowDecoding& operator=(const RowDecoding&) = delete;

private:
    static constexpr int kMaxParts = 4;
    // The rows [top, bottom), decoded by one thread; `reached` is the row it has got to.
    struct Part {
        int top = 0, bottom = 0;
        std::atomic<int> reached{0};
        bool ended = false;   // its thread is done with it, the rows complete or not
        bool failed = false;
        std::string error;
        mutable int wakeAt = std::numeric_limits<int>::max();   // the fewest rows a waiter still lacks in it
    };

    RowDecoding() = default;
    void publish(int part, int reached, bool failed, std::string error);
    // The first part whose rows in [from, to) are not all in, or -1.
    int missingPart(int from, int to) const;
    void decodePart(int part, JPEGRowReader* reader, std::uint8_t* pixels, std::size_t stride);

    std::vector<std::uint8_t> bytes_;
    ImagePtr image_;
    base::Value properties_;
    int height_ = 0;
    int partCount_ = 1;
    int scaleDenominator_ = 1;
    std::array<Part, kMaxParts> parts_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable int waiters_ = 0;
    int partsEnded_ = 0;
    bool ended_ = false;      // every part is done, complete or not
    std::thread thread_;      // the first part's, which holds the budget's ticket
    std::vector<std::thread> others_;
};

}  // namespace gfx
