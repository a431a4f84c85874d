/*
 * Shows one photo with its shooting data as captions in one of eleven layouts, and exports the
 * result as a bitmap or a JPEG. initView builds the text nodes and views, updateExif fills the
 * texts, and setupViews measures the captions, scales the block and places it around or over the
 * photo. autoCanvasSize runs setupViews itself to learn the block's size. For export,
 * prepareWithMinWidth copies frames and caption pictures into a state object, from which either
 * render method draws. Both renders drop the caption pictures when they finish, so each render
 * needs a fresh preparation.
 */
#include "templates/collage-b/exif_lab_view.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "editor/lab_export_render.h"
#include "editor/lab_setup.h"
#include "platform/base/clock.h"
#include "platform/base/localization.h"
#include "platform/base/text.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/tap.h"
#include "toolkit/date_function.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

// The accent outlines the caption being edited and the idle border the others. The light and dark
// value colours are for the four smaller captions and the date, while the device and place use
// plain white or black.
const gfx::Color kAccent = gfx::Color::displayP3(4 / 255.0, 178 / 255.0, 106 / 255.0, 1);
const gfx::Color kIdleBorder = gfx::Color::displayP3(168 / 255.0, 174 / 255.0, 176 / 255.0, 1);
const gfx::Color kWhite = gfx::Color::displayP3(1, 1, 1, 1);
const gfx::Color kBlack = gfx::Color::displayP3(0, 0, 0, 1);
const gfx::Color kLightValue = gfx::Color::displayP3(240 / 255.0, 240 / 255.0, 240 / 255.0, 1);
const gfx::Color kDarkValue = gfx::Color::displayP3(37 / 255.0, 37 / 255.0, 37 / 255.0, 1);

// Everything the renders need from the view's layout, taken once by prepareWithMinWidth. Units are
// mixed: itemFrame and itemCorner are canvas points, while srcFrame, infoFrame and extraFrame are
// already multiplied by S.
struct ExifExportState : LabExportState {
    double S = 1;                 // export pixels per canvas point (after the cap)
    gfx::Rect itemFrame;          // photo rect, canvas points
    gfx::Rect srcFrame, infoFrame, extraFrame;   // pixels
    gfx::ImagePtr infoImage, extraImage;
    // In canvas points. The renders turn it into picture pixels through itemFrame's height, so the
    // two fields have to come from the same preparation.
    std::int64_t itemCorner = 0;
};

// In these layouts the captions lie on the photo itself. They start with light text, their icons
// are not tinted, and the canvas needs no extra room for them.
bool overPhoto(std::int64_t layout) { return layout >= 1 && layout <= 5; }

// Alignment is 0 for captions that start at the left, 1 for centred and 2 for right-hand ones,
// matching the way setupViews shifts the rows. Padding is zeroed because setupViews adds its own
// itemPadding around the block.
TextNodePtr captionNode(std::int64_t fontSize, const gfx::Color& colour, std::int64_t fontType, long alignment) {
    auto node = TextNode::make();
    node->forExif = true;
    node->paddingLeft = node->paddingTop = 0;
    node->fontSize = fontSize;
    node->textColorArray = {colour};
    node->fontType = fontType;
    node->alignment = alignment;
    return node;
}

// A missing value becomes one space. A value that is present but empty is passed through
// unchanged.
std::optional<std::string> orSpace(const std::optional<std::string>& text) {
    return text ? text : std::optional<std::string>(" ");
}

}  // namespace

// The number is forced into 1 to 11 here, so 0 becomes 1 and 14 becomes 11, and initView can store
// it in the settings as it is.
ExifLabView::ExifLabView(std::int64_t layout, bool thumb) : LabBaseView(thumb), initialLayout_(std::clamp<std::int64_t>(layout, 1, 11)) {}

// Once the settings exist they win over the constructor's value. They are clamped again on reading
// because they can be changed after initView.
std::int64_t ExifLabView::layout() const {
    const auto* s = settings().as<ExifLabSettings>();
    return s ? std::clamp<std::int64_t>(s->layout, 1, 11) : initialLayout_;
}

// Chinese puts the country first, other languages the locality. The second part is joined on only
// when it is not empty and the first has at least two characters: "Lyon" and "France" give "Lyon,
// France".
std::string ExifLabView::placeText(const ExifNode& node, bool chinese) {
    const std::string country = node.country.value_or(""), locality = node.locality.value_or("");
    std::string text = chinese ? country : locality;
    const std::string& second = chinese ? locality : country;
    if (!second.empty() && base::text::characterCount(text) >= 2) text += (chinese ? " \u2022 " : ", ") + second;
    return text;
}

void ExifLabView::initView() {
    LabBaseView::initView();
    // The layout has to be stored before anything asks layout(), which reads these settings. The
    // ratio -1 goes with the "Auto" label and leaves the canvas to be sized from the photo and its
    // captions.
    auto& s = mutableSettingsAs<ExifLabSettings>();
    s.layout = initialLayout_;
    s.allowPaddingAll = s.allowPaper = s.allowCanvasRatio = s.autoCanvasRatio = true;
    s.maxNodeCount = 1;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.canvasColorArray = {kWhite};
    setBackgroundColor(kWhite);
    if (thumb()) {
        // The division is done in float and then widened, so the value differs slightly from a
        // double 4.0 / 3.0. Compare it only with a number made the same way.
        s.canvasRatio = s.itemRatio = double(4.0f / 3.0f);
        s.itemRatioString = "4:3";
    }
    const std::int64_t L = s.layout;

    // initView can run again on the same view, so each old container is taken out before its
    // replacement goes in. The old itemView leaves with contentView, its parent.
    if (contentView) contentView->removeFromSuperview();
    contentView = ui::make<ui::View>(gfx::Rect{});
    addSubview(contentView);
    auto node = LabNode::make();
    if (thumb())
        node->setupWithPhoto(labDemoImage(1), s.itemRatio);
    else
        node->reloadWithTargetRatio(s.itemRatio);
    nodeArray = {node};
    itemView = ui::make<LabItemView>(gfx::Rect{});
    itemView->setItemTintColor(kBlack);
    itemView->setThumb(thumb());
    itemView->setAllowTap(!thumb());
    // Remembers the picture on display. The renders fall back on it when the node has neither a
    // library asset nor an image of its own. The view owns itemView, which holds this block, so a
    // strong capture would form a cycle.
    itemView->updateBlock = [weak = weakSelf<ExifLabView>()](LabItemView* view) {
        auto self = weak.lock();
        if (self && view && view->imageView()) self->srcImage = view->imageView()->image();
    };
    itemView->tapBlock = [weak = weakSelf<ExifLabView>()](LabItemView*) {
        if (auto self = weak.lock()) self->photoTapAction();
    };
    contentView->addSubview(itemView);

    if (infoView) infoView->removeFromSuperview();
    infoView = ui::make<ui::View>(gfx::Rect{});
    infoView->setClipsToBounds(true);
    infoView->layer()->setBorderColor(kAccent);
    infoView->layer()->setBorderWidth(0);
    addSubview(infoView);
    if (extraView) extraView->removeFromSuperview();
    extraView = ui::make<ui::View>(gfx::Rect{});
    addSubview(extraView);

    // Colours and alignment are settled once from the layout and given to all the nodes below; a
    // later colour change goes through applyCaptionColours.
    const bool over = overPhoto(L);
    const gfx::Color title = over ? kWhite : kBlack, value = over ? kLightValue : kDarkValue;
    const long alignment = (L == 3 || L == 4 || L == 6 || L == 7 || L == 11) ? 2 : (L == 5 || L == 10) ? 1 : 0;
    // Sample data, shown until updateExif is called with a real node.
    exifNode = std::make_shared<ExifNode>();
    exifNode->device = "Nikon";
    exifNode->aperture = "f1.4";
    exifNode->exposure = "1/10s";
    exifNode->focal = "35mm";
    exifNode->iso = "520";
    exifNode->time = PublicFunction::timeStringWithDate(base::Date{base::Clock::wallNow()});
    exifNode->country = base::localized("Vistaloom");
    // This order is shared by textNodeArray, the rows, icons and labels, updateExif and the
    // editing index: 0 is the device, 4 the ISO value. Reordering one means reordering them all.
    // The device has no icon.
    static const char* const kTags[] = {"Device", "Aperture", "Shutter", "Lens", "ISO"};
    static const char* const kIcons[] = {nullptr, "aperture", "exposure", "lens", "iso"};
    textNodeArray.clear();
    for (std::size_t i = 0; i < 5; ++i) {
        auto caption = captionNode(i == 0 ? titleFontSize : subtitleFontSize, i == 0 ? title : value, i == 0 ? 2 : 0, alignment);
        caption->tagString = base::localized(kTags[i]);
        if (kIcons[i]) caption->icon = gfx::imageNamed(kIcons[i]);
        textNodeArray.push_back(caption);
    }
    locationNode = captionNode(titleFontSize, title, 2, 0);
    dateNode = captionNode(subtitleFontSize, value, 0, 0);
    // The order matters: buildLabels takes the separators' colour from textNodeArray[1] and puts
    // its views into infoView and extraView, and updateExif then writes to the labels just made.
    buildLabels();
    updateExif(exifNode);

    if (mskButton) mskButton->removeFromSuperview();
    // Starts hidden and is stretched over the whole canvas by setupViews. When shown, it takes the
    // taps meant for the photo and captions. It is disabled while clickBlock runs, so a second tap
    // in that time does nothing.
    mskButton = ui::make<ui::Button>();
    mskButton->setHidden(true);
    mskButton->addTarget(
        [weak = weakSelf<ExifLabView>()](ui::Control& sender, const ui::Event*) {
            auto self = weak.lock();
            if (!self) return;
            sender.setEnabled(false);
            if (self->clickBlock) self->clickBlock(*self);
            sender.setEnabled(true);
        },
        ui::ControlEvents::TouchUpInside);
    addSubview(mskButton);

    // A thumbnail loads its demo photo now and gets no dark mode button, which leaves modeView and
    // modeButton null; the code that uses them checks for that.
    if (thumb())
        reloadDataAtIndex(-1);
    else
        initModeView();
}

// Rows and separators from an earlier call are removed here. The place and date labels are not,
// because initView puts a new extraView in place before each call.
void ExifLabView::buildLabels() {
    for (const auto& v : titleViewArray) v->removeFromSuperview();
    for (const auto& v : lineArray) v->removeFromSuperview();
    titleViewArray.clear();
    iconViewArray.clear();
    titleLabelArray.clear();
    lineArray.clear();
    auto makeLabel = [this](std::shared_ptr<ui::View> parent) {
        auto label = ui::make<ui::Label>(gfx::Rect{});
        label->layer()->setBorderColor(kAccent);
        label->layer()->setBorderWidth(0);
        label->setUserInteractionEnabled(!thumb());
        // The raw pointer is used only to tell which label was tapped. A shared pointer here could
        // keep the label alive through its own recognizer.
        label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
            [weak = weakSelf<ExifLabView>(), raw = label.get()](ui::GestureRecognizer&) {
                if (auto self = weak.lock()) self->textTapAction(raw);
            }));
        parent->addSubview(label);
        return label;
    };
    for (std::size_t i = 0; i < 5; ++i) {
        auto row = ui::make<ui::View>(gfx::Rect{});
        row->setClipsToBounds(true);
        infoView->addSubview(row);
        auto icon = ui::make<ui::ImageView>(gfx::Rect{});
        icon->setContentMode(ui::ContentMode::ScaleAspectFit);
        row->addSubview(icon);
        titleViewArray.push_back(row);
        iconViewArray.push_back(icon);
        titleLabelArray.push_back(makeLabel(row));
    }
    // Three separators stand between the four smaller captions. They stay hidden until setupViews
    // finds a layout that sets those captions in a row.
    for (int i = 0; i < 3; ++i) {
        auto line = ui::make<ui::View>(gfx::Rect{});
        line->setHidden(true);
        line->layer()->setCornerRadius(1);
        line->setClipsToBounds(true);
        line->setBackgroundColor(textNodeArray[1]->textColor().withAlpha(0.35));
        infoView->addSubview(line);
        lineArray.push_back(line);
    }
    locationLabel = makeLabel(extraView);
    dateLabel = makeLabel(extraView);
}

// The button is a blurred disc whose left half is covered by a solid one, cut round by the radius
// of 20 on a 40 point square. modeButton is added last so that it lies on top and gets the taps.
void ExifLabView::initModeView() {
    if (modeView) modeView->removeFromSuperview();
    modeView = ui::make<ui::View>(gfx::Rect{0, 0, 40, 40});
    modeView->layer()->setCornerRadius(20);
    modeView->setClipsToBounds(true);
    modeView->layer()->setBorderWidth(1);
    modeView->layer()->setBorderColor(gfx::Color::displayP3(235 / 255.0, 239 / 255.0, 242 / 255.0, 1));
    modeBlurView = ui::make<ui::VisualEffectView>(gfx::Rect{0, 0, 40, 40}, ui::BlurStyle::Light);
    modeView->addSubview(modeBlurView);
    modeBgView = ui::make<ui::View>(gfx::Rect{0, 0, 20, 40});
    modeBgView->setBackgroundColor(kDarkValue);
    modeView->addSubview(modeBgView);
    modeButton = ui::make<ui::Button>(gfx::Rect{0, 0, 40, 40});
    modeButton->addTarget(
        [weak = weakSelf<ExifLabView>()](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->modeAction();
        },
        ui::ControlEvents::TouchUpInside);
    modeView->addSubview(modeButton);
    addSubview(modeView);
}

void ExifLabView::setThumb(bool thumb) {
    LabBaseView::setThumb(thumb);
    if (modeView) modeView->setHidden(thumb);
}

// The button's selected flag is the only record of the mode, so a view without the button counts
// as light.
bool ExifLabView::darkMode() const { return modeButton && modeButton->isSelected(); }

// The colour goes into the settings first and setupContainerBackground then shows it. The captions
// follow with the opposite tone. The button is disabled meanwhile to keep a second tap out.
void ExifLabView::modeAction() {
    if (!modeButton) return;
    modeButton->setEnabled(false);
    const bool dark = !modeButton->isSelected();
    modeButton->setSelected(dark);
    modeBgView->setBackgroundColor(dark ? kWhite : kDarkValue);
    modeBlurView->setStyle(dark ? ui::BlurStyle::Dark : ui::BlurStyle::Light);
    editSettings<ExifLabSettings>([dark](ExifLabSettings& s) {
        s.canvasColorArray = {dark ? gfx::Color::displayP3(16 / 255.0, 16 / 255.0, 16 / 255.0, 1) : kWhite};
    });
    setupContainerBackground();
    applyCaptionColours(dark ? kWhite : kBlack, dark ? kLightValue : kDarkValue);
    modeButton->setEnabled(true);
}

// Each node's colour is changed before its label and icon are rebuilt, because the label text and,
// outside layouts 1 to 5, the icon tint are read back from the node.
void ExifLabView::applyCaptionColours(const gfx::Color& title, const gfx::Color& value) {
    for (std::size_t i = 0; i < textNodeArray.size(); ++i) {
        textNodeArray[i]->textColorArray = {i == 0 ? title : value};
        reloadInfoLabel(i);
    }
    for (const auto& line : lineArray) line->setBackgroundColor(value.withAlpha(0.35));
    for (std::size_t i = 0; i < iconViewArray.size(); ++i) iconViewArray[i]->setImage(iconFor(i));
    locationNode->textColorArray = {title};
    dateNode->textColorArray = {value};
    reloadExtraLabels();
}

// Gives null for a caption without an icon, which empties the image view. Layouts 1 to 5 return
// the stored picture; the others return a copy tinted with the caption's current text colour, so
// it has to be fetched again after a colour change.
gfx::ImagePtr ExifLabView::iconFor(std::size_t index) const {
    if (index >= textNodeArray.size() || !textNodeArray[index]->icon) return nullptr;
    const gfx::ImagePtr& icon = textNodeArray[index]->icon;
    return overPhoto(layout()) ? icon : ImageCategory::changedWithTintColor(icon, textNodeArray[index]->textColor());
}

// A null node is ignored and the old texts stay. Only the place and date labels are refreshed
// here. The other five are rewritten by setupViews, which has to run anyway because new wording
// changes the block's size.
void ExifLabView::updateExif(const ExifNodePtr& node) {
    if (!node) return;
    exifNode = node;
    const std::int64_t L = layout();
    textNodeArray[0]->wording = orSpace(node->device);
    textNodeArray[1]->wording = orSpace(node->aperture);
    textNodeArray[2]->wording = orSpace(node->exposure);
    textNodeArray[3]->wording = orSpace(node->focal);
    // In a row the number has to explain itself, so 520 is shown as "ISO 520". The stacked layouts
    // show the bare number.
    if (isRowLayout(L))
        textNodeArray[4]->wording = node->iso ? std::optional<std::string>("ISO " + *node->iso) : std::optional<std::string>(" ");
    else
        textNodeArray[4]->wording = orSpace(node->iso);
    locationNode->wording = placeText(*node, PublicFunction::isChinese());
    dateNode->wording = orSpace(node->time);
    reloadExtraLabels();
}

void ExifLabView::reloadInfoLabel(std::size_t index) {
    if (index < titleLabelArray.size())
        titleLabelArray[index]->setAttributedText(textNodeArray[index]->attributedTextWithLineSpacing(0));
}

void ExifLabView::reloadExtraLabels() {
    if (locationLabel) locationLabel->setAttributedText(locationNode->attributedTextWithLineSpacing(0));
    if (dateLabel) dateLabel->setAttributedText(dateNode->attributedTextWithLineSpacing(0));
}

void ExifLabView::reloadAllText() {
    for (std::size_t i = 0; i < textNodeArray.size(); ++i) reloadInfoLabel(i);
    reloadExtraLabels();
}

// Indices 0 to 4 are the captions in array order, 5 is the place and 6 the date. Any other index
// means that no text is being edited and gives null.
TextNodePtr ExifLabView::editingTextNode() const {
    const long i = editingIndex();
    if (i >= 0 && i < 5) return textNodeArray[std::size_t(i)];
    if (i == 5) return locationNode;
    if (i == 6) return dateNode;
    return nullptr;
}

// Finds the tapped label by address, makes it the edited one and passes its node to editTextBlock.
// The changed flag compares the index before and after: going from ISO to the date is 4 to 6 and
// gives true, and a second tap on the date gives false. An unknown view sends a null node with
// false.
void ExifLabView::textTapAction(const ui::View* tapped) {
    TextNodePtr node;
    bool changed = false;
    const long before = editingIndex();
    if (tapped && tapped == locationLabel.get()) {
        changed = before != 5;
        setEditingIndex(5);
        locationLabel->layer()->setBorderWidth(1);
        locationLabel->layer()->setBorderColor(kAccent);
        dateLabel->layer()->setBorderWidth(1);
        dateLabel->layer()->setBorderColor(kIdleBorder);
        node = locationNode;
    } else if (tapped && tapped == dateLabel.get()) {
        changed = before != 6;
        setEditingIndex(6);
        locationLabel->layer()->setBorderWidth(1);
        locationLabel->layer()->setBorderColor(kIdleBorder);
        dateLabel->layer()->setBorderWidth(1);
        dateLabel->layer()->setBorderColor(kAccent);
        node = dateNode;
    } else {
        for (std::size_t i = 0; i < titleLabelArray.size(); ++i) {
            if (tapped != titleLabelArray[i].get()) continue;
            changed = before != long(i);
            setEditingIndex(long(i));
            for (const auto& label : {locationLabel, dateLabel}) {
                label->layer()->setBorderWidth(1);
                label->layer()->setBorderColor(kIdleBorder);
            }
            node = textNodeArray[i];
        }
    }
    if (editTextBlock) editTextBlock(node, changed);
    // Drawn after the callback and from a fresh editingIndex(), so the accent follows whatever
    // index the callback leaves. When the place or date is being edited, no row matches and all
    // five are idle.
    for (std::size_t i = 0; i < titleLabelArray.size(); ++i) {
        titleLabelArray[i]->layer()->setBorderWidth(1);
        titleLabelArray[i]->layer()->setBorderColor(long(i) == editingIndex() ? kAccent : kIdleBorder);
    }
}

// The first tap selects the photo as index 0 and a tap while the index is already 0 ends editing.
// The device caption has index 0 too, so a photo tap during its editing also ends it. selectBlock
// runs in both cases.
void ExifLabView::photoTapAction() {
    if (editingIndex() != 0)
        setEditingIndex(0);
    else
        endEditingView();
    if (selectBlock && !nodeArray.empty()) selectBlock(nodeArray.front());
}

// Tapping a caption outlines all seven labels, so ending the edit has to clear all seven, not just
// the edited one.
void ExifLabView::endEditingView() {
    LabBaseView::endEditingView();
    for (const auto& label : titleLabelArray) label->layer()->setBorderWidth(0);
    if (locationLabel) locationLabel->layer()->setBorderWidth(0);
    if (dateLabel) dateLabel->layer()->setBorderWidth(0);
    if (infoView) infoView->layer()->setBorderWidth(0);
}

// There is one photo, so the index matters only to the base class. An empty node array configures
// the item view with null.
void ExifLabView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (itemView) itemView->configWithNode(nodeArray.empty() ? nullptr : nodeArray.front(), true);
}

// Half the width, with the fraction cut off: 301 points allow a corner of 150.
long ExifLabView::maxItemCorner() const { return itemView ? long(itemView->bounds().width() / 2) : 0; }
long ExifLabView::maxItemSpacing() const { return long(bounds().width() / 2); }

// The shadow belongs to contentView, which setupViews fits to the photo, so it falls around the
// photo and not around the canvas.
void ExifLabView::setupShadow() {
    LabBaseView::setupShadow();
    if (!contentView) return;
    const LabSettings& s = settings();
    contentView->layer()->setShadowColor(s.shadowColor);
    contentView->layer()->setShadowRadius(double(s.shadowRadius));
    contentView->layer()->setShadowOpacity(s.shadowOpacity);
    contentView->layer()->setShadowOffset(s.shadowOffset);
}

void ExifLabView::setItemCorner(std::int64_t corner) {
    LabBaseView::setItemCorner(corner);
    if (itemView) itemView->setItemCorner(corner);
}

// Tries the chosen item ratio, then the photo's own, then 1. The result is above zero in every
// case, which the divisions in photoRect and autoCanvasSize depend on.
double ExifLabView::photoRatio() const {
    const double r = settings().itemRatio;
    if (r > 0) return r;
    const double src = nodeArray.empty() ? 1 : nodeArray.front()->srcRatio();
    return src > 0 ? src : 1;
}

// Layouts 1 to 5 fill the canvas inside the paddings, 6 to 9 use the full height and leave a strip
// beside the photo, and the rest use the full width and leave room below. A 400 by 220 canvas with
// paddings of 10 and ratio 1.5 gives a 300 by 200 photo, at x = 10 in layout 8 and x = 90 in
// layout 6. Layouts 6 and 7 use the left padding as the right margin.
gfx::Rect ExifLabView::photoRect(std::int64_t layout, gfx::Size canvas, double L, double R, double T, double B, double r) {
    const double W = canvas.width, H = canvas.height;
    if (layout <= 5) return {L, T, W - L - R, H - T - B};
    if (layout <= 9) {
        const double ph = H - T - B, pw = ph * r;
        return layout <= 7 ? gfx::Rect{W - L - pw, T, pw, ph} : gfx::Rect{L, T, pw, ph};
    }
    const double pw = W - L - R;
    return {L, T, pw, pw / r};
}

void ExifLabView::setupViews() {
    LabBaseView::setupViews();
    // The base class can ask for a layout before initView has built the views. The loops below
    // index five text nodes without further checks.
    if (!infoView || textNodeArray.size() < 5) return;
    const std::int64_t L = layout();
    const LabSettings& st = settings();
    const bool rows = isRowLayout(L), icons = isIconLayout(L);
    const gfx::Rect canvas = bounds();
    contentView->setFrame(canvas);
    mskButton->setFrame(canvas);

    // Rows of the block, unscaled.
    infoView->setTransform(gfx::AffineTransform::identity());
    // x and y are the next row's corner, and column keeps the furthest right edge of the stacked
    // rows. All of this is measured at full size; the scale comes at the end.
    double x = itemPadding, y = itemPadding, column = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        const TextNodePtr& node = textNodeArray[i];
        // Measures the text first, because the row width on the next lines is taken from the
        // node's bounds.
        node->setupBounds();
        const double b = i == 0 ? 38 : 34;
        // Captions with an icon are 34 points wider. The icon is 0.8 * 34 = 27.2 points square
        // with its centre 13.6 from the edge, so it touches the row's edge and leaves 6.8 points
        // before the text.
        const double a = node->bounds.width() + (i > 0 && icons ? 34 : 0);
        titleViewArray[i]->setHidden(false);
        titleViewArray[i]->setFrame({x, y, a, b});
        const auto& icon = iconViewArray[i];
        icon->setImage(iconFor(i));
        icon->setBounds({0, 0, 0.8 * b, 0.8 * b});
        icon->setHidden(!icons || i == 0);
        if (L == 2 || L == 9) icon->setCenter({0.4 * b, 0.5 * b});
        if (L == 4 || L == 7) icon->setCenter({a - 0.4 * b, 0.5 * b});
        reloadInfoLabel(i);
        if (L == 2 || L == 9) {
            const double l = i > 0 ? b : 0;
            titleLabelArray[i]->setFrame({l, 0, a - l, b});
        } else if (L == 4 || L == 7) {
            const double c = i > 0 ? 34 : 0;
            titleLabelArray[i]->setFrame({0, 0, a - c, b});
        } else {
            titleLabelArray[i]->setFrame({0, 0, a, b});
        }
        if (rows) {
            // In row layouts the device has the first line to itself, and the pen then returns to
            // the left edge for the other four.
            if (i == 0) {
                x = itemPadding;
                y = itemPadding + 38 + textItemSpacingY;
            } else {
                x += a;
                // Captions 1 to 3 are each followed by a gap with a separator in its middle.
                // Caption 4 ends the line, so nothing is added after it.
                if (i <= 3) {
                    lineArray[i - 1]->setBounds({0, 0, 2, 0.4 * b});
                    lineArray[i - 1]->setCenter({x + textItemSpacingX / 2, y + b / 2});
                    x += textItemSpacingX;
                }
            }
        } else {
            y += b + textItemSpacingY;
            column = std::max(column, titleViewArray[i]->frame().maxX());
        }
    }
    double bw = 0, bh = 0;
    if (rows) {
        bw = titleViewArray[4]->frame().maxX() + itemPadding;
        bh = titleViewArray[4]->frame().maxY() + itemPadding;
    } else {
        bw = column + itemPadding;
        // y has already moved past the gap after the last row, so that gap is taken off before the
        // bottom padding is added.
        bh = y - textItemSpacingY + itemPadding;
    }
    for (const auto& line : lineArray) line->setHidden(!rows);
    // Right-aligned rows can be moved only now, since the block's width depends on the widest of
    // them. In a block 200 wide with padding 10, a row of 120 moves to x = 70.
    if (L == 3 || L == 4 || L == 6 || L == 7) {
        for (const auto& row : titleViewArray) {
            gfx::Rect f = row->frame();
            row->setFrame({bw - itemPadding - f.width(), f.y(), f.width(), f.height()});
        }
    } else if (L == 5 || L == 10) {
        const gfx::Rect f = titleViewArray[0]->frame();
        titleViewArray[0]->setFrame({(bw - f.width()) / 2, f.y(), f.width(), f.height()});
    } else if (L == 11) {
        const gfx::Rect f = titleViewArray[0]->frame();
        titleViewArray[0]->setFrame({bw - itemPadding - f.width(), f.y(), f.width(), f.height()});
    }

    // The photo and the allowance.
    const double pl = double(st.paddingLeft), pr = double(st.paddingRight), pt = double(st.paddingTop),
                 pb = double(st.paddingBottom), s = double(st.itemSpacing);
    const gfx::Rect photo = photoRect(L, canvas.size, pl, pr, pt, pb, photoRatio());
    const double W = canvas.width(), H = canvas.height(), pw = photo.width(), ph = photo.height();
    // The room the block may take, as a share of the photo where it lies on or below it. Layouts 6
    // to 9 get nine tenths of the strip the photo leaves free beside it.
    double mw = 0.6 * pw, mh = 0.8 * ph;
    if (L == 5 || L == 10) mw = 0.7 * pw, mh = ph;
    if (L >= 6 && L <= 9) mw = 0.9 * (W - pl - pr - pw), mh = 0.8 * ph;
    if (L == 11) mw = 0.5 * pw, mh = ph;
    // The block is shrunk to fit but never enlarged. Width is tried first, then the height that
    // results: a 400 by 200 block allowed 240 by 100 gets kx = 0.6, is still 120 high, and ends
    // with k = 0.5.
    const double kx = bw > mw && bw > 0 ? mw / bw : 1;
    const double k = bh * kx > mh && bh > 0 ? mh / bh : kx;
    infoScale = k;

    // The position is where the anchor lands, and the scaling is done about it. Left-hand blocks
    // therefore keep their left edge in place and right-hand ones their right edge, whatever k is.
    gfx::Point anchor{0, 0.5}, position;
    switch (L) {
    case 1: case 2: position = {pl + s, H / 2}; break;
    case 3: case 4: anchor = {1, 0.5}; position = {W - pr - s, H / 2}; break;
    // Half the scaled height is added to the spacing, so the bottom edge stays s above the canvas
    // edge. With H = 600, s = 20, k = 0.5 and bh = 100 the centre is 555 and the edge 580.
    case 5: anchor = {0.5, 0.5}; position = {W / 2, H - s - k * bh / 2}; break;
    // Beside the photo the gap shrinks with the block, while below it the gap stays s.
    // autoCanvasSize reserves room by the same two rules.
    case 6: case 7: anchor = {1, 0.5}; position = {W - pl - pw - s * k, H / 2}; break;
    case 8: case 9: position = {pl + pw + s * k, H / 2}; break;
    case 10: anchor = {0.5, 0.5}; position = {W / 2, pt + ph + s + k * bh / 2}; break;
    default: anchor = {1, 0.5}; position = {W - pl, pt + ph + s + k * bh / 2}; break;
    }
    infoView->layer()->setAnchorPoint(anchor);
    // The bounds keep the unscaled size and the transform alone does the shrinking. autoCanvasSize
    // relies on this when it reads the bounds and works out its own scale.
    infoView->setBounds({0, 0, bw, bh});
    infoView->setCenter(position);
    infoView->setTransform(gfx::AffineTransform::scale(k, k));
    contentView->setFrame(photo);
    itemView->setFrame({0, 0, pw, ph});
    itemView->setItemCorner(itemCorner());

    // The place and date (layout 11).
    extraView->setHidden(L != 11);
    extraView->setTransform(gfx::AffineTransform::identity());
    const gfx::Size placeFit = locationLabel->sizeThatFits({999, 99}), dateFit = dateLabel->sizeThatFits({999, 99});
    // The minimum of 30 points leaves even an empty place or date with an area that can be tapped.
    const double placeWidth = std::max(30.0, placeFit.width), dateWidth = std::max(30.0, dateFit.width);
    locationLabel->setFrame({itemPadding, itemPadding, placeWidth, 38});
    dateLabel->setFrame({itemPadding, locationLabel->frame().maxY() + textItemSpacingY, dateWidth, 34});
    extraView->layer()->setAnchorPoint({0, 0.5});
    // Has the caption block's height, scale and vertical centre, which puts the place label level
    // with the device caption on the other side of the canvas.
    extraView->setBounds({0, 0, std::max(placeWidth, dateWidth) + 2 * itemPadding, bh});
    extraView->setCenter({pl, infoView->center().y});
    extraView->setTransform(gfx::AffineTransform::scale(k, k));

    tempHeight = 2 * pt + ph + bh * k;
    if (modeView) {
        // The button's centre is 35 points in from the photo's top right corner, a margin of 15
        // plus its radius of 20.
        modeView->setCenter({photo.maxX() - 15 - 20, photo.y() + 15 + 20});
        bringSubviewToFront(modeView);
    }
    // Comes after the mode button has been raised, so that mskButton covers that one too when it
    // is shown.
    bringSubviewToFront(mskButton);
}

// Finds the canvas that holds the photo and its captions within width and maxHeight. From layout 6
// on this is more than a query: it changes the view's frame and lays the view out.
gfx::Size ExifLabView::autoCanvasSize(double width, double maxHeight) {
    const LabSettings& st = settings();
    const double L = double(st.paddingLeft), R = double(st.paddingRight), T = double(st.paddingTop),
                 B = double(st.paddingBottom), s = double(st.itemSpacing);
    const double r = photoRatio();
    double pw = width - L - R, ph = pw / r;
    // The photo is fitted to the width first. If that is too high, the height limit decides and
    // the width follows from the ratio.
    if (ph + T + B > maxHeight) {
        ph = maxHeight - T - B;
        pw = ph * r;
    }
    gfx::Size size{pw + L + R, ph + T + B};
    const std::int64_t layoutNow = layout();
    if (layoutNow < 6) return size;
    // A provisional layout gives the block's size.
    setFrame({gfx::Point{}, size});
    // Only the bounds are read afterwards. They come from the texts and not from the canvas, so
    // the provisional frame does not distort them. The scale is worked out anew below, as the
    // captions have no strip of their own yet.
    setupViews();
    const double bw = infoView->bounds().width(), bh = infoView->bounds().height();
    const double mw = layoutNow <= 9 ? (pw - s) / 2 : (layoutNow == 10 ? 0.7 : 0.5) * pw, mh = 0.6 * ph;
    const double kx = bw > mw && bw > 0 ? mw / bw : 1;
    const double k = bh * kx > mh && bh > 0 ? mh / bh : kx;
    if (layoutNow <= 9) {
        double w = size.width + bw * k + s * k;
        // When photo and captions exceed the width, the captions keep their size and the photo
        // gives way. With width 400, paddings and spacing 10, ratio 1 and a 200 by 100 block, k is
        // 0.925 and the captions take 194.25, which leaves a photo of 185.75 and a canvas height
        // of 205.75.
        if (w > width) {
            const double extra = bw * k + s * k;
            pw = std::max(0.0, width - L - R - extra);
            ph = pw / r;
            w = width;
            return {w, ph + T + B};
        }
        return {w, size.height};
    }
    double h = size.height + bh * k + s;
    // The same trade for captions below the photo. With paddings of 10, ratio 1 and a limit of
    // 450, a photo of 380 and 70 for the captions and gap would need 470, so the photo drops to
    // 360 and the canvas becomes 380 by 450.
    if (h > maxHeight) {
        const double extra = bh * k + s;
        ph = std::max(0.0, maxHeight - T - B - extra);
        pw = ph * r;
        return {pw + L + R, maxHeight};
    }
    return {size.width, h};
}

// --- Export ----------------------------------------------------------------------------------------

LabExportStatePtr ExifLabView::makeExportState() const { return std::make_shared<ExifExportState>(); }

// The size comes from the photo's own resolution; minWidth goes no further than the base class.
// The live views are read here and not in the renders, so the layout has to be finished before
// this call.
gfx::Size ExifLabView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    // The cast is unchecked and relies on makeExportState creating this very type.
    auto& state = static_cast<ExifExportState&>(preparingState());
    // Without a laid-out photo the size stays zero, and both renders refuse a state whose sides
    // are under one pixel.
    if (!itemView || nodeArray.empty() || !(itemView->bounds().width() > 0)) {
        state.pixelSize = {};
        return {};
    }
    const LabNode& node = *nodeArray.front();
    // Photo pixels per canvas point. The sides are computed as crop pixels x side / slot width, so
    // that a side the crop fills exactly is not lost to the rounding of the quotient.
    const double cropPixels = std::floor(std::floor(double(node.srcWidth())) * node.widthRatio);
    const double itemWidth = itemView->bounds().width();
    // S is the scale for all the frames below. A source 4000 pixels wide with half of it in the
    // crop gives 2000; on a slot of 250 points S is 8, and a canvas of 300 points becomes 2400
    // pixels.
    double S = cropPixels / itemWidth;
    gfx::Size size{std::floor(cropPixels * viewSize.width / itemWidth), std::floor(cropPixels * viewSize.height / itemWidth)};
    // Above the editor's pixel cap the whole picture is scaled down to it.
    if (const double f = exportScaleFactor(size.width, size.height); f < 1) {
        S *= f;
        size = {std::floor(S * viewSize.width), std::floor(S * viewSize.height)};
    }
    state.S = S;
    state.itemFrame = contentView->frame();
    auto scaled = [S](const gfx::Rect& r) { return gfx::Rect{S * r.x(), S * r.y(), S * r.width(), S * r.height()}; };
    state.srcFrame = scaled(state.itemFrame);
    state.infoFrame = scaled(infoView->frame());
    state.extraFrame = scaled(extraView->frame());
    // The captions are turned into pictures now, so the renders need no views. A hidden extraView
    // gives null and is skipped when drawing.
    state.infoImage = PublicFunction::screenshotWithView(infoView, 0);
    state.extraImage = extraView->isHidden() ? nullptr : PublicFunction::screenshotWithView(extraView, 0);
    state.itemCorner = itemCorner();
    state.srcImage = srcImage;
    state.pixelSize = size;
    return size;
}

// Draws the prepared state into a bitmap and ignores its argument. Gives null when nothing was
// prepared, when a side is under one pixel or when no bitmap can be created.
gfx::ImagePtr ExifLabView::labScreenshotWithMinWidth(double) {
    auto state = std::dynamic_pointer_cast<ExifExportState>(exportState());
    if (!state || !(state->pixelSize.width >= 1) || !(state->pixelSize.height >= 1)) return nullptr;
    state->missingPhotoCount = 0;
    state->imageInfo.reset();
    gfx::ImagePtr picture = state->srcImage;
    const LabNodePtr node = state->nodeArray.empty() ? nullptr : state->nodeArray.front();
    if (node && node->asset()) {
        bool delivered = false;
        // The request is synchronous, which is what allows the block to write to local variables
        // by reference and delivered to be read straight after it. Empty or undecodable data
        // leaves delivered false; the photo is then counted as missing and the rest is still
        // drawn.
        ImageManager::sharedInstance().getOriginalFromAsset(
            *node->asset(), /*synchronous=*/true,
            [&](const base::Value::Data& data, const std::string&, const base::Value&) {
                if (data.empty()) return;
                gfx::DecodeOptions options;
                options.readProperties = true;
                gfx::DecodeResult decoded = gfx::decodeImage(data, options);
                if (!decoded) return;
                delivered = true;
                picture = ImageCategory::fixOrientation(decoded->image);
                if (const auto* d = decoded->properties.dictionary(); d && !d->empty()) state->imageInfo = decoded->properties;
            });
        if (!delivered) {
            state->missingPhotoCount = 1;
            picture = nullptr;
        }
    } else if (node && node->image()) {
        picture = node->image();
    }
    if (picture && node) {
        const gfx::Rect clip = node->clipRect();
        const gfx::Size px = picture->pixelSize();
        // clipRect is in the node's source pixels, but the picture at hand may have another size.
        // A source width of 2000 and a picture of 4000 give k = 2, so a clip at x = 100 is cut at
        // 200.
        const double k = px.width / std::max(1.0, double(node->srcWidth()));
        const gfx::Rect scaledClip{clip.x() * k, clip.y() * k, clip.width() * k, clip.height() * k};
        // A crop within 5 pixels of the whole picture on both axes is not cut.
        if (std::abs(px.width - scaledClip.width()) > 5 || std::abs(px.height - scaledClip.height()) > 5)
            picture = ImageCategory::croppedImage(picture, scaledClip);
    }
    const int W = int(state->pixelSize.width), H = int(state->pixelSize.height);
    auto context = gfx::BitmapContext::create(W, H, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3(),
                                              gfx::BitmapContext::Origin::TopLeft);
    if (!context) return nullptr;
    const LabSettings& st = *state->settings;
    if (state->allowCanvasBg && state->bgGradientImg)
        context->drawImage({0, 0, double(W), double(H)}, state->bgGradientImg);
    else {
        context->setFillColor(st.canvasColorArray.empty() ? kWhite : st.canvasColorArray.front());
        context->fillRect({0, 0, double(W), double(H)});
    }
    if (picture) {
        // The corner is applied to the picture before it is scaled into its frame, so it is
        // converted to picture pixels: 12 points on a slot 300 points high become 120 on a picture
        // of 3000 rows.
        if (state->itemCorner > 0 && state->itemFrame.height() > 0)
            picture = ImageCategory::imageWithCornerRadius(picture, std::floor(picture->pixelSize().height / state->itemFrame.height() *
                                                                double(state->itemCorner)));
        context->drawImage(state->srcFrame, picture);
    }
    if (state->infoImage) context->drawImage(state->infoFrame, state->infoImage);
    if (state->extraImage) context->drawImage(state->extraFrame, state->extraImage);
    // The pictures are released as soon as they are drawn, so a second render from this state
    // would have no captions.
    state->infoImage = nullptr;
    state->extraImage = nullptr;
    return context->makeImage();
}

// Builds the same picture as a layer tree and encodes it as JPEG. A library photo is drawn in
// bands, anything else as one tree. A state that cannot be rendered gives no bytes and a message
// in error, if the caller passed one.
std::vector<std::uint8_t> ExifLabView::labJPEGWithMinWidth(double, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<ExifExportState>(exportState());
    if (!state || !(state->pixelSize.width >= 1) || !(state->pixelSize.height >= 1)) {
        if (error) *error = state ? "the export has no pixels" : "no export was prepared";
        return {};
    }
    state->missingPhotoCount = 0;
    state->imageInfo.reset();
    const int W = int(state->pixelSize.width), H = int(state->pixelSize.height);
    const gfx::Rect slot = state->srcFrame;   // export pixels, top-left origin
    const LabNodePtr node = state->nodeArray.empty() ? nullptr : state->nodeArray.front();
    const bool library = node && node->asset() && slot.width() > 0 && slot.height() > 0;
    gfx::Rect photoFrame;  // the whole photo, in the photo area's pixels
    gfx::ImagePtr whole;   // a picture without a library photo (the node's, else the view's own source)
    double corner = 0;     // export pixels
    if (node && (node->asset() || node->image()) && slot.width() > 0 && slot.height() > 0) {
        // The photo stretched so that its crop covers the slot; a crop within 5 source pixels of the
        // whole photo is not cut (as the picture render draws it).
        const gfx::Rect clip = node->clipRect();
        const double sw = double(node->srcWidth()), sh = double(node->srcHeight());
        const bool cut = std::abs(sw - clip.width()) > 5 || std::abs(sh - clip.height()) > 5;
        // The crop is stretched over the slot on each axis, as the picture render draws it.
        const gfx::Rect crop = cut ? clip : gfx::Rect{0, 0, sw, sh};
        // Sets the scale so that the crop, not the whole photo, fills the slot. A 4000 by 3000
        // source with a 2000 by 3000 crop at x = 1000 and a 1000 by 1500 slot has both factors
        // 0.5, so the photo lies at x = -500, 2000 wide, and the photo area masks the rest.
        const double fx = crop.width() > 0 ? slot.width() / crop.width() : 0, fy = crop.height() > 0 ? slot.height() / crop.height() : 0;
        photoFrame = {-crop.x() * fx, -crop.y() * fy, sw * fx, sh * fy};
        if (!library) {
            const PhotoPart part = photoPart(*node, photoFrame, {0, 0, slot.width(), slot.height()}, 1);
            whole = part.picture;
            photoFrame = part.frame;
        }
        if (state->itemCorner > 0 && state->itemFrame.height() > 0) {
            // The picture render rounds the crop by whole pixels of the crop; the same radius here.
            const double cropHeight = cut ? clip.height() : sh;
            // The radius is rounded down in crop pixels and then scaled to the slot: 12 points on
            // 300 give 120 of 3000 rows, which is 60 in a slot 1500 high.
            if (cropHeight > 0)
                corner = std::floor(cropHeight / state->itemFrame.height() * double(state->itemCorner)) * slot.height() / cropHeight;
        }
    } else if (!node || !node->asset()) {
        // With no asset or image on the node, the picture last shown by the item view fills the
        // whole slot, uncropped.
        whole = state->srcImage;
        photoFrame = {0, 0, slot.width(), slot.height()};
        if (whole && state->itemCorner > 0 && state->itemFrame.height() > 0)
            corner = std::floor(whole->pixelSize().height / state->itemFrame.height() * double(state->itemCorner)) * slot.height() /
                     std::max(1.0, double(whole->pixelSize().height));
    }
    const LabSettings& st = *state->settings;
    const gfx::ImagePtr background = state->allowCanvasBg ? state->bgGradientImg : nullptr;
    const gfx::ImagePtr info = state->infoImage, extra = state->extraImage;
    // The tree of the export with one picture of the photo (a part of it, or the whole) at `frame`
    // in the photo area.
    auto tree = [&](const gfx::ImagePtr& picture, const gfx::Rect& frame) {
        // Each call makes new layers and only reads the captured values, so every band can have a
        // tree of its own. Sublayers are added from back to front: the photo, then the captions.
        auto root = ui::Layer::make();
        root->setFrame({0, 0, double(W), double(H)});
        root->setContentsScale(1);
        root->setMasksToBounds(true);
        if (background)
            root->setContents(background);
        else
            root->setBackgroundColor(st.canvasColorArray.empty() ? kWhite : st.canvasColorArray.front());
        auto photoArea = ui::Layer::make();
        photoArea->setContentsScale(1);
        photoArea->setFrame(slot);
        photoArea->setMasksToBounds(true);
        // The radius is held to half the slot's shorter side, where the ends are already fully
        // round.
        photoArea->setCornerRadius(std::min(corner, std::min(slot.width(), slot.height()) / 2));
        root->addSublayer(photoArea);
        auto addPicture = [](const std::shared_ptr<ui::Layer>& parent, const gfx::Rect& at, const gfx::ImagePtr& image) {
            auto layer = ui::Layer::make();
            layer->setContentsScale(1);
            layer->setFrame(at);
            layer->setContents(image);
            parent->addSublayer(layer);
        };
        if (picture) addPicture(photoArea, frame, picture);
        if (info) addPicture(root, state->infoFrame, info);
        if (extra) addPicture(root, state->extraFrame, extra);
        return root;
    };
    std::vector<std::uint8_t> bytes;
    if (library) {
        // Strips drawn and encoded at once, each piece of rows with the part of the photo it shows:
        // the photo's file is read once and decoded once for them all, and never whole in memory.
        std::optional<base::Value> metadata;
        // Reads the photo's properties while the picture is being encoded. The thread writes to
        // metadata, so that variable may not be touched before the join below.
        std::thread metadataThread([&] { metadata = SameDayMetadataRule::imageInfo({node}); });
        // The area source is built on this buffer's memory, so the buffer is declared first and
        // has to outlive the encoding. If it is empty there is no source, and the parts are made
        // without the shared file.
        const base::Value::Data file = photoFileBytes(*node);
        const auto source = file.empty() ? nullptr : gfx::JPEGAreaSource::make(file.data(), file.size());
        bool missing = false;
        // Pieces of one band each: a piece's tree can be drawn as soon as its few rows are decoded,
        // so drawing keeps pace with the one decoding instead of waiting for a tall piece, and the
        // parts and bands in flight stay small. More threads than seven only wait on the decoding.
        const BandedPhotoPieces pieces{64, 7};
        bytes = bandedPhotoJPEG(
            [&](double top, double bottom, bool streamedOnly) {
                // The rows [top, bottom) of the picture, in the photo area's pixels and inside it.
                const gfx::Rect rows = gfx::Rect{0, top - slot.y(), slot.width(), bottom - top}.intersection(
                    {0, 0, slot.width(), slot.height()});
                // Bands above or below the photo show none of it and return a hidden part. With
                // the slot at y = 100, the band from 0 to 64 falls outside, while the one from 64
                // to 128 covers the photo area's rows 0 to 28.
                if (rows.isNull() || rows.isEmpty()) {
                    PhotoPart none;
                    none.hidden = true;
                    return none;
                }
                const bool shared = streamedOnly && !file.empty();
                return photoPart(*node, photoFrame, rows, 1, 2, streamedOnly, shared ? &file : nullptr, false,
                                 shared ? source.get() : nullptr);
            },
            [&](const PhotoPart& part) { return tree(part.picture, part.frame); }, W, H, 1, quality, &missing, error,
            source.get(), pieces);
        // The join has to come before metadata is read and before the thread object goes out of
        // scope, since destroying a joinable std::thread ends the program.
        metadataThread.join();
        if (missing) state->missingPhotoCount = 1;
        else state->imageInfo = std::move(metadata);
    } else {
        bytes = layerTreeJPEG([&] { return tree(whole, photoFrame); }, W, H, 1, true, 0, quality, error, kSlimBandRows);
    }
    state->infoImage = nullptr;
    state->extraImage = nullptr;
    return bytes;
}

// --- Registration ------------------------------------------------------------------------------------

void ExifLabView::registerLabs() {
    // The registry passes no caption layout, so a view made this way starts with layout 1; the
    // set-up's create below chooses the real one.
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<ExifLabView>(gfx::Rect{}, 1, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "exifView";
    setup.create = [](LabSetupContext& context) {
        // The caption layout the EXIF caption mode chose; its photo slot becomes the only slot and
        // its shot information the captions' texts.
        std::int64_t layout = context.exifType >= 1 && context.exifType <= 11 ? context.exifType : 0;
        // exifType has priority, then extraIndex, then 1: an exifType of 0 with an extraIndex of 7
        // gives layout 7.
        if (layout == 0) layout = context.extraIndex >= 1 && context.extraIndex <= 11 ? context.extraIndex : 1;
        auto view = ui::make<ExifLabView>(gfx::Rect{}, layout, false);
        // Replaces the node that initView made with the caller's slot, so nodeArray still holds
        // exactly one.
        if (context.exifSlot) {
            view->nodeArray.clear();
            view->nodeArray.push_back(context.exifSlot);
        }
        // updateExif writes to the five text nodes by index, so the view has to be fully
        // initialised by the time make returns.
        if (context.exifNode) view->updateExif(context.exifNode);
        return std::static_pointer_cast<LabBaseView>(view);
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* exif = dynamic_cast<ExifLabView*>(&view);
        const size_rules::Input in = labSizeInput(view, context);
        // A canvas with a ratio of its own takes its size from that ratio. Otherwise the view is
        // asked, and it lays itself out to answer. A view of another class also ends up with the
        // ratio rule.
        if (size_rules::paperUsesCanvasRatio(in) || !exif) return size_rules::canvasRatio(in).size();
        return exif->autoCanvasSize(context.minWidth, context.maxContainerHeight);
    };
    // A tapped caption opens the editor's brief text panel on it; the panel's changes re-read the
    // texts, and the editor rebuilds the canvas since its size follows them.
    setup.wire = [](LabBaseView& view, const std::weak_ptr<LabEditorHost>& host) {
        // The block is stored in the view, so it holds the editor weakly; once the editor is gone
        // a tap does nothing here.
        if (auto* exif = dynamic_cast<ExifLabView*>(&view))
            exif->editTextBlock = [host](const TextNodePtr&, bool changed) {
                if (auto editor = host.lock()) editor->editBriefText(changed);
            };
    };
    setup.hooks.panel.briefTextNode = [](LabBaseView& view) -> TextNodePtr {
        auto* exif = dynamic_cast<ExifLabView*>(&view);
        return exif ? exif->editingTextNode() : nullptr;
    };
    // The panel edits the text nodes that briefTextNode gave it, so it is enough to build the
    // labels again from those nodes.
    setup.hooks.panel.briefTextChanged = [](LabBaseView& view) {
        if (auto* exif = dynamic_cast<ExifLabView*>(&view)) exif->reloadAllText();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
