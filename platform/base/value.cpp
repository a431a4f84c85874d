#include "platform/base/value.h"
#include "platform/base/text.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace base {

namespace {

std::string shortestText(double d) { return text::numberText(d); }

nlohmann::json toJson(const Value& v) {
    switch (v.type()) {
    case Value::Type::Null: return nullptr;
    case Value::Type::Bool: return v.boolValue();
    case Value::Type::Integer: return v.integerValue();
    case Value::Type::Real: {
        double d = v.doubleValue();
        if (!std::isfinite(d)) return nlohmann::json{{"$real", shortestText(d)}};
        return d;
    }
    case Value::Type::String: return *v.string();
    case Value::Type::Data: return nlohmann::json{{"$data", base64Encode(*v.data())}};
    case Value::Type::Date: return nlohmann::json{{"$date", v.date()->sinceReferenceDate}};
    case Value::Type::Array: {
        auto a = nlohmann::json::array();
        for (const auto& e : *v.array()) a.push_back(toJson(e));
        return a;
    }
    case Value::Type::Dictionary: {
        auto o = nlohmann::json::object();
        for (const auto& [k, e] : *v.dictionary()) o[k] = toJson(e);
        return o;
    }
    }
    return nullptr;
}

Value fromJson(const nlohmann::json& j) {
    switch (j.type()) {
    case nlohmann::json::value_t::null: return Value();
    case nlohmann::json::value_t::boolean: return Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer: return Value(static_cast<long long>(j.get<std::int64_t>()));
    case nlohmann::json::value_t::number_unsigned: {
        auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return Value(static_cast<double>(u));
        return Value(static_cast<long long>(u));
    }
    case nlohmann::json::value_t::number_float: return Value(j.get<double>());
    case nlohmann::json::value_t::string: return Value(j.get<std::string>());
    case nlohmann::json::value_t::array: {
        Value::Array a;
        a.reserve(j.size());
        for (const auto& e : j) a.push_back(fromJson(e));
        return Value(std::move(a));
    }
    case nlohmann::json::value_t::object: {
        if (j.size() == 1) {
            auto it = j.begin();
            if (it.key() == "$data" && it->is_string()) {
                if (auto d = base64Decode(it->get<std::string>())) return Value(std::move(*d));
            } else if (it.key() == "$date" && it->is_number()) {
                return Value(Date{it->get<double>()});
            } else if (it.key() == "$real" && it->is_string()) {
                auto s = it->get<std::string>();
                if (s == "nan") return Value(std::nan(""));
                if (s == "inf") return Value(HUGE_VAL);
                if (s == "-inf") return Value(-HUGE_VAL);
            }
        }
        Value::Dictionary d;
        for (auto it = j.begin(); it != j.end(); ++it) d.emplace(it.key(), fromJson(*it));
        return Value(std::move(d));
    }
    default: return Value();
    }
}

}  // namespace

bool Value::boolValue(bool fallback) const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_);
    case Type::Integer: return std::get<std::int64_t>(v_) != 0;
    case Type::Real: return std::get<double>(v_) != 0;
    default: return fallback;
    }
}

std::int64_t Value::integerValue(std::int64_t fallback) const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return std::get<std::int64_t>(v_);
    case Type::Real: {
        double d = std::get<double>(v_);
        if (std::isnan(d)) return 0;
        if (d >= 9.2233720368547758e18) return INT64_MAX;
        if (d <= -9.2233720368547758e18) return INT64_MIN;
        return static_cast<std::int64_t>(d);
    }
    default: return fallback;
    }
}

double Value::doubleValue(double fallback) const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return static_cast<double>(std::get<std::int64_t>(v_));
    case Type::Real: return std::get<double>(v_);
    default: return fallback;
    }
}

std::string Value::stringValue(const std::string& fallback) const {
    switch (type()) {
    case Type::String: return std::get<std::string>(v_);
    case Type::Bool: return std::get<bool>(v_) ? "1" : "0";
    case Type::Integer: return std::to_string(std::get<std::int64_t>(v_));
    case Type::Real: return shortestText(std::get<double>(v_));
    default: return fallback;
    }
}

const Value* Value::find(std::string_view key) const {
    auto d = dictionary();
    if (!d) return nullptr;
    auto it = d->find(std::string(key));
    return it == d->end() ? nullptr : &it->second;
}

Value* Value::find(std::string_view key) {
    auto d = dictionary();
    if (!d) return nullptr;
    auto it = d->find(std::string(key));
    return it == d->end() ? nullptr : &it->second;
}

Value& Value::operator[](const std::string& key) {
    if (isNull()) v_ = Dictionary{};
    auto d = dictionary();
    if (!d) {
        v_ = Dictionary{};
        d = dictionary();
    }
    return (*d)[key];
}

bool Value::erase(const std::string& key) {
    auto d = dictionary();
    return d && d->erase(key) > 0;
}

std::size_t Value::size() const {
    if (auto a = array()) return a->size();
    if (auto d = dictionary()) return d->size();
    return 0;
}

void Value::push_back(Value v) {
    if (isNull()) v_ = Array{};
    if (auto a = array()) a->push_back(std::move(v));
}

std::string Value::toJSON(bool pretty) const {
    return toJson(*this).dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Value> Value::fromJSON(std::string_view text, std::string* error, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) {
                if (error) *error = "nested deeper than " + std::to_string(maxDepth) + " levels";
                return std::nullopt;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    try {
        return fromJson(nlohmann::json::parse(text.begin(), text.end()));
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const Value::Data& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += kB64[(n >> 18) & 63];
        out += kB64[(n >> 12) & 63];
        out += kB64[(n >> 6) & 63];
        out += kB64[n & 63];
    }
    if (i + 1 == data.size()) {
        std::uint32_t n = data[i] << 16;
        out += kB64[(n >> 18) & 63];
        out += kB64[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == data.size()) {
        std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8);
        out += kB64[(n >> 18) & 63];
        out += kB64[(n >> 12) & 63];
        out += kB64[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<Value::Data> base64Decode(std::string_view text) {
    auto decode = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    if (text.size() % 4 != 0) return std::nullopt;
    Value::Data out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int a = decode(text[i]), b = decode(text[i + 1]);
        if (a < 0 || b < 0) return std::nullopt;
        bool last = i + 4 == text.size();
        char c3 = text[i + 2], c4 = text[i + 3];
        int c = c3 == '=' && last ? -2 : decode(c3);
        int d = c4 == '=' && last ? -2 : decode(c4);
        if (c == -1 || d == -1 || (c == -2 && d != -2)) return std::nullopt;
        std::uint32_t n = (a << 18) | (b << 12) | ((c < 0 ? 0 : c) << 6) | (d < 0 ? 0 : d);
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (c >= 0) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (d >= 0) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

}  // namespace base
