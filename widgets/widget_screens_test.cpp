// The widget screens on a real window: the editor's names, ratios, sizes, strip, name field and
// save; the portfolio's pages, cells, placeholder and paging; the hub's tiles and date lines.
// Pictures: build/test/widgets/*.png.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "canvas/lab_item_view.h"
#include "controls/gradient_bg_button.h"
#include "picker/photo_picker_view.h"
#include "platform/base/files.h"
#include "controls/custom_blur_button.h"
#include "controls/custom_segmented_control.h"
#include "panels/cut_sheet_view.h"
#include "platform/base/dispatch.h"
#include "platform/base/locale.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/services/widget_helper.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "toolkit/app_group.h"
#include "widgets/widget_edit_view_controller.h"
#include "widgets/widget_portfolio_view_controller.h"
#include "widgets/widgets_manager_view_controller.h"

namespace fs = std::filesystem;

namespace {

using base::Value;
using host::testing::Harness;

// An opaque picture of one colour. Tests choose distinct sizes so that a result can be traced to
// its source.
gfx::ImagePtr solid(int w, int h, gfx::RGBA8 c) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill(c);
    return gfx::Image::make(b);
}

// Builds an entry in its stored form. Without a group, filename is the picture itself; with one,
// the pictures are the comma-separated names in group and the tests put a plain number in
// filename.
Value entry(const std::string& name, const std::string& filename, std::optional<std::string> group = std::nullopt) {
    Value::Dictionary d{{"name", name}, {"filename", filename}};
    if (group) d["group"] = *group;
    return Value(d);
}

// Lies in the build tree and not under the temporary root, so the pictures outlive TearDown.
fs::path picturesFolder() {
    const fs::path dir = fs::path(VL_SOURCE_ROOT) / "build/test/widgets";
    fs::create_directories(dir);
    return dir;
}

// Gives each test its own folder for the app's paths and a reset window manager and widget helper,
// so that lists, pictures and reload counts do not carry over. nav_ keeps the current screen stack
// for tests that look at its top controller.
class WidgetScreens : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-widget-screens-XXXXXX").string();
        // mkdtemp replaces the X characters in place, which is why pattern is a mutable string and
        // is read again afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
        services::WidgetHelper::resetForTesting();
    }
    void TearDown() override {
        // The screens go first, while the window manager and the temporary root they worked with
        // are still in place; the folder itself is removed last.
        nav_.reset();
        vl::WindowManager::sharedInstance().resetForTesting();
        base::Locale::setPreferredLanguages({"en-US"});
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }
    // The store the screens read and write. Lists sit under the keys Small, Medium and Large.
    static base::UserDefaults& suite() { return *base::UserDefaults::suite(vl::kAppGroupIdentifier); }

    template <class Screen>
    std::shared_ptr<Screen> push(Harness& h, std::shared_ptr<Screen> screen) {
        // A plain controller at the bottom of the stack, so that the tested screen is pushed onto
        // something, as in the app. Each call builds a new stack and replaces the window's root.
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        vl::WindowManager::sharedInstance().window = h.window();
        h.runUntilIdle();
        nav_->pushViewController(screen, false);
        // Settles the push before returning, so callers can look at frames and loaded data at
        // once.
        h.runUntilIdle();
        return screen;
    }
    std::shared_ptr<vl::WidgetEditViewController> editor(Harness& h, vl::WidgetType type) {
        auto e = ui::makeController<vl::WidgetEditViewController>();
        // Set before the push, so the type is already there when the view loads.
        e->widgetType = type;
        return push(h, e);
    }
    // Plays the picker's part by calling the editor's handlers directly. isAdd makes the selection
    // append; without it the photo being edited would be replaced.
    static void addPhotos(vl::WidgetEditViewController& e, std::vector<gfx::ImagePtr> images) {
        std::vector<vl::MediaItem> items;
        for (auto& i : images) items.push_back(vl::MediaItem::ofImage(i));
        e.isAdd = true;
        e.pickerSelected(items);
        e.pickerClosed();
    }
    void snapshot(Harness& h, const std::string& name) {
        // Pending work, such as pictures read on a worker, has to land before the drawing is
        // taken.
        h.runUntilIdle();
        ASSERT_TRUE(h.snapshotToPNG((picturesFolder() / name).string()));
    }

    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

// ---- Editor ----

TEST_F(WidgetScreens, EditorDefaultsPerType) {
    {
    Harness h("phone-390");   // widgets 158 x 158, 338 x 158, 338 x 354
    // Default names count on from the stored entries: four small ones lead to "S 5", one medium to
    // "M 2", and no large list to "L 1". The calendar types 4 and 5 expect the same names as 1 and
    // 2, so they share those lists.
    ASSERT_TRUE(suite().set("Small", Value(Value::Array{entry("a", "1.jpg"), entry("b", "2.jpg"), entry("c", "3.jpg"),
                                                        entry("d", "4.jpg")})));
    ASSERT_TRUE(suite().set("Medium", Value(Value::Array{entry("m", "5.jpg")})));
    struct Case { vl::WidgetType type; const char* name; double ratio; double w, h; bool calendar; };
    // The small preview is the 158 widget at one and a half times its size, 237; the others keep
    // the widget's own size.
    const Case cases[] = {{1, "#Group S 5", 1, 237, 237, false},          {2, "#Group M 2", 338.0 / 158, 338, 158, false},
                          {3, "#Group L 1", 338.0 / 354, 338, 354, false}, {4, "#Group S 5", 1, 237, 237, true},
                          {5, "#Group M 2", 338.0 / 158, 338, 158, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto e = editor(h, c.type);
        EXPECT_EQ(e->widgetName, c.name);
        EXPECT_EQ(e->titleTextField->text(), c.name);
        EXPECT_NEAR(e->canvasRatio, c.ratio, 1e-9);
        EXPECT_EQ(e->previewSize(), (gfx::Size{c.w, c.h}));
        EXPECT_EQ(e->containerView->bounds().size, (gfx::Size{c.w, c.h}));
        // Strip cells are 80 high and as wide as the ratio asks: 80 for small, about 171.1 for
        // medium.
        EXPECT_EQ(e->sizeForItemAtIndexPath(*e->collectionView, *e->flowLayout, {0, 0}).value(),
                  (gfx::Size{c.ratio * 80, 80}));
        EXPECT_EQ(bool(e->dayTextLayer), c.calendar);
        EXPECT_EQ(e->itemView->layer()->cornerRadius(), 22);
        // An empty group opens the picker by itself, with the strip and Save hidden.
        EXPECT_TRUE(e->photoSheetView);
        EXPECT_EQ(e->saveButton->alpha(), 0);
        // Closes the picker that opened by itself before the next type's editor takes over the
        // window.
        e->pickerClosed();
        h.runUntilIdle();
    }
    }
    // The first harness ended with the block above. The stack and the window manager's references
    // to it are dropped before a second device starts.
    nav_.reset();
    vl::WindowManager::sharedInstance().resetForTesting();
    Harness small("phone-375");   // scale 2, 375 wide: the preview's corner is 20
    auto e = editor(small, 2);
    EXPECT_EQ(e->itemView->layer()->cornerRadius(), 20);
    e->pickerClosed();
    small.runUntilIdle();
}

TEST_F(WidgetScreens, EditorStripAddsReplacesRemovesAndNames) {
    Harness h("phone-390");
    auto e = editor(h, 2);
    std::vector<gfx::ImagePtr> twelve;
    // Widths from 200 to 211 and different reds keep the twelve pictures apart; the largest red,
    // 220, still fits a byte.
    for (int i = 0; i < 12; ++i) twelve.push_back(solid(200 + i, 100, {uint8_t(20 * i), 100, 50, 255}));
    addPhotos(*e, twelve);
    h.runUntilIdle();
    ASSERT_EQ(e->nodeArray.size(), 12u);
    EXPECT_EQ(e->stripItemCount(), 12);   // no add cell at the limit
    EXPECT_EQ(e->thumbLabel->text(), "Photos: 12/12");
    EXPECT_EQ(e->editingNodeId, e->nodeArray[0]->nid);
    // A set drops repeats, so a size of twelve proves that no two photos share an id.
    std::set<std::int64_t> ids;
    for (const auto& n : e->nodeArray) ids.insert(n->nid);
    EXPECT_EQ(ids.size(), 12u);
    // Every photo is cropped to the widget's ratio.
    EXPECT_NEAR(e->nodeArray[3]->clipRect().width() / e->nodeArray[3]->clipRect().height(), e->canvasRatio, 0.01);

    // Removes the sixth photo, leaving eleven. The strip still counts twelve because the freed
    // place goes to the add cell.
    e->deleteNode(e->nodeArray[5]->nid);
    EXPECT_EQ(e->nodeArray.size(), 11u);
    EXPECT_EQ(e->stripItemCount(), 12);   // the add cell is back
    EXPECT_EQ(e->thumbLabel->text(), "Photos: 11/12");

    // Tap the third photo: selected; tap it again: the picker replaces it in place.
    const auto third = e->nodeArray[2];
    // The first tap only selects. The same call below, with the photo already selected, is what
    // opens the picker.
    e->didSelectStripItem(2);
    EXPECT_EQ(e->editingNodeId, third->nid);
    EXPECT_EQ(e->itemView->node(), third);
    e->didSelectStripItem(2);
    ASSERT_TRUE(e->photoPickerView);
    EXPECT_EQ(e->photoPickerView->maxCount(), 1);
    auto replacement = solid(300, 300, {0, 0, 255, 255});
    e->pickerSelected({vl::MediaItem::ofImage(replacement)});
    // Compares pointers: the slot holds the very picture that was chosen, and the count of eleven
    // below shows that nothing was appended.
    EXPECT_EQ(e->nodeArray[2]->image(), replacement);
    e->pickerClosed();
    h.runUntilIdle();
    EXPECT_EQ(e->nodeArray.size(), 11u);
    // Closing the picker moves the selection back to the first photo, although the third was the
    // one replaced.
    EXPECT_EQ(e->editingNodeId, e->nodeArray[0]->nid);

    // The add cell adds.
    e->didSelectStripItem(11);
    EXPECT_TRUE(e->isAdd);
    EXPECT_EQ(e->photoPickerView->maxCount(), 1);   // 12 - 11
    e->pickerSelected({vl::MediaItem::ofImage(solid(10, 10, {1, 2, 3, 255}))});
    e->pickerClosed();
    h.runUntilIdle();
    EXPECT_EQ(e->nodeArray.size(), 12u);

    // The name field: a name already loaded is refused, any other (the empty one too) taken.
    ASSERT_TRUE(suite().set("Large", Value(Value::Array{entry("Taken", "9.jpg")})));
    // Names count as taken once their list is loaded, hence the explicit load. The entry is a
    // large one while the editor is medium, so the check spans the sizes.
    vl::WidgetDataManager::initWithType(3)->loadData();
    const std::string before = e->widgetName;
    e->titleTextField->setText("Taken");
    // Called directly in place of the Return key; this is the step that accepts the text or puts
    // the old name back.
    e->textFieldShouldReturn(*e->titleTextField);
    EXPECT_EQ(e->widgetName, before);
    EXPECT_EQ(e->titleTextField->text(), before);
    e->titleTextField->setText("Holiday");
    e->textFieldShouldReturn(*e->titleTextField);
    EXPECT_EQ(e->widgetName, "Holiday");
    e->titleTextField->setText("");
    e->textFieldShouldReturn(*e->titleTextField);
    EXPECT_EQ(e->widgetName, "");
}

TEST_F(WidgetScreens, EditorSavesCroppedPhotosAndOneEntry) {
    Harness h("phone-390");
    auto e = editor(h, 1);   // ratio 1
    int updates = 0;
    e->updateBlock = [&] { ++updates; };
    // One photo too wide and one too tall for ratio 1, so the crop has to cut a different side of
    // each.
    addPhotos(*e, {solid(400, 100, {200, 40, 40, 255}), solid(90, 300, {40, 200, 40, 255})});
    snapshot(h, "editor-small.png");
    e->saveAction();
    // The save finishes in the background. The loop stops at the first update and gives up after
    // 200 rounds, so a save that never ends fails the next check instead of hanging.
    for (int i = 0; i < 200 && updates == 0; ++i) h.runUntilIdle(0.05);
    EXPECT_EQ(updates, 1);
    const auto list = suite().arrayForKey("Small").value_or(Value::Array{});
    ASSERT_EQ(list.size(), 1u);
    const auto& d = *list[0].dictionary();
    EXPECT_EQ(d.size(), 3u);   // name, filename, group
    EXPECT_EQ(*d.at("name").string(), "#Group S 1");
    const std::string stamp = *d.at("filename").string();
    EXPECT_FALSE(stamp.empty());
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos);
    // A model filled by hand from the stored entry, so that the names are split by the same code
    // the app uses to read them.
    vl::WidgetModel m;
    m.filename = stamp;
    m.group = *d.at("group").string();
    const auto files = m.pictureNames();
    ASSERT_EQ(files.size(), 2u);
    // The largest squares that fit: 400 by 100 gives 100 by 100, and 90 by 300 gives 90 by 90.
    // Order matters, as the files follow the order of the photos.
    const gfx::Size expected[] = {{100, 100}, {90, 90}};
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(vl::isWidgetPictureName(files[i])) << files[i];
        auto picture = gfx::imageWithContentsOfFile((base::paths::groupContainerDirectory() / files[i]).string());
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelSize(), expected[i]);
    }
    // The stamps of one save: the second is 1000 s after the first.
    EXPECT_EQ(services::WidgetHelper::reloadCount(), 1u);
    // The message after a second.
    ASSERT_TRUE(e->saveSheetView);
    // The two steps stand on either side of one second: at 0.5 the sheet is still working, at 1.1
    // it has finished.
    h.advance(0.5);
    EXPECT_FALSE(e->saveSheetView->finished());
    h.advance(0.6);
    h.runUntilIdle();
    EXPECT_TRUE(e->saveSheetView->finished());
    EXPECT_TRUE(h.findText("🎉Saved successfully, edit widget on Home Screen"));
    snapshot(h, "editor-saved.png");

    // Nothing to save: no entry, the toast.
    auto empty = editor(h, 3);
    // The editor for an empty group opens its picker by itself; closing it without a choice leaves
    // no photos to save.
    empty->pickerClosed();
    h.runUntilIdle();
    empty->saveAction();
    // Gives the text only while the toast is on screen, so one left from earlier does not count.
    auto toastText = [] {
        auto& wm = vl::WindowManager::sharedInstance();
        return wm.toastPopupView && wm.toastPopupView->superview() && wm.toastLabel ? wm.toastLabel->text() : "";
    };
    // Very short rounds, because the toast lasts only 1.5 s and a long one could run past it.
    for (int i = 0; i < 500 && toastText().empty(); ++i) h.runUntilIdle(0.001);
    // The key must be absent altogether, not hold an empty list: a failed save writes nothing.
    EXPECT_FALSE(suite().arrayForKey("Large").has_value());
    EXPECT_EQ(toastText(), "Fail to save image, try again");
    EXPECT_EQ(vl::WindowManager::sharedInstance().toastDuration, 1.5);
    // Still the one reload from the good save above, so the failed one asked for none.
    EXPECT_EQ(services::WidgetHelper::reloadCount(), 1u);
}

TEST_F(WidgetScreens, EditorSaveHelpers) {
    // Of these cases only false with 2 gets the smaller 640; either true or 3 is enough for 1080.
    EXPECT_EQ(vl::widgetSaveRequestSize(false, 2), 640);
    EXPECT_EQ(vl::widgetSaveRequestSize(false, 3), 1080);
    EXPECT_EQ(vl::widgetSaveRequestSize(true, 2), 1080);
    // The stamp is the time in tenths of a second, plus 1000 s for each place in the order. Index
    // 2 adds 2000 s: 820002000.5 becomes 8200020005.
    EXPECT_EQ(vl::widgetPhotoStamp(820000000.5, 0), "8200000005");
    EXPECT_EQ(vl::widgetPhotoStamp(820000000.5, 2), "8200020005");
    // The crop is applied in the fetched picture's pixels, unless it is within 5 of the whole.
    vl::LabNode node;
    // Ratio 1 on 4000 by 2000 crops to 2000 by 2000. The fetched picture is a quarter of that
    // scale, so the crop must come out as 500 by 500.
    node.setupWithPhoto(vl::PhotoItem(solid(4000, 2000, {1, 1, 1, 255})), 1);
    auto fetched = solid(1000, 500, {9, 9, 9, 255});
    EXPECT_EQ(vl::widgetPhotoForSave(node, fetched)->pixelSize(), (gfx::Size{500, 500}));
    // At ratio 2 the crop is the whole photo, so the same picture object is expected back, not a
    // copy.
    node.setupWithPhoto(vl::PhotoItem(solid(4000, 2000, {1, 1, 1, 255})), 2.0);
    EXPECT_EQ(vl::widgetPhotoForSave(node, fetched), fetched);
}

TEST_F(WidgetScreens, EditorReopensAnEntryAndDrawsTheCalendar) {
    Harness h("phone-390");
    // The calendar lines are worded for the preferred language, so it is fixed here; TearDown sets
    // the same value again.
    base::Locale::setPreferredLanguages({"en-US"});
    auto bytes = gfx::encodePNG(*solid(120, 60, {30, 90, 200, 255}));
    fs::create_directories(base::paths::groupContainerDirectory());
    ASSERT_TRUE(base::files::writeFileAtomically(base::paths::groupContainerDirectory() / "7.png",
                                                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    auto model = std::make_shared<vl::WidgetModel>();
    model->type = 2;
    model->name = "Trip";
    model->filename = "55";
    // One good file, one name that leads out of the folder and one file that does not exist. All
    // three keep their place, so the photos still line up with the names.
    model->group = "7.png,../8.png,404.png";
    auto e = ui::makeController<vl::WidgetEditViewController>();
    e->model = model;
    push(h, e);
    EXPECT_EQ(e->widgetType, 2);
    EXPECT_EQ(e->widgetName, "Trip");
    ASSERT_EQ(e->nodeArray.size(), 3u);           // a bad name and a missing file: photos without an image
    EXPECT_TRUE(e->nodeArray[0]->image());
    EXPECT_FALSE(e->nodeArray[1]->image());
    EXPECT_FALSE(e->nodeArray[2]->image());
    EXPECT_FALSE(e->photoSheetView);             // a group that has photos opens no picker
    snapshot(h, "editor-reopened.png");

    // Type 5 is the medium calendar, so its preview is 158 high and the day's bottom edge is
    // expected at 148.
    auto cal = editor(h, 5);
    addPhotos(*cal, {solid(400, 200, {60, 60, 60, 255})});
    ASSERT_TRUE(cal->dayTextLayer);
    EXPECT_FALSE(cal->weekdayTextLayer->string().string().empty());
    // The lines sit in the preview's bottom-left corner, the day 10 from the left.
    EXPECT_NEAR(cal->dayTextLayer->frame().x(), 10, 1e-9);
    EXPECT_NEAR(cal->dayTextLayer->frame().maxY(), cal->previewSize().height - 10, 1e-9);
    EXPECT_GT(cal->weekdayTextLayer->frame().x(), cal->dayTextLayer->frame().maxX());
    snapshot(h, "editor-calendar.png");
}

// ---- Portfolio ----

TEST_F(WidgetScreens, PortfolioPagesCellsAndPlaceholder) {
    // A height of 0 means that only the width is checked for that row.
    struct SizeCase { const char* device; vl::WidgetType type; double w, h; };
    // Small on the phone: (390 - 60) / 2 = 165, plus the 40 title strip on a square picture gives
    // 205. The tablet fits twice as many in a row: (1024 - 100) / 4 = 231 for small and (1024 -
    // 60) / 2 = 482 for medium.
    for (const SizeCase& c : {SizeCase{"phone-390", 1, 165, 205}, SizeCase{"phone-390", 2, 350, 350 / 2.1 + 40},
                              SizeCase{"phone-390", 3, 350, 390}, SizeCase{"tablet-1024", 1, (1024 - 100) / 4.0, 0},
                              SizeCase{"tablet-1024", 2, (1024 - 60) / 2.0, 0}}) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.type));
        // Lets go of the previous device's screens before the next harness is made.
        nav_.reset();
        vl::WindowManager::sharedInstance().resetForTesting();
        Harness h(c.device);
        auto portfolio = push(h, ui::makeController<vl::WidgetPortfolisViewController>());
        auto page = portfolio->pageForType(c.type);
        const gfx::Size size = page->itemSize(page->view()->bounds().width());
        EXPECT_NEAR(size.width, c.w, 1e-9);
        if (c.h > 0) {
            EXPECT_NEAR(size.height, c.h, 1e-9);
        }
    }

    nav_.reset();
    vl::WindowManager::sharedInstance().resetForTesting();
    Harness h("phone-390");
    auto bytes = gfx::encodePNG(*solid(100, 100, {200, 120, 30, 255}));
    fs::create_directories(base::paths::groupContainerDirectory());
    for (const char* file : {"1.png", "2.png"})
        ASSERT_TRUE(base::files::writeFileAtomically(base::paths::groupContainerDirectory() / file,
                                                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    // Stored before the portfolio is pushed, since the lists are read as it opens. No large list
    // is written, which leaves that page empty.
    ASSERT_TRUE(suite().set("Small", Value(Value::Array{entry("Only", "2.png")})));
    // "One" is stored last yet expected first on the page, so the page shows the stored order
    // reversed.
    ASSERT_TRUE(suite().set("Medium", Value(Value::Array{entry("G2", "40", std::string("1.png,2.png")), entry("One", "1.png")})));
    auto portfolio = push(h, ui::makeController<vl::WidgetPortfolisViewController>());
    // Opening it loaded every list: the shared manager knows every name.
    for (const char* n : {"Only", "G2", "One"}) EXPECT_TRUE(vl::WidgetDataManager::defaultManager().existName(n)) << n;
    EXPECT_FALSE(portfolio->smallListVC->placeholderView);
    ASSERT_TRUE(portfolio->largeListVC->placeholderView);
    EXPECT_EQ(portfolio->largeListVC->makeButton->currentTitle().value_or(""), "Large widget.");
    EXPECT_EQ(portfolio->largeListVC->placeholderView->bounds().size, (gfx::Size{180, 220}));
    snapshot(h, "portfolio-small.png");

    // The medium page shows the oldest first; a group shows its first picture.
    portfolio->selectPage(1);
    h.runUntilIdle();
    EXPECT_EQ(portfolio->contentScrollView->contentOffset().x, 390);
    auto medium = portfolio->mediumListVC;
    ASSERT_EQ(medium->dataManager->dataSource().size(), 2u);
    EXPECT_EQ(medium->dataManager->dataSource()[0]->name, "One");
    snapshot(h, "portfolio-medium.png");

    // Swiping past halfway picks the nearest page.
    portfolio->scrollViewWillBeginDragging(*portfolio->contentScrollView);
    // 624 on pages 390 wide is 1.6 pages, nearer to the third page than to the second.
    portfolio->contentScrollView->setContentOffset({390 * 1.6, 0});
    portfolio->scrollViewDidScroll(*portfolio->contentScrollView);
    EXPECT_EQ(portfolio->selectedPage, 2);
    EXPECT_EQ(portfolio->topTabView->selectedSegmentIndex(), 2);
    portfolio->scrollViewDidEndDecelerating(*portfolio->contentScrollView);
    EXPECT_FALSE(portfolio->userDragging);

    // A save in an editor opened from the medium page reloads that page only.
    const auto smallModel = portfolio->smallListVC->dataManager->dataSource()[0];
    const auto mediumModel = medium->dataManager->dataSource()[0];
    portfolio->editModel(mediumModel);
    h.runUntilIdle();
    auto* opened = dynamic_cast<vl::WidgetEditViewController*>(nav_->topViewController());
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->updateBlock);
    // Runs the callback by hand in place of a real save, which would also change the stored list.
    opened->updateBlock();
    EXPECT_NE(medium->dataManager->dataSource()[0], mediumModel);
    EXPECT_EQ(portfolio->smallListVC->dataManager->dataSource()[0], smallModel);
    nav_->popViewControllerAnimated(false);
    h.runUntilIdle();

    // Deleting the only small entry shows the placeholder and its caption; the file stays.
    portfolio->selectPage(0);
    // The same method that a cell's delete button reaches through deleteBlock.
    portfolio->smallListVC->deleteModel(smallModel);
    h.runUntilIdle();
    ASSERT_TRUE(portfolio->smallListVC->placeholderView);
    EXPECT_EQ(portfolio->smallListVC->makeButton->currentTitle().value_or(""), "Small widget.");
    EXPECT_TRUE(fs::exists(base::paths::groupContainerDirectory() / "2.png"));
    // After a delete the key remains with an empty list, unlike a size that never had an entry.
    EXPECT_TRUE(suite().arrayForKey("Small").value().empty());
    snapshot(h, "portfolio-empty.png");
}

TEST_F(WidgetScreens, PlaceholderDrawingPerSize) {
    Harness h("phone-390");
    auto view = ui::make<vl::WidgetPlaceholderView>(gfx::Rect{0, 0, 180, 180});
    // The view's own formulas worked out for a width of 180, with hh standing for its h. The
    // height of 180 plays no part except in the container's frame.
    const double c = 7.2, f = 9.36, d = (180 - 5 * c - 0.6 * c) / 4, g = 2 * d + c, m = 4 * d + 3 * c, hh = c + f + g;
    struct Case { vl::WidgetType type; gfx::Rect widget; gfx::Point icon1, icon5; bool lastHidden; };
    // icon1 is the second icon, viewArray[2]; icon5 is the fifth, viewArray[5], which begins the
    // second row. For type 1 that one is hidden, so its point is left at zero and not checked.
    const Case cases[] = {{1, {f, f, g, g}, {hh + d + c, f}, {0, 0}, true},
                          {2, {f, f, m, g}, {f + (c + d), hh}, {f, hh + c + d}, false},
                          {3, {f, f, m, m}, {f + (c + d), c + f + m}, {f, c + f + m + c + d}, false}};
    // One view goes through all the types in turn, so type 2 also proves that squares hidden for
    // type 1 come back.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        // Frames can be read right after this, without running the harness, because setType lays
        // out at once.
        view->setType(k.type);
        const auto& v = view->viewArray;
        ASSERT_EQ(v.size(), 9u);
        // The frames come from sums of fractions, so they are compared within a small tolerance.
        auto near = [](gfx::Rect a, gfx::Rect b) {
            return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6 &&
                   std::abs(a.width() - b.width()) < 1e-6 && std::abs(a.height() - b.height()) < 1e-6;
        };
        EXPECT_TRUE(near(v[0]->frame(), k.widget));
        EXPECT_TRUE(near(v[2]->frame(), {k.icon1.x, k.icon1.y, d, d}));
        if (!k.lastHidden) {
            EXPECT_TRUE(near(v[5]->frame(), {k.icon5.x, k.icon5.y, d, d}));
        }
        EXPECT_EQ(v[8]->isHidden(), k.lastHidden);
        EXPECT_EQ(v[0]->alpha(), 1);
        EXPECT_EQ(v[1]->alpha(), 0.5);
        EXPECT_EQ(view->containerView->frame(), (gfx::Rect{0, 0, 180, 200}));
    }
}

// ---- Hub ----

TEST_F(WidgetScreens, HubTilesFollowTheDeviceRow) {
    struct Case { const char* device; double corner; bool back; };
    // The tablet row expects no back button; the title then starts at 15 instead.
    for (const Case& c : {Case{"phone-390", 22, true}, Case{"phone-375", 20, true}, Case{"tablet-1024", 22, false}}) {
        SCOPED_TRACE(c.device);
        nav_.reset();
        vl::WindowManager::sharedInstance().resetForTesting();
        Harness h(c.device);
        auto hub = push(h, ui::makeController<vl::WidgetsManagerViewController>());
        // The expected frames come from the device's own row of sizes, so the test checks the
        // arrangement and not fixed numbers.
        const auto& row = *hub->iconInfo;
        const double hs = double(row.horizontalSpacing), S = hub->safeTop();
        // Tiles start 59 below the safe area, and each is 35 higher than its widget.
        EXPECT_EQ(hub->smallPhotoView->frame(), (gfx::Rect{hs, S + 59, double(row.smallWidth), double(row.smallHeight + 35)}));
        EXPECT_EQ(hub->smallCalView->frame().origin, (gfx::Point{hs + row.smallWidth + hs, S + 59}));
        // The second row starts below the first tile, its extra 35 and a gap of 15.
        EXPECT_EQ(hub->mediumPhotoView->frame().origin, (gfx::Point{hs, S + 59 + row.smallHeight + 35 + 15}));
        EXPECT_EQ(hub->mediumCalView->frame().y(), hub->mediumPhotoView->frame().maxY() + 15);
        EXPECT_EQ(hub->largePhotoView->frame().size, (gfx::Size{double(row.largeWidth), double(row.largeHeight + 35)}));
        EXPECT_EQ(hub->largePhotoView->layer()->cornerRadius(), c.corner);
        // The scrolled height ends 20 below the last tile plus the bottom safe area, so the tile
        // can be scrolled clear of the screen's edge.
        EXPECT_EQ(hub->contentScrollView->contentSize().height, hub->largePhotoView->frame().maxY() + 20 + hub->safeBottom());
        EXPECT_EQ(bool(hub->backButton), c.back);
        if (!c.back) {
            EXPECT_EQ(hub->titleLabel->frame().x(), 15);
        }
        EXPECT_EQ(hub->smallPhotoView->imageView->frame().height(), row.smallHeight);
        EXPECT_TRUE(hub->smallCalView->dayLabel);
        EXPECT_FALSE(hub->smallPhotoView->dayLabel);
        if (std::string(c.device) != "tablet-1024") snapshot(h, std::string("hub-") + c.device + ".png");
        // A tile opens the editor of its kind.
        hub->smallCalView->clickBlock(*hub->smallCalView);
        h.runUntilIdle();
        auto* opened = dynamic_cast<vl::WidgetEditViewController*>(nav_->topViewController());
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->widgetType, 4);
        // No photos are stored, so the editor has opened its picker; it is closed before the loop
        // moves to the next device.
        opened->pickerClosed();
        h.runUntilIdle();
    }
}

TEST_F(WidgetScreens, HubDateLinesInBothInterfaces) {
    // Counted in seconds from the start of 2001 UTC: 9480 days and 12 hours. Noon keeps the date
    // the same in time zones from twelve hours behind UTC to eleven ahead.
    const base::Date date{819115200};   // 2026-12-16 12:00 UTC, a Wednesday
    const auto english = vl::widgetTileDateLines(date, false);
    EXPECT_EQ(english.day, "16");
    EXPECT_EQ(english.weekday, "Wednesday");
    EXPECT_EQ(english.month, "December 2026");
    const auto chinese = vl::widgetTileDateLines(date, true);
    // rfind with position 0 looks only at the start, so this tests the prefix and leaves the lunar
    // date after it open.
    EXPECT_EQ(chinese.weekday.rfind("农历", 0), 0u);
    EXPECT_EQ(chinese.weekday.back(), ' ');
    // In the Chinese form the weekday moves to the month line, since the weekday line is taken by
    // the lunar date.
    EXPECT_EQ(chinese.month, "周三,2026年12月");
}

}  // namespace

TEST_F(WidgetScreens, EditorStripLongPressPreviewsAndDeletesThePressedPhoto) {
    Harness h("phone-390");
    auto e = editor(h, 2);
    // A wide, a tall and a square photo; the middle one is deleted below, so its neighbours show
    // whether the order holds.
    addPhotos(*e, {solid(400, 100, {200, 0, 0, 255}), solid(100, 400, {0, 200, 0, 255}), solid(50, 50, {0, 0, 200, 255})});
    h.runUntilIdle();
    ASSERT_EQ(e->nodeArray.size(), 3u);
    auto& cv = *e->collectionView;
    const gfx::Rect view = e->view()->bounds();
    const gfx::EdgeInsets safe = e->view()->safeAreaInsets();
    // The space a preview may fill: the screen less 30 in width, and less the safe areas and 10 in
    // height.
    const double width = view.size.width - 30, height = view.size.height - safe.top - safe.bottom - 10;

    // Preview sizes: a wide photo takes the whole width, a tall one the whole height.
    EXPECT_EQ(e->stripPreviewSize({400, 100}), (gfx::Size{width, width / 4}));
    EXPECT_EQ(e->stripPreviewSize({100, 400}), (gfx::Size{height / 4, height}));
    // An empty size has no ratio to follow, so the whole space is expected.
    EXPECT_EQ(e->stripPreviewSize({}), (gfx::Size{width, height}));

    // A long press on the second photo shows its picture and one action, Delete, which removes it.
    const std::int64_t second = e->nodeArray[1]->nid, first = e->nodeArray[0]->nid, third = e->nodeArray[2]->nid;
    // Asks the layout anew on every call, so it gives the right frame after a deletion has moved
    // the cells.
    auto cellFrame = [&](long item) { return cv.layoutAttributesForItemAtIndexPath({0, item})->frame(); };
    const gfx::Rect f1 = cellFrame(1);
    ASSERT_TRUE(cv.presentContextMenuAtPoint({f1.midX(), f1.midY()}));
    auto* menu = cv.presentedContextMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1u);
    EXPECT_EQ(menu->actions()[0].title, "Delete");
    EXPECT_EQ(menu->actions()[0].identifier, "DeleteIdentifier");
    ASSERT_TRUE(menu->previewView());
    // Carries out the menu's first action as a tap on it would.
    menu->performAction(0);
    h.runUntilIdle();
    ASSERT_EQ(e->nodeArray.size(), 2u);
    // The ids show which photo went: the outer two remain, in their old order.
    EXPECT_EQ(e->nodeArray[0]->nid, first);
    EXPECT_EQ(e->nodeArray[1]->nid, third);
    EXPECT_EQ(e->thumbLabel->text(), "Photos: 2/12");
    (void)second;

    // Over the add cell there is no photo: Delete removes nothing.
    const gfx::Rect add = cellFrame(2);
    ASSERT_TRUE(cv.presentContextMenuAtPoint({add.midX(), add.midY()}));
    // Fetched again because the earlier pointer belongs to the first menu.
    menu = cv.presentedContextMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1u);
    menu->performAction(0);
    h.runUntilIdle();
    EXPECT_EQ(e->nodeArray.size(), 2u);
}
