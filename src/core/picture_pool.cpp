#include "core/picture_pool.h"

#include <vips/vips.h>

#include <algorithm>
#include <atomic>

namespace photobook_core {

namespace {
std::atomic<int> forced_threads{0};
}  // namespace

void set_picture_threads(int count) {
    forced_threads = count;
}

int picture_thread_count() {
    const int forced = forced_threads;
    if (forced > 0) {
        return forced;
    }
    return std::max(1, int(std::thread::hardware_concurrency()));
}

PicturePool::PicturePool(int max_px, int threads)
    : max_px_(max_px), ahead_(std::size_t(std::max(threads, 1)) * 2) {
    // Prepared pictures wait in memory until taken: workers stay a few pictures ahead of
    // the caller, so that memory does not grow with the number of photos.
    for (int i = 0; i < threads && threads > 1; ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

PicturePool::~PicturePool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
}

std::size_t PicturePool::submit(const QString& path) {
    std::size_t ticket = 0;
    {
        std::lock_guard lock(mutex_);
        tasks_.emplace_back().path = path;
        ticket = tasks_.size() - 1;
    }
    work_ready_.notify_one();
    return ticket;
}

PreparedPicture PicturePool::take(std::size_t ticket) {
    std::unique_lock lock(mutex_);
    Task& task = tasks_.at(ticket);
    if (!task.started) {
        // No worker got to it (or there are none): prepare it here rather than wait.
        task.started = true;
        if (next_ == ticket) {
            ++next_;
        }
        lock.unlock();
        run(task);
        lock.lock();
        task.done = true;
    }
    task_done_.wait(lock, [&] { return task.done; });
    if (task.error) {
        std::rethrow_exception(task.error);
    }
    PreparedPicture picture = std::move(*task.picture);
    task.picture.reset();
    taken_ = std::max(taken_, ticket + 1);
    lock.unlock();
    work_ready_.notify_all();
    return picture;
}

void PicturePool::run(Task& task) {
    try {
        task.picture = prepare_picture(task.path, max_px_);
    } catch (...) {
        task.error = std::current_exception();
    }
}

void PicturePool::work() {
    // libvips is started by the first picture; a thread that prepared none must not shut
    // down per-thread state of a library that may never have been started.
    bool prepared_any = false;
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [&] {
            while (next_ < tasks_.size() && tasks_[next_].started) {
                ++next_;
            }
            return stopping_ || (next_ < tasks_.size() && next_ < taken_ + ahead_);
        });
        if (stopping_) {
            break;
        }
        Task& task = tasks_[next_++];
        task.started = true;
        lock.unlock();
        prepared_any = true;
        run(task);
        lock.lock();
        task.done = true;
        task_done_.notify_all();
    }
    lock.unlock();
    if (prepared_any) {
        // libvips keeps per-thread buffers that are freed only on request.
        vips_thread_shutdown();
    }
}

}  // namespace photobook_core
