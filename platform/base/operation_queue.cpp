#include "platform/base/operation_queue.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>

#include "platform/base/dispatch.h"

namespace base {

// -------------------------------------------------------------------------------------------------
// Operation

Operation::~Operation() = default;

void Operation::start() {
    bool cancelled;
    {
        std::lock_guard lock(m_);
        if (started_ || finished_) return;
        started_ = true;
        cancelled = cancelled_;
    }
    if (cancelled) {
        finish();
        return;
    }
    setExecuting(true);
    main();
    if (!isAsynchronous()) finish();
}

void Operation::cancel() {
    {
        std::lock_guard lock(m_);
        if (cancelled_ || finished_) return;
        cancelled_ = true;
    }
    announce("isCancelled");
}

void Operation::finish() {
    bool wasExecuting;
    std::function<void()> completion;
    std::function<void(Operation&)> hook;
    {
        std::lock_guard lock(m_);
        if (finished_) return;
        wasExecuting = executing_;
        executing_ = false;
        finished_ = true;
        completion = std::move(completionBlock);
        completionBlock = nullptr;
        hook = std::move(onFinished_);
        onFinished_ = nullptr;
    }
    if (wasExecuting) announce("isExecuting");
    announce("isFinished");
    if (completion) completion();
    if (hook) hook(*this);
}

void Operation::setExecuting(bool executing) {
    {
        std::lock_guard lock(m_);
        if (finished_ || executing_ == executing) return;
        executing_ = executing;
    }
    announce("isExecuting");
}

bool Operation::isCancelled() const {
    std::lock_guard lock(m_);
    return cancelled_;
}

bool Operation::isExecuting() const {
    std::lock_guard lock(m_);
    return executing_;
}

bool Operation::isFinished() const {
    std::lock_guard lock(m_);
    return finished_;
}

std::uint64_t Operation::addObserver(std::string key, KeyObserver observer) {
    if (!observer) return 0;
    std::lock_guard lock(m_);
    const auto id = nextObserverId_++;
    observers_.push_back({id, std::move(key), std::make_shared<KeyObserver>(std::move(observer))});
    return id;
}

void Operation::removeObserver(std::uint64_t id) {
    std::lock_guard lock(m_);
    std::erase_if(observers_, [id](const ObserverEntry& e) { return e.id == id; });
}

void Operation::announce(const char* key) {
    std::vector<std::shared_ptr<KeyObserver>> matching;
    {
        std::lock_guard lock(m_);
        for (const auto& e : observers_)
            if (e.key == key) matching.push_back(e.fn);
    }
    for (const auto& fn : matching) (*fn)(*this);
}

std::shared_ptr<BlockOperation> BlockOperation::create(std::function<void()> block) {
    auto op = std::make_shared<BlockOperation>();
    op->block_ = std::move(block);
    return op;
}

void BlockOperation::main() {
    if (block_) block_();
}

// -------------------------------------------------------------------------------------------------
// OperationQueue

struct OperationQueue::Impl : std::enable_shared_from_this<OperationQueue::Impl> {
    mutable std::mutex m;
    std::condition_variable cv;
    int maxConcurrent = 3;
    std::deque<std::shared_ptr<Operation>> pending;
    std::vector<std::shared_ptr<Operation>> running;

    // Starts pending operations while slots are free; cancelled ones finish at once, without a slot.
    void pump() {
        std::vector<std::shared_ptr<Operation>> toStart, cancelled;
        {
            std::lock_guard lock(m);
            for (auto it = pending.begin(); it != pending.end();) {
                if ((*it)->isCancelled() || (*it)->isFinished()) {
                    cancelled.push_back(std::move(*it));
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
            while (!pending.empty() && (maxConcurrent < 0 || running.size() < std::size_t(maxConcurrent))) {
                running.push_back(pending.front());
                toStart.push_back(std::move(pending.front()));
                pending.pop_front();
            }
            if (pending.empty() && running.empty()) cv.notify_all();
        }
        for (auto& op : cancelled) op->start();  // finishes without running main()
        for (auto& op : toStart) DispatchQueue::global().async([op] { op->start(); });
    }

    void finished(Operation& op) {
        {
            std::lock_guard lock(m);
            auto sameOp = [&op](const std::shared_ptr<Operation>& p) { return p.get() == &op; };
            std::erase_if(running, sameOp);
            std::erase_if(pending, sameOp);
        }
        pump();
    }
};

OperationQueue::OperationQueue(int maxConcurrentOperationCount) : impl_(std::make_shared<Impl>()) {
    impl_->maxConcurrent = maxConcurrentOperationCount;
}

OperationQueue::~OperationQueue() {
    std::deque<std::shared_ptr<Operation>> pending;
    {
        std::lock_guard lock(impl_->m);
        pending.swap(impl_->pending);
    }
    for (auto& op : pending) {
        op->cancel();
        op->start();
    }
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
    if (!operation) return;
    {
        std::lock_guard lock(operation->m_);
        if (operation->queued_ || operation->started_ || operation->finished_) {
            std::fprintf(stderr, "vistaloom: an operation joins one queue, once, before it starts; ignored\n");
            return;
        }
        operation->queued_ = true;
        operation->onFinished_ = [weak = std::weak_ptr<Impl>(impl_)](Operation& op) {
            if (auto impl = weak.lock()) impl->finished(op);
        };
    }
    {
        std::lock_guard lock(impl_->m);
        impl_->pending.push_back(std::move(operation));
    }
    impl_->pump();
}

void OperationQueue::addOperation(std::function<void()> block) { addOperation(BlockOperation::create(std::move(block))); }

void OperationQueue::cancelAllOperations() {
    std::vector<std::shared_ptr<Operation>> all;
    {
        std::lock_guard lock(impl_->m);
        // Pending ones first: a running one that finishes on cancel frees a slot, which must not
        // start an operation that is about to be cancelled.
        all.assign(impl_->pending.begin(), impl_->pending.end());
        all.insert(all.end(), impl_->running.begin(), impl_->running.end());
    }
    for (auto& op : all) op->cancel();
    impl_->pump();
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(impl_->m);
    return impl_->maxConcurrent;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    {
        std::lock_guard lock(impl_->m);
        impl_->maxConcurrent = count;
    }
    impl_->pump();
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard lock(impl_->m);
    return impl_->pending.size() + impl_->running.size();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(impl_->m);
    ScopedBlockingCall blocking;
    impl_->cv.wait(lock, [this] { return impl_->pending.empty() && impl_->running.empty(); });
}

}  // namespace base
