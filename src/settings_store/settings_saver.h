#pragma once

#include <QString>
#include <QVariantMap>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QObject;

namespace settings_store {

// Writes the settings file on a thread of its own, so that a slow disk (a USB stick holding
// the program folder) does not stall the window at every change. One save runs at a time;
// a save asked for while another waits joins it, so a burst of changes costs at most one
// write after the one running. Each save writes the changes handed over when it was asked
// for; its outcome comes back on the thread that made the saver, from its event loop or
// from wait().
class SettingsSaver {
  public:
    struct Outcome {
        // What was written (the changes of every request the save took in).
        QVariantMap changes;
        // The file's values as written; empty when the save failed.
        QVariantMap file_values;
        // The Japanese message of a save that failed.
        std::optional<QString> failure;
        // True when only saves whose failure goes to the warning log took part.
        bool quiet = false;
    };

    explicit SettingsSaver(std::function<void(const Outcome&)> finished);
    // Waits for the saves asked for; their outcomes are no longer handed on.
    ~SettingsSaver();
    SettingsSaver(const SettingsSaver&) = delete;
    SettingsSaver& operator=(const SettingsSaver&) = delete;

    // Writes changes into the file at path in the background.
    void request(const QString& path, const QVariantMap& changes, bool quiet);
    // Returns once every save asked for has ended, their outcomes handed on.
    void wait();

  private:
    struct Job {
        QString path;
        QVariantMap changes;
        bool quiet = false;
    };

    void run();
    void hand_on();

    std::function<void(const Outcome&)> finished_;
    // Where outcomes are handed on: its thread is the one that made the saver.
    std::unique_ptr<QObject> home_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Job> waiting_;
    bool running_ = false;
    bool stopping_ = false;
    std::deque<Outcome> ended_;
    std::thread worker_;
};

}  // namespace settings_store
