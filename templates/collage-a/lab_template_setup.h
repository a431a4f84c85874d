#pragma once
// The editor's set-up of a template class whose canvas follows its own sizing function: created
// plain (an editable canvas, never a thumbnail) once per instance key, then sized on every call by
// the class's canvasSizeForWidth(editor width, height limit). Classes call it from registerLabs().

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "editor/lab_setup.h"
#include "platform/ui/make.h"

namespace vl {

// `make(labType)` creates the editable instance. With keyedByType every type of the range keeps
// an instance of its own.
template <class T, class Make>
void registerLabSetup(LabType firstType, LabType lastType, std::string instanceKey, bool keyedByType, Make make) {
    LabSetup setup;
    setup.firstType = firstType;
    setup.lastType = lastType;
    setup.instanceKey = std::move(instanceKey);
    setup.keyedByType = keyedByType;
    setup.create = [make](LabSetupContext& context) { return std::static_pointer_cast<LabBaseView>(make(context.labType)); };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* typed = dynamic_cast<T*>(&view);
        if (!typed) return gfx::Size{};
        return typed->canvasSizeForWidth(context.minWidth, context.maxContainerHeight);
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

// The common case: one type, one instance, plain creation; `wire(view, host)` connects the
// template's own blocks to the editor (held weakly), when given.
template <class T>
void registerLabSetup(LabType type, std::string instanceKey,
                      std::function<void(T& view, const std::weak_ptr<LabEditorHost>& host)> wire = {}) {
    registerLabSetup<T>(type, type, std::move(instanceKey), false,
                        [](LabType) { return ui::make<T>(gfx::Rect{}, false); });
    if (!wire) return;
    LabSetupPtr registered = LabSetupRegistry::shared().setupFor(type);
    if (!registered) return;
    LabSetup setup = *registered;
    setup.wire = [wire](LabBaseView& view, const std::weak_ptr<LabEditorHost>& host) {
        if (auto* typed = dynamic_cast<T*>(&view)) wire(*typed, host);
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

// The Layout entry of a registered type: `toggle` flips a two-state arrangement and returns the
// menu picture's index for the new one; `apply` takes strip choice i and returns whether the
// editor rebuilds the canvas. Either may be empty.
template <class T>
void setLayoutHooks(LabType type, std::function<long(T&)> toggle, std::function<bool(T&, long)> apply = {}) {
    LabSetupPtr registered = LabSetupRegistry::shared().setupFor(type);
    if (!registered) return;
    LabSetup setup = *registered;
    if (toggle)
        setup.hooks.panel.toggleVariant = [toggle](LabBaseView& view) -> long {
            auto* typed = dynamic_cast<T*>(&view);
            return typed ? toggle(*typed) : 0;
        };
    if (apply)
        setup.hooks.panel.applyVariant = [apply](LabBaseView& view, long i) {
            auto* typed = dynamic_cast<T*>(&view);
            return typed ? apply(*typed, i) : false;
        };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
