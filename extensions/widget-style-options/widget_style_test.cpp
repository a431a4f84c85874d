/*
 * Checks the style records, their keyed form, the intent types and the command line of the intents
 * host, all within the test process. The style tests pass dictionaries straight to
 * widgetStylesFromSources, with the cases and expected records taken from a JSON table. The host
 * tests call runIntentsExtension on string streams with a ScriptedExtension, whose fields must be
 * set before the run and which keeps the style parameter it was given.
 */
#include "extensions/widget-style-options/widget_style.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unordered_set>

#include "extensions/widget-style-options/intent_handler.h"
#include "platform/base/files.h"
#include "platform/services/intents.h"

namespace {

using vl::WidgetStyle;

// VL_TEST_SOURCE_DIR comes from the build, so the table is found whatever the working directory
// is.
base::Value fixtureTable() {
    auto text = base::files::readTextFile(std::string(VL_TEST_SOURCE_DIR) + "/testdata/style_lists.json");
    EXPECT_TRUE(text.ok()) << text.error();
    auto parsed = base::Value::fromJSON(*text);
    EXPECT_TRUE(parsed.has_value());
    return *parsed;
}

// The index is the family number, and the words are also the keys under "expect" and "warnings" in
// the table.
const char* const kSizes[] = {"small", "medium", "large"};

TEST(WidgetStyles, StoredListsGiveTheStylesOfEachSize) {
    const base::Value table = fixtureTable();
    // This must stop the test, because the loop below dereferences the same pointers.
    ASSERT_TRUE(table.find("cases") && table.find("cases")->array());
    for (const auto& c : *table.find("cases")->array()) {
        const std::string name = c.find("name")->stringValue();
        vl::WidgetStyleSources sources;
        sources.suite = *c.find("suite")->dictionary();
        // A case without "settings" leaves that dictionary empty, so the idx of a list entry is
        // then expected to be 0.
        if (const auto* settings = c.find("settings")) sources.settings = *settings->dictionary();
        // The three sizes read the same suite, which also shows that one size does not pick up the
        // list of another.
        for (long family = 0; family < 3; ++family) {
            SCOPED_TRACE(name + " / " + kSizes[family]);
            std::vector<WidgetStyle> expected;
            // A size that the case leaves out of "expect" stands for the single empty record, not
            // for an empty list.
            if (const auto* list = c.find("expect")->find(kSizes[family])) {
                for (const auto& record : *list->array()) {
                    // Expected records go through decode, so the table must spell out fields that
                    // are present but empty. Leaving out "group" means nullopt, which does not
                    // equal the one empty string that a list entry without a group gets.
                    auto style = WidgetStyle::decode(record);
                    ASSERT_TRUE(style.has_value()) << record.toJSON();
                    expected.push_back(*style);
                }
            } else {
                WidgetStyle none;
                none.filename = "";
                expected.push_back(none);
            }
            int warnings = 0;
            const auto styles = vl::widgetStylesFromSources(family, sources, [&](const std::string&) { ++warnings; });
            EXPECT_EQ(styles, expected);
            // A size without a count expects no warnings, so a new, unplanned warning fails the
            // case.
            const auto* counted = c.find("warnings") ? c.find("warnings")->find(kSizes[family]) : nullptr;
            EXPECT_EQ(warnings, counted ? counted->integerValue() : 0);
        }
    }
}

TEST(WidgetStyles, EqualityTakesEveryFieldAndAbsentDiffersFromPresent) {
    // The group of one empty string is what the reader builds for an entry without "group".
    WidgetStyle a{"A", "a.jpg", std::vector<std::string>{""}, 0};
    std::unordered_set<WidgetStyle, vl::WidgetStyleHash> seen{a};
    struct Case { const char* what; WidgetStyle other; };
    // Every case differs from a in exactly one field, so a field forgotten in the comparison makes
    // its own case fail. The group cases tell apart nullopt, an empty list and a list with one
    // empty string.
    const Case differing[] = {
        {"name", {"B", "a.jpg", std::vector<std::string>{""}, 0}},
        {"absent file name", {"A", std::nullopt, std::vector<std::string>{""}, 0}},
        {"absent group", {"A", "a.jpg", std::nullopt, 0}},
        {"empty group", {"A", "a.jpg", std::vector<std::string>{}, 0}},
        {"absent idx", {"A", "a.jpg", std::vector<std::string>{""}, std::nullopt}},
        {"idx", {"A", "a.jpg", std::vector<std::string>{""}, 1}},
    };
    for (const auto& c : differing) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(a, c.other);
        EXPECT_EQ(seen.count(c.other), 0u);
    }
    // This value is built separately, so it is found only if hash and equality go by content.
    EXPECT_EQ(seen.count(WidgetStyle{"A", "a.jpg", std::vector<std::string>{""}, 0}), 1u);
}

TEST(WidgetStyles, KeyedFormRoundTripsAndWritesOnlyPresentFields) {
    // The empty last member checks that a group keeps its empty parts through both conversions.
    const WidgetStyle full{"Name", "f.jpg", std::vector<std::string>{"x", ""}, 3};
    const WidgetStyle bare{"Only", std::nullopt, std::nullopt, std::nullopt};
    for (const auto& style : {full, bare}) {
        auto back = WidgetStyle::decode(style.encode());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, style);
    }
    // The exact text shows that absent fields are left out and not written as null.
    EXPECT_EQ(bare.encode().toJSON(), R"({"name":"Only"})");

    struct Case { const char* json; bool decodes; };
    // Two refused cases hold forms that the suite reader does accept: a group as "a,b", which it
    // splits, and a number as text, which it converts. decode wants an array and an integer.
    const Case cases[] = {
        {R"({"name":"n","extra":1})", true},
        {R"({"filename":"f"})", false},
        {R"({"name":5})", false},
        {R"({"name":"n","group":"a,b"})", false},
        {R"({"name":"n","idx":"2"})", false},
        {R"(["name"])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // The parse result is dereferenced directly, so every text in the table has to be valid
        // JSON.
        EXPECT_EQ(WidgetStyle::decode(*base::Value::fromJSON(c.json)).has_value(), c.decodes);
    }
}

TEST(WidgetStyleIntents, GenericResolutionFormsAnswerUnsupportedWithoutStopping) {
    using Kind = services::intents::ObjectResolutionResult::Kind;
    const vl::MediumStyle style("A", "A");
    // The forms that name the style type keep the style they are given and report the matching
    // kind.
    EXPECT_EQ(vl::MediumStyleResolutionResult::successWithResolvedStyle(style).kind(), Kind::Success);
    EXPECT_EQ(vl::MediumStyleResolutionResult::successWithResolvedStyle(style).objects().at(0).identifier, "A");
    EXPECT_EQ(vl::SmallStyleResolutionResult::disambiguationWithStylesToDisambiguate({vl::SmallStyle("a", "a"), vl::SmallStyle("b", "b")})
                  .objects().size(), 2u);
    EXPECT_EQ(vl::LargeStyleResolutionResult::confirmationRequiredWithStyleToConfirm(std::nullopt).kind(),
              Kind::ConfirmationRequired);

    // The forms that take a plain object answer Unsupported even when, as here, the object is a
    // style of the matching size. The result comes back as a value, so the caller goes on running.
    EXPECT_EQ(vl::MediumStyleResolutionResult::successWithResolvedObject(style).kind(), Kind::Unsupported);
    EXPECT_EQ(vl::SmallStyleResolutionResult::disambiguationWithObjectsToDisambiguate({style}).kind(), Kind::Unsupported);
    EXPECT_EQ(vl::LargeStyleResolutionResult::confirmationRequiredWithObjectToConfirm(style).kind(), Kind::Unsupported);
}

TEST(WidgetStyleIntents, RawResponseCodesConvertOnlyFromZeroToSix) {
    // The loop goes one step past each end: -1 and 7 must give no response, while 0 to 6 must give
    // one that reports the same code.
    for (long raw = -1; raw <= 7; ++raw) {
        SCOPED_TRACE(raw);
        auto response = vl::MediumWidgetIntentResponse::withRawCode(raw, std::nullopt);
        EXPECT_EQ(response.has_value(), raw >= 0 && raw <= 6);
        if (response) {
            EXPECT_EQ(static_cast<long>(response->code()), raw);
        }
    }
    services::intents::UserActivity activity{"app.vistaloom.widget", {}};
    vl::LargeWidgetIntentResponse response(vl::LargeWidgetIntentResponseCode::Success, activity);
    EXPECT_EQ(response.code(), vl::LargeWidgetIntentResponseCode::Success);
    ASSERT_TRUE(response.userActivity.has_value());
    EXPECT_EQ(response.userActivity->activityType, "app.vistaloom.widget");
    // A response built without arguments starts as Unspecified, not as Success.
    EXPECT_EQ(vl::SmallWidgetIntentResponse().code(), vl::SmallWidgetIntentResponseCode::Unspecified);
}

TEST(WidgetStyleIntents, EachSizeNamesItsIntentAndBothParameters) {
    const vl::SmallWidgetIntent small;
    const vl::LargeWidgetIntent large;
    EXPECT_EQ(small.intentName(), "SmallWidgetIntent");
    // The whole line is compared as text, so the order of the keys and of the parameters is
    // checked too.
    EXPECT_EQ(services::intents::describeLine(large),
              R"({"intent":"LargeWidgetIntent","dynamicOptions":"widgetStyle","parameters":[)"
              R"({"name":"widgetStyle","type":"LargeStyle","title":"Widget Style","optional":true},)"
              R"({"name":"showDate","type":"Number","title":"Show Date","optional":true}]})");
}

// A plug-in whose completion count and error the test chooses.
class ScriptedExtension : public services::intents::Extension {
public:
    // The number of times provideOptions calls its completion: 1 is the proper use, 0 and 2 break
    // the rule that the host enforces.
    int completions = 1;
    bool fail = false;
    std::unique_ptr<services::intents::Intent> makeIntent() const override {
        return std::make_unique<vl::MediumWidgetIntent>();
    }
    void provideOptions(const services::intents::Intent& intent, OptionsCompletion completion) override {
        // The parameter is stored before any completion runs, so a test can look at it whatever
        // the outcome.
        seenStyle = intent.valueForParameter("widgetStyle");
        // The completions run before provideOptions returns. The quote inside the identifier makes
        // the host escape it in its JSON output.
        for (int i = 0; i < completions; ++i) {
            if (fail)
                completion(std::nullopt, services::intents::Error{3, "no"});
            else
                completion(services::intents::ObjectCollection({services::intents::Object("i\"d", "T")}), std::nullopt);
        }
    }
    base::Value seenStyle;
};

// Gives the host a made-up program name as argv[0], since the command is expected after it. The
// pointers refer to args, which lives until the call returns. Error text is collected but not
// handed back, and out may be null when only the effect on the extension matters.
int run(ScriptedExtension& extension, std::vector<std::string> args, const std::string& input, std::string* out) {
    std::vector<const char*> argv{"style-options"};
    for (const auto& a : args) argv.push_back(a.c_str());
    std::istringstream in(input);
    std::ostringstream o, e;
    const int code = services::intents::runIntentsExtension(int(argv.size()), argv.data(), extension, in, o, e);
    if (out) *out = o.str();
    return code;
}

TEST(IntentsHost, ExitCodesFollowTheCommandTheIntentAndTheHandler) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        int completions;
        bool fail;
        int exitCode;
    };
    // The exit codes fall into three groups: 0 for one completion with options, 2 for a command
    // line or intent that the host refuses, and 1 for a handler that reports an error or does not
    // complete exactly once.
    const Case cases[] = {
        {"options", {"options"}, "", 1, false, 0},
        {"intent on standard input", {"options", "--intent", "-"},
         R"({"intent":"MediumWidgetIntent","parameters":{"widgetStyle":{"identifier":"x"},"showDate":1}})", 1, false, 0},
        {"no command", {}, "", 1, false, 2},
        {"unknown command", {"list"}, "", 1, false, 2},
        {"describe with an argument", {"describe", "x"}, "", 1, false, 2},
        {"intent flag without a file", {"options", "--intent"}, "", 1, false, 2},
        {"missing intent file", {"options", "--intent", "/nonexistent/intent.json"}, "", 1, false, 2},
        {"intent not JSON", {"options", "--intent", "-"}, "{", 1, false, 2},
        {"intent of another size", {"options", "--intent", "-"}, R"({"intent":"SmallWidgetIntent"})", 1, false, 2},
        {"undeclared parameter", {"options", "--intent", "-"}, R"({"parameters":{"colour":1}})", 1, false, 2},
        {"unknown key", {"options", "--intent", "-"}, R"({"widgetStyle":1})", 1, false, 2},
        {"deeply nested intent", {"options", "--intent", "-"}, std::string(10000, '[') , 1, false, 2},
        {"handler never completes", {"options"}, "", 0, false, 1},
        {"handler completes twice", {"options"}, "", 2, false, 1},
        {"handler reports an error", {"options"}, "", 1, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new extension for each case keeps the recorded parameter and the settings of one case
        // out of the next.
        ScriptedExtension extension;
        extension.completions = c.completions;
        extension.fail = c.fail;
        std::string out;
        EXPECT_EQ(run(extension, c.args, c.input, &out), c.exitCode);
        // A failed run must leave standard output empty. For the handler that completes twice,
        // this means that the host may not print on the first completion.
        if (c.exitCode == 0)
            EXPECT_EQ(out, "{\"intent\":\"MediumWidgetIntent\",\"parameter\":\"widgetStyle\",\"sections\":"
                           "[{\"title\":null,\"items\":[{\"identifier\":\"i\\\"d\",\"displayString\":\"T\"}]}]}\n");
        else
            EXPECT_EQ(out, "");
    }
    // The intent text names no intent, only a parameter, and the handler must still receive that
    // parameter with its inner dictionary intact.
    ScriptedExtension extension;
    run(extension, {"options", "--intent", "-"}, R"({"parameters":{"widgetStyle":{"identifier":"x"}}})", nullptr);
    EXPECT_EQ(extension.seenStyle.find("identifier")->stringValue(), "x");
}

}  // namespace
