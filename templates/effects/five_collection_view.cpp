#include "templates/effects/five_collection_view.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <numbers>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "canvas/caption_block_picture.h"
#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/photo_part.h"
#include "editor/lab_setup.h"
#include "platform/base/dates.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/base/memory.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "templates/effects/effects_photo_support.h"
#include "toolkit/date_function.h"
#include "toolkit/device_manager.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

const gfx::Color kBlack = gfx::Color::displayP3(0, 0, 0, 1);
const gfx::Color kSubtitleGrey = gfx::Color::displayP3(0.25098, 0.25098, 0.25098, 1);
constexpr double f(float v) { return double(v); }

gfx::Rect scaled(const gfx::Rect& r, double k) { return {r.x() * k, r.y() * k, r.width() * k, r.height() * k}; }

// Sets a view's size, centre and turn (its transform cleared first so the size is untransformed).
void place(ui::View& view, gfx::Size size, gfx::Point center, double degrees) {
    view.setTransform(gfx::AffineTransform{});
    view.setBounds({0, 0, size.width, size.height});
    view.setCenter(center);
    if (degrees != 0) view.setTransform(gfx::AffineTransform::rotation(degrees * std::numbers::pi / 180));
}

}  // namespace

std::optional<FiveCollectionView::Placement> FiveCollectionView::placement(std::size_t index, bool phoneMode) {
    struct Row { float px, py, qx, qy, degrees; };
    static constexpr Row kRows[kSlotCount] = {
        {0.10f, -0.15f, 0.15f, 0.0f, -45},
        {0.76f, -0.15f, 0.78f, 0.0f, -45},
        {-0.13f, 0.44f, -0.03f, 0.60f, -45},
        {0.26f, 1.20f, 0.36f, 1.06f, 45},
        {1.07f, 0.70f, 0.96f, 0.80f, 45},
    };
    if (index >= kSlotCount) return std::nullopt;
    const Row& r = kRows[index];
    return Placement{phoneMode ? gfx::Point{f(r.px), f(r.py)} : gfx::Point{f(r.qx), f(r.qy)}, double(r.degrees)};
}

void FiveCollectionView::initView() {
    LabBaseView::initView();
    auto& s = mutableSettings();
    hasExtraText = true;
    s.canvasRatio = f(4.0f / 3.0f);
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(s.canvasColorArray.front());

    for (const auto& container : containerViewArray) container->removeFromSuperview();
    containerViewArray.clear();
    frameLayerArray.clear();
    itemViewArray.clear();
    if (textView) textView->removeFromSuperview();
    nodeArray.clear();
    auto weak = weakSelf<FiveCollectionView>();
    const LabNodePtr first = LabNode::make();
    DeviceModelPtr phone;
    if (!thumb()) {
        const auto& phones = DeviceManager::sharedInstance().iPhoneArray();
        if (!phones.empty()) phone = phones.front();
    }
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        auto container = ui::make<ui::View>(gfx::Rect{});
        container->setBackgroundColor(gfx::Color::clear());
        addSubview(container);
        auto item = ui::make<LabItemView>(gfx::Rect{});
        item->tapBlock = [weak](LabItemView* tapped) {
            if (auto self = weak.lock()) self->itemTapped(tapped);
        };
        container->addSubview(item);
        auto frame = ui::Layer::make();
        frame->setContentsScale(screenScale());
        frame->setMasksToBounds(true);
        container->layer()->addSublayer(frame);
        containerViewArray.push_back(container);
        itemViewArray.push_back(item);
        frameLayerArray.push_back(frame);

        auto node = LabNode::make();
        node->nid = first->nid + std::int64_t(i);
        if (thumb()) {
            node->imgBorderWidth = 7;
            node->imgBorderColor = kBlack;
            node->setupWithPhoto(labDemoImage(long(i) + 1), f(0.5625f));
        } else if (phone) {
            node->device = phone;
            node->borderType = 1;
            node->loadPhoneImage();
            node->reloadWithTargetRatio(phone->contentRatio());
        } else {
            node->reloadWithTargetRatio(f(0.5625f));
        }
        nodeArray.push_back(node);
    }

    titleHeight = thumb() ? 16 : 40;
    subtitleHeight = thumb() ? 12 : 26;
    titleFontSize = thumb() ? 14 : 24;
    subtitleFontSize = thumb() ? 10 : 16;
    s.spacingY = thumb() ? 3 : 5;
    left = thumb() ? 5 : 15;

    auto titleText = TextNode::make();
    titleText->textColorArray = {kBlack};
    titleText->fontType = FontStyleTypeMedium;
    titleText->fontSize = titleFontSize;
    titleText->wording = base::localized("Vistaloom Pro");
    auto subtitleText = TextNode::make();
    subtitleText->textColorArray = {kSubtitleGrey};
    subtitleText->fontType = FontStyleTypeMedium;
    subtitleText->fontSize = subtitleFontSize;
    subtitleText->wording = PublicFunction::localTimeStringWithUTCTime(base::currentDate());

    textView = ui::make<ui::View>(gfx::Rect{});
    addSubview(textView);
    std::weak_ptr<ui::TextFieldDelegate> delegate;
    if (auto self = weak.lock()) delegate = std::static_pointer_cast<ui::TextFieldDelegate>(self);
    title = std::make_unique<InPlaceCaption>(titleText, delegate, 1);
    subtitle = std::make_unique<InPlaceCaption>(subtitleText, delegate, 1);
    title->tapBlock = [weak] {
        if (auto self = weak.lock()) self->titleTapAction();
    };
    subtitle->tapBlock = [weak] {
        if (auto self = weak.lock()) self->subtitleTapAction();
    };
    title->changeBlock = [weak] {
        if (auto self = weak.lock()) self->reloadTitleView();
    };
    subtitle->changeBlock = [weak] {
        if (auto self = weak.lock()) self->reloadSubtitleView();
    };
    for (InPlaceCaption* caption : {title.get(), subtitle.get()}) {
        caption->setFrameHidden(thumb());
        textView->addSubview(caption->itemView);
    }
    if (thumb()) reloadDataAtIndex(-1);
}

// --- Layout ----------------------------------------------------------------------------------------------

void FiveCollectionView::setupViews() {
    LabBaseView::setupViews();
    if (!textView) return;
    const double W = bounds().width(), H = bounds().height();
    const double sy = double(settings().spacingY);
    textView->setFrame({left, (H - titleHeight - subtitleHeight - sy) / 2, W - 2 * left, titleHeight + sy + subtitleHeight});
    reloadTitleView();
    reloadSubtitleView();
    for (std::size_t i = 0; i < itemViewArray.size(); ++i) {
        reloadItemAtIndex(i);
        const auto& item = itemViewArray[i];
        item->setThumb(thumb());
        item->setAllowTap(!thumb());
        const LabNode* node = i < nodeArray.size() ? nodeArray[i].get() : nullptr;
        if (node && node->device && node->device->cornerRatio() > 0) {
            const gfx::Rect r = item->frame();
            item->setItemCorner(std::int64_t(node->device->cornerRatio() * std::min(r.width(), r.height())));
        }
    }
}

void FiveCollectionView::reloadTitleView() {
    if (!title || !textView) return;
    title->layoutFilling({0, 0, textView->bounds().width(), titleHeight}, thumb() ? 2 : 3);
}

void FiveCollectionView::reloadSubtitleView() {
    if (!subtitle || !textView) return;
    const double sy = double(settings().spacingY);
    subtitle->layoutFilling({0, titleHeight + sy, textView->bounds().width(), subtitleHeight}, thumb() ? 2 : 3);
}

void FiveCollectionView::reloadItemAtIndex(std::size_t i) {
    if (i >= containerViewArray.size()) return;
    const double W = bounds().width(), H = bounds().height();
    const LabNode* node = i < nodeArray.size() ? nodeArray[i].get() : nullptr;
    const auto& container = containerViewArray[i];
    const auto& frame = frameLayerArray[i];
    const auto& item = itemViewArray[i];
    const DeviceModel* model = node ? node->device.get() : nullptr;
    const bool phoneMode = node && node->borderType != 0 && model;
    gfx::Size size;
    if (phoneMode) {
        const float fw = float(model->width()), fh = float(model->height());
        itemWidth = f(0.4f) * W;
        itemHeight = fh > 0 && fw > 0 ? itemWidth / double(fw / fh) : itemWidth;
        frame->setContents(node->phoneImageRef ? gfx::Image::make(node->phoneImageRef) : nullptr);
        frame->setBorderWidth(0);
        size = {itemWidth, itemHeight};
        frame->setFrame({0, 0, size.width, size.height});
        item->setFrame(deviceScreenRect(model, size));
    } else {
        itemWidth = f(0.32f) * W;
        itemHeight = itemWidth / 0.75;
        frame->setContents(nullptr);
        const double b = node ? double(node->imgBorderWidth - (thumb() ? 3 : 0)) : (thumb() ? 4 : 7);
        frame->setBorderColor(node ? node->imgBorderColor : kBlack);
        frame->setBorderWidth(b);
        size = {itemWidth + 2 * b, itemHeight + 2 * b};
        frame->setFrame({0, 0, size.width, size.height});
        item->setFrame({b, b, itemWidth, itemHeight});
    }
    const auto where = placement(i, phoneMode);
    if (!where) {
        place(*container, size, container->center(), 0);
        return;
    }
    place(*container, size, {where->center.x * W, where->center.y * H}, where->degrees);
}

void FiveCollectionView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    for (std::size_t i = 0; i < itemViewArray.size() && i < nodeArray.size(); ++i)
        if (index < 0 || std::size_t(index) == i) itemViewArray[i]->configWithNode(nodeArray[i], allowLoadImage);
}

void FiveCollectionView::highlightAtIndex(long index, bool highlighted) {
    LabBaseView::highlightAtIndex(index, highlighted);
    for (std::size_t k = 0; k < itemViewArray.size(); ++k) {
        const bool on = long(k) == index;
        itemViewArray[k]->selected = on;
        itemViewArray[k]->showHighlightedStatus(on);
        itemViewArray[k]->setAlpha(on || index < 0 ? 1 : f(0.3f));
    }
}

void FiveCollectionView::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    for (const auto& item : itemViewArray) {
        item->setUserInteractionEnabled(enable);
        item->setMultipleTouchEnabled(enable);
    }
}

void FiveCollectionView::itemTapped(LabItemView* item) {
    auto it = std::find_if(itemViewArray.begin(), itemViewArray.end(), [item](const LabItemViewPtr& v) { return v.get() == item; });
    if (it == itemViewArray.end()) return;
    const long index = long(it - itemViewArray.begin());
    if (index == editingIndex())
        endEditingView();
    else
        setEditingIndex(index);
    if (selectBlock && std::size_t(index) < nodeArray.size()) selectBlock(nodeArray[std::size_t(index)]);
}

// --- Captions ----------------------------------------------------------------------------------------------

void FiveCollectionView::startEditing(bool titleLine) {
    InPlaceCaption* on = titleLine ? title.get() : subtitle.get();
    InPlaceCaption* off = titleLine ? subtitle.get() : title.get();
    if (!on || !off) return;
    editingTitle = titleLine;
    editingExtraText = true;
    off->showIdle();
    off->dashLayer->setLineWidth(1);
    on->dashLayer->setLineWidth(2);
    on->beginEditing();
    editingTextField = on->textField;
    const auto& block = titleLine ? editTitleBlock : editSubtitleBlock;
    if (block) block();
}

void FiveCollectionView::titleTapAction() { startEditing(true); }
void FiveCollectionView::subtitleTapAction() { startEditing(false); }

bool FiveCollectionView::textFieldShouldReturn(ui::TextField& field) {
    if (title && title->commitReturn(field)) {
        reloadTitleView();
    } else if (subtitle && subtitle->commitReturn(field)) {
        reloadSubtitleView();
    } else {
        field.resignFirstResponder();
        field.setHidden(true);
    }
    return true;
}

bool FiveCollectionView::resignCaptions() {
    for (InPlaceCaption* caption : {title.get(), subtitle.get()})
        if (caption) caption->textField->resignFirstResponder();
    return true;
}

void FiveCollectionView::endEditingView() {
    LabBaseView::endEditingView();
    editingExtraText = false;
    for (InPlaceCaption* caption : {title.get(), subtitle.get()})
        if (caption) caption->endEditing(1);
    for (const auto& container : containerViewArray) container->setAlpha(1);
}

LabThumbGeometry FiveCollectionView::thumbGeometry() const {
    LabThumbGeometry geometry;
    geometry.titleHeight = titleHeight;
    geometry.subtitleHeight = subtitleHeight;
    geometry.titleSpacingY = double(settings().spacingY);
    return geometry;
}

// --- Export ------------------------------------------------------------------------------------------------

namespace {

// The columns of captionBlockPicture(blockSize, items, scale)'s picture up to the last that its
// captions' text may cover (with a margin for the glyphs' overhang), when they leave a good part
// of it clear.
struct CaptionColumns {
    int count = 0;                // the first columns of the whole picture kept
    int wholeWidth = 0;           // its width in pixels
    double pixelsPerPoint = 1;    // its pixels for one point of the block
};

std::optional<CaptionColumns> captionColumns(gfx::Size blockSize, const std::vector<CaptionPictureItem>& items, double scale) {
    // As captionBlockPicture lays the copies out: the block at `scale` rendered at the default scale.
    const double R = gfx::ImageRenderer::defaultScale();
    int wholeWidth = 0, wholeHeight = 0;
    if (!gfx::ImageRenderer::pixelSizeFor({scale * blockSize.width, scale * blockSize.height}, R, &wholeWidth, &wholeHeight))
        return std::nullopt;
    double right = 0;
    bool any = false;
    for (const CaptionPictureItem& item : items) {
        if (!item.node || !item.fitLabel || item.bodyScale) return std::nullopt;
        TextNodePtr copy = item.node->copiedNode();
        copy->fontSize = static_cast<std::int64_t>(std::trunc(scale * static_cast<double>(item.node->fontSize)));
        copy->setupBounds();
        auto label = ui::make<ui::Label>(gfx::Rect{0, 0, copy->bounds.width(), copy->bounds.height()});
        label->setAttributedText(copy->attributedTextWithLineSpacing(0));
        const gfx::Size copySize = label->sizeThatFits({999, 999});
        const double k = captionFitScale(copySize, {scale * item.boxFrame.width(), scale * item.boxFrame.height()});
        const double centre = scale * (item.boxFrame.x() + item.bodyCenter.x);
        // Glyphs may reach beyond their advance: half the font's size past the end.
        const double reach = copySize.width * k / 2 + 0.5 * double(copy->fontSize) * k;
        if (!std::isfinite(centre) || !std::isfinite(reach)) return std::nullopt;
        right = any ? std::max(right, centre + reach) : centre + reach;
        any = true;
    }
    if (!any) return std::nullopt;
    // The picture keeps its first column: a drawing scaled by a hair (the picture's whole pixels
    // against the frame's) steps across the columns from its left edge, so that a picture cut on
    // the left would be sampled a fraction of a pixel apart; cut on the right only, it draws the
    // same pixels.
    const int end = std::clamp(int(std::ceil(right * R)) + 4, 0, wholeWidth);
    if (end <= 0 || end > wholeWidth * 9 / 10) return std::nullopt;
    return CaptionColumns{end, wholeWidth, R * scale};
}

std::shared_ptr<FiveCollectionPhotosAhead> fetchPhotosAhead(FiveCollectionExportState& state, double minWidth);

}  // namespace

gfx::Size FiveCollectionView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    auto& state = static_cast<FiveCollectionExportState&>(preparingState());
    state.pixelSize = size;
    state.screenScale = screenScale();
    // The photos come while the caption block is drawn here and until the render needs them.
    state.photosAhead = fetchPhotosAhead(state, minWidth);
    const double shorter = std::min(viewSize.width, viewSize.height);
    const double e = shorter > 0 ? minWidth / shorter / state.screenScale : 1;
    state.textFrame = textView ? textView->frame() : gfx::Rect{};
    textFrame = state.textFrame;
    std::vector<CaptionPictureItem> items;
    for (InPlaceCaption* caption : {title.get(), subtitle.get()}) {
        if (!caption) continue;
        const gfx::Rect box = caption->itemView->frame();
        CaptionPictureItem item{caption->node, box, {box.width() / 2, box.height() / 2}, std::nullopt};
        item.fitLabel = true;
        items.push_back(item);
    }
    state.textImage = nullptr;
    state.textImageFrame = state.textFrame;
    if (textView) {
        const gfx::Size block = textView->bounds().size;
        // The block spans the canvas, its captions are centred in it: only the columns up to the
        // end of their text are drawn, as those columns of the whole block's picture, and placed
        // where they lie in it.
        const std::optional<CaptionColumns> columns = captionColumns(block, items, e);
        if (columns) {
            state.textImage = captionBlockPicture({columns->count / columns->pixelsPerPoint, block.height}, items, e);
            const double f = state.textFrame.width() / columns->wholeWidth;   // canvas points per pixel
            state.textImageFrame = {state.textFrame.x(), state.textFrame.y(), columns->count * f, state.textFrame.height()};
            if (state.textImage && state.textImage->bitmapWidth() != columns->count) {
                state.textImage = nullptr;   // not the columns asked for: the whole block below
                state.textImageFrame = state.textFrame;
            }
        }
        if (!state.textImage) state.textImage = captionBlockPicture(block, items, e);
    }
    return size;
}

namespace {

// One slot of the export as its layers draw it: worked out once from the frozen node copy (whose
// bounds take the export size), then drawn by every band of the picture.
struct ExportSlot {
    bool phoneMode = false;
    gfx::Size containerSize;
    gfx::Rect area;                  // the photo area in the container
    double areaCorner = 0;           // phone screens only
    gfx::Rect photoFrame;            // the photo in the area (after the picture's crop, below)
    gfx::ImagePtr phoneImage;
    double frameCorner = 0;          // plain borders only
    gfx::Color borderColor;
    double borderWidth = 0;
    std::optional<FiveCollectionView::Placement> where;
    bool expected = false;           // a library photo or a picture is to be drawn
    // The photo as the area shows it: one part, or bands of its rows top to bottom, each the part
    // of the photo that the area shows inside the picture within those rows (overlapping their
    // neighbours by the parts' margin).
    std::vector<PhotoPart> parts;
};

// The part of `rect` that `toRoot` puts inside `bounds` (the picture), in the space of `rect`: the
// rectangle clipped by each edge of the picture mapped into its space (a convex polygon, empty
// when nothing of it shows).
std::vector<gfx::Point> shownShape(const gfx::Rect& rect, const gfx::AffineTransform& toRoot, const gfx::Rect& bounds) {
    const gfx::AffineTransform back = toRoot.inverted();
    const gfx::Point quad[4] = {back.apply(gfx::Point{bounds.minX(), bounds.minY()}), back.apply(gfx::Point{bounds.maxX(), bounds.minY()}),
                                back.apply(gfx::Point{bounds.maxX(), bounds.maxY()}), back.apply(gfx::Point{bounds.minX(), bounds.maxY()})};
    double turn = 0;
    for (int i = 0; i < 4; ++i) {
        const gfx::Point& p = quad[i];
        const gfx::Point& q = quad[(i + 1) % 4];
        turn += p.x * q.y - q.x * p.y;
    }
    const double side = turn < 0 ? -1 : 1;
    std::vector<gfx::Point> shape = {{rect.minX(), rect.minY()}, {rect.maxX(), rect.minY()}, {rect.maxX(), rect.maxY()},
                                     {rect.minX(), rect.maxY()}};
    for (int i = 0; i < 4 && !shape.empty(); ++i) {
        const gfx::Point a = quad[i], b = quad[(i + 1) % 4];
        // Positive inside the picture's edge from a to b.
        const auto inside = [&](const gfx::Point& p) { return side * ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)); };
        std::vector<gfx::Point> kept;
        for (std::size_t j = 0; j < shape.size(); ++j) {
            const gfx::Point& p = shape[j];
            const gfx::Point& q = shape[(j + 1) % shape.size()];
            const double dp = inside(p), dq = inside(q);
            if (dp >= 0) kept.push_back(p);
            if ((dp >= 0) != (dq >= 0)) {
                const double t = dp / (dp - dq);
                kept.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
            }
        }
        shape = std::move(kept);
    }
    return shape;
}

// The bounding box of the polygon's part within the rows [top, bottom); null when it has none.
gfx::Rect shapeBoxInRows(const std::vector<gfx::Point>& shape, double top, double bottom) {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool any = false;
    const auto add = [&](const gfx::Point& p) {
        if (!any) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            any = true;
            return;
        }
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    };
    for (std::size_t j = 0; j < shape.size(); ++j) {
        const gfx::Point& p = shape[j];
        const gfx::Point& q = shape[(j + 1) % shape.size()];
        if (p.y >= top && p.y <= bottom) add(p);
        // Where the edge from p to q crosses either row line.
        for (double line : {top, bottom})
            if ((p.y < line) != (q.y < line) && p.y != q.y) {
                const double t = (line - p.y) / (q.y - p.y);
                add({p.x + t * (q.x - p.x), line});
            }
    }
    if (!any || !(x1 > x0) || !(y1 > y0)) return gfx::Rect::null();
    return {x0, y0, x1 - x0, y1 - y0};
}

// The bounding box of the part of `rect` that `toRoot` puts inside `bounds` (the picture), so
// that a turned slot that the picture cuts across a corner keeps only that corner. Null when
// nothing of it shows.
gfx::Rect shownPart(const gfx::Rect& rect, const gfx::AffineTransform& toRoot, const gfx::Rect& bounds) {
    const std::vector<gfx::Point> shape = shownShape(rect, toRoot, bounds);
    if (shape.empty()) return gfx::Rect::null();
    double x0 = shape.front().x, x1 = x0, y0 = shape.front().y, y1 = y0;
    for (const gfx::Point& p : shape) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return gfx::Rect(x0, y0, x1 - x0, y1 - y0).intersection(rect);
}

// An edge within a millionth of a pixel of a whole one taken as that one (as photoPart takes it).
double snapped(double v) {
    const double w = std::round(v);
    return std::abs(v - w) < 1e-6 ? w : v;
}

gfx::Rect scaledBy(const gfx::Rect& r, double k) { return {r.x() * k, r.y() * k, r.width() * k, r.height() * k}; }

// photoPart(node, photoFrame, visible, pixelsPerUnit, marginPixels)'s picture of a library JPEG
// drawn larger than the photo has it (made at the photo's own pixels), cut into the parts that
// `bands` (inside `visible`, in the same units) need: each band gets the pixels of that picture
// that cover it and the margin around it, so that what lies outside every band is never held. The
// file is decoded twice side by side, once for the upper bands and once for the lower ones, the
// rows laid into the bands as they come. Empty where photoPart would not
// make the part that way (no such photo, or a part it makes at the drawn pixels), or the file breaks
// off; the caller then makes the part with photoPart.
std::vector<PhotoPart> streamedBands(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                     const std::vector<gfx::Rect>& bands, double pixelsPerUnit, double marginPixels) {
    if (!node.asset() || bands.empty()) return {};
    const photos::Asset& asset = *node.asset();
    if (asset.mediaType != photos::MediaType::Image) return {};
    const double srcW = double(asset.pixelWidth), srcH = double(asset.pixelHeight);
    if (!(srcW > 0 && srcH > 0) || !(pixelsPerUnit > 0) || !(photoFrame.width() > 0 && photoFrame.height() > 0)) return {};
    // The part's pixels as photoPart works them out.
    const gfx::Rect P = scaledBy(photoFrame, pixelsPerUnit);
    const gfx::Rect shown = photoFrame.intersection(visible);
    if (shown.isNull() || shown.isEmpty()) return {};
    const gfx::Rect grown = scaledBy(shown, pixelsPerUnit).insetBy(-marginPixels, -marginPixels).intersection(P);
    if (grown.isNull() || grown.isEmpty()) return {};
    const double vx0 = snapped(grown.minX()), vy0 = snapped(grown.minY()), vx1 = snapped(grown.maxX()), vy1 = snapped(grown.maxY());
    const gfx::Rect V{vx0, vy0, vx1 - vx0, vy1 - vy0};
    const double sx = srcW / P.width(), sy = srcH / P.height();
    const double rx0 = std::clamp((V.minX() - P.minX()) * sx, 0.0, srcW), rx1 = std::clamp((V.maxX() - P.minX()) * sx, 0.0, srcW);
    const double ry0 = std::clamp((V.minY() - P.minY()) * sy, 0.0, srcH), ry1 = std::clamp((V.maxY() - P.minY()) * sy, 0.0, srcH);
    const gfx::Rect region(rx0, ry0, rx1 - rx0, ry1 - ry0);
    if (!(region.width() > 0 && region.height() > 0)) return {};
    const double q = std::min({1.0, region.width() / V.width(), region.height() / V.height()});
    if (!(q < 1)) return {};
    const base::Value::Data bytes = photoFileBytes(node);
    if (bytes.empty() || gfx::sniffFormat(bytes) != gfx::ImageFormat::JPEG) return {};
    const gfx::Rect target = scaledBy(V, q);
    const auto openRows = [&]() -> std::unique_ptr<gfx::JPEGAreaRows> {
        std::string why;
        try {
            return gfx::JPEGAreaRows::open(bytes.data(), bytes.size(), region, target, gfx::ColorSpace::displayP3().get(), &why);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    };
    std::unique_ptr<gfx::JPEGAreaRows> rows = openRows();
    if (!rows) return {};
    const gfx::JPEGAreaRows::Box box = rows->box();
    if (box.width < 1 || box.height < 1) return {};
    const double unit = q * pixelsPerUnit;   // the picture's pixels for one unit of the request
    // Each band's pixels of the box: what it covers and the margin, a pixel more for the filter.
    struct Cut {
        int x0, y0, x1, y1;
        gfx::BitmapPtr bitmap;
    };
    std::vector<Cut> cuts;
    for (const gfx::Rect& band : bands) {
        const gfx::Rect b = band.intersection(shown);
        if (b.isNull() || b.isEmpty()) continue;
        const double m = marginPixels * q + 1;
        Cut c{std::clamp(int(std::floor(b.minX() * unit - m)) - box.x, 0, box.width),
              std::clamp(int(std::floor(b.minY() * unit - m)) - box.y, 0, box.height),
              std::clamp(int(std::ceil(b.maxX() * unit + m)) - box.x, 0, box.width),
              std::clamp(int(std::ceil(b.maxY() * unit + m)) - box.y, 0, box.height), nullptr};
        if (c.x1 <= c.x0 || c.y1 <= c.y0) continue;
        c.bitmap = gfx::Bitmap::createUninitialized(c.x1 - c.x0, c.y1 - c.y0, gfx::AlphaInfo::PremultipliedFirst,
                                                    gfx::ColorSpace::displayP3());
        if (!c.bitmap) return {};
        cuts.push_back(std::move(c));
    }
    if (cuts.empty()) return {};
    // The rows of the cuts [first, end) (top to bottom) read by one decoding, which passes over
    // the rows above them (their entropy data only) and stops after their last row.
    const auto readCuts = [&](std::size_t first, std::size_t end, std::unique_ptr<gfx::JPEGAreaRows> reader) -> bool {
        int y0 = cuts[first].y0, y1 = cuts[first].y1;
        for (std::size_t i = first + 1; i < end; ++i) {
            y0 = std::min(y0, cuts[i].y0);
            y1 = std::max(y1, cuts[i].y1);
        }
        if (!reader) reader = openRows();
        if (!reader) return false;
        const gfx::JPEGAreaRows::Box& own = reader->box();
        if (own.x != box.x || own.y != box.y || own.width != box.width || own.height != box.height) return false;
        std::string why;
        if (y0 > 0 && reader->skip(y0, &why) != y0) return false;
        constexpr int kBatch = 16;
        const std::size_t stride = std::size_t(box.width) * 4;
        std::vector<std::uint8_t> batch;
        try {
            batch.resize(stride * kBatch);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (int y = y0; y < y1;) {
            const int want = std::min(kBatch, y1 - y);
            int got = 0;
            while (got < want) {
                const int n = reader->read(batch.data() + stride * std::size_t(got), stride, want - got, &why);
                if (n <= 0) return false;
                got += n;
            }
            for (int r = 0; r < got; ++r)
                for (std::size_t i = first; i < end; ++i) {
                    Cut& c = cuts[i];
                    if (y + r >= c.y0 && y + r < c.y1)
                        std::memcpy(c.bitmap->data() + c.bitmap->bytesPerRow() * std::size_t(y + r - c.y0),
                                    batch.data() + stride * std::size_t(r) + std::size_t(c.x0) * 4, std::size_t(c.x1 - c.x0) * 4);
                }
            y += got;
        }
        return true;
    };
    // Two decodings side by side, the upper cuts on a thread of their own and the lower ones here:
    // a file without restart markers gives its rows one after another, and making a row's pixels
    // (the averaging and the colour conversion) costs about twice as much as passing over it, so the
    // cuts are split where the longer of the two runs is shortest.
    constexpr double kPixelsPerPass = 2.3;
    std::size_t split = cuts.size();
    double best = 0;
    for (std::size_t s = 1; s < cuts.size(); ++s) {
        const double upper = cuts[s - 1].y1 * (1 + kPixelsPerPass) - cuts.front().y0 * kPixelsPerPass;
        const double lower = cuts.back().y1 * (1 + kPixelsPerPass) - cuts[s].y0 * kPixelsPerPass;
        const double longer = std::max(upper, lower);
        if (split == cuts.size() || longer < best) {
            split = s;
            best = longer;
        }
    }
    bool upperRead = true;
    std::thread upper;
    if (split < cuts.size()) {
        try {
            upper = std::thread([&] { upperRead = readCuts(0, split, nullptr); });
        } catch (const std::system_error&) {
            split = cuts.size();   // no thread: one decoding for all
        }
    }
    const bool lowerRead = readCuts(split < cuts.size() ? split : 0, cuts.size(), std::move(rows));
    if (upper.joinable()) upper.join();
    if (!upperRead || !lowerRead) return {};
    std::vector<PhotoPart> parts;
    for (Cut& c : cuts) {
        PhotoPart part;
        part.frame = {(box.x + c.x0) / unit, (box.y + c.y0) / unit, (c.x1 - c.x0) / unit, (c.y1 - c.y0) / unit};
        part.picture = gfx::Image::make(std::move(c.bitmap), 1.0);
        part.streamed = true;
        parts.push_back(std::move(part));
    }
    return parts;
}

// The slots of the frozen node copies laid out at the export's size (their bounds set), their
// photos not yet fetched.
std::vector<ExportSlot> slotLayout(const std::vector<LabNodePtr>& nodes, double RW, double k) {
    std::vector<ExportSlot> slots(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        LabNode& node = *nodes[i];   // the frozen copy: its bounds take the export size
        ExportSlot& slot = slots[i];
        const DeviceModel* model = node.device.get();
        slot.phoneMode = node.borderType != 0 && model;
        node.setupBoundsWithMaxWidth(slot.phoneMode ? double(0.4f * float(RW)) : double(0.32f * float(RW)));
        const double bw = node.bounds.width(), bh = node.bounds.height();
        if (slot.phoneMode) {
            const double fw = double(model->width()), fh = double(model->height());
            const double m = bw / (model->deviceRatio() > 0 ? model->deviceRatio() : 1);
            const double sw = bw * (1 - double(model->paddingLeft() + model->paddingRight()) / fw);
            slot.area = {bw * double(model->paddingLeft()) / fw, m * double(model->paddingTop()) / fh, sw,
                         sw / (model->contentRatio() > 0 ? model->contentRatio() : 1)};
            if (node.phoneImageRef) slot.phoneImage = gfx::Image::make(node.phoneImageRef);
            if (model->cornerRatio() > 0) slot.areaCorner = std::min(bw, m) * model->cornerRatio();
            slot.containerSize = {bw, m};
        } else {
            const double n = double(node.imgBorderWidth);
            slot.area = {k * n, k * n, bw, bh};
            slot.frameCorner = k * double(node.imgCornerRadius);
            slot.containerSize = {bw + 2 * k * n, bh + 2 * k * n};
        }
        slot.photoFrame = node.frameWithWidth(slot.area.width());
        slot.borderColor = node.imgBorderColor;
        slot.borderWidth = k * double(node.imgBorderWidth);
        slot.where = FiveCollectionView::placement(i, slot.phoneMode);
        slot.expected = node.asset().has_value() || node.image() != nullptr;
    }
    return slots;
}

// The photos of the slots laid out by slotLayout (from the same nodes), fetched several at once
// and cut to what they show in a picture of `pixelSize`; the count of those that did not come.
long fetchSlotPhotos(std::vector<ExportSlot>& slots, const std::vector<LabNodePtr>& nodes, gfx::Size pixelSize, double RW,
                     double RH, double a) {
    // The picture's bounds in the root's points, where the phones hang over its edges.
    const gfx::Rect picture{0, 0, pixelSize.width / a, pixelSize.height / a};
    // What each slot's photo is made of: the part of the area inside the picture, with a margin
    // for the filter of the turned drawing, decoded at the pixels it is drawn at. A turned library
    // photo that the picture cuts across comes in bands of its rows, each only as wide as the area
    // shows inside the picture within them, so that the corners the picture cuts off are not held
    // while the strips draw.
    const auto fetch = [&](std::size_t i) {
        ExportSlot& slot = slots[i];
        if (!slot.expected) return;
        const LabNode& node = *nodes[i];
        const gfx::Rect whole{0, 0, slot.area.width(), slot.area.height()};
        gfx::Rect visible = whole;
        if (slot.where) {
            // Root points to the area's: the container turns about its centre at `where`.
            const gfx::AffineTransform toRoot =
                gfx::AffineTransform::translation(-slot.containerSize.width / 2, -slot.containerSize.height / 2)
                    .concat(gfx::AffineTransform::rotation(slot.where->degrees * std::numbers::pi / 180))
                    .concat(gfx::AffineTransform::translation(slot.where->center.x * RW, slot.where->center.y * RH));
            const gfx::AffineTransform areaToRoot = gfx::AffineTransform::translation(slot.area.x(), slot.area.y()).concat(toRoot);
            visible = shownPart(whole, areaToRoot, picture);
            if (node.asset() && !visible.isNull() && !visible.isEmpty()) {
                const std::vector<gfx::Point> shape = shownShape(whole, areaToRoot, picture);
                // The fewest bands that come within a twentieth of what the most would hold.
                const auto bandsOf = [&](int count, double* area) {
                    std::vector<gfx::Rect> out;
                    *area = 0;
                    for (int b = 0; b < count; ++b) {
                        const double top = visible.minY() + visible.height() * b / count;
                        const double bottom = b + 1 == count ? visible.maxY() : visible.minY() + visible.height() * (b + 1) / count;
                        const gfx::Rect r = shapeBoxInRows(shape, top, bottom).intersection(whole);
                        if (r.isNull() || r.isEmpty()) continue;
                        out.push_back(r);
                        *area += r.width() * r.height();
                    }
                    return out;
                };
                constexpr int kMostBands = 4;
                double least = 0;
                (void)bandsOf(kMostBands, &least);
                for (int count = 1; count <= kMostBands; ++count) {
                    double area = 0;
                    const std::vector<gfx::Rect> bands = bandsOf(count, &area);
                    if (bands.empty() || area > least * 1.05) continue;
                    if (count > 1) slot.parts = streamedBands(node, slot.photoFrame, visible, bands, a, 3);
                    break;
                }
                if (!slot.parts.empty()) return;
            }
        }
        slot.parts = {photoPart(node, slot.photoFrame, visible, a, 3)};
    };
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < slots.size(); i = next++) fetch(i);
    };
    const std::size_t lanes = std::min<std::size_t>(slots.size(), std::size_t(std::max(1, base::availableCPUCount())));
    std::vector<std::thread> threads;
    for (std::size_t lane = 1; lane < lanes; ++lane) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    std::vector<char> missing(slots.size(), 0);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::vector<PhotoPart>& parts = slots[i].parts;
        if (parts.empty()) continue;
        const bool lost = std::any_of(parts.begin(), parts.end(), [](const PhotoPart& p) { return p.missing; });
        const bool none = std::none_of(parts.begin(), parts.end(), [](const PhotoPart& p) { return p.picture || p.hidden; });
        if (lost || none) missing[i] = 1;
    }
    return long(std::count(missing.begin(), missing.end(), char(1)));
}

// The slots of the frozen state and their photos; counts the photos that did not come in the state.
std::vector<ExportSlot> exportSlots(FiveCollectionExportState& state, double RW, double RH, double k, double a) {
    std::vector<ExportSlot> slots = slotLayout(state.nodeArray, RW, k);
    state.missingPhotoCount += fetchSlotPhotos(slots, state.nodeArray, state.pixelSize, RW, RH, a);
    return slots;
}

}  // namespace

// The slots' photos fetched from the moment the export is prepared, on a thread of their own,
// while the main thread draws the caption block and until the render takes them.
struct FiveCollectionPhotosAhead {
    double RW = 0, RH = 0, k = 0, a = 0;   // what they were fetched for
    std::future<std::pair<std::vector<ExportSlot>, long>> fetched;   // the slots, and the photos that did not come
};

namespace {

// The export's measures from the frozen state: its scale a, its size RW x RH in root points and
// the factor k of its slots' borders.
struct ExportMeasures {
    double a = 1, RW = 0, RH = 0, k = 1;
};
ExportMeasures exportMeasures(const FiveCollectionExportState& state, double minWidth) {
    ExportMeasures m;
    const gfx::Size px = state.pixelSize;
    m.a = state.screenScale > 0 ? state.screenScale : 1;
    m.RW = std::trunc(px.width / m.a);
    m.RH = std::trunc(px.height / m.a);
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    m.k = shorter > 0 ? minWidth / shorter / m.a : 1;
    return m;
}

std::shared_ptr<FiveCollectionPhotosAhead> fetchPhotosAhead(FiveCollectionExportState& state, double minWidth) {
    const ExportMeasures m = exportMeasures(state, minWidth);
    if (!(state.pixelSize.width >= 1 && state.pixelSize.height >= 1)) return nullptr;
    auto ahead = std::make_shared<FiveCollectionPhotosAhead>();
    ahead->RW = m.RW;
    ahead->RH = m.RH;
    ahead->k = m.k;
    ahead->a = m.a;
    // Laid out here, on the preparing thread (which sets the frozen nodes' bounds); the fetching
    // thread only reads the nodes.
    std::vector<ExportSlot> slots = slotLayout(state.nodeArray, m.RW, m.k);
    try {
        ahead->fetched = std::async(std::launch::async, [slots = std::move(slots), nodes = state.nodeArray,
                                                         size = state.pixelSize, m]() mutable {
            const long missing = fetchSlotPhotos(slots, nodes, size, m.RW, m.RH, m.a);
            return std::make_pair(std::move(slots), missing);
        });
    } catch (const std::system_error&) {
        return nullptr;   // no thread: the render fetches them
    }
    return ahead;
}

// The slots of the frozen state and their photos, as exportSlots makes them: those fetched ahead
// when they were fetched for these measures (once; a later render fetches its own).
std::vector<ExportSlot> takeExportSlots(FiveCollectionExportState& state, double RW, double RH, double k, double a) {
    if (std::shared_ptr<FiveCollectionPhotosAhead> ahead = std::move(state.photosAhead)) {
        state.photosAhead = nullptr;
        if (ahead->fetched.valid() && ahead->RW == RW && ahead->RH == RH && ahead->k == k && ahead->a == a) {
            try {
                auto [slots, missing] = ahead->fetched.get();
                state.missingPhotoCount += missing;
                return std::move(slots);
            } catch (const std::exception&) {
                // Fetched again below.
            }
        }
    }
    return exportSlots(state, RW, RH, k, a);
}

// A part of the caption block's picture and where it is drawn, in canvas points.
struct CaptionPiece {
    gfx::ImagePtr picture;
    gfx::Rect frame;
};

// The caption block's picture `picture` (drawn over `frame`) as the pieces of it that hold ink:
// each run of rows with ink (runs closer than a few rows taken as one) with a clear margin of a few
// rows, from the picture's first column to a few clear columns past the run's last ink, placed
// where those pixels lie in the whole picture. The drawing samples the same pixels at the same
// places: each row is sampled on its own from where the picture's row starts (as captionColumns
// keeps the first column, a piece keeps it too), and the clear pixels around a piece stand for the
// clear ones left out. The whole picture as one piece when it cannot be cut (no bitmap, not
// upright, no alpha, no copy).
std::vector<CaptionPiece> captionPieces(const gfx::ImagePtr& picture, const gfx::Rect& frame) {
    if (!picture) return {};
    const std::vector<CaptionPiece> whole{{picture, frame}};
    const gfx::Bitmap* b = picture->bitmap().get();
    if (!b || picture->orientation() != gfx::Orientation::Up || !b->hasAlpha()) return whole;
    const int w = b->width(), h = b->height();
    constexpr int kMargin = 3, kGap = 8;
    // The last column with ink in each row (-1 for a clear row).
    std::vector<int> last(std::size_t(h), -1);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = b->row(y);
        int x1 = w - 1;
        while (x1 >= 0 && row[x1] == 0) --x1;
        last[std::size_t(y)] = x1;
    }
    std::vector<CaptionPiece> pieces;
    const double px = frame.width() / w, py = frame.height() / h;   // canvas points per pixel
    for (int y = 0; y < h;) {
        if (last[std::size_t(y)] < 0) {
            ++y;
            continue;
        }
        // A run of rows with ink, through gaps of fewer than kGap clear rows.
        int end = y + 1, clear = 0;
        for (int r = y + 1; r < h && clear < kGap; ++r) {
            if (last[std::size_t(r)] < 0) {
                ++clear;
            } else {
                clear = 0;
                end = r + 1;
            }
        }
        int x1 = -1;
        for (int r = y; r < end; ++r) x1 = std::max(x1, last[std::size_t(r)]);
        const int top = std::max(0, y - kMargin), bottom = std::min(h, end + kMargin);
        const int left = 0, right = std::min(w, x1 + 1 + kMargin);
        gfx::BitmapPtr cut = gfx::Bitmap::createUninitialized(right - left, bottom - top, b->alphaInfo(), b->colorSpace());
        if (!cut) return whole;
        for (int r = top; r < bottom; ++r)
            std::memcpy(cut->row(r - top), b->row(r) + left, std::size_t(right - left) * 4);
        pieces.push_back({gfx::Image::make(std::move(cut), picture->scale()),
                          {frame.x() + left * px, frame.y() + top * py, (right - left) * px, (bottom - top) * py}});
        y = end;
    }
    return pieces;
}

// The export's layer tree: the canvas, the slots in order, the caption block last (every layer at
// contents scale a). One tree per thread that draws it.
std::shared_ptr<ui::Layer> exportRoot(const FiveCollectionExportState& state, const std::vector<ExportSlot>& slots,
                                      const std::vector<CaptionPiece>& caption, gfx::Size px, double RW, double RH, double k,
                                      double a) {
    const LabSettings& s = *state.settings;
    auto root = ui::Layer::make();
    // (W / a) x (H / a) points at scale a: exactly the reported pixels.
    root->setBounds({0, 0, px.width / a, px.height / a});
    root->setContentsScale(a);
    root->setMasksToBounds(true);
    if (state.allowCanvasBg && state.bgGradientImg)
        root->setContents(state.bgGradientImg);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());

    for (const ExportSlot& slot : slots) {
        auto container = ui::Layer::make();
        container->setContentsScale(a);
        root->addSublayer(container);
        auto area = ui::Layer::make();
        area->setContentsScale(a);
        area->setMasksToBounds(true);
        container->addSublayer(area);
        auto frame = ui::Layer::make();
        frame->setContentsScale(a);
        container->addSublayer(frame);

        area->setFrame(slot.area);
        if (slot.phoneMode) {
            if (slot.phoneImage) frame->setContents(slot.phoneImage);
            if (slot.areaCorner > 0) area->setCornerRadius(slot.areaCorner);
        } else {
            frame->setCornerRadius(slot.frameCorner);
        }
        // The bands top to bottom, each over the margin of the one before.
        for (const PhotoPart& part : slot.parts) {
            if (!part.picture) continue;
            auto photo = ui::Layer::make();
            photo->setContentsScale(a);
            photo->setFrame(part.frame);
            photo->setContents(part.picture);
            area->addSublayer(photo);
        }
        frame->setFrame({0, 0, slot.containerSize.width, slot.containerSize.height});
        frame->setBorderColor(slot.borderColor);
        frame->setBorderWidth(slot.borderWidth);
        container->setBounds({0, 0, slot.containerSize.width, slot.containerSize.height});
        if (slot.where) {
            container->setPosition({slot.where->center.x * RW, slot.where->center.y * RH});
            container->setAffineTransform(gfx::AffineTransform::rotation(slot.where->degrees * std::numbers::pi / 180));
        }
    }
    for (const CaptionPiece& piece : caption) {
        auto text = ui::Layer::make();
        text->setContentsScale(a);
        text->setFrame(scaled(piece.frame, k));
        text->setContents(piece.picture);
        root->addSublayer(text);
    }
    return root;
}

}  // namespace

gfx::ImagePtr FiveCollectionView::labScreenshotWithMinWidth(double minWidth) {
    auto state = std::dynamic_pointer_cast<FiveCollectionExportState>(exportState());
    if (!state) return nullptr;
    const gfx::Size px = state->pixelSize;
    if (!(px.width >= 1 && px.height >= 1)) return nullptr;
    state->missingPhotoCount = 0;
    std::optional<base::Value> info;
    std::thread metadata([&] { info = SameDayMetadataRule::imageInfo(state->nodeArray); });
    const double a = state->screenScale > 0 ? state->screenScale : 1;
    const double RW = std::trunc(px.width / a), RH = std::trunc(px.height / a);
    const double shorter = std::min(state->viewSize.width, state->viewSize.height);
    const double k = shorter > 0 ? minWidth / shorter / a : 1;
    const std::vector<ExportSlot> slots = takeExportSlots(*state, RW, RH, k, a);
    const std::vector<CaptionPiece> caption =
        state->textImage ? std::vector<CaptionPiece>{{state->textImage, state->textImageFrame}} : std::vector<CaptionPiece>{};
    gfx::ImagePtr out = PublicFunction::screenshotWithLayer(exportRoot(*state, slots, caption, px, RW, RH, k, a), a);
    metadata.join();
    state->imageInfo = std::move(info);
    state->bgGradientImg = nullptr;
    state->textImage = nullptr;
    return out;
}

std::vector<std::uint8_t> FiveCollectionView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<FiveCollectionExportState>(exportState());
    if (!state || !effects::opaqueCanvas(state->allowCanvasBg ? state->bgGradientImg : nullptr, state->settings->canvasColorArray))
        return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
    const gfx::Size px = state->pixelSize;
    const int W = int(px.width), H = int(px.height);
    if (!(W >= 1 && H >= 1)) return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
    state->missingPhotoCount = 0;
    // Megabytes pass between threads here (the files and the photos' parts on the fetching threads,
    // the bands on the strips'): blocks of a megabyte or more go back to the system as they are
    // freed (as the picker and the batch saver have it), so that what the fetch lets go is not kept
    // resident in its threads' heaps while the strips draw.
    base::returnLargeBlocksPromptly();
    std::optional<base::Value> info;
    std::thread metadata([&] { info = SameDayMetadataRule::imageInfo(state->nodeArray); });
    const double a = state->screenScale > 0 ? state->screenScale : 1;
    const double RW = std::trunc(px.width / a), RH = std::trunc(px.height / a);
    const double shorter = std::min(state->viewSize.width, state->viewSize.height);
    const double k = shorter > 0 ? minWidth / shorter / a : 1;
    // The strips hold only the caption's inked pieces, cut while the photos are fetched; the
    // block's picture goes as soon as they are (its pixels given back to the system, not kept for
    // a bitmap of its size that this export does not make).
    std::vector<CaptionPiece> caption;
    std::thread cutting([&caption, &state] {
        caption = captionPieces(state->textImage, state->textImageFrame);
        if (state->textImage) {
            state->textImage = nullptr;
            gfx::PixelStoragePool::drain();
        }
    });
    const std::vector<ExportSlot> slots = takeExportSlots(*state, RW, RH, k, a);
    cutting.join();
    // What the fetch and the caption's threads freed (their decoders' and painters' working
    // buffers, in heaps of their own) goes back to the system before the strips take theirs.
    base::returnFreeMemory();

    // Strips drawn and encoded at once, one band at a time: pieces of the picture of one band
    // each, taken top to bottom by the threads as each is free (the phones make some rows far
    // dearer than others: small pieces keep every thread busy to the end), a tree of the whole
    // picture for each piece. No piece has a photo of its own to fetch. Each piece's strip of the
    // file is ended as soon as it is drawn, so that its encoder does not wait for the others.
    BandedPhotoPieces pieces;
    pieces.rows = 64;
    pieces.threads = 9;
    pieces.streamed = true;
    bool lost = false;
    std::vector<std::uint8_t> bytes = effects::bandedPhotoJPEG(
        [](double, double, bool) { return PhotoPart{nullptr, {}, false, false, true}; },
        [&](const PhotoPart&) { return exportRoot(*state, slots, caption, px, RW, RH, k, a); }, W, H, a, quality, &lost, error,
        nullptr, pieces);
    metadata.join();
    state->imageInfo = std::move(info);
    state->bgGradientImg = nullptr;
    state->textImage = nullptr;
    return bytes;
}

// --- Editor ------------------------------------------------------------------------------------------------

gfx::Size FiveCollectionView::canvasSizeForWidth(double width, double maxHeight) const {
    double w = width, h = 0.75 * w;
    if (h > maxHeight) {
        h = maxHeight;
        w = h / 0.75;
    }
    return {w, h};
}

void FiveCollectionView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FiveCollectionView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "fiveCollectionView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FiveCollectionView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* five = dynamic_cast<FiveCollectionView*>(&view);
        return five ? five->canvasSizeForWidth(context.minWidth, context.maxContainerHeight) : gfx::Size{};
    };
    setup.wire = [](LabBaseView& view, const std::weak_ptr<LabEditorHost>& host) {
        auto* five = dynamic_cast<FiveCollectionView*>(&view);
        if (!five) return;
        auto weak = five->weakSelf<FiveCollectionView>();
        // A caption's text panel opens without the alignment control, and the canvas moves up so
        // that the caption block stays 10 points above the panel while its field has the keyboard.
        const auto handOff = [host, weak](bool titleLine) {
            auto editor = host.lock();
            auto self = weak.lock();
            if (!editor || !self) return;
            InPlaceCaption* caption = titleLine ? self->title.get() : self->subtitle.get();
            if (!caption) return;
            const double areaBottom = self->textView ? self->textView->frame().maxY() : self->bounds().height();
            editor->editCaptionNodeAbovePanel(
                caption->node, false,
                [weak, titleLine] {
                    auto again = weak.lock();
                    if (!again) return;
                    if (titleLine)
                        again->reloadTitleView();
                    else
                        again->reloadSubtitleView();
                },
                areaBottom, caption->textField);
        };
        five->editTitleBlock = [handOff] { handOff(true); };
        five->editSubtitleBlock = [handOff] { handOff(false); };
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
