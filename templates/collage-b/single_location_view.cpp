#include "templates/collage-b/single_location_view.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "canvas/caption_block_picture.h"
#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "editor/lab_setup.h"
#include "editor/lab_setup_rules.h"
#include "platform/base/dates.h"
#include "platform/base/localization.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/photos/rendition.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "toolkit/date_function.h"

namespace vl {

namespace {

gfx::Color grey(int v, double alpha = 1) { return gfx::Color::displayP3(v / 255.0, v / 255.0, v / 255.0, alpha); }
gfx::Rect scaled(const gfx::Rect& r, double k) { return {r.x() * k, r.y() * k, r.width() * k, r.height() * k}; }

// The frozen export and the photo fetched for it, shared by the picture and the JPEG.
struct LocationScene {
    double W = 0, H = 0, S = 1, k = 1;   // k: root points per canvas point
    gfx::ImagePtr background;
    bool opaque = false;
    std::vector<PhotoPart> photo;   // the photo's bands
};

bool makeScene(SingleLocationExportState& state, double minWidth, LocationScene* scene, bool fetchPhoto = true) {
    state.missingPhotoCount = 0;
    state.imageInfo = std::nullopt;
    LocationScene& sc = *scene;
    sc.W = state.pixelSize.width;
    sc.H = state.pixelSize.height;
    if (!(sc.W >= 1 && sc.H >= 1)) return false;
    sc.S = state.screenScale > 0 ? state.screenScale : 1;
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    sc.k = shorter > 0 ? minWidth / shorter / sc.S : 1 / sc.S;
    const LabSettings& s = *state.settings;
    sc.background = state.allowCanvasBg ? state.bgGradientImg : nullptr;
    sc.opaque = sc.background ? !sc.background->hasAlpha() : !s.canvasColorArray.empty() && s.canvasColorArray.front().alpha() >= 1;
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    if (!node || !state.photoExpected || !fetchPhoto) return true;
    // The photo's own metadata, read again for every export.
    state.imageInfo = SameDayMetadataRule::imageInfo({state.nodeArray.front()});
    const gfx::Rect slot = scaled(state.itemFrame, sc.k);
    if (slot.width() > 0 && slot.height() > 0) {
        sc.photo = photoPartInBands(*node, node->frameWithWidth(slot.width()), {0, 0, slot.width(), slot.height()}, sc.S,
                                    kPhotoBands);
        if (photoPartsMissing(sc.photo)) state.missingPhotoCount = 1;
    }
    return true;
}

// The export's tree: the canvas, the rounded photo (its parts at their frames) and the caption
// panel. A fresh tree each call.
std::shared_ptr<ui::Layer> sceneTree(const SingleLocationExportState& state, const LocationScene& sc,
                                     const std::vector<PhotoPart>& photoParts) {
    const LabSettings& s = *state.settings;
    const double S = sc.S, k = sc.k;
    auto root = ui::Layer::make();
    root->setFrame({0, 0, sc.W / S, sc.H / S});
    root->setContentsScale(S);
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (sc.background)
        root->setContents(sc.background);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());

    const gfx::Rect slot = scaled(state.itemFrame, k);
    auto photoArea = ui::Layer::make();
    photoArea->setContentsScale(S);
    photoArea->setFrame(slot);
    photoArea->setMasksToBounds(true);
    photoArea->setCornerRadius(std::min(k * double(s.itemCorner), std::min(slot.width(), slot.height()) / 2));
    root->addSublayer(photoArea);
    for (const PhotoPart& part : photoParts) {
        if (!part.picture) continue;
        auto photo = ui::Layer::make();
        photo->setContentsScale(S);
        photo->setFrame(part.frame);
        photo->setContents(part.picture);
        photoArea->addSublayer(photo);
    }
    if (state.textImage) {
        // Placed on whole export pixels.
        const double K = k * S;
        const gfx::Rect t = state.textFrame;
        const double x = std::trunc(K * t.x()), w = std::trunc(K * t.width()), h = std::trunc(K * t.height());
        const double bottom = std::trunc(sc.H - K * (t.y() + t.height()));
        auto text = ui::Layer::make();
        text->setContentsScale(S);
        text->setFrame({x / S, (sc.H - bottom - h) / S, w / S, h / S});
        text->setContents(state.textImage);
        root->addSublayer(text);
    }
    return root;
}

std::shared_ptr<ui::Layer> sceneTree(const SingleLocationExportState& state, const LocationScene& sc) {
    return sceneTree(state, sc, sc.photo);
}

// The card drawn and encoded in pieces of kPieceRows rows, each piece a strip of the file drawn
// band by band with a tree of its own, the strips put into the file as they are done. The pieces
// whose rows show the photo are taken top to bottom by at most kPhotoPieces threads at once, each
// holding its part of the photo (read from the one decoding of the file that `source` shares, see
// photoPart); the pieces of the canvas and the caption panel around the photo need none of it and
// are drawn beside them by one more thread, while the file is still being decoded. The decoding
// is the longest part of the export, and a piece's thread decodes only while it waits for its
// rows: a thread of its own (`pump`) keeps it going meanwhile through the rows of the pieces taken.
constexpr int kPieceRows = 128, kPhotoPieces = 4;

// The photo's rows as the pieces' parts read them: the file's row under the export's row y.
struct PhotoRows {
    double top = 0, height = 1;   // the photo's frame in export rows
    int fileRows = 0;
    double fileRow(double y) const { return (y - top) / height * fileRows; }
};

std::vector<std::uint8_t> jpegInPieces(const std::function<PhotoPart(double top, double bottom)>& partFor,
                                       const std::function<PhotoPart()>& wholePhoto,
                                       const std::function<std::shared_ptr<ui::Layer>(const PhotoPart&)>& makeRoot, int W,
                                       int H, double S, double photoTop, double photoBottom, const PhotoRows& rows,
                                       const std::function<std::unique_ptr<gfx::JPEGAreaRows>(int firstFileRow)>& openPump,
                                       double quality, gfx::JPEGAreaSource& source, bool* missing, std::string* error) {
    constexpr int kBand = 64, kOverlap = 8;
    // Pieces of one band about the photo's last rows: what is left to draw and encode once the
    // decoding ends is the last pieces' rows.
    std::vector<int> tops;
    const double photoEnd = photoBottom * S;
    for (int top = 0; top < H;) {
        tops.push_back(top);
        top += top + kPieceRows > photoEnd - 3 * kBand && top < photoEnd ? kBand : kPieceRows;
    }
    if (tops.size() > 1 && H - tops.back() < kBand) tops.pop_back();   // no sliver of a piece at the bottom
    auto writer = gfx::JPEGStripWriter::open(W, H, quality, tops, error);
    if (!writer) return {};
    std::vector<std::uint8_t> file;
    writer->streamInto(&file);
    // A piece's tree covers its rows and kOverlap more on either side; its part of the photo, its
    // own rows (with photoPart's margin).
    std::vector<int> photoPieces, canvasPieces;
    for (int i = 0; i < writer->stripCount(); ++i) {
        const int begin = std::max(0, writer->stripTop(i) - kOverlap);
        const int end = std::min(H, writer->stripTop(i) + writer->stripRows(i) + kOverlap);
        (end / S > photoTop && begin / S < photoBottom ? photoPieces : canvasPieces).push_back(i);
    }
    std::mutex m;
    std::condition_variable claimed;
    std::size_t nextPhoto = 0, nextCanvas = 0;
    int photoBusy = 0;
    bool firstPartMade = false, stopping = false;
    std::once_flag fetched;
    PhotoPart whole;
    bool lost = false;
    std::atomic<bool> failed{false};
    // The file rows the pump may decode up to: those of the pieces taken, never the rows of a piece
    // not taken yet (which nothing keeps until its thread takes it: they would be let go).
    auto pumpLimit = [&]() -> int {
        if (nextPhoto >= photoPieces.size()) return rows.fileRows;
        const int next = writer->stripTop(photoPieces[nextPhoto]);
        return std::clamp(int(std::floor(rows.fileRow(next - 2 * kOverlap))) - 8, 0, rows.fileRows);
    };
    std::thread pump;
    if (openPump && photoPieces.size() > std::size_t(kPhotoPieces))
        pump = std::thread([&] {
            int at = 0;
            {
                // Opened once the first part has chosen the decoding's columns, from the first row
                // of the first piece not taken then.
                std::unique_lock lock(m);
                claimed.wait(lock, [&] { return firstPartMade || stopping; });
                if (stopping) return;
                at = pumpLimit();
            }
            std::unique_ptr<gfx::JPEGAreaRows> reader = openPump(at);
            // A reader that did not join the parts' decoding would only decode the file again.
            if (!reader || source.decoderCount() > 1) return;
            std::vector<std::uint8_t> row(std::size_t(reader->box().width) * 4 * 16);
            std::string why;
            for (;;) {
                int limit = 0;
                {
                    std::unique_lock lock(m);
                    claimed.wait(lock, [&] { return stopping || pumpLimit() > at; });
                    if (stopping) return;
                    limit = pumpLimit();
                }
                while (at < limit) {
                    const int got = reader->read(row.data(), std::size_t(reader->box().width) * 4, std::min(16, limit - at), &why);
                    if (got <= 0) return;
                    at += got;
                }
                if (at >= rows.fileRows) return;
            }
        });
    const int threadCount = std::clamp(base::availableCPUCount(), 1, std::min(kPhotoPieces + 1, writer->stripCount()));
    std::vector<std::string> failures(static_cast<std::size_t>(threadCount));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            std::string& failure = failures[std::size_t(t)];
            gfx::BitmapPtr band;
            for (;;) {
                int piece = 0;
                bool photo = false;
                std::shared_ptr<void> held;
                {
                    std::lock_guard lock(m);
                    if (failed) return;
                    // A photo piece while fewer than kPhotoPieces are being drawn (or the only
                    // thread's), else a piece of the canvas; none left for this thread: it is done.
                    if (nextPhoto < photoPieces.size() && (photoBusy < kPhotoPieces || threadCount == 1)) {
                        piece = photoPieces[nextPhoto++];
                        photo = true;
                        ++photoBusy;
                        held = source.hold();   // its rows kept until its part is made
                    } else if (nextCanvas < canvasPieces.size()) {
                        piece = canvasPieces[nextCanvas++];
                    } else {
                        return;
                    }
                }
                if (photo) claimed.notify_all();
                const int begin = writer->stripTop(piece), end = begin + writer->stripRows(piece);
                PhotoPart part;
                part.hidden = true;
                if (photo) {
                    part = partFor(begin / S, end / S);
                    if (!part.picture && !part.hidden) {
                        std::call_once(fetched, [&] { whole = wholePhoto(); });
                        part = whole;
                    }
                }
                held.reset();
                {
                    std::lock_guard lock(m);
                    lost = lost || part.missing || (!part.picture && !part.hidden);
                    if (photo && part.streamed) firstPartMade = true;
                }
                if (photo) claimed.notify_all();
                std::shared_ptr<ui::Layer> root = makeRoot(part);
                part = PhotoPart{};
                if (!root) {
                    failure = "nothing to draw for the export";
                    failed = true;
                    return;
                }
                failure = writeLayerTreeBands(*root, *writer, piece, begin, end, W, H, S, kBand, kOverlap, band, &failed);
                root.reset();
                if (failure.empty() && !failed && !writer->complete(piece, &failure) && failure.empty())
                    failure = "the export could not be encoded";
                if (photo) {
                    std::lock_guard lock(m);
                    --photoBusy;
                }
                if (!failure.empty()) {
                    failed = true;
                    return;
                }
            }
        });
    for (auto& t : threads) t.join();
    {
        std::lock_guard lock(m);
        stopping = true;
    }
    claimed.notify_all();
    if (pump.joinable()) pump.join();
    if (missing) *missing = lost;
    for (const std::string& failure : failures)
        if (!failure.empty()) {
            if (error) *error = failure;
            return {};
        }
    if (failed || !writer->finishStream(error)) return {};
    return file;
}

}  // namespace

SingleLocationView::Theme SingleLocationView::themeFor(std::int64_t theme) {
    if (theme == 1) return {grey(255), grey(240), grey(0), grey(64)};
    return {grey(0), grey(64), grey(255), grey(192)};
}

void SingleLocationView::initView() {
    LabBaseView::initView();
    auto& s = mutableSettings();
    hasExtraText = true;
    s.itemCorner = thumb() ? 2 : 4;
    s.canvasRatio = 0.75;
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    s.allowItemRatio = true;
    s.paddingLeft = s.paddingTop = thumb() ? 8 : 25;
    titleFontSize = thumb() ? 12 : 18;
    subtitleFontSize = thumb() ? 8 : 14;
    bottomViewHeight = thumb() ? 30 : 64;
    colorTheme = 0;
    dashColor = themeFor(0).dash;
    titleString = base::localized("Vistaloom Pro");
    subtitleString = PublicFunction::localTimeStringWithUTCTime(base::currentDate());
    locationString.clear();
    s.canvasColorArray = {themeFor(0).canvas};
    setBackgroundColor(themeFor(0).canvas);

    auto node = LabNode::make();
    if (thumb())
        node->setupWithPhoto(labDemoImage(1), 1);
    else
        node->reloadWithTargetRatio(-1);
    nodeArray = {node};

    if (itemView) itemView->removeFromSuperview();
    if (bottomView) bottomView->removeFromSuperview();
    title_.reset();
    subtitle_.reset();
    itemView = ui::make<LabItemView>(gfx::Rect{});
    itemView->setThumb(thumb());
    auto weak = weakSelf<SingleLocationView>();
    itemView->updateBlock = [weak](LabItemView* item) {
        auto self = weak.lock();
        if (self && item && item->imageView()) self->srcImage = item->imageView()->image();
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

    auto makeNode = [](const std::string& wording, std::int64_t size, FontStyleType type) {
        auto n = TextNode::make();
        n->alignment = 1;
        n->fontType = type;
        n->fontSize = size;
        n->wording = wording;
        n->setupBounds();
        return n;
    };
    std::weak_ptr<ui::TextFieldDelegate> delegate;
    if (auto self = weak.lock()) delegate = std::static_pointer_cast<ui::TextFieldDelegate>(self);
    title_ = std::make_unique<InPlaceCaption>(makeNode(titleString, titleFontSize, FontStyleTypeBold), delegate, 1);
    subtitle_ = std::make_unique<InPlaceCaption>(makeNode(subtitleString, subtitleFontSize, FontStyleTypeRegular), delegate, 1);
    for (InPlaceCaption* caption : {title_.get(), subtitle_.get()}) {
        const bool isTitle = caption == title_.get();
        caption->tapBlock = [weak, isTitle] {
            if (auto self = weak.lock()) self->captionTapped(isTitle);
        };
        // Typing: the node took the text; the label shows it at once.
        caption->changeBlock = [weak, isTitle] {
            if (auto self = weak.lock()) isTitle ? self->reloadTitleView() : self->reloadSubtitleView();
        };
        caption->setFrameHidden(thumb());
        bottomView->addSubview(caption->itemView);
    }
    if (thumb()) reloadDataAtIndex(-1);
}

void SingleLocationView::setTitleNode(const TextNodePtr& node) {
    if (!title_ || !node) return;
    title_->node = node;
    reloadTitleView();
}

void SingleLocationView::setSubtitleNode(const TextNodePtr& node) {
    if (!subtitle_ || !node) return;
    subtitle_->node = node;
    reloadSubtitleView();
}

void SingleLocationView::setLocationString(const std::string& place) {
    locationString = place;
    titleString = place;
    TextNodePtr node = titleNode();
    if (node && node->wording.value_or(std::string()).empty()) {
        node->wording = place;
        reloadTitleView();
    }
}

double SingleLocationView::photoRatio() const {
    const LabNode* node = nodeArray.empty() ? nullptr : nodeArray.front().get();
    if (!node) return 1;
    double r = node->targetRatio;
    if (r <= 0) r = node->srcRatio();
    return r > 0 && std::isfinite(r) ? r : 1;
}

void SingleLocationView::setupViews() {
    LabBaseView::setupViews();
    if (!itemView) return;
    itemView->setAllowTap(!thumb());
    setupImageView();
    reloadTitleView();
    reloadSubtitleView();
}

void SingleLocationView::layoutCaption(InPlaceCaption& caption, const gfx::Rect& frame) {
    caption.layoutFilling(frame, thumb() ? 2 : 3);
}

void SingleLocationView::setupImageView() {
    if (!itemView || !title_ || !subtitle_) return;
    const double W = bounds().width(), H = bounds().height();
    const LabSettings& s = settings();
    const double pL = double(s.paddingLeft), pT = double(s.paddingTop);
    const double th = thumb() ? 16 : 34, sy = thumb() ? 18 : 38, sh = thumb() ? 12 : 26;

    // The theme's colours go into both nodes and the canvas on every layout.
    const Theme theme = themeFor(colorTheme);
    dashColor = theme.dash;
    titleNode()->textColorArray = {theme.title};
    subtitleNode()->textColorArray = {theme.subtitle};
    mutableSettings().canvasColorArray = {theme.canvas};
    setBackgroundColor(theme.canvas);
    if (colorTheme == 1 && !thumb()) {
        layer()->setBorderWidth(0.5);
        layer()->setBorderColor(gfx::Color::displayP3(193 / 255.0, 193 / 255.0, 196 / 255.0, 0.5));
    } else {
        layer()->setBorderWidth(0);
    }

    layoutCaption(*title_, {5, 0, W - 10, th});
    layoutCaption(*subtitle_, {5, sy, W - 10, sh});

    const double B = W - 2 * pL;
    const double height = nodeArray.empty() ? B : B / photoRatio();
    itemView->setItemCorner(s.itemCorner);
    itemView->setFrame({pL, pT, B, height});
    itemView->configWithNode(nodeArray.empty() ? nullptr : nodeArray.front(), allowLoadImage);

    bottomView->setFrame({0, H - bottomViewHeight - pT, W, bottomViewHeight});
    for (InPlaceCaption* caption : {title_.get(), subtitle_.get()}) {
        if (!caption->editing()) caption->dashLayer->setStrokeColor(dashColor);
        caption->setFrameHidden(thumb());
    }
}

void SingleLocationView::reloadTitleView() {
    if (title_) layoutCaption(*title_, title_->itemView->frame());
}

void SingleLocationView::reloadSubtitleView() {
    if (subtitle_) layoutCaption(*subtitle_, subtitle_->itemView->frame());
}

void SingleLocationView::captionTapped(bool title) {
    InPlaceCaption* mine = title ? title_.get() : subtitle_.get();
    InPlaceCaption* other = title ? subtitle_.get() : title_.get();
    if (!mine || !other) return;
    editingExtraText = true;
    if (other->editing()) other->endEditing(1);
    other->dashLayer->setStrokeColor(dashColor);
    other->dashLayer->setLineWidth(1);
    mine->beginEditing();
    mine->dashLayer->setLineWidth(2);
    editingTextField = mine->textField;
    const auto& block = title ? editTitleBlock : editSubtitleBlock;
    if (block) block();
}

void SingleLocationView::titleTapAction() { captionTapped(true); }
void SingleLocationView::subtitleTapAction() { captionTapped(false); }

bool SingleLocationView::textFieldShouldReturn(ui::TextField& field) {
    if (title_ && title_->commitReturn(field)) {
        reloadTitleView();
    } else if (subtitle_ && subtitle_->commitReturn(field)) {
        reloadSubtitleView();
    } else {
        field.resignFirstResponder();
        field.setHidden(true);
    }
    return true;
}

bool SingleLocationView::resignCaptions() {
    if (title_) title_->textField->resignFirstResponder();
    if (subtitle_) subtitle_->textField->resignFirstResponder();
    return true;
}

void SingleLocationView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    const LabNode* node = nodeArray.empty() ? nullptr : nodeArray.front().get();
    if (node && node->asset()) {
        const base::Date taken = node->asset()->creationDate.sinceReferenceDate != 0 ? node->asset()->creationDate : base::currentDate();
        subtitleString = PublicFunction::localTimeStringWithUTCTime(taken);
        TextNodePtr subtitle = subtitleNode();
        if (subtitle && subtitle->wording.value_or(std::string()).empty()) {
            subtitle->wording = subtitleString;
            reloadSubtitleView();
        }
    }
    setupImageView();
}

void SingleLocationView::endEditingView() {
    LabBaseView::endEditingView();
    editingExtraText = false;
    for (InPlaceCaption* caption : {title_.get(), subtitle_.get()}) {
        if (!caption) continue;
        caption->endEditing(1);
        caption->dashLayer->setStrokeColor(dashColor);
    }
}

void SingleLocationView::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    if (!itemView) return;
    itemView->setUserInteractionEnabled(enable);
    itemView->setMultipleTouchEnabled(enable);
}

void SingleLocationView::setItemCorner(std::int64_t corner) {
    LabBaseView::setItemCorner(corner);
    if (itemView) itemView->setItemCorner(corner);
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size SingleLocationView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    auto& state = static_cast<SingleLocationExportState&>(preparingState());
    state.pixelSize = size;
    const double shorter = std::min(viewSize.width, viewSize.height);
    const double k = shorter > 0 ? minWidth / shorter : 1;
    const double e = screenScale();
    const double q = k / e;
    state.screenScale = e;
    state.itemFrame = itemView ? itemView->frame() : gfx::Rect{};
    state.textFrame = bottomView ? bottomView->frame() : gfx::Rect{};
    imageFrame = scaled(state.itemFrame, k);
    textFrame = state.textFrame;
    const LabNode* photoNode = nodeArray.empty() ? nullptr : nodeArray.front().get();
    if (photoNode && !photoNode->emptyNode() && photoNode->asset()) {
        state.photoFileOf = photoNode->asset()->localIdentifier;
        state.photoFile = std::async(std::launch::async, [asset = *photoNode->asset()] { return photoFileBytes(asset); });
    }
    // Each caption centred on its row, shrunk to the row's height and the panel's width, never grown.
    std::vector<CaptionPictureItem> items;
    if (bottomView) {
        const double W = bottomView->bounds().width();
        for (InPlaceCaption* caption : {title_.get(), subtitle_.get()}) {
            if (!caption) continue;
            const gfx::Rect row = caption->itemView->frame();
            items.push_back({caption->node, {0, row.y(), W, row.height()}, {row.center().x, row.height() / 2}, std::nullopt, true});
        }
        state.textImage = captionBlockPicture(bottomView->bounds().size, items, q);
    }
    const LabNode* node = nodeArray.empty() ? nullptr : nodeArray.front().get();
    state.photoExpected = node && !node->emptyNode();
    return size;
}

gfx::ImagePtr SingleLocationView::labScreenshotWithMinWidth(double minWidth) {
    auto state = std::dynamic_pointer_cast<SingleLocationExportState>(exportState());
    if (!state) return nullptr;
    state->photoFile = {};   // the whole picture's parts read the file themselves
    LocationScene sc;
    if (!makeScene(*state, minWidth, &sc)) return nullptr;
    gfx::ImagePtr out = renderLayerTree([&] { return sceneTree(*state, sc); }, int(sc.W), int(sc.H), sc.S, sc.opaque);
    state->bgGradientImg = nullptr;
    state->textImage = nullptr;
    return out;
}

std::vector<std::uint8_t> SingleLocationView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<SingleLocationExportState>(exportState());
    if (!state) {
        if (error) *error = "no export was prepared";
        return {};
    }
    LocationScene sc;
    if (!makeScene(*state, minWidth, &sc, false)) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    const LabNodePtr node = state->nodeArray.empty() ? nullptr : state->nodeArray.front();
    const gfx::Rect slot = scaled(state->itemFrame, sc.k);
    if (sc.opaque && node && state->photoExpected && node->asset() && slot.width() > 0 && slot.height() > 0) {
        const bool read = state->photoFile.valid() && state->photoFileOf == node->asset()->localIdentifier;
        base::Value::Data file = read ? state->photoFile.get() : photoFileBytes(*node);
        if (!file.empty() && gfx::sniffFormat(file) == gfx::ImageFormat::JPEG) {
            // Pieces of rows drawn and encoded at once, each with the part of the photo its rows
            // show: the file is decoded once for them all, and the photo is never whole in memory.
            // Pieces of two bands: a piece's part takes the rows its bands share with their
            // neighbours once for both (fewer rows averaged and converted twice).
            std::optional<base::Value> info;
            std::thread metadata([&] { info = SameDayMetadataRule::imageInfo({node}); });
            const auto source = gfx::JPEGAreaSource::make(file.data(), file.size());
            const gfx::Rect photoFrame = node->frameWithWidth(slot.width());
            const gfx::Rect area{0, 0, slot.width(), slot.height()};
            bool missing = false;
            auto partFor = [&](double top, double bottom, bool streamedOnly) {
                const gfx::Rect rows = gfx::Rect{0, top - slot.y(), slot.width(), bottom - top}.intersection(area);
                if (rows.isNull() || rows.isEmpty()) {
                    PhotoPart none;
                    none.hidden = true;
                    return none;
                }
                return photoPart(*node, photoFrame, rows, sc.S, 2, streamedOnly, streamedOnly ? &file : nullptr, false,
                                 streamedOnly ? source.get() : nullptr);
            };
            // The pump reads a few columns of the file at its own pixels: only where the parts read
            // the original at full size (drawn larger than the renditions, at more than half the
            // file's pixels), so that it shares their decoding.
            const photos::Asset& asset = *node->asset();
            PhotoRows rows;
            rows.top = (slot.y() + photoFrame.y()) * sc.S;
            rows.height = photoFrame.height() * sc.S;
            rows.fileRows = asset.pixelHeight;
            const double fileW = asset.pixelWidth, fileH = asset.pixelHeight;
            const double drawnW = photoFrame.width() * sc.S, drawnH = photoFrame.height() * sc.S;
            std::function<std::unique_ptr<gfx::JPEGAreaRows>(int)> openPump;
            if (fileW > 0 && fileH > 0 && drawnW > 0 && drawnH > 0 && fileW < 2 * drawnW && fileH < 2 * drawnH &&
                std::max(drawnW, drawnH) > double(photos::kRenditionSides.back())) {
                // The column under the slot's centre, which the parts read.
                const double column = std::floor((slot.width() / 2 - photoFrame.x()) / photoFrame.width() * fileW);
                openPump = [&, column](int first) -> std::unique_ptr<gfx::JPEGAreaRows> {
                    const double x = std::clamp(column - 4, 0.0, fileW - 8);
                    if (!(fileW >= 8) || first >= asset.pixelHeight - 16) return nullptr;
                    const gfx::Rect region{x, double(first), 8, fileH - first};
                    std::string why;
                    return source->open(region, region, nullptr, &why);
                };
            }
            std::vector<std::uint8_t> out = jpegInPieces(
                [&](double top, double bottom) { return partFor(top, bottom, true); },
                [&] { return partFor(0, sc.H / sc.S, false); },
                [&](const PhotoPart& part) { return sceneTree(*state, sc, {part}); }, int(sc.W), int(sc.H), sc.S,
                slot.minY(), slot.maxY(), rows, openPump, quality, *source, &missing, error);
            metadata.join();
            state->imageInfo = std::move(info);
            if (missing) state->missingPhotoCount = 1;
            state->bgGradientImg = nullptr;
            state->textImage = nullptr;
            return out;
        }
    }
    if (!makeScene(*state, minWidth, &sc)) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    std::vector<std::uint8_t> out =
        layerTreeJPEG([&] { return sceneTree(*state, sc); }, int(sc.W), int(sc.H), sc.S, sc.opaque, 0, quality, error, kSlimBandRows);
    state->bgGradientImg = nullptr;
    state->textImage = nullptr;
    return out;
}

// --- Editor -------------------------------------------------------------------------------------------

size_rules::Result SingleLocationView::canvasSize(const size_rules::Input& in) { return size_rules::placeCard(in); }

void SingleLocationView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<SingleLocationView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "singleLocationView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<SingleLocationView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) { return canvasSize(labSizeInput(view, context)).size(); };
    setup.wire = [](LabBaseView& view, const std::weak_ptr<LabEditorHost>& host) {
        auto* location = dynamic_cast<SingleLocationView*>(&view);
        if (!location) return;
        auto weak = location->weakSelf<SingleLocationView>();
        auto edit = [host, weak](bool title) {
            auto editor = host.lock();
            auto self = weak.lock();
            if (!editor || !self) return;
            editor->editCaptionNode(title ? self->titleNode() : self->subtitleNode(), true, [weak, title] {
                if (auto again = weak.lock()) title ? again->reloadTitleView() : again->reloadSubtitleView();
            });
        };
        location->editTitleBlock = [edit] { edit(true); };
        location->editSubtitleBlock = [edit] { edit(false); };
    };
    setup.hooks.setLocationString = [](LabBaseView& view, const std::string& text) {
        if (auto* location = dynamic_cast<SingleLocationView*>(&view)) location->setLocationString(text);
    };
    // The extra button: the light and the dark theme in turn (the editor lays the canvas out again).
    setup.hooks.panel.toggleVariant = [](LabBaseView& view) -> long {
        auto* location = dynamic_cast<SingleLocationView*>(&view);
        if (!location) return 0;
        location->setColorTheme(location->colorTheme == 0 ? 1 : 0);
        return long(location->colorTheme);
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
