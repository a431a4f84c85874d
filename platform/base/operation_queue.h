#pragma once
// Operations and a queue that runs a bounded number of them at once on the default global queue,
// plus a thread-safe map table (a job key to its pending completion, and the like).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace base {

class Operation : public std::enable_shared_from_this<Operation> {
public:
    // Observers of a state key: "isExecuting", "isFinished" or "isCancelled". Called on the thread
    // that changed the state, after the change, once per change.
    using KeyObserver = std::function<void(Operation&)>;

    virtual ~Operation();

    // Runs the operation on the calling thread (the queue calls it on a worker). A cancelled
    // operation finishes without running main(); otherwise it becomes executing and runs main(). A
    // synchronous operation finishes when main() returns; an asynchronous one when it calls finish().
    // Only the first call does anything.
    void start();
    // The work. Long work checks isCancelled() now and then.
    virtual void main() {}
    // True for operations whose work goes on after main() returns and ends with finish().
    virtual bool isAsynchronous() const { return false; }
    // Marks the operation cancelled. A pending operation then finishes without running; a running
    // one stops when it sees isCancelled() (an asynchronous one may override this to finish at once).
    virtual void cancel();
    // Ends the operation: not executing, finished, completion block run, queue slot freed. Only the
    // first call does anything.
    void finish();

    bool isCancelled() const;
    bool isExecuting() const;
    bool isFinished() const;

    std::uint64_t addObserver(std::string key, KeyObserver observer);
    void removeObserver(std::uint64_t id);

    // Runs once, on the finishing thread, when the operation finishes. Set it before adding the
    // operation to a queue.
    std::function<void()> completionBlock;

private:
    friend class OperationQueue;
    void setExecuting(bool executing);
    void announce(const char* key);

    struct ObserverEntry {
        std::uint64_t id;
        std::string key;
        std::shared_ptr<KeyObserver> fn;
    };
    mutable std::mutex m_;
    bool started_ = false;
    bool executing_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
    bool queued_ = false;
    std::vector<ObserverEntry> observers_;
    std::uint64_t nextObserverId_ = 1;
    std::function<void(Operation&)> onFinished_;  // the queue's hook
};

// An operation that runs a block.
class BlockOperation : public Operation {
public:
    static std::shared_ptr<BlockOperation> create(std::function<void()> block);
    void main() override;

private:
    std::function<void()> block_;
};

class OperationQueue {
public:
    // At most `maxConcurrentOperationCount` operations execute at once (negative: no limit; 0:
    // none start until it is raised).
    explicit OperationQueue(int maxConcurrentOperationCount = 3);
    // Pending operations are cancelled (and finish); running ones go on.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // Operations start in the order they were added. An operation joins one queue, once.
    void addOperation(std::shared_ptr<Operation> operation);
    void addOperation(std::function<void()> block);
    // Cancels every pending and running operation; pending ones finish at once.
    void cancelAllOperations();

    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);
    // Operations added and not yet finished.
    std::size_t operationCount() const;
    // Blocks until every operation added so far has finished.
    void waitUntilAllOperationsAreFinished();

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// A thread-safe map. Shared between owners through a std::shared_ptr (weak references see it go).
template <class K, class V>
class MapTable {
public:
    void setObject(V value, const K& key) {
        std::lock_guard lock(m_);
        map_.insert_or_assign(key, std::move(value));
    }
    std::optional<V> objectForKey(const K& key) const {
        std::lock_guard lock(m_);
        auto it = map_.find(key);
        if (it == map_.end()) return std::nullopt;
        return it->second;
    }
    // Removes the entry and gives its value back (nullopt when there was none).
    std::optional<V> removeObjectForKey(const K& key) {
        std::lock_guard lock(m_);
        auto it = map_.find(key);
        if (it == map_.end()) return std::nullopt;
        std::optional<V> value = std::move(it->second);
        map_.erase(it);
        return value;
    }
    bool contains(const K& key) const {
        std::lock_guard lock(m_);
        return map_.count(key) != 0;
    }
    std::size_t count() const {
        std::lock_guard lock(m_);
        return map_.size();
    }
    void removeAllObjects() {
        std::map<K, V> old;
        std::lock_guard lock(m_);
        old.swap(map_);
    }

private:
    mutable std::mutex m_;
    std::map<K, V> map_;
};

}  // namespace base
