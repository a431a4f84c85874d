#pragma once
// CollageViewController: the home screen on phones, the root of the application's one navigation
// stack. The catalogue of tools and templates fills the screen; a search button and a settings
// button float over its top right; the tag search slides in over it. Choosing an entry routes its
// number through the feature router (app/feature_router.h) and pushes a new screen for it. Photos
// handed over by the share plug-in open in the Grid editor, on every appearance and on the share
// notification. The screen also starts the tracking-permission request.
//
// Made once by the window manager; lives for the whole process. Main thread only.

#include <memory>

#include "app/shell/base_view_controller.h"
#include "platform/base/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/layer.h"
#include "platform/ui/text_field.h"

namespace vl {

class CustomBlurButton;
class GradientBgButton;
class PhotoLabView;
class TopScrollTabView;

class CollageViewController : public BaseViewController, public ui::TextFieldDelegate {
public:
    // The catalogue number last chosen; 1 after the view loads.
    long labType = 0;

    const std::shared_ptr<PhotoLabView>& labView() const { return labView_; }
    const std::shared_ptr<CustomBlurButton>& searchButton() const { return searchButton_; }
    const std::shared_ptr<CustomBlurButton>& settingsButton() const { return settingsButton_; }
    // The sender of the routing: built and laid out, never shown.
    const std::shared_ptr<GradientBgButton>& nextButton() const { return nextButton_; }
    const std::shared_ptr<ui::GradientLayer>& tagShadowLayer() const { return tagShadowLayer_; }
    const std::shared_ptr<ui::View>& tagBodyView() const { return tagBodyView_; }
    const std::shared_ptr<ui::TextField>& tagTextField() const { return tagTextField_; }
    const std::shared_ptr<TopScrollTabView>& tagListView() const { return tagListView_; }
    const std::shared_ptr<ui::Button>& doneButton() const { return doneButton_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;

    // The feature router: a new screen for labType, pushed.
    void nextAction(ui::Control* sender);
    void settingsAction();
    void searchAction();
    void initTagView();
    void doneAction(ui::Control* sender);
    void shareExtensionAction(const base::Notification& notification);
    void textFieldDidChangeNotify(const base::Notification& notification);

    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

private:
    void pushGridEditor(const std::vector<std::string>& names);

    std::shared_ptr<PhotoLabView> labView_;
    std::shared_ptr<CustomBlurButton> searchButton_;
    std::shared_ptr<CustomBlurButton> settingsButton_;
    std::shared_ptr<GradientBgButton> nextButton_;
    std::shared_ptr<ui::GradientLayer> tagShadowLayer_;
    std::shared_ptr<ui::View> tagBodyView_;
    std::shared_ptr<ui::TextField> tagTextField_;
    std::shared_ptr<TopScrollTabView> tagListView_;
    std::shared_ptr<ui::Button> doneButton_;
    base::ObserverToken shareToken_;
    base::ObserverToken textToken_;
};

}  // namespace vl
