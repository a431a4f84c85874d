#pragma once
// TextNode: one text element on a canvas (a template caption, a free text, an info line of the
// shot-information template, the text that masks a photo). It holds the wording and every style
// the text panels can change, and builds what the text view and the exports draw: the font, the
// attributed string, the size of the text box and the picture that fills gradient or photo text.
//
// The box style (textAlpha, fillColor, fillAlpha, borderColor, borderWidth, bgCorner,
// transformAngle) is applied by the view that shows the text; the node uses the glyph style (font,
// colours, mask, alignment, stroke, shadow) and the paddings.
//
// Nodes live in std::shared_ptr, are edited in place on the main thread and copied with
// copiedNode(). Nothing archives them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/attributed_string.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/photos/asset.h"

namespace ui {
class GradientLayer;
}

namespace vl {

// The fontType numbers of a TextNode.
enum FontStyleType : long {
    FontStyleTypeRegular = 0,
    FontStyleTypeMedium = 1,
    FontStyleTypeBold = 2,
    FontStyleTypeItalic = 3,
    FontStyleTypeSemibold = 4,
};

// Directions of every multi-colour fill: 0 horizontal, 1 vertical, any other value diagonal.
enum GradientDirection : long {
    GradientDirectionHorizontal = 0,
    GradientDirectionVertical = 1,
    GradientDirectionDiagonal = 2,
};
// Start and end points of a fill in unit coordinates of the filled box: (0, 0.5)-(1, 0.5)
// horizontal, (0.5, 0)-(0.5, 1) vertical, (0, 0)-(1, 1) for any other value.
std::pair<gfx::Point, gfx::Point> gradientPointsForDirection(long direction);

class TextNode : public std::enable_shared_from_this<TextNode> {
public:
    TextNode();
    static std::shared_ptr<TextNode> make() { return std::make_shared<TextNode>(); }

    gfx::ImagePtr textMaskImage;            // the picture that fills the glyphs (gradient or mask photo)
    std::optional<gfx::Font> font;          // the font of the last attributed string built
    gfx::ImagePtr icon;                     // small picture beside the text (shot-information fields)
    std::string tid;                        // milliseconds since 2001-01-01 at creation, as decimal text
    std::int64_t index = 0;
    std::optional<std::string> tagString;   // the text's role (shot-information fields)
    std::optional<std::string> wording;     // none renders as " "; empty renders the placeholder
    std::string fontName = "HelveticaNeue";
    std::int64_t fontSize = 40;
    gfx::Rect bounds;                       // text box in canvas points; setupBounds sizes it
    gfx::Point ratioCenter{0.5, 0.5};       // centre of the box as fractions of the canvas
    double textAlpha = 1;
    std::int64_t fontType = FontStyleTypeRegular;
    std::int64_t transformAngle = 0;        // degrees
    std::int64_t alignment = 1;             // 0 left, 1 centre, 2 right
    gfx::Color fillColor = gfx::Color::clear();
    double fillAlpha = 0;
    gfx::Color strokeColor = gfx::Color::displayP3(0, 0, 0, 1);
    std::int64_t strokeWidth = 0;           // 0: no outline
    gfx::Color shadowColor = gfx::Color::displayP3(0, 0, 0, 1);
    std::int64_t shadowRadius = 0;          // 0: no shadow
    gfx::Color borderColor = gfx::Color::clear();
    std::int64_t borderWidth = 0;
    std::int64_t bgCorner = 0;
    std::vector<gfx::Color> textColorArray{gfx::Color::displayP3(1, 1, 1, 1)};  // one solid, more a gradient
    std::int64_t direction = GradientDirectionHorizontal;
    std::int64_t maskIndex = 0;
    std::int64_t paddingLeft = 15;          // on each side
    std::int64_t paddingTop = 10;           // on each side
    bool systemFont = false;
    bool forExif = false;
    bool show = true;
    bool tempFrame = false;                 // the box was placed by hand: setupBounds leaves it

    // The photo that fills the glyphs. Setting a different one makes it the fill picture.
    const gfx::ImagePtr& maskImage() const { return maskImage_; }
    void setMaskImage(gfx::ImagePtr image);
    // The library photo that fills the glyphs. Setting a different one loads its thumbnail at the
    // current bounds size; the picture is stored on the main thread, and only while this asset is
    // still the node's. Clearing it clears the fill picture.
    const std::optional<photos::Asset>& maskAsset() const { return maskAsset_; }
    void setMaskAsset(std::optional<photos::Asset> asset);

    // The font for fontName, fontType and fontSize, falling back to the system font of that size
    // and weight.
    gfx::Font textFont() const;
    // The first text colour (white when the list is empty).
    gfx::Color textColor() const;
    // The wording with font, foreground (the fill picture as a pattern, else textColor), paragraph
    // style, outline and shadow over its whole length; stores the font in `font`.
    gfx::AttributedString attributedTextWithLineSpacing(double spacing);
    // The localised "Text" in light grey, centred: shown while the wording is empty.
    gfx::AttributedString emptyAttributedText() const;
    // Sizes bounds to the text plus the paddings (unless tempFrame) and refreshes the gradient.
    void setupBounds();
    // Renders the gradient fill picture (nothing while a mask photo is set; none for one colour).
    void setupGradientImage();
    // Configures a gradient layer with the node's colours, direction and text area.
    void setupGradientLayer(ui::GradientLayer& layer) const;
    // An independent copy with the same values, tid included; a mask asset starts its own load.
    std::shared_ptr<TextNode> copiedNode() const;

    // Sets fontType and sizes the box; the sizes are ignored.
    void setupWithFontType(std::int64_t type, double maxWidth, double maxHeight);
    // The localised "Regular", "Bold" or "Italic" for fontType 0, 2 or 3; empty otherwise.
    std::string fontStyleString() const;

private:
    gfx::ImagePtr maskImage_;
    std::optional<photos::Asset> maskAsset_;
};

using TextNodePtr = std::shared_ptr<TextNode>;

}  // namespace vl
