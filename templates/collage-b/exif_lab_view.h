#pragma once
// ExifLabView (lab type 7): one photo with its shot information (device, aperture, shutter time,
// focal length, ISO) in one of eleven layouts; layout 11 adds a place-and-date block.
//
//   1-5   the info block over the photo (left, left with icons, right, right with icons, bottom row)
//   6-9   the photo at the full padded height beside the block (block left, with icons; right, ...)
//   10-11 the photo at the full padded width over the block (a centred row; a right-aligned row
//         with the place and date on the left)
//
// Layouts 5, 10 and 11 are row layouts (the device on a first row, the four values side by side on
// a second one, separated by lines); the others are column layouts of five rows. The block is laid
// out unscaled (infoView's bounds) and scaled down to the layout's allowance.
//
// The captions are TextNodes edited by the editor's text panel; a tap selects one (editingIndex 0-4
// the info captions, 5 the place, 6 the date) and reports it through editTextBlock.
//
// Export: the photo crop keeps its own pixel width (the canvas is scaled by photo pixels per
// point), scaled down to the editor's pixel cap when that is larger; the info blocks are captured
// on the main thread by prepareWithMinWidth and drawn over the photo by the renderer.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"
#include "canvas/lab_settings.h"
#include "toolkit/exif_node.h"
#include "toolkit/text_node.h"

namespace ui {
class Button;
class ImageView;
class Label;
class VisualEffectView;
}  // namespace ui

namespace vl {

// ExifLayout 1-11.
struct ExifLabSettings : LabSettingsModel<ExifLabSettings, LabSettings> {
    std::int64_t layout = 1;
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("layout", &ExifLabSettings::layout);
    }
};

class ExifLabView : public LabBaseView {
public:
    static constexpr LabType kLabType = 7;
    ExifLabView(std::int64_t layout, bool thumb);

    std::int64_t layout() const;
    static bool isRowLayout(std::int64_t layout) { return layout == 5 || layout == 10 || layout == 11; }
    static bool isIconLayout(std::int64_t layout) { return layout == 2 || layout == 4 || layout == 7 || layout == 9; }

    ExifNodePtr exifNode;
    std::shared_ptr<ui::View> contentView;
    LabItemViewPtr itemView;
    std::shared_ptr<ui::View> infoView;
    std::shared_ptr<ui::View> extraView;
    std::vector<TextNodePtr> textNodeArray;                       // device, aperture, shutter, lens, ISO
    std::vector<std::shared_ptr<ui::View>> titleViewArray;
    std::vector<std::shared_ptr<ui::ImageView>> iconViewArray;
    std::vector<std::shared_ptr<ui::Label>> titleLabelArray;
    std::vector<std::shared_ptr<ui::View>> lineArray;
    std::shared_ptr<ui::Label> locationLabel, dateLabel;
    TextNodePtr locationNode, dateNode;
    double itemPadding = 30;
    double textItemSpacingX = 36;
    double textItemSpacingY = 10;
    std::int64_t titleFontSize = 30;
    std::int64_t subtitleFontSize = 28;
    double infoScale = 1;
    double tempHeight = 0;   // 2 x top padding + photo height + scaled block height
    // The dark-mode toggle (editable instance only).
    std::shared_ptr<ui::View> modeView;
    std::shared_ptr<ui::VisualEffectView> modeBlurView;
    std::shared_ptr<ui::View> modeBgView;
    std::shared_ptr<ui::Button> modeButton;
    // A transparent button over the whole canvas (hidden unless a host shows it): fires clickBlock.
    std::shared_ptr<ui::Button> mskButton;
    std::function<void(const TextNodePtr& node, bool changed)> editTextBlock;
    std::function<void(ExifLabView& view)> clickBlock;

    // Shows the shot information: the seven captions' wordings (the info labels are rebuilt by the
    // next setupViews, the place and date labels at once).
    void updateExif(const ExifNodePtr& node);
    // Rebuilds the seven labels from their nodes.
    void reloadAllText();
    // The caption being edited (editingIndex 0-4, 5 place, 6 date); nullptr otherwise.
    TextNodePtr editingTextNode() const;
    // A tap on a caption label (anything else reports no node).
    void textTapAction(const ui::View* tapped);
    // A tap on the photo: selects the device caption, or ends editing when it was selected.
    void photoTapAction();
    void modeAction();
    bool darkMode() const;

    // The place text of a node: "country • locality" in Chinese, else "locality, country"; the
    // second part only when the first has at least two characters.
    static std::string placeText(const ExifNode& node, bool chinese);
    // The photo rectangle of a layout on a canvas (paddings, spacing, photo ratio r).
    static gfx::Rect photoRect(std::int64_t layout, gfx::Size canvas, double L, double R, double T, double B, double r);
    // The canvas for the editor's "Auto" mode at width `width`, capped at maxHeight.
    gfx::Size autoCanvasSize(double width, double maxHeight);

    void setThumb(bool thumb) override;
    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void endEditingView() override;
    long maxItemCorner() const override;
    long maxItemSpacing() const override;
    void setupShadow() override;
    void setItemCorner(std::int64_t corner) override;
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    // The same picture drawn and encoded in bands: the photo's crop streamed from its file at the
    // export's pixels (never decoded whole), the blocks drawn over it.
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<ExifLabSettings>(); }
    LabExportStatePtr makeExportState() const override;

private:
    void initModeView();
    void buildLabels();
    void reloadInfoLabel(std::size_t index);
    void reloadExtraLabels();
    void applyCaptionColours(const gfx::Color& title, const gfx::Color& value);
    gfx::ImagePtr iconFor(std::size_t index) const;
    double photoRatio() const;

    std::int64_t initialLayout_ = 1;
};

}  // namespace vl
