#pragma once
// TopScrollTabView: a strip of pill-shaped title tabs (CustomBlurButton) that reports the tapped
// tab's index. Horizontal, it is one scrolling row (the album tabs of the photo pickers); with
// `vertical` set, the tabs wrap into rows (the tag clouds of the home search).
//
// The titled initialisers run the standard set-up and build the tabs at once. A strip made with a
// plain frame (ui::make<TopScrollTabView>(frame)) is configured by its host, which then calls
// setupWithTitleArray():
//
//     auto tags = ui::make<TopScrollTabView>(gfx::Rect{0, top, width, 30});
//     tags->padding = 15; tags->itemSpacing = 12; tags->vertical = true; tags->setSelectedPage(-1);
//     tags->setupWithTitleArray(titles);
//     vl::frame::setHeight(*tags, tags->contentSize().height);
//
// A tap does not store selectedPage: hosts call setSelectedPage() when the tab is to be marked and
// scrolled into view. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/custom_blur_button.h"
#include "platform/ui/scroll_view.h"

namespace vl {

class TopScrollTabView : public ui::ScrollView {
public:
    // The strip lays its tabs out itself (setupWithTitleArray, setupViews); make() leaves it bare.
    static constexpr bool kOwnerRunsSetupViews = true;

    static std::shared_ptr<TopScrollTabView> initWithFrame(const gfx::Rect& frame, const std::vector<std::string>& titles,
                                                           double padding);
    static std::shared_ptr<TopScrollTabView> initWithFrame(const gfx::Rect& frame, const std::vector<std::string>& titles);

    bool vertical = false;      // wrap the tabs into rows
    bool alignCenter = false;   // centre content narrower than the strip
    double padding = 0;         // left margin of the first tab and of each row; 12 when 0 or less
    double itemSpacing = 0;     // gap between tabs and between rows; 12 when 0 or less
    // Called on a tap with the tab's index.
    std::function<void(std::int64_t index)> selectedBlock;

    const std::vector<std::string>& titleArray() const { return titleArray_; }
    // Exactly the current tabs, in order.
    const std::vector<std::shared_ptr<CustomBlurButton>>& buttonArray() const { return buttonArray_; }

    std::int64_t selectedPage() const { return selectedPage_; }
    // Marks tab `page` (none for a page outside the tabs) and scrolls it into view.
    void setSelectedPage(std::int64_t page);
    // Draws every tab unselected; selectedPage stays.
    void deselectAll();

    // Replaces all tabs.
    void setupWithTitleArray(const std::vector<std::string>& titles);
    // Lays the existing tabs out again for the current width and height.
    void setupViews() override;

protected:
    void layoutSubviews() override;
    bool touchesShouldCancelInContentView(ui::View* view) override;

private:
    void standardSetup();
    void tapTab(const CustomBlurButton& button);
    void styleTabs(std::int64_t selected);
    // Content size, centring and scrolling from the end of the last row (steps shared by both builds).
    void finishLayout(double x, double y, double pad, double gap);

    std::vector<std::string> titleArray_;
    std::vector<std::shared_ptr<CustomBlurButton>> buttonArray_;
    std::int64_t selectedPage_ = 0;
};

}  // namespace vl
