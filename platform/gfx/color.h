#pragma once
// Colour spaces and colours. The working space is Display P3: contexts, layers and exports are P3
// and exports embed the P3 profile; colours and pictures in other spaces are converted when drawn.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gfx {

class Image;

// An immutable colour space: one of the named spaces, or one given by an ICC profile (decoded
// photos). Shared by pointer; compare with isSame().
class ColorSpace {
public:
    enum class Kind { DisplayP3, SRGB, ExtendedSRGB, Grey, ICC };

    static std::shared_ptr<const ColorSpace> displayP3();
    static std::shared_ptr<const ColorSpace> sRGB();
    static std::shared_ptr<const ColorSpace> extendedSRGB();   // sRGB primaries, components outside 0..1 allowed
    static std::shared_ptr<const ColorSpace> grey();           // gamma 2.2 grey, like the platform's generic grey
    // A space from an embedded ICC profile; nullptr when the profile is unusable. Profiles that
    // describe sRGB or Display P3 map to the named spaces.
    static std::shared_ptr<const ColorSpace> fromICC(const std::vector<std::uint8_t>& profile);

    Kind kind() const { return kind_; }
    int componentCount() const { return components_; }  // without alpha (1 for grey spaces, else 3)
    const std::string& name() const { return name_; }
    // The ICC profile bytes: generated for the named spaces (but Display P3, whose bytes every
    // export embeds) the first time they are asked for, since drawing and converting between
    // named spaces never need them.
    const std::vector<std::uint8_t>& iccProfile() const;
    bool isSame(const ColorSpace& other) const;

    // `components` 0 means "from the kind" (1 for Grey, 3 otherwise); ICC grey profiles pass 1.
    // A named space given no profile generates its own.
    ColorSpace(Kind kind, std::string name, std::vector<std::uint8_t> icc, int components = 0)
        : kind_(kind), name_(std::move(name)), generatesICC_(kind != Kind::ICC && icc.empty()), icc_(std::move(icc)),
          components_(components > 0 ? components : (kind == Kind::Grey ? 1 : 3)) {}

private:
    Kind kind_;
    std::string name_;
    bool generatesICC_;
    mutable std::once_flag iccGenerated_;
    mutable std::vector<std::uint8_t> icc_;
    int components_;
};

using ColorSpacePtr = std::shared_ptr<const ColorSpace>;

// 8-bit RGBA, not premultiplied (what pixel reads return and tests compare).
struct RGBA8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const RGBA8&, const RGBA8&) = default;
};

// A colour: components in its own space plus alpha, or a pattern made from a picture.
class Color {
public:
    Color();  // the clear colour: grey space, white 0, alpha 0

    static Color p3(int r255, int g255, int b255, double alpha = 1.0);  // Display P3 from n/255
    static Color displayP3(double r, double g, double b, double alpha = 1.0);
    static Color sRGB(double r, double g, double b, double alpha = 1.0);  // extended sRGB, any range
    static Color srgb255(int r255, int g255, int b255, double alpha = 1.0);
    static Color white(double white, double alpha = 1.0);  // grey space
    static Color clear();
    static Color black() { return white(0); }
    static Color whiteColor() { return white(1); }
    static Color pattern(std::shared_ptr<const Image> image);  // tiles the picture

    const ColorSpacePtr& space() const { return space_; }
    bool isPattern() const { return pattern_ != nullptr; }
    const std::shared_ptr<const Image>& patternImage() const { return pattern_; }
    // Components in the colour's own space (1 for grey, 3 for RGB), then alpha.
    const std::vector<double>& components() const { return components_; }
    double alpha() const { return alpha_; }
    Color withAlpha(double alpha) const;

    // The components converted into another space, then alpha (ICC-exact; out-of-gamut values are
    // kept when the target is extended sRGB and clipped to 0..1 otherwise). A grey target repeats
    // its one component in the first three places. Pattern colours give black.
    std::array<double, 4> rgbaIn(const ColorSpace& target) const;
    // This colour converted into `target` (components in that space); patterns stay as they are.
    Color convertedTo(const ColorSpacePtr& target) const;
    // Working-space bytes for drawing: P3, clipped to 0..255, rounded.
    RGBA8 toP3Bytes() const;

    // Exact equality: same space, same components, same alpha, same pattern picture.
    friend bool operator==(const Color& a, const Color& b);

private:
    ColorSpacePtr space_;
    std::vector<double> components_;
    double alpha_ = 0;
    std::shared_ptr<const Image> pattern_;
};

// Converts 8-bit RGBA pixels (not premultiplied) between spaces, in place; alpha is kept. Large
// buffers are converted on several threads (as many as gfx::setPixelThreadCount allows).
void convertPixels(RGBA8* pixels, std::size_t count, const ColorSpace& from, const ColorSpace& to);

// The same for raw 4-byte pixels in either channel order (BGRA is gfx::Bitmap's storage). With
// `premultiplied`, colour is un-premultiplied around the conversion (fully opaque pixels take a
// fast path, fully transparent ones are left alone). A grey target writes its value to all three
// colour channels.
enum class PixelOrder { RGBA, BGRA };
void convertPixels(std::uint8_t* pixels, std::size_t count, PixelOrder order, bool premultiplied, const ColorSpace& from,
                   const ColorSpace& to);

}  // namespace gfx
