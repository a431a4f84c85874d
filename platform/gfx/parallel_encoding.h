#pragma once
// Sharing one picture's encoding with the pixel threads.

#include <cstdint>

namespace gfx {

// While a ParallelEncoding object lives, the encoders on its thread (encodeJPEG, encodePNG and
// writeImageFile) split every picture of kParallelEncodePixels or more into pieces encoded at once on
// the pixel threads: JPEG in strips joined through restart markers (as pictures of 24 MP and more
// always are), PNG as deflate pieces joined into the one zlib stream of its image data. Pixel
// threads that are idle take pieces, the calling thread encodes the rest itself, so a batch whose
// last photos run alone still uses every core. The files decode to the same pixels; their bytes
// differ from the one-piece files'. Scopes nest; other threads are not affected.
class ParallelEncoding {
public:
    ParallelEncoding();
    ~ParallelEncoding();
    ParallelEncoding(const ParallelEncoding&) = delete;
    ParallelEncoding& operator=(const ParallelEncoding&) = delete;
    static bool active();   // on this thread

private:
    bool previous_;
};
inline constexpr std::int64_t kParallelEncodePixels = std::int64_t(1) << 21;

}  // namespace gfx
