#pragma once
// PhotoCaptionView: what the one-photo templates with captions typed on the canvas share (the wave,
// the three strips): one photo at the top, cut by a shape mask, and under it a block of captions
// edited in place. A derived class builds its captions in initView (addCaption), lays them out in
// reloadTextView, gives the mask's shape for a photo of a size, and says how its captions are
// fitted in the export's caption picture.
//
// Export: prepareWithMinWidth freezes the photo's frame, the caption block's frame and the caption
// block drawn at the export's size (on the main thread); the renderer draws the background, the
// masked photo and that picture, at exactly the reported pixel size.
//
// Main thread, except labScreenshotWithMinWidth (any thread, frozen state only).

#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/caption_block_picture.h"
#include "canvas/in_place_caption.h"
#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"
#include "canvas/photo_part.h"
#include "platform/gfx/path.h"
#include "platform/ui/text_field.h"

namespace ui {
class Layer;
class ShapeLayer;
}

namespace vl {

// A piece of the caption block's picture: the pixels `rect` of the whole block drawn at the
// export's size (`blockPixels` in all), exactly as the whole picture has them there.
struct CaptionPiece {
    gfx::ImagePtr picture;
    gfx::Rect rect;
};

struct PhotoCaptionExportState : LabExportState {
    gfx::Rect itemFrame;        // the photo in the canvas, points
    gfx::Rect textFrame;        // the caption block in the canvas, points
    // The caption block drawn at the export's size: whole, or (usually) only the pieces of it
    // around each caption's ink, transparent everywhere else.
    gfx::ImagePtr textImage;
    std::vector<CaptionPiece> textPieces;
    gfx::Size blockPixels;      // the whole block picture's pixel size, for the pieces
    double maskSpacing = 0;     // the mask's spacing in canvas points
    double screenScale = 1;
    bool photoExpected = false; // the slot holds a photo
};

class PhotoCaptionView : public LabBaseView, public ui::TextFieldDelegate {
public:
    explicit PhotoCaptionView(bool thumb = false) : LabBaseView(thumb) {}

    bool editingTitle = false;
    std::shared_ptr<ui::View> bottomView;       // the caption block
    LabItemViewPtr itemView;                    // the photo
    std::shared_ptr<ui::ShapeLayer> shapeLayer; // the photo's mask
    std::function<void()> editTitleBlock, editSubtitleBlock;
    gfx::Rect imageFrame;   // the photo in export pixels at the last prepareWithMinWidth
    gfx::Rect textFrame;    // the caption block at the last prepareWithMinWidth

    // The captions in order (title first); index 0 is the title.
    const std::vector<std::unique_ptr<InPlaceCaption>>& captions() const { return captions_; }
    TextNodePtr titleNode() const;
    TextNodePtr subtitleNode() const;
    // The shot information of the photo replaces the wordings (a subtitle only when there is one).
    void setShotCaptions(const std::string& title, const std::optional<std::string>& subtitle);

    // The mask of a photo c x a with spacing g, in the photo's coordinates.
    virtual gfx::Path maskPath(double c, double a, double g) const = 0;
    virtual void reloadTextView() = 0;

    // A tap on caption i (0 the title).
    void captionTapAction(std::size_t index);
    bool textFieldShouldReturn(ui::TextField& field) override;
    // Both fields give up the keyboard.
    bool resignCaptions();

    void reloadDataAtIndex(long index) override;
    void enableSubviews(bool enable) override;
    void setItemCorner(std::int64_t corner) override;
    long maxItemSpacing() const override;
    void endEditingView() override;

    // The caption block of `blockSize` canvas points drawn at `scale` (as captionBlockPicture
    // draws it) in pieces around each caption's ink (none for no ink), with the whole picture's
    // pixel size; false when a caption's ink could not be bounded apart from the others' (the
    // block is then drawn whole).
    static bool captionPieces(gfx::Size blockSize, const std::vector<CaptionPictureItem>& items, double scale,
                              std::vector<CaptionPiece>* pieces, gfx::Size* blockPixels);

    // The layers that draw `pieces` as the whole block's picture of `blockPixels` pixels drawn
    // over `area` draws them.
    static std::vector<std::shared_ptr<ui::Layer>> captionLayers(const std::vector<CaptionPiece>& pieces,
                                                                 gfx::Size blockPixels, const gfx::Rect& area,
                                                                 double contentsScale);

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    // Where the export draws its masked photo area `container` (root points, e pixels a point)
    // holding `picture` at `pictureFrame` (in the area): the area itself, or columns of it that
    // meet on whole pixels, the outer ones reaching a point or more past it, when the picture is
    // drawn pixel for pixel at a whole number of pixels a point.
    static std::vector<gfx::Rect> photoColumns(const gfx::Rect& container, const gfx::ImagePtr& picture,
                                               const gfx::Rect& pictureFrame, double e);
    // The layers that draw the photo area `container` cut by `cut` (in the area's points), with a
    // photo layer (when `photoLayer`) showing `picture` at `pictureFrame`: one masked area, or
    // with `inColumns` the columns photoColumns gives, each masked on its own, with the same pixels.
    static std::vector<std::shared_ptr<ui::Layer>> maskedPhotoLayers(const gfx::Rect& container, bool photoLayer,
                                                                     const gfx::ImagePtr& picture,
                                                                     const gfx::Rect& pictureFrame, const gfx::Path& cut,
                                                                     double e, bool inColumns);

protected:
    std::shared_ptr<ui::Layer> exportRoot(const PhotoCaptionExportState& state, const gfx::ImagePtr& picture,
                                          const gfx::Rect& pictureFrame, double k, double e) const;
    static PhotoPart exportPhotoPart(const PhotoCaptionExportState& state, double k, double e, double top, double bottom,
                                     bool streamedOnly, const base::Value::Data* fileBytes,
                                     gfx::JPEGAreaSource* source = nullptr);
    // The base initView, then the one photo slot (the demo photo in a thumbnail), the item view with
    // its mask and the caption block.
    void initPhotoCaption(const gfx::Color& canvasColor);
    // Adds a caption with its node (in the block, taps wired, frame hidden in a thumbnail).
    InPlaceCaption& addCaption(const TextNodePtr& node, double lineWidth);
    // Lays the photo out at `frame` with its mask, spacing `g` in canvas points.
    void layoutPhoto(const gfx::Rect& frame, double g);
    // The photo's height for width c (the node's target ratio, else its source ratio).
    double photoHeight(double c) const;
    // The captions of the caption picture, at the export's scale `scale` (m').
    virtual std::vector<CaptionPictureItem> pictureItems() const;
    // Called after the item shows a new picture.
    virtual void photoShown() {}
    virtual double exportMaskSpacing() const { return 0; }
    // How many pieces of rows the JPEG export draws at once; each holds a band and its part of the
    // photo, while the photo's one decoding paces them all.
    virtual int exportPieceThreads() const { return 7; }
    LabExportStatePtr makeExportState() const override { return std::make_shared<PhotoCaptionExportState>(); }

    // The fit factor of a caption of (w, h) in a canvas W wide: W - 10 at most.
    static double widthFit(double w, double W);

    std::vector<std::unique_ptr<InPlaceCaption>> captions_;
};

}  // namespace vl
