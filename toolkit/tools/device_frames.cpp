// Draws the device frame pictures of the mock-up catalogue: for every colour variant of every model
// in DeviceData.json, "<fileName>.png" at the model's pixel size (body in the variant's colour, the
// screen area cut out transparent) and "<thumbName>.png" at 120 px on the long side.
//
// The pictures in resources/device-frames/ were made with this program; run it again after
// changing the catalogue:
//   c++ -std=c++20 -I. toolkit/tools/device_frames.cpp -Lbuild/h/platform/gfx ... (or build it in any
//   target linking vl_gfx) and run: device_frames resources/DeviceData.json resources/device-frames
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/value.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/image.h"

namespace {

struct RoundRect { double x, y, w, h, r; };

// Signed distance from a pixel centre to a rounded rectangle (negative inside).
double distance(const RoundRect& rr, double px, double py) {
    double cx = rr.x + rr.w / 2, cy = rr.y + rr.h / 2;
    double r = std::min({rr.r, rr.w / 2, rr.h / 2});
    double qx = std::abs(px - cx) - (rr.w / 2 - r), qy = std::abs(py - cy) - (rr.h / 2 - r);
    double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - r;
}

double coverage(const RoundRect& rr, double px, double py) { return std::clamp(0.5 - distance(rr, px, py), 0.0, 1.0); }

struct Shape { RoundRect rect; double shade; bool cut; };  // shade multiplies the body colour

struct Model {
    std::string name, file;
    double w, h, pl, pt, pr, pb;
    int red, green, blue;
};

std::vector<Shape> shapesFor(const Model& m) {
    const double sw = m.w - m.pl - m.pr, sh = m.h - m.pt - m.pb;
    const bool flat = m.file.rfind("X-", 0) == 0;
    const RoundRect screen{m.pl, m.pt, sw, sh, std::min(sw, sh) * 0.06};
    std::vector<Shape> s;
    if (m.name.find("MacBook") != std::string::npos) {
        s.push_back({{m.pl - 40, 0, sw + 80, m.pt + sh + 40, 24}, 1.0, false});
        s.push_back({{m.pl - 30, 10, sw + 60, m.pt + sh + 20, 16}, 0.2, false});
        s.push_back({{0, m.pt + sh + 46, m.w, 34, 12}, 1.0, false});
        s.push_back({{m.w / 2 - 80, m.pt + sh + 46, 160, 12, 6}, 0.8, false});
        s.push_back({{m.pl, m.pt, sw, sh, 4}, 0, true});
    } else if (m.name.find("iMac") != std::string::npos) {
        s.push_back({{0, 0, m.w, m.pt + sh + 110, 24}, 1.0, false});
        s.push_back({{m.w / 2 - 90, m.pt + sh + 110, 180, m.h - (m.pt + sh + 110) - 24, 0}, 0.85, false});
        s.push_back({{m.w / 2 - 160, m.h - 24, 320, 24, 8}, 0.9, false});
        s.push_back({{m.pl, m.pt, sw, sh, 4}, 0, true});
    } else if (m.name.find("Watch") != std::string::npos) {
        s.push_back({{m.pl + 24, 0, sw - 48, m.pt, 18}, 0.7, false});
        s.push_back({{m.pl + 24, m.h - m.pb, sw - 48, m.pb, 18}, 0.7, false});
        s.push_back({{6, m.pt - 36, m.w - 12, sh + 72, 64}, 1.0, false});
        s.push_back({{m.pl - 8, m.pt - 8, sw + 16, sh + 16, 48}, 0.15, false});
        s.push_back({{m.pl, m.pt, sw, sh, 42}, 0, true});
    } else {
        double r = flat ? 44 : (m.pt > 60 ? 56 : 68);
        s.push_back({{0, 0, m.w, m.h, r}, 1.0, false});
        if (!flat) s.push_back({{8, 8, m.w - 16, m.h - 16, r - 8}, 0.15, false});
        s.push_back({screen, 0, true});
    }
    return s;
}

gfx::ImagePtr draw(const Model& m, double scale) {
    int W = int(std::lround(m.w * scale)), H = int(std::lround(m.h * scale));
    auto bitmap = gfx::Bitmap::create(W, H, gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::sRGB());
    auto shapes = shapesFor(m);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            double px = (x + 0.5) / scale, py = (y + 0.5) / scale;
            double r = 0, g = 0, b = 0, a = 0;  // premultiplied, 0..1
            for (const auto& shape : shapes) {
                double c = coverage(shape.rect, px, py);
                if (c <= 0) continue;
                if (shape.cut) {
                    r *= 1 - c; g *= 1 - c; b *= 1 - c; a *= 1 - c;
                    continue;
                }
                double sr = m.red / 255.0 * shape.shade, sg = m.green / 255.0 * shape.shade, sb = m.blue / 255.0 * shape.shade;
                r = sr * c + r * (1 - c); g = sg * c + g * (1 - c); b = sb * c + b * (1 - c); a = c + a * (1 - c);
            }
            if (a <= 0) continue;
            auto byte = [](double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            bitmap->setPixel(x, y, {byte(r / a), byte(g / a), byte(b / a), byte(a)});
        }
    }
    return gfx::Image::make(bitmap);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DeviceData.json output-folder\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto json = base::Value::fromJSON(text.str(), &error);
    const base::Value* devices = json ? json->find("devices") : nullptr;
    if (!devices || !devices->array()) {
        std::fprintf(stderr, "%s: no device list (%s)\n", argv[1], error.c_str());
        return 1;
    }
    std::filesystem::create_directories(argv[2]);
    auto number = [](const base::Value& v, const char* key) {
        const base::Value* n = v.find(key);
        return n ? n->doubleValue() : 0.0;
    };
    auto string = [](const base::Value& v, const char* key) {
        const base::Value* s = v.find(key);
        return s && s->string() ? *s->string() : std::string();
    };
    int written = 0;
    for (const auto& d : *devices->array()) {
        const base::Value* colors = d.find("colorArray");
        if (!colors || !colors->array()) continue;
        for (const auto& c : *colors->array()) {
            Model m{string(d, "deviceName"), string(c, "fileName"), number(d, "width"), number(d, "height"),
                    number(d, "paddingLeft"), number(d, "paddingTop"), number(d, "paddingRight"), number(d, "paddingBottom"),
                    int(number(c, "red")), int(number(c, "green")), int(number(c, "blue"))};
            if (m.w <= 0 || m.h <= 0 || m.file.empty()) continue;
            auto frame = draw(m, 1.0);
            auto thumb = draw(m, 120.0 / std::max(m.w, m.h));
            std::string dir = argv[2];
            if (!base::files::writeFileAtomically(dir + "/" + m.file + ".png", gfx::encodePNG(*frame)) ||
                !base::files::writeFileAtomically(dir + "/" + string(c, "thumbName") + ".png", gfx::encodePNG(*thumb))) {
                std::fprintf(stderr, "cannot write %s\n", m.file.c_str());
                return 1;
            }
            written += 2;
        }
    }
    std::printf("%d pictures\n", written);
    return 0;
}
