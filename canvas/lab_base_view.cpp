#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "platform/base/dispatch.h"
#include "platform/base/keyed_archive.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/base/text.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/font.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/screen.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_animation.h"
#include "toolkit/color_string.h"
#include "toolkit/filter_helper.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"
#include "toolkit/user_default_store.h"
#include "toolkit/watermark_settings.h"

namespace vl {

namespace {

// The ratio labels, walked in this order; the first within 0.05 of the canvas ratio wins.
constexpr const char* kRatioList[] = {"16:9", "13:12", "12:11", "10:9", "10:7", "5:4", "5:3", "5:2",
                                      "5:1",  "4:3",   "4:1",   "3:1",  "3:2",  "21:9", "2:1", "1:1"};

// A deep copy of a node for an export: pictures and assets are immutable values and stay shared;
// the sub-models a renderer may read (caption, watermark) are copied too.
LabNodePtr exportCopy(const LabNodePtr& node) {
    if (!node) return nullptr;
    auto copy = std::make_shared<LabNode>(*node);
    if (node->watermark) copy->watermark = node->watermark->copiedNode();
    if (node->titleNode) copy->titleNode = std::make_shared<TextNode>(*node->titleNode);
    return copy;
}

}  // namespace

// --- The export job ------------------------------------------------------------------------------------

// Keeps the canvas alive for the job and releases it on the main thread, wherever the last copy of
// the job goes.
struct LabExportJob::Holder {
    std::shared_ptr<LabBaseView> canvas;
    LabExportStatePtr state;
    ~Holder() {
        if (canvas && !base::DispatchQueue::isMainThread()) {
            base::DispatchQueue::main().async([canvas = std::move(canvas)]() mutable { canvas.reset(); });
        }
    }
};

LabExportResult LabExportJob::render() const {
    LabExportResult result;
    if (!holder_ || !holder_->canvas) return result;
    gfx::ImagePtr picture = holder_->canvas->labScreenshotWithMinWidth(minWidth_);
    if (picture && size_.width >= 1 && size_.height >= 1) {
        gfx::Size got = picture->pixelSize();
        if (got.width != size_.width || got.height != size_.height) {
            base::log::warning("template export of " + std::to_string(int(got.width)) + " x " +
                          std::to_string(int(got.height)) + " px redrawn to the prepared " +
                          std::to_string(int(size_.width)) + " x " + std::to_string(int(size_.height)) + " px");
            picture = ImageCategory::resizedImage(picture, size_, gfx::InterpolationQuality::High);
        }
    }
    result.image = picture;
    if (holder_->state) {
        result.imageInfo = holder_->state->imageInfo;
        result.missingPhotoCount = holder_->state->missingPhotoCount;
        result.foregroundImage = holder_->state->foregroundImage;
        if (result.foregroundImage && result.foregroundImage->pixelSize() != size_)
            result.foregroundImage = ImageCategory::resizedImage(result.foregroundImage, size_, gfx::InterpolationQuality::High);
    }
    return result;
}

LabExportJPEG LabExportJob::renderJPEG(double quality) const {
    LabExportJPEG result;
    if (!holder_ || !holder_->canvas) {
        result.error = "no export was prepared";
        return result;
    }
    result.bytes = holder_->canvas->labJPEGWithMinWidth(minWidth_, quality, &result.error);
    if (holder_->state) {
        result.imageInfo = holder_->state->imageInfo;
        result.missingPhotoCount = holder_->state->missingPhotoCount;
    }
    return result;
}

// --- Creation ------------------------------------------------------------------------------------------

LabBaseView::LabBaseView(bool thumb) : thumb_(thumb) {}

LabBaseView::~LabBaseView() = default;

void LabBaseView::initView() {
    if (!bgGradientLayer) CustomScrollView::initView();   // the scroll view's recognisers, once
    setThumb(thumb_);
    if (!settingsMade_) {
        // Once: a repeated initView resets the defaults below and keeps the rest.
        settings_ = makeSettings();
        if (!settings_) settings_ = std::make_shared<LabSettings>();
        settingsMade_ = true;
    }

    settings_->bgIdx = -1;
    settings_->shadowColor = gfx::Color::displayP3(0, 0, 0, 1);
    settings_->shadowRadius = 0;
    settings_->shadowOpacity = 1;
    settings_->shadowOffset = {};
    allowLoadImage = true;
    settings_->enableAdd = true;
    setShowsVerticalScrollIndicator(false);
    setShowsHorizontalScrollIndicator(false);
    if (thumb_) {
        layer()->setBorderWidth(1);
        layer()->setCornerRadius(12);
    }
    settings_->itemTintColor = gfx::Color::p3(235, 239, 242, 0.8);
    setClipsToBounds(true);
    setUserInteractionEnabled(!thumb_);
    setMultipleTouchEnabled(!thumb_);
    setScrollEnabled(false);
    setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    settings_->maxNodeCount = 1;
    nodeArray.clear();
    editingIndex_ = -1;
    initBgView();
    layer()->setBorderColor(settings_->itemTintColor);

    readWatermarkSetting();
    if (!watermarkLayer) {
        watermarkLayer = ui::Layer::make();
        watermarkLayer->setContentsScale(screenScale());
        watermarkLayer->setBackgroundColor(gfx::Color::clear());
        watermarkLayer->setHidden(true);
        layer()->addSublayer(watermarkLayer);
    }
}

void LabBaseView::setThumb(bool thumb) {
    thumb_ = thumb;
    setUserInteractionEnabled(!thumb);
    setMultipleTouchEnabled(!thumb);
}

// --- Watermark -------------------------------------------------------------------------------------------

void LabBaseView::readWatermarkSetting() {
    watermark = WatermarkNode::make();
    watermark->type = WatermarkTypeNone;   // every canvas starts without a visible watermark
    // The canvas keeps its own type and takes no stored picture.
    if (!WatermarkSettings::read(*watermark, {.type = false, .image = false})) watermark->title = base::localized("Vistaloom Pro");
}

void LabBaseView::setupWatermarkImage() {
    if (!watermark) return;
    if (watermark->type != WatermarkTypeCustomImage) {
        watermark->image = watermark->screenshotWithSize({1500, 1500});
    }
    if (watermarkLayer) watermarkLayer->setContents(watermark->image);
    reloadWatermarkView();
}

void LabBaseView::reloadWatermarkView() {
    if (!watermarkLayer) return;
    if (nodeArray.empty() || thumb_ || !watermark || watermark->type == WatermarkTypeNone) {
        watermarkLayer->setHidden(true);
        return;
    }
    const gfx::Size content = contentSize();
    double W = content.width, H = content.height;
    double a = 1;
    if (watermark->image) {
        gfx::Size s = watermark->image->size();
        if (s.width * s.height > 0) a = s.width / s.height;
    }
    watermarkLayer->setBounds({0, 0, W * watermark->ratio, W * watermark->ratio / a});
    watermarkLayer->setPosition({W * watermark->position.x, H * watermark->position.y});
    watermarkLayer->setHidden(false);
    watermarkLayer->removeFromSuperlayer();
    layer()->addSublayer(watermarkLayer);
}

// --- Layout ----------------------------------------------------------------------------------------------

void LabBaseView::setContentSize(gfx::Size size) {
    CustomScrollView::setContentSize(size);
    viewSize = contentSize();
    if (viewSize.width > 0 && viewSize.height > 0) setupCanvasRatio();
    reloadWatermarkView();
    setupContainerBackground();
}

void LabBaseView::layoutSubviews() {
    CustomScrollView::layoutSubviews();
    if (settingsNeedLayout_) setupViews();
    gfx::Size content = contentSize();
    if (content.width > 0 && content.height > 0) setupCanvasRatio();
}

void LabBaseView::setupViews() {
    settingsNeedLayout_ = false;
    if (placeholderView) placeholderView->setHidden(!nodeArray.empty());
    if (!settings_->allowAdd || nodeArray.empty()) setContentSize(bounds().size);
    gfx::Size content = contentSize();
    if (content.width > 0 && content.height > 0) setupCanvasRatio();
    if (placeholderView) placeholderView->setCenter({bounds().size.width * 0.5, bounds().size.height * 0.45});
    if (forbidLayoutSubviews) return;
    setupContainerBackground();
    if (!thumb_) reloadWatermarkView();
}

void LabBaseView::setupCanvasRatio() {
    gfx::Size content = contentSize();
    if (!(content.width > 0 && content.height > 0)) return;
    settings_->canvasRatio = content.width / content.height;
    if (thumb_) return;
    if (base::text::characterCount(settings_->canvasRatioString) >= 2) {
        settings_->resolutionRatioString = settings_->canvasRatioString;
        return;
    }
    for (const char* entry : kRatioList) {
        std::string text(entry);
        auto colon = text.find(':');
        float first = base::text::floatValue(text.substr(0, colon));
        float last = base::text::floatValue(text.substr(colon + 1));
        float value = first / last;
        if (std::fabs(double(value) - settings_->canvasRatio) <= double(0.05f)) {
            settings_->resolutionRatioString = text;
            return;
        }
    }
    settings_->resolutionRatioString = base::localized("Auto");
}

// --- Settings --------------------------------------------------------------------------------------------

void LabBaseView::warnSettingsType() {
    base::log::warning("template settings of another type than the canvas's are ignored");
}

void LabBaseView::setSettings(const LabSettings& settings) { applySettings(settings.clone()); }

void LabBaseView::applySettings(LabSettingsPtr next) {
    if (!next || typeid(*next) != typeid(*settings_)) {
        warnSettingsType();
        return;
    }
    const double ratio = next->itemRatio;
    const std::int64_t corner = next->itemCorner;
    next->itemRatio = settings_->itemRatio;
    next->itemCorner = settings_->itemCorner;
    // The cached blur belongs to the radius it was made at.
    if (next->bgBlurRadius != settings_->bgBlurRadius || next->allowBlurBg != settings_->allowBlurBg) bgBlurImage = nullptr;
    settings_ = std::move(next);
    // The two settings with effects beyond layout take their own way (a template may extend it).
    if (ratio != settings_->itemRatio) setItemRatio(ratio);
    if (corner != settings_->itemCorner) setItemCorner(corner);
    settingsNeedLayout_ = true;
    setNeedsLayout();
}

bool LabBaseView::readStoredSettings(const base::Value& stored) {
    LabSettingsPtr next = settings_->clone();
    if (!next->readStoredValue(stored)) {
        base::log::warning("stored template settings are not a dictionary; nothing read");
        return false;
    }
    applySettings(std::move(next));
    return true;
}

base::Status LabBaseView::storeSettings(const std::string& key) const {
    return base::UserDefaults::standard().set(key, storedSettings());
}

bool LabBaseView::loadStoredSettings(const std::string& key) {
    const base::Value stored = base::UserDefaults::standard().object(key);
    if (stored.isNull()) return false;
    return readStoredSettings(stored);
}

// --- Selection and slots ---------------------------------------------------------------------------------

void LabBaseView::setEditingIndex(long index) {
    editingIndex_ = index;
    highlightAtIndex(index, index >= 0);
}

void LabBaseView::setItemRatio(double ratio) {
    settings_->itemRatio = ratio;
    if (!settings_->allowItemRatio) return;
    for (const auto& node : nodeArray) {
        if (node) node->reloadWithTargetRatio(ratio);
    }
}

void LabBaseView::setItemCorner(std::int64_t corner) { settings_->itemCorner = corner; }

void LabBaseView::endEditingView() {
    setEditingIndex(-1);
    editingTextField.reset();
    gfx::Size content = contentSize();
    gfx::Rect f = frame();
    setScrollEnabled(content.width > f.width() || content.height > f.height());
}

LabNodePtr LabBaseView::nodeWithId(std::int64_t nid) const {
    for (const auto& node : nodeArray) {
        if (node && node->nid == nid) return node;
    }
    return nullptr;
}

void LabBaseView::setAllowSwipe(bool allowSwipe) {
    CustomScrollView::setAllowSwipe(allowSwipe);
    enableSubviews(!allowSwipe);
}

// --- Background ------------------------------------------------------------------------------------------

void LabBaseView::initBgView() {
    ensureBgImageView();
    if (!bgGradientLayer) {
        bgGradientLayer = ui::GradientLayer::make();
        bgGradientLayer->setContentsScale(screenScale());
        bgGradientLayer->setHidden(true);
        // Above the background image view's layer (the lowest subview), below everything else.
        layer()->addSublayer(bgGradientLayer);
    }
    settings_->canvasDirection = 2;
}

std::shared_ptr<ui::ImageView> LabBaseView::ensureBgImageView() {
    if (bgImageView) return bgImageView;
    bgImageView = ui::make<ui::ImageView>();
    bgImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    bgImageView->setClipsToBounds(true);
    bgImageView->setUserInteractionEnabled(true);
    bgImageView->setMultipleTouchEnabled(true);
    insertSubview(bgImageView, 0);

    auto weak = weakSelf<LabBaseView>();
    bgPinchGesture = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->pinchAction(static_cast<ui::PinchGestureRecognizer&>(g));
    });
    bgPinchGesture->setEnabled(false);
    bgImageView->addGestureRecognizer(bgPinchGesture);
    bgPanGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->panAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    bgPanGesture->setEnabled(false);
    bgImageView->addGestureRecognizer(bgPanGesture);
    return bgImageView;
}

void LabBaseView::initPlaceholderView() {
    if (placeholderView) return;
    placeholderView = ui::make<ui::View>();
    placeholderView->setClipsToBounds(true);
    addSubview(placeholderView);

    placeholderLayer = ui::ShapeLayer::make();
    placeholderLayer->setCornerRadius(12);
    placeholderLayer->setBorderWidth(2);
    placeholderLayer->setBorderColor(gfx::Color::p3(170, 178, 189));
    placeholderLayer->setContentsScale(screenScale());
    placeholderView->layer()->addSublayer(placeholderLayer);

    placeholderLabel = ui::make<ui::Label>();
    placeholderLabel->setText(base::localized("Choose Photos"));
    placeholderLabel->setFont(gfx::Font::systemFont(16, gfx::FontWeight::Medium));
    placeholderLabel->setTextColor(gfx::Color::p3(235, 239, 242));
    placeholderLabel->setTextAlignment(gfx::TextAlignment::Center);
    placeholderView->addSubview(placeholderLabel);

    placeholderButton = ui::make<ui::Button>();
    placeholderButton->addTarget(
        [weak = weakSelf<LabBaseView>()](ui::Control& sender, const ui::Event*) {
            if (auto self = weak.lock()) self->placeholderAction(&sender);
        },
        ui::ControlEvents::TouchUpInside);
    placeholderView->addSubview(placeholderButton);
}

void LabBaseView::placeholderAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    if (placeholderBlock) placeholderBlock();
    if (sender) sender->setEnabled(true);
}

bool LabBaseView::allowCanvasBg() const { return bgAsset.has_value() || bgImage || settings_->canvasColorArray.size() >= 2; }

void LabBaseView::aspectFillBackground(double r) {
    auto view = ensureBgImageView();
    double w = viewSize.width, h = viewSize.height;
    if (!(r > 0) || !std::isfinite(r)) r = (w > 0 && h > 0) ? w / h : 1;
    gfx::Rect b{0, 0, w, w / r};
    if (w / r < h) b = {0, 0, r * h, h};
    view->setBounds(b);
    view->setCenter({w / 2, h / 2});
}

void LabBaseView::setupContainerBackground() {
    auto view = ensureBgImageView();
    auto hideGradient = [this] {
        if (bgGradientLayer) bgGradientLayer->setHidden(true);
    };
    const double viewRatio = (viewSize.width > 0 && viewSize.height > 0) ? viewSize.width / viewSize.height : 1;

    // 1. A free-form canvas without photos is transparent.
    if (settings_->allowAdd && nodeArray.empty()) {
        setBackgroundColor(gfx::Color::clear());
        hideGradient();
        return;
    }
    // 2. A picture that may be blurred.
    if (bgImage && settings_->allowBlurBg) {
        gfx::Size s = bgImage->size();
        aspectFillBackground(s.width > 0 && s.height > 0 ? s.width / s.height : viewRatio);
        view->setUserInteractionEnabled(true);
        hideGradient();
        loadBlurBg();
        return;
    }
    // 3. A library photo, fetched at the size its use needs.
    if (bgAsset) {
        const photos::Asset asset = *bgAsset;
        double r = (asset.pixelWidth != 0 && asset.pixelHeight != 0) ? double(asset.pixelWidth) / asset.pixelHeight : viewRatio;
        aspectFillBackground(r);
        const bool blur = settings_->allowBlurBg;
        const double side = blur ? 720 : 1500;
        auto weak = weakSelf<LabBaseView>();
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            asset, {side, side}, false,
            [weak, asset, blur](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                base::DispatchQueue::main().async([weak, asset, blur, image] {
                    auto self = weak.lock();
                    if (!self || !image) return;
                    // Dropped when the background moved on to another photo or blur setting.
                    if (!self->bgAsset || !(*self->bgAsset == asset) || self->settings_->allowBlurBg != blur) return;
                    self->bgImageView->setImage(image);
                    if (blur) {
                        self->bgImage = image;
                        self->loadBlurBg();
                    }
                });
            });
        view->setUserInteractionEnabled(true);
        hideGradient();
        return;
    }
    // 4. A picture.
    if (bgImage) {
        gfx::Size s = bgImage->size();
        aspectFillBackground(s.width > 0 && s.height > 0 ? s.width / s.height : viewRatio);
        view->setImage(bgImage);
        hideGradient();
        return;
    }
    // 5. Colours.
    view->setUserInteractionEnabled(false);
    if (settings_->canvasColorArray.size() >= 2 && bgGradientLayer) {
        gfx::Size content = contentSize();
        gfx::Rect f = frame();
        bgGradientLayer->setLocations(ui::GradientLayer::effectiveLocations(settings_->canvasColorArray.size(), {}));
        bgGradientLayer->setFrame({0, 0, std::max(content.width, f.width()), std::max(content.height, f.height())});
        switch (settings_->canvasDirection) {
            case 0:
                bgGradientLayer->setStartPoint({0, 0.5});
                bgGradientLayer->setEndPoint({1, 0.5});
                break;
            case 1:
                bgGradientLayer->setStartPoint({0.5, 0});
                bgGradientLayer->setEndPoint({0.5, 1});
                break;
            default:
                bgGradientLayer->setStartPoint({0, 0});
                bgGradientLayer->setEndPoint({1, 1});
                break;
        }
        bgGradientLayer->setColors(settings_->canvasColorArray);
        bgGradientLayer->setHidden(false);
        return;
    }
    if (settings_->canvasColorArray.empty()) {
        setBackgroundColor(std::nullopt);
    } else {
        setBackgroundColor(settings_->canvasColorArray.front());
    }
    hideGradient();
}

// --- Background photo moving -------------------------------------------------------------------------------

void LabBaseView::pinchAction(ui::PinchGestureRecognizer& gesture) {
    auto state = gesture.state();
    if (state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Changed) {
        gfx::Rect b = bgImageView->bounds();
        bgImageView->setBounds({b.origin, pinchedCoverSize(b.size, gesture.scale(), frame().size)});
        gesture.setScale(1);
    } else {
        finishPinch();
    }
}

void LabBaseView::finishPinch() {
    gfx::Rect f = bgImageView->frame();
    if (f.width() * f.height() != 0) adjustImageView();
}

void LabBaseView::panAction(ui::PanGestureRecognizer& gesture) {
    if (panPictureStep(gesture, *bgImageView)) adjustImageView();
}

void LabBaseView::adjustImageView() {
    gfx::Rect f = bgImageView->frame();
    const std::optional<gfx::Point> settled = coverSettledOrigin(f, frame().size);
    if (!settled) return;
    const double nx = settled->x, ny = settled->y, iw = f.width(), ih = f.height();
    auto view = bgImageView;
    ui::animate(0.3, 0, ui::AnimationOptions::CurveEaseOut, [view, nx, ny, iw, ih] {
        view->setCenter({nx + iw / 2, ny + ih / 2});
    });
}

// --- Blur ------------------------------------------------------------------------------------------------

void LabBaseView::loadBlurBg() {
    if (settings_->bgBlurRadius > 2) {
        blurAction();
    } else {
        bgBlurImage = nullptr;
        ensureBgImageView()->setImage(bgImage);
    }
}

gfx::ImagePtr LabBaseView::blurredBackground(const gfx::ImagePtr& image, std::int64_t radius, bool processorBlur) {
    if (!image) return nullptr;
    if (processorBlur) return PublicFunction::gaussianBlurFilterWithImage(image, double(radius));
    auto upright = image->upright();
    if (!upright) return nullptr;
    return FilterHelper::gaussianBlurFilterWithImage(upright, double(radius));
}

void LabBaseView::blurAction() {
    if (!settings_->allowBlurBg || (!bgImage && !bgAsset)) return;
    auto view = ensureBgImageView();
    if (settings_->bgBlurRadius <= 2) {
        view->setImage(bgImage);
        return;
    }
    if (bgBlurImage) {
        view->setImage(bgBlurImage);
        return;
    }
    if (!bgImage) return;   // a library photo blurs once its picture has arrived
    const gfx::ImagePtr source = bgImage;
    const std::int64_t radius = settings_->bgBlurRadius;
    const bool processorBlur = thumb_;
    auto weak = weakSelf<LabBaseView>();
    base::DispatchQueue::global().async([weak, source, radius, processorBlur] {
        gfx::ImagePtr blurred = blurredBackground(source, radius, processorBlur);
        base::DispatchQueue::main().async([weak, source, radius, blurred] {
            auto self = weak.lock();
            if (!self) return;
            // Dropped when the picture, the radius or the blur switch changed meanwhile.
            if (self->bgImage != source || self->settings_->bgBlurRadius != radius || !self->settings_->allowBlurBg) return;
            self->bgBlurImage = blurred;
            self->bgImageView->setImage(blurred);
        });
    });
}

// --- Export ----------------------------------------------------------------------------------------------

gfx::Size LabBaseView::shorterSideExportSize(gfx::Size viewSize, double minWidth) {
    double m = std::trunc(minWidth);
    if (!(m > 0) || !std::isfinite(m)) m = 0;
    double vw = viewSize.width, vh = viewSize.height;
    if (!(vw > 0 && vh > 0)) return {m, m};
    if (vw > vh) return {std::trunc(vw / vh * m), m};
    return {m, std::trunc(vh / vw * m)};
}

gfx::Size LabBaseView::heightSideExportSize(gfx::Size viewSize, double minWidth) {
    if (!(minWidth > 0) || !std::isfinite(minWidth)) return {0, 0};
    const double m = std::trunc(minWidth), vw = viewSize.width, vh = viewSize.height;
    if (!(vw > 0 && vh > 0)) return {m, m};
    return {std::trunc(vw / vh * minWidth), m};
}

double LabBaseView::screenScale() {
    const double s = ui::Screen::main().scale();
    return s > 0 ? s : 1;
}

LabExportState& LabBaseView::preparingState() {
    if (!preparing_) preparing_ = makeExportState();
    return *preparing_;
}

gfx::Size LabBaseView::prepareWithMinWidth(double minWidth) {
    // Settings changed since the last layout: the export shows them laid out.
    if (settingsNeedLayout_) setupViews();
    // 1. A gradient background is frozen at the screen's scale.
    if (settings_->canvasColorArray.size() >= 2 && bgGradientLayer) {
        bgGradientImg = PublicFunction::screenshotWithLayer(bgGradientLayer, screenScale());
    }
    // 2-3. A background photo replaces it: what the canvas shows (a library thumbnail, or the blurred
    // copy when blurred; a picture's blurred copy likewise), cropped to the visible part.
    gfx::ImagePtr picture;
    if (bgAsset) {
        picture = bgImageView ? bgImageView->image() : nullptr;
    } else if (bgImage) {
        picture = bgImage;
    }
    if ((bgAsset || bgImage) && settings_->allowBlurBg && settings_->bgBlurRadius > 2 && bgImage) {
        // The export shows the blur the canvas shows; a blur still on its way is made now.
        if (!bgBlurImage) bgBlurImage = blurredBackground(bgImage, settings_->bgBlurRadius, thumb_);
        if (bgBlurImage) picture = bgBlurImage;
    }
    if (bgAsset || bgImage) {
        bgGradientImg = picture;
        if (picture && bgImageView && bgImageView->frame().width() > 0) {
            gfx::Rect f = bgImageView->frame();
            double s = picture->pixelSize().width / f.width();
            double x = f.x(), y = f.y();
            if ((std::fabs(x) + std::fabs(y)) * s > 5) {
                auto upright = ImageCategory::fixOrientation(picture);
                bgGradientImg = ImageCategory::croppedImage(
                    upright, {std::fabs(x) * s, std::fabs(y) * s, frame().width() * s, frame().height() * s});
            }
        }
    }

    // The copies the renderer reads.
    preparing_ = makeExportState();
    LabExportState& state = *preparing_;
    state.minWidth = minWidth;
    state.viewSize = viewSize;
    state.nodeArray.reserve(nodeArray.size());
    for (const auto& node : nodeArray) state.nodeArray.push_back(exportCopy(node));
    state.settings = settings_->clone();
    state.allowCanvasBg = allowCanvasBg();
    state.bgGradientImg = bgGradientImg;
    state.srcImage = srcImage;
    state.device = device_;
    state.watermark = watermark ? watermark->copiedNode() : nullptr;
    state.thumb = thumb_;
    {
        std::lock_guard<std::mutex> lock(exportMutex_);
        exportState_ = preparing_;
    }
    double m = std::trunc(minWidth);
    if (!(m > 0) || !std::isfinite(m)) m = 0;
    state.pixelSize = {m, m};
    return {m, m};
}

gfx::ImagePtr LabBaseView::labScreenshotWithMinWidth(double minWidth) {
    (void)minWidth;
    return nullptr;
}

std::vector<std::uint8_t> LabBaseView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    gfx::ImagePtr picture = labScreenshotWithMinWidth(minWidth);
    const LabExportStatePtr state = exportState();
    const gfx::Size size = state ? state->pixelSize : gfx::Size{};
    if (picture && size.width >= 1 && size.height >= 1) {
        const gfx::Size got = picture->pixelSize();
        if (got.width != size.width || got.height != size.height)
            picture = ImageCategory::resizedImage(picture, size, gfx::InterpolationQuality::High);
    }
    std::vector<std::uint8_t> bytes = picture ? gfx::encodeJPEG(*picture, quality) : std::vector<std::uint8_t>{};
    if (bytes.empty() && error) *error = picture ? "cannot encode the picture as JPEG" : "nothing was rendered";
    return bytes;
}

LabExportStatePtr LabBaseView::exportState() const {
    std::lock_guard<std::mutex> lock(exportMutex_);
    return exportState_;
}

LabExportJob LabBaseView::exportJob(double minWidth) {
    LabExportJob job;
    job.size_ = prepareWithMinWidth(minWidth);
    job.minWidth_ = minWidth;
    auto state = exportState();
    if (state) state->pixelSize = job.size_;
    job.holder_ = std::make_shared<LabExportJob::Holder>();
    job.holder_->canvas = std::static_pointer_cast<LabBaseView>(sharedSelf());
    job.holder_->state = state;
    return job;
}

}  // namespace vl
