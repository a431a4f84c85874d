#include "extensions/photo-edit/edit_output.h"

#include "platform/gfx/codec.h"
#include "platform/gfx/parallel_encoding.h"
#include "platform/gfx/picture_check.h"

namespace vl::photoedit {

base::Result<FinishedEdit> finishEdit(const gfx::ImagePtr& rendered, const std::string& formatIdentifier) {
    if (!rendered) return base::Error("nothing was rendered");
    std::vector<std::uint8_t> jpeg;
    {
        // Pictures of 2 MP and more are encoded in strips on the pixel threads.
        gfx::ParallelEncoding parallel;
        jpeg = gfx::encodeJPEG(*rendered, double(kResultJPEGQuality));
    }
    return finishEdit(std::move(jpeg), rendered->pixelSize(), formatIdentifier);
}

base::Result<FinishedEdit> finishEdit(std::vector<std::uint8_t> jpeg, gfx::Size reported, const std::string& formatIdentifier) {
    if (jpeg.empty()) return base::Error("the rendered picture could not be encoded as JPEG");
    FinishedEdit edit;
    edit.jpeg = std::move(jpeg);
    // The bytes are checked as a whole JPEG of the rendered size, from its header and its end
    // marker. Decoding them again (to check the coded blocks the encoder has just written) took as
    // long as encoding them.
    const auto size = gfx::wholeJPEGSize(edit.jpeg);
    if (!size) return base::Error("the rendered file is not a whole JPEG");
    if (*size != reported) return base::Error("the rendered file's size differs from the rendered picture's");
    edit.adjustment.formatIdentifier = formatIdentifier;
    edit.adjustment.formatVersion = kAdjustmentFormatVersion;
    edit.adjustment.data.assign(edit.jpeg.begin(), edit.jpeg.end());
    return edit;
}

}  // namespace vl::photoedit
