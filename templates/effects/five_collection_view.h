#pragma once
// FiveCollectionView (lab type 34): five photos scattered over a 4:3 canvas, each turned by 45
// degrees one way or the other and partly cut by the canvas edges, and across the middle a block
// of a title and a subtitle typed on the canvas. In the editor every photo sits in the first phone
// of the device catalogue (phone mode); the thumbnail gives them plain black borders (plain mode).
// The captions are not scaled on the canvas (a long wording is cut by its box); the export fits
// them into their boxes.
//
// Export: prepareWithMinWidth freezes the caption block drawn at the export's size (only its
// columns up to the end of the text) while the slots' photos are fetched on a thread of their own,
// for the first render to take; the renderer places the frozen copies of the five slots
// (sizing only those copies), at exactly the reported pixel size, with the first photo's
// properties when all five were taken within 12 hours of each other. A turned library photo that
// the canvas cuts across is held in bands of its rows, each only as wide as the canvas shows it.
// The JPEG, drawn in pieces of rows that a few threads take as each is free, holds only the
// caption picture's runs of rows with ink (each up to its last inked column) and lets the block's
// picture go before the photos come.
//
// Main thread, except labScreenshotWithMinWidth (any thread, frozen state only).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/in_place_caption.h"
#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"
#include "platform/ui/text_field.h"

namespace ui {
class Layer;
}

namespace vl {

struct FiveCollectionPhotosAhead;

struct FiveCollectionExportState : LabExportState {
    gfx::Rect textFrame;
    gfx::ImagePtr textImage;
    gfx::Rect textImageFrame;   // where textImage is drawn, canvas points (the part of textFrame its text covers)
    double screenScale = 1;
    // The slots' photos being fetched since the export was prepared, for its first render (which
    // takes them); none once taken.
    std::shared_ptr<FiveCollectionPhotosAhead> photosAhead;
};

class FiveCollectionView : public LabBaseView, public ui::TextFieldDelegate {
public:
    static constexpr LabType kLabType = 34;
    static constexpr std::size_t kSlotCount = 5;
    explicit FiveCollectionView(bool thumb = false) : LabBaseView(thumb) {}

    bool editingTitle = false;
    std::shared_ptr<ui::View> textView;
    std::unique_ptr<InPlaceCaption> title, subtitle;
    std::function<void()> editTitleBlock, editSubtitleBlock;
    std::vector<std::shared_ptr<ui::View>> containerViewArray;
    std::vector<std::shared_ptr<ui::Layer>> frameLayerArray;
    std::vector<LabItemViewPtr> itemViewArray;
    double left = 15;
    double titleHeight = 40, subtitleHeight = 26;
    double itemWidth = 0, itemHeight = 0;
    std::int64_t titleFontSize = 24, subtitleFontSize = 16;
    gfx::Rect textFrame;

    TextNodePtr titleNode() const { return title ? title->node : nullptr; }
    TextNodePtr subtitleNode() const { return subtitle ? subtitle->node : nullptr; }

    // Where slot i is centred, as fractions of the canvas, and its turn in degrees; nullopt for an
    // index above 4.
    struct Placement {
        gfx::Point center;
        double degrees = 0;
    };
    static std::optional<Placement> placement(std::size_t index, bool phoneMode);

    void setupViews() override;
    void reloadItemAtIndex(std::size_t index);
    void reloadTitleView();
    void reloadSubtitleView();
    void reloadDataAtIndex(long index) override;
    void highlightAtIndex(long index, bool highlighted) override;
    void enableSubviews(bool enable) override;
    void endEditingView() override;
    void itemTapped(LabItemView* item);

    void titleTapAction();
    void subtitleTapAction();
    bool textFieldShouldReturn(ui::TextField& field) override;
    bool resignCaptions();

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;
    LabThumbGeometry thumbGeometry() const override;

    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;
    static void registerLabs();

protected:
    void initView() override;
    LabExportStatePtr makeExportState() const override { return std::make_shared<FiveCollectionExportState>(); }

private:
    void startEditing(bool titleLine);
};

}  // namespace vl
