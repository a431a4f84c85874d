/*
 * Extracts still frames from a chosen video and shows them in a grid for selection. An asset comes
 * from the picker sheet or loadAsset; setupData gets a video for it, setupVideoAsset makes the
 * image generator, and the strip's first report or a direct call starts extracFrameAction. Frames
 * are generated in the background and added to imageArray_ on the main thread. A new range,
 * interval or size starts over, and generation_ keeps the runs apart: a run raises it, and answers
 * carrying an older number are dropped.
 */
#include "capture/video_view_controller.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/picture_table.h"
#include "app/shell/sd_iphone_version.h"
#include "app/shell/view_frame.h"
#include "controls/custom_blur_button.h"
#include "controls/p_icon_button.h"
#include "capture/video_option_view.h"
#include "capture/video_preview_view.h"
#include "picker/photo_cell.h"
#include "picker/photo_picker_view.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/photos/resource.h"
#include "platform/services/test_screens.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/long_press.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_animation.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"

namespace vl {

namespace {

const gfx::Color kAccent = gfx::Color::p3(4, 178, 106);
const gfx::Color kPlaceholderGrey = gfx::Color::p3(170, 178, 189);
const gfx::Color kErrorSlate = gfx::Color::p3(67, 74, 84);
const gfx::Color kSheetBorder = gfx::Color::p3(26, 30, 42);
// Videos up to this long are taken whole; longer ones over their first range (the strip's).
constexpr double kWholeVideo = 3.0;

}  // namespace

std::vector<double> VideoViewController::frameTimes(double start, double end, double interval) {
    std::vector<double> times;
    // An interval of zero or an infinite end would keep the loop below from ending; the negated
    // test catches NaN as well.
    if (!(interval > 0) || !std::isfinite(start) || !std::isfinite(end)) return times;
    // The end is included when a step lands on it, but sums of steps are inexact: from 0 to 1 with
    // the default double(0.1f), slightly more than 0.1, there are 10 times, as the eleventh falls
    // just past 1. An end before the start gives none.
    for (double t = start; t <= end; t += interval) times.push_back(t);
    return times;
}

// Aims at cells about 150 wide: 390 / 150 = 2.6 gives 3 columns, and a width of 60, which rounds
// to 0, still gives 1.
long VideoViewController::columnsForWidth(double width) { return std::max(1L, long(std::lround(width / 150))); }

// ---- Life cycle -------------------------------------------------------------------------------------

VideoViewController::~VideoViewController() { removeVideoFile(); }

void VideoViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    frameMaxSize_ = {1920, 1080};
    initNavigationView();
    imageArray_.clear();
    selectedArray_ = PickedMediaList::make();
    requestStatus_ = kIdle;
    initCollectionView();
    initPlaceholderView();
    // Lets the next layout pass run setupViews, which gives the views made above their frames.
    forbidLayoutSubviews = false;
    // Back from the background the grid and the strip's row draw again.
    foregroundToken_ = base::NotificationCenter::defaultCenter().addObserver(
        ui::kApplicationWillEnterForeground, nullptr, [weak = weakSelf<VideoViewController>()](const base::Notification&) {
            base::DispatchQueue::main().async([weak] {
                auto self = weak.lock();
                if (!self) return;
                self->collectionView_->reloadData();
                if (self->previewView_) self->previewView_->collectionView()->reloadData();
            });
        });
}

void VideoViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // The frames are computed in one pass and later passes leave them alone until the flag is
    // cleared, so a layout pass does not move a popup or sheet in the middle of its animation.
    if (forbidLayoutSubviews) return;
    setupViews();
    forbidLayoutSubviews = true;
}

void VideoViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    willClose_ = false;
    // Set by closeAll when leaving the screen cut an extraction short; the run then starts again
    // from the beginning of its range.
    if (extractPending_) {
        extractPending_ = false;
        extracFrameAction();
    }
}

void VideoViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    closeAll();
}

void VideoViewController::closeAll() {
    willClose_ = true;
    // With nothing running, the frames and the selection stay as they are for the return.
    if (requestStatus_ != kRunning) return;
    // The running extraction ends; its late answers are dropped, and coming back extracts again.
    ++generation_;
    // The generation was raised first, so answers that the cancelling brings out are already out
    // of date when they reach the main thread.
    if (imageGenerator_) imageGenerator_->cancelAllImageGeneration();
    requestStatus_ = kIdle;
    extractPending_ = true;
    // Emptied before extractionEnded, whose reload then clears the grid of the partial result.
    imageArray_.clear();
    extractionEnded();
}

// ---- Building -----------------------------------------------------------------------------------------

void VideoViewController::initNavigationView() {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    navigationView_ = ui::make<ui::View>(gfx::Rect{});
    view()->addSubview(navigationView_);
    titleLabel_ = ui::make<ui::Label>(gfx::Rect{});
    titleLabel_->setText(base::localized("Video screenshot"));
    titleLabel_->setFont(gfx::Font::systemFont(18, gfx::Font::Weight::Medium));
    titleLabel_->setTextColor(gfx::Color::whiteColor());
    navigationView_->addSubview(titleLabel_);
    auto weak = weakSelf<VideoViewController>();
    menuButton_ = ui::make<ui::Button>(gfx::Rect{});
    menuButton_->addTarget(
        [weak](ui::Control& sender, const ui::Event*) {
            auto self = weak.lock();
            if (!self) return;
            if (self->optionPopupView_) {
                self->optionButton_->setSelected(false);
                self->closeOptionPopup();
            }
            sender.setEnabled(false);
            // With iPad set the button hands over to the host's sidebar block; otherwise it goes
            // back one screen, as the back button does.
            if (self->iPad) {
                if (self->sidebarBlock) self->sidebarBlock(sender);
            } else if (auto* nav = self->navigationController()) {
                nav->popViewControllerAnimated(true);
            }
            sender.setEnabled(true);
            self->titleLabel_->setAlpha(1);
        },
        ui::ControlEvents::TouchUpInside);
    menuButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->titleLabel_->setAlpha(0.5);
        },
        ui::ControlEvents::TouchDown);
    menuButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->titleLabel_->setAlpha(1);
        },
        ui::ControlEvents::TouchUpOutside | ui::ControlEvents::TouchCancel);
    navigationView_->addSubview(menuButton_);
    // backButton_ stays null on an iPad, which is why setupViews tests it before placing the
    // title.
    if (!SDiPhoneVersion::iPad()) {
        backButton_ = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
        backButton_->setIcon(pictureNamed("back"));
        backButton_->setIconSize({18, 18});
        backButton_->bgBlurView()->setHidden(true);
        backButton_->clickBlock = [weak](CustomBlurButton&) {
            auto self = weak.lock();
            if (!self) return;
            if (auto* nav = self->navigationController()) nav->popViewControllerAnimated(true);
        };
        navigationView_->addSubview(backButton_);
    }
    optionButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, 40, 40});
    optionButton_->setImage(pictureNamed("option"));
    optionButton_->setImage(ImageCategory::changedWithTintColor(pictureNamed("option"), kAccent), ui::ControlState::Selected);
    optionButton_->addTarget(
        [weak](ui::Control& sender, const ui::Event*) {
            if (auto self = weak.lock()) self->optionAction(static_cast<ui::Button&>(sender));
        },
        ui::ControlEvents::TouchUpInside);
    navigationView_->addSubview(optionButton_);
    albumButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, 42, 40});
    albumButton_->setImage(pictureNamed("album"));
    albumButton_->addTarget(
        [weak](ui::Control& sender, const ui::Event*) {
            if (auto self = weak.lock()) self->albumAction(static_cast<ui::Button&>(sender));
        },
        ui::ControlEvents::TouchUpInside);
    navigationView_->addSubview(albumButton_);
    moreButton_ = ui::make<ui::Button>(gfx::Rect{0, 0, 40, 40});
    moreButton_->setImage(pictureNamed("more-3"));
    moreButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->moreAction();
        },
        ui::ControlEvents::TouchUpInside);
    moreButton_->addTarget(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->moreButton_->setAlpha(0.5);
        },
        ui::ControlEvents::TouchDown);
    moreButton_->addTarget(
        [weak](ui::Control& sender, const ui::Event*) {
            // Returns to the look of the button's present state, 0.7 when disabled, so that it
            // matches setMoreEnabled.
            if (auto self = weak.lock()) self->moreButton_->setAlpha(sender.isEnabled() ? 1 : 0.7);
        },
        ui::ControlEvents::TouchUpOutside | ui::ControlEvents::TouchCancel);
    navigationView_->addSubview(moreButton_);
    // Nothing is selected yet; the check marks in the grid enable the button from the second frame
    // on.
    setMoreEnabled(false);
}

// Sets state and look together, so a disabled button is also dimmed.
void VideoViewController::setMoreEnabled(bool enabled) {
    moreButton_->setEnabled(enabled);
    moreButton_->setAlpha(enabled ? 1 : 0.7);
}

void VideoViewController::initCollectionView() {
    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Vertical);
    flowLayout_->setMinimumLineSpacing(0);
    flowLayout_->setMinimumInteritemSpacing(0);
    collectionView_ = ui::make<ui::CollectionView>(gfx::Rect{}, flowLayout_);
    collectionView_->setBackgroundColor(std::nullopt);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    // setupViews places the grid below the navigation view and sets its bottom inset itself;
    // automatic insets would be added on top of those.
    collectionView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    collectionView_->registerClass<PhotoCell>(PhotoCell::kIdentifier);
    auto self = weakSelf<VideoViewController>().lock();
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    // Index 0 puts the grid behind the views already added and those to come.
    view()->insertSubview(collectionView_, 0);
    // A long press offers Select All or Deselect All; Save and Stitch come with the more button.
    auto press = std::make_shared<ui::LongPressGestureRecognizer>([weak = weakSelf<VideoViewController>()](ui::GestureRecognizer& r) {
        // A press reports several states as it goes on; reacting to the first alone opens one
        // sheet for each press.
        if (r.state() != ui::GestureRecognizer::State::Began) return;
        auto self = weak.lock();
        if (!self) return;
        r.setEnabled(false);
        self->showActionSheet(false);
        r.setEnabled(true);
    });
    collectionView_->addGestureRecognizer(press);
}

void VideoViewController::initPlaceholderView() {
    placeholderButton_ = ui::make<ui::Button>(gfx::Rect{});
    placeholderButton_->setTitle(base::localized("choose video to extract frames"));
    placeholderButton_->titleLabel()->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Medium));
    placeholderButton_->setTitleColor(kPlaceholderGrey);
    // The generous limits let the title take its natural size. The 30 added to each dimension
    // leaves 15 points between the text and the dashed outline on each side.
    const gfx::Size title = placeholderButton_->titleLabel()->sizeThatFits({999, 999});
    const gfx::Size size{title.width + 30, title.height + 30};
    placeholderView_ = ui::make<ui::View>(gfx::Rect{{0, 0}, size});
    auto outline = ui::ShapeLayer::make();
    outline->setContentsScale(screenScale);
    outline->setFrame({{0, 0}, size});
    outline->setPath(gfx::Path::roundedRect({{0, 0}, size}, 10));
    outline->setLineWidth(2);
    outline->setStrokeColor(kPlaceholderGrey);
    outline->setFillColor(std::nullopt);
    outline->setLineCap(gfx::LineCap::Square);
    outline->setLineDashPattern({4, 4});
    outline->setCornerRadius(10);
    placeholderView_->layer()->addSublayer(outline);
    placeholderButton_->setFrame({{0, 0}, size});
    // Opens the same sheet as the album button, but with this button as the sender, so albumAction
    // has to remember which of the two it was.
    placeholderButton_->addTarget(
        [weak = weakSelf<VideoViewController>()](ui::Control& sender, const ui::Event*) {
            if (auto self = weak.lock()) self->albumAction(static_cast<ui::Button&>(sender));
        },
        ui::ControlEvents::TouchUpInside);
    placeholderView_->addSubview(placeholderButton_);
    view()->addSubview(placeholderView_);
}

// ---- Layout -------------------------------------------------------------------------------------------

void VideoViewController::setupViews() {
    const double W = view()->bounds().width(), H = view()->bounds().height(), S = safeTop();
    navigationView_->setFrame({0, 0, W, S + 44});
    const gfx::Size title = titleLabel_->sizeThatFits({W, 999});
    double titleX = 15;
    if (backButton_) {
        // The 38 point button spans x from 5 to 43, so the title starts at 43 instead of 15.
        backButton_->setCenter({frame::width(*backButton_) / 2 + 5, S + 22});
        titleX = frame::maxX(*backButton_);
    }
    titleLabel_->setFrame({titleX, S + 22 - title.height / 2, title.width, title.height});
    // Reaches from the left edge to the end of the title and so lies over the back button as well,
    // which must come to the front to get its own touches.
    menuButton_->setFrame({0, S, frame::maxX(*titleLabel_), 44});
    if (backButton_) navigationView_->bringSubviewToFront(backButton_);
    // Placed from right to left, as each button's position depends on the one before. For W = 390
    // the centres are 365 for more, 319 for album and 278 for option.
    moreButton_->setCenter({W - 5 - frame::width(*moreButton_) / 2, S + 22});
    albumButton_->setCenter({frame::x(*moreButton_) - frame::width(*albumButton_) / 2 - 5, S + 22});
    optionButton_->setCenter({frame::x(*albumButton_) - frame::width(*optionButton_) / 2, albumButton_->center().y});

    column_ = columnsForWidth(W);
    // The fraction is cut off so that a row of cells cannot be wider than the view: 400 in 3
    // columns gives 133 and leaves 1 point over, where a cell too wide would push the last one to
    // the next row.
    cellWidth_ = long(W / double(column_));
    // An upright 1080 x 1920 video (ratio 0.5625) gets cells 130 wide and about 231 high; without
    // a usable ratio the cells are square.
    cellHeight_ = frameRatio_ > 0 ? double(cellWidth_) / frameRatio_ : double(cellWidth_);
    const double top = frame::maxY(*navigationView_);
    collectionView_->setFrame({0, top, W, H - top});
    // The extra 50 is the height of the strip, so the last row can be scrolled clear of it.
    collectionView_->setContentInset({0, 0, safeBottom() + 50, 0});
    flowLayout_->invalidateLayout();
    if (previewView_) {
        // A short row is centred instead of stretched: 300 points of thumbnails in a view of 390
        // start at x = 45.
        const double P = std::min(previewView_->contentWidth(), W - 30);
        previewView_->resetFrame({(W - P) / 2, H - 50 - safeBottom(), P, 50});
    }
    placeholderView_->setCenter({W / 2, 0.45 * H});
    if (errorView_) errorView_->setCenter({W / 2, H / 2});
    layoutLoadingView();
    layoutSheet();
}

void VideoViewController::layoutSheet() {
    if (!photoSheetView_) return;
    const double W = view()->bounds().width(), H = view()->bounds().height();
    photoSheetView_->setBounds({0, 0, minWidth - 20, 0.6 * H});
    // With H = 800 and a bottom safe area of 34, the sheet is 480 high, its centre is at 526 and
    // its lower edge at 766. At least 10 points stay free below it.
    photoSheetView_->setCenter({W / 2, H - std::max(safeBottom(), 10.0) - 0.3 * H});
    photoPickerView_->resetFrame({0, 0, minWidth - 20, 0.6 * H});
}

// ---- Picker sheet ---------------------------------------------------------------------------------------

void VideoViewController::albumAction(ui::Button& sender) {
    if (optionPopupView_) {
        optionButton_->setSelected(false);
        closeOptionPopup();
    }
    // The selected state stands for an open sheet, so a second tap on the same button closes it.
    sender.setSelected(!sender.isSelected());
    // Kept weakly, for the picker's close block, which has to deselect the button that opened the
    // sheet.
    sheetOpener_ = ui::weakSelf(&sender);
    if (!sender.isSelected()) {
        closeSheet(false);
        return;
    }
    // One sheet at a time. One that is still sliding out counts too, since closeSheet clears
    // photoSheetView_ when its animation ends.
    if (photoSheetView_) return;
    sender.setEnabled(false);
    const double W = view()->bounds().width(), H = view()->bounds().height();
    photoSheetView_ = ui::make<ui::View>(gfx::Rect{0, 0, minWidth - 20, 0.6 * H});
    photoSheetView_->setClipsToBounds(true);
    photoSheetView_->layer()->setCornerRadius(25);
    photoSheetView_->layer()->setBorderWidth(1);
    photoSheetView_->layer()->setBorderColor(kSheetBorder);
    photoPickerView_ = ui::make<PhotoPickerView>(gfx::Rect{0, 0, minWidth - 20, 0.6 * H}, false, 1);
    photoPickerView_->setMinCount(0);
    // The current asset is shown as picked when the sheet opens again.
    if (asset_.isValid()) photoPickerView_->setSelectedArray(PickedMediaList::make({MediaItem::ofAsset(asset_)}));
    auto weak = weakSelf<VideoViewController>();
    photoPickerView_->setSelectedBlock([weak](const PickedMediaListPtr& selection) {
        auto self = weak.lock();
        if (!self || !selection || selection->empty()) return;
        const MediaItem first = selection->at(0);
        // Picking the present asset again changes nothing and so does not load it a second time.
        if (!first.isAsset() || first.asset == self->asset_) return;
        self->asset_ = first.asset;
        // A pick is just recorded here. closeSheet sees the flag once the sheet is gone and loads
        // then, so several picks in one visit cost one load.
        self->shouldSetup_ = true;
    });
    photoPickerView_->setCloseBlock([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Closing from inside the picker also deselects the button that opened it.
        if (auto opener = self->sheetOpener_.lock()) opener->setSelected(false);
        self->closeSheet(true);
    });
    photoSheetView_->addSubview(photoPickerView_);
    view()->addSubview(photoSheetView_);
    // The starting place is just out of sight: for H = 800 the centre is at 1040 and the top edge
    // at 800. The animation below moves the sheet up with layoutSheet.
    photoSheetView_->setCenter({W / 2, H + 0.3 * H});
    std::weak_ptr<ui::Button> weakSender = ui::weakSelf(&sender);
    ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions::None, [this] { layoutSheet(); },
                [weakSender](bool) {
                    if (auto s = weakSender.lock()) s->setEnabled(true);
                });
}

void VideoViewController::closeSheet(bool linear) {
    if (!photoSheetView_) return;
    const double H = view()->bounds().height();
    auto weak = weakSelf<VideoViewController>();
    // The animation keeps its own reference, so the sheet is removed from its superview even if
    // the screen has ended or the member has changed by then.
    auto sheet = photoSheetView_;
    ui::animate(0.3, 0, linear ? ui::AnimationOptions::CurveLinear : ui::AnimationOptions::None,
                [&] { sheet->setCenter({sheet->center().x, H + frame::height(*sheet) / 2}); },
                [weak, sheet](bool) {
                    sheet->removeFromSuperview();
                    auto self = weak.lock();
                    if (!self) return;
                    // Two closings of one sheet finish separately, so the second must not clear a
                    // sheet opened in between.
                    if (self->photoSheetView_ == sheet) {
                        self->photoSheetView_.reset();
                        self->photoPickerView_.reset();
                    }
                    // setupData resets this flag first thing, so a second completion does not load
                    // again.
                    if (self->shouldSetup_) {
                        self->placeholderView_->setHidden(true);
                        self->setupData();
                    }
                });
}

void VideoViewController::loadAsset(const photos::Asset& asset) {
    // The same asset is not loaded twice; an invalid one leaves the current video in place.
    if (!asset.isValid() || asset == asset_) return;
    asset_ = asset;
    placeholderView_->setHidden(true);
    setupData();
}

// ---- Loading --------------------------------------------------------------------------------------------

void VideoViewController::setupData() {
    // Starts the load of asset_, which must be set by now. The steps after the cell size continue
    // in callbacks, and these compare the asset they were started for with the present one.
    shouldSetup_ = false;
    // Stands when a pixel dimension is 0, which would otherwise make the ratio 0 or infinite and
    // spoil the cell height computed from it.
    frameRatio_ = 1;
    if (asset_.pixelWidth != 0 && asset_.pixelHeight != 0)
        frameRatio_ = double(float(asset_.pixelWidth) / float(asset_.pixelHeight));
    cellHeight_ = double(cellWidth_) / frameRatio_;
    flowLayout_->setItemSize({double(cellWidth_), cellHeight_});
    // Deletes the copy made for the previous asset before the new one may write its own.
    removeVideoFile();
    if (asset_.mediaType != photos::MediaType::Video) {
        setupLivePhoto();
        return;
    }
    startLoading();
    auto weak = weakSelf<VideoViewController>();
    // Copied to recognise the answer: if another asset has been picked while the request ran, the
    // late video is ignored.
    const photos::Asset picked = asset_;
    ImageManager::sharedInstance().requestVideoFromPHAsset(asset_, [weak, picked](const std::string& path, const base::Value&) {
        auto self = weak.lock();
        if (!self || !(picked == self->asset_)) return;
        // An empty path is made into an error, so a missing video and one that cannot be opened
        // share the handling below.
        auto video = path.empty() ? base::Result<std::shared_ptr<const media::VideoAsset>>(base::Error("no video"))
                                  : media::VideoAsset::assetWithURL(path);
        if (!video.ok()) {
            self->stopLoading();
            self->showError(video.error());
            return;
        }
        self->videoAsset_ = *video;
        self->setupVideoAsset();
    });
}

void VideoViewController::removeVideoFile() {
    // videoPath_ is set by setupLivePhoto alone, so videos received from ImageManager are not
    // deleted here.
    if (videoPath_.empty()) return;
    std::error_code ec;
    // The error_code form does not throw when the file is missing or cannot be deleted, which
    // matters because the destructor comes through here.
    std::filesystem::remove(videoPath_, ec);
    videoPath_.clear();
}

void VideoViewController::setupLivePhoto() {
    // The last video resource of the asset; a photo without one has nothing to show.
    std::optional<photos::AssetResource> video;
    for (const auto& r : photos::AssetResource::assetResourcesForAsset(asset_))
        if (r.type == photos::AssetResourceType::Video || r.type == photos::AssetResourceType::PairedVideo) video = r;
    // Returns before startLoading, so no loading view is left on the screen.
    if (!video) return;
    // A name of our own in our private folder (the asset's name is not a safe path, and names
    // made from it collide); the writer never overwrites, so a taken name moves to the next.
    const std::filesystem::path folder = base::paths::temporaryDirectory();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Shared by all instances, so two screens do not try the same number. The first name is
    // live-video-1.MOV, and files left from before move it to the next free one.
    static long counter = 0;
    std::filesystem::path path;
    do {
        path = folder / ("live-video-" + std::to_string(++counter) + ".MOV");
    } while (std::filesystem::exists(path, ec));
    // Set before writing starts: the answer compares it, and removeVideoFile can find the file
    // whether or not the write succeeds.
    videoPath_ = path.string();
    startLoading();
    auto weak = weakSelf<VideoViewController>();
    const photos::Asset picked = asset_;
    photos::AssetResourceManager::defaultManager().writeDataForAssetResource(
        *video, path, {}, [weak, picked, path](const base::Status& result) {
            // The members belong to the main thread, so the result is taken there before any of
            // them is read.
            base::DispatchQueue::main().async([weak, picked, path, result] {
                auto self = weak.lock();
                if (!self) {
                    std::error_code ec;
                    std::filesystem::remove(path, ec);   // the screen ended meanwhile
                    return;
                }
                // The asset alone is not enough. Picking A, then B, then A again gives two writes
                // for A, and just the later one has the path in videoPath_.
                if (!(picked == self->asset_) || self->videoPath_ != path.string()) {
                    std::error_code ec;
                    std::filesystem::remove(path, ec);   // another asset came meanwhile
                    return;
                }
                // A partly written file stays named in videoPath_, so the next load or the
                // destructor removes it.
                if (!result.ok()) {
                    self->stopLoading();
                    self->showError(result.error());
                    return;
                }
                auto opened = media::VideoAsset::assetWithURL(path.string());
                if (!opened.ok()) {
                    self->stopLoading();
                    self->showError(opened.error());
                    return;
                }
                self->videoAsset_ = *opened;
                self->setupVideoAsset();
            });
        });
}

void VideoViewController::setupVideoAsset() {
    // A new video starts at the default interval again, whereas frameMaxSize_ keeps the size
    // chosen earlier.
    interval_ = double(0.1f);
    timescale_ = media::VideoComposition::videoCompositionWithPropertiesOfAsset(*videoAsset_).frameDuration.timescale;
    const double duration = videoAsset_->duration().seconds();
    // The negated test also catches NaN. The timescale has to be positive because the frame times
    // are built with it.
    if (!(duration > 0) || timescale_ <= 0) {
        stopLoading();
        showError(base::localized("Error"));
        return;
    }
    imageGenerator_ = media::AssetImageGenerator::assetImageGeneratorWithAsset(videoAsset_);
    // Turns frames by the track's transform, so a video recorded upright comes out upright.
    imageGenerator_->appliesPreferredTrackTransform = true;
    imageGenerator_->maximumSize = frameMaxSize_;
    // The old strip belongs to the previous video; a short video gets none, and previewView_ then
    // stays null.
    if (previewView_) {
        previewView_->removeFromSuperview();
        previewView_.reset();
    }
    // Exactly 3 s still counts as short and is taken from start to end without a strip.
    if (duration > kWholeVideo) {
        initPreviewView();   // reports its first range, which starts the first extraction
        return;
    }
    startTime_ = 0;
    endTime_ = duration;
    extracFrameAction();
}

void VideoViewController::initPreviewView() {
    const double W = view()->bounds().width(), H = view()->bounds().height();
    // Made at full width first, because the width of its thumbnails is known only once it has been
    // built.
    previewView_ = ui::make<VideoPreviewView>(gfx::Rect{15, H - (safeBottom() + 50), W - 30, 50}, videoAsset_, frameRatio_);
    if (previewView_->contentWidth() < W) {
        // For a 4 s upright video, 8 slots of 28.125 take 225 points, so in a view of 390 the
        // strip starts at x = 82.5.
        const double P = previewView_->contentWidth();
        previewView_->resetFrame({(W - P) / 2, H - (safeBottom() + 50), P, 50});
    }
    previewView_->layer()->setCornerRadius(8);
    view()->addSubview(previewView_);
    previewView_->previewBlock = [weak = weakSelf<VideoViewController>()](double start, double end) {
        auto self = weak.lock();
        if (!self) return;
        self->startTime_ = start;
        self->endTime_ = end;
        self->extracFrameAction();
    };
    // The block has to be set first, as setupCallback does nothing without it and no extraction
    // would start.
    previewView_->setupCallback();
}

// Undoes the locking of the strip and the loading view from extracFrameAction, for runs that
// finish, fail or are broken off. requestStatus_ is left to the callers.
void VideoViewController::extractionEnded() {
    if (previewView_) {
        previewView_->setUserInteractionEnabled(true);
        previewView_->setMultipleTouchEnabled(true);
    }
    stopLoading();
    collectionView_->reloadData();
}

// ---- Options popup ----------------------------------------------------------------------------------------

void VideoViewController::optionAction(ui::Button& sender) {
    sender.setEnabled(false);
    sender.setSelected(!sender.isSelected());
    std::weak_ptr<ui::Button> weakSender = ui::weakSelf(&sender);
    // Handed to whichever animation follows, so the button takes no second tap until the popup has
    // finished opening or closing.
    auto enable = [weakSender] {
        if (auto s = weakSender.lock()) s->setEnabled(true);
    };
    if (!sender.isSelected()) {
        closeOptionPopup(enable);
        return;
    }
    if (optionPopupView_) {
        enable();
        return;
    }
    const double W = view()->bounds().width();
    const double cx = optionButton_->center().x;
    // Without a sized asset the ratio is 1, which gives the upright size titles.
    const double ratio = asset_.pixelWidth > 0 && asset_.pixelHeight > 0 ? double(asset_.pixelWidth) / asset_.pixelHeight : 1;
    // The popup is centred under the button, and its right edge stays 15 points from the view's
    // edge: with W = 390 and cx = 278 it is 194 wide and spans 181 to 375.
    optionPopupView_ = ui::make<VideoOptionView>(gfx::Rect{0, 0, 2 * (W - cx - 15), 200}, ratio);
    // Replaces the 0.1 s set by the popup's own initView. It comes before intervalBlock is set, so
    // showing the present value cannot start an extraction.
    optionPopupView_->setInterval(interval_);
    auto weak = weakSelf<VideoViewController>();
    optionPopupView_->intervalBlock = [weak](double seconds) {
        auto self = weak.lock();
        if (!self) return;
        self->interval_ = seconds;
        self->extracFrameAction();
    };
    optionPopupView_->maxSizeBlock = [weak](long width, long height) {
        auto self = weak.lock();
        if (!self) return;
        self->frameMaxSize_ = {double(width), double(height)};
        // setupVideoAsset copies the size just once, so a generator that already exists has to be
        // told of the change.
        if (self->imageGenerator_) self->imageGenerator_->maximumSize = self->frameMaxSize_;
        self->extracFrameAction();
    };
    view()->addSubview(optionPopupView_);
    const gfx::Rect full = {cx - optionPopupView_->bounds().width() / 2, frame::maxY(*navigationView_),
                            optionPopupView_->bounds().width(), 200};
    // Starts as a dot where the arrow's tip will be, and the spring grows it from there to its
    // full frame.
    optionPopupView_->setFrame({cx, full.y(), 0.01, 0.01});
    auto popup = optionPopupView_;
    ui::animate(0.3, 0, ui::Spring{0.5, 0}, ui::AnimationOptions::CurveLinear, [popup, full] { popup->setFrame(full); },
                [enable](bool) { enable(); });
}

void VideoViewController::closeOptionPopup(std::function<void()> completion) {
    if (!optionPopupView_) {
        // Called even with no popup to close, since optionAction relies on it to enable its button
        // again.
        if (completion) completion();
        return;
    }
    auto popup = optionPopupView_;
    // Cleared before the fade rather than after it, so a new popup can be opened meanwhile; the
    // animation keeps the old one alive until it is removed.
    optionPopupView_.reset();
    ui::animate(0.3, 0, ui::AnimationOptions::CurveLinear, [popup] { popup->setAlpha(0); },
                [popup, completion](bool) {
                    if (completion) completion();
                    popup->removeFromSuperview();
                });
}

void VideoViewController::showError(const std::string& text) {
    // Built at the first error and kept; later errors replace just the text.
    if (!errorView_) {
        errorView_ = ui::make<ui::View>(gfx::Rect{0, 0, 300, 170});
        auto picture = ui::make<ui::ImageView>(gfx::Rect{120, 0, 60, 60});
        picture->setContentMode(ui::ContentMode::ScaleAspectFill);
        if (auto sad = pictureNamed("empty_sad")) picture->setImage(sad);
        picture->setTintColor(kErrorSlate);
        errorView_->addSubview(picture);
        errorLabel_ = ui::make<ui::Label>(gfx::Rect{0, 90, 300, 30});
        errorLabel_->setTextAlignment(gfx::TextAlignment::Center);
        errorLabel_->setFont(gfx::Font::named("AvenirNext-Regular", 16 * deviceRatio).value_or(gfx::Font::systemFont(16 * deviceRatio)));
        errorLabel_->setNumberOfLines(0);
        errorLabel_->setTextColor(kErrorSlate);
        errorView_->addSubview(errorLabel_);
        view()->addSubview(errorView_);
        errorView_->setCenter({view()->bounds().width() / 2, view()->bounds().height() / 2});
    }
    errorLabel_->setText(text);
}

void VideoViewController::startLoading() { showLoadingView(); }
void VideoViewController::stopLoading() { hideLoadingView(); }

// ---- Extraction -----------------------------------------------------------------------------------------

void VideoViewController::extracFrameAction() {
    // Options may change before a video is ready. They are stored by then, and setupVideoAsset
    // starts the first run when it can.
    if (!videoAsset_ || !imageGenerator_) return;
    // A new extraction ends the one running: its answers no longer count.
    const long generation = ++generation_;
    if (requestStatus_ == kRunning) imageGenerator_->cancelAllImageGeneration();
    imageArray_.clear();
    // The selection refers to frames of the old run, which have just left the grid, so it is
    // emptied and the more button goes back to disabled.
    selectedArray_ = PickedMediaList::make();
    setMoreEnabled(false);
    collectionView_->reloadData();
    // The range cannot be dragged during a run; extractionEnded unlocks the strip. The option
    // popup stays usable and may start a newer run.
    if (previewView_) {
        previewView_->setUserInteractionEnabled(false);
        previewView_->setMultipleTouchEnabled(false);
    }
    startLoading();
    extract(generation);
}

void VideoViewController::extract(long generation) {
    requestStatus_ = kRunning;
    // Range, interval and timescale are copied on the main thread, so the background block works
    // with one consistent set whatever changes later.
    const double start = startTime_, end = endTime_, step = interval_;
    const std::int32_t scale = timescale_;
    auto generator = imageGenerator_;
    auto weak = weakSelf<VideoViewController>();
    base::DispatchQueue::global(base::QueuePriority::High).async([=] {
        std::vector<media::Time> times;
        for (double t : frameTimes(start, end, step)) times.push_back(media::Time::withSeconds(t, scale));
        const std::size_t total = times.size();
        // Held by shared pointers because the same counts must be seen by each call of the
        // callback, after this block has returned.
        auto processed = std::make_shared<std::size_t>(0);
        auto failed = std::make_shared<bool>(false);
        // Without times there would be no answer to end the run, and the loading view would stay,
        // so the run is finished here.
        if (total == 0) {
            base::DispatchQueue::main().async([weak, generation] {
                auto self = weak.lock();
                if (!self || self->generation_ != generation) return;
                self->requestStatus_ = kDone;
                self->extractionEnded();
            });
            return;
        }
        generator->generateImagesAsynchronously(
            std::move(times), [weak, generation, total, processed, failed](media::Time, gfx::ImagePtr image, media::Time,
                                                                           media::ImageGeneratorResult result,
                                                                           const std::string& error) {
                // Failed and cancelled answers count too; otherwise the total would not be reached
                // and the run would not end.
                ++*processed;
                const bool last = *processed == total;
                const bool cancelled = result == media::ImageGeneratorResult::Cancelled;
                // A failure without a text is passed over like a missing frame and does not end
                // the run.
                const bool wasError = result == media::ImageGeneratorResult::Failed && !error.empty();
                if (wasError) *failed = true;
                base::DispatchQueue::main().async([weak, generation, image, result, wasError, error, cancelled] {
                    auto self = weak.lock();
                    // The generation is compared here and not in the callback, since generation_
                    // belongs to the main thread and may change while this block waits.
                    if (!self || self->generation_ != generation || cancelled) return;
                    if (result == media::ImageGeneratorResult::Succeeded && image) {
                        self->imageArray_.push_back(image);
                        // The grid follows the list as frames arrive.
                        self->collectionView_->reloadData();
                    }
                    if (wasError) {
                        // The first error ends the loading state at once. The generation stays the
                        // same, so frames that still arrive from this run are added to the grid.
                        self->extractionEnded();
                        self->requestStatus_ = kFailed;
                        // The message appears when there is no frame to show; with some frames in
                        // the grid, those are kept without it.
                        if (self->imageArray_.empty()) self->showError(error);
                    }
                });
                // After a failure the run has already been ended above. Otherwise the short delay
                // comes after the blocks that add the frames, so the last one is in the list when
                // the grid reloads.
                if (last && !*failed) {
                    base::DispatchQueue::main().asyncAfter(0.2, [weak, generation] {
                        auto self = weak.lock();
                        if (!self || self->generation_ != generation) return;
                        if (self->requestStatus_ == kRunning) self->requestStatus_ = kDone;
                        self->extractionEnded();
                    });
                }
            });
    });
}

// ---- Grid ---------------------------------------------------------------------------------------------------

long VideoViewController::numberOfItemsInSection(ui::CollectionView&, long) { return long(imageArray_.size()); }

std::optional<gfx::Size> VideoViewController::sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                     const ui::IndexPath&) {
    // Read afresh whenever the layout asks, so after a change of width setupViews needs only to
    // invalidate the layout.
    return gfx::Size{double(cellWidth_), cellHeight_};
}

ui::CollectionViewCellPtr VideoViewController::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cellPtr = cv.dequeueReusableCell(PhotoCell::kIdentifier, ip);
    auto cell = std::dynamic_pointer_cast<PhotoCell>(cellPtr);
    // An index beyond the list gets the plain cell, for the case that imageArray_ was emptied
    // before the grid asked again.
    if (!cell || ip.item < 0 || std::size_t(ip.item) >= imageArray_.size()) return cellPtr;
    const gfx::ImagePtr frame = imageArray_[std::size_t(ip.item)];
    cell->setBackgroundColor(std::nullopt);
    cell->checkButton()->setHidden(false);
    cell->resolutionLabel()->setHidden(false);
    cell->configWithImage(frame, false);
    // Cells are reused, so the check mark is set from the selection each time and not left from
    // the frame shown before.
    cell->checkButton()->setSelected(selectedArray_->contains(MediaItem::ofImage(frame)));
    // Captures the image and not the index, so the block acts on the frame this cell was given,
    // and a fresh block replaces it when the cell is reused.
    cell->checkBlock = [weak = weakSelf<VideoViewController>(), frame](PhotoCell&, bool) {
        auto self = weak.lock();
        if (!self) return;
        const MediaItem item = MediaItem::ofImage(frame);
        // remove tells whether the item was there, which makes this a toggle: a selected frame is
        // taken out, another is appended at the end, so the list keeps the order of selection.
        if (!self->selectedArray_->remove(item)) self->selectedArray_->append(item);
        // The more button needs at least two frames; with one selected it stays disabled.
        self->setMoreEnabled(self->selectedArray_->count() > 1);
    };
    return cell;
}

// ---- Test screen ----------------------------------------------------------------------------------------------

void registerVideoTestScreens() {
    services::testing::registerTestScreen(
        "video-frames", [](const std::string&, const std::filesystem::path&) -> std::shared_ptr<ui::ViewController> {
            // Wrapped in a navigation controller because the screen hides its bar and goes back
            // through it. No asset is set, so it opens with the placeholder.
            return ui::makeController<BaseNavigationController>(ui::makeController<VideoViewController>());
        });
}

}  // namespace vl
