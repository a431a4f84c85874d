// Writes the pictures of the filter looks from their description (resources/filters/looks.json)
// into a folder, as PNG files named after their entries. The build runs it into the build tree's
// bundle (resources/filters); the pictures are ours, made only from the formulas below.
//
//   filter_maps LOOKS.json OUTPUT_FOLDER
//
// Kinds of picture:
// - "curves": a 256 x 3 strip, rows red, green, blue; entry i is the curve at i / 255. A curve is a
//   list of control points [x, y] joined by monotone cubic interpolation (Fritsch and Carlson),
//   flat beyond its end points; "all" gives one curve to the three channels.
// - "tables": 256 x 256, x the first looked-up value a, y the second value b:
//   "blend": "overlay" gives b < 0.5 ? 2ab : 1 - 2(1 - a)(1 - b) (a laid over b);
//   "blend": "softLight" gives the soft-light blend of a over b, (1 - 2a)b^2 + 2ab;
//   "vignette" {start, strength} gives b * (1 - strength * smoothstep(start, 1, a)).
// - "frames": 1024 x 1024 grey pictures:
//   "noise" {seed, mean, amplitude}: mean plus a uniform value in [-amplitude, amplitude] per pixel
//   from a SplitMix64 stream of that seed, row by row;
//   "radial" {center, edge, power}: center + (edge - center) * r^power, r the distance from the
//   middle, 1 in the corners.
// - "halds": Hald pictures of level 8 (512 x 512, a 64-step cube, red fastest): the identity
//   through a chain of steps: {"curves": ...} as above, {"matrix": [[3], [3], [3]]} (rows give red,
//   green, blue), {"saturation": s} (mix with the Rec. 709 luminance, 1 keeps the colour).
// Values are clamped to 0..1 after each step and written rounded to 8 bits, opaque.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/value.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/image.h"

namespace {

using base::Value;

struct Curve {
    std::vector<double> x, y, m;
    double operator()(double v) const {
        if (x.empty()) return v;
        if (v <= x.front()) return y.front();
        if (v >= x.back()) return y.back();
        std::size_t k = 0;
        while (k + 1 < x.size() && v > x[k + 1]) ++k;
        const double h = x[k + 1] - x[k];
        const double t = (v - x[k]) / h, t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * y[k] + (t3 - 2 * t2 + t) * h * m[k] + (-2 * t3 + 3 * t2) * y[k + 1] +
               (t3 - t2) * h * m[k + 1];
    }
};

// Monotone cubic tangents (Fritsch and Carlson).
Curve makeCurve(const Value& points) {
    Curve c;
    if (const Value::Array* a = points.array()) {
        for (const Value& p : *a) {
            const Value::Array* xy = p.array();
            if (!xy || xy->size() != 2) continue;
            c.x.push_back((*xy)[0].doubleValue());
            c.y.push_back((*xy)[1].doubleValue());
        }
    }
    const std::size_t n = c.x.size();
    if (n < 2) {
        c.x.clear();
        c.y.clear();
        return c;
    }
    std::vector<double> d(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k) d[k] = (c.y[k + 1] - c.y[k]) / (c.x[k + 1] - c.x[k]);
    c.m.resize(n);
    c.m[0] = d[0];
    c.m[n - 1] = d[n - 2];
    for (std::size_t k = 1; k + 1 < n; ++k) c.m[k] = d[k - 1] * d[k] <= 0 ? 0 : (d[k - 1] + d[k]) / 2;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (d[k] == 0) {
            c.m[k] = c.m[k + 1] = 0;
            continue;
        }
        const double a = c.m[k] / d[k], b = c.m[k + 1] / d[k];
        const double s = a * a + b * b;
        if (s > 9) {
            const double t = 3 / std::sqrt(s);
            c.m[k] = t * a * d[k];
            c.m[k + 1] = t * b * d[k];
        }
    }
    return c;
}

struct Curves {
    Curve channel[3];
};

Curves makeCurves(const Value& spec) {
    Curves out;
    if (const Value* all = spec.find("all")) {
        for (Curve& c : out.channel) c = makeCurve(*all);
    }
    const char* names[3] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i)
        if (const Value* v = spec.find(names[i])) out.channel[i] = makeCurve(*v);
    return out;
}

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

std::uint8_t toByte(double v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255)); }

gfx::BitmapPtr bitmap(int w, int h) { return gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst); }

void put(gfx::Bitmap& b, int x, int y, double r, double g, double bl) {
    b.row(y)[x] = 0xff000000u | (std::uint32_t{toByte(r)} << 16) | (std::uint32_t{toByte(g)} << 8) | toByte(bl);
}

gfx::BitmapPtr curveStrip(const Value& spec) {
    const Curves c = makeCurves(spec);
    auto b = bitmap(256, 3);
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 256; ++i) {
            const double v = clamp01(c.channel[row](i / 255.0));
            put(*b, i, row, v, v, v);
        }
    // Each row carries its own channel's curve in every channel, so any channel of a row reads it.
    return b;
}

double smoothstep(double e0, double e1, double x) {
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

gfx::BitmapPtr table(const Value& spec) {
    auto b = bitmap(256, 256);
    const std::string blend = spec.find("blend") ? spec.find("blend")->stringValue() : "";
    const Value* vignette = spec.find("vignette");
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const double a = x / 255.0, base = y / 255.0;
            double v = base;
            if (blend == "overlay") {
                v = base < 0.5 ? 2 * a * base : 1 - 2 * (1 - a) * (1 - base);
            } else if (blend == "softLight") {
                v = (1 - 2 * a) * base * base + 2 * a * base;
            } else if (vignette) {
                const double start = vignette->find("start") ? vignette->find("start")->doubleValue() : 0.3;
                const double strength = vignette->find("strength") ? vignette->find("strength")->doubleValue() : 0.5;
                v = base * (1 - strength * smoothstep(start, 1, a));
            }
            put(*b, x, y, v, v, v);
        }
    return b;
}

std::uint64_t splitmix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

double number(const Value& v, const char* key, double fallback) {
    const Value* f = v.find(key);
    return f ? f->doubleValue(fallback) : fallback;
}

gfx::BitmapPtr frame(const Value& spec) {
    constexpr int n = 1024;
    auto b = bitmap(n, n);
    if (const Value* noise = spec.find("noise")) {
        std::uint64_t state = static_cast<std::uint64_t>(number(*noise, "seed", 1));
        const double mean = number(*noise, "mean", 0.5), amplitude = number(*noise, "amplitude", 0.05);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double u = double(splitmix(state) >> 11) / double(1ULL << 53);
                const double v = mean + (u * 2 - 1) * amplitude;
                put(*b, x, y, v, v, v);
            }
    } else if (const Value* radial = spec.find("radial")) {
        const double c = number(*radial, "center", 1), e = number(*radial, "edge", 0.7), p = number(*radial, "power", 2);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double qx = (x + 0.5) / n * 2 - 1, qy = (y + 0.5) / n * 2 - 1;
                const double r = std::sqrt(qx * qx + qy * qy) / std::sqrt(2.0);
                const double v = c + (e - c) * std::pow(r, p);
                put(*b, x, y, v, v, v);
            }
    }
    return b;
}

gfx::BitmapPtr hald(const Value& steps) {
    constexpr int level = 8, cube = level * level, side = level * level * level;
    struct Step {
        int kind = 0;   // 1 curves, 2 matrix, 3 saturation
        Curves curves;
        double matrix[3][3] = {};
        double saturation = 1;
    };
    std::vector<Step> chain;
    if (const Value::Array* a = steps.array()) {
        for (const Value& s : *a) {
            Step st;
            if (const Value* c = s.find("curves")) {
                st.kind = 1;
                st.curves = makeCurves(*c);
            } else if (const Value* m = s.find("matrix")) {
                st.kind = 2;
                const Value::Array* rows = m->array();
                for (int i = 0; rows && i < 3 && i < int(rows->size()); ++i) {
                    const Value::Array* row = (*rows)[std::size_t(i)].array();
                    for (int j = 0; row && j < 3 && j < int(row->size()); ++j)
                        st.matrix[i][j] = (*row)[std::size_t(j)].doubleValue();
                }
            } else if (const Value* sat = s.find("saturation")) {
                st.kind = 3;
                st.saturation = sat->doubleValue(1);
            }
            if (st.kind) chain.push_back(st);
        }
    }
    auto b = bitmap(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int i = y * side + x;
            double c[3] = {double(i % cube) / (cube - 1), double((i / cube) % cube) / (cube - 1),
                           double(i / (cube * cube)) / (cube - 1)};
            for (const Step& st : chain) {
                if (st.kind == 1) {
                    for (int k = 0; k < 3; ++k) c[k] = st.curves.channel[k](c[k]);
                } else if (st.kind == 2) {
                    double o[3];
                    for (int k = 0; k < 3; ++k) o[k] = st.matrix[k][0] * c[0] + st.matrix[k][1] * c[1] + st.matrix[k][2] * c[2];
                    std::copy(o, o + 3, c);
                } else {
                    const double lum = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
                    for (double& v : c) v = lum + (v - lum) * st.saturation;
                }
                for (double& v : c) v = clamp01(v);
            }
            put(*b, x, y, c[0], c[1], c[2]);
        }
    return b;
}

bool write(const gfx::BitmapPtr& b, const std::filesystem::path& path) {
    auto image = gfx::Image::make(b);
    if (!image) return false;
    const std::vector<std::uint8_t> png = gfx::encodePNG(*image);
    if (png.empty()) return false;
    const std::filesystem::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        if (!out) return false;
    }
    std::filesystem::rename(tmp, path);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: filter_maps LOOKS.json OUTPUT_FOLDER\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    const auto looks = Value::fromJSON(text.str(), &error);
    if (!in || !looks || !looks->isDictionary()) {
        std::fprintf(stderr, "filter_maps: %s is no description of looks (%s)\n", argv[1], error.c_str());
        return 1;
    }
    const std::filesystem::path out = argv[2];
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    int written = 0, failed = 0;
    auto each = [&](const char* group, gfx::BitmapPtr (*make)(const Value&)) {
        const Value* g = looks->find(group);
        if (!g || !g->dictionary()) return;
        for (const auto& [name, spec] : *g->dictionary()) {
            if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
                ++failed;
                continue;
            }
            if (write(make(spec), out / (name + ".png")))
                ++written;
            else
                ++failed;
        }
    };
    each("curves", curveStrip);
    each("tables", table);
    each("frames", frame);
    each("halds", hald);
    if (failed) {
        std::fprintf(stderr, "filter_maps: %d picture(s) could not be written\n", failed);
        return 1;
    }
    std::printf("filter_maps: %d pictures in %s\n", written, out.string().c_str());
    return 0;
}
