// Tap feedback on a desktop: requests are recorded, newest last, and the record stays bounded.
#include "platform/services/feedback.h"

#include <gtest/gtest.h>

namespace {

TEST(Feedback, RecordsRequestsInOrderAndKeepsOnlyTheLatest) {
    services::Feedback::clearRecordedEvents();
    services::Feedback::impact(services::ImpactStyle::Heavy);
    services::Sound::play(services::kSystemSoundVibrate);
    auto events = services::Feedback::recordedEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, services::FeedbackEvent::Kind::Impact);
    EXPECT_EQ(events[0].style, services::ImpactStyle::Heavy);
    EXPECT_EQ(events[1].kind, services::FeedbackEvent::Kind::Sound);
    EXPECT_EQ(events[1].soundID, 4095u);

    for (unsigned i = 0; i < 100; ++i) services::Sound::play(i);
    events = services::Feedback::recordedEvents();
    ASSERT_EQ(events.size(), services::Feedback::kRecordLimit);
    EXPECT_EQ(events.front().soundID, 100u - services::Feedback::kRecordLimit);
    EXPECT_EQ(events.back().soundID, 99u);
    services::Feedback::clearRecordedEvents();
    EXPECT_TRUE(services::Feedback::recordedEvents().empty());
}

}  // namespace
