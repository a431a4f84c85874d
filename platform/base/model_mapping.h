#pragma once
// Mapping between models and property-list dictionaries, field by field: keys are the field names,
// and a model says for each field which key it reads and writes.
//
//   void DeviceModel::readFrom(const base::ModelReader& r) {
//       r.read("mId", mId);
//       r.read("deviceName", deviceName);
//       r.readArray("colorArray", colorArray);   // std::vector<std::shared_ptr<ColorModel>>
//   }
//   auto devices = base::modelsFromArray<DeviceModel>(*json.find("devices"));
//
// Reading follows the lenient rules of the original data files:
// - an absent key leaves the field as it is (so a new model keeps its zero, NO or empty value);
// - a number field takes any number (booleans as 0 and 1, reals truncated toward zero for integer
//   fields, values out of range clamped) or a text whose leading characters form a number, read the
//   way integerValue / doubleValue / boolValue read texts ("  42px" -> 42, "abc" -> 0);
// - a text field takes a text, or a number as its shortest text;
// - a value of any other type sets the field to 0, NO or empty;
// - a model array keeps only the elements that are dictionaries; a text array only the texts.
// Every read returns whether the key held a usable value.

#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/value.h"

namespace base {

class ModelReader;
class ModelWriter;

// A model that maps itself: `void readFrom(const base::ModelReader&)` and
// `void writeTo(base::ModelWriter&) const`. Models without these members pass a function instead.
template <class T>
concept ReadableModel = requires(T& model, const ModelReader& reader) { model.readFrom(reader); };
template <class T>
concept WritableModel = requires(const T& model, ModelWriter& writer) { model.writeTo(writer); };

namespace mapping_detail {
bool toBool(const Value& v, bool& ok);
std::int64_t toInteger(const Value& v, bool& ok);
double toReal(const Value& v, bool& ok);

template <class T>
T clampInteger(std::int64_t v) {
    if constexpr (std::is_signed_v<T>) {
        if (v < std::int64_t(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
        if (v > std::int64_t(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    } else {
        if (v < 0) return 0;
        if (std::uint64_t(v) > std::uint64_t(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    }
    return static_cast<T>(v);
}

struct ReadMembers {
    template <class T>
    void operator()(const ModelReader& r, T& model) const { model.readFrom(r); }
};
struct WriteMembers {
    template <class T>
    void operator()(ModelWriter& w, const T& model) const { model.writeTo(w); }
};
}  // namespace mapping_detail

class ModelReader {
public:
    // A value that is not a dictionary reads as one without keys.
    // The reader refers to `dictionary`, which must outlive it.
    explicit ModelReader(const Value& dictionary) : dict_(dictionary) {}
    explicit ModelReader(const Value&&) = delete;

    const Value& dictionary() const { return dict_; }
    // The raw value of a key, nullptr when absent.
    const Value* value(std::string_view key) const { return dict_.find(key); }
    bool contains(std::string_view key) const { return dict_.find(key) != nullptr; }

    // bool, every integer type, float and double.
    template <class T>
        requires std::is_arithmetic_v<T>
    bool read(std::string_view key, T& out) const {
        const Value* v = value(key);
        if (!v) return false;
        bool ok = false;
        if constexpr (std::is_same_v<T, bool>) {
            out = mapping_detail::toBool(*v, ok);
        } else if constexpr (std::is_integral_v<T>) {
            out = mapping_detail::clampInteger<T>(mapping_detail::toInteger(*v, ok));
        } else {
            out = convertReal<T>(mapping_detail::toReal(*v, ok), ok);
        }
        return ok;
    }
    bool read(std::string_view key, std::string& out) const;
    bool read(std::string_view key, std::vector<std::string>& out) const;
    // The value as it stands (for fields that keep a whole dictionary, such as picture metadata).
    bool read(std::string_view key, Value& out) const;

    // A nested model: a dictionary makes a new model filled by `fill(reader, model)`; any other
    // value clears the field (nullptr, or a default-made model).
    template <class T, class Fill>
    bool readModel(std::string_view key, std::shared_ptr<T>& out, Fill&& fill) const {
        const Value* v = value(key);
        if (!v) return false;
        if (!v->isDictionary()) {
            out = nullptr;
            return false;
        }
        auto model = std::make_shared<T>();
        fill(ModelReader(*v), *model);
        out = std::move(model);
        return true;
    }
    template <class T, class Fill>
    bool readModel(std::string_view key, T& out, Fill&& fill) const {
        const Value* v = value(key);
        if (!v) return false;
        out = T{};
        if (!v->isDictionary()) return false;
        fill(ModelReader(*v), out);
        return true;
    }
    template <ReadableModel T>
    bool readModel(std::string_view key, std::shared_ptr<T>& out) const {
        return readModel(key, out, mapping_detail::ReadMembers{});
    }
    template <ReadableModel T>
    bool readModel(std::string_view key, T& out) const {
        return readModel(key, out, mapping_detail::ReadMembers{});
    }

    // An array of models, one per dictionary element, in order; other elements are skipped. A value
    // that is not an array empties the field.
    template <class T, class Fill>
    bool readArray(std::string_view key, std::vector<std::shared_ptr<T>>& out, Fill&& fill) const;
    template <class T, class Fill>
    bool readArray(std::string_view key, std::vector<T>& out, Fill&& fill) const;
    template <ReadableModel T>
    bool readArray(std::string_view key, std::vector<std::shared_ptr<T>>& out) const {
        return readArray(key, out, mapping_detail::ReadMembers{});
    }
    template <ReadableModel T>
    bool readArray(std::string_view key, std::vector<T>& out) const {
        return readArray(key, out, mapping_detail::ReadMembers{});
    }

private:
    template <class T>
    static T convertReal(double d, bool& ok) {
        // Not-a-number, infinities and values a float cannot hold read as 0.
        if (!(d >= -double(std::numeric_limits<T>::max()) && d <= double(std::numeric_limits<T>::max()))) {
            ok = false;
            return 0;
        }
        return static_cast<T>(d);
    }

    const Value& dict_;
};

// Models from an array of dictionaries (elements that are not dictionaries are skipped; a value
// that is not an array gives none).
template <class T, class Fill>
std::vector<std::shared_ptr<T>> modelsFromArray(const Value& array, Fill&& fill) {
    std::vector<std::shared_ptr<T>> models;
    if (const Value::Array* elements = array.array()) {
        models.reserve(elements->size());
        for (const Value& element : *elements) {
            if (!element.isDictionary()) continue;
            auto model = std::make_shared<T>();
            fill(ModelReader(element), *model);
            models.push_back(std::move(model));
        }
    }
    return models;
}
template <ReadableModel T>
std::vector<std::shared_ptr<T>> modelsFromArray(const Value& array) {
    return modelsFromArray<T>(array, mapping_detail::ReadMembers{});
}

// One model from a dictionary; nullptr when the value is not a dictionary.
template <class T, class Fill>
std::shared_ptr<T> modelFromDictionary(const Value& dictionary, Fill&& fill) {
    if (!dictionary.isDictionary()) return nullptr;
    auto model = std::make_shared<T>();
    fill(ModelReader(dictionary), *model);
    return model;
}
template <ReadableModel T>
std::shared_ptr<T> modelFromDictionary(const Value& dictionary) {
    return modelFromDictionary<T>(dictionary, mapping_detail::ReadMembers{});
}

template <class T, class Fill>
bool ModelReader::readArray(std::string_view key, std::vector<std::shared_ptr<T>>& out, Fill&& fill) const {
    const Value* v = value(key);
    if (!v) return false;
    out = modelsFromArray<T>(*v, fill);
    return v->isArray();
}

template <class T, class Fill>
bool ModelReader::readArray(std::string_view key, std::vector<T>& out, Fill&& fill) const {
    const Value* v = value(key);
    if (!v) return false;
    out.clear();
    const Value::Array* elements = v->array();
    if (!elements) return false;
    for (const Value& element : *elements) {
        if (!element.isDictionary()) continue;
        T model{};
        fill(ModelReader(element), model);
        out.push_back(std::move(model));
    }
    return true;
}

// The reverse: builds the dictionary of a model, for archiving. Every field is written under its
// key; absent models (nullptr) are left out, as a nil value is not stored.
class ModelWriter {
public:
    template <class T>
        requires std::is_arithmetic_v<T>
    void write(const std::string& key, T v) {
        if constexpr (std::is_same_v<T, bool>) dict_[key] = Value(v);
        else if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(long long))
            dict_[key] = v > T(std::numeric_limits<long long>::max()) ? Value(double(v)) : Value(static_cast<long long>(v));
        else if constexpr (std::is_integral_v<T>) dict_[key] = Value(static_cast<long long>(v));
        else dict_[key] = Value(static_cast<double>(v));
    }
    void write(const std::string& key, const std::string& v) { dict_[key] = Value(v); }
    void write(const std::string& key, const char* v) { dict_[key] = Value(v); }
    void write(const std::string& key, const std::vector<std::string>& v);
    void writeValue(const std::string& key, Value v) { dict_[key] = std::move(v); }

    template <class T, class Fill>
    void writeModel(const std::string& key, const std::shared_ptr<T>& model, Fill&& fill) {
        if (model) writeModel(key, *model, fill);
    }
    template <class T, class Fill>
    void writeModel(const std::string& key, const T& model, Fill&& fill) {
        ModelWriter nested;
        fill(nested, model);
        dict_[key] = nested.take();
    }
    template <WritableModel T>
    void writeModel(const std::string& key, const std::shared_ptr<T>& model) {
        writeModel(key, model, mapping_detail::WriteMembers{});
    }
    template <WritableModel T>
    void writeModel(const std::string& key, const T& model) {
        writeModel(key, model, mapping_detail::WriteMembers{});
    }

    template <class T, class Fill>
    void writeArray(const std::string& key, const std::vector<std::shared_ptr<T>>& models, Fill&& fill) {
        Value::Array elements;
        elements.reserve(models.size());
        for (const auto& model : models) {
            if (!model) continue;
            ModelWriter nested;
            fill(nested, *model);
            elements.push_back(nested.take());
        }
        dict_[key] = Value(std::move(elements));
    }
    template <class T, class Fill>
    void writeArray(const std::string& key, const std::vector<T>& models, Fill&& fill) {
        Value::Array elements;
        elements.reserve(models.size());
        for (const auto& model : models) {
            ModelWriter nested;
            fill(nested, model);
            elements.push_back(nested.take());
        }
        dict_[key] = Value(std::move(elements));
    }
    template <WritableModel T>
    void writeArray(const std::string& key, const std::vector<std::shared_ptr<T>>& models) {
        writeArray(key, models, mapping_detail::WriteMembers{});
    }
    template <WritableModel T>
    void writeArray(const std::string& key, const std::vector<T>& models) {
        writeArray(key, models, mapping_detail::WriteMembers{});
    }

    const Value& value() const { return dict_; }
    Value take() { return std::exchange(dict_, Value(Value::Dictionary{})); }

private:
    Value dict_ = Value(Value::Dictionary{});
};

// The dictionary of one model.
template <class T, class Fill>
Value modelToValue(const T& model, Fill&& fill) {
    ModelWriter writer;
    fill(writer, model);
    return writer.take();
}
template <WritableModel T>
Value modelToValue(const T& model) {
    return modelToValue(model, mapping_detail::WriteMembers{});
}

}  // namespace base
