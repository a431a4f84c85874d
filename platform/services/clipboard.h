#pragma once
// The clipboard the share sheet's "Copy" writes to: one picture and one text, as a device's
// general pasteboard holds them.
//
// Clipboard::general() is the installed clipboard; until one is installed it is an in-memory one
// that lives as long as the process (tests, scripted runs). The desktop host installs the desktop's
// own clipboard at start-up:
//
//     services::Clipboard::install(services::Clipboard::makeSystem());
//
// Setting a picture replaces the text and the other way round, as copying does. Main thread only
// (the desktop clipboard belongs to the GUI thread).

#include <memory>
#include <optional>
#include <string>

#include "platform/gfx/image.h"

namespace services {

class Clipboard {
public:
    virtual ~Clipboard() = default;

    static Clipboard& general();
    // Replaces the general clipboard; nullptr goes back to the in-memory one.
    static void install(std::shared_ptr<Clipboard> clipboard);

    // A clipboard kept in this process only.
    static std::shared_ptr<Clipboard> makeInMemory();
    // The desktop's clipboard (through the GUI toolkit); needs the GUI application object. Pictures
    // are handed over in sRGB, so other programs show the same colours.
    static std::shared_ptr<Clipboard> makeSystem();

    virtual void setImage(gfx::ImagePtr image) = 0;
    virtual gfx::ImagePtr image() const = 0;
    virtual void setText(std::string text) = 0;
    virtual std::optional<std::string> text() const = 0;
    bool hasImage() const { return image() != nullptr; }
    bool hasText() const { return text().has_value(); }
};

}  // namespace services
