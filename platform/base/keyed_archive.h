#pragma once
// Keyed archives: a Value tree as bytes and back, with typed ("secure") decoding.
//
// Layout: the magic line "VLKA1\n", then the JSON text of an envelope {"root": <value>} or, for an
// object archive, {"class": "<class name>", "root": <payload>}. The envelope ends in '}', so a
// truncated archive never parses.
//
// Decoding gives the whole declared shape or nothing: wrong magic, broken or truncated JSON, an
// envelope with other keys, a class tag where none is expected (or another one), or a root of
// another type all give nullopt; never a partial value. A plain archive and an object archive never
// decode as each other, so an archived colour is not taken for a dictionary of strings.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/value.h"

namespace base {

// Plain archives of any Value tree.
Value::Data archive(const Value& root);
Value::Data archiveDictionaryOfStrings(const std::map<std::string, std::string>& dictionary);

std::optional<Value> unarchive(const Value::Data& bytes);
// The root only when it is of `type`.
std::optional<Value> unarchiveOfType(const Value::Data& bytes, Value::Type type);
std::optional<std::string> unarchiveString(const Value::Data& bytes);
std::optional<Value::Array> unarchiveArray(const Value::Data& bytes);
// A dictionary whose every value is a string.
std::optional<std::map<std::string, std::string>> unarchiveDictionaryOfStrings(const Value::Data& bytes);

// Object archives: a payload tagged with the class that wrote it (for example the graphics layer's
// colour), decoded only by a reader that expects that class.
Value::Data archiveObject(std::string_view className, const Value& payload);
std::optional<Value> unarchiveObject(const Value::Data& bytes, std::string_view expectedClassName);

// Parses JSON text that came from outside (a settings file, an archive): like Value::fromJSON, but
// refuses text nested deeper than `maxDepth` arrays and objects before parsing, since the parse of
// such text would recurse once per level.
std::optional<Value> parseUntrustedJSON(std::string_view text, std::string* error = nullptr, int maxDepth = 256);

}  // namespace base
