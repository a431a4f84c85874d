#pragma once
// What the home screens call on the feature screens they open. The screens implement these where
// they are built (the template editor, the Grid editor, the video frames screen); the home screens
// reach them through the feature router's slots (app/feature_router.h) and a dynamic cast.

#include <functional>
#include <string>
#include <vector>

namespace ui {
class Control;
}

namespace vl {

// The template editor.
class LabTypeScreen {
public:
    virtual ~LabTypeScreen() = default;
    // Before the screen is shown: its view load builds the template of that number.
    virtual void setLabType(long labType) = 0;
    // YES marks the editor as the permanent tablet tab (its menu button toggles the sidebar).
    virtual void setHomeRoot(bool homeRoot) = 0;
    // (Re)starts the editor on a number; safe before the view loads.
    virtual void setupWithLabType(long labType) = 0;
};

// The Grid editor.
class FileArrayScreen {
public:
    virtual ~FileArrayScreen() = default;
    // File names in the app group container, checked already; read when the view loads.
    virtual void setFileArray(const std::vector<std::string>& fileArray) = 0;
};

// The video frames screen.
class ClosableScreen {
public:
    virtual ~ClosableScreen() = default;
    // Stops delivering the frames of an extraction still running, until the screen next appears.
    virtual void closeAll() = 0;
};

// A tablet tab's screen whose menu button shows and hides the split root's sidebar.
class SidebarScreen {
public:
    virtual ~SidebarScreen() = default;
    // Called by the menu button (on the tablet) with that button; the split root sets it.
    virtual void setSidebarBlock(std::function<void(ui::Control& sender)> block) = 0;
};

}  // namespace vl
