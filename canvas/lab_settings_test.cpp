// Template settings as one value: every listed field reaches copy, equality and the stored form;
// a settings value survives saveConfig, a restart (read back from the settings file) and an undo
// snapshot; a template's own settings type adds a field with one line; changing settings through
// the canvas marks it for layout.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "canvas/lab_base_view.h"
#include "canvas/lab_settings.h"
#include "platform/base/dispatch.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/ui/make.h"

namespace {

using vl::LabSettings;

// A settings type of a template with one field of its own, listed once.
struct FrameSettings : vl::LabSettingsModel<FrameSettings, LabSettings> {
    double frameWidth = 8;
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("frameWidth", &FrameSettings::frameWidth);
    }
};

// A template that keeps its last settings.
class FrameLab : public vl::LabBaseView {
public:
    using LabBaseView::LabBaseView;
    int layouts = 0;
    void setupViews() override {
        LabBaseView::setupViews();
        ++layouts;
    }
    void saveConfig() override { ASSERT_TRUE(storeSettings("FrameLabConfig").ok()); }
    const FrameSettings& frameSettings() const { return *settings().as<FrameSettings>(); }

protected:
    vl::LabSettingsPtr makeSettings() const override { return std::make_shared<FrameSettings>(); }
};

// A distinct, non-default value for the n-th field, whatever its type.
struct Varied {
    int n = 0;
    void set(bool& v) { v = !v; }
    void set(std::int64_t& v) { v = 7 + n; }
    void set(double& v) { v = 0.25 + n; }
    void set(std::string& v) { v = "value " + std::to_string(n) + " \xE2\x9C\x93"; }
    void set(gfx::Color& v) { v = gfx::Color::p3(10 * n % 256, 200, 30, 0.5); }
    void set(std::vector<gfx::Color>& v) {
        v = {gfx::Color::p3(1, 2, 3), gfx::Color::sRGB(1.2, -0.1, 0.5, 0.75), gfx::Color::white(0.4, 0.6)};
    }
    void set(gfx::Size& v) { v = {double(n), n + 0.5}; }
};

// Every field of `s` given its varied value; with `only` >= 0, only that field.
template <class S>
void vary(S& s, int only = -1) {
    Varied varied;
    S::fields([&](const char*, auto member) {
        if (only < 0 || only == varied.n) varied.set(s.*member);
        ++varied.n;
    });
}

template <class S>
int fieldCount() {
    int n = 0;
    S::fields([&](const char*, auto) { ++n; });
    return n;
}

class LabSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        root_ = std::filesystem::temp_directory_path() / ("vl-settings-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        base::paths::setOverrideRoot(root_);
    }
    void TearDown() override {
        base::paths::setOverrideRoot({});
        std::filesystem::remove_all(root_);
    }
    std::filesystem::path root_;
};

TEST_F(LabSettingsTest, EveryFieldReachesCopyEqualityAndTheStoredForm) {
    const int count = fieldCount<FrameSettings>();
    ASSERT_EQ(count, fieldCount<LabSettings>() + 1);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        FrameSettings changed;
        vary(changed, i);
        EXPECT_FALSE(changed.equals(FrameSettings())) << "field " << i << " is not compared";
        EXPECT_TRUE(changed.clone()->equals(changed));
        // Through the stored form's JSON text, as a restart reads it.
        auto text = changed.storedValue().toJSON();
        FrameSettings back;
        ASSERT_TRUE(back.readStoredValue(*base::Value::fromJSON(text)));
        EXPECT_TRUE(back.equals(changed)) << text;
    }
    // The stored form is keyed by the member names.
    FrameSettings s;
    s.itemSpacing = 3;
    s.frameWidth = 2.5;
    const base::Value stored = s.storedValue();
    EXPECT_EQ(stored.find("itemSpacing")->integerValue(), 3);
    EXPECT_EQ(stored.find("frameWidth")->doubleValue(), 2.5);
    EXPECT_EQ(stored.find("paddingLeft")->integerValue(), 0);
    // Types differ: never equal, whatever the fields.
    EXPECT_FALSE(LabSettings().equals(FrameSettings()));
    EXPECT_FALSE(FrameSettings().equals(LabSettings()));
}

TEST_F(LabSettingsTest, UnreadableStoredFormsKeepWhatIsThere) {
    FrameSettings s;
    vary(s);
    const FrameSettings before = s;
    EXPECT_FALSE(s.readStoredValue(base::Value("not a dictionary")));
    EXPECT_TRUE(s.equals(before));
    // Wrong kinds of value for some keys: those keep their values, the others are read.
    auto stored = base::Value::fromJSON(R"({"itemSpacing": "wide", "canvasColorArray": [["cmyk", 1, 2, 3, 4]],
        "shadowOffset": [1], "itemTintColor": ["displayP3", 1, 0], "isPaper": "yes",
        "paddingTop": 12, "canvasRatioString": "4:3", "frameWidth": 1.5, "unknownKey": 3})");
    EXPECT_TRUE(s.readStoredValue(*stored));
    EXPECT_EQ(s.itemSpacing, before.itemSpacing);
    EXPECT_EQ(s.canvasColorArray, before.canvasColorArray);
    EXPECT_EQ(s.shadowOffset, before.shadowOffset);
    EXPECT_EQ(s.itemTintColor, before.itemTintColor);
    EXPECT_EQ(s.isPaper, before.isPaper);
    EXPECT_EQ(s.paddingTop, 12);
    EXPECT_EQ(s.canvasRatioString, "4:3");
    EXPECT_EQ(s.frameWidth, 1.5);
}

TEST_F(LabSettingsTest, SurvivesSaveConfigARestartAndAnUndoSnapshot) {
    auto lab = ui::make<FrameLab>(gfx::Rect{0, 0, 300, 400}, false);
    lab->editSettings<FrameSettings>([](FrameSettings& s) { vary(s); });
    const vl::LabSettingsPtr edited = lab->settingsSnapshot();
    ASSERT_TRUE(edited->as<FrameSettings>());
    EXPECT_EQ(lab->itemCorner(), edited->itemCorner);
    EXPECT_EQ(lab->itemRatio(), edited->itemRatio);
    lab->saveConfig();

    // A restart: the settings file read from disk by a new canvas.
    std::ifstream file(base::paths::configDirectory() / "settings.json");
    std::stringstream text;
    text << file.rdbuf();
    auto json = base::Value::fromJSON(text.str());
    ASSERT_TRUE(json && json->find("FrameLabConfig")) << text.str();
    auto restarted = ui::make<FrameLab>(gfx::Rect{0, 0, 300, 400}, false);
    EXPECT_FALSE(restarted->settings().equals(*edited));
    ASSERT_TRUE(restarted->readStoredSettings(*json->find("FrameLabConfig")));
    EXPECT_TRUE(restarted->settings().equals(*edited));
    auto reloaded = ui::make<FrameLab>(gfx::Rect{0, 0, 300, 400}, false);
    ASSERT_TRUE(reloaded->loadStoredSettings("FrameLabConfig"));
    EXPECT_TRUE(reloaded->settings().equals(*edited));
    EXPECT_FALSE(reloaded->loadStoredSettings("NoSuchConfig"));

    // Undo: a snapshot taken before an edit restores every field, the item ratio and corner through
    // their setters.
    lab->editSettings<FrameSettings>([](FrameSettings& s) {
        s.frameWidth = 30;
        s.itemSpacing = 99;
        s.itemRatio = 3;
        s.itemCorner = 40;
    });
    EXPECT_EQ(lab->frameSettings().frameWidth, 30);
    EXPECT_EQ(lab->itemCorner(), 40);
    lab->setSettings(*edited);
    EXPECT_TRUE(lab->settings().equals(*edited));
    EXPECT_EQ(lab->itemCorner(), edited->itemCorner);

    // Settings of another type are refused.
    lab->setSettings(LabSettings());
    EXPECT_TRUE(lab->settings().equals(*edited));
}

TEST_F(LabSettingsTest, ChangingSettingsMarksTheCanvasForLayout) {
    auto lab = ui::make<FrameLab>(gfx::Rect{0, 0, 300, 400}, false);
    lab->layoutIfNeeded();
    const int before = lab->layouts;
    EXPECT_FALSE(lab->needsSettingsLayout());
    lab->editSettings([](LabSettings& s) { s.itemSpacing = 4; });
    EXPECT_TRUE(lab->needsSettingsLayout());
    lab->layoutIfNeeded();
    EXPECT_EQ(lab->layouts, before + 1);
    EXPECT_FALSE(lab->needsSettingsLayout());
    // An export lays out first when no layout pass came in between.
    lab->editSettings([](LabSettings& s) { s.paddingLeft = 4; });
    lab->prepareWithMinWidth(100);
    EXPECT_EQ(lab->layouts, before + 2);
    EXPECT_EQ(lab->exportState()->settings->paddingLeft, 4);
    EXPECT_EQ(lab->exportState()->settingsAs<FrameSettings>()->frameWidth, 8);
}

}  // namespace
