#pragma once
// RatioSettingView: the horizontal strip of aspect-ratio texts ("Auto", "16:9", "A4(7:10)", ...)
// that the editors open from their ratio tool. The chosen entry is drawn in the accent green; a tap
// reports the entry's index and its width-to-height ratio, or, for the first entry of a list that
// allows it, that the photo keeps its own ratio (0, false, -1).
//
// An entry whose text gives no ratio that is finite and above 0 is marked when tapped but passed
// with the flag off and ratio 0, so hosts (which act on a true flag or a ratio below 0) leave the
// photo as it is.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace vl {

class RatioCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "RatioCell";

    const std::shared_ptr<ui::Label>& cellTitleLabel() const { return cellTitleLabel_; }
    bool cellSelected() const { return cellSelected_; }
    gfx::Color tintColor = gfx::Color::p3(255, 255, 255);
    gfx::Color onTintColor = gfx::Color::p3(4, 178, 106);

    void showSelected(bool selected);
    void layoutSubviews() override;

protected:
    void initView() override;

private:
    std::shared_ptr<ui::Label> cellTitleLabel_;
    bool cellSelected_ = false;
};

class RatioSettingView : public ui::View, public ui::CollectionViewDataSource, public ui::CollectionViewDelegateFlowLayout {
public:
    using RatioBlock = std::function<void(std::int64_t index, bool fixed, double ratio)>;

    // The grid form (vertical scrolling, 120-pt slots 45 pt high); make it with
    // ui::make<RatioSettingView>(frame, true). No screen uses it.
    explicit RatioSettingView(bool usedfor = false) : usedfor_(usedfor) {}

    bool allowOriginal = true;
    // The entries, in order; may be set directly (then measured as they are first sized).
    std::vector<std::string> dataSource;
    RatioBlock ratioBlock;

    bool usedfor() const { return usedfor_; }
    std::int64_t selectedIndex() const { return selectedIndex_; }
    // Stores the index, reloads and scrolls the entry to the horizontal centre without animation.
    void setSelectedIndex(std::int64_t index);
    void setupRatioArray(const std::vector<std::string>& titles, std::int64_t selectedIndex, bool allowOriginal);

    const std::map<std::string, double>& widthDict() const { return widthDict_; }
    const std::shared_ptr<ui::CollectionViewFlowLayout>& flowLayout() const { return flowLayout_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }

    // The width-to-height ratio of an entry text: the number before the first ":" over the number
    // after the last one, each read as a single-precision decimal from its start (0 when none);
    // with `bracketed`, only the part after the last "(" is read. 0 when there is no ":".
    static double ratioFromText(const std::string& text, bool bracketed);
    // The item width of an entry text: its width in the system font 16 pt medium, plus 40.
    static double measureWidth(const std::string& text);

    // Data source and delegate of the strip.
    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    std::optional<gfx::Size> sizeForItemAtIndexPath(ui::CollectionView& cv, ui::CollectionViewLayout& layout,
                                                    const ui::IndexPath& ip) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    double slotWidth() const;
    double widthOf(const std::string& text);
    void centre(std::int64_t index, bool animated);

    bool usedfor_ = false;
    std::int64_t selectedIndex_ = 0;
    std::map<std::string, double> widthDict_;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
};

}  // namespace vl
