// Dominant colours: k-means in CIE Lab on a reduced copy.

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_set>

#include "platform/gfx/internal/pixel_internal.h"
#include "platform/gfx/pixel_ops.h"

namespace gfx {

namespace {

struct Cluster {
    double r = 0, g = 0, b = 0;   // sums of 0..1 components, then means
    double L = 0, A = 0, B = 0;   // Lab sums, then means
    int count = 0;
    int order = 0;                // first label index, to break ties the same way every time
};

// Restores the calling thread's OpenCV random state on the way out.
class SeededRng {
public:
    explicit SeededRng(std::uint64_t seed) : saved_(cv::theRNG().state) { cv::theRNG().state = seed; }
    ~SeededRng() { cv::theRNG().state = saved_; }

private:
    std::uint64_t saved_;
};

}  // namespace

std::vector<Color> dominantColors(const Bitmap& src, int maxCount, const DominantColorOptions& options) {
    return pixel::guarded("dominantColors", [&]() -> std::vector<Color> {
        if (maxCount <= 0) return {};
        // Reduce, then convert: clustering needs no more than a few hundred pixels a side.
        const int side = std::max(src.width(), src.height()), maxSide = std::max(options.maxSide, 8);
        BitmapPtr reduced;
        if (side > maxSide) {
            const double f = double(maxSide) / side;
            reduced = resize(src, std::max(1, static_cast<int>(src.width() * f)),
                             std::max(1, static_cast<int>(src.height() * f)), ResizeFilter::Area);
            if (!reduced) return {};
        }
        const Bitmap& small = reduced ? *reduced : src;
        BitmapPtr p3;
        if (small.colorSpace() && small.colorSpace()->kind() != ColorSpace::Kind::DisplayP3) {
            p3 = convertBitmap(small, ColorSpace::displayP3());
            if (!p3) return {};
        }
        const Bitmap& pic = p3 ? *p3 : small;

        // Pixels at least half opaque, un-premultiplied, as 0..1 RGB.
        std::vector<cv::Vec3f> rgb;
        rgb.reserve(static_cast<std::size_t>(pic.width()) * pic.height());
        std::unordered_set<std::uint32_t> distinct;   // colours at 5 bits a channel, to bound k
        for (int y = 0; y < pic.height(); ++y) {
            const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(pic.row(y));
            for (int x = 0; x < pic.width(); ++x, p += 4) {
                const unsigned a = pic.hasAlpha() ? p[3] : 255;
                if (a < 128) continue;
                const unsigned r = a == 255 ? p[2] : pixel::unpremul(p[2], a);
                const unsigned g = a == 255 ? p[1] : pixel::unpremul(p[1], a);
                const unsigned b = a == 255 ? p[0] : pixel::unpremul(p[0], a);
                rgb.emplace_back(r / 255.f, g / 255.f, b / 255.f);
                if (distinct.size() < 64) distinct.insert((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
            }
        }
        if (rgb.empty()) return {};

        cv::Mat rgbMat(static_cast<int>(rgb.size()), 1, CV_32FC3, rgb.data());
        cv::Mat lab;
        cv::cvtColor(rgbMat, lab, cv::COLOR_RGB2Lab);   // P3 values read with the sRGB curve: fine for grouping
        cv::Mat samples = lab.reshape(1, static_cast<int>(rgb.size()));

        const int k = std::clamp(std::min<int>(maxCount + 4, static_cast<int>(distinct.size())), 1,
                                 static_cast<int>(rgb.size()));
        cv::Mat labels, centers;
        {
            SeededRng seed(0x5eed1234abcdULL);
            const cv::TermCriteria until(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 20, 0.25);
            cv::kmeans(samples, k, labels, until, 2, cv::KMEANS_PP_CENTERS, centers);
        }

        std::vector<Cluster> clusters(k);
        for (int i = 0; i < static_cast<int>(rgb.size()); ++i) {
            const int c = labels.at<int>(i);
            if (c < 0 || c >= k) continue;
            Cluster& cl = clusters[c];
            if (cl.count == 0) cl.order = i;
            cl.r += rgb[i][0], cl.g += rgb[i][1], cl.b += rgb[i][2];
            const float* l = samples.ptr<float>(i);
            cl.L += l[0], cl.A += l[1], cl.B += l[2];
            ++cl.count;
        }
        std::erase_if(clusters, [](const Cluster& c) { return c.count == 0; });
        auto bigFirst = [](const Cluster& a, const Cluster& b) {
            return a.count != b.count ? a.count > b.count : a.order < b.order;
        };
        std::sort(clusters.begin(), clusters.end(), bigFirst);

        // Merge clusters whose means are close into the bigger one (sums add up).
        auto mean = [](const Cluster& c, double v) { return v / c.count; };
        std::vector<Cluster> merged;
        for (const Cluster& c : clusters) {
            bool absorbed = false;
            for (Cluster& m : merged) {
                const double dL = mean(c, c.L) - mean(m, m.L), dA = mean(c, c.A) - mean(m, m.A),
                             dB = mean(c, c.B) - mean(m, m.B);
                if (std::sqrt(dL * dL + dA * dA + dB * dB) < options.mergeDistance) {
                    m.r += c.r, m.g += c.g, m.b += c.b, m.L += c.L, m.A += c.A, m.B += c.B, m.count += c.count;
                    absorbed = true;
                    break;
                }
            }
            if (!absorbed) merged.push_back(c);
        }
        std::sort(merged.begin(), merged.end(), bigFirst);

        std::vector<Color> out;
        const double total = static_cast<double>(rgb.size());
        for (const Cluster& c : merged) {
            if (static_cast<int>(out.size()) >= maxCount) break;
            const double r = mean(c, c.r), g = mean(c, c.g), b = mean(c, c.b);
            if (std::max({r, g, b}) < options.minBrightness) continue;
            if (c.count / total < options.minShare) continue;
            out.push_back(Color::displayP3(std::clamp(r, 0.0, 1.0), std::clamp(g, 0.0, 1.0), std::clamp(b, 0.0, 1.0)));
        }
        return out;
    });
}

}  // namespace gfx
