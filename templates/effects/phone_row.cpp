/*
 * Builds a row of framed phones as live views, and draws the same arrangement again as a separate
 * layer tree for export. Adding a phone appends to four parallel arrays, and the later layout,
 * shadow and selection calls rely on one index meaning the same phone in all four. An export first
 * gathers background, scale and photos into one scene, then builds layer trees from that scene for
 * either a whole picture or JPEG strips. Both paths take the screen's place from the same ratio
 * function, so a photo sits in its frame alike on the canvas and in the export.
 */
#include "templates/effects/phone_row.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas/lab_slot_screenshot.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "templates/effects/device_card.h"
#include "platform/gfx/context.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/view.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

const gfx::Color kEditGreen = gfx::Color::displayP3(4 / 255.0, 178 / 255.0, 106 / 255.0, 1);
constexpr double kPi = 3.14159265358979323846;

double radians(double degrees) { return degrees * kPi / 180; }

}  // namespace

// The new views have empty frames; they take up no room until layoutPhone has run for their index.
void PhoneRow::addPhone(ui::View& canvas, bool thumb, LabItemHandler tapBlock, LabItemHandler updateBlock) {
    auto container = ui::make<ui::View>(gfx::Rect{});
    container->setUserInteractionEnabled(true);
    container->setMultipleTouchEnabled(true);
    canvas.addSubview(container);
    auto content = ui::make<ui::View>(gfx::Rect{});
    content->setUserInteractionEnabled(true);
    content->setMultipleTouchEnabled(true);
    // The colour is set once here, and highlight and clearMarks then show or hide the border by
    // its width alone.
    content->layer()->setBorderColor(kEditGreen);
    content->layer()->setBorderWidth(0);
    container->addSubview(content);
    auto item = ui::make<LabItemView>(gfx::Rect{});
    item->setThumb(thumb);
    item->setAllowTap(!thumb);
    if (item->imageView()) item->imageView()->setUserInteractionEnabled(false);
    item->tapBlock = std::move(tapBlock);
    // An empty handler is not assigned, so the slot keeps whatever updateBlock it was made with.
    if (updateBlock) item->updateBlock = std::move(updateBlock);
    content->addSubview(item);
    auto frame = ui::Layer::make();
    frame->setContentsScale(LabBaseView::screenScale());
    frame->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    // Added after the slot, so the frame picture lies over the photo and covers its edges.
    content->layer()->addSublayer(frame);
    // These four pushes belong together: count() looks at the slots alone, and the other arrays
    // are indexed up to it unchecked.
    containerViewArray.push_back(container);
    contentViewArray.push_back(content);
    itemViewArray.push_back(item);
    phoneLayerArray.push_back(frame);
}

void PhoneRow::removeAll() {
    // Taking the container off the canvas takes its content, slot and frame layer along, as they
    // all hang below it.
    for (const auto& container : containerViewArray)
        if (container) container->removeFromSuperview();
    containerViewArray.clear();
    contentViewArray.clear();
    itemViewArray.clear();
    phoneLayerArray.clear();
}

// A device of 400 x 800 laid out 600 high is 600 x 0.5 = 300 wide. A height that is zero, negative
// or not a number gives a square instead of a division by it.
double PhoneRow::phoneWidth(const DeviceModel& d, double height) {
    const float Dh = float(d.height());
    if (!(Dh > 0)) return height;
    return height * double(float(d.width()) / Dh);
}

// For a 400 x 800 device with paddings of 20 left and right and 40 above and below, a phone drawn
// 200 x 400 has its screen at (10, 20), 180 x 360 large. Without usable device dimensions the
// screen is the whole phone.
gfx::Rect PhoneRow::screenFrame(const DeviceModel& d, gfx::Size size) {
    const float W = float(d.width()), H = float(d.height());
    if (!(W > 0 && H > 0)) return {0, 0, size.width, size.height};
    const float pl = float(d.paddingLeft()), pt = float(d.paddingTop());
    const float pr = float(d.paddingRight()), pb = float(d.paddingBottom());
    return {size.width * double(pl / W), size.height * double(pt / H), size.width * double(1 - pl / W - pr / W),
            size.height * double(1 - pt / H - pb / H)};
}

// A node without a device is laid out as a square of side h whose screen fills it. An index beyond
// the row changes nothing and gives an empty rectangle.
gfx::Rect PhoneRow::layoutPhone(std::size_t i, LabNode& node, double h, gfx::Point centre) {
    if (i >= count()) return {};
    const DeviceModel* d = node.device.get();
    const double w = d ? phoneWidth(*d, h) : h;
    // The picture stays in the node, so later layouts and the export's layer tree use it without
    // reading it again.
    if (d && !node.phoneImageRef) node.loadPhoneImage();

    ui::View& container = *containerViewArray[i];
    ui::View& content = *contentViewArray[i];
    LabItemView& item = *itemViewArray[i];
    ui::Layer& frame = *phoneLayerArray[i];
    frame.setContents(node.phoneImageRef ? gfx::Image::make(node.phoneImageRef) : nullptr);

    container.setBounds({0, 0, w, h});
    container.setCenter(centre);
    // Size and place are given as bounds and centre, which do not depend on the turn as a frame
    // would. The node's angle replaces the former one at the end, so repeated layouts do not add
    // up turns.
    content.setTransform(gfx::AffineTransform{});
    content.setBounds({0, 0, w, h});
    content.setCenter({w / 2, h / 2});
    frame.setFrame({0, 0, w, h});
    const gfx::Rect screen = d ? screenFrame(*d, {w, h}) : gfx::Rect{0, 0, w, h};
    item.setFrame(screen);
    const double cornerRatio = d ? d->cornerRatio() : 0;
    // The corner is cut to whole points: a 180 x 360 screen with ratio 0.12 gives 21.6, so 21. The
    // export's tree keeps the fraction.
    item.setItemCorner(cornerRatio > 0 ? std::int64_t(std::trunc(std::min(screen.width(), screen.height()) * cornerRatio)) : 0);
    content.setTransform(gfx::AffineTransform::rotation(radians(node.transformAngle)));
    // The turn is on the content, so this is the upright w x h box. The export takes such boxes
    // and applies the turn itself.
    return container.frame();
}

void PhoneRow::setupShadow(const LabSettings& s) {
    for (const auto& container : containerViewArray) {
        if (!container) continue;
        const auto& layer = container->layer();
        layer->setShadowColor(s.shadowColor);
        layer->setShadowRadius(double(s.shadowRadius));
        layer->setShadowOpacity(double(float(s.shadowOpacity)));
        layer->setShadowOffset(s.shadowOffset);
    }
}

void PhoneRow::highlight(long index) {
    for (std::size_t j = 0; j < count(); ++j) {
        // Compared as signed numbers, so a negative index matches no phone and leaves all slots
        // unselected, even though all borders then show.
        const bool mine = long(j) == index;
        itemViewArray[j]->selected = mine;
        contentViewArray[j]->layer()->setBorderWidth(mine || index < 0 ? 2 : 0);
    }
}

// This switches the picture inside the slot and leaves the slot's own touch setting alone, so an
// unselected phone can still be tapped.
void PhoneRow::setPictureTouches(long index) {
    for (std::size_t j = 0; j < count(); ++j) {
        const auto& picture = itemViewArray[j]->imageView();
        if (!picture) continue;
        picture->setUserInteractionEnabled(long(j) == index);
        picture->setMultipleTouchEnabled(long(j) == index);
    }
}

// Not the same as highlight(-1), which would put a border on all the phones.
void PhoneRow::clearMarks() {
    for (std::size_t j = 0; j < count(); ++j) {
        contentViewArray[j]->layer()->setBorderWidth(0);
        itemViewArray[j]->selected = false;
    }
    setPictureTouches(-1);
}

void PhoneRow::enable(bool enable) {
    for (const auto& item : itemViewArray) {
        item->setUserInteractionEnabled(enable);
        item->setMultipleTouchEnabled(enable);
    }
}

namespace {

// What the export of a row of phones draws, fetched and frozen once: the canvas's own numbers, and
// each phone's photo at the pixels its screen covers (fetched once for all the strips; each strip
// converts only the part of it that it shows into the working space).
struct PhoneScene {
    // W and H are pixels and S is pixels per tree point. k turns canvas points into tree points,
    // so k x S is pixels per canvas point.
    double W = 0, H = 0, S = 1, k = 1;
    gfx::ImagePtr background;
    bool opaque = false;
    std::vector<PhotoPart> photos;   // one per node: the part its screen shows (null picture: nothing there)
};

// Fails before any photo is fetched when the prepared size is under one pixel either way. It also
// writes the count of missing photos back into the state.
bool makeScene(LabExportState& state, const std::vector<gfx::Rect>& frames, double S, const gfx::ImagePtr& bgBlurImage,
               PhoneScene* scene) {
    state.missingPhotoCount = 0;
    const LabSettings& s = *state.settings;
    PhoneScene& sc = *scene;
    sc.W = state.pixelSize.width;
    sc.H = state.pixelSize.height;
    if (!(sc.W >= 1 && sc.H >= 1)) return false;
    sc.S = S > 0 ? S : 1;
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    // A 300 x 400 canvas exported at 1200 x 1600 with S = 2 gives k = 1200 / 300 / 2 = 2, which is
    // four pixels per canvas point. A canvas without size falls back to one pixel per point.
    sc.k = shorter > 0 ? std::min(sc.W, sc.H) / shorter / sc.S : 1 / sc.S;
    sc.background = state.allowCanvasBg ? state.bgGradientImg : nullptr;
    if (bgBlurImage && s.allowBlurBg) sc.background = bgBlurImage;
    const bool colour = !s.canvasColorArray.empty();
    sc.opaque = sc.background || (colour && s.canvasColorArray.front().alpha() >= 1);
    // Each screen's photo: only the part the screen shows, decoded at the pixels it covers (a few
    // more around it for the turned drawing's filter), the phones' photos side by side.
    const std::size_t n = std::min(state.nodeArray.size(), frames.size());
    // Sized by the nodes and not by n, so the indexes match the state's nodes and those without a
    // frame keep an empty part.
    sc.photos.assign(state.nodeArray.size(), PhotoPart{});
    std::vector<gfx::Rect> screens(n);
    double largest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!state.nodeArray[i] || state.nodeArray[i]->emptyNode()) continue;
        const LabNode& node = *state.nodeArray[i];
        const double w = frames[i].width() * sc.k, h = frames[i].height() * sc.k;
        screens[i] = node.device ? PhoneRow::screenFrame(*node.device, {w, h}) : gfx::Rect{0, 0, w, h};
        // The largest screen in pixels goes into the choice of how many photos are fetched at
        // once.
        largest = std::max(largest, screens[i].width() * screens[i].height() * sc.S * sc.S);
    }
    // The fetches may run together because each writes to its own entry of sc.photos. The shared
    // missing count is therefore taken in a separate loop afterwards.
    sideBySide(n, fetchLanes(sc.W * sc.H, largest), [&](std::size_t i) {
        const gfx::Rect& sf = screens[i];
        if (!state.nodeArray[i] || state.nodeArray[i]->emptyNode() || !(sf.width() > 0 && sf.height() > 0)) return;
        const LabNode& node = *state.nodeArray[i];
        sc.photos[i] = photoPart(node, node.frameWithWidth(sf.width()), {0, 0, sf.width(), sf.height()}, sc.S, 4);
    });
    for (std::size_t i = 0; i < n; ++i) {
        const PhotoPart& part = sc.photos[i];
        const LabNode* node = state.nodeArray[i].get();
        // An empty slot or a screen without area is not a missing photo, and neither is an asset
        // without a picture whose part is marked hidden, unless it is also marked missing.
        if (node && !node->emptyNode() && screens[i].width() > 0 && screens[i].height() > 0 &&
            (part.missing || (node->asset() && !part.picture && !part.hidden)))
            ++state.missingPhotoCount;
    }
    return true;
}

// The export's layer tree, (W / S) x (H / S) points: the canvas, then each phone (its shadow, its
// turn, the photo on its rounded screen, the frame picture over it). A fresh tree each call, so
// that threads drawing strips at once each draw their own.
std::shared_ptr<ui::Layer> sceneTree(const LabExportState& state, const std::vector<gfx::Rect>& frames,
                                     const PhoneScene& sc) {
    const LabSettings& s = *state.settings;
    const double S = sc.S, k = sc.k;
    // The canvas: the frozen background picture (the blurred photo in its place when the blur is
    // on), else the first canvas colour. The root is exactly the picture's size in points.
    auto root = ui::Layer::make();
    root->setFrame({0, 0, sc.W / S, sc.H / S});
    root->setContentsScale(S);
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (sc.background)
        root->setContents(sc.background);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());

    for (std::size_t i = 0; i < state.nodeArray.size() && i < frames.size(); ++i) {
        if (!state.nodeArray[i]) continue;
        const LabNode& node = *state.nodeArray[i];
        const gfx::Rect R = frames[i];
        auto phone = ui::Layer::make();
        phone->setContentsScale(S);
        // The frame is set while the layer is still upright; once the turn is applied, a frame
        // would describe the turned layer's bounding box.
        phone->setFrame({R.x() * k, R.y() * k, R.width() * k, R.height() * k});
        phone->setAffineTransform(gfx::AffineTransform::rotation(radians(node.transformAngle)));
        // The shadow exactly as the canvas shows it, a sharp one (radius 0) included.
        phone->setShadowColor(s.shadowColor);
        // Offset and radius are lengths and scale with k, while opacity does not. With k = 2 an
        // offset of 3 canvas points becomes 6 tree points.
        phone->setShadowOffset({s.shadowOffset.width * k, s.shadowOffset.height * k});
        phone->setShadowOpacity(double(float(s.shadowOpacity)));
        phone->setShadowRadius(double(s.shadowRadius) * k);
        root->addSublayer(phone);

        const double w = R.width() * k, h = R.height() * k;
        const DeviceModel* d = node.device.get();
        const gfx::Rect sf = d ? PhoneRow::screenFrame(*d, {w, h}) : gfx::Rect{0, 0, w, h};
        auto screen = ui::Layer::make();
        screen->setContentsScale(S);
        screen->setFrame(sf);
        screen->setMasksToBounds(true);
        if (d && d->cornerRatio() > 0) screen->setCornerRadius(d->cornerRatio() * std::min(sf.width(), sf.height()));
        phone->addSublayer(screen);

        if (i < sc.photos.size() && sc.photos[i].picture) {
            auto picture = ui::Layer::make();
            picture->setContentsScale(S);
            // This frame is relative to the screen, since makeScene asked for the part with the
            // screen's corner as origin; the picture therefore has to hang below the screen layer.
            picture->setFrame(sc.photos[i].frame);
            picture->setContents(sc.photos[i].picture);
            screen->addSublayer(picture);
        }
        if (node.phoneImageRef) {
            auto frame = ui::Layer::make();
            frame->setContentsScale(S);
            frame->setFrame({0, 0, w, h});
            frame->setContents(gfx::Image::make(node.phoneImageRef));
            // Added to the phone and not to the screen, whose mask would cut off the frame around
            // it.
            phone->addSublayer(frame);
        }
    }
    return root;
}

}  // namespace

gfx::ImagePtr PhoneRow::render(LabExportState& state, const std::vector<gfx::Rect>& frames, double S,
                               const gfx::ImagePtr& bgBlurImage) {
    PhoneScene sc;
    if (!makeScene(state, frames, S, bgBlurImage, &sc)) return nullptr;
    return renderLayerTree([&] { return sceneTree(state, frames, sc); }, int(sc.W), int(sc.H), sc.S, sc.opaque);
}

std::vector<std::uint8_t> PhoneRow::renderJPEG(LabExportState& state, const std::vector<gfx::Rect>& frames, double S,
                                               const gfx::ImagePtr& bgBlurImage, double quality, std::string* error) {
    PhoneScene sc;
    if (!makeScene(state, frames, S, bgBlurImage, &sc)) {
        if (error) *error = "the export has no pixels";
        return {};
    }
    // The shadows reach three blur radii and their offset beyond the phones.
    const LabSettings& st = *state.settings;
    // In pixels: radius 10 and offset (4, -6) with k = 2 and S = 2 reach (30 + 6) x 4 = 144.
    const double reach = (3 * double(st.shadowRadius) +
                          std::max(std::abs(st.shadowOffset.width), std::abs(st.shadowOffset.height))) * sc.k * sc.S;
    // Capped at the picture's height, and 0 when not finite, so the conversion to int stays in
    // range.
    const int margin = int(std::ceil(std::min(std::isfinite(reach) ? reach : 0.0, sc.H)));
    return layerTreeJPEG([&] { return sceneTree(state, frames, sc); }, int(sc.W), int(sc.H), sc.S, sc.opaque, margin,
                         quality, error);
}

}  // namespace vl
