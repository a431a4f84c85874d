#pragma once
// NumberCollageView (lab type 61): a whole number (2024 at first) drawn in a blocky digit font in
// which every lit cell is a photo slot. Each decimal digit is a NumberItemView (a 7 x 6 grid); the
// digits stand side by side from the left, each as high as the canvas, and the canvas scrolls
// sideways when they are wider. nodeArray is the digits' node arrays in digit order, so photos fill
// digit by digit, each digit in its fill order. Node ids are unique across the digits.

#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_settings.h"
#include "canvas/number_item_view.h"

namespace vl {

struct NumberCollageSettings : LabSettingsModel<NumberCollageSettings, LabSettings> {
    std::int64_t number = 2024;
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("number", &NumberCollageSettings::number);
    }
};

// The digits' snapshots, taken on the main thread.
struct NumberCollageExportState : LabExportState {
    std::vector<NumberItemView::Snapshot> digits;
};

class NumberCollageView : public LabBaseView {
public:
    static constexpr LabType kLabType = 61;
    explicit NumberCollageView(bool thumb = false) : LabBaseView(thumb) {}

    std::int64_t number() const;
    std::vector<std::string> dataSource;            // the decimal digits, most significant first
    std::vector<NumberItemViewPtr> itemViewArray;   // one per digit

    // Rebuilds the digits and the nodes for a non-negative number; photos carry over by position.
    // Neither lays out nor reloads.
    void setNumber(std::int64_t number);
    // The editor's number field: its digits as a number (0 when there are none).
    void setNumberText(const std::string& text);

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void highlightAtIndex(long index, bool highlighted) override;
    void enableSubviews(bool enable) override;
    // Also gives the digits the new cell ratio, so that the cells and the canvas agree.
    void setItemRatio(double ratio) override;
    LabThumbGeometry thumbGeometry() const override;
    void cellTapped(const LabNodePtr& node);

    // The editor's canvas for its view width and height limit.
    gfx::Size canvasSizeForWidth(double viewWidth, double maxHeight) const;
    // (trunc(vw / vh x m), trunc(m)): the export is always m high.
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<NumberCollageSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<NumberCollageExportState>(); }
};

}  // namespace vl
