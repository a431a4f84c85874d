#pragma once
// The property-list value model: null, bool, integer, real, string, data, date, array and dictionary,
// with a JSON text form for persistence. Settings, keyed archives and picture metadata travel in it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace base {

// A point in time as seconds since the reference date 2001-01-01 00:00:00 UTC.
struct Date {
    double sinceReferenceDate = 0;
    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };
    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value>;
    using Data = std::vector<std::uint8_t>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t(i)) {}
    Value(long i) : v_(std::int64_t(i)) {}
    Value(long long i) : v_(std::int64_t(i)) {}
    Value(unsigned i) : v_(std::int64_t(i)) {}
    Value(double d) : v_(d) {}
    Value(float f) : v_(double(f)) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(base::Date d) : v_(d) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Lenient readers in the manner of the platform's number and string accessors: a number of any
    // kind converts; anything else gives the fallback.
    bool boolValue(bool fallback = false) const;
    std::int64_t integerValue(std::int64_t fallback = 0) const;
    double doubleValue(double fallback = 0) const;
    // Strings give themselves; numbers give their shortest text; anything else the fallback.
    std::string stringValue(const std::string& fallback = {}) const;

    // Strict accessors: nullptr when the value is of another type.
    const std::string* string() const { return std::get_if<std::string>(&v_); }
    const Data* data() const { return std::get_if<Data>(&v_); }
    const base::Date* date() const { return std::get_if<base::Date>(&v_); }
    const Array* array() const { return std::get_if<Array>(&v_); }
    Array* array() { return std::get_if<Array>(&v_); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&v_); }
    Dictionary* dictionary() { return std::get_if<Dictionary>(&v_); }

    // Dictionary access. find() gives nullptr when this is no dictionary or the key is absent.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Makes this a dictionary when it is null, then gives the entry (created null when absent).
    Value& operator[](const std::string& key);
    // Removes a dictionary entry; false when there was none.
    bool erase(const std::string& key);

    // Array access.
    std::size_t size() const;  // element count of an array or dictionary, 0 otherwise
    void push_back(Value v);   // makes this an array when it is null

    friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

    // JSON text form. Data and dates, which JSON lacks, are written as {"$data": "<base64>"} and
    // {"$date": <seconds since the reference date>}.
    std::string toJSON(bool pretty = false) const;
    // Parses a JSON text; nullopt (and a reason in *error) when it is not valid JSON or nests deeper
    // than `maxDepth` arrays and objects (text from outside must not exhaust the stack).
    static std::optional<Value> fromJSON(std::string_view text, std::string* error = nullptr, int maxDepth = 256);

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Data, base::Date, Array, Dictionary> v_;
};

// Base64 as the platform writes it (standard alphabet, padded, no line breaks).
std::string base64Encode(const Value::Data& data);
std::optional<Value::Data> base64Decode(std::string_view text);

}  // namespace base
