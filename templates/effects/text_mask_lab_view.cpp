/*
 * Shows one photo through the letters of a text and exports the same picture as an image or a
 * JPEG. The measured box of maskNode drives the rest: it gives the item ratio, the ratio sizes the
 * panel and the photo's cut, and makeTextMaskPair turns the node into mask and outline layers. An
 * edit must therefore measure the text again before the next layout rebuilds those layers. An
 * export has two stages: prepareWithMinWidth copies the geometry and the text into the export
 * state, then the render calls build a scene and its layer tree from that state. registerLabs
 * connects the view to the lab registry and the editor's hooks.
 */
#include "templates/effects/text_mask_lab_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/layer_tree_export.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/gfx/context.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/view.h"
#include "templates/effects/effects_photo_support.h"
#include "templates/effects/text_mask_pair.h"
#include "toolkit/date_function.h"
#include "toolkit/public_function.h"

namespace vl {

// --- Building -----------------------------------------------------------------------------------------

void TextMaskLabView::initView() {
    LabBaseView::initView();
    LabSettings& s = mutableSettings();
    s.allowPaddingAll = true;
    s.allowCanvasRatio = true;
    // The division runs in float and is then widened, giving about 1.77777779, so an exact
    // comparison with the double 16.0 / 9 fails.
    s.canvasRatio = double(16.0f / 9.0f);
    s.canvasRatioString = base::localized("Auto");
    s.itemRatioString = "16:9";
    s.allowItemRatio = false;
    s.canvasColorArray = {gfx::Color::displayP3(0, 0, 0, 1)};
    setBackgroundColor(s.canvasColorArray.front());

    maskNode = TextNode::make();
    maskNode->fontType = FontStyleTypeBold;
    // The calendar year of today.
    const std::string today = PublicFunction::todayString();
    // A string of four characters or fewer is not cut, and the wording stays as TextNode::make
    // left it.
    if (today.size() > 4) maskNode->wording = today.substr(0, 4);
    maskNode->fontSize = thumb() ? 60 : 100;
    maskNode->paddingTop = maskNode->paddingLeft = 5;
    // A fraction of the panel, not points: makeTextMaskPair multiplies it by the panel's size, so
    // 0.5 and 0.5 centre the text at any size.
    maskNode->ratioCenter = {0.5, 0.5};
    maskNode->alignment = 1;
    // The box is measured only once wording, font, size and paddings are set. refreshItemRatio
    // reads that box, and the photo node further down is cut to the resulting ratio, so this order
    // must hold.
    maskNode->setupBounds();
    textLoaded = false;
    refreshItemRatio();

    // The rest of the class reads only the front node, so a repeated initView starts from an empty
    // array instead of appending behind the old node.
    nodeArray.clear();
    auto node = LabNode::make();
    if (thumb())
        node->setupWithPhoto(labDemoImage(1), itemRatio());
    else
        node->reloadWithTargetRatio(itemRatio());
    nodeArray.push_back(node);

    // The views are created once. A repeated initView keeps them, with their tap block and mask,
    // and only sets the thumb and tap flags again.
    if (!bodyView) {
        bodyView = ui::make<ui::View>(gfx::Rect{});
        bodyView->setClipsToBounds(true);
        bodyView->layer()->setBorderWidth(0);
        addSubview(bodyView);
        itemView = ui::make<LabItemView>(bounds());
        bodyView->addSubview(itemView);
        // The view owns itemView, which stores this block. A strong capture would form a cycle
        // that keeps both alive, hence the weak pointer and the lock on each tap.
        itemView->tapBlock = [weak = weakSelf<TextMaskLabView>()](LabItemView* item) {
            auto self = weak.lock();
            if (!self) return;
            self->setEditingIndex(0);
            if (self->selectBlock && item) self->selectBlock(item->node());
        };
        imgMaskLayer = ui::Layer::make();
        imgMaskLayer->setContentsScale(screenScale());
        imgMaskLayer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
        // A layer mask works by alpha, so a filled background here would reveal the whole photo
        // instead of only the letters.
        imgMaskLayer->setBackgroundColor(std::nullopt);
        itemView->layer()->setMask(imgMaskLayer);
        strokeTextLayer = nullptr;
    }
    itemView->setThumb(thumb());
    itemView->setAllowTap(!thumb());
    if (thumb()) reloadDataAtIndex(-1);
}

double TextMaskLabView::textRatio() const {
    if (!maskNode) return 1;
    const gfx::Size b = maskNode->bounds.size;
    // Both sides must exceed 1, so a 1 x 40 box gives 1 rather than 0.025. An unmeasured box thus
    // cannot make setupViews divide by zero.
    return b.height > 1 && b.width > 1 ? b.width / b.height : 1;
}

void TextMaskLabView::refreshItemRatio() { mutableSettings().itemRatio = textRatio(); }

// Updates the numbers and the photo's cut only. The mask layers on screen are replaced by
// reloadTextMask, which setupViews runs.
void TextMaskLabView::maskTextEdited() {
    if (!maskNode) return;
    maskNode->setupBounds();
    refreshItemRatio();
    if (!nodeArray.empty() && nodeArray.front()) nodeArray.front()->reloadWithTargetRatio(itemRatio());
}

bool TextMaskLabView::placeMaskText(const std::string& locality) {
    // An empty name is refused without setting textLoaded, so a later, real name can still be
    // placed. The flag also blocks further names until the textLoaded hook clears it.
    if (textLoaded || !maskNode || locality.empty()) return false;
    maskNode->wording = locality;
    maskTextEdited();
    textLoaded = true;
    return true;
}

// --- Layout -------------------------------------------------------------------------------------------

void TextMaskLabView::setupViews() {
    LabBaseView::setupViews();
    if (!bodyView) return;
    // Reads the box as last measured and does not measure it, so a change of wording has to pass
    // through maskTextEdited first.
    refreshItemRatio();
    itemView->setAllowTap(!thumb());
    const LabSettings& s = settings();
    const double W = bounds().width(), H = bounds().height();
    const double L = double(s.paddingLeft), R = double(s.paddingRight), T = double(s.paddingTop), B = double(s.paddingBottom);
    const double r = itemRatio();
    // Width first, height as the fallback. With a 390 x 300 view, side paddings of 20 and top and
    // bottom of 30, w is 350. A ratio of 2 gives h = 175, which fits. A ratio of 1 gives h = 350,
    // and 410 > 300, so h becomes 240 and w 240.
    double w = W - L - R, h = w / r;
    if (T + h + B > H) {
        h = H - T - B;
        w = r * h;
    }
    // Paddings larger than the view would give negative sides: a width of 30 with 20 on each side
    // gives -10, which becomes 0.
    w = std::max(0.0, w);
    h = std::max(0.0, h);
    bodyView->setFrame({L, T, w, h});
    itemView->setFrame({0, 0, w, h});
    imgMaskLayer->setFrame({0, 0, w, h});
    // Kept for the export, which scales this frame. reloadTextMask comes last because it takes the
    // panel's size from imgMaskLayer, whose frame has just been set.
    bodyFrame = bodyView->frame();
    reloadTextMask();
}

void TextMaskLabView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (itemView) itemView->configWithNode(nodeArray.empty() ? nullptr : nodeArray.front(), allowLoadImage);
}

void TextMaskLabView::reloadTextMask() {
    if (!maskNode || !imgMaskLayer || !bodyView) return;
    const gfx::Size panel = imgMaskLayer->bounds().size;
    TextMaskPair pair = makeTextMaskPair(*maskNode, panel);
    // The layers are built anew on each call, so the previous ones must leave the tree first or
    // the old letters would still show the photo.
    if (maskTextLayer) maskTextLayer->removeFromSuperlayer();
    maskTextLayer = pair.mask;
    maskTextLayer->setContentsScale(screenScale());
    imgMaskLayer->addSublayer(maskTextLayer);
    if (strokeTextLayer) strokeTextLayer->removeFromSuperlayer();
    // Null when the stroke width is 0, which is how an outline drawn earlier disappears.
    strokeTextLayer = pair.outline;
    if (strokeTextLayer) {
        strokeTextLayer->setContentsScale(screenScale());
        // Added beside the masked item view, not inside it, so the letter mask does not clip the
        // outline. Both start at the body's origin, so the same centre suits mask and outline.
        bodyView->layer()->addSublayer(strokeTextLayer);
    }
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size TextMaskLabView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    // The requested width applies to the shorter side: a 390 x 300 view asked for 600 gives 780 x
    // 600.
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    // The static cast relies on makeExportState, which creates a TextMaskExportState for this
    // class.
    auto& state = static_cast<TextMaskExportState&>(preparingState());
    state.pixelSize = size;
    // A copy, so editing the text after this point does not change an export already prepared.
    state.maskNode = maskNode ? maskNode->copiedNode() : nullptr;
    state.bodyFrame = bodyFrame;
    state.bgBlurImage = settings().allowBlurBg ? bgBlurImage : nullptr;
    state.screenScale = screenScale();
    return size;
}

namespace {

// What the text mask's export draws, frozen once: its numbers and the photo fetched at the pixels
// its slot covers (once for all the strips).
struct TextMaskScene {
    double W = 0, H = 0, S = 1, k = 1;
    gfx::ImagePtr background;
    bool opaque = false;
    gfx::ImagePtr photo;
};

bool makeScene(TextMaskExportState& state, TextMaskScene* scene) {
    state.missingPhotoCount = 0;
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    // The photo's own metadata, read again for every export.
    state.imageInfo = node ? effects::ownMetadata(*node) : std::nullopt;
    const LabSettings& s = *state.settings;
    TextMaskScene& sc = *scene;
    sc.W = state.pixelSize.width;
    sc.H = state.pixelSize.height;
    // Written as a negated test so that a NaN side is refused as well as one below a pixel.
    if (!(sc.W >= 1 && sc.H >= 1)) return false;
    sc.S = state.screenScale > 0 ? state.screenScale : 1;
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    // Factor from view points to export points. A 390 x 300 view exported at 1560 x 1200 pixels
    // with a screen scale of 3 gives 1200 / 300 / 3 = 1.333, hence a tree of 520 x 400 points.
    sc.k = shorter > 0 ? std::min(sc.W, sc.H) / shorter / sc.S : 1 / sc.S;
    sc.background = state.allowCanvasBg ? state.bgGradientImg : nullptr;
    // The blurred photo wins over the gradient when both are present.
    if (state.bgBlurImage && s.allowBlurBg) sc.background = state.bgBlurImage;
    sc.opaque = sc.background || (!s.canvasColorArray.empty() && s.canvasColorArray.front().alpha() >= 1);
    const double ew = state.bodyFrame.width() * sc.k, eh = state.bodyFrame.height() * sc.k;
    if (node && !node->emptyNode() && ew > 0 && eh > 0) {
        bool missing = false;
        // Rounded up so that the request is not smaller than the slot: 700.4 pixels become 701. An
        // empty node or a panel without area never gets here and so does not count as missing.
        sc.photo = LabSlotScreenshot::fetchPhoto(*node, {std::ceil(ew * sc.S), std::ceil(eh * sc.S)}, &missing);
        if (missing) ++state.missingPhotoCount;
    }
    return true;
}

// The export's layer tree: the canvas, the panel with the photo seen through the letters, and the
// letters' outline. A fresh tree (and text layers) each call.
std::shared_ptr<ui::Layer> sceneTree(const TextMaskExportState& state, const TextMaskScene& sc) {
    const LabSettings& s = *state.settings;
    const double S = sc.S, k = sc.k;
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    auto root = ui::Layer::make();
    // Frames are in points. Dividing by S here and drawing at contents scale S gives back exactly
    // W x H pixels.
    root->setFrame({0, 0, sc.W / S, sc.H / S});
    root->setContentsScale(S);
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (sc.background)
        root->setContents(sc.background);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());

    const gfx::Rect bf = state.bodyFrame;
    auto panel = ui::Layer::make();
    panel->setFrame({bf.x() * k, bf.y() * k, bf.width() * k, bf.height() * k});
    panel->setContentsScale(S);
    root->addSublayer(panel);
    const double ew = bf.width() * k, eh = bf.height() * k;
    auto slot = ui::Layer::make();
    slot->setFrame({0, 0, ew, eh});
    slot->setContentsScale(S);
    panel->addSublayer(slot);
    if (node && sc.photo) {
        auto picture = ui::Layer::make();
        picture->setContentsScale(S);
        picture->setFrame(node->frameWithWidth(ew));
        picture->setContents(sc.photo);
        slot->addSublayer(picture);
    }
    if (state.maskNode) {
        // setupBounds writes to the node, and this function may run several times for one export,
        // so it works on its own copy and leaves the state's node alone.
        std::shared_ptr<TextNode> copy = state.maskNode->copiedNode();
        copy->setupBounds();
        // Laid out at the on-screen panel size and enlarged afterwards, because the 10 point
        // margin in textMaskFit does not scale. A text 400 wide in a 350 panel shrinks to 0.85,
        // but at double size it would fit 700 unshrunk and no longer match the screen.
        TextMaskPair pair = makeTextMaskPair(*copy, bf.size);
        // Keeps view points inside and scales by k around the panel's centre, so its content
        // covers ew x eh. Mask and outline each need their own holder, as a layer has only one
        // parent.
        auto holder = [&] {
            auto layer = ui::Layer::make();
            layer->setBounds({0, 0, bf.width(), bf.height()});
            layer->setPosition({ew / 2, eh / 2});
            layer->setContentsScale(S);
            layer->setAffineTransform(gfx::AffineTransform::scale(k, k));
            return layer;
        };
        auto mask = holder();
        pair.mask->setContentsScale(S);
        mask->addSublayer(pair.mask);
        if (pair.outline) {
            auto outline = holder();
            pair.outline->setContentsScale(S);
            outline->addSublayer(pair.outline);
            panel->addSublayer(outline);
        }
        // Only the slot is masked. The outline is its sibling, added to the panel later, so it
        // lies over the photo and is not cut by the letters.
        slot->setMask(mask);
    }
    return root;
}

}  // namespace

// The width argument is ignored: the pixel size comes from the export state, so an export must
// have been prepared, otherwise the result is null.
gfx::ImagePtr TextMaskLabView::labScreenshotWithMinWidth(double) {
    auto state = std::dynamic_pointer_cast<TextMaskExportState>(exportState());
    if (!state) return nullptr;
    TextMaskScene sc;
    if (!makeScene(*state, &sc)) return nullptr;
    // The tree is passed as a builder, while the scene, with its fetched photo, is made once
    // beforehand and shared by each build.
    gfx::ImagePtr out = renderLayerTree([&] { return sceneTree(*state, sc); }, int(sc.W), int(sc.H), sc.S, sc.opaque);
    state->bgGradientImg = nullptr;
    return out;
}

// Failure gives an empty vector, with the reason in error when the caller passes a pointer. The
// width is ignored here too.
std::vector<std::uint8_t> TextMaskLabView::labJPEGWithMinWidth(double, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<TextMaskExportState>(exportState());
    if (!state) {
        if (error) *error = "no export was prepared";
        return {};
    }
    TextMaskScene sc;
    if (!makeScene(*state, &sc)) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    std::vector<std::uint8_t> out =
        layerTreeJPEG([&] { return sceneTree(*state, sc); }, int(sc.W), int(sc.H), sc.S, sc.opaque, 0, quality, error);
    state->bgGradientImg = nullptr;
    return out;
}

// --- Editor -------------------------------------------------------------------------------------------

size_rules::Result TextMaskLabView::canvasSize(const size_rules::Input& in) {
    // A chosen ratio string such as "3:4" decides the canvas, so 390 wide gives 520 high. With
    // "Auto" the text mask rule wraps the canvas around the panel.
    return size_rules::ratioStringOr(in, [](const size_rules::Input& i) { return size_rules::textMask(i); });
}

void TextMaskLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<TextMaskLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "textMaskView";
    setup.create = [](LabSetupContext&) { return std::static_pointer_cast<LabBaseView>(ui::make<TextMaskLabView>(gfx::Rect{}, false)); };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        // Must run before labSizeInput collects its values, so that the canvas follows the current
        // text box.
        if (auto* mask = dynamic_cast<TextMaskLabView*>(&view)) mask->refreshItemRatio();
        return canvasSize(labSizeInput(view, context)).size();
    };
    // Passing false here lets placeMaskText accept a name again.
    setup.hooks.textLoaded = [](LabBaseView& view, bool loaded) {
        if (auto* mask = dynamic_cast<TextMaskLabView*>(&view)) mask->textLoaded = loaded;
    };
    auto& hooks = setup.hooks.panel;
    hooks.maskTextNode = [](LabBaseView& view) -> TextNodePtr {
        auto* mask = dynamic_cast<TextMaskLabView*>(&view);
        return mask ? mask->maskNode : nullptr;
    };
    // The node argument is unused because the editor changes maskNode in place. False tells the
    // caller that the view is of another class and nothing was done.
    hooks.maskTextChanged = [](LabBaseView& view, const TextNodePtr&) {
        auto* mask = dynamic_cast<TextMaskLabView*>(&view);
        if (!mask) return false;
        mask->maskTextEdited();
        return true;
    };
    hooks.placeMaskText = [](LabBaseView& view, const std::string& locality) {
        auto* mask = dynamic_cast<TextMaskLabView*>(&view);
        return mask && mask->placeMaskText(locality);
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
