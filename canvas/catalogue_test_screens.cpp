#include "canvas/catalogue_test_screens.h"

#include <memory>
#include <string>

#include "app/shell/window_manager.h"
#include "canvas/photo_lab_view.h"
#include "platform/services/test_screens.h"
#include "platform/ui/make.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

namespace vl {

namespace {

enum class Host { Phone, Sidebar, Search };

class CatalogueTestController : public ui::ViewController {
public:
    CatalogueTestController(std::string name, Host host) : name_(std::move(name)), host_(host) {}

    void viewDidLoad() override {
        view()->setBackgroundColor(gfx::Color::p3(0, 0, 0));
        catalogue_ = ui::make<PhotoLabView>(gfx::Rect{});
        catalogue_->setIPadMode(host_ == Host::Sidebar);
        catalogue_->setSearchMode(host_ == Host::Search);
        const std::string name = name_;
        catalogue_->labTypeBlock = [name](LabType type, const ui::IndexPath& indexPath) {
            const std::string row =
                indexPath.item == PhotoLabView::kNotFound ? std::string("none") : std::to_string(indexPath.item);
            services::testing::reportTestScreen(name, "chose " + std::to_string(type) + " at row " + row);
        };
        view()->addSubview(catalogue_);
        if (host_ != Host::Sidebar) {
            field_ = ui::make<ui::TextField>(gfx::Rect{});
            field_->setPlaceholder("P13, 2 ...");
            field_->setBackgroundColor(gfx::Color::p3(44, 46, 52));
            field_->setTextColor(gfx::Color::whiteColor());
            std::weak_ptr<PhotoLabView> weak = catalogue_;
            const bool popup = host_ == Host::Search;
            field_->addTarget(
                [weak, popup](ui::Control& sender, const ui::Event*) {
                    auto lab = weak.lock();
                    auto* field = dynamic_cast<ui::TextField*>(&sender);
                    if (!lab || !field) return;
                    // The phone searches in its own list while there is text, as its home screen does.
                    if (!popup && field->text().empty()) {
                        lab->endSearch();
                        return;
                    }
                    if (!popup && !lab->isSearching) lab->startSearch();
                    lab->searchWithText(field->text());
                },
                ui::ControlEvents::EditingChanged);
            view()->addSubview(field_);
            if (popup) catalogue_->startSearch();
        }
    }

    void viewDidLayoutSubviews() override {
        const gfx::Rect b = view()->bounds();
        switch (host_) {
        case Host::Phone:
            // The search field in the band above the list that the catalogue's inset keeps free.
            field_->setFrame({16, WindowManager::sharedInstance().safeTop() + 4, b.width() - 32, 36});
            catalogue_->setFrame(b);
            break;
        case Host::Sidebar: catalogue_->setFrame({0, 0, 180, b.height()}); break;
        case Host::Search: {
            const double top = view()->safeAreaInsets().top + 8;
            field_->setFrame({16, top, b.width() - 32, 36});
            catalogue_->setFrame({0, 0, b.width(), b.height()});
            catalogue_->setupLabView();
            // The search inset keeps the first row under the field, as the home screen's tag list does.
            catalogue_->updateInset(field_->frame().maxY() + 8 - (WindowManager::sharedInstance().safeTop() + 44));
            return;
        }
        }
        catalogue_->setupLabView();
    }

private:
    std::string name_;
    Host host_;
    std::shared_ptr<PhotoLabView> catalogue_;
    std::shared_ptr<ui::TextField> field_;
};

void registerScreen(const std::string& name, Host host) {
    services::testing::registerTestScreen(name, [name, host](const std::string&, const std::filesystem::path&) {
        return std::static_pointer_cast<ui::ViewController>(std::make_shared<CatalogueTestController>(name, host));
    });
}

}  // namespace

void registerCatalogueTestScreens() {
    registerScreen("catalogue", Host::Phone);
    registerScreen("catalogue-ipad", Host::Sidebar);
    registerScreen("catalogue-search", Host::Search);
}

}  // namespace vl
