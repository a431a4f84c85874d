#include "toolkit/multi_input_filters.h"

namespace vl {

std::shared_ptr<FourInputFilter> FourInputFilter::create(filters::KernelPtr kernel) {
    auto f = std::shared_ptr<FourInputFilter>(new FourInputFilter);
    f->initWithFragmentShaderFromString(std::move(kernel));
    return f;
}

std::shared_ptr<FiveInputFilter> FiveInputFilter::create(filters::KernelPtr kernel) {
    auto f = std::shared_ptr<FiveInputFilter>(new FiveInputFilter);
    f->initWithFragmentShaderFromString(std::move(kernel));
    return f;
}

std::shared_ptr<SixInputFilter> SixInputFilter::create(filters::KernelPtr kernel) {
    auto f = std::shared_ptr<SixInputFilter>(new SixInputFilter);
    f->initWithFragmentShaderFromString(std::move(kernel));
    return f;
}

}  // namespace vl
