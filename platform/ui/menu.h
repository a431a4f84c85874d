#pragma once
// Menus: actions and menus of actions, shown as a context menu (a long press on a view lifts a
// preview of it and lists the actions beside it) or as a drop-down from a button.
//
// Elements. A ui::Action has a title, an optional image, an identifier, attributes (disabled,
// destructive, hidden), a state (off, on: a check mark, mixed) and a handler. A ui::Menu has a
// title and children (actions and further menus). A child menu is shown as one row that opens it
// in place (with a row at the top to go back), or, with MenuOptions::DisplayInline, as its own
// group of rows separated from its neighbours by a thicker gap.
//
// Context menus. A ContextMenuInteraction attached to a view asks its delegate for a
// configuration when a long press (kContextMenuPressDuration) lands on the view; the configuration
// names a preview provider (a controller whose preferredContentSize sizes the preview; without
// one, or with an empty size, the preview is a picture of the view) and an action provider (the
// menu; none or an empty one shows the preview alone). The screen behind dims and blurs, the
// preview grows out of the view's place to its size (fitted into the safe area, aspect kept) and
// the menu list appears below the preview, or above it where there is no room below.
//
// Drop-down menus. showMenu() lists a menu next to a view (below it when it fits, else above),
// over the screen as it is; attachMenu() makes a button show its menu when tapped (or, when it
// should not be the button's primary action, on a long press).
//
// Either way: tapping an enabled action dismisses the menu and then runs the action's handler
// (in that order, within the same touch); tapping the preview tells the delegate (the "commit")
// and dismisses; tapping anywhere else dismisses without running anything. Showing a menu while
// another one is up dismisses the first one. Appearing and dismissing animate over
// kMenuAnimationDuration on base::Clock; the menu stops taking touches as soon as dismissal
// begins. The menu is drawn into the source view's window, on top of everything in it.
//
// Main thread only, as every view.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"

namespace ui {

class Button;
class LongPressGestureRecognizer;
class View;
class ViewController;

// Bits as the platform numbers them.
namespace MenuElementAttributes {
inline constexpr unsigned Disabled = 1u << 0;
inline constexpr unsigned Destructive = 1u << 1;
inline constexpr unsigned Hidden = 1u << 2;
}  // namespace MenuElementAttributes

enum class MenuElementState { Off = 0, On = 1, Mixed = 2 };

namespace MenuOptions {
inline constexpr unsigned DisplayInline = 1u << 0;
inline constexpr unsigned Destructive = 1u << 1;
inline constexpr unsigned SingleSelection = 1u << 5;
}  // namespace MenuOptions

inline constexpr double kContextMenuPressDuration = 0.5;
inline constexpr double kMenuAnimationDuration = 0.25;
inline constexpr double kMenuRowHeight = 44;
inline constexpr double kMenuWidth = 250;

class MenuElement {
public:
    enum class Kind { Action, Menu };
    virtual ~MenuElement() = default;
    virtual Kind kind() const = 0;

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const gfx::ImagePtr& image() const { return image_; }
    void setImage(gfx::ImagePtr image) { image_ = std::move(image); }
    const std::string& identifier() const { return identifier_; }

protected:
    MenuElement(std::string title, gfx::ImagePtr image, std::string identifier)
        : title_(std::move(title)), image_(std::move(image)), identifier_(std::move(identifier)) {}

private:
    std::string title_;
    gfx::ImagePtr image_;
    std::string identifier_;
};
using MenuElementPtr = std::shared_ptr<MenuElement>;

class Action : public MenuElement, public std::enable_shared_from_this<Action> {
public:
    using Handler = std::function<void(Action& action)>;

    static std::shared_ptr<Action> make(std::string title, gfx::ImagePtr image = nullptr, std::string identifier = {},
                                        Handler handler = {});

    Kind kind() const override { return Kind::Action; }

    unsigned attributes() const { return attributes_; }
    void setAttributes(unsigned attributes) { attributes_ = attributes; }
    bool isDisabled() const { return attributes_ & MenuElementAttributes::Disabled; }
    bool isDestructive() const { return attributes_ & MenuElementAttributes::Destructive; }
    bool isHidden() const { return attributes_ & MenuElementAttributes::Hidden; }
    MenuElementState state() const { return state_; }
    void setState(MenuElementState state) { state_ = state; }
    const Handler& handler() const { return handler_; }
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    // Runs the handler (when there is one) as choosing the action does.
    void perform();

protected:
    Action(std::string title, gfx::ImagePtr image, std::string identifier, Handler handler);

private:
    Handler handler_;
    unsigned attributes_ = 0;
    MenuElementState state_ = MenuElementState::Off;
};
using ActionPtr = std::shared_ptr<Action>;

class Menu : public MenuElement {
public:
    static std::shared_ptr<Menu> make(std::string title, std::vector<MenuElementPtr> children, unsigned options = 0,
                                      gfx::ImagePtr image = nullptr, std::string identifier = {});

    Kind kind() const override { return Kind::Menu; }

    const std::vector<MenuElementPtr>& children() const { return children_; }
    unsigned options() const { return options_; }
    bool displaysInline() const { return options_ & MenuOptions::DisplayInline; }
    // A copy with other children (the title, image, identifier and options stay).
    std::shared_ptr<Menu> menuByReplacingChildren(std::vector<MenuElementPtr> children) const;
    // The first action, at any depth, with this identifier (or, when `identifier` is empty, none).
    ActionPtr actionWithIdentifier(const std::string& identifier) const;
    // Whether any visible row would show (a menu of hidden actions, or empty menus, shows none).
    bool hasVisibleElements() const;

protected:
    Menu(std::string title, std::vector<MenuElementPtr> children, unsigned options, gfx::ImagePtr image,
         std::string identifier);

private:
    std::vector<MenuElementPtr> children_;
    unsigned options_ = 0;
};
using MenuPtr = std::shared_ptr<Menu>;

// What a context menu shows: the preview and the menu, each made when the menu is about to show.
class ContextMenuConfiguration {
public:
    using PreviewProvider = std::function<std::shared_ptr<ViewController>()>;
    // Given the suggested actions (none on this platform); returns the menu, or nullptr for none.
    using ActionProvider = std::function<MenuPtr(const std::vector<MenuElementPtr>& suggestedActions)>;

    static std::shared_ptr<ContextMenuConfiguration> make(std::string identifier, PreviewProvider previewProvider,
                                                          ActionProvider actionProvider);

    const std::string& identifier() const { return identifier_; }
    const PreviewProvider& previewProvider() const { return previewProvider_; }
    const ActionProvider& actionProvider() const { return actionProvider_; }

private:
    std::string identifier_;
    PreviewProvider previewProvider_;
    ActionProvider actionProvider_;
};
using ContextMenuConfigurationPtr = std::shared_ptr<ContextMenuConfiguration>;

class ContextMenuInteraction;

// Held weakly. Only the configuration is required.
class ContextMenuInteractionDelegate {
public:
    virtual ~ContextMenuInteractionDelegate() = default;
    // The configuration for a press at `location` (the interaction's view's space); nullptr shows
    // nothing.
    virtual ContextMenuConfigurationPtr configurationForMenuAtLocation(ContextMenuInteraction& interaction,
                                                                       gfx::Point location) = 0;
    // The rectangle (the view's space) the preview grows out of; nullopt: the view's bounds.
    virtual std::optional<gfx::Rect> previewSourceRect(ContextMenuInteraction& interaction,
                                                       const ContextMenuConfiguration& configuration) {
        (void)interaction;
        (void)configuration;
        return std::nullopt;
    }
    // The preview was tapped; the menu dismisses after this returns.
    virtual void willPerformPreviewAction(ContextMenuInteraction& interaction,
                                          const ContextMenuConfiguration& configuration,
                                          ViewController* previewController) {
        (void)interaction;
        (void)configuration;
        (void)previewController;
    }
    virtual void willDisplayMenu(ContextMenuInteraction& interaction, const ContextMenuConfiguration& configuration) {
        (void)interaction;
        (void)configuration;
    }
    // The menu begins to dismiss (after an action, a preview tap or a tap outside).
    virtual void willEndForConfiguration(ContextMenuInteraction& interaction,
                                         const ContextMenuConfiguration& configuration) {
        (void)interaction;
        (void)configuration;
    }
};

// Shows context menus for one view. attach() adds a long-press recogniser to the view; the view
// keeps the recogniser and, through it, the interaction, so the caller need not hold it.
class ContextMenuInteraction : public std::enable_shared_from_this<ContextMenuInteraction> {
public:
    static std::shared_ptr<ContextMenuInteraction> make(const std::shared_ptr<ContextMenuInteractionDelegate>& delegate);
    ~ContextMenuInteraction();

    std::shared_ptr<ContextMenuInteractionDelegate> delegate() const { return delegate_.lock(); }
    // Attaches to `view` (detaching from a previous one).
    void attach(View& view);
    void detach();
    View* view() const;
    // Where the press that opened the current menu was, in `view`'s space (nullptr: the window's).
    gfx::Point locationInView(const View* view) const;

    // Asks the delegate for a configuration at `location` (the view's space) and shows it, as a long
    // press there does. False when the delegate gives none or the view is in no window.
    bool presentAtLocation(gfx::Point location);
    // Dismisses the menu this interaction shows.
    void dismissMenu();

private:
    ContextMenuInteraction() = default;
    void pressed();

    std::weak_ptr<ContextMenuInteractionDelegate> delegate_;
    std::weak_ptr<View> view_;
    std::weak_ptr<LongPressGestureRecognizer> press_;   // the view holds it
    gfx::Point windowLocation_;
    bool showing_ = false;
};

// The menu on screen. One at a time.
class MenuPresentation {
public:
    struct ContextMenuCallbacks {
        std::function<void(ViewController* previewController)> previewTapped;
        std::function<void()> willEnd;
    };

    // The menu showing now (nullptr when none, or once it has begun to dismiss).
    static MenuPresentation* current();

    // A drop-down list of `menu` next to `sourceRect` of `sourceView` (empty: its bounds). False when
    // the view is in no window or the menu has nothing to show.
    static bool showMenu(const MenuPtr& menu, View& sourceView, gfx::Rect sourceRect = {});
    // A context menu: the preview grown out of `sourceRect` (the view's space; empty: its bounds)
    // and the configuration's menu. False when the view is in no window.
    static bool showContextMenu(const ContextMenuConfiguration& configuration, View& sourceView, gfx::Rect sourceRect = {},
                                ContextMenuCallbacks callbacks = {});
    // Dismisses the current menu, when there is one.
    static void dismissCurrent(bool animated = true);

    virtual ~MenuPresentation() = default;
    virtual void dismiss(bool animated) = 0;
    virtual bool isContextMenu() const = 0;
    // The view over the window that holds everything (the dimmed, blurred backdrop of a context menu).
    virtual View* overlayView() const = 0;
    // The preview's container and the list's panel (nullptr when there is no preview or no menu).
    virtual View* previewView() const = 0;
    virtual View* menuView() const = 0;
    virtual ViewController* previewController() const = 0;
    // The row that shows the element titled `title` in the list shown now, in the window's space
    // (a null rectangle when there is none).
    virtual gfx::Rect frameForElementTitled(const std::string& title) const = 0;
    // The titles of the rows shown now, top to bottom (an open submenu's back row first).
    virtual std::vector<std::string> visibleTitles() const = 0;
};

// Makes `button` show `menu` as a drop-down: on tap when `primaryAction`, otherwise on a long
// press (the button's own actions then keep the tap). nullptr removes a menu attached before.
void attachMenu(const std::shared_ptr<Button>& button, MenuPtr menu, bool primaryAction = true);
// The menu attached to `button` (nullptr when none).
MenuPtr attachedMenu(const Button& button);

}  // namespace ui
