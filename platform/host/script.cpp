/*
 * Turns plain text, one step a line, into a list of steps and plays them on a ScriptTarget.
 * loadScript reads the text and hands it to parseScript, which splits a line into its word and the
 * rest, finds the word in kSpecs and checks the arguments that go with it. runScript then walks
 * the finished list in order. Form and range are checked while parsing, so a mistake in the last
 * line is reported before the first step runs, and runScript relies on those checks when it
 * indexes a step's numbers. Both stages stop at the first error and name the line it came from.
 */
#include "platform/host/script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>

#include "platform/base/files.h"

namespace host {

namespace {

// 1,048,576, the limit loadScript gives to readTextFile. Text passed straight to parseScript is
// not held to it.
constexpr std::size_t kScriptLimit = std::size_t(1) << 20;

struct StepSpec {
    const char* word;
    ScriptStep::Kind kind;
    int numbers;             // count of numbers; -1: the rest of the line is text
    const char* usage;
};

// The counts here are a contract with runScript, which reads that many entries of a step's numbers
// without looking at the size: drag reads n[0] to n[3]. A new step also needs a case there and a
// place in the list of words in parseScript's "unknown step" message.
constexpr StepSpec kSpecs[] = {
    {"tap", ScriptStep::Kind::Tap, 2, "tap X Y"},
    {"drag", ScriptStep::Kind::Drag, 4, "drag X1 Y1 X2 Y2"},
    {"pinch", ScriptStep::Kind::Pinch, 3, "pinch X Y SCALE"},
    {"type", ScriptStep::Kind::Type, -1, "type TEXT"},
    {"key", ScriptStep::Kind::Key, -1, "key NAME"},
    {"wait", ScriptStep::Kind::Wait, 1, "wait SECONDS"},
    {"snapshot", ScriptStep::Kind::Snapshot, -1, "snapshot FILE"},
};

// The carriage return counts as a blank so that lines ending in CR LF lose it in trim(); getline
// removes only the line feed.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The words are views into the text behind s, so they last only as long as that text does.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isBlank(s[i])) ++i;
        std::size_t j = i;
        while (j < s.size() && !isBlank(s[j])) ++j;
        // After trailing blanks i and j both stand at the end, and no empty word is added.
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

bool parseNumber(std::string_view word, double* out) {
    double v = 0;
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, v);
    // from_chars stops at the first character that does not fit, so "12px" is caught by ptr !=
    // end. It also accepts "inf" and "nan", which isfinite turns away. On failure *out is left as
    // it was.
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// The line without its comment: a # at the start of the line or after a blank starts one (a # inside
// a word, as in "a#b", is kept; typed text writes a # after a blank as \#).
std::string_view withoutComment(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            ++i;
        } else if (line[i] == '#' && (i == 0 || isBlank(line[i - 1]))) {
            return line.substr(0, i);
        }
    }
    return line;
}

// Resolves \n, \t, \b, \# and \\; false for any other escape.
bool unescape(std::string_view s, std::string* out, std::string* bad) {
    out->clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out->push_back(s[i]);
            continue;
        }
        // Checked before ++i below, which would otherwise step past the end of s.
        if (i + 1 == s.size()) {
            *bad = "\\ at the end of the line";
            return false;
        }
        switch (s[++i]) {
            case 'n': out->push_back('\n'); break;
            case 't': out->push_back('\t'); break;
            case 'b': out->push_back('\b'); break;
            case '\\': out->push_back('\\'); break;
            case '#': out->push_back('#'); break;
            default: *bad = std::string("unknown escape \\") + s[i]; return false;
        }
    }
    return true;
}

std::string where(const std::string& name, int line) { return name + ":" + std::to_string(line) + ": "; }

}  // namespace

base::Result<gfx::ImageFileType> snapshotFileType(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // Lower case makes "Shot.PNG" match too. The lambda takes an unsigned char because tolower is
    // undefined for negative values other than EOF.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".png") return gfx::ImageFileType::PNG;
    if (ext == ".jpg" || ext == ".jpeg") return gfx::ImageFileType::JPEG;
    return base::Error("cannot write a snapshot to \"" + path +
                       "\": its name must end in .png (a PNG) or .jpg or .jpeg (a JPEG)");
}

// Keeps only the verdict of snapshotFileType, so that parseScript can refuse a file name before
// any step has run.
base::Status checkSnapshotName(const std::string& path) {
    base::Result<gfx::ImageFileType> type = snapshotFileType(path);
    if (!type) return base::Error(type.error());
    return {};
}

base::Result<Script> parseScript(const std::string& text, const std::string& name) {
    Script script;
    script.name = name;
    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    while (std::getline(in, raw)) {
        // Counted before blank and comment lines are skipped, so that reported numbers match the
        // text.
        ++lineNumber;
        // A view into raw, good only until the next getline; what a step keeps is therefore copied
        // into strings.
        const std::string_view line = trim(withoutComment(raw));
        if (line.empty()) continue;
        if (line.find('\0') != std::string_view::npos)
            return base::Error(where(name, lineNumber) + "the line holds a NUL character");
        // For a word alone on its line find_first_of gives npos, which min turns into the line's
        // length, leaving rest empty.
        const std::size_t wordEnd = std::min(line.find_first_of(" \t"), line.size());
        const std::string word(line.substr(0, wordEnd));
        std::string_view rest = trim(line.substr(wordEnd));
        // Typed text is the rest of the line after the one blank that ends the step's word: further
        // leading blanks are typed.
        if (word == "type" && wordEnd < line.size()) rest = line.substr(wordEnd + 1);

        const StepSpec* spec = nullptr;
        for (const StepSpec& s : kSpecs)
            if (word == s.word) spec = &s;
        if (!spec)
            return base::Error(where(name, lineNumber) + "unknown step \"" + word +
                               "\" (the steps are tap, drag, pinch, type, key, wait and snapshot)");

        ScriptStep step;
        step.kind = spec->kind;
        step.line = lineNumber;
        const std::string usage = std::string(" (") + spec->usage + ")";
        if (spec->numbers < 0) {
            if (trim(rest).empty()) return base::Error(where(name, lineNumber) + word + " needs a value" + usage);
            if (spec->kind == ScriptStep::Kind::Type) {
                std::string bad;
                // Only typed text has its escapes resolved; key names and file names keep a
                // backslash as it stands.
                if (!unescape(rest, &step.text, &bad)) return base::Error(where(name, lineNumber) + bad);
            } else if (spec->kind == ScriptStep::Kind::Key) {
                step.text = std::string(rest);
                std::optional<KeyPress> press = parseKeyPress(step.text);
                if (!press)
                    return base::Error(where(name, lineNumber) + "unknown key \"" + step.text + "\" (the keys are " +
                                       kKeyNames + ")");
                // The key is resolved while parsing, so runScript never has to deal with an
                // unknown name.
                step.key = *press;
            } else {
                step.text = std::string(rest);
                if (base::Status s = checkSnapshotName(step.text); !s)
                    return base::Error(where(name, lineNumber) + s.error());
            }
        } else {
            const std::vector<std::string_view> values = words(rest);
            // "tap 10" ends here with "tap takes 2 numbers, not 1 (tap X Y)".
            if (static_cast<int>(values.size()) != spec->numbers)
                return base::Error(where(name, lineNumber) + word + " takes " + std::to_string(spec->numbers) +
                                   (spec->numbers == 1 ? " number" : " numbers") + ", not " +
                                   std::to_string(values.size()) + usage);
            for (std::string_view v : values) {
                double d = 0;
                if (!parseNumber(v, &d))
                    return base::Error(where(name, lineNumber) + "\"" + std::string(v) + "\" is not a number" + usage);
                step.numbers.push_back(d);
            }
            if (spec->kind == ScriptStep::Kind::Pinch && !(step.numbers[2] > 0))
                return base::Error(where(name, lineNumber) + "the pinch scale must be above 0");
            // Both ends are allowed: 0 and 3600 pass.
            if (spec->kind == ScriptStep::Kind::Wait && (step.numbers[0] < 0 || step.numbers[0] > 3600))
                return base::Error(where(name, lineNumber) + "wait takes 0 to 3600 seconds");
        }
        script.steps.push_back(std::move(step));
    }
    return script;
}

base::Result<Script> loadScript(const std::string& path) {
    base::Result<std::string> text = base::files::readTextFile(path, kScriptLimit);
    if (!text) return base::Error("cannot read the script: " + text.error());
    // The path doubles as the script's name, so later messages point to the file.
    return parseScript(*text, path);
}

// Expects steps as parseScript builds them, with the count of numbers their kind calls for. When a
// step fails, the ones before it have already acted on the target and are not undone.
base::Status runScript(const Script& script, ScriptTarget& target) {
    for (const ScriptStep& step : script.steps) {
        const std::vector<double>& n = step.numbers;
        switch (step.kind) {
            case ScriptStep::Kind::Tap: target.tap({n[0], n[1]}); break;
            case ScriptStep::Kind::Drag: target.drag({n[0], n[1]}, {n[2], n[3]}); break;
            case ScriptStep::Kind::Pinch: target.pinch({n[0], n[1]}, n[2]); break;
            case ScriptStep::Kind::Wait: target.wait(n[0]); break;
            case ScriptStep::Kind::Type:
                if (!target.type(step.text))
                    return base::Error(where(script.name, step.line) + "type: no text input has the focus");
                break;
            case ScriptStep::Kind::Key:
                if (!target.pressKey(step.key))
                    return base::Error(where(script.name, step.line) + "key: no text input has the focus");
                break;
            case ScriptStep::Kind::Snapshot:
                if (base::Status s = target.snapshotToFile(step.text); !s)
                    return base::Error(where(script.name, step.line) + "snapshot: " + s.error());
                break;
        }
    }
    return {};
}

}  // namespace host
