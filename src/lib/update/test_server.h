// Test helper: a loopback stand-in for the service's releases (manifest and archive).
#pragma once

#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vmr::testing {

// Each test sets what the endpoints answer.
class UpdateServer {
 public:
  // The handlers run on the server's threads and hold the mutex for the whole answer. A test can
  // therefore replace an answer while the server runs, but an answer must not call a setter, or it
  // would deadlock.
  UpdateServer() {
    server_.Get("/releases/linux/latest.json", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      manifest_(response);
    });
    server_.Get("/build.tar.gz", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      archive_(response);
    });
    // Binding happens before the thread starts, so `origin` has the real port as soon as the
    // constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~UpdateServer() {
    // Stopping ends the listening call; without it the join would wait forever.
    server_.stop();
    thread_.join();
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void on_manifest(std::function<void(httplib::Response&)> answer) {
    std::lock_guard lock(mutex_);
    manifest_ = std::move(answer);
  }
  void on_archive(std::function<void(httplib::Response&)> answer) {
    std::lock_guard lock(mutex_);
    archive_ = std::move(answer);
  }

 private:
  httplib::Server server_;
  std::mutex mutex_;
  // Until a test sets an answer, the manifest says there is no release and the archive is not
  // found.
  std::function<void(httplib::Response&)> manifest_ = [](httplib::Response& r) { r.status = 204; };
  std::function<void(httplib::Response&)> archive_ = [](httplib::Response& r) { r.status = 404; };
  int port_ = 0;
  std::thread thread_;
};

}  // namespace vmr::testing
