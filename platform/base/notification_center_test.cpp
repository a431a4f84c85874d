#include "platform/base/notification_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using base::Notification;
using base::NotificationCenter;
using base::ObserverToken;
using Names = std::vector<std::string>;

TEST(NotificationCenter, DeliversInRegistrationOrderFilteredByNameAndObject) {
    NotificationCenter center;
    int senderA = 0, senderB = 0;
    struct Observer {
        const char* tag;
        const char* name;
        const void* object;
    };
    const Observer observers[] = {{"any-1", "N", nullptr}, {"a", "N", &senderA},   {"b", "N", &senderB},
                                  {"any-2", "N", nullptr}, {"other", "M", nullptr}, {"every", "", nullptr}};
    Names received;
    std::vector<ObserverToken> tokens;
    for (const auto& o : observers)
        tokens.push_back(center.addObserver(o.name, o.object, [&received, tag = o.tag](const Notification&) {
            received.push_back(tag);
        }));

    struct Post {
        const char* name;
        const void* object;
        Names expected;
    };
    const Post posts[] = {
        {"N", &senderA, {"any-1", "a", "any-2", "every"}},
        {"N", &senderB, {"any-1", "b", "any-2", "every"}},
        {"N", nullptr, {"any-1", "any-2", "every"}},
        {"M", &senderA, {"other", "every"}},
        {"X", nullptr, {"every"}},
    };
    for (const auto& p : posts) {
        SCOPED_TRACE(std::string(p.name) + (p.object == &senderA ? " from A" : p.object ? " from B" : ""));
        received.clear();
        center.post(p.name, p.object);
        EXPECT_EQ(received, p.expected);  // all delivered before post returns
    }
}

TEST(NotificationCenter, ObserversChangedDuringDeliveryAndTokenLifetime) {
    NotificationCenter center;
    Names calls;
    ObserverToken self, second, third, late;
    self = center.addObserver("N", nullptr, [&](const Notification&) {
        calls.push_back("self");
        self.reset();  // removes itself while running
    });
    auto first = center.addObserver("N", nullptr, [&](const Notification&) {
        calls.push_back("first");
        second.reset();  // removes a later observer of this delivery
        if (!late) late = center.addObserver("N", nullptr, [&](const Notification&) { calls.push_back("late"); });
    });
    second = center.addObserver("N", nullptr, [&](const Notification&) { calls.push_back("second"); });
    third = center.addObserver("N", nullptr, [&](const Notification&) { calls.push_back("third"); });

    center.post("N");
    EXPECT_EQ(calls, (Names{"self", "first", "third"}));
    calls.clear();
    center.post("N");
    EXPECT_EQ(calls, (Names{"first", "third", "late"}));

    calls.clear();
    {
        ObserverToken moved = std::move(third);  // the registration moves with the token
        EXPECT_FALSE(third);
        center.post("N");
    }
    EXPECT_EQ(calls, (Names{"first", "third", "late"}));
    calls.clear();
    center.post("N");
    EXPECT_EQ(calls, (Names{"first", "late"}));

    // A token that outlives its centre resets harmlessly.
    auto orphan = std::make_unique<NotificationCenter>()->addObserver("N", nullptr, [](const Notification&) {});
    orphan.reset();
}

TEST(NotificationCenter, CarriesObjectsAndDeliversOnThePostingThread) {
    auto& center = NotificationCenter::defaultCenter();
    int sender = 0;
    base::Value files;
    std::shared_ptr<int> payload;
    auto token = center.addObserver("NOTIFICATION_SHAREEXTENSION", &sender, [&](const Notification& n) {
        files = n.objectValue;
        if (auto p = std::any_cast<std::shared_ptr<int>>(&n.payload)) payload = *p;
    });
    Notification n;
    n.name = "NOTIFICATION_SHAREEXTENSION";
    n.object = &sender;
    n.objectValue = base::Value::Array{"1712345678.jpg", "1712345679.png"};
    n.payload = std::make_shared<int>(7);
    center.post(n);
    EXPECT_EQ(files, n.objectValue);
    ASSERT_TRUE(payload);
    EXPECT_EQ(*payload, 7);

    // Registering, posting and unregistering from several threads at once.
    NotificationCenter shared;
    thread_local bool postingHere = false;
    std::atomic<int> delivered{0}, foreign{0};
    auto steady = shared.addObserver("tick", nullptr, [&](const Notification&) {
        delivered.fetch_add(1);
        if (!postingHere) foreign.fetch_add(1);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto passing = shared.addObserver("tick", nullptr, [](const Notification&) {});
                postingHere = true;
                shared.post("tick");
                postingHere = false;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(delivered.load(), 800);
    EXPECT_EQ(foreign.load(), 0);
}

}  // namespace
