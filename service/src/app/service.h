// The running service, assembled: data directory, database, API routes and HTTP server.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "api/context.h"
#include "app/options.h"
#include "core/result.h"
#include "db/database.h"
#include "http/router.h"
#include "http/server.h"
#include "http/shutdown_signal.h"

namespace vmr::service::app {

class Service {
  // Only start() can make a Service: the constructor needs this private key.
  struct Key {
    explicit Key() = default;
  };

 public:
  // Extra routes for tests, added after the API's own.
  using ExtraRoutes = std::function<void(http::Router&)>;

  // Prepares the data directory, opens and migrates the database, builds the routes and binds the
  // listening socket. Connections are accepted (queued) from here on; run() serves them.
  static vmr::Result<std::unique_ptr<Service>> start(const Options& options, const ExtraRoutes& extra = {});

  Service(Key, const Options& options, std::unique_ptr<db::Database> database);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  int port() const { return port_; }
  // "http://HOST:PORT" (IPv6 addresses in brackets).
  std::string origin() const;
  const http::StaticSite& site() const { return site_; }

  // Serves until stop(); blocks the calling thread.
  vmr::Status run() { return server_->run(); }
  // Thread-safe; ends run() and waits for it to return.
  void stop() { server_->stop(); }

 private:
  Options options_;
  http::ShutdownSignal shutdown_;
  std::unique_ptr<db::Database> database_;
  api::ApiContext context_;
  http::StaticSite site_;
  std::unique_ptr<http::Server> server_;
  int port_ = 0;
};

// The name of the database file inside the data directory.
inline constexpr const char* kDatabaseFileName = "vellumora.db";

}  // namespace vmr::service::app
