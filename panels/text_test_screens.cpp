/*
 * Builds stand-alone screens around the text panels and registers each under a name that a test
 * run can ask for. A screen creates a sample node, hands it to one panel and draws the node's text
 * in a stage above it. From then on the panel drives everything through its blocks: an update is
 * compared with a snapshot of the node, reported as a line of changed fields, and drawn again. The
 * snapshot must be renewed after each report, so that a line covers one step and not the whole
 * session.
 */
#include "panels/text_test_screens.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "panels/brief_text_tool_view.h"
#include "panels/text_setting_view.h"
#include "platform/gfx/color.h"
#include "platform/services/test_screens.h"
#include "platform/ui/device.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_controller.h"

namespace vl {

namespace {

// %g drops trailing zeros and keeps six significant digits, so 48.0 prints as "48" and 0.5 as
// "0.5". Small differences beyond the sixth digit can therefore make a field count as changed
// while its printed value looks the same.
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Alpha comes last, after the components: components 1, 0.5, 0 with alpha 1 give "(1 0.5 0 1)".
std::string colorText(const gfx::Color& c) {
    std::string out = "(";
    for (double v : c.components()) out += number(v) + " ";
    return out + number(c.alpha()) + ")";
}

// An empty list gives "[]", so a cleared colour array is still visible in the report.
std::string colorsText(const std::vector<gfx::Color>& colors) {
    std::string out = "[";
    for (std::size_t i = 0; i < colors.size(); ++i) out += (i ? " " : "") + colorText(colors[i]);
    return out + "]";
}

// "field=value" for every field the panels write that differs between the two nodes.
std::string changedFields(const TextNode& before, const TextNode& after) {
    std::string out;
    // The separator depends on what is already in out, so fields can be added or left out in any
    // combination without a stray space.
    auto add = [&out](const char* name, const std::string& value) {
        out += (out.empty() ? "" : " ") + std::string(name) + "=" + value;
    };
    // An unset wording and an empty one compare as different, yet both print as wording="".
    if (before.wording != after.wording) add("wording", "\"" + after.wording.value_or("") + "\"");
    if (before.fontName != after.fontName) add("fontName", "\"" + after.fontName + "\"");
    if (before.fontType != after.fontType) add("fontType", number(double(after.fontType)));
    if (before.fontSize != after.fontSize) add("fontSize", number(double(after.fontSize)));
    if (before.systemFont != after.systemFont) add("systemFont", after.systemFont ? "true" : "false");
    if (before.textColorArray != after.textColorArray) add("textColorArray", colorsText(after.textColorArray));
    if (before.direction != after.direction) add("direction", number(double(after.direction)));
    if (before.textAlpha != after.textAlpha) add("textAlpha", number(after.textAlpha));
    if (before.transformAngle != after.transformAngle) add("transformAngle", number(double(after.transformAngle)));
    if (before.shadowColor != after.shadowColor) add("shadowColor", colorText(after.shadowColor));
    if (before.shadowRadius != after.shadowRadius) add("shadowRadius", number(double(after.shadowRadius)));
    if (before.strokeColor != after.strokeColor) add("strokeColor", colorText(after.strokeColor));
    if (before.strokeWidth != after.strokeWidth) add("strokeWidth", number(double(after.strokeWidth)));
    if (before.fillColor != after.fillColor) add("fillColor", colorText(after.fillColor));
    if (before.fillAlpha != after.fillAlpha) add("fillAlpha", number(after.fillAlpha));
    if (before.borderColor != after.borderColor) add("borderColor", colorText(after.borderColor));
    if (before.borderWidth != after.borderWidth) add("borderWidth", number(double(after.borderWidth)));
    if (before.bgCorner != after.bgCorner) add("bgCorner", number(double(after.bgCorner)));
    // A call that changed none of these fields still yields a word, which lets the log tell a
    // redundant update from a missing one.
    return out.empty() ? "nothing" : out;
}

// Without wording the node keeps what TextNode::make() gave it, and the styling is applied all the
// same. The style screen asks for wording because its panel edits how text looks; the other two
// start without it.
TextNodePtr sampleNode(bool withWording) {
    auto node = TextNode::make();
    if (withWording) node->wording = "Vistaloom";
    node->fontName = "Marker Felt";
    node->fontType = FontStyleTypeBold;
    node->fontSize = 48;
    node->textColorArray = {gfx::Color::p3(255, 190, 40), gfx::Color::p3(240, 40, 120)};
    node->strokeColor = gfx::Color::p3(20, 20, 60);
    node->strokeWidth = 2;
    node->shadowRadius = 4;
    return node;
}

enum class PanelKind { Style, Brief, Mask };

// Hosts one panel for its whole life. The panel edits node_ in place, while previous_ holds the
// state last reported. Exactly one of style_ and brief_ is set once the view has loaded, so code
// reached from the style screen must not touch brief_ unchecked.
class TextPanelScreen : public ui::ViewController {
public:
    TextPanelScreen(std::string name, PanelKind kind, bool multiLine)
        : name_(std::move(name)), kind_(kind), multiLine_(multiLine) {}

    void viewDidLoad() override {
        auto root = view();
        root->setBackgroundColor(gfx::Color::p3(0, 0, 0));
        root->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Dark);  // the editors are dark screens
        const gfx::Rect screen = root->bounds();
        const double top = ui::Screen::main().safeAreaInsets().top;
        node_ = sampleNode(kind_ == PanelKind::Style);
        // Copied before the panel receives the node, so a field the panel alters while taking it
        // over shows up in the first report. It has to be a separate object: compared with itself,
        // the node would always report "nothing".
        previous_ = node_->copiedNode();

        // The text box at the node's size, centred in a stage: a gradient fill starts at the box.
        stage_ = ui::make<ui::View>(gfx::Rect{15, top + 15, screen.width() - 30, 220});
        stage_->setBackgroundColor(gfx::Color::p3(40, 44, 52));
        stage_->setClipsToBounds(true);
        stage_->layer()->setCornerRadius(12);
        root->addSubview(stage_);
        preview_ = ui::make<ui::Label>();
        preview_->setNumberOfLines(0);
        stage_->addSubview(preview_);

        // The screen owns the panel and the panel owns its blocks, so a strong capture would form
        // a cycle and keep the screen alive.
        auto weak = ui::weakSelf(this);
        // For the style panel this bottom position is final. For the other two the y is
        // provisional, and placeContainer() moves the container below.
        const double containerHeight = kind_ == PanelKind::Style ? 250 : 300;
        container_ = ui::make<ui::View>(gfx::Rect{0, screen.height() - containerHeight, screen.width(), containerHeight});
        container_->setBackgroundColor(gfx::Color::p3(16, 16, 16));
        root->addSubview(container_);
        if (kind_ == PanelKind::Style) {
            body_ = ui::make<ui::View>(gfx::Rect{0, 20, screen.width(), 150});
            container_->addSubview(body_);
            style_ = ui::make<TextSettingView>(gfx::Rect{0, 0, screen.width(), 150}, false, true, false, true, true,
                                               true, true);
            body_->addSubview(style_);
            style_->setTextNode(node_);
            style_->updateBlock = [weak](const TextNodePtr& node) {
                if (auto self = weak.lock()) self->updated(node);
            };
        } else {
            body_ = ui::make<ui::View>(gfx::Rect{0, 15, screen.width(), containerHeight - 15});
            container_->addSubview(body_);
            const gfx::Rect frame{0, 0, screen.width(), 220};
            brief_ = kind_ == PanelKind::Mask
                         ? std::static_pointer_cast<BriefTextToolView>(ui::make<TextMaskToolView>(frame, multiLine_))
                         : ui::make<BriefTextToolView>(frame, multiLine_, true, false, true);
            body_->addSubview(brief_);
            brief_->setTextNode(node_);
            // Both blocks go through lock(), so a call that arrives after the screen is gone does
            // nothing.
            brief_->updateBlock = [weak](const TextNodePtr& node) {
                if (auto self = weak.lock()) self->updated(node);
            };
            brief_->frameBlock = [weak] {
                if (auto self = weak.lock()) self->framed();
            };
            // Needs brief_, body_ and container_ in place, as it reads the header's height and the
            // body's offset.
            placeContainer();
        }
        showNode();
    }

    void viewDidAppear(bool animated) override {
        ui::ViewController::viewDidAppear(animated);
        // The style screen has no brief_ and so takes no focus here.
        if (brief_) brief_->becomeFirstResponder();
    }

private:
    // The report comes first, since it needs the old snapshot. If fontSize goes from 48 to 52, the
    // line reads "updateBlock fontSize=52", and a second call without a change reads "updateBlock
    // nothing". A node other than node_ is flagged in the line, but the preview goes on drawing
    // node_.
    void updated(const TextNodePtr& node) {
        services::testing::reportTestScreen(
            name_, "updateBlock " + std::string(node == node_ ? "" : "(another node) ") + changedFields(*previous_, *node));
        previous_ = node->copiedNode();
        showNode();
    }

    // Moves the container only, so the two heights reported are the ones the panel set itself.
    void framed() {
        placeContainer();
        services::testing::reportTestScreen(name_, "frameBlock height=" + number(brief_->frame().height()) +
                                                       " header=" + number(brief_->topView()->frame().height()));
    }

    // As the editor places its bottom container: the header 15 pt above the keyboard.
    void placeContainer() {
        const gfx::Rect screen = view()->bounds();
        const double keyboard =
            ui::DeviceProfile::current().keyboardHeightFor(ui::Screen::main().interfaceOrientation());
        const double header = brief_->topView()->frame().height();
        gfx::Rect frame = container_->frame();
        // The body's offset is subtracted because the header lies inside the body, not at the
        // container's top edge. With a screen of 844, a keyboard of 300, a header of 50 and a body
        // at 15, y is 844 - 300 - 15 - 50 - 15 = 464.
        frame.origin.y = screen.height() - keyboard - 15 - header - body_->frame().minY();
        container_->setFrame(frame);
    }

    void showNode() {
        // Must run before node_->bounds is read below, or the label would keep the size of the
        // previous text.
        node_->setupBounds();
        if (node_->wording && !node_->wording->empty()) {
            preview_->setAttributedText(node_->attributedTextWithLineSpacing(0));
        } else {
            preview_->setAttributedText(node_->emptyAttributedText());
        }
        preview_->setAlpha(node_->textAlpha);
        const gfx::Rect stage = stage_->bounds();
        // The box is capped at the stage: on a screen 375 wide the stage is 345, so a node 500
        // wide gets a label of 345.
        preview_->setBounds({0, 0, std::min(node_->bounds.width(), stage.width()), std::min(node_->bounds.height(), stage.height())});
        preview_->setCenter({stage.midX(), stage.midY()});
    }

    std::string name_;
    PanelKind kind_;
    bool multiLine_;
    TextNodePtr node_;
    std::shared_ptr<TextNode> previous_;
    std::shared_ptr<ui::View> stage_;
    std::shared_ptr<ui::Label> preview_;
    std::shared_ptr<ui::View> container_, body_;
    std::shared_ptr<TextSettingView> style_;
    std::shared_ptr<BriefTextToolView> brief_;
};

}  // namespace

// Each factory returns nullptr for an argument it does not know, so a mistyped variant does not
// silently open the default one. The path argument is ignored.
void registerTextPanelTestScreens() {
    using services::testing::registerTestScreen;
    registerTestScreen("text-style-panel", [](const std::string& argument, const std::filesystem::path&)
                                               -> std::shared_ptr<ui::ViewController> {
        if (!argument.empty()) return nullptr;
        return std::make_shared<TextPanelScreen>("text-style-panel", PanelKind::Style, false);
    });
    registerTestScreen("brief-text-panel", [](const std::string& argument, const std::filesystem::path&)
                                               -> std::shared_ptr<ui::ViewController> {
        if (!argument.empty() && argument != "multi") return nullptr;
        // One line is the default here, and "multi" switches to several.
        return std::make_shared<TextPanelScreen>("brief-text-panel", PanelKind::Brief, argument == "multi");
    });
    registerTestScreen("text-mask-panel", [](const std::string& argument, const std::filesystem::path&)
                                              -> std::shared_ptr<ui::ViewController> {
        if (!argument.empty() && argument != "single") return nullptr;
        // The default is the other way round from the brief panel: an empty argument means several
        // lines, and "single" turns that off.
        return std::make_shared<TextPanelScreen>("text-mask-panel", PanelKind::Mask, argument != "single");
    });
}

}  // namespace vl
