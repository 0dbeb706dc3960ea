/*
 * One worker thread takes messages from items_ in order and delivers them; mutex_ guards the queue
 * and both flags, while the two condition variables announce work and idleness.
 */
#include "mail/delivery_queue.h"

#include <cstdio>
#include <utility>

namespace vmr::service::mail {

// worker_ is declared last, so the mutex and flags exist before the thread starts to use them.
DeliveryQueue::DeliveryQueue(Mailer& mailer, std::size_t capacity)
    : mailer_(mailer), capacity_(capacity), worker_([this] { run(); }) {}

DeliveryQueue::~DeliveryQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  worker_.join();
}

bool DeliveryQueue::enqueue(CodeMessage message, OnFailure on_failure) {
  {
    std::lock_guard lock(mutex_);
    if (items_.size() >= capacity_) return false;
    items_.push_back(Item{std::move(message), std::move(on_failure)});
  }
  work_.notify_one();
  return true;
}

void DeliveryQueue::wait_idle() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: the last message may have been taken out and still be in
  // delivery.
  idle_.wait(lock, [this] { return items_.empty() && !delivering_; });
}

void DeliveryQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || !items_.empty(); });
    if (items_.empty()) return;  // stopping, and everything has gone out
    Item item = std::move(items_.front());
    items_.pop_front();
    delivering_ = true;
    // Unlocked so that enqueue need not wait for the mailer, and on_failure may itself enqueue.
    lock.unlock();
    if (vmr::Status delivered = mailer_.deliver(item.message); !delivered) {
      std::fprintf(stderr, "error: delivering an e-mail code failed: %s\n",
                   delivered.error().message.c_str());
      if (item.on_failure) item.on_failure(delivered.error());
    }
    lock.lock();
    delivering_ = false;
    if (items_.empty()) idle_.notify_all();
  }
}

}  // namespace vmr::service::mail
