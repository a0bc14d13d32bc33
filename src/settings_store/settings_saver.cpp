#include "settings_store/settings_saver.h"

#include <QMetaObject>
#include <QObject>
#include <exception>
#include <utility>

#include "base/error.h"
#include "settings_store/settings_file.h"

namespace settings_store {

SettingsSaver::SettingsSaver(std::function<void(const Outcome&)> finished)
    : finished_(std::move(finished)), home_(std::make_unique<QObject>()) {}

SettingsSaver::~SettingsSaver() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !waiting_ && !running_; });
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
    // home_ goes after the worker: nothing is posted to it any more, and what was posted
    // but not delivered goes with it.
}

void SettingsSaver::request(const QString& path, const QVariantMap& changes, bool quiet) {
    {
        std::lock_guard lock(mutex_);
        if (waiting_) {
            for (auto it = changes.begin(); it != changes.end(); ++it) {
                waiting_->changes.insert(it.key(), it.value());
            }
            waiting_->path = path;
            waiting_->quiet = waiting_->quiet && quiet;
        } else {
            waiting_ = Job{path, changes, quiet};
        }
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { run(); });
        }
    }
    changed_.notify_all();
}

void SettingsSaver::wait() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !waiting_ && !running_; });
    }
    hand_on();
}

void SettingsSaver::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return waiting_ || stopping_; });
        if (!waiting_) {
            return;
        }
        const Job job = std::move(*waiting_);
        waiting_.reset();
        running_ = true;
        lock.unlock();

        Outcome outcome{job.changes, {}, std::nullopt, job.quiet};
        try {
            outcome.file_values = write_settings_changes(job.path, job.changes);
        } catch (const base::Error& error) {
            outcome.failure = error.message();
        } catch (const std::exception& error) {
            outcome.failure = QStringLiteral("設定を保存できませんでした:\n%1")
                                  .arg(QString::fromLocal8Bit(error.what()));
        }

        lock.lock();
        ended_.push_back(std::move(outcome));
        running_ = false;
        // Posted under the lock: the destructor cannot take home_ away meanwhile.
        QMetaObject::invokeMethod(
            home_.get(), [this] { hand_on(); }, Qt::QueuedConnection);
        changed_.notify_all();
    }
}

void SettingsSaver::hand_on() {
    // One at a time, in order: a failure shown in a box runs an event loop that may hand on
    // the outcomes after it meanwhile.
    for (;;) {
        Outcome outcome;
        {
            std::lock_guard lock(mutex_);
            if (ended_.empty()) {
                return;
            }
            outcome = std::move(ended_.front());
            ended_.pop_front();
        }
        finished_(outcome);
    }
}

}  // namespace settings_store
