#include "platform/gfx/color.h"

#include <lcms2.h>

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/gfx/image.h"
#include "platform/gfx/internal/pixels.h"

namespace gfx {

namespace {

// ---- The colour maths of the named spaces ---------------------------------------------------
//
// Display P3 and sRGB share the D65 white point and the sRGB transfer curve; they differ in their
// primaries. The grey space is gamma 2.2 with the D65 white. Conversions between named spaces are
// computed here in closed form (linearise, 3x3 matrix, re-encode). The transfer curves are
// extended to negative values by mirroring (sign(v) * f(|v|)), as extended-range sRGB defines
// them, so that colours outside the sRGB gamut keep their true values there.

using Mat3 = std::array<std::array<double, 3>, 3>;
using Vec3 = std::array<double, 3>;

constexpr double kD65x = 0.3127, kD65y = 0.3290;

struct Primaries {
    double rx, ry, gx, gy, bx, by;
};
constexpr Primaries kSRGBPrimaries{0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
constexpr Primaries kP3Primaries{0.680, 0.320, 0.265, 0.690, 0.150, 0.060};

Vec3 mul(const Mat3& m, const Vec3& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Mat3 mul(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

Mat3 inverse(const Mat3& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 r;
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

// Linear RGB -> XYZ (white Y = 1) for primaries with the D65 white.
Mat3 rgbToXYZ(const Primaries& p) {
    const Vec3 white{kD65x / kD65y, 1.0, (1 - kD65x - kD65y) / kD65y};
    const Mat3 xyz{{{p.rx / p.ry, p.gx / p.gy, p.bx / p.by},
                    {1.0, 1.0, 1.0},
                    {(1 - p.rx - p.ry) / p.ry, (1 - p.gx - p.gy) / p.gy, (1 - p.bx - p.by) / p.by}}};
    const Vec3 s = mul(inverse(xyz), white);
    Mat3 m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = xyz[i][j] * s[j];
    return m;
}

double srgbDecode(double v) {
    const double a = std::fabs(v);
    const double l = a < 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
    return std::copysign(l, v);
}

double srgbEncode(double l) {
    const double a = std::fabs(l);
    const double v = a < 0.0031308 ? a * 12.92 : 1.055 * std::pow(a, 1 / 2.4) - 0.055;
    return std::copysign(v, l);
}

double greyDecode(double v) { return std::copysign(std::pow(std::fabs(v), 2.2), v); }
double greyEncode(double l) { return std::copysign(std::pow(std::fabs(l), 1 / 2.2), l); }

struct NamedMaths {
    Mat3 p3ToXYZ, srgbToXYZ, xyzToP3, xyzToSRGB, p3ToSRGB, srgbToP3;
    NamedMaths() {
        p3ToXYZ = rgbToXYZ(kP3Primaries);
        srgbToXYZ = rgbToXYZ(kSRGBPrimaries);
        xyzToP3 = inverse(p3ToXYZ);
        xyzToSRGB = inverse(srgbToXYZ);
        p3ToSRGB = mul(xyzToSRGB, p3ToXYZ);
        srgbToP3 = mul(xyzToP3, srgbToXYZ);
    }
};

const NamedMaths& maths() {
    static const NamedMaths m;
    return m;
}

// Encoded components of a named space -> linear values (3 for RGB, 1 for grey).
Vec3 linearise(ColorSpace::Kind k, const double* c) {
    if (k == ColorSpace::Kind::Grey) return {greyDecode(c[0]), 0, 0};
    return {srgbDecode(c[0]), srgbDecode(c[1]), srgbDecode(c[2])};
}

// Linear values of named space `from` -> linear values of named space `to`.
Vec3 linearToLinear(ColorSpace::Kind from, const Vec3& v, ColorSpace::Kind to) {
    using K = ColorSpace::Kind;
    const NamedMaths& m = maths();
    if (from == K::Grey) {
        // The grey white is the D65 white, which is (1, 1, 1) in either RGB space.
        if (to == K::Grey) return v;
        return {v[0], v[0], v[0]};
    }
    const bool fromP3 = from == K::DisplayP3;
    if (to == K::Grey) {
        const Mat3& toXYZ = fromP3 ? m.p3ToXYZ : m.srgbToXYZ;
        return {toXYZ[1][0] * v[0] + toXYZ[1][1] * v[1] + toXYZ[1][2] * v[2], 0, 0};
    }
    const bool toP3 = to == K::DisplayP3;
    if (fromP3 == toP3) return v;
    return mul(fromP3 ? m.p3ToSRGB : m.srgbToP3, v);
}

Vec3 encodeLinear(ColorSpace::Kind k, const Vec3& v) {
    if (k == ColorSpace::Kind::Grey) return {greyEncode(v[0]), 0, 0};
    return {srgbEncode(v[0]), srgbEncode(v[1]), srgbEncode(v[2])};
}

double clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// ---- lcms2 ------------------------------------------------------------------------------------

void quietLcmsLog(cmsContext, cmsUInt32Number, const char*) {
    // Unusable profiles are reported by the callers' return values (nullptr); lcms2's own text
    // adds nothing a user could act on.
}

cmsContext lcmsContext() {
    static cmsContext ctx = [] {
        cmsContext c = cmsCreateContext(nullptr, nullptr);
        cmsSetLogErrorHandlerTHR(c, quietLcmsLog);
        return c;
    }();
    return ctx;
}

struct ProfileCloser {
    void operator()(void* h) const {
        if (h) cmsCloseProfile(h);
    }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

ProfileHandle openProfile(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty() || bytes.size() > 0x7fffffff) return nullptr;
    return ProfileHandle(
        cmsOpenProfileFromMemTHR(lcmsContext(), bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

std::vector<std::uint8_t> saveProfile(cmsHPROFILE h) {
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(h, nullptr, &size) || size == 0) return {};
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(h, bytes.data(), &size)) return {};
    bytes.resize(size);
    return bytes;
}

void setDescription(cmsHPROFILE h, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(lcmsContext(), 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsMLU* copyright = cmsMLUalloc(lcmsContext(), 1);
    cmsMLUsetASCII(copyright, "en", "US", "No copyright, use freely");
    cmsWriteTag(h, cmsSigCopyrightTag, copyright);
    cmsMLUfree(copyright);
}

// The profile's bytes with a fixed creation date and a freshly computed profile ID, so that every
// run (and every exported file) carries byte-identical profiles.
std::vector<std::uint8_t> stableBytes(cmsHPROFILE h) {
    std::vector<std::uint8_t> bytes = saveProfile(h);
    if (bytes.size() < 128) return bytes;
    const std::uint16_t date[6] = {2024, 1, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        bytes[24 + 2 * i] = static_cast<std::uint8_t>(date[i] >> 8);
        bytes[25 + 2 * i] = static_cast<std::uint8_t>(date[i] & 0xff);
    }
    std::memset(bytes.data() + 84, 0, 16);
    ProfileHandle reopened = openProfile(bytes);
    if (!reopened || !cmsMD5computeID(reopened.get())) return bytes;
    std::vector<std::uint8_t> withId = saveProfile(reopened.get());
    return withId.size() >= 128 ? withId : bytes;
}

cmsToneCurve* srgbCurve() {
    const double params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(lcmsContext(), 4, params);
}

// An RGB matrix/shaper profile with the D65 white; `linear` gives gamma 1 curves (used inside
// conversions, never stored).
ProfileHandle makeRGBProfile(const Primaries& p, bool linear) {
    const cmsCIExyY white{kD65x, kD65y, 1.0};
    const cmsCIExyYTRIPLE primaries{{p.rx, p.ry, 1.0}, {p.gx, p.gy, 1.0}, {p.bx, p.by, 1.0}};
    cmsToneCurve* curve = linear ? cmsBuildGamma(lcmsContext(), 1.0) : srgbCurve();
    cmsToneCurve* curves[3] = {curve, curve, curve};
    ProfileHandle h(cmsCreateRGBProfileTHR(lcmsContext(), &white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return h;
}

ProfileHandle makeGreyProfile(bool linear) {
    const cmsCIExyY white{kD65x, kD65y, 1.0};
    cmsToneCurve* curve = cmsBuildGamma(lcmsContext(), linear ? 1.0 : 2.2);
    ProfileHandle h(cmsCreateGrayProfileTHR(lcmsContext(), &white, curve));
    cmsFreeToneCurve(curve);
    return h;
}

std::vector<std::uint8_t> namedProfileBytes(ColorSpace::Kind kind) {
    ProfileHandle h;
    const char* description = "";
    switch (kind) {
        case ColorSpace::Kind::DisplayP3:
            h = makeRGBProfile(kP3Primaries, false);
            description = "Display P3";
            break;
        case ColorSpace::Kind::SRGB:
        case ColorSpace::Kind::ExtendedSRGB:
            h = makeRGBProfile(kSRGBPrimaries, false);
            description = "sRGB IEC61966-2.1";
            break;
        case ColorSpace::Kind::Grey:
            h = makeGreyProfile(false);
            description = "Gray Gamma 2.2";
            break;
        case ColorSpace::Kind::ICC:
            return {};
    }
    if (!h) return {};
    cmsSetDeviceClass(h.get(), cmsSigDisplayClass);
    cmsSetHeaderRenderingIntent(h.get(), INTENT_PERCEPTUAL);
    setDescription(h.get(), description);
    return stableBytes(h.get());
}

// Cached lcms2 transforms. A transform is created once per (source, target, formats) under the
// mutex and then used from any thread: transforms made with cmsFLAGS_NOCACHE keep no per-call
// state, so concurrent cmsDoTransform calls on one transform are safe.
struct TransformDeleter {
    void operator()(void* t) const {
        if (t) cmsDeleteTransform(t);
    }
};
using TransformPtr = std::shared_ptr<void>;

// Where a conversion starts or ends: an ICC profile's bytes, or a named space (encoded or linear).
struct Endpoint {
    enum class Type { ICCBytes, Named, NamedLinear } type;
    ColorSpace::Kind kind;
    const std::vector<std::uint8_t>* bytes;

    std::string key() const {
        std::string k(1, static_cast<char>('a' + static_cast<int>(type)));
        k += static_cast<char>('0' + static_cast<int>(kind));
        if (type == Type::ICCBytes) k.append(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        return k;
    }
    ProfileHandle open() const {
        if (type == Type::ICCBytes) return openProfile(*bytes);
        const bool linear = type == Type::NamedLinear;
        switch (kind) {
            case ColorSpace::Kind::DisplayP3:
                return linear ? makeRGBProfile(kP3Primaries, true) : openProfile(*bytes);
            case ColorSpace::Kind::SRGB:
            case ColorSpace::Kind::ExtendedSRGB:
                return linear ? makeRGBProfile(kSRGBPrimaries, true) : openProfile(*bytes);
            case ColorSpace::Kind::Grey:
                return linear ? makeGreyProfile(true) : openProfile(*bytes);
            case ColorSpace::Kind::ICC:
                return openProfile(*bytes);
        }
        return nullptr;
    }
};

Endpoint endpointFor(const ColorSpace& s, bool linearIfNamed) {
    if (s.kind() == ColorSpace::Kind::ICC) return {Endpoint::Type::ICCBytes, s.kind(), &s.iccProfile()};
    return {linearIfNamed ? Endpoint::Type::NamedLinear : Endpoint::Type::Named, s.kind(), &s.iccProfile()};
}

TransformPtr cachedTransform(const Endpoint& from, cmsUInt32Number inFormat, const Endpoint& to,
                             cmsUInt32Number outFormat) {
    static std::mutex mutex;
    static std::unordered_map<std::string, TransformPtr> cache;
    std::string key = from.key();
    key += '\x01';
    key += to.key();
    key.append(reinterpret_cast<const char*>(&inFormat), sizeof inFormat);
    key.append(reinterpret_cast<const char*>(&outFormat), sizeof outFormat);

    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    ProfileHandle src = from.open(), dst = to.open();
    if (!src || !dst) return nullptr;
    cmsHTRANSFORM t = cmsCreateTransformTHR(lcmsContext(), src.get(), inFormat, dst.get(), outFormat,
                                            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    if (!t) return nullptr;
    TransformPtr ptr(t, TransformDeleter{});
    if (cache.size() >= 64) cache.clear();  // transforms in use stay alive through their shared_ptr
    cache.emplace(std::move(key), ptr);
    return ptr;
}

cmsUInt32Number doubleFormat(int components) { return components == 1 ? TYPE_GRAY_DBL : TYPE_RGB_DBL; }

// Converts `count` components (the source's count) into `out` (the target's count).
bool convertComponents(const ColorSpace& from, const double* in, const ColorSpace& to, double* out) {
    using K = ColorSpace::Kind;
    const bool fromNamed = from.kind() != K::ICC, toNamed = to.kind() != K::ICC;
    if (fromNamed && toNamed) {
        const Vec3 v = encodeLinear(to.kind(), linearToLinear(from.kind(), linearise(from.kind(), in), to.kind()));
        for (int i = 0; i < to.componentCount(); ++i) out[i] = v[i];
        return true;
    }
    // At least one side is an ICC profile: lcms2 does the profile maths in floating point against
    // the named side's linear twin, and the mirrored curves are applied here.
    double src[3] = {0, 0, 0};
    if (fromNamed) {
        const Vec3 lin = linearise(from.kind(), in);
        std::copy(lin.begin(), lin.begin() + from.componentCount(), src);
    } else {
        std::copy(in, in + from.componentCount(), src);
    }
    TransformPtr t = cachedTransform(endpointFor(from, true), doubleFormat(from.componentCount()),
                                     endpointFor(to, true), doubleFormat(to.componentCount()));
    if (!t) return false;
    double dst[3] = {0, 0, 0};
    cmsDoTransform(t.get(), src, dst, 1);
    if (toNamed) {
        const Vec3 enc = encodeLinear(to.kind(), {dst[0], dst[1], dst[2]});
        for (int i = 0; i < to.componentCount(); ++i) out[i] = enc[i];
    } else {
        for (int i = 0; i < to.componentCount(); ++i) out[i] = dst[i];
    }
    return true;
}

// ---- Recognising the named spaces in embedded profiles --------------------------------------

bool closeXYZ(const cmsCIEXYZ* a, const cmsCIEXYZ* b, double tol) {
    return a && b && std::fabs(a->X - b->X) < tol && std::fabs(a->Y - b->Y) < tol && std::fabs(a->Z - b->Z) < tol;
}

bool curveMatches(const cmsToneCurve* curve, double (*decode)(double)) {
    if (!curve) return false;
    for (double x : {0.01, 0.03, 0.05, 0.1, 0.2, 0.35, 0.5, 0.65, 0.8, 0.9, 1.0}) {
        const double y = cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(x));
        if (std::fabs(y - decode(x)) > 0.004) return false;
    }
    return true;
}

constexpr cmsTagSignature kColorantTags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};

// The D50-adapted colorants of a generated profile, as embedded profiles store them.
struct Colorants {
    cmsCIEXYZ xyz[3]{};
    explicit Colorants(const Primaries& p) {
        ProfileHandle h = makeRGBProfile(p, false);
        for (int i = 0; h && i < 3; ++i)
            if (const auto* c = static_cast<const cmsCIEXYZ*>(cmsReadTag(h.get(), kColorantTags[i]))) xyz[i] = *c;
    }
};

bool matchesRGB(cmsHPROFILE h, const Colorants& reference) {
    if (!cmsIsMatrixShaper(h)) return false;
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int i = 0; i < 3; ++i) {
        const auto* mine = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, kColorantTags[i]));
        if (!closeXYZ(mine, &reference.xyz[i], 0.003)) return false;
        if (!curveMatches(static_cast<const cmsToneCurve*>(cmsReadTag(h, curves[i])), srgbDecode)) return false;
    }
    return true;
}

std::string profileDescription(cmsHPROFILE h) {
    char buf[256] = {0};
    cmsUInt32Number n = cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", buf, sizeof buf);
    if (n == 0) return "ICC profile";
    buf[sizeof buf - 1] = 0;
    return buf;
}

// ---- Pixel conversion -----------------------------------------------------------------------

cmsUInt32Number pixelFormat(PixelOrder order, bool grey) {
    if (grey) {
        // One grey channel read from (or written to) the first colour byte, skipping the other three.
        // For BGRA the first colour byte in memory is blue; grey pixels have equal channels, and a
        // grey target's value is copied to the other two channels afterwards.
        return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(3);
    }
    return order == PixelOrder::RGBA ? TYPE_RGBA_8 : TYPE_BGRA_8;
}

bool sameForPixels(const ColorSpace& a, const ColorSpace& b) {
    using K = ColorSpace::Kind;
    if (a.isSame(b)) return true;
    const auto isSRGB = [](K k) { return k == K::SRGB || k == K::ExtendedSRGB; };
    return isSRGB(a.kind()) && isSRGB(b.kind());
}

}  // namespace

// ---- ColorSpace -----------------------------------------------------------------------------

const std::vector<std::uint8_t>& ColorSpace::iccProfile() const {
    if (generatesICC_) std::call_once(iccGenerated_, [this] { icc_ = namedProfileBytes(kind_); });
    return icc_;
}

std::shared_ptr<const ColorSpace> ColorSpace::displayP3() {
    // Every export embeds its profile: made with it.
    static const auto s = std::make_shared<const ColorSpace>(Kind::DisplayP3, "Display P3", namedProfileBytes(Kind::DisplayP3));
    return s;
}

std::shared_ptr<const ColorSpace> ColorSpace::sRGB() {
    static const auto s = std::make_shared<const ColorSpace>(Kind::SRGB, "sRGB", std::vector<std::uint8_t>{});
    return s;
}

std::shared_ptr<const ColorSpace> ColorSpace::extendedSRGB() {
    static const auto s = std::make_shared<const ColorSpace>(Kind::ExtendedSRGB, "Extended sRGB", std::vector<std::uint8_t>{});
    return s;
}

std::shared_ptr<const ColorSpace> ColorSpace::grey() {
    static const auto s = std::make_shared<const ColorSpace>(Kind::Grey, "Gray Gamma 2.2", std::vector<std::uint8_t>{});
    return s;
}

std::shared_ptr<const ColorSpace> ColorSpace::fromICC(const std::vector<std::uint8_t>& profile) {
    ProfileHandle h = openProfile(profile);
    if (!h) return nullptr;
    const cmsColorSpaceSignature data = cmsGetColorSpace(h.get());
    const cmsProfileClassSignature cls = cmsGetDeviceClass(h.get());
    if (cls == cmsSigLinkClass || cls == cmsSigAbstractClass || cls == cmsSigNamedColorClass) return nullptr;
    if (data != cmsSigRgbData && data != cmsSigGrayData) return nullptr;
    const bool grey = data == cmsSigGrayData;

    // The profile must be usable as a conversion source (towards the profile connection space).
    {
        ProfileHandle xyz(cmsCreateXYZProfileTHR(lcmsContext()));
        cmsHTRANSFORM t = cmsCreateTransformTHR(lcmsContext(), h.get(), grey ? TYPE_GRAY_DBL : TYPE_RGB_DBL, xyz.get(),
                                                TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                                cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
        if (!t) return nullptr;
        cmsDeleteTransform(t);
    }

    if (grey) {
        if (curveMatches(static_cast<const cmsToneCurve*>(cmsReadTag(h.get(), cmsSigGrayTRCTag)), greyDecode))
            return ColorSpace::grey();
    } else {
        static const Colorants p3(kP3Primaries), srgb(kSRGBPrimaries);
        if (matchesRGB(h.get(), p3)) return ColorSpace::displayP3();
        if (matchesRGB(h.get(), srgb)) return ColorSpace::sRGB();
    }
    return std::make_shared<const ColorSpace>(Kind::ICC, profileDescription(h.get()), profile, grey ? 1 : 3);
}

bool ColorSpace::isSame(const ColorSpace& other) const {
    if (this == &other) return true;
    if (kind_ != other.kind_) return false;
    return kind_ != Kind::ICC || icc_ == other.icc_;
}

// ---- Color ----------------------------------------------------------------------------------

Color::Color() : space_(ColorSpace::grey()), components_{0.0}, alpha_(0) {}

namespace {
double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }
}  // namespace

Color Color::p3(int r255, int g255, int b255, double alpha) {
    return displayP3(r255 / 255.0, g255 / 255.0, b255 / 255.0, alpha);
}

Color Color::displayP3(double r, double g, double b, double alpha) {
    Color c;
    c.space_ = ColorSpace::displayP3();
    c.components_ = {clamp01(r), clamp01(g), clamp01(b)};
    c.alpha_ = clamp01(alpha);
    return c;
}

Color Color::sRGB(double r, double g, double b, double alpha) {
    Color c;
    c.space_ = ColorSpace::extendedSRGB();
    c.components_ = {finiteOr0(r), finiteOr0(g), finiteOr0(b)};
    c.alpha_ = clamp01(alpha);
    return c;
}

Color Color::srgb255(int r255, int g255, int b255, double alpha) {
    return sRGB(r255 / 255.0, g255 / 255.0, b255 / 255.0, alpha);
}

Color Color::white(double w, double alpha) {
    Color c;
    c.space_ = ColorSpace::grey();
    c.components_ = {finiteOr0(w)};
    c.alpha_ = clamp01(alpha);
    return c;
}

Color Color::clear() { return Color(); }

Color Color::pattern(std::shared_ptr<const Image> image) {
    Color c;
    c.space_ = ColorSpace::displayP3();
    c.components_ = {0.0, 0.0, 0.0};
    c.alpha_ = 1;
    c.pattern_ = std::move(image);
    return c;
}

Color Color::withAlpha(double alpha) const {
    Color c = *this;
    c.alpha_ = clamp01(alpha);
    return c;
}

std::array<double, 4> Color::rgbaIn(const ColorSpace& target) const {
    std::array<double, 4> r{0, 0, 0, alpha_};
    if (pattern_ || !space_) return r;
    double out[3] = {0, 0, 0};
    const int n = target.componentCount();
    if (space_->isSame(target) ||
        (space_->kind() == ColorSpace::Kind::SRGB && target.kind() == ColorSpace::Kind::ExtendedSRGB)) {
        std::copy(components_.begin(), components_.begin() + std::min<int>(n, static_cast<int>(components_.size())), out);
    } else if (!convertComponents(*space_, components_.data(), target, out)) {
        return r;
    }
    const bool clip = target.kind() != ColorSpace::Kind::ExtendedSRGB;
    for (int i = 0; i < 3; ++i) {
        const double v = n == 1 ? out[0] : out[i];
        r[i] = clip ? clamp01(v) : finiteOr0(v);
    }
    return r;
}

Color Color::convertedTo(const ColorSpacePtr& target) const {
    if (pattern_ || !target) return *this;
    const auto v = rgbaIn(*target);
    Color c;
    c.space_ = target;
    c.components_.assign(v.begin(), v.begin() + target->componentCount());
    c.alpha_ = alpha_;
    return c;
}

RGBA8 Color::toP3Bytes() const {
    const auto v = rgbaIn(*ColorSpace::displayP3());
    return {pixel::unitByte(v[0]), pixel::unitByte(v[1]), pixel::unitByte(v[2]), pixel::unitByte(v[3])};
}

bool operator==(const Color& a, const Color& b) {
    if (a.pattern_ != b.pattern_) return false;
    if (a.alpha_ != b.alpha_ || a.components_ != b.components_) return false;
    if (a.space_ == b.space_) return true;
    return a.space_ && b.space_ && a.space_->isSame(*b.space_);
}

// ---- Pixels ---------------------------------------------------------------------------------

namespace {

bool isNamedRGB(ColorSpace::Kind k) {
    return k == ColorSpace::Kind::SRGB || k == ColorSpace::Kind::ExtendedSRGB || k == ColorSpace::Kind::DisplayP3;
}

// 8-bit pixels between the named RGB spaces, by the same maths as colours (both spaces use the sRGB
// curve and the D65 white, so the conversion is one 3 x 3 matrix in linear light), in integers
// only: each level decodes through a table to 16-bit linear light, the matrix runs in 14-bit fixed
// point, and the clamped 16-bit result encodes through a table of every linear step (each step is
// at most 0.05 of a level, so results agree with the exact curve to within rounding). Several
// times faster than a general profile transform; results outside the target's gamut are clipped,
// as 8-bit pixels must be.
struct NamedRGBConverter {
    static constexpr int kShift = 14;
    std::array<std::int32_t, 256> decode{};   // linear light * 65535, rounded
    std::array<std::int32_t, 9> matrix{};     // * 2^14, rounded
    const std::vector<std::uint8_t>& encode = pixel::srgbLevelTable();  // shared by both directions
    bool avx2 = __builtin_cpu_supports("avx2");

    NamedRGBConverter(ColorSpace::Kind from, ColorSpace::Kind to) {
        for (int i = 0; i < 256; ++i)
            decode[std::size_t(i)] = static_cast<std::int32_t>(std::lround(srgbDecode(i / 255.0) * 65535.0));
        for (int c = 0; c < 3; ++c) {
            Vec3 unit{0, 0, 0};
            unit[std::size_t(c)] = 1;
            const Vec3 column = linearToLinear(from, unit, to);
            for (int r = 0; r < 3; ++r)
                matrix[std::size_t(r * 3 + c)] =
                    static_cast<std::int32_t>(std::lround(column[std::size_t(r)] * double(1 << kShift)));
        }
    }

    // One channel's linear sum (16-bit linear light times 2^14, within +-2^31 for these matrices,
    // whose rows add up to at most 1.5 in magnitude) clamped and encoded. Branch-free: out-of-gamut
    // values are common in photos' saturated areas.
    static std::uint8_t encoded(const std::uint8_t* table, std::int32_t sum) {
        const std::int32_t v = (sum + (1 << (kShift - 1))) >> kShift;
        return table[std::clamp(v, 0, 65535)];
    }

    // Converts straight pixels whose red, green and blue bytes are at ri, 1 and bi; eight at a time
    // where the processor has AVX2, the rest one by one (both give the same bytes).
    void convert(std::uint8_t* p, std::size_t n, int ri, int bi) const {
        std::size_t done = 0;
        if (avx2) done = convertAVX2(p, n, ri);
        convertScalar(p + done * 4, n - done, ri, bi);
    }

    // The matrix and tables are held in locals: the byte stores could otherwise alias them and force
    // reloads.
    void convertScalar(std::uint8_t* p, std::size_t n, int ri, int bi) const {
        const std::int32_t m0 = matrix[0], m1 = matrix[1], m2 = matrix[2], m3 = matrix[3], m4 = matrix[4],
                           m5 = matrix[5], m6 = matrix[6], m7 = matrix[7], m8 = matrix[8];
        const std::int32_t* dec = decode.data();
        const std::uint8_t* enc = encode.data();
        for (std::size_t i = 0; i < n; ++i, p += 4) {
            const std::int32_t r = dec[p[ri]], g = dec[p[1]], b = dec[p[bi]];
            const std::uint8_t R = encoded(enc, m0 * r + m1 * g + m2 * b);
            const std::uint8_t G = encoded(enc, m3 * r + m4 * g + m5 * b);
            const std::uint8_t B = encoded(enc, m6 * r + m7 * g + m8 * b);
            p[ri] = R;
            p[1] = G;
            p[bi] = B;
        }
    }

    // One output channel of eight pixels: the matrix row times the linear values, rounded,
    // clamped and encoded (the table is read 4 bytes at a time, the low byte kept).
    __attribute__((target("avx2"))) static __m256i channelAVX2(__m256i k0, __m256i k1, __m256i k2, __m256i r, __m256i g,
                                                              __m256i b, const std::uint8_t* enc) {
        __m256i sum = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(k0, r), _mm256_mullo_epi32(k1, g)),
                                       _mm256_add_epi32(_mm256_mullo_epi32(k2, b), _mm256_set1_epi32(1 << (kShift - 1))));
        sum = _mm256_srai_epi32(sum, kShift);
        sum = _mm256_min_epi32(_mm256_max_epi32(sum, _mm256_setzero_si256()), _mm256_set1_epi32(65535));
        return _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(enc), sum, 1), _mm256_set1_epi32(0xFF));
    }

    // Whole groups of eight pixels; returns how many pixels it converted. Alpha is kept.
    __attribute__((target("avx2"))) std::size_t convertAVX2(std::uint8_t* p, std::size_t n, int ri) const {
        const int* dec = decode.data();
        const std::uint8_t* enc = encode.data();
        const std::int32_t* m = matrix.data();
        const __m256i k0 = _mm256_set1_epi32(m[0]), k1 = _mm256_set1_epi32(m[1]), k2 = _mm256_set1_epi32(m[2]),
                      k3 = _mm256_set1_epi32(m[3]), k4 = _mm256_set1_epi32(m[4]), k5 = _mm256_set1_epi32(m[5]),
                      k6 = _mm256_set1_epi32(m[6]), k7 = _mm256_set1_epi32(m[7]), k8 = _mm256_set1_epi32(m[8]);
        const __m256i lowByte = _mm256_set1_epi32(0xFF), alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
        const __m128i redShift = _mm_cvtsi32_si128(ri * 8), blueShift = _mm_cvtsi32_si128((2 - ri) * 8);
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8, p += 32) {
            const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            const __m256i r = _mm256_i32gather_epi32(dec, _mm256_and_si256(_mm256_srl_epi32(px, redShift), lowByte), 4);
            const __m256i g = _mm256_i32gather_epi32(dec, _mm256_and_si256(_mm256_srli_epi32(px, 8), lowByte), 4);
            const __m256i b = _mm256_i32gather_epi32(dec, _mm256_and_si256(_mm256_srl_epi32(px, blueShift), lowByte), 4);
            const __m256i R = channelAVX2(k0, k1, k2, r, g, b, enc);
            const __m256i G = channelAVX2(k3, k4, k5, r, g, b, enc);
            const __m256i B = channelAVX2(k6, k7, k8, r, g, b, enc);
            const __m256i out = _mm256_or_si256(
                _mm256_and_si256(px, alpha),
                _mm256_or_si256(_mm256_sll_epi32(R, redShift), _mm256_or_si256(_mm256_slli_epi32(G, 8), _mm256_sll_epi32(B, blueShift))));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), out);
        }
        return i;
    }
};

// The converter between two named RGB spaces that differ (sRGB and extended sRGB count as one).
// Each direction is made on its first use only: a process that only ever saves sRGB photos as
// Display P3 never builds the other.
const NamedRGBConverter& namedConverter(ColorSpace::Kind from) {
    using K = ColorSpace::Kind;
    if (from == K::DisplayP3) {
        static const NamedRGBConverter toSRGB(K::DisplayP3, K::SRGB);
        return toSRGB;
    }
    static const NamedRGBConverter toP3(K::SRGB, K::DisplayP3);
    return toP3;
}

}  // namespace

// The curve never goes down, so the table is 256 runs of equal levels: each run's end is found by
// bisection (16 evaluations of the curve a level instead of one for each of the 65536 indices),
// which gives the table that evaluating every index gives, at a small part of the cost. A cold
// process builds it on its first colour conversion, on the path of its first export.
const std::vector<std::uint8_t>& pixel::srgbLevelTable() {
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> t(65536 + 3, 0);
        auto level = [](int i) { return static_cast<int>(std::lround(255.0 * srgbEncode(i / 65535.0))); };
        int from = 0;
        for (int k = level(0); k <= 255 && from < 65536; ++k) {
            // The first index from `from` on whose level is above k (65536 when there is none).
            int lo = from, hi = 65536;
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (level(mid) > k)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            std::fill(t.begin() + from, t.begin() + lo, static_cast<std::uint8_t>(k));
            from = lo;
        }
        return t;
    }();
    return table;
}

void convertPixels(std::uint8_t* pixels, std::size_t count, PixelOrder order, bool premultiplied, const ColorSpace& from,
                   const ColorSpace& to) {
    if (!pixels || count == 0 || sameForPixels(from, to)) return;
    if (isNamedRGB(from.kind()) && isNamedRGB(to.kind())) {
        const NamedRGBConverter& converter = namedConverter(from.kind());
        const int ri = order == PixelOrder::BGRA ? 2 : 0, bi = 2 - ri;
        constexpr std::size_t kPiece = 4096;
        const int pieces = static_cast<int>((count + kPiece - 1) / kPiece);
        pixel::forBands(pieces, static_cast<std::int64_t>(kPiece), [&](int p0, int p1) {
            const std::size_t begin = static_cast<std::size_t>(p0) * kPiece;
            const std::size_t end = std::min(count, static_cast<std::size_t>(p1) * kPiece);
            std::uint8_t* p = pixels + begin * 4;
            // Opaque pixels are the same premultiplied or not (the conversion keeps alpha): a piece
            // whose alpha is all 255 skips both passes.
            bool opaque = true;
            if (premultiplied) {
                std::uint8_t all = 255;
                for (std::size_t i = 0; i < end - begin; ++i) all &= p[i * 4 + 3];
                opaque = all == 255;
            }
            if (!opaque) pixel::unpremultiplyBGRA(p, p, end - begin);
            converter.convert(p, end - begin, ri, bi);
            if (!opaque) pixel::premultiplyBGRA(p, end - begin);
        });
        return;
    }
    const bool greyIn = from.componentCount() == 1, greyOut = to.componentCount() == 1;
    TransformPtr t = cachedTransform(endpointFor(from, false), pixelFormat(order, greyIn), endpointFor(to, false),
                                     pixelFormat(order, greyOut));
    if (!t) return;
    // The position of the alpha byte and, for grey results, of the channel lcms2 wrote.
    const int alphaAt = 3;
    constexpr std::size_t kPiece = 4096;
    const int pieces = static_cast<int>((count + kPiece - 1) / kPiece);
    pixel::forBands(pieces, static_cast<std::int64_t>(kPiece), [&](int p0, int p1) {
        const std::size_t begin = static_cast<std::size_t>(p0) * kPiece;
        const std::size_t end = std::min(count, static_cast<std::size_t>(p1) * kPiece);
        std::uint8_t* p = pixels + begin * 4;
        const std::size_t n = end - begin;
        if (premultiplied) {
            for (std::size_t i = 0; i < n; ++i) {
                std::uint8_t* px = p + i * 4;
                const unsigned a = px[alphaAt];
                if (a == 255 || a == 0) continue;
                for (int c = 0; c < 3; ++c) px[c] = pixel::unpremul(px[c], a);
            }
        }
        // The alpha byte is never written by these transforms (extra channels are left as they are),
        // so converting in place keeps it.
        cmsDoTransform(t.get(), p, p, static_cast<cmsUInt32Number>(n));
        for (std::size_t i = 0; i < n; ++i) {
            std::uint8_t* px = p + i * 4;
            if (greyOut) px[1] = px[2] = px[0];
            if (premultiplied) {
                const unsigned a = px[alphaAt];
                if (a == 255) continue;
                for (int c = 0; c < 3; ++c) px[c] = pixel::mul255(px[c], a);
            }
        }
    });
}

void convertPixels(RGBA8* pixels, std::size_t count, const ColorSpace& from, const ColorSpace& to) {
    static_assert(sizeof(RGBA8) == 4);
    convertPixels(reinterpret_cast<std::uint8_t*>(pixels), count, PixelOrder::RGBA, false, from, to);
}

}  // namespace gfx
