/*
 * Hands tasks from posting threads to one worker thread through a queue guarded by a mutex. post
 * adds at the back, run takes from the front, and the destructor raises a flag that run obeys once
 * the queue is empty.
 */
#include "framework/plugins/sql/serial_worker.h"

#include <utility>

namespace fw::sql {

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void SerialWorker::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void SerialWorker::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // The wait ends with an empty queue only when stopping, so tasks queued before the
            // stop still run.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // Run without the lock, so that a task can post another one and posters need not wait for
        // it.
        task();
    }
}

}  // namespace fw::sql
