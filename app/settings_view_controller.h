#pragma once
// SettingsViewController: the application's settings. A title bar, then a two-section table: the
// "Simplify tool bars" switch with a live preview of the bottom tool menu in the chosen style, and
// the rows About, Privacy, Feedback and Version. Pushed by the phone's home screen; presented as the
// root of its own stack by the tablet's sidebar (it then shows a close button instead of a back
// button).
//
// The switch stores "StoreKey_SimplifyToolbar" in the standard settings and posts
// "NOTIFICATION_SIMPLIFY_TOOLBAR", on which every editor rebuilds its tool menu. The red badge
// beside the switch shows on every opening: nothing stores that it was seen.
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/shell/base_view_controller.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/font.h"
#include "platform/services/mail_composer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/switch.h"
#include "platform/ui/table_view.h"

namespace base {
class Bundle;
}

namespace vl {

class CustomBlurButton;
class MainMenuView;

inline constexpr char kNotificationSimplifyToolbar[] = "NOTIFICATION_SIMPLIFY_TOOLBAR";
inline constexpr char kStoreKeySimplifyBadge[] = "StoreKey_SimplifyBadge";
// The two configuration values, in the bundle's Info.json: the home page (a bundle page or a web
// address) and the address of the feedback mail.
inline constexpr char kInfoHomePage[] = "VLHomePageURL";
inline constexpr char kInfoFeedbackAddress[] = "VLFeedbackAddress";

class SettingCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;

    const std::shared_ptr<ui::Label>& cellTitleLabel() const { return cellTitleLabel_; }
    const std::shared_ptr<ui::View>& badgeView() const { return badgeView_; }
    const std::shared_ptr<ui::ImageView>& accessoryImageView() const { return accessoryImageView_; }
    // Places the red dot 10 points right of the title's text and shows it. Nothing calls it yet.
    void showBadgeView();

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> cellTitleLabel_;
    std::shared_ptr<ui::View> badgeView_;
    std::shared_ptr<ui::ImageView> accessoryImageView_;
};

class SettingsViewController : public BaseViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public services::MailComposeDelegate {
public:
    // Where the version values and the configuration come from; the main bundle when unset.
    std::shared_ptr<const base::Bundle> bundle;

    const std::vector<std::string>& dataArray() const { return dataArray_; }
    const gfx::AttributedString& versionAttributedString() const { return versionAttributedString_; }
    const gfx::Font& titleFont() const { return titleFont_; }
    const gfx::Font& detailFont() const { return detailFont_; }

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<CustomBlurButton>& backButton() const { return backButton_; }
    const std::shared_ptr<CustomBlurButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::View>& specificView() const { return specificView_; }
    const std::shared_ptr<ui::Label>& specificLabel() const { return specificLabel_; }
    const std::shared_ptr<ui::View>& speBadgeView() const { return speBadgeView_; }
    const std::shared_ptr<ui::Switch>& specificSwitch() const { return specificSwitch_; }
    const std::shared_ptr<MainMenuView>& menuView() const { return menuView_; }

    // The home page and the feedback address of the bundle's configuration.
    std::string homePageURL() const;
    std::string feedbackAddress() const;

    // The switch's value-changed action.
    void specificAction(ui::Switch& sender);
    // Composes the feedback mail; does nothing when mail cannot be sent.
    void sendEmail();
    // The mail body for a version text, a device name and a system version.
    static std::string feedbackBody(const std::string& versionText, const std::string& deviceName,
                                    const std::string& systemVersion);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    ui::TableViewCellPtr cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    void didFinishWithResult(services::MailComposeController& composer, services::MailComposeResult result,
                             const std::string& error) override;

private:
    const base::Bundle& infoBundle() const;
    void resizePreview();

    std::vector<std::string> dataArray_;
    gfx::AttributedString versionAttributedString_;
    gfx::Font titleFont_ = gfx::Font::systemFont(16, gfx::Font::Weight::Medium);
    gfx::Font detailFont_ = gfx::Font::systemFont(15);
    gfx::Color textColor_ = gfx::Color::whiteColor();
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<CustomBlurButton> backButton_;
    std::shared_ptr<CustomBlurButton> closeButton_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> specificView_;
    std::shared_ptr<ui::Label> specificLabel_;
    std::shared_ptr<ui::View> speBadgeView_;
    std::shared_ptr<ui::Switch> specificSwitch_;
    std::shared_ptr<MainMenuView> menuView_;
};

}  // namespace vl
