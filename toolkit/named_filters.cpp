#include "toolkit/named_filters.h"

#include <cmath>

#include "platform/filters/look_pictures.h"

namespace vl {

namespace {

using filters::KernelRow;

// The heights of the red, green and blue rows of a curve picture.
constexpr float kCurveRow[3] = {0.16666f, 0.5f, 0.83333f};

inline float curve(const filters::Sampler& s, int c, float v) { return s.channel(c, v, kCurveRow[c]); }

}  // namespace

namespace look_kernels {

filters::KernelPtr inkwell() {
    return filters::kernel([](KernelRow& r) {
        const float* p = r.at(0);
        float* o = r.out.data();
        for (int x = 0; x < r.width; ++x, p += 4, o += 4) {
            const float v = 0.3f * p[0] + 0.6f * p[1] + 0.1f * p[2];
            const float g = r.inputs[1].channel(0, v, kCurveRow[0]);
            o[0] = o[1] = o[2] = g;
            o[3] = 1;
        }
    });
}

filters::KernelPtr curves() {
    return filters::kernel([](KernelRow& r) {
        const float* p = r.at(0);
        float* o = r.out.data();
        for (int x = 0; x < r.width; ++x, p += 4, o += 4) {
            for (int c = 0; c < 3; ++c) o[c] = curve(r.inputs[1], c, p[c]);
            o[3] = 1;
        }
    });
}

filters::KernelPtr fourPicture() {
    return filters::kernel([](KernelRow& r) {
        const float* t = r.at(0);
        const float* b = r.at(1);
        float* o = r.out.data();
        for (int x = 0; x < r.width; ++x, t += 4, b += 4, o += 4) {
            for (int c = 0; c < 3; ++c) {
                const float blended = r.inputs[2].channel(c, b[c], t[c]);
                o[c] = curve(r.inputs[3], c, blended);
            }
            o[3] = 1;
        }
    });
}

filters::KernelPtr lomo() {
    return filters::kernel([](KernelRow& r) {
        const float* p = r.at(0);
        float* o = r.out.data();
        const float qy = 2 * r.v - 1;
        for (int x = 0; x < r.width; ++x, p += 4, o += 4) {
            const float qx = 2 * r.u(x) - 1;
            const float d = qx * qx + qy * qy;
            for (int c = 0; c < 3; ++c) {
                const float mapped = curve(r.inputs[1], c, p[c]);
                o[c] = r.inputs[2].channel(c, d, mapped);
            }
            o[3] = 1;
        }
    });
}

filters::KernelPtr wine() {
    return filters::kernel([](KernelRow& r) {
        const float* p = r.at(0);
        const float* burn = r.at(1);
        const float* metal = r.at(5);
        float* o = r.out.data();
        for (int x = 0; x < r.width; ++x, p += 4, burn += 4, metal += 4, o += 4) {
            for (int c = 0; c < 3; ++c) {
                const float t = curve(r.inputs[2], c, p[c] * burn[c]);
                o[c] = r.inputs[4].channel(c, metal[c], t);
            }
            o[3] = 1;
        }
    });
}

}  // namespace look_kernels

// --- BaseImageFilter -------------------------------------------------------------------------------

const std::vector<std::string>& BaseImageFilter::allFilterClasses() {
    static const std::vector<std::string> names = {"WineFilter",      "LomoFilter",     "HudsonFilter",
                                                   "NashvilleFilter", "OldStyleFilter", "OsterMayFilter"};
    return names;
}

std::shared_ptr<filters::Picture> BaseImageFilter::filterWithImage(const gfx::ImagePtr& image) {
    return filters::Picture::create(image);
}

std::shared_ptr<BaseImageFilter> BaseImageFilter::create(filters::KernelPtr kernel, const Sources& sources) {
    auto f = std::shared_ptr<BaseImageFilter>(new BaseImageFilter);
    f->initWithFragmentShaderFromString(std::move(kernel), sources);
    return f;
}

void BaseImageFilter::initWithFragmentShaderFromString(filters::KernelPtr kernel, const Sources& sources) {
    filterSources_ = sources;
    switch (sources.size()) {
    case 1: inputFilter_ = filters::TwoInputFilter::create(std::move(kernel)); break;
    case 2: inputFilter_ = filters::ThreeInputFilter::create(std::move(kernel)); break;
    case 3: inputFilter_ = FourInputFilter::create(std::move(kernel)); break;
    case 4: inputFilter_ = FiveInputFilter::create(std::move(kernel)); break;
    case 5: inputFilter_ = SixInputFilter::create(std::move(kernel)); break;
    default: inputFilter_ = filters::Filter::create(std::move(kernel)); break;
    }
    addFilter(inputFilter_);
    // More than five pictures fit no input filter: none is attached.
    if (sources.size() <= 5) {
        int p = 0;
        for (const auto& source : sources) {
            if (source) {
                source->addTarget(inputFilter_, p + 1);
                source->processImage();
            }
            ++p;
        }
    }
    setInitialFilters({inputFilter_});
    setTerminalFilter(inputFilter_);
}

const std::string& BaseImageFilter::filterName() const {
    if (name_.empty()) name_ = className();
    return name_;
}

bool BaseImageFilter::loadSources(const std::vector<std::string>& names, Sources& out) {
    out.clear();
    for (const std::string& n : names) {
        auto source = filterWithImage(filters::lookPicture(n));
        if (!source) return false;
        out.push_back(std::move(source));
    }
    return true;
}

namespace {
template <class Look>
std::shared_ptr<Look> makeLook(std::shared_ptr<Look> look, filters::KernelPtr kernel,
                               const std::vector<std::string>& pictures,
                               bool (*load)(const std::vector<std::string>&, BaseImageFilter::Sources&)) {
    BaseImageFilter::Sources sources;
    if (!load(pictures, sources)) return nullptr;
    look->initWithFragmentShaderFromString(std::move(kernel), sources);
    return look;
}
}  // namespace

std::shared_ptr<WineFilter> WineFilter::create() {
    return makeLook(std::shared_ptr<WineFilter>(new WineFilter), look_kernels::wine(),
                    {"edgeBurn", "hefeMap", "hefeGradientMap", "hefeSoftLight", "hefeMetal"}, &loadSources);
}
std::shared_ptr<LomoFilter> LomoFilter::create() {
    return makeLook(std::shared_ptr<LomoFilter>(new LomoFilter), look_kernels::lomo(), {"lomoMap", "vignetteMap"},
                    &loadSources);
}
std::shared_ptr<HudsonFilter> HudsonFilter::create() {
    return makeLook(std::shared_ptr<HudsonFilter>(new HudsonFilter), look_kernels::fourPicture(),
                    {"hudsonBackground", "overlayMap", "hudsonMap"}, &loadSources);
}
std::shared_ptr<NashvilleFilter> NashvilleFilter::create() {
    return makeLook(std::shared_ptr<NashvilleFilter>(new NashvilleFilter), look_kernels::curves(), {"nashvilleMap"},
                    &loadSources);
}
std::shared_ptr<OldStyleFilter> OldStyleFilter::create() {
    return makeLook(std::shared_ptr<OldStyleFilter>(new OldStyleFilter), look_kernels::curves(),
                    {"1977map", "1977blowout"}, &loadSources);
}
std::shared_ptr<OsterMayFilter> OsterMayFilter::create() {
    // No kernel and no pictures: an empty group without a terminal filter.
    return std::shared_ptr<OsterMayFilter>(new OsterMayFilter);
}

// --- Inkwell, rise, amaro --------------------------------------------------------------------------

std::shared_ptr<InkwellInputFilter> InkwellInputFilter::create() {
    auto f = std::shared_ptr<InkwellInputFilter>(new InkwellInputFilter);
    f->initWithFragmentShaderFromString(look_kernels::inkwell());
    return f;
}

std::shared_ptr<InkwellFilter> InkwellFilter::create() {
    auto g = std::shared_ptr<InkwellFilter>(new InkwellFilter);
    g->imageSource = filters::Picture::create(filters::lookPicture("inkwellMap"));
    if (!g->imageSource) return nullptr;
    auto input = InkwellInputFilter::create();
    g->addFilter(input);
    g->imageSource->addTarget(input, 1);
    g->imageSource->processImage();
    g->setInitialFilters({input});
    g->setTerminalFilter(input);
    return g;
}

std::shared_ptr<RiseInputFilter> RiseInputFilter::create() {
    auto f = std::shared_ptr<RiseInputFilter>(new RiseInputFilter);
    f->initWithFragmentShaderFromString(look_kernels::fourPicture());
    return f;
}

std::shared_ptr<AmaroInputFilter> AmaroInputFilter::create() {
    auto f = std::shared_ptr<AmaroInputFilter>(new AmaroInputFilter);
    f->initWithFragmentShaderFromString(look_kernels::fourPicture());
    return f;
}

namespace {
template <class Group, class InputFilter>
std::shared_ptr<Group> threePictureLook(std::shared_ptr<Group> g, std::shared_ptr<InputFilter> input,
                                        const char* a, const char* b, const char* c) {
    g->addFilter(input);
    g->imageSource1 = filters::Picture::create(filters::lookPicture(a));
    g->imageSource2 = filters::Picture::create(filters::lookPicture(b));
    g->imageSource3 = filters::Picture::create(filters::lookPicture(c));
    if (!g->imageSource1 || !g->imageSource2 || !g->imageSource3) return nullptr;
    int location = 1;
    for (const auto& s : {g->imageSource1, g->imageSource2, g->imageSource3}) {
        s->addTarget(input, location++);
        s->processImage();
    }
    g->setInitialFilters({input});
    g->setTerminalFilter(input);
    return g;
}
}  // namespace

std::shared_ptr<RiseFilter> RiseFilter::create() {
    return threePictureLook(std::shared_ptr<RiseFilter>(new RiseFilter), RiseInputFilter::create(), "blackboard1024",
                            "overlayMap", "riseMap");
}

std::shared_ptr<AmaroFilter> AmaroFilter::create() {
    return threePictureLook(std::shared_ptr<AmaroFilter>(new AmaroFilter), AmaroInputFilter::create(),
                            "blackboard1024", "overlayMap", "amaroMap");
}

}  // namespace vl
