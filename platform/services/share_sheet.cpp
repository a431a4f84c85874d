/*
 * Presents a sheet that acts on a list of pictures and files: export copies, put the first one on
 * the clipboard, or hand them to the desktop's opener. The constructor drops items without
 * content, presentFrom() picks a popover or page sheet, viewDidLoad() builds the views, and
 * viewDidLayoutSubviews() sizes them. A tapped row goes to perform(), which gets paths from
 * itemFiles() where an activity needs files on disk; that call writes in-memory pictures to a
 * temporary folder once and caches the paths. Outcomes end in finish(), which reports to the
 * completion at most once, guarded by finished_.
 */
#include "platform/services/share_sheet.h"
#include "platform/ui/application.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/localization.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/image_renderer.h"
#include "platform/services/clipboard.h"
#include "platform/services/files_browser.h"
#include "platform/services/message_alert.h"
#include "platform/services/screen_kit.h"
#include "platform/ui/device.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "platform/ui/presentation.h"
#include "platform/ui/screen.h"

extern char** environ;

namespace fs = std::filesystem;

namespace services {

// Returns false before anything is started unless the path is absolute, free of control characters
// and a regular file. On these early returns exitStatus is left untouched.
bool openWithDefaultApplication(const fs::path& file, const std::string& program, int* exitStatus) {
    const std::string path = file.string();
    if (!file.is_absolute()) {
        base::log::warning("refusing to open \"" + path + "\": not an absolute path");
        return false;
    }
    // The bytes must be read as unsigned: where char is signed, the UTF-8 bytes of a name like
    // "é.txt" would be negative, fall below 0x20 and be refused.
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7f) {
            // The name is left out of this message, which keeps its control characters out of the
            // log.
            base::log::warning("refusing to open a file name with control characters");
            return false;
        }
    }
    std::error_code ec;
    // The error_code overload doesn't throw, so a missing or unreadable path simply counts as not
    // a file. Links are followed: a link to a regular file passes, a directory does not.
    if (!fs::is_regular_file(file, ec)) {
        base::log::warning("refusing to open \"" + path + "\": not a file");
        return false;
    }

    return ui::spawnDesktopOpener(program, path, "file", exitStatus);
}

// ---- The sheet ---------------------------------------------------------------------------------------------

namespace {

// The constructor's preferred height and the layout both use these heights, so a change here moves
// the two together.
constexpr double kHeaderHeight = 88;
constexpr double kRowHeight = 52;
constexpr double kSheetWidth = 380;

// The type is what perform() compares against and what the completion receives; the title is
// looked up in the localization when the row is built.
struct Row {
    const char* type;
    const char* title;
    char32_t icon;
};
// The order here is the order on screen, and the count sets the sheet's height. A new entry also
// needs a branch in perform(), or tapping it only logs a warning.
constexpr Row kRows[] = {
    {ActivityType::SaveCopy, "Save a Copy", kit::icons::Save},
    {ActivityType::CopyToClipboard, "Copy", kit::icons::Copy},
    {ActivityType::OpenWithDefaultApplication, "Open with Default Application", kit::icons::OpenInNew},
};

}  // namespace

// The pointers stay null until viewDidLoad() fills them. There is one separator fewer than rows:
// separators[i - 1] is the line at the top of row i.
struct ShareSheetController::Views {
    ui::ViewPtr header;
    std::shared_ptr<ui::ImageView> thumbnail;
    std::shared_ptr<ui::Label> title, detail;
    std::shared_ptr<ui::Button> closeButton;
    ui::ViewPtr card;
    std::vector<std::shared_ptr<ui::Button>> rows;
    std::vector<ui::ViewPtr> separators;
};

ShareSheetController::ShareSheetController(std::vector<ActivityItem> items)
    : items_(std::move(items)), views_(std::make_shared<Views>()) {
    // Items without content are dropped.
    std::erase_if(items_, [](const ActivityItem& i) { return !i.image && i.file.empty(); });
    // With three rows this is 88 + 24 + 156 + 16 = 284. The layout uses 88 + 8 + 156 = 252 of it
    // when there is no top inset, which leaves 32 below the card.
    setPreferredContentSize({kSheetWidth, kHeaderHeight + 24 + kRowHeight * double(std::size(kRows)) + 16});
}

ShareSheetController::~ShareSheetController() = default;

std::vector<std::string> ShareSheetController::activityTypes() const {
    std::vector<std::string> out;
    for (const Row& r : kRows) out.push_back(r.type);
    return out;
}

// The style has to be chosen before view() is first called, because viewDidLoad() reads it once to
// pick the colours. Without an anchor the popover gets an empty source rectangle.
void ShareSheetController::presentFrom(ui::ViewController& presenter, const std::shared_ptr<ui::View>& anchor,
                                   bool animated) {
    if (ui::Device::isPad()) {
        setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto* popover = popoverPresentationController()) {
            popover->setSourceView(anchor);
            popover->setSourceRect(anchor ? anchor->bounds() : gfx::Rect{});
        }
        // A popover floats over the screen: rounded, with a shadow to tell it from what is behind.
        ui::Layer& layer = *view()->layer();  // loads the view, which reads the style set above
        layer.setCornerRadius(13);
        layer.setShadowColor(gfx::Color::black());
        layer.setShadowOpacity(0.22);
        layer.setShadowRadius(24);
        layer.setShadowOffset({0, 8});
    } else {
        setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    }
    presenter.present(sharedSelf<ShareSheetController>(), animated);
}

// Gives one path per item, in item order. Files already on disk keep their own path; only
// in-memory pictures are written out.
std::vector<fs::path> ShareSheetController::itemFiles() {
    // Equal counts mean the work was done before, so a second activity reuses the written
    // pictures. This holds because each item adds exactly one path below. An empty list returns
    // here at once.
    if (files_.size() == items_.size()) return files_;
    files_.clear();
    int pictures = 0;
    for (const ActivityItem& item : items_) {
        if (!item.file.empty()) {
            files_.push_back(item.file);
            continue;
        }
        // The folder is made for the first picture that needs it, readable by its owner only, and
        // shared by the later ones. A failure is logged and the loop goes on.
        if (tempFolder_.empty()) {
            tempFolder_ = base::paths::temporaryDirectory() / base::files::makeUnique("share-");
            if (base::Status s = base::files::createDirectories(tempFolder_, 0700); !s) base::log::warning(s.error());
        }
        // An item with no file must have an image, since the constructor removed those with
        // neither; the dereference depends on that.
        const gfx::ImageFileType type = gfx::preferredTypeFor(*item.image);
        // Counts pictures, not items. For picture, file, picture the two written names are the
        // bare name and the name followed by " 2", so they don't overwrite each other.
        ++pictures;
        std::string name = base::localized("Vistaloom Photo");
        if (pictures > 1) name += " " + std::to_string(pictures);
        name += type == gfx::ImageFileType::PNG ? ".png" : ".jpg";
        const fs::path file = tempFolder_ / name;
        if (base::Status written = gfx::writeImageFile(file.string(), *item.image, type); !written)
            base::log::warning("cannot write the picture to share: " + written.error());
        // The path is added even when writing failed, which keeps the count equal to the items.
        // openWithDefaultApplication() then refuses it if no file is there.
        files_.push_back(file);
    }
    return files_;
}

// Creates the views and their content but leaves positions to viewDidLayoutSubviews().
void ShareSheetController::viewDidLoad() {
    Views& v = *views_;
    ui::View& root = *view();
    // A popover is white over the screen, its rows grey; a sheet the other way round.
    const bool popover = modalPresentationStyle() == ui::ModalPresentationStyle::Popover;
    root.setBackgroundColor(popover ? kit::cellBackground() : kit::groupedBackground());

    v.header = ui::make<ui::View>();
    root.addSubview(v.header);
    v.thumbnail = ui::make<ui::ImageView>();
    v.thumbnail->setContentMode(ui::ContentMode::ScaleAspectFill);
    v.thumbnail->setClipsToBounds(true);
    v.thumbnail->layer()->setCornerRadius(8);
    v.thumbnail->setBackgroundColor(gfx::Color::srgb255(229, 229, 234));
    v.header->addSubview(v.thumbnail);
    v.title = kit::makeLabel("", kit::font(17, gfx::FontWeight::Semibold), kit::primaryText());
    v.header->addSubview(v.title);
    v.detail = kit::makeLabel("", kit::font(13), kit::secondaryText());
    v.header->addSubview(v.detail);
    v.closeButton = kit::makeIconButton(kit::icons::Close, 18);
    v.closeButton->setTintColor(gfx::Color::srgb255(60, 60, 67, 0.6));
    v.closeButton->setBackgroundColor(gfx::Color::srgb255(118, 118, 128, 0.12));
    v.closeButton->setFrame({0, 0, 30, 30});
    v.closeButton->layer()->setCornerRadius(15);
    // The button is owned through views_ by this controller, so a strong capture would form a
    // cycle and the sheet would never be freed.
    kit::onTap(*v.closeButton, [w = weakSelf<ShareSheetController>()] {
        if (auto self = w.lock()) self->close();
    });
    v.header->addSubview(v.closeButton);

    // What the header says about the items.
    std::size_t pictures = 0;
    // Counts both in-memory pictures and files of an image type; the title and the single-file
    // thumbnail depend on it.
    for (const ActivityItem& i : items_)
        if (i.image || fileMatchesTypes(i.file, {FileTypes::image()})) ++pictures;
    std::string title, detail;
    // One picture shows its pixel size, one file its name and byte size, anything else a count.
    // Two pictures and a PDF read "3 Items"; three pictures read "3 Photos".
    if (items_.size() == 1 && items_[0].image) {
        title = base::localized("1 Photo");
        const gfx::Size px = items_[0].image->pixelSize();
        detail = std::to_string(int(px.width)) + " \xc3\x97 " + std::to_string(int(px.height));  // ×
        v.thumbnail->setImage(items_[0].image);
    } else if (items_.size() == 1) {
        title = items_[0].file.filename().string();
        std::error_code ec;
        detail = kit::byteCountText(fs::file_size(items_[0].file, ec));
        if (pictures == 1) v.thumbnail->setImage(gfx::imageWithContentsOfFile(items_[0].file.string()));
    } else {
        title = pictures == items_.size() ? std::to_string(items_.size()) + " " + base::localized("Photos")
                                          : std::to_string(items_.size()) + " " + base::localized("Items");
        // Only in-memory pictures are considered here, so a list made up of files isn't decoded
        // and falls through to the icon below.
        for (const ActivityItem& i : items_)
            if (i.image) {
                v.thumbnail->setImage(i.image);
                break;
            }
    }
    // Also catches an image file that could not be decoded. The content mode changes to centred
    // because the fill mode set earlier would enlarge the small icon to the whole square.
    if (!v.thumbnail->image()) {
        v.thumbnail->setImage(kit::icon(kit::icons::Description, 30));
        v.thumbnail->setRenderingMode(ui::ImageRenderingMode::AlwaysTemplate);
        v.thumbnail->setTintColor(gfx::Color::srgb255(142, 142, 147));
        v.thumbnail->setContentMode(ui::ContentMode::Center);
    }
    v.title->setText(title);
    v.detail->setText(detail);

    v.card = ui::make<ui::View>();
    v.card->setBackgroundColor(popover ? kit::groupedBackground() : kit::cellBackground());
    v.card->layer()->setCornerRadius(10);
    v.card->setClipsToBounds(true);
    root.addSubview(v.card);
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row& r = kRows[i];
        auto row = ui::make<ui::Button>();
        auto label = kit::makeLabel(base::localized(r.title), kit::font(17), kit::primaryText());
        // The layout finds the label by tag 1 and the icon by tag 2, so these numbers must match
        // viewDidLayoutSubviews().
        label->setTag(1);
        row->addSubview(label);
        auto glyph = ui::make<ui::ImageView>();
        glyph->setImage(kit::icon(r.icon, 22));
        glyph->setRenderingMode(ui::ImageRenderingMode::AlwaysTemplate);
        glyph->setTintColor(kit::primaryText());
        glyph->setTag(2);
        row->addSubview(glyph);
        // A single opaque grey pixel serves as the background while the row is pressed.
        row->setBackgroundImage(gfx::renderImage({1, 1}, true, 1, [](gfx::BitmapContext& ctx) {
            ctx.setFillColor(gfx::Color::srgb255(209, 209, 214));
            ctx.fillRect({0, 0, 1, 1});
        }), ui::ControlState::Highlighted);
        kit::onTap(*row, [w = weakSelf<ShareSheetController>(), type = std::string(r.type)] {
            if (auto self = w.lock()) self->perform(type);
        });
        v.card->addSubview(row);
        v.rows.push_back(row);
        if (i > 0) {
            auto line = ui::make<ui::View>();
            line->setBackgroundColor(kit::separator());
            v.card->addSubview(line);
            v.separators.push_back(line);
        }
    }
}

// Works from the current bounds alone, so it can run again after any size change.
void ShareSheetController::viewDidLayoutSubviews() {
    Views& v = *views_;
    const gfx::Rect b = view()->bounds();
    const double top = view()->safeAreaInsets().top;
    v.header->setFrame({0, top, b.width(), kHeaderHeight});
    v.thumbnail->setFrame({16, (kHeaderHeight - 56) / 2, 56, 56});
    v.closeButton->setFrame({b.width() - 16 - 30, (kHeaderHeight - 30) / 2, 30, 30});
    // At a width of 380 the button starts at 334, so the text runs from 84 for 240. The lower
    // bound of zero keeps a very narrow sheet from producing a negative width.
    const double textX = 16 + 56 + 12, textW = std::max(0.0, v.closeButton->frame().minX() - 10 - textX);
    v.title->setFrame({textX, kHeaderHeight / 2 - 21, textW, 22});
    v.detail->setFrame({textX, kHeaderHeight / 2 + 3, textW, 18});
    const double cardW = b.width() - 32;
    v.card->setFrame({16, top + kHeaderHeight + 8, cardW, kRowHeight * double(v.rows.size())});
    // One device pixel in layout units: 0.5 at scale 2. The inner bound prevents a division by
    // zero if the scale is reported as 0.
    const double px = 1.0 / std::max(1.0, ui::Screen::main().scale());
    for (std::size_t i = 0; i < v.rows.size(); ++i) {
        auto& row = *v.rows[i];
        row.setFrame({0, kRowHeight * double(i), cardW, kRowHeight});
        // The title at the left, the icon at the right edge.
        if (ui::View* label = row.viewWithTag(1)) label->setFrame({16, 0, cardW - 16 - 54, kRowHeight});
        if (ui::View* glyph = row.viewWithTag(2)) glyph->setFrame({cardW - 16 - 22, (kRowHeight - 22) / 2, 22, 22});
        if (i > 0) v.separators[i - 1]->setFrame({16, kRowHeight * double(i), cardW - 16, px});
    }
}

// Runs the activity of a tapped row. Copying and opening finish the sheet straight away, whatever
// the outcome; saving finishes it only once the exporter reports a save. Taps that arrive after
// finish(), such as during the closing animation, are ignored.
void ShareSheetController::perform(const std::string& type) {
    if (finished_) return;
    if (type == ActivityType::SaveCopy) {
        std::vector<fs::path> files = itemFiles();
        // Must come before the next line, which moves the list away. A single "report.pdf"
        // suggests "report"; several files suggest nothing.
        std::string suggested = files.size() == 1 ? files[0].stem().string() : std::string();
        auto exporter = FilesBrowserController::forExporting(std::move(files), suggested);
        exporter->setModalPresentationStyle(ui::Device::isPad() ? ui::ModalPresentationStyle::FormSheet
                                                                : ui::ModalPresentationStyle::PageSheet);
        // The exporter's callback must not keep the sheet alive, so it holds a weak pointer and
        // does nothing if the sheet is gone.
        std::weak_ptr<ShareSheetController> weak = weakSelf<ShareSheetController>();
        exporter->completion = [weak](const FilesResult& result) {
            auto self = weak.lock();
            if (!self) return;
            if (result.status == FilesResult::Status::Saved) {
                self->finish(std::string(ActivityType::SaveCopy), true);
            } else {
                // finished_ is still false here, so another row can be chosen after a cancelled
                // export.
                self->dismiss(true);  // back to the sheet
            }
        };
        present(exporter, true);
        return;
    }
    if (type == ActivityType::CopyToClipboard) {
        // Guards front(), which is undefined on an empty list.
        if (items_.empty()) return finish(type, false);
        const ActivityItem& first = items_.front();
        gfx::ImagePtr image = first.image;
        // An in-memory picture is used first, then an image file is decoded. Any other file, or
        // one that fails to decode, is copied as its path in text.
        if (!image && fileMatchesTypes(first.file, {FileTypes::image()}))
            image = gfx::imageWithContentsOfFile(first.file.string());
        if (image) Clipboard::general().setImage(image);
        else Clipboard::general().setText(first.file.string());
        finish(type, true);
        return;
    }
    if (type == ActivityType::OpenWithDefaultApplication) {
        // Without the desktop's opener nothing can open: say what is missing rather than nothing.
        if (!programIsInstalled(openProgram)) {
            showMissingProgramAlert(base::localized("Cannot Open with Default Application"), openProgram,
                                    base::localized("the program that opens files with their default applications"));
            return finish(type, false);
        }
        // Starts false for an empty list, so opening nothing is not reported as a success.
        bool all = !items_.empty();
        // The call stands left of && so that each file is tried even after a failure. If the
        // second of three fails, the third is still opened and the result stays false.
        for (const fs::path& f : itemFiles()) all = openWithDefaultApplication(f, openProgram) && all;
        if (!all)
            showMessageAlert(base::localized("Cannot Open with Default Application"),
                             base::localized("Some of the files could not be handed to \u201c") + openProgram + "\u201d.");
        finish(type, all);
        return;
    }
    // An unknown type leaves the sheet open and doesn't call the completion.
    base::log::warning("the share sheet has no activity \"" + type + "\"");
}

// Closing reports no activity and not completed, which lets the receiver tell it from an activity
// that failed, where the type is given.
void ShareSheetController::close() { finish(std::nullopt, false); }

void ShareSheetController::finish(std::optional<std::string> activityType, bool completed) {
    if (finished_) return;
    // Set before the dismissal starts, so anything that calls back into finish() meanwhile returns
    // at once.
    finished_ = true;
    // Here a strong pointer is wanted: it keeps the controller alive through the dismissal until
    // the completion has run.
    auto self = sharedSelf<ShareSheetController>();
    auto report = [self, activityType, completed] {
        if (self->completion) self->completion(activityType, completed);
    };
    // The sheet goes, with the export screen when it is up; the completion follows.
    if (ui::ViewController* presenter = presentingViewController(); presenter && isBeingPresented() == false)
        presenter->dismiss(true, report);
    else
        report();
}

}  // namespace services
