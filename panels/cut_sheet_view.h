#pragma once
// CutSheetView: the small bottom sheet the batch tools show while they write many pictures. It
// opens loading (a green spinner beside "Saving...", no buttons); the host then hands over the
// outcome: updateWithText (the result line, a close and a more button, a wider body, taller for a
// social-feed grid) or updateWithFailureText (the message and the close button, no more button),
// after which a tap outside the body closes it as before. It reports no progress and holds no
// results.
//
// Hosts: create it, keep it in one property, add it to their view, set its frame to their bounds,
// call setupViews, then show; set closeBlock (which drops the host's reference) and, where they
// share, moreBlock (the share sheet, anchored at moreButton on a tablet). Closing slides the body
// out, removes the sheet from its superview, then calls closeBlock.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/attributed_string.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/spinner.h"
#include "platform/ui/tap.h"
#include "platform/ui/view.h"

namespace vl {

class CutSheetView : public ui::View, public ui::GestureRecognizerDelegate {
public:
    std::function<void()> closeBlock;
    std::function<void()> moreBlock;

    // The loading layout for the current frame (also every layout pass, except while the sheet
    // animates in or out).
    void setupViews() override;
    void layoutSubviews() override;
    // Dims the overlay and springs the body up; nothing once shown.
    void show();
    // Ends the loading state with the result line; moment: the cut of a picture into a
    // social-feed grid (a taller body).
    void updateWithText(const std::string& text, bool moment);
    void updateWithAttrString(const gfx::AttributedString& text, bool moment);
    // Ends the loading state with a failure message: no spinner, the close button, no more button.
    void updateWithFailureText(const std::string& text);
    // While loading: replaces the title ("Saving... 3/16"), keeping the spinner; nothing once finished.
    void updateProgressText(const std::string& text);

    bool animated() const { return animated_; }
    bool forbidLayout() const { return forbidLayout_; }
    bool finished() const { return finished_; }
    bool failed() const { return failed_; }
    bool moment() const { return moment_; }

    const std::shared_ptr<ui::Button>& moreButton() const { return moreButton_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::View>& bodyView() const { return bodyView_; }
    const std::shared_ptr<ui::VisualEffectView>& blurView() const { return blurView_; }
    const std::shared_ptr<ui::ActivityIndicator>& loadingView() const { return loadingView_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGesture() const { return tapGesture_; }

    bool shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) override;

protected:
    void initView() override;

private:
    void finish(bool moment, bool showMore);
    void relayoutViews();
    void closeAction();
    void dismissWithCompletion(std::function<void()> completion);
    double bottomInset() const;
    gfx::Size titleSize(double m) const;

    bool animated_ = false;
    bool forbidLayout_ = false;
    bool finished_ = false;
    bool failed_ = false;
    bool moment_ = false;
    bool closing_ = false;
    std::shared_ptr<ui::Button> moreButton_, closeButton_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> bodyView_;
    std::shared_ptr<ui::VisualEffectView> blurView_;
    std::shared_ptr<ui::ActivityIndicator> loadingView_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGesture_;
};

}  // namespace vl
