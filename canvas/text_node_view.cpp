/*
 * Turns a text node into a small view tree: an upright outer view, a rotated inner view, and in it
 * the fill, the text view and the frame line. initView builds the tree once, and setupViews copies
 * the node's values into it on every later change. Editing and highlight are two separate states
 * that alter only the frame line and whether text can be edited.
 */
#include "canvas/text_node_view.h"

#include <cmath>
#include <numbers>

#include "platform/gfx/path.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/scroll_view.h"

namespace vl {

gfx::Color TextNodeView::dashColor() { return gfx::Color::p3(168, 174, 176); }
gfx::Color TextNodeView::accentColor() { return gfx::Color::p3(4, 178, 106); }

TextNodeView::TextNodeView(std::shared_ptr<TextNode> node) : node_(std::move(node)) {
    if (!node_) node_ = TextNode::make();
}

void TextNodeView::initView() {
    ui::View::initView();
    setUserInteractionEnabled(true);
    setMultipleTouchEnabled(true);

    innerView = ui::make<ui::View>(gfx::Rect{});
    addSubview(innerView);
    fillView = ui::make<ui::View>(gfx::Rect{});
    innerView->addSubview(fillView);

    textView = ui::make<ui::TextView>(gfx::Rect{});
    textView->setTintColor(accentColor());
    textView->setScrollEnabled(false);
    textView->setBackgroundColor(gfx::Color::clear());
    textView->setContentInset({});
    textView->setTextContainerInset({});
    textView->setLineFragmentPadding(0);
    textView->setDelegate(weakSelf<TextNodeView>());
    innerView->addSubview(textView);

    dashLayer = ui::ShapeLayer::make();
    dashLayer->setCornerRadius(8);
    dashLayer->setContentsScale(ui::Screen::main().scale());
    dashLayer->setLineWidth(2);
    dashLayer->setStrokeColor(dashColor());
    dashLayer->setLineCap(gfx::LineCap::Square);
    dashLayer->setLineDashPattern({4, 4});
    dashLayer->setFillColor(std::nullopt);
    innerView->layer()->addSublayer(dashLayer);

    // The constructor takes no delegate, so this first layout finds no container and centres the
    // box at (0, 0). After setting the delegate, a host needs another setupViews to place it.
    setupViews();
    setEditing(true);
}

void TextNodeView::setupViews() {
    const TextNode& node = *node_;
    const double w = node.bounds.width(), h = node.bounds.height();
    setBounds({0, 0, w, h});

    ui::View* container = nullptr;
    if (auto d = delegate.lock()) container = d->getContainerView();
    gfx::Size reference;
    if (auto* scroll = dynamic_cast<ui::ScrollView*>(container))
        reference = scroll->contentSize();
    else if (container)
        reference = container->frame().size;
    // With a scroll content size of 400 x 1000 and a ratioCenter of (0.5, 0.25), the centre is
    // (200, 250).
    setCenter({reference.width * node.ratioCenter.x, reference.height * node.ratioCenter.y});
    // Each layout also raises the box above its siblings, but only when the container is its
    // direct parent.
    if (container && superview() == container) container->bringSubviewToFront(this);

    innerView->setTransform(gfx::AffineTransform::identity());
    innerView->setBounds({0, 0, w, h});
    innerView->setClipsToBounds(true);
    innerView->setCenter({w / 2, h / 2});
    // Only the inner view turns, so the outer view's bounds stay the unrotated w x h.
    innerView->setTransform(gfx::AffineTransform::rotation(double(node.transformAngle) * std::numbers::pi / 180));

    const double border = double(node.borderWidth);
    fillView->setCenter({w / 2, h / 2});
    fillView->setBounds({0, 0, w + 2 * border, h + 2 * border});
    fillView->setBackgroundColor(node.fillColor);
    fillView->layer()->setBorderWidth(border);
    fillView->layer()->setBorderColor(node.borderColor);
    fillView->layer()->setCornerRadius(double(node.bgCorner));

    const double px = double(node.paddingLeft), py = double(node.paddingTop);
    // The left and top paddings serve for the right and bottom too: a width of 100 with
    // paddingLeft 10 leaves 80 for text.
    textView->setFrame({px, py, w - 2 * px, h - 2 * py});
    const double size = double(node.fontSize);
    // A font name that can't be resolved falls back to the system font at the same size.
    textView->setFont(gfx::Font::named(node.fontName, size).value_or(gfx::Font::systemFont(size)));
    textView->setAttributedText(node_->attributedTextWithLineSpacing(0));

    innerView->setAlpha(node.textAlpha);
    dashLayer->setFrame({0, 0, w, h});
    // The 2-point line is centred on a path inset by 2, so it covers points 1 to 3 from each edge
    // and the inner view's clipping doesn't cut it.
    dashLayer->setPath(gfx::Path::roundedRect({2, 2, w - 4, h - 4}, 8));
}

void TextNodeView::updateWithNode(const std::shared_ptr<TextNode>&) { setupViews(); }

void TextNodeView::setEditing(bool editing) {
    editing_ = editing;
    if (editing) {
        dashLayer->setHidden(false);
    } else {
        // Clearing the highlight also makes the text read-only. Turning editing on leaves the
        // highlight as it was.
        setHighlighted(false);
        dashLayer->setHidden(true);
    }
}

void TextNodeView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    dashLayer->setStrokeColor(highlighted ? accentColor() : dashColor());
    // An empty pattern draws a solid line.
    dashLayer->setLineDashPattern(highlighted ? std::vector<double>{} : std::vector<double>{4, 4});
    textView->setEditable(highlighted);
}

bool TextNodeView::becomeFirstResponder() {
    textView->becomeFirstResponder();
    return true;
}

bool TextNodeView::resignFirstResponder() {
    textView->resignFirstResponder();
    return true;
}

// The delegate hears of it before editing starts but can't refuse, as the answer is true in every
// case.
bool TextNodeView::textViewShouldBeginEditing(ui::TextView& view) {
    if (&view == textView.get())
        if (auto d = delegate.lock()) d->beginEditingAction(*this);
    return true;
}

}  // namespace vl
