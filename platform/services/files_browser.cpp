#include "platform/services/files_browser.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>

#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/base/user_dirs.h"
#include "platform/base/random.h"
#include "platform/gfx/codec.h"
#include "platform/services/screen_kit.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/text_field.h"

namespace fs = std::filesystem;

namespace services {

// ---- Content types ----------------------------------------------------------------------------------------

namespace FileTypes {
const FileType& image() {
    static const FileType t{"public.image",
                            {"jpg", "jpeg", "png", "heic", "heif", "webp", "gif", "tif", "tiff", "bmp", "avif"}};
    return t;
}
const FileType& jpeg() {
    static const FileType t{"public.jpeg", {"jpg", "jpeg"}};
    return t;
}
const FileType& png() {
    static const FileType t{"public.png", {"png"}};
    return t;
}
const FileType& heic() {
    static const FileType t{"public.heic", {"heic", "heif"}};
    return t;
}
const FileType& webp() {
    static const FileType t{"org.webmproject.webp", {"webp"}};
    return t;
}
const FileType& gif() {
    static const FileType t{"com.compuserve.gif", {"gif"}};
    return t;
}
const FileType& movie() {
    static const FileType t{"public.movie", {"mp4", "mov", "m4v"}};
    return t;
}
const FileType& mpeg4() {
    static const FileType t{"public.mpeg-4", {"mp4", "m4v"}};
    return t;
}
const FileType& quickTimeMovie() {
    static const FileType t{"com.apple.quicktime-movie", {"mov"}};
    return t;
}
}  // namespace FileTypes

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string extensionOf(const fs::path& p) {
    std::string e = p.extension().string();
    if (!e.empty() && e[0] == '.') e.erase(0, 1);
    return lower(e);
}

// Extensions that name the same content.
std::string contentClass(const std::string& ext) {
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe") return "jpg";
    if (ext == "heic" || ext == "heif") return "heic";
    if (ext == "mp4" || ext == "m4v") return "mp4";
    if (ext == "mov" || ext == "qt") return "mov";
    if (ext == "tif" || ext == "tiff") return "tif";
    return ext;
}

std::string errnoText(int e) { return std::strerror(e); }

}  // namespace

bool fileMatchesTypes(const fs::path& file, const std::vector<FileType>& types) {
    if (types.empty()) return true;
    const std::string ext = extensionOf(file);
    if (ext.empty()) return false;
    for (const FileType& t : types)
        if (std::find(t.extensions.begin(), t.extensions.end(), ext) != t.extensions.end()) return true;
    return false;
}

std::string preferredExtensionForFile(const fs::path& file) {
    std::uint8_t head[32] = {};
    std::size_t got = 0;
    {
        std::ifstream in(file, std::ios::binary);
        if (in) {
            in.read(reinterpret_cast<char*>(head), sizeof head);
            got = std::size_t(in.gcount());
        }
    }
    if (got >= 12 && std::memcmp(head + 4, "ftyp", 4) == 0) {
        const std::string brand(reinterpret_cast<const char*>(head + 8), 4);
        if (brand == "qt  ") return "mov";
        if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1" || brand == "heim" ||
            brand == "heis" || brand == "hevc" || brand == "hevx")
            return "heic";
        if (brand == "avif") return extensionOf(file).empty() ? "avif" : extensionOf(file);
        return "mp4";
    }
    switch (gfx::sniffFormat(head, got)) {
        case gfx::ImageFormat::JPEG: return "jpg";
        case gfx::ImageFormat::PNG: return "png";
        case gfx::ImageFormat::HEIF: return "heic";
        case gfx::ImageFormat::WebP: return "webp";
        case gfx::ImageFormat::GIF: return "gif";
        case gfx::ImageFormat::TIFF: return "tiff";
        case gfx::ImageFormat::BMP: return "bmp";
        case gfx::ImageFormat::Unknown: break;
    }
    return extensionOf(file);
}

base::Result<std::string> exportFileName(const std::string& name, const std::string& extension) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t a = 0, b = name.size();
    while (a < b && blank(name[a])) ++a;
    while (b > a && blank(name[b - 1])) --b;
    std::string n = name.substr(a, b - a);
    auto refuse = [&](const char* why) {
        return base::Error("\"" + name + "\" cannot be used as a file name: " + why);
    };
    if (n.empty()) return refuse("it is empty");
    if (!base::paths::isPlainPathComponent(n)) return refuse("it is not a single plain name");
    for (unsigned char c : n)
        if (c < 0x20 || c == 0x7f) return refuse("it holds a control character");
    if (n[0] == '.') return refuse("it starts with a point");
    const std::string ext = lower(extension);
    if (!ext.empty()) {
        const std::string own = extensionOf(fs::path(n));
        if (own.empty() || contentClass(own) != contentClass(ext)) n += "." + ext;
    }
    if (n.size() > 255) return refuse("it is too long");
    return n;
}

namespace {

// A file descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

base::Status copyAll(int from, int to) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return base::Error("reading failed: " + errnoText(errno));
        }
        if (n == 0) return {};
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(to, buffer.data() + done, std::size_t(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return base::Error("writing failed: " + errnoText(errno));
            }
            done += w;
        }
    }
}

// Moves `from` to `to` inside the folder without replacing an existing file. 0, or an errno.
int renameNoReplace(int dir, const std::string& from, const std::string& to) {
    if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the flag: a hard link fails when the name is taken.
    if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return errno;
    ::unlinkat(dir, from.c_str(), 0);
    return 0;
}

std::string numbered(const std::string& fileName, int n) {
    if (n <= 1) return fileName;
    const fs::path p(fileName);
    const std::string ext = p.extension().string();
    return p.stem().string() + " " + std::to_string(n) + ext;
}

}  // namespace

base::Result<fs::path> exportFileCopy(const fs::path& source, const fs::path& folder, const std::string& name,
                                      ExistingFilePolicy existing) {
    base::Result<std::string> finalName = exportFileName(name, preferredExtensionForFile(source));
    if (!finalName) return base::Error(finalName.error());

    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) return base::Error("cannot read " + source.string() + ": " + errnoText(errno));
    struct stat st {};
    if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return base::Error(source.string() + " is not a regular file");

    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) return base::Error("cannot save into " + folder.string() + ": " + errnoText(errno));

    // The hidden temporary name: unique, in the destination folder so that the rename is atomic.
    std::string temp;
    Fd out;
    for (int attempt = 0; attempt < 8 && out.fd < 0; ++attempt) {
        temp = ".vistaloom-export-" + std::to_string(::getpid()) + "-" + std::to_string(base::random32()) + ".part";
        out.fd = ::openat(dir.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out.fd < 0 && errno != EEXIST) break;
    }
    if (out.fd < 0) return base::Error("cannot save into " + folder.string() + ": " + errnoText(errno));

    auto fail = [&](const std::string& what) -> base::Result<fs::path> {
        ::close(out.release());
        ::unlinkat(dir.fd, temp.c_str(), 0);
        return base::Error("cannot save " + *finalName + " into " + folder.string() + ": " + what);
    };
    if (base::Status s = copyAll(in.fd, out.fd); !s) return fail(s.error());
    if (::fsync(out.fd) != 0) return fail("flushing failed: " + errnoText(errno));
    if (::close(out.release()) != 0) {
        ::unlinkat(dir.fd, temp.c_str(), 0);
        return base::Error("cannot save " + *finalName + " into " + folder.string() + ": " + errnoText(errno));
    }

    std::string chosen;
    int err = 0;
    if (existing == ExistingFilePolicy::Replace) {
        chosen = *finalName;
        if (::renameat(dir.fd, temp.c_str(), dir.fd, chosen.c_str()) != 0) err = errno;
    } else {
        const int last = existing == ExistingFilePolicy::Fail ? 1 : 9999;
        err = EEXIST;
        for (int n = 1; n <= last && err == EEXIST; ++n) {
            chosen = numbered(*finalName, n);
            err = renameNoReplace(dir.fd, temp, chosen);
        }
    }
    if (err != 0) {
        ::unlinkat(dir.fd, temp.c_str(), 0);
        if (err == EEXIST) return base::Error(*finalName + " already exists in " + folder.string());
        return base::Error("cannot save " + *finalName + " into " + folder.string() + ": " + errnoText(err));
    }
    ::fsync(dir.fd);
    return folder / chosen;
}

// ---- Places and listings -------------------------------------------------------------------------------

namespace {

bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code e1, e2;
    return fs::equivalent(a, b, e1) && !e1 && !e2;
}

}  // namespace

std::vector<FolderPlace> standardPlaces() {
    std::vector<FolderPlace> places;
    const fs::path home = base::paths::homeDirectory();
    std::error_code ec;
    if (fs::is_directory(home, ec)) places.push_back({base::localized("Home"), home});
    const struct {
        const char* key;
        const char* folder;
        const char* title;
    } dirs[] = {{"DESKTOP", "Desktop", "Desktop"},     {"DOCUMENTS", "Documents", "Documents"},
                {"DOWNLOAD", "Downloads", "Downloads"}, {"PICTURES", "Pictures", "Pictures"},
                {"VIDEOS", "Videos", "Videos"}};
    for (const auto& d : dirs) {
        fs::path p = base::paths::userDirectory(d.key);
        if (p.empty()) p = home / d.folder;
        if (!fs::is_directory(p, ec) || sameFolder(p, home)) continue;
        places.push_back({base::localized(d.title), p});
    }
    return places;
}

base::Result<std::vector<FolderEntry>> listFolder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::none, ec);
    if (ec) return base::Error("cannot open the folder " + folder.string() + ": " + ec.message());
    std::vector<FolderEntry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path p = it->path();
        const std::string name = p.filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code e;
        const fs::file_status own = fs::symlink_status(p, e);
        if (e) continue;
        const fs::file_status target = fs::status(p, e);
        if (e || !fs::exists(target)) continue;  // a dangling link
        if (!fs::is_directory(target) && !fs::is_regular_file(target)) continue;
        FolderEntry entry;
        entry.name = name;
        entry.path = p;
        entry.isLink = fs::is_symlink(own);
        entry.resolved = entry.isLink ? fs::canonical(p, e) : p;
        if (e) continue;
        entry.isFolder = fs::is_directory(target);
        if (!entry.isFolder) entry.size = fs::file_size(p, e);
        const auto written = fs::last_write_time(p, e);
        if (!e) {
            const auto sys = std::chrono::file_clock::to_sys(written);
            entry.modified = std::chrono::duration<double>(sys.time_since_epoch()).count() - 978307200.0;
        }
        entries.push_back(std::move(entry));
    }
    if (ec) return base::Error("cannot list the folder " + folder.string() + ": " + ec.message());
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        if (a.isFolder != b.isFolder) return a.isFolder;
        const std::string la = lower(a.name), lb = lower(b.name);
        return la != lb ? la < lb : a.name < b.name;
    });
    return entries;
}

// ---- The screen ----------------------------------------------------------------------------------------------

namespace {

constexpr double kRowHeight = 56;
constexpr double kPlacesHeight = 52;
constexpr double kPathHeight = 36;
constexpr double kSavePanelHeight = 64;

std::string detailText(const FolderEntry& e) {
    if (e.isFolder) return base::localized("Folder");
    std::string text = kit::byteCountText(e.size);
    if (e.modified != 0) {
        const std::time_t t = std::time_t(e.modified + 978307200.0);
        std::tm tm {};
        if (localtime_r(&t, &tm)) {
            char date[32];
            if (std::strftime(date, sizeof date, "%e %b %Y", &tm)) {
                std::string d = date;
                if (!d.empty() && d[0] == ' ') d.erase(0, 1);
                text += " \xc2\xb7 " + d;  // a middle dot
            }
        }
    }
    return text;
}

class FileCell : public ui::CollectionViewCell {
public:
    void configure(const FolderEntry& entry, bool selectable, bool checked, bool showsCheck) {
        const bool image = fileMatchesTypes(entry.resolved, {FileTypes::image()});
        const bool movie = fileMatchesTypes(entry.resolved, {FileTypes::movie()});
        icon_->setImage(kit::icon(entry.isFolder ? kit::icons::Folder
                                  : image        ? kit::icons::Image
                                  : movie        ? kit::icons::Movie
                                                 : kit::icons::Description,
                                  30));
        icon_->setTintColor(entry.isFolder ? kit::tint() : gfx::Color::srgb255(142, 142, 147));
        name_->setText(entry.name);
        detail_->setText(detailText(entry));
        check_->setHidden(!(showsCheck && checked));
        chevron_->setHidden(!entry.isFolder);
        contentView()->setAlpha(selectable ? 1.0 : 0.4);
    }
    const std::string& name() const { return name_->text(); }

protected:
    void initView() override {
        ui::CollectionViewCell::initView();
        setBackgroundColor(kit::cellBackground());
        auto selected = ui::make<ui::View>();
        selected->setBackgroundColor(gfx::Color::srgb255(209, 209, 214));
        setSelectedBackgroundView(selected);
        icon_ = ui::make<ui::ImageView>();
        icon_->setRenderingMode(ui::ImageRenderingMode::AlwaysTemplate);
        icon_->setContentMode(ui::ContentMode::Center);
        contentView()->addSubview(icon_);
        name_ = kit::makeLabel("", kit::font(17), kit::primaryText());
        name_->setLineBreakMode(gfx::LineBreakMode::TruncateMiddle);
        contentView()->addSubview(name_);
        detail_ = kit::makeLabel("", kit::font(13), kit::secondaryText());
        contentView()->addSubview(detail_);
        check_ = ui::make<ui::ImageView>();
        check_->setImage(kit::icon(kit::icons::Check, 22));
        check_->setRenderingMode(ui::ImageRenderingMode::AlwaysTemplate);
        check_->setTintColor(kit::tint());
        contentView()->addSubview(check_);
        chevron_ = ui::make<ui::ImageView>();
        chevron_->setImage(kit::icon(kit::icons::ChevronRight, 22));
        chevron_->setRenderingMode(ui::ImageRenderingMode::AlwaysTemplate);
        chevron_->setTintColor(gfx::Color::srgb255(196, 196, 199));
        contentView()->addSubview(chevron_);
        separator_ = ui::make<ui::View>();
        separator_->setBackgroundColor(kit::separator());
        addSubview(separator_);
    }
    void layoutSubviews() override {
        ui::CollectionViewCell::layoutSubviews();
        const gfx::Rect b = bounds();
        icon_->setFrame({14, (b.height() - 34) / 2, 34, 34});
        const double right = b.width() - 44;
        name_->setFrame({60, 8, right - 60, 22});
        detail_->setFrame({60, 31, right - 60, 17});
        check_->setFrame({b.width() - 38, (b.height() - 22) / 2, 22, 22});
        chevron_->setFrame({b.width() - 34, (b.height() - 22) / 2, 22, 22});
        const double px = 1.0 / std::max(1.0, ui::Screen::main().scale());
        separator_->setFrame({60, b.height() - px, b.width() - 60, px});
    }

private:
    std::shared_ptr<ui::ImageView> icon_, check_, chevron_;
    std::shared_ptr<ui::Label> name_, detail_;
    ui::ViewPtr separator_;
};

}  // namespace

struct FilesBrowserController::Views : ui::CollectionViewDataSource, ui::CollectionViewDelegate {
    FilesBrowserController* owner = nullptr;
    std::shared_ptr<kit::TitleBar> bar;
    std::shared_ptr<ui::ScrollView> placesStrip;
    std::vector<std::pair<std::shared_ptr<ui::Button>, fs::path>> placeButtons;
    ui::ViewPtr pathRow;
    std::shared_ptr<ui::Button> upButton;
    std::shared_ptr<ui::Label> pathLabel;
    std::shared_ptr<ui::CollectionView> list;
    std::shared_ptr<ui::CollectionViewFlowLayout> layout;
    std::shared_ptr<ui::Label> emptyLabel;
    std::shared_ptr<ui::Label> messageLabel;
    ui::ViewPtr savePanel, saveHairline;
    std::shared_ptr<ui::Label> saveAsLabel;
    std::shared_ptr<ui::TextField> nameField;
    double keyboardOverlap = 0;

    long numberOfItemsInSection(ui::CollectionView&, long) override { return long(owner->entries_.size()); }
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override {
        auto cell = std::static_pointer_cast<FileCell>(cv.dequeueReusableCell("FileCell", ip));
        if (std::size_t(ip.item) < owner->entries_.size()) {
            const FolderEntry& e = owner->entries_[std::size_t(ip.item)];
            const bool checked =
                std::find(owner->checked_.begin(), owner->checked_.end(), e.resolved) != owner->checked_.end();
            cell->configure(e, owner->isSelectable(e), checked, owner->multiple_);
        }
        return cell;
    }
    bool shouldHighlightItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& ip) override {
        return std::size_t(ip.item) < owner->entries_.size() && owner->isSelectable(owner->entries_[std::size_t(ip.item)]);
    }
    void didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override {
        cv.deselectItemAtIndexPath(ip, false);
        owner->chooseEntry(std::size_t(ip.item));
    }
};

FilesBrowserController::FilesBrowserController() : views_(std::make_shared<Views>()) { views_->owner = this; }

std::shared_ptr<FilesBrowserController> FilesBrowserController::forOpening(std::vector<FileType> contentTypes,
                                                                           bool allowsMultipleSelection) {
    auto c = ui::makeController<FilesBrowserController>();
    c->mode_ = Mode::Import;
    c->types_ = std::move(contentTypes);
    c->multiple_ = allowsMultipleSelection;
    return c;
}

std::shared_ptr<FilesBrowserController> FilesBrowserController::forExporting(std::vector<fs::path> sources,
                                                                             std::string suggestedName) {
    auto c = ui::makeController<FilesBrowserController>();
    c->mode_ = Mode::Export;
    c->sources_ = std::move(sources);
    c->suggestedName_ = std::move(suggestedName);
    return c;
}

bool FilesBrowserController::isSelectable(const FolderEntry& entry) const {
    if (entry.isFolder) return true;
    return mode_ == Mode::Import && fileMatchesTypes(entry.resolved, types_);
}

void FilesBrowserController::setDirectory(const fs::path& folder) {
    directory_ = folder.lexically_normal();
    if (directory_.has_filename() == false && directory_ != directory_.root_path())
        directory_ = directory_.parent_path();
    if (isViewLoaded()) reload();
}

std::string FilesBrowserController::fileName() const {
    return views_->nameField ? views_->nameField->text() : suggestedName_;
}

void FilesBrowserController::setFileName(const std::string& name) {
    suggestedName_ = name;
    if (views_->nameField) views_->nameField->setText(name);
}

void FilesBrowserController::viewDidLoad() {
    Views& v = *views_;
    ui::View& root = *view();
    root.setBackgroundColor(kit::cellBackground());

    v.bar = ui::make<kit::TitleBar>();
    auto cancelButton = kit::makeTextButton(base::localized("Cancel"));
    kit::onTap(*cancelButton, [w = weakSelf<FilesBrowserController>()] {
        if (auto self = w.lock()) self->cancel();
    });
    v.bar->setLeftButton(cancelButton);
    if (mode_ == Mode::Export || multiple_) {
        auto confirmButton = kit::makeTextButton(base::localized(mode_ == Mode::Export ? "Save" : "Open"), true);
        kit::onTap(*confirmButton, [w = weakSelf<FilesBrowserController>()] {
            if (auto self = w.lock()) self->confirm();
        });
        v.bar->setRightButton(confirmButton);
    }

    v.placesStrip = ui::make<ui::ScrollView>();
    v.placesStrip->setShowsHorizontalScrollIndicator(false);
    v.placesStrip->setShowsVerticalScrollIndicator(false);
    v.placesStrip->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    v.placesStrip->setBackgroundColor(kit::barBackground());
    double x = 12;
    for (const FolderPlace& place : standardPlaces()) {
        auto pill = ui::make<ui::Button>();
        pill->setTitle(place.title);
        pill->titleLabel()->setFont(kit::font(15, gfx::FontWeight::Medium));
        pill->layer()->setCornerRadius(16);
        pill->setContentEdgeInsets({0, 14, 0, 14});
        pill->sizeToFit();
        const double w = std::ceil(pill->frame().width());
        pill->setFrame({x, (kPlacesHeight - 32) / 2, w, 32});
        x += w + 8;
        kit::onTap(*pill, [w = weakSelf<FilesBrowserController>(), path = place.path] {
            if (auto self = w.lock()) self->setDirectory(path);
        });
        v.placesStrip->addSubview(pill);
        v.placeButtons.emplace_back(pill, place.path);
    }
    v.placesStrip->setContentSize({x + 4, kPlacesHeight});

    v.pathRow = ui::make<ui::View>();
    v.pathRow->setBackgroundColor(kit::barBackground());
    v.upButton = kit::makeIconButton(kit::icons::ArrowUpward, 22);
    v.upButton->setFrame({6, 0, 40, kPathHeight});
    kit::onTap(*v.upButton, [w = weakSelf<FilesBrowserController>()] {
        if (auto self = w.lock(); self && self->directory_.has_parent_path() && self->directory_ != self->directory_.root_path())
            self->setDirectory(self->directory_.parent_path());
    });
    v.pathRow->addSubview(v.upButton);
    v.pathLabel = kit::makeLabel("", kit::font(13), kit::secondaryText());
    v.pathLabel->setLineBreakMode(gfx::LineBreakMode::TruncateHead);
    v.pathRow->addSubview(v.pathLabel);

    v.layout = std::make_shared<ui::CollectionViewFlowLayout>();
    v.layout->setMinimumLineSpacing(0);
    v.layout->setMinimumInteritemSpacing(0);
    v.list = ui::make<ui::CollectionView>(gfx::Rect{}, v.layout);
    v.list->setBackgroundColor(kit::cellBackground());
    v.list->setAlwaysBounceVertical(true);
    v.list->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    v.list->registerClass<FileCell>("FileCell");
    v.list->setDataSource(views_);
    v.list->setDelegate(views_);

    v.emptyLabel = kit::makeLabel(base::localized("This folder is empty."), kit::font(15), kit::secondaryText(),
                                  gfx::TextAlignment::Center);
    v.emptyLabel->setHidden(true);
    v.messageLabel = kit::makeLabel("", kit::font(13), kit::destructive(), gfx::TextAlignment::Center);
    v.messageLabel->setNumberOfLines(0);
    v.messageLabel->setHidden(true);

    root.addSubview(v.list);
    root.addSubview(v.emptyLabel);
    root.addSubview(v.placesStrip);
    root.addSubview(v.pathRow);
    root.addSubview(v.bar);

    if (mode_ == Mode::Export) {
        v.savePanel = ui::make<ui::View>();
        v.savePanel->setBackgroundColor(kit::barBackground());
        v.saveHairline = ui::make<ui::View>();
        v.saveHairline->setBackgroundColor(kit::separator());
        v.savePanel->addSubview(v.saveHairline);
        v.saveAsLabel = kit::makeLabel(base::localized("Save As"), kit::font(15, gfx::FontWeight::Semibold),
                                       kit::primaryText());
        v.savePanel->addSubview(v.saveAsLabel);
        v.nameField = ui::make<ui::TextField>();
        v.nameField->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        v.nameField->setFont(kit::font(17));
        v.nameField->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
        v.nameField->setAutocorrectionType(ui::AutocorrectionType::No);
        v.nameField->setReturnKeyType(ui::ReturnKeyType::Done);
        v.nameField->setTintColor(kit::tint());
        v.nameField->addTarget([w = weakSelf<FilesBrowserController>()](ui::Control&, const ui::Event*) {
            if (auto self = w.lock()) self->views_->nameField->resignFirstResponder();
        }, ui::ControlEvents::EditingDidEndOnExit);
        v.savePanel->addSubview(v.nameField);
        // The field shows the name with the extension the copy will get.
        std::string shown = suggestedName_;
        if (shown.empty() && sources_.size() == 1) shown = sources_[0].stem().string();
        if (sources_.size() == 1) {
            if (auto n = exportFileName(shown.empty() ? base::localized("Untitled") : shown,
                                        preferredExtensionForFile(sources_[0])))
                shown = *n;
        } else {
            v.nameField->setEnabled(false);
            shown = std::to_string(sources_.size()) + " " + base::localized("items");
        }
        v.nameField->setText(shown);
        root.addSubview(v.savePanel);

        observe(ui::kKeyboardWillChangeFrame, nullptr, [w = weakSelf<FilesBrowserController>()](const base::Notification& n) {
            auto self = w.lock();
            if (!self) return;
            auto end = ui::Keyboard::frameFromUserInfo(n.userInfo, ui::kKeyboardFrameEndUserInfoKey);
            if (!end) return;
            const gfx::Rect inWindow = self->view()->convertRectTo(self->view()->bounds(), nullptr);
            const gfx::Rect screenFrame = inWindow;  // the windows cover the screen
            self->views_->keyboardOverlap = std::max(0.0, screenFrame.maxY() - end->minY());
            self->view()->setNeedsLayout();
        });
    }
    root.addSubview(v.messageLabel);

    if (directory_.empty()) {
        const std::vector<FolderPlace> places = standardPlaces();
        directory_ = base::paths::homeDirectory();
        for (const FolderPlace& p : places)
            if (p.title == base::localized("Pictures")) directory_ = p.path;
    }
    reload();
}

void FilesBrowserController::viewDidLayoutSubviews() { layoutViews(); }

void FilesBrowserController::layoutViews() {
    Views& v = *views_;
    const gfx::Rect b = view()->bounds();
    const gfx::EdgeInsets safe = view()->safeAreaInsets();
    v.bar->setTopInset(safe.top);
    v.bar->setFrame({0, 0, b.width(), v.bar->preferredHeight()});
    double y = v.bar->frame().maxY();
    v.placesStrip->setFrame({0, y, b.width(), kPlacesHeight});
    y += kPlacesHeight;
    v.pathRow->setFrame({0, y, b.width(), kPathHeight});
    v.pathLabel->setFrame({50, 0, b.width() - 50 - 16, kPathHeight});
    y += kPathHeight;

    double bottom = b.height();
    if (v.savePanel) {
        const double lift = std::max(safe.bottom, v.keyboardOverlap);
        const double h = kSavePanelHeight + lift;
        v.savePanel->setFrame({0, b.height() - h, b.width(), h});
        v.saveAsLabel->setFrame({16, 0, 80, kSavePanelHeight});
        v.saveHairline->setFrame({0, 0, b.width(), 1.0 / std::max(1.0, ui::Screen::main().scale())});
        v.nameField->setFrame({100, 12, b.width() - 116, kSavePanelHeight - 24});
        bottom = v.savePanel->frame().minY();
    }
    if (!v.messageLabel->isHidden()) {
        const gfx::Size s = v.messageLabel->sizeThatFits({b.width() - 32, 200});
        const double h = std::ceil(s.height) + 16;
        bottom -= h;
        v.messageLabel->setFrame({16, bottom, b.width() - 32, h});
    }
    v.list->setFrame({0, y, b.width(), std::max(0.0, bottom - y)});
    if (v.layout->itemSize().width != b.width()) v.layout->setItemSize({b.width(), kRowHeight});
    v.list->setContentInset({0, 0, v.savePanel ? 0 : safe.bottom, 0});
    v.emptyLabel->setFrame({16, y + 40, b.width() - 32, 24});
}

void FilesBrowserController::reload() {
    Views& v = *views_;
    base::Result<std::vector<FolderEntry>> listed = listFolder(directory_);
    message_.clear();
    if (listed) {
        entries_ = std::move(*listed);
        showMessage("", false);
    } else {
        entries_.clear();
        showMessage(listed.error(), true);
    }
    if (!isViewLoaded()) return;
    v.emptyLabel->setHidden(!entries_.empty() || !listed.ok());
    std::error_code ec;
    const fs::path home = base::paths::homeDirectory();
    std::string title = directory_.filename().string();
    if (sameFolder(directory_, home)) title = base::localized("Home");
    if (title.empty()) title = directory_.string();
    v.bar->setTitle(title);
    v.pathLabel->setText(directory_.string());
    v.upButton->setEnabled(directory_ != directory_.root_path());
    for (auto& [button, path] : v.placeButtons) {
        const bool current = sameFolder(path, directory_);
        button->setBackgroundColor(current ? kit::tint() : gfx::Color::srgb255(118, 118, 128, 0.12));
        button->setTitleColor(current ? gfx::Color::whiteColor() : kit::primaryText());
    }
    updateBar();
    v.list->reloadData();
    v.list->setContentOffset({0, 0});
    view()->setNeedsLayout();
}

void FilesBrowserController::updateBar() {
    if (!isViewLoaded()) return;
    Views& v = *views_;
    if (mode_ == Mode::Import && multiple_ && v.bar->rightButton()) {
        v.bar->rightButton()->setEnabled(!checked_.empty());
        v.bar->setSubtitle(checked_.empty() ? std::string() : std::to_string(checked_.size()) + " " + base::localized("selected"));
    }
}

void FilesBrowserController::showMessage(std::string text, bool error) {
    message_ = std::move(text);
    if (!isViewLoaded()) return;
    views_->messageLabel->setText(message_);
    views_->messageLabel->setTextColor(error ? kit::destructive() : kit::secondaryText());
    views_->messageLabel->setHidden(message_.empty());
    view()->setNeedsLayout();
}

void FilesBrowserController::chooseEntry(std::size_t index) {
    if (finished_ || index >= entries_.size()) return;
    const FolderEntry entry = entries_[index];
    if (entry.isFolder) {
        setDirectory(entry.resolved);
        return;
    }
    if (!isSelectable(entry)) return;
    if (!multiple_) {
        finish({FilesResult::Status::Picked, {entry.resolved.string()}});
        return;
    }
    auto it = std::find(checked_.begin(), checked_.end(), entry.resolved);
    if (it == checked_.end()) checked_.push_back(entry.resolved);
    else checked_.erase(it);
    updateBar();
    if (isViewLoaded()) views_->list->reloadItems({ui::IndexPath::forItem(long(index), 0)});
}

void FilesBrowserController::confirm() {
    if (finished_) return;
    if (mode_ == Mode::Import) {
        if (checked_.empty()) return;
        FilesResult r{FilesResult::Status::Picked, {}};
        for (const fs::path& p : checked_) r.paths.push_back(p.string());
        finish(std::move(r));
        return;
    }
    if (views_->nameField) views_->nameField->resignFirstResponder();
    std::vector<fs::path> written;
    std::string error;
    for (const fs::path& source : sources_) {
        const std::string name = sources_.size() == 1 ? fileName() : source.filename().string();
        base::Result<fs::path> copy = exportFileCopy(source, directory_, name);
        if (!copy) {
            error = copy.error();
            break;
        }
        written.push_back(*copy);
    }
    if (sources_.empty()) error = base::localized("There is nothing to save.");
    if (!error.empty()) {
        // Copies made before the failure go again: a save lands whole or not at all.
        for (const fs::path& p : written) {
            std::error_code ec;
            fs::remove(p, ec);
        }
        base::log::warning(error);
        showMessage(error, true);
        if (failed) failed(error);
        if (auto d = delegate_.lock()) d->didFailToExport(*this, error);
        return;
    }
    FilesResult r{FilesResult::Status::Saved, {}};
    for (const fs::path& p : written) r.paths.push_back(p.string());
    finish(std::move(r));
}

void FilesBrowserController::cancel() {
    if (finished_) return;
    finish({FilesResult::Status::Cancelled, {}});
}

void FilesBrowserController::finish(FilesResult result) {
    finished_ = true;
    auto keep = sharedSelf<FilesBrowserController>();
    if (completion) completion(result);
    if (auto d = delegate_.lock()) {
        if (result.status == FilesResult::Status::Cancelled) d->wasCancelled(*this);
        else d->didPickDocuments(*this, result.paths);
    }
}

}  // namespace services
