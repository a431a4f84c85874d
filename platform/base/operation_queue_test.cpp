#include "platform/base/operation_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/dispatch.h"

namespace {

using base::Operation;
using base::OperationQueue;

// Waits (in real time, bounded so that a fault fails instead of hanging) until pred holds.
template <class Pred>
bool waitFor(std::mutex& m, std::condition_variable& cv, Pred pred) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(30), pred);
}

TEST(OperationQueue, NeverRunsMoreThanThreeAtOnce) {
    OperationQueue queue;
    EXPECT_EQ(queue.maxConcurrentOperationCount(), 3);
    std::mutex m;
    std::condition_variable cv;
    int running = 0, maxRunning = 0, started = 0;
    bool open = false;
    std::vector<std::shared_ptr<base::BlockOperation>> ops;
    std::vector<std::string> changes[10];  // per operation, guarded by m
    for (int i = 0; i < 10; ++i) {
        auto op = base::BlockOperation::create([&] {
            std::unique_lock lock(m);
            ++started;
            maxRunning = std::max(maxRunning, ++running);
            cv.notify_all();
            base::ScopedBlockingCall blocking;  // holds a pool thread until the gate opens
            cv.wait(lock, [&] { return open; });
            --running;
        });
        for (const char* key : {"isExecuting", "isFinished"})
            op->addObserver(key, [&, i, key = std::string(key)](Operation& o) {
                std::lock_guard lock(m);
                changes[i].push_back(key + (key == "isExecuting" ? (o.isExecuting() ? "=1" : "=0") : "=1"));
            });
        ops.push_back(op);
        queue.addOperation(op);
    }
    ASSERT_TRUE(waitFor(m, cv, [&] { return started == 3; }));
    EXPECT_EQ(queue.operationCount(), 10u);
    EXPECT_FALSE(ops[3]->isExecuting());
    {
        std::lock_guard lock(m);
        open = true;
    }
    cv.notify_all();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(maxRunning, 3);
    EXPECT_EQ(started, 10);
    EXPECT_EQ(queue.operationCount(), 0u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(ops[std::size_t(i)]->isFinished());
        EXPECT_EQ(changes[i], (std::vector<std::string>{"isExecuting=1", "isExecuting=0", "isFinished=1"})) << i;
    }
}

// Finishes later, when told; a cancel finishes it at once.
struct AsyncOperation : Operation {
    std::atomic<bool> mainRan{false};
    bool isAsynchronous() const override { return true; }
    void main() override { mainRan = true; }
    void cancel() override {
        Operation::cancel();
        finish();
    }
};

TEST(OperationQueue, AsynchronousOperationsHoldTheirSlotUntilTheyFinish) {
    OperationQueue queue;
    std::mutex m;
    std::condition_variable cv;
    int executing = 0;
    std::vector<std::shared_ptr<AsyncOperation>> ops;
    std::vector<int> finishedAnnouncements(5, 0);  // guarded by m
    for (int i = 0; i < 5; ++i) {
        auto op = std::make_shared<AsyncOperation>();
        op->addObserver("isExecuting", [&](Operation& o) {
            std::lock_guard lock(m);
            executing += o.isExecuting() ? 1 : -1;
            cv.notify_all();
        });
        op->addObserver("isFinished", [&, i](Operation&) {
            std::lock_guard lock(m);
            ++finishedAnnouncements[std::size_t(i)];
        });
        ops.push_back(op);
        queue.addOperation(op);
    }
    // Three that never finish fill the queue.
    ASSERT_TRUE(waitFor(m, cv, [&] { return executing == 3; }));
    EXPECT_FALSE(ops[3]->isExecuting() || ops[3]->isFinished());

    ops[0]->finish();
    // Wait for the fourth one's announcement too: its worker announces after setting the state, so
    // a cancel in between would make the observer read "not executing" twice.
    ASSERT_TRUE(waitFor(m, cv, [&] { return ops[3]->isExecuting() && executing == 3; }));
    ops[0]->finish();  // a second finish changes nothing

    queue.cancelAllOperations();
    queue.waitUntilAllOperationsAreFinished();
    for (auto& op : ops) {
        EXPECT_TRUE(op->isFinished());
        EXPECT_FALSE(op->isExecuting());
    }
    EXPECT_FALSE(ops[4]->mainRan) << "a cancelled pending operation ran";
    ops[1]->finish();  // a completion arriving after the cancel leaves it finished
    EXPECT_TRUE(ops[1]->isFinished());
    std::lock_guard lock(m);
    EXPECT_EQ(finishedAnnouncements, std::vector<int>(5, 1));
    EXPECT_EQ(executing, 0);
}

}  // namespace
