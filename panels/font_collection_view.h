#pragma once
// FontCollectionView: the sideways-scrolling list of font families from which the text panels pick
// a font. Each entry (FontNameCell) shows the sample "AaBbCc" in its family above the family's
// name; the current family is framed in the accent green. Three sources: every family the font
// database offers (gfx::Font::familyNames(), installed families plus the design families the font
// map knows), a fixed list of ten Chinese families and a fixed list of ten English ones.
//
// Names are kept and reported as they stand; only drawing maps them to installed faces, and a name
// that gives no font draws in the labels' default font. The list draws only the cells on screen, so
// only the visible families' faces are ever loaded. It reports picks through selectedBlock and never
// changes a text node itself.
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "controls/touch_views.h"
#include "panels/text_panel_types.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace vl {

inline constexpr const char* kStoreKeyFontName = "StoreKey_FontName";

class FontNameCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "FontNameCell";

    const std::shared_ptr<ui::Label>& cellTitleLabel() const { return cellTitleLabel_; }
    const std::shared_ptr<ui::Label>& cellSubtitleLabel() const { return cellSubtitleLabel_; }
    gfx::Color titleColor = gfx::Color::p3(240, 240, 240);
    gfx::Color subtitleColor = gfx::Color::p3(205, 205, 205);

    // Shows the name, both labels drawn in that family (16 and 10 pt); an empty name keeps the
    // fonts, and a name that gives no font puts the labels back on their default font.
    void configWithFontName(const std::string& name);
    // The current-family look: the green frame and green labels.
    void cellSelected(bool selected);
    bool isCellSelected() const { return cellSelected_; }

    void layoutSubviews() override;

protected:
    void initView() override;

private:
    std::shared_ptr<ui::Label> cellTitleLabel_;
    std::shared_ptr<ui::Label> cellSubtitleLabel_;
    bool cellSelected_ = false;
};

class FontCollectionView : public ui::View, public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
public:
    // The compact variant (50 pt rows instead of 60): ui::make<FontCollectionView>(frame, true).
    explicit FontCollectionView(bool thumb = false) : thumb_(thumb) {}

    static const std::vector<std::string>& chineseFontList();
    static const std::vector<std::string>& englishFontList();
    // The stored default family; when "StoreKey_FontName" is absent, "PingFang SC" for a Chinese first
    // preferred language and "HelveticaNeue" otherwise, stored at once.
    static std::string defaultFontName();

    FontSelectHandler selectedBlock;

    bool thumb() const { return thumb_; }
    const std::string& fontName() const { return fontName_; }
    // Frames the family (exact comparison) and reloads; calls no block.
    void setFontName(const std::string& name);
    FontSuit showSuit() const { return showSuit_; }
    // 1 the Chinese list, 2 the English list, any other value every family; the same value again
    // does nothing. The scroll position and the framed family stay.
    void setShowSuit(long suit);

    const std::vector<std::string>& allSource() const { return allSource_; }
    const std::vector<std::string>& dataSource() const { return *dataSource_; }
    const std::shared_ptr<HorizontalFlowLayout>& flowLayout() const { return flowLayout_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    double itemHeight() const { return thumb_ ? 50 : 60; }

    long numberOfItemsInSection(ui::CollectionView& cv, long section) override;
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;

    void layoutSubviews() override;

protected:
    void initView() override;

private:
    void placeCollectionView();

    bool thumb_ = false;
    FontSuit showSuit_ = FontSuitAll;
    std::string fontName_;
    std::vector<std::string> allSource_;
    const std::vector<std::string>* dataSource_ = &allSource_;
    std::shared_ptr<HorizontalFlowLayout> flowLayout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
};

}  // namespace vl
