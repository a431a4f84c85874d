#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace text = base::text;

namespace {

// Written out so that the byte sequences are visible.
const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6";  // 👨‍👩‍👧‍👦, 11 UTF-16 units
const std::string kFlag = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3";         // 🇨🇳, 4 units
const std::string kThumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";        // 👍🏽 (with skin tone), 4 units
const std::string kAccent = "e\xCC\x81";                               // e + combining acute, 2 units

}  // namespace

TEST(Text, CountsUserPerceivedCharacters) {
    struct Case { std::string s; std::size_t characters; std::size_t utf16; };
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 3, 3},
        {"中文字", 3, 3},
        {kFamily, 1, 11},
        {kFlag + kFlag, 2, 8},
        {kThumb + "!", 2, 5},
        {kAccent, 1, 2},
        {"a\r\nb", 3, 4},
        {"a\xFF" "b", 3, 3},  // an ill-formed byte is one replacement character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(text::characterCount(c.s), c.characters);
        EXPECT_EQ(text::utf16Length(c.s), c.utf16);
        auto pieces = text::characters(c.s);
        EXPECT_EQ(pieces.size(), c.characters);
        EXPECT_EQ(text::join(pieces, ""), c.s);  // cutting loses no byte
    }
    EXPECT_EQ(text::characters("中" + kFamily + kFlag),
              (std::vector<std::string>{"中", kFamily, kFlag}));
}

TEST(Text, CutsOnlyBetweenCharacters) {
    struct Case { std::string s; std::size_t limit; std::string expected; };
    const std::string mixed = "ab" + kFamily + "c";  // 2 + 11 + 1 units
    const Case cases[] = {
        {mixed, 14, mixed},
        {mixed, 13, "ab" + kFamily},
        {mixed, 12, "ab"},  // the family would not fit whole
        {mixed, 3, "ab"},   // never half a surrogate pair
        {mixed, 0, ""},
        {"中文" + kFlag + "字", 5, "中文"},
        {"中文" + kFlag + "字", 6, "中文" + kFlag},
        {kThumb + kThumb, 7, kThumb},
        {"x" + kAccent, 2, "x"},  // the accent stays with its letter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s + " @" + std::to_string(c.limit));
        std::string cut = text::cutToUtf16Limit(c.s, c.limit);
        EXPECT_EQ(cut, c.expected);
        EXPECT_LE(text::utf16Length(cut), c.limit);
    }
    // A 30-unit limit on a line of flags keeps seven whole flags.
    std::string flags;
    for (int i = 0; i < 10; ++i) flags += kFlag;
    EXPECT_EQ(text::characterCount(text::cutToUtf16Limit(flags, 30)), 7u);

    EXPECT_EQ(text::prefixCharacters(kFamily + "中" + kFlag, 2), kFamily + "中");
    EXPECT_EQ(text::prefixCharacters("ab", 5), "ab");
    EXPECT_EQ(text::prefixCharacters("ab", 0), "");
}

TEST(Text, ReadsNumbersLikeThePlatform) {
    struct Case { const char* s; float f; double d; std::int64_t i; };
    const Case cases[] = {
        {" 12.5abc", 12.5f, 12.5, 12},
        {"-3", -3.0f, -3.0, -3},
        {"abc", 0, 0, 0},
        {"", 0, 0, 0},
        {"1e3", 1000.0f, 1000.0, 1},
        {"20%", 20.0f, 20.0, 20},
        {"0.7", 0.7f, 0.7, 0},
        {"\t\n+.5", 0.5f, 0.5, 0},
        {"5.", 5.0f, 5.0, 5},
        {"1e", 1.0f, 1.0, 1},     // an exponent needs digits
        {"2e-1x", 0.2f, 0.2, 2},
        {".", 0, 0, 0},
        {"-", 0, 0, 0},
        {"0x1A", 0, 0, 0},        // no hexadecimal
        {"inf", 0, 0, 0},         // no words
        {"3,5", 3.0f, 3.0, 3},    // the point is the only decimal separator
        {" 4 ", 4.0f, 4.0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(text::floatValue(c.s), c.f);  // exact: single precision straight from the text
        EXPECT_EQ(text::doubleValue(c.s), c.d);
        EXPECT_EQ(text::integerValue(c.s), c.i);
    }
    EXPECT_EQ(double(text::floatValue("0.7")), 0.699999988079071);
    EXPECT_TRUE(std::isinf(text::floatValue("1e39")));   // beyond single precision
    EXPECT_EQ(text::doubleValue("1e39"), 1e39);
    EXPECT_EQ(text::floatValue("-1e-60"), -0.0f);

    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(text::integerValue("9223372036854775807"), kMax);
    EXPECT_EQ(text::integerValue("9223372036854775808"), kMax);
    EXPECT_EQ(text::integerValue("-9223372036854775808"), kMin);
    EXPECT_EQ(text::integerValue("-99999999999999999999999"), kMin);
    EXPECT_EQ(text::intValue("99999999999"), std::numeric_limits<int>::max());
}

TEST(Text, CaseAndSearching) {
    EXPECT_TRUE(text::containsCaseInsensitive("Apple iPhone 15 Pro", "IPHONE"));
    EXPECT_TRUE(text::containsCaseInsensitive("Straße", "STRASSE"));  // full case folding
    EXPECT_TRUE(text::containsCaseInsensitive("ÉCRAN", "écran"));
    EXPECT_FALSE(text::containsCaseInsensitive("iPad", "iphone"));
    EXPECT_FALSE(text::containsCaseInsensitive("abc", ""));
    EXPECT_EQ(text::lowercase("iPhone ÀÉ"), "iphone àé");
    EXPECT_EQ(text::uppercase("shot on iphone · straße"), "SHOT ON IPHONE · STRASSE");
    EXPECT_EQ(text::uppercase("istanbul"), "ISTANBUL");  // no Turkish dotted capital I

    // Empty needles, prefixes and suffixes are never found.
    EXPECT_TRUE(text::contains("zirazerededu://open", "zirazerededu:"));
    EXPECT_FALSE(text::contains("abc", ""));
    EXPECT_TRUE(text::hasPrefix("thumb-part1", "thumb-"));
    EXPECT_FALSE(text::hasPrefix("abc", ""));
    EXPECT_TRUE(text::hasSuffix("photo.jpg", "jpg"));
    EXPECT_FALSE(text::hasSuffix("jp", "jpg"));

    EXPECT_EQ(text::split("3:4", ":"), (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(text::split("a,,b,", ","), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(text::split("", ","), (std::vector<std::string>{""}));
    EXPECT_EQ(text::split("abc", ""), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(text::join({"1", "2", "3"}, ", "), "1, 2, 3");
    EXPECT_EQ(text::replace("757382400.125", ".", ""), "757382400125");
    EXPECT_EQ(text::replace("aaa", "aa", "b"), "ba");
    EXPECT_EQ(text::replace("abc", "", "x"), "abc");
    EXPECT_EQ(text::trim(" \t中文 \n\xE3\x80\x80"), "中文");  // ideographic space too
    EXPECT_EQ(text::trim("   "), "");
}

TEST(Text, Formats) {
    EXPECT_EQ(text::format("%02f", 1.0), "1.000000");  // width 2, default six decimals
    EXPECT_EQ(text::format("%.02f,%.02f", 0.996, 0.5), "1.00,0.50");
    EXPECT_EQ(text::format("%02ld:%02ld", 5L, 7L), "05:07");
    EXPECT_EQ(text::format("%04ld.%02ld.%02ld", 2024L, 5L, 6L), "2024.05.06");
    EXPECT_EQ(text::format("0x%02lx%02lx%02lx", 4L, 178L, 106L), "0x04b26a");
    EXPECT_EQ(text::format("%.1fKB", 12.34), "12.3KB");
    EXPECT_EQ(text::format("%.2f%.2f%.2f%.2f", 1.0, 0.998, 0.0, 1.0), "1.001.000.001.00");
    std::string longText(600, 'x');
    EXPECT_EQ(text::format("[%s]", longText.c_str()), "[" + longText + "]");

    struct Shortest { double v; const char* text; };
    for (const auto& c : {Shortest{1.8, "1.8"}, Shortest{1.0, "1"}, Shortest{0.5, "0.5"}, Shortest{100, "100"},
                          Shortest{-2.25, "-2.25"}, Shortest{0.1 + 0.2, "0.30000000000000004"}}) {
        EXPECT_EQ(text::numberText(c.v), c.text);
    }
    EXPECT_EQ(text::numberText(0.7f), "0.7");
    EXPECT_EQ(text::numberText(double(0.7f)), "0.699999988079071");
    EXPECT_EQ(text::numberText(42L), "42");
}

TEST(Text, FormatsObjects) {
    struct Case { std::string fmt; std::vector<text::FormatArg> args; std::string expected; };
    const Case cases[] = {
        {"P%@", {"3"}, "P3"},
        {"%@ • Shot on %@", {"Vistaloom", "iPhone 15"}, "Vistaloom • Shot on iPhone 15"},
        {"You must select %@ photo(s)", {9}, "You must select 9 photo(s)"},
        {"%@: %ld", {"Photos", 12L}, "Photos: 12"},
        {"%2$@ %1$@", {"world", "hello"}, "hello world"},
        {"%@年%@月%@日", {"2024", "5", "6"}, "2024年5月6日"},
        {"%ld#%ld", {3L, 4L}, "3#4"},
        {"%.02f#%.02f", {0.5, 1.0}, "0.50#1.00"},
        {"%@,%@", {1.8, 0.7f}, "1.8,0.7"},
        {"%02ld:%02ld", {7L, 5L}, "07:05"},
        {"%d%%", {50}, "50%"},
        {"Grid %@", {}, "Grid "},   // a missing argument prints nothing
        {"%@ %ld", {"x"}, "x 0"},
        {"50%", {}, "50%"},         // a lone percent sign at the end stays
        {"%5000d", {1}, "%5000d"},  // an absurd width is not honoured
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fmt);
        EXPECT_EQ(text::formatObjects(c.fmt, c.args), c.expected);
    }
    EXPECT_EQ(text::formatObjects("🎉 %@", {"New"}), "🎉 New");
    std::vector<std::string> strings{"a", "b"};
    EXPECT_EQ(text::formatObjects("%@x%@", strings), "axb");
}

TEST(Text, Utf8OfOneCodePoint) {
    struct Case { char32_t c; const char* bytes; };
    const Case cases[] = {{U'A', "A"}, {U'é', "\xC3\xA9"}, {U'中', "\xE4\xB8\xAD"}, {U'🎉', "\xF0\x9F\x8E\x89"},
                          {0xD800, "\xEF\xBF\xBD"}, {0x110000, "\xEF\xBF\xBD"}};
    for (const auto& c : cases) EXPECT_EQ(base::text::utf8(c.c), c.bytes) << std::hex << unsigned(c.c);
}
