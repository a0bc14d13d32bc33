#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/image_prep.h"

namespace photobook_core {

// Prepares embedded pictures on worker threads while the caller takes them back one by
// one in the order it queued them, so the workbook is written exactly as a one-thread
// run would write it.
class PicturePool {
  public:
    // threads <= 1 prepares each picture on the caller's thread when it is taken.
    PicturePool(int max_px, int threads);
    ~PicturePool();
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    // Queues a photo and returns the ticket that takes its picture.
    std::size_t submit(const QString& path);
    // Waits for the picture of a ticket and hands it over; a failure of its preparation
    // is thrown here. Each ticket is taken once.
    PreparedPicture take(std::size_t ticket);

  private:
    struct Task {
        QString path;
        bool started = false;
        bool done = false;
        std::optional<PreparedPicture> picture;
        std::exception_ptr error;
    };

    void work();
    void run(Task& task);

    int max_px_;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable task_done_;
    std::deque<Task> tasks_;  // a deque keeps references valid while tasks are added
    std::size_t next_ = 0;    // the first task no worker has started yet
    std::size_t taken_ = 0;   // tasks below this have been taken
    std::size_t ahead_ = 0;   // how far past the taken tasks workers may prepare
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// How many threads prepare the pictures of an embed-mode build; 0 (the default) means one
// per processor core. The output does not depend on it; tests use it to prove that.
void set_picture_threads(int count);

// The number of threads that prepare embedded pictures: the forced count when a test set
// one, else one per processor core.
int picture_thread_count();

}  // namespace photobook_core
