/*
 * Offers the stored widget styles of one size as choices for a configurable widget. A request
 * enters through provideOptions, goes on to the typed provider, which loads the styles and turns
 * each into an intent object, and ends in the completion with the whole collection. The templates
 * differ between sizes only in the family number and the strings Family derives from it. Intent
 * values are kept by parameter name in the base class, so the setters and the parameter
 * definitions must use the same names.
 */
#pragma once
// The widget configuration intent of one widget size and the handler that offers the stored widget
// styles of that size. One template on the family; the per-size names are aliases:
//
//   family 0: SmallWidgetIntent, SmallWidgetIntentResponse, SmallWidgetIntentResponseCode,
//             SmallStyle, SmallStyleResolutionResult, SmallWidgetIntentHandling
//   family 1: Medium…   family 2: Large…
//
// The lowest system versions that the phone builds declared mean nothing on a desktop and are not
// modelled.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extensions/widget-style-options/widget_style.h"
#include "platform/base/log.h"
#include "platform/services/intents.h"

namespace vl {

namespace styleoptions {

// All strings that vary by size come from here. Any F other than 0 and 1 takes the Large set, so a
// further family would need its own branch in each constant.
template <WidgetStyleFamily F>
struct Family {
    static constexpr const char* prefix = F == 0 ? "Small" : F == 1 ? "Medium" : "Large";
    static constexpr const char* tier = F == 0 ? "StyleOptionsLoTier" : F == 1 ? "StyleOptionsMidTier" : "StyleOptionsUpTier";
    static constexpr const char* program =
        F == 0 ? "vistaloom-style-options-small" : F == 1 ? "vistaloom-style-options-medium" : "vistaloom-style-options-large";
    static constexpr const char* identifier = F == 0   ? "app.vistaloom.style-options-small"
                                              : F == 1 ? "app.vistaloom.style-options-medium"
                                                       : "app.vistaloom.style-options-large";
    // Family 1 gives "Medium" + "WidgetIntent", that is "MediumWidgetIntent".
    static std::string intentName() { return std::string(prefix) + "WidgetIntent"; }
    static std::string styleTypeName() { return std::string(prefix) + "Style"; }
};

// One offered style (MediumStyle).
template <WidgetStyleFamily F>
class Style : public services::intents::Object {
public:
    // Forwards everything to Object and adds no fields. That matters below, where styles are
    // copied into plain Objects: nothing is lost by it.
    Style(std::optional<std::string> identifier, std::string displayString,
          std::optional<std::string> pronunciationHint = std::nullopt)
        : Object(std::move(identifier), std::move(displayString), std::move(pronunciationHint)) {}
};

// The widget's configuration (MediumWidgetIntent): "widgetStyle" (a style) and "showDate" (a
// number), both optional; the plug-in reads neither.
template <WidgetStyleFamily F>
class WidgetIntent : public services::intents::Intent {
public:
    std::string intentName() const override { return Family<F>::intentName(); }
    // The names are the keys the accessors below read and write, and "widgetStyle" is also the one
    // dynamicOptionsParameter returns; rename them together. The type of the style parameter
    // follows the family, for example "SmallStyle".
    std::vector<services::intents::ParameterDefinition> parameterDefinitions() const override {
        return {{"widgetStyle", Family<F>::styleTypeName(), "Widget Style", true},
                {"showDate", "Number", "Show Date", true}};
    }
    std::string dynamicOptionsParameter() const override { return "widgetStyle"; }

    base::Value widgetStyle() const { return valueForParameter("widgetStyle"); }
    // Stores the style as a dictionary of two strings, and widgetStyle() returns that dictionary
    // rather than a Style. The pronunciation hint is not kept. No style at all stores an empty
    // value.
    void setWidgetStyle(const std::optional<Style<F>>& style) {
        if (!style) return setValueForParameter("widgetStyle", {});
        base::Value::Dictionary d;
        // The key is written even without an identifier, with an empty value, so a reader finds
        // both keys in every stored style.
        d["identifier"] = style->identifier ? base::Value(*style->identifier) : base::Value();
        d["displayString"] = style->displayString;
        setValueForParameter("widgetStyle", base::Value(std::move(d)));
    }
    base::Value showDate() const { return valueForParameter("showDate"); }
    // An absent number is stored as an empty value, which keeps it distinct from a stored 0.
    void setShowDate(std::optional<double> value) {
        setValueForParameter("showDate", value ? base::Value(*value) : base::Value());
    }
};

// The intent's response codes (MediumWidgetIntentResponseCode): raw values 0 to 6.
using WidgetIntentResponseCode = services::intents::IntentResponseCode;

template <WidgetStyleFamily F>
class WidgetIntentResponse : public services::intents::IntentResponse {
public:
    WidgetIntentResponse() = default;
    WidgetIntentResponse(WidgetIntentResponseCode code, std::optional<services::intents::UserActivity> activity)
        : WidgetIntentResponse() {
        code_ = code;
        userActivity = std::move(activity);
    }
    // A raw code outside 0 to 6 forms no response.
    static std::optional<WidgetIntentResponse> withRawCode(long raw,
                                                           std::optional<services::intents::UserActivity> activity) {
        // The conversion does the range check: 6 yields a code, while 7 yields none and the
        // function returns before the activity is used.
        auto code = services::intents::intentResponseCodeFromRaw(raw);
        if (!code) return std::nullopt;
        return WidgetIntentResponse(*code, std::move(activity));
    }
    WidgetIntentResponseCode code() const { return code_; }

private:
    // What a response built without a code reports.
    WidgetIntentResponseCode code_ = WidgetIntentResponseCode::Unspecified;
};

// The resolution result of a style (MediumStyleResolutionResult). The typed forms resolve styles;
// the generic object forms do not apply to this class and answer "unsupported" (with a warning).
template <WidgetStyleFamily F>
class StyleResolutionResult : public services::intents::ObjectResolutionResult {
    using Base = services::intents::ObjectResolutionResult;

public:
    // Deliberately usable as an implicit conversion: the factories below return what Base's
    // factories make, and this constructor wraps it in the typed class.
    StyleResolutionResult(Base result) : Base(std::move(result)) {}

    static StyleResolutionResult successWithResolvedStyle(Style<F> style) {
        return Base::successWithResolvedObject(std::move(style));
    }
    static StyleResolutionResult disambiguationWithStylesToDisambiguate(std::vector<Style<F>> styles) {
        // A vector of styles does not convert to a vector of Objects, so the range constructor
        // copies the Object part of each one, in the same order.
        return Base::disambiguationWithObjectsToDisambiguate(std::vector<services::intents::Object>(styles.begin(), styles.end()));
    }
    static StyleResolutionResult confirmationRequiredWithStyleToConfirm(std::optional<Style<F>> style) {
        return Base::confirmationRequiredWithObjectToConfirm(style ? std::optional<services::intents::Object>(*style)
                                                                   : std::nullopt);
    }

    // Static functions are not virtual: these three hide the Base versions by name, so they apply
    // only to calls made through this class. The argument is ignored, and the caller gets a result
    // instead of an exception.
    static StyleResolutionResult successWithResolvedObject(services::intents::Object) { return refuse("successWithResolvedObject"); }
    static StyleResolutionResult disambiguationWithObjectsToDisambiguate(std::vector<services::intents::Object>) {
        return refuse("disambiguationWithObjectsToDisambiguate");
    }
    static StyleResolutionResult confirmationRequiredWithObjectToConfirm(std::optional<services::intents::Object>) {
        return refuse("confirmationRequiredWithObjectToConfirm");
    }

private:
    // For family 1 the log line begins "StyleOptionsMidTier/MediumStyle: successWithResolvedObject
    // does not apply to MediumStyle".
    static StyleResolutionResult refuse(const char* form) {
        base::log::warning(std::string(Family<F>::tier) + "/" + Family<F>::styleTypeName() + ": " + form +
                           " does not apply to " + Family<F>::styleTypeName() + "; unsupported");
        return Base::unsupported();
    }
};

// The handling protocol (MediumWidgetIntentHandling): the collection form is required; the others
// are optional and answer nothing by default.
template <WidgetStyleFamily F>
class WidgetIntentHandling {
public:
    using CollectionCompletion = std::function<void(std::optional<services::intents::ObjectCollection>,
                                                    std::optional<services::intents::Error>)>;
    using ListCompletion =
        std::function<void(std::optional<std::vector<Style<F>>>, std::optional<services::intents::Error>)>;
    virtual ~WidgetIntentHandling() = default;

    virtual void provideWidgetStyleOptionsCollection(const WidgetIntent<F>& intent, CollectionCompletion completion) = 0;
    // IntentHandler overrides none of these four defaults, so it reports no handling, confirming
    // or list form, and it names no default style.
    virtual bool handlesIntent() const { return false; }
    virtual bool confirmsIntent() const { return false; }
    virtual std::optional<Style<F>> defaultWidgetStyle(const WidgetIntent<F>&) { return std::nullopt; }
    virtual bool providesWidgetStyleOptionsList() const { return false; }
};

// The plug-in's principal object (IntentHandler): offers one style per stored entry of its size.
template <WidgetStyleFamily F>
class IntentHandler : public services::intents::Extension, public WidgetIntentHandling<F> {
public:
    using typename WidgetIntentHandling<F>::CollectionCompletion;
    static constexpr WidgetStyleFamily family = F;

    // Reads the stored lists afresh on every call and completes once, before returning.
    void provideWidgetStyleOptionsCollection(const WidgetIntent<F>&, CollectionCompletion completion) override {
        // The intent is not consulted; family and identifier alone select the styles. The error
        // passed on is nullopt in every case, so an empty list reaches the caller as an empty
        // collection, not as a failure.
        const auto styles = loadWidgetStyles(F, Family<F>::identifier);
        completion(collectionForStyles(styles), std::nullopt);
    }

    static services::intents::ObjectCollection collectionForStyles(const std::vector<WidgetStyle>& styles) {
        std::vector<services::intents::Object> items;
        items.reserve(styles.size());
        // The name serves as both identifier and display string. Order is kept and nothing is
        // merged: two entries named "A" give two items with the identifier "A". A renamed style
        // therefore counts as a different choice.
        for (const auto& style : styles) items.push_back(Style<F>(style.name, style.name));
        return services::intents::ObjectCollection(std::move(items));
    }

    std::unique_ptr<services::intents::Intent> makeIntent() const override {
        return std::make_unique<WidgetIntent<F>>();
    }
    // The cast is unchecked, so the intent must be a WidgetIntent of this same family, as
    // makeIntent creates it. The completion is moved on and is called before this function
    // returns.
    void provideOptions(const services::intents::Intent& intent, OptionsCompletion completion) override {
        provideWidgetStyleOptionsCollection(static_cast<const WidgetIntent<F>&>(intent), std::move(completion));
    }
};

}  // namespace styleoptions

using SmallStyle = styleoptions::Style<0>;
using SmallWidgetIntent = styleoptions::WidgetIntent<0>;
using SmallWidgetIntentResponse = styleoptions::WidgetIntentResponse<0>;
using SmallWidgetIntentResponseCode = styleoptions::WidgetIntentResponseCode;
using SmallStyleResolutionResult = styleoptions::StyleResolutionResult<0>;
using SmallWidgetIntentHandling = styleoptions::WidgetIntentHandling<0>;

using MediumStyle = styleoptions::Style<1>;
using MediumWidgetIntent = styleoptions::WidgetIntent<1>;
using MediumWidgetIntentResponse = styleoptions::WidgetIntentResponse<1>;
using MediumWidgetIntentResponseCode = styleoptions::WidgetIntentResponseCode;
using MediumStyleResolutionResult = styleoptions::StyleResolutionResult<1>;
using MediumWidgetIntentHandling = styleoptions::WidgetIntentHandling<1>;

using LargeStyle = styleoptions::Style<2>;
using LargeWidgetIntent = styleoptions::WidgetIntent<2>;
using LargeWidgetIntentResponse = styleoptions::WidgetIntentResponse<2>;
using LargeWidgetIntentResponseCode = styleoptions::WidgetIntentResponseCode;
using LargeStyleResolutionResult = styleoptions::StyleResolutionResult<2>;
using LargeWidgetIntentHandling = styleoptions::WidgetIntentHandling<2>;

}  // namespace vl
