/*
 * Builds the photo slots of one digit, ties each slot to its node and draws the grid into a
 * bitmap. setNumber makes the nodes and the slot views. The views stand in ascending cell order
 * while the nodes are looked up by fill order, so reloadData, taps and snapshot go from a view to
 * its node through mtag and nodeForCell. setupViews places the slots from the bounds and ratio_.
 * For export, snapshot copies the grid's state and render works from that copy alone, without
 * touching the views.
 */
#include "canvas/number_item_view.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/base/log.h"
#include "platform/gfx/context.h"
#include "platform/ui/make.h"
#include "toolkit/date_function.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"

namespace vl {

// A cell number is row * 6 + column, so 22 is row 3, column 4; the table holds only for a grid of
// 6 columns.
const std::vector<int>& NumberItemView::litCells(long digit) {
    // In fill order: the order the digit's photos fill its cells (the 2's middle bar from the right).
    static const std::vector<std::vector<int>> table = {
        {7, 8, 9, 10, 13, 16, 19, 22, 25, 28, 31, 32, 33, 34},
        {8, 9, 14, 15, 20, 21, 26, 27, 32, 33},
        {7, 8, 9, 10, 16, 22, 21, 20, 19, 25, 31, 32, 33, 34},
        {7, 8, 9, 10, 16, 19, 20, 21, 22, 28, 31, 32, 33, 34},
        {7, 13, 19, 20, 21, 10, 16, 22, 28, 34},
        {7, 8, 9, 10, 13, 19, 20, 21, 22, 28, 34, 33, 32, 31},
        {10, 9, 8, 7, 13, 19, 25, 31, 20, 21, 22, 28, 34, 33, 32},
        {7, 8, 9, 10, 16, 22, 28, 34},
        {7, 8, 9, 10, 13, 16, 19, 20, 21, 22, 25, 28, 31, 32, 33, 34},
        {7, 8, 9, 10, 13, 16, 19, 20, 21, 22, 28, 31, 32, 33, 34},
    };
    static const std::vector<int> none;
    // Tested before the cast, because a negative digit would become a huge index.
    if (digit < 0 || digit > 9) return none;
    return table[static_cast<std::size_t>(digit)];
}

std::size_t NumberItemView::fillPosition(long cell) const {
    auto it = std::find(indexArray.begin(), indexArray.end(), int(cell));
    // An unlit cell gets one past the last node, which nodeForCell turns into null.
    return it == indexArray.end() ? nodeArray.size() : std::size_t(it - indexArray.begin());
}

LabNodePtr NumberItemView::nodeForCell(long cell) const {
    const std::size_t k = fillPosition(cell);
    return k < nodeArray.size() ? nodeArray[k] : nullptr;
}

std::int64_t NumberItemView::uniqueNodeId(std::int64_t offset) {
    static std::atomic<std::int64_t> last{0};
    const std::int64_t candidate = PublicFunction::getNowNumber() + offset;
    std::int64_t previous = last.load();
    std::int64_t id = 0;
    do {
        // With 1000 as the last id, a candidate of 1005 gives 1005, and a following candidate of
        // 1003 gives 1006. A failed exchange reloads previous, so the id is worked out again from
        // what another thread stored.
        id = std::max(candidate, previous + 1);
    } while (!last.compare_exchange_weak(previous, id));
    return id;
}

void NumberItemView::initView() {
    ui::View::initView();
    row = 7;
    column = 6;
    itemTintColor = gfx::Color::p3(235, 239, 242);
}

void NumberItemView::setRatio(double ratio) {
    ratio_ = ratio;
    for (const LabNodePtr& node : nodeArray)
        if (node) node->reloadWithTargetRatio(ratio);
    setupViews();
}

void NumberItemView::setNumber(long number) {
    number_ = number;
    // Any other number is stored but leaves indexArray alone, so the rebuild below repeats the
    // previous glyph with fresh nodes, or makes no cells if there was none.
    if (number >= 0 && number <= 9) indexArray = litCells(number);
    nodeArray.clear();
    // Clearing the array alone would leave the old slots on screen, since the grid still holds
    // them as subviews.
    for (const LabItemViewPtr& view : itemViewArray) view->removeFromSuperview();
    itemViewArray.clear();
    for (long i = 0; i < row * column; ++i) {
        if (std::find(indexArray.begin(), indexArray.end(), int(i)) == indexArray.end()) continue;
        auto node = LabNode::make();
        node->nid = uniqueNodeId(i);
        node->reloadWithTargetRatio(ratio_);
        // Nodes are pushed in ascending cell order but belong to cells by fill order: for a 2, the
        // sixth node is made at i = 19 and shown in cell 22.
        nodeArray.push_back(node);

        auto view = ui::make<LabItemView>(gfx::Rect{});
        view->forNum = true;
        view->mtag = i;
        view->setItemTintColor(itemTintColor);
        view->setBackgroundColor(itemTintColor);
        addSubview(view);
        itemViewArray.push_back(view);
        // The grid owns the slot and the slot owns this handler, so a strong capture would form a
        // cycle. The node is looked up at tap time, so a nodeArray replaced since then is
        // respected.
        view->tapBlock = [weak = weakSelf<NumberItemView>(), i](LabItemView*) {
            auto self = weak.lock();
            if (!self || !self->tapBlock) return;
            if (LabNodePtr node = self->nodeForCell(i)) self->tapBlock(node);
        };
    }
    reloadData();
    setupViews();
}

void NumberItemView::setupViews() {
    const double w = bounds().width() / double(column);
    // A ratio of 0 or less gives flat slots instead of a division by zero. At width 120 and ratio
    // 0.8 a slot is 20 x 25, and cell 22 starts at (80, 75).
    const double h = ratio_ > 0 ? w / ratio_ : 0;
    for (const LabItemViewPtr& view : itemViewArray) {
        const long i = view->mtag;
        view->setFrame({w * double(i % column), h * double(i / column), w, h});
        view->setAllowTap(!thumb);
    }
}

void NumberItemView::layoutSubviews() {
    ui::View::layoutSubviews();
    setupViews();
}

void NumberItemView::reloadData() {
    for (const LabItemViewPtr& view : itemViewArray) view->configWithNode(nodeForCell(view->mtag), allowLoadImage);
}

void NumberItemView::highlightAtNode(const LabNodePtr& node) {
    for (const LabItemViewPtr& view : itemViewArray) {
        // Compares ids, not pointers, so a copy of a node still finds its slot. A node from
        // another grid matches nothing here and dims every slot.
        const bool selected = node && view->node() && view->node()->nid == node->nid;
        view->selected = selected;
        view->showHighlightedStatus(selected);
        view->setAlpha(!node || selected ? 1 : 0.3);
    }
}

NumberItemView::Snapshot NumberItemView::snapshot() const {
    Snapshot s;
    s.row = row;
    s.column = column;
    s.ratio = ratio_;
    s.tint = itemTintColor;
    for (std::size_t k = 0; k < itemViewArray.size(); ++k) {
        Snapshot::Cell cell;
        cell.index = int(itemViewArray[k]->mtag);
        if (LabNodePtr node = nodeForCell(itemViewArray[k]->mtag)) cell.node = std::make_shared<LabNode>(*node);
        s.litCells.push_back(cell);
    }
    // setNumber already makes the views in ascending order; the sort keeps that promise if the
    // public itemViewArray was rearranged.
    std::sort(s.litCells.begin(), s.litCells.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    return s;
}

namespace {

// The node's photo at the size that makes its crop cover a cw x ch cell: library photos are
// fetched at that size, pictures are used as they are.
gfx::ImagePtr cellPhoto(const LabNode& node, double cw, double ch, bool* missing) {
    // A node without a library photo may have no picture at all; that is not counted as missing.
    if (!node.asset()) return node.image();
    const gfx::Rect clip = node.clipRect();
    const double fx = clip.width() > 0 ? cw / clip.width() : 1, fy = clip.height() > 0 ? ch / clip.height() : 1;
    // The larger factor makes the crop cover both sides. A 1000 x 800 crop of a 4000 x 3000 photo
    // for a 100 x 100 cell gives max(0.1, 0.125), so the photo is fetched at 500 x 375 and its
    // crop is 125 x 100.
    const double f = std::max(fx, fy);
    const gfx::Size target{std::max(1.0, std::ceil(node.srcWidth() * f)), std::max(1.0, std::ceil(node.srcHeight() * f))};
    gfx::ImagePtr picture;
    // The check below reads picture right after this call, and the callback writes to it by
    // reference, so both rely on the synchronous delivery.
    ImageManager::sharedInstance().getThumbImageFromPHAsset(
        *node.asset(), target, /*synchronous=*/true,
        [&picture](const gfx::ImagePtr& image, const std::string&, const std::string&) { picture = image; });
    if (!picture) {
        *missing = true;
        base::log::warning("digit grid: the photo " + node.asset()->localIdentifier + " could not be delivered");
    }
    return picture;
}

}  // namespace

NumberItemView::Rendered NumberItemView::render(const Snapshot& s, gfx::Size size) {
    Rendered out;
    const int W = int(std::trunc(size.width)), H = int(std::trunc(size.height));
    if (W <= 0 || H <= 0 || s.column <= 0) return out;
    auto ctx = gfx::BitmapContext::create(W, H, gfx::AlphaInfo::PremultipliedFirst);
    if (!ctx) return out;
    // Whole-pixel cells: W = 500 gives 83, which leaves 2 pixels at the right edge undrawn, and a
    // ratio of 0.8 then gives a height of 103.
    const long cw = W / s.column;
    const long ch = s.ratio > 0 ? static_cast<long>(std::trunc(double(cw) / s.ratio)) : 0;
    for (const Snapshot::Cell& cell : s.litCells) {
        const long r = cell.index / s.column;
        // The context counts y from the bottom, so rows are flipped: with H = 721 and ch = 103,
        // row 1 starts at 721 - 206 = 515.
        const gfx::Rect rect(double(cw * (cell.index % s.column)), double(H - (r + 1) * ch), double(cw), double(ch));
        gfx::ImagePtr crop;
        if (cell.node) {
            bool missing = false;
            gfx::ImagePtr photo = cellPhoto(*cell.node, double(cw), double(ch), &missing);
            if (missing) ++out.missingPhotoCount;
            if (photo) {
                // The clip is in source pixels, while the photo may have come smaller, so the clip
                // is scaled to the photo's real width.
                const double f = photo->size().width / cell.node->srcWidth();
                const gfx::Rect clip = cell.node->clipRect();
                crop = ImageCategory::croppedImage(photo, {clip.x() * f, clip.y() * f, clip.width() * f, clip.height() * f});
            }
        }
        if (crop) {
            ctx->drawImage(rect, crop);
        } else {
            ctx->setFillColor(s.tint);
            ctx->fillRect(rect);
        }
        // The cell's photo goes out of scope here, before the next cell is fetched.
    }
    out.image = ctx->makeImage();
    return out;
}

}  // namespace vl
