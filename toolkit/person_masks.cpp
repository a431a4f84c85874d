#include "toolkit/person_masks.h"

#include <algorithm>

#include "platform/base/dispatch.h"
#include "platform/filters/photo_effects.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/ui/screen.h"
#include "platform/vision/person_segmentation.h"

namespace vl {

void DeepTextHelper::runVision(const gfx::ImagePtr& image, PersonMaskHandler completion) {
    runVision(image, [completion = std::move(completion)](const gfx::ImagePtr& mask, const std::string&) {
        if (completion) completion(mask);
    });
}

void DeepTextHelper::runVision(const gfx::ImagePtr& image,
                               std::function<void(const gfx::ImagePtr& mask, const std::string& backend)> completion) {
    base::DispatchQueue::global().async([image, completion = std::move(completion)] {
        const vision::PersonMask result = vision::PersonSegmentationRequest().perform(image);
        gfx::ImagePtr mask;
        if (result.mask) mask = filters::applyPhotoEffect(gfx::Image::make(result.mask), "CIMaskToAlpha");
        base::DispatchQueue::main().async([completion, mask, backend = result.backend] {
            if (completion) completion(mask, backend);
        });
    });
}

void VisionHelper::handleWithRequest(const vision::ModelRequest& request, gfx::Size imageSize,
                                     const std::function<void(const gfx::ImagePtr&)>& cb) {
    if (request.results.empty()) return;
    for (const vision::Observation& o : request.results)
        if (!std::holds_alternative<vision::FeatureValueObservation>(o)) return;
    const auto& first = std::get<vision::FeatureValueObservation>(request.results.front());
    if (!first.multiArrayValue) return;
    const vision::MultiArray& array = *first.multiArrayValue;
    if (array.shape.size() < 2 || array.strides.empty()) return;
    const std::int64_t width = array.shape[0], height = array.shape[1], stride = array.strides[0];
    if (width <= 0 || height <= 0 || width > 65536 || height > 65536) return;
    // One pixel per element, row by row at the array's stride.
    auto bitmap = gfx::Bitmap::create(int(width), int(height), gfx::AlphaInfo::PremultipliedLast);
    if (!bitmap) return;
    for (std::int64_t j = 0; j < height; ++j) {
        std::uint32_t* row = bitmap->row(int(j));
        for (std::int64_t i = 0; i < width; ++i)
            row[i] = array.at(i + j * stride) != 0 ? 0xff000000u : 0u;
    }
    auto image = gfx::Image::make(bitmap);
    const double scale = ui::Screen::main().scale();
    const int w = int(imageSize.width * scale), h = int(imageSize.height * scale);
    gfx::BitmapPtr scaled = w > 0 && h > 0 ? gfx::resize(*bitmap, w, h, gfx::ResizeFilter::Nearest) : nullptr;
    if (cb) cb(scaled ? gfx::Image::make(scaled, scale) : image);
}

}  // namespace vl
