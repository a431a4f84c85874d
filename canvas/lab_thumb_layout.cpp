#include "canvas/lab_thumb_layout.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "canvas/lab_registry.h"
#include "platform/base/log.h"
#include "platform/ui/view.h"

namespace vl {

// --- Box and input ------------------------------------------------------------------------------

double LabThumbBox::fullRowWidth() const {
    switch (mode) {
        case LabCatalogueMode::IPad: return catalogueSize.width - 20;
        case LabCatalogueMode::Search: return F();
        case LabCatalogueMode::Phone: break;
    }
    return catalogueSize.width - 40;
}

LabThumbBox LabThumbBox::make(gfx::Size catalogueSize, bool iPadMode, bool searchMode) {
    LabThumbBox box;
    box.catalogueSize = catalogueSize;
    if (iPadMode) {
        box.mode = LabCatalogueMode::IPad;
        box.W = catalogueSize.width;
        box.H = catalogueSize.height;
        return box;
    }
    box.mode = searchMode ? LabCatalogueMode::Search : LabCatalogueMode::Phone;
    const double n = searchMode ? (catalogueSize.width > catalogueSize.height ? 4 : 3) : 2;
    box.W = (catalogueSize.width - 20 - (20 * n - 20)) / n;
    box.H = box.W;
    return box;
}

double LabThumbInput::firstSrcRatio() const { return firstNode ? firstNode->srcRatio() : 0; }
double LabThumbInput::firstTargetRatio() const { return firstNode ? firstNode->targetRatio : 0; }

LabThumbInput LabThumbInput::of(const ui::View& thumb) {
    LabThumbInput in;
    const auto* lab = dynamic_cast<const LabBaseView*>(&thumb);
    if (!lab) return in;
    const LabSettings& s = lab->settings();
    in.p = double(s.paddingLeft);
    in.pr = double(s.paddingRight);
    in.t = double(s.paddingTop);
    in.pb = double(s.paddingBottom);
    in.s = double(s.itemSpacing);
    in.spacingY = double(s.spacingY);
    in.r = s.itemRatio;
    in.c = s.canvasRatio;
    in.slotCount = static_cast<long>(lab->nodeArray.size());
    if (!lab->nodeArray.empty()) in.firstNode = lab->nodeArray.front();
    in.geometry = lab->thumbGeometry();
    return in;
}

// --- Rows ---------------------------------------------------------------------------------------

LabThumbRow LabThumbRow::square() {
    LabThumbRow row;
    row.fit = [](const LabThumbInput&, const LabThumbBox& box) {
        const double side = std::min(box.F(), box.G());
        return gfx::Size{side, side};
    };
    return row;
}

LabThumbRow LabThumbRow::proportional(double k) {
    return shape([k](const LabThumbInput&, double w) { return k * w; },
                 [k](const LabThumbInput&, double capHeight) { return capHeight / k; });
}

LabThumbRow LabThumbRow::shape(Height height, CappedWidth cappedWidth, Cap cap) {
    LabThumbRow row;
    row.height = std::move(height);
    row.cappedWidth = std::move(cappedWidth);
    row.cap = cap;
    return row;
}

LabThumbRow LabThumbRow::fullRowShape(Height fullHeight, SearchCap searchCap) {
    LabThumbRow row;
    row.fullRow = true;
    row.fullHeight = std::move(fullHeight);
    row.searchCap = std::move(searchCap);
    return row;
}

// --- The table ----------------------------------------------------------------------------------

LabThumbLayout::LabThumbLayout() {
    // The bordered single photo (8) and the blur page (9): the frame at the demo photo's ratio
    // inside the paddings.
    rows_[8] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return (w - 2 * in.p) / LabThumbInput::positive(in.firstSrcRatio(), 1) + in.t + in.pb; },
        [](const LabThumbInput& in, double G) { return (G - in.t - in.pb) * LabThumbInput::positive(in.firstSrcRatio(), 1) + in.p + in.pr; });
    rows_[9] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return (w - in.p - in.pr) / LabThumbInput::positive(in.firstSrcRatio(), 1) + in.t + in.pb; },
        [](const LabThumbInput& in, double G) { return (G - in.t - in.pb) * LabThumbInput::positive(in.firstSrcRatio(), 1) + in.p + in.pr; });
    // The framed photo on a wall (16): the photo at its ratio with the slot's borders, inside the
    // paddings.
    rows_[16] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) {
            const double rho = in.r > 0 ? in.r : LabThumbInput::positive(in.firstSrcRatio(), 1);
            const LabNode* n = in.firstNode.get();
            const double bl = n ? double(n->imgBorderLeft) : 0, br = n ? double(n->imgBorderRight) : 0;
            const double bt = n ? double(n->imgBorderTop) : 0, bb = n ? double(n->imgBorderBottom) : 0;
            return (w - in.p - in.pr - bl - br) / rho + bt + bb + in.t + in.pb;
        },
        [](const LabThumbInput& in, double G) {
            const double rho = in.r > 0 ? in.r : LabThumbInput::positive(in.firstSrcRatio(), 1);
            const LabNode* n = in.firstNode.get();
            const double bl = n ? double(n->imgBorderLeft) : 0, br = n ? double(n->imgBorderRight) : 0;
            const double bt = n ? double(n->imgBorderTop) : 0, bb = n ? double(n->imgBorderBottom) : 0;
            return rho * (G - in.t - in.pb - bt - bb) + in.p + in.pr + bl + br;
        });
    // The titled three (21): the caption lines over a row of three slots.
    rows_[21] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) {
            const LabThumbGeometry& g = in.geometry;
            return g.titleHeight + (w - 2 * in.p - 2 * in.s) / 3 / LabThumbInput::positive(in.r, 1) + 2 * in.t +
                   g.subtitleHeight + g.titleSpacingY;
        },
        [](const LabThumbInput& in, double G) {
            const LabThumbGeometry& g = in.geometry;
            return 3 * LabThumbInput::positive(in.r, 1) * (G - g.titleHeight - 2 * in.t - g.subtitleHeight - g.titleSpacingY) +
                   2 * in.p + 2 * in.s;
        });
    // The three-photo fence collage (22): the automatic height of style 0 with the first slot's ratio.
    rows_[22] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) {
            const double rho = LabThumbInput::positive(in.firstTargetRatio(), LabThumbInput::positive(in.firstSrcRatio(), 1));
            const double r = LabThumbInput::positive(in.r, 1);
            return 2 * ((w - in.s - in.p - in.pr - in.s * rho) / (2 * rho / r + 1) / r) + in.s + in.t + in.pb;
        },
        [](const LabThumbInput& in, double G) {
            const double rho = LabThumbInput::positive(in.firstTargetRatio(), LabThumbInput::positive(in.firstSrcRatio(), 1));
            const double r = LabThumbInput::positive(in.r, 1);
            const double q = (G - in.t - in.pb - in.s) / 2;
            return (2 * q + in.s) * rho + q * r + in.s + in.p + in.pr;
        });
    // The widget five (59): a full-row tile at the canvas ratio; in search mode capped by the cell.
    rows_[59] = LabThumbRow::fullRowShape(
        [](const LabThumbInput& in, double b) { return b / LabThumbInput::positive(in.c, 1); },
        [](const LabThumbInput& in, const LabThumbBox& box, double) {
            return gfx::Size{box.G() * LabThumbInput::positive(in.c, 1), box.G()};
        });
    rows_[59].reloadDataAfterSetup = true;
    // The device cards (54, 55): three quarters of the width, capped at G.
    for (LabType t : {54, 55}) {
        LabThumbRow row;
        row.fit = [](const LabThumbInput&, const LabThumbBox& box) {
            const double h = double(0.75f) * box.F();
            return h > box.G() ? gfx::Size{box.G() / double(0.75f), box.G()} : gfx::Size{box.F(), h};
        };
        rows_[t] = row;
    }
    // The five-card strip (64): a full-row tile of five cards 1.2 times as tall as wide.
    rows_[64] = LabThumbRow::fullRowShape(
        [](const LabThumbInput& in, double b) {
            return LabThumbConstants::k1_2 * ((b - 2 * in.p - 4 * in.s) / 5 / LabThumbInput::positive(in.r, 1)) + 2 * in.p;
        },
        [](const LabThumbInput& in, const LabThumbBox& box, double) {
            return gfx::Size{2 * in.s + 5 * ((box.G() - 2 * in.p) / LabThumbConstants::k1_2) * LabThumbInput::positive(in.r, 1) + 2 * in.p,
                             box.G()};
        });
    // The shot-information template (7): the canvas ratio, capped at G.
    rows_[7] = LabThumbRow::shape([](const LabThumbInput& in, double w) { return w / LabThumbInput::positive(in.c, 1); },
                                  [](const LabThumbInput& in, double G) { return G * LabThumbInput::positive(in.c, 1); });
    // The wide photos over a row (31, 32): with the item ratio r, a 2:1 top photo over a row of
    // three or four photos at r.
    rows_[31] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return 2.5 * w / (3 * LabThumbInput::positive(in.r, 1)); },
        [](const LabThumbInput& in, double G) { return 3 * LabThumbInput::positive(in.r, 1) * G / 2.5; });
    rows_[32] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return 3 * w / (4 * LabThumbInput::positive(in.r, 1)); },
        [](const LabThumbInput& in, double G) { return 4 * LabThumbInput::positive(in.r, 1) * G / 3; });
    // The five collage (33): two bands of 6/7 of the unit k inside margins of five spacings; the
    // tall photo then takes the ratio ((k - s) / k) / 2 of that frame.
    rows_[33] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) {
            const double u = 5 * in.s, k = (w - 2 * u - in.s) * 6 / 7;
            return 2 * u + 2 * k + in.s;
        },
        [](const LabThumbInput& in, double G) {
            const double u = 5 * in.s, k = (G - in.s - 2 * u) / 2;
            return 2 * u + 7 * k / 6 + in.s;
        });
    rows_[33].settings = [](LabBaseView& thumb, const LabThumbInput& in, gfx::Size frame) {
        const double k = (frame.height - in.s - 10 * in.s) / 2;
        if (k > 0 && thumb.nodeArray.size() > 2 && thumb.nodeArray[2]) {
            const double ratio = (k - in.s) / k * 0.5;
            if (thumb.nodeArray[2]->targetRatio != ratio) thumb.nodeArray[2]->reloadWithTargetRatio(ratio);
        }
    };
    // The sandwich (77): a wide photo over two bands of two at the item ratio.
    rows_[77] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) {
            return 2 * in.t + 3 * ((w - 2 * in.p - in.s) / 2 / LabThumbInput::positive(in.r, 1)) + 2 * in.s;
        },
        [](const LabThumbInput& in, double G) {
            return 2 * in.p + 2 * ((G - 2 * in.t - 2 * in.s) / 3) * LabThumbInput::positive(in.r, 1) + in.s;
        });
    // The stitch (6): 1.2 times as tall as wide, capped at G.
    rows_[6] = LabThumbRow::proportional(LabThumbConstants::k1_2);
    // The camera tile (10): a square.
    rows_[10] = LabThumbRow::square();
    // The half black panel (15), which loads its photo again after the layout, and the double
    // mask (19): squares.
    {
        LabThumbRow row = LabThumbRow::square();
        row.reloadAtIndexAfterSetup = true;
        rows_[15] = row;
    }
    rows_[19] = LabThumbRow::square();
    // The nine grid (23 to 28): a square of side min(F, G); every item is sized like 28's.
    for (LabType t = 23; t <= 28; ++t) {
        LabThumbRow row = LabThumbRow::square();
        row.sizeLike = 28;
        rows_[t] = row;
    }
    // The four-photo fence collage (58) and the album pages (71 to 73): the canvas ratio, capped at G.
    for (LabType t : {58, 71, 72, 73})
        rows_[t] = LabThumbRow::shape([](const LabThumbInput& in, double w) { return w / LabThumbInput::positive(in.c, 1); },
                                      [](const LabThumbInput& in, double G) { return G * LabThumbInput::positive(in.c, 1); });
    // The four cards (56): with k = w - 2p, h = 1.75 k + s + 2t; capped at G: k = (G - 2p - 2s) /
    // 1.75 and w = k + 2p. The tall card then takes the ratio (k - s) / 2k of that frame.
    rows_[56] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return 1.75 * (w - 2 * in.p) + in.s + 2 * in.t; },
        [](const LabThumbInput& in, double G) { return (G - 2 * in.p - 2 * in.s) / 1.75 + 2 * in.p; });
    rows_[56].settings = [](LabBaseView& thumb, const LabThumbInput& in, gfx::Size frame) {
        const double k = frame.width - 2 * in.p;
        if (k > 0 && !thumb.nodeArray.empty() && thumb.nodeArray.back())
            thumb.nodeArray.back()->reloadWithTargetRatio((k - in.s) / (2 * k));
    };
    // The heart mosaic (45): eleven cells and ten spacings across, ten rows; capped at G, G wide.
    rows_[45] = LabThumbRow::shape([](const LabThumbInput&, double w) { return (w - 10) / 11 * 10 + 10; },
                                   [](const LabThumbInput&, double G) { return G; });
    // The odd stagger (65, 66): the canvas ratio, capped at G.
    for (LabType t : {65, 66})
        rows_[t] = LabThumbRow::shape([](const LabThumbInput& in, double w) { return w / LabThumbInput::positive(in.c, 1); },
                                      [](const LabThumbInput& in, double G) { return G * LabThumbInput::positive(in.c, 1); });
    // The lean collage (36): 4:3 inside the box, h = min(0.75 F, G).
    rows_[36].fit = [](const LabThumbInput&, const LabThumbBox& box) {
        const double F = box.F(), G = box.G();
        return 0.75 * F > G ? gfx::Size{G / 0.75, G} : gfx::Size{F, 0.75 * F};
    };
    // The tangram grid (39): three columns of 37/12 cell widths each, five points of spacing around.
    rows_[39] = LabThumbRow::shape(
        [](const LabThumbInput&, double w) { return (w - 8) / 3 * LabThumbConstants::k37_12 + 10; },
        [](const LabThumbInput&, double G) { return (G - 10) / LabThumbConstants::k37_12 * 3 + 8; });
    // The bevel grid (40): 3:4 inside the box, h = min(F / 0.75, G).
    rows_[40].fit = [](const LabThumbInput&, const LabThumbBox& box) {
        const double F = box.F(), G = box.G();
        return F / 0.75 > G ? gfx::Size{0.75 * G, G} : gfx::Size{F, F / 0.75};
    };
    // The gallery strip (14): four demo cards at 3:4 over their 20-point caption bands.
    rows_[14] = LabThumbRow::fullRowShape(
        [](const LabThumbInput&, double b) { return (b - 39) * 0.25 / 0.75 + 50; },
        [](const LabThumbInput&, const LabThumbBox& box, double) {
            return gfx::Size{std::min(box.F(), 3 * (box.G() - 50) + 39), box.G()};
        });
    // The fresco strip (37): half as high as the row, (10, 10, b, b / 2) in every mode.
    rows_[37].fullRow = true;
    rows_[37].halfFrame = true;
    // The number collage (61): d digits of six cells and one cell of margin at each end, seven cells
    // high; the margin is paddingLeft.
    rows_[61] = LabThumbRow::fullRowShape(
        [](const LabThumbInput& in, double b) { return 7 * b / double(6 * std::max(1L, in.geometry.digitCount) + 2); },
        [](const LabThumbInput& in, const LabThumbBox& box, double) {
            const double cell = box.G() / 7;
            return gfx::Size{std::min(box.F(), cell * double(6 * std::max(1L, in.geometry.digitCount) + 2)), box.G()};
        });
    rows_[61].settings = [](LabBaseView& thumb, const LabThumbInput&, gfx::Size frame) {
        const std::int64_t cell = static_cast<std::int64_t>(std::trunc(frame.height / 7));
        thumb.editSettings([cell](LabSettings& s) { s.paddingLeft = cell; });
    };
    // The croissant row (81): a full-row tile around the row; in search mode capped at G.
    rows_[81] = LabThumbRow::fullRowShape(
        [](const LabThumbInput& in, double b) { return 2 * in.t + (b - 2 * in.p) / 3.5 / LabThumbInput::positive(in.r, 1); },
        [](const LabThumbInput&, const LabThumbBox& box, double b) { return gfx::Size{b, box.G()}; });
    // The free collage (57): the canvas ratio, capped at G.
    rows_[57] = rows_[58];
    // The camera lens (47): 4:3 inside the box, h = min(0.75 F, G); its photo is bound afterwards.
    rows_[47].fit = rows_[36].fit;
    // The five turned photos (34): 4:3 inside the box, as the lean collage.
    rows_[34].fit = rows_[36].fit;
    rows_[47].reloadAtIndexAfterSetup = true;
    // The device collage (49): a full row b / 2.5 high; in search mode G high, at most 2.5 G wide.
    rows_[49] = LabThumbRow::fullRowShape(
        [](const LabThumbInput&, double b) { return b / 2.5; },
        [](const LabThumbInput&, const LabThumbBox& box, double) { return gfx::Size{std::min(box.F(), 2.5 * box.G()), box.G()}; });
    // The part blur (76): the demo photo's ratio, capped at G.
    rows_[76] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return w / LabThumbInput::positive(in.firstSrcRatio(), 1); },
        [](const LabThumbInput& in, double G) { return G * LabThumbInput::positive(in.firstSrcRatio(), 1); });
    // The phone over its blur (12): 4:3 inside the box, h = min(0.75 F, G).
    rows_[12].fit = rows_[36].fit;
    // The widget collages: the small one (62) a square, the medium one (63) a full row at the
    // canvas ratio (G high in search mode). Their slots are built again before the layout pass and
    // bound after it.
    rows_[62] = LabThumbRow::square();
    rows_[63] = LabThumbRow::fullRowShape(
        [](const LabThumbInput& in, double b) { return b / LabThumbInput::positive(in.c, 1); },
        [](const LabThumbInput&, const LabThumbBox& box, double b) { return gfx::Size{b, box.G()}; });
    for (LabType t : {62, 63}) {
        rows_[t].reloadDataBeforeSetup = true;
        rows_[t].reloadAtIndexAfterSetup = true;
    }
    static constexpr auto firstRatio = [](const LabThumbInput& in, std::size_t i) {
        const auto& ratios = in.geometry.ratioArray;
        return LabThumbInput::positive(i < ratios.size() ? ratios[i] : 1, 1);
    };
    // The ratio-array collages. The five mix (50) is always F wide: its left block k takes 0.7 of
    // the width inside the paddings, its half columns m = (k - s) / 2.
    rows_[50] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) {
            const double k = LabThumbConstants::k0_7 * (w - 2 * in.p - in.s), m = (k - in.s) / 2;
            return m + k / 2.5 + 0.75 * m + 2 * in.s + 2 * in.t;
        },
        nullptr, LabThumbRow::Cap::FixedWidth);
    // The eight collage (95): three columns of X, the first one's three ratios; the middle pair is
    // then stretched to the first column's height.
    rows_[95] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) {
            const double X = (w - 2 * in.p - 2 * in.s) / 3;
            return X / firstRatio(in, 0) + X / firstRatio(in, 1) + X / firstRatio(in, 2) + 2 * in.t + 2 * in.s;
        },
        [](const LabThumbInput& in, double G) {
            const double X = (G - 2 * in.t - 2 * in.s) / (1 / firstRatio(in, 0) + 1 / firstRatio(in, 1) + 1 / firstRatio(in, 2));
            return 2 * in.p + 3 * X + 2 * in.s;
        });
    rows_[95].settings = [](LabBaseView& thumb, const LabThumbInput& in, gfx::Size frame) {
        const double X = (frame.width - 2 * in.p - 2 * in.s) / 3, half = (frame.height - 2 * in.t - in.s) / 2;
        if (!(X > 0 && half > 0)) return;
        for (std::size_t i : {std::size_t(3), std::size_t(4)})
            if (i < thumb.nodeArray.size() && thumb.nodeArray[i] && thumb.nodeArray[i]->targetRatio != X / half)
                thumb.nodeArray[i]->reloadWithTargetRatio(X / half);
    };
    // The piece five (109): a narrow width q, the creation ratios built in.
    rows_[109] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) {
            const double q = (w - 2 * in.p - in.s) / 3;
            return q * (1.5 + 1 + 16.0 / 9) + 2 * in.s + 2 * in.t;
        },
        [](const LabThumbInput& in, double G) { return 2 * in.p + 3 * ((G - 2 * in.t - 2 * in.s) / LabThumbConstants::k77_18) + in.s; });
    // The eight horn (98): three grid columns of A at the item ratio r, the top pair at r / 1.5.
    rows_[98] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) {
            const double r = LabThumbInput::positive(in.r, 1), A = (w - 2 * in.p - 2 * in.s) / 3;
            return 2 * in.t + 2 * in.s + 2 * A / r + (1.5 * A + 0.5 * in.s) / (r / 1.5);
        },
        [](const LabThumbInput& in, double G) {
            const double r = LabThumbInput::positive(in.r, 1);
            const double Y = (G - 2 * in.t - 2 * in.s - 0.5 * in.s / (r / 1.5)) / (1.5 * r / (r / 1.5) + 2);
            return 2 * in.p + 3 * r * Y + 2 * in.s;
        });
    // The travel row (106): the small slots at the first ratio b0, the tall ones at the third b2.
    rows_[106] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) {
            const double b0 = firstRatio(in, 0), b2 = firstRatio(in, 2);
            return 2 * in.t + 2 * ((w - in.p - in.pr - 3 * in.s - 2 * in.s * b2) / (4 * b2 + 2) / b0) + in.s;
        },
        [](const LabThumbInput& in, double G) {
            const double b0 = firstRatio(in, 0), b2 = firstRatio(in, 2), E = G - 2 * in.t;
            return 2 * in.p + 3 * in.s + (E - in.s) * b0 + 2 * E * b2;
        });
    // The family block (100): the canvas ratio, capped at H.
    rows_[100] = LabThumbRow::shape([](const LabThumbInput& in, double w) { return w / LabThumbInput::positive(in.c, 1); },
                                    [](const LabThumbInput& in, double H) { return H * LabThumbInput::positive(in.c, 1); },
                                    LabThumbRow::Cap::H);
    // The memory scatter (104): the same.
    rows_[104] = rows_[100];
    // The tree (107): the canvas ratio, capped at G.
    rows_[107] = rows_[58];
    // The staggered menus (42, 43): three columns of slots at the item ratio r, three rows and a
    // half high; capped at G. Their frames are equal.
    rows_[42] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) {
            const double r = LabThumbInput::positive(in.r, 1);
            return 3.5 * ((w - 2 * in.p - 2 * in.s) / 3 / r) + 2 * in.s + 2 * in.t;
        },
        [](const LabThumbInput& in, double G) {
            const double r = LabThumbInput::positive(in.r, 1);
            return 3 * ((G - 2 * in.s - 2 * in.t) / 3.5) * r + 2 * in.p + 2 * in.s;
        });
    rows_[43] = rows_[42];
    // The text mask (93): the text box's ratio, capped at G.
    rows_[93] = LabThumbRow::shape([](const LabThumbInput& in, double w) { return w / LabThumbInput::positive(in.r, 1); },
                                   [](const LabThumbInput& in, double G) { return G * LabThumbInput::positive(in.r, 1); });
    // The phone pair (20): the canvas ratio, capped at G; spacings and paddings from the height.
    rows_[20] = rows_[58];
    rows_[20].settings = [](LabBaseView& thumb, const LabThumbInput&, gfx::Size frame) {
        const auto q = static_cast<std::int64_t>(std::trunc(frame.height * LabThumbConstants::k0_15));
        const auto g = static_cast<std::int64_t>(std::trunc(frame.height * LabThumbConstants::k0_1));
        thumb.editSettings([q, g](LabSettings& s) {
            s.spacingY = q;
            s.paddingTop = q;
            s.paddingLeft = q;
            s.itemSpacing = g;
        });
    };
    // The product phones (75, 83) and the phone on the tablet (87): the canvas ratio, capped at G.
    for (LabType t : {75, 83, 87}) rows_[t] = rows_[58];
    rows_[87].reloadAtIndexAfterSetup = true;
    // The three leaning cards (90): three cards overlapping by the spacing, at the item ratio.
    rows_[90] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return 2 * in.t + ((w - 2 * in.p + 2 * in.s) / 3) / LabThumbInput::positive(in.r, 1); },
        [](const LabThumbInput& in, double G) { return 2 * in.p + 3 * (G - 2 * in.t) * LabThumbInput::positive(in.r, 1) - 2 * in.s; });
    // The colour tubes (92): two tubes of the item ratio across.
    rows_[92] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return (w / 2) / LabThumbInput::positive(in.r, 1); },
        [](const LabThumbInput& in, double G) { return 2 * G * LabThumbInput::positive(in.r, 1); });
    // The group centre (69): four tiles and three spacings across, square inside the paddings.
    rows_[69] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return 2 * in.t + ((w - 3 * in.s - 2 * in.p) / 4) * 4 + 3 * in.s; },
        [](const LabThumbInput& in, double G) { return 2 * in.p + ((G - 3 * in.s - 2 * in.t) / 4) * 4 + 3 * in.s; });
    // The three wide strips (88): three strips of the item ratio in a column.
    rows_[88] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return 2 * in.t + 3 * ((w - 2 * in.p) / LabThumbInput::positive(in.r, 1)) + 2 * in.s; },
        [](const LabThumbInput& in, double G) { return ((G - 2 * in.t - 2 * in.s) / 3) * LabThumbInput::positive(in.r, 1) + 2 * in.p; });
    // The five side (97): the tall photos' height L inside the paddings, from the first two slot
    // ratios; the wide photo then takes the ratio of that height.
    static constexpr auto ratioAt = [](const LabThumbInput& in, std::size_t i) {
        const auto& ratios = in.geometry.ratioArray;
        return LabThumbInput::positive(i < ratios.size() ? ratios[i] : 1, 1);
    };
    rows_[97] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) {
            const double a0 = ratioAt(in, 0), a1 = ratioAt(in, 1);
            return 2 * in.t + (w - 2 * in.p - 3 * in.s + in.s * a1) / (a1 / a0 + 2) / a0;
        },
        [](const LabThumbInput& in, double G) {
            const double a0 = ratioAt(in, 0), a1 = ratioAt(in, 1), Z = G - 2 * in.t;
            return 2 * in.p + (Z - in.s) * a1 + 2 * Z * a0 + 3 * in.s;
        });
    rows_[97].settings = [](LabBaseView& thumb, const LabThumbInput& in, gfx::Size frame) {
        const double L = frame.height - 2 * in.t;   // L uncapped, Z capped
        if (L > 0 && thumb.nodeArray.size() > 3 && thumb.nodeArray[3])
            thumb.nodeArray[3]->reloadWithTargetRatio(((L - in.s) * ratioAt(in, 1) + in.s) * 2 / L);
    };
    // The vein (86): two columns of four short heights each.
    rows_[86] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return 4 * ((w - 2 * in.p) / 2 / LabThumbInput::positive(in.r, 1)) + 2 * in.t; },
        [](const LabThumbInput& in, double G) { return 2 * ((G - 2 * in.t) / 4) * LabThumbInput::positive(in.r, 1) + 2 * in.p; });
    // The avatar grid (84): height first, G high with the width its grid needs; when that is wider
    // than F, F wide with the height the grid needs.
    rows_[84].fit = [](const LabThumbInput& in, const LabThumbBox& box) {
        const double F = box.F(), G = box.G(), r = LabThumbInput::positive(in.r, 1);
        const double q = (G - 3 * in.s - 2 * in.t) / 4;
        const double w = 2 * in.p + (2 * q + in.s) * r + q * r + in.s;
        if (w <= F) return gfx::Size{w, G};
        return gfx::Size{F, 2 * in.t + 4 * ((F - 2 * in.p - in.s - in.s * r) / (3 * r)) + 3 * in.s};
    };
    // The stacked strips (78): three strip heights of the item ratio.
    rows_[78] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return 2 * in.t + 3 * ((w - 2 * in.p) / LabThumbInput::positive(in.r, 1)) + 2 * in.s; },
        [](const LabThumbInput& in, double G) { return 2 * in.p + ((G - 2 * in.t - 2 * in.s) / 3) * LabThumbInput::positive(in.r, 1); });
    // The staggered strips (80): a third of the padded width per unit, one unit row per pair of
    // slots; always F wide, however tall.
    rows_[80] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) {
            return ((w - 2 * in.p) / 3) * std::ceil(double(in.slotCount) / 2) + 2 * in.t;
        },
        nullptr, LabThumbRow::Cap::FixedWidth);
    // The bento box (85): a full-row tile, four columns across, the first column's two photos high.
    static constexpr auto itemRatioAt = [](const LabThumbInput& in, std::size_t i) {
        const auto& ratios = in.geometry.itemRatioArray;
        return LabThumbInput::positive(i < ratios.size() ? ratios[i] : 1, 1);
    };
    rows_[85] = LabThumbRow::fullRowShape(
        [](const LabThumbInput& in, double b) {
            const double q = (b - 3 * in.s - 2 * in.p) / 4;
            return 2 * in.t + q / itemRatioAt(in, 0) + q / itemRatioAt(in, 1) + in.s;
        },
        [](const LabThumbInput& in, const LabThumbBox& box, double) {
            const double G = box.G();
            return gfx::Size{3 * in.s + 4 * (G - 2 * in.t - in.s) / (1 / itemRatioAt(in, 0) + 1 / itemRatioAt(in, 1)) + 2 * in.p, G};
        });
    // The heart layout (68): the canvas ratio, capped at G.
    rows_[68] = LabThumbRow::shape([](const LabThumbInput& in, double w) { return w / LabThumbInput::positive(in.c, 1); },
                                   [](const LabThumbInput& in, double G) { return G * LabThumbInput::positive(in.c, 1); });
    // The nine-photo heart (96): the centre column z = (w - 2p - 2s) / 2.5 wide, the centre photo
    // and three bands high.
    rows_[96] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) {
            const double z = (w - 2 * in.p - 2 * in.s) / 2.5;
            return 3 * in.s + 2 * in.t + 3 * z / ratioAt(in, 1) + z / ratioAt(in, 0);
        },
        [](const LabThumbInput& in, double G) {
            return 2 * in.p + 2.5 * (G - 2 * in.t - 3 * in.s) / (1 / ratioAt(in, 0) + 3 / ratioAt(in, 1)) + 2 * in.s;
        });
    // The picture-cutting tile (2) and the widgets tile (0): a square.
    rows_[2] = LabThumbRow::square();
    rows_[0] = LabThumbRow::square();
    // The Grid and watermark tiles (1, 4): 1.2 times as tall as wide, capped at G.
    for (LabType t : {1, 4})
        rows_[t].fit = [](const LabThumbInput&, const LabThumbBox& box) {
            const double F = box.F(), G = box.G(), k = LabThumbConstants::k1_2;
            return k * F > G ? gfx::Size{G / k, G} : gfx::Size{F, k * F};
        };
    // The wallpaper tile (3): F square, never capped.
    rows_[3].fit = [](const LabThumbInput&, const LabThumbBox& box) { return gfx::Size{box.F(), box.F()}; };
    // The video frames tile (5): 4:3 inside the box, as the lean collage.
    rows_[5] = rows_[36];
    // The five-photo page (101): the canvas ratio, capped at H; the tall lower-right photo then
    // takes the shape the frame gives it.
    rows_[101] = LabThumbRow::shape([](const LabThumbInput& in, double w) { return w / LabThumbInput::positive(in.c, 1); },
                                    [](const LabThumbInput& in, double H) { return H * LabThumbInput::positive(in.c, 1); },
                                    LabThumbRow::Cap::H);
    rows_[101].settings = [](LabBaseView& thumb, const LabThumbInput& in, gfx::Size frame) {
        const double a0 = ratioAt(in, 0), a1 = ratioAt(in, 1), a2 = ratioAt(in, 2);
        const double w = frame.width, h = frame.height;
        double A = (w - in.p - in.pr - in.s) / 2, C = A / a2;
        if (h < 2 * in.s + 2 * C + (w - 2 * in.p - in.s) / (a0 + a1) + in.t + in.pb) {
            A = (a0 + a1) * ((h - in.t - in.pb - 2 * in.s) / (a1 / a2 + a0 / a2 + 1)) * 0.5;
            C = A / a2;
        }
        if (A > 0 && thumb.nodeArray.size() > 4 && thumb.nodeArray[4]) thumb.nodeArray[4]->reloadWithTargetRatio(A / (2 * C + in.s));
    };

    // The pyramid strip (44): a full-row tile a third as high as wide; in search mode G high and
    // at most three times as wide.
    rows_[44] = LabThumbRow::fullRowShape(
        [](const LabThumbInput&, double b) { return b / 3; },
        [](const LabThumbInput&, const LabThumbBox& box, double) { return gfx::Size{std::min(box.F(), 3 * box.G()), box.G()}; });
    // The six shift (48): 4:3 inside the box, as the lean collage.
    rows_[48] = rows_[36];
    // The offset rows (51): a square.
    rows_[51] = LabThumbRow::square();
    // The diamonds (67): a full-row tile, the large diamond's side and the paddings high; in search
    // mode G high and b wide.
    rows_[67] = LabThumbRow::fullRowShape(
        [](const LabThumbInput& in, double b) { return 2 * in.t + (b - 2 * in.p - 2 * in.s) / 2; },
        [](const LabThumbInput&, const LabThumbBox& box, double b) { return gfx::Size{b, box.G()}; });
    // Four photos with a tall slot (99): the tall slot's height U for a column T wide; the wide and
    // the small photos then take the shapes of that column.
    static constexpr auto tallRatio = [](const LabThumbInput& in) {
        const auto& ratios = in.geometry.ratioArray;
        const bool lastOne = in.geometry.style == 1 || in.geometry.style == 3;
        return LabThumbInput::positive(ratios.empty() ? 1 : lastOne ? ratios.back() : ratios.front(), 1);
    };
    rows_[99] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return 2 * in.t + (w - 2 * in.p - in.s) / 2 / tallRatio(in); },
        [](const LabThumbInput& in, double G) { return 2 * in.p + 2 * ((G - 2 * in.t) * tallRatio(in)) + in.s; });
    rows_[99].settings = [](LabBaseView& thumb, const LabThumbInput& in, gfx::Size frame) {
        double T = (frame.width - 2 * in.p - in.s) / 2, U = T / tallRatio(in);
        if (2 * in.t + U > frame.height + 1e-9) {
            U = frame.height - 2 * in.t;
            T = U * tallRatio(in);
        }
        const double half = (U - in.s) / 2;
        if (!(half > 0 && T > in.s) || thumb.nodeArray.size() < 3) return;
        if (thumb.nodeArray[0]) thumb.nodeArray[0]->reloadWithTargetRatio(T / half);
        for (std::size_t i : {std::size_t(1), std::size_t(2)})
            if (thumb.nodeArray[i]) thumb.nodeArray[i]->reloadWithTargetRatio((T - in.s) / 2 / half);
    };
    // The photo strip with its caption (103): four photos of the item ratio in a column over the
    // caption margin; capped at H.
    static constexpr auto stripRatio = [](const LabThumbInput& in) {
        return in.r > 0 ? in.r : LabThumbInput::positive(in.firstSrcRatio(), 1);
    };
    rows_[103] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return 3 * in.s + 4 * ((w - 2 * in.p) / stripRatio(in)) + in.t + in.pb; },
        [](const LabThumbInput& in, double H) { return stripRatio(in) * ((H - in.t - in.pb - 3 * in.s) / 4) + in.p + in.pr; },
        LabThumbRow::Cap::H);
    // The wave (102): the photo's ratio over 1.5, capped at H.
    rows_[102] = LabThumbRow::shape([](const LabThumbInput& in, double w) { return w / (stripRatio(in) / 1.5); },
                                    [](const LabThumbInput& in, double H) { return stripRatio(in) / 1.5 * H; },
                                    LabThumbRow::Cap::H);
    // The half text (110): the photo's ratio inside the paddings.
    rows_[110] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return 2 * in.t + (w - 2 * in.p) / stripRatio(in); },
        [](const LabThumbInput& in, double G) { return (G - 2 * in.t) * stripRatio(in) + 2 * in.p; });
    // The three strips (105): the photo inside the paddings over its title and 15 points.
    rows_[105] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) {
            return 2 * in.t + (w - 2 * in.p) / stripRatio(in) + in.geometry.titleNodeHeight + 15;
        },
        [](const LabThumbInput& in, double G) {
            return 2 * in.p + stripRatio(in) * (G - 2 * in.t - in.geometry.titleNodeHeight - 15);
        });
    // The colour palette (17): the demo photo's ratio, capped at G; its slot is bound (which lays
    // it out) in place of the layout pass.
    rows_[17] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return w / LabThumbInput::positive(in.firstSrcRatio(), 1); },
        [](const LabThumbInput& in, double G) { return G * LabThumbInput::positive(in.firstSrcRatio(), 1); });
    rows_[17].reloadAtIndexInsteadOfSetup = true;
    // The mirror (13): the photo and its reflection side by side at the slot's ratio, capped at G;
    // every slot is bound after the layout pass.
    rows_[13] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return w / 2 / LabThumbInput::positive(in.firstTargetRatio(), LabThumbInput::positive(in.firstSrcRatio(), 1)); },
        [](const LabThumbInput& in, double G) { return 2 * G * LabThumbInput::positive(in.firstTargetRatio(), LabThumbInput::positive(in.firstSrcRatio(), 1)); });
    rows_[13].reloadDataAfterSetup = true;
    // The broken strips (70): the photo's ratio inside the paddings.
    rows_[70] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return 2 * in.t + (w - 2 * in.p) / stripRatio(in); },
        [](const LabThumbInput& in, double G) { return 2 * in.p + (G - 2 * in.t) * stripRatio(in); });
    // The single location (18): the square photo and its 30-point caption panel.
    rows_[18] = LabThumbRow::shape([](const LabThumbInput&, double w) { return w + 42; },
                                   [](const LabThumbInput&, double G) { return G - 42; });
    // The location strip (46): a full-row tile of five 3:4 photos over the caption line.
    rows_[46] = LabThumbRow::fullRowShape(
        [](const LabThumbInput& in, double b) {
            return 2 * in.p + ((b - 2 * in.p) / 5) / 0.75 + in.geometry.titleHeight + in.geometry.titleSpacingY;
        },
        [](const LabThumbInput& in, const LabThumbBox& box, double) {
            const double th = in.geometry.titleHeight, ts = in.geometry.titleSpacingY;
            return gfx::Size{std::min(box.F(), 5 * 0.75 * (box.G() - 2 * in.p - th - ts) + 2 * in.p), box.G()};
        });
    // The hero strips (52): a full-row tile as high as one strip of its n; every strip is bound
    // after the layout pass.
    rows_[52] = LabThumbRow::fullRowShape(
        [](const LabThumbInput& in, double b) { return b / (in.r * double(std::max(in.slotCount, 1L))); },
        [](const LabThumbInput& in, const LabThumbBox& box, double) {
            return gfx::Size{std::min(box.F(), box.G() * in.r * double(std::max(in.slotCount, 1L))), box.G()};
        });
    rows_[52].reloadAtIndexAfterSetup = true;
    // The line-up (82): a full-row tile, the tallest of five cells and the top padding high; in
    // search mode G high and b wide.
    rows_[82] = LabThumbRow::fullRowShape(
        [](const LabThumbInput& in, double b) { return (b - 2 * in.p) / 5 / LabThumbInput::positive(in.r, 1) + in.t; },
        [](const LabThumbInput&, const LabThumbBox& box, double b) { return gfx::Size{b, box.G()}; });
    // The three dots (89): three turned cards in a row, as the leaning cards.
    rows_[89] = rows_[90];
    // The phone trio (74): the canvas ratio, capped at G; spacings and paddings a tenth of the height.
    rows_[74] = rows_[58];
    rows_[74].settings = [](LabBaseView& thumb, const LabThumbInput&, gfx::Size frame) {
        const auto q = static_cast<std::int64_t>(std::trunc(frame.height * LabThumbConstants::k0_1));
        thumb.editSettings([q](LabSettings& s) { s.spacingY = s.itemSpacing = s.paddingTop = s.paddingLeft = q; });
    };
    // The blurred text (94): the photo's ratio inside the paddings, as the half text; the template
    // adds the title's fit to the tile.
    rows_[94] = rows_[110];
    // The mask picture (11): a square tile.
    rows_[11] = LabThumbRow::square();
    // The music card (108): the canvas ratio, capped at G.
    rows_[108] = rows_[58];
    // The five-photo row (29): 4:3 inside the box, as the lean collage; the column (30): 3:4, as
    // the bevel grid.
    rows_[29] = rows_[36];
    rows_[30] = rows_[40];
    // The six avatars (35): a square of side min(F, G).
    rows_[35] = LabThumbRow::square();
    // The six layout (79): two rows of four units inside the paddings.
    rows_[79] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) { return 2 * in.t + (w - 2 * in.p - 2 * in.s) / 2 + in.s; },
        [](const LabThumbInput& in, double G) { return 2 * in.p + 4 * ((G - 2 * in.t - in.s) / 2) + 2 * in.s; });
    // The nine frames (38): 0.7 as tall as wide, capped at G.
    rows_[38].fit = [](const LabThumbInput&, const LabThumbBox& box) {
        const double F = box.F(), G = box.G(), k = LabThumbConstants::k0_7;
        return k * F > G ? gfx::Size{G / k, G} : gfx::Size{F, k * F};
    };
    // The triangle (41): a square of side min(F, G); the mosaic (53): 4:3, h = min(0.75 F, G).
    rows_[41] = LabThumbRow::square();
    rows_[53] = rows_[36];
    // The shadowed card (91): with r1 its first photo's ratio, the card's natural height inside the
    // paddings; capped at G with Y = (G - t - pb - 8s) / 3.
    rows_[91] = LabThumbRow::shape(
        [](const LabThumbInput& in, double w) {
            const double r = LabThumbInput::positive(in.r, 1), r1 = LabThumbInput::positive(in.geometry.firstItemRatio, 1);
            return 3 * ((w - in.p - in.pr - 7 * in.s - 2 * in.s * r1) / (3 * r1 / r + 1) / r) + 8 * in.s + in.t + in.pb;
        },
        [](const LabThumbInput& in, double G) {
            const double r = LabThumbInput::positive(in.r, 1), r1 = LabThumbInput::positive(in.geometry.firstItemRatio, 1);
            const double Y = (G - in.t - in.pb - 8 * in.s) / 3;
            return 7 * in.s + (3 * Y + 2 * in.s) * r1 + Y * r + in.p + in.pr;
        });
    // The card grid (60): the canvas ratio, capped at G.
    rows_[60] = rows_[58];
}

LabThumbLayout& LabThumbLayout::shared() {
    static LabThumbLayout* layout = new LabThumbLayout();   // lives for the process
    return *layout;
}

const LabThumbRow* LabThumbLayout::row(LabType labType) const {
    auto it = rows_.find(labType);
    return it == rows_.end() ? nullptr : &it->second;
}

void LabThumbLayout::setRow(LabType labType, LabThumbRow row) { rows_[labType] = std::move(row); }
void LabThumbLayout::removeRow(LabType labType) { rows_.erase(labType); }

std::vector<LabType> LabThumbLayout::types() const {
    std::vector<LabType> types;
    for (const auto& entry : rows_) types.push_back(entry.first);
    return types;
}

// --- The machinery ------------------------------------------------------------------------------

gfx::Size LabThumbLayout::regularSize(const LabThumbRow& row, const LabThumbInput& in, const LabThumbBox& box) {
    if (row.fit) return row.fit(in, box);
    if (!row.height) return {box.F(), box.F()};
    const double F = box.F();
    const double hF = row.height(in, F);
    if (row.cap == LabThumbRow::Cap::FixedWidth) return {F, hF};
    const double capHeight = row.cap == LabThumbRow::Cap::H ? box.H : box.G();
    if (hF <= capHeight) return {F, hF};
    const double w = row.cappedWidth ? row.cappedWidth(in, capHeight) : F;
    return {w, capHeight};
}

gfx::Rect LabThumbLayout::frame(const LabThumbRow& row, const LabThumbInput& in, const LabThumbBox& box) {
    auto placeRegular = [&box](gfx::Size size) {
        const double y = box.mode == LabCatalogueMode::IPad ? 10 : box.H - size.height;
        return gfx::Rect{(box.W - size.width) / 2, y, size.width, size.height};
    };
    if (!row.fullRow) return placeRegular(regularSize(row, in, box));

    const double b = box.fullRowWidth();
    if (row.halfFrame) return {10, 10, b, b / 2};
    const double hb = row.fullHeight ? row.fullHeight(in, b) : b;
    if (box.mode != LabCatalogueMode::Search) return {10, 10, b, hb};
    gfx::Size size{b, hb};
    if (hb > box.G()) size = row.searchCap ? row.searchCap(in, box, b) : gfx::Size{b, box.G()};
    return placeRegular(size);
}

gfx::Size LabThumbLayout::itemSize(const LabThumbRow* row, const gfx::Rect& frame, const LabThumbBox& box) {
    if (!row) return {box.mode == LabCatalogueMode::IPad ? 20 : box.W, 35};
    double width = box.W;
    if (box.mode == LabCatalogueMode::IPad)
        width = frame.width() + 20;
    else if (row->fullRow && box.mode != LabCatalogueMode::Search)
        width = box.catalogueSize.width - 20;
    return {width, frame.maxY() + 35};
}

gfx::Rect LabThumbLayout::layoutThumb(LabType labType, ui::View& thumb, const LabThumbBox& box) const {
    const LabThumbRow* row = this->row(labType);
    const LabThumbInput in = LabThumbInput::of(thumb);
    if (!row) {
        static std::set<LabType> warned;
        if (warned.insert(labType).second)
            base::log::warning("catalogue: no thumbnail layout for lab type " + std::to_string(labType));
        static const LabThumbRow fallback = LabThumbRow::square();
        row = &fallback;
    }
    const gfx::Rect rect = frame(*row, in, box);
    thumb.setFrame(rect);
    auto* lab = dynamic_cast<LabBaseView*>(&thumb);
    if (lab && row->settings) row->settings(*lab, in, rect.size);
    if (lab && row->reloadDataBeforeSetup) lab->reloadData();
    if (lab && row->reloadAtIndexInsteadOfSetup) {
        lab->reloadDataAtIndex(-1);
    } else if (lab) {
        lab->setupViews();
    } else if (auto* tile = dynamic_cast<LabTileView*>(&thumb)) {
        tile->setupViews();
    }
    if (lab && row->reloadAtIndexAfterSetup) lab->reloadDataAtIndex(-1);
    if (lab && row->reloadDataAfterSetup) lab->reloadData();
    return rect;
}

}  // namespace vl
