#pragma once
// Light and dark appearance. A view tree has one interface style, set on its root (the window) or
// overridden on any view for its subtree; every view whose effective style changes is told through
// View::traitCollectionDidChange(previous), parents before their subviews.

namespace ui {

// Numbered as the platform numbers them.
enum class UserInterfaceStyle { Unspecified = 0, Light = 1, Dark = 2 };

// The traits a view inherits from its tree.
struct TraitCollection {
    UserInterfaceStyle userInterfaceStyle = UserInterfaceStyle::Light;

    // True when colours that follow the appearance look different under the two collections.
    bool hasDifferentColorAppearanceComparedTo(const TraitCollection& other) const {
        return userInterfaceStyle != other.userInterfaceStyle;
    }
    bool isDark() const { return userInterfaceStyle == UserInterfaceStyle::Dark; }

    friend bool operator==(const TraitCollection&, const TraitCollection&) = default;
};

}  // namespace ui
