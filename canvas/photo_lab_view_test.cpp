// The catalogue: list order, titles, search, recents, selection and the item layout, on a real
// screen with fixture templates registered under the types a test needs (and removed after it).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/shell/window_manager.h"
#include "canvas/lab_catalogue.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "canvas/lab_type_cell.h"
#include "canvas/photo_lab_view.h"
#include "platform/base/dispatch.h"
#include "platform/base/paths.h"
#include "platform/host/harness.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "toolkit/user_default_store.h"

namespace {

using vl::LabType;

// A thumbnail of one flat Display P3 colour per type, so that pictures tell the entries apart.
gfx::RGBA8 fixtureColor(LabType type) {
    return {std::uint8_t(40 + (type * 37) % 200), std::uint8_t(200 - (type * 13) % 150), std::uint8_t(90 + type), 255};
}

class FixtureLab : public vl::LabBaseView {
public:
    FixtureLab(LabType type, bool thumb) : LabBaseView(thumb), type_(type) {}
    void setupViews() override {
        LabBaseView::setupViews();
        fill_->setFrame(bounds());
    }
    int setups = 0;

protected:
    void initView() override {
        LabBaseView::initView();
        // Entry 12 stands for a template whose saved setting exists.
        if (type_ == 12 || type_ == 30) mutableSettings().hasConfig = true;
        fill_ = ui::make<ui::View>(gfx::Rect{});
        const gfx::RGBA8 c = fixtureColor(type_);
        fill_->setBackgroundColor(gfx::Color::p3(c.r, c.g, c.b));
        addSubview(fill_);
    }

private:
    LabType type_;
    std::shared_ptr<ui::View> fill_;
};

void registerFixtures(const std::vector<LabType>& types) {
    for (LabType t : types)
        vl::LabRegistry::shared().registerLab(t, [](LabType type, bool thumb) {
            return std::static_pointer_cast<vl::LabBaseView>(ui::make<FixtureLab>(gfx::Rect{}, type, thumb));
        });
}

std::vector<LabType> range(LabType first, LabType last) {
    std::vector<LabType> v;
    for (LabType t = first; t <= last; ++t) v.push_back(t);
    return v;
}

// Every full-row entry begins a row of the two-column grid.
bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 2) {
    auto close = [&](int x, int y) { return std::abs(x - y) <= tolerance; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a);
}

bool fullRowsStartRows(const std::vector<LabType>& list) {
    int column = 0;
    for (LabType t : list) {
        if (vl::LabCatalogue::isFullRow(t)) {
            if (column != 0) return false;
            continue;
        }
        column ^= 1;
    }
    return true;
}

class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("vl-catalogue-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        base::paths::setOverrideRoot(root_);
        harness_ = std::make_unique<host::testing::Harness>("phone-390");
    }
    void TearDown() override {
        for (LabType t = 0; t <= 110; ++t) vl::LabRegistry::shared().registerLab(t, {});
        for (LabType t : fixtureRows_) vl::LabThumbLayout::shared().removeRow(t);
        harness_.reset();
        base::testing::discardPendingWork();
        base::paths::setOverrideRoot({});
        std::filesystem::remove_all(root_);
    }
    // A catalogue on the screen, laid out as a host does.
    vl::PhotoLabViewPtr catalogue(gfx::Rect frame, bool iPad = false, bool search = false) {
        auto lab = ui::make<vl::PhotoLabView>(gfx::Rect{});
        lab->setIPadMode(iPad);
        lab->setSearchMode(search);
        lab->setFrame(frame);
        harness_->window()->addSubview(lab);
        lab->setupLabView();
        harness_->runUntilIdle(1);
        return lab;
    }
    std::vector<LabType> shownTypes(vl::PhotoLabView& lab) {
        std::vector<LabType> types;
        for (auto& cell : lab.collectionView->visibleCells())
            types.push_back(std::dynamic_pointer_cast<vl::LabTypeCell>(cell)->labType);
        return types;
    }
    void fixtureRow(LabType t, vl::LabThumbRow row) {
        vl::LabThumbLayout::shared().setRow(t, std::move(row));
        fixtureRows_.push_back(t);
    }
    std::filesystem::path root_;
    std::unique_ptr<host::testing::Harness> harness_;
    std::vector<LabType> fixtureRows_;
};

// --- Order ----------------------------------------------------------------------------------------

TEST_F(CatalogueTest, ListOrderWithEveryEntryRegistered) {
    std::vector<LabType> expected = range(0, 10);
    auto add = [&](std::initializer_list<LabType> l) { expected.insert(expected.end(), l); };
    auto addRange = [&](LabType a, LabType b) { auto r = range(a, b); expected.insert(expected.end(), r.begin(), r.end()); };
    add({109, 11, 12, 13, 15, 14});
    addRange(16, 36);
    add({38, 37});
    addRange(39, 43);
    add({45, 44});
    addRange(46, 60);
    add({62, 61});
    addRange(63, 80);
    add({83, 81, 82, 84, 86, 85});
    addRange(87, 108);
    EXPECT_EQ(vl::LabCatalogue::listOrder({}), expected);
    // The same through a catalogue with a fixture template under every type: the first twelve
    // cells are the eleven tools and P99 with its New mark.
    registerFixtures(range(0, 110));
    auto lab = catalogue({0, 0, 390, 844});
    EXPECT_EQ(lab->allTypeArray, expected);
    EXPECT_EQ(lab->searchTypeArray, std::vector<LabType>(expected.begin() + 11, expected.end()));
    EXPECT_TRUE(lab->thumbView(110));
    const auto first = shownTypes(*lab);
    ASSERT_GE(first.size(), 8u);
    EXPECT_EQ(first, std::vector<LabType>(expected.begin(), expected.begin() + long(first.size())));
    lab->collectionView->scrollToItemAtIndexPath({0, 11}, ui::CollectionViewScrollPosition::Top, false);
    harness_->runUntilIdle(1);
    auto twelfth = std::dynamic_pointer_cast<vl::LabTypeCell>(lab->collectionView->cellForItemAtIndexPath({0, 11}));
    ASSERT_TRUE(twelfth);
    EXPECT_EQ(twelfth->labType, 109);
    EXPECT_EQ(twelfth->cellTitleLabel->text(), "P99 (New)");

    struct Case { const char* what; std::vector<LabType> stored; std::vector<LabType> head; };
    const Case cases[] = {
        {"P40 then P20", {50, 30}, {30, 50, 0, 1}},
        {"a template chosen once", {77}, {77, 0, 1}},
        // A full-row recent at the top, then the tools: the arrangement runs after the recents.
        {"a full-row recent", {12, 44}, {44, 12, 0, 1}},
        {"tools and unknown numbers move nothing", {3, 200, -4}, {0, 1, 2, 3}},
        {"recents behind the New entry", {20, 21, 22}, {22, 21, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto list = vl::LabCatalogue::listOrder(c.stored);
        ASSERT_GE(list.size(), c.head.size());
        EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), list.begin()));
        EXPECT_TRUE(fullRowsStartRows(list));
        EXPECT_EQ(list.size(), 110u);
        EXPECT_EQ(std::set<LabType>(list.begin(), list.end()).size(), 110u);
    }
    // The older recents follow the New entry after the tools, newest first.
    const auto list = vl::LabCatalogue::listOrder({20, 21, 22});
    EXPECT_EQ(std::vector<LabType>(list.begin() + 10, list.begin() + 15), (std::vector<LabType>{8, 9, 10, 109, 20}));
}

TEST_F(CatalogueTest, FullRowEntriesStartRowsAmongTheRegisteredOnes) {
    // Two full-row entries in a row after an odd count, and a full-row entry with no regular
    // entry after it.
    std::vector<LabType> list = {11, 12, 13, 81, 82, 15, 16};
    vl::LabCatalogue::arrangeFullRows(list);
    EXPECT_EQ(list, (std::vector<LabType>{11, 12, 13, 15, 81, 82, 16}));
    list = {11, 14};
    vl::LabCatalogue::arrangeFullRows(list);
    EXPECT_EQ(list, (std::vector<LabType>{11, 14}));

    // Only what is registered is listed, and the order still starts full rows on the left.
    auto made = std::set<LabType>{0, 1, 2, 10, 11, 14, 20, 37, 38, 44, 81, 82, 83, 109, 110};
    const auto order = vl::LabCatalogue::listOrder({}, [&](LabType t) { return made.count(t) != 0; });
    EXPECT_EQ(order, (std::vector<LabType>{0, 1, 2, 10, 109, 11, 14, 20, 38, 37, 44, 81, 82, 83}));
}

TEST_F(CatalogueTest, UnregisteredEntriesAreAbsentEverywhere) {
    registerFixtures({0, 1, 3, 10, 23, 24, 25, 44, 110});
    auto lab = catalogue({0, 0, 390, 844});
    EXPECT_EQ(lab->allTypeArray, (std::vector<LabType>{0, 1, 3, 10, 23, 24, 25, 44}));
    EXPECT_EQ(lab->searchTypeArray, (std::vector<LabType>{23, 24, 25, 44}));
    // The cells on the screen are the list's first ones (the pyramid strip, 44, is a full-row tile
    // that may start below the screen).
    const auto shown = shownTypes(*lab);
    ASSERT_GE(shown.size(), 7u);
    EXPECT_EQ(shown, std::vector<LabType>(lab->allTypeArray.begin(), lab->allTypeArray.begin() + long(shown.size())));
    lab->collectionView->scrollToItemAtIndexPath({0, 7}, ui::CollectionViewScrollPosition::Top, false);
    harness_->runUntilIdle(1);
    auto last = std::dynamic_pointer_cast<vl::LabTypeCell>(lab->collectionView->cellForItemAtIndexPath({0, 7}));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->labType, 44);
    lab->collectionView->scrollToItemAtIndexPath({0, 0}, ui::CollectionViewScrollPosition::Top, false);
    harness_->runUntilIdle(1);
    EXPECT_FALSE(lab->thumbView(5));
    EXPECT_TRUE(lab->thumbView(110));

    lab->startSearch();
    lab->searchWithText("1");   // P-10 (0), P13 .. P15; P100 (110) is not in the list
    EXPECT_EQ(lab->searchTypeArray, (std::vector<LabType>{0, 23, 24, 25}));
    // Unnamed numbers keep a title-only cell; named ones without a factory are dropped; 110 is
    // shown when asked for.
    lab->searchWithArray({5, 110, 24, 200, 24});
    EXPECT_EQ(lab->searchTypeArray, (std::vector<LabType>{24, 24, 110, 200}));
    harness_->runUntilIdle(1);
    auto cells = lab->collectionView->visibleCells();
    ASSERT_EQ(cells.size(), 4u);
    auto unnamed = std::dynamic_pointer_cast<vl::LabTypeCell>(cells[3]);
    EXPECT_EQ(unnamed->cellTitleLabel->text(), "P190");
    EXPECT_TRUE(unnamed->cellContainerView->subviews().empty());
    EXPECT_DOUBLE_EQ(unnamed->frame().height(), 35);
}

// --- Titles ---------------------------------------------------------------------------------------

TEST_F(CatalogueTest, TitlesTheNewMarkAndTheConfigBadge) {
    registerFixtures({0, 9, 23, 109});
    auto lab = catalogue({0, 0, 390, 844});
    std::map<LabType, std::shared_ptr<vl::LabTypeCell>> cells;
    for (auto& c : lab->collectionView->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<vl::LabTypeCell>(c);
        cells[cell->labType] = cell;
    }
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0]->cellTitleLabel->text(), "Widget");
    EXPECT_EQ(cells[9]->cellTitleLabel->text(), "Blur");
    EXPECT_EQ(cells[23]->cellTitleLabel->text(), "P13");
    for (const auto& [type, cell] : cells) EXPECT_TRUE(cell->configImgView->isHidden()) << type;
    const gfx::AttributedString& fresh = cells[109]->cellTitleLabel->attributedText();
    EXPECT_EQ(fresh.string(), "P99 (New)");
    const gfx::TextAttributes title = fresh.attributesAt(0), mark = fresh.attributesAt(5);
    ASSERT_TRUE(title.font && mark.font && title.foregroundColor && mark.foregroundColor);
    EXPECT_DOUBLE_EQ(title.font->pointSize(), 16);
    EXPECT_EQ(title.font->weight(), gfx::FontWeight::Medium);
    EXPECT_DOUBLE_EQ(mark.font->pointSize(), 12);
    EXPECT_EQ(mark.font->weight(), gfx::FontWeight::Medium);
    EXPECT_EQ(*mark.foregroundColor, vl::PhotoLabView::newMarkColor());
    EXPECT_EQ(*title.foregroundColor, gfx::Color::displayP3(1, 1, 1, 1));
    // The blank before the bracket keeps the title's look.
    EXPECT_EQ(fresh.attributesAt(3).font->pointSize(), 16);
    lab->removeFromSuperview();

    // The config badge shows for the entries that have one while the thumbnail has a saved
    // setting: 12 does, 20 does not, and 30 (which has a setting) takes no badge.
    registerFixtures({12, 20, 30});
    auto badged = catalogue({0, 0, 390, 844});
    std::map<LabType, bool> shown;
    for (auto& c : badged->collectionView->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<vl::LabTypeCell>(c);
        shown[cell->labType] = !cell->configImgView->isHidden();
    }
    EXPECT_EQ(shown, (std::map<LabType, bool>{{0, false}, {9, false}, {12, true}, {20, false}, {23, false}, {30, false}, {109, false}}));
}

// --- Layout ---------------------------------------------------------------------------------------

vl::LabThumbRow fullRowThird() {
    return vl::LabThumbRow::fullRowShape([](const vl::LabThumbInput&, double b) { return b / 3; },
                                         [](const vl::LabThumbInput&, const vl::LabThumbBox& box, double) {
                                             return gfx::Size{std::min(box.F(), 3 * box.G()), box.G()};
                                         });
}

TEST_F(CatalogueTest, ItemBoxFramesAndItemSizesPerMode) {
    using Box = vl::LabThumbBox;
    struct BoxCase { gfx::Size size; bool iPad, search; double W, H; };
    const BoxCase boxes[] = {
        {{390, 844}, false, false, 175, 175},
        {{390, 600}, false, true, 110, 110},            // three columns in a portrait popup
        {{800, 600}, false, true, 180, 180},            // four in a landscape one
        {{180, 800}, true, false, 180, 800},
        {{180, 800}, true, true, 180, 800},             // iPad mode wins
    };
    for (const auto& c : boxes) {
        const Box box = Box::make(c.size, c.iPad, c.search);
        EXPECT_DOUBLE_EQ(box.W, c.W) << c.size.width << " x " << c.size.height;
        EXPECT_DOUBLE_EQ(box.H, c.H);
    }

    // Fixture rows of each kind: h = 1.2 w capped at G; a fixed width; a cap at H; a full row;
    // the half frame; a fit of its own; an item sized like another entry.
    const vl::LabThumbInput in;
    const auto proportional = vl::LabThumbRow::proportional(vl::LabThumbConstants::k1_2);
    auto fixed = vl::LabThumbRow::shape([](const vl::LabThumbInput&, double w) { return 2 * w; }, {},
                                        vl::LabThumbRow::Cap::FixedWidth);
    auto capH = vl::LabThumbRow::shape([](const vl::LabThumbInput&, double w) { return 2 * w; },
                                       [](const vl::LabThumbInput&, double cap) { return cap / 2; }, vl::LabThumbRow::Cap::H);
    auto half = vl::LabThumbRow::fullRowShape({}, {});
    half.halfFrame = true;
    auto own = vl::LabThumbRow{};
    own.fit = [](const vl::LabThumbInput&, const Box& box) { return gfx::Size{box.F() / 2, 30}; };

    struct FrameCase { const char* what; const vl::LabThumbRow* row; Box box; gfx::Rect frame; gfx::Size item; };
    const Box phone = Box::make({390, 844}, false, false), pad = Box::make({180, 800}, true, false),
              search = Box::make({390, 600}, false, true), wide = Box::make({800, 600}, false, true);
    const auto third = fullRowThird();
    const FrameCase frames[] = {
        {"1.2 on the phone", &proportional, phone, {18.75, 10, 137.5, 165}, {175, 210}},
        {"1.2 in the sidebar", &proportional, pad, {10, 10, 160, 192}, {180, 237}},
        {"1.2 in search", &proportional, search, {(110 - 100 / 1.2000000476837158) / 2, 10, 100 / 1.2000000476837158, 100}, {110, 145}},
        {"full row on the phone", &third, phone, {10, 10, 350, 350 / 3.0}, {370, 10 + 350 / 3.0 + 35}},
        {"full row in the sidebar", &third, pad, {10, 10, 160, 160 / 3.0}, {180, 10 + 160 / 3.0 + 35}},
        {"full row in search", &third, search, {10, 110 - 90 / 3.0, 90, 30}, {110, 145}},
        {"full row in landscape search", &third, wide, {10, 180 - 160 / 3.0, 160, 160 / 3.0}, {180, 215}},
        {"fixed width grows past the box", &fixed, phone, {10, 175 - 310, 155, 310}, {175, 175 + 35}},
        {"cap at H reaches the top", &capH, phone, {(175 - 87.5) / 2, 0, 87.5, 175}, {175, 210}},
        {"half frame in search too", &half, search, {10, 10, 90, 45}, {110, 90}},
        {"a fit of its own", &own, pad, {(180 - 80) / 2, 10, 80, 30}, {100, 75}},
    };
    for (const auto& c : frames) {
        SCOPED_TRACE(c.what);
        const gfx::Rect f = vl::LabThumbLayout::frame(*c.row, in, c.box);
        // The single-precision 1.2 shows in the fifth decimal.
        EXPECT_NEAR(f.x(), c.frame.x(), 1e-4);
        EXPECT_NEAR(f.y(), c.frame.y(), 1e-4);
        EXPECT_NEAR(f.width(), c.frame.width(), 1e-4);
        EXPECT_NEAR(f.height(), c.frame.height(), 1e-4);
        const gfx::Size item = vl::LabThumbLayout::itemSize(c.row, f, c.box);
        EXPECT_NEAR(item.width, c.item.width, 1e-4);
        EXPECT_NEAR(item.height, c.item.height, 1e-4);
    }
    // No row at all: the title strip alone.
    EXPECT_EQ(vl::LabThumbLayout::itemSize(nullptr, {}, phone), (gfx::Size{175, 35}));
    EXPECT_EQ(vl::LabThumbLayout::itemSize(nullptr, {}, pad), (gfx::Size{20, 35}));
}

TEST_F(CatalogueTest, TheCollectionPlacesTheItemsItIsGiven) {
    registerFixtures({1, 11, 12, 13, 14, 44});
    fixtureRow(1, vl::LabThumbRow::proportional(vl::LabThumbConstants::k1_2));
    fixtureRow(44, fullRowThird());
    fixtureRow(14, fullRowThird());
    auto sized = vl::LabThumbRow::square();
    sized.sizeLike = 1;
    for (LabType t : {11, 12, 13}) fixtureRow(t, sized);
    // Settings after the frame, before setupViews; the extra reloads are the template's.
    int settingsCalls = 0;
    auto hooked = vl::LabThumbRow::square();
    hooked.settings = [&](vl::LabBaseView& lab, const vl::LabThumbInput&, gfx::Size size) {
        ++settingsCalls;
        EXPECT_EQ(lab.bounds().size, size);
        lab.editSettings([&](vl::LabSettings& s) { s.paddingTop = std::int64_t(size.height * vl::LabThumbConstants::k0_15); });
    };
    fixtureRow(13, hooked);
    auto lab = catalogue({0, 0, 390, 844});
    // 1, 11, 12, 13 then 14 (full row, after an even count), then 44.
    EXPECT_EQ(lab->allTypeArray, (std::vector<LabType>{1, 11, 12, 13, 14, 44}));
    const double top = lab->collectionView->contentInset().top;
    EXPECT_DOUBLE_EQ(top, vl::WindowManager::sharedInstance().safeTop() + 44);
    auto cellFrame = [&](long row) { return lab->collectionView->layoutAttributesForItemAtIndexPath({0, row})->frame(); };
    EXPECT_EQ(cellFrame(0).size, (gfx::Size{175, 210}));
    EXPECT_EQ(cellFrame(1).size, (gfx::Size{175, 210}));   // sized like entry 1
    EXPECT_DOUBLE_EQ(cellFrame(1).x(), 195);
    EXPECT_DOUBLE_EQ(cellFrame(4).x(), 0);
    EXPECT_DOUBLE_EQ(cellFrame(4).width(), 370);
    EXPECT_EQ(lab->thumbFrame(44), (gfx::Rect{10, 10, 350, 350 / 3.0}));
    EXPECT_EQ(settingsCalls, 1);
    EXPECT_EQ(std::dynamic_pointer_cast<vl::LabBaseView>(lab->thumbView(13))->settings().paddingTop, 23);   // 155 x 0.15

    // The thumbnail is really drawn where its frame says: the cell of entry 1 on the screen.
    auto cell = std::dynamic_pointer_cast<vl::LabTypeCell>(lab->collectionView->cellForItemAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    auto shot = harness_->snapshot();
    const double scale = shot->scale();
    const gfx::Point inside = host::testing::Harness::toScreen(*cell->cellContainerView, {87.5, 100});
    const gfx::Point outside = host::testing::Harness::toScreen(*cell->cellContainerView, {10, 100});
    EXPECT_TRUE(near(shot->pixelAt(int(inside.x * scale), int(inside.y * scale)), fixtureColor(1)));
    EXPECT_FALSE(near(shot->pixelAt(int(outside.x * scale), int(outside.y * scale)), fixtureColor(1)));
}

// --- Recents, search and selection ------------------------------------------------------------------

TEST_F(CatalogueTest, ChoicesAreStoredThroughTheSettingsStore) {
    registerFixtures(range(0, 60));
    auto phone = catalogue({0, 0, 390, 844});
    auto sidebar = ui::make<vl::PhotoLabView>(gfx::Rect{});   // a second catalogue, made meanwhile
    std::vector<std::pair<LabType, long>> reported;
    phone->labTypeBlock = [&](LabType t, const ui::IndexPath& ip) { reported.emplace_back(t, ip.item); };

    phone->didSelectType(50);
    phone->didSelectType(30);
    phone->didSelectType(50);   // chosen twice, kept once, at the end
    phone->didSelectType(4);    // tools are never stored
    EXPECT_EQ(vl::LabCatalogue::storedRecents(), (std::vector<LabType>{30, 50}));
    sidebar->didSelectType(40);   // the other catalogue keeps what this one stored
    phone->didSelectType(30);
    EXPECT_EQ(vl::LabCatalogue::storedRecents(), (std::vector<LabType>{50, 40, 30}));
    ASSERT_EQ(reported.size(), 5u);
    EXPECT_EQ(reported[3], (std::pair<LabType, long>{4, 4}));
    EXPECT_EQ(phone->selectedType, 30);

    // A new catalogue lists the two most recent first.
    auto later = ui::make<vl::PhotoLabView>(gfx::Rect{});
    EXPECT_EQ(std::vector<LabType>(later->allTypeArray.begin(), later->allTypeArray.begin() + 3),
              (std::vector<LabType>{30, 40, 0}));
    // A number not in the list is still recorded and reported, with no row.
    reported.clear();
    phone->didSelectType(95);
    EXPECT_EQ(reported.back(), (std::pair<LabType, long>{95, vl::PhotoLabView::kNotFound}));
    EXPECT_EQ(vl::LabCatalogue::storedRecents().back(), 95);

    // A stored value that is no array of numbers starts empty and is replaced on the next choice.
    vl::UserDefaultStore::setObject(base::Value("broken"), vl::LabCatalogue::kRecentsKey);
    EXPECT_TRUE(vl::LabCatalogue::storedRecents().empty());
    phone->didSelectType(12);
    EXPECT_EQ(vl::LabCatalogue::storedRecents(), (std::vector<LabType>{12}));
}

TEST_F(CatalogueTest, TextSearchAndNumberLists) {
    registerFixtures(range(0, 110));
    auto lab = catalogue({0, 0, 390, 844}, false, true);
    lab->startSearch();
    struct Case { const char* text; std::vector<LabType> want; };
    std::vector<LabType> ones;
    for (LabType t : lab->allTypeArray)
        if (vl::LabCatalogue::matchTitle(t).find('1') != std::string::npos) ones.push_back(t);
    const Case cases[] = {
        {"", {}},
        {"p10 p20", {11, 12, 20, 30}},   // the match titles it contains: P1, P2, P10, P20
        {"P99", {19, 109}},              // "p99" holds "p9"
    };
    for (const auto& c : cases) {
        lab->searchWithText(c.text);
        auto got = lab->searchTypeArray;
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.want) << '"' << c.text << '"';
    }
    lab->searchWithText("1");
    EXPECT_EQ(lab->searchTypeArray, ones);
    EXPECT_NE(std::find(ones.begin(), ones.end(), 0), ones.end());   // Widget is P-10
    EXPECT_NE(std::find(ones.begin(), ones.end(), 9), ones.end());   // Blur is P-1
    EXPECT_EQ(std::find(ones.begin(), ones.end(), 110), ones.end());

    // Insets: the search inset adds the host's tag list only while searching.
    const double safeTop = vl::WindowManager::sharedInstance().safeTop();
    const double safeBottom = vl::WindowManager::sharedInstance().safeBottom();
    lab->updateInset(30);
    EXPECT_EQ(lab->collectionView->contentInset(), (gfx::EdgeInsets{safeTop + 74, 10, safeBottom + 10, 10}));

    // The result survives the end of a search and the next start.
    lab->endSearch();
    EXPECT_EQ(lab->collectionView->contentInset(), (gfx::EdgeInsets{safeTop + 44, 10, safeBottom + 10, 10}));
    lab->updateInset(30);
    EXPECT_DOUBLE_EQ(lab->collectionView->contentInset().top, safeTop + 44);
    EXPECT_EQ(lab->numberOfItemsInSection(*lab->collectionView, 0), long(lab->allTypeArray.size()));
    lab->startSearch();
    EXPECT_EQ(lab->searchTypeArray, ones);
}

TEST_F(CatalogueTest, AnEntryListedTwiceShowsItsThumbnailInBothCells) {
    registerFixtures({23, 24});
    auto lab = catalogue({0, 0, 390, 844}, false, true);
    lab->startSearch();
    lab->searchWithArray({24, 23, 24});
    harness_->runUntilIdle(1);
    auto shot = harness_->snapshot();
    const double scale = shot->scale();
    std::vector<std::shared_ptr<vl::LabTypeCell>> cells;
    for (auto& c : lab->collectionView->visibleCells()) cells.push_back(std::dynamic_pointer_cast<vl::LabTypeCell>(c));
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0]->labType, 23);
    for (std::size_t i : {1u, 2u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cells[i]->labType, 24);
        ASSERT_EQ(cells[i]->cellContainerView->subviews().size(), 1u);
        const gfx::Rect f = cells[i]->cellContainerView->subviews()[0]->frame();
        const gfx::Point mid = host::testing::Harness::toScreen(*cells[i]->cellContainerView, {f.midX(), f.midY()});
        EXPECT_TRUE(near(shot->pixelAt(int(mid.x * scale), int(mid.y * scale)), fixtureColor(24)));
    }
    // One cell borrows the instance, the other shows its picture.
    EXPECT_NE(cells[1]->cellContainerView->subviews()[0].get(), cells[2]->cellContainerView->subviews()[0].get());
}

TEST_F(CatalogueTest, PhoneUnmarksAfterHalfASecondAndTheSidebarKeepsTheChoice) {
    registerFixtures(range(0, 30));
    auto phone = catalogue({0, 0, 390, 844});
    auto cellOf = [](vl::PhotoLabView& lab, LabType type) {
        for (auto& c : lab.collectionView->visibleCells()) {
            auto cell = std::dynamic_pointer_cast<vl::LabTypeCell>(c);
            if (cell->labType == type) return cell;
        }
        return std::shared_ptr<vl::LabTypeCell>();
    };
    auto one = cellOf(*phone, 1);
    ASSERT_TRUE(one);
    harness_->tap(*one);
    EXPECT_TRUE(one->showsSelectedStatus());
    EXPECT_EQ(one->contentView()->backgroundColor(), vl::LabTypeCell::selectedColor());
    harness_->advance(0.45);
    EXPECT_TRUE(one->showsSelectedStatus());
    harness_->advance(0.1);
    EXPECT_FALSE(one->showsSelectedStatus());
    EXPECT_EQ(phone->selectedType, 1);
    phone->removeFromSuperview();

    auto sidebar = catalogue({0, 0, 180, 800}, true);
    EXPECT_TRUE(cellOf(*sidebar, 1)->showsSelectedStatus());   // selectedType starts at 1
    harness_->tap(*cellOf(*sidebar, 2));
    harness_->advance(1);
    harness_->runUntilIdle(1);
    EXPECT_TRUE(cellOf(*sidebar, 2)->showsSelectedStatus());
    EXPECT_FALSE(cellOf(*sidebar, 1)->showsSelectedStatus());
    // The wallpaper tool is reported without moving the mark.
    LabType reported = -1;
    sidebar->labTypeBlock = [&](LabType t, const ui::IndexPath&) { reported = t; };
    sidebar->didSelectType(3);
    harness_->runUntilIdle(1);
    EXPECT_EQ(reported, 3);
    EXPECT_EQ(sidebar->selectedType, 2);
    EXPECT_TRUE(cellOf(*sidebar, 2)->showsSelectedStatus());
    EXPECT_FALSE(cellOf(*sidebar, 3)->showsSelectedStatus());
}

// --- The cell -------------------------------------------------------------------------------------

TEST_F(CatalogueTest, CellLayoutAndLooks) {
    auto cell = ui::make<vl::LabTypeCell>(gfx::Rect{0, 0, 175, 210});
    for (gfx::Size size : {gfx::Size{175, 210}, gfx::Size{370, 90}}) {
        cell->setFrame({{0, 0}, size});
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->cellContainerView->frame(), (gfx::Rect{0, 0, size.width, size.height - 35}));
        EXPECT_EQ(cell->cellTitleLabel->frame(), (gfx::Rect{0, size.height - 35, size.width, 35}));
        EXPECT_EQ(cell->configImgView->center(), (gfx::Point{20, size.height - 17.5}));
    }
    EXPECT_TRUE(cell->configImgView->isHidden());
    ASSERT_TRUE(cell->configImgView->image());
    EXPECT_EQ(cell->cellTitleLabel->font().pointSize(), 16);

    // The looks, measured: the green card while highlighted, clear again on release.
    cell->setFrame({0, 0, 175, 210});
    auto host = ui::make<ui::View>(gfx::Rect{0, 0, 175, 210});
    host->setBackgroundColor(gfx::Color::p3(0, 0, 0));
    host->addSubview(cell);
    cell->cellTitleLabel->setText("P1");
    cell->setHighlighted(true);
    auto lit = host->snapshotImage(1);
    EXPECT_TRUE(near(lit->pixelAt(5, 100), {4, 160, 95, 255}, 3)) << int(lit->pixelAt(5, 100).g);   // at 0.9 over black
    cell->setHighlighted(false);
    auto plain = host->snapshotImage(1);
    EXPECT_EQ(plain->pixelAt(5, 100), (gfx::RGBA8{0, 0, 0, 255}));
    // A cell that was not highlighted keeps the look it was given.
    cell->showSelectedStatus(true);
    cell->setHighlighted(false);
    EXPECT_TRUE(cell->showsSelectedStatus());
}

}  // namespace
