// Area-averaging reduction: every result pixel is the mean of the source area it covers, partly
// covered source pixels counting by the part covered. This is the reduction behind thumbnails, the
// resize operations and pictures drawn much smaller than their pixels.
//
// Fixed point, in two passes per result row. Down: the source rows under the result row are summed
// with their weights (15 bits) and rounded to 7 fractional bits, so a value fits a signed 16-bit
// number. Across: each result pixel sums the columns it covers with their weights and rounds once
// more. The weights of a result pixel along a side add up to exactly 2^15, so flat colours come out
// exactly, no sum overflows 31 bits, and the sums are monotonic in the source bytes, so a
// premultiplied source (colour <= alpha) gives a premultiplied result. Weights are taken two at a
// time (two rows, two columns), which is what SSE2's multiply-add does in one step; the plain loops
// used without SSE2 compute the same numbers. Result rows are independent, so the banded result is
// the single-threaded one.

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gfx/internal/area_kernels.h"
#include "platform/gfx/internal/pixel_internal.h"

namespace gfx::pixel {

namespace {

using area::kFractionBits;   // of the values between the two passes
using area::kOne;
using area::kWeightBits;

// The source pixels under each result pixel along one side, and their weights. `count` is made
// even with a zero weight (reading one pixel past the last, which the buffers provide).
struct Span {
    int first = 0;
    int count = 0;
    std::size_t at = 0;   // index of the first weight
};

struct Axis {
    std::vector<Span> spans;
    std::vector<std::int16_t> weights;
    bool usable = true;   // every weight below 2^15
};

// Result pixel i covers [i * from, (i + 1) * from) and source pixel k covers [k * to, (k + 1) * to),
// in units of 1 / to source pixels, so overlaps are whole numbers. The weights are differences of
// the rounded running share, so that they add up to exactly kOne.
Axis axisWeights(int from, int to) {
    Axis axis;
    axis.spans.resize(static_cast<std::size_t>(to));
    const std::int64_t F = from, T = to;
    for (std::int64_t i = 0; i < T; ++i) {
        const std::int64_t begin = i * F, end = (i + 1) * F;
        const int k0 = static_cast<int>(begin / T), k1 = static_cast<int>((end + T - 1) / T);
        Span& span = axis.spans[static_cast<std::size_t>(i)];
        span.first = k0;
        span.count = (k1 - k0 + 1) & ~1;
        span.at = axis.weights.size();
        std::int64_t covered = 0, before = 0;
        for (int k = k0; k < k1; ++k) {
            covered += std::min(end, (k + 1) * T) - std::max(begin, k * T);
            const std::int64_t share = (covered * kOne + F / 2) / F;
            if (share - before >= kOne) axis.usable = false;
            axis.weights.push_back(static_cast<std::int16_t>(std::min<std::int64_t>(share - before, kOne - 1)));
            before = share;
        }
        if ((k1 - k0) % 2) axis.weights.push_back(0);
    }
    return axis;
}

using area::sumColumns;
using area::weightRows;

}  // namespace

namespace {

constexpr int kRound = 1 << (kWeightBits - kFractionBits - 1);

// Result row `y` of a reduction from sw x sh to dw x dh pixels, result columns [x0, x1) only;
// `sourceRow(k)` gives source row k from source column `firstColumn` on (at most the first column
// the range reads). `sums` and `row` are scratch of sw * 4 and sw * 4 + 4 values (the one pixel
// past the last stays zero). The bytes of each column are those of the whole row.
template <class SourceRow>
void reduceRow(const Axis& xs, const Axis& ys, int sw, int sh, int dw, int dh, int y, SourceRow&& sourceRow,
               std::int32_t* sums, std::int16_t* row, std::uint8_t* out, int x0, int x1, int firstColumn) {
    // The source columns the range reads: [c0, c1).
    int c0 = x0, c1 = x1;
    if (sw != dw) {
        const Span& a = xs.spans[static_cast<std::size_t>(x0)];
        const Span& b = xs.spans[static_cast<std::size_t>(x1 - 1)];
        c0 = a.first;
        c1 = std::min(sw, b.first + b.count);
    }
    const std::size_t v0 = static_cast<std::size_t>(c0) * 4, v1 = static_cast<std::size_t>(c1) * 4;
    const std::size_t skip = static_cast<std::size_t>(c0 - firstColumn) * 4;
    // Down: the covered source rows, two at a time (a height that stays needs no sums).
    const Span& v = ys.spans[static_cast<std::size_t>(y)];
    if (sh == dh) {
        const std::uint8_t* src = sourceRow(y) + skip;
        for (std::size_t i = v0; i < v1; ++i) row[i] = static_cast<std::int16_t>(src[i - v0] << kFractionBits);
    } else {
        for (int k = 0; k < v.count; k += 2) {
            const std::int16_t wa = ys.weights[v.at + std::size_t(k)], wb = ys.weights[v.at + std::size_t(k) + 1];
            const std::uint8_t* a = sourceRow(v.first + k);
            const std::uint8_t* b = wb ? sourceRow(v.first + k + 1) : a;
            weightRows(sums + v0, a + skip, b + skip, wa, wb, v1 - v0, k == 0);
        }
        for (std::size_t i = v0; i < v1; ++i)
            row[i] = static_cast<std::int16_t>((sums[i] + kRound) >> (kWeightBits - kFractionBits));
    }
    // Across: the covered columns of that row (a width that stays needs only the rounding).
    if (sw == dw) {
        for (std::size_t i = v0; i < v1; ++i)
            out[i - v0] = static_cast<std::uint8_t>((row[i] + (1 << (kFractionBits - 1))) >> kFractionBits);
        return;
    }
    for (int x = x0; x < x1; ++x, out += 4) {
        const Span& h = xs.spans[static_cast<std::size_t>(x)];
        sumColumns(row + static_cast<std::size_t>(h.first) * 4, xs.weights.data() + h.at, h.count, out);
    }
}

template <class SourceRow>
void reduceRow(const Axis& xs, const Axis& ys, int sw, int sh, int dw, int dh, int y, SourceRow&& sourceRow,
               std::int32_t* sums, std::int16_t* row, std::uint8_t* out) {
    reduceRow(xs, ys, sw, sh, dw, dh, y, std::forward<SourceRow>(sourceRow), sums, row, out, 0, dw, 0);
}

bool takes(int sw, int sh, int dw, int dh) {
    if (dw > sw || dh > sh || dw < 1 || dh < 1) return false;
    return sw <= kMaxAreaFactor * std::int64_t{dw} && sh <= kMaxAreaFactor * std::int64_t{dh};
}

}  // namespace

bool areaReduce(const cv::Mat& s, cv::Mat& d) {
    const int sw = s.cols, sh = s.rows, dw = d.cols, dh = d.rows;
    if (s.type() != CV_8UC4 || d.type() != CV_8UC4 || !takes(sw, sh, dw, dh)) return false;
    const Axis xs = axisWeights(sw, dw), ys = axisWeights(sh, dh);
    if ((sw != dw && !xs.usable) || (sh != dh && !ys.usable)) return false;
    const std::size_t rowValues = static_cast<std::size_t>(sw) * 4;

    forBands(dh, static_cast<std::int64_t>(sw) * ((sh + dh - 1) / dh), [&](int y0, int y1) {
        std::vector<std::int32_t> sums(rowValues);
        std::vector<std::int16_t> row(rowValues + 4, 0);   // one pixel more for the padded spans
        for (int y = y0; y < y1; ++y)
            reduceRow(xs, ys, sw, sh, dw, dh, y, [&s](int k) { return s.ptr<std::uint8_t>(k); }, sums.data(),
                      row.data(), d.ptr<std::uint8_t>(y));
    });
    return true;
}

int areaStreamWindow(int sh, int dh) {
    if (dh < 1 || sh < dh) return 0;
    return (sh + dh - 1) / dh + 2;
}

bool areaReduceStream(int sw, int sh, std::uint8_t* dst, std::size_t dstStride, int dw, int dh,
                      const std::function<const std::uint8_t*(int)>& sourceRow) {
    if (!dst || dstStride < static_cast<std::size_t>(dw) * 4 || !takes(sw, sh, dw, dh)) return false;
    const Axis xs = axisWeights(sw, dw), ys = axisWeights(sh, dh);
    if ((sw != dw && !xs.usable) || (sh != dh && !ys.usable)) return false;
    const std::size_t rowValues = static_cast<std::size_t>(sw) * 4;
    std::vector<std::int32_t> sums(rowValues);
    std::vector<std::int16_t> row(rowValues + 4, 0);   // one pixel more for the padded spans
    // Every row a result row reads is asked for first, so that a missing one ends the reduction
    // before the row is written (reduceRow reads the first row of each pair, and the second when
    // it weighs).
    for (int y = 0; y < dh; ++y) {
        const Span& v = ys.spans[static_cast<std::size_t>(y)];
        if (sh == dh) {
            if (!sourceRow(y)) return false;
        } else {
            for (int k = 0; k < v.count; ++k)
                if ((k % 2 == 0 || ys.weights[v.at + std::size_t(k)] != 0) && !sourceRow(v.first + k)) return false;
        }
        reduceRow(xs, ys, sw, sh, dw, dh, y, sourceRow, sums.data(), row.data(),
                  dst + static_cast<std::size_t>(y) * dstStride);
    }
    return true;
}

// ---- Row by row ---------------------------------------------------------------------------------

struct AreaRows::State {
    Axis xs, ys;
    std::vector<std::int32_t> sums;
    std::vector<std::int16_t> row;
};

AreaRows::AreaRows(int sw, int sh, int dw, int dh, int x0, int x1)
    : sw_(sw), sh_(sh), dw_(dw), dh_(dh), x0_(x0), x1_(x1) {
    if (!takes(sw, sh, dw, dh) || x0 < 0 || x1 > dw || x0 >= x1) return;
    auto s = std::make_unique<State>();
    s->xs = axisWeights(sw, dw);
    s->ys = axisWeights(sh, dh);
    if ((sw != dw && !s->xs.usable) || (sh != dh && !s->ys.usable)) return;
    s->sums.resize(static_cast<std::size_t>(sw) * 4);
    s->row.assign(static_cast<std::size_t>(sw) * 4 + 4, 0);
    if (sw == dw) {
        c0_ = x0;
        c1_ = x1;
    } else {
        const Span& a = s->xs.spans[static_cast<std::size_t>(x0)];
        const Span& b = s->xs.spans[static_cast<std::size_t>(x1 - 1)];
        c0_ = a.first;
        c1_ = std::min(sw, b.first + b.count);
    }
    state_ = std::move(s);
}

AreaRows::~AreaRows() = default;

int AreaRows::firstSourceRow(int y) const {
    if (sh_ == dh_) return y;
    return state_->ys.spans[static_cast<std::size_t>(y)].first;
}

int AreaRows::endSourceRow(int y) const {
    if (sh_ == dh_) return y + 1;
    const Span& v = state_->ys.spans[static_cast<std::size_t>(y)];
    int end = v.first + 1;
    for (int k = 0; k < v.count; ++k)
        if (k % 2 == 0 || state_->ys.weights[v.at + std::size_t(k)] != 0) end = v.first + k + 1;
    return std::min(end, sh_);
}

void AreaRows::row(int y, const std::function<const std::uint8_t*(int)>& sourceRow, int firstColumn,
                   std::uint8_t* out) {
    State& s = *state_;
    reduceRow(s.xs, s.ys, sw_, sh_, dw_, dh_, y, sourceRow, s.sums.data(), s.row.data(), out, x0_, x1_, firstColumn);
}

}  // namespace gfx::pixel
