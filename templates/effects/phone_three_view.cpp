/*
 * Lays out three framed phones in a row, level or stepped by style, and connects them to the
 * editor and the export. Initialisation makes the nodes and the phone views, and layout then sizes
 * the phones and records their frames. Preparing an export copies nodes and frames into the state
 * in drawing order, and both export methods draw from that state. Layout must therefore come
 * before preparing, and preparing before exporting. The middle phone's photo also serves as the
 * source of the blurred background.
 */
#include "templates/effects/phone_three_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "templates/effects/phone_two_view.h"
#include "toolkit/device_manager.h"

namespace vl {

namespace {

constexpr std::size_t kPhones = 3;

// A device ratio usable as a divisor.
double ratioOf(const LabNode& node) {
    // A missing device, or a ratio that is zero, negative or not finite, counts as 0.5, so the sum
    // that setupViews divides by stays above zero.
    const double r = node.device ? node.device->deviceRatio() : 0;
    return std::isfinite(r) && r > 0 ? r : 0.5;
}

// Styles 0 and 2 climb two steps of spacingY; the others one (style 1 none: its spacing is 0).
bool twoSteps(std::int64_t style) { return style == 0 || style == 2; }

}  // namespace

// --- Building -----------------------------------------------------------------------------------------

void PhoneThreeView::initView() {
    LabBaseView::initView();
    auto& s = mutableSettingsAs<PhoneThreeSettings>();
    s.shadowColor = gfx::Color::displayP3(0, 0, 0, 1);
    s.shadowRadius = 0;
    s.shadowOpacity = 1;
    s.shadowOffset = {0, 0};
    s.bgBlurRadius = 20;
    s.allowItemRotate = true;
    s.allowCanvasRatio = true;
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(s.canvasColorArray.front());
    s.canvasRatio = 1;
    s.canvasRatioString = "1:1";
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    s.maxNodeCount = std::int64_t(kPhones);

    // The same model as the pair's (the third iPhone of the catalogue), a copy in every node.
    const DeviceModelPtr device = PhoneTwoView::defaultDevice();
    nodeArray.clear();
    for (std::size_t i = 0; i < kPhones; ++i) {
        auto node = LabNode::make();
        // Shifting by the index keeps the ids apart even if the nodes started from the same one.
        node->nid += std::int64_t(i);
        node->device = device ? device->copiedModel() : nullptr;
        node->borderType = 1;
        // The photo is fitted to the device's content ratio, or to a square when there is no
        // device.
        node->reloadWithTargetRatio(node->device ? node->device->contentRatio() : 1);
        node->transformAngle = 0;
        nodeArray.push_back(node);
    }

    // The views are made once; a repeated initialisation gets new nodes but keeps the phones and
    // their handlers.
    if (phones.count() == 0) {
        // The handlers are stored in slots this view owns, so a strong reference here would keep
        // the view alive for good.
        auto weak = weakSelf<PhoneThreeView>();
        for (std::size_t i = 0; i < kPhones; ++i) {
            LabItemHandler tap = [weak](LabItemView* item) {
                auto self = weak.lock();
                if (!self || !item) return;
                // The phone's index is looked up by its slot at the time of the tap, and a slot no
                // longer in the row does nothing.
                const auto& items = self->phones.itemViewArray;
                for (std::size_t j = 0; j < items.size(); ++j)
                    if (items[j].get() == item) self->tapPhone(j);
            };
            LabItemHandler update;
            if (i == 1)   // the middle photo feeds the blurred canvas
                update = [weak](LabItemView* item) {
                    if (auto self = weak.lock()) self->middlePictureChanged(item);
                };
            phones.addPhone(*this, thumb(), std::move(tap), std::move(update));
        }
    }
    // Repeated for phones kept from an earlier initialisation, which did not go through addPhone
    // this time.
    for (const auto& item : phones.itemViewArray) {
        item->setThumb(thumb());
        item->setAllowTap(!thumb());
    }
    phones.clearMarks();
    frameArray.clear();
    idxArray = {0, 1, 2};
    if (thumb()) reloadDataAtIndex(-1);
    setStyle(1);
}

std::int64_t PhoneThreeView::style() const {
    const auto* s = settings().as<PhoneThreeSettings>();
    return s ? s->style : 1;
}

// This stores the style and restacks the phones; their places change when setupViews runs.
// Bringing phone 1 and then phone 2 to the front gives the stack 0, 1, 2 from the bottom, and
// idxArray repeats that order for the export.
void PhoneThreeView::setStyle(std::int64_t style) {
    editSettings<PhoneThreeSettings>([style](PhoneThreeSettings& s) { s.style = style; });
    for (std::size_t i : {std::size_t(1), std::size_t(2)})
        if (i < phones.containerViewArray.size() && phones.containerViewArray[i])
            bringSubviewToFront(phones.containerViewArray[i]);
    idxArray = {0, 1, 2};
}

// --- Layout -------------------------------------------------------------------------------------------

void PhoneThreeView::setupViews() {
    LabBaseView::setupViews();
    // Cleared before the checks, so that a layout that stops early leaves no old frames for an
    // export to pick up.
    frameArray.clear();
    if (nodeArray.size() < kPhones || phones.count() < kPhones) return;
    for (std::size_t i = 0; i < kPhones; ++i)
        if (!nodeArray[i]) return;
    const LabSettings& st = settings();
    const std::int64_t styleNow = style();
    const double W = bounds().width(), Hc = bounds().height(), H = std::trunc(Hc);
    const double pL = double(st.paddingLeft), pT = double(st.paddingTop), g = double(st.itemSpacing);
    const double s = styleNow == 1 ? 0 : double(st.spacingY);
    // At a common height h the three phones together are h x rs wide.
    const double rs = ratioOf(*nodeArray[0]) + ratioOf(*nodeArray[1]) + ratioOf(*nodeArray[2]);

    // First the height that fits vertically. On a 400 x 300 canvas with paddings 20, itemSpacing
    // 10, spacingY 20, style 0 and ratios of 0.5, h = 300 - 40 - 20 - 20 = 220 and n = 330 + 20 +
    // 40 = 390. That fits, so x0 = 20 + 5 = 25 and y0 = 20.
    double h = H - 2 * pT - s;
    if (twoSteps(styleNow)) h -= s;
    const double n = h * rs + 2 * g + 2 * pL;
    double x0 = 0, y0 = 0;
    if (n > W) {
        // Too wide, so the width decides. The same numbers on a canvas 300 wide give h = (300 - 20
        // - 40) / 1.5 = 160, and the stepped group is centred vertically with y0 = (300 - 200) / 2
        // = 50.
        h = (W - 2 * g - 2 * pL) / rs;
        x0 = pL;
        y0 = twoSteps(styleNow) ? (Hc - (2 * s + h)) / 2 : (Hc - (s + h)) / 2;
    } else {
        x0 = pL + (W - n) / 2;
        y0 = pT;
    }
    // Paddings and spacings larger than the canvas shrink the phones to nothing instead of giving
    // them negative sizes.
    if (!std::isfinite(h) || h < 0) h = 0;
    double w[kPhones];
    for (std::size_t i = 0; i < kPhones; ++i)
        w[i] = nodeArray[i]->device ? PhoneRow::phoneWidth(*nodeArray[i]->device, h) : h;

    // The outer phones are set in from the two sides and the middle one stands at W / 2, so the
    // two gaps are equal as long as the outer phones are equally wide.
    const double left = x0 + w[0] / 2, right = W - x0 - w[2] / 2;
    const double top = y0 + h / 2, bottom = H - y0 - h / 2;
    gfx::Point c[kPhones];
    // y grows downwards. Style 0 steps down from left to right and style 2 steps up; style 3
    // raises the middle phone and style 4 lowers it. With the 400 x 300 example above, style 0
    // puts the centres at heights 130, 150 and 170. Unknown styles are placed like style 0.
    switch (styleNow) {
        case 2: c[0] = {left, bottom}; c[1] = {W / 2, H / 2}; c[2] = {right, top}; break;
        case 3: c[0] = {left, bottom}; c[1] = {W / 2, top}; c[2] = {right, bottom}; break;
        case 4: c[0] = {left, top}; c[1] = {W / 2, bottom}; c[2] = {right, top}; break;
        default: c[0] = {left, top}; c[1] = {W / 2, H / 2}; c[2] = {right, bottom}; break;   // 0, 1
    }
    for (std::size_t i = 0; i < kPhones; ++i) {
        frameArray.push_back(phones.layoutPhone(i, *nodeArray[i], h, c[i]));
        // The slot gets its photo after layoutPhone has given it its size on the screen.
        phones.itemViewArray[i]->configWithNode(nodeArray[i], allowLoadImage);
    }
}

void PhoneThreeView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (index < 0) {
        // A negative index means all slots; the inner calls have indexes from 0 up, so this goes
        // one level deep.
        for (std::size_t i = 0; i < phones.count(); ++i) reloadDataAtIndex(long(i));
        return;
    }
    const auto i = std::size_t(index);
    if (i < phones.count() && i < nodeArray.size()) phones.itemViewArray[i]->configWithNode(nodeArray[i], allowLoadImage);
}

void PhoneThreeView::setupShadow() {
    LabBaseView::setupShadow();
    phones.setupShadow(settings());
}

long PhoneThreeView::maxItemSpacing() const { return long(std::trunc(bounds().width() / 2)); }

void PhoneThreeView::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    phones.enable(enable);
}

// --- Selection ----------------------------------------------------------------------------------------

void PhoneThreeView::tapPhone(std::size_t index) {
    if (thumb() || index >= phones.count()) return;
    // Tapping the phone being edited ends the editing. selectBlock is called in that case too, so
    // its receiver cannot take a call to mean that the phone is now selected.
    if (long(index) == editingIndex()) {
        endEditingView();
    } else {
        setEditingIndex(long(index));
        phones.setPictureTouches(long(index));
    }
    if (selectBlock && index < nodeArray.size()) selectBlock(nodeArray[index]);
}

void PhoneThreeView::highlightAtIndex(long index, bool highlighted) {
    LabBaseView::highlightAtIndex(index, highlighted);
    phones.highlight(index);
}

void PhoneThreeView::endEditingView() {
    LabBaseView::endEditingView();
    phones.clearMarks();
}

void PhoneThreeView::middlePictureChanged(LabItemView* item) {
    if (!item || !item->imageView()) return;
    gfx::ImagePtr picture = item->imageView()->image();
    if (!picture) return;
    // Kept even when the blur is off or another background is chosen; the condition below concerns
    // the canvas alone.
    srcImage = picture;
    const LabSettings& st = settings();
    if (st.bgIdx <= 0 && st.allowBlurBg) {
        // The blurred copy is dropped when the photo really changed, so an update with the same
        // picture keeps it. This has to come before bgImage is overwritten.
        if (bgImage != picture) bgBlurImage = nullptr;
        bgImage = picture;
        setupContainerBackground();
    }
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size PhoneThreeView::prepareWithMinWidth(double minWidth) {
    // The frame pictures are read here, once per node, so that the render only draws.
    for (const LabNodePtr& node : nodeArray)
        if (node && node->device && !node->phoneImageRef) node->loadPhoneImage();
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    // The cast is unchecked: the state this view prepares has to be a PhoneThreeExportState.
    auto& state = static_cast<PhoneThreeExportState&>(preparingState());
    state.pixelSize = size;
    // The phones in drawing order: the last drawn lies on top.
    std::vector<LabNodePtr> nodes;
    std::vector<gfx::Rect> frames;
    // Node and frame are added in pairs, so one index fits both lists afterwards. From here on the
    // state's index is the drawing position and no longer the slot number.
    for (std::size_t i : idxArray)
        if (i < state.nodeArray.size() && i < frameArray.size()) {
            nodes.push_back(state.nodeArray[i]);
            frames.push_back(frameArray[i]);
        }
    state.nodeArray = std::move(nodes);
    state.frameArray = std::move(frames);
    // Left null when the blur is off, which makes the renderer keep the ordinary background.
    state.bgBlurImage = settings().allowBlurBg ? bgBlurImage : nullptr;
    state.screenScale = screenScale();
    return size;
}

// The width is ignored because the pixel size was fixed when the export was prepared.
gfx::ImagePtr PhoneThreeView::labScreenshotWithMinWidth(double) {
    auto state = std::dynamic_pointer_cast<PhoneThreeExportState>(exportState());
    if (!state) return nullptr;
    state->imageInfo = SameDayMetadataRule::imageInfo(state->nodeArray);
    gfx::ImagePtr out = PhoneRow::render(*state, state->frameArray, state->screenScale, state->bgBlurImage);
    // The backgrounds are let go once drawn, so another export from this same state would lack
    // them; it has to be prepared again first.
    state->bgGradientImg = nullptr;
    state->bgBlurImage = nullptr;
    return out;
}

std::vector<std::uint8_t> PhoneThreeView::labJPEGWithMinWidth(double, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<PhoneThreeExportState>(exportState());
    if (!state) {
        // Also reported when the state is of another type. Failures while drawing are described by
        // renderJPEG.
        if (error) *error = "no export was prepared";
        return {};
    }
    state->imageInfo = SameDayMetadataRule::imageInfo(state->nodeArray);
    std::vector<std::uint8_t> out =
        PhoneRow::renderJPEG(*state, state->frameArray, state->screenScale, state->bgBlurImage, quality, error);
    state->bgGradientImg = nullptr;
    state->bgBlurImage = nullptr;
    return out;
}

// --- Editor -------------------------------------------------------------------------------------------

size_rules::Result PhoneThreeView::canvasSize(const size_rules::Input& in, std::int64_t style) {
    return size_rules::ratioStringOr(in, [style](const size_rules::Input& i) { return size_rules::phoneThree(i, style); });
}

void PhoneThreeView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<PhoneThreeView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "phoneThreeView";
    setup.create = [](LabSetupContext& context) {
        auto view = ui::make<PhoneThreeView>(gfx::Rect{}, false);
        // A tenth of the width in whole units: 375 gives 37. It serves as both spacings and both
        // paddings.
        const auto q = std::int64_t(std::trunc(context.minWidth * double(0.1f)));
        view->editSettings([q](LabSettings& s) { s.spacingY = s.itemSpacing = s.paddingTop = s.paddingLeft = q; });
        // Matches style 1, which initView has just set.
        context.extraIndex = 1;
        return std::static_pointer_cast<LabBaseView>(view);
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        // A view of another type is sized as style 1.
        const auto* trio = dynamic_cast<PhoneThreeView*>(&view);
        return canvasSize(labSizeInput(view, context), trio ? trio->style() : 1).size();
    };
    auto& hooks = setup.hooks.panel;
    // The layout strip: the editor sets the spacings of the option; the style is the trio's own.
    hooks.applyVariant = [](LabBaseView& view, long i) {
        auto* trio = dynamic_cast<PhoneThreeView*>(&view);
        // Refuses a view of another type before anything is changed.
        if (!trio) return false;
        trio->setStyle(i);
        return true;
    };
    // The node's angle reaches the content view in layoutPhone, so a turn shows after a new
    // layout, which covers the whole row.
    hooks.turnSlot = [](LabBaseView& view, const LabNodePtr&) { view.setupViews(); };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
