#include "panels/text_panel_parts.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/named_image.h"
#include "platform/ui/make.h"
#include "toolkit/color_function.h"

namespace vl {

namespace {

const gfx::Color kAccent = gfx::Color::p3(4, 178, 106);
const gfx::Color kTrack = gfx::Color::p3(45, 49, 54);
const gfx::Color kSwatchBorder = gfx::Color::p3(235, 239, 242);

bool sameValue(const ColorValue& a, const ColorValue& b) { return a == b; }

// A swatch button drawing one colour value (its first colour; the transparent item as a ring).
std::shared_ptr<ui::Button> swatchButton(const gfx::Rect& frame, const ColorValue& value) {
    auto button = ui::make<ui::Button>(frame);
    const bool clear = value.size() == 1 && value.front() == gfx::Color::clear();
    if (!value.empty() && !clear) button->setBackgroundColor(value.front());
    button->layer()->setCornerRadius(frame.height() / 2);
    button->layer()->setBorderWidth(1);
    button->layer()->setBorderColor(kSwatchBorder);
    button->setClipsToBounds(true);
    if (value.size() >= 2) {
        // The end colour as a half, so that a gradient swatch shows both of its ends.
        auto end = ui::make<ui::View>(gfx::Rect{frame.width() / 2, 0, frame.width() / 2, frame.height()});
        end->setBackgroundColor(value.back());
        end->setUserInteractionEnabled(false);
        button->addSubview(end);
    }
    return button;
}

}  // namespace

// --- Segments ------------------------------------------------------------------------------------------

std::shared_ptr<PanelSegmentsStandIn> PanelSegmentsStandIn::initWithItems(std::vector<Item> items) {
    const double width = 35.0 * double(items.size());
    return ui::make<PanelSegmentsStandIn>(gfx::Rect{0, 0, width, 30}, std::move(items));
}

void PanelSegmentsStandIn::initView() {
    ui::View::initView();
    setBackgroundColor(kTrack);
    setClipsToBounds(true);
    mark_ = ui::make<ui::View>();
    mark_->setBackgroundColor(kAccent);
    addSubview(mark_);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto button = ui::make<ui::Button>();
        if (const auto* title = std::get_if<std::string>(&items_[i])) {
            button->setTitle(*title);
            button->setTitleColor(gfx::Color::whiteColor());
            button->titleLabel()->setFont(gfx::Font::systemFont(14, gfx::FontWeight::Medium));
        } else if (const auto* image = std::get_if<gfx::ImagePtr>(&items_[i])) {
            button->setImage(*image);
            button->setContentMode(ui::ContentMode::ScaleAspectFit);
        }
        button->addTarget([this, i](ui::Control&, const ui::Event*) { tapSegment(std::int64_t(i)); },
                          ui::ControlEvents::TouchUpInside);
        buttons_.push_back(button);
        addSubview(button);
    }
    setNeedsLayout();
}

void PanelSegmentsStandIn::layoutSubviews() {
    const gfx::Rect b = bounds();
    layer()->setCornerRadius(b.height() / 2);
    const double n = double(std::max<std::size_t>(items_.size(), 1));
    const double w = b.width() / n, h = b.height();
    const double e = (b.width() <= 34 || h <= 34) ? 20 : 24;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setFrame({w * double(i), 0, w, h});
        if (std::holds_alternative<gfx::ImagePtr>(items_[i]))
            buttons_[i]->setImageEdgeInsets({(h - e) / 2, (w - e) / 2, (h - e) / 2, (w - e) / 2});
    }
    mark_->setHidden(selectedSegmentIndex_ < 0 || selectedSegmentIndex_ >= std::int64_t(items_.size()));
    mark_->setFrame({w * double(selectedSegmentIndex_) + 4, 4, std::max(w - 8, 0.0), std::max(h - 8, 0.0)});
    mark_->layer()->setCornerRadius((h - 8) / 2);
}

void PanelSegmentsStandIn::setSelectedSegmentIndex(std::int64_t index) {
    selectedSegmentIndex_ = index;
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setSelected(std::int64_t(i) == index);
    setNeedsLayout();
    layoutIfNeeded();
}

void PanelSegmentsStandIn::tapSegment(std::int64_t index) {
    if (index == selectedSegmentIndex_) return;
    auto keep = weakSelf<PanelSegmentsStandIn>().lock();
    setSelectedSegmentIndex(index);
    if (valueChangedBlock) valueChangedBlock(index);
}

// --- Thumbs --------------------------------------------------------------------------------------------

void PanelThumbsStandIn::initView() {
    ui::View::initView();
    side_ = std::trunc(bounds().height());
    maxCount_ = std::clamp<long>(long(std::trunc(bounds().width() / 40 - 1)), 1, 18);
    const auto solids = ColorFunction::thumbColorList();
    const auto gradients = ColorFunction::thumbGradientList();
    if (allowClear_) colorArray_.push_back({gfx::Color::clear()});
    for (const auto& c : solids) {
        if (long(colorArray_.size()) >= maxCount_) break;
        colorArray_.push_back({c});
    }
    for (const auto& g : gradients) {
        if (long(gradientArray_.size()) >= maxCount_) break;
        gradientArray_.push_back(g);
    }
    dataSource = colorArray_;
    reloadData();
}

gfx::Rect thumbItemFrame(const TextColorThumbs& thumbs, long index) {
    const double side = std::trunc(thumbs.bounds().height());
    return {(side + 5) * double(index), 0, side, side};
}

void PanelThumbsStandIn::reloadData() {
    for (const auto& cell : cells_) cell->removeFromSuperview();
    cells_.clear();
    for (std::size_t i = 0; i <= dataSource.size(); ++i) {
        const bool more = i == dataSource.size();
        const gfx::Rect frame = thumbItemFrame(*this, long(i));
        std::shared_ptr<ui::Button> cell;
        if (more) {
            cell = ui::make<ui::Button>(frame);
            cell->setBackgroundColor(gfx::Color::p3(240, 240, 240, 0.35));
            cell->layer()->setCornerRadius(frame.height() / 2);
            cell->setImage(gfx::imageNamed("more-3"));
            cell->setContentMode(ui::ContentMode::Center);
        } else {
            cell = swatchButton(frame, dataSource[i]);
            if (selectedColorArray_ && sameValue(*selectedColorArray_, dataSource[i])) {
                cell->layer()->setBorderWidth(3);
                cell->layer()->setBorderColor(kAccent);
            }
        }
        cell->addTarget(
            [this, i, more](ui::Control&, const ui::Event*) {
                auto keep = weakSelf<PanelThumbsStandIn>().lock();
                if (!more) {
                    selectedColorArray_ = dataSource[i];
                    reloadData();
                }
                if (selectedBlock) selectedBlock(selectedColorArray_, more);
            },
            ui::ControlEvents::TouchUpInside);
        cells_.push_back(cell);
        addSubview(cell);
    }
}

void PanelThumbsStandIn::setShowGradient(bool show) {
    if (show == showGradient_) return;
    showGradient_ = show;
    dataSource = show ? gradientArray_ : colorArray_;
    reloadData();
}

void PanelThumbsStandIn::replaceWithColors(const ColorValue& colors, long) {
    const bool known = std::any_of(colorArray_.begin(), colorArray_.end(),
                                   [&](const ColorValue& v) { return sameValue(v, colors); });
    if (!known) {
        if (!colorArray_.empty()) colorArray_.pop_back();
        colorArray_.insert(colorArray_.begin(), colors);
    }
    selectedColorArray_ = colors;
    dataSource = colorArray_;
    reloadData();
}

// --- Full strip ----------------------------------------------------------------------------------------

PanelColorStripStandIn::~PanelColorStripStandIn() {
    if (deallocBlock) {
        auto block = std::move(deallocBlock);
        block();
    }
}

void PanelColorStripStandIn::initView() {
    ui::View::initView();
    scrollView_ = ui::make<ui::ScrollView>(bounds());
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    addSubview(scrollView_);
    rebuild();
}

void PanelColorStripStandIn::layoutSubviews() {
    scrollView_->setFrame(bounds());
    rebuild();
}

void PanelColorStripStandIn::setShowGradient(bool show) {
    showGradient_ = show;
    rebuild();
}

void PanelColorStripStandIn::rebuild() {
    dataSource.clear();
    if (showGradient_) {
        for (const auto& g : ColorFunction::allGradientList()) dataSource.push_back(g);
    } else {
        for (const auto& c : ColorFunction::allColorList()) dataSource.push_back({c});
    }
    for (const auto& v : std::vector<ui::ViewPtr>(scrollView_->subviews())) v->removeFromSuperview();
    const double side = 40, gap = 10;
    const long rows = std::max<long>(1, long(std::floor((bounds().height() + gap) / (side + gap))));
    double right = 0;
    for (std::size_t i = 0; i < dataSource.size(); ++i) {
        const long column = long(i) / rows, row = long(i) % rows;
        const gfx::Rect frame{10 + (side + gap) * double(column), (side + gap) * double(row), side, side};
        if (frame.maxY() > bounds().height()) continue;
        auto cell = swatchButton(frame, dataSource[i]);
        cell->addTarget(
            [this, i](ui::Control&, const ui::Event*) {
                auto keep = weakSelf<PanelColorStripStandIn>().lock();
                if (selectedBlock) selectedBlock(dataSource[i], long(i));
            },
            ui::ControlEvents::TouchUpInside);
        scrollView_->addSubview(cell);
        right = std::max(right, frame.maxX());
    }
    scrollView_->setContentSize({right + 10, bounds().height()});
}

}  // namespace vl
