#include "controls/top_scroll_tab_view.h"

#include <algorithm>

#include "app/shell/view_frame.h"
#include "platform/ui/make.h"

namespace vl {

namespace {

gfx::Font tabFont(bool selected) {
    return gfx::Font::systemFont(14, selected ? gfx::Font::Weight::Medium : gfx::Font::Weight::Regular);
}

}  // namespace

std::shared_ptr<TopScrollTabView> TopScrollTabView::initWithFrame(const gfx::Rect& frame,
                                                                  const std::vector<std::string>& titles,
                                                                  double padding) {
    auto strip = ui::make<TopScrollTabView>(frame);
    strip->padding = padding;
    strip->titleArray_ = titles;
    strip->standardSetup();
    return strip;
}

std::shared_ptr<TopScrollTabView> TopScrollTabView::initWithFrame(const gfx::Rect& frame,
                                                                  const std::vector<std::string>& titles) {
    auto strip = ui::make<TopScrollTabView>(frame);
    strip->titleArray_ = titles;
    strip->standardSetup();
    return strip;
}

void TopScrollTabView::standardSetup() {
    alignCenter = true;
    setUserInteractionEnabled(true);
    setBackgroundColor(gfx::Color::clear());
    setShowsHorizontalScrollIndicator(false);
    setScrollsToTop(false);
    setScrollEnabled(true);
    setClipsToBounds(true);
    setupWithTitleArray(titleArray_);
}

void TopScrollTabView::setupWithTitleArray(const std::vector<std::string>& titles) {
    for (const auto& button : buttonArray_) button->removeFromSuperview();
    buttonArray_.clear();
    titleArray_ = titles;

    const double width = bounds().width(), h = bounds().height();
    const double pad = padding > 0 ? padding : 12;
    const double gap = itemSpacing > 0 ? itemSpacing : 12;
    double x = pad, y = 0;
    auto weak = weakSelf<TopScrollTabView>();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto button = ui::make<CustomBlurButton>(gfx::Rect{0, 0, 0, h});
        button->setTitle(titles[i]);
        button->setNormalTextColor(gfx::Color::whiteColor());
        button->setSelectedTextColor(gfx::Color::whiteColor());
        button->setFont(tabFont(true));
        const double tw = button->customButton()->titleLabel()->sizeThatFits({999, 999}).width;
        const double tabWidth = tw + 24;
        if (vertical && width < tabWidth + x) {
            x = pad;
            y = y + h + gap;
        }
        button->setFrame({x, y, tabWidth, h});
        x = x + tabWidth + gap;
        const bool selected = std::int64_t(i) == selectedPage_;
        button->setSelected(selected);
        button->setFont(tabFont(selected));
        button->clickBlock = [weak](CustomBlurButton& tapped) {
            if (auto self = weak.lock()) self->tapTab(tapped);
        };
        addSubview(button);
        buttonArray_.push_back(button);
    }
    finishLayout(x, y, pad, gap);
}

void TopScrollTabView::setupViews() {
    const double width = bounds().width(), h = bounds().height();
    const double pad = padding > 0 ? padding : 12;
    const double gap = itemSpacing > 0 ? itemSpacing : 12;
    double x = pad, y = 0;
    for (const auto& button : buttonArray_) {
        const double tabWidth = frame::width(*button);
        // Laid out again, a row ends a padding short of the right edge.
        if (vertical && tabWidth + x > width - padding) {
            x = pad;
            y = y + h + gap;
        }
        button->setFrame({x, y, tabWidth, h});
        x = x + tabWidth + gap;
    }
    finishLayout(x, y, pad, gap);
}

void TopScrollTabView::finishLayout(double x, double y, double pad, double gap) {
    const double width = bounds().width(), h = bounds().height();
    const gfx::Size content = vertical ? gfx::Size{width, h + y} : gfx::Size{pad + x - gap + 15, h};
    setContentSize(content);
    if (alignCenter) {
        gfx::EdgeInsets inset = contentInset();
        inset.left = inset.right = content.width < width ? (width - content.width) / 2 : 0;
        setContentInset(inset);
    }
    setScrollEnabled(content.width > width);
}

void TopScrollTabView::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
    if (vertical) return;
    const double width = bounds().width(), content = contentSize().width;
    gfx::EdgeInsets inset = contentInset();
    inset.left = inset.right = content < width ? (width - content) / 2 : 0;
    if (inset != contentInset()) setContentInset(inset);
    setScrollEnabled(content > width);
}

bool TopScrollTabView::touchesShouldCancelInContentView(ui::View*) { return true; }

void TopScrollTabView::styleTabs(std::int64_t selected) {
    for (std::size_t i = 0; i < buttonArray_.size(); ++i) {
        const bool on = std::int64_t(i) == selected;
        buttonArray_[i]->setSelected(on);
        buttonArray_[i]->setFont(tabFont(on));
    }
}

void TopScrollTabView::setSelectedPage(std::int64_t page) {
    if (page == selectedPage_) return;
    selectedPage_ = page;
    styleTabs(page);
    if (page < 0 || page >= std::int64_t(buttonArray_.size())) return;
    const auto& tab = buttonArray_[std::size_t(page)];
    const double x0 = frame::x(*tab), x1 = frame::maxX(*tab);
    const gfx::Point offset = contentOffset();
    if (x0 - offset.x < 0) {
        const double left = page == 0 ? 0 : frame::maxX(*buttonArray_[std::size_t(page - 1)]);
        setContentOffset({left, offset.y}, false);
    } else if (x1 - offset.x > bounds().width()) {
        setContentOffset({x1 + 15 - bounds().width(), offset.y}, false);
    }
}

void TopScrollTabView::deselectAll() { styleTabs(-1); }

void TopScrollTabView::tapTab(const CustomBlurButton& tapped) {
    auto it = std::find_if(buttonArray_.begin(), buttonArray_.end(),
                           [&](const auto& button) { return button.get() == &tapped; });
    if (it == buttonArray_.end()) return;
    const auto index = std::int64_t(it - buttonArray_.begin());
    styleTabs(index);
    auto keep = weakSelf<TopScrollTabView>().lock();  // the block may release the strip
    if (auto block = selectedBlock) block(index);
}

}  // namespace vl
