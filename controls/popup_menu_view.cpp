#include "controls/popup_menu_view.h"

#include "app/shell/control_colors.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"

namespace vl {

namespace {

gfx::Color menuLineGrey() { return lineGrey().withAlpha(0.5); }

}  // namespace

std::shared_ptr<PopupMenuNode> PopupMenuNode::nodeWithTitle(const std::string& title, gfx::ImagePtr icon,
                                                            const gfx::Color& color) {
    auto node = std::make_shared<PopupMenuNode>();
    node->title = title;
    node->icon = std::move(icon);
    node->color = color;
    return node;
}

// --- PopupMenuCell -------------------------------------------------------------------------------

PopupMenuCell::PopupMenuCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {}

void PopupMenuCell::initView() {
    ui::TableViewCell::initView();
    setBackgroundColor(gfx::Color::clear());
    cellTitleLabel_ = ui::make<ui::Label>(gfx::Rect{});
    cellTitleLabel_->setFont(gfx::Font::systemFont(16, gfx::Font::Weight::Medium));
    contentView()->addSubview(cellTitleLabel_);
    cellImageView_ = ui::make<ui::ImageView>(gfx::Rect{0, 0, 22, 20});
    cellImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    // The icon is drawn as a silhouette in the row's colour.
    cellImageView_->setRenderingMode(ui::ImageRenderingMode::AlwaysTemplate);
    contentView()->addSubview(cellImageView_);
}

void PopupMenuCell::applyColor(const gfx::Color& color) {
    cellTitleLabel_->setTextColor(color);
    cellImageView_->setTintColor(color);
}

void PopupMenuCell::configWithNode(const PopupMenuNodePtr& node) {
    node_ = node;
    if (!node) {
        cellTitleLabel_->setText("");
        cellImageView_->setImage(nullptr);
        return;
    }
    cellTitleLabel_->setText(node->title);
    cellImageView_->setImage(node->icon);
    cellImageView_->setHidden(!node->icon);
    cellImageView_->setBounds({0, 0, node->iconSize.width, node->iconSize.height});
    cellTitleLabel_->setTextAlignment(node->icon ? gfx::TextAlignment::Left : gfx::TextAlignment::Center);
    applyColor(node->color);
    setNeedsLayout();
}

void PopupMenuCell::showSelectedStatus(bool selected) {
    if (selected) applyColor(accentGreen());
    else if (node_) applyColor(node_->color);
}

void PopupMenuCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const gfx::Rect b = bounds();
    const double w = b.width(), h = b.height();
    cellTitleLabel_->setFrame({15, 0, w - 30, h});
    const double iconWidth = cellImageView_->bounds().width();
    cellImageView_->setCenter({w - iconWidth / 2 - 15, h / 2});
}

// --- PopupMenuView -------------------------------------------------------------------------------

gfx::Path PopupMenuView::shapePath(gfx::Size size) {
    const double w = size.width, h = size.height;
    gfx::Path path;
    path.moveTo({w / 2, 0});
    path.lineTo({w / 2 - 8, 12});
    path.lineTo({12, 12});
    path.quadTo({0, 12}, {0, 24});
    path.lineTo({0, h - 12});
    path.quadTo({0, h}, {12, h});
    path.lineTo({w - 12, h});
    path.quadTo({w, h}, {w, h - 12});
    path.lineTo({w, 24});
    path.quadTo({w, 12}, {w - 12, 12});
    path.lineTo({w / 2 + 8, 12});
    path.lineTo({w / 2, 0});
    return path;
}

void PopupMenuView::initView() {
    ui::View::initView();
    const gfx::Rect b = bounds();
    const double scale = ui::Screen::main().scale();
    const gfx::Path outline = shapePath(b.size);

    contentView_ = ui::make<ui::View>(b);
    addSubview(contentView_);

    maskLayer_ = ui::ShapeLayer::make();
    maskLayer_->setFrame(b);
    maskLayer_->setPath(outline);
    maskLayer_->setLineCap(gfx::LineCap::Round);
    maskLayer_->setLineJoin(gfx::LineJoin::Round);
    maskLayer_->setContentsScale(scale);
    contentView_->layer()->setMask(maskLayer_);

    blurBgView_ = ui::make<ui::VisualEffectView>(b, ui::BlurStyle::SystemThinMaterialDark);
    contentView_->addSubview(blurBgView_);

    tableView_ = ui::make<ui::TableView>(b, ui::TableViewStyle::Plain);
    auto self = std::static_pointer_cast<PopupMenuView>(shared_from_this());
    tableView_->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self, static_cast<ui::TableViewDataSource*>(this)));
    tableView_->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, static_cast<ui::TableViewDelegate*>(this)));
    tableView_->setBackgroundColor(gfx::Color::clear());
    tableView_->registerClass<PopupMenuCell>(PopupMenuCell::kReuseIdentifier);
    tableView_->setShowsVerticalScrollIndicator(false);
    tableView_->setShowsHorizontalScrollIndicator(false);
    tableView_->setSeparatorInset(gfx::EdgeInsets{0, 0, 0, 0});
    tableView_->setSeparatorColor(menuLineGrey());
    tableView_->setContentInset(gfx::EdgeInsets{kArrowHeight, 0, 0, 0});
    contentView_->addSubview(tableView_);

    // The border goes over everything, on the menu's own layer.
    borderLayer_ = ui::ShapeLayer::make();
    borderLayer_->setFrame(b);
    borderLayer_->setPath(outline);
    borderLayer_->setLineCap(gfx::LineCap::Round);
    borderLayer_->setLineJoin(gfx::LineJoin::Round);
    borderLayer_->setLineWidth(1);
    borderLayer_->setStrokeColor(menuLineGrey());
    borderLayer_->setFillColor(gfx::Color::clear());
    borderLayer_->setContentsScale(scale);
    layer()->addSublayer(borderLayer_);
}

void PopupMenuView::didMoveToWindow() {
    ui::View::didMoveToWindow();
    if (loadedOnScreen_ || !window() || !tableView_) return;
    loadedOnScreen_ = true;
    tableView_->reloadData();
}

void PopupMenuView::setSelectedIndex(std::int64_t index) {
    selectedIndex_ = index;
    if (tableView_) tableView_->reloadData();
}

long PopupMenuView::numberOfRowsInSection(ui::TableView&, long) { return long(dataSource.size()); }

ui::TableViewCellPtr PopupMenuView::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto base = tableView.dequeueReusableCell(PopupMenuCell::kReuseIdentifier, indexPath);
    auto cell = std::dynamic_pointer_cast<PopupMenuCell>(base);
    if (!cell) return base;
    const long row = indexPath.row();
    cell->configWithNode(row >= 0 && row < long(dataSource.size()) ? dataSource[std::size_t(row)] : nullptr);
    if (allowSelectedStatus) cell->showSelectedStatus(row == selectedIndex_);
    return cell;
}

std::optional<double> PopupMenuView::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) { return kRowHeight; }

void PopupMenuView::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto keepAlive = shared_from_this();  // the block may remove the menu
    tableView.deselectRowAtIndexPath(indexPath, false);
    const long row = indexPath.row();
    if (allowSelectedStatus) {
        if (auto old = std::dynamic_pointer_cast<PopupMenuCell>(
                tableView.cellForRowAtIndexPath(ui::IndexPath::forRow(long(selectedIndex_), 0))))
            old->showSelectedStatus(false);
        if (auto cell = std::dynamic_pointer_cast<PopupMenuCell>(tableView.cellForRowAtIndexPath(indexPath)))
            cell->showSelectedStatus(true);
    }
    setSelectedIndex(row);
    if (auto block = selectedBlock) block(row);
}

}  // namespace vl
