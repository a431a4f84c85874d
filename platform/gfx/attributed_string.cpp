/*
 * Keeps styled text as UTF-8 together with the byte offset of each user-perceived character and a
 * list of attribute runs. Qt finds the character boundaries, and these offsets translate character
 * ranges into byte ranges. Edits expand the runs to one attribute set per character, change that
 * list and compress it again, so equal neighbours end up in one run. The text and its offsets must
 * be in place before the runs are rebuilt, because the runs take their byte ranges from the
 * offsets.
 */
#include "platform/gfx/attributed_string.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace gfx {

namespace text {

std::string sanitizeUtf8(const std::string& utf8) {
    QByteArray bytes = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Qt reports boundaries as UTF-16 indexes, so a table maps them back to UTF-8 offsets. For "a"
// followed by a four-byte emoji the table is 0, 1, 1, 5 and the result 0, 1, 5. The offsets fit
// the input only if it is valid UTF-8, since a malformed byte is counted as the three bytes of
// U+FFFD. Empty text gives a single 0, hence a length of 0.
std::vector<std::size_t> graphemeBoundaries(const std::string& utf8) {
    std::vector<std::size_t> out{0};
    if (utf8.empty()) return out;
    QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // UTF-8 offset of each UTF-16 index.
    std::vector<std::size_t> byteAt(static_cast<std::size_t>(s.size()) + 1, 0);
    std::size_t bytes = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        byteAt[static_cast<std::size_t>(i)] = bytes;
        char16_t u = s.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s.at(i + 1).unicode())) {
            // Both halves of a surrogate pair map to the start of the same four-byte sequence.
            byteAt[static_cast<std::size_t>(i) + 1] = bytes;
            bytes += 4;
            ++i;
        } else if (u < 0x80) {
            bytes += 1;
        } else if (u < 0x800) {
            bytes += 2;
        } else {
            bytes += 3;
        }
    }
    byteAt[static_cast<std::size_t>(s.size())] = bytes;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype pos;
    while ((pos = finder.toNextBoundary()) > 0) {
        std::size_t b = byteAt[static_cast<std::size_t>(pos)];
        if (b > out.back()) out.push_back(b);
    }
    if (out.back() != bytes) out.push_back(bytes);
    return out;
}

std::size_t characterCount(const std::string& utf8) { return graphemeBoundaries(utf8).size() - 1; }

}  // namespace text

TextAttributes TextAttributes::styled(const Font& font, const std::optional<Color>& color, TextAlignment alignment) {
    TextAttributes a;
    a.font = font;
    if (color) a.foregroundColor = color;
    ParagraphStyle ps;
    ps.alignment = alignment;
    a.paragraphStyle = ps;
    return a;
}

// A zero width or offset and a false underline count as unset, so merging cannot clear them;
// setAttributes can. The paragraph style is replaced as a whole: one that sets only an alignment
// also resets the line spacing to its default.
void TextAttributes::merge(const TextAttributes& o) {
    if (o.font) font = o.font;
    if (o.foregroundColor) foregroundColor = o.foregroundColor;
    if (o.paragraphStyle) paragraphStyle = o.paragraphStyle;
    if (o.strokeColor) strokeColor = o.strokeColor;
    if (o.strokeWidth != 0) strokeWidth = o.strokeWidth;
    if (o.kerning) kerning = o.kerning;
    if (o.shadow) shadow = o.shadow;
    if (o.baselineOffset != 0) baselineOffset = o.baselineOffset;
    if (o.underline) underline = true;
    if (o.underlineColor) underlineColor = o.underlineColor;
}

AttributedString::AttributedString(std::string text, TextAttributes attributes)
    : text_(text::sanitizeUtf8(text)) {
    breaks_ = text::graphemeBoundaries(text_);
    // Needs breaks_ filled first, as length() reads it. Empty text gets no run, so its attributes
    // are dropped.
    if (!text_.empty()) runs_.push_back(Run{0, text_.size(), {0, length()}, std::move(attributes)});
}

std::size_t AttributedString::byteOffset(std::size_t characterIndex) const {
    return breaks_[std::min(characterIndex, length())];
}

std::vector<TextAttributes> AttributedString::perCharacter() const {
    std::vector<TextAttributes> out(length());
    for (const auto& r : runs_) {
        for (std::size_t i = r.characters.location; i < r.characters.end() && i < out.size(); ++i) out[i] = r.attributes;
    }
    return out;
}

// Expects breaks_ to describe the current text already and one entry per character. For "abc" with
// attributes A, A, B it builds two runs, bytes 0 to 2 and 2 to 3.
void AttributedString::rebuildRuns(const std::vector<TextAttributes>& per) {
    runs_.clear();
    for (std::size_t i = 0; i < per.size(); ++i) {
        if (!runs_.empty() && runs_.back().attributes == per[i]) {
            runs_.back().characters.length++;
            runs_.back().byteEnd = breaks_[i + 1];
        } else {
            runs_.push_back(Run{breaks_[i], breaks_[i + 1], {i, 1}, per[i]});
        }
    }
}

void AttributedString::setAttributes(const TextAttributes& attributes, CharacterRange range) {
    std::size_t start = std::min(range.location, length());
    // Limits the length to what remains before adding, so a huge length cannot overflow. With 5
    // characters, location 3 and the largest length give an end of 3 + 2 = 5.
    std::size_t end = std::min(length(), start + std::min(range.length, length() - start));
    if (start >= end) return;
    auto per = perCharacter();
    for (std::size_t i = start; i < end; ++i) per[i] = attributes;
    rebuildRuns(per);
}

void AttributedString::addAttributes(const TextAttributes& attributes, CharacterRange range) {
    std::size_t start = std::min(range.location, length());
    std::size_t end = std::min(length(), start + std::min(range.length, length() - start));
    if (start >= end) return;
    auto per = perCharacter();
    // Unlike setAttributes, this keeps whatever the new attributes leave unset.
    for (std::size_t i = start; i < end; ++i) per[i].merge(attributes);
    rebuildRuns(per);
}

TextAttributes AttributedString::attributesAt(std::size_t index, CharacterRange* effective) const {
    for (const auto& r : runs_) {
        if (index >= r.characters.location && index < r.characters.end()) {
            if (effective) *effective = r.characters;
            return r.attributes;
        }
    }
    if (effective) *effective = {length(), 0};
    return {};
}

// Reads everything it needs before changing a member, so a string can be appended to itself.
void AttributedString::append(const AttributedString& other) {
    if (other.empty()) return;
    auto per = perCharacter();
    auto otherPer = other.perCharacter();
    std::string joined = text_ + other.text_;
    auto newBreaks = text::graphemeBoundaries(joined);
    // Joining can merge the last character of this text with the first of the other (a combining
    // mark, a joiner); the merged character keeps this text's attributes.
    std::vector<TextAttributes> merged;
    merged.reserve(newBreaks.size());
    // i and j follow the old character that contains each new boundary, and move only forward. A
    // new boundary can fall inside an old character: half a flag emoji (4 bytes) followed by a
    // whole flag (8 bytes) regroups at 0, 8 and 12, and offset 4 in the other text still belongs
    // to its character 0.
    std::size_t i = 0, j = 0;
    for (std::size_t k = 0; k + 1 < newBreaks.size(); ++k) {
        std::size_t b = newBreaks[k];
        if (b < text_.size()) {
            while (i + 1 < breaks_.size() - 1 && breaks_[i + 1] <= b) ++i;
            merged.push_back(per.empty() ? TextAttributes{} : per[std::min(i, per.size() - 1)]);
        } else {
            std::size_t ob = b - text_.size();
            while (j + 1 < other.breaks_.size() - 1 && other.breaks_[j + 1] <= ob) ++j;
            merged.push_back(otherPer[std::min(j, otherPer.size() - 1)]);
        }
    }
    text_ = std::move(joined);
    breaks_ = std::move(newBreaks);
    rebuildRuns(merged);
}

AttributedString AttributedString::substring(CharacterRange range) const {
    std::size_t start = std::min(range.location, length());
    std::size_t end = std::min(length(), start + std::min(range.length, length() - start));
    AttributedString out;
    out.text_ = text_.substr(breaks_[start], breaks_[end] - breaks_[start]);
    out.breaks_.clear();
    // Shifts the existing boundaries instead of searching again. With boundaries 0, 1, 3, 4 and
    // the range {1, 2}, the copy gets bytes 1 to 4 and boundaries 0, 2, 3. An empty range leaves
    // the single 0 that length() relies on.
    for (std::size_t k = start; k <= end; ++k) out.breaks_.push_back(breaks_[k] - breaks_[start]);
    auto per = perCharacter();
    out.rebuildRuns(std::vector<TextAttributes>(per.begin() + static_cast<std::ptrdiff_t>(start),
                                                per.begin() + static_cast<std::ptrdiff_t>(end)));
    return out;
}

// Byte ranges are not compared, as operator== has already found the texts equal. Comparing run by
// run works because equal neighbours are always joined, so the same styling is not split in
// different ways.
bool AttributedString::sameRuns(const AttributedString& other) const {
    if (runs_.size() != other.runs_.size()) return false;
    for (std::size_t k = 0; k < runs_.size(); ++k) {
        if (!(runs_[k].characters == other.runs_[k].characters) || !(runs_[k].attributes == other.runs_[k].attributes))
            return false;
    }
    return true;
}

}  // namespace gfx
