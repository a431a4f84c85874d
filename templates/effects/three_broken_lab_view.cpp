/*
 * Lays out a one-photo view with a title below it, and keeps a row of colour buttons in step with
 * the photo's picture. Layout runs through setupViews, which fits the title before it sizes the
 * title's holder and rebuilds the buttons. A new picture starts loadCubeColors, which works off
 * the main thread and returns to the main queue to store its result in the first node's tubeArray.
 * The buttons, their action and the editor's colour hook all read that array. The registration at
 * the end hands the view to the canvas registry and the editor.
 */
#include "templates/effects/three_broken_lab_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "editor/lab_setup_rules.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/ui/button.h"
#include "platform/ui/make.h"
#include "templates/effects/color_tube_lab_view.h"
#include "toolkit/image_manager.h"

namespace vl {

gfx::Path ThreeBrokenLabView::stripPath(double c, double a, double g) {
    // Three strips and two gaps fill the width exactly: with c = 320 and g = 10, each strip is 100
    // wide and they start at 0, 110 and 220, the last ending at 320.
    const double sw = (c - 2 * g) / 3;
    gfx::Path p;
    for (int i = 0; i < 3; ++i) p.addRect({double(i) * (sw + g), 0, sw, a});
    return p;
}

gfx::Path ThreeBrokenLabView::maskPath(double c, double a, double g) const { return stripPath(c, a, g); }

void ThreeBrokenLabView::initView() {
    // A pick started before this reset carries an older generation, so its colours are dropped
    // when it returns.
    ++colorGeneration_;
    colorsPending_ = 0;
    showingColors_ = false;
    for (const auto& button : colorButtonArray) button->removeFromSuperview();
    colorButtonArray.clear();
    initPhotoCaption(gfx::Color::displayP3(0, 0, 0, 1));
    auto& s = mutableSettings();
    s.allowPaddingAll = true;
    titleFontSize = thumb() ? 12 : 32;
    s.itemSpacing = thumb() ? 4 : 8;
    s.paddingLeft = thumb() ? 15 : 40;
    s.paddingRight = s.paddingTop = s.paddingBottom = s.paddingLeft;

    auto title = TextNode::make();
    title->alignment = 1;
    title->fontType = FontStyleTypeBold;
    title->wording = base::localized("Vistaloom Pro");
    title->fontSize = titleFontSize;
    title->paddingLeft = title->paddingTop = 0;
    title->textColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    title->setupBounds();
    addCaption(title, 2);
    if (thumb()) reloadDataAtIndex(-1);
}

void ThreeBrokenLabView::reloadTextView() {
    if (captions_.empty()) return;
    InPlaceCaption& title = *captions_[0];
    const gfx::Size t = title.measure();
    const double W = bounds().width(), H = bounds().height();
    double fit = widthFit(t.width, W);
    const double limit = double(0.4f) * H;
    if (t.height * fit > limit && t.height > 0) fit *= limit / (t.height * fit);
    title.layout(fit, {W / 2, fit * t.height / 2}, thumb() ? 2 : 3);
    // Kept for pictureItems, which gives the export the same fit instead of working out a new one.
    titleScale = fit;
}

void ThreeBrokenLabView::setupViews() {
    LabBaseView::setupViews();
    if (!itemView) return;
    itemView->setAllowTap(!thumb());
    // Must come before bottomView is sized below, since that height is read from the caption as
    // laid out here.
    reloadTextView();
    const LabSettings& s = settings();
    const double W = bounds().width(), H = bounds().height();
    const double c = W - double(s.paddingLeft) - double(s.paddingRight);
    layoutPhoto({double(s.paddingLeft), double(s.paddingTop), c, photoHeight(c)}, double(s.itemSpacing));
    const double h = captions_.empty() ? 0 : captions_[0]->itemView->bounds().height();
    bottomView->setBounds({0, 0, W, h});
    // Puts the holder's foot paddingBottom above the view's: with H = 600, a padding of 40 and h =
    // 100, the centre is at 510 and the holder spans 460 to 560.
    bottomView->setCenter({W / 2, H - double(s.paddingBottom) - h / 2});
    // Last, because the buttons take their widths and positions from itemView's current bounds.
    rebuildButtons();
}

LabThumbGeometry ThreeBrokenLabView::thumbGeometry() const {
    LabThumbGeometry geometry;
    if (TextNodePtr node = titleNode()) geometry.titleNodeHeight = node->bounds.height();
    return geometry;
}

std::vector<CaptionPictureItem> ThreeBrokenLabView::pictureItems() const {
    std::vector<CaptionPictureItem> items = PhotoCaptionView::pictureItems();
    // The title keeps the canvas's fit: the copy is already set at the export's size.
    for (auto& item : items) item.bodyScale = titleScale;
    return items;
}

// --- Colour buttons ----------------------------------------------------------------------------------------

void ThreeBrokenLabView::loadCubeColors() {
    if (nodeArray.empty()) return;
    // The worker reads this copy, not the live node, which the main thread may go on changing; the
    // result finds its way back by nid.
    const LabNodePtr node = std::make_shared<LabNode>(*nodeArray.front());
    const std::uint64_t generation = ++colorGeneration_;
    ++colorsPending_;
    auto weak = weakSelf<ThreeBrokenLabView>();
    const std::int64_t nid = node->nid;
    base::DispatchQueue::global(base::DispatchQueue::Priority::High).async([weak, node, generation, nid] {
        gfx::ImagePtr picture = node->image() ? node->image() : node->demoImg();
        if (node->asset()) {
            // The synchronous request lets the callback write to the local picture by reference
            // before the colours are picked. If it is not called, the node's own or demo picture
            // stays in use.
            ImageManager::sharedInstance().getThumbImageFromPHAsset(
                *node->asset(), {320, 320}, /*synchronous=*/true,
                [&picture](const gfx::ImagePtr& image, const std::string&, const std::string&) { picture = image; });
        }
        const std::vector<gfx::Color> colours = ColorTubeLabView::tubeColors(picture);
        base::DispatchQueue::main().async([weak, colours, generation, nid] {
            auto self = weak.lock();
            if (!self) return;
            // Counted down before the generation test, so a pick overtaken by a newer one gives
            // back its count too.
            --self->colorsPending_;
            if (self->colorGeneration_ != generation) return;   // a newer picture is being picked
            // Looked up again because the node may have gone from the view while the colours were
            // being picked.
            const LabNodePtr target = self->nodeWithId(nid);
            if (!target) return;
            target->tubeArray = colours;
            target->tubeColor = colours.front();
            self->rebuildButtons();
        });
    });
}

// Removes the old row before any early return, so a photo left with fewer than two colours shows
// no stale buttons.
void ThreeBrokenLabView::rebuildButtons() {
    for (const auto& button : colorButtonArray) button->removeFromSuperview();
    colorButtonArray.clear();
    if (!itemView || nodeArray.empty()) return;
    const auto& colours = nodeArray.front()->tubeArray;
    const std::size_t n = colours.size();
    if (n < 2) return;
    const double iw = itemView->bounds().width(), ih = itemView->bounds().height();
    // The buttons share the photo's width and are square up to 80 points: at 320 wide, five
    // colours give 64 x 64 and two give 160 x 80.
    const double w = iw / double(n), h = std::min(w, 80.0);
    auto weak = weakSelf<ThreeBrokenLabView>();
    for (std::size_t k = 0; k < n; ++k) {
        auto button = ui::make<ui::Button>(gfx::Rect{double(k) * w, ih - h, w, h});
        button->setBackgroundColor(colours[k]);
        // A pick may finish while the colour panel is open, so new buttons take the visibility
        // last asked for.
        button->setHidden(!showingColors_);
        // The view owns the button, so a strong capture here would keep both alive in a cycle.
        button->addTarget([weak, k](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->colorAction(k);
        }, ui::ControlEvents::TouchUpInside);
        itemView->addSubview(button);
        colorButtonArray.push_back(button);
    }
}

void ThreeBrokenLabView::showCubeColors(bool show) {
    showingColors_ = show;
    for (const auto& button : colorButtonArray) button->setHidden(!show);
}

void ThreeBrokenLabView::colorAction(std::size_t index) {
    // The template has one photo: its colours are the row's, whichever slot is selected.
    if (nodeArray.empty() || index >= colorButtonArray.size()) return;
    LabNode& node = *nodeArray.front();
    if (index >= node.tubeArray.size()) return;
    // Holds the button itself, so it outlives a rebuild of the row set off by the calls below, and
    // can still be enabled again at the end.
    const std::shared_ptr<ui::Button> button = colorButtonArray[index];
    button->setEnabled(false);
    const gfx::Color colour = node.tubeArray[index];
    node.tubeColor = colour;
    editSettings([colour](LabSettings& s) {
        s.canvasColorArray = {colour};
        s.allowBlurBg = false;
    });
    // The old background is cleared before setupContainerBackground runs, so that call finds only
    // the new colour and no leftover picture.
    bgAsset.reset();
    bgImage = nullptr;
    bgBlurImage = nullptr;
    setupContainerBackground();
    if (colorBlock) colorBlock(colour);
    button->setEnabled(true);
}

// --- Editor ------------------------------------------------------------------------------------------------

gfx::Size ThreeBrokenLabView::canvasSizeForWidth(double width, double maxHeight) const {
    const size_rules::Input in = labSizeInput(*this, width, maxHeight, width);
    // The footer is the height setupViews last gave bottomView, so a size asked for after the
    // title changes is current only once the layout has run again.
    const double footer = bottomView ? bottomView->bounds().height() : 0;
    return size_rules::paperOr(in, [footer](const size_rules::Input& i) { return size_rules::singleSlotWithFooter(i, footer); }).size();
}

void ThreeBrokenLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<ThreeBrokenLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "threeBrokenView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<ThreeBrokenLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* broken = dynamic_cast<ThreeBrokenLabView*>(&view);
        return broken ? broken->canvasSizeForWidth(context.minWidth, context.maxContainerHeight) : gfx::Size{};
    };
    setup.wire = [](LabBaseView& view, const std::weak_ptr<LabEditorHost>& host) {
        auto* broken = dynamic_cast<ThreeBrokenLabView*>(&view);
        if (!broken) return;
        auto weak = broken->weakSelf<ThreeBrokenLabView>();
        // This block is stored in the view, so it holds the view and the editor weakly and does
        // nothing once either is gone.
        broken->editTitleBlock = [host, weak] {
            auto editor = host.lock();
            auto self = weak.lock();
            if (!editor || !self) return;
            // The layout runs again after the edit because the title's fit and the holder's height
            // both depend on its text.
            editor->editCaptionNode(self->titleNode(), true, [weak] {
                if (auto again = weak.lock()) again->setupViews();
            });
        };
    };
    setup.hooks.colors = [](const LabBaseView& view) {
        return view.nodeArray.empty() ? std::vector<gfx::Color>{} : view.nodeArray.front()->tubeArray;
    };
    setup.hooks.endPanelEditing = [](LabBaseView& view) {
        if (auto* broken = dynamic_cast<ThreeBrokenLabView*>(&view)) broken->showCubeColors(false);
    };
    setup.hooks.panel.showCanvasColors = [](LabBaseView& view, bool show, std::function<void()> picked) {
        auto* broken = dynamic_cast<ThreeBrokenLabView*>(&view);
        if (!broken) return;
        if (show) {
            // Set each time the panel opens, so a press reports to the callback of the latest
            // opening.
            broken->colorBlock = [picked](const gfx::Color&) {
                if (picked) picked();
            };
        } else {
            broken->endEditingView();
        }
        broken->showCubeColors(show);
    };
    // The view has a title but no second caption, so the second text is ignored and nullopt passed
    // on.
    setup.hooks.panel.shotCaptions = [](LabBaseView& view, const std::string& title, const std::optional<std::string>&) {
        if (auto* broken = dynamic_cast<ThreeBrokenLabView*>(&view)) broken->setShotCaptions(title, std::nullopt);
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
