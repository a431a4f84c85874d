#include "platform/ui/menu.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/base/log.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/path.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/long_press.h"
#include "platform/ui/make.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/view_controller.h"

namespace ui {

// ---- Elements -------------------------------------------------------------------------------------------

Action::Action(std::string title, gfx::ImagePtr image, std::string identifier, Handler handler)
    : MenuElement(std::move(title), std::move(image), std::move(identifier)), handler_(std::move(handler)) {}

std::shared_ptr<Action> Action::make(std::string title, gfx::ImagePtr image, std::string identifier, Handler handler) {
    struct Made : Action {
        Made(std::string t, gfx::ImagePtr i, std::string id, Handler h)
            : Action(std::move(t), std::move(i), std::move(id), std::move(h)) {}
    };
    return std::make_shared<Made>(std::move(title), std::move(image), std::move(identifier), std::move(handler));
}

void Action::perform() {
    if (!handler_) return;
    // The handler may replace itself (or drop the last owner of this action): keep both alive.
    auto self = shared_from_this();
    Handler h = handler_;
    h(*self);
}

Menu::Menu(std::string title, std::vector<MenuElementPtr> children, unsigned options, gfx::ImagePtr image,
           std::string identifier)
    : MenuElement(std::move(title), std::move(image), std::move(identifier)), options_(options) {
    for (auto& c : children)
        if (c) children_.push_back(std::move(c));
}

std::shared_ptr<Menu> Menu::make(std::string title, std::vector<MenuElementPtr> children, unsigned options,
                                 gfx::ImagePtr image, std::string identifier) {
    struct Made : Menu {
        Made(std::string t, std::vector<MenuElementPtr> c, unsigned o, gfx::ImagePtr i, std::string id)
            : Menu(std::move(t), std::move(c), o, std::move(i), std::move(id)) {}
    };
    return std::make_shared<Made>(std::move(title), std::move(children), options, std::move(image),
                                  std::move(identifier));
}

std::shared_ptr<Menu> Menu::menuByReplacingChildren(std::vector<MenuElementPtr> children) const {
    return make(title(), std::move(children), options_, image(), identifier());
}

ActionPtr Menu::actionWithIdentifier(const std::string& id) const {
    if (id.empty()) return nullptr;
    for (const auto& c : children_) {
        if (c->kind() == Kind::Action) {
            if (c->identifier() == id) return std::static_pointer_cast<Action>(c);
        } else if (auto found = static_cast<const Menu&>(*c).actionWithIdentifier(id)) {
            return found;
        }
    }
    return nullptr;
}

bool Menu::hasVisibleElements() const {
    for (const auto& c : children_) {
        if (c->kind() == Kind::Action) {
            if (!static_cast<const Action&>(*c).isHidden()) return true;
        } else if (static_cast<const Menu&>(*c).hasVisibleElements()) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<ContextMenuConfiguration> ContextMenuConfiguration::make(std::string identifier,
                                                                         PreviewProvider previewProvider,
                                                                         ActionProvider actionProvider) {
    auto c = std::make_shared<ContextMenuConfiguration>();
    c->identifier_ = std::move(identifier);
    c->previewProvider_ = std::move(previewProvider);
    c->actionProvider_ = std::move(actionProvider);
    return c;
}

// ---- Drawing helpers ------------------------------------------------------------------------------------

namespace {

constexpr double kMargin = 16;        // from the safe area's edges
constexpr double kGap = 12;           // between the preview and the list, and the list and its anchor
constexpr double kGroupGap = 8;       // between inline groups
constexpr double kHeaderHeight = 32;  // the menu's title
constexpr double kPanelRadius = 13;
constexpr double kPreviewRadius = 14;

gfx::Color destructiveColor() { return gfx::Color::srgb255(255, 59, 48); }

// Small glyphs drawn as templates (their alpha takes the row's colour).
gfx::ImagePtr glyph(const std::string& which) {
    static std::map<std::string, gfx::ImagePtr> cache;
    if (auto it = cache.find(which); it != cache.end()) return it->second;
    gfx::ImagePtr image = gfx::renderImage({16, 16}, false, 3, [&](gfx::BitmapContext& ctx) {
        gfx::Path p;
        if (which == "check") {
            p.moveTo({2.5, 8.5});
            p.lineTo({6.5, 12.5});
            p.lineTo({13.5, 3.5});
        } else if (which == "chevron") {
            p.moveTo({6, 3});
            p.lineTo({11, 8});
            p.lineTo({6, 13});
        } else {  // back
            p.moveTo({10, 3});
            p.lineTo({5, 8});
            p.lineTo({10, 13});
        }
        ctx.setStrokeColor(gfx::Color::black());
        ctx.setLineWidth(2);
        ctx.setLineCap(gfx::LineCap::Round);
        ctx.setLineJoin(gfx::LineJoin::Round);
        ctx.strokePath(p);
    });
    cache[which] = image;
    return image;
}

// One row of the list.
class MenuRow : public Control {
public:
    enum class Role { Action, Submenu, Back };

    void configure(Role role, MenuElementPtr element, bool reserveCheck) {
        role_ = role;
        element_ = std::move(element);
        reserveCheck_ = reserveCheck;
        title_->setText(element_->title());
        const ui::Action* action = role_ == Role::Action ? static_cast<const ui::Action*>(element_.get()) : nullptr;
        setEnabled(!action || !action->isDisabled());
        gfx::ImagePtr image = role_ == Role::Action ? element_->image() : nullptr;
        if (role_ == Role::Submenu) image = element_->image() ? element_->image() : glyph("chevron");
        image_->setImage(image);
        image_->setHidden(!image);
        check_->setImage(role_ == Role::Back ? glyph("back") : glyph("check"));
        check_->setHidden(!(role_ == Role::Back || (action && action->state() == MenuElementState::On)));
        if (role_ == Role::Back) title_->setFont(gfx::Font::systemFont(17, gfx::FontWeight::Semibold));
        refreshColors();
        setNeedsLayout();
    }

    Role role() const { return role_; }
    const MenuElementPtr& element() const { return element_; }
    const std::string& title() const { return title_->text(); }

    void setHighlighted(bool highlighted) override {
        Control::setHighlighted(highlighted);
        refreshColors();
    }

protected:
    void initView() override {
        Control::initView();
        title_ = make<Label>();
        title_->setFont(gfx::Font::systemFont(17));
        addSubview(title_);
        image_ = make<ImageView>();
        image_->setRenderingMode(ImageRenderingMode::AlwaysTemplate);
        image_->setContentMode(ContentMode::ScaleAspectFit);
        addSubview(image_);
        check_ = make<ImageView>();
        check_->setRenderingMode(ImageRenderingMode::AlwaysTemplate);
        check_->setContentMode(ContentMode::ScaleAspectFit);
        addSubview(check_);
    }

    void layoutSubviews() override {
        const gfx::Rect b = bounds();
        const double lead = reserveCheck_ || role_ == Role::Back ? 40 : 16;
        check_->setFrame({14, (b.height() - 16) / 2, 16, 16});
        const double imageSide = role_ == Role::Submenu && !element_->image() ? 16 : 20;
        image_->setFrame({b.width() - 16 - imageSide, (b.height() - imageSide) / 2, imageSide, imageSide});
        const double right = image_->isHidden() ? b.width() - 16 : image_->frame().minX() - 10;
        title_->setFrame({lead, 0, std::max(0.0, right - lead), b.height()});
    }

    void traitCollectionDidChange(const TraitCollection& previous) override {
        Control::traitCollectionDidChange(previous);
        refreshColors();
    }

private:
    void refreshColors() {
        const bool dark = traitCollection().isDark();
        const ui::Action* action = role_ == Role::Action && element_ ? static_cast<const ui::Action*>(element_.get()) : nullptr;
        gfx::Color text = dark ? gfx::Color::whiteColor() : gfx::Color::black();
        if (action && action->isDestructive()) text = destructiveColor();
        if (!isEnabled()) text = dark ? gfx::Color::white(1, 0.3) : gfx::Color::white(0, 0.3);
        title_->setTextColor(text);
        image_->setTintColor(text);
        check_->setTintColor(text);
        if (isHighlighted())
            setBackgroundColor(dark ? gfx::Color::white(1, 0.15) : gfx::Color::white(0, 0.1));
        else
            setBackgroundColor(std::nullopt);
    }

    Role role_ = Role::Action;
    MenuElementPtr element_;
    bool reserveCheck_ = false;
    std::shared_ptr<Label> title_;
    std::shared_ptr<ImageView> image_;
    std::shared_ptr<ImageView> check_;
};

// A view that keeps every touch that lands on it (and on the subviews that are not controls) to
// itself, so that taps on the panel's gaps neither pass through nor dismiss.
class TouchSink : public View {
public:
    void touchesBegan(const TouchSet&, const Event*) override {}
    void touchesMoved(const TouchSet&, const Event*) override {}
    void touchesEnded(const TouchSet&, const Event*) override {}
    void touchesCancelled(const TouchSet&, const Event*) override {}
};

// The panel: a material with the rows in a scroll view (scrolling only when the rows do not fit).
class MenuPanel : public TouchSink {
public:
    std::function<void(MenuRow&)> rowTapped;

    void showMenu(const MenuPtr& menu, bool withHeader) {
        stack_.clear();
        stack_.push_back(menu);
        withHeader_ = withHeader;
        rebuild();
    }
    void openSubmenu(const MenuPtr& submenu) {
        stack_.push_back(submenu);
        rebuild();
    }
    void goBack() {
        if (stack_.size() > 1) stack_.pop_back();
        rebuild();
    }

    // The height all rows need.
    double contentHeight() const { return contentHeight_; }
    const std::vector<std::shared_ptr<MenuRow>>& rows() const { return rows_; }

    void setMaximumHeight(double h) { maximumHeight_ = h; }
    gfx::Size preferredSize() const { return {kMenuWidth, std::min(contentHeight_, maximumHeight_)}; }

protected:
    void initView() override {
        TouchSink::initView();
        layer()->setShadowColor(gfx::Color::black());
        layer()->setShadowOpacity(0.16);
        layer()->setShadowRadius(18);
        layer()->setShadowOffset({0, 6});
        inner_ = make<View>();
        inner_->setClipsToBounds(true);
        inner_->layer()->setCornerRadius(kPanelRadius);
        addSubview(inner_);
        material_ = make<VisualEffectView>(gfx::Rect{}, BlurStyle::SystemThickMaterial);
        material_->setUserInteractionEnabled(false);
        inner_->addSubview(material_);
        scroll_ = make<ScrollView>();
        scroll_->setShowsHorizontalScrollIndicator(false);
        scroll_->setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior::Never);
        inner_->addSubview(scroll_);
    }

    void layoutSubviews() override {
        inner_->setFrame(bounds());
        material_->setFrame(bounds());
        scroll_->setFrame(bounds());
        scroll_->setScrollEnabled(contentHeight_ > bounds().height() + 0.5);
    }

private:
    void rebuild() {
        for (auto& v : std::vector<ViewPtr>(scroll_->subviews())) v->removeFromSuperview();
        rows_.clear();
        const MenuPtr& menu = stack_.back();
        double y = 0;
        const bool dark = traitCollection().isDark();
        const gfx::Color separator = dark ? gfx::Color::white(1, 0.12) : gfx::Color::white(0, 0.12);
        const gfx::Color groupGap = dark ? gfx::Color::white(0, 0.35) : gfx::Color::white(0, 0.08);
        bool needSeparator = false;
        bool needGroupGap = false;

        auto addLine = [&](double height, const gfx::Color& color) {
            auto line = make<View>(gfx::Rect{0, y, kMenuWidth, height});
            line->setBackgroundColor(color);
            line->setUserInteractionEnabled(false);
            scroll_->addSubview(line);
            y += height;
        };
        auto addRow = [&](MenuRow::Role role, const MenuElementPtr& element, bool reserveCheck) {
            if (needGroupGap && !rows_.empty()) addLine(kGroupGap, groupGap);
            else if (needSeparator) addLine(0.5, separator);
            needGroupGap = false;
            auto row = make<MenuRow>(gfx::Rect{0, y, kMenuWidth, kMenuRowHeight});
            row->configure(role, element, reserveCheck);
            auto weak = std::weak_ptr<MenuRow>(row);
            row->addTarget(
                [this, weak](Control&, const Event*) {
                    if (auto r = weak.lock(); r && rowTapped) rowTapped(*r);
                },
                ControlEvents::TouchUpInside);
            scroll_->addSubview(row);
            rows_.push_back(row);
            y += kMenuRowHeight;
            needSeparator = true;
        };

        if (stack_.size() > 1) {
            addRow(MenuRow::Role::Back, menu, false);
            needGroupGap = true;
        } else if (withHeader_ && !menu->title().empty()) {
            auto header = make<Label>(gfx::Rect{16, 0, kMenuWidth - 32, kHeaderHeight});
            header->setText(menu->title());
            header->setFont(gfx::Font::systemFont(13));
            header->setTextColor(dark ? gfx::Color::white(1, 0.55) : gfx::Color::white(0, 0.5));
            scroll_->addSubview(header);
            y += kHeaderHeight;
            needSeparator = true;
        }

        // Inline menus open a group; a check column is reserved when any action of the list is on.
        bool anyOn = false;
        std::function<void(const Menu&)> scan = [&](const Menu& m) {
            for (const auto& c : m.children()) {
                if (c->kind() == MenuElement::Kind::Action) {
                    if (static_cast<const Action&>(*c).state() == MenuElementState::On) anyOn = true;
                } else if (static_cast<const Menu&>(*c).displaysInline()) {
                    scan(static_cast<const Menu&>(*c));
                }
            }
        };
        scan(*menu);
        std::function<void(const Menu&)> add = [&](const Menu& m) {
            for (const auto& c : m.children()) {
                if (c->kind() == MenuElement::Kind::Action) {
                    if (!static_cast<const Action&>(*c).isHidden()) addRow(MenuRow::Role::Action, c, anyOn);
                    continue;
                }
                const Menu& sub = static_cast<const Menu&>(*c);
                if (!sub.hasVisibleElements()) continue;
                if (sub.displaysInline()) {
                    needGroupGap = true;
                    add(sub);
                    needGroupGap = true;
                } else {
                    addRow(MenuRow::Role::Submenu, c, anyOn);
                }
            }
        };
        add(*menu);
        contentHeight_ = y;
        scroll_->setContentSize({kMenuWidth, y});
        scroll_->setContentOffset({0, 0});
        setNeedsLayout();
    }

    std::vector<MenuPtr> stack_;
    bool withHeader_ = false;
    std::vector<std::shared_ptr<MenuRow>> rows_;
    double contentHeight_ = 0;
    double maximumHeight_ = 1e9;
    ViewPtr inner_;
    std::shared_ptr<VisualEffectView> material_;
    std::shared_ptr<ScrollView> scroll_;
};

// The preview's container: rounded, clipping, its content filling it, every touch its own.
class PreviewContainer : public View {
public:
    std::function<void()> tapped;
    void setContent(ViewPtr content) {
        if (content_) content_->removeFromSuperview();
        content_ = std::move(content);
        if (content_) addSubview(content_);
        setNeedsLayout();
    }
    View* hitTest(gfx::Point point, const Event* event) override {
        if (isHidden() || !isUserInteractionEnabled() || !pointInside(point, event)) return nullptr;
        return this;
    }
    void touchesBegan(const TouchSet&, const Event*) override {}
    void touchesMoved(const TouchSet&, const Event*) override {}
    void touchesCancelled(const TouchSet&, const Event*) override {}
    void touchesEnded(const TouchSet& touches, const Event*) override {
        if (touches.empty() || !tapped) return;
        if (pointInside(touches.front()->locationInView(this), nullptr)) tapped();
    }

protected:
    void initView() override {
        setClipsToBounds(true);
        layer()->setCornerRadius(kPreviewRadius);
    }
    void layoutSubviews() override {
        if (content_) content_->setFrame(bounds());
    }

private:
    ViewPtr content_;
};

class MenuPresentationImpl;
std::shared_ptr<MenuPresentationImpl>& currentPresentation() {
    static std::shared_ptr<MenuPresentationImpl> current;
    return current;
}

// The view over the window. Touches that reach it (outside the panel and the preview) dismiss.
class MenuOverlay : public View {
public:
    std::function<void()> tappedOutside;
    void touchesBegan(const TouchSet&, const Event*) override {}
    void touchesMoved(const TouchSet&, const Event*) override {}
    void touchesCancelled(const TouchSet&, const Event*) override {}
    void touchesEnded(const TouchSet&, const Event*) override {
        if (tappedOutside) tappedOutside();
    }
};

// A rectangle of `size` placed next to `anchor`: below it when it fits in `area`, else above when
// that fits, else wherever there is more room; horizontally aligned to the anchor's nearer edge
// and kept inside the area.
gfx::Rect placeNextTo(const gfx::Rect& anchor, gfx::Size size, const gfx::Rect& area, double gap) {
    double y;
    const double below = area.maxY() - (anchor.maxY() + gap);
    const double above = (anchor.minY() - gap) - area.minY();
    if (size.height <= below) y = anchor.maxY() + gap;
    else if (size.height <= above) y = anchor.minY() - gap - size.height;
    else y = below >= above ? area.maxY() - size.height : area.minY();
    y = std::clamp(y, area.minY(), std::max(area.minY(), area.maxY() - size.height));
    double x = anchor.midX() <= area.midX() ? anchor.minX() : anchor.maxX() - size.width;
    x = std::clamp(x, area.minX(), std::max(area.minX(), area.maxX() - size.width));
    return {x, y, size.width, size.height};
}

class MenuPresentationImpl : public MenuPresentation, public std::enable_shared_from_this<MenuPresentationImpl> {
public:
    bool isContextMenu() const override { return context_; }
    View* overlayView() const override { return overlay_.get(); }
    View* previewView() const override { return preview_.get(); }
    View* menuView() const override { return panel_.get(); }
    ViewController* previewController() const override { return previewController_.get(); }

    gfx::Rect frameForElementTitled(const std::string& title) const override {
        if (!panel_) return gfx::Rect::null();
        for (const auto& row : panel_->rows())
            if (row->title() == title) return row->convertRectTo(row->bounds(), nullptr);
        return gfx::Rect::null();
    }
    std::vector<std::string> visibleTitles() const override {
        std::vector<std::string> out;
        if (panel_)
            for (const auto& row : panel_->rows()) out.push_back(row->title());
        return out;
    }

    // Builds and shows. `window` is the source view's window.
    void show(View& window, const gfx::Rect& sourceInWindow, const MenuPtr& menu, bool context,
              std::shared_ptr<ViewController> previewController, gfx::ImagePtr sourcePicture,
              ContextMenuCallbacks callbacks) {
        context_ = context;
        callbacks_ = std::move(callbacks);
        source_ = sourceInWindow;
        const gfx::Rect bounds = window.bounds();
        overlay_ = make<MenuOverlay>(bounds);
        auto weak = weak_from_this();
        overlay_->tappedOutside = [weak] {
            if (auto self = weak.lock()) self->dismiss(true);
        };
        window.addSubview(overlay_);

        if (context_) {
            backdrop_ = make<VisualEffectView>(gfx::Rect{{0, 0}, bounds.size}, BlurStyle::SystemUltraThinMaterialLight);
            backdrop_->setUserInteractionEnabled(false);
            overlay_->addSubview(backdrop_);
            auto dim = make<View>(gfx::Rect{{0, 0}, bounds.size});
            dim->setBackgroundColor(gfx::Color::white(0, 0.18));
            dim->setUserInteractionEnabled(false);
            overlay_->addSubview(dim);
        }

        const gfx::Rect area = window.safeAreaRect().insetBy(kMargin, kMargin);
        if (menu && menu->hasVisibleElements()) {
            panel_ = make<MenuPanel>();
            panel_->showMenu(menu, context_);
            panel_->rowTapped = [weak](MenuRow& row) {
                if (auto self = weak.lock()) self->rowTapped(row);
            };
            overlay_->addSubview(panel_);
        }

        if (context_) {
            preview_ = make<PreviewContainer>();
            preview_->tapped = [weak] {
                if (auto self = weak.lock()) self->previewTapped();
            };
            gfx::Size wanted = previewController ? previewController->preferredContentSize() : gfx::Size{};
            if (wanted.isEmpty()) wanted = sourceInWindow.size;
            if (previewController) {
                previewController_ = std::move(previewController);
                previewController_->beginAppearanceTransition(true, true);
                preview_->setContent(previewController_->view());
            } else {
                auto picture = make<ImageView>();
                picture->setImage(std::move(sourcePicture));
                picture->setContentMode(ContentMode::ScaleAspectFill);
                preview_->setContent(picture);
            }
            overlay_->addSubview(preview_);
            layoutContext(area, wanted);
        } else if (panel_) {
            panel_->setMaximumHeight(area.height());
            panel_->setFrame(placeNextTo(sourceInWindow, panel_->preferredSize(), area, 8));
        }
        overlay_->layoutIfNeeded();
        animateIn();
    }

    void dismiss(bool animated) override {
        if (dismissing_) return;
        dismissing_ = true;
        if (currentPresentation().get() == this) {
            keepAlive_ = currentPresentation();
            currentPresentation().reset();
        }
        if (callbacks_.willEnd) callbacks_.willEnd();
        if (!overlay_) return finish();
        overlay_->setUserInteractionEnabled(false);
        if (previewController_) previewController_->beginAppearanceTransition(false, animated);
        if (!animated) return finish();
        auto weak = weak_from_this();
        animate(kMenuAnimationDuration * 0.8, 0, AnimationOptions::CurveEaseIn, [&] {
            overlay_->setAlpha(0);
            if (preview_) preview_->setTransform(transformToSource());
        }, [weak](bool) {
            if (auto self = weak.lock()) self->finish();
        });
    }

private:
    void layoutContext(const gfx::Rect& area, gfx::Size wanted) {
        const double menuHeight = panel_ ? panel_->contentHeight() : 0;
        const double gap = panel_ ? kGap : 0;
        // Leave the list at least three rows (or all of it, when shorter).
        const double listReserve = panel_ ? std::min(menuHeight, kMenuRowHeight * 3 + 1) : 0;
        const double maxPreviewHeight = std::max(44.0, area.height() - listReserve - gap);
        double scale = std::min({1.0, area.width() / wanted.width, maxPreviewHeight / wanted.height});
        const gfx::Size p{std::floor(wanted.width * scale), std::floor(wanted.height * scale)};
        const double listHeight = panel_ ? std::min(menuHeight, area.height() - p.height - gap) : 0;
        const double blockHeight = p.height + gap + listHeight;
        // The preview stays where the view was as far as the block fits; the list goes below it,
        // or above it when the view sits in the lower part of the screen and there is no room below.
        double top = std::clamp(source_.midY() - p.height / 2, area.minY(), std::max(area.minY(), area.maxY() - blockHeight));
        double px = std::clamp(source_.midX() - p.width / 2, area.minX(), std::max(area.minX(), area.maxX() - p.width));
        bool listAbove = false;
        if (panel_) {
            const double belowRoom = area.maxY() - (source_.midY() + p.height / 2) - gap;
            const double aboveRoom = (source_.midY() - p.height / 2) - gap - area.minY();
            listAbove = belowRoom < listHeight && aboveRoom > belowRoom && source_.midY() > area.midY();
        }
        gfx::Rect previewFrame{px, listAbove ? top + listHeight + gap : top, p.width, p.height};
        preview_->setFrame(previewFrame);
        if (panel_) {
            double lx = previewFrame.midX() <= area.midX() ? previewFrame.minX() : previewFrame.maxX() - kMenuWidth;
            lx = std::clamp(lx, area.minX(), std::max(area.minX(), area.maxX() - kMenuWidth));
            const double ly = listAbove ? top : previewFrame.maxY() + gap;
            panel_->setFrame({lx, ly, kMenuWidth, listHeight});
        }
    }

    // The transform that puts the preview (at its final frame) over the source rectangle.
    gfx::AffineTransform transformToSource() const {
        const gfx::Rect f = preview_->frame();
        if (f.isEmpty() || source_.isEmpty()) return gfx::AffineTransform::scale(0.9, 0.9);
        return gfx::AffineTransform::translation(source_.midX() - f.midX(), source_.midY() - f.midY())
            .scaled(source_.width() / f.width(), source_.height() / f.height());
    }

    void animateIn() {
        overlay_->setAlpha(0);
        if (preview_) preview_->setTransform(transformToSource());
        if (panel_) {
            panel_->setAlpha(0);
            panel_->setTransform(gfx::AffineTransform::scale(0.85, 0.85));
        }
        auto weak = weak_from_this();
        animate(kMenuAnimationDuration, 0, AnimationOptions::CurveEaseOut, [&] { overlay_->setAlpha(1); });
        animate(kMenuAnimationDuration, 0, Spring{0.85, 0}, AnimationOptions::None, [&] {
            if (preview_) preview_->setTransform(gfx::AffineTransform::identity());
            if (panel_) {
                panel_->setAlpha(1);
                panel_->setTransform(gfx::AffineTransform::identity());
            }
        }, [weak](bool) {
            if (auto self = weak.lock(); self && self->previewController_ && !self->dismissing_)
                self->previewController_->endAppearanceTransition();
        });
    }

    void rowTapped(MenuRow& row) {
        if (dismissing_) return;
        switch (row.role()) {
            case MenuRow::Role::Submenu:
                panel_->openSubmenu(std::static_pointer_cast<Menu>(row.element()));
                relayoutPanel();
                return;
            case MenuRow::Role::Back:
                panel_->goBack();
                relayoutPanel();
                return;
            case MenuRow::Role::Action: {
                auto action = std::static_pointer_cast<Action>(row.element());
                auto self = shared_from_this();
                dismiss(true);
                action->perform();
                return;
            }
        }
    }

    // A submenu keeps the panel's top edge (or its bottom edge when the list sits above its anchor).
    void relayoutPanel() {
        gfx::Rect f = panel_->frame();
        View* window = overlay_->superview();
        if (!window) return;
        const gfx::Rect area = window->safeAreaRect().insetBy(kMargin, kMargin);
        const bool above = preview_ ? f.maxY() <= preview_->frame().minY() + 0.5 : f.maxY() <= source_.minY() + 0.5;
        const double h = std::min(panel_->contentHeight(), above ? f.maxY() - area.minY() : area.maxY() - f.minY());
        panel_->setFrame({f.minX(), above ? f.maxY() - h : f.minY(), f.width(), h});
        panel_->layoutIfNeeded();
    }

    void previewTapped() {
        if (dismissing_) return;
        auto self = shared_from_this();
        if (callbacks_.previewTapped) callbacks_.previewTapped(previewController_.get());
        dismiss(true);
    }

    void finish() {
        if (finished_) return;
        finished_ = true;
        if (preview_) preview_->setContent(nullptr);
        if (previewController_) previewController_->endAppearanceTransition();
        if (overlay_) overlay_->removeFromSuperview();
        keepAlive_.reset();  // may destroy this object: nothing after it
    }

    bool context_ = false;
    bool dismissing_ = false;
    bool finished_ = false;
    gfx::Rect source_;
    ContextMenuCallbacks callbacks_;
    std::shared_ptr<MenuOverlay> overlay_;
    std::shared_ptr<VisualEffectView> backdrop_;
    std::shared_ptr<MenuPanel> panel_;
    std::shared_ptr<PreviewContainer> preview_;
    std::shared_ptr<ViewController> previewController_;
    std::shared_ptr<MenuPresentationImpl> keepAlive_;
};

gfx::Rect sourceInWindow(View& view, gfx::Rect rect) {
    if (rect.isEmpty()) rect = view.bounds();
    return view.convertRectTo(rect, nullptr);
}

}  // namespace

// ---- MenuPresentation ------------------------------------------------------------------------------------

MenuPresentation* MenuPresentation::current() { return currentPresentation().get(); }

void MenuPresentation::dismissCurrent(bool animated) {
    if (auto c = currentPresentation()) c->dismiss(animated);
}

bool MenuPresentation::showMenu(const MenuPtr& menu, View& sourceView, gfx::Rect sourceRect) {
    View* window = sourceView.window();
    if (!window || !menu || !menu->hasVisibleElements()) return false;
    dismissCurrent(false);
    auto p = std::make_shared<MenuPresentationImpl>();
    currentPresentation() = p;
    p->show(*window, sourceInWindow(sourceView, sourceRect), menu, false, nullptr, nullptr, {});
    return true;
}

bool MenuPresentation::showContextMenu(const ContextMenuConfiguration& configuration, View& sourceView,
                                       gfx::Rect sourceRect, ContextMenuCallbacks callbacks) {
    View* window = sourceView.window();
    if (!window) return false;
    dismissCurrent(false);
    std::shared_ptr<ViewController> preview;
    if (configuration.previewProvider()) preview = configuration.previewProvider()();
    MenuPtr menu;
    if (configuration.actionProvider()) menu = configuration.actionProvider()({});
    gfx::ImagePtr picture;
    if (!preview) {
        if (sourceRect.isEmpty()) sourceRect = sourceView.bounds();
        picture = sourceView.snapshotImage(std::max(1.0, window->contentScaleFactor()));
        if (picture && sourceRect != sourceView.bounds()) {
            const double s = picture->scale();
            const gfx::Rect b = sourceView.bounds();
            picture = picture->cropped({(sourceRect.minX() - b.minX()) * s, (sourceRect.minY() - b.minY()) * s,
                                        sourceRect.width() * s, sourceRect.height() * s});
            if (picture) picture = picture->withScale(s);
        }
    }
    auto p = std::make_shared<MenuPresentationImpl>();
    currentPresentation() = p;
    p->show(*window, sourceInWindow(sourceView, sourceRect), menu, true, std::move(preview), std::move(picture),
            std::move(callbacks));
    return true;
}

// ---- ContextMenuInteraction ------------------------------------------------------------------------------

std::shared_ptr<ContextMenuInteraction> ContextMenuInteraction::make(
    const std::shared_ptr<ContextMenuInteractionDelegate>& delegate) {
    auto i = std::shared_ptr<ContextMenuInteraction>(new ContextMenuInteraction());
    i->delegate_ = delegate;
    return i;
}

ContextMenuInteraction::~ContextMenuInteraction() = default;

void ContextMenuInteraction::attach(View& view) {
    detach();
    auto press = std::make_shared<LongPressGestureRecognizer>();
    press->setMinimumPressDuration(kContextMenuPressDuration);
    // The view keeps the recogniser, the recogniser keeps this interaction.
    press->addTarget([self = shared_from_this()](GestureRecognizer& r) {
        if (r.state() == GestureRecognizerState::Began) self->pressed();
    });
    view.addGestureRecognizer(press);
    press_ = press;
    view_ = view.weakSelf();
}

void ContextMenuInteraction::detach() {
    auto keep = weak_from_this().lock();  // the recogniser's target may hold the last reference
    auto press = press_.lock();
    press_.reset();
    auto v = view_.lock();
    view_.reset();
    if (!press) return;
    if (v) v->removeGestureRecognizer(press.get());
    press->removeAllTargets();
}

View* ContextMenuInteraction::view() const { return view_.lock().get(); }

gfx::Point ContextMenuInteraction::locationInView(const View* view) const {
    auto v = view_.lock();
    if (!view || !v) return windowLocation_;
    View* window = v->window();
    return view->convertPointFrom(windowLocation_, window == view ? view : nullptr);
}

void ContextMenuInteraction::pressed() {
    auto v = view_.lock();
    auto press = press_.lock();
    if (!v || !press) return;
    presentAtLocation(press->locationInView(v.get()));
}

bool ContextMenuInteraction::presentAtLocation(gfx::Point location) {
    auto v = view_.lock();
    auto d = delegate_.lock();
    if (!v || !d || !v->window()) return false;
    windowLocation_ = v->convertPointTo(location, nullptr);
    ContextMenuConfigurationPtr configuration = d->configurationForMenuAtLocation(*this, location);
    if (!configuration) return false;
    gfx::Rect source = v->bounds();
    if (auto r = d->previewSourceRect(*this, *configuration)) source = *r;
    std::weak_ptr<ContextMenuInteraction> weak = weak_from_this();
    MenuPresentation::ContextMenuCallbacks callbacks;
    callbacks.previewTapped = [weak, configuration](ViewController* preview) {
        auto self = weak.lock();
        if (!self) return;
        if (auto del = self->delegate_.lock()) del->willPerformPreviewAction(*self, *configuration, preview);
    };
    callbacks.willEnd = [weak, configuration] {
        auto self = weak.lock();
        if (!self) return;
        self->showing_ = false;
        if (auto del = self->delegate_.lock()) del->willEndForConfiguration(*self, *configuration);
    };
    if (!MenuPresentation::showContextMenu(*configuration, *v, source, std::move(callbacks))) return false;
    showing_ = true;
    d->willDisplayMenu(*this, *configuration);
    return true;
}

void ContextMenuInteraction::dismissMenu() {
    if (showing_) MenuPresentation::dismissCurrent(true);
}

// ---- Menus on buttons ------------------------------------------------------------------------------------

namespace {

struct ButtonMenu {
    std::weak_ptr<Button> button;
    MenuPtr menu;
    Control::TargetToken token = 0;
    std::shared_ptr<LongPressGestureRecognizer> press;
};

std::map<const Button*, ButtonMenu>& buttonMenus() {
    static std::map<const Button*, ButtonMenu> table;
    return table;
}

void forgetExpiredButtons() {
    auto& table = buttonMenus();
    for (auto it = table.begin(); it != table.end();) {
        if (it->second.button.expired()) it = table.erase(it);
        else ++it;
    }
}

void showButtonMenu(const std::weak_ptr<Button>& weak) {
    auto button = weak.lock();
    if (!button) return;
    if (MenuPtr menu = attachedMenu(*button)) MenuPresentation::showMenu(menu, *button);
}

}  // namespace

void attachMenu(const std::shared_ptr<Button>& button, MenuPtr menu, bool primaryAction) {
    if (!button) return;
    forgetExpiredButtons();
    auto& table = buttonMenus();
    if (auto it = table.find(button.get()); it != table.end()) {
        if (it->second.token) button->removeTarget(it->second.token);
        if (it->second.press) button->removeGestureRecognizer(it->second.press.get());
        table.erase(it);
    }
    if (!menu) return;
    ButtonMenu entry;
    entry.button = button;
    entry.menu = std::move(menu);
    std::weak_ptr<Button> weak = button;
    if (primaryAction) {
        entry.token = button->addTarget([weak](Control&, const Event*) { showButtonMenu(weak); },
                                        ControlEvents::TouchUpInside);
    } else {
        entry.press = std::make_shared<LongPressGestureRecognizer>();
        entry.press->setMinimumPressDuration(kContextMenuPressDuration);
        entry.press->addTarget([weak](GestureRecognizer& r) {
            if (r.state() == GestureRecognizerState::Began) showButtonMenu(weak);
        });
        button->addGestureRecognizer(entry.press);
    }
    table[button.get()] = std::move(entry);
}

MenuPtr attachedMenu(const Button& button) {
    auto& table = buttonMenus();
    auto it = table.find(&button);
    if (it == table.end()) return nullptr;
    auto b = it->second.button.lock();
    if (!b || b.get() != &button) return nullptr;
    return it->second.menu;
}

}  // namespace ui
