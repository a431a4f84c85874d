#pragma once
// The templates by LabType. The canvas folder declares the registry; each template group above it
// registers its factories with one call at start-up (registerCollageA(), ...), and the catalogue and the
// template editor make their instances through it: a thumbnail (thumb mode, demo photos) for the
// catalogue and an editable canvas for the editor.
//
// A factory makes the view with ui::make (so initView and setupViews have run once) with a zero
// frame; the caller sets the frame and calls setupViews again. One factory may serve several
// types (the nine grid serves 23 to 28 and receives the type it is asked for).

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"

namespace vl {

using LabFactory = std::function<std::shared_ptr<LabBaseView>(LabType labType, bool thumb)>;
// A catalogue picture that is no template (the camera tile): a plain view, laid out like the
// thumbnails (frame, then setupViews).
class LabTileView : public ui::View {
public:
    void setupViews() override {}
};
using LabTileFactory = std::function<std::shared_ptr<LabTileView>(LabType labType)>;

class LabRegistry {
public:
    // The process-wide registry (created once, thread-safe).
    static LabRegistry& shared();

    // Registers (or replaces; an empty factory removes) the factory of one type.
    void registerLab(LabType labType, LabFactory factory);
    // The same factory for every type in [first, last].
    void registerLabs(LabType first, LabType last, const LabFactory& factory);
    bool hasLab(LabType labType) const;
    // The registered types, ascending.
    std::vector<LabType> labTypes() const;

    // A new template of the type; nullptr when none is registered or the factory made none.
    // Main thread (templates are views).
    std::shared_ptr<LabBaseView> makeLab(LabType labType, bool thumb) const;
    // Shorthands for the two kinds of instance.
    std::shared_ptr<LabBaseView> makeThumb(LabType labType) const { return makeLab(labType, true); }
    std::shared_ptr<LabBaseView> makeEditable(LabType labType) const { return makeLab(labType, false); }

    // Templates without a catalogue number, by their class name (the oval group): made only by
    // name, never listed. An empty factory removes.
    using NamedLabFactory = std::function<std::shared_ptr<LabBaseView>(bool thumb)>;
    void registerNamedLab(const std::string& name, NamedLabFactory factory);
    // nullptr when no template has that name. Main thread.
    std::shared_ptr<LabBaseView> makeNamedLab(const std::string& name, bool thumb) const;

    // Tiles: catalogue pictures of entries that open another screen and have no template. A type
    // with a template as well shows the template.
    void registerTile(LabType labType, LabTileFactory factory);   // an empty factory removes
    bool hasTile(LabType labType) const;
    // Whether the catalogue can show the type: a template or a tile is registered.
    bool hasThumb(LabType labType) const { return hasLab(labType) || hasTile(labType); }
    // The catalogue's picture of the type: the template's thumbnail, else the tile; nullptr when
    // neither is registered. Main thread.
    std::shared_ptr<ui::View> makeThumbView(LabType labType) const;

private:
    LabRegistry() = default;
    mutable std::mutex mutex_;
    std::map<LabType, LabFactory> factories_;
    std::map<LabType, LabTileFactory> tiles_;
    std::map<std::string, NamedLabFactory> named_;
};

}  // namespace vl
