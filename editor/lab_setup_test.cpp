// Set-up records: registration and replacement, one instance per key for the editor's life, the
// style option kept with its instance, unregistered types, and slot ratios set only when changed.
#include "editor/lab_setup.h"

#include <gtest/gtest.h>

#include "editor/testing/lab_fixture.h"

namespace {

using vl::LabSetupContext;
using vl::LabSetupRegistry;
using vl::testing::FixtureLab;
using vl::testing::FixtureSetups;
using vl::testing::fixtureSetup;

LabSetupContext contextFor(vl::LabType type, double w0 = 300, double hmax = 1000) {
    LabSetupContext c;
    c.labType = type;
    c.minWidth = w0;
    c.maxContainerHeight = hmax;
    c.viewWidth = w0 + 30;
    return c;
}

TEST(LabSetup, RegistryServesRangesAndReplacesOverlaps) {
    FixtureSetups cleanup(9001, 9010);
    auto& registry = LabSetupRegistry::shared();
    registry.registerSetup(fixtureSetup(9001, 9003, 2));
    EXPECT_TRUE(registry.hasSetup(9001));
    EXPECT_TRUE(registry.hasSetup(9003));
    EXPECT_FALSE(registry.hasSetup(9004));
    // A record overlapping an earlier one drops it for its whole range.
    registry.registerSetup(fixtureSetup(9003, 9004, 1));
    EXPECT_FALSE(registry.hasSetup(9001));
    EXPECT_EQ(registry.setupFor(9004)->firstType, 9003);
    // A record without create is refused.
    vl::LabSetup empty;
    empty.firstType = empty.lastType = 9010;
    registry.registerSetup(empty);
    EXPECT_FALSE(registry.hasSetup(9010));
    registry.removeSetups(9001, 9010);
    EXPECT_FALSE(registry.hasSetup(9003));
}

TEST(LabSetup, InstancesAreCreatedOncePerKeyAndKeepTheirStyleOption) {
    FixtureSetups cleanup(9101, 9106);
    auto shared = std::make_shared<int>(0), byType = std::make_shared<int>(0);
    LabSetupRegistry::shared().registerSetup(fixtureSetup(9101, 9102, 3, shared));
    auto typed = fixtureSetup(9103, 9104, 3, byType, /*keyedByType=*/true);
    // The first creation preselects a style option.
    auto create = typed.create;
    typed.create = [create](LabSetupContext& c) {
        c.extraIndex = 5;
        return create(c);
    };
    LabSetupRegistry::shared().registerSetup(typed);

    vl::LabInstances instances;
    auto c1 = contextFor(9101);
    auto a = instances.prepare(c1);
    auto c2 = contextFor(9102);
    auto b = instances.prepare(c2);
    EXPECT_EQ(a, b);   // one key for the range
    EXPECT_EQ(*shared, 1);

    auto c3 = contextFor(9103);
    auto first = instances.prepare(c3);
    EXPECT_EQ(c3.extraIndex, 5);
    auto c4 = contextFor(9104);
    auto second = instances.prepare(c4);
    EXPECT_NE(first, second);   // keyed by type: each type its own cells
    EXPECT_EQ(*byType, 2);
    // The user picks another style on 9103; coming back restores it, not the first-time one.
    instances.entryFor(9103)->extraIndex = 2;
    auto back = contextFor(9103);
    back.extraIndex = 0;
    EXPECT_EQ(instances.prepare(back), first);
    EXPECT_EQ(back.extraIndex, 2);
    EXPECT_EQ(*byType, 2);
    EXPECT_EQ(instances.count(), 3u);
}

TEST(LabSetup, PrepareSizesAndLaysOutEveryCall) {
    FixtureSetups cleanup(9201, 9201);
    LabSetupRegistry::shared().registerSetup(fixtureSetup(9201, 9201, 2));
    vl::LabInstances instances;
    auto c = contextFor(9201, 300, 1000);
    auto lab = std::dynamic_pointer_cast<FixtureLab>(instances.prepare(c));
    ASSERT_TRUE(lab);
    // Without a size step: the canvas ratio rule (0.75).
    EXPECT_DOUBLE_EQ(lab->frame().size.width, 300);
    EXPECT_DOUBLE_EQ(lab->frame().size.height, 400);
    const int layouts = lab->setupViewsCount;
    c.maxContainerHeight = 200;
    instances.prepare(c);
    EXPECT_DOUBLE_EQ(lab->frame().size.height, 200);
    EXPECT_DOUBLE_EQ(lab->frame().size.width, 150);
    EXPECT_EQ(lab->setupViewsCount, layouts + 1);
    EXPECT_EQ(lab->wireCount, 0);   // wiring is the editor's step 5
    vl::LabInstances::wire(*instances.entryFor(9201), {});
    EXPECT_EQ(lab->wireCount, 1);
}

TEST(LabSetup, UnregisteredTypesAndFailedCreationsGiveNoTemplate) {
    FixtureSetups cleanup(9301, 9301);
    vl::LabInstances instances;
    auto none = contextFor(9399);
    EXPECT_EQ(instances.prepare(none), nullptr);
    auto failing = fixtureSetup(9301, 9301, 1);
    failing.create = [](LabSetupContext&) { return vl::LabBaseViewPtr(); };
    LabSetupRegistry::shared().registerSetup(failing);
    auto c = contextFor(9301);
    EXPECT_EQ(instances.prepare(c), nullptr);
    EXPECT_EQ(instances.count(), 0u);
}

TEST(LabSetup, SlotRatiosAreSetOnlyWhenTheyChange) {
    auto lab = ui::make<FixtureLab>(gfx::Rect{}, 3);
    for (auto& node : lab->nodeArray) {
        node->setSrcWidth(400);
        node->setSrcHeight(300);
    }
    vl::size_rules::Result rule;
    rule.slotRatios = {{2, 0.5}, {7, 1.0}};   // an index past the slots is ignored
    EXPECT_EQ(vl::applySlotRatios(*lab, rule), 1u);
    EXPECT_DOUBLE_EQ(lab->nodeArray[2]->targetRatio, 0.5);
    // The user moves the crop; a rebuild with the same ratio keeps it.
    lab->nodeArray[2]->xRatio = -0.2;
    EXPECT_EQ(vl::applySlotRatios(*lab, rule), 0u);
    EXPECT_DOUBLE_EQ(lab->nodeArray[2]->xRatio, -0.2);
    rule.slotRatios = {{2, 0.6}};
    EXPECT_EQ(vl::applySlotRatios(*lab, rule), 1u);
    EXPECT_NE(lab->nodeArray[2]->xRatio, -0.2);
}

}  // namespace
