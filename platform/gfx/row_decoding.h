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
// The pixels are those decodeImage gives for the same bytes (the decoders share libjpeg-turbo's
// settings), with the same colour space and orientation. The picture counts as one decode
// (gfx::decodeCount) and holds a ticket of the decode budget until its last row. Rows are never
// written again once waitForRows has reported them. Thread-safe.

#include <atomic>
#include <condition_variable>
#include <cstdint>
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

class RowDecoding {
public:
    // Starts decoding `bytes` at full size, once the header has been read and the bitmap made.
    // With options.readProperties the property dictionary is read on the calling thread while the
    // rows come. nullptr and a reason when the data is no JPEG this decoder takes (see
    // JPEGRowReader::open) or its bitmap cannot be made; thumbnails (maxPixelSide) are refused.
    // The bytes are taken only when it starts (they are left as they were otherwise).
    static std::shared_ptr<RowDecoding> start(std::vector<std::uint8_t>&& bytes, const DecodeOptions& options = {},
                                              std::string* why = nullptr);
    ~RowDecoding();   // waits for the decoding thread

    const ImagePtr& image() const { return image_; }
    const base::Value& properties() const { return properties_; }

    // Waits until the top `rows` rows of the bitmap hold their pixels: true, or false as soon as the
    // decoding fails before reaching them (the data broken or ending early).
    bool waitForRows(int rows) const;
    // Waits for the whole picture: ok, or the reason its data could not be decoded.
    base::Status finish() const;
    int rowsDecoded() const { return rows_.load(std::memory_order_acquire); }

    RowDecoding(const RowDecoding&) = delete;
    RowDecoding& operator=(const RowDecoding&) = delete;

private:
    RowDecoding() = default;
    void publish(int rows, bool failed, std::string error);

    std::vector<std::uint8_t> bytes_;
    ImagePtr image_;
    base::Value properties_;
    int height_ = 0;
    std::atomic<int> rows_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool ended_ = false;      // the thread is done, the rows complete or not
    bool failed_ = false;
    std::string error_;
    std::thread thread_;
};

}  // namespace gfx
