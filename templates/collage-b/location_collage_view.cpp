/*
 * Lays out a horizontal strip of equally sized photos with one caption line beneath it, on screen
 * and as an exported image or JPEG. On screen, reloadData rebuilds the slot views from nodeArray,
 * setupViews positions them, and reloadTitleView fits the caption across the strip. Export runs in
 * two steps: prepareWithMinWidth copies the geometry and a picture of the caption into the export
 * state, then one of the two lab...WithMinWidth renderers turns that state into pixels through
 * makeScene, fetchPhotos and sceneTree. registerLabs makes the template known to the registries
 * and connects caption editing to the editor.
 */
#include "templates/collage-b/location_collage_view.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "canvas/caption_block_picture.h"
#include "canvas/lab_registry.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "editor/lab_setup.h"
#include "editor/lab_setup_rules.h"
#include "platform/base/dates.h"
#include "platform/base/localization.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "toolkit/date_function.h"

namespace vl {

namespace {

// The division is done in float and then widened, so the value is about 1.33333337 and does not
// compare equal to 4.0 / 3.0.
constexpr double k4of3 = double(4.0f / 3.0f);

gfx::Color black() { return gfx::Color::displayP3(0, 0, 0, 1); }
gfx::Color white() { return gfx::Color::displayP3(1, 1, 1, 1); }

// Mixes two units: the geometry is in export pixels, while layers and photo parts are in points,
// which are pixels divided by S.
struct StripScene {
    double W = 0, H = 0, S = 1;
    double K = 1;                       // export pixels per canvas point
    double eL = 0, eT = 0, wE = 0, hE = 0, gap = 0;   // pixels
    gfx::ImagePtr background;
    bool opaque = false;
    std::vector<PhotoPart> photos;      // one per node, in the slot's own points
};

// The gap may be fractional, so the left edge may be too: with eL 10, wE 100 and gap 2.5, slot 2
// starts at 10 + 2 * 102.5 = 215.
gfx::Rect slotPixels(const StripScene& sc, std::size_t i) {
    return {sc.eL + double(i) * (sc.wE + sc.gap), sc.eT, sc.wE, sc.hE};
}

// Copies the prepared state into the scene and resets the results of any earlier run. Returns
// false when there is less than one pixel to draw.
bool makeScene(LocationCollageExportState& state, StripScene* scene) {
    state.missingPhotoCount = 0;
    // No photo's metadata goes with a strip of several photos.
    state.imageInfo = std::nullopt;
    StripScene& sc = *scene;
    sc.W = state.pixelSize.width;
    sc.H = state.pixelSize.height;
    // Written as a negated test so that a NaN size is refused too.
    if (!(sc.W >= 1 && sc.H >= 1)) return false;
    sc.S = state.screenScale > 0 ? state.screenScale : 1;
    sc.K = state.pixelsPerPoint;
    sc.eL = state.eL;
    sc.eT = state.eT;
    sc.wE = state.wE;
    sc.hE = state.hE;
    sc.gap = state.gap;
    const LabSettings& s = *state.settings;
    sc.background = state.allowCanvasBg ? state.bgGradientImg : nullptr;
    // A background image decides opacity by its own alpha channel; without one the first canvas
    // colour decides. With neither, nothing fills the canvas and the result keeps its
    // transparency.
    sc.opaque = sc.background ? !sc.background->hasAlpha() : !s.canvasColorArray.empty() && s.canvasColorArray.front().alpha() >= 1;
    return true;
}

// Loads the photos in parallel, one thread per filled node, and returns after all of them have
// finished.
void fetchPhotos(LocationCollageExportState& state, StripScene& sc) {
    const std::size_t n = state.nodeArray.size();
    // Sized before any thread starts: each worker writes its own element, so the vector must not
    // grow or move while they run.
    sc.photos.assign(n, PhotoPart{});
    std::vector<std::thread> workers;
    workers.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const LabNodePtr node = state.nodeArray[i];
        if (!node || node->emptyNode()) continue;
        // The node is captured by value, so the worker holds its own reference; the scene is
        // captured by reference, which is valid because the threads are joined below.
        workers.emplace_back([&sc, node, i] {
            const gfx::Rect slot = slotPixels(sc, i);
            const double w = slot.width() / sc.S, h = slot.height() / sc.S;
            if (!(w > 0 && h > 0)) return;
            sc.photos[i] = photoPart(*node, node->frameWithWidth(w), {0, 0, w, h}, sc.S);
        });
    }
    for (auto& worker : workers) worker.join();
    // Counted after the join on the calling thread, so the counter needs no lock. Empty nodes
    // don't count as missing, nor does a part that is merely hidden.
    for (std::size_t i = 0; i < n; ++i) {
        const LabNodePtr& node = state.nodeArray[i];
        if (!node || node->emptyNode()) continue;
        const PhotoPart& part = sc.photos[i];
        if (part.missing || (!part.picture && !part.hidden)) ++state.missingPhotoCount;
    }
}

// Builds the layer tree back to front: canvas, photos, caption. It reads the state and the scene
// without changing them.
std::shared_ptr<ui::Layer> sceneTree(const LocationCollageExportState& state, const StripScene& sc) {
    const LabSettings& s = *state.settings;
    const double S = sc.S;
    auto root = ui::Layer::make();
    root->setFrame({0, 0, sc.W / S, sc.H / S});
    root->setContentsScale(S);
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (sc.background)
        root->setContents(sc.background);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());
    for (std::size_t i = 0; i < sc.photos.size(); ++i) {
        const PhotoPart& part = sc.photos[i];
        if (!part.picture) continue;
        const gfx::Rect p = slotPixels(sc, i);
        // The slot layer clips the photo, whose own frame is relative to the slot and may reach
        // beyond it.
        auto slot = ui::Layer::make();
        slot->setContentsScale(S);
        slot->setFrame({p.x() / S, p.y() / S, p.width() / S, p.height() / S});
        slot->setMasksToBounds(true);
        auto photo = ui::Layer::make();
        photo->setContentsScale(S);
        photo->setFrame(part.frame);
        photo->setContents(part.picture);
        slot->addSublayer(photo);
        root->addSublayer(slot);
    }
    if (state.textImage) {
        // Placed on whole export pixels.
        const gfx::Rect t = state.textFrame;
        const double K = sc.K;
        const double x = std::trunc(K * t.x()), w = std::trunc(K * t.width()), h = std::trunc(K * t.height());
        // The vertical position is rounded from the bottom edge, then turned back into a top
        // offset. With H 1000, K 2, y 400.25 and height 30, bottom is trunc(1000 - 860.5) = 139
        // and the top is 1000 - 139 - 60 = 801, where rounding y directly would give 800.
        const double bottom = std::trunc(sc.H - K * (t.y() + t.height()));
        auto text = ui::Layer::make();
        text->setContentsScale(S);
        text->setFrame({x / S, (sc.H - bottom - h) / S, w / S, h / S});
        text->setContents(state.textImage);
        root->addSublayer(text);
    }
    return root;
}

}  // namespace

// Sets the template's defaults after the base class has done its own setup, then builds the
// caption. The paddings and title sizes set here feed both the on-screen layout and the export.
void LocationCollageView::initView() {
    LabSlotTemplate::initView();
    auto& s = mutableSettings();
    hasExtraText = true;
    s.allowAdd = true;
    s.maxNodeCount = 9;
    s.canvasRatio = k4of3;
    s.itemRatio = 0.75;
    s.itemRatioString = "3:4";
    s.allowItemRatio = true;
    s.paddingLeft = s.paddingTop = thumb() ? 15 : 50;
    s.itemSpacing = thumb() ? 1 : 0;
    s.canvasColorArray = {white()};
    setBackgroundColor(white());
    titleFontSize = thumb() ? 14 : 18;
    titleHeight = thumb() ? 25 : 30;
    titleSpacingY = thumb() ? 5 : 10;
    const std::string today = PublicFunction::localTimeStringWithUTCTime(base::currentDate());
    // Kept as the first caption, which textFieldShouldReturn puts back when the field is left
    // empty.
    titleString = thumb() ? today : base::localized("Vistaloom Pro") + " \u2022 " + today;

    nodeArray.clear();
    if (thumb()) {
        for (long i = 0; i < 5; ++i) addSlot(i, 0.75, i + 1, std::nullopt);
    }

    // Drops an earlier title first, so that running this again doesn't leave two captions on the
    // view.
    if (titleView) titleView->removeFromSuperview();
    title_.reset();
    titleView = ui::make<ui::View>(gfx::Rect{});
    addSubview(titleView);
    auto node = TextNode::make();
    node->alignment = 1;
    node->textColorArray = {black()};
    node->fontSize = titleFontSize;
    node->wording = titleString;
    node->setupBounds();
    // The view owns title_, which holds these blocks, so a strong reference in them would form a
    // cycle and keep the view alive.
    auto weak = weakSelf<LocationCollageView>();
    std::weak_ptr<ui::TextFieldDelegate> delegate;
    if (auto self = weak.lock()) delegate = std::static_pointer_cast<ui::TextFieldDelegate>(self);
    title_ = std::make_unique<InPlaceCaption>(node, delegate, 1);
    title_->tapBlock = [weak] {
        if (auto self = weak.lock()) self->titleTapAction();
    };
    title_->changeBlock = [weak] {
        if (auto self = weak.lock()) self->reloadTitleView();
    };
    title_->setFrameHidden(thumb());
    titleView->addSubview(title_->itemView);

    if (!thumb()) {
        initPlaceholderView();
        layoutPlaceholder();
    }
    if (thumb()) reloadDataAtIndex(-1);
}

void LocationCollageView::layoutPlaceholder() {
    if (!placeholderView) return;
    placeholderLabel->setFrame({0, 180, 330, 20});
    placeholderView->setBounds({0, 0, 330, 200});
    placeholderButton->setFrame(placeholderView->bounds());
    placeholderLayer->setFrame({0, 0, 330, 160});
    // This runs on every setupViews, so the old cards must go before new ones are added. The loop
    // walks a copy because removing a layer changes the list of sublayers.
    for (const auto& sub : std::vector<std::shared_ptr<ui::Layer>>(placeholderLayer->sublayers())) sub->removeFromSuperlayer();
    // Three portrait photos side by side.
    for (double x : {20.0, 120.0, 220.0}) {
        auto card = ui::Layer::make();
        card->setFrame({x, 20, 90, 120});
        card->setContentsScale(screenScale());
        card->setBackgroundColor(placeholderLayer->borderColor());
        card->setCornerRadius(10);
        card->setMasksToBounds(true);
        placeholderLayer->addSublayer(card);
    }
}

void LocationCollageView::setTitleNode(const TextNodePtr& node) {
    if (!title_ || !node) return;
    title_->node = node;
    reloadTitleView();
}

// Width in points of the whole strip with its side paddings, at least two photos wide even when
// empty. With height 600, padding 50, title 30 + 10 and ratio 0.75, a photo is trunc(0.75 * 460) =
// 345 wide; three photos without spacing give 1035 + 100 = 1135, and none or one gives 690 + 100 =
// 790.
long LocationCollageView::collageContentWidth() const {
    const LabSettings& s = settings();
    const double H = bounds().height();
    const double w = std::trunc(s.itemRatio * std::trunc(H - 2 * double(s.paddingTop) - titleHeight - titleSpacingY));
    const double n = double(nodeArray.size());
    const double strip = std::max(n * w + (n - 1) * double(s.itemSpacing), 2 * w);
    return long(strip + 2 * double(s.paddingLeft));
}

// Thumbnails, and views not allowed to load images, stop after the base class's work. Otherwise
// the slot views are rebuilt from nodeArray, and adding is switched off once maxNodeCount is
// reached.
void LocationCollageView::reloadData() {
    LabSlotTemplate::reloadData();
    if (thumb() || !allowLoadImage) return;
    for (const auto& view : itemViewArray) view->removeFromSuperview();
    itemViewArray.clear();
    for (std::size_t i = 0; i < nodeArray.size(); ++i) addSlotView(std::nullopt);
    mutableSettings().enableAdd = long(nodeArray.size()) < settings().maxNodeCount;
}

void LocationCollageView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& s = settings();
    const double W = bounds().width(), H = bounds().height();
    const double content = double(collageContentWidth());
    if (content > 0 && H > 0) setContentSize({content, H});
    // Scrolling is needed just when the strip is wider than the view.
    setScrollEnabled(W < content);
    // The photos take the height left between the paddings after the title line and its spacing;
    // the width follows from the item ratio.
    const double hI = H - 2 * double(s.paddingTop) - titleHeight - titleSpacingY;
    const double wI = s.itemRatio * hI;
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size(); ++i)
        placeSlot(i, {double(s.paddingLeft) + double(i) * (wI + double(s.itemSpacing)), double(s.paddingTop), wI, hI});
    if (placeholderView) {
        layoutPlaceholder();
        placeholderView->setCenter({W / 2, H * 0.45});
    }
    reloadTitleView();
}

// Fits the caption into a line along the bottom. The line spans the content width, not the visible
// width, so it belongs to the whole strip and scrolls with it. At height 600 with the full-size
// defaults it starts at 520, 10 points below the photos, which end at 510.
void LocationCollageView::reloadTitleView() {
    if (!title_ || !titleView) return;
    const double H = bounds().height();
    const double width = double(collageContentWidth());
    titleView->setFrame({0, H - titleHeight - double(settings().paddingTop), width, titleHeight});
    titleView->setHidden(nodeArray.empty());
    title_->layoutFilling({0, 0, width, titleHeight}, thumb() ? 2 : 3);
}

// Opens the caption for editing and records its field as the active one before editTitleBlock
// runs, so the editor finds that state already in place.
void LocationCollageView::titleTapAction() {
    if (!title_) return;
    editingExtraText = true;
    title_->beginEditing();
    title_->dashLayer->setLineWidth(2);
    editingTextField = title_->textField;
    if (editTitleBlock) editTitleBlock();
}

// The caption's own field is committed and laid out again, since the new text may need a different
// fit. Any other field is just dismissed and hidden.
bool LocationCollageView::textFieldShouldReturn(ui::TextField& field) {
    if (title_ && &field == title_->textField.get()) {
        // An empty caption takes back the first one.
        if (field.text().empty()) field.setText(titleString);
        title_->commitReturn(field);
        reloadTitleView();
    } else {
        field.resignFirstResponder();
        field.setHidden(true);
    }
    return true;
}

bool LocationCollageView::resignCaptions() {
    if (title_) title_->textField->resignFirstResponder();
    return true;
}

void LocationCollageView::endEditingView() {
    LabSlotTemplate::endEditingView();
    editingExtraText = false;
    if (title_) title_->endEditing(1);
}

LabThumbGeometry LocationCollageView::thumbGeometry() const {
    LabThumbGeometry g;
    g.titleHeight = titleHeight;
    g.titleSpacingY = titleSpacingY;
    return g;
}

// --- Export -------------------------------------------------------------------------------------------

LocationCollageView::ExportStrip LocationCollageView::exportStrip(const LabSettings& s, double th, double ts, gfx::Size viewSize,
                                                                  std::size_t count, double minWidth) {
    ExportStrip e;
    const double shorter = std::min(viewSize.width, viewSize.height);
    e.k = shorter > 0 ? minWidth / shorter : 1;
    e.eL = std::trunc(e.k * double(s.paddingLeft));
    e.eT = std::trunc(e.k * double(s.paddingTop));
    // Clamped so that paddings and title larger than the target give empty slots instead of a
    // negative height.
    e.hE = std::max(0.0, std::trunc(minWidth - e.eT - e.k * (double(s.paddingTop) + ts + th)));
    e.wE = std::trunc(s.itemRatio * e.hE);
    e.gap = e.k * double(s.itemSpacing);
    const double n = double(count);
    // The gaps are rounded down as one sum, which loses less than a pixel in total: three gaps of
    // 2.5 count as 7, not 6.
    const double strip = count > 0 ? n * e.wE + std::trunc((n - 1) * e.gap) : 0;
    // Never narrower than two photos: the width the canvas shows.
    e.size = {std::max(strip, 2 * e.wE) + 2 * e.eL, std::trunc(e.eT + e.hE + e.k * (ts + double(s.paddingTop) + th))};
    return e;
}

// Must run before either renderer, because those take their sizes from the state filled here.
// Everything that depends on live views, such as the title frame, the screen scale and the caption
// picture, is read now, so the drawing code needs no view.
gfx::Size LocationCollageView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    auto& state = static_cast<LocationCollageExportState&>(preparingState());
    const ExportStrip strip = exportStrip(settings(), titleHeight, titleSpacingY, viewSize, nodeArray.size(), minWidth);
    const gfx::Size size = strip.size;
    state.pixelSize = size;
    const double k = strip.k;
    state.pixelsPerPoint = k;
    state.eL = strip.eL;
    state.eT = strip.eT;
    state.wE = strip.wE;
    state.hE = strip.hE;
    state.gap = strip.gap;
    const double e = screenScale();
    state.screenScale = e;
    state.textFrame = titleView ? titleView->frame() : gfx::Rect{};
    textFrame = state.textFrame;
    state.textImage = nullptr;
    if (title_ && titleView && !nodeArray.empty()) {
        // Centred on the line, shrunk to its height and width, never grown.
        const gfx::Size line = titleView->bounds().size;
        state.textImage = captionBlockPicture(
            line, {{title_->node, {0, 0, line.width, line.height}, {line.width / 2, line.height / 2}, std::nullopt, true}}, k / e);
    }
    return size;
}

// Renders the prepared state; minWidth is ignored because the size was fixed during preparation.
// Returns null when no matching state exists or the size is below one pixel.
gfx::ImagePtr LocationCollageView::labScreenshotWithMinWidth(double minWidth) {
    auto state = std::dynamic_pointer_cast<LocationCollageExportState>(exportState());
    if (!state) return nullptr;
    (void)minWidth;
    StripScene sc;
    if (!makeScene(*state, &sc)) return nullptr;
    fetchPhotos(*state, sc);
    gfx::ImagePtr out = renderLayerTree([&] { return sceneTree(*state, sc); }, int(sc.W), int(sc.H), sc.S, sc.opaque);
    // The images are released after drawing, so another render needs a fresh preparation; without
    // it the caption would be absent and the canvas would fall back to its plain colour.
    state->bgGradientImg = nullptr;
    state->textImage = nullptr;
    return out;
}

// Takes the same path as the screenshot but encodes to JPEG. The early failures return an empty
// vector and, if error is given, a message in it.
std::vector<std::uint8_t> LocationCollageView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<LocationCollageExportState>(exportState());
    if (!state) {
        if (error) *error = "no export was prepared";
        return {};
    }
    (void)minWidth;
    StripScene sc;
    if (!makeScene(*state, &sc)) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    fetchPhotos(*state, sc);
    std::vector<std::uint8_t> out =
        layerTreeJPEG([&] { return sceneTree(*state, sc); }, int(sc.W), int(sc.H), sc.S, sc.opaque, 0, quality, error);
    state->bgGradientImg = nullptr;
    state->textImage = nullptr;
    return out;
}

// --- Editor -------------------------------------------------------------------------------------------

size_rules::Result LocationCollageView::canvasSize(const size_rules::Input& in, double th, double ts) {
    return size_rules::locationRow(in, th, ts);
}

// Registers the factory for this type and the setup the editor uses to create, size and wire it.
void LocationCollageView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<LocationCollageView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "locationCollageView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<LocationCollageView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* strip = dynamic_cast<LocationCollageView*>(&view);
        // The fallbacks 30 and 10 equal the title height and spacing that initView gives a
        // full-size view.
        return canvasSize(labSizeInput(view, context), strip ? strip->titleHeight : 30, strip ? strip->titleSpacingY : 10).size();
    };
    setup.wire = [](LabBaseView& view, const std::weak_ptr<LabEditorHost>& host) {
        auto* strip = dynamic_cast<LocationCollageView*>(&view);
        if (!strip) return;
        // The block is stored in the view itself, so it holds the view weakly; a strong reference
        // would keep the view alive through its own member. The host is weak as well, and a tap
        // does nothing once either is gone.
        auto weak = strip->weakSelf<LocationCollageView>();
        strip->editTitleBlock = [host, weak] {
            auto editor = host.lock();
            auto self = weak.lock();
            if (!editor || !self) return;
            // The callback locks the view anew, since the view may have gone by the time the
            // editor calls back, and lays the caption out again.
            editor->editCaptionNode(self->titleNode(), true, [weak] {
                if (auto again = weak.lock()) again->reloadTitleView();
            });
        };
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
