// The device picker over the real catalogue on a real screen: its source lists and kind filter,
// the name tabs, model and colour taps through the harness, the host's set-up call, the
// thumbnail layout of the bundle's pictures, and the picker by target ratio.
#include "toolkit/device_picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "app/shell/control_colors.h"
#include "platform/base/bundle.h"
#include "platform/gfx/image_renderer.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace {

using namespace vl;

std::vector<std::int64_t> ids(const std::vector<DeviceModelPtr>& models) {
    std::vector<std::int64_t> out;
    for (const auto& m : models) out.push_back(m->mId);
    return out;
}

DeviceModelPtr sharedModel(std::int64_t mid) {
    for (const auto& m : DeviceManager::sharedInstance().modelArray)
        if (m->mId == mid) return m;
    return nullptr;
}

// Puts the shared models' colour choices back, since colour taps change them for the process.
struct ColorGuard {
    std::vector<std::pair<DeviceModelPtr, std::int64_t>> saved;
    ColorGuard() {
        for (const auto& m : DeviceManager::sharedInstance().modelArray) saved.push_back({m, m->colorSelectedIndex});
    }
    ~ColorGuard() {
        for (auto& [m, i] : saved) m->colorSelectedIndex = i;
    }
};

// The harness leaves the main screen at its profile's scale; the other toolkit tests draw at the
// screen they found, so it is put back when the harness is gone.
struct ScreenRestore {
    ui::DeviceProfile saved = ui::Screen::main().profile();
    double renderScale = gfx::ImageRenderer::defaultScale();
    double bundleScale = base::Bundle::screenScale();
    ~ScreenRestore() {
        ui::Screen::main().applyProfile(saved);
        gfx::ImageRenderer::setDefaultScale(renderScale);
        base::Bundle::setScreenScale(bundleScale);
    }
};

// A picker of the editors' size (390 x 150) at the bottom of a phone screen.
struct Screen {
    ScreenRestore restore;
    host::testing::Harness h{"phone-390"};
    std::shared_ptr<DevicePickerView> picker;
    std::vector<DeviceModelPtr> reported;
    int calls = 0;

    template <class... Args>
    explicit Screen(Args&&... args) {
        picker = ui::make<DevicePickerView>(gfx::Rect{0, 600, 390, 150}, std::forward<Args>(args)...);
        picker->setBackgroundColor(darkTrack());
        picker->setSelectedBlock([this](DeviceModelPtr m) {
            ++calls;
            reported.push_back(m);
        });
        h.window()->addSubview(picker);
        h.advance(0.1);
    }
    std::shared_ptr<DevicePickerCell> cell(long item) {
        return std::dynamic_pointer_cast<DevicePickerCell>(
            picker->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(item, 0)));
    }
    void tapModel(long item) {
        picker->collectionView()->setContentOffset({90.0 * double(item) - 20, 0});  // the cell at the left
        h.advance(0.1);
        auto c = cell(item);
        ASSERT_TRUE(c) << item;
        h.tap(*c);
        h.advance(0.1);
    }
    void tapTab(const std::string& title) {
        for (const auto& tab : picker->tagButtonArray())
            if (tab->tagString() == title) {
                picker->tagScrollView()->setContentOffset({tab->frame().x() - 10, 0});
                h.advance(0.1);
                h.tap(*tab);
                h.advance(0.1);
                return;
            }
        ADD_FAILURE() << "no tab " << title;
    }
    void tapColor(long i) {
        h.tap(*picker->colorButtonArray()[std::size_t(i)]);
        h.advance(0.1);
    }
    std::vector<gfx::Rect> colorFrames() {
        std::vector<gfx::Rect> out;
        for (const auto& b : picker->colorButtonArray()) out.push_back(b->frame());
        return out;
    }
    std::vector<long> markedCells() {
        std::vector<long> out;
        for (long i = 0; i < long(picker->dataSource().size()); ++i)
            if (auto c = cell(i); c && c->cellSelected()) out.push_back(i);
        return out;
    }
};

TEST(DevicePickerView, EachInitialiserTakesItsListAndTheKindFilterStartsUnfiltered) {
    auto& manager = DeviceManager::sharedInstance();
    struct Case {
        const char* name;
        std::shared_ptr<DevicePickerView> (*make)();
        const std::vector<DeviceModelPtr>* source;
    };
    const Case cases[] = {
        {"whole catalogue", [] { return ui::make<DevicePickerView>(gfx::Rect{0, 0, 390, 150}); }, &manager.modelArray},
        {"phones only",
         [] { return ui::make<DevicePickerView>(gfx::Rect{0, 0, 390, 150}, DevicePickerView::Source::IPhoneOnly); },
         &manager.iPhoneArray()},
        {"phones and tablets",
         [] { return ui::make<DevicePickerView>(gfx::Rect{0, 0, 390, 150}, DevicePickerView::Source::IPhoneiPad); },
         &manager.iPhoneiPadArray()},
    };
    ScreenRestore restore;
    host::testing::Harness h("phone-390");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto picker = c.make();
        EXPECT_EQ(ids(picker->allArray()), ids(*c.source));
        EXPECT_EQ(ids(picker->dataSource()), ids(*c.source));
        EXPECT_EQ(picker->showType(), 0);
        ASSERT_FALSE(picker->dataSource().empty());
        EXPECT_EQ(picker->selectedDevice(), picker->dataSource().front());  // the shared model itself
        EXPECT_EQ(picker->selectedMid(), 0);
        EXPECT_EQ(picker->selectedDeviceIndex(), -1);
        // The colour row stays empty until the first set-up.
        for (const auto& b : picker->colorButtonArray()) EXPECT_EQ(b->frame(), gfx::Rect());
    }
    EXPECT_GT(ids(manager.modelArray).size(), ids(manager.iPhoneiPadArray()).size());

    // 0 right after construction changes nothing: every kind is still listed.
    auto all = cases[0].make();
    all->setShowType(0);
    std::set<long> kinds;
    for (const auto& m : all->dataSource()) kinds.insert(m->deviceType());
    EXPECT_EQ(kinds, (std::set<long>{0, 1, 2, 3}));
    // To the tablets and back: phones only.
    all->setShowType(1);
    for (const auto& m : all->dataSource()) EXPECT_EQ(m->deviceType(), 1);
    all->setShowType(0);
    kinds.clear();
    for (const auto& m : all->dataSource()) kinds.insert(m->deviceType());
    EXPECT_EQ(kinds, (std::set<long>{0}));

    auto both = cases[2].make();
    both->setShowType(1);
    EXPECT_FALSE(both->dataSource().empty());
    for (const auto& m : both->dataSource()) EXPECT_NE(m->deviceName.find("iPad"), std::string::npos);
}

TEST(DevicePickerView, AnEmptyKindListKeepsTheColourRowOfTheLastModel) {
    Screen s(DevicePickerView::Source::IPhoneOnly);
    s.picker->setupWithSelectedMid(2, 0);  // iPhone 16 Pro, three colours
    s.picker->setShowType(1);
    EXPECT_TRUE(s.picker->dataSource().empty());
    EXPECT_TRUE(s.picker->tagButtonArray().empty());
    ASSERT_TRUE(s.picker->selectedDevice());
    EXPECT_EQ(s.picker->selectedDevice()->mId, 2);
    const auto frames = s.colorFrames();
    EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](const gfx::Rect& r) { return r.width() > 0; }), 3);
}

TEST(DevicePickerView, NameTabsAreDistinctToggleTheListAndAreCentredWhenNarrow) {
    Screen s;
    const auto& titles = s.picker->tagTitleArray();
    std::set<std::string> distinct(titles.begin(), titles.end());
    EXPECT_EQ(distinct.size(), titles.size());
    EXPECT_EQ(titles.front(), "iPhone 16 Pro Max");
    EXPECT_LT(titles.size(), s.picker->dataSource().size());  // the X- variants share a name

    // Tab frames: 10 from the left, 5 apart, 35 high; the row scrolls (no centring insets).
    const auto& tabs = s.picker->tagButtonArray();
    ASSERT_EQ(tabs.size(), titles.size());
    EXPECT_DOUBLE_EQ(tabs[0]->frame().x(), 10);
    EXPECT_DOUBLE_EQ(tabs[1]->frame().x(), tabs[0]->frame().maxX() + 5);
    EXPECT_DOUBLE_EQ(tabs[0]->frame().height(), 35);
    EXPECT_DOUBLE_EQ(s.picker->tagScrollView()->contentSize().width, tabs.back()->frame().maxX());
    EXPECT_DOUBLE_EQ(s.picker->tagScrollView()->contentInset().left, 0);

    // Two models named "iPhone 15 Pro Max": the tab shows both; again, the whole list.
    const std::size_t whole = s.picker->dataSource().size();
    s.tapTab("iPhone 15 Pro Max");
    EXPECT_EQ(s.picker->currentTag(), "iPhone 15 Pro Max");
    EXPECT_EQ(ids(s.picker->dataSource()), (std::vector<std::int64_t>{5, 6}));
    for (const auto& tab : tabs) EXPECT_EQ(tab->isSelected(), tab->tagString() == "iPhone 15 Pro Max");
    s.tapTab("iPhone 15 Pro Max");
    EXPECT_EQ(s.picker->currentTag(), "");
    EXPECT_EQ(s.picker->dataSource().size(), whole);
    for (const auto& tab : tabs) EXPECT_FALSE(tab->isSelected());
    // Another tab, then a kind change: the tab filter is cleared.
    s.tapTab("iPhone 16");
    EXPECT_EQ(ids(s.picker->dataSource()), (std::vector<std::int64_t>{4}));
    s.picker->setShowType(3);
    EXPECT_EQ(s.picker->currentTag(), "");
    EXPECT_EQ(s.picker->dataSource().size(), 4u);

    // The four watch tabs in a wide picker are centred by equal insets.
    auto wide = ui::make<DevicePickerView>(gfx::Rect{0, 0, 1000, 150});
    wide->setShowType(3);
    const double content = wide->tagScrollView()->contentSize().width;
    ASSERT_LT(content, 1000);
    EXPECT_DOUBLE_EQ(wide->tagScrollView()->contentInset().left, (1000 - content) / 2);
    EXPECT_DOUBLE_EQ(wide->tagScrollView()->contentInset().right, (1000 - content) / 2);
}

TEST(DevicePickerView, ModelTapsReportACopyWithItsColourOrNilWhenCleared) {
    ColorGuard guard;
    for (bool deselect : {false, true}) {
        SCOPED_TRACE(deselect ? "allowDeselect" : "no deselect");
        Screen s;
        s.picker->setAllowDeselect(deselect);
        sharedModel(2)->colorSelectedIndex = 1;
        s.tapModel(1);  // iPhone 16 Pro
        ASSERT_EQ(s.calls, 1);
        ASSERT_TRUE(s.reported[0]);
        EXPECT_EQ(s.reported[0]->mId, 2);
        EXPECT_NE(s.reported[0], sharedModel(2));  // a new copy
        EXPECT_EQ(s.reported[0]->colorSelectedIndex, 1);
        EXPECT_EQ(s.picker->selectedMid(), 2);
        EXPECT_EQ(s.picker->selectedDeviceIndex(), 1);
        EXPECT_EQ(s.markedCells(), (std::vector<long>{1}));
        EXPECT_EQ(s.picker->selectedColorIndex(), 0);  // button 0 marked after a model tap

        s.tapModel(1);  // the marked model again
        ASSERT_EQ(s.calls, 2);
        if (deselect) {
            EXPECT_EQ(s.reported[1], nullptr);
            EXPECT_EQ(s.picker->selectedMid(), 0);
            EXPECT_EQ(s.picker->selectedDeviceIndex(), -1);
            EXPECT_TRUE(s.markedCells().empty());
            // The colour row falls back to the first listed model.
            EXPECT_EQ(s.picker->selectedDevice(), s.picker->dataSource().front());
        } else {
            ASSERT_TRUE(s.reported[1]);
            EXPECT_EQ(s.reported[1]->mId, 2);
            EXPECT_EQ(s.markedCells(), (std::vector<long>{1}));
        }
    }
}

TEST(DevicePickerView, ColourRowIsCentredForTwoThreeAndSixColours) {
    Screen s;
    struct Case { std::int64_t mid; long n; double x0; };
    for (const Case c : {Case{1, 2, 140}, Case{2, 3, 122.5}, Case{1010, 6, 70}}) {
        SCOPED_TRACE(c.mid);
        s.picker->setupWithSelectedMid(c.mid, 0);
        const auto frames = s.colorFrames();
        for (long i = 0; i < DevicePickerView::kColorButtonCount; ++i) {
            if (i < c.n)
                EXPECT_EQ(frames[std::size_t(i)], gfx::Rect(c.x0 + 35.0 * double(i), 0, 25, 25)) << i;
            else
                EXPECT_EQ(frames[std::size_t(i)], gfx::Rect()) << i;
        }
    }
    // The 340 x 25 row centred, its bottom 10 pt above the picker's.
    EXPECT_EQ(s.picker->colorView()->frame(), gfx::Rect(25, 115, 340, 25));

    // On screen: the swatches of iPhone 16 Pro (black, white, natural) and the accent rim round the
    // marked one.
    s.picker->setupWithSelectedMid(2, 1);
    s.h.advance(0.1);
    auto shot = s.picker->snapshotImage(1);
    const double y = 115 + 12.5;
    const gfx::RGBA8 black = shot->pixelAt(int(25 + 122.5 + 12.5), int(y));
    const gfx::RGBA8 white = shot->pixelAt(int(25 + 122.5 + 35 + 12.5), int(y));
    EXPECT_LT(black.r, 60);
    EXPECT_GT(white.r, 220);
    const gfx::RGBA8 rim = shot->pixelAt(int(25 + 122.5 + 35 + 12.5), int(115 + 0.5));
    EXPECT_LT(rim.r, 60);
    EXPECT_GT(rim.g, 140);
    for (long i = 0; i < DevicePickerView::kColorButtonCount; ++i) {
        const auto& layer = s.picker->colorButtonArray()[std::size_t(i)]->layer();
        EXPECT_DOUBLE_EQ(layer->borderWidth(), i == 1 ? 2 : 1);
    }
}

TEST(DevicePickerView, AColourTapChangesTheSharedModelForLaterCopiesAndPickers) {
    ColorGuard guard;
    Screen s;
    s.tapModel(1);  // iPhone 16 Pro
    s.tapColor(2);  // Natural
    EXPECT_EQ(sharedModel(2)->colorSelectedIndex, 2);
    ASSERT_EQ(s.calls, 2);
    ASSERT_TRUE(s.reported[1]);
    EXPECT_EQ(s.reported[1]->colorSelectedIndex, 2);
    EXPECT_NE(s.reported[1], sharedModel(2));
    EXPECT_EQ(s.picker->selectedColorIndex(), 2);
    // The strip's cell took the new colour's thumbnail.
    auto cell = s.cell(1);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->deviceView()->model()->colorModel()->thumbName, "thumb-iPhone 16 Pro Natural");
    // A later picker and a later copy show it too.
    auto later = ui::make<DevicePickerView>(gfx::Rect{0, 0, 390, 150});
    EXPECT_EQ(later->dataSource()[1]->colorSelectedIndex, 2);
    EXPECT_EQ(sharedModel(2)->copiedModel()->colorSelectedIndex, 2);
}

TEST(DevicePickerView, HostSetUpMarksAListedIdClearsWithZeroAndIgnoresAnUnlistedOne) {
    ColorGuard guard;
    Screen s;
    // A listed id: its cell marked, the strip scrolled to 80 x its index, colour button 1 marked
    // without changing the model's own colour.
    s.picker->setupWithSelectedMid(1010, 1);
    s.h.advance(1);
    const long index = 7;
    ASSERT_EQ(s.picker->dataSource()[index]->mId, 1010);
    EXPECT_EQ(s.picker->selectedDeviceIndex(), index);
    EXPECT_EQ(s.picker->selectedDevice()->mId, 1010);
    EXPECT_DOUBLE_EQ(s.picker->collectionView()->contentOffset().x, 80.0 * index);
    EXPECT_EQ(s.markedCells(), (std::vector<long>{index}));
    EXPECT_EQ(s.picker->selectedColorIndex(), 1);
    EXPECT_EQ(sharedModel(1010)->colorSelectedIndex, 0);
    EXPECT_EQ(s.calls, 0);  // the host's own call reports nothing

    // An unlisted id: no cell marked, back to the start, the colour row keeps the previous model.
    s.picker->setupWithSelectedMid(99999, 0);
    s.h.advance(1);
    EXPECT_EQ(s.picker->selectedMid(), 99999);
    EXPECT_EQ(s.picker->selectedDeviceIndex(), 0);
    EXPECT_EQ(s.picker->selectedDevice()->mId, 1010);
    EXPECT_DOUBLE_EQ(s.picker->collectionView()->contentOffset().x, 0);
    s.picker->collectionView()->setContentOffset({560, 0});
    s.h.advance(0.1);
    EXPECT_TRUE(s.markedCells().empty());

    // 0: no choice; the colour row goes back to the first listed model.
    s.picker->setupWithSelectedMid(0, 0);
    EXPECT_EQ(s.picker->selectedDeviceIndex(), -1);
    EXPECT_EQ(s.picker->selectedDevice(), s.picker->dataSource().front());

    // A colour index outside 0 to 9 marks no button.
    for (std::int64_t bad : {std::int64_t(-1), std::int64_t(10), std::int64_t(12)}) {
        s.picker->setupWithSelectedMid(2, bad);
        for (const auto& b : s.picker->colorButtonArray()) EXPECT_DOUBLE_EQ(b->layer()->borderWidth(), 1) << bad;
    }
}

TEST(DevicePickerView, ThumbnailsOfUprightAndLandscapePicturesAreLaidOutByTheirShape) {
    ScreenRestore restore;
    host::testing::Harness h("phone-390");
    auto thumb = ui::make<DeviceThumbView>(gfx::Rect{0, 0, 80, 60});
    // iPhone 16 Pro Black: an upright 59 x 120 picture, 1.2 x 60 = 72 tall, 3 pt below the top.
    auto phone = sharedModel(2)->copiedModel();
    phone->colorSelectedIndex = 0;
    thumb->setModel(phone);
    ASSERT_TRUE(thumb->deviceImageView()->image());
    const double r = thumb->deviceImageView()->image()->size().width / thumb->deviceImageView()->image()->size().height;
    EXPECT_NEAR(r, 59.0 / 120, 1e-9);
    const gfx::Rect up = thumb->deviceImageView()->frame();
    EXPECT_DOUBLE_EQ(up.height(), 72);
    EXPECT_DOUBLE_EQ(up.width(), 72 * r);
    EXPECT_DOUBLE_EQ(up.x(), (80 - 72 * r) / 2);
    EXPECT_DOUBLE_EQ(up.y(), 3);
    EXPECT_TRUE(thumb->deviceContainerView()->clipsToBounds());
    // The device's foot is cut off: the container's last row is still drawn, nothing below it.
    auto shot = thumb->snapshotImage(1);
    EXPECT_EQ(shot->pixelSize(), gfx::Size(80, 60));
    int top = -1, bottom = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            if (shot->pixelAt(x, y).a > 0) {
                if (top < 0) top = y;
                bottom = y;
            }
    EXPECT_NEAR(top, 3, 1);
    EXPECT_EQ(bottom, 59);

    // MacBook Pro 16 Silver: a landscape 120 x 77 picture, as wide as the view, 80 / deviceRatio
    // tall and centred.
    auto laptop = sharedModel(143)->copiedModel();
    laptop->colorSelectedIndex = 0;
    thumb->setModel(laptop);
    const gfx::Rect wide = thumb->deviceImageView()->frame();
    EXPECT_DOUBLE_EQ(wide.width(), 80);
    EXPECT_DOUBLE_EQ(wide.height(), 80 / laptop->deviceRatio());
    EXPECT_DOUBLE_EQ(wide.y(), (60 - wide.height()) / 2);

    // A colour index past the variants: no picture, the view stays empty.
    laptop->colorSelectedIndex = 5;
    thumb->setModel(laptop);
    EXPECT_FALSE(thumb->deviceImageView()->image());
    thumb->setModel(nullptr);
    EXPECT_FALSE(thumb->deviceImageView()->image());

    // The cell's rim: 1.5 pt accent when marked, none when not.
    auto cell = ui::make<DevicePickerCell>(gfx::Rect{0, 0, 80, 60});
    cell->configWithDevice(phone);
    cell->showSelectedStatus(true);
    EXPECT_DOUBLE_EQ(cell->deviceView()->deviceContainerView()->layer()->borderWidth(), 1.5);
    EXPECT_DOUBLE_EQ(cell->deviceView()->deviceContainerView()->layer()->cornerRadius(), 5);
    cell->showSelectedStatus(false);
    EXPECT_DOUBLE_EQ(cell->deviceView()->deviceContainerView()->layer()->borderWidth(), 0);
}

TEST(DevicePickerView, ByTargetRatioDimsAndIgnoresModelsThatDoNotFit) {
    struct Case { double ratio; bool fits; };
    for (const Case c : {Case{0.4, true}, Case{1.0, false}, Case{1.5, false}, Case{3.0, true}}) {
        SCOPED_TRACE(c.ratio);
        Screen s(c.ratio);
        ASSERT_FALSE(s.picker->dataSource().empty());
        for (const auto& m : s.picker->dataSource()) EXPECT_TRUE(m->allowOrientation());
        auto first = s.cell(0);
        ASSERT_TRUE(first);
        EXPECT_DOUBLE_EQ(first->deviceView()->alpha(), c.fits ? 1 : 0.35);
        EXPECT_EQ(s.picker->fitsTargetRatio(*s.picker->dataSource()[0]), c.fits);
        s.tapModel(0);
        EXPECT_EQ(s.calls, c.fits ? 1 : 0);
    }
}

// A catalogue of our own in the shared manager for the cases the bundle lacks.
TEST(DevicePickerView, AModelWithMoreThanTenColoursShowsTheFirstTen) {
    auto& manager = DeviceManager::sharedInstance();
    const auto saved = manager.modelArray;
    auto many = std::make_shared<DeviceModel>();
    many->mId = 900;
    many->deviceName = "iPhone Many";
    for (int i = 0; i < 12; ++i) {
        auto c = std::make_shared<ColorModel>();
        c->red = i * 20;
        many->colorArray.push_back(c);
    }
    manager.modelArray = {many};
    {
        Screen s;
        s.picker->setupWithSelectedMid(900, 0);
        const auto frames = s.colorFrames();
        EXPECT_EQ(frames.size(), 10u);
        EXPECT_EQ(frames.front(), gfx::Rect(0, 0, 25, 25));
        EXPECT_EQ(frames.back(), gfx::Rect(315, 0, 25, 25));
    }
    manager.modelArray = saved;
}

}  // namespace
