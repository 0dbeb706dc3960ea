// What the API modules get to work with: the shared parts of the running service.
#pragma once

#include "db/database.h"
#include "http/shutdown_signal.h"

namespace vmr::service::api {

struct ApiContext {
  db::Database& database;
  // Raised when the service stops; long-running answers (streams) end early when it is.
  const http::ShutdownSignal& shutdown;
  // Serve the /api/_test/ endpoints that end-to-end tests drive.
  bool test_endpoints = false;
};

}  // namespace vmr::service::api
