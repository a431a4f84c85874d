/*
 * Places one photo above two captions and fits the captions into a limited height. initView builds
 * the captions; setupViews has reloadTextView scale and place them, then lays out the photo and
 * sizes the block around the captions from their bounds. registerLabs makes the view known to the
 * registries and wires the editor, whose caption edits end in another setupViews so that sizes
 * follow the new text.
 */
#include "templates/effects/one_wave_lab_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "editor/lab_setup_rules.h"
#include "platform/base/dates.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"
#include "toolkit/date_function.h"

namespace vl {

namespace {

const gfx::Color kSubtitleGrey = gfx::Color::displayP3(0.25098, 0.25098, 0.25098, 1);
constexpr double f(float v) { return double(v); }

}  // namespace

gfx::Path OneWaveLabView::wavePath(double c, double a) {
    gfx::Path p;
    // y grows downwards, so the path encloses the photo above the wave. The first control point,
    // at 1.1 * a, lies below the photo, yet the curve itself reaches only about 0.95 * a. With a =
    // 400 the edge starts at 352, swings down to about 380, back up to about 326 and ends at 336.
    p.moveTo({0, f(0.88f) * a});
    p.cubicTo({f(0.38f) * c, f(1.1f) * a}, {f(0.6f) * c, f(0.72f) * a}, {c, f(0.84f) * a});
    p.lineTo({c, 0});
    p.lineTo({0, 0});
    p.lineTo({0, f(0.8f) * a});
    p.close();
    return p;
}

gfx::Path OneWaveLabView::maskPath(double c, double a, double) const { return wavePath(c, a); }

void OneWaveLabView::initView() {
    initPhotoCaption(gfx::Color::displayP3(1, 1, 1, 1));
    titleFontSize = thumb() ? 12 : 32;
    subtitleFontSize = thumb() ? 8 : 16;
    mutableSettings().itemSpacing = thumb() ? 4 : 10;

    auto title = TextNode::make();
    title->alignment = 1;
    title->fontType = FontStyleTypeBold;
    title->wording = base::localized("Vistaloom Pro");
    title->fontSize = titleFontSize;
    title->paddingLeft = title->paddingTop = 0;
    title->textColorArray = {gfx::Color::displayP3(0, 0, 0, 1)};
    title->setupBounds();
    auto subtitle = TextNode::make();
    subtitle->alignment = 1;
    subtitle->paddingLeft = subtitle->paddingTop = 0;
    subtitle->fontType = FontStyleTypeRegular;
    subtitle->wording = PublicFunction::localTimeStringWithUTCTime(base::currentDate());
    subtitle->fontSize = subtitleFontSize;
    subtitle->textColorArray = {kSubtitleGrey};
    subtitle->setupBounds();
    // The title has to be added first: reloadTextView takes captions_[0] as the title and
    // captions_[1] as the subtitle.
    addCaption(title, 2);
    addCaption(subtitle, 2);
    if (thumb()) reloadDataAtIndex(-1);
}

void OneWaveLabView::reloadTextView() {
    if (captions_.size() < 2) return;
    InPlaceCaption& title = *captions_[0];
    InPlaceCaption& subtitle = *captions_[1];
    const gfx::Size t = title.measure(), st = subtitle.measure();
    const double W = bounds().width(), H = bounds().height();
    const double g = double(settings().itemSpacing);
    double ft = widthFit(t.width, W), fs = widthFit(st.width, W);
    const double limit = f(0.4f) * H;
    const double both = t.height * ft + st.height * fs;
    // The spacing keeps its size and only the texts shrink. With H = 500 the limit is 200; scaled
    // heights of 150 and 70 with g = 10 make 230, so k = 190 / 220 and the texts end at about
    // 129.5 and 60.5, which with the 10 fill the limit. The test for both > 0 keeps k from
    // dividing by zero.
    if (both + g > limit && both > 0) {
        const double k = (limit - g) / both;
        ft *= k;
        fs *= k;
    }
    const double corner = thumb() ? 2 : 3;
    title.layout(ft, {W / 2, ft * t.height / 2}, corner);
    subtitle.layout(fs, {W / 2, ft * t.height + g + fs * st.height / 2}, corner);
    titleScale = ft;
    subtitleScale = fs;
}

void OneWaveLabView::setupViews() {
    LabBaseView::setupViews();
    if (!itemView) return;
    itemView->setAllowTap(!thumb());
    // The captions are laid out before the block is measured, because blockHeight below adds up
    // the bounds of their item views.
    reloadTextView();
    const double W = bounds().width(), H = bounds().height();
    const double c = W - 2 * double(settings().paddingLeft);
    const double a = photoHeight(c);
    layoutPhoto({0, 0, c, a}, 0);
    const double g = double(settings().itemSpacing);
    double blockHeight = g;
    for (const auto& caption : captions_) blockHeight += caption->itemView->bounds().height();
    bottomView->setBounds({0, 0, W, blockHeight});
    // Centres the block between 0.9 of the photo's height, about where the wave runs, and the
    // canvas bottom. With H = 600 and a = 400 that is the middle of 360 and 600, so 480.
    bottomView->setCenter({W / 2, (H + 0.9 * a) / 2});
}

gfx::Size OneWaveLabView::canvasSizeForWidth(double width, double maxHeight) const {
    // Uses the same size rule as setup.size in registerLabs; a change to one must be made to both.
    return size_rules::wave(labSizeInput(*this, width, maxHeight, width)).size();
}

void OneWaveLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<OneWaveLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "oneWaveView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<OneWaveLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        return size_rules::wave(labSizeInput(view, context)).size();
    };
    setup.wire = [](LabBaseView& view, const std::weak_ptr<LabEditorHost>& host) {
        auto* wave = dynamic_cast<OneWaveLabView*>(&view);
        if (!wave) return;
        auto weak = wave->weakSelf<OneWaveLabView>();
        // The closure is stored in the view itself, so a strong pointer to the view would keep it
        // alive for good. Host and view are locked at the tap, and an edit whose host or view is
        // gone does nothing.
        auto edit = [host, weak](bool titleLine) {
            auto editor = host.lock();
            auto self = weak.lock();
            if (!editor || !self) return;
            editor->editCaptionNode(titleLine ? self->titleNode() : self->subtitleNode(), true, [weak] {
                if (auto again = weak.lock()) again->setupViews();
            });
        };
        wave->editTitleBlock = [edit] { edit(true); };
        wave->editSubtitleBlock = [edit] { edit(false); };
    };
    setup.hooks.panel.shotCaptions = [](LabBaseView& view, const std::string& title, const std::optional<std::string>& subtitle) {
        if (auto* wave = dynamic_cast<OneWaveLabView*>(&view)) wave->setShotCaptions(title, subtitle);
    };
    setup.hooks.panel.shotCaptionSubtitle = true;
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
