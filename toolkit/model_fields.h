#pragma once
// Models that list their stored fields once. A model declares
//
//     template <class Visit> static void fields(Visit&& visit) {
//         visit("mId", &DeviceModel::mId);
//         visit("width", &DeviceModel::width_);
//         ...
//     }
//
// and every walk over its fields is driven by that one list: reading and writing the dictionary form
// (readFields / writeFields, for readFrom and writeTo), and equality (fieldsEqual). A field added to
// the list reaches all of them. Fields that are lists of models (std::vector<std::shared_ptr<T>>)
// are read and written element by element with T's own readFrom / writeTo.

#include <memory>
#include <type_traits>
#include <vector>

#include "platform/base/model_mapping.h"

namespace vl {

namespace model_fields_detail {
template <class T>
struct IsModelList : std::false_type {};
template <class T>
struct IsModelList<std::vector<std::shared_ptr<T>>> : std::true_type {};

template <class T>
bool sameField(const T& a, const T& b);

template <class T>
bool sameModel(const T& a, const T& b) {
    bool same = true;
    T::fields([&](const char*, auto member) { same = same && sameField(a.*member, b.*member); });
    return same;
}

template <class T>
bool sameField(const T& a, const T& b) {
    if constexpr (IsModelList<T>::value) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!a[i] || !b[i]) {
                if (a[i] != b[i]) return false;
            } else if (!sameModel(*a[i], *b[i])) {
                return false;
            }
        }
        return true;
    } else {
        return a == b;
    }
}
}  // namespace model_fields_detail

// Reads every listed field that the dictionary holds (the lenient rules of base::ModelReader).
template <class Model>
void readFields(Model& model, const base::ModelReader& reader) {
    Model::fields([&](const char* key, auto member) {
        auto& field = model.*member;
        if constexpr (model_fields_detail::IsModelList<std::remove_cvref_t<decltype(field)>>::value)
            reader.readArray(key, field);
        else
            reader.read(key, field);
    });
}

// Writes every listed field under its key.
template <class Model>
void writeFields(const Model& model, base::ModelWriter& writer) {
    Model::fields([&](const char* key, auto member) {
        const auto& field = model.*member;
        if constexpr (model_fields_detail::IsModelList<std::remove_cvref_t<decltype(field)>>::value)
            writer.writeArray(key, field);
        else
            writer.write(key, field);
    });
}

// Every listed field equal (lists of models compared element by element, by their own fields).
template <class Model>
bool fieldsEqual(const Model& a, const Model& b) {
    return model_fields_detail::sameModel(a, b);
}

}  // namespace vl
