#include "platform/services/widget_helper.h"

#include <sys/stat.h>

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"

namespace fs = std::filesystem;

namespace services {

namespace {

std::atomic<std::uint64_t> reloads{0};
std::mutex writeMutex;

struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t sec = 0, nsec = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
            std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec)};
}

// The watcher thread: a file system watcher on the group folder (the counter file is replaced by a
// rename, which a watch on the folder sees) and on the file itself.
class ReloadWatcher {
public:
    static ReloadWatcher& shared() {
        // Never destroyed: its thread runs until the process ends.
        static ReloadWatcher* watcher = new ReloadWatcher();
        return *watcher;
    }

    std::shared_ptr<void> add(std::function<void()> handler) {
        const fs::path file = WidgetCenter::reloadFile();
        auto entry = std::make_shared<std::function<void()>>(std::move(handler));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            handlers_.push_back(entry);
            if (file != file_) {
                file_ = file;
                seen_ = identityOf(file);
                retarget_ = true;
            }
        }
        QMetaObject::invokeMethod(watcher_, [this] { retarget(); }, Qt::BlockingQueuedConnection);
        const void* key = entry.get();
        return std::shared_ptr<void>(entry.get(), [this, key](void*) {
            std::lock_guard<std::mutex> lock(mutex_);
            std::erase_if(handlers_, [&](const auto& h) { return h.get() == key; });
        });
    }

private:
    ReloadWatcher() {
        thread_ = new QThread();
        thread_->setObjectName(QStringLiteral("widget-reloads"));
        watcher_ = new QFileSystemWatcher();
        watcher_->moveToThread(thread_);
        QObject::connect(watcher_, &QFileSystemWatcher::directoryChanged, watcher_, [this] { check(); });
        QObject::connect(watcher_, &QFileSystemWatcher::fileChanged, watcher_, [this] { check(); });
        thread_->start();
    }

    // On the watcher thread.
    void retarget() {
        fs::path file;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!retarget_) return;
            retarget_ = false;
            file = file_;
        }
        if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
        if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
        if (auto made = base::files::createDirectories(file.parent_path()); !made)
            base::log::warning("widgets: cannot watch " + file.parent_path().string() + ": " + made.error());
        watcher_->addPath(QString::fromStdString(file.parent_path().string()));
        if (fs::exists(file)) watcher_->addPath(QString::fromStdString(file.string()));
    }

    // On the watcher thread: something in the folder changed; a new counter file is a reload.
    void check() {
        std::vector<std::shared_ptr<std::function<void()>>> handlers;
        fs::path file;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            file = file_;
            const FileIdentity now = identityOf(file);
            if (now == seen_ || !now.exists) return;
            seen_ = now;
            handlers = handlers_;
        }
        const QString path = QString::fromStdString(file.string());
        if (!watcher_->files().contains(path)) watcher_->addPath(path);
        for (auto& h : handlers) {
            std::weak_ptr<std::function<void()>> weak = h;
            base::DispatchQueue::main().async([this, weak] {
                auto handler = weak.lock();
                if (!handler) return;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end()) return;
                }
                (*handler)();
            });
        }
    }

    QThread* thread_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
    std::mutex mutex_;
    std::vector<std::shared_ptr<std::function<void()>>> handlers_;
    fs::path file_;
    FileIdentity seen_;
    bool retarget_ = false;
};

}  // namespace

void WidgetHelper::notify() {
    const std::uint64_t n = ++reloads;
    base::log::info("widgets: timelines reloaded (" + std::to_string(n) + ")");
    const fs::path file = WidgetCenter::reloadFile();
    std::lock_guard<std::mutex> lock(writeMutex);
    std::uint64_t count = 0;
    if (auto text = base::files::readTextFile(file, 64)) count = std::strtoull(text->c_str(), nullptr, 10);
    if (auto made = base::files::createDirectories(file.parent_path()); !made) {
        base::log::warning("widgets: cannot announce the reload: " + made.error());
        return;
    }
    if (auto written = base::files::writeFileAtomically(file, std::to_string(count + 1) + "\n", 0600); !written)
        base::log::warning("widgets: cannot announce the reload: " + written.error());
}

std::uint64_t WidgetHelper::reloadCount() { return reloads.load(); }

void WidgetHelper::resetForTesting() { reloads = 0; }

fs::path WidgetCenter::reloadFile() { return base::paths::groupContainerDirectory() / "widget-timelines"; }

std::shared_ptr<void> WidgetCenter::observeReloads(std::function<void()> handler) {
    if (!handler) return nullptr;
    return ReloadWatcher::shared().add(std::move(handler));
}

}  // namespace services
