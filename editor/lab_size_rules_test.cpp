// The set-up size rules: worked values, the cap (exactly at Hmax, one point above), the paper
// check, and the guards against ratios that cannot be divided by.
#include "editor/lab_size_rules.h"
#include "editor/lab_setup_rules.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace {

using namespace vl::size_rules;

// A view width that is not positive falls back to W0, so rules that read VW and rules that read W0
// agree unless a test passes a third argument. Paddings and spacing stay 0, both ratios stay 1 and
// there are no slots.
Input space(double w0, double hmax, double vw = 0) {
    Input in;
    in.minWidth = w0;
    in.maxHeight = hmax;
    in.viewWidth = vw > 0 ? vw : w0;
    return in;
}

// A target of 0 means none is asked for, so photoRatio() then gives the source ratio. Borders and
// device ratio keep their 0 defaults.
SlotInput photo(double sourceRatio, double targetRatio = 0) {
    SlotInput s;
    s.sourceRatio = sourceRatio;
    s.targetRatio = targetRatio;
    return s;
}

// Paddings, spacing and ratios away from 1, so that a misplaced term shows.
Input busy(double w0, double hmax) {
    // The view width is 15 more than W0, so a rule that reads the wrong one of the two gives
    // another number.
    Input in = space(w0, hmax, w0 + 15);
    // Left and right differ, as do top and bottom, so doubling one side is not the same as adding
    // both: 2 x 7 = 14 against 7 + 11 = 18.
    in.paddingLeft = 7;
    in.paddingRight = 11;
    in.paddingTop = 5;
    in.paddingBottom = 9;
    in.itemSpacing = 4;
    in.spacingY = 6;
    in.itemRatio = 0.8;
    in.canvasRatio = 0.75;
    // The third slot carries a target of 1.25 over a source of 1, so code that reads the source
    // ratio instead of photoRatio() also shows.
    in.slots = {photo(1.5), photo(0.6), photo(1, 1.25), photo(0.9), photo(2)};
    return in;
}

// The tolerance applies only to the run-again comparison; the checks of the canvas itself stay at
// EXPECT_DOUBLE_EQ.
struct CappedRule {
    const char* name;
    std::function<Result(const Input&)> rule;
    // The single-precision 5/12 and 12/5 of the five-slot strips are not exact inverses: their
    // published product is 1 + 1.5e-8.
    double tolerance = 1e-9;
};

// A capped rule, when its height exceeds Hmax, gives Hmax and the width at which the same rule
// gives exactly Hmax: run again from that width with room to spare, it must come out Hmax high.
TEST(LabSizeRules, TheCappedWidthGivesExactlyTheMaximumHeight) {
    // A rule belongs here only if its capped width is the inverse of its height formula.
    // loveLayout and textMask are capped with other terms than their height uses, so they have
    // worked values instead. The lambdas fix the extra arguments, so that each entry is a function
    // of Input alone.
    const std::vector<CappedRule> rules = {
        {"canvas ratio", canvasRatio},
        {"photo ratio", photoRatio},
        {"fixed factor", [](const Input& in) { return fixedFactor(in, 0.699999988079071); }},
        {"three-column grid 3", [](const Input& in) { return threeColumnGrid(in, 3); }},
        {"three-column grid 3.5", [](const Input& in) { return threeColumnGrid(in, 3.5); }},
        {"five in a row", fiveInRow, 1e-5},
        {"big photo over 3", [](const Input& in) { return bigPhotoOverRow(in, 3); }},
        {"big photo over 4", [](const Input& in) { return bigPhotoOverRow(in, 4); }},
        {"five collage", fiveCollage},
        {"three collage 0", [](const Input& in) { return threeCollage(in, 0); }},
        {"three collage 1", [](const Input& in) { return threeCollage(in, 1); }},
        {"three collage 2", [](const Input& in) { return threeCollage(in, 2); }},
        {"three collage 3", [](const Input& in) { return threeCollage(in, 3); }},
        {"three collage 7", [](const Input& in) { return threeCollage(in, 7); }},
        {"arranged grid", arrangedGrid},
        {"triangle", triangle},
        {"framed photo", framedPhoto},
        {"mirror side by side", [](const Input& in) { return mirrorPair(in, 1); }},
        {"mirror stacked", [](const Input& in) { return mirrorPair(in, 0); }},
        {"four cards", fourCards},
        {"wide device canvas", wideDeviceCanvas},
        {"single slot", [](const Input& in) { return singleSlot(in); }},
        {"single slot on 1.4", [](const Input& in) { return singleSlot(in, 1.4); }},
        {"centred single slot", centredSingleSlot},
        {"odd ratio", [](const Input& in) { return oddRatio(in, 0.65); }},
        {"fish diamond", fishDiamond},
        {"group centre", groupCentre},
        {"sandwich", sandwich},
        {"three in a row", [](const Input& in) { return threeInRow(in, 0.46); }},
        {"three in a column", threeInColumn},
        {"six layout", sixLayout},
        {"croissant", [](const Input& in) { return croissant(in, false); }},
        {"vein", vein},
        {"phone and tablet", [](const Input& in) { return phoneAndTablet(in, 0.46, 0.75); }},
        {"three lean", [](const Input& in) { return threeLean(in, 0.8, 0.3); }},
        {"wolfskin", [](const Input& in) { return wolfskin(in, 0.7); }},
        {"eight collage", [](const Input& in) { return eightCollage(in, {0.8, 1.2, 0.9}); }},
        {"love nine", [](const Input& in) { return loveNine(in, {0.9, 1.3}); }},
        {"five side", [](const Input& in) { return fiveSide(in, {0.6, 1.1}); }},
        {"eight horn", eightHorn},
        {"four family", [](const Input& in) { return fourFamily(in, {0.7, 1.2, 1, 1.5}); }},
        // The published divisor is 1 + 16/9 + 1.5 in single precision: 2.4e-8 off.
        {"piece five", pieceFive, 1e-4},
        {"lineup row", [](const Input& in) { return lineup(in, 2); }},
        {"lineup column", [](const Input& in) { return lineup(in, 7); }},
        {"bento", [](const Input& in) { return bento(in, {0.8, 1.2, 1, 1, 1, 0.9, 1.1, 1, 1}); }},
        {"four gun, style 0", [](const Input& in) { return fourGun(in, {0.6, 0.9}, 0); }},
        {"four gun, style 3", [](const Input& in) { return fourGun(in, {0.6, 0.9}, 3); }},
        {"five family", [](const Input& in) { return fiveFamily(in, {1.5, 0.7, 0.8}); }},
        {"dual shot 1", [](const Input& in) { return dualShot(in, 1); }},
        {"dual shot 2", [](const Input& in) { return dualShot(in, 2); }},
        {"four shot 4", [](const Input& in) { return fourShot(in, 4); }},
        {"palette", [](const Input& in) { return palettePhotoRatio(in, 0); }},
        {"place card", placeCard},
        {"three in a row with captions", [](const Input& in) { return threeInRowWithCaptions(in, 30, 18); }},
        {"wave", wave},
        {"single slot with footer", [](const Input& in) { return singleSlotWithFooter(in, 40); }},
        {"life four 0", [](const Input& in) { return lifeFour(in, 0); }},
        {"life four 1", [](const Input& in) { return lifeFour(in, 1); }},
        {"life four 2", [](const Input& in) { return lifeFour(in, 2); }},
    };
    for (const CappedRule& r : rules) {
        SCOPED_TRACE(r.name);
        // An Hmax of 1e6 is out of reach, so this gives the natural height h, which the two later
        // runs use as their limit.
        Input tall = busy(390, 1e6);
        const double h = r.rule(tall).height;
        // The steps below use h - 1 as a limit, so a tiny or NaN height would make them
        // meaningless. ASSERT leaves the whole test here, and the rules after this one are then
        // not run.
        ASSERT_GT(h, 100);
        // Equal to Hmax: not capped.
        Input equal = busy(390, h);
        EXPECT_DOUBLE_EQ(r.rule(equal).width, 390);
        EXPECT_DOUBLE_EQ(r.rule(equal).height, h);
        // One point less room: capped.
        const Result capped = r.rule(busy(390, h - 1));
        EXPECT_DOUBLE_EQ(capped.height, h - 1);
        EXPECT_LT(capped.width, 390);
        // Worked for the canvas ratio rule with cr = 0.75: h = 390 / 0.75 = 520, a limit of 519
        // gives a width of 389.25, and 389.25 / 0.75 is 519 again. busy() also moves the view
        // width along, to the new W0 plus 15.
        const Result again = r.rule(busy(capped.width, 1e6));
        EXPECT_NEAR(again.height, h - 1, r.tolerance);
    }
}

// Height-first rules start at Hmax and cap their width by W0 the same way.
TEST(LabSizeRules, HeightFirstRulesCapTheirWidth) {
    const std::vector<CappedRule> rules = {{"five in a column", fiveInColumn, 1e-5},
                                           {"phone pair", phonePair},
                                           {"phone three, style 0", [](const Input& in) { return phoneThree(in, 0); }},
                                           {"phone three, style 1", [](const Input& in) { return phoneThree(in, 1); }},
                                           {"croissant upright", [](const Input& in) { return croissant(in, true); }},
                                           {"avatar", avatar}};
    for (const CappedRule& r : rules) {
        SCOPED_TRACE(r.name);
        // The roles are swapped against the capped test: W0 is out of reach and Hmax = 600 decides
        // the size.
        Input in = busy(1e6, 600);
        // busy() gives no slot a device ratio. The first and last slots get different ones here,
        // while slots 2 to 4 stay at 0, so phoneThree's sum over slots 1 to 3 also meets slots
        // without a frame.
        in.slots.front().deviceRatio = 0.5;
        in.slots.back().deviceRatio = 0.46;
        const Result free = r.rule(in);
        EXPECT_DOUBLE_EQ(free.height, 600);
        Input narrow = in;
        // Only W0 shrinks; the view width stays at 1e6 + 15. The expected width can therefore come
        // from W0 alone.
        narrow.minWidth = free.width - 1;
        const Result capped = r.rule(narrow);
        EXPECT_DOUBLE_EQ(capped.width, free.width - 1);
        EXPECT_LT(capped.height, 600);
        // The way back: the capped height becomes the starting height, with the wide W0 of `in`,
        // and must lead to the same width again.
        Input back = in;
        back.maxHeight = capped.height;
        EXPECT_NEAR(r.rule(back).width, free.width - 1, r.tolerance);
    }
}

TEST(LabSizeRules, WorkedValues) {
    // The results are computed while the table is being built, before the loop sets a trace, so
    // the name only labels a failed comparison.
    struct Case {
        const char* name;
        Result result;
        double width, height;
    };
    Input tangramIn = space(375, 1000);
    Input heart = space(375, 1000);
    // With a spacing of 2 the expected 372 x 338 is 11 x 32 + 10 x 2 by 10 x 32 + 9 x 2, the cell
    // being (375 - 20) / 11 = 32.27 cut to 32.
    heart.itemSpacing = 2;
    Input heartCapped = heart;
    // The 282.5 in the table is 300.5 less nine spacings of 2. The width is then 11 x 25 + 10 x 2
    // = 295, and the height is Hmax cut to 300.
    heartCapped.maxHeight = 300.5;
    heartCapped.itemRatio = 0.9;
    // The expected width is 375.6 cut to 375, and the height of 281.25 is far above the Hmax of
    // 10, which this rule does not apply.
    Input frescoEmpty = space(375.6, 10);
    Input fresco = space(300, 100, 400);   // never capped; the view width bounds it
    fresco.paddingTop = 10;
    fresco.paddingLeft = 10;
    fresco.itemSpacing = 5;
    // Without an item ratio the photos' own ratios set the widths: 195 x 1, then 195 x 1.5 =
    // 292.5, which moves the running position from 200 to 492.5, cut to 492.
    fresco.itemRatio = 0;
    fresco.slots = {photo(1), photo(1.5)};
    // W0 and the view width differ on purpose: the expected 390 x 455 is built on the view width,
    // not on the 300 of W0.
    Input oneDigit = space(300, 1000, 390);
    Input twoCapped = space(300, 200, 390);
    twoCapped.itemRatio = 0.1;
    twoCapped.itemSpacing = 10;
    twoCapped.paddingLeft = 5;
    // With an item ratio of 2 the three rows are 3 x 130 / 2 = 195 high, which fits, so the canvas
    // is 390 square.
    Input square = space(390, 1000);
    square.itemRatio = 2;
    // With an item ratio of 0.5 the rows would be 780 high, above the Hmax of 600. The expected
    // canvas is then that of the capped grid, 600 x 0.5 = 300 wide.
    Input squareTall = space(390, 600);
    squareTall.itemRatio = 0.5;
    // The default canvas ratio of 1 is sized from W0 = 300, while the 1.01 of the next input is
    // sized from the view width of 390. The pair pins that switch just past 1.
    Input deviceSquare = space(300, 1000, 390);
    Input deviceWide = deviceSquare;
    deviceWide.canvasRatio = 1.01;
    // Wide strip: (390 - 30) / 6 = 60 wide, 80 high at a ratio of 0.75, two of them plus 10 give
    // 170. Tall strip: (500 - 10) / 6 x 0.75 = 61.25, two of them plus 30 give 152.5.
    Input pyramidIn = space(300, 500, 390);
    pyramidIn.paddingLeft = 15;
    pyramidIn.paddingTop = 5;
    pyramidIn.itemRatio = 0.75;
    // Starting from Hmax the width would be about 580 / 2.4 + 20 = 262, more than W0 = 200, so the
    // width is capped and the height follows as 180 x 2.4 + 20 = 452.
    Input column = space(200, 600);
    column.paddingLeft = column.paddingTop = 10;

    // An item ratio of 0 is needed here: the default of 1 is positive and would win over slot 1's
    // source ratio.
    Input singleIn = space(390, 1000);
    singleIn.itemRatio = 0;
    singleIn.paddingLeft = singleIn.paddingRight = 5;
    singleIn.paddingTop = 6;
    singleIn.paddingBottom = 8;
    singleIn.slots = {photo(1.5)};
    Input cards = space(390, 1000);
    cards.paddingLeft = cards.paddingTop = 10;
    cards.itemSpacing = 10;
    cards.itemRatio = 0.5;
    // On a tablet the card width is a fifth of the row: (390 - 20 - 4 x 10) / 5 = 66, against 180
    // on a phone.
    Input padCards = cards;
    padCards.isPad = true;
    // Five cards of 116.67 with paddings and gaps need about 643, so the width stays at W0
    // although the height is capped.
    Input cardsLow = cards;
    cardsLow.maxHeight = 300;
    Input love = space(390, 1000);
    love.paddingLeft = love.paddingTop = 10;
    love.itemSpacing = 10;
    // Here 260 is Hmax less the same 40 as in the uncapped case, and the expected width is about
    // 276.3 + 40 = 316.3.
    Input loveLow = love;
    loveLow.maxHeight = 300;
    Input maskLow = busy(390, 200);
    // The tube ratio comes in as an argument. Two tubes: 390 / 2 = 195 wide, 390 high at a ratio
    // of 0.5. Three tubes at a ratio of 1: 390 / 2.2, about 177, in both directions.
    Input tubes2 = space(390, 1000);
    tubes2.slots = {photo(1), photo(1)};
    Input tubes3 = tubes2;
    tubes3.slots.push_back(photo(1));
    // At a ratio of 0.2 three tubes would be about 886 high, so an Hmax of 100 caps them and the
    // width drops to 60.
    Input tubesLow = tubes3;
    tubesLow.maxHeight = 100;
    // A cell is 122.67 wide and 153.33 high, which gives 390 x 482 one way and 386 x 478 the
    // other. Both stay under the bounds, so neither std::min changes a value here.
    Input stag = busy(390, 1000);
    // 86 is Hmax less both vertical paddings. The expected width is 82 x 0.8 + 172 x 1.2 + 12 + 18
    // = 302, where 12 is three spacings and 18 both side paddings.
    Input travelLow = busy(390, 100);

    // Constants such as 2.4000000953674316 are the single-precision values written out as doubles.
    // EXPECT_DOUBLE_EQ allows only a few units in the last place, so shortening one to 2.4 makes
    // its row fail.
    const std::vector<Case> cases = {
        {"tangram 375", tangram(tangramIn), 375, 111 * 3.0833332538604736 + 40},
        {"heart grid whole points", heartGrid(heart), 372, 338},
        // ch = trunc(282.5 x 0.1f) = 28, cw = trunc(25.2) = 25.
        {"heart grid capped", heartGrid(heartCapped), 295, 300},
        {"fresco without slots", frescoStrip(frescoEmpty), 375, double(0.75f * 375.0f)},
        // h = 195: 195, 200, 492, 497; trunc(492) + 20 = 512, bounded by VW = 400.
        {"fresco bounded by the view", frescoStrip(fresco), 400, 225},
        {"one digit", digits(oneDigit, 1), 390, 390.0 / 6 * 7},
        // e = 0.1 x 200 x 6 = 120: 240 + 10 + 10.
        {"two digits capped", digits(twoCapped, 2), 260, 200},
        {"square over a flat grid", squareOverGrid(square), 390, 390},
        {"square over a tall grid", squareOverGrid(squareTall), 300, 600},
        {"device canvas ratio 1", wideDeviceCanvas(deviceSquare), 300, 300},
        {"device canvas ratio 1.01", wideDeviceCanvas(deviceWide), 390, 390 / 1.01},
        {"pyramid wide strip", pyramid(pyramidIn, 0), 390, 2 * (360.0 / 6 / 0.75) + 10},
        {"pyramid tall strip", pyramid(pyramidIn, 1), 2 * (490.0 / 6 * 0.75) + 30, 500},
        {"five in a column at W0", fiveInColumn(column), 200, 180 * 2.4000000953674316 + 20},
        // No item ratio: slot 1's source ratio; 380 / 1.5 + 14.
        {"single slot from the source", singleSlot(singleIn), 390, 380 / 1.5 + 14},
        // k = (390 - 20 - 10) / 2 = 180 on a phone; 5 cards are wider than W0.
        {"five cards on a phone", fiveCards(cards, 0), 390, 180 / 0.5 * 1.2000000476837158 + 20},
        {"five cards on a tablet", fiveCards(padCards, 0.75), 390, 66 / 0.75 * 1.2000000476837158 + 20},
        // Capped: k = 0.5 x 280 / 1.2f = 116.67; 5k + 60 > W0.
        {"five cards capped", fiveCards(cardsLow, 0), 390, 300},
        // u = 350 / 2.6f; the published divisor caps a little below Hmax.
        {"love layout", loveLayout(love), 390,
         20 + 20 + (350 / 2.5999999046325684) *
                       (1 / 0.75 + 0.4000000059604645 / 0.75 + 0.5 * 0.3199999928474426 * 9 * 0.0625 +
                        0.75 * 0.800000011920929 * 0.5)},
        {"love layout capped", loveLayout(loveLow), 20 + 20 + 2.5999999046325684 * 260 / 2.446666717529297, 300},
        // Text mask: height with 2T, capped width with T + B.
        {"text mask capped", textMask(maskLow), 0.8 * (200 - 5 - 9) + 14, 200},
        // Colour tubes: two tubes W0 / 2, three or more W0 / 2.2f; capped at r x Hmax x n.
        {"colour tubes, two", colourTubes(tubes2, 0.5), 390, 390.0},
        {"colour tubes, three", colourTubes(tubes3, 1), 390, 390 / 2.200000047683716},
        {"colour tubes capped", colourTubes(tubesLow, 0.2), 0.2 * 100 * 3, 100},
        // Staggered: m = ceil(5 / 2) = 3; cw = (390 - 18 - 4) / 3.
        {"staggered vertical", staggered(stag, false), 390, std::min(3 * (368.0 / 3 / 0.8) + 14 + 8, 1000.0)},
        {"staggered horizontal", staggered(stag, true), std::min(3 * (368.0 / 3) + 18, 390.0), 3 * (368.0 / 3 / 0.8) + 18},
        {"five travel capped", fiveTravel(travelLow, {0.8, 1, 1.2}), (86 - 4) * 0.8 + 2 * 86 * 1.2 + 12 + 18, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.result.width, c.width);
        EXPECT_DOUBLE_EQ(c.result.height, c.height);
    }
}

TEST(LabSizeRules, HeroStrips) {
    Input in = space(390, 800, 390);
    in.itemSpacing = 6;
    in.itemRatio = 0.1;   // tall strips: the side-by-side height is held at 0.75 x Hmax
    // Without slots the expected width still counts three strips of 390 / 3 = 130. Their height of
    // 130 / 0.1 = 1300 is cut to 600, and 3 x 130 + 12 = 402 is cut to 390.
    Result none = heroStrips(in, 0);
    EXPECT_DOUBLE_EQ(none.height, 600);
    EXPECT_DOUBLE_EQ(none.width, std::min(3 * 130.0 + 12, 390.0));
    in.slots = {photo(1), photo(1)};
    in.itemRatio = 1;
    const Result two = heroStrips(in, 2);
    EXPECT_DOUBLE_EQ(two.height, 195);                  // c = W0 / 2
    EXPECT_DOUBLE_EQ(two.width, 390);                   // 2 x 195 + 6, at most VW
    in.slots = {photo(1), photo(1), photo(1)};
    in.itemRatio = 0.5;
    const Result stacked = heroStrips(in, 1);           // c x ir = 65 < a = 390: W = a, h = a x ir
    EXPECT_DOUBLE_EQ(stacked.width, 390);
    // Three strips of 195 and two spacings of 6 make 597, so Hmax = 800 does not come into play.
    EXPECT_DOUBLE_EQ(stacked.height, std::min(3 * 195.0 + 12, 800.0));
    // On a tablet type 4 takes 0.6 of the 390, in its single-precision value: about 234.
    in.isPad = true;
    EXPECT_DOUBLE_EQ(heroStrips(in, 4).width, 390 * 0.6000000238418579);
}

TEST(LabSizeRules, RulesThatSetSlotRatios) {
    Input five = space(390, 1000);
    five.slots = {photo(1), photo(1), photo(1), photo(1), photo(1)};
    Result r = fiveCollage(five);
    // 286 is 390 less the fixed 104 that the height adds back. u is about 245.1, which makes the
    // canvas about 594.3 high, under Hmax.
    const double u = 286.0 * 6 / 7;
    EXPECT_DOUBLE_EQ(r.height, 2 * u + 104);
    ASSERT_EQ(r.slotRatios.size(), 1u);
    // SlotRatio::index counts from 0 while the header's prose counts from 1, so its "slot 3" is
    // index 2.
    EXPECT_EQ(r.slotRatios[0].index, 2u);
    EXPECT_DOUBLE_EQ(r.slotRatios[0].ratio, (u - 8) / u * 0.5);
    // The paper case sizes by the canvas ratio and takes u from W0, shrunk when the canvas is low.
    five.isPaper = true;
    five.canvasRatio = 2;
    r = fiveCollage(five);
    EXPECT_DOUBLE_EQ(r.height, 195);
    // The canvas is only 195 high, too low for two u of 245.1 and the 104, so u becomes (195 -
    // 104) / 2 = 45.5. Keeping the old u would give a ratio of about 0.48 instead of 0.41.
    EXPECT_DOUBLE_EQ(r.slotRatios[0].ratio, (45.5 - 8) / 45.5 * 0.5);

    Input cards = space(390, 1000);
    cards.paddingLeft = cards.paddingTop = 10;
    cards.itemSpacing = 10;
    cards.slots = {photo(1), photo(1), photo(1), photo(1)};
    r = fourCards(cards);
    // 370 is the width inside both paddings; 20 + 647.5 + 10 = 677.5 is under Hmax, so nothing is
    // capped.
    EXPECT_DOUBLE_EQ(r.height, 20 + 1.75 * 370 + 10);
    ASSERT_EQ(r.slotRatios.size(), 1u);
    EXPECT_EQ(r.slotRatios[0].index, 3u);
    // 180 is half of the inner width after one spacing, (370 - 10) / 2.
    EXPECT_DOUBLE_EQ(r.slotRatios[0].ratio, 180.0 / 370);
    // No slot: nothing to set.
    EXPECT_TRUE(fourCards(space(390, 1000)).slotRatios.empty());
}

TEST(LabSizeRules, PaperAndRatioStringChecks) {
    Input in = space(390, 1000);
    in.canvasRatio = 0.75;
    in.itemRatio = 0.5;
    auto grid = [](const Input& i) { return threeColumnGrid(i, 3); };
    // The grid gives 780 and the canvas ratio 390 / 0.75 = 520, both under Hmax, so the height
    // alone tells which branch ran.
    const double gridHeight = 3 * (130 / 0.5);
    // The check looks for a colon, so "Auto" counts as no ratio although the string is not empty.
    in.canvasRatioString = "Auto";
    EXPECT_DOUBLE_EQ(paperOr(in, grid).height, gridHeight);
    in.canvasRatioString = "3:4";
    EXPECT_DOUBLE_EQ(paperOr(in, grid).height, 520);
    in.canvasRatioString = "Auto";
    in.isPaper = true;
    EXPECT_DOUBLE_EQ(paperOr(in, grid).height, 520);
    // The ratio-string check never looks at the paper flag.
    EXPECT_DOUBLE_EQ(ratioStringOr(in, grid).height, gridHeight);
}

TEST(LabSizeRules, RatiosThatCannotBeDividedByFallBackToOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Infinity needs its own case because it passes a plain "greater than 0" test, while NaN fails
    // every ordered comparison.
    for (double bad : {0.0, -2.0, nan, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        Input in = space(300, 1000);
        in.itemRatio = bad;
        in.canvasRatio = bad;
        // In the first slot target and source are both bad, so whichever of them photoRatio()
        // picks, the divisor still has to fall back to 1.
        in.slots = {photo(bad, bad), photo(bad)};
        for (const Result& r : {canvasRatio(in), photoRatio(in), threeColumnGrid(in, 3), triangle(in),
                                bigPhotoOverRow(in, 3), mirrorPair(in, 0), phonePair(in), arrangedGrid(in)}) {
            EXPECT_TRUE(std::isfinite(r.width));
            EXPECT_TRUE(std::isfinite(r.height));
        }
        // Finite alone would also accept a wrong fallback. These two pin it to 1: 300 / 1, and
        // three rows of 100.
        EXPECT_DOUBLE_EQ(canvasRatio(in).height, 300);
        EXPECT_DOUBLE_EQ(threeColumnGrid(in, 3).height, 300);
        const std::vector<double> a{bad, bad, bad, bad};
        for (const Result& r : {singleSlot(in), centredSingleSlot(in), fiveCards(in, bad), oddRatio(in, bad),
                                sandwich(in), threeInRow(in, bad), threeInColumn(in), vein(in),
                                phoneAndTablet(in, bad, bad), threeLean(in, bad, 1.5), wolfskin(in, bad),
                                colourTubes(in, bad), eightCollage(in, a), loveNine(in, a), fiveSide(in, a),
                                fourFamily(in, a), fiveTravel(in, a), phoneThree(in, 0), avatar(in),
                                staggered(in, true), croissant(in, true)}) {
            EXPECT_TRUE(std::isfinite(r.width));
            EXPECT_TRUE(std::isfinite(r.height));
            // The slot ratios come from divisions of their own, so a finite canvas does not prove
            // them finite.
            for (const SlotRatio& slot : r.slotRatios) EXPECT_TRUE(std::isfinite(slot.ratio));
        }
    }
}

TEST(LabSizeRules, CollageRulesThatSetSlotRatios) {
    Input in = busy(390, 1000);
    Result eight = eightCollage(in, {0.8, 1.2, 0.9});
    // 18 is both side paddings and 8 two spacings, which leaves three columns of 121.33. The three
    // heights with 8 + 14 add up to about 409.6, under Hmax.
    const double c = (390.0 - 18 - 8) / 3;
    EXPECT_DOUBLE_EQ(eight.height, c / 0.8 + c / 1.2 + c / 0.9 + 8 + 14);
    ASSERT_EQ(eight.slotRatios.size(), 2u);
    EXPECT_EQ(eight.slotRatios[0].index, 3u);
    EXPECT_EQ(eight.slotRatios[1].index, 4u);
    // The slot's height is half of the inner height after one spacing: (409.6 - 14 - 4) / 2, about
    // 195.8, so the ratio is about 0.62.
    EXPECT_DOUBLE_EQ(eight.slotRatios[0].ratio, c / ((eight.height - 14 - 4) * 0.5));
    Result side = fiveSide(in, {0.6, 1.1});
    // e solves 2 x 0.6 x e + 1.1 x (e - 4) = 360, where 360 is W0 less the side paddings and three
    // spacings. That gives 364.4 / 2.3, about 158.4.
    const double e = (390.0 - 18 - 12 + 4 * 1.1) / (1.1 + 1.2);
    EXPECT_DOUBLE_EQ(side.height, e + 14);
    ASSERT_EQ(side.slotRatios.size(), 1u);
    EXPECT_EQ(side.slotRatios[0].index, 3u);
    EXPECT_DOUBLE_EQ(side.slotRatios[0].ratio, 2 * ((e - 4) * 1.1 + 4) / e);
}

// Widget collages take the widget's own size whatever the free space; the corner radius is 22/158
// of a height, multiplied in single precision.
TEST(LabSizeRules, WidgetCollages) {
    const Result large = widgetSize(338, 354);
    EXPECT_DOUBLE_EQ(large.width, 338);
    EXPECT_DOUBLE_EQ(large.height, 354);
    EXPECT_DOUBLE_EQ(widgetCornerRadius(158), static_cast<double>(158.0f * 0.13924050331115723f));
    EXPECT_NEAR(widgetCornerRadius(158), 22, 1e-5);
    // The single-precision product widened to double differs from the double product. This fails
    // if the multiplication is moved to double precision.
    EXPECT_NE(widgetCornerRadius(170), 170 * 0.13924050331115723);
}

TEST(LabSizeRules, LineupPicksTheNarrowestOrWidestPhoto) {
    Input in = space(390, 1e6);
    in.paddingLeft = in.paddingTop = 10;
    in.itemSpacing = 5;
    in.slots = {photo(1.5), photo(0.75), photo(1)};
    // A row: the narrowest photo (0.75) sets the row height, one top padding only.
    EXPECT_DOUBLE_EQ(lineup(in, 0).height, 10 + (390.0 - 20 - 10) / 3 / 0.75);
    // A column: the widest (1.5), one side padding only.
    EXPECT_DOUBLE_EQ(lineup(in, 6).height, 20 + 3 * (390.0 - 10) / 1.5 + 10);
    // The item ratio starts the search; without one slot 1's source ratio does.
    in.itemRatio = 0.5;
    // 0.5 is narrower than each of the photos, so the starting value itself wins: 10 + 240 = 250.
    EXPECT_DOUBLE_EQ(lineup(in, 0).height, 10 + 120.0 / 0.5);
    in.itemRatio = 0;
    // The second photo's target of 2.5 replaces its source of 3 and beats the starting 2: 20 + 2 x
    // 152 + 5 = 329.
    in.slots = {photo(2), photo(3, 2.5)};
    EXPECT_DOUBLE_EQ(lineup(in, 9).height, 20 + 2 * 380.0 / 2.5 + 5);
}

TEST(LabSizeRules, BentoSetsItsTwoWideSlots) {
    // The entries at indices 2, 5 and 6 differ from 1 because the two slot ratios use them; the
    // first two entries set the column height S.
    const std::vector<double> a = {0.8, 1.2, 3, 1, 1, 2, 2.5, 1, 1};
    Input in = space(390, 1e6);
    in.paddingLeft = in.paddingTop = 10;
    in.itemSpacing = 6;
    in.slots.assign(7, photo(1));
    // Uncapped, c = 88 and S = 183.33 make the canvas 209.33 high, so a limit of 200 is just low
    // enough to cap it. Capped, c is 83.52 and the width 372.08.
    for (const double hmax : {1e6, 200.0}) {
        SCOPED_TRACE(hmax);
        in.maxHeight = hmax;
        const Result r = bento(in, a);
        // The capped case takes c and S again from Hmax: four columns and three spacings wide.
        const double c = hmax > 1000 ? (390.0 - 20 - 18) / 4 : (200.0 - 20 - 6) / (1 / 0.8 + 1 / 1.2);
        const double S = c / 0.8 + c / 1.2;
        EXPECT_DOUBLE_EQ(r.height, hmax > 1000 ? 20 + S + 6 : 200);
        EXPECT_DOUBLE_EQ(r.width, hmax > 1000 ? 390 : 20 + 4 * c + 18);
        ASSERT_EQ(r.slotRatios.size(), 2u);
        EXPECT_EQ(r.slotRatios[0].index, 4u);
        // Uncapped this is 182 / (44 + 35.2 - 29.33), about 3.65. The capped pass must use the
        // smaller c here too, or the slot would no longer match the shrunken canvas.
        EXPECT_DOUBLE_EQ(r.slotRatios[0].ratio, (2 * c + 6) / (c / 2 + c / 2.5 - c / 3));
        EXPECT_EQ(r.slotRatios[1].index, 6u);
        EXPECT_DOUBLE_EQ(r.slotRatios[1].ratio, (2 * c + 6) / (S - c / 2 - c / 2.5 - 6));
    }
}

TEST(LabSizeRules, FourGunRatiosByStyle) {
    Input in = space(390, 1e6);
    in.paddingLeft = in.paddingRight = in.paddingTop = in.paddingBottom = 10;
    in.itemSpacing = 4;
    const std::vector<double> a = {0.5, 0.8, 0.9};
    struct Case {
        std::int64_t style;
        double entry;
        std::vector<std::size_t> small, wide;
    };
    // `entry` is the ratio expected to set the height: the first for styles 0, 2 and 5, the third
    // for 1 and 3. Style 5 sets no slot ratio.
    const std::vector<Case> cases = {
        {0, 0.5, {2, 3}, {1}}, {1, 0.9, {1, 2}, {0}}, {2, 0.5, {1, 2}, {3}}, {3, 0.9, {0, 1}, {2}}, {5, 0.5, {}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const Result r = fourGun(in, a, c.style);
        // h is half of the inner width after one spacing, 183. An entry of 0.5 gives e = 366 and a
        // canvas of 386; 0.9 gives 203.33 and 223.33.
        const double h = (390.0 - 24) * 0.5, e = h / c.entry;
        EXPECT_DOUBLE_EQ(r.height, e + 20);
        // The count is needed beside the loop: with an empty result the loop checks nothing and
        // would pass.
        EXPECT_EQ(r.slotRatios.size(), c.small.size() + c.wide.size());
        for (const SlotRatio& sr : r.slotRatios) {
            const bool wide = std::find(c.wide.begin(), c.wide.end(), sr.index) != c.wide.end();
            EXPECT_TRUE(wide || std::find(c.small.begin(), c.small.end(), sr.index) != c.small.end()) << sr.index;
            EXPECT_DOUBLE_EQ(sr.ratio, wide ? 2 * h / (e - 4) : (h - 4) / (e - 4));
        }
    }
    // The canvas-ratio case of "paper or four gun" gives no slot a ratio.
    in.isPaper = true;
    EXPECT_TRUE(paperOr(in, [&](const Input& i) { return fourGun(i, a, 0); }).slotRatios.empty());
}

TEST(LabSizeRules, FiveFamily) {
    const std::vector<double> a = {1.5, 0.7, 0.8};
    Input in = space(390, 1e6);
    in.paddingLeft = in.paddingRight = in.paddingTop = in.paddingBottom = 10;
    in.itemSpacing = 4;
    Result r = fiveFamily(in, a);
    double w = 390.0 - 24;
    // 2.2 is the sum of the first two ratios, which share one row: 166.36 + 457.5 + 28 = 651.86.
    EXPECT_DOUBLE_EQ(r.height, w / 2.2 + w / 0.8 + 8 + 20);
    ASSERT_EQ(r.slotRatios.size(), 1u);
    EXPECT_EQ(r.slotRatios[0].index, 4u);
    EXPECT_DOUBLE_EQ(r.slotRatios[0].ratio, w * 0.5 / (w / 0.8 + 4));
    // The canvas-ratio case keeps the canvas and only narrows w when the content would not fit.
    in.isPaper = true;
    // The canvas becomes 780 high, more than the 651.86 the content needs, so w stays at 366.
    in.canvasRatio = 0.5;
    r = fiveFamily(in, a);
    EXPECT_DOUBLE_EQ(r.width, 390);
    EXPECT_DOUBLE_EQ(r.height, 780);
    EXPECT_DOUBLE_EQ(r.slotRatios[0].ratio, w * 0.5 / (w / 0.8 + 4));
    in.canvasRatio = 1.5;
    r = fiveFamily(in, a);
    EXPECT_DOUBLE_EQ(r.height, 260);
    // 260 is too low for that content, so w is solved from the height: 2.2 x 232 / 3.75 = 136.1.
    // Check: 136.1 / 2.2 + 136.1 / 0.8 = 232, which is 260 less the 28 of paddings and spacing.
    w = 2.2 * (260.0 - 28) / (1.5 / 0.8 + 1 + 0.7 / 0.8);
    EXPECT_DOUBLE_EQ(r.slotRatios[0].ratio, w * 0.5 / (w / 0.8 + 4));
}

TEST(LabSizeRules, ShotsAndGallery) {
    // Shot type 3 keeps W0 at the cap; type 4 shrinks it (see the cap table).
    Input shots = space(375, 300);
    shots.slots.assign(4, photo(1));
    const Result column = fourShot(shots, 3);
    EXPECT_DOUBLE_EQ(column.width, 375);
    EXPECT_DOUBLE_EQ(column.height, 300);
    EXPECT_LT(fourShot(shots, 4).width, 375);

    // One portrait photo in a column with paddings of 60: 255 / 0.75 + 50 + 120.
    Input one = space(375, 626);
    one.paddingLeft = one.paddingRight = one.paddingTop = one.paddingBottom = 60;
    one.slots = {photo(0.75)};
    // With a single photo the two layouts have to agree.
    for (std::int64_t layout : {0, 1}) {
        const Result r = gallery(one, layout);
        EXPECT_DOUBLE_EQ(r.width, 375);
        EXPECT_DOUBLE_EQ(r.height, 510);
    }
    // Empty: the whole space in both layouts.
    Input empty = space(375, 626, 500);
    for (std::int64_t layout : {0, 1}) {
        EXPECT_DOUBLE_EQ(gallery(empty, layout).width, 375);
        EXPECT_DOUBLE_EQ(gallery(empty, layout).height, 626);
    }
    // A row of three: the widths add up, bounded by the view width; a column is bounded by Hmax.
    Input row = space(375, 300, 1000);
    row.itemSpacing = 5;
    row.slots = {photo(1), photo(0.5), photo(2)};
    // Each photo is 300 - 50 = 250 high and the ratios add up to 3.5: 875 + 10 = 885. That is well
    // past W0 = 375, and only the view width bounds it.
    EXPECT_DOUBLE_EQ(gallery(row, 0).width, 3.5 * 250 + 10);
    EXPECT_DOUBLE_EQ(gallery(row, 0).height, 300);
    row.viewWidth = 600;
    EXPECT_DOUBLE_EQ(gallery(row, 0).width, 600);
    EXPECT_DOUBLE_EQ(gallery(row, 1).height, 300);
    row.maxHeight = 5000;
    // The three heights at full width, 50 more for each photo and two spacings make 1472.5, which
    // the Hmax of 300 cut in the check before.
    EXPECT_DOUBLE_EQ(gallery(row, 1).height, 375 + 750 + 187.5 + 150 + 10);
}

TEST(LabSizeRules, PaletteStackAndLocationRow) {
    Input in = space(390, 1e6, 420);
    in.slots = {photo(0.8)};
    in.canvasRatio = 2;
    in.canvasRatioString = "2:1";
    // The second argument decides whether the ratio string counts: 1 keeps the photo's 0.8 despite
    // "2:1", 2 takes the canvas ratio, and falls back to the photo once the string has no colon.
    EXPECT_DOUBLE_EQ(palettePhotoRatio(in, 1).height, 390 / 0.8);
    EXPECT_DOUBLE_EQ(palettePhotoRatio(in, 2).height, 195);
    in.canvasRatioString = "Auto";
    EXPECT_DOUBLE_EQ(palettePhotoRatio(in, 2).height, 390 / 0.8);

    in.maxHeight = 500;
    // With 1 the canvas keeps W0 and the 640 is cut to Hmax = 500. With 0 the 900 is cut to 414,
    // while the 300 of the last check passes unchanged.
    Result stack = stackContent(in, 1, 900, 640, 414);
    EXPECT_DOUBLE_EQ(stack.width, 390);
    EXPECT_DOUBLE_EQ(stack.height, 500);
    stack = stackContent(in, 0, 900, 640, 414);
    EXPECT_DOUBLE_EQ(stack.width, 414);
    EXPECT_DOUBLE_EQ(stack.height, 390);
    EXPECT_DOUBLE_EQ(stackContent(in, 0, 300, 640, 414).width, 300);

    // Not capped by Hmax, bounded by the view width; no slot: half columns across W0.
    Input loc = space(390, 10, 420);
    loc.paddingLeft = loc.paddingTop = 15;
    loc.itemSpacing = 8;
    loc.itemRatio = 0.5;
    EXPECT_DOUBLE_EQ(locationRow(loc, 20, 6).width, 390);
    // Half columns are (390 - 30) / 2 = 180 wide, without a spacing taken off. The 26 is the sum
    // of the last two arguments, 20 + 6.
    EXPECT_DOUBLE_EQ(locationRow(loc, 20, 6).height, 30 + 180 / 0.5 + 26);
    loc.slots.assign(2, photo(1));
    // With slots a column is a third of the 360 instead: 120 wide. Four of them with their gaps
    // would need 534, so the view width of 420 takes over.
    EXPECT_DOUBLE_EQ(locationRow(loc, 20, 6).width, 30 + 240 + 8);
    EXPECT_DOUBLE_EQ(locationRow(loc, 20, 6).height, 30 + 120 / 0.5 + 26);
    loc.slots.assign(4, photo(1));
    EXPECT_DOUBLE_EQ(locationRow(loc, 20, 6).width, 420);
}

TEST(LabSizeRules, ExifPanelScale) {
    Input in = space(390, 1e6);
    in.paddingLeft = in.paddingRight = in.paddingTop = in.paddingBottom = 10;
    in.itemSpacing = 6;
    in.itemRatio = 1;
    // Inside the photo: the single slot rule alone.
    EXPECT_DOUBLE_EQ(exif(in, 3, 500, 500).height, singleSlot(in).height);
    EXPECT_DOUBLE_EQ(exif(in, 3, 500, 500).width, 390);
    // Beside the photo: a panel that fits is not enlarged; W0 is exceeded, so the canvas scales back.
    const double u = 370, W = 390 + 100 + 6;
    Result r = exif(in, 8, 100, 80);
    EXPECT_DOUBLE_EQ(r.width, 390);
    EXPECT_DOUBLE_EQ(r.height, 20 + u * (390 / W));
    // A wide panel is scaled to its room (u - s) / 2.
    const double f = (u - 6) * 0.5 / 400;
    r = exif(in, 6, 400, 80);
    EXPECT_DOUBLE_EQ(r.height, 20 + u * (390 / (390 + f * 406)));
    // Below the photo, layout 10: room u x 0.7 (single precision); a tall panel by 0.6 of the photo.
    r = exif(in, 10, 1000, 50);
    // The panel is scaled to 259 wide, so its height becomes 0.259 x 50 = 12.95 and the canvas
    // about 408.95 high.
    EXPECT_DOUBLE_EQ(r.height, 390 + u * 0.699999988079071 / 1000 * 50 + 6);
    r = exif(in, 11, 10, 1000);
    // The width of 10 fits, so the height decides: 1000 is brought down to 0.6 x 370 = 222, which
    // makes 618 in all.
    EXPECT_DOUBLE_EQ(r.height, 390 + u * 0.6000000238418579 + 6);
    EXPECT_DOUBLE_EQ(r.width, 390);
    // Lengthened past Hmax: the photo shrinks in proportion.
    in.maxHeight = 400;
    r = exif(in, 11, 10, 1000);
    const double H = 390 + u * 0.6000000238418579 + 6;
    EXPECT_DOUBLE_EQ(r.height, 400);
    // The spacing of 6 is not scaled, so it is taken off both heights: 394 / 612 of the 370, plus
    // 20, is about 258.2.
    EXPECT_DOUBLE_EQ(r.width, 20 + u * (400 - 6) / (H - 6));
    // An unmeasured panel (zero size) divides by nothing.
    in.maxHeight = 1e6;
    r = exif(in, 8, 0, 0);
    // A scale taken as room over panel size would be infinite for a size of 0, and infinity times
    // 0 is NaN, so both sides are checked.
    EXPECT_TRUE(std::isfinite(r.width) && std::isfinite(r.height));
}

TEST(LabSizeRules, LifeFourOtherStylesAreSquare) {
    Input in = space(390, 100);
    in.itemRatio = 0.5;
    EXPECT_DOUBLE_EQ(lifeFour(in, 4).width, 390);
    // 390 is well above the Hmax of 100 and the item ratio is 0.5, so this style follows neither
    // the cap nor the ratio.
    EXPECT_DOUBLE_EQ(lifeFour(in, 4).height, 390);
    in.maxHeight = 1e6;
    in.itemRatio = 0;
    in.slots = {photo(2)};
    // With the item ratio at 0 the slot's source ratio of 2 takes over: four photos of 195 make
    // 780. The wave below divides that ratio by 1.5 first, giving 292.5.
    EXPECT_DOUBLE_EQ(lifeFour(in, 0).height, 4 * 390 / 2.0);
    EXPECT_DOUBLE_EQ(wave(in).height, 390 / (2 / 1.5));
}

}  // namespace
