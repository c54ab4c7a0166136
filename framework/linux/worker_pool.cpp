#include "framework/linux/worker_pool.h"

#include <exception>

#include <glib.h>
#include <pthread.h>

namespace fw::gtk {

WorkerPool::WorkerPool(unsigned threads) : size_(threads > 0 ? threads : 1) {}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void WorkerPool::post(std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        // A new thread only when every running one is busy: most runs need two or three.
        if (queue_.size() > idle_ && threads_.size() < size_) {
            threads_.emplace_back([this] { work(); });
        }
    }
    ready_.notify_one();
}

void WorkerPool::work() {
    pthread_setname_np(pthread_self(), "fw-worker");
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) {
            return;  // stopping, and nothing left to finish
        }
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            task();
        } catch (const std::exception& error) {
            // A task answers its own caller; one that throws must not take the other workers down.
            g_critical("a worker task failed: %s", error.what());
        }
        lock.lock();
    }
}

}  // namespace fw::gtk
