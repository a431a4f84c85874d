// The bottom panel that hosts every tool panel, where it and the canvas stand while the keyboard
// is up, and the number field of the number collage (type 61).
#include "editor/laboratory_view_controller.h"
#include "editor/lab_text_sheet.h"

#include <algorithm>
#include <cstdlib>

#include "app/shell/picture_table.h"
#include "app/shell/view_frame.h"
#include "canvas/text_node_view.h"
#include "controls/custom_blur_button.h"
#include "controls/gradient_bg_button.h"
#include "editor/lab_tool_panel.h"
#include "panels/brief_text_tool_view.h"
#include "panels/text_setting_view.h"
#include "platform/base/log.h"
#include "platform/gfx/font.h"
#include "platform/ui/button.h"
#include "platform/ui/device.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/tap.h"
#include "platform/ui/text_field.h"
#include "platform/ui/undo_manager.h"
#include "platform/ui/view.h"
#include "platform/ui/view_animation.h"

namespace vl {

namespace {

constexpr auto kLinear = ui::AnimationOptions::CurveLinear;

// The keyboard's end-frame height from a keyboard notification (0 when it carries none).
double keyboardEndHeight(const base::Notification& n) {
    if (auto frame = ui::Keyboard::frameFromUserInfo(n.userInfo, ui::kKeyboardFrameEndUserInfoKey))
        return frame->height();
    return 0;
}

// The first `count` characters (code points) of UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count) {
    // Only whole characters are copied: each turn steps over one lead byte and then over its
    // continuation bytes (10xxxxxx). With a count of 1, "é5" gives the two bytes of "é". Text
    // shorter than `count` comes back whole, and a combining mark counts as a character of its
    // own.
    std::size_t at = 0, taken = 0;
    while (at < text.size() && taken < count) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
        ++taken;
    }
    return text.substr(0, at);
}

}  // namespace

// 0 while no panel is built, so the layout formulas below can use it without testing for the
// panel.
double LaboratoryViewController::bottomPanelHeight() const {
    return bottomContainerView ? frame::height(*bottomContainerView) : 0;
}

// On iPad the panel floats at least 10 points above the bottom edge. On other devices it touches
// the edge, because initBottomViewWithHeight already adds the bottom inset to the panel's own
// height.
double LaboratoryViewController::bottomGap() const {
    return ui::Device::isPad() ? std::max(safeBottom(), 10.0) : 0;
}

// The canvas centre with no panel open: halfway between the lower edge of the navigation bar and
// the top of the tab bar, or of the bottom inset when there is no tab bar. With the bar ending at
// 100 and the tabs starting at 700, y is 400.
gfx::Point LaboratoryViewController::restCenter() {
    const double W = frame::width(view()), H = frame::height(view());
    const double menuY = tabView_ ? frame::y(*tabView_) : H - safeBottom();
    return {W / 2, (menuY + frame::maxY(*navigationView_)) / 2};
}

// Opens the panel with `h` points of body under the header. The views are built on the first call
// and reused while the container lives; every call sets their frames again, so a new height takes
// effect on an open panel too. The slide and the canvas move run as separate animations.
void LaboratoryViewController::initBottomViewWithHeight(double h) {
    const double W = frame::width(view()), H = frame::height(view());
    const bool pad = ui::Device::isPad();
    // P is the full panel height used in all the centre formulas: body, header and, off iPad, the
    // bottom inset.
    const double P = h + bottomHeaderHeight + (pad ? 0 : safeBottom());
    const double g = bottomGap(), inset = pad ? 10 : 0;
    // The controller owns the button and the recognizer that keep these closures, so the closures
    // hold it weakly; a strong pointer would form a cycle and keep the controller alive.
    auto weak = weakSelf<LaboratoryViewController>();
    // Makes completions of earlier slides stale. Without it, a closing slide still under way would
    // tear down the panel that is being opened here.
    ++bottomGeneration_;

    if (!bottomContainerView) {
        bottomContainerView = ui::make<ui::View>(gfx::Rect{});
        bottomContainerView->setClipsToBounds(true);
        bottomContainerView->setUserInteractionEnabled(true);
        view()->addSubview(bottomContainerView);
        bottomBgView = ui::make<ui::View>(gfx::Rect{});
        bottomBgView->setClipsToBounds(true);
        bottomBgView->layer()->setCornerRadius(25);
        if (pad) {
            bottomBgView->setBackgroundColor(gfx::Color::p3(33, 37, 41, 1));
            bottomBgView->layer()->setBorderWidth(1);
            bottomBgView->layer()->setBorderColor(gfx::Color::p3(61, 67, 75, 1));
        } else {
            bottomBgView->setBackgroundColor(gfx::Color::p3(26, 30, 42, 1));
        }
        bottomContainerView->addSubview(bottomBgView);
        bottomBodyView = ui::make<ui::View>(gfx::Rect{});
        bottomBodyView->setClipsToBounds(true);
        bottomContainerView->addSubview(bottomBodyView);
        bottomHeaderView = ui::make<ui::View>(gfx::Rect{});
        bottomHeaderView->setMultipleTouchEnabled(true);
        bottomContainerView->addSubview(bottomHeaderView);
        bottomTitleLabel = ui::make<ui::Label>(gfx::Rect{});
        bottomTitleLabel->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Semibold));
        bottomTitleLabel->setTextColor(gfx::Color::whiteColor());
        bottomTitleLabel->setText(bottomTitle);
        bottomHeaderView->addSubview(bottomTitleLabel);
        bottomCloseButton = ui::make<ui::Button>(gfx::Rect{0, 0, 50, 50});
        bottomCloseButton->setImage(pictureNamed("close-3"));
        bottomCloseButton->addTarget([weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock()) self->bottomDoneAction();
        }, ui::ControlEvents::TouchUpInside);
        bottomHeaderView->addSubview(bottomCloseButton);
        bottomTapGesture = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock()) self->bottomTapAction();
        });
        // The aliasing constructor yields a pointer to the controller's delegate base that shares
        // the controller's own ownership count, so no second owner is created.
        if (auto self = weak.lock()) bottomTapGesture->setDelegate(std::shared_ptr<ui::GestureRecognizerDelegate>(self, self.get()));
        bottomHeaderView->addGestureRecognizer(bottomTapGesture);
    }

    // Laid out below the screen; the spring brings it up.
    const double cw = minWidth - 2 * inset;
    // The top edge starts at H, just under the visible area. On a reused panel this also restarts
    // the slide from below.
    bottomContainerView->setFrame({(W - minWidth) / 2 + inset, H, cw, P});
    // Off iPad the background is 50 points taller than the container, which clips it, so the
    // rounded lower corners are cut away and only the upper ones show. The floating iPad panel
    // shows all four.
    bottomBgView->setFrame({0, 0, cw, pad ? P : P + 50});
    bottomHeaderView->setFrame({0, 0, cw, bottomHeaderHeight});
    bottomTitleLabel->setFrame({25, 0, cw - 40, bottomHeaderHeight});
    bottomBodyView->setFrame({0, bottomHeaderHeight, cw, P - bottomHeaderHeight});
    bottomCloseButton->setCenter({cw - frame::width(*bottomCloseButton) / 2 - 10, bottomHeaderHeight / 2});

    double canvasY = restCenter().y;
    if (baseView_) {
        const double C = frame::height(*baseView_);
        // `free` is the height left above the panel less a 10 point margin. A canvas that fits is
        // centred in it; a taller one is set with its lower edge on the margin and runs off at the
        // top. With free = 490, a canvas of 400 gets y = 245 and one of 600 gets 190, spanning
        // -110 to 490.
        const double free = H - P - g - 10;
        canvasY = free > C ? free / 2 : free - C / 2;
    }
    ui::animate(0.3, 0, kLinear, [weak, W, canvasY] {
        auto self = weak.lock();
        if (!self) return;
        self->navigationView_->setAlpha(0);
        if (self->baseView_) self->baseView_->setCenter({W / 2, canvasY});
    });
    ui::animate(0.5, 0, ui::Spring{0.5, 0}, ui::AnimationOptions::None,
                [weak, W, H, P, g] {
                    if (auto self = weak.lock(); self && self->bottomContainerView)
                        self->bottomContainerView->setCenter({W / 2, H - P / 2 - g});
                },
                [weak, generation = bottomGeneration_](bool) {
                    auto self = weak.lock();
                    // Skips the work when the panel was torn down or opened again while the spring
                    // ran; in the second case the newer completion does it.
                    if (!self || !self->bottomContainerView || self->bottomGeneration_ != generation) return;
                    // Text editing starts with something to edit: with no caption one is added,
                    // and a single caption is selected. With two or more, none is picked here.
                    // This waits for the end of the slide.
                    if (self->editingText) {
                        if (self->textNodeArray.empty()) {
                            self->addTextAction(self->addTextButton ? self->addTextButton.get()
                                                                    : self->bottomCloseButton.get());
                        } else if (self->textNodeArray.size() == 1) {
                            const TextNodePtr node = self->textNodeArray.front();
                            auto it = self->textViewDictionary.find(node->tid);
                            if (it != self->textViewDictionary.end() && it->second) {
                                self->etid = node->tid;
                                if (self->textSettingView) self->textSettingView->setTextNode(node);
                                it->second->setEditing(true);
                                it->second->setHighlighted(true);
                                self->editingTextView = it->second;
                                self->setupEditToolViewWithCenter(it->second->center());
                            }
                        }
                    }
                    // The template text editors take the keyboard at once (110 waits for a tap).
                    if (self->labType == 7 && self->briefToolView) self->briefToolView->becomeFirstResponder();
                    if ((self->labType == 93 || self->labType == 94) && self->maskToolView)
                        self->maskToolView->becomeFirstResponder();
                    // bottomY is read once the panel stands still, so it holds the resting top
                    // edge. The later moves in this file refresh it in the same way.
                    self->bottomY = frame::y(*self->bottomContainerView);
                });
}

void LaboratoryViewController::bottomDoneAction() { finishActionWithAnimated(true); }

void LaboratoryViewController::bottomTapAction() { finishActionWithAnimated(true); }

// Closes the panel in two phases: editing ends at once, then the panel slides out and its views
// are dropped. The header tap and the close button both come here. Without animation both phases
// are done before it returns.
void LaboratoryViewController::finishActionWithAnimated(bool animated) {
    // The open tool ends what it started first (the template keeps its values).
    closeToolPanel(*this);
    if (briefToolView) briefToolView->resignFirstResponder();
    if (baseView_) {
        LabBaseView& lab = *baseView_;
        lab.setAllowSwipe(false);
        lab.editingBg = false;
        // Both the setup for this type and its hook are optional. The hook runs before
        // endEditingView, while the canvas is still in its editing state.
        if (LabSetupPtr setup = LabSetupRegistry::shared().setupFor(labType); setup && setup->hooks.endPanelEditing)
            setup->hooks.endPanelEditing(lab);
        lab.endEditingView();
    }
    auto weak = weakSelf<LaboratoryViewController>();
    // Drops every panel view and the state tied to it. It runs directly when there is no panel or
    // no animation, otherwise after the slide. Each step tests its pointer, so it also works on a
    // panel that is only partly there or already gone. A failed save of the watermark settings is
    // logged and does not stop the closing.
    auto tearDown = [weak] {
        auto self = weak.lock();
        if (!self) return;
        // The watermark settings are stored before any panel view goes.
        if (self->watermarkSettingView && self->watermarkSaveBlock)
            if (base::Status stored = self->watermarkSaveBlock(); !stored.ok())
                base::log::warning("LaboratoryViewController: the watermark settings were not stored: " +
                                   stored.error());
        for (const auto& remove : self->bottomControls_) remove();
        self->bottomControls_.clear();
        if (self->textSettingView) self->textSettingView->removeFromSuperview();
        self->textSettingView.reset();
        if (self->watermarkSettingView) {
            self->watermarkSettingView->removeFromSuperview();
            self->watermarkSettingView.reset();
        }
        self->watermarkSaveBlock = nullptr;
        // The loop runs over a copy of the list, since removeFromSuperview changes the body's
        // subviews while they are being walked.
        if (self->bottomBodyView)
            for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(self->bottomBodyView->subviews()))
                sub->removeFromSuperview();
        if (self->bottomHeaderView && self->bottomTapGesture)
            self->bottomHeaderView->removeGestureRecognizer(self->bottomTapGesture.get());
        self->bottomTapGesture.reset();
        // The list holds the addresses of the members, so reset() empties the members themselves
        // and not copies of them.
        for (auto* part : {&self->bottomHeaderView, &self->bottomBgView, &self->bottomBodyView}) {
            if (*part) (*part)->removeFromSuperview();
            part->reset();
        }
        if (self->bottomTitleLabel) self->bottomTitleLabel->removeFromSuperview();
        self->bottomTitleLabel.reset();
        if (self->bottomCloseButton) self->bottomCloseButton->removeFromSuperview();
        self->bottomCloseButton.reset();
        self->addTextButton.reset();
        if (self->bottomContainerView) self->bottomContainerView->removeFromSuperview();
        // An empty bottomContainerView is what marks the panel as closed: bottomPanelHeight then
        // gives 0, and the next initBottomViewWithHeight builds new views.
        self->bottomContainerView.reset();
    };
    // With no panel there is nothing to slide, but panel controls or a settings view may still be
    // held, so they are cleared all the same.
    if (!bottomContainerView) {
        tearDown();
        return;
    }
    endEditingText();

    const double W = frame::width(view()), H = frame::height(view()), P = bottomPanelHeight();
    const gfx::Point rest = restCenter();
    // Undoes what opening did: the navigation bar shows again, the canvas returns to its rest
    // centre and the panel goes to H + P / 2, which puts its top edge on the screen's lower edge.
    auto restore = [weak, W, H, P, rest] {
        auto self = weak.lock();
        if (!self) return;
        self->navigationView_->setAlpha(1);
        if (self->baseView_) self->baseView_->setCenter(rest);
        if (self->bottomContainerView) self->bottomContainerView->setCenter({W / 2, H + P / 2});
    };
    if (!animated) {
        restore();
        tearDown();
        return;
    }
    // A panel opened again before the slide ends keeps its views.
    ui::animate(0.3, 0, kLinear, restore, [weak, tearDown, generation = bottomGeneration_](bool) {
        auto self = weak.lock();
        if (self && self->bottomGeneration_ == generation) tearDown();
    });
}

double LaboratoryViewController::keyboardDuration(const base::Notification& n) {
    double duration = 0;
    if (const base::Value* value = n.userInfo.find(ui::kKeyboardAnimationDurationUserInfoKey))
        duration = value->doubleValue(0);
    return duration > 0.1 ? duration : 0.3;
}

// Places panel and canvas for the current keyboardHeight, so callers must store the new height
// first. The branches are tried in order and the first active editing mode decides; when none is
// active, only the navigation bar is brought forward.
void LaboratoryViewController::updateBottomViewPosition() {
    view()->bringSubviewToFront(navigationView_);
    const double W = frame::width(view()), H = frame::height(view());
    const double P = bottomPanelHeight(), g = bottomGap(), header = bottomHeaderHeight;
    const double kh = keyboardHeight;
    const double C = baseView_ ? frame::height(*baseView_) : 0;
    auto weak = weakSelf<LaboratoryViewController>();
    // The panel's frame is read when the move has ended, and only if the panel still exists.
    auto setBottomY = [weak](bool) {
        auto self = weak.lock();
        if (self && self->bottomContainerView) self->bottomY = frame::y(*self->bottomContainerView);
    };
    // Shifts the panel vertically, keeping its x, and moves the canvas only when a centre is
    // given; an empty `canvas` leaves it where it stands.
    auto move = [&](double panelY, std::optional<gfx::Point> canvas) {
        ui::animate(0.3, 0, kLinear, [weak, panelY, canvas] {
            auto self = weak.lock();
            if (!self) return;
            if (self->bottomContainerView)
                self->bottomContainerView->setCenter({self->bottomContainerView->center().x, panelY});
            if (canvas && self->baseView_) self->baseView_->setCenter(*canvas);
        }, setBottomY);
    };

    if (editingText) {
        // A caption that the keyboard would hide lifts the canvas until it ends 10 pt above the header.
        const double panelY = kh > 1 ? H - kh - header + P / 2 : H - P / 2 - g;
        // Stays empty when no caption is being edited, the keyboard is down or the caption is
        // already clear of it.
        std::optional<gfx::Point> canvas;
        if (baseView_ && editingTextView && kh > 0) {
            // The caption's frame is relative to the canvas, so the canvas origin is added to get
            // its lower edge on screen. With H = 800, a keyboard of 300, a header of 50 and an
            // edge at 600, the sum 950 exceeds 800 and the canvas moves by 800 - 300 - 60 - 600 =
            // -160. The caption then ends at 440, above the header's top at 450.
            const double captionBottom = frame::maxY(*editingTextView) + frame::y(*baseView_);
            if (captionBottom + header + kh > H) {
                const gfx::Point c = baseView_->center();
                canvas = gfx::Point{c.x, c.y + (H - kh - 60 - captionBottom)};
            }
        }
        move(panelY, canvas);
    } else if (maskToolOpen() || briefToolOpen()) {
        // The header and the tool's own input row stay 15 points above the keyboard.
        BriefTextToolView& tool = maskToolOpen() ? static_cast<BriefTextToolView&>(*maskToolView) : *briefToolView;
        // A tool without an input row adds no height.
        const double top = tool.topView() ? frame::height(*tool.topView()) : 0;
        // Adding P / 2 turns the wanted top edge into a centre. With H = 800, a keyboard of 300, a
        // row of 50 and a header of 50, the panel's top is at 385 and the rest of it reaches down
        // behind the keyboard. A keyboard height of 1 or less counts as hidden.
        const double panelY = kh > 1 ? H - kh - 15 - top - header + P / 2 : H - P / 2 - g;
        // Half of the panel's top edge, so the canvas is centred between the screen's top and the
        // panel. The brief tool replaces this with a canvas ending 10 points above the panel while
        // the keyboard is up.
        gfx::Point canvas{W / 2, (panelY - P / 2) / 2};
        if (briefToolOpen()) {
            double y = kh > 1 ? H - kh - 15 - top - header - 10 - C / 2 : H - P - 10 - C / 2;
            if (y + C / 2 > H - kh - 10) y = H - kh - 10 - C / 2;
            canvas.y = y;
        }
        move(panelY, canvas);
    } else if (watermarkSettingView) {
        // Keeps 54 points between the header and the keyboard; with the keyboard down the panel
        // goes back to its resting place.
        const double panelY = kh > 1 ? H - kh - 54 - header + P / 2 : H - P / 2 - g;
        gfx::Point canvas{W / 2, (panelY - P / 2) / 2};
        // Without a panel P is 0 and the line above would give about half the screen height, which
        // ignores the navigation and tab bars; the rest centre allows for them.
        if (kh <= 1 && !bottomContainerView) canvas = restCenter();
        move(panelY, canvas);
    } else if (baseView_ && baseView_->editingExtraText) {
        // This branch sets the centres directly, without `move`, so bottomY can be read right away
        // below.
        if (bottomContainerView)
            bottomContainerView->setCenter({bottomContainerView->center().x, H - kh - header + P / 2});
        double y = kh > 0 ? H - kh - 55 - C / 2 : H - P - 10 - C / 2;
        // Type 21 keeps its top edge below the top inset, even if its lower part is then covered.
        // With C = 500, an inset of 47 and y = 195, the top would be at -55, so y becomes 297.
        if (labType == 21 && y - C / 2 < safeTop()) y = safeTop() + C / 2;
        baseView_->setCenter({W / 2, y});
        if (bottomContainerView) bottomY = frame::y(*bottomContainerView);
    }
}

void LaboratoryViewController::keyboardWillShow(const base::Notification& n) {
    // Stored before anything else, because updateBottomViewPosition and the music sheet take their
    // places from it. The music sheet is served even when the resolution view below ends the
    // method early.
    keyboardHeight = keyboardEndHeight(n);
    // The music sheet stands above the keyboard.
    if (musicEditView) musicEditView->setKeyboardHeight(keyboardHeight);
    if (resolutionBodyView) return;
    const double W = frame::width(view()), H = frame::height(view());
    const double duration = keyboardDuration(n);
    auto weak = weakSelf<LaboratoryViewController>();
    if (baseView_ && baseView_->editingExtraText) {
        // The template's own title field: the canvas sits on the keyboard, only the header shows.
        if (textDoneButton) textDoneButton->setHidden(false);
        const double C = frame::height(*baseView_), P = bottomPanelHeight();
        double y = H - keyboardHeight - 55 - C / 2;
        if (labType == 21 && y - C / 2 < safeTop()) y = safeTop() + C / 2;
        // The panel's top edge lands one header height above the keyboard, so the header rests on
        // it and the body is hidden behind it.
        const double panelY = H - keyboardHeight - bottomHeaderHeight + P / 2;
        ui::animate(duration, 0, kLinear,
                    [weak, W, y, panelY] {
                        auto self = weak.lock();
                        if (!self) return;
                        self->navigationView_->setAlpha(0);
                        if (self->baseView_) self->baseView_->setCenter({W / 2, y});
                        if (self->bottomContainerView)
                            self->bottomContainerView->setCenter({self->bottomContainerView->center().x, panelY});
                    },
                    [weak](bool) {
                        auto self = weak.lock();
                        if (self && self->bottomContainerView) self->bottomY = frame::y(*self->bottomContainerView);
                    });
    } else if (labType == 61 && editingNum) {
        // The number field takes over the top bar: the Done button appears, the other bar items
        // fade out, and the field widens to 200 and moves to the middle. numDoneAction reverses
        // this.
        ui::animate(duration, 0, kLinear, [weak, W] {
            auto self = weak.lock();
            if (!self) return;
            if (self->numDoneButton) self->numDoneButton->setAlpha(1);
            // The casts bring the different control types to one element type; items that do not
            // exist are skipped.
            for (ui::View* item : {static_cast<ui::View*>(self->backButton_.get()),
                                   static_cast<ui::View*>(self->resolutionButton_.get()),
                                   static_cast<ui::View*>(self->clearButton_.get()),
                                   static_cast<ui::View*>(self->nextButton_.get()),
                                   static_cast<ui::View*>(self->titleLabel_.get())})
                if (item) item->setAlpha(0);
            if (self->numberView && self->numberTextField) {
                const double height = self->numberView->bounds().height();
                self->numberView->setBounds({0, 0, 200, height});
                self->numberTextField->setFrame({0, 0, 200, self->numberTextField->frame().height()});
                self->numberView->setCenter({W / 2, self->numberView->center().y});
            }
        });
    } else if (editingText || briefToolOpen() || maskToolOpen()) {
        if (textDoneButton) textDoneButton->setHidden(false);
        updateBottomViewPosition();
    } else if (bottomContainerView) {
        updateBottomViewPosition();
    }
}

// Returns panel and canvas to their places for a hidden keyboard. The height is zeroed first,
// since updateBottomViewPosition picks its resting formulas by it. The panel itself stays open,
// and the navigation bar is not shown again here.
void LaboratoryViewController::keyboardWillHide(const base::Notification& n) {
    keyboardHeight = 0;
    if (musicEditView) musicEditView->setKeyboardHeight(0);
    if (resolutionBodyView) return;
    const double W = frame::width(view()), H = frame::height(view());
    if (baseView_ && baseView_->editingExtraText) {
        if (textDoneButton) textDoneButton->setHidden(true);
        const double C = frame::height(*baseView_), P = bottomPanelHeight(), g = bottomGap();
        double y = H - P - 10 - C / 2;
        if (labType == 21 && y - C / 2 < safeTop()) y = safeTop() + C / 2;
        // The resting centre that initBottomViewWithHeight also uses, with the lower edge `g`
        // above the screen's bottom.
        const double panelY = H - P / 2 - g;
        auto weak = weakSelf<LaboratoryViewController>();
        ui::animate(keyboardDuration(n), 0, kLinear,
                    [weak, W, y, panelY] {
                        auto self = weak.lock();
                        if (!self) return;
                        if (self->baseView_) self->baseView_->setCenter({W / 2, y});
                        if (self->bottomContainerView)
                            self->bottomContainerView->setCenter({self->bottomContainerView->center().x, panelY});
                    },
                    [weak](bool) {
                        auto self = weak.lock();
                        if (self && self->bottomContainerView) self->bottomY = frame::y(*self->bottomContainerView);
                    });
    } else if (editingText || labType == 7 || labType == 93 || labType == 94) {
        if (textDoneButton) textDoneButton->setHidden(true);
        updateBottomViewPosition();
    } else if (bottomContainerView) {
        updateBottomViewPosition();
    }
}

void LaboratoryViewController::keyboardWillChangeFrame(const base::Notification& n) {
    // The music sheet drops to the middle; the show that follows lifts it again.
    if (musicEditView) musicEditView->setKeyboardHeight(0);
    if (resolutionBodyView) return;
    const double height = keyboardEndHeight(n);
    // A change notice with the same height needs no move, so running animations are not restarted.
    if (height == keyboardHeight) return;
    keyboardHeight = height;
    updateBottomViewPosition();
    // The number collage follows the keyboard too: its lower edge ends 10 points, plus the iPad
    // gap, above it. With H = 800, a keyboard of 300, no gap and C = 400, y is 290 and the canvas
    // ends at 490.
    if (labType == 61 && baseView_) {
        const double W = frame::width(view()), H = frame::height(view()), C = frame::height(*baseView_);
        const double y = H - keyboardHeight - bottomGap() - 10 - C / 2;
        auto weak = weakSelf<LaboratoryViewController>();
        ui::animate(keyboardDuration(n), 0, ui::AnimationOptions::None, [weak, W, y] {
            if (auto self = weak.lock(); self && self->baseView_) self->baseView_->setCenter({W / 2, y});
        });
    }
}

// --- The number field ---------------------------------------------------------------------------

bool LaboratoryViewController::textFieldShouldBeginEditing(ui::TextField& field) {
    if (numberTextField && &field == numberTextField.get()) {
        // keyboardWillShow chooses its number branch by this flag, so it has to be set before
        // editing begins. The border is taken off for the time of editing.
        editingNum = true;
        if (numberView) numberView->layer()->setBorderWidth(0);
    }
    return true;
}

// While editing, the field is 200 wide and centred; otherwise it is numWidth wide and ends 10
// points left of the clear button. With that button at x = 300 and numWidth = 60, the field spans
// 230 to 290.
void LaboratoryViewController::layoutNumberField() {
    if (!numberView || !numberTextField) return;
    const double y0 = safeTop() + 22;
    const double width = editingNum ? 200 : numWidth;
    numberView->setBounds({0, 0, width, 24});
    numberTextField->setFrame({0, 0, width, 24});
    if (editingNum)
        numberView->setCenter({frame::width(view()) / 2, y0});
    else
        numberView->setCenter({frame::x(*clearButton_) - width / 2 - 10, y0});
}

// Cleans the typed text, then fits the field and the buttons beside it to the result. Empty text
// returns early, so the last width stays.
void LaboratoryViewController::numberFieldDidChange() {
    if (!numberTextField || numberTextField->text().empty()) return;
    std::string digits;
    // The cut to six characters comes before the digit filter, so other characters use up places:
    // "12a4567" is cut to "12a456" and becomes "12456".
    for (char c : firstCharacters(numberTextField->text(), 6))
        if (c >= '0' && c <= '9') digits += c;
    if (digits != numberTextField->text()) numberTextField->setText(digits);
    // Measured after the cleaned text is set, with 20 points added for room at the sides.
    numWidth = numberTextField->sizeThatFits({999, 999}).width + 20;
    layoutNumberField();
    const double y0 = safeTop() + 22;
    // Uses numWidth even during editing, so the buttons stand where the resting field needs them.
    // With the clear button at 300 and numWidth = 60, the resolution button ends at 220, 10 points
    // left of the field, and the mask button sits flush against it.
    resolutionButton_->setCenter({frame::x(*clearButton_) - numWidth - 20 - frame::width(*resolutionButton_) / 2, y0});
    editMaskButton_->setCenter({frame::x(*resolutionButton_) - frame::width(*editMaskButton_) / 2, y0});
}

namespace {

// The number a field holds: its leading digits, 0 for none.
long long fieldNumber(const ui::TextField& field) {
    const std::string& text = field.text();
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // The test comes before the multiplication, so n never exceeds 999999999999, which fits in
        // a long long; digits after that are ignored.
        if (n > 99999999999LL) break;   // six digits are kept; never overflow on a longer paste
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

// Takes the number over, fades the bar back in and calls setupLabView when the fade has ended. The
// sender stays disabled until then, so a second tap cannot start the sequence again.
void LaboratoryViewController::numDoneAction(ui::Control* sender) {
    if (!numberTextField) return;
    if (sender) sender->setEnabled(false);
    // Cleared before layoutNumberField runs in the animation below, which would otherwise keep the
    // wide, centred editing layout.
    editingNum = false;
    if (numberView) numberView->layer()->setBorderWidth(1.5);
    numberTextField->resignFirstResponder();
    // The number is read before clearAction runs. It reaches the hook as plain decimal text, so
    // "007" is passed on as "7" and an empty field as "0".
    const long long n = fieldNumber(*numberTextField);
    clearAction(clearButton_.get());
    if (baseView_)
        if (LabSetupPtr setup = LabSetupRegistry::shared().setupFor(labType); setup && setup->hooks.setNumber)
            setup->hooks.setNumber(*baseView_, std::to_string(n));
    auto weak = weakSelf<LaboratoryViewController>();
    // The button is held weakly, so the animation does not keep it alive; a null sender gives an
    // empty pointer and the completion then has nothing to enable.
    std::weak_ptr<ui::Control> weakSender =
        sender ? std::static_pointer_cast<ui::Control>(sender->shared_from_this()) : std::shared_ptr<ui::Control>();
    ui::animate(0.15, 0, kLinear,
                [weak] {
                    auto self = weak.lock();
                    if (!self) return;
                    if (self->numDoneButton) self->numDoneButton->setAlpha(0);
                    for (ui::View* item : {static_cast<ui::View*>(self->backButton_.get()),
                                           static_cast<ui::View*>(self->resolutionButton_.get()),
                                           static_cast<ui::View*>(self->clearButton_.get()),
                                           static_cast<ui::View*>(self->nextButton_.get()),
                                           static_cast<ui::View*>(self->titleLabel_.get())})
                        if (item) item->setAlpha(1);
                    self->layoutNumberField();
                },
                [weak, weakSender](bool) {
                    auto self = weak.lock();
                    if (!self) return;
                    self->setupLabView();
                    if (auto s = weakSender.lock()) s->setEnabled(true);
                });
}

bool LaboratoryViewController::textFieldShouldReturn(ui::TextField& field) {
    // Other text fields may return without any effect here.
    if (!numberTextField || &field != numberTextField.get()) return true;
    if (numberView) numberView->layer()->setBorderWidth(1.5);
    editingNum = false;
    const long long n = fieldNumber(field);
    // Return hands the number over in the same order as numDoneAction, clear first and then the
    // hook, but calls setupLabView at once, with no fade to wait for.
    clearAction(clearButton_.get());
    if (baseView_)
        if (LabSetupPtr setup = LabSetupRegistry::shared().setupFor(labType); setup && setup->hooks.setNumber)
            setup->hooks.setNumber(*baseView_, std::to_string(n));
    setupLabView();
    field.resignFirstResponder();
    return true;
}

}  // namespace vl
