/*
 * Runs the screen on which a picture is placed on a canvas and divided by a grid or by widget
 * frames. Loading builds the views and a single layout pass places them; after that the tools and
 * gestures drive the changes. Tools write shared state (ratio, grid, colours, mask, fit or fill)
 * and call setupContainerView, or a narrower setup method, to derive the views from it again.
 * Gestures move a view first and then store its place as a fraction of the canvas or picture
 * frame, so that it survives a change of size. The photo sheet feeds a new picture into the same
 * path through pickerSelected.
 */
#include "widgets/nine_cut_view_controller.h"

#include <algorithm>
#include <cmath>

#include "app/shell/picture_table.h"
#include "app/shell/window_manager.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "panels/cut_sheet_view.h"
#include "picker/photo_picker_view.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/photos/image_manager.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/screen.h"
#include "platform/ui/tap.h"
#include "platform/ui/view_animation.h"
#include "toolkit/image_category.h"
#include "toolkit/node_images.h"
#include "toolkit/prompt_function.h"
#include "toolkit/user_default_store.h"

namespace vl {

namespace {

const gfx::Color kSheetDark = gfx::Color::p3(26, 30, 42, 1);
const gfx::Color kGreyLine = gfx::Color::p3(170, 178, 189, 1);
const gfx::Color kAccent = gfx::Color::p3(4, 178, 106, 1);

// Decides more than the canvas size: these types get no grid lines, border or canvas tools, and
// their shape layer serves as the dimming overlay.
bool isFullScreen(NineCutType t) { return t == NineCutType::WidgetSmall || t == NineCutType::WidgetMedium; }

// Turns "3:4" into 0.75. Text without a colon, or with a side that is zero, negative or not a
// number, gives 1, so the result can be divided by.
double ratioOfText(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) return 1;
    const double a = std::atof(text.substr(0, colon).c_str()), b = std::atof(text.substr(colon + 1).c_str());
    return (a > 0 && b > 0) ? a / b : 1;
}

}  // namespace

// The width comes first and the height follows from the ratio: on a 390 × 844 phone, 0.75 gives
// 360 × 480. A full-screen type ignores the ratio.
gfx::Size nineCutCanvasSize(NineCutType type, double ratio, gfx::Size screen, bool pad) {
    if (isFullScreen(type)) return screen;
    const double shorter = std::min(screen.width, screen.height);
    // Written as a negated comparison so that a NaN ratio also falls back to square.
    if (!(ratio > 0)) ratio = 1;
    // Taking off 30 leaves 15 points on each side of a centred canvas on a phone held upright.
    double w = shorter * (pad ? 0.8 : 1.0) - 30;
    double h = w / ratio;
    // A very tall ratio is limited by the screen instead: 0.25 on 390 × 844 would need 1440 points
    // of height, so it becomes 211 × 844.
    if (h > screen.height) {
        h = screen.height;
        w = ratio * h;
    }
    return {w, h};
}

// The size at which a picture of originalRatio covers the canvas (fill) or lies within it (fit),
// keeping its proportions. A square picture on 400 × 300 is 400 × 400 in fill and 300 × 300 in
// fit.
gfx::Size nineCutPictureSize(gfx::Size canvas, double originalRatio, bool contentFit) {
    const double w = canvas.width, h = canvas.height;
    if (!(w > 0 && h > 0 && originalRatio > 0)) return {w, h};
    const double ratio = w / h;
    // Equal ratios fall through to the width branch, which gives the canvas size as well, so the
    // strict comparisons lose nothing.
    const bool byHeight = contentFit ? originalRatio < ratio : ratio < originalRatio;
    if (byHeight) return {originalRatio * h, h};
    return {w, w / originalRatio};
}

// Moves the picture, without resizing it, until the frame shows no gap; each axis is settled
// separately. With a 400-point frame, a 600-point picture at x = 20 goes to 0 and one at x = -250
// goes to -200. Both sides can be closed only if the picture is at least as large as the frame.
gfx::Rect nineCutSnapBack(const gfx::Rect& picture, gfx::Size frame) {
    const double l = picture.x(), t = picture.y();
    const double r = l + picture.width(), b = t + picture.height();
    if (l <= 0 && t <= 0 && r >= frame.width && b >= frame.height) return picture;
    double x = l, y = t;
    if (l > 0) x = 0;
    else if (r < frame.width) x = frame.width - picture.width();
    if (t > 0) y = 0;
    else if (b < frame.height) y = frame.height - picture.height();
    return {x, y, picture.width(), picture.height()};
}

// ---- Opening ----

void NineCutViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // A ratio of 1 keeps the picture-size arithmetic defined until a picture supplies its own.
    originalRatio = 1;
    // Must be set before the init calls below, which read it to choose the button sizes, the
    // overlay and the menu items.
    fullScreen = isFullScreen(type);
    widgetType = CutExporter::widgetTypeOf(type);
    canvasRatio = 1;
    grid = CutGrid::standard();
    momentInfo = WindowManager::sharedInstance().momentInfo();
    iconInfo = WindowManager::sharedInstance().iconInfo();
    initContainerView();
    initNavigationView();
    setupTabView();
    // The canvas and the tab bar were added around the navigation view, so it is raised last to
    // stay above both.
    view()->bringSubviewToFront(navigationView);
    // Opens the way for one pass of viewDidLayoutSubviews, which closes it again.
    forbidLayoutSubviews = false;
}

void NineCutViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    // The sheetOpen_ test keeps a repeated appearance from starting the sheet a second time.
    if (opensSheetOnAppear && !iPad && !sheetOpen_) pickPhotoAction();
}

void NineCutViewController::initNavigationView() {
    navigationView = ui::make<ui::View>(gfx::Rect{});
    navigationView->setClipsToBounds(true);
    view()->addSubview(navigationView);
    // The controller holds these buttons and they hold the closures, so a strong capture would
    // keep the whole group alive for ever.
    auto weak = weakSelf<NineCutViewController>();
    if (!iPad) {
        const bool compact = fullScreen;
        backButton = ui::make<CustomBlurButton>(compact ? gfx::Rect{0, 0, 30, 28} : gfx::Rect{0, 0, 38, 38});
        backButton->setIcon(pictureNamed("back"));
        backButton->setIconSize(compact ? gfx::Size{16, 16} : gfx::Size{18, 18});
        if (backButton->bgBlurView()) backButton->bgBlurView()->setHidden(!compact);
        backButton->clickBlock = [weak](CustomBlurButton&) {
            auto self = weak.lock();
            if (self && self->navigationController()) self->navigationController()->popViewControllerAnimated(true);
        };
        navigationView->addSubview(backButton);
    } else {
        // On a pad the title takes the back button's place. One of the two is therefore null, and
        // the layout has to test each.
        titleLabel = ui::make<ui::Label>(gfx::Rect{});
        titleLabel->setFont(gfx::Font::systemFont(18, gfx::Font::Weight::Medium));
        titleLabel->setTextColor(gfx::Color::whiteColor());
        titleLabel->setText(base::localized("Pic Cut"));
        titleLabel->sizeToFit();
        navigationView->addSubview(titleLabel);
    }
    nextButton = ui::make<GradientBgButton>(gfx::Rect{0, 0, 34, 28});
    nextButton->setBackgroundColor(kAccent);
    nextButton->setImage(pictureNamed("next-2"), ui::ControlState::Normal);
    nextButton->setIconSize({16, 16});
    nextButton->setClipsToBounds(true);
    nextButton->layer()->setCornerRadius(14);
    nextButton->addTarget([weak](ui::Control&, const ui::Event*) {
        if (auto self = weak.lock()) self->nextAction();
    }, ui::ControlEvents::TouchUpInside);
    navigationView->addSubview(nextButton);
    // Only this type has the grid button; elsewhere it stays null and setupCutGridButton returns
    // at once.
    if (type == NineCutType::Diy) {
        cutGridButton = ui::make<ui::View>(gfx::Rect{0, 0, 24, 24});
        cutGridButton->setClipsToBounds(true);
        cutGridButton->layer()->setCornerRadius(5);
        cutGridButton->layer()->setBorderWidth(1.5);
        cutGridButton->layer()->setBorderColor(gfx::Color::whiteColor());
        cutGridLayer = ui::ShapeLayer::make();
        cutGridLayer->setContentsScale(ui::Screen::main().scale());
        cutGridLayer->setStrokeColor(gfx::Color::whiteColor());
        cutGridLayer->setFillColor(std::nullopt);
        cutGridLayer->setLineWidth(1.5);
        cutGridButton->layer()->addSublayer(cutGridLayer);
        cutGridButton->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            auto self = weak.lock();
            if (!self) return;
            PublicFunction::vibrateAction();
            self->cutAction();
        }));
        navigationView->addSubview(cutGridButton);
    }
}

void NineCutViewController::initContainerView() {
    containerView = ui::make<CustomView>(gfx::Rect{});
    // Needs at least one canvas colour before the view loads; front() on an empty list is
    // undefined.
    containerView->setBackgroundColor(canvasColorArray.front());
    containerView->setClipsToBounds(true);
    containerView->setMultipleTouchEnabled(true);
    view()->addSubview(containerView);
    // Added before the picture's container so that the gradient lies beneath the picture.
    bgGradientLayer = ui::GradientLayer::make();
    bgGradientLayer->setHidden(true);
    containerView->layer()->addSublayer(bgGradientLayer);
    // Clips the picture and carries the shape mask. Its coordinates are the ones in which the
    // picture is moved, snapped back and hit-tested.
    imageMaskView = ui::make<ui::View>(gfx::Rect{});
    imageMaskView->setClipsToBounds(true);
    imageMaskView->setUserInteractionEnabled(true);
    containerView->addSubview(imageMaskView);
    srcImageView = ui::make<ui::ImageView>(gfx::Rect{});
    srcImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    srcImageView->setUserInteractionEnabled(true);
    srcImageView->setMultipleTouchEnabled(true);
    imageMaskView->addSubview(srcImageView);
    // One layer with two roles. In the full-screen types it is the dimming overlay on the canvas;
    // in the others it stays detached until setMask makes it the mask of imageMaskView.
    imgMaskLayer = ui::ShapeLayer::make();
    if (fullScreen) {
        imgMaskLayer->setFillColor(gfx::Color::white(0, 0.75));
        // The frames run in the reverse direction in the overlay path, so the winding rule leaves
        // them as holes.
        imgMaskLayer->setFillRule(gfx::FillRule::Winding);
        containerView->layer()->addSublayer(imgMaskLayer);
    } else {
        containerView->layer()->setCornerRadius(12);
        containerView->layer()->setBorderWidth(1.5);
        containerView->layer()->setBorderColor(gfx::Color::whiteColor());
    }
    auto weak = weakSelf<NineCutViewController>();
    // A caption's box drawn with a finger while the Text tool is open.
    containerView->beganBlock = [weak](gfx::Point p) {
        auto self = weak.lock();
        if (!self) return;
        self->touchOrigin_ = p;
        self->canvasTouchBegan(p);
    };
    containerView->movedBlock = [weak](gfx::Point p) {
        if (auto self = weak.lock()) self->canvasTouchMoved(p);
    };
    containerView->endedBlock = [weak](gfx::Point p) {
        if (auto self = weak.lock()) self->canvasTouchEnded(p);
    };
    auto pan = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        auto self = weak.lock();
        if (!self) return;
        auto& p = static_cast<ui::PanGestureRecognizer&>(g);
        // The translation is applied and then set to zero, so each callback brings only the
        // distance since the last one. Without the reset the picture would run ahead of the
        // finger.
        self->movePicture(p.translationInView(self->imageMaskView.get()));
        p.setTranslation({0, 0}, self->imageMaskView.get());
        // A cancelled or failed drag has to settle as well, or the picture could be left with a
        // gap at the frame's edge.
        if (g.state() == ui::GestureRecognizerState::Ended || g.state() == ui::GestureRecognizerState::Cancelled ||
            g.state() == ui::GestureRecognizerState::Failed)
            self->finishMovingPicture();
    });
    srcImageView->addGestureRecognizer(pan);
    picturePan_ = pan;
    auto pinch = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        auto self = weak.lock();
        if (!self) return;
        auto& p = static_cast<ui::PinchGestureRecognizer&>(g);
        // The scale goes back to 1 after use for the same reason as the pan's translation: the
        // factors multiply from callback to callback.
        self->zoomPicture(p.scale());
        p.setScale(1);
        if (g.state() == ui::GestureRecognizerState::Ended) self->finishMovingPicture();
    });
    srcImageView->addGestureRecognizer(pinch);
    picturePinch_ = pinch;
    auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        auto self = weak.lock();
        if (!self) return;
        const gfx::Point p = g.locationInView(self->imageMaskView.get());
        // Tested in imageMaskView's coordinates, which are those of the picture view's frame.
        const bool onPicture = self->srcImageView->frame().contains(p);
        // The order matters: an open sheet takes the tap first, then canvas left bare beside a
        // picture leads to the canvas colours. What remains, including an empty canvas, opens the
        // picker.
        if (self->sheetOpen_) self->closePhotoSheet();
        else if (!onPicture && self->srcImage) self->canvasAction();
        else self->pickPhotoAction();
    });
    containerView->addGestureRecognizer(tap);
}

// ---- Layout ----

double NineCutViewController::restingCanvasCenterY() {
    const gfx::Rect b = view()->bounds();
    if (fullScreen) return b.height() / 2;
    const double menuTop = tabView ? tabView->frame().y() : b.height();
    // The middle between the bar's lower edge and the menu's top, which is half their sum: with a
    // safe top of 47 and the menu at 760, (760 + 47 + 44) / 2 = 425.5.
    return (menuTop + safeTop() + 44) / 2;
}

// Centres the canvas in the room left over, with the photo sheet taking precedence over a tool
// panel, and a panel over the resting place.
void NineCutViewController::placeCanvas() {
    const gfx::Rect b = view()->bounds();
    if (sheetOpen_ && photoSheetView) {
        containerView->setCenter({b.width() / 2, photoSheetView->frame().y() / 2});
    } else if (bottomContainerView) {
        // Works from the panel's height, not its present frame, so the result is right even while
        // the panel is not yet at the bottom edge.
        const double top = b.height() - bottomContainerView->bounds().height();
        containerView->setCenter({b.width() / 2, fullScreen ? b.height() / 2 : top / 2});
    } else {
        containerView->setCenter({b.width() / 2, restingCanvasCenterY()});
    }
}

void NineCutViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // Later layout passes are ignored because gestures and animations own the positions by then;
    // another pass would return a zoomed picture to its base size.
    if (forbidLayoutSubviews) return;
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), S = safeTop();
    navigationView->setFrame({0, 0, W, S + 44});
    if (backButton) {
        const double half = backButton->bounds().width() / 2;
        // Centres are set, not origins, so half the width is added to get the wanted left margin
        // of 15 or 5 points.
        backButton->setCenter({(fullScreen ? 15 : 5) + half, S + 22});
    }
    if (titleLabel) titleLabel->setCenter({15 + titleLabel->bounds().width() / 2, S + 22});
    // 17 is half of the button's 34 points, which leaves 15 at the right edge.
    nextButton->setCenter({W - 15 - 17, S + 22});
    // Has to follow the placing of nextButton, whose frame it measures from.
    setupCutGridButton();
    setupContainerView();
    placeCanvas();
    if (saveSheetView) saveSheetView->setFrame(b);
    forbidLayoutSubviews = true;
}

// The area the picture must fill, in canvas coordinates: the whole canvas, or with a mask the
// centred square on its shorter side. A 360 × 480 canvas gives 0, 60, 360, 360. It reads the
// canvas bounds, so those have to be set first.
gfx::Rect NineCutViewController::pictureFrame() const {
    const gfx::Size c = containerView->bounds().size;
    if (maskImage) {
        const double side = std::min(c.width, c.height);
        return {(c.width - side) / 2, (c.height - side) / 2, side, side};
    }
    return {0, 0, c.width, c.height};
}

// Derives the canvas and all that lies on it from the stored state. Most tools end here, so a
// setting has to be stored before this is called.
void NineCutViewController::setupContainerView() {
    const gfx::Rect b = view()->bounds();
    const gfx::Size canvas = nineCutCanvasSize(type, canvasRatio, b.size, iPad);
    containerView->setBounds({0, 0, canvas.width, canvas.height});
    const gfx::Rect frame = pictureFrame();
    imageMaskView->setFrame(frame);
    imgMaskLayer->setFrame(fullScreen ? gfx::Rect{0, 0, canvas.width, canvas.height} : gfx::Rect{0, 0, frame.width(), frame.height()});
    // Sized against the whole canvas even with a mask. In fill, a picture large enough for the
    // canvas is also large enough for the square inside it.
    const gfx::Size picture = nineCutPictureSize(canvas, originalRatio, contentFit);
    srcImageView->setBounds({0, 0, picture.width, picture.height});
    // The centre is kept as a fraction of the frame: 0.5, 0.5 is the middle at whatever size the
    // canvas now has.
    srcImageView->setCenter({frame.width() * centerRatioPoint.x, frame.height() * centerRatioPoint.y});
    // The frames are kept in canvas points, and the overlay is cut from the same array, so the
    // holes and the frames cannot drift apart.
    if (fullScreen && iconInfo) {
        itemFrameArray = cutWidgetFrames(type, *iconInfo, canvas.width);
        imgMaskLayer->setPath(cutOverlayPath(canvas, itemFrameArray, iconInfo->previewCorner()));
    }
    setupContainerBackground();
    setupGridLines();
    for (const TextNodePtr& node : textNodeArray)
        if (auto it = textViewDictionary.find(node->tid); it != textViewDictionary.end() && it->second)
            it->second->updateWithNode(node);
}

// Up to one colour goes on the view itself; two or more go on the gradient layer. Each branch
// switches the other off, so a change either way leaves nothing behind.
void NineCutViewController::setupContainerBackground() {
    if (canvasColorArray.size() <= 1) {
        containerView->setBackgroundColor(canvasColorArray.empty() ? gfx::Color::clear() : canvasColorArray.front());
        bgGradientLayer->setHidden(true);
        return;
    }
    // Without this the former plain colour would show through a translucent gradient.
    containerView->setBackgroundColor(gfx::Color::clear());
    bgGradientLayer->setFrame(containerView->bounds());
    bgGradientLayer->setColors(canvasColorArray);
    // Spreads the colours evenly: three get 0, 0.5 and 1. At least two are present here, so the
    // divisor is not zero.
    std::vector<double> locations;
    for (std::size_t i = 0; i < canvasColorArray.size(); ++i)
        locations.push_back(std::min(1.0, double(i) / double(canvasColorArray.size() - 1)));
    bgGradientLayer->setLocations(locations);
    const auto [start, end] = cutGradientPoints(canvasDirection);
    bgGradientLayer->setStartPoint(start);
    bgGradientLayer->setEndPoint(end);
    bgGradientLayer->setHidden(false);
}

// With a picture the lines take the colour of the view behind the canvas, so they look like gaps
// between the pieces; on an empty canvas they are grey.
gfx::Color NineCutViewController::gridLineColor() {
    return srcImage ? view()->backgroundColor().value_or(gfx::Color::black()) : kGreyLine;
}

// Brings the line views into step with the grid's two arrays, reusing those that exist. It can be
// called after any change of count, spacing or canvas size.
void NineCutViewController::setupGridLines() {
    if (fullScreen) return;
    // The feed's gap, relative to the grid's width, once a picture is on the canvas.
    if (type == NineCutType::Moment && srcImage && momentInfo) grid.spacingRatio = double(momentSpacingRatio(*momentInfo));
    const gfx::Size c = containerView->bounds().size;
    const gfx::Color color = gridLineColor();
    // The gap is a fraction of the width for both directions, as in the exported pieces, so rows
    // and columns are equally far apart.
    const double spacing = grid.spacingRatio * c.width;
    // Without spacing a 2-point line is drawn so that it can be seen; this width is for show and
    // does not enter the grid.
    const double m = spacing > 0 ? spacing : 2;
    const double scale = ui::Screen::main().scale();
    auto weak = weakSelf<NineCutViewController>();
    auto place = [&](std::vector<std::shared_ptr<ui::View>>& views, std::vector<std::shared_ptr<ui::ShapeLayer>>& layers,
                     const std::vector<double>& ratios, bool vertical) {
        // The last entry is the canvas edge, not a line: three pieces have two lines.
        const std::size_t lines = ratios.empty() ? 0 : ratios.size() - 1;
        // Surplus lines go from the end, views and layers together, so the remaining ones keep
        // their numbers.
        while (views.size() > lines) {
            views.back()->removeFromSuperview();
            views.pop_back();
            layers.pop_back();
        }
        for (std::size_t i = 0; i < lines; ++i) {
            if (i == views.size()) {
                auto line = ui::make<ui::View>(gfx::Rect{});
                auto layer = ui::ShapeLayer::make();
                layer->setContentsScale(scale);
                layer->setFillColor(std::nullopt);
                // Square caps lengthen each dash by the line's width: at 2 points a dash covers 6
                // and leaves a gap of 2, and from 4 points on the line looks solid.
                layer->setLineCap(gfx::LineCap::Square);
                layer->setLineDashPattern({4, 4});
                line->layer()->addSublayer(layer);
                // The number is fixed in the closure when the line is made, so a view must keep
                // its place in the array for its whole life.
                const int k = int(i) + 1;
                line->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>([weak, k, vertical](ui::GestureRecognizer& g) {
                    auto self = weak.lock();
                    if (!self) return;
                    auto& pan = static_cast<ui::PanGestureRecognizer&>(g);
                    if (vertical) self->rowPanAction(pan, k);
                    else self->columnPanAction(pan, k);
                }));
                containerView->addSubview(line);
                views.push_back(line);
                layers.push_back(layer);
            }
            const auto& line = views[i];
            const auto& layer = layers[i];
            // The view is 16 points wider than the drawn line, giving a finger 8 more on each side
            // to catch it.
            const double thick = m + 16;
            if (vertical) line->setFrame({ratios[i] * c.width - thick / 2, 0, thick, c.height});
            else line->setFrame({0, ratios[i] * c.height - thick / 2, c.width, thick});
            // Raised on each pass, which also puts the lines above the captions; the loops at the
            // end raise the captions again.
            containerView->bringSubviewToFront(line);
            const gfx::Rect b = line->bounds();
            layer->setFrame(b);
            gfx::Path path;
            if (vertical) {
                path.moveTo({b.width() / 2, 0});
                path.lineTo({b.width() / 2, b.height()});
            } else {
                path.moveTo({0, b.height() / 2});
                path.lineTo({b.width(), b.height() / 2});
            }
            layer->setPath(path);
            layer->setLineWidth(m);
            layer->setStrokeColor(color);
        }
    };
    place(rowViewArray, rowLayerArray, grid.rowRatioArray, true);
    place(columnViewArray, columnLayerArray, grid.columnRatioArray, false);
    // Captions and their handles stay above the lines.
    for (const auto& [tid, text] : textViewDictionary)
        if (text && text->superview() == containerView.get()) containerView->bringSubviewToFront(text);
    // Raised after the captions, so the handles can still be reached where a caption overlaps
    // them.
    for (auto* handle : {&deleteButton, &panButton, &dragButton})
        if (*handle && (*handle)->superview() == containerView.get()) containerView->bringSubviewToFront(*handle);
}

// Takes the 1-based line number used by the grid functions; a number without a line is ignored.
void NineCutViewController::lineStrokeColor(std::vector<std::shared_ptr<ui::ShapeLayer>>& layers, int k,
                                            const gfx::Color& color) {
    if (k >= 1 && k <= int(layers.size())) layers[std::size_t(k - 1)]->setStrokeColor(color);
}

// Drags vertical line k. The view moves first, the grid then decides how far it may go, and the
// view is placed at the entry the grid stored.
void NineCutViewController::rowPanAction(ui::PanGestureRecognizer& pan, int k) {
    if (k < 1 || k > int(rowViewArray.size())) return;
    const auto& line = rowViewArray[std::size_t(k - 1)];
    const double W = containerView->bounds().width();
    const auto state = pan.state();
    if (state == ui::GestureRecognizerState::Began) lineStrokeColor(rowLayerArray, k, kAccent);
    // True only while the finger is moving; the first and last callbacks do not shift the line.
    const bool step = state != ui::GestureRecognizerState::Began && state != ui::GestureRecognizerState::Ended &&
                      state != ui::GestureRecognizerState::Failed && state != ui::GestureRecognizerState::Cancelled;
    if (step) {
        const gfx::Point t = pan.translationInView(containerView.get());
        line->setCenter({line->center().x + t.x, line->center().y});
        pan.setTranslation({0, 0}, containerView.get());
    }
    if (state == ui::GestureRecognizerState::Ended || state == ui::GestureRecognizerState::Failed ||
        state == ui::GestureRecognizerState::Cancelled)
        lineStrokeColor(rowLayerArray, k, kGreyLine);
    if (W > 0) {
        // Kept between its neighbours and the edges: the pieces never overlap or leave the picture.
        const double stored = dragCutRowLine(grid, k, line->center().x / W);
        if (stored >= 0) line->setCenter({stored * W, line->center().y});
    }
}

// The counterpart of rowPanAction for horizontal lines, working on y and the canvas height.
void NineCutViewController::columnPanAction(ui::PanGestureRecognizer& pan, int k) {
    if (k < 1 || k > int(columnViewArray.size())) return;
    const auto& line = columnViewArray[std::size_t(k - 1)];
    const double H = containerView->bounds().height();
    const auto state = pan.state();
    const bool step = state != ui::GestureRecognizerState::Began && state != ui::GestureRecognizerState::Ended &&
                      state != ui::GestureRecognizerState::Failed && state != ui::GestureRecognizerState::Cancelled;
    if (step) {
        const gfx::Point t = pan.translationInView(containerView.get());
        line->setCenter({line->center().x, line->center().y + t.y});
        pan.setTranslation({0, 0}, containerView.get());
    }
    if (H > 0) {
        const double stored = dragCutColumnLine(grid, k, line->center().y / H);
        if (stored >= 0) line->setCenter({line->center().x, stored * H});
    }
}

// Draws the current counts as a small picture of the grid. For three pieces on a side of 24 the
// lines stand at 8 and 16; the outer edges come from the button's own border.
void NineCutViewController::setupCutGridButton() {
    if (!cutGridButton || !cutGridLayer) return;
    const double side = (grid.row > 6 || grid.column > 6) ? 28 : 24;
    const gfx::Rect next = nextButton->frame();
    cutGridButton->setBounds({0, 0, side, side});
    // Measured from nextButton's left edge, so the larger size used above six pieces grows to the
    // left and keeps the 20-point gap.
    cutGridButton->setCenter({next.x() - 20 - side / 2, next.y() + next.height() / 2});
    cutGridLayer->setFrame({0, 0, side, side});
    gfx::Path path;
    for (int i = 1; i < grid.row; ++i) {
        const double x = side / grid.row * i;
        path.moveTo({x, 0});
        path.lineTo({x, side});
    }
    for (int i = 1; i < grid.column; ++i) {
        const double y = side / grid.column * i;
        path.moveTo({0, y});
        path.lineTo({side, y});
    }
    cutGridLayer->setPath(path);
}

// Builds the menu the first time and refreshes it afterwards. Tools call it again whenever an
// icon, the ratio text or the canvas swatch has to change.
void NineCutViewController::setupTabView() {
    // The last argument is the number mainMenuView switches on; the two lists have to be changed
    // together.
    auto item = [](const char* picture, const char* title, std::int64_t itemType) {
        return MenuItem::itemWithImage(picture ? pictureNamed(picture) : nullptr, base::localized(title), itemType);
    };
    menuItems.clear();
    menuItems.push_back(item("album", "Album", 1));
    if (!fullScreen) menuItems.push_back(item(contentFit ? "content-fit" : "content-fill", "Aspect", 32));
    if (type == NineCutType::Diy) menuItems.push_back(item("ratio", "Ratio", 7));
    menuItems.push_back(item("text", "Text", 3));
    if (type == NineCutType::Diy) menuItems.push_back(item("space-3", "Space", 16));
    if (!fullScreen) {
        menuItems.push_back(item("mask", "Mask", 12));
        menuItems.push_back(item(nullptr, "Canvas", 5));
    }
    if (!tabView) {
        tabView = ui::make<ui::View>(gfx::Rect{});
        tabView->setClipsToBounds(true);
        tabView->layer()->setCornerRadius(10);
        view()->addSubview(tabView);
    }
    if (!menuView) {
        menuView = MainMenuView::initWithFrame(gfx::Rect{}, menuItems);
        menuView->delegate = weakSelf<NineCutViewController>();
        tabView->addSubview(menuView);
    } else {
        menuView->setMenuArray(menuItems);
    }
    // ratioIndex must lie within ratioArray, which setCanvasRatioIndex checks before storing it.
    if (type == NineCutType::Diy) menuView->setRatioString(ratioArray[std::size_t(ratioIndex)]);
    if (canvasColorArray.size() > 1) menuView->showGradientColor(canvasColorArray, canvasDirection);
    else menuView->setCanvasColor(canvasColorArray.empty() ? gfx::Color::clear() : canvasColorArray.front());
    const gfx::Rect b = view()->bounds();
    const gfx::Size size = hostMenuView(*menuView, b.width());
    // The bar reaches down to the screen's edge, while the menu inside keeps to the height above
    // the safe area.
    const double height = size.height + safeBottom();
    tabView->setFrame({(b.width() - size.width) / 2, b.height() - height, size.width, height});
    menuView->setFrame({0, 0, size.width, size.height});
}

// ---- Picking ----

void NineCutViewController::pickPhotoAction(bool forTextMask) {
    // Remembered until a picture is chosen: pickerSelected reads it to decide between the
    // caption's mask and the canvas.
    pickMaskPhoto = forTextMask;
    const gfx::Rect b = view()->bounds();
    const double W = b.width(), H = b.height(), m = minWidth;
    // A sheet that still exists, open or on its way out, is put in place directly; only a new one
    // slides in.
    const bool created = !photoSheetView;
    if (created) {
        photoSheetView = ui::make<ui::View>(gfx::Rect{});
        photoSheetView->setClipsToBounds(true);
        photoSheetView->layer()->setCornerRadius(25);
        photoSheetView->layer()->setBorderWidth(1);
        photoSheetView->layer()->setBorderColor(kSheetDark);
    }
    view()->addSubview(photoSheetView);
    if (!photoPickerView) {
        photoPickerView = ui::make<PhotoPickerView>(gfx::Rect{}, false, 0L);
        photoSheetView->addSubview(photoPickerView);
        auto weak = weakSelf<NineCutViewController>();
        photoPickerView->setSelectedBlock([weak](const PickedMediaListPtr& list) {
            if (auto self = weak.lock()) self->pickerSelected(list ? list->items() : std::vector<MediaItem>{});
        });
        photoPickerView->setCloseBlock([weak] {
            if (auto self = weak.lock()) self->closePhotoSheet();
        });
    }
    photoPickerView->setAllowScreenshots(fullScreen);
    photoPickerView->setMinCount(0);
    photoPickerView->setMaxCount(1);
    auto selection = std::make_shared<PickedMediaList>();
    // The current picture is shown as selected, except when choosing a caption's mask, which has
    // nothing to do with it.
    if (asset && !forTextMask) selection->append(MediaItem::ofAsset(*asset));
    photoPickerView->setSelectedArray(selection);
    photoPickerView->reloadPreview();
    const double h = 0.6 * (iPad ? m : H);
    photoSheetView->setBounds({0, 0, m - 20, h});
    photoPickerView->resetFrame({0, 0, m - 20, h});
    // With H = 844, a bottom inset of 34 and h = 506.4, the sheet's centre is at 556.8 and its top
    // at 303.6. The canvas is then centred at 151.8, half of that top.
    const gfx::Point target{W / 2, H - std::max(safeBottom(), 10.0) - h / 2};
    // Set before the animation begins, so a tap during it closes the sheet, and a closing still
    // under way sees that its views are wanted again.
    sheetOpen_ = true;
    if (created) {
        photoSheetView->setCenter({W / 2, H + h / 2});
        auto sheet = photoSheetView;
        ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions{}, [sheet, target] { sheet->setCenter(target); });
        auto weak = weakSelf<NineCutViewController>();
        ui::animate(0.3, 0, ui::AnimationOptions{}, [weak, target, h] {
            auto self = weak.lock();
            if (!self) return;
            self->navigationView->setAlpha(0);
            self->containerView->setCenter({self->view()->bounds().width() / 2, (target.y - h / 2) / 2});
        });
    } else {
        photoSheetView->setCenter(target);
        navigationView->setAlpha(0);
        containerView->setCenter({W / 2, (target.y - h / 2) / 2});
    }
}

void NineCutViewController::pickerSelected(const std::vector<MediaItem>& items) {
    // The picker allows zero items, so an emptied selection arrives here and leaves the present
    // picture in place.
    if (items.empty()) return;
    const MediaItem& first = items.front();
    if (pickMaskPhoto) {
        // The edited caption's text mask; the picture on the canvas stays as it is.
        const TextNodePtr node = editingTextNode();
        if (!node) return;
        if (first.isAsset()) {
            // A caption has either a mask image or a mask asset, so setting one clears the other.
            node->setMaskImage(nullptr);
            node->setMaskAsset(first.asset);
            // Shown at once: the library is local, so its picture is read here.
            node_images::requestThumb(first.asset, node->bounds.size, true,
                                      [node](const gfx::ImagePtr& picture) { node->textMaskImage = picture; });
        } else if (first.isImage()) {
            node->setMaskAsset(std::nullopt);
            node->setMaskImage(first.image);
        }
        refreshEditingText(node);
        return;
    }
    if (first.isAsset()) {
        asset = first.asset;
        // The image has to go because setupImageView looks at it first and would otherwise show it
        // instead of the new asset.
        image.reset();
    } else if (first.isImage()) {
        image = first.image;
        asset.reset();
    } else {
        return;
    }
    centerRatioPoint = {0.5, 0.5};
    // Comes first because it sets srcImage and originalRatio, from which the container is laid
    // out.
    setupImageView();
    setupTabView();
    setupContainerView();
}

// Loads the chosen picture into the view and takes its ratio. An image in memory is used as it is;
// an asset is read and decoded before the method returns.
void NineCutViewController::setupImageView() {
    if (image) {
        srcImage = image;
        srcImageView->setImage(srcImage);
        // A picture handed over directly brings no file properties, and those of the previous one
        // must not be kept for it.
        imageInfo.reset();
        const gfx::Size s = srcImage->size();
        originalRatio = s.height > 0 ? s.width / s.height : 1;
        return;
    }
    if (!asset) return;
    photos::ImageRequestOptions options;
    // The callback fills a local variable by reference, and the decoding below reads it straight
    // away, so the request has to finish before the call returns.
    options.synchronous = true;
    options.networkAccessAllowed = true;
    options.deliveryMode = photos::ImageRequestDeliveryMode::HighQualityFormat;
    base::Value::Data bytes;
    photos::ImageManager::defaultManager().requestImageDataAndOrientation(
        *asset, options, [&](const base::Value::Data& data, const std::string&, int, const base::Value&) { bytes = data; });
    gfx::DecodeOptions decode;
    decode.readProperties = true;
    // Stays empty when no bytes came or decoding failed, so both end in the same message below.
    std::optional<gfx::DecodedImage> decoded;
    if (!bytes.empty())
        if (auto result = gfx::decodeImage(bytes, decode); result && result->image) decoded = std::move(*result);
    WindowManager::sharedInstance().hideLoadingView();
    if (!decoded) {
        // The picture on the canvas stays, and so does the asset it came from: the cut must never
        // take one picture's size with another's pixels.
        WindowManager::sharedInstance().showToastViewWithIcon(nullptr, base::localized("Fail to load"),
                                                              ToastPosition::Bottom, 1.5);
        asset = previousAsset_;
        return;
    }
    // Done before the ratio is taken: a 4000 × 3000 picture stored on its side is upright at 3000
    // × 4000, and its ratio is 0.75.
    srcImage = ImageCategory::fixOrientation(decoded->image);
    srcImageView->setImage(srcImage);
    imageInfo = cutImageInfo(decoded->properties);
    // Updated only after a successful load, so it names an asset that can be put back when the
    // next one fails.
    previousAsset_ = asset;
    const gfx::Size s = srcImage->size();
    originalRatio = s.height > 0 ? s.width / s.height : 1;
}

// Slides the sheet out and brings the canvas and bar back; the views are released only when the
// animation has ended.
void NineCutViewController::closePhotoSheet() {
    if (!sheetOpen_) return;
    // Cleared at the start, so a second call does nothing and the completion can tell whether the
    // sheet was opened again meanwhile.
    sheetOpen_ = false;
    const gfx::Rect b = view()->bounds();
    auto weak = weakSelf<NineCutViewController>();
    auto sheet = photoSheetView;
    const double restY = restingCanvasCenterY();
    ui::animate(
        0.3, 0, ui::AnimationOptions{},
        [weak, sheet, b, restY] {
            auto self = weak.lock();
            if (!self) return;
            if (sheet) sheet->setCenter({b.width() / 2, b.height() + sheet->bounds().height() / 2});
            self->containerView->setCenter({b.width() / 2, restY});
            self->navigationView->setAlpha(1);
        },
        [weak](bool) {
            auto self = weak.lock();
            // If the sheet was reopened during the slide, its views are in use and must not be
            // removed.
            if (!self || self->sheetOpen_) return;
            if (self->photoPickerView) self->photoPickerView->removeFromSuperview();
            if (self->photoSheetView) self->photoSheetView->removeFromSuperview();
            // Dropping the views makes the next pickPhotoAction build new ones and slide them in.
            self->photoPickerView.reset();
            self->photoSheetView.reset();
            if (!self->tutoFlag) self->showTutorial();
        });
}

// ---- Tools ----

void NineCutViewController::mainMenuView(MainMenuView&, const MenuItemPtr& item) {
    if (!item) return;
    PublicFunction::vibrateAction();
    switch (item->itemType) {
    case 1: pickPhotoAction(); break;
    case 32: aspectAction(); break;
    case 7:
        // Stored before the menu is rebuilt by the next call.
        UserDefaultStore::setObject(base::Value(std::int64_t(1)), kCutRatioBadgeKey);
        setupTabView();
        ratioAction();
        break;
    case 3: textAction(); break;
    case 5: canvasAction(); break;
    case 12: maskAction(); break;
    case 16: spaceAction(); break;
    default: break;
    }
}

// Switches between fit and fill. In fit the picture is fixed: its gestures are turned off here,
// and movePicture and zoomPicture refuse as well.
void NineCutViewController::aspectAction() {
    if (!srcImage) return;
    UserDefaultStore::setObject(base::Value(std::int64_t(1)), kCutContentBadgeKey);
    contentFit = !contentFit;
    // An off-centre place left over from fill would push the fitted picture away from the middle.
    centerRatioPoint = {0.5, 0.5};
    setupContainerView();
    srcImageView->setUserInteractionEnabled(!contentFit);
    setupTabView();
}

// An explicit positive ratio wins over the text at the index, which still decides what the menu
// shows. An index outside the list changes nothing.
void NineCutViewController::setCanvasRatioIndex(long index, std::optional<double> ratio) {
    if (index < 0 || index >= long(ratioArray.size())) return;
    ratioIndex = index;
    canvasRatio = ratio && *ratio > 0 ? *ratio : ratioOfText(ratioArray[std::size_t(index)]);
    // The menu goes first because the canvas's resting place is measured from the tab bar's top.
    setupTabView();
    setupContainerView();
    placeCanvas();
}

void NineCutViewController::setCanvasColors(std::vector<gfx::Color> colors, long direction) {
    // Refusing an empty list keeps the present background in place.
    if (colors.empty()) return;
    canvasColorArray = std::move(colors);
    canvasDirection = direction;
    setupContainerBackground();
    setupTabView();
}

// Index 0 means no mask, whatever picture comes with it.
void NineCutViewController::setMask(long index, gfx::ImagePtr picture) {
    maskIndex = index;
    maskImage = index == 0 ? nullptr : std::move(picture);
    // Called before the layer is attached, because maskImage changes the picture's frame to a
    // square and the mask layer takes its size from there.
    setupContainerView();
    if (maskImage) {
        imgMaskLayer->setContents(maskImage);
        imgMaskLayer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
        imageMaskView->layer()->setMask(imgMaskLayer);
    } else {
        imageMaskView->layer()->setMask(nullptr);
    }
}

// Only a direction whose count differs is reset, so choosing a new number of rows keeps the column
// lines where they were dragged.
void NineCutViewController::setGridCounts(int row, int column) {
    // A new count: that direction's lines go back to even positions and are made anew.
    auto clear = [](std::vector<std::shared_ptr<ui::View>>& views, std::vector<std::shared_ptr<ui::ShapeLayer>>& layers) {
        for (const auto& line : views) line->removeFromSuperview();
        views.clear();
        layers.clear();
    };
    if (row != grid.row) {
        setCutRow(grid, row);
        clear(rowViewArray, rowLayerArray);
    }
    if (column != grid.column) {
        setCutColumn(grid, column);
        clear(columnViewArray, columnLayerArray);
    }
    setupGridLines();
    setupCutGridButton();
}

// Takes the gap as a fraction of the canvas width. In a Moment cut with a picture, setupGridLines
// replaces it with the feed's own gap.
void NineCutViewController::setSpacingRatio(double ratio) {
    // NaN has to be caught separately, since std::clamp would let it through.
    grid.spacingRatio = std::isfinite(ratio) ? std::clamp(ratio, 0.0, 1.0) : 0.0;
    setupContainerView();
}

// Sets no limit while the finger moves; finishMovingPicture closes any gap afterwards.
void NineCutViewController::movePicture(gfx::Point delta) {
    if (contentFit || !srcImage) return;
    const gfx::Point c = srcImageView->center();
    srcImageView->setCenter({c.x + delta.x, c.y + delta.y});
}

void NineCutViewController::zoomPicture(double scale) {
    // The negated comparison also rejects a NaN scale.
    if (contentFit || !srcImage || !(scale > 0)) return;
    const gfx::Size frame = pictureFrame().size;
    gfx::Size s = srcImageView->bounds().size;
    double w = s.width * scale, h = s.height * scale;
    if (w < frame.width) {
        // The height is worked out before w is overwritten, as the factor needs the old width: 240
        // × 320 in a 360-point frame becomes 360 × 480.
        h = h * frame.width / w;
        w = frame.width;
    } else if (h < frame.height) {
        w = w * frame.height / h;
        h = frame.height;
    }
    // The centre is read first and set again after the resize, so the picture grows around its own
    // middle, not around the fingers.
    const gfx::Point c = srcImageView->center();
    srcImageView->setBounds({0, 0, w, h});
    srcImageView->setCenter(c);
}

// Settles the picture and then stores where it came to rest. With a 360 × 480 frame a centre of
// 200, 240 is kept as 0.556, 0.5, from which setupContainerView can place it again.
void NineCutViewController::finishMovingPicture() {
    const gfx::Size frame = pictureFrame().size;
    const gfx::Rect settled = nineCutSnapBack(srcImageView->frame(), frame);
    srcImageView->setFrame(settled);
    // An empty frame would divide by zero and leave a centre that later layouts could not use.
    if (frame.width > 0 && frame.height > 0) {
        const gfx::Point c = srcImageView->center();
        centerRatioPoint = {c.x / frame.width, c.y / frame.height};
    }
}

// Gives an empty size while there is no canvas yet, so callers may ask before the view is loaded.
gfx::Size NineCutViewController::captionContentSize() {
    return containerView ? containerView->bounds().size : gfx::Size{};
}


}  // namespace vl
