#pragma once
// Scripts of input steps, for checking the application from outside (vistaloom --script FILE).
//
// A script is a plain UTF-8 text file, one step a line; coordinates are screen points:
//     tap X Y                  a tap
//     drag X1 Y1 X2 Y2         one finger from (X1, Y1) to (X2, Y2)
//     pinch X Y SCALE          two fingers across (X, Y) spreading (SCALE > 1) or closing (< 1)
//     type TEXT                types the rest of the line into the focused input; \n is the return
//                              key, \b deletes backward, \t a tab, \\ a backslash
//     wait SECONDS             lets the clock run (animations, timers)
//     snapshot FILE            writes the screen to a PNG (the rest of the line is the file name)
// Blank lines and lines starting with # are skipped. The whole script is checked before any step
// runs: a line that is not a step stops it with an error naming the file and the line number.

#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/gfx/geometry.h"

namespace host {

struct ScriptStep {
    enum class Kind { Tap, Drag, Pinch, Type, Wait, Snapshot };
    Kind kind = Kind::Tap;
    int line = 0;                 // 1-based line in the file
    std::vector<double> numbers;  // tap: x y; drag: x1 y1 x2 y2; pinch: x y scale; wait: seconds
    std::string text;             // type: the text (escapes resolved); snapshot: the file name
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
    virtual void wait(double seconds) = 0;
    virtual base::Status snapshotToPNG(const std::string& path) = 0;
};

// Parses a script's text. `name` is used in messages ("steps.txt:3: ...").
base::Result<Script> parseScript(const std::string& text, const std::string& name);
// Reads and parses a script file (at most 1 MiB).
base::Result<Script> loadScript(const std::string& path);
// Runs the steps in order; stops at the first step that fails, with its line in the message.
base::Status runScript(const Script& script, ScriptTarget& target);

}  // namespace host
