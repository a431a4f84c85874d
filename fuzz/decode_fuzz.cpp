// One decoder under the fuzzer: every input of the target's format is decoded whole (with its
// metadata) and as a thumbnail. Built once per format (VL_FUZZ_FORMAT names it); inputs of
// another format are skipped, so that the fuzzer spends its time in one decoder.
#include <cstddef>
#include <cstdint>

#include "platform/gfx/codec.h"
#include "platform/gfx/image.h"
#include "platform/gfx/pixel_ops.h"

namespace {

constexpr gfx::ImageFormat kFormat = gfx::ImageFormat::VL_FUZZ_FORMAT;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Pictures past a few megapixels only cost time here: the size checks are what matters, and
    // they are the same under any cap.
    gfx::setPixelCap(std::int64_t(1) << 24);
    gfx::setPixelThreadCount(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (gfx::sniffFormat(data, size) != kFormat) return 0;
    gfx::DecodeOptions whole;
    whole.readProperties = true;
    gfx::DecodeResult full = gfx::decodeImage(data, size, whole);
    if (full && full->image->bitmap()->byteCount() == 0) __builtin_trap();
    gfx::DecodeOptions thumbnail;
    thumbnail.maxPixelSide = 48;
    gfx::DecodeResult small = gfx::decodeImage(data, size, thumbnail);
    if (small && (small->image->bitmapWidth() > 48 || small->image->bitmapHeight() > 48)) __builtin_trap();
    return 0;
}
