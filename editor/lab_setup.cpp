/*
 * Keeps the records that say how each lab type's template is made, sized and wired, and turns a
 * lab type into a template that is sized and laid out. LabInstances::prepare looks up the record
 * in the shared registry, creates the template or takes the kept one, then sets its size and calls
 * setupViews. Without a size hook, labSizeInput gathers the view's settings and slots for the
 * canvas ratio rule. wire() is a separate step that the caller runs afterwards. The registry locks
 * a mutex around its list, while LabInstances has no lock of its own.
 */
#include "editor/lab_setup.h"

#include <algorithm>
#include <cmath>

#include "platform/base/log.h"

namespace vl {

std::string LabSetup::keyFor(LabType type) const {
    // With keyedByType, key "grid" and type 28 give "grid#28"; without it, every type of the range
    // gets the same key and so shares one instance.
    return keyedByType ? instanceKey + "#" + std::to_string(type) : instanceKey;
}

LabSetupRegistry& LabSetupRegistry::shared() {
    static LabSetupRegistry registry;
    return registry;
}

void LabSetupRegistry::registerSetup(LabSetup setup) {
    if (!setup.create || setup.lastType < setup.firstType) {
        base::log::warning("LabSetupRegistry: refused a set-up for " + std::to_string(setup.firstType) + " to " +
                           std::to_string(setup.lastType) + " without a create step");
        return;
    }
    // The record is immutable and shared, so a caller that got it from setupFor can go on using it
    // after it is replaced or removed here.
    auto record = std::make_shared<const LabSetup>(std::move(setup));
    std::lock_guard lock(mutex_);
    // Two inclusive ranges overlap when each starts no later than the other ends. With 20 to 29
    // registered, adding 25 to 35 drops the old record, so 20 to 24 are left without one. Ranges
    // therefore stay disjoint, and setupFor finds at most one match.
    std::erase_if(setups_, [&](const LabSetupPtr& old) {
        return old->firstType <= record->lastType && record->firstType <= old->lastType;
    });
    setups_.push_back(std::move(record));
}

void LabSetupRegistry::removeSetups(LabType first, LabType last) {
    std::lock_guard lock(mutex_);
    std::erase_if(setups_, [&](const LabSetupPtr& old) { return old->firstType <= last && first <= old->lastType; });
}

LabSetupPtr LabSetupRegistry::setupFor(LabType type) const {
    std::lock_guard lock(mutex_);
    for (const LabSetupPtr& setup : setups_)
        if (setup->serves(type)) return setup;
    return nullptr;
}

size_rules::Input labSizeInput(const LabBaseView& view, double minWidth, double maxHeight, double viewWidth,
                               bool isPad) {
    const LabSettings& settings = view.settings();
    size_rules::Input in;
    in.minWidth = minWidth;
    in.maxHeight = maxHeight;
    in.viewWidth = viewWidth;
    in.isPad = isPad;
    in.paddingLeft = double(settings.paddingLeft);
    in.paddingRight = double(settings.paddingRight);
    in.paddingTop = double(settings.paddingTop);
    in.paddingBottom = double(settings.paddingBottom);
    in.itemSpacing = double(settings.itemSpacing);
    in.spacingY = double(settings.spacingY);
    in.itemRatio = settings.itemRatio;
    in.canvasRatio = settings.canvasRatio;
    in.canvasRatioString = settings.canvasRatioString;
    in.isPaper = settings.isPaper;
    for (const LabNodePtr& node : view.nodeArray) {
        // A null node still adds a default slot, so positions in the input stay equal to positions
        // in nodeArray.
        size_rules::SlotInput slot;
        if (node) {
            slot.targetRatio = node->targetRatio;
            slot.sourceRatio = node->srcRatio();
            slot.borderLeft = double(node->imgBorderLeft);
            slot.borderRight = double(node->imgBorderRight);
            slot.borderTop = double(node->imgBorderTop);
            slot.borderBottom = double(node->imgBorderBottom);
            if (node->device) slot.deviceRatio = node->device->deviceRatio();
        }
        in.slots.push_back(slot);
    }
    return in;
}

size_rules::Input labSizeInput(const LabBaseView& view, const LabSetupContext& context) {
    return labSizeInput(view, context.minWidth, context.maxContainerHeight, context.viewWidth, context.isPad);
}

std::size_t applySlotRatios(LabBaseView& view, const size_rules::Result& result) {
    std::size_t changed = 0;
    for (const size_rules::SlotRatio& slot : result.slotRatios) {
        if (slot.index >= view.nodeArray.size() || !view.nodeArray[slot.index]) continue;
        LabNode& node = *view.nodeArray[slot.index];
        // The comparison is exact, so even a rounding difference reloads the slot and counts as a
        // change.
        if (node.targetRatio == slot.ratio) continue;
        node.reloadWithTargetRatio(slot.ratio);
        ++changed;
    }
    return changed;
}

LabBaseViewPtr LabInstances::prepare(LabSetupContext& context) {
    LabSetupPtr setup = LabSetupRegistry::shared().setupFor(context.labType);
    if (!setup) {
        base::log::warning("LaboratoryViewController: no set-up is registered for lab type " +
                           std::to_string(context.labType));
        return nullptr;
    }
    const std::string key = setup->keyFor(context.labType);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        LabBaseViewPtr view = setup->create(context);
        if (!view) {
            base::log::warning("LaboratoryViewController: the set-up of lab type " + std::to_string(context.labType) +
                               " made no template");
            return nullptr;
        }
        // Stored only after create has run, because create may write context.extraIndex. The entry
        // also holds the record that made the view, which is the one wire() uses.
        it = entries_.emplace(key, Entry{std::move(view), setup, context.extraIndex}).first;
    } else {
        // Replaces whatever the caller had put in the context, so the size step sees this
        // instance's own option.
        context.extraIndex = it->second.extraIndex;
    }
    Entry& entry = it->second;
    LabBaseView& view = *entry.view;
    gfx::Size size = setup->size ? setup->size(view, context)
                                 : size_rules::canvasRatio(labSizeInput(view, context)).size();
    // NaN makes both "< 0" tests false, hence the isfinite checks. A rejected size becomes 0 x 0
    // and layout still runs; zero itself is accepted.
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 0 || size.height < 0) {
        base::log::warning("LaboratoryViewController: lab type " + std::to_string(context.labType) +
                           " gave no usable size");
        size = {};
    }
    // Only the size changes; the view keeps its origin.
    gfx::Rect frame = view.frame();
    frame.size = size;
    view.setFrame(frame);
    view.setupViews();
    return entry.view;
}

void LabInstances::wire(const Entry& entry, const std::weak_ptr<LabEditorHost>& host) {
    if (entry.setup && entry.setup->wire && entry.view) entry.setup->wire(*entry.view, host);
}

LabInstances::Entry* LabInstances::entryFor(LabType type) {
    LabSetupPtr setup = LabSetupRegistry::shared().setupFor(type);
    if (!setup) return nullptr;
    auto it = entries_.find(setup->keyFor(type));
    // The pointer leads into the map: adding other instances leaves it valid, clear() does not.
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace vl
