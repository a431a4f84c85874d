#pragma once
// LabTextSheet: a full-screen sheet in which the editor lets the user edit a template's own texts
// (the music card's title, artist and times). The template's set-up record makes it
// (LabPanelHooks::makeTextSheet) with the template's values in; the editor lays it over its view,
// tells it the keyboard's height, and on done has it write its values back.

#include "canvas/lab_base_view.h"
#include "platform/ui/view.h"

namespace vl {

class LabTextSheet : public ui::View {
public:
    // The template's values into the sheet, and back.
    virtual void readFrom(const LabBaseView& lab) = 0;
    virtual void writeTo(LabBaseView& lab) const = 0;
    // The on-screen keyboard's height in points (0: none); the sheet lays itself out again.
    virtual void setKeyboardHeight(double height) = 0;
    // A hint at what can be dragged.
    virtual void showTutorial() {}
};

}  // namespace vl
