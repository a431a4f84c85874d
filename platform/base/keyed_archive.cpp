#include "platform/base/keyed_archive.h"

#include <algorithm>

namespace base {

namespace {

constexpr std::string_view kMagic = "VLKA1\n";
constexpr const char* kRootKey = "root";
constexpr const char* kClassKey = "class";

Value::Data withMagic(const std::string& json) {
    Value::Data out(kMagic.size() + json.size());
    std::copy(kMagic.begin(), kMagic.end(), out.begin());
    std::copy(json.begin(), json.end(), out.begin() + std::ptrdiff_t(kMagic.size()));
    return out;
}

// The envelope's root and class tag (empty for a plain archive), or nullopt when the bytes are not
// exactly one well-formed envelope.
struct Envelope {
    Value root;
    std::optional<std::string> className;
};

std::optional<Envelope> openEnvelope(const Value::Data& bytes) {
    if (bytes.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return std::nullopt;
    std::string_view json(reinterpret_cast<const char*>(bytes.data()) + kMagic.size(), bytes.size() - kMagic.size());
    auto parsed = parseUntrustedJSON(json);
    if (!parsed) return std::nullopt;
    const auto* dict = parsed->dictionary();
    if (!dict) return std::nullopt;
    Envelope envelope;
    std::size_t known = 0;
    if (auto it = dict->find(kRootKey); it != dict->end()) {
        envelope.root = it->second;
        ++known;
    } else {
        return std::nullopt;
    }
    if (auto it = dict->find(kClassKey); it != dict->end()) {
        const std::string* name = it->second.string();
        if (!name) return std::nullopt;
        envelope.className = *name;
        ++known;
    }
    if (known != dict->size()) return std::nullopt;
    return envelope;
}

}  // namespace

Value::Data archive(const Value& root) {
    Value envelope;
    envelope[kRootKey] = root;
    return withMagic(envelope.toJSON());
}

Value::Data archiveDictionaryOfStrings(const std::map<std::string, std::string>& dictionary) {
    Value::Dictionary d;
    for (const auto& [k, v] : dictionary) d.emplace(k, Value(v));
    return archive(Value(std::move(d)));
}

std::optional<Value> unarchive(const Value::Data& bytes) {
    auto envelope = openEnvelope(bytes);
    if (!envelope || envelope->className) return std::nullopt;
    return std::move(envelope->root);
}

std::optional<Value> unarchiveOfType(const Value::Data& bytes, Value::Type type) {
    auto root = unarchive(bytes);
    if (!root || root->type() != type) return std::nullopt;
    return root;
}

std::optional<std::string> unarchiveString(const Value::Data& bytes) {
    auto root = unarchiveOfType(bytes, Value::Type::String);
    if (!root) return std::nullopt;
    return *root->string();
}

std::optional<Value::Array> unarchiveArray(const Value::Data& bytes) {
    auto root = unarchiveOfType(bytes, Value::Type::Array);
    if (!root) return std::nullopt;
    return std::move(*root->array());
}

std::optional<std::map<std::string, std::string>> unarchiveDictionaryOfStrings(const Value::Data& bytes) {
    auto root = unarchiveOfType(bytes, Value::Type::Dictionary);
    if (!root) return std::nullopt;
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : *root->dictionary()) {
        const std::string* s = v.string();
        if (!s) return std::nullopt;
        out.emplace(k, *s);
    }
    return out;
}

Value::Data archiveObject(std::string_view className, const Value& payload) {
    Value envelope;
    envelope[kClassKey] = std::string(className);
    envelope[kRootKey] = payload;
    return withMagic(envelope.toJSON());
}

std::optional<Value> unarchiveObject(const Value::Data& bytes, std::string_view expectedClassName) {
    auto envelope = openEnvelope(bytes);
    if (!envelope || !envelope->className || *envelope->className != expectedClassName) return std::nullopt;
    return std::move(envelope->root);
}

std::optional<Value> parseUntrustedJSON(std::string_view text, std::string* error, int maxDepth) {
    return Value::fromJSON(text, error, maxDepth);
}

}  // namespace base
