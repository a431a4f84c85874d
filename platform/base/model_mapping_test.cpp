#include "platform/base/model_mapping.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct Swatch {
    std::int64_t mId = 0;
    std::int64_t red = 0, green = 0, blue = 0;
    std::string fileName;

    void readFrom(const base::ModelReader& r) {
        r.read("mId", mId);
        r.read("red", red);
        r.read("green", green);
        r.read("blue", blue);
        r.read("fileName", fileName);
    }
    void writeTo(base::ModelWriter& w) const {
        w.write("mId", mId);
        w.write("red", red);
        w.write("green", green);
        w.write("blue", blue);
        w.write("fileName", fileName);
    }
};

struct Device {
    std::int64_t mId = 0;
    std::string deviceName;
    std::string maskName;
    long width = 0, height = 0;
    int paddingLeft = 0, paddingTop = 0, paddingRight = 0, paddingBottom = 0;
    bool landscape = false;
    long itemWidth = 79;  // a non-zero default stays when the key is absent
    float ratio = 0;
    double scale = 0;
    std::vector<std::string> tags;
    std::vector<std::shared_ptr<Swatch>> colorArray;
    std::shared_ptr<Swatch> accent;

    void readFrom(const base::ModelReader& r) {
        r.read("mId", mId);
        r.read("deviceName", deviceName);
        r.read("maskName", maskName);
        r.read("width", width);
        r.read("height", height);
        r.read("paddingLeft", paddingLeft);
        r.read("paddingTop", paddingTop);
        r.read("paddingRight", paddingRight);
        r.read("paddingBottom", paddingBottom);
        r.read("landscape", landscape);
        r.read("itemWidth", itemWidth);
        r.read("ratio", ratio);
        r.read("scale", scale);
        r.read("tags", tags);
        r.readArray("colorArray", colorArray);
        r.readModel("accent", accent);
    }
    void writeTo(base::ModelWriter& w) const {
        w.write("mId", mId);
        w.write("deviceName", deviceName);
        w.write("width", width);
        w.write("landscape", landscape);
        w.write("ratio", ratio);
        w.write("tags", tags);
        w.writeArray("colorArray", colorArray);
        w.writeModel("accent", accent);
    }
};

base::Value parse(const char* json) {
    auto v = base::Value::fromJSON(json);
    EXPECT_TRUE(v) << json;
    return v ? *v : base::Value();
}

}  // namespace

TEST(ModelMapping, FillsAModelFromACatalogueEntry) {
    const base::Value catalogue = parse(R"({"devices": [
        {"mId": 1010, "deviceName": "iPhone 15 Pro", "landscape": true, "width": "1290px", "height": 2796.9,
         "paddingLeft": " 42", "paddingTop": "abc", "paddingRight": null, "paddingBottom": [1],
         "ratio": "0.7", "scale": "2.5e1", "tags": ["a", 1, "b", null], "unknownKey": 1,
         "colorArray": [{"mId": 1, "red": 255, "fileName": "X-black"}, 5, "x", null, [], {"mId": "2", "green": "128"}],
         "accent": {"blue": 9}},
        "not a model",
        {"deviceName": "Second", "colorArray": "oops", "accent": 3}
    ]})");
    auto devices = base::modelsFromArray<Device>(*catalogue.find("devices"));
    ASSERT_EQ(devices.size(), 2u);  // the text element is skipped

    const Device& d = *devices[0];
    EXPECT_EQ(d.mId, 1010);
    EXPECT_EQ(d.deviceName, "iPhone 15 Pro");
    EXPECT_EQ(d.maskName, "");
    EXPECT_TRUE(d.landscape);
    EXPECT_EQ(d.width, 1290);   // leading digits of a text
    EXPECT_EQ(d.height, 2796);  // truncated toward zero
    EXPECT_EQ(d.paddingLeft, 42);
    EXPECT_EQ(d.paddingTop, 0);
    EXPECT_EQ(d.paddingRight, 0);
    EXPECT_EQ(d.paddingBottom, 0);
    EXPECT_EQ(d.itemWidth, 79);
    EXPECT_EQ(d.ratio, 0.7f);   // single precision, as a float field holds it
    EXPECT_EQ(d.scale, 25.0);
    EXPECT_EQ(d.tags, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(d.colorArray.size(), 2u);
    EXPECT_EQ(d.colorArray[0]->red, 255);
    EXPECT_EQ(d.colorArray[0]->fileName, "X-black");
    EXPECT_EQ(d.colorArray[1]->mId, 2);
    EXPECT_EQ(d.colorArray[1]->green, 128);
    ASSERT_TRUE(d.accent);
    EXPECT_EQ(d.accent->blue, 9);

    const Device& second = *devices[1];
    EXPECT_EQ(second.deviceName, "Second");
    EXPECT_TRUE(second.colorArray.empty());
    EXPECT_EQ(second.accent, nullptr);

    // A top level of the wrong shape gives no models.
    EXPECT_TRUE(base::modelsFromArray<Device>(parse(R"({"mId": 1})")).empty());
    EXPECT_EQ(base::modelFromDictionary<Device>(parse("[1]")), nullptr);
}

TEST(ModelMapping, ConvertsValuesOfEveryKindLikeThePlatformAccessors) {
    struct Case {
        const char* json;  // the value under "v"
        std::int64_t integer;
        bool boolean;
        double real;
        const char* text;
        bool usableAsInteger;
    };
    const Case cases[] = {
        {"true", 1, true, 1, "1", true},
        {"-2.9", -2, true, -2.9, "-2.9", true},
        {"\"  -42px\"", -42, true, -42, "  -42px", true},
        {"\"+7\"", 7, true, 7, "+7", true},
        {"\"1e3\"", 1, true, 1000, "1e3", true},
        {"\"0x1F\"", 0, false, 0, "0x1F", true},
        {"\".5\"", 0, false, 0.5, ".5", false},
        {"\"yes\"", 0, true, 0, "yes", false},
        {"\"abc\"", 0, false, 0, "abc", false},
        {"\"\"", 0, false, 0, "", false},
        {"\"99999999999999999999999\"", INT64_MAX, true, 1e23, "99999999999999999999999", true},
        {"\"-99999999999999999999999\"", INT64_MIN, true, -1e23, "-99999999999999999999999", true},
        {"1e300", INT64_MAX, true, 1e300, "1e+300", true},
        {"\"1e999\"", 1, true, 0, "1e999", true},  // an infinite real reads as 0
        {"null", 0, false, 0, "", false},
        {"[1, 2]", 0, false, 0, "", false},
        {"{\"a\": 1}", 0, false, 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const base::Value dict = parse((std::string(R"({"v": )") + c.json + "}").c_str());
        base::ModelReader r(dict);
        // Fields start non-zero so that a reset to zero shows.
        std::int64_t integer = 11;
        bool boolean = !c.boolean;
        double real = 11;
        std::string text = "old";
        EXPECT_EQ(r.read("v", integer), c.usableAsInteger);
        r.read("v", boolean);
        r.read("v", real);
        r.read("v", text);
        EXPECT_EQ(integer, c.integer);
        EXPECT_EQ(boolean, c.boolean);
        EXPECT_DOUBLE_EQ(real, c.real);
        EXPECT_EQ(text, c.text);
    }

    // Narrow fields clamp instead of wrapping; a float cannot hold 1e300.
    const base::Value dict = parse(R"({"big": 5000000000, "negative": -3, "huge": 1e300})");
    base::ModelReader r(dict);
    int i = 0;
    unsigned u = 9;
    float f = 9;
    r.read("big", i);
    r.read("negative", u);
    EXPECT_FALSE(r.read("huge", f));
    EXPECT_EQ(i, INT_MAX);
    EXPECT_EQ(u, 0u);
    EXPECT_EQ(f, 0.0f);
    // Absent keys leave the field alone and say so.
    EXPECT_FALSE(r.read("absent", i));
    EXPECT_EQ(i, INT_MAX);
    // A reader over a value that is not a dictionary has no keys.
    const base::Value notADictionary(5);
    EXPECT_FALSE(base::ModelReader(notADictionary).read("big", i));
}

TEST(ModelMapping, FillFunctionsForModelsThatDoNotMapThemselves) {
    struct Info { std::int64_t deviceWidth = 0, itemSpacing = 0; };
    auto fill = [](const base::ModelReader& r, Info& info) {
        r.read("deviceWidth", info.deviceWidth);
        r.read("itemSpacing", info.itemSpacing);
    };
    const base::Value file = parse(R"({"moments": [{"deviceWidth": 390, "itemSpacing": 5}, 7, {"deviceWidth": 375}]})");
    base::ModelReader r(file);
    std::vector<Info> byValue;
    std::vector<std::shared_ptr<Info>> shared;
    EXPECT_TRUE(r.readArray<Info>("moments", byValue, fill));
    EXPECT_TRUE(r.readArray<Info>("moments", shared, fill));
    ASSERT_EQ(byValue.size(), 2u);
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(byValue[1].deviceWidth, 375);
    EXPECT_EQ(shared[0]->itemSpacing, 5);
    EXPECT_FALSE(r.readArray<Info>("absent", byValue, fill));
    EXPECT_EQ(byValue.size(), 2u);
}

TEST(ModelMapping, WritesModelsBackAndReadsThemAgain) {
    Device d;
    d.mId = 7;
    d.deviceName = "iPad Pro 11";
    d.width = 1668;
    d.landscape = true;
    d.ratio = 0.7f;
    d.tags = {"x", "y"};
    d.colorArray = {std::make_shared<Swatch>(Swatch{1, 10, 20, 30, "silver"}), nullptr,
                    std::make_shared<Swatch>(Swatch{2, 0, 0, 0, "black"})};

    const base::Value archived = base::modelToValue(d);
    EXPECT_FALSE(archived.contains("accent"));  // an absent model is not stored
    EXPECT_EQ(archived.find("colorArray")->size(), 2u);
    EXPECT_EQ(archived.find("deviceName")->stringValue(), "iPad Pro 11");

    auto text = base::Value::fromJSON(archived.toJSON());
    ASSERT_TRUE(text);
    auto back = base::modelFromDictionary<Device>(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->mId, 7);
    EXPECT_EQ(back->width, 1668);
    EXPECT_TRUE(back->landscape);
    EXPECT_EQ(back->ratio, 0.7f);
    EXPECT_EQ(back->tags, d.tags);
    ASSERT_EQ(back->colorArray.size(), 2u);
    EXPECT_EQ(back->colorArray[0]->blue, 30);
    EXPECT_EQ(back->colorArray[1]->fileName, "black");
    EXPECT_EQ(back->accent, nullptr);
}
