#pragma once
// TextMaskLabView (lab type 93): one photo seen only through the letters of a large text, the
// current year by default, on a black canvas. The letters stay fixed in a panel at the top-left
// padding corner whose proportions are the text box's, while the photo is panned and pinched
// behind them; a stroke width draws the letters' outline over the photo.
//
// The editor edits maskNode in place (its text-mask tool) and may put the photo's place name into
// it once (textLoaded). The export builds the same layer tree at the screen scale, exactly the
// reported size, and carries the photo's own metadata.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"
#include "editor/lab_size_rules.h"
#include "toolkit/text_node.h"

namespace ui {
class Layer;
class TextLayer;
class View;
}  // namespace ui

namespace vl {

struct TextMaskExportState : LabExportState {
    std::shared_ptr<TextNode> maskNode;   // a copy
    gfx::Rect bodyFrame;
    gfx::ImagePtr bgBlurImage;
    double screenScale = 1;
};

class TextMaskLabView : public LabBaseView {
public:
    static constexpr LabType kLabType = 93;
    explicit TextMaskLabView(bool thumb = false) : LabBaseView(thumb) {}

    std::shared_ptr<TextNode> maskNode;
    bool textLoaded = false;
    std::shared_ptr<ui::View> bodyView;
    LabItemViewPtr itemView;
    std::shared_ptr<ui::Layer> imgMaskLayer;
    std::shared_ptr<ui::TextLayer> maskTextLayer;
    std::shared_ptr<ui::TextLayer> strokeTextLayer;
    gfx::Rect bodyFrame;

    // The text box's width / height (1 when a side is 1 point or less).
    double textRatio() const;
    // Stores textRatio as the item ratio the layout and the size rule read.
    void refreshItemRatio();
    // After an edit of maskNode: its box again, the item ratio, the photo re-cut to it.
    void maskTextEdited();
    // The place name becomes the text once; false when it had been set before.
    bool placeMaskText(const std::string& locality);

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void reloadTextMask();

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    // Encoded in strips as they are drawn (canvas/layer_tree_export.h).
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    static size_rules::Result canvasSize(const size_rules::Input& in);
    static void registerLabs();

protected:
    void initView() override;
    LabExportStatePtr makeExportState() const override { return std::make_shared<TextMaskExportState>(); }
};

}  // namespace vl
