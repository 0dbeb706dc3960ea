// Code mail sent in the background: a request that sends a code only queues the message and answers
// at once, so the answer takes the same time whether a message went out or not (as for password
// resets of addresses without an account), and a slow mail server never holds a request.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "mail/mailer.h"

namespace vmr::service::mail {

class DeliveryQueue {
 public:
  // Called on the delivery thread when a message could not be delivered.
  using OnFailure = std::function<void(const vmr::Error&)>;

  // `mailer` must outlive the queue. At most `capacity` messages wait.
  DeliveryQueue(Mailer& mailer, std::size_t capacity);
  // Delivers what is still queued, then stops.
  ~DeliveryQueue();
  DeliveryQueue(const DeliveryQueue&) = delete;
  DeliveryQueue& operator=(const DeliveryQueue&) = delete;

  // Queues the message; false (and nothing queued) when the queue is full. Thread-safe.
  bool enqueue(CodeMessage message, OnFailure on_failure);
  // Returns once every message queued before the call has been handed to the mailer (or failed).
  void wait_idle();

 private:
  struct Item {
    CodeMessage message;
    OnFailure on_failure;
  };

  void run();

  Mailer& mailer_;
  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable idle_;
  std::deque<Item> items_;
  bool delivering_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace vmr::service::mail
