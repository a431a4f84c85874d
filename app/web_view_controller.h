#pragma once
// WebViewController: one page inside the application, under a title bar with a back button and a
// thin loading bar. The settings screen pushes it for About and Privacy. It loads its address once,
// when its view loads; the title bar shows the title given at creation, never the page's own.
//
// Main thread only.

#include <memory>
#include <string>

#include "app/shell/base_view_controller.h"
#include "platform/ui/control.h"

namespace services {
class WebView;
}

namespace vl {

class CustomBlurButton;

class WebViewController : public BaseViewController {
public:
    WebViewController(std::string webURL, std::string navigationTitle);

    const std::string& webURL() const { return webURL_; }
    const std::string& navigationTitle() const { return navigationTitle_; }
    // The fraction of the width the loading bar covers; 0.2 until the first report.
    double progress() const { return progress_; }

    const std::shared_ptr<ui::View>& navigationView() const { return navigationView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<CustomBlurButton>& backButton() const { return backButton_; }
    const std::shared_ptr<ui::View>& progressView() const { return progressView_; }
    const std::shared_ptr<services::WebView>& wkWebView() const { return wkWebView_; }

    // A progress report of the page ("estimatedProgress").
    void observeEstimatedProgress(double estimate);
    // Pops when the stack holds more than this screen, else dismisses the stack. No control calls it.
    void closeAction(ui::Control* sender);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    std::string webURL_, navigationTitle_;
    double progress_ = 0.2;
    std::shared_ptr<ui::View> navigationView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<CustomBlurButton> backButton_;
    std::shared_ptr<ui::View> progressView_;
    std::shared_ptr<services::WebView> wkWebView_;
};

}  // namespace vl
