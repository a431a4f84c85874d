#include "templates/effects/photo_caption_view.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/photo_part.h"
#include "platform/base/localization.h"
#include "platform/gfx/image_renderer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "templates/effects/effects_photo_support.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

gfx::Rect scaled(const gfx::Rect& r, double k) { return {r.x() * k, r.y() * k, r.width() * k, r.height() * k}; }

}  // namespace

TextNodePtr PhotoCaptionView::titleNode() const { return captions_.empty() ? nullptr : captions_[0]->node; }
TextNodePtr PhotoCaptionView::subtitleNode() const { return captions_.size() < 2 ? nullptr : captions_[1]->node; }

double PhotoCaptionView::widthFit(double w, double W) { return w > W - 10 && w > 0 ? (W - 10) / w : 1; }

void PhotoCaptionView::initPhotoCaption(const gfx::Color& canvasColor) {
    LabBaseView::initView();
    auto& s = mutableSettings();
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    s.allowItemRatio = true;
    s.canvasColorArray = {canvasColor};
    hasExtraText = true;
    setBackgroundColor(canvasColor);

    auto node = LabNode::make();
    if (thumb())
        node->setupWithPhoto(labDemoImage(1), 1);
    else
        node->reloadWithTargetRatio(-1);
    nodeArray = {node};

    if (itemView) itemView->removeFromSuperview();
    if (bottomView) bottomView->removeFromSuperview();
    captions_.clear();
    itemView = ui::make<LabItemView>(gfx::Rect{});
    itemView->setThumb(thumb());
    shapeLayer = ui::ShapeLayer::make();
    shapeLayer->setContentsScale(screenScale());
    shapeLayer->setFillColor(gfx::Color::displayP3(1, 1, 1, 1));
    itemView->layer()->setMask(shapeLayer);
    auto weak = weakSelf<PhotoCaptionView>();
    itemView->updateBlock = [weak](LabItemView* item) {
        auto self = weak.lock();
        if (!self || !item || !item->imageView()) return;
        const gfx::ImagePtr shown = item->imageView()->image();
        if (shown == self->srcImage) return;
        self->srcImage = shown;
        self->photoShown();
    };
    itemView->tapBlock = [weak](LabItemView*) {
        auto self = weak.lock();
        if (!self) return;
        self->setEditingIndex(0);
        if (self->selectBlock && !self->nodeArray.empty()) self->selectBlock(self->nodeArray.front());
    };
    addSubview(itemView);
    bottomView = ui::make<ui::View>(gfx::Rect{});
    addSubview(bottomView);
}

InPlaceCaption& PhotoCaptionView::addCaption(const TextNodePtr& node, double lineWidth) {
    std::weak_ptr<ui::TextFieldDelegate> delegate;
    if (auto self = weakSelf<PhotoCaptionView>().lock()) delegate = std::static_pointer_cast<ui::TextFieldDelegate>(self);
    captions_.push_back(std::make_unique<InPlaceCaption>(node, delegate, lineWidth));
    InPlaceCaption& caption = *captions_.back();
    const std::size_t index = captions_.size() - 1;
    auto weak = weakSelf<PhotoCaptionView>();
    caption.tapBlock = [weak, index] {
        if (auto self = weak.lock()) self->captionTapAction(index);
    };
    caption.changeBlock = [weak] {
        if (auto self = weak.lock()) self->reloadTextView();
    };
    caption.setFrameHidden(thumb());
    bottomView->addSubview(caption.itemView);
    return caption;
}

void PhotoCaptionView::setShotCaptions(const std::string& title, const std::optional<std::string>& subtitle) {
    if (TextNodePtr node = titleNode()) node->wording = title;
    if (TextNodePtr node = subtitleNode(); node && subtitle) node->wording = *subtitle;
    setupViews();
}

double PhotoCaptionView::photoHeight(double c) const {
    if (nodeArray.empty() || !nodeArray.front()) return c;
    const LabNode& node = *nodeArray.front();
    const double r = node.targetRatio > 0 ? node.targetRatio : node.srcRatio();
    return r > 0 ? c / r : c;
}

void PhotoCaptionView::layoutPhoto(const gfx::Rect& frame, double g) {
    itemView->setFrame(frame);
    const gfx::Rect local{0, 0, frame.width(), frame.height()};
    shapeLayer->setFrame(local);
    shapeLayer->setPath(maskPath(frame.width(), frame.height(), g));
}

void PhotoCaptionView::captionTapAction(std::size_t index) {
    if (index >= captions_.size()) return;
    editingTitle = index == 0;
    editingExtraText = true;
    for (std::size_t i = 0; i < captions_.size(); ++i)
        if (i != index) captions_[i]->showIdle();
    captions_[index]->beginEditing();
    editingTextField = captions_[index]->textField;
    const auto& block = index == 0 ? editTitleBlock : editSubtitleBlock;
    if (block) block();
}

bool PhotoCaptionView::textFieldShouldReturn(ui::TextField& field) {
    bool ours = false;
    for (const auto& caption : captions_) ours = caption->commitReturn(field) || ours;
    if (!ours) {
        field.resignFirstResponder();
        field.setHidden(true);
    }
    reloadTextView();
    return true;
}

bool PhotoCaptionView::resignCaptions() {
    for (const auto& caption : captions_) caption->textField->resignFirstResponder();
    return true;
}

void PhotoCaptionView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (itemView && !nodeArray.empty()) itemView->configWithNode(nodeArray.front(), allowLoadImage);
}

void PhotoCaptionView::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    if (!itemView) return;
    itemView->setUserInteractionEnabled(enable);
    itemView->setMultipleTouchEnabled(enable);
}

void PhotoCaptionView::setItemCorner(std::int64_t corner) {
    LabBaseView::setItemCorner(corner);
    if (itemView) itemView->setItemCorner(corner);
}

long PhotoCaptionView::maxItemSpacing() const { return long(std::trunc(0.15 * bounds().height())); }

void PhotoCaptionView::endEditingView() {
    LabBaseView::endEditingView();
    editingExtraText = false;
    for (const auto& caption : captions_) caption->endEditing(1);
}

std::vector<CaptionPictureItem> PhotoCaptionView::pictureItems() const {
    std::vector<CaptionPictureItem> items;
    for (const auto& caption : captions_)
        items.push_back({caption->node, caption->itemView->frame(), caption->bodyView->center(), std::nullopt});
    return items;
}

// --- Export --------------------------------------------------------------------------------------------

std::vector<std::shared_ptr<ui::Layer>> PhotoCaptionView::captionLayers(const std::vector<CaptionPiece>& pieces,
                                                                       gfx::Size blockPixels, const gfx::Rect& area,
                                                                       double contentsScale) {
    // Each piece where its pixels lie in the whole block's picture drawn over `area`.
    std::vector<std::shared_ptr<ui::Layer>> layers;
    if (!(blockPixels.width > 0 && blockPixels.height > 0)) return layers;
    const double sx = area.width() / blockPixels.width, sy = area.height() / blockPixels.height;
    for (const CaptionPiece& piece : pieces) {
        auto text = ui::Layer::make();
        text->setContentsScale(contentsScale);
        text->setFrame({area.x() + piece.rect.x() * sx, area.y() + piece.rect.y() * sy, piece.rect.width() * sx,
                        piece.rect.height() * sy});
        text->setContents(piece.picture);
        layers.push_back(std::move(text));
    }
    return layers;
}

bool PhotoCaptionView::captionPieces(gfx::Size blockSize, const std::vector<CaptionPictureItem>& items, double scale,
                                     std::vector<CaptionPiece>* out, gfx::Size* blockPixels) {
    // The whole picture's pixels and pixels per canvas point, as its renderer sizes it.
    const gfx::Size points{scale * blockSize.width, scale * blockSize.height};
    int pw = 0, ph = 0;
    if (!gfx::ImageRenderer::pixelSizeFor(points, 0, &pw, &ph)) return false;
    const double q = scale * gfx::ImageRenderer::defaultScale();
    if (!(q > 0)) return false;
    if (blockPixels) *blockPixels = gfx::Size(pw, ph);
    constexpr int kBorder = 2;   // clear pixels kept around the ink, so that filtering sees the same
    // A picture drawn wider or narrower than its pixels is sampled along each row from the row's
    // first drawn pixel on, so its pieces start where it starts; drawn pixel for pixel, a piece
    // may start anywhere. Rows are sampled each on its own: a piece may start on any row.
    const bool anyColumn = std::abs(q * blockSize.width - double(pw)) < 1e-6;
    // Each caption is drawn in a generous area around its box, moved by whole pixels only, so that
    // its text falls on the pixel grid as in the whole picture.
    struct Area {
        std::size_t item;
        int x0, y0, x1, y1;
        double pixels() const { return double(x1 - x0) * double(y1 - y0); }
    };
    std::vector<Area> areas;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const CaptionPictureItem& item = items[i];
        if (!item.node) continue;
        const gfx::Rect box{q * item.boxFrame.x(), q * item.boxFrame.y(), q * item.boxFrame.width(),
                            q * item.boxFrame.height()};
        const double reach = 0.5 * std::max(box.height(), 1.0);
        const int x0 = anyColumn ? std::max(0, int(std::floor(box.minX() - reach))) : 0;
        const int y0 = std::max(0, int(std::floor(box.minY() - reach)));
        const int x1 = std::min(pw, int(std::ceil(box.maxX() + reach)));
        const int y1 = std::min(ph, int(std::ceil(box.maxY() + reach)));
        if (x1 > x0 && y1 > y0) areas.push_back({i, x0, y0, x1, y1});
    }
    // The smallest areas first: each goes as soon as its piece is cut, and the largest, drawn
    // last, does not stay behind as a gap under the pieces kept (the pieces keep the captions'
    // order all the same).
    std::stable_sort(areas.begin(), areas.end(), [](const Area& a, const Area& b) { return a.pixels() < b.pixels(); });
    std::vector<std::pair<std::size_t, CaptionPiece>> pieces;
    for (const Area& a : areas) {
        const CaptionPictureItem& item = items[a.item];
        const int x0 = a.x0, y0 = a.y0, x1 = a.x1, y1 = a.y1;
        CaptionPictureItem moved = item;
        moved.boxFrame = {item.boxFrame.x() - x0 / q, item.boxFrame.y() - y0 / q, item.boxFrame.width(),
                          item.boxFrame.height()};
        const gfx::ImagePtr area = captionBlockPicture({(x1 - x0) / q, (y1 - y0) / q}, {moved}, scale);
        if (!area || area->bitmapWidth() != x1 - x0 || area->bitmapHeight() != y1 - y0) return false;
        // The ink's bounds; ink on the area's edge inside the block may reach further: no pieces.
        const gfx::Bitmap& b = *area->bitmap();
        int ix0 = b.width(), iy0 = b.height(), ix1 = -1, iy1 = -1;
        for (int y = 0; y < b.height(); ++y) {
            const std::uint32_t* row = b.row(y);
            for (int x = 0; x < b.width(); ++x)
                if (row[x] != 0) {
                    ix0 = std::min(ix0, x);
                    ix1 = std::max(ix1, x);
                    iy0 = std::min(iy0, y);
                    iy1 = std::max(iy1, y);
                }
        }
        if (ix1 < 0) continue;   // nothing drawn
        if ((ix0 == 0 && x0 > 0) || (iy0 == 0 && y0 > 0) || (ix1 == b.width() - 1 && x1 < pw) ||
            (iy1 == b.height() - 1 && y1 < ph))
            return false;
        const int left = anyColumn ? ix0 - kBorder : 0;
        const gfx::Rect keep = gfx::Rect(left, iy0 - kBorder, ix1 + 1 + kBorder - left, iy1 - iy0 + 1 + 2 * kBorder)
                                   .intersection({0, 0, double(b.width()), double(b.height())});
        const gfx::Rect rect{keep.x() + x0, keep.y() + y0, keep.width(), keep.height()};
        // Pieces that meet would be blended one over the other instead of drawn together.
        for (const auto& other : pieces)
            if (other.second.rect.intersects(rect)) return false;
        gfx::ImagePtr picture = area->cropped(keep);
        if (!picture) return false;
        pieces.push_back({a.item, {std::move(picture), rect}});
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (out) {
        out->clear();
        for (auto& piece : pieces) out->push_back(std::move(piece.second));
    }
    return true;
}

gfx::Size PhotoCaptionView::prepareWithMinWidth(double minWidth) {
    // Typing re-lays the captions out but not their block: the block takes their sizes first.
    if (!forbidLayoutSubviews) setupViews();
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    auto& state = static_cast<PhotoCaptionExportState&>(preparingState());
    state.pixelSize = size;
    const double shorter = std::min(viewSize.width, viewSize.height);
    const double m = shorter > 0 ? minWidth / shorter : 1;
    const double e = screenScale();
    state.screenScale = e;
    state.itemFrame = itemView ? itemView->frame() : gfx::Rect{};
    state.textFrame = bottomView ? bottomView->frame() : gfx::Rect{};
    state.maskSpacing = exportMaskSpacing();
    imageFrame = scaled(state.itemFrame, m);
    textFrame = state.textFrame;
    state.textImage = nullptr;
    state.textPieces.clear();
    if (bottomView) {
        const std::vector<CaptionPictureItem> items = pictureItems();
        if (!captionPieces(bottomView->bounds().size, items, m / e, &state.textPieces, &state.blockPixels)) {
            state.textPieces.clear();
            state.textImage = captionBlockPicture(bottomView->bounds().size, items, m / e);
        }
    }
    if (!nodeArray.empty()) {
        const LabNode& node = *nodeArray.front();
        state.photoExpected = node.asset().has_value() || node.image() != nullptr;
    }
    return size;
}

std::vector<gfx::Rect> PhotoCaptionView::photoColumns(const gfx::Rect& container, const gfx::ImagePtr& picture,
                                                     const gfx::Rect& pictureFrame, double e) {
    // Columns of about kColumnPixels, on whole points at a whole number of pixels a point, so that
    // their edges fall on whole pixels exactly.
    constexpr double kColumnPixels = 512;
    const std::vector<gfx::Rect> whole{container};
    if (!picture || !(e >= 1) || e != std::round(e) || !std::isfinite(container.width()) ||
        !std::isfinite(container.height()) || container.isNull() || container.isEmpty())
        return whole;
    // Drawn pixel for pixel: no filter whose sampling could depend on where a column starts.
    const gfx::Size px = picture->pixelSize();
    if (!(px.width > 0 && px.height > 0) || std::abs(pictureFrame.width() * e - px.width) > 1e-6 ||
        std::abs(pictureFrame.height() * e - px.height) > 1e-6)
        return whole;
    const double step = std::ceil(kColumnPixels / e);
    const double left = std::floor(container.minX()) - 1, right = std::ceil(container.maxX()) + 1;
    const double top = std::floor(container.minY()) - 1, bottom = std::ceil(container.maxY()) + 1;
    if (!(right - left > 1.5 * step)) return whole;
    std::vector<gfx::Rect> columns;
    for (double x = left; x < right; x += step) {
        const double end = right - x < 1.5 * step ? right : x + step;
        columns.push_back({x, top, end - x, bottom - top});
        if (end >= right) break;
    }
    return columns;
}

std::vector<std::shared_ptr<ui::Layer>> PhotoCaptionView::maskedPhotoLayers(const gfx::Rect& container, bool photoLayer,
                                                                           const gfx::ImagePtr& picture,
                                                                           const gfx::Rect& pictureFrame, const gfx::Path& cut,
                                                                           double e, bool inColumns) {
    // A masked layer is drawn through pictures of its own (the photo, then the mask) as large as
    // the part of it drawn at a time: in columns, each masked on its own, those are a column
    // wide. The columns meet on whole pixels and reach past the cut on the outer sides, so that
    // every pixel is drawn and masked there as in the whole area.
    const std::vector<gfx::Rect> columns = inColumns ? photoColumns(container, picture, pictureFrame, e)
                                                     : std::vector<gfx::Rect>{container};
    std::vector<std::shared_ptr<ui::Layer>> layers;
    for (const gfx::Rect& column : columns) {
        auto photoArea = ui::Layer::make();
        photoArea->setContentsScale(e);
        photoArea->setFrame(column);
        // Columns clip on whole pixels only; the whole area is not clipped at all.
        photoArea->setMasksToBounds(columns.size() > 1);
        const double dx = container.x() - column.x(), dy = container.y() - column.y();
        if (photoLayer) {
            auto photo = ui::Layer::make();
            photo->setContentsScale(e);
            photo->setFrame(pictureFrame.offsetBy(dx, dy));
            if (picture) photo->setContents(picture);
            photoArea->addSublayer(photo);
        }
        auto mask = ui::ShapeLayer::make();
        mask->setContentsScale(e);
        mask->setFrame({dx, dy, container.width(), container.height()});
        mask->setFillColor(gfx::Color::displayP3(1, 1, 1, 1));
        mask->setPath(cut);
        photoArea->setMask(mask);
        layers.push_back(std::move(photoArea));
    }
    return layers;
}

// The export's layer tree at e pixels a point, k root points a canvas point, with the photo's
// picture at `pictureFrame` (in the photo area); one tree per thread that draws it.
std::shared_ptr<ui::Layer> PhotoCaptionView::exportRoot(const PhotoCaptionExportState& state, const gfx::ImagePtr& picture,
                                                        const gfx::Rect& pictureFrame, double k, double e) const {
    const LabSettings& s = *state.settings;
    const gfx::Size px = state.pixelSize;
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    auto root = ui::Layer::make();
    // (W / e) x (H / e) points at scale e: exactly the reported pixels.
    root->setBounds({0, 0, px.width / e, px.height / e});
    root->setContentsScale(e);
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (state.allowCanvasBg && state.bgGradientImg)
        root->setContents(state.bgGradientImg);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());

    const gfx::Rect container = scaled(state.itemFrame, k);
    const gfx::Path cut = maskPath(container.width(), container.height(), k * state.maskSpacing);
    for (auto& layer : maskedPhotoLayers(container, node != nullptr, picture, pictureFrame, cut, e, true))
        root->addSublayer(layer);

    const gfx::Rect textArea = scaled(state.textFrame, k);
    if (state.textImage) {
        auto text = ui::Layer::make();
        text->setContentsScale(e);
        text->setFrame(textArea);
        text->setContents(state.textImage);
        root->addSublayer(text);
    }
    for (auto& text : captionLayers(state.textPieces, state.blockPixels, textArea, e)) root->addSublayer(text);
    return root;
}

// The part of the frozen state's photo that the rows [top, bottom) (root points) of the export
// show, made at the pixels it is drawn at, in the photo area's points. With `streamedOnly`, a
// photo that cannot be streamed gives no picture (and is not counted).
PhotoPart PhotoCaptionView::exportPhotoPart(const PhotoCaptionExportState& state, double k, double e, double top,
                                            double bottom, bool streamedOnly, const base::Value::Data* fileBytes,
                                            gfx::JPEGAreaSource* source) {
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    const gfx::Rect container = scaled(state.itemFrame, k);
    if (!node || !state.photoExpected) return {nullptr, {}, false, false, true};
    const gfx::Rect photoFrame = node->frameWithWidth(container.width());
    const gfx::Rect rows{-container.x(), top - container.y(), state.pixelSize.width / e, bottom - top};
    const gfx::Rect visible = rows.intersection({0, 0, container.width(), container.height()});
    if (visible.isNull() || visible.isEmpty()) return {nullptr, photoFrame, false, false, true};
    return photoPart(*node, photoFrame, visible, e, 2, streamedOnly, fileBytes, false, source);
}

gfx::ImagePtr PhotoCaptionView::labScreenshotWithMinWidth(double minWidth) {
    auto state = std::dynamic_pointer_cast<PhotoCaptionExportState>(exportState());
    if (!state) return nullptr;
    const gfx::Size px = state->pixelSize;
    if (!(px.width >= 1 && px.height >= 1)) return nullptr;
    const double e = state->screenScale > 0 ? state->screenScale : 1;
    const double shorter = std::min(state->viewSize.width, state->viewSize.height);
    const double k = shorter > 0 ? minWidth / shorter / e : 1;   // root points per canvas point

    const LabNode* node = state->nodeArray.empty() ? nullptr : state->nodeArray.front().get();
    state->imageInfo = node ? effects::ownMetadata(*node) : std::nullopt;
    const PhotoPart part = exportPhotoPart(*state, k, e, 0, px.height / e, false, nullptr);
    state->missingPhotoCount = state->photoExpected && (part.missing || (!part.picture && !part.hidden)) ? 1 : 0;
    gfx::ImagePtr out = PublicFunction::screenshotWithLayer(exportRoot(*state, part.picture, part.frame, k, e), e);
    state->bgGradientImg = nullptr;
    state->textImage = nullptr;
    state->textPieces.clear();
    return out;
}

std::vector<std::uint8_t> PhotoCaptionView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<PhotoCaptionExportState>(exportState());
    if (!state ||
        !effects::opaqueCanvas(state->allowCanvasBg ? state->bgGradientImg : nullptr, state->settings->canvasColorArray))
        return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
    const gfx::Size px = state->pixelSize;
    if (!(px.width >= 1 && px.height >= 1)) return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
    const double e = state->screenScale > 0 ? state->screenScale : 1;
    const double shorter = std::min(state->viewSize.width, state->viewSize.height);
    const double k = shorter > 0 ? minWidth / shorter / e : 1;

    const LabNode* node = state->nodeArray.empty() ? nullptr : state->nodeArray.front().get();
    std::optional<base::Value> info;
    std::thread metadata([&] { info = node ? effects::ownMetadata(*node) : std::nullopt; });
    // Strips drawn and encoded at once, band by band, each with the part of the photo its rows
    // show, streamed from the file on the strip's own thread: neither the whole picture nor the
    // whole photo is ever in memory.
    // The photo's file is read once for every strip, and decoded once for them all.
    const base::Value::Data file = node && state->photoExpected ? photoFileBytes(*node) : base::Value::Data{};
    const base::Value::Data* fileBytes = file.empty() ? nullptr : &file;
    const auto source = fileBytes ? gfx::JPEGAreaSource::make(file.data(), file.size()) : nullptr;
    bool missing = false;
    // Pieces of one band each: a piece is drawn as soon as its few rows are decoded, and the parts
    // and bands in flight stay small.
    const BandedPhotoPieces kPieces{64, exportPieceThreads()};
    std::vector<std::uint8_t> bytes = effects::bandedPhotoJPEG(
        [&](double top, double bottom, bool streamedOnly) {
            return exportPhotoPart(*state, k, e, top, bottom, streamedOnly, streamedOnly ? fileBytes : nullptr,
                                   streamedOnly ? source.get() : nullptr);
        },
        [&](const PhotoPart& part) { return exportRoot(*state, part.picture, part.frame, k, e); }, int(px.width),
        int(px.height), e, quality, &missing, error, source.get(), kPieces);
    metadata.join();
    state->missingPhotoCount = state->photoExpected && missing ? 1 : 0;
    state->imageInfo = std::move(info);
    state->bgGradientImg = nullptr;
    state->textImage = nullptr;
    state->textPieces.clear();
    return bytes;
}

}  // namespace vl
