/*
 * Shows two phones on one canvas, keeps their last settings and exports them. initView fills the
 * settings, lets stored ones override them in the editor's instance, then makes two nodes and, on
 * the first run, their views. setupViews turns settings and bounds into one common phone height
 * and two centres, and leaves the resulting frames in frameArray. The export copies those frames
 * into its state, so it draws the last layout; a render needs a prepareWithMinWidth before it.
 */
#include "templates/effects/phone_two_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "toolkit/device_manager.h"

namespace vl {

namespace {

// A device ratio usable as a divisor.
double ratioOf(const LabNode& node) {
    // A missing device, a zero, a negative or a non-finite ratio becomes 0.5. setupViews divides
    // by the sum of two such ratios, so the result has to stay above zero.
    const double r = node.device ? node.device->deviceRatio() : 0;
    return std::isfinite(r) && r > 0 ? r : 0.5;
}

// A copy of the catalogue's model `id` in colour `colorIndex`; null when the catalogue has no such
// model. The catalogue's own model keeps its colour.
DeviceModelPtr storedDevice(std::int64_t id, std::int64_t colorIndex) {
    // initView presets the id to -1 for "no device", so a store without a usable one ends here and
    // the caller falls back to defaultDevice().
    if (id < 1) return nullptr;
    for (const DeviceModelPtr& model : DeviceManager::sharedInstance().modelArray) {
        if (!model || model->mId != id) continue;
        DeviceModelPtr copy = model->copiedModel();
        copy->colorSelectedIndex = colorIndex;
        return copy;
    }
    return nullptr;
}

}  // namespace

DeviceModelPtr PhoneTwoView::defaultDevice() {
    DeviceManager& devices = DeviceManager::sharedInstance();
    const auto& phones = devices.iPhoneArray();
    // A null third entry falls through to the last iPhone too. The result is the catalogue's
    // shared model, or null for an empty catalogue: copy it before changing its colour, as
    // initView does for each node.
    if (phones.size() >= 3 && phones[2]) return phones[2];
    if (!phones.empty() && phones.back()) return phones.back();
    return devices.modelArray.empty() ? nullptr : devices.modelArray.front();
}

// --- Building -----------------------------------------------------------------------------------------

void PhoneTwoView::initView() {
    LabBaseView::initView();
    auto& s = mutableSettingsAs<PhoneTwoSettings>();
    s.shadowColor = gfx::Color::displayP3(0, 0, 0, 1);
    s.shadowRadius = 0;
    s.shadowOpacity = 1;
    s.shadowOffset = {0, 0};
    s.allowCanvasRatio = true;
    s.allowItemRotate = true;
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(s.canvasColorArray.front());
    s.canvasRatio = 1;
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    s.canvasRatioString.clear();
    s.style = 0;

    // Stored settings: every instance reports them; only the editor's applies them, before the
    // phones are built so that the device and the angles reach them.
    s.hasConfig = lab_config::hasStored(lab_config::kPhoneTwoKey);
    DeviceModelPtr device;
    // The configuration starts from the defaults set above. applyConfig later writes it back
    // whole, so a stored key that the reader leaves alone keeps its default.
    PhoneTwoConfig config = currentConfig();
    // currentConfig() also reads the nodes, if there are already some. Their device and angles
    // must not pass for stored ones, so these four fields are reset before the store is read.
    config.deviceId = config.colorIndex = -1;
    config.firstAngle = config.lastAngle = 0;
    if (s.hasConfig && !thumb()) {
        if (std::optional<LabConfigDictionary> stored = lab_config::loadDictionary(lab_config::kPhoneTwoKey)) {
            lab_config::readPhoneTwoDictionary(*stored, config);
            applyConfig(config);
            device = storedDevice(config.deviceId, config.colorIndex);
        } else {
            // Nothing usable is stored: the pair starts as a first one, with the editor's defaults.
            base::log::warning("stored phone pair settings are unreadable; the defaults are used");
            // The editor's create step in registerLabs looks at this flag: cleared, it makes the
            // pair take the first-use spacings.
            s.hasConfig = false;
        }
    }
    // Reached without a device when nothing is stored, in a thumbnail, or when the catalogue no
    // longer lists the stored id.
    if (!device) device = defaultDevice();

    nodeArray.clear();
    for (std::size_t i = 0; i < 2; ++i) {
        auto node = LabNode::make();
        // Keeps the two ids apart even if both nodes were made with the same one.
        node->nid += std::int64_t(i);
        // Each node owns a copy, so recolouring one phone changes neither the other nor the
        // catalogue.
        node->device = device ? device->copiedModel() : nullptr;
        node->borderType = 1;
        node->reloadWithTargetRatio(node->device ? node->device->contentRatio() : 1);
        node->transformAngle = i == 0 ? config.firstAngle : config.lastAngle;
        nodeArray.push_back(node);
    }

    // The phone views are built once. A later run replaces the nodes above and reuses these views,
    // so taps do not get a second set of handlers.
    if (phones.count() == 0) {
        // The handlers are handed to phones, a member of this view; a strong pointer in them would
        // keep the view alive through itself.
        auto weak = weakSelf<PhoneTwoView>();
        for (std::size_t i = 0; i < 2; ++i) {
            LabItemHandler tap = [weak](LabItemView* item) {
                auto self = weak.lock();
                if (!self || !item) return;
                const auto& items = self->phones.itemViewArray;
                for (std::size_t j = 0; j < items.size(); ++j)
                    if (items[j].get() == item) self->tapPhone(j);
            };
            LabItemHandler update;
            // Only the second phone reports its picture, because the blurred canvas is made from
            // that one.
            if (i == 1)
                update = [weak](LabItemView* item) {
                    if (auto self = weak.lock()) self->secondPictureChanged(item);
                };
            phones.addPhone(*this, thumb(), std::move(tap), std::move(update));
        }
    }
    for (const auto& item : phones.itemViewArray) {
        item->setThumb(thumb());
        item->setAllowTap(!thumb());
    }
    phones.clearMarks();
    frameArray.clear();
}

// Copies the settings part only. The device and the two angles belong to the nodes, and initView
// takes them from the same configuration. An empty colour list leaves the background colour as it
// was.
void PhoneTwoView::applyConfig(const PhoneTwoConfig& c) {
    auto& s = mutableSettingsAs<PhoneTwoSettings>();
    s.style = c.style;
    s.spacingY = c.spacingY;
    s.itemSpacing = c.itemSpacing;
    s.paddingTop = c.paddingTop;
    s.paddingLeft = c.paddingLeft;
    s.allowBlurBg = c.allowBlurBg;
    s.bgBlurRadius = c.bgBlurRadius;
    s.canvasColorArray = c.canvasColorArray;
    s.canvasDirection = c.canvasDirection;
    s.canvasRatio = c.canvasRatio;
    s.canvasRatioString = c.canvasRatioString;
    s.shadowColor = c.shadowColor;
    s.shadowOffset = c.shadowOffset;
    s.shadowRadius = c.shadowRadius;
    s.shadowOpacity = c.shadowOpacity;
    if (!s.canvasColorArray.empty()) setBackgroundColor(s.canvasColorArray.front());
}

// Gathers settings and nodes into one storable value. The device comes from the first node alone,
// so a restored pair shows that model twice, while each phone keeps its own angle. Without nodes
// the angles are 0 and the device fields keep their initial values.
PhoneTwoConfig PhoneTwoView::currentConfig() const {
    PhoneTwoConfig c;
    const LabSettings& s = settings();
    c.style = style();
    c.spacingY = s.spacingY;
    c.itemSpacing = s.itemSpacing;
    c.paddingTop = s.paddingTop;
    c.paddingLeft = s.paddingLeft;
    const LabNode* first = nodeArray.empty() ? nullptr : nodeArray.front().get();
    const LabNode* last = nodeArray.empty() ? nullptr : nodeArray.back().get();
    if (first && first->device) {
        c.deviceId = first->device->mId;
        c.colorIndex = first->device->colorSelectedIndex;
    }
    c.firstAngle = first ? first->transformAngle : 0;
    c.lastAngle = last ? last->transformAngle : 0;
    c.allowBlurBg = s.allowBlurBg;
    c.bgBlurRadius = s.bgBlurRadius;
    c.canvasColorArray = s.canvasColorArray;
    c.canvasDirection = s.canvasDirection;
    c.canvasRatio = s.canvasRatio;
    c.canvasRatioString = s.canvasRatioString;
    c.shadowColor = s.shadowColor;
    c.shadowOffset = s.shadowOffset;
    c.shadowRadius = s.shadowRadius;
    c.shadowOpacity = s.shadowOpacity;
    return c;
}

void PhoneTwoView::saveConfig() {
    LabBaseView::saveConfig();
    lab_config::storeDictionary(lab_config::kPhoneTwoKey, lab_config::phoneTwoDictionary(currentConfig()));
}

std::int64_t PhoneTwoView::style() const {
    const auto* s = settings().as<PhoneTwoSettings>();
    return s ? s->style : 0;
}

void PhoneTwoView::setStyle(std::int64_t style) {
    editSettings<PhoneTwoSettings>([style](PhoneTwoSettings& s) { s.style = style; });
}

// --- Layout -------------------------------------------------------------------------------------------

void PhoneTwoView::setupViews() {
    // Both phones share one height h. It is first taken from the canvas height, then from the
    // width if the pair would be too wide. With a 400 x 400 canvas, paddings 20, spacing 10, step
    // 30 and ratio 0.4886, h = 400 - 40 - 30 = 330 and the pair needs 372.5, so it is centred from
    // x = 33.75.
    LabBaseView::setupViews();
    frameArray.clear();
    // The frames are already cleared at this point, so an incomplete pair reports no frames rather
    // than those of an earlier layout.
    if (nodeArray.size() < 2 || phones.count() < 2 || !nodeArray.front() || !nodeArray.back()) return;
    const LabSettings& st = settings();
    const std::int64_t styleNow = style();
    const double W = bounds().width(), Hc = bounds().height(), H = std::trunc(Hc);
    const double pL = double(st.paddingLeft), pT = double(st.paddingTop), g = double(st.itemSpacing);
    // Level phones have no step, so the stored spacingY must not shorten them.
    const double s = styleNow == 1 ? 0 : double(st.spacingY);
    LabNode& first = *nodeArray.front();
    LabNode& last = *nodeArray.back();
    const double r0 = ratioOf(first), r1 = ratioOf(last);

    double h = H - 2 * pT - s;
    const double n = 2 * pL + h * r0 + h * r1 + g;
    double x0 = 0, y0 = 0;
    if (n > W) {
        // Too wide: the width now sets the height and the pair is centred vertically, step
        // included. On a 300 x 400 canvas with the values above, h = (300 - 10 - 40) / 0.977 =
        // 255.8 and y0 = (400 - 285.8) / 2 = 57.1.
        h = (W - g - 2 * pL) / (r0 + r1);
        x0 = pL;
        y0 = (Hc - (s + h)) / 2;
    } else {
        x0 = pL + (W - n) / 2;
        y0 = pT;
    }
    // Paddings larger than the canvas make h negative; the phones then shrink to nothing instead
    // of being laid out with a negative size.
    if (!std::isfinite(h) || h < 0) h = 0;
    const double w0 = first.device ? PhoneRow::phoneWidth(*first.device, h) : h;
    const double w1 = last.device ? PhoneRow::phoneWidth(*last.device, h) : h;
    // The second centre is measured from the right edge with the same margin x0, which leaves the
    // item spacing between the phones.
    gfx::Point c0{x0 + w0 / 2, y0 + h / 2}, c1{W - x0 - w1 / 2, y0 + h / 2};
    // The step is added to the lower phone only: the second for style 0, the first for any style
    // but 0 and 1. y0 is the top of the higher phone.
    if (styleNow == 0)
        c1.y += s;
    else if (styleNow != 1)
        c0.y += s;
    const gfx::Point centres[2] = {c0, c1};
    LabNode* nodes[2] = {&first, &last};
    for (std::size_t i = 0; i < 2; ++i) {
        frameArray.push_back(phones.layoutPhone(i, *nodes[i], h, centres[i]));
        phones.itemViewArray[i]->configWithNode(nodeArray[i], allowLoadImage);
    }
    setupShadow();
}

void PhoneTwoView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    // A negative index means both phones: the method calls itself for each slot, base step
    // included. An index past the end gets the base step only.
    if (index < 0) {
        for (std::size_t i = 0; i < phones.count(); ++i) reloadDataAtIndex(long(i));
        return;
    }
    const auto i = std::size_t(index);
    if (i < phones.count() && i < nodeArray.size()) phones.itemViewArray[i]->configWithNode(nodeArray[i], allowLoadImage);
}

void PhoneTwoView::setupShadow() {
    LabBaseView::setupShadow();
    phones.setupShadow(settings());
}

long PhoneTwoView::maxItemSpacing() const { return long(std::trunc(bounds().width() / 2)); }

void PhoneTwoView::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    phones.enable(enable);
}

// --- Selection ----------------------------------------------------------------------------------------

void PhoneTwoView::tapPhone(std::size_t index) {
    if (thumb() || index >= phones.count()) return;
    if (long(index) == editingIndex()) {
        endEditingView();
    } else {
        setEditingIndex(long(index));
        phones.setPictureTouches(long(index));
    }
    // Reported for the tap that ends editing as well, not only for the one that selects.
    if (selectBlock && index < nodeArray.size()) selectBlock(nodeArray[index]);
}

void PhoneTwoView::highlightAtIndex(long index, bool highlighted) {
    LabBaseView::highlightAtIndex(index, highlighted);
    phones.highlight(index);
}

void PhoneTwoView::endEditingView() {
    LabBaseView::endEditingView();
    phones.clearMarks();
}

void PhoneTwoView::secondPictureChanged(LabItemView* item) {
    if (!item || !item->imageView()) return;
    gfx::ImagePtr picture = item->imageView()->image();
    if (!picture) return;
    srcImage = picture;
    const LabSettings& st = settings();
    if (st.bgIdx <= 0 && st.allowBlurBg) {
        // The blurred copy is dropped only when a different picture arrives; a repeated report of
        // the same one keeps it.
        if (bgImage != picture) bgBlurImage = nullptr;
        bgImage = picture;
        setupContainerBackground();
    }
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size PhoneTwoView::prepareWithMinWidth(double minWidth) {
    // The frame pictures are read here, once per node, so that the render only draws.
    for (const LabNodePtr& node : nodeArray)
        if (node && node->device && !node->phoneImageRef) node->loadPhoneImage();
    LabBaseView::prepareWithMinWidth(minWidth);
    // A 400 x 300 canvas exported at 1001 gives 1334 x 1001.
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    // The cast relies on makeExportState() returning a PhoneTwoExportState.
    auto& state = static_cast<PhoneTwoExportState&>(preparingState());
    state.pixelSize = size;
    state.frameArray = frameArray;
    state.bgBlurImage = settings().allowBlurBg ? bgBlurImage : nullptr;
    state.screenScale = screenScale();
    return size;
}

// The width is not used here: the pixel size was fixed by prepareWithMinWidth. Without a prepared
// state the result is null.
gfx::ImagePtr PhoneTwoView::labScreenshotWithMinWidth(double) {
    auto state = std::dynamic_pointer_cast<PhoneTwoExportState>(exportState());
    if (!state) return nullptr;
    state->imageInfo.reset();   // the pair carries no shot metadata
    gfx::ImagePtr out = PhoneRow::render(*state, state->frameArray, state->screenScale, state->bgBlurImage);
    // The state lets go of its background pictures once drawn, so a blurred canvas has to be
    // prepared again before another render.
    state->bgGradientImg = nullptr;
    state->bgBlurImage = nullptr;
    return out;
}

std::vector<std::uint8_t> PhoneTwoView::labJPEGWithMinWidth(double, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<PhoneTwoExportState>(exportState());
    if (!state) {
        // The error text is optional for the caller; an empty vector is the sign of failure in
        // either case.
        if (error) *error = "no export was prepared";
        return {};
    }
    state->imageInfo.reset();
    std::vector<std::uint8_t> out =
        PhoneRow::renderJPEG(*state, state->frameArray, state->screenScale, state->bgBlurImage, quality, error);
    state->bgGradientImg = nullptr;
    state->bgBlurImage = nullptr;
    return out;
}

// --- Editor -------------------------------------------------------------------------------------------

size_rules::Result PhoneTwoView::canvasSize(const size_rules::Input& in) {
    return size_rules::ratioStringOr(in, [](const size_rules::Input& i) { return size_rules::phonePair(i); });
}

void PhoneTwoView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<PhoneTwoView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "phoneTwoView";
    setup.create = [](LabSetupContext& context) {
        auto view = ui::make<PhoneTwoView>(gfx::Rect{}, false);
        // A first pair (nothing restored) gets the spacings and paddings of its canvas width.
        if (!view->settings().hasConfig) {
            // These values need the canvas width, which is known here but not in initView. At 390
            // they are 58 (58.5 truncated) for the step and the paddings and 39 for the item
            // spacing.
            const double m = context.minWidth;
            view->editSettings([m](LabSettings& s) {
                s.spacingY = std::int64_t(m * double(0.15f));
                s.itemSpacing = std::int64_t(m * double(0.1f));
                s.paddingTop = std::int64_t(m * double(0.15f));
                s.paddingLeft = std::int64_t(m * double(0.15f));
            });
        }
        return std::static_pointer_cast<LabBaseView>(view);
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        return canvasSize(labSizeInput(view, context)).size();
    };
    auto& hooks = setup.hooks.panel;
    // Only stores the style; the phones move at the next setupViews. turnSlot, in contrast, runs
    // the layout itself.
    hooks.applyVariant = [](LabBaseView& view, long i) {
        if (auto* pair = dynamic_cast<PhoneTwoView*>(&view)) pair->setStyle(i);
        return true;
    };
    hooks.turnSlot = [](LabBaseView& view, const LabNodePtr&) { view.setupViews(); };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
