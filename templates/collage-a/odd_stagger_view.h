#pragma once
// The odd stagger: two rows of equal height whose cells do not line up, with no spacing: four
// photos over three (OddSevenView, lab type 66) or three over two (OddFiveView, 65). The inner
// area (inside the paddings) keeps the ratio oddRatio, which follows the canvas ratio the user
// picks; every slot is cropped to its cell's shape at that ratio (reloadItemRatio), before the
// canvas is resized. Empty slots alternate a light and a dark tint on screen.

#include <functional>
#include <string>

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"

namespace vl {

struct OddStaggerSettings : LabSettingsModel<OddStaggerSettings, LabSettings> {
    double oddRatio = 1;   // width / height of the inner area
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("oddRatio", &OddStaggerSettings::oddRatio);
    }
};

class OddStaggerView : public LabSlotTemplate {
public:
    OddStaggerView(long topCells, long bottomCells, bool thumb)
        : LabSlotTemplate(thumb), topCells_(topCells), bottomCells_(bottomCells) {}

    long topCells() const { return topCells_; }
    long bottomCells() const { return bottomCells_; }
    double oddRatio() const;
    // Stores the ratio only; reloadItemRatio re-crops.
    void setOddRatio(double ratio);
    // The target ratio of slot `index` for the current oddRatio: a cell of a row of k cells is
    // (inner width / k) by (inner height / 2).
    double slotRatio(long index) const;
    // Every node cropped (centred) to its slot's ratio.
    void reloadItemRatio();
    // The editor's canvas-ratio choice: canvas and odd ratio, the text, crops; the caller rebuilds.
    void chooseCanvasRatio(double ratio, const std::string& text);

    void setupViews() override;
    // height = 2pT + (width - 2pL) / oddRatio; capped: width = (maxHeight - 2pT) x oddRatio + 2pL.
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<OddStaggerSettings>(); }
    // The registry factory and the editor's set-up of one twin; `make` builds it with its flag.
    static void registerOdd(LabType labType, const char* instanceKey, std::function<LabBaseViewPtr(bool thumb)> make);

private:
    long topCells_, bottomCells_;
};

}  // namespace vl
