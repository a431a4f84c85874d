/*
 * Builds and runs the watermark editing panel and the cells of its style list. One preview per
 * style number is made in initView() and kept in a map, then lent to whichever cell shows that
 * style. Edits from the text fields, sliders, swatches and list go to the bound node, when there
 * is one, and to the host's matching block. Binding a node runs the other way and pushes its
 * values into the controls and previews. reloadData() has to fill the list before a node is bound,
 * because the node's row is looked up in that list.
 */
#include "marks/watermark_setting_view.h"

#include <cmath>

#include "app/shell/window_manager.h"
#include "platform/base/localization.h"
#include "platform/base/text.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/font.h"
#include "platform/ui/make.h"
#include "toolkit/watermark_settings.h"

namespace vl {

namespace {

// Shared by the selected cell, its check mark, the field borders and the text cursor, so a change
// here shows in all of them.
const gfx::Color kAccent = gfx::Color::p3(4, 178, 106);
const gfx::Color kFieldBackground = gfx::Color::p3(16, 16, 16);
const gfx::Color kPlaceholderColor = gfx::Color::p3(215, 215, 217);
const gfx::Color kValueColor = gfx::Color::p3(240, 240, 240);

// The style list, in display order; 9 (the full-canvas style) is added last when allowed.
constexpr long kListedTypes[] = {1, 8, 12, 11, 10, 2, 3, 4, 5, 6};
// The previews that show the device line.
constexpr long kDeviceLineTypes[] = {10, 8, 11, 12};

// Returns the base type so that the different styles fit in one map. The x of 5 matches the 10
// points that sizeForItemAtIndexPath adds to a preview's width.
template <class T>
std::shared_ptr<WatermarkBaseView> preview() {
    return ui::make<T>(gfx::Rect{5, 0, 60, 60});
}

}  // namespace

// --- WatermarkCell ------------------------------------------------------------------------------------

void WatermarkCell::initView() {
    ui::CollectionViewCell::initView();
    contentView()->setClipsToBounds(true);
    contentView()->layer()->setCornerRadius(8);
    // The selection is drawn by two views of the cell's own, a tinted background and a check mark.
    // Both start hidden and are only shown or hidden together in showSelectedStatus().
    selectedBgView = ui::make<ui::View>(bounds());
    selectedBgView->layer()->setCornerRadius(10);
    selectedBgView->setBackgroundColor(kAccent.withAlpha(0.35));
    selectedBgView->setHidden(true);
    checkShadowView = ui::make<ui::View>(gfx::Rect{0, 0, 16, 16});
    checkShadowView->layer()->setShadowColor(gfx::Color::black());
    checkShadowView->layer()->setShadowRadius(3);
    checkShadowView->layer()->setShadowOpacity(0.35);
    checkShadowView->layer()->setShadowOffset({0, 2});
    checkShadowView->setHidden(true);
    checkBodyView = ui::make<ui::View>(gfx::Rect{0, 0, 16, 16});
    checkBodyView->setBackgroundColor(kAccent);
    // Half of the 16 point side, which makes the check mark's body a circle.
    checkBodyView->layer()->setCornerRadius(8);
    checkShadowView->addSubview(checkBodyView);
    contentView()->addSubview(selectedBgView);
    contentView()->addSubview(checkShadowView);
}

// A preview is one shared view per style, so placing it here takes it away from the cell that held
// it before. Null is accepted and leaves the cell without a preview.
void WatermarkCell::setPreview(std::shared_ptr<WatermarkBaseView> preview) {
    // The old preview is removed only if it is still in this cell. It may have been lent to
    // another cell since, and removing it then would empty that cell.
    if (baseView && baseView != preview && baseView->superview() == contentView().get()) baseView->removeFromSuperview();
    baseView = std::move(preview);
    if (baseView) {
        baseView->removeFromSuperview();
        contentView()->addSubview(baseView);
    }
    // The new preview was added last and so lies above the check mark. Laying out at once centres
    // it and brings the check mark back to the front.
    setNeedsLayout();
    layoutIfNeeded();
}

void WatermarkCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const gfx::Rect b = bounds();
    const gfx::Point centre{b.width() / 2, b.height() / 2};
    // baseView can still point to a preview that another cell has taken. Centring it by this
    // cell's bounds would then misplace it over there, hence the check of the superview.
    if (baseView && baseView->superview() == contentView().get()) baseView->setCenter(centre);
    if (checkShadowView) checkShadowView->setCenter(centre);
    if (selectedBgView) selectedBgView->setFrame(b);
    if (checkShadowView) contentView()->bringSubviewToFront(checkShadowView);
}

void WatermarkCell::showSelectedStatus(bool selected) {
    selectedBgView->setHidden(!selected);
    checkShadowView->setHidden(!selected);
}

// Empties the cell and puts its own two views back, background first. Their hidden flags are left
// as they are; cellForItemAtIndexPath sets them for the row the cell shows next.
void WatermarkCell::prepareForReuse() {
    ui::CollectionViewCell::prepareForReuse();
    // A copy of the list, because the loop changes the content view's children while it walks
    // them.
    const auto subviews = contentView()->subviews();
    for (const auto& view : subviews) view->removeFromSuperview();
    // Lets go of this cell's reference only. The panel's map still owns the preview.
    baseView.reset();
    contentView()->addSubview(selectedBgView);
    contentView()->addSubview(checkShadowView);
}

// --- Building -------------------------------------------------------------------------------------------

WatermarkSettingView::~WatermarkSettingView() {
    // Both observers are dropped before the text fields they watch are destroyed.
    titleObserver_.reset();
    deviceObserver_.reset();
}

// The frame is a placeholder that setupViews() replaces. The slider becomes a child of the panel
// here, so callers need not add it.
std::shared_ptr<CustomSliderView> WatermarkSettingView::makeSlider(double minimum, double maximum, int numberType) {
    auto slider = ui::make<CustomSliderView>(gfx::Rect{0, 0, 100, 30});
    slider->setMinimumValue(minimum);
    slider->setMaximumValue(maximum);
    slider->setNumberType(numberType);
    addSubview(slider);
    return slider;
}

std::shared_ptr<ui::Label> WatermarkSettingView::makeLabel() {
    auto label = ui::make<ui::Label>(gfx::Rect{0, 0, 100, 25});
    addSubview(label);
    return label;
}

// Builds every part once, in an order that matters: the sliders must exist before they are wired
// and labelled, the fields before they are observed, and everything before the closing
// setupViews().
void WatermarkSettingView::initView() {
    ui::View::initView();
    // Stored callbacks capture the weak pointer. The panel owns the views that hold them, so a
    // strong capture would make a cycle and keep the panel alive for ever.
    auto weak = weakSelf<WatermarkSettingView>();
    auto self = weak.lock();

    // Fills the two members passed by reference. The field is the container's only child, and
    // setupViews() relies on that when it takes the first subview as the field.
    auto makeField = [&](std::shared_ptr<ui::View>& container, std::shared_ptr<ui::TextField>& field, const char* placeholderKey) {
        container = ui::make<ui::View>(gfx::Rect{0, 0, 100, 45});
        container->setClipsToBounds(true);
        container->setBackgroundColor(kFieldBackground);
        container->layer()->setCornerRadius(12);
        // The border has its colour from the start but no width. The editing callbacks show and
        // hide it by changing the width alone.
        container->layer()->setBorderWidth(0);
        container->layer()->setBorderColor(kAccent);
        addSubview(container);
        field = ui::make<ui::TextField>(gfx::Rect{10, 0, 80, 45});
        field->setTextColor(gfx::Color::whiteColor());
        field->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Medium));
        field->setTintColor(kAccent);
        field->setReturnKeyType(ui::ReturnKeyType::Done);
        field->setAutocorrectionType(ui::AutocorrectionType::No);
        field->setAutocapitalizationType(ui::AutocapitalizationType::None);
        field->setClearButtonMode(ui::TextFieldViewMode::Always);
        gfx::TextAttributes attributes;
        // Falls back to the system font of the same size when the named font cannot be had.
        attributes.font = gfx::Font::named("AvenirNext-Regular", 16).value_or(gfx::Font::systemFont(16));
        attributes.foregroundColor = kPlaceholderColor;
        field->setAttributedPlaceholder(gfx::AttributedString(base::localized(placeholderKey), attributes));
        field->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self));
        container->addSubview(field);
    };
    makeField(watermarkTextContainer_, watermarkTextField_, "First line");
    makeField(deviceTextContainer_, deviceTextField_, "Second line");

    // The device line starts from the stored name; without one, from the name a new watermark takes,
    // which is then stored, so that what the field shows is what the next watermark gets.
    if (auto stored = WatermarkSettings::storedDeviceName()) {
        deviceTextField_->setText(*stored);
    } else {
        const std::string name = WatermarkNode::runningDeviceName();
        deviceTextField_->setText(name);
        WatermarkSettings::storeDeviceName(name);
    }

    // The keys are the style numbers used in dataSource_ and in the node's type. Types 0 and 7
    // have a preview here although the list does not offer them.
    previews_[0] = preview<DefaultWatermarkView>();
    previews_[1] = preview<NoneWatermarkView>();
    previews_[2] = preview<LocationDateWatermarkView>();
    previews_[3] = preview<BadgeWatermarkView>();
    previews_[4] = preview<SignWatermarkView>();
    previews_[5] = preview<IconWatermarkView>();
    previews_[6] = preview<DateWatermarkView>();
    previews_[7] = preview<UserWatermarkView>();
    previews_[8] = preview<ShotOnWatermarkView>();
    previews_[9] = preview<LeanWatermarkView>();
    previews_[10] = preview<LeftBottomDeviceWatermarkView>();
    previews_[11] = preview<TwoLineWatermarkView>();
    previews_[12] = preview<ShotFocusWatermarkView>();
    tagWatermarkView_ = preview<TagWatermarkView>();
    // Types 0 and 1 are set up without a tint. setWatermarkNode() leaves the same two out when it
    // refreshes the texts.
    auto prepare = [](WatermarkBaseView& view, long type) {
        if (type != 0 && type != 1) view.setupWithTintColor(gfx::Color::displayP3(1, 1, 1, 1));
        view.setupViews();
    };
    for (auto& [type, view] : previews_) prepare(*view, type);
    // The tag preview has no style number and stays outside the map. Passing -1 gives it the white
    // tint, as any type but 0 and 1 would.
    prepare(*tagWatermarkView_, -1);

    flowLayout_ = std::make_shared<ui::CollectionViewFlowLayout>();
    flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    flowLayout_->setMinimumLineSpacing(5);
    flowLayout_->setMinimumInteritemSpacing(5);
    collectionView_ = ui::make<ui::CollectionView>(gfx::Rect{0, 60, 100, 60}, flowLayout_);
    collectionView_->setBackgroundColor(std::nullopt);
    collectionView_->setContentInset({0, 15, 0, 15});
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    // The identifier must be the one cellForItemAtIndexPath dequeues with, and the class must be
    // registered before the first cell is asked for.
    collectionView_->registerClass<WatermarkCell>(WatermarkCell::kReuseIdentifier);
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    addSubview(collectionView_);

    colorThumbView_ = ui::make<ColorThumbView>(gfx::Rect{15, 135, 100, 35}, false, true);
    colorThumbView_->selectedBlock = [weak](const std::optional<ColorValue>& colors, bool) {
        auto panel = weak.lock();
        // The swatches may report no colours or an empty list, and front() on an empty list would
        // be undefined. Only the first colour is used.
        if (panel && colors && !colors->empty()) panel->colorSelected(colors->front());
    };
    addSubview(colorThumbView_);

    sizeLabel_ = makeLabel();
    sizeSlider_ = makeSlider(0.05, 1, 2);
    alphaLabel_ = makeLabel();
    // The range starts at 0.2, so dragging this slider cannot make the mark fully transparent.
    alphaSlider_ = makeSlider(0.2, 1, 1);
    alphaSlider_->setValue(1);
    positionXLabel_ = makeLabel();
    positionXSlider_ = makeSlider(0, 1, 2);
    positionXSlider_->setValue(0.5);
    positionYLabel_ = makeLabel();
    positionYSlider_ = makeSlider(0, 1, 2);
    positionYSlider_->setValue(0.5);
    // Turns a member function into a slider callback that does nothing once the panel is gone, so
    // the four sliders share one lifetime check.
    auto wire = [weak](void (WatermarkSettingView::*handler)(double)) {
        return [weak, handler](double value) {
            if (auto panel = weak.lock()) (panel.get()->*handler)(value);
        };
    };
    sizeSlider_->valueChangedBlock = wire(&WatermarkSettingView::sizeChanged);
    alphaSlider_->valueChangedBlock = wire(&WatermarkSettingView::alphaChanged);
    positionXSlider_->valueChangedBlock = wire(&WatermarkSettingView::positionXChanged);
    positionYSlider_->valueChangedBlock = wire(&WatermarkSettingView::positionYChanged);
    // No starting size was set above, so the label reads it from the slider. The other three
    // labels repeat the values just given to their sliders and must be changed along with them.
    setupLabel(*sizeLabel_, "Size", sizeSlider_->value(), false);
    setupLabel(*alphaLabel_, "Opacity", 1, true);
    setupLabel(*positionXLabel_, "X", 0.5, false);
    setupLabel(*positionYLabel_, "Y", 0.5, false);

    // Typing in the panel's own fields only.
    auto& center = base::NotificationCenter::defaultCenter();
    titleObserver_ = center.addObserver(ui::kTextFieldTextDidChangeNotification, watermarkTextField_.get(),
                                        [weak](const base::Notification&) {
                                            if (auto panel = weak.lock()) panel->textDidChange(*panel->watermarkTextField_);
                                        });
    deviceObserver_ = center.addObserver(ui::kTextFieldTextDidChangeNotification, deviceTextField_.get(),
                                         [weak](const base::Notification&) {
                                             if (auto panel = weak.lock()) panel->textDidChange(*panel->deviceTextField_);
                                         });
    setupViews();
}

// Lays everything out from the current width, in two equal columns where controls come in pairs.
// Heights and vertical positions are fixed; only widths and the right column move.
void WatermarkSettingView::setupViews() {
    // Until initView() has made the list, the sliders and labels used below are still null.
    if (!collectionView_) return;
    const double W = bounds().width();
    // The 45 is a margin of 15 on each side and a gap of 15. At a width of 375 each column is 165
    // wide, and the right one runs from 195 to 360.
    const double half = (W - 45) / 2;
    watermarkTextContainer_->setFrame({15, 0, half, 45});
    deviceTextContainer_->setFrame({30 + half, 0, half, 45});
    for (const auto& container : {watermarkTextContainer_, deviceTextContainer_}) {
        const gfx::Rect c = container->bounds();
        container->subviews().front()->setFrame({10, 0, c.width() - 20, c.height()});
    }
    collectionView_->setFrame({0, 60, W, 60});
    colorThumbView_->setFrame({15, 135, W - 30, 35});
    colorThumbView_->setupViews();
    sizeLabel_->setFrame({15, 185, half, 25});
    sizeSlider_->setFrame({15, 215, half, 30});
    alphaLabel_->setFrame({30 + half, 185, half, 25});
    alphaSlider_->setFrame({30 + half, 215, half, 30});
    positionXLabel_->setFrame({15, 260, half, 25});
    positionXSlider_->setFrame({15, 290, half, 30});
    positionYLabel_->setFrame({30 + half, 260, half, 25});
    positionYSlider_->setFrame({30 + half, 290, half, 30});
    for (const auto& slider : {sizeSlider_, alphaSlider_, positionXSlider_, positionYSlider_}) slider->setValue(slider->value());
}

// --- Data --------------------------------------------------------------------------------------------------

void WatermarkSettingView::reloadData() {
    // assign() replaces the old rows, so calling this again does not double them. There are 10
    // rows, or 11 with the full-canvas style. The selected index is not touched.
    dataSource_.assign(std::begin(kListedTypes), std::end(kListedTypes));
    if (allowFull_) dataSource_.push_back(WatermarkTypeLean);
    collectionView_->reloadData();
}

std::shared_ptr<WatermarkBaseView> WatermarkSettingView::watermarkViewWithType(long type) const {
    auto it = previews_.find(type);
    return it == previews_.end() ? nullptr : it->second;
}

// Shows a node's values in the panel. Null unbinds: the controls keep what they show, and later
// edits reach only the blocks.
void WatermarkSettingView::setWatermarkNode(WatermarkNodePtr node) {
    watermarkNode_ = std::move(node);
    if (!watermarkNode_) return;
    const WatermarkNode& n = *watermarkNode_;
    watermarkTextField_->setText(n.title);
    deviceTextField_->setText(n.subtitle);

    sizeSlider_->setValue(n.ratio);
    alphaSlider_->setValue(n.alpha);
    positionXSlider_->setValue(n.position.x);
    positionYSlider_->setValue(n.position.y);
    setupLabel(*sizeLabel_, "Size", n.ratio, false);
    setupLabel(*alphaLabel_, "Opacity", n.alpha, true);
    setupLabel(*positionXLabel_, "X", n.position.x, false);
    setupLabel(*positionYLabel_, "Y", n.position.y, false);

    // A custom image matches no row, so -1 leaves nothing selected. A type that is not in the list
    // falls back to row 0. For example, type 12 gives row 2 and type 7 gives row 0.
    long index = -1;
    if (n.type != WatermarkTypeCustomImage) {
        index = 0;
        for (std::size_t i = 0; i < dataSource_.size(); ++i)
            if (dataSource_[i] == n.type) index = long(i);
    }
    setSelectedIndex(index);

    auto refresh = [&](WatermarkBaseView& view) {
        view.watermarkString = n.title;
        view.deviceString = n.subtitle;
        view.setupViews();
    };
    for (auto& [type, view] : previews_)
        if (type != 0 && type != 1) refresh(*view);
    refresh(*tagWatermarkView_);

    // A node without a tint leaves the swatches as they were.
    if (n.tintColor) colorThumbView_->replaceWithColors({*n.tintColor}, 0);
    setupViews();
    // Needed even after setSelectedIndex(), which returns early when the row is unchanged, while
    // the previews have just been given new texts.
    collectionView_->reloadData();
}

// Selects a row from code: unlike selectRow(), it neither calls typeBlock nor writes to the node.
// Any index is stored, and one outside the list, such as -1, marks no row and does not scroll.
void WatermarkSettingView::setSelectedIndex(long index) {
    if (index == selectedIndex_) return;
    selectedIndex_ = index;
    collectionView_->reloadData();
    if (index >= 0 && index < long(dataSource_.size())) {
        // The reload has to be laid out first, so that the scroll works from the new item
        // positions.
        collectionView_->layoutIfNeeded();
        collectionView_->scrollToItemAtIndexPath({0, index}, ui::CollectionViewScrollPosition::CenteredHorizontally, false);
    }
}

// Updates the marks on the visible cells without a reload, so no preview changes cells. Other
// cells get their mark in cellForItemAtIndexPath when they come into view.
void WatermarkSettingView::reloadCurrentCells() {
    for (const auto& cell : collectionView_->visibleCells()) {
        auto markCell = std::dynamic_pointer_cast<WatermarkCell>(cell);
        auto path = collectionView_->indexPathForCell(cell.get());
        if (markCell && path) markCell->showSelectedStatus(path->item == selectedIndex_);
    }
}

// With no node bound nothing is written and a default Status is returned.
base::Status WatermarkSettingView::saveConfig() {
    if (!watermarkNode_) return {};
    return WatermarkSettings::write(*watermarkNode_);
}

void WatermarkSettingView::setWatermarkAvatar(gfx::ImagePtr avatar) {
    avatar_ = std::move(avatar);
    // The cast gives null if the user style's preview is missing or of another class, and the
    // avatar is then only kept in the member.
    if (auto user = std::dynamic_pointer_cast<UserWatermarkView>(watermarkViewWithType(WatermarkTypeUser))) user->setAvatar(avatar_);
}

// --- The style list ----------------------------------------------------------------------------------------

long WatermarkSettingView::numberOfItemsInSection(ui::CollectionView&, long) { return long(dataSource_.size()); }

// Prepares a cell for a row and moves that style's shared preview into it. A row outside the list
// gets the dequeued cell as it is.
ui::CollectionViewCellPtr WatermarkSettingView::cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = cv.dequeueReusableCell(WatermarkCell::kReuseIdentifier, ip);
    auto markCell = std::dynamic_pointer_cast<WatermarkCell>(cell);
    if (!markCell || ip.item < 0 || ip.item >= long(dataSource_.size())) return cell;
    markCell->watermarkType = dataSource_[std::size_t(ip.item)];
    markCell->setPreview(watermarkViewWithType(markCell->watermarkType));
    markCell->showSelectedStatus(ip.item == selectedIndex_);
    return cell;
}

std::optional<gfx::Size> WatermarkSettingView::sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                      const ui::IndexPath& ip) {
    if (ip.item < 0 || ip.item >= long(dataSource_.size())) return gfx::Size{70, 60};
    auto view = watermarkViewWithType(dataSource_[std::size_t(ip.item)]);
    if (!view) return gfx::Size{70, 60};
    const gfx::Size s = view->frame().size;
    // The 10 extra points leave 5 on each side of the centred preview, and the height is at least
    // 60. A preview of 120 by 40 gives a cell of 130 by 60.
    return gfx::Size{s.width + 10, std::max(s.height, 60.0)};
}

void WatermarkSettingView::didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    // The list's own selection is cleared at once because the panel keeps track of the chosen row
    // in selectedIndex_.
    cv.deselectItemAtIndexPath(ip, false);
    selectRow(ip.item);
}

// Handles a tap on a style. Choosing the current row again does nothing, so typeBlock is not
// called twice for it.
void WatermarkSettingView::selectRow(long row) {
    if (row == selectedIndex_ || row < 0 || row >= long(dataSource_.size())) return;
    collectionView_->scrollToItemAtIndexPath({0, row}, ui::CollectionViewScrollPosition::CenteredHorizontally, true);
    selectedIndex_ = row;
    const long type = dataSource_[std::size_t(row)];
    // Called while the node still holds the old type, so the host can compare the two.
    // selectedIndex_ already has the new row by then.
    if (typeBlock) typeBlock(type);
    if (watermarkNode_) watermarkNode_->type = type;
    reloadCurrentCells();
}

// --- Texts ------------------------------------------------------------------------------------------------

void WatermarkSettingView::textDidChange(ui::TextField& field) {
    // Keeps the panel alive to the end of this function, even if one of the blocks called below
    // makes the host let go of it.
    auto keep = weakSelf<WatermarkSettingView>().lock();
    const std::string text = field.text();
    if (&field == deviceTextField_.get()) {
        // Stored on each edit, whether or not a node is bound, without waiting for saveConfig().
        WatermarkSettings::storeDeviceName(text);
        for (long type : kDeviceLineTypes) {
            if (auto view = watermarkViewWithType(type)) {
                view->deviceString = text;
                view->setupViews();
            }
        }
        // Has the list ask for its cells and sizes again, since the previews were just set up with
        // another text.
        collectionView_->reloadData();
        if (watermarkNode_) watermarkNode_->subtitle = text;
        if (subtitleBlock) subtitleBlock(text);
    } else if (&field == watermarkTextField_.get()) {
        std::string title = text;
        // Counts characters as the user sees them, not bytes. A title of 30 passes unchanged; at
        // 31 the node and the block get the first 30 and a toast tells the user.
        if (base::text::characterCount(text) > std::size_t(kTitleLimit)) {
            title = base::text::prefixCharacters(text, kTitleLimit);
            WindowManager::sharedInstance().showToastViewWithIcon(nullptr, base::localized(kTitleLimitMessage),
                                                                  ToastPosition::Bottom, 2);
        }
        if (watermarkNode_) watermarkNode_->title = title;
        if (titleBlock) titleBlock(title);
    }
    // Runs after an edit in either field; a field may have no undo manager.
    if (auto* undo = field.undoManager()) undo->removeAllActions();
}

// Exactly one of the two containers shows its border after this call, the one being edited.
void WatermarkSettingView::textFieldDidBeginEditing(ui::TextField& field) {
    const bool first = &field == watermarkTextField_.get();
    watermarkTextContainer_->layer()->setBorderWidth(first ? 1 : 0);
    deviceTextContainer_->layer()->setBorderWidth(first ? 0 : 1);
}

bool WatermarkSettingView::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    (&field == watermarkTextField_.get() ? watermarkTextContainer_ : deviceTextContainer_)->layer()->setBorderWidth(0);
    return true;
}

// A touch on the panel itself ends editing in both fields before it is passed on.
void WatermarkSettingView::touchesBegan(const ui::TouchSet& touches, const ui::Event* event) {
    watermarkTextField_->resignFirstResponder();
    deviceTextField_->resignFirstResponder();
    ui::View::touchesBegan(touches, event);
}

// --- Colour and sliders ----------------------------------------------------------------------------------

void WatermarkSettingView::colorSelected(const gfx::Color& color) {
    // Picking a colour also ends editing in both fields.
    watermarkTextField_->resignFirstResponder();
    deviceTextField_->resignFirstResponder();
    if (watermarkNode_) watermarkNode_->tintColor = color;
    if (tintColorBlock) tintColorBlock(color);
}

// The node and the label are updated before the block runs, so a host reading the node there sees
// the new value. Without a node the label and the block still follow the slider.
void WatermarkSettingView::sizeChanged(double value) {
    if (watermarkNode_) watermarkNode_->ratio = value;
    setupLabel(*sizeLabel_, "Size", value, false);
    if (sizeRatioBlock) sizeRatioBlock(value);
}

void WatermarkSettingView::alphaChanged(double value) {
    if (watermarkNode_) watermarkNode_->alpha = value;
    setupLabel(*alphaLabel_, "Opacity", value, true);
    if (alphaBlock) alphaBlock(value);
}

void WatermarkSettingView::positionXChanged(double value) {
    // The other coordinate comes from the node when there is one, and the slider only stands in
    // for it. With a node at 0.2, 0.7, moving X to 0.4 gives 0.4, 0.7.
    const double y = watermarkNode_ ? watermarkNode_->position.y : positionYSlider_->value();
    if (watermarkNode_) watermarkNode_->position = {value, y};
    setupLabel(*positionXLabel_, "X", value, false);
    if (positionBlock) positionBlock(value, y);
}

void WatermarkSettingView::positionYChanged(double value) {
    // Read before the assignment below, which replaces both coordinates at once.
    const double x = watermarkNode_ ? watermarkNode_->position.x : positionXSlider_->value();
    if (watermarkNode_) watermarkNode_->position = {x, value};
    setupLabel(*positionYLabel_, "Y", value, false);
    if (positionBlock) positionBlock(x, value);
}

// Percentages are cut off, not rounded: 0.456 gives 45%. Other values are rounded to one decimal
// by the format, so the smallest size, 0.05, reads as 0.1.
std::string WatermarkSettingView::labelText(const std::string& name, double value, bool percent) {
    const std::string part = percent ? base::text::format("(%ld%%)", long(std::trunc(value * 100)))
                                     : base::text::format("(%.1f)", value);
    return name + " " + part;
}

void WatermarkSettingView::setupLabel(ui::Label& label, const char* name, double value, bool percent) {
    const std::string localizedName = base::localized(name);
    const std::string text = labelText(localizedName, value, percent);
    gfx::TextAttributes whole;
    whole.font = gfx::Font::systemFont(14, gfx::Font::Weight::Medium);
    whole.foregroundColor = gfx::Color::whiteColor();
    gfx::AttributedString attributed(text, whole);
    // Measured as an attributed string so that the offset is in the same units as the range below;
    // the byte length of a translated name could differ. For "Size (0.5)" the value starts at 5
    // and is 5 long.
    const std::size_t start = gfx::AttributedString(localizedName + " ").length();
    gfx::TextAttributes valuePart;
    valuePart.font = gfx::Font::systemFont(12);
    valuePart.foregroundColor = kValueColor;
    // Applied after the whole text has its style, so that only the bracketed value becomes smaller
    // and greyer.
    attributed.setAttributes(valuePart, {start, attributed.length() - start});
    label.setAttributedText(attributed);
}

}  // namespace vl
