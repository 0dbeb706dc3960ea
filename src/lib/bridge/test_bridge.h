// Test helpers for facilities behind the bridge: a stand-in for the GLib main loop, a reply that
// records its answer, and a platform that does nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/reply.h"
#include "platform/platform.h"

namespace vmr::testing {

// Tasks posted from workers run when the test pumps.
class MainQueue {
 public:
  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    ready_.notify_all();
  }
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!ready_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) return false;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

class RecordingReply final : public Reply {
 public:
  nlohmann::json value;
  std::optional<std::string> error;

 protected:
  void send_value(const nlohmann::json& v) override { value = v; }
  void send_error(const std::string& e) override { error = e; }
};

class NoPlatform final : public Platform {
 public:
  Result<std::filesystem::path> home_dir() const override { return Error{"unused"}; }
  Result<std::filesystem::path> app_config_dir() const override { return Error{"unused"}; }
  std::optional<std::filesystem::path> pick_folder(std::string_view) override { return std::nullopt; }
  void open_url(std::string_view, ToolDone done) override { done(1); }
  Result<int> open_url_in_browser(std::string_view, std::string_view) override { return 1; }
};

}  // namespace vmr::testing
