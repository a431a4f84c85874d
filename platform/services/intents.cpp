#include "platform/services/intents.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

namespace services::intents {

namespace {

// An intent file is a few parameters; anything larger is not one.
constexpr std::size_t kMaxIntentBytes = 1 << 20;

std::string jsonString(const std::string& text) { return base::Value(text).toJSON(); }

std::string jsonOptionalString(const std::optional<std::string>& text) {
    return text ? jsonString(*text) : std::string("null");
}

}  // namespace

std::vector<Object> ObjectCollection::allItems() const {
    std::vector<Object> all;
    for (const auto& section : sections) all.insert(all.end(), section.items.begin(), section.items.end());
    return all;
}

ObjectResolutionResult ObjectResolutionResult::successWithResolvedObject(Object object) {
    return ObjectResolutionResult(Kind::Success, {std::move(object)});
}
ObjectResolutionResult ObjectResolutionResult::disambiguationWithObjectsToDisambiguate(std::vector<Object> objects) {
    return ObjectResolutionResult(Kind::Disambiguation, std::move(objects));
}
ObjectResolutionResult ObjectResolutionResult::confirmationRequiredWithObjectToConfirm(std::optional<Object> object) {
    std::vector<Object> objects;
    if (object) objects.push_back(std::move(*object));
    return ObjectResolutionResult(Kind::ConfirmationRequired, std::move(objects));
}
ObjectResolutionResult ObjectResolutionResult::needsValue() { return ObjectResolutionResult(Kind::NeedsValue, {}); }
ObjectResolutionResult ObjectResolutionResult::notRequired() { return ObjectResolutionResult(Kind::NotRequired, {}); }
ObjectResolutionResult ObjectResolutionResult::unsupported() { return ObjectResolutionResult(Kind::Unsupported, {}); }

std::optional<IntentResponseCode> intentResponseCodeFromRaw(long raw) {
    if (raw < 0 || raw > 6) return std::nullopt;
    return static_cast<IntentResponseCode>(raw);
}

base::Value Intent::valueForParameter(const std::string& name) const {
    auto it = storage_.find(name);
    return it == storage_.end() ? base::Value() : it->second;
}

void Intent::setValueForParameter(const std::string& name, base::Value value) {
    if (value.isNull())
        storage_.erase(name);
    else
        storage_[name] = std::move(value);
}

std::optional<std::string> readIntent(std::string_view text, Intent& intent) {
    if (text.size() > kMaxIntentBytes) return "the intent is larger than " + std::to_string(kMaxIntentBytes) + " bytes";
    std::string problem;
    auto parsed = base::Value::fromJSON(text, &problem, 16);
    if (!parsed) return "the intent is not JSON (" + problem + ")";
    const auto* dictionary = parsed->dictionary();
    if (!dictionary) return "the intent is not a JSON object";
    for (const auto& [key, value] : *dictionary)
        if (key != "intent" && key != "parameters") return "the intent has an unknown key \"" + key + "\"";
    if (const auto* name = parsed->find("intent")) {
        if (!name->string() || *name->string() != intent.intentName())
            return "the intent is not a " + intent.intentName();
    }
    if (const auto* parameters = parsed->find("parameters")) {
        const auto* values = parameters->dictionary();
        if (!values) return "the intent's \"parameters\" is not a JSON object";
        const auto definitions = intent.parameterDefinitions();
        for (const auto& [key, value] : *values) {
            bool declared = false;
            for (const auto& definition : definitions) declared = declared || definition.name == key;
            if (!declared) return "the intent has no parameter \"" + key + "\"";
            intent.setValueForParameter(key, value);
        }
    }
    return std::nullopt;
}

std::string optionsLine(const Intent& intent, const ObjectCollection& collection) {
    std::string line = "{\"intent\":" + jsonString(intent.intentName()) +
                       ",\"parameter\":" + jsonString(intent.dynamicOptionsParameter()) + ",\"sections\":[";
    for (std::size_t s = 0; s < collection.sections.size(); ++s) {
        const auto& section = collection.sections[s];
        if (s) line += ',';
        line += "{\"title\":" + jsonOptionalString(section.title) + ",\"items\":[";
        for (std::size_t i = 0; i < section.items.size(); ++i) {
            const auto& item = section.items[i];
            if (i) line += ',';
            line += "{\"identifier\":" + jsonOptionalString(item.identifier) +
                    ",\"displayString\":" + jsonString(item.displayString);
            if (item.pronunciationHint) line += ",\"pronunciationHint\":" + jsonString(*item.pronunciationHint);
            line += '}';
        }
        line += "]}";
    }
    return line + "]}";
}

std::string describeLine(const Intent& intent) {
    std::string line = "{\"intent\":" + jsonString(intent.intentName()) +
                       ",\"dynamicOptions\":" + jsonString(intent.dynamicOptionsParameter()) + ",\"parameters\":[";
    const auto definitions = intent.parameterDefinitions();
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        const auto& d = definitions[i];
        if (i) line += ',';
        line += "{\"name\":" + jsonString(d.name) + ",\"type\":" + jsonString(d.type) +
                ",\"title\":" + jsonString(d.title) + ",\"optional\":" + (d.optional ? "true" : "false") + "}";
    }
    return line + "]}";
}

int runIntentsExtension(int argc, const char* const* argv, Extension& extension, std::istream& in,
                        std::ostream& out, std::ostream& err) {
    const std::string program = argc > 0 && argv[0] ? argv[0] : "intents";
    auto usage = [&](const std::string& problem) {
        err << program << ": " << problem << "\nusage: " << program << " options [--intent FILE|-]\n       "
            << program << " describe\n";
        return kExitUsage;
    };
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    if (args.empty()) return usage("no command");

    auto intent = extension.makeIntent();
    if (!intent) {
        err << program << ": the plug-in made no intent\n";
        return kExitHandlerFailed;
    }
    if (args[0] == "describe") {
        if (args.size() != 1) return usage("describe takes no arguments");
        out << describeLine(*intent) << '\n' << std::flush;
        return kExitSuccess;
    }
    if (args[0] != "options") return usage("unknown command \"" + args[0] + "\"");

    std::optional<std::string> intentSource;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--intent" && i + 1 < args.size() && !intentSource) {
            intentSource = args[++i];
        } else {
            return usage("unexpected argument \"" + args[i] + "\"");
        }
    }
    if (intentSource) {
        std::string text;
        auto readAll = [&](std::istream& stream) {
            // Read one byte past the cap, so that a larger intent is refused rather than cut.
            std::string buffer(kMaxIntentBytes + 1, '\0');
            stream.read(buffer.data(), std::streamsize(buffer.size()));
            buffer.resize(std::size_t(stream.gcount()));
            return buffer;
        };
        if (*intentSource == "-") {
            text = readAll(in);
        } else {
            std::ifstream file(*intentSource, std::ios::binary);
            if (!file) {
                err << program << ": cannot read the intent file " << *intentSource << '\n';
                return kExitUsage;
            }
            text = readAll(file);
        }
        if (auto problem = readIntent(text, *intent)) {
            err << program << ": " << *problem << '\n';
            return kExitUsage;
        }
    }

    // Shared with the completion, so that a handler calling it late touches no finished frame.
    struct Outcome {
        int completions = 0;
        std::optional<ObjectCollection> answer;
        std::optional<Error> failure;
    };
    auto outcome = std::make_shared<Outcome>();
    extension.provideOptions(*intent, [outcome](std::optional<ObjectCollection> collection, std::optional<Error> error) {
        if (++outcome->completions == 1) {
            outcome->answer = std::move(collection);
            outcome->failure = std::move(error);
        }
    });
    if (outcome->completions != 1) {
        err << program << ": the handler completed " << outcome->completions << " times instead of once\n";
        return kExitHandlerFailed;
    }
    if (outcome->failure) {
        err << program << ": the handler failed: " << outcome->failure->message << " (" << outcome->failure->code << ")\n";
        return kExitHandlerFailed;
    }
    if (!outcome->answer) {
        err << program << ": the handler completed without options\n";
        return kExitHandlerFailed;
    }
    const auto& answer = outcome->answer;
    out << optionsLine(*intent, *answer) << '\n' << std::flush;
    return out ? kExitSuccess : kExitHandlerFailed;
}

int runIntentsExtension(int argc, const char* const* argv, Extension& extension) {
    return runIntentsExtension(argc, argv, extension, std::cin, std::cout, std::cerr);
}

}  // namespace services::intents
