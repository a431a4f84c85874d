#pragma once
// Scripts of input steps, for checking the application from outside (vistaloom --script FILE).
//
// A script is a plain UTF-8 text file, one step a line; coordinates are screen points:
//     tap X Y                  a tap
//     drag X1 Y1 X2 Y2         one finger from (X1, Y1) to (X2, Y2)
//     pinch X Y SCALE          two fingers across (X, Y) spreading (SCALE > 1) or closing (< 1)
//     type TEXT                types the rest of the line (after the one blank that follows "type",
//                              leading blanks included) into the focused input; \n is the return
//                              key, \b deletes backward, \t a tab, \# a #, \\ a backslash
//     key NAME                 presses an editing key in the focused input, as the keyboard does
//                              (parseKeyPress in input_mapping.h): "key ctrl+a" selects the whole
//                              text, which what is typed next replaces; "key end", "key backspace",
//                              "key shift+left", "key ctrl+z" ...
//     wait SECONDS             lets the clock run (animations, timers)
//     snapshot FILE            writes the screen to FILE (the rest of the line), a PNG for ".png",
//                              a JPEG for ".jpg" or ".jpeg"
// A # at the start of a line or after a blank starts a comment, which runs to the end of the line;
// blank lines are skipped. The whole script is checked before any step runs: a line that is not a
// step stops it with an error naming the file and the line number.

#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/geometry.h"
#include "platform/host/input_mapping.h"

namespace host {

struct ScriptStep {
    enum class Kind { Tap, Drag, Pinch, Type, Key, Wait, Snapshot };
    Kind kind = Kind::Tap;
    int line = 0;                 // 1-based line in the file
    std::vector<double> numbers;  // tap: x y; drag: x1 y1 x2 y2; pinch: x y scale; wait: seconds
    std::string text;             // type: the text (escapes resolved); snapshot: the file name
    KeyPress key;                 // key: the key with its modifiers
};

struct Script {
    std::string name;  // the file name, for messages
    std::vector<ScriptStep> steps;
};

// What a script acts on (the host's screen session).
class ScriptTarget {
public:
    virtual ~ScriptTarget() = default;
    virtual void tap(gfx::Point p) = 0;
    virtual void drag(gfx::Point from, gfx::Point to) = 0;
    virtual void pinch(gfx::Point center, double scale) = 0;
    // False when no text input takes the text.
    virtual bool type(const std::string& text) = 0;
    // False when no text input has the focus.
    virtual bool pressKey(const KeyPress& press) = 0;
    virtual void wait(double seconds) = 0;
    // Writes the screen in the format the file's name asks for (snapshotFileType).
    virtual base::Status snapshotToFile(const std::string& path) = 0;
};

// The picture format a snapshot's file name asks for: PNG for ".png", JPEG for ".jpg" and ".jpeg"
// (in any letter case); an error naming the file for any other name.
base::Result<gfx::ImageFileType> snapshotFileType(const std::string& path);
base::Status checkSnapshotName(const std::string& path);

// Parses a script's text. `name` is used in messages ("steps.txt:3: ...").
base::Result<Script> parseScript(const std::string& text, const std::string& name);
// Reads and parses a script file (at most 1 MiB).
base::Result<Script> loadScript(const std::string& path);
// Runs the steps in order; stops at the first step that fails, with its line in the message.
base::Status runScript(const Script& script, ScriptTarget& target);

}  // namespace host
