/*
 * Arranges four photos of one ratio in one, two or four columns and sizes the canvas to fit them.
 * canvasSize and setupViews hold two halves of the same geometry: the first derives the canvas
 * from margins, gaps and ratio, the second splits the resulting width again, so they have to
 * change together. The arrangement lives in the settings as style. The set-up from registerLabs
 * creates and sizes the canvas, adds the caption and handles the Layout choice.
 */
#include "templates/collage-a/life_four_lab_view.h"

#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "templates/collage-a/lab_template_setup.h"
#include "platform/base/localization.h"
#include "platform/base/text.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "toolkit/date_function.h"
#include "toolkit/text_node.h"

namespace vl {

namespace {
const gfx::Color kCaptionColor = gfx::Color::displayP3(0.25098039215686274, 0.25098039215686274, 0.25098039215686274, 1);

// Shared by the thumbnail and the editor, so the caption looks the same in both apart from its
// font size.
std::shared_ptr<TextNode> captionNode(std::int64_t fontSize) {
    auto node = TextNode::make();
    node->alignment = 1;
    node->fontType = FontStyleTypeMedium;
    node->wording = LifeFourLabView::yearCaption();
    node->fontSize = fontSize;
    node->textColorArray = {kCaptionColor};
    return node;
}
}  // namespace

std::string LifeFourLabView::yearCaption() {
    return base::text::prefixCharacters(PublicFunction::todayString(), 4);
}

void LifeFourLabView::initView() {
    LabSlotTemplate::initView();
    if (titleLabel) titleLabel->removeFromSuperview();
    titleLabel = nullptr;
    textNode = nullptr;
    auto& s = mutableSettingsAs<LifeFourSettings>();
    s.style = 0;
    s.allowPaper = false;
    s.allowCanvasRatio = false;
    s.autoCanvasRatio = true;
    s.allowPaddingAll = true;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.allowItemRatio = true;
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    s.paddingTop = 20;
    s.paddingBottom = 80;
    s.paddingLeft = s.paddingRight = 20;
    s.itemSpacing = 3;
    if (thumb()) {
        s.paddingTop = s.paddingLeft = s.paddingRight = 5;
        s.paddingBottom = 25;
        s.itemSpacing = 1;
        textNode = captionNode(12);
        textNode->paddingTop = textNode->paddingLeft = 0;
        // The label below takes its size from these bounds, so the text has to be measured first.
        textNode->setupBounds();
    }
    setWhiteCanvas();
    s.maxNodeCount = std::int64_t(kSlotCount);
    for (std::size_t i = 0; i < kSlotCount; ++i) addSlot(long(i), s.itemRatio, 0, slotTintColor());
    if (thumb()) {
        titleLabel = ui::make<ui::Label>(gfx::Rect{gfx::Point{}, textNode->bounds.size});
        titleLabel->setAttributedText(textNode->attributedTextWithLineSpacing(0));
        addSubview(titleLabel);
        reloadDataAtIndex(-1);
    }
}

std::int64_t LifeFourLabView::style() const { return settings().as<LifeFourSettings>()->style; }
void LifeFourLabView::setStyle(std::int64_t style) {
    editSettings<LifeFourSettings>([style](LifeFourSettings& s) { s.style = style; });
}

void LifeFourLabView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pr = double(st.paddingRight), pt = double(st.paddingTop),
                 pb = double(st.paddingBottom), s = double(st.itemSpacing);
    const double q = size_rules::usableRatio(st.itemRatio);
    const std::int64_t arrangement = style();
    // The number of columns; i % n and i / n then give column and row. With style 2, a width of
    // 375, side margins of 20 and a spacing of 3, cw is 166 and slot 3 starts at x = 20 + 169 =
    // 189. The photos ignore the canvas height; only the caption uses it.
    const std::size_t n = arrangement == 1 ? 4 : arrangement == 2 ? 2 : 1;
    const double cw = (W - pl - pr - s * double(n - 1)) / double(n), ch = cw / q;
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < kSlotCount; ++i)
        placeSlot(i, {pl + (cw + s) * double(i % n), pt + (ch + s) * double(i / n), cw, ch});
    if (titleLabel && textNode) {
        const double w = textNode->bounds.width(), h = textNode->bounds.height();
        // Text taller than 20 is shrunk to 20, and further if it would still be wider than a
        // photo; it is never enlarged. For text of 100 by 25, k is 0.8 and wk is 80: with cw 60
        // the scale becomes 0.6, with cw 90 it stays 0.8.
        const double k = h > 20 ? 20 / h : 1, wk = w * k;
        const double scale = wk > cw && wk > 0 ? cw / w : k;
        titleLabel->setTransform(gfx::AffineTransform::identity());
        titleLabel->setBounds({0, 0, w, h});
        titleLabel->setCenter({W / 2, H - pb / 2});
        titleLabel->setTransform(gfx::AffineTransform::scale(scale, scale));
    }
}

std::shared_ptr<TextNode> LifeFourLabView::editorCaption() const {
    auto node = captionNode(18);
    // The fallback of 1 keeps the divisions below defined while the view has no size. The centre
    // is stored as fractions of viewSize: an unscrolled canvas as wide as the view gives 0.5 for
    // x.
    const double vw = viewSize.width > 0 ? viewSize.width : 1, vh = viewSize.height > 0 ? viewSize.height : 1;
    const double pb = double(settings().paddingBottom);
    node->ratioCenter = {(contentOffset().x + bounds().width() / 2) / vw, (bounds().height() - pb / 2) / vh};
    node->setupBounds();
    return node;
}

size_rules::Result LifeFourLabView::canvasSize(const size_rules::Input& in, std::int64_t style) {
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    const double m = in.minWidth, M = in.maxHeight;
    // Without a fixed ratio the first slot's source ratio stands for all four photos, or 1 when
    // there is no slot.
    const double q = in.itemRatio > 0 ? in.itemRatio : size_rules::usableRatio(in.slots.empty() ? 1 : in.slots.front().sourceRatio);
    const double cw = m - L - R;
    size_rules::Result out{m, m, {}};
    switch (style) {
    case 0:
        // Four photos, three gaps and two margins: a width of 375 with the editor's initial
        // settings gives 4 * 335 + 9 + 100 = 1449. Above M the same equation is solved for the
        // width instead: with M 600 it is 491 / 4 + 40 = 162.75. The other two cases work the same
        // way.
        out.height = 4 * cw / q + 3 * s + T + B;
        if (out.height > M) out = {q * (M - T - B - 3 * s) / 4 + L + R, M, {}};
        break;
    case 1:
        out.height = (cw - 3 * s) / 4 / q + T + B;
        if (out.height > M) out = {4 * q * (M - T - B) + 3 * s + L + R, M, {}};
        break;
    case 2:
        out.height = 2 * ((cw - s) / 2 / q) + s + T + B;
        if (out.height > M) out = {2 * q * ((M - T - B - s) / 2) + s + L + R, M, {}};
        break;
    default: break;
    }
    return out;
}

gfx::Size LifeFourLabView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width), style()).size();
}

void LifeFourLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<LifeFourLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "lifeFourView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<LifeFourLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* page = dynamic_cast<LifeFourLabView*>(&view);
        return canvasSize(labSizeInput(view, context), page ? page->style() : 0).size();
    };
    // The date caption, once, on the canvas that was just made.
    setup.wire = [](LabBaseView& view, const std::weak_ptr<LabEditorHost>& weakHost) {
        auto* page = dynamic_cast<LifeFourLabView*>(&view);
        auto host = weakHost.lock();
        // The flag is set only once both view and host are there, so an attempt without a host can
        // be repeated, while later runs on the same canvas add nothing.
        if (!page || !host || page->captionAdded) return;
        page->captionAdded = true;
        host->addCaption(page->editorCaption());
    };
    // Has to precede setLayoutHooks, which looks up the registered set-up, adds its hook to a copy
    // and registers that; with no entry to find it returns without doing anything.
    LabSetupRegistry::shared().registerSetup(std::move(setup));
    // The Layout strip: one column, one row or two by two; the caption keeps its place.
    setLayoutHooks<LifeFourLabView>(kLabType, {}, [](LifeFourLabView& page, long i) {
        // A choice outside the three arrangements leaves the style alone and asks for no rebuild.
        if (i < 0 || i > 2) return false;
        page.setStyle(i);
        return true;
    });
}

}  // namespace vl
