// The text style panel on the offscreen screen, three levels deep in a host of the editor's shape:
// its columns for the switch sets, the fresh controls, binding a node, each column's change by real
// taps and slider reports, the sheet on the phone and the tablet, and the recent text colours.
#include "panels/text_setting_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "panels/panel_test_support.h"
#include "panels/recent_colors.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "toolkit/user_default_store.h"

namespace {

using host::testing::Harness;
using vl::TextSettingView;

// The strips' items and the nodes' colours are compared with these two for equality, so they have
// to be built in the same colour space and with the same components as the panel's own defaults.
const gfx::Color kWhite = gfx::Color::displayP3(1, 1, 1);
const gfx::Color kBlack = gfx::Color::displayP3(0, 0, 0);

// root (the sheet's parent) > container (its height is the sheet's) > body > panel.
struct Host {
    // Holds strong references to the whole chain, so a test that wants to see the panel destroyed
    // has to drop the Host as well as take root out of the window.
    std::shared_ptr<ui::View> root, container, body;
    std::shared_ptr<TextSettingView> panel;
    // One entry for each call of updateBlock. The entries are pointers to the node that was edited
    // in place, so an older entry shows the node's present state and not its state at the time of
    // the report; tests therefore check the count and the identity.
    std::vector<vl::TextNodePtr> updates;
};

// Builds the chain from the inside out, so that the panel's first, second and third ancestors are
// body, container and root. A raised sheet thus lands in root and is containerHeight tall, 250
// unless a test says otherwise. The single flag all sets all seven switches alike.
std::unique_ptr<Host> makeHost(Harness& h, bool all = true, double containerHeight = 250) {
    auto host = std::make_unique<Host>();
    const gfx::Rect screen = h.window()->bounds();
    host->root = ui::make<ui::View>(screen);
    host->container = ui::make<ui::View>(gfx::Rect{0, screen.height() - containerHeight, screen.width(), containerHeight});
    host->container->setBackgroundColor(gfx::Color::p3(16, 16, 16));
    host->body = ui::make<ui::View>(gfx::Rect{0, 40, screen.width(), 150});
    host->panel = ui::make<TextSettingView>(gfx::Rect{0, 0, screen.width(), 150}, all, all, all, all, all, all, all);
    host->body->addSubview(host->panel);
    host->container->addSubview(host->body);
    host->root->addSubview(host->container);
    h.window()->addSubview(host->root);
    // The block captures a plain pointer because the panel that keeps the block is itself owned by
    // the Host. Returning the unique_ptr does not move the Host on the heap, so the pointer stays
    // valid for as long as the Host lives; the block must not run after that.
    Host* raw = host.get();
    host->panel->updateBlock = [raw](const vl::TextNodePtr& node) { raw->updates.push_back(node); };
    // Frames must be settled before a test converts a control's position to screen coordinates for
    // a tap.
    h.window()->layoutIfNeeded();
    return host;
}

// Scrolls the strip so that `view`'s column is on screen.
void showColumnOf(TextSettingView& panel, const ui::View& view) {
    // Columns begin at 30 + 275k, so taking 30 off puts the view's left edge 30 pt in from the
    // strip's left edge. The text colour strip at x 580 gives an offset of 550. Pass a control
    // that starts at its column's left edge, or the column is shifted further than meant.
    panel.contentScrollView()->setContentOffset({view.frame().minX() - 30, 0});
    panel.layoutIfNeeded();
}

// Taps the middle of one segment, taking all segments as equally wide: with five segments in 250
// pt, w is 50 and index 2 is tapped at x 125. The touch is a real one at a screen position, so the
// control has to be scrolled into view and not covered by a sheet.
void tapSegment(Harness& h, vl::TextSegmentedControl& control, long index) {
    const gfx::Rect b = control.bounds();
    const double w = b.width() / double(control.items().size());
    h.tap(Harness::toScreen(control, {w * (double(index) + 0.5), b.height() / 2}));
    h.advance(0.3);
}

// The index counts the items the strip shows at this moment, and the strip's moreItemIndex() works
// here too. Like tapSegment it needs the strip on screen.
void tapThumb(Harness& h, vl::TextColorThumbs& thumbs, long index) {
    h.tap(Harness::toScreen(thumbs, vl::thumbItemFrame(thumbs, index).center()));
    h.advance(0.3);
}

// The tests that call harness() without a device name count on a screen 390 pt wide; the size
// slider's maximum and the end of the size drag are both checked against that number.
class TextSettingViewTest : public vl::testing::PanelTest {};

// Builds panels that are never put in a window, since the columns already exist when make returns.
// Alignment and mask stay on in each row, because they build no column and would not change the
// expected numbers.
TEST_F(TextSettingViewTest, SwitchesDecideTheColumnsAndTheContentWidth) {
    auto& h = harness();
    // The labels are listed in column order, so a label's index is also its column's index.
    // textColorX is the left edge of the text colour column, the one position that depends on a
    // switch in front of it.
    struct Case {
        const char* what;
        bool size, shadow, stroke, fill, rotate;
        std::vector<std::string> labels;
        double textColorX;
    };
    // Only the size column can stand between the font and the text colour columns. With it the
    // text colour column is number 2 and starts at 30 + 2 * 275 = 580; without it the column is
    // number 1 and starts at 305, whatever the other switches say.
    const Case cases[] = {
        {"all on", true, true, true, true, true,
         {"Font Name:", "Font Size:", "Text Color:", "Text Alpha:", "Rotate:", "Shadow:", "Stroke:", "Fill:", "Border:",
          "Corner:"},
         580},
        {"all off", false, false, false, false, false, {"Font Name:", "Text Color:", "Text Alpha:"}, 305},
        {"size off", false, true, true, true, true,
         {"Font Name:", "Text Color:", "Text Alpha:", "Rotate:", "Shadow:", "Stroke:", "Fill:", "Border:", "Corner:"},
         305},
        {"fill alone", false, false, false, true, false,
         {"Font Name:", "Text Color:", "Text Alpha:", "Fill:", "Border:", "Corner:"}, 305},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto panel = ui::make<TextSettingView>(gfx::Rect{0, 0, 390, 150}, true, c.size, true, c.shadow, c.stroke, c.fill,
                                               c.rotate);
        ASSERT_EQ(panel->columnLabels().size(), c.labels.size());
        for (std::size_t k = 0; k < c.labels.size(); ++k) {
            EXPECT_EQ(panel->columnLabels()[k]->text(), c.labels[k]);
            // The pitch of 275 is a 250 pt column and a 25 pt gap. A column that is not built
            // leaves no hole: the ones after it move up.
            EXPECT_EQ(panel->columnLabels()[k]->frame(), gfx::Rect(30 + 275 * double(k), 0, 250, 25));
        }
        // The content ends one gap after the last column: ten columns give 30 + 2750 = 2780, three
        // give 855.
        EXPECT_EQ(panel->contentScrollView()->contentSize(), gfx::Size(30 + 275 * double(c.labels.size()), 150));
        EXPECT_EQ(panel->colorTypeControl()->frame(), gfx::Rect(c.textColorX, 40, 80, 35));
        EXPECT_EQ(panel->colorDirectionControl()->frame(), gfx::Rect(c.textColorX + 115, 40, 135, 35));
        EXPECT_EQ(panel->textColorThumbView()->frame(), gfx::Rect(c.textColorX, 90, 250, 35));
        EXPECT_EQ(panel->fontSizeSlider() != nullptr, c.size);
        EXPECT_EQ(panel->rotateSlider() != nullptr, c.rotate);
        EXPECT_EQ(panel->cornerSlider() != nullptr, c.fill);
    }
    // The regular-weight labels and the border slider's own row.
    auto all = ui::make<TextSettingView>(gfx::Rect{0, 0, 390, 150}, true, true, true, true, true, true, true);
    // With everything on, index 7 is "Fill:" and index 6 is "Stroke:". These indexes, and the 8
    // used for the border column below, shift if a column is added or removed in front of them.
    EXPECT_EQ(all->columnLabels()[7]->font().weight(), gfx::FontWeight::Regular);
    EXPECT_EQ(all->columnLabels()[6]->font().weight(), gfx::FontWeight::Medium);
    EXPECT_EQ(all->borderWidthSlider()->frame(), gfx::Rect(30 + 275 * 8, 85, 250, 35));
    EXPECT_EQ(all->fontSizeSlider()->maximumValue(), 390);
}

// Binds nothing, so it sees the node and the control values that the panel gives itself when it is
// made.
TEST_F(TextSettingViewTest, FreshPanelShowsTheDefaultNode) {
    auto& h = harness();
    auto host = makeHost(h);
    auto& p = *host->panel;
    ASSERT_TRUE(p.textNode());
    EXPECT_EQ(p.fontNameButton()->currentTitle(), "HelveticaNeue");
    EXPECT_EQ(p.styleControl()->selectedSegmentIndex(), 0);
    EXPECT_EQ(p.fontSizeSlider()->value(), 40);
    // -1 means that no segment is marked. The presets are not matched against the sliders here:
    // the size starts at 40 with no preset marked, while the alpha presets have a marked segment
    // of their own.
    EXPECT_EQ(p.fontSizeControl()->selectedSegmentIndex(), -1);
    EXPECT_EQ(p.textAlphaSlider()->value(), 1);
    EXPECT_EQ(p.textAlphaSlider()->dotTextField()->text(), "100%");
    EXPECT_EQ(p.textAlphaControl()->selectedSegmentIndex(), 1);
    EXPECT_EQ(p.rotateControl()->selectedSegmentIndex(), -1);
    EXPECT_EQ(p.colorTypeControl()->selectedSegmentIndex(), 0);
    EXPECT_TRUE(p.colorDirectionControl()->isHidden());
    EXPECT_EQ(p.textColorThumbView()->selectedColorArray(), vl::ColorValue{kWhite});
    EXPECT_EQ(p.shadowColorThumbView()->selectedColorArray(), vl::ColorValue{kBlack});
    EXPECT_EQ(p.strokeColorThumbView()->selectedColorArray(), vl::ColorValue{kBlack});
    EXPECT_EQ(p.fillColorThumbView()->selectedColorArray(), vl::ColorValue{gfx::Color::clear()});
    EXPECT_EQ(p.borderColorThumbView()->selectedColorArray(), vl::ColorValue{gfx::Color::clear()});
    // The text strip leads with the transparent item, then white and black.
    const auto& shown = p.textColorThumbView()->dataSource;
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], vl::ColorValue{gfx::Color::clear()});
    EXPECT_EQ(shown[1], vl::ColorValue{kWhite});
    // Loading the defaults must not look like an edit to the host, which would otherwise redraw or
    // store a node nobody changed.
    EXPECT_TRUE(host->updates.empty());
}


TEST_F(TextSettingViewTest, BindingLoadsTheControlsAndReportsNothing) {
    auto& h = harness();
    auto host = makeHost(h);
    auto& p = *host->panel;

    // colors, direction, fontType and angle go into the node; the remaining fields are what the
    // controls should then show. Two or more colours mean type 1 with the direction control
    // visible, a single colour means type 0 with it hidden.
    struct Case {
        const char* what;
        std::vector<gfx::Color> colors;
        long direction;
        long fontType;
        long angle;
        long typeShown;
        bool directionShown;
        long styleMarked;
        double sliderAngle;
    };
    const gfx::Color a = gfx::Color::p3(200, 10, 10), b = gfx::Color::p3(10, 200, 10), c = gfx::Color::p3(10, 10, 200);
    // The angles cover both signs and whole turns: -45 shows 360 - 45 = 315, 725 shows 725 - 2 *
    // 360 = 5 and 720 shows 0, whereas -360 shows 360. Positive and negative full turns therefore
    // end at opposite ends of the slider.
    const Case cases[] = {
        {"three colours", {a, b, c}, 0, 2, -45, 1, true, 2, 315},
        {"one colour, diagonal", {a}, 2, 3, -30, 0, false, 3, 330},
        {"a full negative turn", {b}, 1, 4, -360, 0, false, 4, 360},
        {"past a turn", {b, c}, 0, 1, 725, 1, true, 1, 5},
        {"two turns", {a}, 0, 0, 720, 0, false, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each pass binds a new node to the same panel, so a control that kept the previous case's
        // state would be caught. The fields set to constants below are the same in all passes; for
        // them it is the first pass that counts, with values unlike the fresh ones, such as size
        // 66 against 40 and alpha 0.4 against 1.
        auto node = vl::TextNode::make();
        node->textColorArray = k.colors;
        node->direction = k.direction;
        node->fontType = k.fontType;
        node->transformAngle = k.angle;
        node->fontName = "Futura";
        node->fontSize = 66;
        node->textAlpha = 0.4;
        node->shadowColor = a;
        node->shadowRadius = 7;
        node->strokeColor = b;
        node->strokeWidth = 3;
        node->fillColor = c;
        node->fillAlpha = 0.25;
        node->borderColor = a;
        node->borderWidth = 4;
        node->bgCorner = 12;
        p.setTextNode(node);
        EXPECT_EQ(p.textNode(), node);
        EXPECT_EQ(p.fontNameButton()->currentTitle(), "Futura");
        EXPECT_EQ(p.styleControl()->selectedSegmentIndex(), k.styleMarked);
        EXPECT_EQ(p.colorTypeControl()->selectedSegmentIndex(), k.typeShown);
        EXPECT_EQ(!p.colorDirectionControl()->isHidden(), k.directionShown);
        EXPECT_EQ(p.colorDirectionControl()->selectedSegmentIndex(), 0);  // its own selection, never the node's
        EXPECT_EQ(p.rotateSlider()->value(), k.sliderAngle);
        EXPECT_EQ(p.fontSizeSlider()->value(), 66);
        EXPECT_EQ(p.textAlphaSlider()->value(), 0.4);
        EXPECT_EQ(p.shadowRadiusSlider()->value(), 7);
        EXPECT_EQ(p.strokeWidthSlider()->value(), 3);
        EXPECT_EQ(p.fillAlphaSlider()->value(), 0.25);
        EXPECT_EQ(p.borderWidthSlider()->value(), 4);
        EXPECT_EQ(p.cornerSlider()->value(), 12);
        // The text strip shows its recent list, the value first and marked, also in gradient mode.
        const auto& thumbs = *p.textColorThumbView();
        EXPECT_EQ(thumbs.showGradient(), k.colors.size() >= 2);
        EXPECT_EQ(thumbs.dataSource, thumbs.colorArray());
        EXPECT_EQ(thumbs.selectedColorArray(), vl::ColorValue(k.colors));
        EXPECT_EQ(p.shadowColorThumbView()->selectedColorArray(), vl::ColorValue{a});
        EXPECT_EQ(p.strokeColorThumbView()->selectedColorArray(), vl::ColorValue{b});
        EXPECT_EQ(p.fillColorThumbView()->selectedColorArray(), vl::ColorValue{c});
        EXPECT_EQ(p.borderColorThumbView()->selectedColorArray(), vl::ColorValue{a});
    }
    // The values bound went to the front of the recent list, newest first.
    EXPECT_EQ(p.textColorThumbView()->colorArray()[0], (vl::ColorValue{b, c}));
    EXPECT_EQ(p.textColorThumbView()->colorArray()[1], (vl::ColorValue{b}));

    // A node without text colours leaves the text strip as it was; binding nothing keeps the node.
    auto bare = vl::TextNode::make();
    // A node from make() has a text colour already, so the array has to be emptied to reach this
    // case.
    bare->textColorArray.clear();
    const auto before = p.textColorThumbView()->dataSource;
    p.setTextNode(bare);
    EXPECT_EQ(p.textColorThumbView()->dataSource, before);
    p.setTextNode(nullptr);
    // bare is still bound, so the call with nullptr neither cleared the node nor replaced it with
    // a default one.
    EXPECT_EQ(p.textNode(), bare);
    EXPECT_TRUE(host->updates.empty());
}

// Covers three ways into the node: presets and segments by taps, sliders through their blocks, and
// colour strips by taps. One node stays bound for the whole test, so each part starts from what
// the part before it left.
TEST_F(TextSettingViewTest, EachColumnWritesItsFieldAndReportsOnce) {
    auto& h = harness();
    auto host = makeHost(h);
    auto& p = *host->panel;
    auto node = vl::TextNode::make();
    p.setTextNode(node);

    // Presets and segments, by real taps.
    struct Tap {
        // written checks the node's field and slider checks that the column's slider followed the
        // preset. The style column has no slider, so its check simply returns true.
        const char* what;
        std::shared_ptr<vl::TextSegmentedControl> control;
        long index;
        std::function<bool(const vl::TextNode&)> written;
        std::function<bool()> slider;
    };
    // The order matters, because a tap on the marked segment reports nothing: the alpha rows go to
    // 2 and then 0, away from the initially marked 1. The alpha fields hold a float widened to
    // double, and double(0.2f) is not equal to 0.2, so the expected values are written the same
    // way.
    const Tap taps[] = {
        {"style bold", p.styleControl(), 2, [](const vl::TextNode& n) { return n.fontType == 2; }, [] { return true; }},
        {"size 10pt", p.fontSizeControl(), 0, [](const vl::TextNode& n) { return n.fontSize == 10; },
         [&] { return p.fontSizeSlider()->value() == 10; }},
        {"size 100pt", p.fontSizeControl(), 4, [](const vl::TextNode& n) { return n.fontSize == 100; },
         [&] { return p.fontSizeSlider()->value() == 100; }},
        {"alpha 75%", p.textAlphaControl(), 2, [](const vl::TextNode& n) { return n.textAlpha == double(0.75f); },
         [&] { return p.textAlphaSlider()->value() == double(0.75f); }},
        {"alpha 20%", p.textAlphaControl(), 0, [](const vl::TextNode& n) { return n.textAlpha == double(0.2f); },
         [&] { return p.textAlphaSlider()->value() == double(0.2f) && p.textAlphaSlider()->dotTextField()->text() == "20%"; }},
        {"rotate 45", p.rotateControl(), 1, [](const vl::TextNode& n) { return n.transformAngle == 45; },
         [&] { return p.rotateSlider()->value() == 45; }},
        {"rotate 90", p.rotateControl(), 3, [](const vl::TextNode& n) { return n.transformAngle == 90; },
         [&] { return p.rotateSlider()->value() == 90; }},
    };
    for (const Tap& t : taps) {
        SCOPED_TRACE(t.what);
        showColumnOf(p, *t.control);
        host->updates.clear();
        tapSegment(h, *t.control, t.index);
        ASSERT_EQ(host->updates.size(), 1u);
        EXPECT_EQ(host->updates[0], node);
        EXPECT_TRUE(t.written(*node));
        EXPECT_TRUE(t.slider());
        // The marked preset does not apply again.
        tapSegment(h, *t.control, t.index);
        EXPECT_EQ(host->updates.size(), 1u);
    }
    // The alpha presets start on "50%": tapping it first does nothing.
    {
        // Needs a panel of its own, since the rows above have already moved the first panel's
        // alpha preset. The new host lies over the first one in the same window for as long as
        // this block runs.
        auto fresh = makeHost(h);
        showColumnOf(*fresh->panel, *fresh->panel->textAlphaControl());
        tapSegment(h, *fresh->panel->textAlphaControl(), 1);
        EXPECT_TRUE(fresh->updates.empty());
        EXPECT_EQ(fresh->panel->textNode()->textAlpha, 1);
        // Without this the second root would stay in the window and take the taps meant for p, and
        // it would keep a panel whose block points to a Host that ends with this scope.
        fresh->root->removeFromSuperview();
    }

    // Sliders report every step; integer fields take the value cut toward zero.
    struct Slide {
        const char* what;
        std::shared_ptr<vl::CustomSliderView> slider;
        double value;
        std::function<bool(const vl::TextNode&)> written;
    };
    // The blocks are called directly, so the fractions reach the panel without any rounding by the
    // slider itself. Cutting and rounding give different results for 37.8 (37, not 38) and 359.9
    // (359, not 360); the two alpha fields keep their fraction.
    const Slide slides[] = {
        {"size", p.fontSizeSlider(), 37.8, [](const vl::TextNode& n) { return n.fontSize == 37; }},
        {"alpha", p.textAlphaSlider(), 0.33, [](const vl::TextNode& n) { return n.textAlpha == 0.33; }},
        {"rotate", p.rotateSlider(), 359.9, [](const vl::TextNode& n) { return n.transformAngle == 359; }},
        {"shadow", p.shadowRadiusSlider(), 4.5, [](const vl::TextNode& n) { return n.shadowRadius == 4; }},
        {"stroke", p.strokeWidthSlider(), 19.99, [](const vl::TextNode& n) { return n.strokeWidth == 19; }},
        {"fill alpha", p.fillAlphaSlider(), 0.5, [](const vl::TextNode& n) { return n.fillAlpha == 0.5; }},
        {"border", p.borderWidthSlider(), 2.7, [](const vl::TextNode& n) { return n.borderWidth == 2; }},
        {"corner", p.cornerSlider(), 99.5, [](const vl::TextNode& n) { return n.bgCorner == 99; }},
    };
    for (const Slide& s : slides) {
        SCOPED_TRACE(s.what);
        host->updates.clear();
        s.slider->valueChangedBlock(s.value);
        s.slider->valueChangedBlock(s.value);  // a step that changes nothing still reports
        EXPECT_EQ(host->updates.size(), 2u);
        EXPECT_TRUE(s.written(*node));
    }

    // Colour strips: a swatch writes its role's colour; the colour type alone writes nothing.
    showColumnOf(p, *p.textColorThumbView());
    // Cleared once for the whole colour sequence, so the counts below run on: 1 after the swatch,
    // still 1 after the type change, 2 after the gradient, 3 after the direction.
    host->updates.clear();
    tapThumb(h, *p.textColorThumbView(), 2);  // black, after the transparent item and white
    ASSERT_EQ(host->updates.size(), 1u);
    EXPECT_EQ(node->textColorArray, vl::ColorValue{kBlack});
    const auto colorsBefore = node->textColorArray;
    tapSegment(h, *p.colorTypeControl(), 1);
    EXPECT_EQ(host->updates.size(), 1u);
    EXPECT_FALSE(p.colorDirectionControl()->isHidden());
    EXPECT_TRUE(p.textColorThumbView()->showGradient());
    EXPECT_EQ(node->textColorArray, colorsBefore);
    // The strip now shows gradients, so the same index 0 that was the transparent item stands for
    // a pair of colours.
    tapThumb(h, *p.textColorThumbView(), 0);
    ASSERT_EQ(host->updates.size(), 2u);
    EXPECT_EQ(node->textColorArray.size(), 2u);
    tapSegment(h, *p.colorDirectionControl(), 2);
    ASSERT_EQ(host->updates.size(), 3u);
    EXPECT_EQ(node->direction, 2);
    // Going back to a single colour changes what the column shows and sends no report, just as the
    // way in did.
    tapSegment(h, *p.colorTypeControl(), 0);
    EXPECT_TRUE(p.colorDirectionControl()->isHidden());
    EXPECT_EQ(host->updates.size(), 3u);

    struct Role {
        const char* what;
        std::shared_ptr<vl::TextColorThumbs> thumbs;
        std::function<gfx::Color(const vl::TextNode&)> field;
    };
    const Role roles[] = {
        {"shadow", p.shadowColorThumbView(), [](const vl::TextNode& n) { return n.shadowColor; }},
        {"stroke", p.strokeColorThumbView(), [](const vl::TextNode& n) { return n.strokeColor; }},
        {"fill", p.fillColorThumbView(), [](const vl::TextNode& n) { return n.fillColor; }},
        {"border", p.borderColorThumbView(), [](const vl::TextNode& n) { return n.borderColor; }},
    };
    for (const Role& r : roles) {
        SCOPED_TRACE(r.what);
        showColumnOf(p, *r.thumbs);
        host->updates.clear();
        tapThumb(h, *r.thumbs, 3);
        ASSERT_EQ(host->updates.size(), 1u);
        // dataSource is read after the tap, so this also relies on a tapped swatch keeping its
        // place in the strip. A pick in the full colour strip behaves differently and moves its
        // colour to the front.
        EXPECT_EQ(r.field(*node), r.thumbs->dataSource[3].front());
    }
}

// Drags the real dot, so the values pass through the slider's own limits and steps before they
// reach the panel, unlike the direct block calls in the test above.
TEST_F(TextSettingViewTest, DraggingTheSizeSliderGivesWholeSizesUpToTheScreenWidth) {
    auto& h = harness();
    auto host = makeHost(h);
    auto& p = *host->panel;
    showColumnOf(p, *p.fontSizeSlider());
    std::vector<double> reported;
    // The panel's handler is copied out before it is replaced and then called from the wrapper.
    // Without that call the values would be recorded but the node would never change.
    auto report = p.fontSizeSlider()->valueChangedBlock;
    p.fontSizeSlider()->valueChangedBlock = [&, report](double v) {
        reported.push_back(v);
        report(v);
    };
    const gfx::Point dot = Harness::centerOf(*p.fontSizeSlider()->dotView());
    // 400 pt is more than the 390 pt screen is wide, so the finger runs past the end of the track
    // and the last value has to be the maximum, 390.
    h.drag(dot, {dot.x + 400, dot.y}, 12);
    h.advance(0.3);
    ASSERT_GE(reported.size(), 3u);
    EXPECT_EQ(host->updates.size(), reported.size());
    EXPECT_EQ(p.textNode()->fontSize, 390);
    for (double v : reported) {
        EXPECT_EQ(v, std::trunc(v));
        EXPECT_GE(v, 5);
        EXPECT_LE(v, 390);
    }
}


// Lays the list out first so that its cells exist. The result is null when the item has no
// FontNameCell at that moment, and the callers dereference it at once, so ask for an item near the
// top of the list.
std::shared_ptr<vl::FontNameCell> fontCell(vl::FontCollectionView& list, long item) {
    list.layoutIfNeeded();
    return std::dynamic_pointer_cast<vl::FontNameCell>(
        list.collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(item, 0)));
}

// Walks one panel through all three kinds of sheet contents, closing the sheet between them, on a
// phone and on a tablet. The steps build on each other: the chosen source, the picked family and
// the kept strip are checked again in later openings.
TEST_F(TextSettingViewTest, SheetRisesFromTheHostsBottomAndKeepsItsContents) {
    for (const char* device : {"phone-390", "tablet-1024"}) {
        SCOPED_TRACE(device);
        auto& h = harness(device);
        auto host = makeHost(h);
        auto& p = *host->panel;
        const gfx::Rect root = host->root->bounds();
        const bool tablet = std::string(device) == "tablet-1024";

        h.tap(*p.fontNameButton());
        h.advance(0.4);
        auto sheet = p.extraView();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->superview(), host->root.get());
        EXPECT_EQ(sheet->frame().width(), root.width());
        EXPECT_EQ(sheet->frame().height(), 250);
        // On the tablet the sheet floats, at least 10 pt above the bottom and with a border; on
        // the phone it sits flush with the bottom edge.
        if (tablet) {
            EXPECT_LE(sheet->frame().maxY(), root.height() - 10);
            EXPECT_EQ(sheet->layer()->borderWidth(), 1);
        } else {
            EXPECT_EQ(sheet->frame().maxY(), root.height());
        }
        EXPECT_EQ(p.extraHeaderView()->frame(), gfx::Rect(0, 0, root.width(), 50));
        EXPECT_EQ(p.extraCloseButton()->center(), gfx::Point(root.width() - 25, 25));
        ASSERT_TRUE(p.fontCollectionView() && p.fontTypeControl());
        // The list fills what the 50 pt header leaves of the 250 pt sheet, hence 200.
        EXPECT_EQ(p.fontCollectionView()->frame(), gfx::Rect(0, 50, root.width(), 200));
        EXPECT_EQ(p.fontCollectionView()->fontName(), "HelveticaNeue");
        EXPECT_EQ(p.fontTypeControl()->superview(), p.extraHeaderView().get());
        EXPECT_EQ(p.fontTypeControl()->center(), gfx::Point(120, 25));

        // Source "English", then pick "Helvetica Neue" (item 1), then the same again.
        tapSegment(h, *p.fontTypeControl(), 2);
        EXPECT_EQ(p.fontCollectionView()->showSuit(), vl::FontSuitEnglish);
        auto node = p.textNode();
        // Set by hand so that the pick below can be seen to clear it. The family also really
        // changes, from "HelveticaNeue" to "Helvetica Neue", which is why the first tap reports
        // and the repeated one does not.
        node->systemFont = true;
        h.tap(*fontCell(*p.fontCollectionView(), 1));
        h.advance(0.3);
        ASSERT_EQ(host->updates.size(), 1u);
        EXPECT_EQ(node->fontName, "Helvetica Neue");
        EXPECT_FALSE(node->systemFont);
        EXPECT_EQ(p.fontName, "Helvetica Neue");
        EXPECT_EQ(p.fontNameButton()->currentTitle(), "Helvetica Neue");
        h.tap(*fontCell(*p.fontCollectionView(), 1));
        h.advance(0.3);
        EXPECT_EQ(host->updates.size(), 1u);

        // The font button closes the sheet (the sheet covers it in this host, so its action runs);
        // the next opening shows the same source.
        p.fontNameAction();
        h.advance(0.4);
        EXPECT_FALSE(p.extraView());
        EXPECT_FALSE(sheet->superview());
        EXPECT_TRUE(p.fontNameButton()->isEnabled());
        h.tap(*p.fontNameButton());
        h.advance(0.4);
        ASSERT_TRUE(p.extraView());
        // The sheet view is made anew at each opening while its contents are kept. The local sheet
        // still holds the old view, so the new one cannot have been given the same address and the
        // comparison is sound.
        EXPECT_NE(p.extraView(), sheet);
        EXPECT_EQ(p.fontTypeControl()->selectedSegmentIndex(), 2);
        EXPECT_EQ(p.fontCollectionView()->showSuit(), vl::FontSuitEnglish);
        EXPECT_EQ(p.fontCollectionView()->fontName(), "Helvetica Neue");

        // The sheet covers the panel in this host: close it before the next choice.
        h.tap(*p.extraCloseButton());
        h.advance(0.4);
        ASSERT_FALSE(p.extraView());

        // The five styles, none marked although the node is bold.
        node->fontType = 2;
        p.setTextNode(node);
        tapSegment(h, *p.styleControl(), 3);
        h.advance(0.4);  // the sheet takes no touches while it slides
        ASSERT_TRUE(p.fontStyleControl());
        EXPECT_EQ(p.fontStyleControl()->superview(), p.extraView().get());
        EXPECT_EQ(p.fontStyleControl()->selectedSegmentIndex(), -1);
        EXPECT_EQ(p.fontStyleControl()->frame(), gfx::Rect(20, 100 + 33, root.width() - 40, 35));
        host->updates.clear();
        tapSegment(h, *p.fontStyleControl(), 4);
        ASSERT_EQ(host->updates.size(), 1u);
        EXPECT_EQ(node->fontType, 4);

        h.tap(*p.extraCloseButton());
        h.advance(0.4);
        // The full strip from the shadow's "more": solids; a pick sets the shadow and leads its strip.
        showColumnOf(p, *p.shadowColorThumbView());
        tapThumb(h, *p.shadowColorThumbView(), p.shadowColorThumbView()->moreItemIndex());
        auto strip = p.colorMoreView();
        ASSERT_TRUE(strip);
        EXPECT_EQ(strip->superview(), p.extraView().get());
        EXPECT_FALSE(strip->showGradient());
        EXPECT_EQ(strip->frame(), gfx::Rect(0, 50, root.width(), 150));
        host->updates.clear();
        const vl::ColorValue picked = strip->dataSource[7];
        // Runs the strip's block instead of tapping a swatch. The pick has to reach the role the
        // strip was opened for, here the shadow, and also lead that column's small strip.
        strip->selectedBlock(picked, 7);
        ASSERT_EQ(host->updates.size(), 1u);
        EXPECT_EQ(node->shadowColor, picked.front());
        EXPECT_EQ(p.shadowColorThumbView()->dataSource.front(), picked);
        // From the text strip while "multicolor" is chosen: gradients; the same strip is kept.
        h.tap(*p.extraCloseButton());
        h.advance(0.4);
        showColumnOf(p, *p.textColorThumbView());
        // The mode of the column decides what its "more" item asks for, so the type has to be
        // switched before that item is tapped. The full strip made for the shadow is then reused
        // and turned to gradients.
        tapSegment(h, *p.colorTypeControl(), 1);
        tapThumb(h, *p.textColorThumbView(), p.textColorThumbView()->moreItemIndex());
        EXPECT_EQ(p.colorMoreView(), strip);
        EXPECT_TRUE(strip->showGradient());

        // Closing keeps the contents out of the view tree, with the panel.
        h.tap(*p.extraCloseButton());
        h.advance(0.4);
        EXPECT_FALSE(p.extraView());
        EXPECT_FALSE(p.extraCloseButton());
        EXPECT_FALSE(strip->superview());
        EXPECT_FALSE(p.fontCollectionView()->superview());
        EXPECT_FALSE(p.fontStyleControl()->superview());
        EXPECT_EQ(p.colorMoreView(), strip);
    }
}

// Goes through an upward drag, a short downward one and a long one on the same sheet. The grip is
// worked out once in screen coordinates, so each step needs the sheet back at rest after the one
// before it.
TEST_F(TextSettingViewTest, SheetDragMovesDownOnlyAndSpringsBackOrCloses) {
    auto& h = harness();
    auto host = makeHost(h);
    auto& p = *host->panel;
    h.tap(*p.fontNameButton());
    h.advance(0.4);
    ASSERT_TRUE(p.extraView());
    const gfx::Point rest = p.extraView()->center();
    EXPECT_EQ(p.extraRestingCenter(), rest);
    // x 250 lies between the font source control, centred at 120, and the close button, centred at
    // 365 on this screen, so the touch lands on the header itself.
    const gfx::Point grip = Harness::toScreen(*p.extraHeaderView(), {250, 25});

    // Up: the sheet stays where it rests.
    h.drag(grip, {grip.x, grip.y - 120}, 8);
    h.advance(0.5);
    ASSERT_TRUE(p.extraView());
    EXPECT_EQ(p.extraView()->center(), rest);
    // Down by less than a tenth of its height (25 pt): the sheet follows, then goes back to rest.
    auto& fingers = h.touches();
    fingers.touchDown(1, grip);
    for (int i = 1; i <= 8; ++i) {
        fingers.touchMove(1, {grip.x, grip.y + 2.5 * i});
        h.advance(1.0 / 60);
    }
    ASSERT_TRUE(p.extraView());
    // Only a range is checked: the sheet must clearly move but may not run ahead of the finger's
    // 20 pt.
    const double followed = p.extraView()->center().y - rest.y;
    EXPECT_GT(followed, 5);
    EXPECT_LE(followed, 20);
    fingers.touchUp(1, {grip.x, grip.y + 20});
    h.advance(0.5);
    ASSERT_TRUE(p.extraView());
    EXPECT_EQ(p.extraView()->center(), rest);
    // Down by more: closed as by the close button.
    h.drag(grip, {grip.x, grip.y + 80}, 8);
    h.advance(0.5);
    EXPECT_FALSE(p.extraView());
}

// Tries each way of raising the sheet: the font button, initExtraView and the full colour strip.
// None may leave anything half open: there is no sheet, no colour strip, and the font button still
// answers.
TEST_F(TextSettingViewTest, PanelWithoutThreeAncestorsRaisesNoSheet) {
    auto& h = harness();
    auto panel = ui::make<TextSettingView>(gfx::Rect{0, 600, 390, 150}, false, true, false, true, true, true, true);
    h.window()->addSubview(panel);  // only two ancestors: the window and nothing above it
    h.tap(*panel->fontNameButton());
    h.advance(0.4);
    EXPECT_FALSE(panel->extraView());
    EXPECT_TRUE(panel->fontNameButton()->isEnabled());
    EXPECT_FALSE(panel->initExtraView());
    panel->moreColorWithType(vl::MoreColorTypeText, false);
    EXPECT_FALSE(panel->colorMoreView());
    // Still usable.
    std::vector<vl::TextNodePtr> updates;
    panel->updateBlock = [&](const vl::TextNodePtr& n) { updates.push_back(n); };
    panel->fontSizeSlider()->valueChangedBlock(22);
    EXPECT_EQ(updates.size(), 1u);
}

// The colours are stored when the panel is destroyed, so each case builds a host, opens the strip
// in the given order, releases everything and then reads the store.
TEST_F(TextSettingViewTest, RecentTextColoursAreStoredOnlyWhenTheFullStripWasLastOpenedForText) {
    auto& h = harness();
    struct Case {
        const char* what;
        std::vector<vl::MoreColorType> openings;  // in order; empty: never opened
        bool stored;
    };
    // The first word decides nothing, but the full text "text in gradient mode" does: it is
    // compared below to switch the gradient on. Rewording that row would silently turn it into a
    // second plain text case.
    const Case cases[] = {
        {"never opened", {}, false},
        {"text", {vl::MoreColorTypeText}, true},
        {"text in gradient mode", {vl::MoreColorTypeText}, true},
        {"text then shadow", {vl::MoreColorTypeText, vl::MoreColorTypeShadow}, false},
        {"fill", {vl::MoreColorTypeFill}, false},
    };
    const vl::ColorValue chosen{gfx::Color::p3(120, 30, 200)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The store outlives a pass of the loop, so colours kept by an earlier case would make a
        // later "not stored" case fail.
        vl::UserDefaultStore::setObject(base::Value(), vl::kRecentTextColorKey);
        auto host = makeHost(h);
        auto& p = *host->panel;
        const bool gradient = std::string(c.what) == "text in gradient mode";
        if (gradient) {
            showColumnOf(p, *p.colorTypeControl());
            tapSegment(h, *p.colorTypeControl(), 1);
        }
        // The sheet is not closed between two openings. In "text then shadow" a text colour is
        // picked as well, so the recent list has changed, and still the later shadow opening
        // prevents the storing.
        for (vl::MoreColorType role : c.openings) {
            p.moreColorWithType(role, gradient && role == vl::MoreColorTypeText);
            h.advance(0.4);
            if (role == vl::MoreColorTypeText && !gradient) p.colorMoreView()->selectedBlock(chosen, 0);
        }
        // A copy, since the panel and its strip are gone by the time the store is compared with
        // it.
        const vl::ColorValueList shown = p.textColorThumbView()->dataSource;
        // The host releases the panel.
        host->root->removeFromSuperview();
        // Taken while the Host still owns the panel. After the reset the references host and p
        // above it refer to must not be used again; the time given next lets pending work that
        // still holds the panel finish before expired() is checked.
        std::weak_ptr<TextSettingView> gone = host->panel;
        host.reset();
        h.advance(0.5);
        EXPECT_TRUE(gone.expired());
        auto stored = vl::readRecentColors(vl::kRecentTextColorKey);
        EXPECT_EQ(stored.has_value(), c.stored);
        if (c.stored) {
            EXPECT_EQ(*stored, shown);
            // The colour picked in the full strip leads the stored list. In gradient mode nothing
            // was picked, and a first entry of two colours shows that the list stored is the one
            // on display, gradients included.
            if (!gradient) EXPECT_EQ(stored->front(), chosen);
            if (gradient) EXPECT_EQ(stored->front().size(), 2u);
        }
    }
}

}  // namespace
