#pragma once
// Intents: the model of a configuration intent (its parameters, the objects offered for one
// parameter, the resolution results and responses) and the host that runs an intents plug-in as a
// program of its own.
//
// Desktops have no intents service, so the host plays its part from the command line:
//
//   PROGRAM options [--intent FILE|-]   one JSON line with the options of the intent's dynamic
//                                       parameter: {"intent":…,"parameter":…,"sections":[{"title":…,
//                                       "items":[{"identifier":…,"displayString":…}]}]}
//   PROGRAM describe                    one JSON line naming the intent and its parameters (types,
//                                       titles)
//
// The intent file (or standard input for "-") is a JSON object: an optional "intent" (the intent's
// name) and optional "parameters" (a dictionary of declared parameters). A bad command or intent
// exits with 2, a handler that does not complete exactly once (or completes with an error) exits
// with 1.
//
// This target stands on base alone: programs built on it load no graphics library.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/value.h"

namespace services::intents {

// One object offered for a parameter.
struct Object {
    std::optional<std::string> identifier;
    std::string displayString;
    std::optional<std::string> pronunciationHint;

    Object() = default;
    Object(std::optional<std::string> identifier, std::string displayString,
           std::optional<std::string> pronunciationHint = std::nullopt)
        : identifier(std::move(identifier)), displayString(std::move(displayString)),
          pronunciationHint(std::move(pronunciationHint)) {}
    // Objects of this model can always travel in a secure archive.
    static constexpr bool supportsSecureCoding() { return true; }
    friend bool operator==(const Object&, const Object&) = default;
};

struct ObjectSection {
    std::optional<std::string> title;
    std::vector<Object> items;
    friend bool operator==(const ObjectSection&, const ObjectSection&) = default;
};

// The options of a parameter, in sections.
struct ObjectCollection {
    std::vector<ObjectSection> sections;

    ObjectCollection() = default;
    // One section without a title.
    explicit ObjectCollection(std::vector<Object> items) : sections{ObjectSection{std::nullopt, std::move(items)}} {}
    explicit ObjectCollection(std::vector<ObjectSection> s) : sections(std::move(s)) {}
    std::vector<Object> allItems() const;
};

struct Error {
    long code = 0;
    std::string message;
};

// The result of resolving an object parameter.
class ObjectResolutionResult {
public:
    enum class Kind { Success, Disambiguation, ConfirmationRequired, NeedsValue, NotRequired, Unsupported };

    static ObjectResolutionResult successWithResolvedObject(Object object);
    static ObjectResolutionResult disambiguationWithObjectsToDisambiguate(std::vector<Object> objects);
    static ObjectResolutionResult confirmationRequiredWithObjectToConfirm(std::optional<Object> object);
    static ObjectResolutionResult needsValue();
    static ObjectResolutionResult notRequired();
    static ObjectResolutionResult unsupported();

    Kind kind() const { return kind_; }
    const std::vector<Object>& objects() const { return objects_; }

protected:
    ObjectResolutionResult(Kind kind, std::vector<Object> objects) : kind_(kind), objects_(std::move(objects)) {}

private:
    Kind kind_;
    std::vector<Object> objects_;
};

// The response codes of an intent response.
enum class IntentResponseCode : long {
    Unspecified = 0,
    Ready = 1,
    ContinueInApp = 2,
    InProgress = 3,
    Success = 4,
    Failure = 5,
    FailureRequiringAppLaunch = 6,
};
// The code of a raw value; nullopt outside 0 to 6.
std::optional<IntentResponseCode> intentResponseCodeFromRaw(long raw);

// A user activity handed back with a response: its type and its values.
struct UserActivity {
    std::string activityType;
    base::Value::Dictionary userInfo;
};

class IntentResponse {
public:
    IntentResponse() = default;
    virtual ~IntentResponse() = default;
    std::optional<UserActivity> userActivity;
};

// One declared parameter of an intent.
struct ParameterDefinition {
    std::string name;
    std::string type;   // the type's name ("MediumStyle", "Number", ...)
    std::string title;  // what the configuration shows
    bool optional = true;
};

// An intent: its name, its declared parameters and the values it carries (its parameter storage).
class Intent {
public:
    Intent() = default;
    virtual ~Intent() = default;

    virtual std::string intentName() const = 0;
    virtual std::vector<ParameterDefinition> parameterDefinitions() const = 0;
    // The parameter whose options the plug-in provides.
    virtual std::string dynamicOptionsParameter() const = 0;

    // The stored value of a parameter (null when it holds none).
    base::Value valueForParameter(const std::string& name) const;
    void setValueForParameter(const std::string& name, base::Value value);
    const base::Value::Dictionary& parameterStorage() const { return storage_; }

private:
    base::Value::Dictionary storage_;
};

// What a plug-in gives the host: its intent (fresh for each call) and the options operation.
class Extension {
public:
    using OptionsCompletion = std::function<void(std::optional<ObjectCollection>, std::optional<Error>)>;
    virtual ~Extension() = default;
    virtual std::unique_ptr<Intent> makeIntent() const = 0;
    virtual void provideOptions(const Intent& intent, OptionsCompletion completion) = 0;
};

// Exit codes of the host.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitHandlerFailed = 1;
inline constexpr int kExitUsage = 2;

// Fills `intent` from the text of an intent file; an error text when it is not one.
std::optional<std::string> readIntent(std::string_view text, Intent& intent);

// The options line for a collection (no trailing newline).
std::string optionsLine(const Intent& intent, const ObjectCollection& collection);
// The describe line for an intent (no trailing newline).
std::string describeLine(const Intent& intent);

// Runs the command line `argv` against the plug-in; returns the exit code. `in` is read for
// "--intent -".
int runIntentsExtension(int argc, const char* const* argv, Extension& extension, std::istream& in,
                        std::ostream& out, std::ostream& err);
// The same with the standard streams.
int runIntentsExtension(int argc, const char* const* argv, Extension& extension);

}  // namespace services::intents
