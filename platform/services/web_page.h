#pragma once
// The web page: local pages of the application bundle drawn in-app, and web addresses handed to
// the desktop's browser.
//
// Pages. Local pages live in the bundle's web/ folder (resources/web/*.html). They are drawn from
// a small part of HTML: the title, headings (h1 to h3; h4 to h6 count as h3), paragraphs, line
// breaks, links, bulleted and numbered lists (nested), bold, italic and code text, and
// horizontal rules, with the character entities people write. Scripts, styles and everything
// else are left out (their text too); nothing is ever run.
//
// Addresses loadURL() takes:
//   "about.html", "about"           a page of the bundle's web/ folder
//   "file:///.../web/about.html"    the same, as a file address (only inside that folder)
//   "http://...", "https://..."     handed to the desktop's browser (ui::Application::openURL);
//                                   the view shows a page saying so, with the address as a link
// Anything else fails (didFailNavigation) and shows a short page that says why. Links inside a
// page follow the same rules; "mailto:" links go to the desktop's mail program; "#..." links do
// nothing.
//
// Progress. estimatedProgress moves from 0.1 (the load began) through 0.5 (the page was read) and
// 0.9 (it was laid out) to 1.0 on base::Clock (kLoadStepSeconds apart), telling
// estimatedProgressChanged at each step; didFinishNavigation follows the last step. A new load
// supersedes one still running. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace ui {
class ScrollView;
}

namespace services {

// A parsed page.
struct WebSpan {
    std::string text;
    bool bold = false, italic = false, code = false;
    std::string href;   // non-empty inside a link
};
struct WebBlock {
    enum class Kind { Heading1, Heading2, Heading3, Paragraph, ListItem, Rule };
    Kind kind = Kind::Paragraph;
    int depth = 0;      // list items: 1 for the outer list
    int ordinal = 0;    // list items: the number in a numbered list, 0 for a bullet
    std::vector<WebSpan> spans;
};
struct WebDocument {
    std::string title;
    std::vector<WebBlock> blocks;
};

// Reads the supported part of HTML (see the header's comment). Never fails: what it does not know
// it skips. Input beyond 1 MiB is left out.
WebDocument parseWebDocument(std::string_view html);

// The bundle's web/ folder, and the file address of a page in it ("about" or "about.html").
std::string bundlePageURL(std::string_view name);

class WebView : public ui::View {
public:
    static constexpr double kLoadStepSeconds = 0.05;

    WebView();
    ~WebView() override;

    void loadURL(const std::string& address);
    // Shows `html` as a page (links resolve against the bundle's web/ folder).
    void loadHTMLString(const std::string& html);
    void stopLoading();

    const std::string& url() const { return url_; }
    // The page's <title>.
    const std::string& title() const { return document_.title; }
    double estimatedProgress() const { return progress_; }
    bool isLoading() const { return loading_; }
    const WebDocument& document() const { return document_; }

    std::function<void(double progress)> estimatedProgressChanged;
    std::function<void()> didFinishNavigation;
    std::function<void(const std::string& error)> didFailNavigation;

    // The links drawn now: their targets and frames in the web view's space (following the scroll).
    std::vector<std::pair<std::string, gfx::Rect>> linkFrames() const;
    // What a tap on a link does.
    void followLink(const std::string& href);
    // The scroll view that holds the page.
    ui::ScrollView* scrollView() const;

    struct Page;

protected:
    void initView() override;
    void layoutSubviews() override;

private:
    void setProgress(double p);
    void show(WebDocument document);
    void fail(const std::string& address, const std::string& why);
    void step(unsigned long generation, double progress, std::function<void()> then);

    std::string url_;
    WebDocument document_;
    double progress_ = 0;
    bool loading_ = false;
    unsigned long generation_ = 0;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<Page> page_;
};

// The thin loading bar under a page's title bar, shared by every page screen: hidden from an
// estimate of 0.98 on, compared in single precision (so exactly 0.98 as a double still shows it),
// and `progress` of the width wide, 2 points high, with its top at `top`.
bool loadingBarHidden(double estimate);
gfx::Rect loadingBarFrame(double top, double width, double progress);

// A screen showing one page under a title bar with a back button and a thin loading bar. The bar
// starts at 20 % of the width, follows the page's progress and hides at 0.98 (in single
// precision, so exactly 0.98 still shows it). The back button pops the navigation controller when
// it holds more than this screen, else dismisses the screen.
class WebPageController : public ui::ViewController {
public:
    WebPageController(std::string webURL, std::string navigationTitle);

    const std::string& webURL() const { return webURL_; }
    const std::string& navigationTitle() const { return navigationTitle_; }
    double progress() const { return progress_; }
    WebView* webView() const;
    // The loading bar.
    ui::View* progressView() const;

    // What the web view's progress report does (the bar's width and visibility follow).
    void progressDidChange(double estimate);
    void closeAction();

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    struct Views;

private:
    std::string webURL_, navigationTitle_;
    double progress_ = 0.2;
    std::shared_ptr<Views> views_;
};

}  // namespace services
