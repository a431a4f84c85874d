#include "platform/base/keyed_archive.h"

#include <gtest/gtest.h>

using base::Value;

namespace {

Value colourPayload() {
    Value c;
    c["space"] = "displayP3";
    Value components;
    for (double x : {0.996, 0.647, 0.31, 1.0}) components.push_back(x);
    c["components"] = components;
    return c;
}

Value::Data bytesOf(std::string_view text) { return Value::Data(text.begin(), text.end()); }

}  // namespace

TEST(KeyedArchive, RoundTrips) {
    const std::map<std::string, std::string> watermark = {
        {"type", "2"}, {"position", "0.5,0.9"}, {"alpha", "1"}, {"title", "Shot on 中文 🎉"}, {"tintColor", "1.00,0.65,0.31,1.00"}};
    EXPECT_EQ(base::unarchiveDictionaryOfStrings(base::archiveDictionaryOfStrings(watermark)), watermark);
    EXPECT_EQ(base::unarchiveString(base::archive(Value("Inter"))), "Inter");

    Value recent;  // arrays of colour values
    recent.push_back(Value(Value::Array{colourPayload(), colourPayload()}));
    recent.push_back(Value(Value::Array{}));
    auto array = base::unarchiveArray(base::archive(recent));
    ASSERT_TRUE(array);
    EXPECT_EQ(Value(*array), recent);

    EXPECT_EQ(base::unarchiveObject(base::archiveObject("Color", colourPayload()), "Color"), colourPayload());
    EXPECT_EQ(base::unarchiveOfType(base::archive(Value(Value::Data{0, 255})), Value::Type::Data),
              Value(Value::Data{0, 255}));
}

TEST(KeyedArchive, WrongTypeDecodesToNothing) {
    const auto colour = base::archiveObject("Color", colourPayload());
    const auto strings = base::archiveDictionaryOfStrings({{"a", "1"}});
    Value mixed;
    mixed["a"] = "1";
    mixed["b"] = 2;
    const auto mixedDict = base::archive(mixed);
    const auto text = base::archive(Value("x"));

    EXPECT_FALSE(base::unarchiveDictionaryOfStrings(colour));     // an object is not a plain dictionary
    EXPECT_FALSE(base::unarchive(colour));
    EXPECT_FALSE(base::unarchiveObject(colour, "Font"));          // another class
    EXPECT_FALSE(base::unarchiveObject(strings, "Color"));        // a plain archive has no class
    EXPECT_FALSE(base::unarchiveDictionaryOfStrings(mixedDict));  // one value is not a string
    EXPECT_FALSE(base::unarchiveDictionaryOfStrings(text));
    EXPECT_FALSE(base::unarchiveArray(strings));
    EXPECT_FALSE(base::unarchiveString(strings));
    EXPECT_FALSE(base::unarchiveOfType(text, Value::Type::Dictionary));
}

TEST(KeyedArchive, TruncatedOrForeignBytesDecodeToNothing) {
    for (const auto& whole : {base::archiveDictionaryOfStrings({{"title", "中文"}, {"alpha", "1"}}),
                              base::archive(Value(12345)), base::archiveObject("Color", colourPayload())}) {
        ASSERT_TRUE(base::unarchive(whole) || base::unarchiveObject(whole, "Color"));
        for (std::size_t n = 0; n < whole.size(); ++n) {
            Value::Data part(whole.begin(), whole.begin() + std::ptrdiff_t(n));
            SCOPED_TRACE(n);
            EXPECT_FALSE(base::unarchive(part));
            EXPECT_FALSE(base::unarchiveObject(part, "Color"));
        }
    }
    const std::string deep = "VLKA1\n{\"root\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    const char* foreign[] = {
        "",
        "{\"root\":1}",                     // no magic
        "VLKA2\n{\"root\":1}",              // another version
        "VLKA1\n{\"root\":1,\"extra\":2}",  // not our envelope
        "VLKA1\n{\"class\":7,\"root\":1}",
        "VLKA1\n{\"root\":1} trailing",
        "VLKA1\n[1]",
        "VLKA1\n\xff\xfe",
        deep.c_str(),
    };
    for (const char* bytes : foreign) {
        SCOPED_TRACE(std::string(bytes).substr(0, 40));
        EXPECT_FALSE(base::unarchive(bytesOf(bytes)));
        EXPECT_FALSE(base::unarchiveObject(bytesOf(bytes), "Color"));
    }
}
