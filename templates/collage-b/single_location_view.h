#pragma once
// SingleLocationView (lab type 18): one photo at the top of a white (or black) card and a
// two-line caption under it, a bold title and a lighter subtitle, each edited where it stands in
// a dashed frame. The title starts as the product's name and the subtitle as today's date; the
// photo's own date and the place it was taken are written only into a caption the user emptied.
// colorTheme 0 is dark text on white, 1 light text on black (with a thin border on the canvas).
//
// Export: prepareWithMinWidth freezes the photo's frame and the caption panel redrawn at the
// export's size (main thread); the worker draws the background, the rounded photo (the part shown,
// decoded at the pixels it is drawn at) and the panel at exactly the reported size.

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "canvas/in_place_caption.h"
#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"
#include "editor/lab_size_rules.h"
#include "platform/ui/text_field.h"

namespace vl {

struct SingleLocationExportState : LabExportState {
    gfx::Rect itemFrame;        // the photo in the canvas, points
    gfx::Rect textFrame;        // the caption panel in the canvas, points
    gfx::ImagePtr textImage;    // the panel drawn at the export's size
    double screenScale = 1;
    bool photoExpected = false; // the slot holds a photo
    // The library photo's file, read from the moment the export is prepared (beside the drawing
    // of the caption panel), and the photo it is of; taken by the JPEG's export.
    std::future<base::Value::Data> photoFile;
    std::string photoFileOf;
};

class SingleLocationView : public LabBaseView, public ui::TextFieldDelegate {
public:
    static constexpr LabType kLabType = 18;
    explicit SingleLocationView(bool thumb = false) : LabBaseView(thumb) {}

    std::string titleString;      // the product's name, later the place
    std::string subtitleString;   // today's date, later the photo's
    std::string locationString;   // the place text the editor found
    std::int64_t titleFontSize = 18, subtitleFontSize = 14;
    std::int64_t colorTheme = 0;  // 0 light, 1 dark
    gfx::Color dashColor;         // the idle dashed frames' stroke, set by the theme
    double bottomViewHeight = 64;
    gfx::Rect imageFrame;         // the photo in export pixels at the last prepareWithMinWidth
    gfx::Rect textFrame;          // the caption panel at the last prepareWithMinWidth
    std::function<void()> editTitleBlock, editSubtitleBlock;
    LabItemViewPtr itemView;
    std::shared_ptr<ui::View> bottomView;

    InPlaceCaption* titleCaption() const { return title_.get(); }
    InPlaceCaption* subtitleCaption() const { return subtitle_.get(); }
    TextNodePtr titleNode() const { return title_ ? title_->node : nullptr; }
    TextNodePtr subtitleNode() const { return subtitle_ ? subtitle_->node : nullptr; }
    // The panel's node is replaced (the text panel's result) and the caption redrawn.
    void setTitleNode(const TextNodePtr& node);
    void setSubtitleNode(const TextNodePtr& node);

    // The theme's colours: title, subtitle, canvas, idle frame.
    struct Theme {
        gfx::Color title, subtitle, canvas, dash;
    };
    static Theme themeFor(std::int64_t colorTheme);
    // Stored; the next layout applies it.
    void setColorTheme(std::int64_t theme) { colorTheme = theme == 1 ? 1 : 0; }
    // The place text: kept, and shown only when the title is empty at the moment it arrives.
    void setLocationString(const std::string& place);
    // The photo's ratio: the slot's target ratio, or its source ratio when that is 0 or less.
    double photoRatio() const;

    void reloadTitleView();
    void reloadSubtitleView();
    void setupImageView();
    void titleTapAction();
    void subtitleTapAction();
    bool textFieldShouldReturn(ui::TextField& field) override;
    // Both fields give up the keyboard.
    bool resignCaptions();

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void endEditingView() override;
    void enableSubviews(bool enable) override;
    void setItemCorner(std::int64_t corner) override;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    static size_rules::Result canvasSize(const size_rules::Input& in);
    static void registerLabs();

protected:
    void initView() override;
    LabExportStatePtr makeExportState() const override { return std::make_shared<SingleLocationExportState>(); }

private:
    void captionTapped(bool title);
    void layoutCaption(InPlaceCaption& caption, const gfx::Rect& frame);
    std::unique_ptr<InPlaceCaption> title_, subtitle_;
};

}  // namespace vl
