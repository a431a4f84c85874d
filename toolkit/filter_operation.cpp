#include "toolkit/filter_operation.h"

namespace vl {

std::shared_ptr<FilterOperation> FilterOperation::initWithAsset(const photos::Asset& asset, FilterType filterType,
                                                                gfx::Size targetSize, FilterOperationCompletion completion) {
    auto op = std::make_shared<FilterOperation>();
    op->asset = asset;
    op->filterType = filterType;
    op->targetSize = targetSize;
    op->filterCompletion = std::move(completion);
    return op;
}

void FilterOperation::main() {
    concurrent_ = true;
    std::weak_ptr<base::Operation> weak = weak_from_this();
    const FilterOperationCompletion completion = filterCompletion;
    FilterHelper::filterWithAsset(asset, filterType, false,
                                  [weak, completion](const std::string& fileName, const gfx::ImagePtr& image, bool success) {
                                      if (completion) completion(fileName, image, success);
                                      if (auto self = weak.lock()) self->finish();
                                  });
}

void FilterOperation::cancel() {
    base::Operation::cancel();
    finish();
}

}  // namespace vl
