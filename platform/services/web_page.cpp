/*
 * Turns simple HTML into styled blocks, lays them out as positioned words and draws them in a
 * scrolling view, with a screen around it that has a title bar and a progress strip. Parser builds
 * a WebDocument; layoutDocument turns it into Fragments, which drawing, link taps and linkFrames()
 * share. Loads advance on the main queue, and generation_ ties their delayed work to the load that
 * started it, so a newer load or stopLoading() silences the older one. Web addresses go to the
 * system's browser, and file pages come from the bundle's web folder. Progress reaches the
 * controller through estimatedProgressChanged.
 */
#include "platform/services/web_page.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "platform/base/bundle.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/base/text.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/text_layout.h"
#include "platform/services/screen_kit.h"
#include "platform/ui/application.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tap.h"

namespace fs = std::filesystem;

namespace services {

// ---- Parsing -------------------------------------------------------------------------------------------------

namespace {

// 1,048,576 bytes. It is passed as the limit when a page file is read and applied again in
// parseWebDocument, which also receives strings that came from no file.
constexpr std::size_t kMaxPageBytes = 1 << 20;
constexpr int kMaxListDepth = 8;

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Matches ASCII bytes, so a no-break space in UTF-8 is not white space here: it is not collapsed,
// and layoutDocument, which splits at ' ', sees no gap between words there.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

void appendUtf8(std::string& out, char32_t c) { out += base::text::utf8(c); }

// Replaces the entities of `text`; unknown or malformed ones stay as written.
std::string decodeEntities(std::string_view text) {
    static const std::pair<const char*, char32_t> named[] = {
        {"amp", '&'},      {"lt", '<'},        {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
        {"nbsp", 0xA0},    {"copy", 0xA9},     {"reg", 0xAE},     {"trade", 0x2122}, {"mdash", 0x2014},
        {"ndash", 0x2013}, {"hellip", 0x2026}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C},
        {"rdquo", 0x201D}, {"middot", 0xB7},   {"bull", 0x2022},  {"times", 0xD7},   {"euro", 0x20AC},
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t semi = text.find(';', i + 1);
        // The limit leaves at most 11 characters for the name, so a stray "&" far ahead of some
        // semicolon is not taken for an entity. Just the "&" is written; the loop then copies what
        // follows as ordinary text.
        if (semi == std::string_view::npos || semi - i > 12) {
            out += '&';
            continue;
        }
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        char32_t code = 0;
        if (!name.empty() && name[0] == '#') {
            const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t v = 0;
            bool ok = !digits.empty();
            for (char c : digits) {
                int d = -1;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                // Tested before v grows: the largest result is 0x10FFFF * 16 + 15 = 0x10FFFFF,
                // which fits 32 bits, so a long run of digits cannot wrap round to a valid code.
                // For "&#x2019;" v goes 2, 32, 513, 8217, which is U+2019.
                if (d < 0 || v > 0x10FFFF) {
                    ok = false;
                    break;
                }
                v = v * (hex ? 16 : 10) + std::uint32_t(d);
            }
            // No NUL, no surrogates, nothing past the last code point.
            if (ok && v != 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) code = char32_t(v);
        } else {
            for (const auto& [n, c] : named)
                if (name == n) code = c;
        }
        if (code == 0) {
            out += '&';
            continue;
        }
        appendUtf8(out, code);
        // Moves to the semicolon, which ++i then passes. Decoded output is not scanned again, so
        // "&amp;lt;" gives "&lt;" and not "<".
        i = semi;
    }
    return out;
}

// Fed in page order by parseWebDocument, which must call flush() at the end or the last open block
// is lost. Styles and href are not reset by flush(), so a style left open carries on into the next
// block.
struct Parser {
    WebDocument doc;
    WebBlock current;
    bool inBlock = false;
    // Depths rather than flags, so the inner closing tag of two nested bold elements does not end
    // the outer one. A closing tag without an opening one leaves the count at 0.
    int bold = 0, italic = 0, code = 0;
    // The address of the open link, empty outside one. Links do not nest: a second opening tag
    // replaces the address and a closing tag clears it.
    std::string href;
    // One open list; the vector runs from the outermost to the innermost. `next` is the number the
    // next ordered item takes, and it waits here while a nested list is open, so the outer
    // numbering resumes afterwards.
    struct List {
        bool ordered;
        int next;
    };
    std::vector<List> lists;
    bool inTitle = false;
    std::string skipUntil;   // the closing tag of a skipped element ("script", "style", ...)
    // White space seen but not yet written. It is kept between calls of text(), because one run
    // can arrive in pieces: "1 < 2" comes as "1 ", "<" and " 2" and is still joined to "1 < 2".
    bool pendingSpace = false;

    // Ends the open block, if there is one, and clears the block state either way, so a following
    // block starts without a pending space. A rule has no spans, hence its exemption from the
    // empty test.
    void flush() {
        if (inBlock) {
            // Trailing blanks go; an empty paragraph is dropped.
            while (!current.spans.empty()) {
                std::string& t = current.spans.back().text;
                while (!t.empty() && t.back() == ' ') t.pop_back();
                // A span that held nothing but blanks is removed and the one before it is trimmed
                // in turn, until a span still has text. Newlines from line breaks are not trimmed.
                if (!t.empty()) break;
                current.spans.pop_back();
            }
            if (!current.spans.empty() || current.kind == WebBlock::Kind::Rule) doc.blocks.push_back(std::move(current));
        }
        current = WebBlock{};
        inBlock = false;
        pendingSpace = false;
    }
    void begin(WebBlock::Kind kind) {
        flush();
        current.kind = kind;
        inBlock = true;
    }
    void text(std::string_view raw) {
        if (!skipUntil.empty()) return;
        if (inTitle) {
            std::string t = decodeEntities(raw);
            for (char& c : t)
                if (isSpace(c)) c = ' ';
            doc.title += t;
            return;
        }
        // Collapse white space; text outside a block makes a paragraph (or a list item).
        if (!inBlock) {
            // White space between blocks opens no paragraph. Bare text inside a list becomes an
            // item at that list's depth, but takes no number from it.
            if (std::all_of(raw.begin(), raw.end(), isSpace)) return;
            begin(lists.empty() ? WebBlock::Kind::Paragraph : WebBlock::Kind::ListItem);
            if (!lists.empty()) current.depth = int(lists.size());
        }
        std::string collapsed;
        for (char c : raw) {
            if (isSpace(c)) {
                pendingSpace = true;
                continue;
            }
            if (pendingSpace) {
                // The blank is written together with the character that follows it, so a block
                // never starts with one that came from white space in the source.
                if (!(current.spans.empty() && collapsed.empty())) collapsed += ' ';
                pendingSpace = false;
            }
            collapsed += c;
        }
        if (collapsed.empty()) return;
        // Decoding follows collapsing, so white space written as an entity is kept. Tags have been
        // split off by now, so a decoded "<" stays text.
        append(decodeEntities(collapsed));
    }
    // Adds text in the current style. When style and link match the last span's, that span grows
    // instead, so a tag that changes no style does not split the text.
    void append(const std::string& t) {
        WebSpan span{t, bold > 0, italic > 0, code > 0, href};
        if (!current.spans.empty()) {
            WebSpan& last = current.spans.back();
            if (last.bold == span.bold && last.italic == span.italic && last.code == span.code && last.href == span.href) {
                last.text += t;
                return;
            }
        }
        current.spans.push_back(std::move(span));
    }
    void lineBreak() {
        // Kept as a newline inside the span, where layoutDocument starts a new line. The pending
        // space is dropped because it would merely trail the finished line.
        if (inBlock) append("\n");
        pendingSpace = false;
    }

    void tag(const std::string& name, bool closing, const std::string& attributes) {
        // Has to come first: inside a skipped element just its own closing tag counts, so tags
        // found there change neither blocks nor styles.
        if (!skipUntil.empty()) {
            if (closing && name == skipUntil) skipUntil.clear();
            return;
        }
        static const char* const skipped[] = {"script", "style", "noscript", "template", "svg", "iframe", "object", "head-skip"};
        if (!closing)
            for (const char* s : skipped)
                if (name == s) {
                    skipUntil = name;
                    return;
                }
        if (name == "title") {
            inTitle = !closing;
            return;
        }
        if (name == "h1" || name == "h2" || name == "h3" || name == "h4" || name == "h5" || name == "h6") {
            if (closing) return flush();
            begin(name == "h1" ? WebBlock::Kind::Heading1 : name == "h2" ? WebBlock::Kind::Heading2 : WebBlock::Kind::Heading3);
            return;
        }
        // Containers are flattened, not nested. A div holding "a", a paragraph "b" and then "c"
        // gives three paragraphs: the inner opening tag flushes "a", its closing tag flushes "b",
        // and "c" opens a block of its own through text().
        if (name == "p" || name == "div" || name == "blockquote" || name == "pre" || name == "section" ||
            name == "article" || name == "header" || name == "footer" || name == "main" || name == "nav") {
            if (closing) return flush();
            begin(WebBlock::Kind::Paragraph);
            return;
        }
        if (name == "ul" || name == "ol") {
            flush();
            if (closing) {
                if (!lists.empty()) lists.pop_back();
            } else if (int(lists.size()) < kMaxListDepth) {
                lists.push_back({name == "ol", 1});
            } else {
                // Past the limit the innermost entry is repeated, numbering included, so that the
                // closing tag still has one entry of its own to pop.
                lists.push_back(lists.back());
            }
            return;
        }
        if (name == "li") {
            if (closing) return flush();
            begin(WebBlock::Kind::ListItem);
            // An item outside any list still gets depth 1 and so the normal indent. begin() has
            // already ended the previous item, so a missing closing tag does no harm to the
            // numbering.
            current.depth = std::max(1, int(lists.size()));
            if (!lists.empty() && lists.back().ordered) current.ordinal = lists.back().next++;
            return;
        }
        if (name == "br") return lineBreak();
        if (name == "hr") {
            begin(WebBlock::Kind::Rule);
            flush();
            return;
        }
        // A space waiting before a change of style belongs to the text before it (a link does
        // not underline the space that leads to it).
        if (pendingSpace && inBlock && !current.spans.empty()) {
            append(" ");
            pendingSpace = false;
        }
        if (name == "b" || name == "strong") bold = std::max(0, bold + (closing ? -1 : 1));
        else if (name == "i" || name == "em") italic = std::max(0, italic + (closing ? -1 : 1));
        else if (name == "code" || name == "kbd" || name == "tt") code = std::max(0, code + (closing ? -1 : 1));
        else if (name == "a") href = closing ? std::string() : attribute(attributes, "href");
    }

    // Reads name and value pairs from left to right and returns the first match. Names are
    // lower-cased, so `wanted` must be lower case. A missing attribute and an empty one both give
    // an empty string. A quoted value may hold blanks and "/", an unquoted one ends at white
    // space, and an unclosed quote takes the rest.
    static std::string attribute(const std::string& attributes, const std::string& wanted) {
        std::size_t i = 0;
        while (i < attributes.size()) {
            while (i < attributes.size() && (isSpace(attributes[i]) || attributes[i] == '/')) ++i;
            std::size_t start = i;
            while (i < attributes.size() && !isSpace(attributes[i]) && attributes[i] != '=' && attributes[i] != '/') ++i;
            const std::string name = lowerAscii(std::string_view(attributes).substr(start, i - start));
            while (i < attributes.size() && isSpace(attributes[i])) ++i;
            std::string value;
            if (i < attributes.size() && attributes[i] == '=') {
                ++i;
                while (i < attributes.size() && isSpace(attributes[i])) ++i;
                if (i < attributes.size() && (attributes[i] == '"' || attributes[i] == '\'')) {
                    const char q = attributes[i++];
                    const std::size_t end = attributes.find(q, i);
                    value = attributes.substr(i, end == std::string::npos ? std::string::npos : end - i);
                    i = end == std::string::npos ? attributes.size() : end + 1;
                } else {
                    start = i;
                    while (i < attributes.size() && !isSpace(attributes[i])) ++i;
                    value = attributes.substr(start, i - start);
                }
            }
            if (name == wanted) {
                // Entities are decoded once the bounds of the value are known, so an encoded quote
                // inside it does not end it early.
                std::string v = decodeEntities(value);
                while (!v.empty() && isSpace(v.back())) v.pop_back();
                while (!v.empty() && isSpace(v.front())) v.erase(0, 1);
                return v;
            }
            if (name.empty() && i == start) ++i;
        }
        return {};
    }
};

}  // namespace

// Walks from one "<" to the next, passing the text between to text() and the tags to tag(). There
// is no error result: what cannot be read as a tag becomes text, and an unclosed comment swallows
// the rest of the page.
WebDocument parseWebDocument(std::string_view html) {
    if (html.size() > kMaxPageBytes) html = html.substr(0, kMaxPageBytes);
    // The cut above counts bytes and may split a character, so the clean-up comes after it. `s` is
    // a view into `valid`, which must outlive the loop.
    const std::string valid = gfx::text::sanitizeUtf8(std::string(html));
    std::string_view s = valid;
    Parser p;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t lt = s.find('<', i);
        if (lt == std::string_view::npos) {
            p.text(s.substr(i));
            break;
        }
        if (lt > i) p.text(s.substr(i, lt - i));
        // A "<" that opens no tag is text.
        const char next = lt + 1 < s.size() ? s[lt + 1] : ' ';
        // The cast is needed because std::isalpha is undefined for negative values, which the
        // bytes of non-ASCII text have where char is signed.
        if (!(std::isalpha(static_cast<unsigned char>(next)) || next == '/' || next == '!' || next == '?')) {
            p.text("<");
            i = lt + 1;
            continue;
        }
        if (s.compare(lt, 4, "<!--") == 0) {
            const std::size_t end = s.find("-->", lt + 4);
            i = end == std::string_view::npos ? s.size() : end + 3;
            continue;
        }
        const std::size_t gt = s.find('>', lt + 1);
        if (gt == std::string_view::npos) {
            p.text(s.substr(lt));
            break;
        }
        std::string_view inside = s.substr(lt + 1, gt - lt - 1);
        i = gt + 1;
        if (inside.empty() || inside[0] == '!' || inside[0] == '?') continue;
        const bool closing = inside[0] == '/';
        if (closing) inside.remove_prefix(1);
        std::size_t n = 0;
        while (n < inside.size() && !isSpace(inside[n]) && inside[n] != '/') ++n;
        const std::string name = lowerAscii(inside.substr(0, n));
        if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) {
            // Not a tag: the "<" was text.
            p.text(s.substr(lt, gt - lt + 1));
            continue;
        }
        // The rest of the tag goes along unparsed, and tag() looks into it just for a link's href.
        // For a self-closing br it is "/", because the name ends before the slash.
        p.tag(name, closing, std::string(inside.substr(n)));
    }
    p.flush();
    std::string& t = p.doc.title;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    return p.doc;
}

// Both "help" and "help.html" lead to web/help.html in the bundle. A name such as "v1.2" has the
// extension ".2" and becomes "v1.2.html".
std::string bundlePageURL(std::string_view name) {
    std::string file(name);
    if (fs::path(file).extension() != ".html") file += ".html";
    return "file://" + (base::Bundle::main().bundlePath() / "web" / file).lexically_normal().string();
}

// ---- Layout and drawing ----------------------------------------------------------------------------------------

namespace {

constexpr double kMargin = 20;

// One positioned piece of a line: a word, part of a long word, a list marker or a rule. `rect` is
// in the page's coordinates. A rule has empty text and the href "hr", so code that looks for links
// must leave that value out.
struct Fragment {
    gfx::AttributedString text;
    gfx::Rect rect;
    std::string href;
};

// `bold` affects body text alone; the headings have fixed weights.
gfx::Font blockFont(WebBlock::Kind kind, bool bold) {
    switch (kind) {
        case WebBlock::Kind::Heading1: return gfx::Font::systemFont(28, gfx::FontWeight::Bold);
        case WebBlock::Kind::Heading2: return gfx::Font::systemFont(22, gfx::FontWeight::Bold);
        case WebBlock::Kind::Heading3: return gfx::Font::systemFont(18, gfx::FontWeight::Semibold);
        default: return gfx::Font::systemFont(17, bold ? gfx::FontWeight::Semibold : gfx::FontWeight::Regular);
    }
}

gfx::TextAttributes spanAttributes(WebBlock::Kind kind, const WebSpan& span) {
    gfx::TextAttributes a;
    gfx::Font f = blockFont(kind, span.bold);
    if (span.italic) f = gfx::Font::systemFont(f.pointSize(), f.weight(), true);
    // The monospaced font replaces the bold or italic one chosen above instead of combining with
    // it. At 0.9 of the size, body code is 15.3 points against 17 for the text around it. If the
    // font is not found, the text font stays.
    if (span.code) {
        if (auto mono = gfx::Font::named("DejaVu Sans Mono", f.pointSize() * 0.9)) f = *mono;
    }
    a.font = f;
    a.foregroundColor = span.href.empty() ? gfx::Color::srgb255(28, 28, 30) : kit::tint();
    a.underline = !span.href.empty();
    return a;
}

double widthOf(const std::string& text, const gfx::TextAttributes& a) {
    return gfx::textSize(gfx::AttributedString(text, a)).width;
}

// Lays the blocks out in `width`; returns the fragments and the total height.
double layoutDocument(const WebDocument& doc, double width, std::vector<Fragment>& out) {
    // Starts from an empty list, so a caller may pass the one from an earlier layout. At a width
    // of 390, text runs from x = 20 to right = 370.
    out.clear();
    double y = kMargin;
    const double right = width - kMargin;
    for (std::size_t b = 0; b < doc.blocks.size(); ++b) {
        const WebBlock& block = doc.blocks[b];
        const bool heading = block.kind == WebBlock::Kind::Heading1 || block.kind == WebBlock::Kind::Heading2 ||
                             block.kind == WebBlock::Kind::Heading3;
        if (heading && b > 0) y += block.kind == WebBlock::Kind::Heading3 ? 8 : 14;
        if (block.kind == WebBlock::Kind::Rule) {
            gfx::TextAttributes a;
            out.push_back({gfx::AttributedString("", a), {kMargin, y + 8, right - kMargin, 1}, "hr"});
            y += 20;
            continue;
        }
        const gfx::Font base = blockFont(block.kind, false);
        // Measured from the block's plain font, so bold or code words do not change the line
        // spacing.
        const double lineHeight = std::ceil(base.lineHeight() * (heading ? 1.15 : 1.3));
        double left = kMargin;
        if (block.kind == WebBlock::Kind::ListItem) {
            // At depth 1 the text starts at 20 + 24 = 44 and the marker ends at 36. The marker is
            // placed by its right edge, so "9." and "10." line up at the dot.
            left += 24.0 * block.depth;
            gfx::TextAttributes a = spanAttributes(block.kind, WebSpan{});
            const std::string marker = block.ordinal > 0 ? std::to_string(block.ordinal) + "." : "\u2022";
            const double w = widthOf(marker, a);
            out.push_back({gfx::AttributedString(marker, a), {left - 8 - w, y, w, lineHeight}, {}});
        }
        double x = left;
        // True once a word stands on the line. It drops blanks at the start of a line and keeps an
        // overlong word that is already at the start from leaving an empty line above it.
        bool lineHasText = false;
        auto newLine = [&] {
            y += lineHeight;
            x = left;
            lineHasText = false;
        };
        for (const WebSpan& span : block.spans) {
            const gfx::TextAttributes a = spanAttributes(block.kind, span);
            // Words and the spaces between them; a line break starts a new line.
            std::size_t i = 0;
            const std::string& t = span.text;
            while (i < t.size()) {
                if (t[i] == '\n') {
                    newLine();
                    ++i;
                    continue;
                }
                std::size_t j = i;
                const bool space = t[i] == ' ';
                while (j < t.size() && t[j] != '\n' && (t[j] == ' ') == space) ++j;
                std::string word = t.substr(i, j - i);
                i = j;
                if (space) {
                    // A blank moves x but makes no fragment, so it is neither underlined nor part
                    // of a link's rectangle.
                    if (lineHasText) x += widthOf(" ", a);
                    continue;
                }
                double w = widthOf(word, a);
                if (x + w > right && lineHasText) newLine();
                // A word longer than the line is cut at character boundaries.
                while (x + w > right && !word.empty()) {
                    const std::vector<std::string> chars = base::text::characters(word);
                    // Binary search for the longest prefix that fits. With 10 characters of which
                    // 6 fit, mid is 6, 8 and 7, and lo ends at 6. mid rounds up, since otherwise
                    // lo = 6 and hi = 7 would repeat forever. lo starts at 1, so at least one
                    // character is taken per pass and the loop ends even when none fits.
                    std::size_t lo = 1, hi = chars.size();
                    while (lo < hi) {
                        const std::size_t mid = (lo + hi + 1) / 2;
                        std::string prefix;
                        for (std::size_t k = 0; k < mid; ++k) prefix += chars[k];
                        if (x + widthOf(prefix, a) <= right) lo = mid;
                        else hi = mid - 1;
                    }
                    std::string head, tail;
                    for (std::size_t k = 0; k < chars.size(); ++k) (k < lo ? head : tail) += chars[k];
                    const double hw = widthOf(head, a);
                    out.push_back({gfx::AttributedString(head, a), {x, y, hw, lineHeight}, span.href});
                    word = tail;
                    w = widthOf(word, a);
                    newLine();
                }
                if (word.empty()) continue;
                out.push_back({gfx::AttributedString(word, a), {x, y, w, lineHeight}, span.href});
                x += w;
                lineHasText = true;
            }
        }
        // newLine() has not closed the last line, so its height is added here. The gap after the
        // block comes on top of the 14 or 8 that a later heading adds before itself.
        y += lineHeight;
        y += heading ? 6 : block.kind == WebBlock::Kind::ListItem ? 4 : 12;
    }
    return y + kMargin;
}

}  // namespace

// The drawn page, inside the scroll view.
struct WebView::Page : ui::View {
    // The fragments belong to `document` as laid out at `laidOutWidth`. The value -1 equals no
    // real width and so forces a new layout.
    std::vector<Fragment> fragments;
    WebDocument document;
    double laidOutWidth = -1;

    void setDocument(WebDocument d) {
        document = std::move(d);
        laidOutWidth = -1;
        // Before the view has a width, relayout() returns at once and laidOutWidth stays -1, which
        // leaves the work to the next layoutSubviews().
        relayout(bounds().width());
    }
    // Returns the height the page needs.
    double relayout(double width) {
        if (width <= 0) return 0;
        const double h = layoutDocument(document, width, fragments);
        laidOutWidth = width;
        setNeedsDisplay();
        return h;
    }
    void drawRect(gfx::BitmapContext& ctx, const gfx::Rect&) override {
        for (const Fragment& f : fragments) {
            if (f.href == "hr" && f.text.empty()) {
                ctx.setFillColor(kit::separator());
                ctx.fillRect(f.rect);
                continue;
            }
            // Each line is as tall as its block's line height: the text sits at its bottom.
            const gfx::Size s = gfx::textSize(f.text);
            gfx::drawText(f.text, gfx::Point{f.rect.minX(), f.rect.maxY() - s.height - 2}, ctx);
        }
    }

protected:
    void initView() override {
        enableDrawRect();
        setBackgroundColor(gfx::Color::whiteColor());
    }
};

WebView::WebView() = default;
WebView::~WebView() = default;

void WebView::initView() {
    setBackgroundColor(gfx::Color::whiteColor());
    scroll_ = ui::make<ui::ScrollView>();
    scroll_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    scroll_->setAlwaysBounceVertical(true);
    scroll_->setShowsHorizontalScrollIndicator(false);
    addSubview(scroll_);
    page_ = ui::make<Page>();
    scroll_->addSubview(page_);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget([this](ui::GestureRecognizer& r) {
        if (r.state() != ui::GestureRecognizerState::Ended) return;
        // The tap is converted to the page's coordinates, in which the fragments are stored. The
        // negative insets widen a word by 2 at each side and 4 above and below, and the first
        // match wins where widened areas overlap.
        const gfx::Point p = r.locationInView(page_.get());
        for (const Fragment& f : page_->fragments)
            if (!f.href.empty() && f.href != "hr" && f.rect.insetBy(-2, -4).contains(p)) {
                followLink(f.href);
                return;
            }
    });
    addGestureRecognizer(tap);
}

void WebView::layoutSubviews() {
    const gfx::Rect b = bounds();
    scroll_->setFrame(b);
    double h = 0;
    // At an unchanged width the fragments are already right, but their height is not stored, so
    // the layout runs again to get it. This happens after show(), because setDocument() lays the
    // page out and drops the height. The page is then made at least as tall as the view.
    if (page_->laidOutWidth != b.width()) h = page_->relayout(b.width());
    else if (!page_->fragments.empty()) h = layoutDocument(page_->document, b.width(), page_->fragments);
    h = std::max(h, b.height());
    page_->setFrame({0, 0, b.width(), h});
    scroll_->setContentSize({b.width(), h});
}

ui::ScrollView* WebView::scrollView() const { return scroll_.get(); }

// Gives one entry per fragment, not per link: a link of three words yields three pairs with the
// same address. Rectangles are in this view's coordinates.
std::vector<std::pair<std::string, gfx::Rect>> WebView::linkFrames() const {
    std::vector<std::pair<std::string, gfx::Rect>> out;
    for (const Fragment& f : page_->fragments)
        if (!f.href.empty() && f.href != "hr")
            out.emplace_back(f.href, page_->convertRectTo(f.rect, this));
    return out;
}

void WebView::setProgress(double p) {
    progress_ = p;
    if (estimatedProgressChanged) estimatedProgressChanged(p);
}

// Runs one delayed stage of a load on the main queue. Nothing happens if the view is gone or
// generation_ has moved on. Progress is reported before `then` runs, so `then` sees the new value.
void WebView::step(unsigned long generation, double progress, std::function<void()> then) {
    base::DispatchQueue::main().asyncAfter(kLoadStepSeconds, [w = weakSelf<WebView>(), generation, progress,
                                                              then = std::move(then)] {
        auto self = w.lock();
        if (!self || self->generation_ != generation) return;
        self->setProgress(progress);
        if (then) then();
    });
}

void WebView::show(WebDocument document) {
    // Copied here and moved below: the view and the drawn page each keep their own document. A new
    // layout is requested because the content height changes with the text.
    document_ = document;
    page_->setDocument(std::move(document));
    scroll_->setContentOffset({0, 0});
    setNeedsLayout();
}

// Shows the reason as a page of its own, then reports through didFailNavigation and not
// didFinishNavigation. Progress still goes to 1.0, which hides the controller's loading bar.
void WebView::fail(const std::string& address, const std::string& why) {
    base::log::warning("the page " + address + " cannot be shown: " + why);
    WebDocument d;
    d.title = base::localized("Cannot Open the Page");
    WebBlock h, p;
    h.kind = WebBlock::Kind::Heading1;
    h.spans.push_back(WebSpan{d.title, false, false, false, {}});
    p.spans.push_back(WebSpan{why, false, false, false, {}});
    d.blocks = {h, p};
    show(std::move(d));
    loading_ = false;
    setProgress(1.0);
    if (didFailNavigation) didFailNavigation(why);
}

void WebView::stopLoading() {
    // Pending stages compare their number with this one and return, so no callback follows and
    // progress_ keeps its last value.
    ++generation_;
    loading_ = false;
}

void WebView::loadHTMLString(const std::string& html) {
    const unsigned long g = ++generation_;
    loading_ = true;
    url_ = "about:blank";
    setProgress(0.1);
    // Capturing a bare `this` works because step() holds a strong reference while it calls `then`.
    // The page appears at 0.5; 0.9 and 1.0 follow one step apart, and loading_ is cleared before
    // didFinishNavigation runs.
    step(g, 0.5, [this, g, html] {
        show(parseWebDocument(html));
        step(g, 0.9, [this, g] {
            step(g, 1.0, [this] {
                loading_ = false;
                if (didFinishNavigation) didFinishNavigation();
            });
        });
    });
}

void WebView::loadURL(const std::string& address) {
    const unsigned long g = ++generation_;
    url_ = address;
    loading_ = true;
    setProgress(0.1);
    const std::string scheme = ui::Application::schemeOf(address);
    if (scheme == "http" || scheme == "https") {
        ui::Application::shared().openURL(address, [w = weakSelf<WebView>(), g, address](bool opened) {
            auto self = w.lock();
            // The answer may come after another load has begun, so the generation is checked here
            // as well as in step().
            if (!self || self->generation_ != g) return;
            if (!opened) {
                self->fail(address, base::localized("No web browser could open this address."));
                return;
            }
            // The address is put into markup that parseWebDocument reads back. An address
            // containing "&lt;" is written as "&amp;lt;" and decoded to "&lt;" again; unescaped,
            // it would turn into "<".
            std::string escaped;
            for (char c : address) {
                if (c == '&') escaped += "&amp;";
                else if (c == '<') escaped += "&lt;";
                else if (c == '"') escaped += "&quot;";
                else escaped += c;
            }
            const std::string notice = "<title>" + base::localized("Opened in Your Browser") + "</title><h1>" +
                                       base::localized("Opened in Your Browser") + "</h1><p>" +
                                       base::localized("This page opened in your web browser:") + "</p><p><a href=\"" +
                                       escaped + "\">" + escaped + "</a></p>";
            self->step(g, 0.5, [self, g, notice] {
                self->show(parseWebDocument(notice));
                self->step(g, 1.0, [self] {
                    self->loading_ = false;
                    if (self->didFinishNavigation) self->didFinishNavigation();
                });
            });
        });
        return;
    }

    // A page of the bundle.
    const fs::path webFolder = base::Bundle::main().bundlePath() / "web";
    fs::path file;
    if (address.rfind("file://", 0) == 0) {
        file = fs::path(address.substr(7));
    } else if (scheme.empty() && !address.empty() && address.find('/') == std::string::npos) {
        // A bare name such as "help" means web/help.html in the bundle. An address with no scheme
        // but with a slash falls through to the failure below.
        file = webFolder / address;
        if (file.extension() != ".html") file += ".html";
    } else {
        // Fails through step(), so the caller gets didFailNavigation after loadURL() has returned
        // and not from within it.
        step(g, 1.0, [this, address] { fail(address, base::localized("Only the application's own pages and web addresses can be opened.")); });
        return;
    }
    // Only files inside the web folder, after every link and ".." is resolved.
    std::error_code ec;
    // The second call reuses ec, so a failure to resolve `file` shows up as an empty `real`, which
    // the prefix test rejects. The "/" added to the root keeps a sibling such as "web-old" from
    // matching "web".
    const fs::path real = fs::weakly_canonical(file, ec);
    const fs::path root = fs::weakly_canonical(webFolder, ec);
    const std::string realText = real.string(), rootText = root.string() + "/";
    if (ec || realText.compare(0, rootText.size(), rootText) != 0) {
        step(g, 1.0, [this, address] { fail(address, base::localized("The page is not one of the application's pages.")); });
        return;
    }
    // Reading happens off the main queue with a weak reference alone; the view is locked and
    // touched again on the main queue. The resolved path is read, the same one the folder test
    // compared.
    base::DispatchQueue::global().async([w = weakSelf<WebView>(), g, real, address] {
        base::Result<std::string> html = base::files::readTextFile(real, kMaxPageBytes);
        base::DispatchQueue::main().async([w, g, html = std::move(html), address] {
            auto self = w.lock();
            if (!self || self->generation_ != g) return;
            if (!html) {
                self->fail(address, base::localized("The page could not be read."));
                return;
            }
            self->setProgress(0.5);
            WebDocument doc = parseWebDocument(*html);
            // `mutable` lets the document be moved into show(); in a const lambda std::move would
            // copy it.
            self->step(g, 0.9, [self, g, doc = std::move(doc)]() mutable {
                self->show(std::move(doc));
                self->step(g, 1.0, [self] {
                    self->loading_ = false;
                    if (self->didFinishNavigation) self->didFinishNavigation();
                });
            });
        });
    });
}

void WebView::followLink(const std::string& href) {
    // Links within the page are ignored, as there are no anchors to scroll to. A "file" link goes
    // on to loadURL(), whose folder test still applies.
    if (href.empty() || href[0] == '#') return;
    const std::string scheme = ui::Application::schemeOf(href);
    if (scheme == "mailto") {
        ui::Application::shared().openURL(href);
        return;
    }
    if (scheme == "http" || scheme == "https") {
        // Web addresses go straight to the browser; the page stays.
        ui::Application::shared().openURL(href);
        return;
    }
    if (!scheme.empty() && scheme != "file") {
        base::log::warning("a link to \"" + href + "\" is not followed");
        return;
    }
    // A relative link: beside the current page.
    std::string target = href;
    if (scheme.empty()) {
        // From web/guide/a.html, "../b.html#top" loses its "#top" and becomes web/b.html. When the
        // current page is no file, such as the notice for a web address, the web folder is the
        // base. An href starting with "/" replaces the base altogether and is then up to
        // loadURL()'s test.
        fs::path here = url_.rfind("file://", 0) == 0 ? fs::path(url_.substr(7)).parent_path()
                                                      : base::Bundle::main().bundlePath() / "web";
        const std::size_t cut = target.find_first_of("#?");
        if (cut != std::string::npos) target.resize(cut);
        if (target.empty()) return;
        target = "file://" + (here / target).lexically_normal().string();
    }
    loadURL(target);
}

// ---- The screen ----------------------------------------------------------------------------------------------

struct WebPageController::Views {
    // These stay null until viewDidLoad() fills them, so webView() and progressView() return null
    // before that.
    std::shared_ptr<kit::TitleBar> bar;
    std::shared_ptr<ui::Button> backButton;
    ui::ViewPtr progressView;
    std::shared_ptr<WebView> webView;
};

WebPageController::WebPageController(std::string webURL, std::string navigationTitle)
    : webURL_(std::move(webURL)), navigationTitle_(std::move(navigationTitle)), views_(std::make_shared<Views>()) {}

WebView* WebPageController::webView() const { return views_->webView.get(); }
ui::View* WebPageController::progressView() const { return views_->progressView.get(); }

void WebPageController::viewDidLoad() {
    Views& v = *views_;
    ui::View& root = *view();
    root.setBackgroundColor(gfx::Color::whiteColor());
    v.webView = ui::make<WebView>();
    root.addSubview(v.webView);
    v.bar = ui::make<kit::TitleBar>();
    v.bar->setTitle(navigationTitle_);
    v.backButton = kit::makeIconButton(kit::icons::ChevronLeft, 30);
    kit::onTap(*v.backButton, [w = weakSelf<WebPageController>()] {
        if (auto self = w.lock()) self->closeAction();
    });
    v.bar->setLeftButton(v.backButton);
    root.addSubview(v.bar);
    v.progressView = ui::make<ui::View>();
    v.progressView->setBackgroundColor(gfx::Color::p3(4, 178, 106));
    root.addSubview(v.progressView);
    // Set before loadURL(), which reports 0.1 at once; set later, it would miss that first value.
    // The weak reference keeps the view's callback from holding on to the controller that owns it.
    v.webView->estimatedProgressChanged = [w = weakSelf<WebPageController>()](double p) {
        if (auto self = w.lock()) self->progressDidChange(p);
    };
    v.webView->loadURL(webURL_);
}

void WebPageController::viewDidLayoutSubviews() {
    Views& v = *views_;
    const gfx::Rect b = view()->bounds();
    v.bar->setTopInset(view()->safeAreaInsets().top);
    v.bar->setFrame({0, 0, b.width(), v.bar->preferredHeight()});
    const double top = v.bar->frame().maxY();
    // The strip covers the top 2 points of the web view, which starts at the same y. It was added
    // last and so lies above it.
    v.progressView->setFrame(loadingBarFrame(top, b.width(), progress_));
    v.webView->setFrame({0, top, b.width(), std::max(0.0, b.height() - top)});
}

// The threshold is the float value, slightly above 0.98, so an estimate of exactly 0.98 still
// shows the bar. Of the values the loads report, 0.1, 0.5 and 0.9 show it and 1.0 hides it.
bool loadingBarHidden(double estimate) { return estimate >= double(0.98f); }

gfx::Rect loadingBarFrame(double top, double width, double progress) { return {0, top, width * progress, 2}; }

void WebPageController::progressDidChange(double estimate) {
    // Stored even when no view is loaded, so a later viewDidLayoutSubviews() sizes the strip from
    // the latest value. At 0.5 in a width of 390 it is 195 wide.
    progress_ = estimate;
    if (!isViewLoaded()) return;
    views_->progressView->setHidden(loadingBarHidden(estimate));
    const gfx::Rect b = view()->bounds();
    views_->progressView->setFrame(loadingBarFrame(views_->bar->frame().maxY(), b.width(), progress_));
}

void WebPageController::closeAction() {
    // Disabled at once, so a second tap during the animation does not close another screen. The
    // controller is popped when another one lies beneath it in the navigation stack and dismissed
    // otherwise.
    if (views_->backButton) views_->backButton->setEnabled(false);
    ui::NavigationController* nav = navigationController();
    if (nav && nav->viewControllers().size() > 1) nav->popViewControllerAnimated(true);
    else dismiss(true);
}

}  // namespace services
