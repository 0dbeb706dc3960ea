// Test helpers: a temporary directory, the real service running in-process on an ephemeral loopback
// port, and a raw socket exchange for requests no well-behaved client would send.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/service.h"
#include "common/clock.h"

namespace vmr::service::testing {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to `relative`, creating parent directories.
  std::filesystem::path write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// A clock that stands still until a test moves it.
class ManualClock final : public common::Clock {
 public:
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds_.load()));
  }
  void advance(std::chrono::seconds by) { seconds_ += by.count(); }

 private:
  std::atomic<std::int64_t> seconds_{1'770'000'000};  // early 2026
};

struct ServiceSetup {
  bool test_endpoints = true;
  bool with_index = true;  // write web/index.html
  app::Service::ExtraRoutes extra_routes;
  // Changes the options before the start (account settings, --dev-outbox, ...).
  std::function<void(app::Options&)> configure;
  // The service's clock; the system clock when null.
  std::shared_ptr<ManualClock> clock;
};

// The service with its data directory and web root (web/) inside a TempDir, serving on a background
// thread until destroyed. Passwords are hashed with the cheapest argon2id limits, for speed.
class RunningService {
 public:
  explicit RunningService(ServiceSetup setup = {});
  ~RunningService();

  int port() const { return service_->port(); }
  app::Service& service() { return *service_; }
  std::filesystem::path data_dir() const { return dir_.path() / "data"; }
  const TempDir& dir() const { return dir_; }
  std::filesystem::path web_root() const { return dir_.path() / "web"; }
  httplib::Client client() const;
  // Stops serving and waits for the server thread; what the destructor does, made visible.
  void stop();

 private:
  TempDir dir_;
  std::unique_ptr<app::Service> service_;
  std::thread thread_;
};

inline constexpr const char* kIndexHtml = "<!doctype html><title>Vellumora</title><div id=root></div>";

// Sends `request` as is on a new connection and gives everything received until the server closes
// the connection or two seconds pass.
std::string raw_exchange(int port, const std::string& request);

// The status code in the first line of a raw response, or 0.
int raw_status(const std::string& response);

}  // namespace vmr::service::testing
