#pragma once
// TangramGridView: two catalogue entries by lab type.
//   39, the tangram grid: nine photos in three columns of three; every column holds one 3:4, one 1:1
//       and one 4:3 slot in an order drawn when the template is built, so all columns end level.
//   40, the bevel grid: photos the user adds (up to 30), each at its own ratio, in five staggered
//       columns on a square content view turned 45 degrees counter-clockwise inside the canvas. It
//       starts empty with the "Choose Photos" placeholder; its export draws the square unturned and
//       turns it back.
// The slot views live in contentView; frameArray is in contentView points.

#include <vector>

#include "canvas/lab_settings.h"
#include "canvas/lab_slot_template.h"

namespace vl {

struct TangramGridSettings : LabSettingsModel<TangramGridSettings, LabSettings> {
    std::vector<double> ratioArray;   // the tangram's nine drawn slot ratios (empty for the bevel grid)
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("ratioArray", &TangramGridSettings::ratioArray);
    }
};

class TangramGridView : public LabSlotTemplate {
public:
    static constexpr LabType kTangramType = 39;
    static constexpr LabType kBevelType = 40;
    static constexpr long kBevelThumbSlots = 25;
    TangramGridView(LabType labType, bool thumb) : LabSlotTemplate(thumb), labType_(labType), bevel_(labType == kBevelType) {}

    LabType labType() const { return labType_; }
    bool bevel() const { return bevel_; }
    long row() const { return row_; }
    double contentWidth() const { return contentWidth_; }
    std::shared_ptr<ui::View> contentView;

    // The nine ratios of a new tangram grid: per column a fresh pool {3:4, 1:1, 4:3}, drawn for its
    // slots c, c + 3, c + 6 with base::random32 modulo the pool size.
    static std::vector<double> drawColumnRatios();
    const std::vector<double>& ratioArray() const;

    // Rebuilds one slot view per node (after the node count changed); stops when allowLoadImage is NO.
    void reloadData() override;
    void setupViews() override;
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<TangramGridSettings>(); }

private:
    void addItemView(bool asThumb);
    void layoutPlaceholder();

    LabType labType_;
    bool bevel_;
    long row_ = 3;
    double contentWidth_ = 0;
};

}  // namespace vl
