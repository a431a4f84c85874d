#pragma once
// FourGunLabView (lab type 99): four photos in two equal columns. One column is a single tall 3:4
// photo; the other holds one wide photo the full column wide and two small photos side by side.
// Four arrangements (`style` 0 to 3) choose which column is tall and whether the wide photo sits
// above or below the small pair. The canvas is "Auto" (around the photos) at first, and also takes
// the fixed ratios and the paper. Exported by the paper renderer.

#include <array>
#include <vector>

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace vl {

struct FourGunSettings : LabSettingsModel<FourGunSettings, LabSettings> {
    std::vector<double> ratioArray;   // the slots' target ratios of the arrangement
    std::int64_t style = 1;
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("ratioArray", &FourGunSettings::ratioArray);
        visit("style", &FourGunSettings::style);
    }
};

class FourGunLabView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 99;
    static constexpr std::size_t kSlotCount = 4;
    explicit FourGunLabView(bool thumb = false) : LabSlotTemplate(thumb) {}

    // The ratios of arrangement 0 to 3 (16/9 in single precision); empty for any other.
    static std::vector<double> ratiosOfStyle(std::int64_t style);

    std::int64_t style() const;
    const std::vector<double>& ratioArray() const;
    // Stores the arrangement and, for 0 to 3, its ratios; neither re-targets nor lays out.
    void setStyle(std::int64_t style);
    // The editor's Layout strip: arrangement i, every slot re-targeted to its ratio.
    void switchStyle(std::int64_t style);

    void setupViews() override;
    LabThumbGeometry thumbGeometry() const override;

    // The four frames on a W x H canvas; nothing for a style outside 0 to 3.
    static std::vector<gfx::Rect> slotFrames(std::int64_t style, const std::vector<double>& ratios, gfx::Size canvas,
                                             double pl, double pr, double pt, double pb, double s);
    // The editor's canvas: the canvas ratio for a chosen ratio or the paper, else around the
    // columns; every slot re-targeted to the real shape of its frame on that canvas.
    static size_rules::Result canvasSize(const size_rules::Input& in, std::int64_t style, const std::vector<double>& ratios);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<FourGunSettings>(); }
    LabSlotScreenshot::Traits screenshotTraits() const override { return LabSlotScreenshot::Traits::paper(); }
};

}  // namespace vl
