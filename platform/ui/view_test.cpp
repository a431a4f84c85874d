/*
 * Exercises the view tree through its public interface: creation, frame arithmetic, subview and
 * layer order, layout passes, safe area, inherited style and tint, redraw notices, touch
 * forwarding and first responder. Most tree tests build a small hierarchy of Probe views, clear
 * the setup calls out of a shared log, make one change and compare the calls or counters that
 * follow. Tests with many inputs hold them in a table of cases and name the running one with
 * SCOPED_TRACE. The layer display handler and the first responder slot are shared by the whole
 * process, so the tests that set them put them back to null at the end.
 */
#include "platform/ui/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/make.h"

namespace {

// Absolute tolerance for results that pass through sines, cosines or divisions. Values expected to
// come out exactly are compared with EXPECT_EQ instead.
constexpr double kEps = 1e-9;
const double kDiag = std::sqrt(0.5);   // cos 45 = sin 45

// Compares each component separately, so a failure shows which of the four is off and by how much.
void expectRect(const gfx::Rect& r, double x, double y, double w, double h, double eps = kEps) {
    EXPECT_NEAR(r.x(), x, eps);
    EXPECT_NEAR(r.y(), y, eps);
    EXPECT_NEAR(r.width(), w, eps);
    EXPECT_NEAR(r.height(), h, eps);
}

// Records the calls the tree machinery makes, in order, into a shared log.
class Probe : public ui::View {
public:
    // Not owned. Null mutes the log but leaves the counters running, so a test can use either or
    // both.
    std::vector<std::string>* log = nullptr;
    std::string name;
    int layouts = 0;
    int safeAreaChanges = 0;
    int tintChanges = 0;
    // Holds the style passed in as the previous one, one entry per call, so a test can check what
    // a view was told it changed from.
    std::vector<ui::UserInterfaceStyle> previousStyles;
    // Lets a test act as the view's layout code. It runs after the count and the log entry, so
    // calls it triggers appear in the log after this view's "layout".
    std::function<void(Probe&)> onLayout;

    void note(const std::string& what) {
        if (log) log->push_back(name + "." + what);
    }
    void layoutSubviews() override {
        ++layouts;
        note("layout");
        if (onLayout) onLayout(*this);
    }
    // A null argument means the view is being taken out of its parent, and the log gives that its
    // own name so order checks can tell the two apart.
    void willMoveToSuperview(View* s) override { note(s ? "willMoveTo" : "willMoveToNil"); }
    void didMoveToSuperview() override { note("didMove"); }
    // Reads window() during the call, so the logged word also proves that the window was already
    // updated when the view was told.
    void didMoveToWindow() override { note(window() ? "didMoveToWindow" : "didLeaveWindow"); }
    void didAddSubview(View*) override { note("didAdd"); }
    void willRemoveSubview(View*) override { note("willRemove"); }
    void safeAreaInsetsDidChange() override {
        ++safeAreaChanges;
        note("safeArea");
    }
    void traitCollectionDidChange(const ui::TraitCollection& previous) override {
        previousStyles.push_back(previous.userInterfaceStyle);
        note("traits");
    }
    void tintColorDidChange() override {
        ++tintChanges;
        note("tint");
    }
};

// Being a window is a matter of overriding isWindow(); the other views find it as the root of
// their tree. It is a Probe too, so its own calls can be logged.
class TestWindow : public Probe {
public:
    bool isWindow() const override { return true; }
};

// The name and log are set after make() returns, so calls made during creation are not recorded.
// The log must outlive the probe, which is why tests declare the vector before the views.
std::shared_ptr<Probe> probe(const std::string& name, gfx::Rect frame, std::vector<std::string>* log = nullptr) {
    auto p = ui::make<Probe>(frame);
    p->name = name;
    p->log = log;
    return p;
}

// --- Creation ----------------------------------------------------------------------------------------

class TwoPhase : public ui::View {
public:
    std::vector<std::string> steps;
    // Copied inside initView(), which shows whether the frame was already in place at that step
    // and not merely by the time make() returned.
    gfx::Rect frameAtInit;
    // True if a weak pointer to the view was live inside initView(). That needs a shared_ptr to
    // own the object already, which cannot be so while its constructor is running.
    bool weakSelfAtInit = false;

protected:
    // Protected, so a test cannot declare a TwoPhase directly and has to go through ui::make,
    // whose order of steps is what is being checked.
    TwoPhase() { steps.push_back("constructed"); }
    void initView() override {
        steps.push_back("initView");
        frameAtInit = frame();
        weakSelfAtInit = !ui::weakSelf(this).expired();
    }
    void setupViews() override { steps.push_back("setupViews"); }
};

TEST(ViewCreation, MakeConstructsSetsTheFrameThenInitialises) {
    auto v = ui::make<TwoPhase>(gfx::Rect{20, 40, 120, 32});
    EXPECT_EQ(v->steps, (std::vector<std::string>{"constructed", "initView", "setupViews"}));
    EXPECT_EQ(v->frameAtInit, (gfx::Rect{20, 40, 120, 32}));
    EXPECT_TRUE(v->weakSelfAtInit);
    // The weak pointer has the type of the argument, not of the base view, and shares ownership
    // data with v: it locks to the same object and expires when v, the last owner, is reset.
    std::weak_ptr<TwoPhase> weak = ui::weakSelf(v.get());
    EXPECT_EQ(weak.lock(), v);
    v.reset();
    EXPECT_TRUE(weak.expired());
}

// A family whose owner runs setupViews() itself, after configuring the view.
class OwnerLaidOut : public TwoPhase {
public:
    // Tells ui::make to stop after initView(). It is a static member, so derived classes inherit
    // it by ordinary name lookup.
    static constexpr bool kOwnerRunsSetupViews = true;
};
// Declares nothing, to check that the flag works for a whole family and not just for the class
// that states it.
class OwnerLaidOutChild : public OwnerLaidOut {};

TEST(ViewCreation, AFamilyLaidOutByItsOwnerGetsOnlyInitView) {
    // A braced list needs one element type, so both pointers are cast to their common base. The
    // list lives as long as the loop, which keeps the views alive.
    for (const auto& v : {std::static_pointer_cast<TwoPhase>(ui::make<OwnerLaidOut>(gfx::Rect{1, 2, 30, 40})),
                          std::static_pointer_cast<TwoPhase>(ui::make<OwnerLaidOutChild>(gfx::Rect{1, 2, 30, 40}))}) {
        EXPECT_EQ(v->steps, (std::vector<std::string>{"constructed", "initView"}));
        EXPECT_EQ(v->frameAtInit, (gfx::Rect{1, 2, 30, 40}));
    }
}

// --- Frame arithmetic ------------------------------------------------------------------------------------

TEST(ViewGeometry, FrameIsTheBoundingBoxOfTheTransformedBounds) {
    // A 100 x 50 view centred at (100, 100); expected frames worked out by hand.
    struct Case {
        const char* name;
        gfx::Point anchor;
        gfx::AffineTransform transform;
        gfx::Rect frame;
    };
    // A w x h box turned by 45 degrees spans (w + h) cos 45 both ways. For 100 x 50 that is about
    // 106.07, so half is about 53.03 and the box starts near 46.97.
    const double half = 75 * kDiag;   // half of the 45-degree box: (100 + 50) cos 45 / 2
    // The centre is where the anchor point sits, so the anchor decides which way the box extends.
    // With anchor (0.5, 1) the view lies wholly above y = 100: its frame starts at 100 - 50 = 50,
    // and at scale 2 it starts at 100 - 100 = 0.
    const Case cases[] = {
        {"identity", {0.5, 0.5}, {}, {50, 75, 100, 50}},
        {"rotation 45", {0.5, 0.5}, gfx::AffineTransform::rotation(M_PI / 4), {100 - half, 100 - half, 2 * half, 2 * half}},
        {"scale 2", {0.5, 0.5}, gfx::AffineTransform::scale(2, 2), {0, 50, 200, 100}},
        {"anchor bottom middle", {0.5, 1}, {}, {50, 50, 100, 50}},
        {"anchor bottom middle, scale 2", {0.5, 1}, gfx::AffineTransform::scale(2, 2), {0, 0, 200, 100}},
        // Turned a quarter clockwise about the bottom middle: the box swings to the right of it.
        {"anchor bottom middle, rotation 90", {0.5, 1}, gfx::AffineTransform::rotation(M_PI / 2), {100, 50, 50, 100}},
        // Rotation then scale: the 45-degree box doubled.
        {"rotation 45 then scale 2", {0.5, 0.5},
         gfx::AffineTransform::rotation(M_PI / 4).concat(gfx::AffineTransform::scale(2, 2)),
         {100 - 2 * half, 100 - 2 * half, 4 * half, 4 * half}},
        {"translation", {0.5, 0.5}, gfx::AffineTransform::translation(10, -5), {60, 70, 100, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = ui::make<ui::View>(gfx::Rect{50, 75, 100, 50});
        v->layer()->setAnchorPoint(c.anchor);
        // Set after the anchor, so that in each case it is the chosen anchor point which lies at
        // (100, 100).
        v->setCenter({100, 100});
        v->setTransform(c.transform);
        expectRect(v->frame(), c.frame.x(), c.frame.y(), c.frame.width(), c.frame.height(), 1e-9);
        // The frame is derived, while bounds and centre are stored: a transform may change the
        // first but must leave the other two exactly as they were.
        EXPECT_EQ(v->bounds(), (gfx::Rect{0, 0, 100, 50}));
        EXPECT_EQ(v->center(), (gfx::Point{100, 100}));
    }
}

TEST(ViewGeometry, FrameAccessorsFollowCentreAndBounds) {
    auto v = ui::make<ui::View>(gfx::Rect{10, 20, 100, 50});
    EXPECT_EQ(v->center(), (gfx::Point{60, 45}));
    // Right and bottom edges: 10 + 100 and 20 + 50. Adding the bounds size to the frame origin
    // works here because the view has no transform.
    EXPECT_EQ(v->frame().x() + v->bounds().width(), 110);
    EXPECT_EQ(v->frame().y() + v->bounds().height(), 70);

    // Setting the bounds size keeps the centre; the frame grows about it.
    v->setBounds({0, 0, 40, 30});
    EXPECT_EQ(v->center(), (gfx::Point{60, 45}));
    // The origin follows from the centre: 60 - 40 / 2 = 40 and 45 - 30 / 2 = 30.
    EXPECT_EQ(v->frame(), (gfx::Rect{40, 30, 40, 30}));

    // Setting the frame keeps the bounds origin (a scrolled view stays scrolled).
    v->setBounds({5, 7, 40, 30});
    // With a bounds origin of (5, 7) in place, only the size part of the bounds may change. The
    // origin shifts the content and has no part in where the frame lies.
    v->setFrame({10, 20, 30, 50});
    EXPECT_EQ(v->bounds(), (gfx::Rect{5, 7, 30, 50}));
    EXPECT_EQ(v->frame(), (gfx::Rect{10, 20, 30, 50}));

    // Negative sizes are standardised; values that are not finite are refused.
    v->setFrame({10, 20, -30, 50});
    // A width of -30 from x = 10 covers -20 to 10, so the same area is stored as x = -20 with
    // width 30.
    EXPECT_EQ(v->frame(), (gfx::Rect{-20, 20, 30, 50}));
    // One bad component rejects the whole call, so the valid height of 10 is not taken over
    // either. The infinite centre is likewise dropped, and the frame from before both calls
    // remains.
    v->setFrame({NAN, 0, 10, 10});
    v->setCenter({INFINITY, 0});
    EXPECT_EQ(v->frame(), (gfx::Rect{-20, 20, 30, 50}));
}

// The reverse of the bounding box test: given a frame and a transform, setFrame() has to find the
// bounds and centre that produce it. For scale (2, 3) and a 40 x 30 frame at (10, 10) the bounds
// are 20 x 10, and the centre is the middle of the frame, (30, 25).
TEST(ViewGeometry, SettingTheFrameOfATransformedView) {
    struct Case {
        const char* name;
        gfx::AffineTransform transform;
        gfx::Rect set;
        gfx::Size bounds;
        gfx::Point center;
    };
    // At 45 degrees both sides of the box equal (w + h) cos 45, so a box of 150 cos 45 says only
    // that w + h = 150. Keeping the 2:1 ratio picks 100 x 50 out of the many sizes that fit. In
    // the other cases the size is fully determined and the old ratio plays no part: the flip goes
    // from 100 x 50 to 80 x 20.
    const Case cases[] = {
        {"scale 2", gfx::AffineTransform::scale(2, 2), {0, 0, 200, 100}, {100, 50}, {100, 50}},
        {"scale 2 and 3", gfx::AffineTransform::scale(2, 3), {10, 10, 40, 30}, {20, 10}, {30, 25}},
        {"quarter turn", gfx::AffineTransform::rotation(M_PI / 2), {0, 0, 50, 100}, {100, 50}, {25, 50}},
        {"flip", gfx::AffineTransform::scale(-1, 1), {0, 0, 80, 20}, {80, 20}, {40, 10}},
        // A 45-degree turn has no exact solution: the aspect ratio (2:1) is kept and the width matched.
        {"45 degrees", gfx::AffineTransform::rotation(M_PI / 4), {0, 0, 150 * kDiag, 150 * kDiag}, {100, 50},
         {75 * kDiag, 75 * kDiag}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting size matters to the 45-degree case, which takes its 2:1 ratio from here.
        auto v = ui::make<ui::View>(gfx::Rect{0, 0, 100, 50});
        v->setTransform(c.transform);
        v->setFrame(c.set);
        EXPECT_NEAR(v->bounds().width(), c.bounds.width, 1e-9);
        EXPECT_NEAR(v->bounds().height(), c.bounds.height, 1e-9);
        EXPECT_NEAR(v->center().x, c.center.x, 1e-9);
        EXPECT_NEAR(v->center().y, c.center.y, 1e-9);
        EXPECT_EQ(v->transform(), c.transform);
        expectRect(v->frame(), c.set.x(), c.set.y(), c.set.width(), c.set.height(), 1e-9);
    }

    // Writing back the frame that was read is a no-op, at any angle and anchor.
    for (double degrees : {10.0, 30.0, 45.0, 120.0, -75.0}) {
        SCOPED_TRACE(degrees);
        auto v = ui::make<ui::View>(gfx::Rect{30, 40, 120, 80});
        // An anchor away from the middle means the centre is not the middle of the frame, so
        // setFrame() has to place the anchor point by its offset within the transformed box.
        v->layer()->setAnchorPoint({0.2, 0.9});
        v->setTransform(gfx::AffineTransform::rotation(gfx::degreesToRadians(degrees)).scaled(1.5, 1.5));
        const gfx::Rect f = v->frame();
        const gfx::Point c = v->center();
        v->setFrame(f);
        EXPECT_NEAR(v->bounds().width(), 120, 1e-6);
        EXPECT_NEAR(v->bounds().height(), 80, 1e-6);
        EXPECT_NEAR(v->center().x, c.x, 1e-6);
        EXPECT_NEAR(v->center().y, c.y, 1e-6);
    }

    // The layout idiom: reset the transform, set the frame, apply the transform again.
    auto v = ui::make<ui::View>(gfx::Rect{0, 0, 10, 10});
    const auto turn = gfx::AffineTransform::rotation(M_PI / 6);
    v->setTransform(turn);
    // Without a transform the frame and the bounds have the same size, so the next call sets
    // exactly 100 x 60 and a centre of (20 + 50, 30 + 30). Setting the frame while turned would
    // instead fit the turned box into it and give other bounds.
    v->setTransform({});
    v->setFrame({20, 30, 100, 60});
    v->setTransform(turn);
    EXPECT_EQ(v->bounds(), (gfx::Rect{0, 0, 100, 60}));
    EXPECT_EQ(v->center(), (gfx::Point{70, 60}));
}

// --- Tree -----------------------------------------------------------------------------------------------

TEST(ViewTree, AddingToANewParentRemovesFromTheOldOne) {
    // Declared before the probes, so it is destroyed after them and their raw pointers to it stay
    // valid.
    std::vector<std::string> log;
    auto a = probe("a", {0, 0, 100, 100}, &log);
    auto b = probe("b", {0, 0, 100, 100}, &log);
    auto thumb = probe("thumb", {0, 0, 10, 10}, &log);
    a->addSubview(thumb);
    log.clear();

    b->addSubview(thumb);
    EXPECT_TRUE(a->subviews().empty());
    EXPECT_TRUE(a->layer()->sublayers().empty());
    ASSERT_EQ(b->subviews().size(), 1u);
    EXPECT_EQ(b->subviews()[0], thumb);
    EXPECT_EQ(thumb->superview(), b.get());
    EXPECT_EQ(thumb->layer()->superlayer(), b->layer().get());
    // A move is a single change, not a removal followed by an addition: thumb hears one willMoveTo
    // and one didMove, with no move to null in between. The old parent is told before the move
    // takes effect and the new one after it.
    EXPECT_EQ(log, (std::vector<std::string>{"thumb.willMoveTo", "a.willRemove", "thumb.didMove", "b.didAdd"}));

    // Removal clears the back pointer; a view held elsewhere lives on.
    log.clear();
    thumb->removeFromSuperview();
    EXPECT_EQ(thumb->superview(), nullptr);
    EXPECT_EQ(thumb->layer()->superlayer(), nullptr);
    EXPECT_TRUE(b->subviews().empty());
    EXPECT_EQ(log, (std::vector<std::string>{"thumb.willMoveToNil", "b.willRemove", "thumb.didMove"}));

    // A parent that goes away leaves its surviving subviews without a superview.
    a->addSubview(thumb);
    // Drops the last owner of a, while thumb is still held by the test. Its superview pointer has
    // to be cleared by the dying parent, or it would dangle.
    a.reset();
    EXPECT_EQ(thumb->superview(), nullptr);

    // A view cannot be put inside itself or its own subtree.
    auto inner = ui::make<ui::View>(gfx::Rect{});
    thumb->addSubview(inner);
    // This call and the next must leave the tree as it was: thumb stays a root and inner stays its
    // childless subview. A loop would leave walks up to the root or down the subtree without an
    // end.
    inner->addSubview(thumb);
    thumb->addSubview(thumb);
    EXPECT_EQ(thumb->superview(), nullptr);
    EXPECT_EQ(inner->superview(), thumb.get());
    EXPECT_TRUE(inner->subviews().empty());
}

TEST(ViewTree, SubviewOrderAndLayerOrderAgree) {
    // Each case starts from subviews 0, 1, 2, 3 (back to front) and a plain sublayer added to the
    // parent's layer between 1 and 2, which must keep its place relative to its neighbours.
    using Op = std::function<void(ui::View&, std::vector<ui::ViewPtr>&)>;
    struct Case {
        const char* name;
        Op op;
        std::vector<int> order;
    };
    // A view that is already a subview is moved, not added twice, and a position relative to a
    // sibling has to allow for its removal. For "insert 0 above 2", taking 0 out leaves 1, 2, 3
    // with view 2 at index 1, so 0 goes in at index 2 and gives 1, 2, 0, 3. An index worked out
    // beforehand would be 3 and put it in front of view 3.
    const Case cases[] = {
        {"bring 1 to front", [](ui::View& p, auto& v) { p.bringSubviewToFront(v[1].get()); }, {0, 2, 3, 1}},
        {"send 2 to back", [](ui::View& p, auto& v) { p.sendSubviewToBack(v[2].get()); }, {2, 0, 1, 3}},
        {"exchange 0 and 3", [](ui::View& p, auto&) { p.exchangeSubview(0, 3); }, {3, 1, 2, 0}},
        {"exchange 2 and 1", [](ui::View& p, auto&) { p.exchangeSubview(2, 1); }, {0, 2, 1, 3}},
        {"insert 3 at 1", [](ui::View& p, auto& v) { p.insertSubview(v[3], 1); }, {0, 3, 1, 2}},
        {"insert 0 above 2", [](ui::View& p, auto& v) { p.insertSubviewAbove(v[0], v[2].get()); }, {1, 2, 0, 3}},
        {"insert 3 below 0", [](ui::View& p, auto& v) { p.insertSubviewBelow(v[3], v[0].get()); }, {3, 0, 1, 2}},
        {"add 1 again", [](ui::View& p, auto& v) { p.addSubview(v[1]); }, {0, 2, 3, 1}},
        {"slots 1, 2, 0 to the front",
         [](ui::View& p, auto& v) {
             p.bringSubviewToFront(v[1].get());
             p.bringSubviewToFront(v[2].get());
             p.bringSubviewToFront(v[0].get());
         },
         {3, 1, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = ui::make<ui::View>(gfx::Rect{0, 0, 100, 100});
        std::vector<ui::ViewPtr> views;
        for (int i = 0; i < 4; ++i) {
            views.push_back(ui::make<ui::View>(gfx::Rect{}));
            views.back()->setTag(i);
            parent->addSubview(views.back());
        }
        auto plain = ui::Layer::make();
        // The sublayers are now 0, 1, plain, 2, 3, so from here on an index among the subviews is
        // not the same as an index among the sublayers.
        parent->layer()->insertSublayerAbove(plain, views[1]->layer().get());
        c.op(*parent, views);

        std::vector<int> order;
        for (const auto& s : parent->subviews()) order.push_back(static_cast<int>(s->tag()));
        EXPECT_EQ(order, c.order);
        // The view layers appear among the sublayers in the same order.
        std::vector<int> layerOrder;
        for (const auto& l : parent->layer()->sublayers()) {
            for (const auto& v : views) {
                // The plain layer belongs to none of the views, so it matches nothing and drops
                // out of the compared order.
                if (v->layer() == l) layerOrder.push_back(static_cast<int>(v->tag()));
            }
        }
        EXPECT_EQ(layerOrder, c.order);
        // Four view layers and the plain one: reordering may neither lose the plain layer nor
        // insert a view's layer a second time.
        EXPECT_EQ(parent->layer()->sublayers().size(), 5u);
    }
}

TEST(ViewTree, TagsAncestorsAndWindows) {
    std::vector<std::string> log;
    // The window gets no log, so the calls it receives as a parent, such as didAddSubview, are
    // absent from the expected lists below.
    auto window = ui::make<TestWindow>(gfx::Rect{0, 0, 390, 844});
    window->name = "window";
    auto panel = probe("panel", {0, 0, 100, 100}, &log);
    auto cell = probe("cell", {0, 0, 10, 10}, &log);
    cell->setTag(43534);
    panel->addSubview(cell);
    // With no window at the root there is none to report, though rootView() still gives the
    // topmost view.
    EXPECT_EQ(cell->window(), nullptr);
    EXPECT_EQ(cell->rootView(), panel.get());

    log.clear();
    window->addSubview(panel);
    EXPECT_EQ(cell->window(), window.get());
    EXPECT_EQ(window->viewWithTag(43534), cell.get());
    EXPECT_EQ(window->viewWithTag(7), nullptr);
    EXPECT_TRUE(cell->isDescendantOf(window.get()));
    // A view counts as its own descendant, so a test for "inside this view" includes the view
    // itself.
    EXPECT_TRUE(cell->isDescendantOf(cell.get()));
    EXPECT_FALSE(window->isDescendantOf(cell.get()));
    EXPECT_EQ(cell->superview()->superview(), window.get());
    // Both views of the moving subtree learn of the window, parents first.
    EXPECT_EQ(log, (std::vector<std::string>{"panel.willMoveTo", "panel.didMove", "panel.didMoveToWindow",
                                             "cell.didMoveToWindow"}));
    log.clear();
    panel->removeFromSuperview();
    EXPECT_EQ(log, (std::vector<std::string>{"panel.willMoveToNil", "panel.didMove", "panel.didLeaveWindow",
                                             "cell.didLeaveWindow"}));
}

// --- Layout ----------------------------------------------------------------------------------------------

TEST(ViewLayout, RunsOncePerNeededPassAfterSizeChangesButNotMoves) {
    // Neither probe has an onLayout, so nothing here resizes the child when the root changes. That
    // is why "parent resized" expects no child layout.
    auto root = probe("root", {0, 0, 300, 300});
    auto child = probe("child", {10, 10, 50, 50});
    root->addSubview(child);
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1);
    EXPECT_EQ(child->layouts, 1);

    struct Step {
        const char* name;
        std::function<void()> change;
        int rootLayouts, childLayouts;   // added by the pass after the change
    };
    // The steps run in order on the same two views, each starting from what the last one left. The
    // transform from the fifth is still set at "resize", so a 60 x 50 frame at scale 2 gives
    // bounds of 30 x 25. What counts is the change of bounds size, not of the frame as such.
    const Step steps[] = {
        {"nothing", [] {}, 0, 0},
        {"move by centre", [&] { child->setCenter({100, 100}); }, 0, 0},
        {"move by frame", [&] { child->setFrame({20, 20, 50, 50}); }, 0, 0},
        {"scroll by bounds origin", [&] { child->setBounds({0, 30, 50, 50}); }, 0, 0},
        {"transform", [&] { child->setTransform(gfx::AffineTransform::scale(2, 2)); }, 0, 0},
        {"resize", [&] { child->setFrame({20, 20, 60, 50}); }, 0, 1},
        {"resize by bounds", [&] { child->setBounds({0, 0, 60, 70}); }, 0, 1},
        {"set needs layout twice", [&] { child->setNeedsLayout(); child->setNeedsLayout(); }, 0, 1},
        {"parent resized", [&] { root->setFrame({0, 0, 320, 300}); }, 1, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        const int r = root->layouts, c = child->layouts;
        s.change();
        root->layoutIfNeeded();
        // The second call must find nothing left to do. The counts below cover both calls, so a
        // layout flag that was not cleared would show up as an extra layout.
        root->layoutIfNeeded();
        EXPECT_EQ(root->layouts - r, s.rootLayouts);
        EXPECT_EQ(child->layouts - c, s.childLayouts);
        EXPECT_FALSE(root->needsLayout());
        EXPECT_FALSE(child->needsLayout());
    }
}

TEST(ViewLayout, PassIsTopDownAndLaysOutWhatTheParentResized) {
    std::vector<std::string> log;
    auto root = probe("root", {0, 0, 300, 300}, &log);
    auto child = probe("child", {0, 0, 50, 50}, &log);
    auto grandchild = probe("grandchild", {0, 0, 5, 5}, &log);
    root->addSubview(child);
    child->addSubview(grandchild);
    // The parent's layout sizes its child from its own width, and adds a view while it is at it.
    root->onLayout = [&](Probe& self) {
        // Resizes the child from 50 to 300 / 2 = 150 while the root is being laid out. The pass
        // has to visit children after their parent's layout to pick this up in the same run.
        child->setFrame({0, 0, self.bounds().width() / 2, 50});
        // Limits the addition to the first layout, so later passes leave the subviews alone. The
        // new view is a plain one and shows in the log only through root.didAdd.
        if (self.subviews().size() < 2) self.addSubview(ui::make<ui::View>(gfx::Rect{}));
    };
    log.clear();
    root->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string>{"root.layout", "root.didAdd", "child.layout", "grandchild.layout"}));
    EXPECT_EQ(child->frame().width(), 150);

    // Adding a view inside layoutSubviews does not ask for another pass.
    EXPECT_FALSE(root->needsLayout());
    log.clear();
    root->layoutIfNeeded();
    EXPECT_TRUE(log.empty());

    // Asking a subview to lay out starts from the highest ancestor that needs it.
    root->setFrame({0, 0, 200, 300});
    // The root needs layout because of its new size and grandchild because of this call, but child
    // between them does not.
    grandchild->setNeedsLayout();
    grandchild->layoutIfNeeded();
    // child does not need layout, so the pass starts at grandchild and the root waits.
    EXPECT_EQ(log, (std::vector<std::string>{"grandchild.layout"}));
    log.clear();
    // Closes the gap: grandchild, child and the still waiting root now form an unbroken line of
    // views that need layout, so the search upwards reaches the root. Its layout then sets the
    // child's width to 200 / 2 = 100.
    child->setNeedsLayout();
    grandchild->setNeedsLayout();
    grandchild->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string>{"root.layout", "child.layout", "grandchild.layout"}));
    EXPECT_EQ(child->frame().width(), 100);
}

class FittingView : public ui::View {
public:
    // Ignores the proposed size, so the test can tell the view's answer from the size it had
    // before.
    gfx::Size sizeThatFits(gfx::Size) const override { return {42, 17}; }
};

TEST(ViewLayout, SizeToFitKeepsTheOrigin) {
    auto v = ui::make<FittingView>(gfx::Rect{10, 20, 100, 100});
    // Holds the origin and not the centre, unlike setting the bounds size: the centre moves from
    // (60, 70) to (31, 28.5).
    v->sizeToFit();
    EXPECT_EQ(v->frame(), (gfx::Rect{10, 20, 42, 17}));
    auto plain = ui::make<ui::View>(gfx::Rect{1, 2, 3, 4});
    // A plain view has no content to measure and answers with its current size, whatever is
    // proposed.
    EXPECT_EQ(plain->sizeThatFits({100, 100}), (gfx::Size{3, 4}));
    EXPECT_EQ(plain->intrinsicContentSize(), (gfx::Size{ui::View::NoIntrinsicMetric, ui::View::NoIntrinsicMetric}));
}

// --- Safe area ----------------------------------------------------------------------------------------------

TEST(ViewSafeArea, InsetsAreTheRootInsetsOverlappingTheView) {
    auto window = ui::make<TestWindow>(gfx::Rect{0, 0, 390, 844});
    window->name = "window";
    window->setSafeAreaInsets({47, 0, 34, 0});
    struct Case {
        const char* name;
        gfx::Rect frame;
        gfx::EdgeInsets expected;
    };
    // The safe band of the window runs from y = 47 to 844 - 34 = 810, and an inset is how far the
    // view reaches beyond it. The sheet ends at 844 and gets 34; the last case starts at y = 10
    // and gets 47 - 10 = 37. Its left inset stays 0 although it sticks out by 50, because the
    // window has no left inset to overlap.
    const Case cases[] = {
        {"full screen", {0, 0, 390, 844}, {47, 0, 34, 0}},
        {"middle band", {0, 100, 390, 100}, {0, 0, 0, 0}},
        {"status bar strip (clamped to its height)", {0, 0, 100, 20}, {20, 0, 0, 0}},
        {"bottom sheet", {0, 600, 390, 244}, {0, 0, 34, 0}},
        {"off to the left", {-50, 10, 100, 100}, {37, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = probe("v", c.frame);
        window->addSubview(v);
        EXPECT_EQ(v->safeAreaInsets(), c.expected);
        v->removeFromSuperview();
        // Insets come from the root, so a view taken out of the window goes back to zero.
        EXPECT_EQ(v->safeAreaInsets(), (gfx::EdgeInsets{}));
    }

    // Nested and scaled: a panel 20 pt down holds a child scaled 2x about its centre.
    auto panel = probe("panel", {0, 20, 390, 400});
    auto child = probe("child", {95, 0, 200, 50});   // scaled: spans y -25..75 in the panel, -5..95 in the window
    window->addSubview(panel);
    panel->addSubview(child);
    child->setTransform(gfx::AffineTransform::scale(2, 2));
    EXPECT_EQ(panel->safeAreaInsets(), (gfx::EdgeInsets{27, 0, 0, 0}));
    // 52 window points of the child are unsafe: 26 of its own (scaled) points.
    const auto ci = child->safeAreaInsets();
    // The child's top edge is at y = -5 in the window, so 47 + 5 = 52 window points are covered.
    // Insets are given in the view's own coordinates, and at scale 2 that makes 26.
    EXPECT_NEAR(ci.top, 26, 1e-9);
    EXPECT_EQ(ci.bottom, 0);
    EXPECT_EQ(window->safeAreaRect(), (gfx::Rect{0, 47, 390, 763}));
}

TEST(ViewSafeArea, ChangesAreReportedInTheLayoutPass) {
    std::vector<std::string> log;
    auto window = ui::make<TestWindow>(gfx::Rect{0, 0, 390, 844});
    window->name = "window";
    window->log = &log;
    auto top = probe("top", {0, 0, 390, 100}, &log);
    auto middle = probe("middle", {0, 300, 390, 100}, &log);
    window->addSubview(top);
    window->addSubview(middle);
    // Uses up the first layout and any calls tied to it, so the log below holds just the effects
    // of the inset change.
    window->layoutIfNeeded();
    log.clear();

    window->setSafeAreaInsets({47, 0, 34, 0});
    EXPECT_TRUE(log.empty());   // reported when the pass runs
    window->layoutIfNeeded();
    // Views whose insets changed hear of it before they lay out (a change asks for layout).
    EXPECT_EQ(log, (std::vector<std::string>{"window.safeArea", "window.layout", "top.safeArea", "top.layout"}));
    EXPECT_EQ(middle->safeAreaChanges, 0);

    // Moving into the unsafe strip is reported on the next pass; moving within the safe area is not.
    log.clear();
    // Centred at y = 50 and 100 high, middle now spans 0 to 100 and gains a top inset of 47. The
    // next line puts top at 350 to 450, so its inset drops to 0 and it hears a second change.
    middle->setCenter({195, 50});
    top->setCenter({195, 400});
    window->layoutIfNeeded();
    EXPECT_EQ(middle->safeAreaChanges, 1);
    EXPECT_EQ(top->safeAreaChanges, 2);
    EXPECT_EQ(middle->safeAreaInsets(), (gfx::EdgeInsets{47, 0, 0, 0}));
    log.clear();
    // From 450 to 550 the view is still inside the safe band. Its insets stay zero, so there is
    // neither a report nor a layout.
    top->setCenter({195, 500});
    window->layoutIfNeeded();
    EXPECT_TRUE(log.empty());
}

// A deep tree moved under the unsafe strips by scrolling its top (bounds origin, as a scroll view
// does), scaled on the way: in the pass, exactly the views whose insets changed hear of it.
TEST(ViewSafeArea, AScrolledDeepTreeHearsOfExactlyTheChangedInsets) {
    auto window = ui::make<TestWindow>(gfx::Rect{0, 0, 390, 844});
    window->setSafeAreaInsets({47, 0, 34, 0});
    auto scroller = probe("scroller", {0, 0, 390, 844});
    auto panel = probe("panel", {0, 10, 390, 1400});
    // Scales about the panel's centre at y = 710, so its 1400 points become 1750 and span -165 to
    // 1585 in the scroller. The 28 rows of 50 fill it exactly.
    panel->setTransform(gfx::AffineTransform::scale(1.25, 1.25));
    window->addSubview(scroller);
    scroller->addSubview(panel);
    std::vector<std::shared_ptr<Probe>> views{scroller, panel};
    for (int i = 0; i < 28; ++i) {
        auto row = probe("row", {0, 50.0 * i, 390, 50});
        auto badge = probe("badge", {10, 7.5, 100, 30});
        // Shifts each badge a little further than the one before, so the badges do not all meet an
        // unsafe edge at the same point of their row.
        badge->setTransform(gfx::AffineTransform::translation(0, 0.25 * i));
        panel->addSubview(row);
        row->addSubview(badge);
        views.push_back(row);
        views.push_back(badge);
    }
    window->layoutIfNeeded();
    // Takes in a small step, a long jump and a return to the start. At 130, row 5 begins at window
    // y = -165 + 1.25 * 250 - 130 = 17.5 and has a top inset of (47 - 17.5) / 1.25 = 23.6. At
    // 131.5 it begins at 16 and has 24.8, so even the small step must be reported.
    for (double offset : {130.0, 131.5, 700.25, 0.0}) {
        SCOPED_TRACE(offset);
        std::vector<gfx::EdgeInsets> before;
        std::vector<int> heard;
        for (const auto& v : views) {
            before.push_back(v->safeAreaInsets());
            heard.push_back(v->safeAreaChanges);
        }
        scroller->setBounds({0, offset, 390, 844});
        window->layoutIfNeeded();
        int changed = 0;
        for (std::size_t i = 0; i < views.size(); ++i) {
            const bool differs = views[i]->safeAreaInsets() != before[i];
            changed += differs ? 1 : 0;
            // Demands one call for a view whose insets differ and none for the others, so both
            // missed and needless reports fail.
            EXPECT_EQ(views[i]->safeAreaChanges - heard[i], differs ? 1 : 0) << views[i]->name << " " << i;
        }
        // Guards against an empty success: if scrolling changed nothing, the checks in the loop
        // would pass without having tested a report.
        EXPECT_GT(changed, 2);
    }
}

// --- Appearance and tint --------------------------------------------------------------------------------------

TEST(ViewAppearance, StyleChangesReachEveryViewThatInheritsIt) {
    std::vector<std::string> log;
    auto root = probe("root", {0, 0, 100, 100}, &log);
    auto a = probe("a", {}, &log);
    auto a1 = probe("a1", {}, &log);
    auto fixed = probe("fixed", {}, &log);   // keeps light whatever the tree does
    auto fixedChild = probe("fixedChild", {}, &log);
    root->addSubview(a);
    a->addSubview(a1);
    root->addSubview(fixed);
    fixed->addSubview(fixedChild);
    log.clear();
    // The override equals the style the view already resolves to, so nobody is told, but it still
    // shields this branch when the root turns dark below.
    fixed->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Light);   // already light: no change
    EXPECT_TRUE(log.empty());

    root->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    // Parents come before their children, and the walk stops at fixed: its own override decides
    // there, so neither it nor fixedChild sees a change.
    EXPECT_EQ(log, (std::vector<std::string>{"root.traits", "a.traits", "a1.traits"}));
    EXPECT_EQ(a1->previousStyles, (std::vector<ui::UserInterfaceStyle>{ui::UserInterfaceStyle::Light}));
    EXPECT_TRUE(a1->traitCollection().isDark());
    EXPECT_FALSE(fixedChild->traitCollection().isDark());

    // Setting the same style again tells no one; a view moving into the dark tree is told.
    log.clear();
    root->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    EXPECT_TRUE(log.empty());
    auto newcomer = probe("newcomer", {}, &log);
    auto newcomerChild = probe("newcomerChild", {}, &log);
    newcomer->addSubview(newcomerChild);
    log.clear();
    a->addSubview(newcomer);
    // The style calls come after the calls about the move, so a view that reacts to the new style
    // already has its new superview.
    EXPECT_EQ(log, (std::vector<std::string>{"newcomer.willMoveTo", "newcomer.didMove", "a.didAdd", "newcomer.traits",
                                             "newcomerChild.traits"}));
    log.clear();
    newcomer->removeFromSuperview();
    // Outside the tree the views fall back to light, which is a change from the inherited dark and
    // is reported as one.
    EXPECT_EQ(log, (std::vector<std::string>{"newcomer.willMoveToNil", "a.willRemove", "newcomer.didMove",
                                             "newcomer.traits", "newcomerChild.traits"}));
    EXPECT_FALSE(newcomerChild->traitCollection().isDark());
}

TEST(ViewAppearance, TintIsInheritedUntilAViewSetsItsOwn) {
    auto root = probe("root", {});
    auto a = probe("a", {});
    auto own = probe("own", {});
    auto ownChild = probe("ownChild", {});
    root->addSubview(a);
    root->addSubview(own);
    own->addSubview(ownChild);
    const gfx::Color blue = gfx::Color::srgb255(0, 122, 255);
    const gfx::Color green = gfx::Color::p3(4, 178, 106);
    const gfx::Color red = gfx::Color::p3(255, 0, 0);
    // Nothing in this tree has set a tint yet, so this is the default at the top of the chain.
    EXPECT_EQ(a->tintColor(), blue);
    own->setTintColor(red);
    EXPECT_EQ(ownChild->tintColor(), red);
    EXPECT_EQ(own->tintChanges, 1);
    EXPECT_EQ(ownChild->tintChanges, 1);

    root->setTintColor(green);
    EXPECT_EQ(a->tintColor(), green);
    EXPECT_EQ(ownChild->tintColor(), red);
    EXPECT_EQ(root->tintChanges, 1);
    EXPECT_EQ(a->tintChanges, 1);
    EXPECT_EQ(own->tintChanges, 1);        // has its own: not affected
    EXPECT_EQ(ownChild->tintChanges, 1);

    // Moving under another tint is a change too; returning to inheriting is one.
    auto stray = probe("stray", {});
    root->addSubview(stray);
    // The probe showed the default blue while it was alone and inherits green now, so one change
    // is reported although nobody set a tint on it.
    EXPECT_EQ(stray->tintChanges, 1);
    // An empty value removes the view's own tint. Red gives way to the root's green, and ownChild
    // hears its second change.
    own->setTintColor(std::nullopt);
    EXPECT_EQ(ownChild->tintColor(), green);
    EXPECT_EQ(ownChild->tintChanges, 2);
}

// --- Redraw and threads ----------------------------------------------------------------------------------

TEST(ViewRedraw, ChangesThatOnlyViewsKnowReachTheLayerHandler) {
    auto root = ui::make<ui::View>(gfx::Rect{0, 0, 100, 100});
    auto child = ui::make<ui::View>(gfx::Rect{0, 0, 10, 10});
    root->addSubview(child);
    // Clears the first layout request, so that the later one comes from a clean state.
    root->layoutIfNeeded();
    std::vector<const ui::Layer*> notified;
    // The handler is static and captures a local vector by reference, so it must be removed before
    // this test returns. Otherwise a later test that touches a layer would write to a vector that
    // no longer exists.
    ui::Layer::setNeedsDisplayHandler([&](const ui::Layer& l) { notified.push_back(&l); });
    struct Case {
        const char* name;
        std::function<void()> change;
        const ui::View* expected;
    };
    // In the two inherited cases the change is made on the root but the child is expected: nothing
    // was set on the child's own layer, so the view has to pass the news on to it.
    const Case cases[] = {
        {"inherited tint", [&] { root->setTintColor(gfx::Color::p3(4, 178, 106)); }, child.get()},
        {"inherited style", [&] { root->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Dark); }, child.get()},
        {"layout request", [&] { child->setNeedsLayout(); }, child.get()},
        {"display request", [&] { child->setNeedsDisplay(); }, child.get()},
        {"safe area", [&] { root->setSafeAreaInsets({20, 0, 0, 0}); }, root.get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notified.clear();
        c.change();
        // Looks for the layer anywhere in the list, since a change may notify other layers as well
        // and their order does not matter here.
        EXPECT_NE(std::find(notified.begin(), notified.end(), c.expected->layer().get()), notified.end());
    }
    ui::Layer::setNeedsDisplayHandler(nullptr);
}

#ifndef NDEBUG
// Compiled for debug builds alone, where the thread check is expected to end the process.
TEST(ViewThreadDeathTest, ViewsAreMainThreadOnly) {
    // Makes the child process run the test binary afresh instead of continuing from a fork, which
    // is the sounder choice for a statement that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The join keeps the child process waiting until the thread has run. The text is matched
    // against what the dying process writes to its error output.
    EXPECT_DEATH(std::thread([] { ui::make<ui::View>(); }).join(), "off the main thread");
}
#endif

// --- Responder chain --------------------------------------------------------------------------------------------------

class TouchRecorder : public ui::View {
public:
    std::vector<std::string> seen;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event* event) override {
        seen.push_back("began " + std::to_string(touches.size()));
        ui::View::touchesBegan(touches, event);   // and on up the chain
    }
    // Does not call the base class, so a cancelled touch stops here, while a began touch is
    // recorded and then passed on.
    void touchesCancelled(const ui::TouchSet&, const ui::Event*) override { seen.push_back("cancelled"); }
};

// Ends the chain: it counts the touch and passes nothing further, so what arrives here cannot also
// reach the root.
class Controller : public ui::Responder {
public:
    int began = 0;
    void touchesBegan(const ui::TouchSet&, const ui::Event*) override { ++began; }
};

TEST(ViewResponder, UnhandledTouchesClimbTheChain) {
    auto root = ui::make<TouchRecorder>(gfx::Rect{0, 0, 100, 100});
    auto middle = ui::make<ui::View>(gfx::Rect{0, 0, 50, 50});
    auto leaf = ui::make<TouchRecorder>(gfx::Rect{0, 0, 10, 10});
    root->addSubview(middle);
    middle->addSubview(leaf);
    auto touch = std::make_shared<ui::Touch>();
    const ui::TouchSet touches{touch};
    leaf->touchesBegan(touches, nullptr);
    EXPECT_EQ(leaf->seen, (std::vector<std::string>{"began 1"}));
    EXPECT_EQ(root->seen, (std::vector<std::string>{"began 1"}));   // passed on through the plain middle view

    // A controller's root view passes to the controller instead of its superview.
    Controller controller;
    // Puts the controller in the place of the superview as next responder, so leaf's touch goes
    // through middle to the controller. The root still has the single entry from before.
    middle->setOwningController(&controller);
    EXPECT_EQ(middle->nextResponder(), &controller);
    leaf->touchesBegan(touches, nullptr);
    EXPECT_EQ(controller.began, 1);
    EXPECT_EQ(root->seen.size(), 1u);
    // The controller is a local declared after the views and is destroyed before them, so middle
    // must let go of its pointer first.
    middle->setOwningController(nullptr);

    // Cancelled is its own call, not folded into ended.
    leaf->touchesCancelled(touches, nullptr);
    EXPECT_EQ(leaf->seen.back(), "cancelled");
}

class Field : public ui::View {
public:
    bool stubborn = false;
    bool canBecomeFirstResponder() const override { return true; }
    // A refusal to resign, which endEditing(false) respects and endEditing(true) overrides.
    bool canResignFirstResponder() const override { return !stubborn; }
};

TEST(ViewResponder, FirstResponderAndEndEditing) {
    auto root = ui::make<ui::View>(gfx::Rect{0, 0, 100, 100});
    auto a = ui::make<Field>(gfx::Rect{});
    auto b = ui::make<Field>(gfx::Rect{});
    // Only a is added; b stays outside the tree on purpose, so that the root can be asked to end
    // editing while the first responder is not below it.
    root->addSubview(a);
    EXPECT_FALSE(root->becomeFirstResponder());   // a plain view cannot
    EXPECT_TRUE(a->becomeFirstResponder());
    EXPECT_TRUE(b->becomeFirstResponder());        // a resigns
    EXPECT_FALSE(a->isFirstResponder());
    // True means that no editing is left under this view, not that somebody resigned.
    EXPECT_TRUE(root->endEditing(false));          // b is not under root: nothing to do
    EXPECT_TRUE(b->isFirstResponder());

    EXPECT_TRUE(a->becomeFirstResponder());
    a->stubborn = true;
    // The refusal is reported as false and leaves a in place. Forcing it two lines below empties
    // the slot in spite of the refusal.
    EXPECT_FALSE(root->endEditing(false));
    EXPECT_TRUE(a->isFirstResponder());
    EXPECT_TRUE(root->endEditing(true));
    EXPECT_EQ(ui::Responder::currentFirstResponder(), nullptr);

    a->stubborn = false;
    EXPECT_TRUE(a->becomeFirstResponder());
    // The root still owns the field as a subview, so it lives until the next line destroys the
    // root and, with it, the last reference.
    a.reset();
    root.reset();   // destroying the first responder clears the slot
    EXPECT_EQ(ui::Responder::currentFirstResponder(), nullptr);
}

}  // namespace
