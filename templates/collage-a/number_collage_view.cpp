/*
 * Builds a number out of digit views and keeps their photo slots in one flat nodeArray. setNumber
 * is the centre: it replaces dataSource, itemViewArray and nodeArray together, so the three stay
 * in the same digit order, and setupViews then places what it built. Taps and highlights translate
 * between a node and its index in nodeArray, while reloadDataAtIndex deals nodeArray back out to
 * the digits. Export has two steps: prepareWithMinWidth copies the digits into the export state,
 * and labScreenshotWithMinWidth draws from that state instead of the digit views.
 */
#include "templates/collage-a/number_collage_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "editor/lab_setup.h"
#include "platform/base/log.h"
#include "platform/gfx/context.h"
#include "platform/ui/make.h"

namespace vl {

void NumberCollageView::initView() {
    LabBaseView::initView();
    auto& s = mutableSettingsAs<NumberCollageSettings>();
    s.maxNodeCount = 0;
    s.allowItemRatio = true;
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(s.canvasColorArray.front());
    for (const auto& digit : itemViewArray) digit->removeFromSuperview();
    itemViewArray.clear();
    dataSource.clear();
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    // Comes last: setNumber writes into the settings prepared above and replaces the zero
    // maxNodeCount with the real slot count.
    setNumber(2024);
}

std::int64_t NumberCollageView::number() const { return settings().as<NumberCollageSettings>()->number; }

// Replaces the digit views at once but keeps the old nodeArray until the new nodes have taken over
// its photos. A negative value counts as 0, which still gives one digit.
void NumberCollageView::setNumber(std::int64_t value) {
    if (value < 0) value = 0;
    mutableSettingsAs<NumberCollageSettings>().number = value;
    dataSource.clear();
    for (char c : std::to_string(value)) dataSource.push_back(std::string(1, c));
    for (const auto& digit : itemViewArray) digit->removeFromSuperview();
    itemViewArray.clear();
    std::vector<LabNodePtr> nodes;
    const double ratio = itemRatio() > 0 ? itemRatio() : 1;
    for (const std::string& d : dataSource) {
        auto digit = ui::make<NumberItemView>(gfx::Rect{});
        digit->thumb = thumb();
        digit->setRatio(ratio);
        digit->setNumber(d[0] - '0');
        addSubview(digit);
        itemViewArray.push_back(digit);
        nodes.insert(nodes.end(), digit->nodeArray.begin(), digit->nodeArray.end());
    }
    // Positions count across the whole number, not per digit. Photos past the end of a shorter
    // number are dropped, and an asset is preferred to an image when a node has both.
    for (std::size_t k = 0; k < nodes.size() && k < nodeArray.size(); ++k) {
        const LabNodePtr& old = nodeArray[k];
        if (!old) continue;
        if (old->asset())
            nodes[k]->setupWithPhoto(*old->asset(), ratio);
        else if (old->image())
            nodes[k]->setupWithPhoto(old->image(), ratio);
    }
    nodeArray = std::move(nodes);
    mutableSettings().maxNodeCount = std::int64_t(nodeArray.size());
}

void NumberCollageView::setNumberText(const std::string& text) {
    std::int64_t value = 0;
    // The limit is tested before a digit is appended, so at most nine significant digits are kept:
    // 1234567890 becomes 123456789. Other characters are skipped, so a12b3 gives 123.
    for (char c : text)
        if (c >= '0' && c <= '9' && value < 100000000) value = value * 10 + (c - '0');
    setNumber(value);
}

void NumberCollageView::setupViews() {
    LabBaseView::setupViews();
    const LabSettings& st = settings();
    const double H = bounds().height();
    const double pl = double(st.paddingLeft), sp = double(st.itemSpacing);
    const double r = st.itemRatio > 0 ? st.itemRatio : 1;
    // A digit is six cells wide and seven high: at height 350 and ratio 1 a cell is 50 wide and
    // the digit 300.
    const double d = std::floor(H / 7 * r * 6);
    const std::size_t n = itemViewArray.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& digit = itemViewArray[i];
        digit->setFrame({pl + double(i) * (d + sp), 0, d, H});
        digit->setupViews();
        // This view holds the digits, so their block takes a weak reference; a strong one would
        // form a cycle that keeps both alive.
        if (!thumb())
            digit->tapBlock = [weak = weakSelf<NumberCollageView>()](const LabNodePtr& node) {
                if (auto self = weak.lock()) self->cellTapped(node);
            };
    }
    // Spacing goes between digits only: four digits of 300 with padding 10 and spacing 5 need 1200
    // + 20 + 15 = 1235.
    const double width = double(n) * d + 2 * pl + sp * (n > 0 ? double(n - 1) : 0);
    setContentSize({width, H});
    setScrollEnabled(bounds().width() < width);
}

// Tapping the slot being edited ends editing, and tapping another moves editing there. A node that
// is not in nodeArray leaves editing alone, but selectBlock is still called.
void NumberCollageView::cellTapped(const LabNodePtr& node) {
    auto it = std::find(nodeArray.begin(), nodeArray.end(), node);
    if (it != nodeArray.end()) {
        const long index = long(it - nodeArray.begin());
        if (index == editingIndex())
            endEditingView();
        else
            setEditingIndex(index);
    }
    if (selectBlock) selectBlock(node);
}

void NumberCollageView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    const std::size_t N = nodeArray.size();
    std::size_t o = 0;
    for (const auto& digit : itemViewArray) {
        digit->allowLoadImage = allowLoadImage;
        if (o >= N) break;
        const std::size_t c = std::min(digit->nodeArray.size(), N - o);
        digit->nodeArray.assign(nodeArray.begin() + long(o), nodeArray.begin() + long(o + c));
        // A negative index or a cleared canvas reloads each digit reached; otherwise only the
        // digit whose range holds the index. With digits of 10 and 12 nodes, index 15 lies in 10
        // to 21, so the second reloads.
        if (index < 0 || cleared || (long(o) <= index && index < long(o + c))) digit->reloadData();
        o += c;
    }
}

void NumberCollageView::highlightAtIndex(long index, bool highlighted) {
    LabBaseView::highlightAtIndex(index, highlighted);
    // The index counts across all digits, so they are given the node itself; an index out of range
    // becomes null.
    const LabNodePtr node = index >= 0 && std::size_t(index) < nodeArray.size() ? nodeArray[std::size_t(index)] : nullptr;
    for (const auto& digit : itemViewArray) digit->highlightAtNode(node);
}

void NumberCollageView::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    for (const auto& digit : itemViewArray) {
        digit->setUserInteractionEnabled(enable);
        digit->setMultipleTouchEnabled(enable);
    }
}

void NumberCollageView::setItemRatio(double ratio) {
    LabBaseView::setItemRatio(ratio);
    if (ratio > 0)
        for (const auto& digit : itemViewArray) digit->setRatio(ratio);
}

LabThumbGeometry NumberCollageView::thumbGeometry() const {
    LabThumbGeometry g;
    g.digitCount = long(dataSource.size());
    return g;
}

gfx::Size NumberCollageView::canvasSizeForWidth(double viewWidth, double maxHeight) const {
    size_rules::Input in = labSizeInput(*this, viewWidth, maxHeight, viewWidth);
    const std::size_t n = dataSource.size();
    const double r = size_rules::usableRatio(in.itemRatio);
    // Several digits show nine cells across, one and a half digits, and the rest scrolls; a single
    // digit shows its six. At width 360 and ratio 1 that gives heights of 280 and 420. The cap
    // below lowers the height only.
    double h = viewWidth / (n > 1 ? 9 : 6) / r * 7;
    if (h > maxHeight) h = maxHeight;
    return {viewWidth, h};
}

gfx::Size NumberCollageView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    auto& state = static_cast<NumberCollageExportState&>(preparingState());
    state.pixelSize = heightSideExportSize(viewSize, minWidth);
    // Emptied first so that preparing again does not add the digits twice.
    state.digits.clear();
    for (const auto& digit : itemViewArray) state.digits.push_back(digit->snapshot());
    return state.pixelSize;
}

gfx::ImagePtr NumberCollageView::labScreenshotWithMinWidth(double minWidth) {
    auto state = std::dynamic_pointer_cast<NumberCollageExportState>(exportState());
    if (!state) return nullptr;
    state->missingPhotoCount = 0;
    state->imageInfo = SameDayMetadataRule::imageInfo(state->nodeArray);
    const LabSettings& st = *state->settings;
    const int W = int(state->pixelSize.width), H = int(state->pixelSize.height);
    auto ctx = gfx::BitmapContext::create(W, H, gfx::AlphaInfo::NoneSkipFirst);
    if (!ctx) {
        base::log::warning("export: no bitmap of " + std::to_string(W) + " x " + std::to_string(H) + " pixels");
        return nullptr;
    }
    if (state->allowCanvasBg) {
        if (state->bgGradientImg) ctx->drawImage(gfx::Rect(0, 0, W, H), state->bgGradientImg);
    } else if (!st.canvasColorArray.empty()) {
        ctx->setFillColor(st.canvasColorArray.front());
        ctx->fillRect(gfx::Rect(0, 0, W, H));
    }
    // Cells are whole pixels: a minWidth of 1080 gives ch = 154, and at ratio 0.75 cw = 115,
    // rounded down from 115.5.
    const double ch = std::floor(minWidth / 7), cw = std::floor((st.itemRatio > 0 ? st.itemRatio : 1) * ch);
    // Pixels per canvas point, taken from the height: 1080 over a view 360 high is 3, so a padding
    // of 10 starts the first digit at x = 30.
    const double s = state->viewSize.height > 0 ? minWidth / state->viewSize.height : 1;
    double x = std::floor(s * double(st.paddingLeft));
    for (const NumberItemView::Snapshot& digit : state->digits) {
        const NumberItemView::Rendered rendered = NumberItemView::render(digit, {6 * cw, 7 * ch});
        state->missingPhotoCount += rendered.missingPhotoCount;
        // Along the bottom edge: the rows 7 x ch leaves of the height stay at the top.
        if (rendered.image) ctx->drawImage(gfx::Rect(x, 0, 6 * cw, 7 * ch), rendered.image);
        x = std::floor(s * double(st.itemSpacing) + 6 * cw + x);
    }
    return ctx->makeImage();
}

void NumberCollageView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<NumberCollageView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "numberCollageView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<NumberCollageView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* collage = dynamic_cast<NumberCollageView*>(&view);
        return collage ? collage->canvasSizeForWidth(context.viewWidth, context.maxContainerHeight) : view.frame().size;
    };
    // Only rebuilds the digits; layout and reload are left to whoever calls the hook.
    setup.hooks.setNumber = [](LabBaseView& view, const std::string& text) {
        if (auto* collage = dynamic_cast<NumberCollageView*>(&view)) collage->setNumberText(text);
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
