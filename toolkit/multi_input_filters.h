#pragma once
// Filters with four, five and six inputs, for looks that read the photo and up to five look-up
// pictures in one pass. Each extends the one before it by one input (FourInputFilter extends the
// pipeline's three-input filter) and is a filter of the pipeline in every respect: input 0 is the
// photo, inputs 1 and up are the pictures, any index from N - 1 up counts as the last input, and the
// filter draws once every input has delivered its frame in the current cycle.

#include <memory>

#include "platform/filters/pipeline.h"

namespace vl {

class FourInputFilter : public filters::ThreeInputFilter {
public:
    static std::shared_ptr<FourInputFilter> create(filters::KernelPtr kernel);
    void disableFourthFrameCheck() { disableFrameCheck(3); }

protected:
    explicit FourInputFilter(int inputs = 4) : ThreeInputFilter(inputs) {}
};

class FiveInputFilter : public FourInputFilter {
public:
    static std::shared_ptr<FiveInputFilter> create(filters::KernelPtr kernel);
    void disableFifthFrameCheck() { disableFrameCheck(4); }

protected:
    explicit FiveInputFilter(int inputs = 5) : FourInputFilter(inputs) {}
};

class SixInputFilter : public FiveInputFilter {
public:
    static std::shared_ptr<SixInputFilter> create(filters::KernelPtr kernel);
    void disableSixthFrameCheck() { disableFrameCheck(5); }

protected:
    explicit SixInputFilter(int inputs = 6) : FiveInputFilter(inputs) {}
};

}  // namespace vl
