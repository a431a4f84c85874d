#include "app/application_setup.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "app/app_delegate.h"
#include "app/feature_pop_view.h"
#include "app/feature_router.h"
#include "app/scene_delegate.h"
#include "app/shared_photo_inbox.h"
#include "app/shell/picture_table.h"
#include "app/shell/window_manager.h"
#include "canvas/catalogue_test_screens.h"
#include "canvas/pano_lab_view.h"
#include "capture/camera_support.h"
#include "capture/capture_registration.h"
#include "capture/take_mode_view_controller.h"
#include "capture/video_view_controller.h"
#include "controls/custom_alert_view.h"
#include "editor/editor_test_screens.h"
#include "editor/lab_export_targets.h"
#include "editor/lab_widget_sizes.h"
#include "editor/laboratory_view_controller.h"
#include "grid/grid_test_screens.h"
#include "grid/main_view_controller.h"
#include "marks/add_border_view_controller.h"
#include "marks/add_watermark_view_controller.h"
#include "marks/exif_mode_view_controller.h"
#include "marks/lab_watermark_editor.h"
#include "marks/marks_test_screens.h"
#include "marks/watermark_styles.h"
#include "panels/panels_test_screens.h"
#include "panels/text_test_screens.h"
#include "picker/picker_test_screens.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-a/template_test_screens.h"
#include "templates/collage-b/collage_b.h"
#include "templates/effects/effects.h"
#include "toolkit/filter_test_screens.h"
#include "toolkit/presenters.h"
#include "wallpapers/photo_wallpaper_test_screens.h"
#include "wallpapers/wallpaper_manager_view_controller.h"
#include "wallpapers/wallpapers_test_screens.h"
#include "widgets/cut_manager_view_controller.h"
#include "widgets/icon_info.h"
#include "widgets/nine_cut_view_controller.h"
#include "widgets/widget_data_manager.h"
#include "widgets/widgets_manager_view_controller.h"
#include "widgets/widgets_test_screens.h"
#include "platform/base/bundle.h"
#include "platform/gfx/named_image.h"
#include "platform/services/desktop_wallpaper.h"
#include "platform/services/permission_prompt.h"
#include "platform/ui/application.h"
#include "platform/ui/make.h"

namespace vl {

void registerScenes() {
    ui::Application::shared().registerSceneDelegate(kSceneConfigurationName,
                                                     [] { return std::make_shared<SceneDelegate>(); });
}

void installRegistries() {
    installPictureTable();
    PublicFunction::setToastHandler([](const std::string& icon, const std::string& message, int position, double duration) {
        const auto where = position == 1 ? ToastPosition::Top : position == 2 ? ToastPosition::Bottom : ToastPosition::Center;
        WindowManager::sharedInstance().showToastViewWithIcon(icon.empty() ? nullptr : gfx::imageNamed(icon), message, where,
                                                              duration);
    });
    PublicFunction::setAlertHandler([](const std::string& title, const std::string& message,
                                       const std::vector<PublicFunction::AlertButton>& buttons) {
        auto alert = CustomAlertView::alertViewWithImage(nullptr, title, message);
        for (const PublicFunction::AlertButton& button : buttons) {
            CustomAlertHandler action;
            if (button.action) action = [run = button.action](CustomAlertView&) { run(); };
            alert->addButtonWithTitle(button.title, button.highlighted, std::move(action));
        }
        alert->show();
    });
}

void registerCaptureHandOffs() {
    // The camera modes' shots open the camera template (lab type 10) of their shot type.
    CaptureHandOff::registerShotEditor([](long shotType, const PickedMediaListPtr& images, double itemRatio) {
        std::vector<gfx::ImagePtr> shots;
        if (images)
            for (const MediaItem& item : images->items())
                if (item.image) shots.push_back(item.image);
        auto editor = ui::makeController<LaboratoryViewController>();
        editor->setupWithShotType(shotType, std::move(shots), itemRatio);
        return std::static_pointer_cast<ui::ViewController>(editor);
    });
    // The video frames' Stitch opens the stitch (lab type 6) on the very list of selected frames.
    CaptureHandOff::registerStitchEditor([](const PickedMediaListPtr& images) {
        auto editor = ui::makeController<LaboratoryViewController>();
        editor->setupWithVideoImages(images);
        return std::static_pointer_cast<ui::ViewController>(editor);
    });
}

void installFeatureRegistries() {
    // Named pictures come from the application bundle wherever the program was started from.
    gfx::setNamedImageResourcesPath(base::Bundle::main().bundlePath().string());
    installRegistries();
    registerWatermarkStyles();
    registerLabWatermarkPanel();
    registerCollageA();
    registerCollageB();
    registerEffects();
    // The widget collages are framed at this device's widget sizes.
    setLabWidgetSizesProvider([]() -> std::optional<LabWidgetSizes> {
        const std::shared_ptr<IconInfo> info = WindowManager::sharedInstance().iconInfo();
        if (!info) return std::nullopt;
        LabWidgetSizes sizes;
        sizes.smallWidth = double(info->smallWidth);
        sizes.smallHeight = double(info->smallHeight);
        sizes.mediumWidth = double(info->mediumWidth);
        sizes.mediumHeight = double(info->mediumHeight);
        sizes.largeWidth = double(info->largeWidth);
        sizes.largeHeight = double(info->largeHeight);
        return sizes;
    });
    setLabWidgetSaver([](std::vector<gfx::ImagePtr> images, long type, std::function<void(bool)> completion) {
        WidgetDataManager::defaultManager().saveToWidgetWithImageArray(std::move(images), type, std::move(completion));
    });
    // The widgets hub (catalogue entry 0; the tablet's widgets tab).
    FeatureRouter::registerScreen(FeatureScreen::WidgetsManager,
                                  [] { return ui::makeController<WidgetsManagerViewController>(); });
    // Photo cutting (catalogue entry 2): the phone pushes the cut hub, whose tiles open the editor
    // of each kind; the tablet's cutting tab holds one DIY editor whose photo sheet waits for a tap.
    FeatureRouter::registerScreen(FeatureScreen::CutManager,
                                  [] { return ui::makeController<CutManagerViewController>(); });
    FeatureRouter::registerScreen(FeatureScreen::NineCut, [] {
        auto editor = ui::makeController<NineCutViewController>();
        editor->setType(NineCutType::Diy);
        editor->opensSheetOnAppear = false;
        return std::static_pointer_cast<ui::ViewController>(editor);
    });
    FeatureRouter::registerScreen(FeatureScreen::Laboratory,
                                  [] { return ui::makeController<LaboratoryViewController>(); });
    PanoLabView::registerTile();
    // The Grid editor (catalogue entry 1), which re-checks shared file names with the inbox's rule.
    FeatureRouter::registerScreen(FeatureScreen::Grid, [] { return ui::makeController<MainViewController>(); });
    setGridSharedNameCheck([](const std::string& name, const std::string& container) {
        return SharedPhotoInbox::acceptsFileName(name, container);
    });
    FeatureRouter::registerScreen(FeatureScreen::AddWatermark, [] { return ui::makeController<AddWatermarkViewController>(); });
    FeatureRouter::registerScreen(FeatureScreen::AddBorder, [] { return ui::makeController<AddBorderViewController>(); });
    // The EXIF caption mode (catalogue entry 7).
    FeatureRouter::registerScreen(FeatureScreen::ExifMode, [] { return ui::makeController<ExifModeViewController>(); });

    // Camera modes (catalogue entry 10).
    FeatureRouter::registerScreen(FeatureScreen::TakeMode, [] { return ui::makeController<TakeModeViewController>(); });
    registerCaptureScreens();
    registerCaptureHandOffs();
    // Video frames (catalogue entry 5; the tablet's video tab).
    FeatureRouter::registerScreen(FeatureScreen::Video, [] { return ui::makeController<VideoViewController>(); });
    // The wallpaper hub (catalogue entry 3), and the desktop's side of its "Set Wallpaper".
    FeatureRouter::registerScreen(FeatureScreen::WallpaperManager,
                                  [] { return ui::makeController<WallpaperManagerViewController>(); });
    services::installDesktopWallpaperHandler();
    registerTestScreens();
}

void installApplication(const std::vector<std::string>& launchURLs) {
    installFeatureRegistries();
    registerScenes();
    services::installPermissionPrompts();
    ui::LaunchOptions options;
    for (const std::string& url : launchURLs) options.urlContexts.push_back({url, ""});
    ui::Application::shared().launch(std::make_shared<AppDelegate>(), options);
}

void registerTestScreens() {
    registerEditorTestScreens();
    registerPanelsTestScreens();
    registerCatalogueTestScreens();
    registerTemplateTestScreens();
    registerPickerTestScreens();
    registerFilterTestScreens();
    registerTextPanelTestScreens();
    registerRecommendTestScreens();

    registerGridTestScreens();
    registerMarksTestScreens();
    registerPhotoWallpaperTestScreens();
    registerWallpapersTestScreens();
    registerWidgetsTestScreens();

    registerCaptureTestScreens();
}

namespace {

// The program's options that take a value in the next argument.
bool takesValue(std::string_view arg) {
    return arg == "--device" || arg == "--library" || arg == "--snapshot" || arg == "--script" ||
           arg == "--camera-back" || arg == "--camera-front";
}

std::string_view optionName(std::string_view arg) {
    arg = arg.substr(0, arg.find('='));
    return arg;
}

}  // namespace

std::vector<std::string> urlArguments(int argc, const char* const* argv) {
    std::vector<std::string> urls;
    const std::vector<std::string> schemes = ui::Application::ownURLSchemes();
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (takesValue(arg)) {
            ++i;
            continue;
        }
        if (arg.empty() || arg.front() == '-') continue;
        const std::string scheme = ui::Application::schemeOf(arg);
        if (!scheme.empty() && std::find(schemes.begin(), schemes.end(), scheme) != schemes.end()) urls.emplace_back(arg);
    }
    return urls;
}

bool isScriptedRun(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = optionName(argv[i] ? argv[i] : "");
        if (name == "--snapshot" || name == "--script" || name == "--help") return true;
    }
    return false;
}

}  // namespace vl
