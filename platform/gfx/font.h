#pragma once
// Fonts by name, the system font by weight, existence probes and family listing.
//
// A Font keeps the name it was asked for unchanged ("HelveticaNeue-Bold" stays "HelveticaNeue-Bold");
// only rendering maps it to an installed free face, through the table resources/fonts/font-map.json
// (names the design uses -> installed families, the system font's family, and the fallback
// families for characters a face lacks). Faces named in the table are loaded by file, so that
// measurement does not depend on the system's font matching.
//
// A name "exists" when the table maps it or an installed font answers to it: an installed family
// name ("DejaVu Sans"), a PostScript name listed in the table ("TeXGyreHeros-Bold"), or an installed
// family's style written PostScript-fashion ("DejaVuSans-Bold").
//
// Sizes are in points; text is laid out at 1 point = 1 unit of the drawing space.
// All functions are safe on any thread once a GUI application object exists.

#include <optional>
#include <string>
#include <vector>

class QFont;

namespace gfx {

// Font weights, lightest first (numbered as CSS numbers them; the platform's ultra-light is lighter
// than its thin).
enum class FontWeight : int {
    UltraLight = 100,
    Thin = 200,
    Light = 300,
    Regular = 400,
    Medium = 500,
    Semibold = 600,
    Bold = 700,
    Heavy = 800,
    Black = 900,
};

// The installed face a font renders with.
struct FontFace {
    std::string family;          // the installed family ("TeX Gyre Heros")
    int weight = 400;            // CSS weight of the chosen face
    bool italic = false;
    std::string postScriptName;  // when known from the table, else empty
    std::string file;            // when known from the table, else empty
};

class Font {
public:
    using Weight = FontWeight;

    // The system font of 17 points, regular.
    Font();

    // The system font (mapped family, "Inter") in a weight, optionally italic.
    static Font systemFont(double size, Weight weight = Weight::Regular, bool italic = false);
    static Font boldSystemFont(double size) { return systemFont(size, Weight::Bold); }
    static Font italicSystemFont(double size) { return systemFont(size, Weight::Regular, true); }
    // The system font's name as the platform reports it, probed at 10 points: the PostScript name of
    // the mapped family's regular face ("Inter-Regular"), so it contains the family's name.
    static std::string systemFontName();

    // The font with this name (a family or a face name), or nullopt when the name is neither mapped
    // nor installed.
    static std::optional<Font> named(const std::string& name, double size);
    static bool exists(const std::string& name);
    // Family names in platform order: installed families and the families the table maps, sorted
    // and without repeats.
    static std::vector<std::string> familyNames();
    // The face names of a family: the table's names for a mapped family, the faces' PostScript-style
    // names for an installed one; empty for an unknown family.
    static std::vector<std::string> fontNamesForFamily(const std::string& family);

    // Replaces the name-mapping table with the one in `path`. Returns false (keeping the previous
    // table) and fills *error when the file cannot be read or parsed. Without a call, the table is
    // read on first use from $VISTALOOM_RESOURCES/fonts/font-map.json, or from a resources folder
    // beside the program or one of its parent folders.
    static bool loadFontMap(const std::string& path, std::string* error = nullptr);

    // The name as requested (face or family name); for system fonts, the face's PostScript name.
    const std::string& fontName() const { return name_; }
    // The family as the platform reports it: the design family for mapped names ("Helvetica Neue").
    std::string familyName() const;
    double pointSize() const { return size_; }
    Weight weight() const { return weight_; }
    bool italic() const { return italic_; }
    bool isSystemFont() const { return system_; }
    Font withSize(double size) const;

    // The installed face this font is drawn with.
    FontFace face() const;

    // Metrics in points at this font's size. The descender is negative (below the baseline);
    // lineHeight = ascender - descender + leading.
    double ascender() const;
    double descender() const;
    double leading() const;
    double lineHeight() const;
    double capHeight() const;
    double xHeight() const;

    friend bool operator==(const Font&, const Font&) = default;

private:
    Font(std::string name, double size, Weight weight, bool italic, bool system, std::string renderFamily);

    std::string name_;
    double size_ = 17;
    Weight weight_ = Weight::Regular;
    bool italic_ = false;
    bool system_ = true;
    std::string renderFamily_;   // table target family or installed family; empty: the system family
};

namespace qt {
// Internal to platform/gfx: the Qt font that draws `font` scaled by `scale` at a pixel size equal to
// its size in points (laid out without a paint device), with the table's fallback families after
// the face's own family.
QFont toQFont(const Font& font, double scale = 1.0);
}  // namespace qt

}  // namespace gfx
