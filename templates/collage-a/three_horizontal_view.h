#pragma once
// ThreeHorizontalView (lab type 21): three 3:4 photos side by side under a two-line caption, a
// black title and a grey subtitle (today's date), both edited in place (LabCaptionLines).
//
// Layout: the caption block spans the padded width at the top; the slots start spacingY below it,
// each a third of the padded width less the spacings, at the item ratio. The canvas height follows
// from the width (canvasSizeForWidth), so catalogue and editor size it alike.
//
// Export: the slots by the plain slot renderer, then the caption drawn over them as its own
// picture, made on the main thread by prepareWithMinWidth at the export's scale (each line at the
// scaled font size, shrunk only when it would be taller than its line or wider than the block).

#include <cstdint>
#include <memory>

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"
#include "templates/collage-a/lab_caption_lines.h"

namespace vl {

struct ThreeHorizontalSettings : LabSettingsModel<ThreeHorizontalSettings, LabSettings> {
    double titleHeight = 34;
    double subtitleHeight = 26;
    std::int64_t titleFontSize = 20;
    std::int64_t subtitleFontSize = 16;
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("titleHeight", &ThreeHorizontalSettings::titleHeight);
        visit("subtitleHeight", &ThreeHorizontalSettings::subtitleHeight);
        visit("titleFontSize", &ThreeHorizontalSettings::titleFontSize);
        visit("subtitleFontSize", &ThreeHorizontalSettings::subtitleFontSize);
    }
};

class ThreeHorizontalView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 21;
    explicit ThreeHorizontalView(bool thumb = false) : LabSlotTemplate(thumb) {}

    std::shared_ptr<ui::View> topView;               // the caption block
    std::shared_ptr<LabCaptionLines> caption;        // the title and subtitle lines
    double itemWidth = 0, itemHeight = 0;

    const TextNodePtr& titleNode() const { return caption->title.node; }
    const TextNodePtr& subtitleNode() const { return caption->subtitle.node; }
    void setTitleNode(TextNodePtr node);
    void setSubtitleNode(TextNodePtr node);
    void reloadTitleView();
    void reloadSubtitleView();
    void titleTapAction();
    void subtitleTapAction();
    bool resignFirstResponder() override;

    // The canvas for a width, capped at maxHeight (the catalogue and the editor).
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    void setupViews() override;
    void endEditingView() override;
    LabThumbGeometry thumbGeometry() const override;
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<ThreeHorizontalSettings>(); }
    LabExportStatePtr makeExportState() const override;

private:
    const ThreeHorizontalSettings& own() const;
};

}  // namespace vl
