#pragma once
// The host of a photo-editing plug-in: it plays the photo library's part for one picture file.
//
//   PROGRAM [--device NAME] [--script FILE] [--snapshot FILE] [--finish | --cancel] [--output FILE] PICTURE
//   PROGRAM [--library DIR] [...] --asset ID
//
// --asset edits a picture of the photo library (the --library folder, or the Pictures folder); its
// result becomes one new asset, and the asset itself stays as it is.
//
// The picture is decoded once, upright and no larger than `maxLongSide`, and handed to the
// plug-in's principal class (a ui::ViewController that is a photos::ContentEditingController) as a
// photos::ContentEditingInput, with a placeholder: the upright picture fitted into the device
// screen's pixels, never enlarged. Prior adjustment data beside the picture is offered to
// canHandleAdjustmentData first. The controller sits below the host's bar (Cancel, the display
// name, Done).
//
// Done asks the controller to finish; it counts only when the rendered file decodes as a JPEG. The
// result is then placed as photos/content_editing.h describes (the original is never touched).
// Cancel confirms only when shouldShowCancelConfirmation says so.
//
// --device, --script and --snapshot work as for the application (desktop.h); --finish and --cancel
// act after the script, once all work, background work included, is idle, so runs repeat exactly.
// A scripted run given neither ends like a cancel unless a script step tapped Done. Without any of
// them the host opens its window and ends when the user taps Done or Cancel.
//
// Standard output gets one line per event:
//   input PATH SIZE bytes WIDTHxHEIGHT TYPE                       (PATH "asset:ID" for an asset)
//   adjustment offered IDENTIFIER VERSION: declined | accepted
//   done OUTPUT WIDTHxHEIGHT IDENTIFIER VERSION PAYLOAD-BYTES      (OUTPUT "asset:ID" for a new asset)
//   cancelled
//   failed: REASON                       (exit 1)
// A picture that is missing, a video or unreadable exits with 2, as does a bad command line.

#include <functional>
#include <memory>
#include <string>

namespace ui {
class ViewController;
}

namespace host {

struct PhotoEditingExtension {
    std::string principalClass;  // the principal class's name (for messages)
    std::string displayName;     // shown in the host's bar
    // Makes the principal class: a ui::ViewController that implements photos::ContentEditingController.
    std::function<std::shared_ptr<ui::ViewController>()> makePrincipal;
    // The largest long side the picture is decoded at (the plug-in's export size).
    int maxLongSide = 3024;
};

int runPhotoEditingExtension(int argc, char** argv, const PhotoEditingExtension& extension);

// Runs `body` with the GUI application object that fonts and text layout need, on the offscreen
// platform and without a window: for build-time tools that draw the plug-in's pictures. Returns
// what `body` returns.
int runOffscreenTool(int argc, char** argv, const std::function<int()>& body);

}  // namespace host
