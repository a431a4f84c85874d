#include "platform/filters/stock_filters.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/pixel_ops.h"

namespace filters {

namespace {

constexpr float kLumR = 0.2125f, kLumG = 0.7154f, kLumB = 0.0721f;

float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Luminance of three rows of input 0 (above, at and below the row), for the 3 x 3 edge kernels.
struct Neighbourhood {
    std::vector<float> rows[3];
    void fill(const KernelRow& r) {
        const Sampler& s = r.inputs[0];
        const float dv = 1.0f / float(r.height);
        std::vector<float> tmp(std::size_t(r.width) * 4);
        for (int k = 0; k < 3; ++k) {
            s.sampleRow(r.v + float(k - 1) * dv, r.width, tmp.data());
            rows[k].resize(std::size_t(r.width));
            for (int x = 0; x < r.width; ++x) {
                const float* p = tmp.data() + std::size_t(x) * 4;
                rows[k][std::size_t(x)] = p[0] * kLumR + p[1] * kLumG + p[2] * kLumB;
            }
        }
    }
    // Sobel magnitude at x, edges clamped.
    float magnitude(int x, int width) const {
        const std::size_t l = std::size_t(std::max(x - 1, 0)), c = std::size_t(x),
                          rr = std::size_t(std::min(x + 1, width - 1));
        const float tl = rows[0][l], t = rows[0][c], tr = rows[0][rr];
        const float ml = rows[1][l], mr = rows[1][rr];
        const float bl = rows[2][l], b = rows[2][c], br = rows[2][rr];
        const float h = -tl - 2 * ml - bl + tr + 2 * mr + br;
        const float v = -bl - 2 * b - br + tl + 2 * t + tr;
        return std::sqrt(h * h + v * v);
    }
};

}  // namespace

// --- Sepia -----------------------------------------------------------------------------------------

std::shared_ptr<SepiaFilter> SepiaFilter::create() {
    auto f = std::shared_ptr<SepiaFilter>(new SepiaFilter);
    f->initWithFragmentShaderFromString(kernel([](KernelRow& r) {
        static constexpr float m[3][3] = {{0.393f, 0.769f, 0.189f}, {0.349f, 0.686f, 0.168f}, {0.272f, 0.534f, 0.131f}};
        const float* in = r.at(0);
        for (int x = 0; x < r.width; ++x) {
            const float* p = in + std::size_t(x) * 4;
            float* o = r.out.data() + std::size_t(x) * 4;
            for (int c = 0; c < 3; ++c) o[c] = m[c][0] * p[0] + m[c][1] * p[1] + m[c][2] * p[2];
            o[3] = p[3];
        }
    }));
    return f;
}

// --- Look-up ---------------------------------------------------------------------------------------

namespace {

// A Hald picture as floats, read once per draw.
struct Hald {
    int n = 0;                     // cube steps per side
    std::vector<float> rgb;        // n^3 * 3, red fastest
    bool load(const Sampler& s) {
        const FramebufferPtr& f = s.frame();
        if (!f) return false;
        const int w = f->width();
        if (f->height() != w) return false;
        int level = 1;
        while (level * level * level < w) ++level;
        if (level * level * level != w) return false;
        n = level * level;
        rgb.resize(std::size_t(n) * n * n * 3);
        std::size_t k = 0;
        for (int y = 0; y < w; ++y) {
            const std::uint32_t* row = f->row(y);
            for (int x = 0; x < w; ++x) {
                rgb[k++] = float((row[x] >> 16) & 255) * (1.0f / 255);
                rgb[k++] = float((row[x] >> 8) & 255) * (1.0f / 255);
                rgb[k++] = float(row[x] & 255) * (1.0f / 255);
            }
        }
        return true;
    }
    void apply(const float in[3], float out[3]) const {
        const float top = float(n - 1);
        float f[3];
        int i0[3], i1[3];
        for (int c = 0; c < 3; ++c) {
            const float v = std::clamp(in[c], 0.0f, 1.0f) * top;
            i0[c] = std::min(static_cast<int>(v), n - 1);
            i1[c] = std::min(i0[c] + 1, n - 1);
            f[c] = v - float(i0[c]);
        }
        auto at = [&](int r, int g, int b) { return rgb.data() + (std::size_t(b) * n * n + std::size_t(g) * n + r) * 3; };
        for (int c = 0; c < 3; ++c) {
            const float c000 = at(i0[0], i0[1], i0[2])[c], c100 = at(i1[0], i0[1], i0[2])[c];
            const float c010 = at(i0[0], i1[1], i0[2])[c], c110 = at(i1[0], i1[1], i0[2])[c];
            const float c001 = at(i0[0], i0[1], i1[2])[c], c101 = at(i1[0], i0[1], i1[2])[c];
            const float c011 = at(i0[0], i1[1], i1[2])[c], c111 = at(i1[0], i1[1], i1[2])[c];
            const float a0 = c000 + (c100 - c000) * f[0], a1 = c010 + (c110 - c010) * f[0];
            const float b0 = c001 + (c101 - c001) * f[0], b1 = c011 + (c111 - c011) * f[0];
            const float p = a0 + (a1 - a0) * f[1], q = b0 + (b1 - b0) * f[1];
            out[c] = p + (q - p) * f[2];
        }
    }
};

}  // namespace

std::shared_ptr<LookupFilter> LookupFilter::create() {
    auto f = std::shared_ptr<LookupFilter>(new LookupFilter);
    f->initWithFragmentShaderFromString(nullptr);
    return f;
}

FramebufferPtr LookupFilter::render() {
    const FramebufferPtr& photo = inputs_[0].framebuffer;
    if (!photo) return nullptr;
    const std::vector<Sampler> in = samplers();
    Hald hald;
    const bool usable = hald.load(in[1]);
    const gfx::Size size = outputFrameSize();
    auto k = kernel([&](KernelRow& r) {
        const float* p = r.at(0);
        float* o = r.out.data();
        for (int x = 0; x < r.width; ++x, p += 4, o += 4) {
            if (usable) {
                hald.apply(p, o);
                o[3] = p[3];
            } else {
                std::copy(p, p + 4, o);
            }
        }
    });
    return runKernel(*k, int(std::lround(size.width)), int(std::lround(size.height)), in, photo->hasAlpha(),
                     photo->colorSpace());
}

// --- Alpha blend -----------------------------------------------------------------------------------

std::shared_ptr<AlphaBlendFilter> AlphaBlendFilter::create(float mix) {
    auto f = std::shared_ptr<AlphaBlendFilter>(new AlphaBlendFilter);
    f->initWithFragmentShaderFromString(kernel([mix](KernelRow& r) {
        const float* a = r.at(0);
        const float* b = r.at(1);
        float* o = r.out.data();
        for (int x = 0; x < r.width; ++x, a += 4, b += 4, o += 4) {
            const float k = b[3] * mix;
            for (int c = 0; c < 3; ++c) o[c] = a[c] + (b[c] - a[c]) * k;
            o[3] = a[3];
        }
    }));
    return f;
}

// --- Gaussian blur ---------------------------------------------------------------------------------

std::shared_ptr<GaussianBlurFilter> GaussianBlurFilter::create() {
    auto f = std::shared_ptr<GaussianBlurFilter>(new GaussianBlurFilter);
    f->initWithFragmentShaderFromString(nullptr);
    return f;
}

FramebufferPtr GaussianBlurFilter::render() {
    const FramebufferPtr& photo = inputs_[0].framebuffer;
    if (!photo) return nullptr;
    if (inputs_[0].rotation != Rotation::None || forcedSize_.width > 0) {
        // Turn or resize first through the plain copy, then blur.
        FramebufferPtr turned = Filter::render();
        return turned ? gfx::gaussianBlur(*turned, radius_, gfx::BlurEdges::Extend) : nullptr;
    }
    return gfx::gaussianBlur(*photo, radius_, gfx::BlurEdges::Extend);
}

// --- Soft elegance ---------------------------------------------------------------------------------

std::shared_ptr<SoftEleganceFilter> SoftEleganceFilter::create(const gfx::ImagePtr& lookup1,
                                                               const gfx::ImagePtr& lookup2) {
    if (!lookup1 || !lookup2) return nullptr;
    auto g = std::shared_ptr<SoftEleganceFilter>(new SoftEleganceFilter);
    auto first = LookupFilter::create();
    auto blur = GaussianBlurFilter::create();
    blur->setBlurRadiusInPixels(10);
    auto blend = AlphaBlendFilter::create(0.14f);
    auto second = LookupFilter::create();
    for (const std::shared_ptr<Output>& f : std::initializer_list<std::shared_ptr<Output>>{first, blur, blend, second})
        g->addFilter(f);
    g->picture1_ = Picture::create(lookup1);
    g->picture2_ = Picture::create(lookup2);
    g->picture1_->addTarget(first, 1);
    g->picture1_->processImage();
    first->addTarget(blur);
    first->addTarget(blend, 0);
    blur->addTarget(blend, 1);
    blend->addTarget(second, 0);
    g->picture2_->addTarget(second, 1);
    g->picture2_->processImage();
    g->setInitialFilters({first});
    g->setTerminalFilter(second);
    return g;
}

// --- Tilt shift ------------------------------------------------------------------------------------

std::shared_ptr<TiltShiftFilter> TiltShiftFilter::create() {
    auto g = std::shared_ptr<TiltShiftFilter>(new TiltShiftFilter);
    g->blur_ = GaussianBlurFilter::create();
    g->blur_->setBlurRadiusInPixels(30);
    TiltShiftFilter* self = g.get();
    auto mix = TwoInputFilter::create(kernel([self](KernelRow& r) {
        const float top = self->topFocusLevel, bottom = self->bottomFocusLevel, fall = self->focusFallOffRate;
        const float k = 1 - smoothstep(top - fall, top, r.v) + smoothstep(bottom, bottom + fall, r.v);
        const float* a = r.at(0);
        const float* b = r.at(1);
        float* o = r.out.data();
        for (int x = 0; x < r.width; ++x, a += 4, b += 4, o += 4)
            for (int c = 0; c < 4; ++c) o[c] = a[c] + (b[c] - a[c]) * k;
    }));
    g->addFilter(g->blur_);
    g->addFilter(mix);
    g->blur_->addTarget(mix, 1);
    g->setInitialFilters({g->blur_, mix});
    g->setTerminalFilter(mix);
    return g;
}

void TiltShiftFilter::setBlurRadiusInPixels(double radius) { blur_->setBlurRadiusInPixels(radius); }
double TiltShiftFilter::blurRadiusInPixels() const { return blur_->blurRadiusInPixels(); }

// --- Grayscale -------------------------------------------------------------------------------------

std::shared_ptr<GrayscaleFilter> GrayscaleFilter::create() {
    auto f = std::shared_ptr<GrayscaleFilter>(new GrayscaleFilter);
    f->initWithFragmentShaderFromString(nullptr);
    return f;
}

FramebufferPtr GrayscaleFilter::render() {
    const FramebufferPtr& photo = inputs_[0].framebuffer;
    if (!photo) return nullptr;
    if (inputs_[0].rotation != Rotation::None || forcedSize_.width > 0) {
        FramebufferPtr turned = Filter::render();
        return turned ? gfx::grayscale(*turned) : nullptr;
    }
    return gfx::grayscale(*photo);
}

// --- Toon and sketch -------------------------------------------------------------------------------

std::shared_ptr<SmoothToonFilter> SmoothToonFilter::create() {
    auto g = std::shared_ptr<SmoothToonFilter>(new SmoothToonFilter);
    auto blur = GaussianBlurFilter::create();
    blur->setBlurRadiusInPixels(2);
    SmoothToonFilter* self = g.get();
    auto toon = Filter::create(kernel([self](KernelRow& r) {
        Neighbourhood n;
        n.fill(r);
        const float levels = self->quantizationLevels, threshold = self->threshold;
        const float* p = r.at(0);
        float* o = r.out.data();
        for (int x = 0; x < r.width; ++x, p += 4, o += 4) {
            const float keep = n.magnitude(x, r.width) > threshold ? 0.0f : 1.0f;
            for (int c = 0; c < 3; ++c) o[c] = std::floor(p[c] * levels + 0.5f) / levels * keep;
            o[3] = p[3];
        }
    }));
    g->addFilter(blur);
    g->addFilter(toon);
    blur->addTarget(toon);
    g->setInitialFilters({blur});
    g->setTerminalFilter(toon);
    return g;
}

std::shared_ptr<SketchFilter> SketchFilter::create() {
    auto f = std::shared_ptr<SketchFilter>(new SketchFilter);
    SketchFilter* self = f.get();
    f->initWithFragmentShaderFromString(kernel([self](KernelRow& r) {
        Neighbourhood n;
        n.fill(r);
        const float* p = r.at(0);
        float* o = r.out.data();
        for (int x = 0; x < r.width; ++x, p += 4, o += 4) {
            const float v = 1 - n.magnitude(x, r.width) * self->edgeStrength;
            o[0] = o[1] = o[2] = v;
            o[3] = p[3];
        }
    }));
    return f;
}

// --- Mosaic ----------------------------------------------------------------------------------------

std::shared_ptr<MosaicFilter> MosaicFilter::create() {
    auto f = std::shared_ptr<MosaicFilter>(new MosaicFilter);
    MosaicFilter* self = f.get();
    f->initWithFragmentShaderFromString(kernel([self](KernelRow& r) {
        const float dw = float(self->displayTileSize.width), dh = float(self->displayTileSize.height);
        const float iw = float(self->inputTileSize.width), ih = float(self->inputTileSize.height);
        const float ty = std::floor(r.v / dh) * dh;
        const float fy = (r.v - ty) / dh;
        for (int x = 0; x < r.width; ++x) {
            const float u = r.u(x);
            const float tx = std::floor(u / dw) * dw;
            float base[4], tile[4];
            r.inputs[0].sample(tx + dw / 2, ty + dh / 2, base);
            const float lum = base[0] * kLumR + base[1] * kLumG + base[2] * kLumB;
            const float index = std::floor(lum * (self->numTiles - 1));
            const float perRow = std::max(1.0f, std::floor(1 / iw));
            const float col = std::fmod(index, perRow), row = std::floor(index / perRow);
            r.inputs[1].sample((col + (u - tx) / dw) * iw, (row + fy) * ih, tile);
            float* o = r.out.data() + std::size_t(x) * 4;
            for (int c = 0; c < 3; ++c) o[c] = tile[c] * base[c];
            o[3] = base[3];
        }
    }));
    return f;
}

// --- Bulge -----------------------------------------------------------------------------------------

std::shared_ptr<BulgeDistortionFilter> BulgeDistortionFilter::create() {
    auto f = std::shared_ptr<BulgeDistortionFilter>(new BulgeDistortionFilter);
    f->initWithFragmentShaderFromString(nullptr);
    return f;
}

FramebufferPtr BulgeDistortionFilter::render() {
    const FramebufferPtr& photo = inputs_[0].framebuffer;
    if (!photo) return nullptr;
    const gfx::Size size = outputFrameSize();
    const int w = int(std::lround(size.width)), h = int(std::lround(size.height));
    if (w <= 0 || h <= 0) return nullptr;
    const float aspect = float(h) / float(w);
    const float radius = radius_, scale = scale_, cx = float(center_.x), cy = float(center_.y);
    auto k = kernel([=](KernelRow& r) {
        for (int x = 0; x < r.width; ++x) {
            float u = r.u(x), v = r.v;
            // Distances in width units: the height is scaled by the aspect ratio about the middle.
            const float dy = v * aspect + 0.5f - 0.5f * aspect - cy, dx = u - cx;
            const float dist = std::sqrt(dx * dx + dy * dy);
            if (dist < radius) {
                float percent = 1 - ((radius - dist) / radius) * scale;
                percent *= percent;
                u = (u - cx) * percent + cx;
                v = (v - cy) * percent + cy;
            }
            r.inputs[0].sample(u, v, r.out.data() + std::size_t(x) * 4);
        }
    });
    return runKernel(*k, w, h, samplers(), photo->hasAlpha(), photo->colorSpace());
}

// --- Average luminance threshold -------------------------------------------------------------------

std::shared_ptr<AverageLuminanceThresholdFilter> AverageLuminanceThresholdFilter::create() {
    auto f = std::shared_ptr<AverageLuminanceThresholdFilter>(new AverageLuminanceThresholdFilter);
    f->initWithFragmentShaderFromString(nullptr);
    return f;
}

FramebufferPtr AverageLuminanceThresholdFilter::render() {
    const FramebufferPtr& photo = inputs_[0].framebuffer;
    if (!photo) return nullptr;
    const gfx::Size size = outputFrameSize();
    const int w = int(std::lround(size.width)), h = int(std::lround(size.height));
    const std::vector<Sampler> in = samplers();
    double sum = 0;
    {
        std::vector<float> row(std::size_t(w) * 4);
        for (int y = 0; y < h; ++y) {
            in[0].sampleRow((float(y) + 0.5f) / float(h), w, row.data());
            for (int x = 0; x < w; ++x) {
                const float* p = row.data() + std::size_t(x) * 4;
                sum += p[0] * kLumR + p[1] * kLumG + p[2] * kLumB;
            }
        }
    }
    const float threshold = float(sum / (double(w) * h)) * thresholdMultiplier;
    auto k = kernel([threshold](KernelRow& r) {
        const float* p = r.at(0);
        float* o = r.out.data();
        for (int x = 0; x < r.width; ++x, p += 4, o += 4) {
            const float lum = p[0] * kLumR + p[1] * kLumG + p[2] * kLumB;
            o[0] = o[1] = o[2] = lum > threshold ? 1.0f : 0.0f;
            o[3] = p[3];
        }
    });
    return runKernel(*k, w, h, in, photo->hasAlpha(), photo->colorSpace());
}

}  // namespace filters
