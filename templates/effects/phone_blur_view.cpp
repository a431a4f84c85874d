/*
 * Draws a photo inside a device frame over a blurred copy of itself, lets the user move, turn and
 * resize the device, and exports the result as an image or JPEG. The settings hold the centre and
 * size as fractions of the canvas and the single slot holds the device and its angle;
 * reloadDeviceView turns these into view geometry, and the gestures write their results back.
 * Export works from a separate state: prepareWithMinWidth must fill it first, then both export
 * methods compute a pixel placement from it and draw a layer tree. The last function connects the
 * view to the editor's panels.
 */
#include "templates/effects/phone_blur_view.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

#include "canvas/layer_tree_export.h"
#include "canvas/lab_registry.h"
#include "canvas/photo_part.h"
#include "canvas/lab_slot_screenshot.h"
#include "controls/custom_blur_button.h"
#include "editor/lab_setup.h"
#include "platform/base/log.h"
#include "platform/gfx/context.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/tap.h"
#include "platform/ui/touch.h"
#include "templates/effects/effects_photo_support.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

const gfx::Color kEditGreen = gfx::Color::displayP3(4 / 255.0, 178 / 255.0, 106 / 255.0, 1);
constexpr double kPi = 3.14159265358979323846;

double radians(double degrees) { return degrees * kPi / 180; }

// Models with an id above 100 or a computer in the name are the large frames.
bool largeDevice(const DeviceModel& m) { return m.mId > 100 || m.deviceName.find("MacBook") != std::string::npos; }

// The screen inside a device drawn `size` large, the fractions in single precision.
gfx::Rect screenFrame(const DeviceModel& d, gfx::Size size) {
    // For a device 400 wide with 20 of padding on each side, drawn 200 wide, the screen starts at
    // 200 * 20/400 = 10 and is 200 * (1 - 40/400) = 180 wide.
    const float W = float(d.width()), H = float(d.height());
    // Written as a negated test so that NaN fails it as well as zero; the screen then fills the
    // whole device instead of dividing by zero.
    if (!(W > 0 && H > 0)) return {0, 0, size.width, size.height};
    const float pl = float(d.paddingLeft()), pt = float(d.paddingTop());
    const float pr = float(d.paddingRight()), pb = float(d.paddingBottom());
    return {size.width * double(pl / W), size.height * double(pt / H), size.width * double(1 - (pl + pr) / W),
            size.height * double(1 - (pt + pb) / H)};
}

// Returns a private copy of the wanted model, or of the first default one when the id is not in
// the catalogue. The result is null when neither default list offers a model, so callers must
// check it.
DeviceModelPtr storedOrDefaultDevice(std::int64_t id, std::int64_t colorIndex) {
    DeviceManager& devices = DeviceManager::sharedInstance();
    // Real ids start at 1; the -1 that initView sets when nothing is stored goes straight to the
    // defaults.
    if (id >= 1) {
        for (const DeviceModelPtr& model : devices.modelArray) {
            if (!model || model->mId != id) continue;
            // A copy: the catalogue's own model keeps its colour.
            DeviceModelPtr copy = model->copiedModel();
            // A negative index means no stored colour, and the copy keeps the selection it came
            // with.
            if (colorIndex >= 0) copy->colorSelectedIndex = colorIndex;
            return copy;
        }
    }
    // The devX list is tried before the iPhone list, and only the first entry of each is
    // considered.
    const auto& devX = devices.devXArray();
    if (!devX.empty() && devX.front()) return devX.front()->copiedModel();
    const auto& phones = devices.iPhoneArray();
    return phones.empty() || !phones.front() ? nullptr : phones.front()->copiedModel();
}

}  // namespace

// --- Building -----------------------------------------------------------------------------------------

void PhoneBlurView::initView() {
    LabBaseView::initView();
    // The defaults must be written before the stored settings are read, because currentConfig
    // below picks them up as the starting values that the dictionary then overrides.
    auto& s = mutableSettingsAs<PhoneBlurSettings>();
    s.allowCanvasRatio = true;
    s.bgBlurRadius = 20;
    // The division is done in single precision and then widened, giving about 1.33333337 and not
    // the double 4/3, so an exact comparison with a double ratio would fail.
    s.canvasRatio = double(4.0f / 3.0f);
    s.itemRatio = -1;
    s.itemRatioString = "Auto";
    s.contentCenterX = s.contentCenterY = 0.5;
    s.allowBlurBg = true;
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    s.contentRatio = 1;
    editingDevice_ = false;

    // Stored settings: every instance reports them; only the editor's reads them.
    storedDeviceId_ = storedColorIndex_ = -1;
    storedAngle_ = 0;
    s.hasConfig = lab_config::hasStored(lab_config::kPhoneBlurKey);
    if (s.hasConfig && !thumb()) {
        // Starting from the current settings means that a field the reader leaves alone keeps its
        // default. The device, colour and angle are cleared next because a slot from an earlier
        // initView could still supply them.
        PhoneBlurConfig config = currentConfig();
        config.deviceId = config.colorIndex = -1;
        config.transformAngle = 0;
        if (std::optional<LabConfigDictionary> stored = lab_config::loadDictionary(lab_config::kPhoneBlurKey))
            lab_config::readPhoneBlurDictionary(
                *stored, config,
                [](std::int64_t id) {
                    // The reader asks through these two callbacks whether a stored device still
                    // exists and how many colours it has; an unknown id answers false and 0.
                    for (const auto& m : DeviceManager::sharedInstance().modelArray)
                        if (m && m->mId == id) return true;
                    return false;
                },
                [](std::int64_t id) -> std::int64_t {
                    for (const auto& m : DeviceManager::sharedInstance().modelArray)
                        if (m && m->mId == id) return std::int64_t(m->colorArray.size());
                    return 0;
                });
        else
            base::log::warning("stored phone-over-blur settings are unreadable; the defaults are used");
        // This runs after a failed load too: the config then still holds the defaults just read
        // from the settings, so applying it changes nothing in them.
        applyStoredConfig(config);
    }

    // Views and recognizers are built once. A repeated initView skips this block and only resets
    // the state below it, so handlers are not attached twice.
    if (!containerView) {
        // Two nested views share the work: the container takes the position, the pinch scale and
        // the shadow, while the content view inside it takes the rotation and clips. Clipping on
        // the container would cut off its own shadow.
        containerView = ui::make<ui::View>(gfx::Rect{});
        containerView->setUserInteractionEnabled(true);
        containerView->setMultipleTouchEnabled(true);
        addSubview(containerView);
        contentView = ui::make<ui::View>(gfx::Rect{});
        contentView->setUserInteractionEnabled(true);
        contentView->setMultipleTouchEnabled(true);
        contentView->layer()->setBorderWidth(0);
        contentView->layer()->setBorderColor(kEditGreen);
        contentView->setClipsToBounds(true);
        containerView->addSubview(contentView);
        itemView = ui::make<LabItemView>(gfx::Rect{});
        contentView->addSubview(itemView);
        // The frame picture is added after the item view so that it covers the photo's edges. As a
        // bare layer it receives no touches, which leaves them to the item view beneath.
        phoneLayer = ui::Layer::make();
        phoneLayer->setContentsScale(screenScale());
        contentView->layer()->addSublayer(phoneLayer);

        // The view owns the recognizers and their handlers, so a strong reference captured here
        // would keep the view alive for ever. Locking it also requires that the view is already
        // held by a shared pointer.
        auto weak = weakSelf<PhoneBlurView>();
        auto delegate = std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock());
        devicePinchGesture = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            auto self = weak.lock();
            if (!self) return;
            auto& pinch = static_cast<ui::PinchGestureRecognizer&>(g);
            self->pinchStep(pinch.state(), pinch.scale());
            // The scale is reset so that each callback delivers only the change since the last
            // one. Without it, readings of 1.1 and then 1.2 would multiply to 1.32 instead of 1.2.
            pinch.setScale(1);
        });
        devicePinchGesture->setDelegate(delegate);
        // This pinch sits on the whole view and the second one on the container;
        // shouldReceiveTouch keeps this one to touches outside the device, so a single gesture
        // does not scale it twice.
        addGestureRecognizer(devicePinchGesture);
        contentTapGesture = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock()) self->contentTapAction();
        });
        containerView->addGestureRecognizer(contentTapGesture);
        contentPinchGesture = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            auto self = weak.lock();
            if (!self) return;
            auto& pinch = static_cast<ui::PinchGestureRecognizer&>(g);
            self->pinchStep(pinch.state(), pinch.scale());
            pinch.setScale(1);
        });
        contentPinchGesture->setDelegate(delegate);
        containerView->addGestureRecognizer(contentPinchGesture);
        contentPanGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            auto self = weak.lock();
            if (!self) return;
            auto& pan = static_cast<ui::PanGestureRecognizer&>(g);
            self->contentPanStep(pan.state(), pan.translationInView(self->containerView.get()));
            // Resetting the translation makes the next callback report a step and not the total,
            // which is what contentPanStep adds to the centre.
            pan.setTranslation({0, 0}, self->containerView.get());
        });
        contentPanGesture->setDelegate(delegate);
        containerView->addGestureRecognizer(contentPanGesture);

        // Builds one round handle: a corner radius of 15 on a 30-point square gives a circle. It
        // captures the raw this pointer, which is fine because the lambda is only called while
        // initView runs.
        auto handle = [this](const char* icon) {
            auto button = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 30, 30});
            button->setIcon(gfx::imageNamed(icon));
            button->setIconSize({20, 20});
            button->layer()->setCornerRadius(15);
            button->setClipsToBounds(true);
            button->setHidden(true);
            // The inner button must not take the touches, or the pan recognizer added to the outer
            // view would not see the drag.
            if (button->customButton()) button->customButton()->setUserInteractionEnabled(false);
            if (button->bgBlurView()) button->bgBlurView()->setHidden(true);
            button->setBackgroundColor(kEditGreen);
            addSubview(button);
            return button;
        };
        panButton = handle("pan");
        dragButton = handle("drag");
        // The handles are moved but not rotated, so a translation measured in the handle's own
        // coordinates has the same axes as the canvas, even when the device is turned.
        panButton->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            auto self = weak.lock();
            if (!self) return;
            auto& pan = static_cast<ui::PanGestureRecognizer&>(g);
            self->panMoveStep(pan.state(), pan.translationInView(self->panButton.get()));
            pan.setTranslation({0, 0}, self->panButton.get());
        }));
        dragButton->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            auto self = weak.lock();
            if (!self) return;
            auto& pan = static_cast<ui::PanGestureRecognizer&>(g);
            self->dragMoveStep(pan.state(), pan.translationInView(self->dragButton.get()));
            pan.setTranslation({0, 0}, self->dragButton.get());
        }));

        // Runs when the item view has a picture to report: it becomes the source image and, if no
        // other background is chosen and blurring is on, the background too.
        itemView->updateBlock = [weak](LabItemView* item) {
            auto self = weak.lock();
            if (!self || !item || !item->imageView()) return;
            gfx::ImagePtr picture = item->imageView()->image();
            if (!picture) return;
            self->srcImage = picture;
            const LabSettings& st = self->settings();
            if (st.bgIdx <= 0 && st.allowBlurBg) {
                // A new picture gets a blurred copy of its own; the same one keeps its copy.
                if (self->bgImage != picture) self->bgBlurImage = nullptr;
                self->bgImage = picture;
                self->setupContainerBackground();
            }
        };
        // A tap toggles the selection of the slot: it selects index 0, or ends editing when 0 is
        // already selected. The select callback is told in both cases.
        itemView->tapBlock = [weak](LabItemView* item) {
            auto self = weak.lock();
            if (!self) return;
            if (self->editingIndex() != 0)
                self->setEditingIndex(0);
            else
                self->endEditingView();
            if (self->selectBlock && item) self->selectBlock(item->node());
        };
    }
    // From here on the steps run at every initView, so the border, the handles and the touch
    // settings return to their resting state even when the views are reused.
    containerView->layer()->setBorderWidth(0);
    panButton->setHidden(true);
    dragButton->setHidden(true);
    itemView->setThumb(thumb());
    itemView->setAllowTap(!thumb());
    itemView->setUserInteractionEnabled(!thumb());

    // The one slot, framed by the stored device or the default one.
    DeviceModelPtr device = storedOrDefaultDevice(storedDeviceId_, storedColorIndex_);
    // The slot is rebuilt from scratch, so a photo or frame held by the previous node is dropped
    // from this view. Without a device the slot gets a target ratio of 1.
    nodeArray.clear();
    auto node = LabNode::nodeWithIndex(0);
    node->device = device;
    node->borderType = 1;
    node->reloadWithTargetRatio(device ? device->contentRatio() : 1);
    node->transformAngle = storedAngle_;
    nodeArray.push_back(node);
    // Clearing the shown frame keeps the previous device from staying visible until
    // reloadDeviceView loads the picture for the new slot.
    phoneImageRef = nullptr;
    if (phoneLayer) phoneLayer->setContents(nullptr);
}

// The device, colour and angle go to members and not to the slot, because initView creates the
// slot only later and reads them then. Everything else goes straight into the settings.
void PhoneBlurView::applyStoredConfig(PhoneBlurConfig& c) {
    auto& s = mutableSettingsAs<PhoneBlurSettings>();
    storedDeviceId_ = c.deviceId;
    storedColorIndex_ = c.colorIndex;
    storedAngle_ = c.transformAngle;
    s.contentCenterX = c.contentCenter.x;
    s.contentCenterY = c.contentCenter.y;
    s.contentRatio = c.contentRatio;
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
}

// The device and angle are read from the slot as it is now and not from the stored members, so a
// save records what the user has changed since loading. With no device in the slot, the id and
// colour keep the config's own initial values.
PhoneBlurConfig PhoneBlurView::currentConfig() const {
    PhoneBlurConfig c;
    const LabSettings& s = settings();
    const LabNode* node = nodeArray.empty() ? nullptr : nodeArray.front().get();
    if (node && node->device) {
        c.deviceId = node->device->mId;
        c.colorIndex = node->device->colorSelectedIndex;
    }
    c.transformAngle = node ? node->transformAngle : 0;
    c.contentCenter = contentCenter();
    c.contentRatio = contentRatio();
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

void PhoneBlurView::saveConfig() {
    LabBaseView::saveConfig();
    lab_config::storeDictionary(lab_config::kPhoneBlurKey, lab_config::phoneBlurDictionary(currentConfig()));
}

// Settings of another type give the neutral values here and in contentCenter: full size, and the
// middle of the canvas.
double PhoneBlurView::contentRatio() const {
    const auto* s = settings().as<PhoneBlurSettings>();
    return s ? s->contentRatio : 1;
}

// Stores the ratio without touching the views, so a caller that wants to see the change must
// follow with reloadDeviceView. Zero, negative and non-finite values are ignored and the old ratio
// stays.
void PhoneBlurView::setContentRatio(double ratio) {
    if (!std::isfinite(ratio) || ratio <= 0) return;
    mutableSettingsAs<PhoneBlurSettings>().contentRatio = ratio;
}

gfx::Point PhoneBlurView::contentCenter() const {
    const auto* s = settings().as<PhoneBlurSettings>();
    return s ? gfx::Point{s->contentCenterX, s->contentCenterY} : gfx::Point{0.5, 0.5};
}

// The centre is a fraction of the canvas and is not clamped: a device dragged partly or wholly off
// the edge may have a coordinate below 0 or above 1. Only non-finite values are refused.
void PhoneBlurView::setContentCenter(gfx::Point centre) {
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y)) return;
    auto& s = mutableSettingsAs<PhoneBlurSettings>();
    s.contentCenterX = centre.x;
    s.contentCenterY = centre.y;
}

// Switches between handling the photo and handling the device. While the device is edited the item
// view gives up its touches, so that pans and pinches on the photo move the device instead.
void PhoneBlurView::setEditingDevice(bool editing) {
    editingDevice_ = editing;
    if (itemView) {
        itemView->setUserInteractionEnabled(!editing && !thumb());
        itemView->setMultipleTouchEnabled(!editing);
    }
    if (contentView) contentView->layer()->setBorderWidth(editing ? 2 : 0);
    if (panButton) panButton->setHidden(!editing);
    if (dragButton) dragButton->setHidden(!editing);
    // The handles are placed as they appear, since the device may have a new size or angle since
    // they were last positioned.
    if (editing) setupPanDragButton();
}

// --- Layout -------------------------------------------------------------------------------------------

gfx::Size PhoneBlurView::deviceSize(const DeviceModel& d, gfx::Size canvas, double canvasRatio, double cr) {
    // The ratio is width over height and cr scales the fitted side. On a 400 by 300 canvas with cr
    // 1, a phone of ratio 0.5 becomes 150 by 300.
    const double r = d.deviceRatio();
    const double CW = canvas.width, CH = canvas.height;
    if (!(r > 0)) return {0, 0};
    double w = 0, h = 0;
    // Devices with an id below 100, and those narrower than the canvas, are fitted by height
    // first.
    if (d.mId < 100 || r < canvasRatio) {
        h = cr * CH;
        w = r * h;
        // The limit is the full canvas width. On a 400 by 300 canvas with ratio 2 and cr 0.75, the
        // height 225 gives a width of 450, so the width is fitted instead and the device becomes
        // 300 by 150.
        if (w > CW) {
            w = cr * CW;
            h = w / r;
        }
    } else if (d.landscape) {
        w = cr * CW;
        h = w / r;
    } else {
        h = cr * CH;
        w = r * h;
    }
    return {w, h};
}

void PhoneBlurView::setupViews() {
    LabBaseView::setupViews();
    reloadDeviceView();
    setupShadow();
}

// The item view must get the slot before the layout runs, because reloadDeviceView then sets its
// frame and corner for the device in that slot. An empty slot list passes null.
void PhoneBlurView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (itemView) itemView->configWithNode(nodeArray.empty() ? nullptr : nodeArray.front(), allowLoadImage);
    setupViews();
}

void PhoneBlurView::setupContainerBackground() {
    LabBaseView::setupContainerBackground();
    if (bgImageView) bgImageView->setUserInteractionEnabled(true);
}

// Puts the shadow on the container, which does not clip, using the settings in canvas points; the
// export scales the same values to pixels.
void PhoneBlurView::setupShadow() {
    LabBaseView::setupShadow();
    if (!containerView) return;
    const LabSettings& s = settings();
    const auto& layer = containerView->layer();
    layer->setShadowColor(s.shadowColor);
    layer->setShadowRadius(double(s.shadowRadius));
    layer->setShadowOpacity(s.shadowOpacity);
    layer->setShadowOffset(s.shadowOffset);
}

// Recomputes the whole device from the settings and the slot, so anything changed only in the
// views is overwritten. It can be called repeatedly, and does nothing while there is no slot or
// device.
void PhoneBlurView::reloadDeviceView() {
    if (nodeArray.empty() || !containerView) return;
    const LabNodePtr& node = nodeArray.front();
    if (!node || !node->device) return;
    const DeviceModel& d = *node->device;
    const double CW = bounds().width(), CH = bounds().height();
    const gfx::Size size = deviceSize(d, {CW, CH}, settings().canvasRatio, contentRatio());
    const double w = size.width, h = size.height;
    // A scale left by a running pinch must go first, or it would be applied on top of the new
    // size. The rotation is put back at the end, after all the unrotated geometry is set.
    contentView->setTransform(gfx::AffineTransform{});
    containerView->setTransform(gfx::AffineTransform{});
    containerView->setBounds({0, 0, w, h});
    contentView->setBounds({0, 0, w, h});
    phoneLayer->setFrame(contentView->bounds());
    const gfx::Point c = contentCenter();
    containerView->setCenter({CW * c.x, CH * c.y});
    contentView->setCenter({w / 2, h / 2});
    // The picture is loaded only while the slot has none, so after changing the device or colour
    // the slot's reference must be cleared or reloaded for the new frame to appear.
    if (!node->phoneImageRef) node->loadPhoneImage();
    phoneImageRef = node->phoneImageRef;
    phoneLayer->setContents(phoneImageRef ? gfx::Image::make(phoneImageRef) : nullptr);
    const gfx::Rect screen = screenFrame(d, size);
    itemView->setFrame(screen);
    setupPanDragButton();
    // The corner follows the shorter side and is cut to whole points: a screen of 180 by 360 with
    // a corner ratio of 0.12 gives 21.6 and so 21. A ratio of zero or less means square corners.
    const double corner = d.cornerRatio() > 0 ? std::trunc(std::min(screen.width(), screen.height()) * d.cornerRatio()) : 0;
    itemView->setItemCorner(std::int64_t(corner));
    // Only the content view turns. The container stays upright, so pinchStep can read the device's
    // true scaled size from its frame.
    contentView->setTransform(gfx::AffineTransform::rotation(radians(node->transformAngle)));
}

// Places the handles on the device's right-hand corners, pan at the top and drag at the bottom. It
// reads the container's centre and bounds and the slot's angle, so it must follow each change to
// any of them.
void PhoneBlurView::setupPanDragButton() {
    if (!containerView || !panButton || !dragButton) return;
    const gfx::Size b = containerView->bounds().size;
    const gfx::Point C = containerView->center();
    const double a = nodeArray.empty() || !nodeArray.front() ? 0 : radians(nodeArray.front()->transformAngle);
    // Turns an offset from the centre by the device's angle, with y pointing down. For a device of
    // 200 by 400 turned by 90 degrees, the top right offset (100, -200) becomes (200, 100).
    auto turned = [&](double x, double y) {
        return gfx::Point{C.x + x * std::cos(a) - y * std::sin(a), C.y + x * std::sin(a) + y * std::cos(a)};
    };
    panButton->setCenter(turned(b.width / 2, -b.height / 2));
    dragButton->setCenter(turned(b.width / 2, b.height / 2));
    // The handles are siblings of the container, so without this the device could cover them.
    bringSubviewToFront(panButton);
    bringSubviewToFront(dragButton);
}

// --- Gestures -----------------------------------------------------------------------------------------

void PhoneBlurView::panMoveStep(ui::GestureRecognizerState state, gfx::Point t) {
    using State = ui::GestureRecognizerState;
    // Moves the device by each step of the pan handle and, on release, snaps each axis on its own
    // when it lies within 5 points of the middle: on a canvas 400 wide a centre at 203 goes to
    // 200, one at 206 stays.
    const double CW = bounds().width(), CH = bounds().height();
    gfx::Point c = containerView->center();
    if (state == State::Ended || state == State::Failed) {
        if (std::fabs(c.x - CW / 2) < 5) c.x = CW / 2;
        if (std::fabs(c.y - CH / 2) < 5) c.y = CH / 2;
        containerView->setCenter(c);
    } else if (state != State::Began) {
        containerView->setCenter({c.x + t.x, c.y + t.y});
    }
    setupPanDragButton();
    // The fraction is stored at each step, so a layout in the middle of the drag keeps the device
    // where the finger has it. An empty canvas is skipped to avoid dividing by zero.
    if (CW > 0 && CH > 0) setContentCenter({containerView->center().x / CW, containerView->center().y / CH});
}

void PhoneBlurView::dragMoveStep(ui::GestureRecognizerState state, gfx::Point t) {
    using State = ui::GestureRecognizerState;
    // Turns and resizes the device together: each step compares the handle's old and new position
    // as seen from the device's centre, the distance giving the size and the direction giving the
    // angle.
    if (nodeArray.empty() || !nodeArray.front()) return;
    LabNode& node = *nodeArray.front();
    if (state == State::Began) {
        dragAngle = node.transformAngle;
        dragCenter = dragButton->center();
    } else if (state != State::Ended && state != State::Failed) {
        const gfx::Point old = dragButton->center();
        dragButton->setCenter({old.x + t.x, old.y + t.y});
        const gfx::Point P = dragButton->center(), Q = dragCenter, C = containerView->center();
        const double cq = PublicFunction::lengthBetweenPoint(C, Q);
        // A step that starts on the centre itself has no direction: the size and angle stay.
        if (cq >= 1) {
            const double cp = PublicFunction::lengthBetweenPoint(C, P);
            // Growing the distance from 100 to 110 multiplies the ratio by 1.1, so a ratio of 1
            // becomes 1.1.
            const double next = contentRatio() * cp / cq;
            if (std::isfinite(next) && next > 0) setContentRatio(next);
            const float a1 = std::atan2(float(P.y - C.y), float(P.x - C.x));
            const float a0 = std::atan2(float(Q.y - C.y), float(Q.x - C.x));
            // The change in direction is added in degrees, the unit the slot uses. A handle moving
            // from straight right of the centre to straight below it adds 90, since y points down.
            dragAngle += double(a1 - a0) * 180 / kPi;
            node.transformAngle = dragAngle;
            reloadDeviceView();
        }
    }
    // After a reload the handle already sits on the corner of the resized device, so the next step
    // is measured from that corner and not from where the finger left it.
    dragCenter = dragButton->center();
    setupPanDragButton();
}

void PhoneBlurView::contentPanStep(ui::GestureRecognizerState state, gfx::Point t) {
    using State = ui::GestureRecognizerState;
    // Moves the device by dragging its body. Unlike the pan handle it does not snap, and it stores
    // the centre only at the end, so a reloadDeviceView during the drag would put the device back
    // at its old place.
    const double CW = bounds().width(), CH = bounds().height();
    if (state == State::Began) {
        if (editingDevice_) contentView->layer()->setBorderWidth(2);
    } else if (state == State::Ended || state == State::Failed) {
        if (CW > 0 && CH > 0) setContentCenter({containerView->center().x / CW, containerView->center().y / CH});
        contentView->layer()->setBorderWidth(editingDevice_ ? 2 : 0);
    } else {
        const gfx::Point c = containerView->center();
        containerView->setCenter({c.x + t.x, c.y + t.y});
    }
    setupPanDragButton();
}

// While the fingers move, only the container's transform is scaled, which avoids a full layout at
// each step. At the end the scaled size is turned into a ratio and the device is laid out
// properly.
void PhoneBlurView::pinchStep(ui::GestureRecognizerState state, double scale) {
    using State = ui::GestureRecognizerState;
    if (state == State::Began || state == State::Changed) {
        // A zero or non-finite scale would collapse the transform, and later steps could not bring
        // it back because each one multiplies the last.
        if (std::isfinite(scale) && scale > 0) containerView->setTransform(containerView->transform().scaled(scale, scale));
    } else if (state == State::Ended && !nodeArray.empty() && nodeArray.front() && nodeArray.front()->device) {
        const DeviceModel& d = *nodeArray.front()->device;
        // The frame includes the pinch scale, so it must be read before the transform is reset
        // below.
        const gfx::Size f = containerView->frame().size;
        const double CW = bounds().width(), CH = bounds().height();
        double ratio = contentRatio();
        if (CW > 0 && CH > 0) {
            // Chooses the side with the same device test as deviceSize. On a 400 by 300 canvas a
            // phone of 150 by 300 pinched to half is 75 by 150, and 150 / 300 gives the ratio 0.5.
            if (d.mId < 100 || d.deviceRatio() < settings().canvasRatio)
                ratio = f.width > CW ? f.width / CW : f.height / CH;
            else
                ratio = d.landscape ? f.width / CW : f.height / CH;
        }
        containerView->setTransform(gfx::AffineTransform{});
        // The floor of 0.1 keeps the device large enough to be grabbed again.
        setContentRatio(std::max(ratio, double(0.1f)));
        reloadDeviceView();
    }
    setupPanDragButton();
}

// While the device is edited, a tap selects the slot and keeps the handles; otherwise it ends the
// editing.
void PhoneBlurView::contentTapAction() {
    if (editingDevice_) {
        setEditingIndex(0);
        if (selectBlock && !nodeArray.empty()) selectBlock(nodeArray.front());
        setupPanDragButton();
    } else {
        endEditingView();
    }
}

// Decides which recognizer gets a touch, so that the photo, the device and the space around it can
// each answer to the same kinds of gesture.
bool PhoneBlurView::shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) {
    if (!touch || !contentView || !itemView) return LabBaseView::shouldReceiveTouch(recognizer, touch);
    // The photo keeps its own gestures only in the part of the screen at least 20 points from its
    // edges; the band outside it, frame included, moves the device.
    const gfx::Rect inner = itemView->frame().insetBy(20, 20);
    if (recognizer == devicePinchGesture.get()) {
        // The content view's frame is relative to the container, so the container's origin is
        // added to compare it with a touch in this view. For a turned device it is the upright box
        // around it, including the empty corners.
        gfx::Rect device = contentView->frame();
        const gfx::Point origin = containerView->frame().origin;
        device.origin = {device.x() + origin.x, device.y() + origin.y};
        return !device.contains(touch->locationInView(this));
    }
    if (recognizer == contentPanGesture.get())
        return editingDevice_ || !inner.contains(touch->locationInView(contentView.get()));
    if (recognizer == contentPinchGesture.get())
        return editingDevice_ || !inner.contains(touch->locationInView(contentView.get()));
    return LabBaseView::shouldReceiveTouch(recognizer, touch);
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size PhoneBlurView::exportSize(gfx::Size viewSize, double minWidth) {
    // Despite its name, minWidth becomes the longer side: a view of 300 by 400 with 1000 gives 750
    // by 1000. Fractions of a pixel are dropped.
    double M = std::trunc(minWidth);
    // NaN, infinity and values below 1 all end as 0, and the export methods refuse a size below
    // one pixel.
    if (!(M > 0) || !std::isfinite(M)) M = 0;
    const double vw = viewSize.width, vh = viewSize.height;
    if (!(vw > 0 && vh > 0)) return {M, M};
    if (vw < vh) return {std::trunc(vw / vh * M), M};
    return {M, std::trunc(vh / vw * M)};
}

// Copies what the export needs from the views into the state, so it must run before either export
// method. Later changes to these members do not reach an export already prepared.
gfx::Size PhoneBlurView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const double CW = bounds().width(), CH = bounds().height();
    if (bgImageView && CW > 0 && CH > 0) {
        const gfx::Rect f = bgImageView->frame();
        // The background's frame is kept as fractions of the canvas so that it lands in the same
        // place at any export size.
        bgRatioRect = {f.x() / CW, f.y() / CH, f.width() / CW, f.height() / CH};
    } else {
        bgRatioRect = {0, 0, 1, 1};
    }
    const gfx::Size size = exportSize(viewSize, minWidth);
    // The cast is unchecked and relies on the preparing state being this view's own type.
    auto& state = static_cast<PhoneBlurExportState&>(preparingState());
    state.pixelSize = size;
    state.bgRatioRect = bgRatioRect;
    state.bgBlurImage = settings().allowBlurBg ? bgBlurImage : nullptr;
    state.phoneImageRef = phoneImageRef;
    state.screenScale = screenScale();
    return size;
}

namespace {

// Where the device and its screen lie in the export, in pixels (the device's own layer turns
// about its centre when it is turned by more than a degree).
struct PhoneBlurPlacement {
    double scale = 1;            // the tree's pixels a point
    double p = 1;                // export pixels a canvas point
    // Left, top, width and height of the device in export pixels, before any turning.
    double x0 = 0, y0 = 0, c = 0, b = 0;   // the device
    double sx = 0, sy = 0, sw = 0, sh = 0; // its screen inside it
    bool turned = false;
};

// Repeats the on-screen layout at export size. It divides by the device's width and height, so the
// caller must have checked that both are above zero.
PhoneBlurPlacement placement(const PhoneBlurExportState& state, const PhoneBlurSettings& s, const DeviceModel& device,
                             const LabNode& node, double minWidth) {
    PhoneBlurPlacement at;
    const double W = state.pixelSize.width, H = state.pixelSize.height;
    at.scale = state.screenScale > 0 ? state.screenScale : 1;
    const double longer = std::max(state.viewSize.width, state.viewSize.height);
    // Shadow values are in canvas points and need this factor: a canvas 400 points long exported
    // at 2000 pixels gives 5.
    at.p = longer > 0 ? minWidth / longer : 1;
    // Using the same function as the screen, with the pixel size as the canvas, keeps the device's
    // proportions equal in the view and in the export.
    const gfx::Size dsize = PhoneBlurView::deviceSize(device, {W, H}, s.canvasRatio, s.contentRatio);
    at.c = dsize.width;
    at.b = dsize.height;
    at.x0 = W * s.contentCenterX - at.c / 2;
    at.y0 = H * s.contentCenterY - at.b / 2;
    const float Wd = float(device.width()), Hd = float(device.height());
    const float pl = float(device.paddingLeft()), pt = float(device.paddingTop());
    const float pr = float(device.paddingRight()), pb = float(device.paddingBottom());
    at.sx = at.c * double(pl / Wd);
    at.sy = at.b * double(pt / Hd);
    // One pixel more covers the seam under the frame.
    at.sw = std::trunc(at.c * double(1 - (pl + pr) / Wd) + 1);
    at.sh = std::trunc(at.b * double(1 - (pt + pb) / Hd) + 1);
    // An angle of up to one degree is drawn upright, which also lets the JPEG export take its
    // streamed path.
    at.turned = std::fabs(node.transformAngle) > 1;
    return at;
}

// The device's frame picture: the one shown, else loaded for the slot's device.
gfx::ImagePtr exportFramePicture(const PhoneBlurExportState& state, const LabNode& node) {
    gfx::ConstBitmapPtr frame = state.phoneImageRef;
    if (!frame && node.device && node.device->colorModel()) {
        // A temporary node does the loading so that the slot being exported is not changed.
        LabNode loader;
        loader.device = node.device;
        loader.loadPhoneImage();
        frame = loader.phoneImageRef;
    }
    return frame ? gfx::Image::make(frame) : nullptr;
}

// The device's tree over a clear, clipping root of the whole export (in points of `at.scale`
// pixels): the device with its shadow, its screen holding `photo` at `photoInScreen` (the
// screen's points), its frame picture over it. With `background`, the root carries the canvas's
// background and the blurred copy under the device too.
std::shared_ptr<ui::Layer> deviceTree(const PhoneBlurExportState& state, const PhoneBlurSettings& s, const DeviceModel& device,
                                      const LabNode& node, const PhoneBlurPlacement& at, const gfx::ImagePtr& photo,
                                      const gfx::Rect& photoInScreen, const gfx::ImagePtr& frame, bool background) {
    const double W = state.pixelSize.width, H = state.pixelSize.height, scale = at.scale;
    auto root = ui::Layer::make();
    // The bounds are in points, and rendering at `scale` pixels a point brings the tree back to W
    // by H pixels.
    root->setBounds({0, 0, W / scale, H / scale});
    root->setContentsScale(scale);
    root->setMasksToBounds(true);
    if (background) {
        // A gradient or picture background takes precedence over the first canvas colour, the same
        // order as in labScreenshotWithMinWidth.
        if (state.allowCanvasBg && state.bgGradientImg)
            root->setContents(state.bgGradientImg);
        else if (!s.canvasColorArray.empty())
            root->setBackgroundColor(s.canvasColorArray.front());
        if (state.bgBlurImage && s.allowBlurBg) {
            const gfx::Rect r = state.bgRatioRect;
            auto blurred = ui::Layer::make();
            blurred->setContentsScale(scale);
            blurred->setFrame({r.x() * W / scale, r.y() * H / scale, r.width() * W / scale, r.height() * H / scale});
            blurred->setContents(state.bgBlurImage);
            root->addSublayer(blurred);
        }
    }
    auto deviceLayer = ui::Layer::make();
    deviceLayer->setContentsScale(scale);
    // The frame is set before the rotation, because a frame assigned to a layer that is already
    // turned would describe its surrounding box and not its own size.
    deviceLayer->setFrame({at.x0 / scale, at.y0 / scale, at.c / scale, at.b / scale});
    if (at.turned) deviceLayer->setAffineTransform(gfx::AffineTransform::rotation(radians(node.transformAngle)));
    // A radius below 1 means no shadow. With p at 5 and scale at 2, a radius of 4 becomes 10
    // points, which is 20 pixels in the export.
    if (s.shadowRadius >= 1) {
        deviceLayer->setShadowColor(s.shadowColor);
        deviceLayer->setShadowOpacity(s.shadowOpacity);
        deviceLayer->setShadowOffset({s.shadowOffset.width * at.p / scale, s.shadowOffset.height * at.p / scale});
        deviceLayer->setShadowRadius(double(s.shadowRadius) * at.p / scale);
    }
    auto screen = ui::Layer::make();
    screen->setContentsScale(scale);
    screen->setFrame({at.sx / scale, at.sy / scale, at.sw / scale, at.sh / scale});
    // The screen clips the photo to its rounded corners. The device layer itself must not clip, or
    // its shadow would vanish.
    screen->setMasksToBounds(true);
    if (device.cornerRatio() > 0) screen->setCornerRadius(std::min(at.sw, at.sh) * device.cornerRatio() / scale);
    if (photo) {
        auto picture = ui::Layer::make();
        picture->setContentsScale(scale);
        picture->setFrame(photoInScreen);
        picture->setContents(photo);
        screen->addSublayer(picture);
    }
    deviceLayer->addSublayer(screen);
    // The frame picture goes in last so that it covers the screen's edges, including the extra
    // pixel placement adds.
    if (frame) {
        auto frameLayer = ui::Layer::make();
        frameLayer->setContentsScale(scale);
        frameLayer->setFrame({0, 0, at.c / scale, at.b / scale});
        frameLayer->setContents(frame);
        deviceLayer->addSublayer(frameLayer);
    }
    root->addSublayer(deviceLayer);
    return root;
}

}  // namespace

gfx::ImagePtr PhoneBlurView::labScreenshotWithMinWidth(double minWidth) {
    // Gives null when no matching state has been prepared, when the settings are of another type,
    // or when the size is below one pixel.
    auto state = std::dynamic_pointer_cast<PhoneBlurExportState>(exportState());
    if (!state) return nullptr;
    const auto* s = state->settingsAs<PhoneBlurSettings>();
    if (!s) return nullptr;
    const gfx::Size px = state->pixelSize;
    const double W = px.width, H = px.height;
    if (!(W >= 1 && H >= 1)) return nullptr;
    // Only a first canvas colour that is fully transparent keeps an alpha channel; with any other
    // colour the bitmap is opaque.
    const bool clearFirst = !s->canvasColorArray.empty() && s->canvasColorArray.front().alpha() == 0;
    auto context = gfx::BitmapContext::create(int(W), int(H),
                                              clearFirst ? gfx::AlphaInfo::PremultipliedLast : gfx::AlphaInfo::NoneSkipLast,
                                              gfx::ColorSpace::displayP3(), gfx::BitmapContext::Origin::TopLeft);
    if (!context) return nullptr;

    state->missingPhotoCount = 0;
    state->imageInfo.reset();
    const LabNode* node = state->nodeArray.empty() ? nullptr : state->nodeArray.front().get();
    if (node) state->imageInfo = effects::ownMetadata(*node);

    // Background, then the blurred copy where the canvas shows it.
    const gfx::Rect all{0, 0, W, H};
    if (state->allowCanvasBg && state->bgGradientImg) {
        context->drawImage(all, state->bgGradientImg);
    } else if (!s->canvasColorArray.empty()) {
        context->setFillColor(s->canvasColorArray.front());
        context->fillRect(all);
    }
    if (state->bgBlurImage && s->allowBlurBg) {
        const gfx::Rect r = state->bgRatioRect;
        context->drawImage({r.x() * W, r.y() * H, r.width() * W, r.height() * H}, state->bgBlurImage);
    }

    const DeviceModel* device = node ? node->device.get() : nullptr;
    // A slot without a usable device still gives an image, showing the background alone.
    if (device && device->width() > 0 && device->height() > 0) {
        const PhoneBlurPlacement at = placement(*state, *s, *device, *node, minWidth);
        const gfx::ImagePtr frame = exportFramePicture(*state, *node);
        bool missing = false;
        gfx::ImagePtr photo = at.sw >= 1 && at.sh >= 1 ? LabSlotScreenshot::fetchPhoto(*node, {at.sw, at.sh}, &missing) : nullptr;
        if (missing) state->missingPhotoCount = 1;
        // The tree is built without a background because it is already in the bitmap, and a second
        // one would hide nothing but cost another full drawing. The photo's frame is asked for in
        // points, hence the division by the scale.
        auto root = deviceTree(*state, *s, *device, *node, at, photo, node->frameWithWidth(at.sw / at.scale), frame, false);
        if (gfx::ImagePtr drawn = PublicFunction::screenshotWithLayer(root, at.scale)) context->drawImage(all, drawn);
    }
    // Drops the large pictures once they are drawn. The state is shared, so a second export needs
    // a new prepareWithMinWidth or it would lack the gradient and the blur.
    state->bgGradientImg = nullptr;
    state->bgBlurImage = nullptr;
    return context->makeImage();
}

std::vector<std::uint8_t> PhoneBlurView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<PhoneBlurExportState>(exportState());
    const auto* s = state ? state->settingsAs<PhoneBlurSettings>() : nullptr;
    const gfx::Size px = state ? state->pixelSize : gfx::Size{};
    const gfx::ImagePtr background = state && state->allowCanvasBg ? state->bgGradientImg : nullptr;
    const LabNode* node = state && !state->nodeArray.empty() ? state->nodeArray.front().get() : nullptr;
    const DeviceModel* device = node ? node->device.get() : nullptr;
    // Without settings, a size or a device, or with a canvas that is not opaque, the base class
    // makes the JPEG. Past this point the state, settings, node and device are all known to be
    // present.
    if (!s || !(px.width >= 1 && px.height >= 1) || !device || !(device->width() > 0 && device->height() > 0) ||
        !effects::opaqueCanvas(background, background ? std::vector<gfx::Color>{} : s->canvasColorArray))
        return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
    state->missingPhotoCount = 0;
    std::optional<base::Value> info;
    // The metadata is read while the picture is drawn. The thread writes to a local by reference,
    // so the function must not return before the join below.
    std::thread metadata([&] { info = effects::ownMetadata(*node); });
    const PhoneBlurPlacement at = placement(*state, *s, *device, *node, minWidth);
    const gfx::ImagePtr frame = exportFramePicture(*state, *node);
    const bool photoShown = !node->emptyNode() && at.sw >= 1 && at.sh >= 1;
    const gfx::Rect inScreen = node->frameWithWidth(at.sw / at.scale);
    const int W = int(px.width), H = int(px.height);
    std::vector<std::uint8_t> bytes;
    // Here the shadow or the rotation carries the device across band edges in ways a simple strip
    // cannot show, so each band needs the complete tree.
    if (at.turned || s->shadowRadius >= 1) {
        // A turned device, or one casting its shadow: the whole photo, fetched once, in every
        // band's tree, and the bands drawn with the rows the shadow reaches across their edges.
        bool missing = false;
        gfx::ImagePtr photo = photoShown ? LabSlotScreenshot::fetchPhoto(*node, {at.sw, at.sh}, &missing) : nullptr;
        state->missingPhotoCount = missing ? 1 : 0;
        // Rows drawn beyond each band for the shadow, whichever way it falls. With radius 4,
        // vertical offset 2 and p at 5 this is (1.5 * 4 + 2) * 5 + 2 = 42. A device that is only
        // turned needs none.
        const int margin = s->shadowRadius >= 1
                               ? int(std::ceil((1.5 * double(s->shadowRadius) + std::fabs(s->shadowOffset.height)) * at.p)) + 2
                               : 0;
        bytes = layerTreeJPEG([&] { return deviceTree(*state, *s, *device, *node, at, photo, inScreen, frame, true); }, W, H,
                              at.scale, true, margin, quality, error);
    } else {
        // Strips drawn and encoded at once, a few bands at a time, each with the part of the photo
        // its rows show through the screen, streamed from one decoding of the file.
        const gfx::Rect screen{(at.x0 + at.sx) / at.scale, (at.y0 + at.sy) / at.scale, at.sw / at.scale, at.sh / at.scale};
        const gfx::Rect photoAt{screen.x() + inScreen.x(), screen.y() + inScreen.y(), inScreen.width(), inScreen.height()};
        // The file is read once here and shared by all bands. If it is empty, both the bytes and
        // the decoder are null and the parts are fetched without them.
        const base::Value::Data file = photoShown ? photoFileBytes(*node) : base::Value::Data{};
        const base::Value::Data* fileBytes = file.empty() ? nullptr : &file;
        const auto source = fileBytes ? gfx::JPEGAreaSource::make(file.data(), file.size()) : nullptr;
        bool missing = false;
        bytes = effects::bandedPhotoJPEG(
            [&](double top, double bottom, bool streamedOnly) -> PhotoPart {
                if (!photoShown) return {nullptr, {}, false, false, true};
                // Only the rows of this band that lie on the screen and inside the canvas need
                // photo data; a band above or below the screen returns early with no picture.
                const gfx::Rect visible = screen.intersection({0, top, W / at.scale, bottom - top})
                                              .intersection({0, 0, W / at.scale, H / at.scale});
                if (visible.isNull() || visible.isEmpty()) return {nullptr, photoAt, false, false, true};
                return photoPart(*node, photoAt, visible, at.scale, 2, streamedOnly, streamedOnly ? fileBytes : nullptr, false,
                                 streamedOnly ? source.get() : nullptr);
            },
            [&](const PhotoPart& part) {
                // The part comes back in the root's points while deviceTree expects the screen's,
                // so the screen's origin is subtracted: a part at y 120 in a screen at 100 goes to
                // 20.
                const gfx::Rect f{part.frame.x() - screen.x(), part.frame.y() - screen.y(), part.frame.width(), part.frame.height()};
                return deviceTree(*state, *s, *device, *node, at, part.picture, f, frame, true);
            },
            W, H, at.scale, quality, &missing, error, source.get());
        state->missingPhotoCount = photoShown && missing ? 1 : 0;
    }
    // The join must come before `info` is moved, since the thread may still be writing it, and
    // before the thread object is destroyed, which would end the program if it were still
    // joinable.
    metadata.join();
    state->imageInfo = std::move(info);
    state->bgGradientImg = nullptr;
    state->bgBlurImage = nullptr;
    return bytes;
}

// --- Editor -------------------------------------------------------------------------------------------

gfx::Size PhoneBlurView::canvasSizeForWidth(double width, double maxHeight) const {
    size_rules::Input in;
    in.minWidth = width;
    in.maxHeight = maxHeight;
    in.canvasRatio = settings().canvasRatio;
    return size_rules::canvasRatio(in).size();
}

// Registers the view twice: with the lab registry, which can also create thumbnails, and with the
// editor, which creates full views and reaches them through the hooks. The hooks receive the base
// class, so those that need this class cast first and ignore other views.
void PhoneBlurView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<PhoneBlurView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "phoneBlurView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<PhoneBlurView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* phone = dynamic_cast<PhoneBlurView*>(&view);
        return phone ? phone->canvasSizeForWidth(context.minWidth, context.maxContainerHeight) : gfx::Size{};
    };
    setup.hooks.endPanelEditing = [](LabBaseView& view) {
        if (auto* phone = dynamic_cast<PhoneBlurView*>(&view)) phone->setEditingDevice(false);
    };
    setup.hooks.editingDevice = [](const LabBaseView& view) -> DeviceModelPtr {
        return view.nodeArray.empty() || !view.nodeArray.front() ? nullptr : view.nodeArray.front()->device;
    };
    auto& hooks = setup.hooks.panel;
    hooks.setEditingDevice = [](LabBaseView& view, bool editing) {
        if (auto* phone = dynamic_cast<PhoneBlurView*>(&view)) phone->setEditingDevice(editing);
    };
    // This hook only stores the ratio, while setScale below also lays the device out again so that
    // the change is seen at once.
    hooks.setContentRatio = [](LabBaseView& view, double ratio) {
        if (auto* phone = dynamic_cast<PhoneBlurView*>(&view)) phone->setContentRatio(ratio);
    };
    hooks.scaleRange = [](const LabBaseView&) { return LabPanelHooks::ScaleRange{0.2, 5}; };
    // Opening the scale panel starts device editing and returns the current ratio as its starting
    // value; 1 is returned for another kind of view. The scaleClosed hook ends the editing again.
    hooks.openScale = [](LabBaseView& view) {
        auto* phone = dynamic_cast<PhoneBlurView*>(&view);
        if (!phone) return 1.0;
        phone->setEditingDevice(true);
        phone->setEditingIndex(0);
        return phone->contentRatio();
    };
    hooks.setScale = [](LabBaseView& view, double value) {
        auto* phone = dynamic_cast<PhoneBlurView*>(&view);
        if (!phone) return;
        phone->setContentRatio(value);
        phone->reloadDeviceView();
    };
    hooks.scaleClosed = [](LabBaseView& view) {
        if (auto* phone = dynamic_cast<PhoneBlurView*>(&view)) phone->setEditingDevice(false);
    };
    // A new canvas shape puts the device back in the middle at its starting size, 0.75 for the
    // large frames and 1 for others. It only stores these values and leaves the layout to the
    // caller.
    hooks.canvasRatioChosen = [](LabBaseView& view, double) {
        auto* phone = dynamic_cast<PhoneBlurView*>(&view);
        if (!phone) return;
        const LabNodePtr node = phone->nodeArray.empty() ? nullptr : phone->nodeArray.front();
        phone->setContentCenter({0.5, 0.5});
        phone->setContentRatio(node && node->device && largeDevice(*node->device) ? 0.75 : 1);
    };
    // `hooks` refers into `setup`, so all hooks must be filled in before it is moved away here.
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
