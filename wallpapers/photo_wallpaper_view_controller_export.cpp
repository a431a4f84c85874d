// The photo wallpaper editor's export and save: the composition drawn again from its model at the
// wallpaper canvas size (the screen's shape, 1920 points on the long side, scale 2), photos fetched
// again at the canvas size, the text boxes, the calendar and the header shade, never the clock
// preview. The save shows the wallpaper sheet, adds the picture to the photo library and tells the
// sheet how it went.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "controls/gradient_bg_button.h"
#include "editor/lab_export_render.h"
#include "platform/gfx/path.h"
#include "platform/photos/image_manager.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/screen.h"
#include "toolkit/filter_helper.h"
#include "toolkit/image_category.h"
#include "toolkit/public_function.h"
#include "wallpapers/photo_wallpaper_view_controller.h"
#include "wallpapers/wallpaper_canvas.h"
#include "wallpapers/wallpaper_gradient.h"
#include "wallpapers/wallpaper_save.h"
#include "wallpapers/wallpaper_sheet_view.h"

namespace vl {

namespace {

// The filter that addBands runs over the photos of type 1; no other type filters its photos here.
constexpr FilterType kBlurFilter = 15;

// The slot's photo, fetched again at the canvas size (a reduced-size decode) and upright.
gfx::ImagePtr exportPhoto(const LabNode& node, gfx::Size canvas) {
    // A picture already held by the node wins and is returned as it is, with no new request and no
    // orientation fix. With neither picture nor asset the result is nullptr, which photoLayer
    // turns into a layer without contents.
    if (node.image()) return node.image();
    if (!node.asset()) return nullptr;
    photos::ImageRequestOptions options;
    // The callback writes to a local through a reference and that local is read right after the
    // request, so the request must finish before it returns. This blocks the calling thread, for
    // as long as a download takes when the photo isn't on the device, so it must not run on the
    // main thread.
    options.synchronous = true;
    options.networkAccessAllowed = true;
    options.deliveryMode = photos::ImageRequestDeliveryMode::HighQualityFormat;
    gfx::ImagePtr result;
    photos::ImageManager::defaultManager().requestImage(
        *node.asset(), canvas, photos::ImageContentMode::AspectFill, options,
        [&result](const gfx::ImagePtr& image, const base::Value&) { result = image; });
    return result ? ImageCategory::fixOrientation(result) : nullptr;
}

// The photo layer of a slot drawn `width` points wide: the whole photo placed so that the crop
// fills the slot. No contents without a photo.
ui::LayerPtr photoLayer(const LabNode& node, const gfx::ImagePtr& photo, double width) {
    // frameWithWidth gives the frame of the whole photo for a slot of this width, so it can reach
    // past the slot on any side. The caller has to add the layer to one that clips. Resize gravity
    // stretches the contents to exactly this frame.
    auto layer = ui::Layer::make();
    layer->setFrame(node.frameWithWidth(width));
    layer->setContentsGravity(ui::ContentsGravity::Resize);
    if (photo) layer->setContents(photo);
    return layer;
}

ui::LayerPtr clippingLayer(const gfx::Rect& frame) {
    auto layer = ui::Layer::make();
    layer->setFrame(frame);
    layer->setMasksToBounds(true);
    return layer;
}

// The points are in the masked layer's own coordinates, listed in order round the outline; close()
// joins the last to the first. Only the opacity of the fill matters to a mask, not its white
// colour.
std::shared_ptr<ui::ShapeLayer> polygonMask(const gfx::Rect& bounds, std::initializer_list<gfx::Point> points) {
    gfx::Path path;
    bool first = true;
    for (const gfx::Point& p : points) {
        if (first) path.moveTo(p);
        else path.lineTo(p);
        first = false;
    }
    path.close();
    auto mask = ui::ShapeLayer::make();
    mask->setFrame(bounds);
    mask->setPath(path);
    mask->setFillColor(gfx::Color::whiteColor());
    return mask;
}

// The background of types 6 to 11: the blurred picture, one colour, or the gradient.
void addBackground(ui::Layer& root, const PhotoWallpaperViewController::ExportState& s, double k) {
    const gfx::Rect bounds = root.bounds();
    // The picture needs both the switch and an image; with the switch on but no image the colours
    // are used instead.
    if (s.showBlurBg && s.bgPicture) {
        auto picture = ui::Layer::make();
        // bgFrame is in screen points. One factor serves both axes because the canvas has the
        // screen's shape.
        picture->setFrame({s.bgFrame.x() * k, s.bgFrame.y() * k, s.bgFrame.width() * k, s.bgFrame.height() * k});
        picture->setContents(s.bgPicture);
        picture->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
        picture->setMasksToBounds(true);
        root.addSublayer(picture);
    } else if (s.canvasColorArray.size() < 2) {
        // With an empty colour list the root keeps no background at all.
        if (!s.canvasColorArray.empty()) root.setBackgroundColor(s.canvasColorArray.front());
    } else {
        auto gradient = ui::GradientLayer::make();
        gradient->setFrame(bounds);
        gradient->setMasksToBounds(true);
        applyWallpaperGradient(*gradient, s.canvasColorArray, long(s.canvasDirection));
        root.addSublayer(gradient);
    }
}

void addFuse(ui::Layer& root, const PhotoWallpaperViewController::ExportState& s, const std::vector<gfx::ImagePtr>& photos,
             double Wx, double Hx) {
    root.setBackgroundColor(gfx::Color::black());
    // Gap and cell width follow from the canvas width: for Wx 1000 they are about 40 and 448. With
    // ratio 1 the grid is 4 * 448 + 3 * 40 = 1912 points wide.
    const double sp = double(0.04f * float(Wx)), B = double(0.448f * float(Wx));
    // The ratio is width over height; a zero or negative one counts as 1, so the division is
    // always defined.
    const double r = s.itemRatio > 0 ? s.itemRatio : 1, Bh = B / r;
    auto grid = ui::Layer::make();
    // Bounds and position are set instead of a frame, because a layer's frame can't be relied on
    // once it has a rotation. The position is the grid's centre, and the grid turns about it.
    grid->setBounds({0, 0, 4 * B + 3 * sp, 4 * Bh + 3 * sp});
    grid->setPosition({0.42 * Wx, 0.46 * Hx});
    grid->setMasksToBounds(true);
    grid->setAffineTransform(gfx::AffineTransform::rotation(-30 * std::numbers::pi / 180));
    for (std::size_t i = 0; i < s.slots.size(); ++i) {
        // The cell comes from labIndex, not from the place in the slot list, while the photo is
        // taken by list place. labIndex 5 gives column 1, row 1. Odd columns sit half a cell
        // lower, and each cell starts one gap in from the grid's edge, so the grid's clipping
        // trims what passes its right and bottom edges.
        const std::int64_t index = s.slots[i].labIndex, c = index % 4, row = index / 4;
        auto cell = clippingLayer({sp + (B + sp) * double(c), sp + (sp + Bh) * double(row) + 0.5 * Bh * double(c % 2), B, Bh});
        cell->setCornerRadius(std::trunc(0.04 * Wx));
        cell->addSublayer(photoLayer(s.slots[i].node, photos[i], B));
        grid->addSublayer(cell);
    }
    root.addSublayer(grid);
    // Only the fuse layout draws the footer shade. It covers the lower 60% of the canvas and is
    // fully black from 0.4 + 0.9 * 0.6 = 0.94 of the height down. It is added after the grid so
    // that it darkens the photos.
    if (s.hasFooterNotch) {
        auto footer = ui::GradientLayer::make();
        footer->setColors({gfx::Color::clear(), gfx::Color::black(), gfx::Color::black()});
        footer->setLocations({0, 0.9, 1});
        footer->setStartPoint({0, 0});
        footer->setEndPoint({0, 1});
        footer->setFrame({0, 0.4 * Hx, Wx, 0.6 * Hx});
        root.addSublayer(footer);
    }
}

void addBubbles(ui::Layer& root, const PhotoWallpaperViewController::ExportState& s,
                const std::vector<gfx::ImagePtr>& photos, double Wx, double Hx) {
    // Diameters and centres are fractions of the shorter canvas side, so the cluster is a square
    // of that side. Only its vertical centre is a fraction of the canvas height.
    const double A = std::min(Wx, Hx);
    auto cluster = ui::Layer::make();
    cluster->setBounds({0, 0, A, A});
    cluster->setPosition({0.5 * Wx, s.ratioCenterY * Hx});
    cluster->setMasksToBounds(true);
    // The loop ends at the shortest of the three lists, so a slot without a diameter or a centre
    // is not drawn.
    for (std::size_t i = 0; i < s.slots.size() && i < s.widthRatioArray.size() && i < s.ratioCenterArray.size(); ++i) {
        // Diameters are cut to whole points: a ratio of 0.5 with A 887 gives 443.5, so 443. Half
        // of that as corner radius, with clipping, makes the circle.
        const double d = std::trunc(double(float(s.widthRatioArray[i])) * A);
        auto bubble = ui::Layer::make();
        bubble->setBounds({0, 0, d, d});
        bubble->setPosition({s.ratioCenterArray[i].x * A, s.ratioCenterArray[i].y * A});
        bubble->setMasksToBounds(true);
        bubble->setCornerRadius(d / 2);
        bubble->addSublayer(photoLayer(s.slots[i].node, photos[i], d));
        cluster->addSublayer(bubble);
    }
    root.addSublayer(cluster);
}

void addColumns(ui::Layer& root, const PhotoWallpaperViewController::ExportState& s,
                const std::vector<gfx::ImagePtr>& photos, double Wx, double Hx) {
    auto band = clippingLayer({0, 0.4 * Hx, Wx, 0.6 * Hx});
    // As a mask, the gradient hides the band's top edge and reaches full opacity after a quarter
    // of its height, at 0.4 + 0.25 * 0.6 = 0.55 of the canvas. Above that the background shows
    // through the photos.
    auto fade = ui::GradientLayer::make();
    fade->setFrame(band->bounds());
    fade->setColors({gfx::Color::whiteColor().withAlpha(0), gfx::Color::whiteColor(), gfx::Color::whiteColor()});
    fade->setLocations({0, 0.25, 1});
    fade->setStartPoint({0.5, 0});
    fade->setEndPoint({0.5, 1});
    band->setMask(fade);
    // Types 6, 7 and 8 have one, two and three columns in a single row; type 9 has two columns in
    // two rows. The lower limit of 1 keeps the division below valid.
    const auto columns = static_cast<long long>(s.type == 9 ? 2 : s.type - 5);
    // Whole-number division: for Wx 1000 and three columns each is 333 wide, which leaves one
    // point of background at the right.
    const double cw = double(static_cast<long long>(Wx) / std::max(1LL, columns));
    const double rowHeight = s.type == 9 ? 0.3 * Hx : 0.6 * Hx;
    for (std::size_t i = 0; i < s.slots.size(); ++i) {
        // Type 9 fills row by row: slot 2 starts the second row, slot 3 stands to its right.
        const gfx::Point at = s.type == 9 ? gfx::Point{cw * double(i % 2), rowHeight * double(i / 2)}
                                          : gfx::Point{cw * double(i), 0};
        auto slot = clippingLayer({at.x, at.y, cw, rowHeight});
        slot->addSublayer(photoLayer(s.slots[i].node, photos[i], cw));
        if (s.type == 6) {
            gfx::Path path;
            if (s.showBroken) {
                // Twelve strips and eleven gaps fill the column exactly. For cw 1000 a gap is 30
                // and a strip (1000 - 330) / 12, about 55.8. The gaps are left out of the mask, so
                // the background shows between the strips of one continuous photo.
                const double g = 0.03 * cw, strip = (cw - 11 * g) / 12;
                for (int j = 0; j < 12; ++j) path.addRect({double(j) * (g + strip), 0, strip, rowHeight});
            } else {
                path.addRect({0, 0, cw, rowHeight});
            }
            auto mask = ui::ShapeLayer::make();
            mask->setFrame({0, 0, cw, rowHeight});
            mask->setPath(path);
            mask->setFillColor(gfx::Color::whiteColor());
            slot->setMask(mask);
        }
        band->addSublayer(slot);
    }
    root.addSublayer(band);
}

void addFramedPhoto(ui::Layer& root, const PhotoWallpaperViewController::ExportState& s,
                    const std::vector<gfx::ImagePtr>& photos, double Wx, double Hx, double k) {
    const double ratio = s.itemRatio > 0 ? s.itemRatio : 1;
    // The padding is in screen points and is taken off both sides: for Wx 800, k 2 and padding 20
    // the frame is 720 wide, and a ratio of 0.5 makes it 1440 high.
    const double Fw = Wx - 2 * k * s.padding, Fh = Fw / ratio;
    auto frame = ui::Layer::make();
    frame->setBounds({0, 0, Fw, Fh});
    frame->setPosition({0.5 * Wx, s.itemPositionY * Hx});
    frame->setMasksToBounds(true);
    frame->setCornerRadius(k * double(s.itemCorner));
    // This layout draws the first slot only. The check also protects front(), which is undefined
    // on an empty list.
    if (!s.slots.empty()) {
        auto slot = clippingLayer({0, 0, Fw, Fh});
        slot->addSublayer(photoLayer(s.slots.front().node, photos.front(), Fw));
        frame->addSublayer(slot);
    }
    root.addSublayer(frame);
}

// Types 0 to 4: bands of the paper's height divided by the slot count; from type 2 on each band
// overlaps its neighbours by a slant and the later band lies over the earlier.
void addBands(ui::Layer& root, const PhotoWallpaperViewController::ExportState& s,
              const std::vector<gfx::ImagePtr>& photos, double Wx, double Hx) {
    const std::size_t n = s.slots.size();
    // Must come before the division by n.
    if (n == 0) return;
    // Whole-number division, so a remainder can be left: 1920 over 7 slots gives 274, and straight
    // bands end at 1918.
    const double F = double(static_cast<long long>(Hx) / static_cast<long long>(n));
    const bool slanted = s.type >= 2;
    // The slant drops by o, half a band, across the width, and q is half of that, so each seam is
    // centred on the straight band's border. With three slots on 1920, F is 640, o 320 and q 160:
    // the first seam runs between 480 and 800, around 640.
    const double o = slanted ? F / 2 : 0, q = o / 2;
    const bool flag = s.interlockBottom;
    for (std::size_t i = 0; i < n; ++i) {
        ui::LayerPtr band;
        if (!slanted) {
            band = clippingLayer({0, F * double(i), Wx, F});
        } else if (i == 0) {
            // With the flag the lower edge falls to the right, from F - q to F + q; without it the
            // edge is mirrored. The next band's upper edge must follow the same line.
            band = clippingLayer({0, 0, Wx, F + q});
            band->setMask(flag ? polygonMask(band->bounds(), {{0, 0}, {0, F - q}, {Wx, F + q}, {Wx, 0}})
                               : polygonMask(band->bounds(), {{0, 0}, {0, F + q}, {Wx, F - q}, {Wx, 0}}));
        } else if (i + 1 < n) {
            // Starts q above its straight place so that its upper edge meets the seam. Its lower
            // edge runs half a band past the next seam: in the example it ends at 1440 to 1760
            // while the last band starts at 1120 to 1440. The later band hides the surplus, so the
            // bands have to be added in slot order.
            band = clippingLayer({0, F * double(i) - q, Wx, 2 * F});
            band->setMask(flag ? polygonMask(band->bounds(), {{0, 0}, {0, 1.5 * F}, {Wx, 2 * F}, {Wx, o}})
                               : polygonMask(band->bounds(), {{0, o}, {0, 2 * F}, {Wx, 1.5 * F}, {Wx, 0}}));
        } else {
            // Placed from the bottom of the canvas rather than from F * i, so the remainder of the
            // division leaves no gap at the foot.
            band = clippingLayer({0, Hx - F - q, Wx, F + q});
            band->setMask(flag ? polygonMask(band->bounds(), {{0, 0}, {0, F + q}, {Wx, F + q}, {Wx, o}})
                               : polygonMask(band->bounds(), {{0, o}, {0, F + q}, {Wx, F + q}, {Wx, 0}}));
        }
        gfx::ImagePtr photo = photos[i];
        // If the filter returns nothing, the unfiltered photo is drawn rather than an empty band.
        if (s.type == 1 && photo) {
            if (auto blurred = FilterHelper::filterImageWithType(kBlurFilter, photo)) photo = blurred;
        }
        band->addSublayer(photoLayer(s.slots[i].node, photo, Wx));
        root.addSublayer(band);
    }
}

}  // namespace

// Runs on the main thread, since it reads the live views. Slot nodes and texts are copied so that
// the render can work on another thread while editing goes on.
PhotoWallpaperViewController::ExportState PhotoWallpaperViewController::exportState() const {
    ExportState s;
    s.type = type;
    s.screen = ui::Screen::main().bounds().size;
    // Falls back to the view's size when the screen reports none. The cast is needed to call
    // view() from a const method.
    if (s.screen.width <= 0 || s.screen.height <= 0) s.screen = const_cast<PhotoWallpaperViewController*>(this)->view()->bounds().size;
    s.safeTop = safeTop();
    // Null nodes are skipped, so a place in slots can differ from the place in nodeArray; labIndex
    // keeps the cell that the fuse grid needs.
    for (const LabNodePtr& node : nodeArray())
        if (node) s.slots.push_back({*node, node->labIndex});
    // Below type 6 the background fields keep their defaults, even though those types may have a
    // collage paper.
    if (const PaperBackgroundView* paper = canvasPaper(); paper && type >= 6) {
        s.showBlurBg = paper->showBlurBg;
        if (paper->bgImageView) {
            s.bgPicture = paper->bgImageView->image();
            s.bgFrame = paper->bgImageView->frame();
        }
        s.canvasColorArray = paper->canvasColorArray;
        s.canvasDirection = paper->canvasDirection;
    }
    if (collageView) {
        s.interlockBottom = collageView->interlockBottom;
        s.showBroken = collageView->showBroken;
        s.padding = collageView->padding;
        // itemRatio is shared by the collage and fuse papers. As only one paper exists, only one
        // of them writes it.
        s.itemRatio = collageView->itemRatio;
        s.itemPositionY = collageView->itemPositionY;
        s.itemCorner = collageView->itemCorner();
    }
    if (fuseView) s.itemRatio = fuseView->itemRatio;
    if (bubbleView) {
        s.widthRatioArray = bubbleView->widthRatioArray;
        s.ratioCenterArray = bubbleView->ratioCenterArray;
        s.ratioCenterY = bubbleView->ratioCenterY;
    }
    for (const TextNodePtr& node : textNodeArray) {
        if (!node || !node->wording || node->wording->empty()) continue;
        // The layout is computed on the copy, leaving the node on screen untouched. Boxes without
        // text are dropped, so no empty frame reaches the picture.
        TextNodePtr copy = node->copiedNode();
        copy->setupBounds();
        s.texts.push_back(std::move(copy));
    }
    s.calendarImage = calendarImage;
    s.calendarCenter = calendarCenter;
    s.hasHeaderNotch = hasHeaderNotch;
    s.hasFooterNotch = hasFooterNotch;
    return s;
}

// Builds a layer tree from back to front: background and photos, texts, calendar, header shade.
// The order of the addSublayer calls is the stacking order. It reads only the state, never the
// controller, which is what lets it run on any thread.
gfx::ImagePtr PhotoWallpaperViewController::renderExport(const ExportState& s) {
    const gfx::Size canvas = wallpaperCanvasSize(s.screen);
    const double Wx = canvas.width, Hx = canvas.height;
    // An empty screen size is replaced by the canvas size, which makes both factors 1 instead of
    // dividing by zero.
    const double W = s.screen.width > 0 ? s.screen.width : Wx, H = s.screen.height > 0 ? s.screen.height : Hx;
    // Factors from screen points to canvas points, across and down. A 400 x 800 screen with a 960
    // x 1920 canvas gives 2.4 for both.
    const double k = Wx / W, v = Hx / H;
    auto root = ui::Layer::make();
    root->setContentsScale(kWallpaperExportScale);
    root->setFrame({0, 0, Wx, Hx});
    root->setMasksToBounds(true);

    std::vector<gfx::ImagePtr> photos;
    photos.reserve(s.slots.size());
    // A failed fetch still adds a nullptr, so photos[i] belongs to slots[i] in every layout
    // function.
    for (const ExportSlot& slot : s.slots) photos.push_back(exportPhoto(slot.node, canvas));

    // The fuse grid sets its own black background and the bands of types 0 to 4 have none, so
    // neither calls addBackground.
    if (s.type == 5) {
        addFuse(*root, s, photos, Wx, Hx);
    } else if (s.type == 11) {
        addBackground(*root, s, k);
        addBubbles(*root, s, photos, Wx, Hx);
    } else if (s.type >= 6 && s.type <= 9) {
        addBackground(*root, s, k);
        addColumns(*root, s, photos, Wx, Hx);
    } else if (s.type == 10) {
        addBackground(*root, s, k);
        addFramedPhoto(*root, s, photos, Wx, Hx, k);
    } else {
        addBands(*root, s, photos, Wx, Hx);
    }

    // Text boxes in creation order; their border and corner are scaled by v twice, as on the
    // template captions.
    const double scale = kWallpaperExportScale;
    for (const TextNodePtr& text : s.texts) root->addSublayer(captionLayer(*text, Wx * scale, Hx * scale, scale, v));

    // The width check also guards the division in the height below.
    if (s.calendarImage && s.calendarImage->size().width > 0) {
        const gfx::Size picture = s.calendarImage->size();
        // The margin of 60 is in canvas points, not scaled by k. On a canvas 960 wide the calendar
        // is 900 wide, and a 300 x 200 picture becomes 600 high.
        const double width = std::min(Wx, Hx) - 60, height = width * picture.height / picture.width;
        auto calendar = ui::Layer::make();
        calendar->setBounds({0, 0, width, height});
        calendar->setPosition({s.calendarCenter.x * Wx, s.calendarCenter.y * Hx});
        calendar->setContents(s.calendarImage);
        root->addSublayer(calendar);
    }

    if (s.hasHeaderNotch) {
        // Black stays solid over the safe area, then fades out over a fifth of the height. With k
        // 2, safeTop 50 and Hx 1920, T is 100, h is 484 and the middle stop about 0.21. Added
        // last, the shade also darkens texts and the calendar.
        const double T = k * s.safeTop, h = 0.2 * Hx + T;
        auto shade = ui::GradientLayer::make();
        shade->setColors({gfx::Color::black(), gfx::Color::black(), gfx::Color::clear()});
        shade->setStartPoint({0, 0});
        shade->setEndPoint({0, 1});
        shade->setFrame({0, 0, Wx, h});
        shade->setLocations({0, T / h, 1});
        root->addSublayer(shade);
    }
    return PublicFunction::screenshotWithLayer(root, kWallpaperExportScale);
}

void PhotoWallpaperViewController::exportWithCompletion(std::function<void(gfx::ImagePtr image)> completion) {
    // The state is taken before this returns, so edits made during the render don't reach the
    // picture. The render closure owns it and doesn't hold the controller.
    ExportState state = exportState();
    renderAndSaveWallpaper([state = std::move(state)] { return renderExport(state); }, std::move(completion));
}

void PhotoWallpaperViewController::saveAction() {
    // Stays disabled until the completion below, so a second tap can't start another export
    // meanwhile.
    nextButton->setEnabled(false);
    // Both callbacks hold the controller weakly, so a running save doesn't keep it alive after it
    // is closed.
    auto weak = weakSelf<PhotoWallpaperViewController>();
    showWallpaperSheet(*view(), saveSheetView, [weak] {
        if (auto self = weak.lock()) self->saveSheetView = nullptr;
    });
    exportWithCompletion([weak](gfx::ImagePtr image) {
        auto self = weak.lock();
        if (!self) return;
        // A null image marks a failed save. saveSheetView may already be null here if the sheet's
        // own callback ran first. The button is enabled again on success and on failure alike.
        finishWallpaperSave(self->saveSheetView, image);
        self->nextButton->setEnabled(true);
    });
}

}  // namespace vl
