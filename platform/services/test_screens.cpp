#include "platform/services/test_screens.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/base/bundle.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/gradient.h"
#include "platform/gfx/image_renderer.h"
#include "platform/photos/library.h"
#include "platform/services/files_browser.h"
#include "platform/services/mail_composer.h"
#include "platform/services/permission_prompt.h"
#include "platform/services/photo_picker.h"
#include "platform/services/screen_kit.h"
#include "platform/services/share_sheet.h"
#include "platform/services/web_page.h"
#include "platform/ui/device.h"
#include "platform/ui/make.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace fs = std::filesystem;

namespace services::testing {

namespace {

void report(const std::string& name, const std::string& what) { base::log::info("test screen " + name + ": " + what); }

struct Registered {
    std::mutex mutex;
    std::map<std::string, TestScreenFactory> factories;
};

Registered& registered() {
    static Registered r;
    return r;
}

std::vector<std::string> systemScreenNames() {
    return {"photo-picker", "files-import", "files-export", "share-sheet", "permission-photos", "web-page", "mail"};
}

// A picture to share and export: a warm gradient with a white disc.
gfx::ImagePtr samplePicture() {
    return gfx::renderImage({1200, 900}, true, 1, [](gfx::BitmapContext& ctx) {
        gfx::Gradient g({gfx::Color::p3(250, 140, 60), gfx::Color::p3(120, 40, 160)}, {0, 1});
        ctx.drawLinearGradient(g, {0, 0}, {1200, 900});
        ctx.setFillColor(gfx::Color::white(1, 0.85));
        ctx.fillEllipse({420, 270, 360, 360});
    });
}

fs::path writeSample() {
    const fs::path dir = base::paths::temporaryDirectory() / "test-screen";
    (void)base::files::createDirectories(dir, 0700);
    const fs::path file = dir / "sample-export";   // no extension: the export adds it
    std::vector<std::uint8_t> png = gfx::encodePNG(*samplePicture());
    if (base::Status s = base::files::writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(png.data()), png.size())); !s)
        base::log::warning(s.error());
    return file;
}

class TestScreenController : public ui::ViewController {
public:
    TestScreenController(std::string name, fs::path folder) : name_(std::move(name)), folder_(std::move(folder)) {}

    void viewDidLoad() override {
        view()->setBackgroundColor(kit::groupedBackground());
        label_ = kit::makeLabel("Vistaloom \u2014 " + name_, kit::font(15, gfx::FontWeight::Medium), kit::secondaryText(),
                                gfx::TextAlignment::Center);
        view()->addSubview(label_);
    }
    void viewDidLayoutSubviews() override {
        const gfx::Rect b = view()->bounds();
        label_->setFrame({20, view()->safeAreaInsets().top + 20, b.width() - 40, 24});
    }
    void viewDidAppear(bool animated) override {
        ViewController::viewDidAppear(animated);
        if (opened_) return;
        opened_ = true;
        open();
    }

private:
    void open() {
        auto weak = weakSelf<TestScreenController>();
        const std::string name = name_;
        if (name == "photo-picker") {
            auto& library = photos::PhotoLibrary::shared();
            if (!folder_.empty() || !library.isOpen()) {
                if (base::Status s = library.open(folder_, {}, false); !s) base::log::warning(s.error());
                library.rescanNow();
            }
            PhotoPickerConfiguration c;
            c.selectionLimit = 5;
            auto picker = ui::makeController<PhotoPickerController>(c);
            picker->didFinishPicking = [weak, name](const std::vector<PickerResult>& results) {
                std::string ids;
                for (const auto& r : results) ids += " " + r.assetIdentifier;
                report(name, results.empty() ? "cancelled" : "picked" + ids);
                if (auto self = weak.lock()) self->dismiss(true);
            };
            present(picker, false);
        } else if (name == "files-import") {
            auto browser = FilesBrowserController::forOpening({FileTypes::image(), FileTypes::movie()}, true);
            if (!folder_.empty()) browser->setDirectory(folder_);
            browser->completion = [weak, name](const FilesResult& r) {
                std::string paths;
                for (const auto& p : r.paths) paths += " " + p;
                report(name, r.status == FilesResult::Status::Cancelled ? "cancelled" : "picked" + paths);
                if (auto self = weak.lock()) self->dismiss(true);
            };
            present(browser, false);
        } else if (name == "files-export") {
            auto browser = FilesBrowserController::forExporting({writeSample()}, "Vistaloom Export");
            if (!folder_.empty()) browser->setDirectory(folder_);
            browser->completion = [weak, name](const FilesResult& r) {
                report(name, r.status == FilesResult::Status::Saved ? "saved " + (r.paths.empty() ? "" : r.paths[0])
                                                                    : "cancelled");
                if (auto self = weak.lock()) self->dismiss(true);
            };
            browser->failed = [name](const std::string& error) { report(name, "failed: " + error); };
            present(browser, false);
        } else if (name == "share-sheet") {
            auto sheet = ui::makeController<ShareSheetController>(std::vector<ActivityItem>{ActivityItem::picture(samplePicture())});
            sheet->completion = [name](const std::optional<std::string>& type, bool completed) {
                report(name, (type ? *type : std::string("closed")) + (completed ? " completed" : " not completed"));
            };
            sheet->presentFrom(*this, label_, false);
        } else if (name == "permission-photos") {
            PermissionPrompt::show(PermissionKind::PhotoLibrary,
                                   [name](bool allow) { report(name, allow ? "allowed" : "not allowed"); });
        } else if (name == "web-page") {
            auto page = ui::makeController<WebPageController>(bundlePageURL("about"), "About");
            page->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
            present(page, false);
        } else if (name == "mail") {
            auto mail = ui::makeController<MailComposeController>();
            mail->setToRecipients({"feedback@vistaloom.example"});
            mail->setSubject("Feedback");
            const base::Bundle& bundle = base::Bundle::main();
            mail->setMessageBody("\n\n\n\nVersion " + bundle.shortVersionString() + " (Build " + bundle.buildNumber() +
                                 ")\nDevice: " + ui::Device::model() + "\nSystem: " + ui::Device::systemName() + " " +
                                 ui::Device::systemVersion());
            mail->didFinish = [weak, name](MailComposeResult result, const std::string& error) {
                const char* what[] = {"cancelled", "saved", "sent", "failed"};
                report(name, std::string(what[int(result)]) + (error.empty() ? "" : ": " + error));
                if (auto self = weak.lock()) self->dismiss(true);
            };
            present(mail, false);
        }
    }

    std::string name_;
    fs::path folder_;
    bool opened_ = false;
    std::shared_ptr<ui::Label> label_;
};

}  // namespace

std::vector<std::string> testScreenNames() {
    std::vector<std::string> names = systemScreenNames();
    std::lock_guard lock(registered().mutex);
    for (const auto& [name, factory] : registered().factories)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return names;
}

void registerTestScreen(const std::string& name, TestScreenFactory factory) {
    std::lock_guard lock(registered().mutex);
    if (factory) registered().factories[name] = std::move(factory);
    else registered().factories.erase(name);
}

void reportTestScreen(const std::string& name, const std::string& what) { report(name, what); }

std::shared_ptr<ui::Window> installTestScreen(const std::string& name, const fs::path& folder) {
    std::shared_ptr<ui::ViewController> root;
    const auto system = systemScreenNames();
    if (std::find(system.begin(), system.end(), name) != system.end()) {
        root = ui::makeController<TestScreenController>(name, folder);
    } else {
        const std::size_t colon = name.find(':');
        const std::string base = name.substr(0, colon);
        const std::string argument = colon == std::string::npos ? std::string() : name.substr(colon + 1);
        TestScreenFactory factory;
        {
            std::lock_guard lock(registered().mutex);
            auto it = registered().factories.find(base);
            if (it != registered().factories.end()) factory = it->second;
        }
        if (factory) root = factory(argument, folder);
    }
    if (!root) return nullptr;
    auto window = ui::Window::make();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    return window;
}

}  // namespace services::testing
