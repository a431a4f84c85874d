/*
 * Builds a working editor inside a navigation stack from a short text argument. Each factory
 * parses the type first and gives up with null before anything else is touched, then prepares the
 * pictures, permission prompts and photo library, and only then creates controllers that may need
 * them. The editor reports its opening and each save result under the name the factory composed
 * from the type.
 */
#include "editor/editor_test_screens.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/picture_table.h"
#include "app/shell/window_manager.h"
#include "editor/laboratory_view_controller.h"
#include "platform/base/log.h"
#include "platform/photos/library.h"
#include "platform/services/permission_prompt.h"
#include "platform/services/test_screens.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace vl {

namespace {

void prepare(const std::filesystem::path& folder) {
    installPictureTable();
    services::installPermissionPrompts();
    auto& library = photos::PhotoLibrary::shared();
    // Without a folder, a library that is already open is kept; a given folder is opened
    // regardless.
    if (!folder.empty() || !library.isOpen()) {
        // A failed open is only logged, so the screen still appears.
        if (base::Status s = library.open(folder, {}, false); !s) base::log::warning(s.error());
        library.rescanNow();
    }
}

// The stack that holds the editor; its window becomes the window manager's when the
// application's own is not up (toasts, the loading overlay and the system screens go there).
class EditorTestStack : public BaseNavigationController {
public:
    using BaseNavigationController::BaseNavigationController;
    void viewDidAppear(bool animated) override {
        BaseNavigationController::viewDidAppear(animated);
        auto& manager = WindowManager::sharedInstance();
        // Done on appearance, because the view has to be in a window first. A window that is
        // already set is never replaced.
        if (!manager.window && view()->window())
            manager.window = std::static_pointer_cast<ui::Window>(view()->window()->sharedSelf());
    }
};

// Leaves type untouched on failure. Empty text means 28.
bool parseType(const std::string& argument, long& type) {
    if (argument.empty()) {
        type = 28;
        return true;
    }
    char* end = nullptr;
    const long value = std::strtol(argument.c_str(), &end, 10);
    // Text after the number is refused, so "12x" fails, as does text without digits. The limits 6
    // and 110 are themselves allowed, and a number too big for long is clamped by strtol and fails
    // the range test.
    if (!end || *end != '\0' || value < 6 || value > 110) return false;
    type = value;
    return true;
}

// The type is only reported here; the caller still has to set it on the editor.
std::shared_ptr<LaboratoryViewController> makeEditor(const std::string& name, long type) {
    auto editor = ui::makeController<LaboratoryViewController>();
    // The name is captured by value, since the block runs long after this function has returned.
    editor->saveResultBlock = [name](long saveType, long status) {
        services::testing::reportTestScreen(name, "saved to " + std::to_string(saveType) + " with status " +
                                                      std::to_string(status));
    };
    services::testing::reportTestScreen(name, "opened " + std::to_string(type));
    return editor;
}

}  // namespace

void registerEditorTestScreens() {
    services::testing::registerTestScreen(
        "editor", [](const std::string& argument, const std::filesystem::path& folder) -> std::shared_ptr<ui::ViewController> {
            long type = 28;
            if (!parseType(argument, type)) return nullptr;
            prepare(folder);
            const std::string name = "editor:" + std::to_string(type);
            auto home = ui::makeController<BaseViewController>();
            // The empty controller is the root, so the editor has something beneath it to go back
            // to.
            auto stack = ui::makeController<EditorTestStack>(home);
            auto editor = makeEditor(name, type);
            // Set before the push, so the type is in place when the stack shows the editor.
            editor->setLabType(type);
            stack->pushViewController(editor, false);
            return stack;
        });
    services::testing::registerTestScreen(
        "editor-ipad", [](const std::string& argument, const std::filesystem::path& folder) -> std::shared_ptr<ui::ViewController> {
            long type = 28;
            if (!parseType(argument, type)) return nullptr;
            prepare(folder);
            auto editor = makeEditor("editor-ipad:" + std::to_string(type), type);
            // Here the editor is the root itself and nothing is pushed. It is marked as such
            // before its type is set up.
            editor->setHomeRoot(true);
            editor->setupWithLabType(type);
            return ui::makeController<EditorTestStack>(editor);
        });
}

}  // namespace vl
