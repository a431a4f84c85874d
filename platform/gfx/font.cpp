#include "platform/gfx/font.h"

#include "platform/base/bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRawFont>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/base/log.h"

namespace gfx {
namespace {

// The name-mapping table, immutable once built; replaced whole by loadFontMap.
struct FaceEntry {
    std::string postScriptName;
    std::string file;
    int weight = 400;
    bool italic = false;
};

struct AliasEntry {
    std::string designFamily;   // "Helvetica Neue"
    std::string target;         // "TeX Gyre Heros"
    int weight = 400;
    bool italic = false;
};

struct FontTable {
    std::string systemFamily;                               // "Inter"
    std::vector<std::string> fallback;                      // tried after a face's own family
    std::map<std::string, std::vector<FaceEntry>> families; // installed families with their face files
    std::map<std::string, AliasEntry> aliases;              // face names the design uses
    // Design family -> (target family, its names in table order).
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> aliasFamilies;
};

// What the font database reports, gathered once.
struct Installed {
    std::vector<std::string> families;                      // sorted
    std::set<std::string> familySet;
    // "DejaVuSans-Bold" -> family, weight, italic
    std::map<std::string, AliasEntry> styleNames;
    std::map<std::string, std::vector<std::string>> namesByFamily;
};

bool haveGuiApp() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

void warnNoGui() {
    static std::once_flag once;
    std::call_once(once, [] {
        base::log::warning("fonts need a GUI application object; text is not measured or drawn without one");
    });
}

bool parseStyle(const std::string& style, int* weight, bool* italic) {
    static const std::map<std::string, int> weights = {
        {"ultralight", 100}, {"thin", 200}, {"light", 300}, {"regular", 400}, {"medium", 500},
        {"semibold", 600}, {"bold", 700}, {"heavy", 800}, {"black", 900}};
    std::string s = style;
    *italic = false;
    if (s == "italic") {
        *weight = 400;
        *italic = true;
        return true;
    }
    const std::string suffix = " italic";
    if (s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0) {
        *italic = true;
        s.resize(s.size() - suffix.size());
    }
    auto it = weights.find(s);
    if (it == weights.end()) return false;
    *weight = it->second;
    return true;
}

std::shared_ptr<const FontTable> parseTable(const QByteArray& bytes, std::string* error) {
    QJsonParseError perr;
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &perr);
    if (doc.isNull() || !doc.isObject()) {
        if (error) *error = "font map is not a JSON object: " + perr.errorString().toStdString();
        return nullptr;
    }
    QJsonObject root = doc.object();
    auto table = std::make_shared<FontTable>();
    table->systemFamily = root.value("system").toString().toStdString();
    for (const auto& v : root.value("fallback").toArray()) {
        if (v.isString()) table->fallback.push_back(v.toString().toStdString());
    }
    QJsonObject families = root.value("families").toObject();
    for (auto it = families.begin(); it != families.end(); ++it) {
        std::vector<FaceEntry> faces;
        for (const auto& f : it.value().toObject().value("faces").toArray()) {
            QJsonObject o = f.toObject();
            FaceEntry e;
            e.postScriptName = o.value("postScriptName").toString().toStdString();
            e.file = o.value("file").toString().toStdString();
            e.weight = std::clamp(o.value("weight").toInt(400), 1, 1000);
            e.italic = o.value("italic").toBool(false);
            if (!e.postScriptName.empty()) faces.push_back(std::move(e));
        }
        table->families[it.key().toStdString()] = std::move(faces);
    }
    for (const auto& a : root.value("aliases").toArray()) {
        QJsonObject o = a.toObject();
        std::string family = o.value("family").toString().toStdString();
        std::string target = o.value("target").toString().toStdString();
        if (family.empty() || target.empty()) {
            base::log::warning("font map alias without family or target skipped");
            continue;
        }
        auto& fam = table->aliasFamilies[family];
        fam.first = target;
        QJsonObject names = o.value("names").toObject();
        // Keep the table's order of names (QJsonObject sorts keys; the text order is lost, so the
        // names are listed sorted, which is also stable).
        for (auto n = names.begin(); n != names.end(); ++n) {
            AliasEntry e{family, target, 400, false};
            if (!parseStyle(n.value().toString().toStdString(), &e.weight, &e.italic)) {
                base::log::warning("font map style '" + n.value().toString().toStdString() + "' of '" +
                                   n.key().toStdString() + "' not understood; using regular");
            }
            std::string name = n.key().toStdString();
            table->aliases[name] = e;
            fam.second.push_back(name);
        }
    }
    if (table->systemFamily.empty()) {
        if (error) *error = "font map names no system family";
        return nullptr;
    }
    return table;
}

// The table lives in the application bundle (resources/fonts/font-map.json), found as every other
// resource is.
std::vector<std::string> candidateMapPaths() {
    std::vector<std::string> out;
    if (auto path = base::Bundle::main().pathForResource("font-map", "json")) out.push_back(path->string());
    return out;
}

class Registry {
public:
    static Registry& shared() {
        static Registry r;
        return r;
    }

    std::shared_ptr<const FontTable> table() {
        std::call_once(defaultLoad_, [this] {
            for (const auto& p : candidateMapPaths()) {
                if (!QFileInfo::exists(QString::fromStdString(p))) continue;
                std::string err;
                if (load(p, &err)) return;
                base::log::warning(p + ": " + err);
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (!table_) {
                base::log::warning("no font map found; names the design uses will not be mapped");
                auto t = std::make_shared<FontTable>();
                table_ = t;
            }
        });
        std::lock_guard<std::mutex> lock(mutex_);
        return table_;
    }

    bool load(const std::string& path, std::string* error) {
        QFile f(QString::fromStdString(path));
        if (!f.open(QIODevice::ReadOnly)) {
            if (error) *error = "cannot read " + path;
            return false;
        }
        auto t = parseTable(f.readAll(), error);
        if (!t) return false;
        if (haveGuiApp()) registerFiles(*t);
        std::lock_guard<std::mutex> lock(mutex_);
        table_ = std::move(t);
        installed_.reset();
        return true;
    }

    std::shared_ptr<const Installed> installed() {
        auto t = table();
        std::lock_guard<std::mutex> lock(mutex_);
        if (installed_) return installed_;
        auto inst = std::make_shared<Installed>();
        if (haveGuiApp()) {
            for (const QString& fam : QFontDatabase::families()) {
                if (QFontDatabase::isPrivateFamily(fam)) continue;
                std::string family = fam.toStdString();
                if (!inst->familySet.insert(family).second) continue;
                inst->families.push_back(family);
                std::string base = family;
                base.erase(std::remove(base.begin(), base.end(), ' '), base.end());
                for (const QString& style : QFontDatabase::styles(fam)) {
                    std::string st = style.toStdString();
                    st.erase(std::remove(st.begin(), st.end(), ' '), st.end());
                    std::string name = base + "-" + st;
                    AliasEntry e{family, family, QFontDatabase::weight(fam, style), QFontDatabase::italic(fam, style)};
                    inst->styleNames.emplace(name, e);
                    inst->namesByFamily[family].push_back(name);
                }
            }
            std::sort(inst->families.begin(), inst->families.end());
        }
        installed_ = inst;
        return inst;
    }

private:
    // Whether the font database already has `family` with at least as many faces as the table
    // lists for it, upright and italic. (Weights are not compared: the database reads them from the
    // files, and a face the table files as regular may call itself light.)
    static bool providesFaces(const std::string& family, const std::vector<FaceEntry>& faces) {
        const QString name = QString::fromStdString(family);
        const QStringList styles = QFontDatabase::styles(name);
        const auto italics = std::count_if(styles.begin(), styles.end(),
                                           [&](const QString& style) { return QFontDatabase::italic(name, style); });
        const auto wanted = std::count_if(faces.begin(), faces.end(), [](const FaceEntry& f) { return f.italic; });
        return italics >= wanted && std::ptrdiff_t(styles.size()) - italics >= std::ptrdiff_t(faces.size()) - wanted;
    }

    // Loads the table's face files into the application font database, so that the families
    // exist even when the system's font configuration does not index their folders. A family that
    // the database already provides face for face (the usual case: the files lie in the system's
    // font folders) is not loaded a second time: that would only repeat its faces, and reading the
    // collections of the CJK families alone takes most of a tenth of a second at start-up.
    static void registerFiles(const FontTable& t) {
        static std::mutex m;
        static std::set<std::string> done;
        std::lock_guard<std::mutex> lock(m);
        std::set<std::string> known;
        for (const QString& family : QFontDatabase::families()) known.insert(family.toStdString());
        for (const auto& [family, faces] : t.families) {
            if (known.count(family) && providesFaces(family, faces)) continue;
            for (const auto& face : faces) {
                if (face.file.empty() || !done.insert(face.file).second) continue;
                if (!QFileInfo::exists(QString::fromStdString(face.file))) {
                    base::log::warning("font file " + face.file + " (" + family + ") is missing");
                    continue;
                }
                if (QFontDatabase::addApplicationFont(QString::fromStdString(face.file)) < 0) {
                    base::log::warning("font file " + face.file + " could not be loaded");
                }
            }
        }
    }

    std::once_flag defaultLoad_;
    std::mutex mutex_;
    std::shared_ptr<const FontTable> table_;
    std::shared_ptr<const Installed> installed_;
};

// The face of `family` nearest to the weight and slant asked for: the slant first, then the CSS
// weight-matching order (for 400 try 500 then lighter then heavier; for 500 try 400 first; below
// 400 lighter first; above 500 heavier first).
const FaceEntry* nearestFace(const std::vector<FaceEntry>& faces, int weight, bool italic) {
    if (faces.empty()) return nullptr;
    std::vector<const FaceEntry*> pool;
    for (const auto& f : faces) {
        if (f.italic == italic) pool.push_back(&f);
    }
    if (pool.empty()) {
        for (const auto& f : faces) pool.push_back(&f);
    }
    auto rank = [weight](int w) -> std::pair<int, int> {
        // lower is better: (group, distance)
        if (w == weight) return {0, 0};
        if (weight == 400 && w == 500) return {1, 0};
        if (weight == 500 && w == 400) return {1, 0};
        bool lighterFirst = weight <= 500;
        bool lighter = w < weight;
        int d = std::abs(w - weight);
        if (lighterFirst) return lighter ? std::pair{2, d} : std::pair{3, d};
        return lighter ? std::pair{3, d} : std::pair{2, d};
    };
    return *std::min_element(pool.begin(), pool.end(), [&](const FaceEntry* a, const FaceEntry* b) {
        return rank(a->weight) < rank(b->weight);
    });
}

const FaceEntry* findTableFace(const FontTable& t, const std::string& psName, std::string* family) {
    for (const auto& [fam, faces] : t.families) {
        for (const auto& f : faces) {
            if (f.postScriptName == psName) {
                *family = fam;
                return &f;
            }
        }
    }
    return nullptr;
}

// The resolution Qt lays text out at when no paint device is given (the primary screen's logical
// resolution). Fonts get point size = size x 72 / dpi, so that their pixel size is our size in
// points. (A 72-dpi paint device would do the same, but Qt then scales absolute letter spacing by
// 72 / dpi in integer arithmetic, which drops it.)
double layoutDpi() {
    static const double dpi = [] {
        QFont probe;
        probe.setPointSizeF(72);
        double px = QRawFont::fromFont(probe).pixelSize();
        return px > 1 ? px : 96.0;
    }();
    return dpi;
}

}  // namespace

Font::Font() : Font(systemFont(17)) {}

Font::Font(std::string name, double size, Weight weight, bool italic, bool system, std::string renderFamily)
    : name_(std::move(name)), size_(size), weight_(weight), italic_(italic), system_(system),
      renderFamily_(std::move(renderFamily)) {}

Font Font::systemFont(double size, Weight weight, bool italic) {
    auto t = Registry::shared().table();
    std::string name;
    auto it = t->families.find(t->systemFamily);
    if (it != t->families.end()) {
        if (const FaceEntry* f = nearestFace(it->second, static_cast<int>(weight), italic)) name = f->postScriptName;
    }
    if (name.empty()) {
        name = t->systemFamily.empty() ? std::string("System") : t->systemFamily;
    }
    return Font(name, size, weight, italic, true, std::string());
}

std::string Font::systemFontName() { return systemFont(10).fontName(); }

std::optional<Font> Font::named(const std::string& name, double size) {
    if (name.empty()) return std::nullopt;
    auto t = Registry::shared().table();
    if (auto a = t->aliases.find(name); a != t->aliases.end()) {
        return Font(name, size, static_cast<Weight>(a->second.weight), a->second.italic, false, a->second.target);
    }
    if (auto f = t->aliasFamilies.find(name); f != t->aliasFamilies.end()) {
        return Font(name, size, Weight::Regular, false, false, f->second.first);
    }
    std::string family;
    if (const FaceEntry* face = findTableFace(*t, name, &family)) {
        return Font(name, size, static_cast<Weight>(face->weight), face->italic, false, family);
    }
    if (t->families.count(name)) return Font(name, size, Weight::Regular, false, false, name);
    auto inst = Registry::shared().installed();
    if (inst->familySet.count(name)) return Font(name, size, Weight::Regular, false, false, name);
    if (auto s = inst->styleNames.find(name); s != inst->styleNames.end()) {
        int w = std::clamp((s->second.weight + 50) / 100 * 100, 100, 900);
        return Font(name, size, static_cast<Weight>(w), s->second.italic, false, s->second.target);
    }
    return std::nullopt;
}

bool Font::exists(const std::string& name) { return named(name, 18).has_value(); }

std::vector<std::string> Font::familyNames() {
    auto t = Registry::shared().table();
    auto inst = Registry::shared().installed();
    std::set<std::string> all(inst->families.begin(), inst->families.end());
    for (const auto& [family, entry] : t->aliasFamilies) all.insert(family);
    return {all.begin(), all.end()};
}

std::vector<std::string> Font::fontNamesForFamily(const std::string& family) {
    auto t = Registry::shared().table();
    if (auto f = t->aliasFamilies.find(family); f != t->aliasFamilies.end()) return f->second.second;
    if (auto f = t->families.find(family); f != t->families.end()) {
        std::vector<std::string> out;
        for (const auto& face : f->second) out.push_back(face.postScriptName);
        return out;
    }
    auto inst = Registry::shared().installed();
    if (auto f = inst->namesByFamily.find(family); f != inst->namesByFamily.end()) return f->second;
    return {};
}

bool Font::loadFontMap(const std::string& path, std::string* error) {
    Registry::shared().table();   // let the default load run first so it cannot replace this one later
    return Registry::shared().load(path, error);
}

std::string Font::familyName() const {
    auto t = Registry::shared().table();
    if (system_) return t->systemFamily;
    if (auto a = t->aliases.find(name_); a != t->aliases.end()) return a->second.designFamily;
    if (t->aliasFamilies.count(name_)) return name_;
    return renderFamily_;
}

Font Font::withSize(double size) const {
    Font f = *this;
    f.size_ = size;
    return f;
}

FontFace Font::face() const {
    auto t = Registry::shared().table();
    FontFace out;
    out.family = system_ ? t->systemFamily : renderFamily_;
    out.weight = static_cast<int>(weight_);
    out.italic = italic_;
    if (auto it = t->families.find(out.family); it != t->families.end()) {
        if (const FaceEntry* f = nearestFace(it->second, out.weight, italic_)) {
            out.weight = f->weight;
            out.italic = f->italic;
            out.postScriptName = f->postScriptName;
            out.file = f->file;
        }
    }
    return out;
}

namespace {
QRawFont rawFontFor(const Font& f) {
    if (!haveGuiApp()) {
        warnNoGui();
        return {};
    }
    return QRawFont::fromFont(qt::toQFont(f));
}
}  // namespace

double Font::ascender() const {
    QRawFont r = rawFontFor(*this);
    return r.isValid() ? r.ascent() : 0;
}
double Font::descender() const {
    QRawFont r = rawFontFor(*this);
    return r.isValid() ? -r.descent() : 0;
}
double Font::leading() const {
    QRawFont r = rawFontFor(*this);
    return r.isValid() ? r.leading() : 0;
}
double Font::lineHeight() const {
    QRawFont r = rawFontFor(*this);
    return r.isValid() ? r.ascent() + r.descent() + r.leading() : 0;
}
double Font::capHeight() const {
    QRawFont r = rawFontFor(*this);
    return r.isValid() ? r.capHeight() : 0;
}
double Font::xHeight() const {
    QRawFont r = rawFontFor(*this);
    return r.isValid() ? r.xHeight() : 0;
}

namespace qt {
QFont toQFont(const Font& font, double scale) {
    auto t = Registry::shared().table();
    FontFace face = font.face();
    QStringList families;
    families << QString::fromStdString(face.family);
    for (const auto& fb : t->fallback) families << QString::fromStdString(fb);
    QFont f;
    f.setFamilies(families);
    f.setWeight(static_cast<QFont::Weight>(std::clamp(face.weight, 1, 1000)));
    f.setItalic(face.italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    double size = font.pointSize() * scale;
    // Qt refuses sizes <= 0; such text is laid out at a tiny size and draws nothing visible.
    if (!(size > 0.001) || !std::isfinite(size)) size = 0.001;
    f.setPointSizeF(std::min(size, 100000.0) * 72.0 / layoutDpi());
    return f;
}
}  // namespace qt

}  // namespace gfx
