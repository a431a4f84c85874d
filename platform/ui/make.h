#pragma once
// Two-phase creation of views, and weak references to oneself.
//
// A C++ constructor cannot reach a subclass's override, so views are built in two steps:
//
//     auto badge = ui::make<BadgeView>(gfx::Rect{20, 40, 120, 32});
//
// constructs the view (inside a std::shared_ptr, so it can hand out weak references to itself),
// sets its frame, then calls its virtual initView() and setupViews(), in that order. Arguments after
// the frame go to the constructor. The constructor may be public or protected.
//
// A view whose owner lays it out by calling setupViews() itself, once the owner has configured it
// (a watermark style sized from the frame its renderer gives), declares so for its whole family:
//
//     static constexpr bool kOwnerRunsSetupViews = true;
//
// and make() then runs initView() only.
//
// Blocks that capture their host capture it weakly:
//
//     button->clickBlock = [weak = ui::weakSelf(this)] { if (auto self = weak.lock()) self->close(); };
//
// ui::weakSelf(this) gives a std::weak_ptr of the caller's own type; inside a view,
// weakSelf<ThisClass>() does the same. Both are empty while the object is being constructed (use
// initView() for anything that needs them) and for objects not owned by a std::shared_ptr.

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/gfx/geometry.h"
#include "platform/ui/view.h"

namespace ui {

namespace detail {

struct ViewFactory {
    static void initialise(View& view, const gfx::Rect& frame, bool setupViews) {
        view.setFrame(frame);
        view.initView();
        if (setupViews) view.setupViews();
    }
};

// Whether make<T> leaves setupViews() to the view's owner (see below).
template <class T>
constexpr bool ownerSetsUpViews() {
    if constexpr (requires { T::kOwnerRunsSetupViews; }) {
        return T::kOwnerRunsSetupViews;
    } else {
        return false;
    }
}

// Reaches a protected constructor.
template <class T>
struct Constructible final : T {
    template <class... Args>
    explicit Constructible(Args&&... args) : T(std::forward<Args>(args)...) {}
};

}  // namespace detail

template <class T, class... Args>
    requires std::derived_from<T, View>
std::shared_ptr<T> make(const gfx::Rect& frame, Args&&... args) {
    std::shared_ptr<T> view;
    if constexpr (std::is_constructible_v<T, Args...>) {
        view = std::make_shared<T>(std::forward<Args>(args)...);
    } else {
        view = std::make_shared<detail::Constructible<T>>(std::forward<Args>(args)...);
    }
    detail::ViewFactory::initialise(*view, frame, !detail::ownerSetsUpViews<T>());
    return view;
}

// A view with a zero frame.
template <class T>
    requires std::derived_from<T, View>
std::shared_ptr<T> make() {
    return make<T>(gfx::Rect{});
}

// A weak reference to `self` with its own static type; empty when `self` is not (yet) owned by a
// std::shared_ptr. Works for every object derived from std::enable_shared_from_this (views,
// controllers and every other responder).
template <class T>
std::weak_ptr<T> weakSelf(T* self) {
    if (!self) return {};
    if (auto owner = self->weak_from_this().lock()) return std::shared_ptr<T>(owner, self);
    return {};
}

template <class T>
std::shared_ptr<T> sharedSelf(T* self) {
    if (!self) return {};
    if (auto owner = self->weak_from_this().lock()) return std::shared_ptr<T>(owner, self);
    return {};
}

}  // namespace ui
