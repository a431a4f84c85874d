#include "platform/services/feedback.h"

#include <deque>
#include <mutex>
#include <string>

#include "platform/base/log.h"

namespace services {

namespace {

std::mutex& recordMutex() {
    static std::mutex m;
    return m;
}

std::deque<FeedbackEvent>& records() {
    static std::deque<FeedbackEvent> events;
    return events;
}

void record(const FeedbackEvent& event) {
    std::lock_guard lock(recordMutex());
    auto& events = records();
    events.push_back(event);
    while (events.size() > Feedback::kRecordLimit) events.pop_front();
}

}  // namespace

void Feedback::impact(ImpactStyle style) {
    record({FeedbackEvent::Kind::Impact, style, 0});
}

std::vector<FeedbackEvent> Feedback::recordedEvents() {
    std::lock_guard lock(recordMutex());
    return {records().begin(), records().end()};
}

void Feedback::clearRecordedEvents() {
    std::lock_guard lock(recordMutex());
    records().clear();
}

void Sound::play(unsigned soundID) {
    record({FeedbackEvent::Kind::Sound, ImpactStyle::Light, soundID});
}

}  // namespace services
