/*
 * Runs posted tasks in queue order on threads started by the constructor. Callers and workers
 * share one mutex and one condition variable: posting wakes a worker, and a finished task wakes a
 * stop() that waits for running_ to reach zero. The destructor calls stop() before join(), since a
 * worker leaves its loop only after stopping_ is set.
 */
#include "http/worker_pool.h"

namespace vmr::service::http {

WorkerPool::WorkerPool(std::size_t threads, std::size_t max_queued) : max_queued_(max_queued) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  stop(std::chrono::milliseconds(0));
  join();
}

bool WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || queue_.size() >= max_queued_) return false;
    queue_.push_back(std::move(task));
  }
  changed_.notify_one();
  return true;
}

bool WorkerPool::stop(std::chrono::milliseconds grace) {
  std::deque<std::function<void()>> dropped;
  std::unique_lock lock(mutex_);
  stopping_ = true;
  dropped.swap(queue_);
  changed_.notify_all();
  bool idle = changed_.wait_for(lock, grace, [this] { return running_ == 0; });
  lock.unlock();
  return idle;  // `dropped` is destroyed outside the lock
}

void WorkerPool::join() {
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    task();
    // Destroys the function object while the mutex is free and before running_ drops, so stop()
    // cannot report idle while a task's captures still exist.
    task = nullptr;
    lock.lock();
    --running_;
    changed_.notify_all();
  }
}

}  // namespace vmr::service::http
