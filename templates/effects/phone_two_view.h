#pragma once
// PhoneTwoView (lab type 20): two photos, each on the screen of a phone, side by side: the second
// phone a step lower (style 0), level (1) or a step higher (2), each phone turnable, a shadow under
// both and a canvas of a colour, a gradient or the blurred second photo.
//
// The pair keeps its last settings: every save stores its style, spacings, paddings, the first
// phone's device, both angles, the canvas and the shadow under "lab-config-phonetwo"
// (canvas/lab_config.h), and the editor's next instance starts from them. Each stored value is
// checked on its own; a damaged one keeps its default. Thumbnails only report that something is
// stored (hasConfig) and always show the default layout.
//
// The export gives the requested width to the canvas's shorter side and draws the phones as a
// layer tree at the screen scale, exactly the reported size. It carries no shot metadata.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_config.h"
#include "canvas/lab_settings.h"
#include "editor/lab_size_rules.h"
#include "templates/effects/phone_row.h"

namespace vl {

struct PhoneTwoSettings : LabSettingsModel<PhoneTwoSettings, LabSettings> {
    std::int64_t style = 0;   // 0 step down, 1 level, 2 (and any other) step up
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("style", &PhoneTwoSettings::style);
    }
};

struct PhoneTwoExportState : LabExportState {
    gfx::ImagePtr bgBlurImage;
    double screenScale = 1;
};

class PhoneTwoView : public LabBaseView {
public:
    static constexpr LabType kLabType = 20;
    explicit PhoneTwoView(bool thumb = false) : LabBaseView(thumb) {}

    PhoneRow phones;
    std::vector<gfx::Rect> frameArray;   // the containers' frames of the last layout

    std::int64_t style() const;
    // Takes effect at the next setupViews.
    void setStyle(std::int64_t style);

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void highlightAtIndex(long index, bool highlighted) override;
    void endEditingView() override;
    void enableSubviews(bool enable) override;
    long maxItemSpacing() const override;
    void setupShadow() override;
    void saveConfig() override;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    // Encoded in strips as they are drawn (see PhoneRow::renderJPEG).
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    // A tap on phone i's slot.
    void tapPhone(std::size_t index);
    // The settings as they would be stored now.
    PhoneTwoConfig currentConfig() const;
    // The model a pair starts with: the third iPhone of the catalogue (the last one when it lists
    // fewer, the catalogue's first model when it lists none).
    static DeviceModelPtr defaultDevice();

    // The editor's canvas: the canvas ratio for a ratio string (one with ":"), else around the
    // phones, height first.
    static size_rules::Result canvasSize(const size_rules::Input& in);
    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<PhoneTwoSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<PhoneTwoExportState>(); }

private:
    void applyConfig(const PhoneTwoConfig& config);
    void secondPictureChanged(LabItemView* item);
};

}  // namespace vl
