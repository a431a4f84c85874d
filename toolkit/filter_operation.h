#pragma once
// FilterOperation: one library-asset look (FilterHelper::filterWithAsset) as an operation of a
// base::OperationQueue. It is asynchronous: it finishes when the look reports (after the stored
// completion has run) or at once when cancelled; a report arriving after a cancel leaves it
// finished. The state keys "isExecuting" and "isFinished" are observable.

#include <atomic>
#include <memory>

#include "platform/base/operation_queue.h"
#include "platform/photos/asset.h"
#include "toolkit/filter_helper.h"

namespace vl {

class FilterOperation : public base::Operation {
public:
    static std::shared_ptr<FilterOperation> initWithAsset(const photos::Asset& asset, FilterType filterType,
                                                          gfx::Size targetSize, FilterOperationCompletion completion);

    photos::Asset asset;
    FilterType filterType = 0;
    gfx::Size targetSize;   // stored, not used
    FilterOperationCompletion filterCompletion;

    bool isAsynchronous() const override { return true; }
    // Concurrent from the moment main() starts.
    bool isConcurrent() const { return concurrent_.load(); }
    void main() override;
    void cancel() override;

private:
    std::atomic<bool> concurrent_{false};
};

}  // namespace vl
