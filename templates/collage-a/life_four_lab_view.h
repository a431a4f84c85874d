#pragma once
// LifeFourLabView (lab type 103): four photos of one shared ratio (square at first) as a column, a
// row or a two-by-two grid, above a wide bottom margin that carries a short caption, the current
// year. The thumbnail draws the caption itself with a label; in the editor the caption is an
// ordinary editor caption, added by the set-up the first time the canvas is made. The canvas is
// always sized around the photos. Exported by the paper renderer (the caption is the editor's).

#include <memory>

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"
#include "editor/lab_size_rules.h"

namespace ui {
class Label;
}

namespace vl {

class TextNode;

struct LifeFourSettings : LabSettingsModel<LifeFourSettings, LabSettings> {
    std::int64_t style = 0;   // 0 a column of four, 1 a row of four, 2 two by two; others lay out as 0
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("style", &LifeFourSettings::style);
    }
};

class LifeFourLabView : public LabSlotTemplate {
public:
    static constexpr LabType kLabType = 103;
    static constexpr std::size_t kSlotCount = 4;
    explicit LifeFourLabView(bool thumb = false) : LabSlotTemplate(thumb) {}

    std::shared_ptr<TextNode> textNode;       // the thumbnail's caption model; none when editable
    std::shared_ptr<ui::Label> titleLabel;    // the thumbnail's caption view; none when editable
    bool captionAdded = false;                // the editor's caption was added to this canvas

    std::int64_t style() const;
    // Stores the arrangement only; the host re-runs the set-up.
    void setStyle(std::int64_t style);

    void setupViews() override;
    // The caption's wording: the current year (the first four characters of the date stamp).
    static std::string yearCaption();
    // The editor's caption, centred in the bottom margin of the visible canvas.
    std::shared_ptr<TextNode> editorCaption() const;
    // The editor's canvas around the photos, by style.
    static size_rules::Result canvasSize(const size_rules::Input& in, std::int64_t style);
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<LifeFourSettings>(); }
    LabSlotScreenshot::Traits screenshotTraits() const override { return LabSlotScreenshot::Traits::paper(); }
};

}  // namespace vl
