#include "platform/base/value.h"

#include <gtest/gtest.h>

using base::Value;

TEST(Value, JsonRoundTripKeepsEveryKind) {
    Value v;
    v["null"] = nullptr;
    v["bool"] = true;
    v["int"] = 42;
    v["big"] = static_cast<long long>(9007199254740993LL);
    v["real"] = 0.699999988079071;
    v["text"] = "中文 🎉";
    v["data"] = Value::Data{0, 1, 2, 254, 255};
    v["date"] = base::Date{123456.5};
    Value arr;
    arr.push_back(1);
    arr.push_back("two");
    v["array"] = arr;
    auto back = Value::fromJSON(v.toJSON());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, v);
    EXPECT_TRUE(back->find("int")->isInteger());
    EXPECT_TRUE(back->find("real")->isReal());
    EXPECT_EQ(back->find("big")->integerValue(), 9007199254740993LL);
}

TEST(Value, MalformedJsonGivesNothingWithAReason) {
    std::string error;
    EXPECT_FALSE(Value::fromJSON("{\"a\": [1, 2", &error));
    EXPECT_FALSE(error.empty());
}

TEST(Value, LenientReaders) {
    EXPECT_EQ(Value(2.9).integerValue(), 2);
    EXPECT_EQ(Value(true).integerValue(), 1);
    EXPECT_EQ(Value("x").integerValue(7), 7);
    EXPECT_EQ(Value(1.8).stringValue(), "1.8");
    EXPECT_EQ(Value(0.5).stringValue(), "0.5");
    EXPECT_EQ(Value(1e300 * 1e300).integerValue(), INT64_MAX);
}

TEST(Value, Base64) {
    for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
        Value::Data d(s.begin(), s.end());
        auto e = base::base64Encode(d);
        auto back = base::base64Decode(e);
        ASSERT_TRUE(back) << s;
        EXPECT_EQ(*back, d);
    }
    EXPECT_EQ(base::base64Encode(Value::Data{'f', 'o', 'o', 'b'}), "Zm9vYg==");
    EXPECT_FALSE(base::base64Decode("Zm9=Yg=="));
    EXPECT_FALSE(base::base64Decode("abc"));
}

TEST(Value, DeeplyNestedJsonIsRefusedNotOverflowed) {
    std::string deep(100000, '[');
    std::string error;
    EXPECT_FALSE(Value::fromJSON(deep, &error));
    EXPECT_NE(error.find("nested"), std::string::npos);
    EXPECT_TRUE(Value::fromJSON("[[[1]]]"));
    EXPECT_TRUE(Value::fromJSON("[\"[[[[\"]", nullptr, 1));
}
