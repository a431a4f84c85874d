#pragma once
// The system's own colour looks. Each is a filter group that feeds the photo and one to five
// look-up pictures into one input filter running the look's kernel:
//
//   look       pictures, in input order after the photo                            input filter
//   inkwell    inkwellMap                                                          InkwellInputFilter (2)
//   rise       blackboard1024, overlayMap, riseMap                                 RiseInputFilter (4)
//   amaro      blackboard1024, overlayMap, amaroMap                                AmaroInputFilter (4)
//   hudson     hudsonBackground, overlayMap, hudsonMap                             FourInputFilter
//   lomo       lomoMap, vignetteMap                                                three-input
//   nashville  nashvilleMap                                                        two-input
//   old style  1977map, 1977blowout (not read)                                     three-input
//   wine       edgeBurn, hefeMap, hefeGradientMap (not read), hefeSoftLight, hefeMetal   SixInputFilter
//   osterMay   none: an empty group that gives no image
//
// A curve look-up of a value v for a channel reads that channel of a picture at (v, 0.16666) for
// red, (v, 0.5) for green and (v, 0.83333) for blue. Every look outputs alpha 1. The pictures come
// from filters::lookPicture (decoded once per process); a look whose pictures are not all there
// cannot be made (create gives nullptr). A look object renders one image.

#include <memory>
#include <string>
#include <vector>

#include "platform/filters/pipeline.h"
#include "toolkit/multi_input_filters.h"

namespace vl {

// The kernels of the looks, for tests and tools that run them on their own pictures.
namespace look_kernels {
filters::KernelPtr inkwell();
filters::KernelPtr curves();        // nashville and old style
filters::KernelPtr fourPicture();   // rise, amaro and hudson
filters::KernelPtr lomo();
filters::KernelPtr wine();
}  // namespace look_kernels

class BaseImageFilter : public filters::FilterGroup {
public:
    using Sources = std::vector<std::shared_ptr<filters::Picture>>;

    // The six subclasses, by class name.
    static const std::vector<std::string>& allFilterClasses();
    // A new picture source for the image (nullptr for a null image).
    static std::shared_ptr<filters::Picture> filterWithImage(const gfx::ImagePtr& image);

    // A look of that kernel and pictures: 1 picture -> two-input filter, 2 -> three-input,
    // 3 -> FourInputFilter, 4 -> FiveInputFilter, 5 -> SixInputFilter, none or more than 5 ->
    // one-input filter. Each picture is attached at location p + 1 and processed at once.
    static std::shared_ptr<BaseImageFilter> create(filters::KernelPtr kernel, const Sources& sources = {});
    void initWithFragmentShaderFromString(filters::KernelPtr kernel, const Sources& sources = {});

    // The look's class name.
    const std::string& filterName() const;
    const Sources& filterSources() const { return filterSources_; }
    // The input filter (nullptr for an empty look).
    const filters::FilterPtr& inputFilter() const { return inputFilter_; }

protected:
    BaseImageFilter() = default;
    virtual const char* className() const { return "BaseImageFilter"; }
    // The pictures by name, as sources; false when one is missing.
    static bool loadSources(const std::vector<std::string>& names, Sources& out);

    Sources filterSources_;
    filters::FilterPtr inputFilter_;
    mutable std::string name_;
};

#define VL_NAMED_LOOK(Class)                                          \
    class Class : public BaseImageFilter {                            \
    public:                                                           \
        static std::shared_ptr<Class> create();                       \
                                                                      \
    protected:                                                        \
        Class() = default;                                            \
        const char* className() const override { return #Class; }     \
    };
VL_NAMED_LOOK(WineFilter)
VL_NAMED_LOOK(LomoFilter)
VL_NAMED_LOOK(HudsonFilter)
VL_NAMED_LOOK(NashvilleFilter)
VL_NAMED_LOOK(OldStyleFilter)
VL_NAMED_LOOK(OsterMayFilter)
#undef VL_NAMED_LOOK

class InkwellInputFilter : public filters::TwoInputFilter {
public:
    static std::shared_ptr<InkwellInputFilter> create();

protected:
    InkwellInputFilter() : TwoInputFilter(2) {}
};

class InkwellFilter : public filters::FilterGroup {
public:
    static std::shared_ptr<InkwellFilter> create();
    std::shared_ptr<filters::Picture> imageSource;

protected:
    InkwellFilter() = default;
};

class RiseInputFilter : public FourInputFilter {
public:
    static std::shared_ptr<RiseInputFilter> create();

protected:
    RiseInputFilter() = default;
};

class AmaroInputFilter : public FourInputFilter {
public:
    static std::shared_ptr<AmaroInputFilter> create();

protected:
    AmaroInputFilter() = default;
};

// Rise and amaro: the four-picture kernel on their own three pictures.
class RiseFilter : public filters::FilterGroup {
public:
    static std::shared_ptr<RiseFilter> create();
    std::shared_ptr<filters::Picture> imageSource1, imageSource2, imageSource3;

protected:
    RiseFilter() = default;
};

class AmaroFilter : public filters::FilterGroup {
public:
    static std::shared_ptr<AmaroFilter> create();
    std::shared_ptr<filters::Picture> imageSource1, imageSource2, imageSource3;

protected:
    AmaroFilter() = default;
};

}  // namespace vl
