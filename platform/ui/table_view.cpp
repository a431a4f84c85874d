#include "platform/ui/table_view.h"

#include <algorithm>
#include <cmath>

#include "platform/base/log.h"
#include "platform/base/text.h"
#include "platform/gfx/path.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/view_animation.h"

namespace ui {

namespace {

constexpr double kInsetGroupedMargin = 16;
constexpr double kValue2TitleWidth = 91;
constexpr double kAccessoryGap = 8;

gfx::Color detailGrey() { return gfx::Color::srgb255(142, 142, 147); }
gfx::Color selectionGrey() { return gfx::Color::srgb255(209, 209, 214); }

double clean(double v, double fallback) { return std::isfinite(v) && v >= 0 ? v : fallback; }

// A drawn accessory: a chevron or a check mark in a small view.
ViewPtr drawnAccessory(TableViewCellAccessoryType type, const gfx::Color& tint) {
    const bool check = type == TableViewCellAccessoryType::Checkmark;
    auto view = ui::make<View>(check ? gfx::Rect{0, 0, 14, 11} : gfx::Rect{0, 0, 8, 13});
    view->setUserInteractionEnabled(false);
    auto shape = ShapeLayer::make();
    shape->setFrame(view->bounds());
    gfx::Path path;
    if (check) {
        path.moveTo({1, 5.5});
        path.lineTo({5, 9.5});
        path.lineTo({13, 1});
    } else {
        path.moveTo({1.5, 1});
        path.lineTo({7, 6.5});
        path.lineTo({1.5, 12});
    }
    shape->setPath(path);
    shape->setFillColor(std::nullopt);
    shape->setStrokeColor(check ? tint : gfx::Color::srgb255(196, 196, 199));
    shape->setLineWidth(check ? 2 : 2.2);
    shape->setLineCap(gfx::LineCap::Round);
    shape->setLineJoin(gfx::LineJoin::Round);
    view->layer()->addSublayer(shape);
    return view;
}

}  // namespace

// === Cells =========================================================================================================

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : reuseIdentifier_(std::move(reuseIdentifier)), style_(style) {
    setBackgroundColor(gfx::Color::whiteColor());
    contentView_ = std::make_shared<View>();
    addSubview(contentView_);
    imageView_ = ui::make<ImageView>();
    contentView_->addSubview(imageView_);
    textLabel_ = ui::make<Label>();
    textLabel_->setFont(gfx::Font::systemFont(style == TableViewCellStyle::Value2 ? 12 : 17,
                                              style == TableViewCellStyle::Value2 ? gfx::Font::Weight::Bold
                                                                                  : gfx::Font::Weight::Regular));
    contentView_->addSubview(textLabel_);
    if (style != TableViewCellStyle::Default) {
        detailTextLabel_ = ui::make<Label>();
        const double size = style == TableViewCellStyle::Subtitle ? 12 : (style == TableViewCellStyle::Value2 ? 15 : 17);
        detailTextLabel_->setFont(gfx::Font::systemFont(size));
        if (style != TableViewCellStyle::Value2) detailTextLabel_->setTextColor(detailGrey());
        if (style == TableViewCellStyle::Value1) detailTextLabel_->setTextAlignment(gfx::TextAlignment::Right);
        contentView_->addSubview(detailTextLabel_);
    }
    if (style == TableViewCellStyle::Value2) {
        textLabel_->setTextAlignment(gfx::TextAlignment::Right);
        textLabel_->setTextColor(gfx::Color::srgb255(0, 122, 255));
    }
    separator_ = Layer::make();
    separator_->name = "table separator";
    separator_->setZPosition(1000);
    separator_->setHidden(true);
    layer()->addSublayer(separator_);
}

TableViewCell::~TableViewCell() = default;

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    if (type == accessoryType_) return;
    accessoryType_ = type;
    if (builtInAccessory_) builtInAccessory_->removeFromSuperview();
    builtInAccessory_.reset();
    setNeedsLayout();
    placeContent();
}

void TableViewCell::setAccessoryView(ViewPtr view) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_) addSubview(accessoryView_);
    placeContent();
}

ViewPtr TableViewCell::builtInAccessory() {
    if (accessoryView_ || accessoryType_ == TableViewCellAccessoryType::None) return nullptr;
    if (!builtInAccessory_) {
        builtInAccessory_ = drawnAccessory(accessoryType_, tintColor());
        addSubview(builtInAccessory_);
    }
    return builtInAccessory_;
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    selectionStyle_ = style;
    refreshSelectionLook();
}

void TableViewCell::setBackgroundView(ViewPtr view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) insertSubview(backgroundView_, 0);
    placeContent();
}

const ViewPtr& TableViewCell::selectedBackgroundView() const {
    if (!selectedBackgroundView_) {
        selectedBackgroundView_ = ui::make<View>();
        selectedBackgroundView_->setBackgroundColor(selectionGrey());
        selectedBackgroundView_->setHidden(true);
    }
    return selectedBackgroundView_;
}

void TableViewCell::setSelectedBackgroundView(ViewPtr view) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    refreshSelectionLook();
}

void TableViewCell::setSeparatorInset(std::optional<gfx::EdgeInsets> insets) {
    separatorInset_ = insets;
    setSeparator(separatorShown_, tableSeparatorInset_, separator_->backgroundColor().value_or(gfx::Color::clear()));
}

void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    refreshSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    refreshSelectionLook();
}

void TableViewCell::refreshSelectionLook() {
    const bool on = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    if (on || selectedBackgroundView_) {
        const ViewPtr& sb = selectedBackgroundView();
        if (on && sb->superview() != this) {
            insertSubviewBelow(sb, contentView_.get());
            sb->setFrame({0, 0, bounds().width(), bounds().height()});
        }
        sb->setHidden(!on);
    }
    textLabel_->setHighlighted(on);
    if (detailTextLabel_) detailTextLabel_->setHighlighted(on);
    imageView_->setHighlighted(on);
}

void TableViewCell::setFrame(const gfx::Rect& frame) {
    View::setFrame(frame);
    placeContent();
}

void TableViewCell::layoutSubviews() {
    View::layoutSubviews();
    placeContent();
}

void TableViewCell::placeContent() {
    const gfx::Rect b = bounds();
    const double w = b.width(), h = b.height();
    if (backgroundView_) backgroundView_->setFrame({0, 0, w, h});
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame({0, 0, w, h});
    // The accessory sits at the right margin; the content view ends before it.
    double contentWidth = w;
    View* accessory = accessoryView_ ? accessoryView_.get() : builtInAccessory().get();
    if (accessory) {
        const gfx::Size s = accessory->bounds().size;
        accessory->setFrame({w - kMargin - s.width, (h - s.height) / 2, s.width, s.height});
        contentWidth = std::max(0.0, w - kMargin - s.width - kAccessoryGap);
    }
    contentView_->setFrame({0, 0, contentWidth, h});
    // Image on the left, at its own size (no taller than the row).
    double x = kMargin;
    if (imageView_->image()) {
        gfx::Size s = imageView_->image()->size();
        if (s.height > h && s.height > 0) s = {s.width * h / s.height, h};
        imageView_->setFrame({kMargin, (h - s.height) / 2, s.width, s.height});
        x = kMargin + s.width + kMargin;
    } else {
        imageView_->setFrame({kMargin, h / 2, 0, 0});
    }
    const double right = std::max(x, contentWidth - kMargin);
    switch (style_) {
        case TableViewCellStyle::Default: textLabel_->setFrame({x, 0, right - x, h}); break;
        case TableViewCellStyle::Subtitle: {
            const double th = textLabel_->text().empty() ? 0 : textLabel_->sizeThatFits({right - x, 0}).height;
            const double dh = detailTextLabel_->text().empty() ? 0 : detailTextLabel_->sizeThatFits({right - x, 0}).height;
            const double top = (h - th - dh) / 2;
            textLabel_->setFrame({x, top, right - x, th});
            detailTextLabel_->setFrame({x, top + th, right - x, dh});
            break;
        }
        case TableViewCellStyle::Value1: {
            const double dw = detailTextLabel_->text().empty() ? 0 : std::min(right - x, detailTextLabel_->sizeThatFits({0, 0}).width);
            detailTextLabel_->setFrame({right - dw, 0, dw, h});
            textLabel_->setFrame({x, 0, std::max(0.0, right - dw - x - (dw > 0 ? kAccessoryGap : 0)), h});
            break;
        }
        case TableViewCellStyle::Value2: {
            const double tw = std::min(kValue2TitleWidth, right - x);
            textLabel_->setFrame({x, 0, tw, h});
            detailTextLabel_->setFrame({x + tw + 6, 0, std::max(0.0, right - x - tw - 6), h});
            break;
        }
    }
    setSeparator(separatorShown_, tableSeparatorInset_, separator_->backgroundColor().value_or(gfx::Color::clear()));
}

void TableViewCell::setSeparator(bool shown, const gfx::EdgeInsets& insets, const gfx::Color& color) {
    separatorShown_ = shown;
    tableSeparatorInset_ = insets;
    separator_->setHidden(!shown);
    separator_->setBackgroundColor(color);
    const gfx::Rect f = separatorFrame();
    separator_->setFrame(f);
}

bool TableViewCell::isShowingSeparator() const { return separatorShown_; }

gfx::Rect TableViewCell::separatorFrame() const {
    const gfx::Rect b = bounds();
    const gfx::EdgeInsets in = separatorInset_.value_or(tableSeparatorInset_);
    const double hair = 1.0 / std::max(1.0, contentScaleFactor());
    return {b.x() + in.left, b.y() + b.height() - hair, std::max(0.0, b.width() - in.left - in.right), hair};
}

// === Title headers =================================================================================================

TableViewHeaderFooterView::TableViewHeaderFooterView() {
    textLabel_ = ui::make<Label>();
    textLabel_->setFont(gfx::Font::systemFont(13));
    textLabel_->setTextColor(gfx::Color::srgb255(109, 109, 114));
    addSubview(textLabel_);
}

void TableViewHeaderFooterView::layoutSubviews() {
    const gfx::Rect b = bounds();
    textLabel_->setFrame({TableViewCell::kMargin, 0, std::max(0.0, b.width() - 2 * TableViewCell::kMargin), b.height()});
}

// === The table ===================================================================================================

TableView::TableView(TableViewStyle style)
    : style_(style),
      sectionHeaderHeight_(style == TableViewStyle::Plain ? 28 : 38),
      sectionFooterHeight_(style == TableViewStyle::Plain ? 28 : 38),
      separatorColor_(gfx::Color::srgb255(198, 198, 200)) {
    setAlwaysBounceVertical(true);
    if (style != TableViewStyle::Plain) setBackgroundColor(gfx::Color::srgb255(242, 242, 247));
}

TableView::~TableView() = default;

void TableView::setDataSource(const std::shared_ptr<TableViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    reloadData();
}

void TableView::setDelegate(const std::shared_ptr<ScrollViewDelegate>& delegate) {
    ScrollView::setDelegate(delegate);
    tableDelegate_ = std::dynamic_pointer_cast<TableViewDelegate>(delegate);
    geometryValid_ = false;
    setNeedsLayout();
}

void TableView::registerClass(const std::string& identifier, CellFactory factory) {
    if (factory) factories_[identifier] = std::move(factory);
    else factories_.erase(identifier);
}

TableViewCellPtr TableView::dequeueReusableCell(const std::string& identifier) {
    auto pool = pool_.find(identifier);
    if (pool != pool_.end() && !pool->second.empty()) {
        TableViewCellPtr cell = std::move(pool->second.back());
        pool->second.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto factory = factories_.find(identifier);
    if (factory == factories_.end()) return nullptr;
    const gfx::Rect frame = creating_ ? *creating_ : gfx::Rect{0, 0, bounds().width(), rowHeight_};
    TableViewCellPtr cell = factory->second(frame);
    if (!cell) return nullptr;
    cell->reuseIdentifier_ = identifier;
    ++cellsCreated_;
    return cell;
}

TableViewCellPtr TableView::dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath) {
    if (auto cell = dequeueReusableCell(identifier)) return cell;
    base::log::error("ui::TableView: no cell class is registered for \"" + identifier + "\"; using a default cell");
    gfx::Rect frame = creating_ ? *creating_ : gfx::Rect{0, 0, bounds().width(), rowHeight_};
    if (!creating_ && isValidIndexPath(indexPath)) frame = rowRect(indexPath);
    auto cell = ui::make<TableViewCell>(frame, TableViewCellStyle::Default, identifier);
    ++cellsCreated_;
    return cell;
}

// --- Metrics ---------------------------------------------------------------------------------------------------------

void TableView::setRowHeight(double height) {
    rowHeight_ = clean(height, kDefaultRowHeight);
    geometryValid_ = false;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height) {
    sectionHeaderHeight_ = clean(height, 0);
    geometryValid_ = false;
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height) {
    sectionFooterHeight_ = clean(height, 0);
    geometryValid_ = false;
    setNeedsLayout();
}

void TableView::setTableHeaderView(ViewPtr view) {
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_) addSubview(tableHeaderView_);
    geometryValid_ = false;
    setNeedsLayout();
}

void TableView::setTableFooterView(ViewPtr view) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    if (tableFooterView_) addSubview(tableFooterView_);
    geometryValid_ = false;
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    for (auto& [ip, cell] : visible_) styleSeparator(*cell, ip);
}

void TableView::setSeparatorColor(const gfx::Color& color) {
    separatorColor_ = color;
    for (auto& [ip, cell] : visible_) styleSeparator(*cell, ip);
}

void TableView::setSeparatorInset(const gfx::EdgeInsets& insets) {
    separatorInset_ = insets;
    for (auto& [ip, cell] : visible_) styleSeparator(*cell, ip);
}

void TableView::styleSeparator(TableViewCell& cell, const IndexPath& ip) {
    bool shown = separatorStyle_ != TableViewCellSeparatorStyle::None;
    if (shown && style_ != TableViewStyle::Plain) {
        const auto& s = sections_[static_cast<std::size_t>(ip.section)];
        shown = ip.item + 1 < static_cast<long>(s.rowEnds.size());
    }
    cell.setSeparator(shown, separatorInset_, separatorColor_);
}

// --- Geometry ------------------------------------------------------------------------------------------------------------

long TableView::numberOfSections() {
    ensureGeometry();
    return static_cast<long>(sections_.size());
}

long TableView::numberOfRowsInSection(long section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<long>(sections_.size())) return 0;
    return static_cast<long>(sections_[static_cast<std::size_t>(section)].rowEnds.size());
}

bool TableView::isValidIndexPath(const IndexPath& ip) {
    return ip.section >= 0 && ip.section < numberOfSections() && ip.item >= 0 && ip.item < numberOfRowsInSection(ip.section);
}

double TableView::rowInsetX() const { return style_ == TableViewStyle::InsetGrouped ? kInsetGroupedMargin : 0; }

void TableView::ensureGeometry() {
    if (geometryValid_ && geometryWidth_ == bounds().width()) return;
    geometryValid_ = true;
    geometryWidth_ = bounds().width();
    sections_.clear();
    auto ds = dataSource();
    auto d = tableViewDelegate();
    double y = 0;
    if (tableHeaderView_) {
        tableHeaderView_->setFrame({0, 0, bounds().width(), tableHeaderView_->bounds().height()});
        y = tableHeaderView_->bounds().height();
    }
    const long count = ds ? std::max(0L, ds->numberOfSectionsInTableView(*this)) : 0;
    sections_.resize(static_cast<std::size_t>(count));
    const bool plain = style_ == TableViewStyle::Plain;
    for (long s = 0; s < count; ++s) {
        SectionGeometry& g = sections_[static_cast<std::size_t>(s)];
        g.headerTitle = ds->titleForHeaderInSection(*this, s);
        g.footerTitle = ds->titleForFooterInSection(*this, s);
        std::optional<double> hh = d ? d->heightForHeaderInSection(*this, s) : std::nullopt;
        std::optional<double> fh = d ? d->heightForFooterInSection(*this, s) : std::nullopt;
        g.headerHeight = hh ? clean(*hh, 0) : (g.headerTitle ? sectionHeaderHeight_ : (plain ? 0 : 18));
        g.footerHeight = fh ? clean(*fh, 0) : (g.footerTitle ? sectionFooterHeight_ : (plain ? 0 : 18));
        g.top = y;
        y += g.headerHeight;
        g.rowsTop = y;
        long rows = ds->numberOfRowsInSection(*this, s);
        if (rows < 0) {
            base::log::warning("ui::TableView: the data source gave a negative number of rows");
            rows = 0;
        }
        g.rowEnds.resize(static_cast<std::size_t>(rows));
        for (long r = 0; r < rows; ++r) {
            std::optional<double> h = d ? d->heightForRowAtIndexPath(*this, {s, r}) : std::nullopt;
            y += h ? clean(*h, rowHeight_) : rowHeight_;
            g.rowEnds[static_cast<std::size_t>(r)] = y;
        }
        y += g.footerHeight;
        g.bottom = y;
    }
    if (tableFooterView_) {
        tableFooterView_->setFrame({0, y, bounds().width(), tableFooterView_->bounds().height()});
        y += tableFooterView_->bounds().height();
    }
    contentBottom_ = y;
    const bool was = updating_;
    updating_ = true;
    setContentSize({bounds().width(), y});
    updating_ = was;
}

gfx::Rect TableView::rowRect(const IndexPath& ip) const {
    const SectionGeometry& g = sections_[static_cast<std::size_t>(ip.section)];
    const double top = ip.item == 0 ? g.rowsTop : g.rowEnds[static_cast<std::size_t>(ip.item - 1)];
    const double inset = rowInsetX();
    return {inset, top, std::max(0.0, bounds().width() - 2 * inset), g.rowEnds[static_cast<std::size_t>(ip.item)] - top};
}

gfx::Rect TableView::rectForSection(long section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<long>(sections_.size())) return gfx::Rect::null();
    const SectionGeometry& g = sections_[static_cast<std::size_t>(section)];
    return {0, g.top, bounds().width(), g.bottom - g.top};
}

gfx::Rect TableView::rectForHeaderInSection(long section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<long>(sections_.size())) return gfx::Rect::null();
    const SectionGeometry& g = sections_[static_cast<std::size_t>(section)];
    return {0, g.top, bounds().width(), g.headerHeight};
}

gfx::Rect TableView::rectForFooterInSection(long section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<long>(sections_.size())) return gfx::Rect::null();
    const SectionGeometry& g = sections_[static_cast<std::size_t>(section)];
    return {0, g.bottom - g.footerHeight, bounds().width(), g.footerHeight};
}

gfx::Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) {
    if (!isValidIndexPath(ip)) return gfx::Rect::null();
    return rowRect(ip);
}

// --- Visible rows ----------------------------------------------------------------------------------------------------------

void TableView::insertElementView(const ViewPtr& view) {
    std::size_t index = visible_.size() + visibleHeaders_.size();
    index = std::min(index, subviews().size());
    insertSubview(view, index);
}

TableViewCellPtr TableView::makeCell(const IndexPath& ip, const gfx::Rect& frame) {
    TableViewCellPtr cell;
    if (auto ds = dataSource()) {
        creating_ = &frame;
        cell = ds->cellForRowAtIndexPath(*this, ip);
        creating_ = nullptr;
    }
    if (!cell) {
        base::log::error("ui::TableView: the data source gave no cell for " + toString(ip));
        cell = ui::make<TableViewCell>(frame);
        ++cellsCreated_;
    }
    cell->setHighlighted(false);
    cell->setSelected(selected_.count(ip) > 0);
    return cell;
}

void TableView::enqueueCell(const IndexPath& ip, const TableViewCellPtr& cell) {
    if (auto d = tableViewDelegate()) d->didEndDisplayingCell(*this, *cell, ip);
    if (highlighted_ && *highlighted_ == ip) highlighted_.reset();
    cell->removeFromSuperview();
    cell->setHighlighted(false);
    pool_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::recycleAll() {
    auto cells = std::move(visible_);
    visible_.clear();
    for (const auto& [ip, cell] : cells) enqueueCell(ip, cell);
    for (auto& [key, hf] : visibleHeaders_) {
        hf.view->removeFromSuperview();
        if (hf.builtIn) titleViewPool_.push_back(hf.view);
    }
    visibleHeaders_.clear();
}

ViewPtr TableView::makeHeaderFooter(long section, bool header) {
    auto d = tableViewDelegate();
    ViewPtr view = d ? (header ? d->viewForHeaderInSection(*this, section) : d->viewForFooterInSection(*this, section)) : nullptr;
    if (view) return view;
    const SectionGeometry& g = sections_[static_cast<std::size_t>(section)];
    const auto& title = header ? g.headerTitle : g.footerTitle;
    if (!title) return nullptr;
    ViewPtr made;
    if (!titleViewPool_.empty()) {
        made = titleViewPool_.back();
        titleViewPool_.pop_back();
    } else {
        made = ui::make<TableViewHeaderFooterView>();
    }
    auto* hf = static_cast<TableViewHeaderFooterView*>(made.get());
    hf->textLabel()->setText(style_ == TableViewStyle::Plain ? *title : base::text::uppercase(*title));
    hf->setBackgroundColor(style_ == TableViewStyle::Plain ? std::optional<gfx::Color>(gfx::Color::srgb255(247, 247, 247))
                                                          : std::nullopt);
    return made;
}

void TableView::updateVisible() {
    if (updating_) return;
    updating_ = true;
    ensureGeometry();
    const gfx::Rect visible = bounds();
    const double top = visible.minY(), bottom = visible.maxY();

    std::map<IndexPath, gfx::Rect> wanted;
    std::map<std::pair<long, bool>, gfx::Rect> wantedHeaders;
    const double floatTop = contentOffset().y + adjustedContentInset().top;
    for (long s = 0; s < static_cast<long>(sections_.size()); ++s) {
        const SectionGeometry& g = sections_[static_cast<std::size_t>(s)];
        if (g.bottom <= top || g.top >= bottom) continue;
        if (g.headerHeight > 0) {
            gfx::Rect r{0, g.top, visible.width(), g.headerHeight};
            if (style_ == TableViewStyle::Plain) {
                // Floating: held at the top while the section passes under it.
                r.origin.y = std::clamp(floatTop, g.top, std::max(g.top, g.bottom - g.footerHeight - g.headerHeight));
            }
            if (rectsOverlap(r, visible)) wantedHeaders[{s, true}] = r;
        }
        if (g.footerHeight > 0) {
            const gfx::Rect r{0, g.bottom - g.footerHeight, visible.width(), g.footerHeight};
            if (rectsOverlap(r, visible)) wantedHeaders[{s, false}] = r;
        }
        auto first = std::upper_bound(g.rowEnds.begin(), g.rowEnds.end(), top);
        for (auto it = first; it != g.rowEnds.end(); ++it) {
            const IndexPath ip{s, static_cast<long>(it - g.rowEnds.begin())};
            const gfx::Rect r = rowRect(ip);
            if (r.minY() >= bottom) break;
            if (r.height() > 0) wanted[ip] = r;
        }
    }

    for (auto it = visible_.begin(); it != visible_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        auto cell = it->second;
        const IndexPath ip = it->first;
        it = visible_.erase(it);
        enqueueCell(ip, cell);
    }
    for (auto it = visibleHeaders_.begin(); it != visibleHeaders_.end();) {
        if (wantedHeaders.count(it->first)) {
            ++it;
            continue;
        }
        it->second.view->removeFromSuperview();
        if (it->second.builtIn) titleViewPool_.push_back(it->second.view);
        it = visibleHeaders_.erase(it);
    }
    performWithoutAnimation([&] {
        for (const auto& [ip, r] : wanted) {
            auto found = visible_.find(ip);
            if (found != visible_.end()) {
                found->second->setFrame(r);
                styleSeparator(*found->second, ip);
                continue;
            }
            auto cell = makeCell(ip, r);
            cell->setFrame(r);
            styleSeparator(*cell, ip);
            if (auto d = tableViewDelegate()) d->willDisplayCell(*this, *cell, ip);
            insertElementView(cell);
            visible_[ip] = cell;
        }
        for (const auto& [key, r] : wantedHeaders) {
            auto found = visibleHeaders_.find(key);
            if (found == visibleHeaders_.end()) {
                ViewPtr view = makeHeaderFooter(key.first, key.second);
                if (!view) continue;
                const bool builtIn = dynamic_cast<TableViewHeaderFooterView*>(view.get()) != nullptr &&
                                     std::find(titleViewPool_.begin(), titleViewPool_.end(), view) == titleViewPool_.end();
                found = visibleHeaders_.emplace(key, HeaderFooter{view, builtIn}).first;
                insertSubview(view, std::min(subviews().size(), visible_.size() + visibleHeaders_.size()));
            }
            found->second.view->setFrame(r);
            // Floating headers above the rows.
            found->second.view->layer()->setZPosition(key.second ? 10 : 5);
        }
    });
    updating_ = false;
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    updateVisible();
}

void TableView::contentOffsetDidChange(gfx::Point previous) {
    ScrollView::contentOffsetDidChange(previous);
    updateVisible();
}

void TableView::reloadData() {
    recycleAll();
    selected_.clear();
    highlighted_.reset();
    geometryValid_ = false;
    setNeedsLayout();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& ips) {
    for (const auto& ip : ips) {
        auto it = visible_.find(ip);
        if (it == visible_.end()) continue;
        auto cell = it->second;
        visible_.erase(it);
        enqueueCell(ip, cell);
    }
    geometryValid_ = false;
    updateVisible();
}

void TableView::reloadSections(const std::vector<long>& sections) {
    std::vector<IndexPath> ips;
    for (const auto& [ip, cell] : visible_) {
        if (std::find(sections.begin(), sections.end(), ip.section) != sections.end()) ips.push_back(ip);
    }
    for (auto it = visibleHeaders_.begin(); it != visibleHeaders_.end();) {
        if (std::find(sections.begin(), sections.end(), it->first.first) == sections.end()) {
            ++it;
            continue;
        }
        it->second.view->removeFromSuperview();
        if (it->second.builtIn) titleViewPool_.push_back(it->second.view);
        it = visibleHeaders_.erase(it);
    }
    // Rows whose section changed its count lose their selection.
    std::set<IndexPath> kept;
    for (const auto& p : selected_) {
        if (std::find(sections.begin(), sections.end(), p.section) == sections.end()) kept.insert(p);
    }
    selected_ = std::move(kept);
    reloadRowsAtIndexPaths(ips);
}

// --- Queries -----------------------------------------------------------------------------------------------------------

std::vector<TableViewCellPtr> TableView::visibleCells() {
    if (!geometryValid_) updateVisible();
    std::vector<TableViewCellPtr> out;
    for (const auto& [ip, cell] : visible_) out.push_back(cell);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    if (!geometryValid_) updateVisible();
    std::vector<IndexPath> out;
    for (const auto& [ip, cell] : visible_) out.push_back(ip);
    return out;
}

TableViewCellPtr TableView::cellForRowAtIndexPath(const IndexPath& ip) {
    if (!geometryValid_) updateVisible();
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) {
    if (!cell) return std::nullopt;
    for (const auto& [ip, c] : visible_) {
        if (c.get() == cell) return ip;
    }
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(gfx::Point p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    ensureGeometry();
    if (p.x < 0 || p.x >= bounds().width()) return std::nullopt;
    for (long s = 0; s < static_cast<long>(sections_.size()); ++s) {
        const SectionGeometry& g = sections_[static_cast<std::size_t>(s)];
        if (p.y < g.rowsTop || g.rowEnds.empty() || p.y >= g.rowEnds.back()) continue;
        auto it = std::upper_bound(g.rowEnds.begin(), g.rowEnds.end(), p.y);
        if (it != g.rowEnds.end()) return IndexPath{s, static_cast<long>(it - g.rowEnds.begin())};
    }
    return std::nullopt;
}

ViewPtr TableView::headerViewForSection(long section) {
    auto it = visibleHeaders_.find({section, true});
    return it == visibleHeaders_.end() ? nullptr : it->second.view;
}

ViewPtr TableView::footerViewForSection(long section) {
    auto it = visibleHeaders_.find({section, false});
    return it == visibleHeaders_.end() ? nullptr : it->second.view;
}

// --- Selection ----------------------------------------------------------------------------------------------------------------

void TableView::setAllowsSelection(bool v) {
    allowsSelection_ = v;
    if (!v) selectRowAtIndexPath(std::nullopt, false, TableViewScrollPosition::None);
}

void TableView::setAllowsMultipleSelection(bool v) {
    allowsMultipleSelection_ = v;
    if (!v && selected_.size() > 1) {
        const IndexPath keep = *selected_.begin();
        selectRowAtIndexPath(keep, false, TableViewScrollPosition::None);
    }
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }

void TableView::setRowSelected(const IndexPath& ip, bool selected) {
    if (selected) selected_.insert(ip);
    else selected_.erase(ip);
    if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(selected);
}

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& ip, bool animated, TableViewScrollPosition position) {
    if (!ip) {
        const auto all = selected_;
        for (const auto& s : all) setRowSelected(s, false);
        return;
    }
    if (!allowsSelection_) return;
    if (!isValidIndexPath(*ip)) {
        base::log::warning("ui::TableView::selectRowAtIndexPath: no row at " + toString(*ip));
        return;
    }
    if (!allowsMultipleSelection_) {
        const auto all = selected_;
        for (const auto& s : all) {
            if (s != *ip) setRowSelected(s, false);
        }
    }
    setRowSelected(*ip, true);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*ip, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool) {
    if (selected_.count(ip)) setRowSelected(ip, false);
}

TableViewCell* TableView::cellForTouch(const Touch& touch) const {
    for (View* v = touch.view(); v && v != this; v = v->superview()) {
        if (v->superview() != this) continue;
        auto* cell = dynamic_cast<TableViewCell*>(v);
        if (!cell) return nullptr;
        for (const auto& [ip, c] : visible_) {
            if (c.get() == cell) return cell;
        }
        return nullptr;
    }
    return nullptr;
}

void TableView::touchesBegan(const TouchSet& touches, const Event*) {
    if (!allowsSelection_ || touches.empty() || highlighted_) return;
    const TouchPtr& touch = touches.front();
    TableViewCell* cell = cellForTouch(*touch);
    if (!cell) return;
    const auto ip = indexPathForCell(cell);
    if (!ip) return;
    auto d = tableViewDelegate();
    if (d && !d->shouldHighlightRowAtIndexPath(*this, *ip)) return;
    highlighted_ = *ip;
    highlightTouch_ = touch;
    cell->setHighlighted(true);
}

void TableView::touchesEnded(const TouchSet& touches, const Event*) {
    if (!highlighted_) return;
    auto touch = highlightTouch_.lock();
    if (!touch || std::find(touches.begin(), touches.end(), touch) == touches.end()) return;
    const IndexPath ip = *highlighted_;
    highlighted_.reset();
    highlightTouch_.reset();
    auto cell = cellForRowAtIndexPath(ip);
    if (!cell) return;
    cell->setHighlighted(false);
    if (!cell->bounds().contains(touch->locationInView(cell.get()))) return;
    userTapped(ip);
}

void TableView::touchesCancelled(const TouchSet&, const Event*) {
    if (!highlighted_) return;
    const IndexPath ip = *highlighted_;
    highlighted_.reset();
    highlightTouch_.reset();
    if (auto cell = cellForRowAtIndexPath(ip)) cell->setHighlighted(false);
}

void TableView::userTapped(const IndexPath& tapped) {
    auto d = tableViewDelegate();
    if (allowsMultipleSelection_ && selected_.count(tapped)) {
        std::optional<IndexPath> ip = d ? d->willDeselectRowAtIndexPath(*this, tapped) : tapped;
        if (!ip || !isValidIndexPath(*ip)) return;
        setRowSelected(*ip, false);
        if (d) d->didDeselectRowAtIndexPath(*this, *ip);
        return;
    }
    std::optional<IndexPath> ip = d ? d->willSelectRowAtIndexPath(*this, tapped) : tapped;
    if (!ip || !isValidIndexPath(*ip)) return;
    if (!allowsMultipleSelection_) {
        const auto previous = selected_;
        for (const auto& s : previous) {
            if (s == *ip) continue;
            setRowSelected(s, false);
            if (d) d->didDeselectRowAtIndexPath(*this, s);
        }
    }
    setRowSelected(*ip, true);
    if (d) d->didSelectRowAtIndexPath(*this, *ip);
}

// --- Scrolling -----------------------------------------------------------------------------------------------------------

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, bool animated) {
    if (!isValidIndexPath(ip)) {
        base::log::warning("ui::TableView::scrollToRowAtIndexPath: no row at " + toString(ip));
        return;
    }
    const gfx::Rect r = rowRect(ip);
    const gfx::EdgeInsets in = adjustedContentInset();
    const double h = bounds().height();
    gfx::Point offset = contentOffset();
    switch (position) {
        case TableViewScrollPosition::Top: offset.y = r.minY() - in.top; break;
        case TableViewScrollPosition::Middle: offset.y = r.midY() - in.top - (h - in.top - in.bottom) / 2; break;
        case TableViewScrollPosition::Bottom: offset.y = r.maxY() - h + in.bottom; break;
        case TableViewScrollPosition::None:
            if (r.minY() < offset.y + in.top) offset.y = r.minY() - in.top;
            else if (r.maxY() > offset.y + h - in.bottom) offset.y = r.maxY() - h + in.bottom;
            break;
    }
    setContentOffset(clampedOffset(offset), animated);
}

}  // namespace ui
