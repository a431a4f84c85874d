#include "extensions/photo-edit/edit_output.h"

#include "platform/gfx/codec.h"
#include "platform/gfx/parallel_encoding.h"

namespace vl::photoedit {

base::Result<FinishedEdit> finishEdit(const gfx::ImagePtr& rendered, const std::string& formatIdentifier) {
    if (!rendered) return base::Error("nothing was rendered");
    FinishedEdit edit;
    {
        // Pictures of 2 MP and more are encoded in strips on the pixel threads.
        gfx::ParallelEncoding parallel;
        edit.jpeg = gfx::encodeJPEG(*rendered, double(kResultJPEGQuality));
    }
    if (edit.jpeg.empty()) return base::Error("the rendered picture could not be encoded as JPEG");
    // Decoding at a reduced size still reads every coded block, at a fraction of the cost.
    auto decoded = gfx::decodeImage(edit.jpeg, gfx::DecodeOptions{1.0, true, kCheckDecodeSide});
    if (!decoded || decoded->format != gfx::ImageFormat::JPEG)
        return base::Error("the rendered file does not decode as a JPEG");
    const auto* width = decoded->properties.find("PixelWidth");
    const auto* height = decoded->properties.find("PixelHeight");
    if (!width || !height || double(width->integerValue()) != rendered->pixelSize().width ||
        double(height->integerValue()) != rendered->pixelSize().height)
        return base::Error("the rendered file's size differs from the rendered picture's");
    edit.adjustment.formatIdentifier = formatIdentifier;
    edit.adjustment.formatVersion = kAdjustmentFormatVersion;
    edit.adjustment.data.assign(edit.jpeg.begin(), edit.jpeg.end());
    return edit;
}

}  // namespace vl::photoedit
