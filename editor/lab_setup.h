#pragma once
// Template set-ups: one record per template kind, written beside the template's class and
// registered from its registerLabs(), keyed by LabType (a record may serve a range). The editor
// includes no template header: it finds the record of its type here and runs the common steps
// around it:
//
//   1. create the template once per instance key (record.create, with its first-time settings)
//      and keep it, with its own extraIndex, for the editor's life;
//   2. size it (record.size: the size rule and the settings made on every call);
//   3. give it the size and lay it out (setupViews);
//   4. the editor makes it its template;
//   5. wire the template's own blocks (record.wire) to the editor host, held weakly.
//
// Hooks are the rows of the editor that reach one template class's own members; an empty hook
// means the editor's "any other type" behaviour.
//
// Main thread only (templates are views); the registry itself is thread-safe.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "editor/lab_panel_hooks.h"
#include "editor/lab_size_rules.h"
#include "picker/picked_media.h"
#include "toolkit/exif_node.h"

namespace ui {
class TextField;
}

namespace vl {

class TextNode;

// What a template's blocks may ask of the editor. Every method has a no-op default; records hold
// the host weakly.
class LabEditorHost {
public:
    virtual ~LabEditorHost() = default;
    // Rebuilds, re-wires and re-places the template.
    virtual void setupLabView() {}
    // Opens the photo popup in the mode set before.
    virtual void pickPhotoAction() {}
    // The tool menu reloads its entries.
    virtual void reloadMenu() {}
    // A slot was selected on the canvas.
    virtual void didSelectNode(const LabNodePtr& node) { (void)node; }
    // The user starts editing a caption of the template: the text panel opens on the node (with the
    // alignment control when `alignment`); every change the panel makes to the node in place runs
    // `reload`, which redraws the caption. A tap on another caption replaces both.
    virtual void editCaptionNode(const std::shared_ptr<TextNode>& node, bool alignment, std::function<void()> reload) {
        (void)node;
        (void)alignment;
        (void)reload;
    }
    // The item sheet closes when one is open (a free canvas lost its last item).
    virtual void closeItemSheet() {}
    // A caption of the template's own joins the editor's captions, with its caption view shown
    // neither highlighted nor editing; from then on it is an ordinary caption.
    virtual void addCaption(const std::shared_ptr<TextNode>& node) { (void)node; }
    // The caption hand-off of editCaptionNode, for a template whose caption area must stay visible
    // above the text panel (the five-frame template): afterwards the template stands with the lower
    // edge of its caption area (`areaBottom`, in its own points) 10 points above the panel, and
    // `field` (the caption's own text field) takes the keyboard. The move is animated when the panel
    // had to be opened.
    virtual void editCaptionNodeAbovePanel(const std::shared_ptr<TextNode>& node, bool alignment,
                                           std::function<void()> reload, double areaBottom,
                                           std::weak_ptr<ui::TextField> field) {
        (void)areaBottom;
        (void)field;
        editCaptionNode(node, alignment, std::move(reload));
    }
    // A caption of the shot-information template was tapped (`another`: not the caption edited
    // before): the brief text editor opens on the template's caption; a second tap on the same
    // caption ends typing.
    virtual void editBriefText(bool another) { (void)another; }
    // The text window of a text-mask template was tapped: the text-mask editor opens, or, when it
    // was opened before, gives up the keyboard.
    virtual void editMaskText() {}
    // Palette colour 1 (`first`) or 2 was tapped: the stroke panel opens with that colour marked,
    // and a colour chosen there goes back into the same palette entry (the stroke hooks with the
    // colour targets 2 and 3).
    virtual void editPaletteColor(bool first) { (void)first; }
};

// The editor values a set-up reads, and the one it may write (extraIndex).
struct LabSetupContext {
    LabType labType = 0;
    double minWidth = 0;              // W0
    double maxContainerHeight = 0;    // Hmax
    double viewWidth = 0;             // VW
    bool isPad = false;
    long extraIndex = 0;
    // The camera modes' hand-over (lab type 10): the shot type (1 to 4; 0: none), the shots in
    // order and the ratio they were taken in.
    long shotType = 0;
    std::vector<gfx::ImagePtr> shotImages;
    double shotRatio = 0;              // the selected style option; a create may preselect one
    // The video frames' hand-over (lab type 6): the very list of frames the grabber selected.
    PickedMediaListPtr videoImages;
    // The border tool's slot model (lab type 8) the template takes over when first made; null: none.
    LabNodePtr toolNode;
    // The EXIF caption mode's hand-over (lab type 7): the caption layout (1 to 11; 0: none), the
    // shot information and the photo slot the template takes over when first made.
    std::int64_t exifType = 0;
    ExifNodePtr exifNode;
    LabNodePtr exifSlot;
};

// The class-specific rows of the editor. Empty: the editor's default for any other type.
struct LabSetupHooks {
    std::function<double(const LabBaseView&)> contentRatio;             // type 76
    std::function<std::int64_t(const LabBaseView&)> styleType;          // type 52's `type`
    std::function<std::vector<gfx::Color>(const LabBaseView&)> colors;  // type 92's colours, 105's cube colours
    std::function<void(LabBaseView&)> clearItemBlur;                    // types 9 and 94
    std::function<void(LabBaseView&, const std::string&)> setNumber;    // type 61
    std::function<DeviceModelPtr(const LabBaseView&)> editingDevice;    // type 12
    std::function<void(LabBaseView&, bool)> textLoaded;                 // type 93
    // The template's own editing ends when the bottom panel closes (12's device, 105's cube colours).
    std::function<void(LabBaseView&)> endPanelEditing;
    // Adds `count` slots when the popup picks more photos than the template holds.
    std::function<void(LabBaseView&, std::size_t count)> addNodes;
    // Type 18: the place name of its photo, once known (the template shows it while its title is
    // empty). Set: the editor asks for it after each build until an answer came.
    std::function<void(LabBaseView&, const std::string&)> setLocationString;
    // The tool panels' rows of this template (editor/lab_panel_hooks.h).
    LabPanelHooks panel;
};

struct LabSetup {
    LabType firstType = 0;
    LabType lastType = 0;
    // The editor keeps one instance per key; records created with their LabType are keyed by
    // the type too, so each type of the range has its own instance.
    std::string instanceKey;
    bool keyedByType = false;
    // The editable instance and its first-time settings. Required.
    std::function<LabBaseViewPtr(LabSetupContext& context)> create;
    // The size rule and the every-call settings; empty: the canvas ratio rule.
    std::function<gfx::Size(LabBaseView& view, LabSetupContext& context)> size;
    // The template's own blocks; may be empty.
    std::function<void(LabBaseView& view, const std::weak_ptr<LabEditorHost>& host)> wire;
    LabSetupHooks hooks;

    bool serves(LabType type) const { return type >= firstType && type <= lastType; }
    // The key of the instance that serves `type`.
    std::string keyFor(LabType type) const;
};

using LabSetupPtr = std::shared_ptr<const LabSetup>;

class LabSetupRegistry {
public:
    static LabSetupRegistry& shared();

    // Registers a record for its range; a record registered earlier for any type of the range is
    // dropped for the whole of its own range. A record without create is refused with a warning.
    void registerSetup(LabSetup setup);
    // Drops every record serving a type in [first, last] (tests remove their fixtures).
    void removeSetups(LabType first, LabType last);
    // The record serving the type; nullptr when none.
    LabSetupPtr setupFor(LabType type) const;
    bool hasSetup(LabType type) const { return setupFor(type) != nullptr; }

private:
    LabSetupRegistry() = default;
    mutable std::mutex mutex_;
    std::vector<LabSetupPtr> setups_;
};

// The rules' input from the template's settings and slots as they stand, and the editor's space.
size_rules::Input labSizeInput(const LabBaseView& view, double minWidth, double maxHeight, double viewWidth,
                               bool isPad = false);
size_rules::Input labSizeInput(const LabBaseView& view, const LabSetupContext& context);

// Gives the slots the ratios a size rule set, each only when it differs from the slot's target
// ratio, so that a rebuild keeps the user's framing of a slot whose ratio stayed. Returns how many
// slots changed.
std::size_t applySlotRatios(LabBaseView& view, const size_rules::Result& result);

// The editor's templates, one per instance key, for the editor's life.
class LabInstances {
public:
    struct Entry {
        LabBaseViewPtr view;
        LabSetupPtr setup;
        long extraIndex = 0;   // the style option of this instance
    };

    // Steps 1 to 3 of a set-up for context.labType: creates the instance on first use (keeping
    // the extraIndex its create chose), else takes the kept instance and its extraIndex into
    // context; sizes it; lays it out. nullptr when the type has no record or create made nothing
    // (logged). Step 5 is wire().
    LabBaseViewPtr prepare(LabSetupContext& context);
    static void wire(const Entry& entry, const std::weak_ptr<LabEditorHost>& host);

    // The entry of the type's instance; nullptr when it was never made.
    Entry* entryFor(LabType type);
    std::size_t count() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    std::map<std::string, Entry> entries_;
};

}  // namespace vl
