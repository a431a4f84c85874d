#pragma once
// PhoneThreeView (lab type 74): three photos, each on the screen of a phone, in a row: stepping
// down (style 0), level (1), stepping up (2), the middle phone raised (3) or lowered (4); each phone
// turnable, a shadow under all three and a canvas of a colour, a gradient or the blurred middle photo.
//
// The phones are the phone pair's (PhoneRow); phone 2 lies over phone 1 and phone 1 over phone 0.
// Unlike the pair nothing is kept between launches.
//
// The export gives the requested width to the canvas's shorter side and draws the phones as a
// layer tree at the screen scale, exactly the reported size. It carries the first photo's shot
// metadata when every phone holds a library photo taken within 12 hours of its neighbour's.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_settings.h"
#include "editor/lab_size_rules.h"
#include "templates/effects/phone_row.h"

namespace vl {

struct PhoneThreeSettings : LabSettingsModel<PhoneThreeSettings, LabSettings> {
    std::int64_t style = 1;   // 0 steps down, 1 level, 2 steps up, 3 middle raised, 4 middle lowered
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("style", &PhoneThreeSettings::style);
    }
};

struct PhoneThreeExportState : LabExportState {
    gfx::ImagePtr bgBlurImage;
    double screenScale = 1;
};

class PhoneThreeView : public LabBaseView {
public:
    static constexpr LabType kLabType = 74;
    explicit PhoneThreeView(bool thumb = false) : LabBaseView(thumb) {}

    PhoneRow phones;
    std::vector<gfx::Rect> frameArray;          // the containers' frames of the last layout
    std::vector<std::size_t> idxArray{0, 1, 2};  // the order the export draws the phones in

    std::int64_t style() const;
    // Stores the style and stacks phone 2 over phone 1 over phone 0 (above anything added to the
    // canvas before); the layout follows at the next setupViews.
    void setStyle(std::int64_t style);

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void highlightAtIndex(long index, bool highlighted) override;
    void endEditingView() override;
    void enableSubviews(bool enable) override;
    long maxItemSpacing() const override;
    void setupShadow() override;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    // Encoded in strips as they are drawn (see PhoneRow::renderJPEG).
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    // A tap on phone i's slot.
    void tapPhone(std::size_t index);

    // The editor's canvas: the canvas ratio for a ratio string (one with ":"), else around the
    // phones of the current style.
    static size_rules::Result canvasSize(const size_rules::Input& in, std::int64_t style);
    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<PhoneThreeSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<PhoneThreeExportState>(); }

private:
    void middlePictureChanged(LabItemView* item);
};

}  // namespace vl
