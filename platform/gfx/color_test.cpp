#include "platform/gfx/color.h"

#include <lcms2.h>

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>
#include <thread>

#include "platform/gfx/image.h"
#include "platform/gfx/internal/codec_internal.h"
#include "platform/gfx/internal/pixels.h"

namespace {

using gfx::Color;
using gfx::ColorSpace;

// An RGB profile with Adobe RGB (1998)-like primaries and a pure power curve of `gamma`.
std::vector<std::uint8_t> rgbProfile(double gamma) {
    cmsCIExyY white{0.3127, 0.3290, 1};
    cmsCIExyYTRIPLE prim{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* g = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {g, g, g};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &prim, curves);
    cmsFreeToneCurve(g);
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(h, nullptr, &n);
    std::vector<std::uint8_t> bytes(n);
    cmsSaveProfileToMem(h, bytes.data(), &n);
    cmsCloseProfile(h);
    return bytes;
}

TEST(Color, AccentGreenLiesOutsideSRGB) {
    const Color accent = Color::p3(4, 178, 106);
    const auto s = accent.rgbaIn(*ColorSpace::extendedSRGB());
    // Red goes negative in extended sRGB (about -88/255); green and blue stay in range.
    EXPECT_NEAR(s[0] * 255, -88, 1.5);
    EXPECT_GT(s[1], 0.7);
    EXPECT_LT(s[1], 1.0);
    EXPECT_GT(s[2], 0.3);
    EXPECT_DOUBLE_EQ(s[3], 1.0);
    // Plain sRGB clips, so the round trip through it moves the colour; extended sRGB keeps it.
    const auto clipped = accent.rgbaIn(*ColorSpace::sRGB());
    EXPECT_EQ(clipped[0], 0.0);
    const Color viaSRGB = Color::sRGB(clipped[0], clipped[1], clipped[2]);
    EXPECT_NE(viaSRGB.toP3Bytes(), accent.toP3Bytes());
    const Color viaExtended = Color::sRGB(s[0], s[1], s[2]);
    EXPECT_EQ(viaExtended.toP3Bytes(), (gfx::RGBA8{4, 178, 106, 255}));
}

TEST(Color, P3BytesAreExactForEveryLevel) {
    for (int n = 0; n <= 255; ++n) {
        const gfx::RGBA8 b = Color::p3(n, 255 - n, n / 2, 0.5).toP3Bytes();
        ASSERT_EQ(b, (gfx::RGBA8{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(255 - n),
                                 static_cast<std::uint8_t>(n / 2), 128}))
            << n;
    }
}

TEST(Color, EqualityIsExactButValuesCanMatchAcrossSpaces) {
    const Color p3White = Color::p3(255, 255, 255), srgbWhite = Color::srgb255(255, 255, 255);
    EXPECT_NE(p3White, srgbWhite);
    EXPECT_EQ(p3White.toP3Bytes(), srgbWhite.toP3Bytes());
    EXPECT_EQ(Color::whiteColor().toP3Bytes(), p3White.toP3Bytes());
    EXPECT_EQ(Color::p3(4, 178, 106), Color::displayP3(4 / 255.0, 178 / 255.0, 106 / 255.0));
    EXPECT_NE(Color::p3(4, 178, 106), Color::p3(4, 178, 106, 0.99));

    // The clear colour is grey white 0 with alpha 0, equal to white(0, 0) but not to clear P3.
    const Color clear = Color::clear();
    EXPECT_EQ(clear.space()->kind(), ColorSpace::Kind::Grey);
    EXPECT_EQ(clear.components(), std::vector<double>{0.0});
    EXPECT_EQ(clear.alpha(), 0.0);
    EXPECT_EQ(clear, Color());
    EXPECT_EQ(clear, Color::white(0, 0));
    EXPECT_NE(clear, Color::p3(0, 0, 0, 0));
    EXPECT_EQ(clear.toP3Bytes(), (gfx::RGBA8{0, 0, 0, 0}));

    auto bitmap = gfx::Bitmap::create(2, 2);
    auto picture = gfx::Image::make(bitmap);
    EXPECT_EQ(Color::pattern(picture), Color::pattern(picture));
    EXPECT_NE(Color::pattern(picture), Color::pattern(gfx::Image::make(bitmap)));
}

TEST(Color, GreyAndSRGBConvertThroughTheirCurves) {
    // sRGB mid grey has the same luminance as grey-space 0.5 ^ (2.4 / 2.2) roughly; check through
    // the defined curves instead: linear 0.2140 (sRGB 0.5) -> gamma 2.2 -> 0.4963.
    const auto g = Color::srgb255(128, 128, 128).rgbaIn(*ColorSpace::grey());
    const double linear = std::pow((128 / 255.0 + 0.055) / 1.055, 2.4);
    EXPECT_NEAR(g[0], std::pow(linear, 1 / 2.2), 1e-9);
    EXPECT_EQ(g[0], g[1]);
    // Grey converts to equal RGB components in either RGB space.
    const auto p = Color::white(0.3).rgbaIn(*ColorSpace::displayP3());
    EXPECT_NEAR(p[0], p[1], 1e-12);
    EXPECT_NEAR(p[1], p[2], 1e-12);
    // Extended components round-trip unclipped.
    const Color bright = Color::sRGB(1.2, -0.1, 0.5);
    const Color inP3 = bright.convertedTo(ColorSpace::displayP3());
    EXPECT_EQ(inP3.space()->kind(), ColorSpace::Kind::DisplayP3);
    EXPECT_EQ(inP3.components()[0], 1.0);  // P3 clips: sRGB red 1.2 lies beyond P3 red
    const auto ext = Color::sRGB(1.2, -0.1, 0.5).rgbaIn(*ColorSpace::extendedSRGB());
    EXPECT_DOUBLE_EQ(ext[0], 1.2);
    EXPECT_DOUBLE_EQ(ext[1], -0.1);
}

TEST(ColorSpace, NamedProfilesParseAndAreRecognised) {
    for (const auto& named : {ColorSpace::displayP3(), ColorSpace::sRGB(), ColorSpace::grey()}) {
        SCOPED_TRACE(named->name());
        ASSERT_GT(named->iccProfile().size(), 128u);
        const auto parsed = ColorSpace::fromICC(named->iccProfile());
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed, named);
    }
    EXPECT_EQ(ColorSpace::extendedSRGB()->iccProfile(), ColorSpace::sRGB()->iccProfile());

    // A version 2 sRGB profile with a sampled 1024-entry curve, as cameras and editors embed it.
    std::vector<float> table(1024);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const double v = i / 1023.0;
        table[i] = static_cast<float>(v < 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    cmsToneCurve* curve = cmsBuildTabulatedToneCurveFloat(nullptr, 1024, table.data());
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyY d65{0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE srgbPrimaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsHPROFILE h = cmsCreateRGBProfile(&d65, &srgbPrimaries, curves);
    cmsFreeToneCurve(curve);
    cmsSetProfileVersion(h, 2.1);
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(h, nullptr, &n);
    std::vector<std::uint8_t> v2(n);
    cmsSaveProfileToMem(h, v2.data(), &n);
    cmsCloseProfile(h);
    EXPECT_EQ(ColorSpace::fromICC(v2), ColorSpace::sRGB());
    // The profile bytes are stable: ICC header "acsp" signature, display class, a fixed date.
    const auto& p3 = ColorSpace::displayP3()->iccProfile();
    EXPECT_EQ(std::string(p3.begin() + 36, p3.begin() + 40), "acsp");
    EXPECT_EQ(std::string(p3.begin() + 12, p3.begin() + 16), "mntr");
}

TEST(ColorSpace, OtherProfilesStayICCAndGarbageIsRefused) {
    EXPECT_EQ(ColorSpace::fromICC({}), nullptr);
    EXPECT_EQ(ColorSpace::fromICC(std::vector<std::uint8_t>(500, 0x5a)), nullptr);
    auto truncated = ColorSpace::displayP3()->iccProfile();
    truncated.resize(truncated.size() / 2);
    EXPECT_EQ(ColorSpace::fromICC(truncated), nullptr);

    // Adobe RGB (1998)-like primaries with gamma 2.2: not one of ours.
    const std::vector<std::uint8_t> bytes = rgbProfile(2.2);
    const auto adobe = ColorSpace::fromICC(bytes);
    ASSERT_TRUE(adobe);
    EXPECT_EQ(adobe->kind(), ColorSpace::Kind::ICC);
    EXPECT_EQ(adobe->iccProfile(), bytes);

    // Its pure green lies outside P3 (clipped to nearly full green with little red); white stays
    // white and alpha is kept.
    gfx::RGBA8 px[2] = {{255, 255, 255, 200}, {0, 255, 0, 255}};
    gfx::convertPixels(px, 2, *adobe, *ColorSpace::displayP3());
    EXPECT_EQ(px[0], (gfx::RGBA8{255, 255, 255, 200}));
    EXPECT_LT(px[1].r, 60);
    EXPECT_GT(px[1].g, 240);
    EXPECT_EQ(px[1].a, 255);
}

// A decoded picture's space from its embedded profile: the named spaces for their own profiles,
// one space for all the pictures that embed the same other profile (read once, as fromICC reads
// it), sRGB for a profile that cannot be used, every time.
TEST(ColorSpace, EmbeddedProfilesGiveTheSpaceOncePerProfile) {
    EXPECT_EQ(gfx::codec::spaceForICC(ColorSpace::displayP3()->iccProfile()), ColorSpace::displayP3());
    EXPECT_EQ(gfx::codec::spaceForICC(ColorSpace::sRGB()->iccProfile()), ColorSpace::sRGB());
    EXPECT_EQ(gfx::codec::spaceForICC(ColorSpace::grey()->iccProfile()), ColorSpace::sRGB());   // not RGB

    const std::vector<std::uint8_t> a = rgbProfile(2.2), b = rgbProfile(1.8);
    const gfx::ColorSpacePtr first = gfx::codec::spaceForICC(a);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind(), ColorSpace::Kind::ICC);
    EXPECT_EQ(first->iccProfile(), a);
    EXPECT_TRUE(first->isSame(*ColorSpace::fromICC(a)));
    const gfx::ColorSpacePtr other = gfx::codec::spaceForICC(b);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->iccProfile(), b);
    EXPECT_EQ(gfx::codec::spaceForICC(a), first);
    EXPECT_EQ(gfx::codec::spaceForICC(b), other);

    std::vector<std::uint8_t> broken = a;
    broken.resize(broken.size() / 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(gfx::codec::spaceForICC(broken), ColorSpace::sRGB());
}

TEST(ColorSpace, PixelConversionMatchesColourConversion) {
    // sRGB pixels into P3 agree with the colour maths within a rounding step, on one thread and
    // on many (a buffer large enough to be split).
    std::vector<gfx::RGBA8> px(1 << 20);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i >> 16), 77};
    std::vector<gfx::RGBA8> small(px.begin(), px.begin() + 4096);
    gfx::convertPixels(px.data(), px.size(), *ColorSpace::sRGB(), *ColorSpace::displayP3());
    gfx::convertPixels(small.data(), small.size(), *ColorSpace::sRGB(), *ColorSpace::displayP3());
    for (std::size_t i = 0; i < small.size(); ++i) ASSERT_EQ(px[i], small[i]);
    for (std::size_t i : {0u, 255u, 4095u, 70000u, 1048575u}) {
        SCOPED_TRACE(i);
        const auto c = Color::srgb255(i & 255, (i >> 8) & 255, (i >> 16) & 255).toP3Bytes();
        EXPECT_NEAR(px[i].r, c.r, 1);
        EXPECT_NEAR(px[i].g, c.g, 1);
        EXPECT_NEAR(px[i].b, c.b, 1);
        EXPECT_EQ(px[i].a, 77);
    }
    // The other way, P3 pixels into sRGB (clipped where P3 reaches outside sRGB).
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i >> 16), 77};
    gfx::convertPixels(px.data(), px.size(), *ColorSpace::displayP3(), *ColorSpace::sRGB());
    for (std::size_t i : {255u, 4095u, 70000u, 1048575u}) {
        SCOPED_TRACE(i);
        const auto c = Color::p3(i & 255, (i >> 8) & 255, (i >> 16) & 255).rgbaIn(*ColorSpace::sRGB());
        EXPECT_NEAR(px[i].r, std::lround(c[0] * 255), 1);
        EXPECT_NEAR(px[i].g, std::lround(c[1] * 255), 1);
        EXPECT_NEAR(px[i].b, std::lround(c[2] * 255), 1);
    }
    // Premultiplied BGRA: transparent pixels stay zero, opaque ones convert like straight ones.
    std::uint8_t bgra[8] = {0, 0, 0, 0, 0, 0, 255, 255};  // transparent, opaque red
    gfx::convertPixels(bgra, 2, gfx::PixelOrder::BGRA, true, *ColorSpace::sRGB(), *ColorSpace::displayP3());
    const auto red = Color::srgb255(255, 0, 0).toP3Bytes();
    EXPECT_EQ(bgra[3], 0);
    EXPECT_EQ(bgra[0] + bgra[1] + bgra[2], 0);
    EXPECT_NEAR(bgra[6], red.r, 1);
    EXPECT_NEAR(bgra[5], red.g, 1);
    EXPECT_NEAR(bgra[4], red.b, 1);
}

// Premultiplied pixels: opaque runs convert exactly as straight ones, and a translucent pixel
// among thousands of opaque ones is still un- and re-premultiplied around its conversion.
TEST(ColorSpace, PremultipliedConversionOfOpaqueAndTranslucentRuns) {
    std::vector<std::uint8_t> px(std::size_t(10000) * 4);
    for (std::size_t i = 0; i < 10000; ++i) {
        px[i * 4] = std::uint8_t(i * 7), px[i * 4 + 1] = std::uint8_t(i * 13), px[i * 4 + 2] = std::uint8_t(i >> 3);
        px[i * 4 + 3] = 255;
    }
    const std::size_t odd = 5000;   // in the second piece of 4096 pixels
    px[odd * 4] = 40, px[odd * 4 + 1] = 90, px[odd * 4 + 2] = 120, px[odd * 4 + 3] = 128;
    std::vector<std::uint8_t> straight = px, alone(px.begin() + long(odd * 4), px.begin() + long(odd * 4 + 4));
    gfx::convertPixels(px.data(), 10000, gfx::PixelOrder::BGRA, true, *ColorSpace::sRGB(), *ColorSpace::displayP3());
    gfx::convertPixels(straight.data(), 10000, gfx::PixelOrder::BGRA, false, *ColorSpace::sRGB(), *ColorSpace::displayP3());
    gfx::convertPixels(alone.data(), 1, gfx::PixelOrder::BGRA, true, *ColorSpace::sRGB(), *ColorSpace::displayP3());
    for (std::size_t i = 0; i < 10000; ++i) {
        if (i == odd) continue;
        ASSERT_EQ(std::memcmp(&px[i * 4], &straight[i * 4], 4), 0) << "pixel " << i;
    }
    EXPECT_EQ(std::memcmp(&px[odd * 4], alone.data(), 4), 0);
    EXPECT_EQ(px[odd * 4 + 3], 128);
    EXPECT_LE(int(px[odd * 4 + 2]), 128);   // still premultiplied
}

// The pixel conversion as it was before the integer tables: float decoding through the 256
// levels, the matrix in float, encoding by interpolation in 4096 steps of the curve.
struct FloatPixelReference {
    std::array<float, 256> decode{};
    std::array<float, 9> matrix{};
    std::vector<float> encode = std::vector<float>(4098);

    static double srgbDecode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
    static double srgbEncode(double l) {
        const double a = std::fabs(l);
        return std::copysign(a <= 0.0031308 ? a * 12.92 : 1.055 * std::pow(a, 1 / 2.4) - 0.055, l);
    }
    static double linear(double encoded) { return std::copysign(srgbDecode(std::fabs(encoded)), encoded); }

    // The matrix columns are the target's linear values of each source primary, read through the
    // colour maths (extended targets keep the out-of-gamut components).
    FloatPixelReference(bool fromSRGB) {
        for (int i = 0; i < 256; ++i) decode[std::size_t(i)] = float(srgbDecode(i / 255.0));
        for (int c = 0; c < 3; ++c) {
            const double v[3] = {c == 0 ? 1.0 : 0.0, c == 1 ? 1.0 : 0.0, c == 2 ? 1.0 : 0.0};
            const auto out = fromSRGB ? Color::sRGB(v[0], v[1], v[2]).rgbaIn(*ColorSpace::displayP3())
                                      : Color::displayP3(v[0], v[1], v[2]).rgbaIn(*ColorSpace::extendedSRGB());
            for (int r = 0; r < 3; ++r) matrix[std::size_t(r * 3 + c)] = float(linear(out[std::size_t(r)]));
        }
        for (int i = 0; i <= 4097; ++i) encode[std::size_t(i)] = float(255.0 * srgbEncode(std::min(1.0, i / 4096.0)));
    }
    std::uint8_t encoded(float v) const {
        const float at = std::min(std::max(v, 0.0f), 1.0f) * 4096;
        const int i = int(at);
        const float f = at - float(i);
        return std::uint8_t(encode[std::size_t(i)] + f * (encode[std::size_t(i) + 1] - encode[std::size_t(i)]) + 0.5f);
    }
    gfx::RGBA8 convert(gfx::RGBA8 p) const {
        const float r = decode[p.r], g = decode[p.g], b = decode[p.b];
        const float* m = matrix.data();
        return {encoded(m[0] * r + m[1] * g + m[2] * b), encoded(m[3] * r + m[4] * g + m[5] * b),
                encoded(m[6] * r + m[7] * g + m[8] * b), p.a};
    }
};

TEST(ColorSpace, LevelTableIsTheCurveAtEveryLinearStep) {
    // The table is built by bisection over its runs; it must hold what evaluating the curve at each
    // of the 65536 steps gives (the curve as the colour maths has it), then its zero padding.
    auto curve = [](double l) { return l < 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055; };
    const std::vector<std::uint8_t>& table = gfx::pixel::srgbLevelTable();
    ASSERT_EQ(table.size(), 65536u + 3);
    int mismatches = 0, first = -1;
    for (int i = 0; i < 65536; ++i) {
        const auto want = static_cast<std::uint8_t>(std::lround(255.0 * curve(i / 65535.0)));
        if (table[std::size_t(i)] != want && mismatches++ == 0) first = i;
    }
    EXPECT_EQ(mismatches, 0) << "first at " << first;
    EXPECT_EQ(table[65536], 0);
    EXPECT_EQ(table[65538], 0);
}

TEST(ColorSpace, PixelConversionStaysWithinALevelOfTheFloatPath) {
    // Every 8-bit colour, both ways between sRGB and Display P3, in both channel orders; buffer
    // lengths that are not a multiple of the vector width leave a tail for the one-by-one path.
    for (const bool fromSRGB : {true, false}) {
        SCOPED_TRACE(fromSRGB ? "sRGB to P3" : "P3 to sRGB");
        const FloatPixelReference reference(fromSRGB);
        const ColorSpace& from = fromSRGB ? *ColorSpace::sRGB() : *ColorSpace::displayP3();
        const ColorSpace& to = fromSRGB ? *ColorSpace::displayP3() : *ColorSpace::sRGB();
        std::vector<gfx::RGBA8> px((1u << 24) + 5);
        for (std::size_t i = 0; i < px.size(); ++i)
            px[i] = {std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16), std::uint8_t(i * 7)};
        std::vector<std::uint8_t> bgra(px.size() * 4);
        for (std::size_t i = 0; i < px.size(); ++i) {
            bgra[i * 4] = px[i].b;
            bgra[i * 4 + 1] = px[i].g;
            bgra[i * 4 + 2] = px[i].r;
            bgra[i * 4 + 3] = px[i].a;
        }
        const std::vector<gfx::RGBA8> source = px;
        gfx::convertPixels(px.data(), px.size(), from, to);
        gfx::convertPixels(bgra.data(), px.size(), gfx::PixelOrder::BGRA, false, from, to);
        int worst = 0;
        std::size_t firstBad = px.size();
        for (std::size_t i = 0; i < px.size(); ++i) {
            const gfx::RGBA8 want = reference.convert(source[i]);
            const gfx::RGBA8& got = px[i];
            const int d = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
            worst = std::max(worst, d);
            const bool sameOrder = bgra[i * 4] == got.b && bgra[i * 4 + 1] == got.g && bgra[i * 4 + 2] == got.r;
            if ((d > 1 || got.a != want.a || !sameOrder || bgra[i * 4 + 3] != want.a) && firstBad == px.size())
                firstBad = i;
        }
        EXPECT_LE(worst, 1);
        EXPECT_EQ(firstBad, px.size()) << "first colour off: " << firstBad;
    }
}

TEST(Color, ProfileConversionsKeepOutOfGamutValues) {
    // The same P3 maths through an embedded-profile copy of Display P3 (the lcms2 path).
    const auto icc = std::make_shared<const ColorSpace>(ColorSpace::Kind::ICC, "P3 copy", ColorSpace::displayP3()->iccProfile());
    const Color accent = Color::p3(4, 178, 106);
    const auto direct = accent.rgbaIn(*ColorSpace::extendedSRGB());
    const Color inProfile = accent.convertedTo(icc);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(inProfile.components()[i], accent.components()[i], 1e-4);
    const auto viaProfile = inProfile.rgbaIn(*ColorSpace::extendedSRGB());
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(viaProfile[i], direct[i], 1e-4) << i;
    EXPECT_LT(viaProfile[0], -0.3);
}

TEST(Color, ConversionsAreSafeFromManyThreads) {
    const auto adobeLike = ColorSpace::displayP3();  // exercise the ICC path through an ICC-kind copy
    const auto icc = std::make_shared<const ColorSpace>(ColorSpace::Kind::ICC, "copy", adobeLike->iccProfile());
    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                gfx::RGBA8 p{static_cast<std::uint8_t>(i), 10, 200, 255};
                gfx::convertPixels(&p, 1, *icc, *ColorSpace::displayP3());
                const auto v = Color::p3(i, 10, 200).rgbaIn(*icc);
                ok[t] += std::abs(p.r - i) <= 1 && std::fabs(v[0] * 255 - i) < 0.05;
            }
        });
    for (auto& th : threads) th.join();
    for (int v : ok) EXPECT_EQ(v, 200);
}

}  // namespace
