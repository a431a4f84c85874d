/*
 * Lays out attributed text with Qt and keeps the result as positioned glyph runs, underlines and
 * line records, which can then be measured, turned into outlines or drawn into a bitmap context.
 * The constructor does the whole layout: the text is split into paragraphs, Qt breaks each into
 * lines, the lines are stacked until the box or the line limit is full, shortened where the mode
 * asks for it, aligned, and their glyphs collected. Coordinates stay in text space, y down, until
 * drawing or an outline request maps them to the caller's rectangle and orientation. Shrinking to
 * fit is a search over whole layouts at different font scales. Without a Qt GUI application object
 * a layout comes out empty.
 */
#include "platform/gfx/text_layout.h"

#include <atomic>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <optional>

#include "platform/base/log.h"
#include "platform/gfx/context.h"
#include "platform/gfx/internal/qt_bridge.h"

namespace gfx {
namespace {

// Line width used for "no width": wide enough for any real line, small enough for Qt's fixed point.
constexpr double kUnbounded = 1.0e6;
const char* const kEllipsis = "\xE2\x80\xA6";   // U+2026

// Qt's font code needs a QGuiApplication, so layout() asks here first and leaves its result empty
// on false. The warning is logged once per process, however many texts are tried.
bool guiReady() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
    static std::once_flag once;
    std::call_once(once, [] { base::log::warning("text needs a GUI application object; nothing is laid out"); });
    return false;
}

// Tests for a separator starting at byte i, which must lie inside the string. `len` is written
// only on true and tells the caller how many bytes to pass over: in "a\r\nb" the test at byte 1
// gives 2, so the pair ends one paragraph, not two, and the next begins at byte 3.
bool isParagraphSeparator(const std::string& s, std::size_t i, std::size_t* len) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n') {
        *len = 1;
        return true;
    }
    if (c == '\r') {
        *len = (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
        return true;
    }
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        static_cast<unsigned char>(s[i + 2]) == 0xA9) {   // U+2029
        *len = 3;
        return true;
    }
    return false;
}

// UTF-16 length of valid UTF-8 bytes.
int utf16Length(const char* p, std::size_t n) {
    // Continuation bytes add nothing and a lead byte adds one unit, or two when it opens a
    // four-byte sequence, which UTF-16 writes as a surrogate pair. So "é" (two bytes) counts 1 and
    // an emoji of four bytes counts 2.
    int units = 0;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if ((c & 0xC0) == 0x80) continue;
        units += (c >= 0xF0) ? 2 : 1;
    }
    return units;
}

double alignmentFactor(TextAlignment a) {
    switch (a) {
        case TextAlignment::Center: return 0.5;
        case TextAlignment::Right: return 1.0;
        default: return 0.0;
    }
}

// Clipping and the truncating modes keep a paragraph on one line; the two wrapping modes alone may
// break it.
bool singleLineMode(LineBreakMode m) { return m != LineBreakMode::WordWrap && m != LineBreakMode::CharWrap; }

// The fallback font serves both the layout and the stroke width in draw(), so the two agree on the
// size of text that names no font.
Font fontOf(const TextAttributes& a) { return a.font ? *a.font : Font::systemFont(12); }

// Maps text space, where y runs down, to the caller's space. In a y-up space y is negated from an
// anchor: the rectangle's top edge with line fragment origin, else rect.y() itself, where the
// first baseline goes. With a rectangle at y 10 and 50 high, text y 20 lands at 60 - 20 = 40.
AffineTransform textToUser(const Rect& rect, TextOrientation o, bool fragmentOrigin) {
    if (o == TextOrientation::YUp) {
        double anchor = fragmentOrigin ? rect.y() + rect.height() : rect.y();
        return {1, 0, 0, -1, rect.x(), anchor};
    }
    return AffineTransform::translation(rect.x(), rect.y());
}

// A negative determinant means the matrix mirrors the axes, which is taken as a y-down space.
// Rotation and positive scaling leave the sign alone, so a turned context still resolves the same
// way. The answer holds for the matrix at the time of the call.
TextOrientation resolveOrientation(const BitmapContext& ctx, TextOrientation o) {
    if (o != TextOrientation::Automatic) return o;
    AffineTransform m = ctx.getCTM();
    return (m.a * m.d - m.b * m.c) < 0 ? TextOrientation::YDown : TextOrientation::YUp;
}

}  // namespace

// ------------------------------------------------------------------------------------------------

struct TextLayout::Impl {
    // Glyphs of one font and one attribute set on one line. `attr` indexes `attributes` and `line`
    // indexes `placed`; the positions already include the line's alignment and baseline, but not
    // the shift shiftsFor() adds at drawing time.
    struct GlyphRun {
        QRawFont font;
        QVector<quint32> glyphs;
        QVector<QPointF> positions;   // text space
        int attr = 0;
        int line = 0;
    };
    // Kept apart from the glyphs because draw() fills underlines in a colour that may differ from
    // the text's. The indexes mean the same as in GlyphRun.
    struct Underline {
        QRectF rect;                  // text space
        int attr = 0;
        int line = 0;
    };
    // One paragraph (or an elided line) laid out by Qt.
    struct Para {
        std::unique_ptr<QTextLayout> layout;
        // The part of one attribute run that falls inside this paragraph. Offsets count UTF-16
        // units from the paragraph's start, as Qt does, and the baseline offset is already scaled,
        // positive meaning raised.
        struct Piece {
            int start16 = 0, len16 = 0;
            int attr = 0;
            double baselineOffset = 0;
            bool underline = false;
            QFont font;
        };
        std::vector<Piece> pieces;
        std::vector<int> charStart16;   // UTF-16 start of each character, then the length
        std::size_t firstChar = 0;      // source index of the first character
        ParagraphStyle style;
        QFont baseFont;
    };
    // One line that made it into the result. `para` points at an object owned through `paras`,
    // which holds unique_ptrs, so the pointer stays good while that vector grows.
    struct Placed {
        Para* para = nullptr;
        int lineIndex = 0;              // in para->layout
        TextLineInfo info;
        // The ascent Qt itself used, before raised runs enlarge the line. Qt's glyph positions are
        // relative to it, so extractGlyphs() needs this value and not info.ascent.
        double qtAscent = 0;
        double alignFactor = 0;
    };

    // Distinct attribute sets in order of first use. draw() paints them in this order, one pass
    // for each.
    std::vector<TextAttributes> attributes;
    std::vector<std::unique_ptr<Para>> paras;
    std::vector<Placed> placed;
    std::vector<TextLineInfo> lines;
    std::vector<GlyphRun> runs;
    std::vector<Underline> underlines;
    Rect bounds;
    double boxWidth = 0;           // 0: no width
    // The width the lines were aligned in: the box, or the widest line when there is no box.
    double alignWidth = 0;
    bool fragmentOrigin = true;
    bool deviceMetrics = false;
    // Set when lines were dropped because the height or the line limit was reached.
    bool leftOut = false;
    // Set when a line was replaced by a shortened copy with an ellipsis.
    bool elided = false;
    // Set when a line in Clip mode is wider than the box. Its glyphs are all kept, and draw() cuts
    // them off at the edge.
    bool clipped = false;
    // Set when a wrapped line is still wider than the box. It makes fits() false but does not
    // count as truncated.
    bool overflow = false;
    // Multiplies font sizes, kerning and baseline offsets. It must be set before layout() runs,
    // since the fonts are made there.
    double scale = 1;
    unsigned options = 0;

    // Equal attribute sets share one index, so runs that look the same end up in one path and are
    // painted together in draw().
    int intern(const TextAttributes& a) {
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            if (attributes[i] == a) return static_cast<int>(i);
        }
        attributes.push_back(a);
        return static_cast<int>(attributes.size() - 1);
    }

    // The kerning attribute is extra space after each character in absolute units, so it is scaled
    // along with the font. Zero or no value leaves the font's own spacing.
    QFont qfontFor(const TextAttributes& a) const {
        QFont f = qt::toQFont(fontOf(a), scale);
        f.setKerning(true);
        if (a.kerning && *a.kerning != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, *a.kerning * scale);
        return f;
    }

    // Lays out the bytes [b0, b1) of `s` (one paragraph, no separators) with Qt.
    Para* buildPara(const AttributedString& s, std::size_t b0, std::size_t b1, std::size_t firstChar,
                    const TextAttributes& emptyAttrs, double width, bool singleLine) {
        // `emptyAttrs` gives the font and style when no run overlaps the range, as in a blank
        // paragraph. A width of 0 or less means no limit. The paragraph goes into `paras`, and the
        // pointer returned lives as long as this Impl.
        auto para = std::make_unique<Para>();
        para->firstChar = firstChar;
        const std::string& text = s.string();
        QString q = QString::fromUtf8(text.data() + b0, static_cast<qsizetype>(b1 - b0));

        // Character starts in UTF-16 units.
        std::size_t c0 = 0;
        while (c0 < s.length() && s.byteOffset(c0) < b0) ++c0;
        // Records where each character starts in UTF-16, going one past the last character so that
        // the end is recorded too. For "a", "é" and a four-byte emoji the byte offsets 0, 1, 3, 7
        // become 0, 1, 2, 4.
        for (std::size_t c = c0; c <= s.length() && s.byteOffset(c) <= b1; ++c) {
            para->charStart16.push_back(utf16Length(text.data() + b0, s.byteOffset(c) - b0));
            if (s.byteOffset(c) == b1) break;
        }
        // The last entry must equal the length of Qt's string: makePlaced() compares a line's end
        // with it and takes the number of characters from the size of the table.
        if (para->charStart16.empty() || para->charStart16.back() != q.size()) para->charStart16.push_back(static_cast<int>(q.size()));

        QList<QTextLayout::FormatRange> formats;
        const TextAttributes* first = nullptr;
        for (const auto& run : s.runs()) {
            // Runs may cross paragraph borders, so each is cut to this paragraph's bytes; those
            // with nothing left inside are passed over.
            std::size_t rb = std::max(run.byteStart, b0), re = std::min(run.byteEnd, b1);
            if (rb >= re) continue;
            if (!first) first = &run.attributes;
            Para::Piece piece;
            piece.start16 = utf16Length(text.data() + b0, rb - b0);
            piece.len16 = utf16Length(text.data() + rb, re - rb);
            piece.attr = intern(run.attributes);
            piece.baselineOffset = run.attributes.baselineOffset * scale;
            piece.underline = run.attributes.underline;
            piece.font = qfontFor(run.attributes);
            QTextLayout::FormatRange fr;
            fr.start = piece.start16;
            fr.length = piece.len16;
            // All font properties are taken from the piece's font, so nothing of the paragraph's
            // base font shows through.
            fr.format.setFont(piece.font, QTextCharFormat::FontPropertiesAll);
            fr.format.setFontKerning(true);
            if (run.attributes.kerning && *run.attributes.kerning != 0) {
                fr.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                fr.format.setFontLetterSpacing(*run.attributes.kerning * scale);
            }
            formats.push_back(fr);
            para->pieces.push_back(std::move(piece));
        }
        // The first run inside the paragraph decides its style and base font. The base font also
        // gives a blank paragraph its line height.
        const TextAttributes& lead = first ? *first : emptyAttrs;
        para->style = lead.paragraphStyle ? *lead.paragraphStyle : ParagraphStyle::defaultStyle();
        para->baseFont = qfontFor(lead);

        para->layout = std::make_unique<QTextLayout>(q, para->baseFont);
        para->layout->setFormats(formats);
        QTextOption opt;
        // Justifying needs an edge to stretch to and lines that wrap, so without a width, or on a
        // single line, it falls back to left. Centre and right are left to layout(), which moves
        // whole lines itself.
        bool justify = para->style.alignment == TextAlignment::Justified && width > 0 && !singleLine;
        opt.setAlignment(justify ? Qt::AlignJustify : Qt::AlignLeft);
        // In word wrapping a word longer than the line may still be broken inside, rather than
        // stick out of the box.
        opt.setWrapMode(singleLine || width <= 0 ? QTextOption::NoWrap
                        : para->style.lineBreakMode == LineBreakMode::CharWrap ? QTextOption::WrapAnywhere
                                                                               : QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Design metrics do not depend on the paint device, so measuring and drawing use the same
        // advances.
        opt.setUseDesignMetrics(true);
        para->layout->setTextOption(opt);
        // Keeps Qt's layout data after endLayout(); the lines are asked for widths, cursor
        // positions and glyph runs later on.
        para->layout->setCacheEnabled(true);
        para->layout->beginLayout();
        for (;;) {
            QTextLine line = para->layout->createLine();
            if (!line.isValid()) break;
            // Qt needs the width before it can tell where the next line starts. An empty string
            // still yields one line, which is how blank paragraphs get their height.
            line.setLineWidth(width > 0 && !singleLine ? width : kUnbounded);
            // All lines stay at the origin, since layout() stacks them with its own heights and
            // gaps. Glyph positions therefore come back relative to the top of their own line.
            line.setPosition(QPointF(0, 0));
        }
        para->layout->endLayout();
        paras.push_back(std::move(para));
        return paras.back().get();
    }

    // Finds the last character starting at or before a UTF-16 position and returns its index in
    // the source text. With starts 0, 1, 2, 4, position 3 falls inside the surrogate pair and
    // gives character 2.
    std::size_t charAt16(const Para& p, int pos16) const {
        auto it = std::upper_bound(p.charStart16.begin(), p.charStart16.end(), pos16);
        std::size_t idx = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, (it - p.charStart16.begin()) - 1));
        return p.firstChar + idx;
    }

    // Every line but the paragraph's last counts as wrapped, so its trailing white space is not
    // measured.
    double naturalWidth(const Para& p, int lineIndex) const {
        return usedWidth(p, p.layout->lineAt(lineIndex), lineIndex + 1 < p.layout->lineCount());
    }

    // The line's width; white space where a line wraps hangs past the edge and does not count.
    double usedWidth(const Para& p, const QTextLine& l, bool wrapped) const {
        const QString& t = p.layout->text();
        int end = l.textStart() + l.textLength();
        // A paragraph's last line keeps its trailing spaces in the width. On a wrapped line they
        // are cut off first: "ab " is measured up to the "b", and a line of nothing but spaces is
        // 0 wide.
        if (!wrapped) return l.horizontalAdvance();
        while (end > l.textStart() && t.at(end - 1).isSpace()) --end;
        if (end == l.textStart()) return 0;
        if (end == l.textStart() + l.textLength()) return l.naturalTextWidth();
        return std::max(0.0, l.cursorToX(end) - l.cursorToX(l.textStart()));
    }

    // Measures one line with its top at 0. The caller moves the rectangle and baseline down to
    // their place and, once all lines are known, across for alignment.
    Placed makePlaced(Para* p, int lineIndex, bool lastOfParagraph) {
        QTextLine l = p->layout->lineAt(lineIndex);
        Placed out;
        out.para = p;
        out.lineIndex = lineIndex;
        double asc = l.ascent(), desc = l.descent(), lead = l.leading();
        // Raised or lowered runs make room on their line.
        for (const auto& piece : p->pieces) {
            if (piece.baselineOffset == 0) continue;
            // Skips pieces that do not touch this line, so a superscript makes room on its own
            // line alone.
            if (piece.start16 >= l.textStart() + l.textLength() || piece.start16 + piece.len16 <= l.textStart()) continue;
            // With an ascent of 10, a run raised by 4 lifts the line's ascent to 14; a lowered run
            // deepens the descent in the same way.
            if (piece.baselineOffset > 0) asc = std::max(asc, l.ascent() + piece.baselineOffset);
            else desc = std::max(desc, l.descent() - piece.baselineOffset);
        }
        double usedLead = (options & TextUsesFontLeading) ? lead : 0;
        double h = asc + desc + usedLead;
        // The maximum is applied after the minimum, so it wins when the two contradict each other.
        // Zero means no limit for either.
        if (p->style.minimumLineHeight > 0) h = std::max(h, p->style.minimumLineHeight);
        if (p->style.maximumLineHeight > 0) h = std::min(h, p->style.maximumLineHeight);
        out.qtAscent = l.ascent();
        out.info.ascent = asc;
        out.info.descent = desc;
        out.info.leading = usedLead;
        out.info.rect = Rect(0, 0, usedWidth(*p, l, !lastOfParagraph), h);
        // Measured up from the bottom, so height added by a minimum goes above the text. With
        // ascent 10, descent 3, no leading and a minimum of 20, the baseline is at 17.
        out.info.baseline = h - desc - usedLead;
        bool justified = p->style.alignment == TextAlignment::Justified && boxWidth > 0 && !lastOfParagraph &&
                         !singleLineMode(p->style.lineBreakMode);
        // Qt has stretched this line to the full width, so the record reports that width and not
        // the natural one. A paragraph's last line is not stretched and keeps its own.
        if (justified) out.info.rect.size.width = std::min(boxWidth, std::max(out.info.rect.width(), l.width()));
        // A clipped line shows no more than the box.
        if (boxWidth > 0 && p->style.lineBreakMode == LineBreakMode::Clip)
            out.info.rect.size.width = std::min(out.info.rect.width(), boxWidth);
        out.alignFactor = alignmentFactor(p->style.alignment);
        std::size_t a = charAt16(*p, l.textStart());
        std::size_t b = charAt16(*p, l.textStart() + l.textLength());
        // At the end of the paragraph the range closes after the last character. The table has one
        // entry more than there are characters, hence the minus one.
        if (l.textStart() + l.textLength() >= p->charStart16.back()) b = p->firstChar + p->charStart16.size() - 1;
        out.info.characters = {a, b - a};
        return out;
    }

    // A copy of `seg` shortened with "…" to fit `width`, as the mode says.
    AttributedString elide(const AttributedString& seg, LineBreakMode mode, double width, const TextAttributes& emptyAttrs) {
        std::size_t n = seg.length();
        // The ellipsis takes the attributes of a character beside the cut, so it matches the text
        // it joins. An empty segment has no such character and uses `emptyAttrs`.
        auto ellipsis = [&](std::size_t at) {
            TextAttributes a = n == 0 ? emptyAttrs : seg.attributesAt(std::min(at, n - 1));
            return AttributedString(kEllipsis, a);
        };
        // Builds the candidate that keeps k characters. For "abcdef" and k = 3 that is "…def" at
        // the head, "ab…f" in the middle, where an odd character goes to the front, and "abc…" at
        // the tail.
        auto make = [&](std::size_t k) {
            AttributedString out;
            if (mode == LineBreakMode::TruncateHead) {
                out = ellipsis(n - k);
                out.append(seg.substring({n - k, k}));
            } else if (mode == LineBreakMode::TruncateMiddle) {
                std::size_t a = (k + 1) / 2, b = k / 2;
                out = seg.substring({0, a});
                out.append(ellipsis(a));
                out.append(seg.substring({n - b, b}));
            } else {
                out = seg.substring({0, k});
                out.append(ellipsis(k == 0 ? 0 : k - 1));
            }
            return out;
        };
        // Measures in a separate Impl so that trial paragraphs and attributes do not end up in
        // this one. It takes over the scale and options, since a width found at another scale
        // would not apply here.
        auto widthOf = [&](const AttributedString& s) {
            Impl probe;
            probe.scale = scale;
            probe.options = options;
            Para* p = probe.buildPara(s, 0, s.string().size(), 0, emptyAttrs, 0, true);
            double w = 0;
            for (int i = 0; i < p->layout->lineCount(); ++i) w = std::max(w, probe.naturalWidth(*p, i));
            return w;
        };
        // Searches for the most characters that fit, taking it that the width grows with k. If 3
        // of 5 fit, the tries are 2 (yes), 3 (yes), 4 (no). Keeping all n is never tried, so a
        // non-empty segment loses at least one character; when nothing fits, the ellipsis alone
        // comes back, even if it is wider than `width`.
        std::size_t lo = 0, hi = n;
        while (hi - lo > 1) {
            std::size_t mid = (lo + hi) / 2;
            if (widthOf(make(mid)) <= width + 1e-6) lo = mid;
            else hi = mid;
        }
        return make(lo);
    }

    void layout(const AttributedString& text, Size constraint, unsigned opts, int maxLines) {
        options = opts;
        fragmentOrigin = opts & TextUsesLineFragmentOrigin;
        deviceMetrics = opts & TextUsesDeviceMetrics;
        // The constraint counts only with line fragment origin. Zero, negative and infinite sizes
        // all become 0, which the rest of the code reads as no limit.
        boxWidth = (fragmentOrigin && constraint.width > 0 && std::isfinite(constraint.width)) ? constraint.width : 0;
        double boxHeight = (fragmentOrigin && constraint.height > 0 && std::isfinite(constraint.height)) ? constraint.height : 0;
        // Returning here leaves the lines, runs and bounds empty, so drawing such a layout paints
        // nothing.
        if (text.empty() || !guiReady()) return;

        // Paragraphs.
        struct Range {
            std::size_t b0, b1;
        };
        // Byte ranges of the paragraphs without their separators. A separator at the end opens one
        // more, empty paragraph: "a\n" gives [0, 1) and [2, 2).
        std::vector<Range> parRanges;
        const std::string& s = text.string();
        std::size_t start = 0;
        for (std::size_t i = 0; i < s.size();) {
            std::size_t len = 0;
            if (isParagraphSeparator(s, i, &len)) {
                parRanges.push_back({start, i});
                i += len;
                start = i;
            } else {
                ++i;
            }
        }
        parRanges.push_back({start, s.size()});

        // For a blank paragraph at the very end, which has no character of its own to take
        // attributes from.
        TextAttributes lastAttrs = text.runs().empty() ? TextAttributes{} : text.runs().back().attributes;
        // Binary search for the first character starting at or after byte b. The end of the string
        // gives text.length(), so callers check before asking for that character's attributes.
        auto charIndexOfByte = [&](std::size_t b) {
            std::size_t lo = 0, hi = text.length();
            while (lo < hi) {
                std::size_t mid = (lo + hi) / 2;
                if (text.byteOffset(mid) < b) lo = mid + 1;
                else hi = mid;
            }
            return lo;
        };

        double y = 0;
        // Points at the style inside a Para owned by `paras`, so it outlives the loop pass that
        // set it.
        const ParagraphStyle* prevStyle = nullptr;
        bool stop = false;
        for (std::size_t pi = 0; pi < parRanges.size() && !stop; ++pi) {
            const Range& r = parRanges[pi];
            std::size_t firstChar = charIndexOfByte(r.b0);
            // For a blank paragraph in the middle of the text this is the separator's own
            // character, so the font set on a line break decides the height of the blank line.
            TextAttributes emptyAttrs = firstChar < text.length() ? text.attributesAt(firstChar) : lastAttrs;
            const TextAttributes& styleSource = emptyAttrs;
            ParagraphStyle style = styleSource.paragraphStyle ? *styleSource.paragraphStyle : ParagraphStyle::defaultStyle();
            bool single = singleLineMode(style.lineBreakMode);
            // Laid out whole first, as its natural width tells whether it has to be shortened at
            // all.
            Para* para = buildPara(text, r.b0, r.b1, firstChar, emptyAttrs, boxWidth, single);

            // One line per paragraph in clipping and truncating modes: elide or mark as clipped.
            if (single && boxWidth > 0 && para->layout->lineCount() == 1 && naturalWidth(*para, 0) > boxWidth + 1e-6) {
                if (style.lineBreakMode == LineBreakMode::Clip) {
                    clipped = true;
                } else {
                    std::size_t endChar = charIndexOfByte(r.b1);
                    AttributedString seg = text.substring({firstChar, endChar - firstChar});
                    // The shortened copy is laid out as a paragraph of its own and takes the place
                    // of the full one. It keeps `firstChar`, so it still refers to the source
                    // text.
                    AttributedString cut = elide(seg, style.lineBreakMode, boxWidth, emptyAttrs);
                    para = buildPara(cut, 0, cut.string().size(), firstChar, emptyAttrs, boxWidth, true);
                    // Offsets in the shortened string no longer match source characters, so the
                    // table is cut down to start and end. Its size of 2 is what the line loop
                    // below looks for.
                    para->charStart16.assign({0, static_cast<int>(para->layout->text().size())});
                    elided = true;
                }
            }

            int n = para->layout->lineCount();
            for (int li = 0; li < n; ++li) {
                Placed pl = makePlaced(para, li, li == n - 1);
                // A shortened line reports every character of its paragraph, the hidden ones
                // included. A paragraph of one character also has a table of two entries, and gets
                // the same range it had.
                if (elided && para->charStart16.size() == 2) {
                    std::size_t endChar = charIndexOfByte(r.b1);
                    pl.info.characters = {firstChar, endChar - firstChar};
                }
                // No gap goes above the first line. Between paragraphs the one above decides: line
                // spacing 2 and paragraph spacing 6 put 8 between them, while lines inside the
                // paragraph are 2 apart.
                double gap = 0;
                if (!placed.empty()) gap = li == 0 ? (prevStyle ? prevStyle->lineSpacing + prevStyle->paragraphSpacing : 0)
                                                   : para->style.lineSpacing;
                // The first line is placed even when it is taller than the box, so a box too low
                // for one line still shows something. The small tolerance keeps rounding from
                // dropping a line that fits exactly.
                bool heightFull = boxHeight > 0 && !placed.empty() && y + gap + pl.info.rect.height() > boxHeight + 1e-6;
                // A limit of 0 or less means any number of lines.
                bool countFull = maxLines > 0 && static_cast<int>(placed.size()) >= maxLines;
                if (heightFull || countFull) {
                    leftOut = true;
                    // Ends the paragraph loop as well; the break below leaves the line loop alone.
                    stop = true;
                    break;
                }
                y += gap;
                pl.info.rect.origin.y = y;
                pl.info.baseline += y;
                y += pl.info.rect.height();
                // Happens when even one character is wider than the box. Single-line modes are
                // left out, as they report such a line through `elided` or `clipped`.
                if (boxWidth > 0 && pl.info.rect.width() > boxWidth + 1e-6 && !single) overflow = true;
                placed.push_back(std::move(pl));
            }
            prevStyle = &para->style;
        }

        // Text left out: the last line shown ends in "…".
        if (leftOut && (opts & TextTruncatesLastVisibleLine) && !placed.empty()) {
            // The last line is laid out again from its first character to the end of its
            // paragraph, so that text which had wrapped onto dropped lines can fill it up to the
            // ellipsis.
            Placed& last = placed.back();
            std::size_t from = last.info.characters.location;
            // To the end of its paragraph.
            std::size_t to = from;
            for (const auto& r : parRanges) {
                std::size_t c0 = charIndexOfByte(r.b0), c1 = charIndexOfByte(r.b1);
                // The upper bound is inclusive so that a blank paragraph, whose start and end are
                // the same character, is found too.
                if (from >= c0 && from <= c1) {
                    to = c1;
                    break;
                }
            }
            AttributedString seg = text.substring({from, to - from});
            TextAttributes attrs = from < text.length() ? text.attributesAt(from) : lastAttrs;
            LineBreakMode mode = last.para->style.lineBreakMode;
            // Wrapping and clipping modes say nothing about where to shorten, so the cut goes at
            // the end.
            if (mode != LineBreakMode::TruncateHead && mode != LineBreakMode::TruncateMiddle) mode = LineBreakMode::TruncateTail;
            double width = boxWidth > 0 ? boxWidth : kUnbounded;
            // Force the ellipsis even when the rest of the paragraph would fit: text was left out.
            AttributedString cut = elide(seg, mode, width, attrs);
            // The strings match when the segment already has a "…" just where the cut would put
            // one. Another is appended to mark the missing text, and with a box width the result
            // is shortened at its end again.
            if (cut.string() == seg.string()) {
                cut.append(AttributedString(kEllipsis, attrs));
                if (boxWidth > 0) {
                    AttributedString shorter = elide(cut, LineBreakMode::TruncateTail, width, attrs);
                    cut = shorter;
                }
            }
            // Already cut to the width, so it is laid out as one line without a limit and cannot
            // wrap again.
            Para* para = buildPara(cut, 0, cut.string().size(), from, attrs, 0, true);
            // The original paragraph's style is put back before makePlaced() reads it, so the new
            // line keeps the same alignment and height limits.
            para->style = last.para->style;
            double top = last.info.rect.y();
            // Passed as the last line of its paragraph, so it is not reported as justified.
            Placed pl = makePlaced(para, 0, true);
            pl.info.characters = {from, to - from};
            pl.info.rect.origin.y = top;
            pl.info.baseline += top;
            last = std::move(pl);
            elided = true;
        }

        // Alignment.
        double widest = 0;
        for (const auto& pl : placed) widest = std::max(widest, pl.info.rect.width());
        // Without a box the lines are aligned against the widest one; shiftsFor() makes up the
        // difference once a drawing rectangle is known.
        alignWidth = boxWidth > 0 ? boxWidth : widest;
        for (auto& pl : placed) pl.info.rect.origin.x = pl.alignFactor * (alignWidth - pl.info.rect.width());

        double total = placed.empty() ? 0 : placed.back().info.rect.maxY();
        // Without line fragment origin the origin is the first baseline.
        double shift = 0;
        // Moves everything up so that the first baseline is at y 0. With a baseline at 12 the
        // first line's top ends up at -12.
        if (!fragmentOrigin && !placed.empty()) shift = placed.front().info.baseline;
        for (auto& pl : placed) {
            pl.info.rect.origin.y -= shift;
            pl.info.baseline -= shift;
            lines.push_back(pl.info);
        }
        bounds = Rect(0, -shift, widest, total);
        // Has to come after alignment and shift, as the glyph positions take in each line's final
        // x and baseline.
        extractGlyphs();
        // Replaces the line-based bounds with the box around the outlines, underlines included.
        // Colour glyphs have no outlines and do not count, so text made of them alone gets an
        // empty rectangle.
        if (deviceMetrics) {
            Path p = outlines();
            bounds = p.isEmpty() ? Rect(0, 0, 0, 0) : p.boundingBox();
        }
    }

    // Turns the placed lines into runs that no longer depend on Qt's layout. Going piece by piece
    // gives each run a single attribute index, and a piece that spans several lines is cut to the
    // current one.
    void extractGlyphs() {
        for (std::size_t li = 0; li < placed.size(); ++li) {
            const Placed& pl = placed[li];
            QTextLine l = pl.para->layout->lineAt(pl.lineIndex);
            double dx = pl.info.rect.x();
            for (const auto& piece : pl.para->pieces) {
                int from = std::max(piece.start16, l.textStart());
                int to = std::min(piece.start16 + piece.len16, l.textStart() + l.textLength());
                if (from >= to) continue;
                // Moves Qt's baseline, qtAscent below the line's top, to the final one, and raised
                // text further up. With baseline 40, ascent 12 and offset 4, dy is 24, so a glyph
                // at Qt's y 12 lands at 36.
                double dy = pl.info.baseline - pl.qtAscent - piece.baselineOffset;
                // One piece may give several runs, since Qt takes characters the font lacks from
                // fallback fonts.
                for (const QGlyphRun& gr : l.glyphRuns(from, to - from)) {
                    GlyphRun run;
                    run.font = gr.rawFont();
                    run.glyphs = gr.glyphIndexes();
                    run.positions = gr.positions();
                    for (auto& p : run.positions) p += QPointF(dx, dy);
                    run.attr = piece.attr;
                    run.line = static_cast<int>(li);
                    runs.push_back(std::move(run));
                }
                if (piece.underline) {
                    QFontMetricsF fm(piece.font);
                    // In right-to-left text the cursor moves left as the index grows, so the
                    // smaller x and the absolute width are used below.
                    double x0 = l.cursorToX(from), x1 = l.cursorToX(to);
                    // At least half a unit thick, so the underline of small text does not vanish.
                    double thickness = std::max(fm.lineWidth(), 0.5);
                    double uy = pl.info.baseline - piece.baselineOffset + fm.underlinePos();
                    underlines.push_back({QRectF(dx + std::min(x0, x1), uy, std::abs(x1 - x0), thickness), piece.attr,
                                          static_cast<int>(li)});
                }
            }
        }
    }

    // Glyph and underline outlines of one attribute set (all when attr < 0), shifted per line.
    QPainterPath qtOutlines(int attr, const std::vector<double>& lineShift, bool withUnderlines) const {
        QPainterPath out;
        // With the winding rule, overlapping glyphs stay solid instead of cancelling out where
        // they cross.
        out.setFillRule(Qt::WindingFill);
        for (const auto& run : runs) {
            if (attr >= 0 && run.attr != attr) continue;
            double sx = lineShift.empty() ? 0 : lineShift[static_cast<std::size_t>(run.line)];
            // Colour glyphs have no outlines; asking for them also corrupts Qt's cached advances of
            // the colour font (later layouts at that size get narrower glyphs), so they are skipped.
            if (isColourFont(run.font)) continue;
            for (qsizetype i = 0; i < run.glyphs.size(); ++i) {
                QPainterPath g = run.font.pathForGlyph(run.glyphs[i]);
                if (g.isEmpty()) continue;
                g.translate(run.positions[i] + QPointF(sx, 0));
                out.addPath(g);
            }
        }
        if (withUnderlines) {
            for (const auto& u : underlines) {
                if (attr >= 0 && u.attr != attr) continue;
                double sx = lineShift.empty() ? 0 : lineShift[static_cast<std::size_t>(u.line)];
                out.addRect(u.rect.translated(sx, 0));
            }
        }
        return out;
    }

    Path outlines() const { return qt::fromQPainterPath(qtOutlines(-1, {}, true)); }

    // Colour glyphs (emoji of a colour font) have pictures instead of outlines: each is drawn as
    // its own picture, rendered at the context's pixel density, in the glyph's own colours.
    static bool isColourFont(const QRawFont& font) {
        // Shared by all layouts in the process and guarded by the mutex. The answer is kept by
        // family and style, so a font's tables are read once and not for every run.
        static std::mutex mutex;
        static std::map<std::pair<QString, QString>, bool> known;
        const std::pair<QString, QString> key{font.familyName(), font.styleName()};
        std::lock_guard<std::mutex> lock(mutex);
        auto it = known.find(key);
        if (it == known.end()) {
            // Colour bitmaps (CBLC/CBDT) or colour layers (COLR); the tables read are small.
            const bool colour = !font.fontTable("CBLC").isEmpty() || !font.fontTable("COLR").isEmpty();
            it = known.emplace(key, colour).first;
        }
        return it->second;
    }

    bool hasColourGlyphs(int attr) const {
        for (const auto& run : runs)
            if (run.attr == attr && !run.glyphs.isEmpty() && isColourFont(run.font)) return true;
        return false;
    }

    // A box in text units around a glyph's pen position (y down) that holds its picture: colour
    // glyphs report neither outline bounds nor a dependable advance, so it is the line's height with
    // a quarter of it to spare on every side (what the glyph leaves uncovered stays clear).
    static constexpr double kColourBitmapPixels = 136;   // Noto Color Emoji's bitmaps are 136 px wide
    static QRectF colourGlyphBox(const QRawFont& font) {
        // Relative to the pen on the baseline. An ascent of 9 and a descent of 3 make h 12, so the
        // box starts at (-3, -12) and is 18 on a side.
        const double h = font.ascent() + font.descent();
        return {-0.25 * h, -font.ascent() - 0.25 * h, 1.5 * h, 1.5 * h};
    }

    // Draws each glyph into a square picture of its own with Qt and places that picture in the
    // context. The caller passes the same line shifts and transform as for the outlines, so both
    // kinds of glyph line up.
    void drawColourGlyphs(BitmapContext& ctx, int attr, const std::vector<double>& lineShift,
                          const AffineTransform& textToUserSpace) const {
        const AffineTransform m = ctx.getCTM();
        // Device pixels per text unit (the text transform only moves or flips).
        const double density = std::sqrt(std::abs(m.a * m.d - m.b * m.c));
        // A matrix that flattens everything, or holds no finite numbers, leaves nothing to draw.
        if (!(density > 0) || !std::isfinite(density)) return;
        for (const auto& run : runs) {
            if (run.attr != attr || !isColourFont(run.font)) continue;
            const QRectF box = colourGlyphBox(run.font);
            if (!(box.width() > 0) || !std::isfinite(box.width())) continue;
            // The picture's pixels: at the context's density, and never below the font's own bitmap
            // size (Qt draws reduced colour bitmaps at sizes that do not quite follow the pixel
            // size), nor beyond 1024 on a side.
            const double px = run.font.pixelSize();
            if (!(px > 0)) continue;
            // Picture pixels per text unit. At 16 px and density 2, 136 / 16 = 8.5 wins over 2; a
            // box 30 wide then gives a picture of 255 pixels, well under the cap.
            const double k = std::min(std::max(density, kColourBitmapPixels / px), 1024.0 / box.width());
            const int side = std::max(1, int(std::ceil(box.width() * k)));
            QRawFont font = run.font;
            // The font is enlarged rather than the picture stretched, so Qt renders the glyph at
            // the picture's resolution.
            font.setPixelSize(run.font.pixelSize() * k);
            const double sx = lineShift.empty() ? 0 : lineShift[static_cast<std::size_t>(run.line)];
            for (qsizetype i = 0; i < run.glyphs.size(); ++i) {
                // Glyph 0 stands for a missing character; it has no colour picture.
                if (run.glyphs[i] == 0) continue;
                QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
                picture.fill(Qt::transparent);
                {
                    QGlyphRun one;
                    one.setRawFont(font);
                    one.setGlyphIndexes({run.glyphs[i]});
                    // Puts the pen where the box's top left corner meets the picture's. A box
                    // starting at (-3, -12) with k = 2 puts it at pixel (6, 24).
                    one.setPositions({QPointF(-box.x() * k, -box.y() * k)});
                    // Lives in an inner block so that painting has ended before the picture is
                    // converted below.
                    QPainter p(&picture);
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    p.drawGlyphRun(QPointF(0, 0), one);
                }
                BitmapPtr bitmap = qt::bitmapFromQImage(picture, AlphaInfo::PremultipliedFirst, ColorSpace::sRGB());
                if (!bitmap) continue;
                const QPointF at = run.positions[i] + QPointF(sx, 0) + box.topLeft();
                ctx.save();
                ctx.concatCTM(textToUserSpace);
                // Text space runs y down; the bitmap's first row goes at the top of the box.
                ctx.translate(at.x(), at.y() + box.height());
                ctx.scale(1, -1);
                ctx.drawBitmap(Rect(0, 0, box.width(), box.height()), *bitmap);
                ctx.restore();
            }
        }
    }

    // How far each line moves when the drawing rectangle differs from the width used for
    // alignment. With a widest line of 80 and a rectangle of 100, right-aligned lines move by 20
    // and centred ones by 10. A layout with a box is already aligned in it and gets zeros.
    std::vector<double> shiftsFor(double rectWidth) const {
        std::vector<double> shifts(placed.size(), 0);
        if (boxWidth > 0 || !(rectWidth > 0) || !std::isfinite(rectWidth)) return shifts;
        for (std::size_t i = 0; i < placed.size(); ++i) shifts[i] = placed[i].alignFactor * (rectWidth - alignWidth);
        return shifts;
    }

    // Paints one attribute set after another: glyphs first, then underlines, then colour glyphs.
    // The layout itself is not changed, so it can be drawn repeatedly into different rectangles.
    void draw(BitmapContext& ctx, const Rect& rect, TextOrientation orientation) const {
        if (runs.empty() && underlines.empty()) return;
        TextOrientation o = resolveOrientation(ctx, orientation);
        AffineTransform t = textToUser(rect, o, fragmentOrigin);
        QTransform xf = qt::toQTransform(t);
        auto shifts = shiftsFor(rect.width());
        ctx.save();
        if (clipped) {
            double w = boxWidth > 0 ? boxWidth : rect.width();
            // Limits the width alone. The band is made so tall that it does not cut the text above
            // or below, and it goes through the text transform to match the glyphs.
            ctx.clip(Path::rect(Rect(0, -1.0e5, w, 2.0e5)).transformed(t));
        }
        for (std::size_t ai = 0; ai < attributes.size(); ++ai) {
            const TextAttributes& a = attributes[ai];
            QPainterPath glyphs = qtOutlines(static_cast<int>(ai), shifts, false);
            bool hasUnderline = false;
            for (const auto& u : underlines) hasUnderline |= u.attr == static_cast<int>(ai);
            const bool hasColour = hasColourGlyphs(static_cast<int>(ai));
            if (glyphs.isEmpty() && !hasUnderline && !hasColour) continue;
            Color fg = a.foregroundColor ? *a.foregroundColor : Color::black();
            // Saved for each set, so that one set's shadow and colours do not carry over to the
            // next.
            ctx.save();
            if (a.shadow) ctx.setShadow(a.shadow->offset, a.shadow->blurRadius, a.shadow->color);
            if (!glyphs.isEmpty()) {
                // The path is mapped before it reaches the context. The text transform only moves
                // or flips, so the line width below needs no correction for it.
                Path p = qt::fromQPainterPath(xf.map(glyphs));
                ctx.setFillColor(fg);
                if (a.strokeWidth == 0 || !std::isfinite(a.strokeWidth)) {
                    ctx.fillPath(p, FillRule::Winding);
                } else {
                    ctx.setStrokeColor(a.strokeColor ? *a.strokeColor : fg);
                    // The stroke width is a percentage of the font size: 3 on 20 point text at
                    // scale 1 gives a line of 0.6. A positive value strokes the outlines alone, a
                    // negative one fills them as well.
                    ctx.setLineWidth(std::abs(a.strokeWidth) * fontOf(a).pointSize() * scale / 100.0);
                    ctx.drawPath(p, a.strokeWidth > 0 ? PathDrawingMode::Stroke : PathDrawingMode::FillStroke);
                }
            }
            if (hasUnderline) {
                QPainterPath u;
                for (const auto& ul : underlines) {
                    if (ul.attr != static_cast<int>(ai)) continue;
                    u.addRect(ul.rect.translated(shifts.empty() ? 0 : shifts[static_cast<std::size_t>(ul.line)], 0));
                }
                ctx.setFillColor(a.underlineColor ? *a.underlineColor : fg);
                ctx.fillPath(qt::fromQPainterPath(xf.map(u)), FillRule::Winding);
            }
            if (hasColour) drawColourGlyphs(ctx, static_cast<int>(ai), shifts, t);
            ctx.restore();
        }
        ctx.restore();
    }
};

// ------------------------------------------------------------------------------------------------

TextLayout::TextLayout(const AttributedString& text, Size constraint, unsigned options, int maximumNumberOfLines,
                       double fontScale)
    : impl_(std::make_unique<Impl>()) {
    // Zero, negative and non-finite scales count as 1. The scale must be in place before layout(),
    // which makes the fonts from it.
    impl_->scale = (fontScale > 0 && std::isfinite(fontScale)) ? fontScale : 1.0;
    impl_->layout(text, constraint, options, maximumNumberOfLines);
}

// Defaulted here because Impl is a complete type only in this file. A moved-from layout has no
// Impl left, so it may be destroyed or assigned to, but not measured or drawn.
TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

Rect TextLayout::boundingRect() const { return impl_->bounds; }
int TextLayout::lineCount() const { return static_cast<int>(impl_->lines.size()); }
const std::vector<TextLineInfo>& TextLayout::lines() const { return impl_->lines; }
bool TextLayout::truncated() const { return impl_->leftOut || impl_->elided || impl_->clipped; }
// Families in order of first use, each once. They come from the glyph runs, so fallback fonts Qt
// chose are included and a requested family that gave no glyphs is not.
std::vector<std::string> TextLayout::usedFamilies() const {
    std::vector<std::string> out;
    for (const auto& run : impl_->runs) {
        std::string f = run.font.familyName().toStdString();
        if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    }
    return out;
}

// Counts glyph index 0, which a font uses for characters it does not have.
int TextLayout::missingGlyphCount() const {
    int n = 0;
    for (const auto& run : impl_->runs) n += static_cast<int>(std::count(run.glyphs.begin(), run.glyphs.end(), 0u));
    return n;
}

// Stricter than the opposite of truncated(): a wrapped line wider than the box also counts as not
// fitting.
bool TextLayout::fits() const { return !impl_->leftOut && !impl_->elided && !impl_->clipped && !impl_->overflow; }

Path TextLayout::glyphOutlines() const { return impl_->outlines(); }

// There is no context whose matrix could settle an automatic orientation, so it is taken as y
// down.
Path TextLayout::glyphOutlines(const Rect& rect, TextOrientation orientation) const {
    TextOrientation o = orientation == TextOrientation::Automatic ? TextOrientation::YDown : orientation;
    QPainterPath p = impl_->qtOutlines(-1, impl_->shiftsFor(rect.width()), true);
    return qt::fromQPainterPath(qt::toQTransform(textToUser(rect, o, impl_->fragmentOrigin)).map(p));
}

namespace {
// Counts draw() calls in the whole process, those of empty layouts included. Nothing else is
// ordered by it, so relaxed access is enough.
std::atomic<std::uint64_t> gTextDraws{0};
}  // namespace

std::uint64_t TextLayout::drawCount() { return gTextDraws.load(std::memory_order_relaxed); }

void TextLayout::draw(BitmapContext& context, const Rect& rect, TextOrientation orientation) const {
    gTextDraws.fetch_add(1, std::memory_order_relaxed);
    impl_->draw(context, rect, orientation);
}

// ------------------------------------------------------------------------------------------------

double fittingScaleFactor(const AttributedString& text, Size box, double minimumScaleFactor, unsigned options) {
    // Text that fits at full size costs one layout and no search.
    if (TextLayout(text, box, options).fits()) return 1.0;
    // A minimum of 0 (or less) lets the text shrink as far as it must, down to a hundredth.
    double lo = std::clamp(std::isfinite(minimumScaleFactor) ? minimumScaleFactor : 1.0, 0.01, 1.0);
    // A minimum of 1 or more, or one that is not finite, leaves no room to shrink.
    if (lo >= 1) return 1.0;
    // When even the smallest scale is too large it is returned all the same, and the caller's
    // layout then truncates or clips as its options say.
    if (!TextLayout(text, box, options, 0, lo).fits()) return lo;
    double hi = 1.0;
    // Throughout the search `lo` fits and `hi` does not, so the value returned has been tried and
    // found to fit. Starting from 0.5 and 1 it takes 13 halvings to get within 1e-4, each of them
    // a full layout.
    for (int i = 0; i < 20 && hi - lo > 1e-4; ++i) {
        double mid = (lo + hi) / 2;
        if (TextLayout(text, box, options, 0, mid).fits()) lo = mid;
        else hi = mid;
    }
    return lo;
}

namespace {
double scaleFor(const AttributedString& text, Size box, unsigned options, const TextDrawingContext* dc) {
    // Shrinking happens only for a minimum strictly between 0 and 1. A minimum of 0 means no
    // shrinking here, whereas fittingScaleFactor() called directly would go down to a hundredth.
    if (!dc || !(dc->minimumScaleFactor > 0 && dc->minimumScaleFactor < 1)) return 1.0;
    return fittingScaleFactor(text, box, dc->minimumScaleFactor, options);
}
}  // namespace

// Lays out at the scale a later drawText() would choose for the same box and options, and reports
// that scale and the bounds through `context` when one is given.
Rect boundingRect(const AttributedString& text, Size constraint, unsigned options, TextDrawingContext* context) {
    double s = scaleFor(text, constraint, options, context);
    Rect r = TextLayout(text, constraint, options, 0, s).boundingRect();
    if (context) {
        context->actualScaleFactor = s;
        context->totalBounds = r;
    }
    return r;
}

Size textSize(const AttributedString& text) { return TextLayout(text, Size{0, 0}).size(); }

int lineCount(const AttributedString& text, double width, unsigned options) {
    // No height is given, so no line is dropped. The width has an effect only if the options
    // include line fragment origin.
    return TextLayout(text, Size{width, 0}, options).lineCount();
}

void drawText(const AttributedString& text, const Rect& rect, BitmapContext& context, unsigned options,
              TextDrawingContext* drawingContext, TextOrientation orientation) {
    // Standardized first because the layout takes a width or height of zero or less as no limit.
    Rect r = rect.standardized();
    double s = scaleFor(text, r.size, options, drawingContext);
    TextLayout layout(text, r.size, options, 0, s);
    if (drawingContext) {
        drawingContext->actualScaleFactor = s;
        drawingContext->totalBounds = layout.boundingRect();
    }
    layout.draw(context, r, orientation);
}

void drawText(const AttributedString& text, Point point, BitmapContext& context, TextOrientation orientation) {
    TextLayout layout(text, Size{0, 0});
    Size size = layout.size();
    // Settled before the rectangle is built, as its place depends on it: the rectangle hangs below
    // the point in both orientations.
    TextOrientation o = resolveOrientation(context, orientation);
    Rect r = o == TextOrientation::YUp ? Rect(point.x, point.y - size.height, size.width, size.height)
                                       : Rect(point.x, point.y, size.width, size.height);
    layout.draw(context, r, o);
}

Size characterSize(const std::string& character, const TextAttributes& attributes) {
    return textSize(AttributedString(character, attributes));
}

// How much closer the pair sits than its characters measured apart. Widths of 10 and 9 with a pair
// of 18 give 1; a pair set wider than its parts gives a negative value.
double kerning(const std::string& previous, const std::string& character, const TextAttributes& attributes) {
    double a = characterSize(previous, attributes).width;
    double b = characterSize(character, attributes).width;
    double pair = characterSize(previous + character, attributes).width;
    return a + b - pair;
}

void drawTextRotated(const AttributedString& text, Point bottomCenter, double radians, BitmapContext& context,
                     TextOrientation orientation) {
    TextLayout layout(text, Size{0, 0});
    Size size = layout.size();
    context.save();
    // After the move and the turn the origin is the bottom centre of the text. The rectangle is
    // then centred on it and extends upwards, which means positive y in a y-up space and negative
    // y in a y-down one.
    context.translate(bottomCenter.x, bottomCenter.y);
    context.rotate(radians);
    TextOrientation o = resolveOrientation(context, orientation);
    Rect r = o == TextOrientation::YUp ? Rect(-size.width / 2, 0, size.width, size.height)
                                       : Rect(-size.width / 2, -size.height, size.width, size.height);
    layout.draw(context, r, o);
    context.restore();
}

}  // namespace gfx
