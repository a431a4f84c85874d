#pragma once
// Tap feedback: impact haptics and system sounds. A desktop has neither a haptic engine nor the
// phone's system sounds, so each request is recorded (the most recent ones, for whoever wants to
// observe them, tests included) and logged as an informational line; nothing is played.
//
// Safe to call from any thread.

#include <cstddef>
#include <vector>

namespace services {

// Numbered as the platform numbers them.
enum class ImpactStyle { Light = 0, Medium = 1, Heavy = 2, Soft = 3, Rigid = 4 };

// One request, as recorded.
struct FeedbackEvent {
    enum class Kind { Impact, Sound };
    Kind kind = Kind::Impact;
    ImpactStyle style = ImpactStyle::Light;  // impacts
    unsigned soundID = 0;                    // sounds
};

class Feedback {
public:
    // Fires an impact of the given style.
    static void impact(ImpactStyle style);

    // The recorded requests, oldest first; at most kRecordLimit are kept.
    static std::vector<FeedbackEvent> recordedEvents();
    static void clearRecordedEvents();
    static constexpr std::size_t kRecordLimit = 64;
};

class Sound {
public:
    // Plays the system sound with this id (4095: the vibration).
    static void play(unsigned soundID);
};

inline constexpr unsigned kSystemSoundVibrate = 4095;

}  // namespace services
