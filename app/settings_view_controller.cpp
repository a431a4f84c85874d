/*
 * Builds the settings screen once in viewDidLoad, then lets each layout pass size the table and
 * reload it. The switch row is a single view kept by the controller and placed into whichever cell
 * the table supplies for section 0; the other rows are filled from a list of string keys that also
 * decides what a tap does. A change of the switch flows from the stored setting to the preview
 * menu and then to a notification. Layout depends on views made during loading, so it is held back
 * by a flag until loading ends.
 */
#include "app/settings_view_controller.h"

#include <algorithm>

#include "app/shell/control_colors.h"
#include "app/shell/picture_table.h"
#include "app/shell/sd_iphone_version.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "app/web_view_controller.h"
#include "controls/custom_blur_button.h"
#include "controls/main_menu_view.h"
#include "platform/base/bundle.h"
#include "platform/base/localization.h"
#include "platform/base/notification_center.h"
#include "platform/base/settings.h"
#include "platform/ui/device.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"

namespace vl {

namespace {

// Both identifiers are registered with the table in viewDidLoad, before the first cell is
// requested. This one is tied to SettingCell, which is what makes the cast in
// cellForRowAtIndexPath succeed.
constexpr char kSettingCellIdentifier[] = "SettingCell";
constexpr char kSpecificCellIdentifier[] = "SpecificCell";
// Used for the switch view's own frame, its row height and the table's content height, so the
// three stay equal. The label takes the first 48 points and the preview menu starts below it.
constexpr double kSpecificRowHeight = 144;
constexpr double kRowHeight = 48;

// The character range of the first occurrence of `part` in `text`; empty when it is not there.
gfx::CharacterRange rangeOf(const std::string& text, const std::string& part) {
    // The search yields a byte offset, while the range counts characters, so the text before the
    // match is counted again. With a title of two three-byte characters and two spaces before the
    // version, the offset is 8 but the range starts at 4.
    const std::size_t at = text.find(part);
    if (at == std::string::npos) return {};
    return {gfx::text::characterCount(text.substr(0, at)), gfx::text::characterCount(part)};
}

std::vector<std::shared_ptr<MenuItem>> previewItems() {
    return {MenuItem::itemWithImage(pictureNamed("text"), base::localized("Text"), MenuItemType::Text),
            MenuItem::itemWithImage(pictureNamed("space-3"), base::localized("Space"), MenuItemType::Space),
            MenuItem::itemWithImage(pictureNamed("padding"), base::localized("Padding"), MenuItemType::BorderPadding)};
}

}  // namespace

// --- SettingCell ----------------------------------------------------------------------------------

void SettingCell::initView() {
    // Frames given here are provisional; layoutSubviews places the title and the arrow. The badge
    // and the arrow start hidden, and the badge's radius of 4 is half its side, which makes it a
    // circle.
    ui::TableViewCell::initView();
    cellTitleLabel_ = ui::make<ui::Label>(gfx::Rect{});
    contentView()->addSubview(cellTitleLabel_);
    badgeView_ = ui::make<ui::View>(gfx::Rect{0, 0, 8, 8});
    badgeView_->setBackgroundColor(gfx::Color::p3(255, 0, 0));
    badgeView_->layer()->setCornerRadius(4);
    badgeView_->setHidden(true);
    contentView()->addSubview(badgeView_);
    accessoryImageView_ = ui::make<ui::ImageView>(gfx::Rect{0, 0, 20, 20});
    accessoryImageView_->setImage(pictureNamed(">"));
    accessoryImageView_->setHidden(true);
    contentView()->addSubview(accessoryImageView_);
}

void SettingCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    // All three subviews are created together in initView, so the label alone tells whether there
    // is anything to place.
    if (!cellTitleLabel_) return;
    const double w = bounds().width(), h = bounds().height();
    cellTitleLabel_->setFrame({15, 0, w - 30, h});
    // Only the height of the badge follows the layout; its horizontal place is set by
    // showBadgeView.
    frame::setCenterY(*badgeView_, frame::centerY(*cellTitleLabel_));
    // The arrow is 20 wide, so its right edge lies 13 points inside the cell: at width 390 the
    // centre is 367 and it spans 357 to 377.
    accessoryImageView_->setCenter({w - 23, h / 2});
}

void SettingCell::showBadgeView() {
    // The label spans nearly the whole cell, so the text itself is measured. The cell must have
    // been laid out first, because the position and the measuring width come from the label's
    // frame. With the label at 15 and a text 60 wide, the centre is 15 + 60 + 4 + 10 = 89, so the
    // dot starts at 85.
    const double textWidth = cellTitleLabel_->sizeThatFits({frame::width(*cellTitleLabel_), 999}).width;
    badgeView_->setCenter({frame::x(*cellTitleLabel_) + textWidth + frame::width(*badgeView_) / 2 + 10,
                           frame::centerY(*cellTitleLabel_)});
    badgeView_->setHidden(false);
}

// --- SettingsViewController -----------------------------------------------------------------------

const base::Bundle& SettingsViewController::infoBundle() const { return bundle ? *bundle : base::Bundle::main(); }

// A missing entry gives an empty string rather than an error; feedbackAddress does the same.
std::string SettingsViewController::homePageURL() const {
    const base::Value* value = infoBundle().infoValue(kInfoHomePage);
    return value ? value->stringValue() : std::string();
}

std::string SettingsViewController::feedbackAddress() const {
    const base::Value* value = infoBundle().infoValue(kInfoFeedbackAddress);
    return value ? value->stringValue() : std::string();
}

void SettingsViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    const double width = view()->bounds().width();

    // 1. Rows, fonts and colours.
    dataArray_ = {"About", "Privacy", "Feedback", "Version"};
    titleFont_ = gfx::Font::systemFont(16, gfx::Font::Weight::Medium);
    detailFont_ = gfx::Font::systemFont(15);
    textColor_ = gfx::Color::whiteColor();

    // 2. Title bar: a close button at the root of a presented stack, else a back button.
    titleLabel_ = ui::make<ui::Label>(gfx::Rect{15, safeTop(), width - 30, 44});
    titleLabel_->setFont(gfx::Font::systemFont(18, gfx::Font::Weight::Medium));
    titleLabel_->setTextColor(gfx::Color::whiteColor());
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setText(base::localized("Settings"));
    view()->addSubview(titleLabel_);
    ui::NavigationController* nav = navigationController();
    auto weak = ui::weakSelf(this);
    // With fewer than two controllers on the stack there is nothing to go back to. The choice is
    // made once, so this controller must already be on its stack when the view loads. Just one of
    // the two buttons is created and the other pointer stays null, which is why layout tests each.
    if (!nav || nav->viewControllers().size() < 2) {
        closeButton_ = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
        closeButton_->setIcon(pictureNamed("close-2"));
        closeButton_->bgBlurView()->setHidden(true);
        // The controller owns the button and the button owns this block, so a strong capture would
        // form a cycle that keeps both alive.
        closeButton_->clickBlock = [weak](CustomBlurButton&) {
            auto self = weak.lock();
            if (!self) return;
            // Inside a stack, the stack is what was presented, so it is dismissed as a whole.
            if (auto* stack = self->navigationController()) stack->dismiss(true);
            else self->dismiss(true);
        };
        view()->addSubview(closeButton_);
    } else {
        backButton_ = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 38, 38});
        backButton_->setIcon(pictureNamed("back"));
        backButton_->setIconSize({18, 18});
        backButton_->bgBlurView()->setHidden(true);
        backButton_->clickBlock = [weak](CustomBlurButton&) {
            auto self = weak.lock();
            if (!self) return;
            if (auto* stack = self->navigationController()) stack->popViewControllerAnimated(true);
        };
        view()->addSubview(backButton_);
    }

    // 3. The Version row's text.
    const base::Bundle& info = infoBundle();
    // Short version 1.2 with build 3 gives "(1.2.3)". The same string is searched for below to
    // style its part of the row.
    const std::string version = "(" + info.shortVersionString() + "." + info.buildNumber() + ")";
    const std::string word = base::localized("Version");
    const std::string text = word + "  " + version;
    versionAttributedString_ = gfx::AttributedString(text);
    gfx::TextAttributes wordLook;
    wordLook.font = titleFont_;
    wordLook.foregroundColor = textColor_;
    // For "Version  (1.2.3)" the word covers characters 0 to 6 and the version starts at 9 with
    // length 7; the two spaces between them get neither look.
    versionAttributedString_.addAttributes(wordLook, rangeOf(text, word));
    gfx::TextAttributes versionLook;
    versionLook.font = detailFont_;
    versionLook.foregroundColor = gfx::Color::p3(105, 105, 105);
    versionAttributedString_.addAttributes(versionLook, rangeOf(text, version));

    // 4. The setting row.
    specificView_ = ui::make<ui::View>(gfx::Rect{0, 0, width, kSpecificRowHeight});
    specificView_->setClipsToBounds(true);
    specificLabel_ = ui::make<ui::Label>(gfx::Rect{20, 0, width - 40, 48});
    specificLabel_->setText(base::localized("Simplify tool bars"));
    specificLabel_->setFont(titleFont_);
    specificLabel_->setTextColor(textColor_);
    specificView_->addSubview(specificLabel_);
    speBadgeView_ = ui::make<ui::View>(gfx::Rect{0, 0, 10, 10});
    speBadgeView_->setBackgroundColor(gfx::Color::p3(255, 0, 0));
    speBadgeView_->layer()->setCornerRadius(5);
    // The badge follows the measured text, since the label is wider than its words. For a text 150
    // wide the centre is 20 + 150 + 8 = 178, leaving a gap of 3 points before the 10-point dot.
    const double fitted = specificLabel_->sizeThatFits({width - 40, 999}).width;
    speBadgeView_->setCenter({frame::x(*specificLabel_) + fitted + 8, frame::centerY(*specificLabel_)});
    const base::UserDefaults& defaults = base::UserDefaults::standard();
    speBadgeView_->setHidden(defaults.boolForKey(kStoreKeySimplifyBadge));
    specificView_->addSubview(speBadgeView_);
    specificSwitch_ = ui::make<ui::Switch>(gfx::Rect{});
    specificSwitch_->sizeToFit();
    specificSwitch_->setCenter({width - 20 - frame::width(*specificSwitch_) / 2, 24});
    specificSwitch_->setOnTintColor(accentGreen());
    // Set before the action is attached, so showing the stored value cannot run specificAction.
    specificSwitch_->setOn(defaults.boolForKey(kStoreKeySimplifyToolbar));
    specificSwitch_->addTarget(
        [weak](ui::Control& sender, const ui::Event*) {
            if (auto self = weak.lock()) self->specificAction(static_cast<ui::Switch&>(sender));
        },
        ui::ControlEvents::ValueChanged);
    specificView_->addSubview(specificSwitch_);
    menuView_ = MainMenuView::initWithFrame(gfx::Rect{20, 48, 225, 54}, previewItems());
    menuView_->layer()->setCornerRadius(10);
    menuView_->layer()->setBorderWidth(1);
    menuView_->layer()->setBorderColor(lineGrey());
    menuView_->setClipsToBounds(true);
    // Replaces the provisional 225 by 54 size given above, and needs menuView_ to exist.
    resizePreview();
    specificView_->addSubview(menuView_);

    // 5. The table.
    tableView_ = ui::make<ui::TableView>(gfx::Rect{0, safeTop() + 59, width, 0}, ui::TableViewStyle::Plain);
    auto self = ui::sharedSelf(this);
    tableView_->setDataSource(self);
    tableView_->setDelegate(self);
    tableView_->setShowsVerticalScrollIndicator(false);
    tableView_->setShowsHorizontalScrollIndicator(false);
    tableView_->setSeparatorColor(gfx::Color::clear());
    tableView_->setBackgroundColor(gfx::Color::clear());
    // The table's frame already starts below the safe area, so an automatic inset would count that
    // space twice.
    tableView_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    tableView_->setClipsToBounds(true);
    tableView_->registerClass<SettingCell>(kSettingCellIdentifier);
    tableView_->registerClass<ui::TableViewCell>(kSpecificCellIdentifier);
    view()->addSubview(tableView_);

    // Cleared last: once it is false, viewDidLayoutSubviews uses the switch and the title label
    // without testing them for null.
    forbidLayoutSubviews = false;
}

// Runs at load and after each change of the switch. The width handed on is that of the whole
// screen, not of the preview's row.
void SettingsViewController::resizePreview() {
    // The preview is sized as every editor sizes its menu, for the style now chosen.
    frame::setX(*menuView_, 20);
    frame::setY(*menuView_, 48);
    hostMenuView(*menuView_, view()->bounds().width());
}

void SettingsViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    if (forbidLayoutSubviews || !tableView_) return;
    const double w = view()->bounds().width(), h = view()->bounds().height();
    // Puts the button's left edge 5 points from the side, and its centre at half the 44-point
    // title bar. A 38-point button is centred at x 24.
    if (backButton_) backButton_->setCenter({5 + frame::width(*backButton_) / 2, safeTop() + 22});
    if (closeButton_) closeButton_->setCenter({w - 5 - frame::width(*closeButton_) / 2, safeTop() + 22});
    specificSwitch_->setCenter({w - 20 - frame::width(*specificSwitch_) / 2, 24});
    // The label is shrunk to its text and then centred, replacing the full-width frame from
    // viewDidLoad.
    const gfx::Size title = titleLabel_->sizeThatFits({w, 999});
    titleLabel_->setBounds({0, 0, title.width, title.height});
    titleLabel_->setCenter({w / 2, safeTop() + 22});

    // The 44-point bar plus a gap of 15, the same 59 used when the table was created.
    const double top = safeTop() + 44 + 15;
    const double available = h - top;
    const double content = double(dataArray_.size()) * kRowHeight + 10 + kSpecificRowHeight;
    // The table is as tall as its rows need, up to the space left, and scrolls only when they do
    // not fit. Four rows need 4 * 48 + 10 + 144 = 346. With a height of 844 and a safe top of 47,
    // 738 is available, so the table is 346 tall and fixed; with 390 and 0, only 331 is left and
    // it scrolls.
    tableView_->setFrame({0, top, w, std::min(available, content)});
    tableView_->setScrollEnabled(content > available);
    tableView_->reloadData();
}

long SettingsViewController::numberOfSectionsInTableView(ui::TableView&) { return 2; }

// Section 0 holds the switch row alone; section 1 has one row per key.
long SettingsViewController::numberOfRowsInSection(ui::TableView&, long section) {
    return section == 0 ? 1 : long(dataArray_.size());
}

std::optional<double> SettingsViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    // These heights are also summed by hand in viewDidLayoutSubviews, so a change here must be
    // made there too.
    return ip.section == 0 ? kSpecificRowHeight : kRowHeight;
}

ui::TableViewCellPtr SettingsViewController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& ip) {
    if (ip.section == 0) {
        auto cell = tableView.dequeueReusableCell(kSpecificCellIdentifier, ip);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setBackgroundColor(gfx::Color::clear());
        cell->contentView()->setBackgroundColor(gfx::Color::clear());
        // Each layout pass reloads the table, and the cell handed out may differ from the last
        // one. The single switch view is therefore moved when its parent is another cell, and left
        // alone when it is already in place.
        if (specificView_->superview() != cell->contentView().get()) cell->contentView()->addSubview(specificView_);
        return cell;
    }
    auto cell = tableView.dequeueReusableCell(kSettingCellIdentifier, ip);
    auto setting = std::dynamic_pointer_cast<SettingCell>(cell);
    if (!setting) return cell;
    setting->setBackgroundColor(gfx::Color::clear());
    setting->setAccessoryType(ui::TableViewCellAccessoryType::None);
    const auto& label = setting->cellTitleLabel();
    // Cells are reused, so every property that differs between rows is set on each call; otherwise
    // a cell that last showed Version could keep its selection style.
    label->setTextColor(textColor_);
    label->setTextAlignment(gfx::TextAlignment::Left);
    label->setFont(titleFont_);
    const std::string& key = dataArray_.at(std::size_t(ip.row()));
    if (key == "Version") {
        label->setAttributedText(versionAttributedString_);
        setting->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    } else {
        label->setText(base::localized(key));
        setting->setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
    }
    return cell;
}

void SettingsViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& ip) {
    tableView.deselectRowAtIndexPath(ip, false);
    if (ip.section != 1 || ip.row() < 0 || std::size_t(ip.row()) >= dataArray_.size()) return;
    // The untranslated key is compared, so the action does not depend on the language. Version
    // matches no branch and a tap on it does nothing more.
    const std::string& key = dataArray_[std::size_t(ip.row())];
    if (key == "About" || key == "Privacy") {
        auto page = ui::makeController<WebViewController>(homePageURL(), base::localized(key));
        if (auto* nav = navigationController()) nav->pushViewController(page, true);
    } else if (key == "Feedback") {
        sendEmail();
    }
}

std::string SettingsViewController::feedbackBody(const std::string& versionText, const std::string& deviceName,
                                                 const std::string& systemVersion) {
    // The leading line breaks leave room for the user's message above the details. In English,
    // "1.2 (Build 3)", "Tablet" and "16.0" give the lines "Version 1.2 (Build 3)", "Device:
    // Tablet" and "System: iOS 16.0".
    return "\n\n\n\n" + base::localized("Version") + " " + versionText + "\n" + base::localized("Device") + ": " +
           deviceName + "\n" + base::localized("System") + ": iOS " + systemVersion;
}

void SettingsViewController::sendEmail() {
    if (!services::MailComposeController::canSendMail()) return;
    const base::Bundle& info = infoBundle();
    const std::string versionText = info.shortVersionString() + " (Build " + info.buildNumber() + ")";
    // A model the name table does not know is written as its identifier.
    const std::string device = SDiPhoneVersion::deviceName().value_or(ui::Device::modelIdentifier());
    auto composer = ui::makeController<services::MailComposeController>();
    composer->setSubject(base::localized("Feedback"));
    composer->setToRecipients({feedbackAddress()});
    composer->setMessageBody(feedbackBody(versionText, device, ui::Device::systemVersion()), false);
    // The delegate call is what closes the composer, in didFinishWithResult below.
    composer->setMailComposeDelegate(ui::sharedSelf(this));
    presentViewController(composer, true);
}

void SettingsViewController::didFinishWithResult(services::MailComposeController& composer,
                                                 services::MailComposeResult, const std::string&) {
    // The result and the error are ignored: sent, cancelled or failed, the composer closes.
    composer.dismiss(true);
}

void SettingsViewController::specificAction(ui::Switch& sender) {
    // Disabled until the steps below are done, so a second change cannot begin halfway through.
    sender.setEnabled(false);
    speBadgeView_->setHidden(true);
    (void)base::UserDefaults::standard().setBool(kStoreKeySimplifyToolbar, sender.isOn());
    // The new value is stored before this point, so whatever reads the setting during the resize,
    // the reload or the notification finds the new choice.
    resizePreview();
    menuView_->collectionView()->reloadData();
    base::NotificationCenter::defaultCenter().post(kNotificationSimplifyToolbar, nullptr);
    sender.setEnabled(true);
}

}  // namespace vl
