// The brief text panel and the text mask panel on the offscreen screen, in a host of the template
// editor's shape: their columns, presets, typing in both input modes with the growing header and
// frameBlock, other inputs' undo left alone, the sheets in the window and the recent lists read.
#include "panels/brief_text_tool_view.h"

#include <gtest/gtest.h>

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
using vl::BriefTextToolView;
using vl::TextMaskToolView;

// Records what the panel reports: updates gains one entry per updateBlock call and frames counts
// the frameBlock calls. Tests clear or zero them just before the step they measure, so an expected
// count covers that step alone.
struct Host {
    std::shared_ptr<ui::View> container, body;
    std::shared_ptr<BriefTextToolView> panel;
    vl::TextNodePtr node = vl::TextNode::make();
    std::vector<vl::TextNodePtr> updates;
    int frames = 0;
};

// The switches go on to the panel's constructor after its frame. BriefTextToolView takes four, in
// the order multi-line input, colours, rotation, stroke, while TextMaskToolView takes only the
// multi-line one. Panel has to derive from BriefTextToolView, because Host keeps it under that
// type.
template <class Panel = BriefTextToolView, class... Switches>
std::unique_ptr<Host> makeHost(Harness& h, Switches... switches) {
    // The host lives on the heap so that the raw pointer captured by the two blocks below stays
    // valid when the unique_ptr is returned.
    auto host = std::make_unique<Host>();
    const gfx::Rect screen = h.window()->bounds();
    // The bottom 300 points of the window hold the container. The body starts 40 below its top and
    // the 220 high panel fills the body's upper part. The sheet test relies on this 300, since a
    // sheet takes the container's height.
    host->container = ui::make<ui::View>(gfx::Rect{0, screen.height() - 300, screen.width(), 300});
    host->body = ui::make<ui::View>(gfx::Rect{0, 40, screen.width(), 260});
    host->panel = ui::make<Panel>(gfx::Rect{0, 0, screen.width(), 220}, switches...);
    host->body->addSubview(host->panel);
    host->container->addSubview(host->body);
    h.window()->addSubview(host->container);
    Host* raw = host.get();
    // The node is shown before the blocks are set, so this first load cannot reach updates or
    // frames.
    host->panel->setTextNode(host->node);
    host->panel->updateBlock = [raw](const vl::TextNodePtr& node) { raw->updates.push_back(node); };
    host->panel->frameBlock = [raw] { ++raw->frames; };
    // Taps are aimed at frames converted to screen points, so the layout has to be done before a
    // test uses the host.
    h.window()->layoutIfNeeded();
    return host;
}

// Scrolls until the view's left edge is 30 points from the scroll view's left edge: a view at x
// 305 gives offset 275. The view's frame must be in the scroll view's content coordinates.
// Controls of later columns lie outside the window until this is done, and a tap on them would
// miss.
void showColumnOf(BriefTextToolView& panel, const ui::View& view) {
    panel.contentScrollView()->setContentOffset({view.frame().minX() - 30, 0});
    panel.layoutIfNeeded();
}

// Taps the middle of a segment, taking all segments as equally wide. With four items in a 200
// point control, w is 50 and index 1 is tapped at x 75. The advance afterwards gives the control
// time to settle before the caller reads it.
void tapSegment(Harness& h, vl::TextSegmentedControl& control, long index) {
    const gfx::Rect b = control.bounds();
    const double w = b.width() / double(control.items().size());
    h.tap(Harness::toScreen(control, {w * (double(index) + 0.5), b.height() / 2}));
    h.advance(0.3);
}

class BriefTextTest : public vl::testing::PanelTest {};

TEST_F(BriefTextTest, SwitchesPlaceTheColumns) {
    auto& h = harness();
    struct Case {
        const char* what;
        std::shared_ptr<BriefTextToolView> panel;
        std::vector<std::string> labels;
        std::vector<double> xs;
        double width;
    };
    const gfx::Rect frame{0, 0, 390, 220};
    // Columns are 275 points apart from x 30, and a column that is switched off leaves no gap, so
    // the ones after it move left. The content ends 275 after the last column's start: five
    // columns give 30 + 5 * 275 = 1405. The mask panel has rotation and stroke but neither text
    // colour nor alpha.
    const Case cases[] = {
        {"the template editor's caption", ui::make<BriefTextToolView>(frame, false, true, false, true),
         {"Font Name:", "Font Size:", "Text Color:", "Text Alpha:", "Stroke:"}, {30, 305, 580, 855, 1130}, 1405},
        {"every column", ui::make<BriefTextToolView>(frame, true, true, true, true),
         {"Font Name:", "Font Size:", "Text Color:", "Text Alpha:", "Rotate:", "Stroke:"},
         {30, 305, 580, 855, 1130, 1405}, 1680},
        {"rotation without colours", ui::make<BriefTextToolView>(frame, false, false, true, false),
         {"Font Name:", "Font Size:", "Rotate:"}, {30, 305, 580}, 855},
        {"the text mask panel", ui::make<TextMaskToolView>(frame, true),
         {"Font Name:", "Font Size:", "Rotate:", "Stroke:"}, {30, 305, 580, 855}, 1130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.panel->columnLabels().size(), c.labels.size());
        for (std::size_t k = 0; k < c.labels.size(); ++k) {
            EXPECT_EQ(c.panel->columnLabels()[k]->text(), c.labels[k]);
            EXPECT_EQ(c.panel->columnLabels()[k]->frame().minX(), c.xs[k]);
        }
        EXPECT_EQ(c.panel->contentScrollView()->contentSize().width, c.width);
        // The columns start 15 below the 45 point header, and what is left of the 220 point panel
        // is 160.
        EXPECT_EQ(c.panel->contentScrollView()->frame(), gfx::Rect(0, 60, 390, 160));
        EXPECT_EQ(c.panel->topView()->frame(), gfx::Rect(15, 0, 360, 45));
        // Exactly one of the two inputs exists, chosen by the multi-line switch; the other
        // accessor returns null.
        EXPECT_EQ(c.panel->textView() != nullptr, c.panel->multiLine());
        EXPECT_EQ(c.panel->textField() != nullptr, !c.panel->multiLine());
        // An index of -1 means no segment is marked. Size and rotation start that way, while alpha
        // starts on its second preset.
        EXPECT_EQ(c.panel->fontSizeControl()->selectedSegmentIndex(), -1);
        if (c.panel->textAlphaControl()) EXPECT_EQ(c.panel->textAlphaControl()->selectedSegmentIndex(), 1);
        if (c.panel->rotateControl()) EXPECT_EQ(c.panel->rotateControl()->selectedSegmentIndex(), -1);
    }
}

TEST_F(BriefTextTest, PresetsWriteOnceAndMoveTheirSliders) {
    auto& h = harness();
    // The alpha and colour checks below run for the brief panel only, as the mask panel has no
    // such columns.
    for (bool mask : {false, true}) {
        SCOPED_TRACE(mask ? "mask" : "brief");
        auto host = mask ? makeHost<TextMaskToolView>(h, true) : makeHost(h, false, true, true, true);
        auto& p = *host->panel;
        const auto& n = *host->node;
        for (long i = 0; i < 4; ++i) {
            showColumnOf(p, *p.fontSizeControl());
            host->updates.clear();
            tapSegment(h, *p.fontSizeControl(), i);
            const long expected[] = {20, 50, 80, 100};
            // A preset moves its slider as well, and that move must not report a second time,
            // hence exactly one update.
            ASSERT_EQ(host->updates.size(), 1u);
            EXPECT_EQ(n.fontSize, expected[i]);
            EXPECT_EQ(p.fontSizeSlider()->value(), expected[i]);
        }
        tapSegment(h, *p.fontSizeControl(), 3);  // marked: nothing
        // The count is still the one left by the last turn of the loop.
        EXPECT_EQ(host->updates.size(), 1u);
        showColumnOf(p, *p.rotateControl());
        host->updates.clear();
        tapSegment(h, *p.rotateControl(), 2);
        ASSERT_EQ(host->updates.size(), 1u);
        EXPECT_EQ(n.transformAngle, 60);
        EXPECT_EQ(p.rotateSlider()->value(), 60);
        // Calling the block directly gives an exact fractional value that a drag could not
        // promise. The size is cut to a whole number, not rounded: 37.8 becomes 37.
        p.fontSizeSlider()->valueChangedBlock(37.8);
        EXPECT_EQ(n.fontSize, 37);
        if (!mask) {
            showColumnOf(p, *p.textAlphaControl());
            host->updates.clear();
            tapSegment(h, *p.textAlphaControl(), 1);  // "50%" is marked from the start
            EXPECT_TRUE(host->updates.empty());
            tapSegment(h, *p.textAlphaControl(), 2);
            ASSERT_EQ(host->updates.size(), 1u);
            // 0.75 has an exact float form, so comparing with equality holds here.
            EXPECT_EQ(n.textAlpha, double(0.75f));
            EXPECT_EQ(p.textAlphaSlider()->value(), double(0.75f));
            // The colour type shows the direction and the gradients and leaves the node alone.
            const auto colors = n.textColorArray;
            showColumnOf(p, *p.colorTypeControl());
            tapSegment(h, *p.colorTypeControl(), 1);
            EXPECT_FALSE(p.colorDirectionControl()->isHidden());
            EXPECT_TRUE(p.textColorThumbView()->showGradient());
            EXPECT_EQ(n.textColorArray, colors);
            // The one update is still that of the 75% tap; choosing the colour type reports
            // nothing.
            EXPECT_EQ(host->updates.size(), 1u);
        }
        // The window holds on to the container, so it is taken out before the next turn adds
        // another host at the same place.
        host->container->removeFromSuperview();
    }
}

TEST_F(BriefTextTest, ShowingANodeLoadsTheInputAndTheColumnsOnly) {
    auto& h = harness();
    auto host = makeHost<TextMaskToolView>(h, true);
    auto& p = *host->panel;
    auto node = vl::TextNode::make();
    node->wording = "A caption long enough to wrap onto a second line of the header for sure";
    node->fontName = "Futura";
    node->fontType = 4;
    node->fontSize = 72;
    // Angles may be negative in the node, while the slider shows them as a positive turn: -90
    // appears as -90 + 360 = 270.
    node->transformAngle = -90;
    node->strokeWidth = 6;
    p.setTextNode(node);
    EXPECT_EQ(p.textView()->text(), *node->wording);
    EXPECT_EQ(p.fontNameButton()->currentTitle(), "Futura");
    EXPECT_EQ(p.styleControl()->selectedSegmentIndex(), 4);
    EXPECT_EQ(p.fontSizeSlider()->value(), 72);
    EXPECT_EQ(p.rotateSlider()->value(), 270);
    EXPECT_EQ(p.strokeWidthSlider()->value(), 6);
    // Loading a node moves sliders and marks segments, yet none of this may come back as an edit.
    EXPECT_TRUE(host->updates.empty());
    // Not re-laid out until editing begins.
    EXPECT_EQ(p.topView()->frame().height(), 45);
    EXPECT_EQ(host->frames, 0);
    // A null node is ignored and the panel keeps the one it has.
    p.setTextNode(nullptr);
    EXPECT_EQ(p.textNode(), node);
    EXPECT_TRUE(p.becomeFirstResponder());
    EXPECT_TRUE(p.isFirstResponder());
    // Beginning to edit measures the long wording, grows the header and calls frameBlock once.
    EXPECT_GT(p.topView()->frame().height(), 45);
    EXPECT_EQ(host->frames, 1);
    EXPECT_TRUE(p.resignFirstResponder());
    EXPECT_FALSE(p.isFirstResponder());
}

TEST_F(BriefTextTest, TypingWritesTheWordingInBothModesAndOnlyTheMultiLineHeaderGrows) {
    auto& h = harness();
    struct Case {
        const char* what;
        bool mask, multiLine;
    };
    for (const Case& c : {Case{"brief, one line", false, false}, Case{"brief, lines", false, true},
                          Case{"mask, one line", true, false}, Case{"mask, lines", true, true}}) {
        SCOPED_TRACE(c.what);
        auto host = c.mask ? makeHost<TextMaskToolView>(h, c.multiLine) : makeHost(h, c.multiLine, true, false, true);
        auto& p = *host->panel;
        ASSERT_TRUE(p.becomeFirstResponder());
        // Taking focus can itself call frameBlock in the multi-line mode, so the counters restart
        // here and cover the typing only.
        host->frames = 0;
        host->updates.clear();
        ASSERT_TRUE(h.type("Hi"));
        EXPECT_EQ(host->node->wording, std::optional<std::string>("Hi"));
        // Each typed character reports separately, so "Hi" gives two updates. In the multi-line
        // mode each one also calls frameBlock, even though a single line leaves the header at 45.
        EXPECT_EQ(host->updates.size(), 2u);
        EXPECT_EQ(host->frames, c.multiLine ? 2 : 0);
        EXPECT_EQ(p.topView()->frame().height(), 45);
        EXPECT_EQ(p.contentScrollView()->frame().minY(), 60);
        if (c.multiLine) {
            ASSERT_TRUE(h.type("\nsecond\nthird"));
            EXPECT_EQ(host->node->wording, std::optional<std::string>("Hi\nsecond\nthird"));
            const double grown = p.topView()->frame().height();
            // Two further lines must add more than 30 points to the one-line height.
            EXPECT_GT(grown, 45 + 30);
            EXPECT_EQ(p.contentScrollView()->frame().minY(), grown + 15);
            // The panel resizes its own frame to end where the columns end; its origin and width
            // do not change.
            EXPECT_EQ(p.frame(), gfx::Rect(0, 0, 390, p.contentScrollView()->frame().maxY()));
            EXPECT_EQ(host->frames, int(host->updates.size()));
        } else {
            EXPECT_EQ(p.frame(), gfx::Rect(0, 0, 390, 220));
        }
        // The panel's own input keeps no undo history.
        ui::EditableText* input = p.textView() ? static_cast<ui::EditableText*>(p.textView().get())
                                               : static_cast<ui::EditableText*>(p.textField().get());
        EXPECT_FALSE(input->undoManager()->canUndo());
        p.resignFirstResponder();
        host->container->removeFromSuperview();
    }
}

TEST_F(BriefTextTest, TypingInAnotherInputKeepsItsUndoAndLeavesTheNode) {
    auto& h = harness();
    // Both panels stay in the window while unrelated inputs are edited, so a panel that took any
    // input's text change for its own would show it in updates or wording.
    auto brief = makeHost(h, false, true, false, true);
    auto mask = makeHost<TextMaskToolView>(h, true);
    auto field = ui::make<ui::TextField>(gfx::Rect{20, 100, 300, 40});
    auto view = ui::make<ui::TextView>(gfx::Rect{20, 160, 300, 80});
    h.window()->addSubview(field);
    h.window()->addSubview(view);
    for (ui::View* input : {static_cast<ui::View*>(field.get()), static_cast<ui::View*>(view.get())}) {
        ASSERT_TRUE(input->becomeFirstResponder());
        ASSERT_TRUE(h.type("elsewhere"));
        // The loop needs ui::View for the focus calls and ui::EditableText for the undo manager,
        // so the second is reached with a dynamic_cast.
        auto* editable = dynamic_cast<ui::EditableText*>(input);
        ASSERT_TRUE(editable);
        EXPECT_TRUE(editable->undoManager()->canUndo());
        input->resignFirstResponder();
    }
    EXPECT_TRUE(brief->updates.empty());
    EXPECT_TRUE(mask->updates.empty());
    // The wording is optional; an empty optional shows that it was never written, not merely set
    // to an empty text.
    EXPECT_FALSE(brief->node->wording);
    EXPECT_FALSE(mask->node->wording);
}

TEST_F(BriefTextTest, SheetsRiseInTheWindowOverTheBottomContainer) {
    for (const char* device : {"phone-390", "tablet-1024"}) {
        SCOPED_TRACE(device);
        auto& h = harness(device);
        auto host = makeHost(h, false, true, false, true);
        auto& p = *host->panel;
        const gfx::Rect win = h.window()->bounds();
        h.tap(*p.fontNameButton());
        h.advance(0.4);
        auto sheet = p.extraView();
        ASSERT_TRUE(sheet);
        // The sheet hangs in the window, not in the panel or its container, so neither of them
        // limits it.
        EXPECT_EQ(sheet->superview(), h.window().get());
        EXPECT_EQ(sheet->frame().height(), 300);  // the bottom container's height
        // On the tablet the sheet keeps at least 10 points clear of the window's bottom; on the
        // phone it rests on it.
        if (std::string(device) == "tablet-1024") {
            EXPECT_LE(sheet->frame().maxY(), win.height() - 10);
        } else {
            EXPECT_EQ(sheet->frame().maxY(), win.height());
        }
        // The button is centred in the sheet's 50 point header, 35 from the right edge. The font
        // list takes the remaining 300 - 50 = 250 points.
        EXPECT_EQ(p.extraCloseButton()->center(), gfx::Point(sheet->bounds().width() - 35, 25));
        ASSERT_TRUE(p.fontCollectionView());
        EXPECT_EQ(p.fontCollectionView()->frame(), gfx::Rect(0, 50, win.width(), 250));
        // Pick a font in between the two taps of the font button.
        tapSegment(h, *p.fontTypeControl(), 2);
        // Changing the font type changes the list, and a cell can be asked for only once it has
        // been laid out.
        p.fontCollectionView()->layoutIfNeeded();
        auto cell = p.fontCollectionView()->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(2, 0));
        ASSERT_TRUE(cell);
        h.tap(*cell);
        h.advance(0.3);
        EXPECT_EQ(host->node->fontName, "Futura");
        EXPECT_EQ(p.fontNameButton()->currentTitle(), "Futura");
        ASSERT_EQ(host->updates.size(), 1u);
        p.fontNameAction();  // the button lies under the sheet here
        h.advance(0.4);
        EXPECT_FALSE(p.extraView());
        // Closing detaches the font list from the sheet, though the panel still holds the view.
        EXPECT_FALSE(p.fontCollectionView()->superview());

        // The five styles, centred under the header, none marked.
        tapSegment(h, *p.styleControl(), 3);
        h.advance(0.2);  // the sheet takes no touches while it slides
        ASSERT_TRUE(p.fontStyleControl());
        // The area under the header is 250 high, so its middle is at 50 + 125 = 175. The 35 point
        // control starts 17 above that, at 158.
        EXPECT_EQ(p.fontStyleControl()->frame(), gfx::Rect(20, 125 + 50 - 17, win.width() - 40, 35));
        EXPECT_EQ(p.fontStyleControl()->selectedSegmentIndex(), -1);
        tapSegment(h, *p.fontStyleControl(), 2);
        EXPECT_EQ(host->node->fontType, 2);
        h.tap(*p.extraCloseButton());
        h.advance(0.4);
        EXPECT_FALSE(p.extraView());
        host->container->removeFromSuperview();
    }
}

TEST_F(BriefTextTest, FullStripOfTheMaskPanelPaintsTheStrokeOnly) {
    auto& h = harness();
    auto host = makeHost<TextMaskToolView>(h, true);
    auto& p = *host->panel;
    const auto colors = host->node->textColorArray;
    showColumnOf(p, *p.strokeColorThumbView());
    const auto& thumbs = *p.strokeColorThumbView();
    // The cell after the last colour opens the full strip. It is drawn inside the thumb view, so
    // its frame is turned into a screen point for the tap.
    h.tap(Harness::toScreen(thumbs, vl::thumbItemFrame(thumbs, thumbs.moreItemIndex()).center()));
    h.advance(0.4);
    ASSERT_TRUE(p.colorMoreView());
    EXPECT_FALSE(p.colorMoreView()->showGradient());
    EXPECT_EQ(p.colorMoreView()->frame().height(), 200);
    // The list needs at least 21 entries for this index.
    const vl::ColorValue picked = p.colorMoreView()->dataSource[20];
    p.colorMoreView()->selectedBlock(picked, 20);
    // A colour value is a list of colours, with more than one for a gradient. The stroke takes the
    // first, and the text colours stay as they were.
    EXPECT_EQ(host->node->strokeColor, picked.front());
    EXPECT_EQ(host->node->textColorArray, colors);
    // A colour picked from the full strip moves to the front of the short one.
    EXPECT_EQ(p.strokeColorThumbView()->dataSource.front(), picked);
    EXPECT_EQ(host->updates.size(), 1u);
}

TEST_F(BriefTextTest, StoredRecentListsAreShownAndMalformedOnesIgnored) {
    auto& h = harness();
    // One plain colour and one two-colour gradient, so both shapes pass through the store. The
    // lists are written before the panel is built, because showing a node does not refresh the
    // strips.
    const vl::ColorValueList textList = {{gfx::Color::p3(1, 2, 3)}, {gfx::Color::p3(9, 8, 7), gfx::Color::p3(7, 8, 9)}};
    // A stored empty list counts as a real list: the strip stays empty and does not fall back to
    // the built-in colours.
    const vl::ColorValueList strokeList = {};
    vl::writeRecentColors(vl::kRecentTextColorKey, textList);
    vl::writeRecentColors(vl::kRecentStrokeColorKey, strokeList);
    {
        auto host = makeHost(h, false, true, false, true);
        EXPECT_EQ(host->panel->textColorThumbView()->dataSource, textList);
        EXPECT_TRUE(host->panel->strokeColorThumbView()->dataSource.empty());  // only the "more" cell
        EXPECT_EQ(host->panel->strokeColorThumbView()->moreItemIndex(), 0);
        // Showing a node leaves the strips alone.
        host->panel->setTextNode(vl::TextNode::make());
        EXPECT_EQ(host->panel->textColorThumbView()->dataSource, textList);
        host->container->removeFromSuperview();
    }
    // One value has the wrong type and the other is data of just two bytes. Both strips must then
    // show their own colorArray.
    vl::UserDefaultStore::setObject(base::Value("garbage"), vl::kRecentTextColorKey);
    vl::UserDefaultStore::setObject(base::Value(base::Value::Data{'V', 'L'}), vl::kRecentStrokeColorKey);
    auto host = makeHost(h, false, true, false, true);
    EXPECT_EQ(host->panel->textColorThumbView()->dataSource, host->panel->textColorThumbView()->colorArray());
    EXPECT_EQ(host->panel->strokeColorThumbView()->dataSource, host->panel->strokeColorThumbView()->colorArray());
    // Reading a malformed entry leaves it in the store as it was.
    EXPECT_EQ(vl::UserDefaultStore::objectForKey(vl::kRecentTextColorKey), base::Value("garbage"));
}


// As the panel computes it: the release test uses the panel's own height while the sheet rests at
// the window's bottom, so in the editor's layout a short drag down closes the sheet.
TEST_F(BriefTextTest, ReleasedSheetClosesUnlessDraggedToTheTop) {
    auto& h = harness();
    auto host = makeHost(h, false, true, false, true);
    auto& p = *host->panel;
    h.tap(*p.fontNameButton());
    h.advance(0.4);
    ASSERT_TRUE(p.extraView());
    // The grip is at mid-height of the 50 point header and well left of the close button, so the
    // drag is not taken as a press on it.
    const gfx::Point grip = Harness::toScreen(*p.extraHeaderView(), {260, 25});
    // A drag of only 15 points, made in six steps, is enough to close the sheet on release.
    h.drag(grip, {grip.x, grip.y + 15}, 6);
    h.advance(0.5);
    EXPECT_FALSE(p.extraView());
}

}  // namespace
