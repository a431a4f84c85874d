#include "toolkit/named_filters.h"

#include <any>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/filters/look_pictures.h"

namespace vl {

namespace {

using filters::KernelRow;

// The heights of the red, green and blue rows of a curve picture.
constexpr float kCurveRow[3] = {0.16666f, 0.5f, 0.83333f};

inline float curve(const filters::Sampler& s, int c, float v) { return s.channel(c, v, kCurveRow[c]); }

// A row's working lists, kept from row to row of a band in the row's state.
struct Lists {
    std::vector<float> u, v, a, curveRow[3];
    explicit Lists(int width)
        : u(std::size_t(width)), v(std::size_t(width)), a(std::size_t(width)) {
        for (int c = 0; c < 3; ++c) curveRow[c].assign(std::size_t(width), kCurveRow[c]);
    }
};

Lists& lists(KernelRow& r) {
    if (auto* l = std::any_cast<Lists>(&r.state)) return *l;
    r.state = Lists(r.width);
    return *std::any_cast<Lists>(&r.state);
}

// Channel c of every pixel of a row of un-premultiplied values, into `to`.
void channelOf(const float* row, int c, int width, float* to) {
    for (int x = 0; x < width; ++x) to[x] = row[std::size_t(x) * 4 + std::size_t(c)];
}

// A value from 0 to 1 as the pipeline writes it.
inline std::uint8_t toByte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

}  // namespace

namespace look_kernels {

filters::KernelPtr inkwell() {
    return filters::kernel([](KernelRow& r) {
        Lists& l = lists(r);
        const float* p = r.at(0);
        for (int x = 0; x < r.width; ++x, p += 4) l.u[std::size_t(x)] = 0.3f * p[0] + 0.6f * p[1] + 0.1f * p[2];
        r.inputs[1].channels(0, l.u.data(), l.curveRow[0].data(), l.a.data(), r.width);
        float* o = r.out.data();
        for (int x = 0; x < r.width; ++x, o += 4) {
            o[0] = o[1] = o[2] = l.a[std::size_t(x)];
            o[3] = 1;
        }
    });
}

filters::KernelPtr curves() {
    return filters::kernel([](KernelRow& r) {
        // Opaque stored pixels at their own texels: each channel's curve is read once per band for
        // every byte value, then looked up (the same arithmetic, rounded as the pipeline rounds).
        if (const std::uint32_t* src = r.bytes(0)) {
            bool opaque = true;
            for (int x = 0; x < r.width && opaque; ++x) opaque = (src[x] >> 24) == 255;
            if (opaque) {
                using Tables = std::array<std::array<std::uint32_t, 256>, 3>;
                auto* t = std::any_cast<Tables>(&r.state);
                if (!t) {
                    Tables made;
                    for (int c = 0; c < 3; ++c)
                        for (int k = 0; k < 256; ++k)
                            made[std::size_t(c)][std::size_t(k)] = std::uint32_t(toByte(curve(r.inputs[1], c, float(k) * (1.0f / 255))))
                                                                   << (16 - 8 * c);
                    r.state = made;
                    t = std::any_cast<Tables>(&r.state);
                }
                for (int x = 0; x < r.width; ++x) {
                    const std::uint32_t p = src[x];
                    r.dst[x] = 0xff000000u | (*t)[0][(p >> 16) & 255] | (*t)[1][(p >> 8) & 255] | (*t)[2][p & 255];
                }
                r.packed = true;
                return;
            }
        }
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
        Lists& l = lists(r);
        const float* t = r.at(0);
        const float* b = r.at(1);
        float* o = r.out.data();
        for (int c = 0; c < 3; ++c) {
            // The blend table at (background, photo), then the channel's curve.
            channelOf(b, c, r.width, l.u.data());
            channelOf(t, c, r.width, l.v.data());
            r.inputs[2].channels(c, l.u.data(), l.v.data(), l.a.data(), r.width);
            r.inputs[3].channels(c, l.a.data(), l.curveRow[c].data(), l.u.data(), r.width);
            for (int x = 0; x < r.width; ++x) o[std::size_t(x) * 4 + std::size_t(c)] = l.u[std::size_t(x)];
        }
        for (int x = 0; x < r.width; ++x) o[std::size_t(x) * 4 + 3] = 1;
    });
}

filters::KernelPtr lomo() {
    return filters::kernel([](KernelRow& r) {
        Lists& l = lists(r);
        const float* p = r.at(0);
        float* o = r.out.data();
        const float qy = 2 * r.v - 1;
        // The squared distance from the middle, the same for every channel.
        std::vector<float>& d = l.v;
        for (int x = 0; x < r.width; ++x) {
            const float qx = 2 * r.u(x) - 1;
            d[std::size_t(x)] = qx * qx + qy * qy;
        }
        for (int c = 0; c < 3; ++c) {
            // The channel's curve, then the vignette table at (distance, mapped value).
            channelOf(p, c, r.width, l.u.data());
            r.inputs[1].channels(c, l.u.data(), l.curveRow[c].data(), l.a.data(), r.width);
            r.inputs[2].channels(c, d.data(), l.a.data(), l.u.data(), r.width);
            for (int x = 0; x < r.width; ++x) o[std::size_t(x) * 4 + std::size_t(c)] = l.u[std::size_t(x)];
        }
        for (int x = 0; x < r.width; ++x) o[std::size_t(x) * 4 + 3] = 1;
    });
}

filters::KernelPtr wine() {
    return filters::kernel([](KernelRow& r) {
        Lists& l = lists(r);
        const float* p = r.at(0);
        const float* burn = r.at(1);
        const float* metal = r.at(5);
        float* o = r.out.data();
        for (int c = 0; c < 3; ++c) {
            // The burnt value through the channel's curve, then the soft-light table at (metal, that).
            for (int x = 0; x < r.width; ++x) {
                const std::size_t k = std::size_t(x) * 4 + std::size_t(c);
                l.u[std::size_t(x)] = p[k] * burn[k];
            }
            r.inputs[2].channels(c, l.u.data(), l.curveRow[c].data(), l.a.data(), r.width);
            channelOf(metal, c, r.width, l.u.data());
            r.inputs[4].channels(c, l.u.data(), l.a.data(), l.v.data(), r.width);
            for (int x = 0; x < r.width; ++x) o[std::size_t(x) * 4 + std::size_t(c)] = l.v[std::size_t(x)];
        }
        for (int x = 0; x < r.width; ++x) o[std::size_t(x) * 4 + 3] = 1;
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
