// What every request on a running server shares: routes, website, limits, the worker pool, the table
// of suspended connections and the open streams. Internal to the server.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "http/limits.h"
#include "http/push_stream.h"
#include "http/router.h"
#include "http/shutdown_signal.h"
#include "http/static_site.h"
#include "http/suspensions.h"
#include "http/worker_pool.h"

namespace vmr::service::http {

struct ServerCore {
  ServerCore(Router router_in, StaticSite site_in, ShutdownSignal& shutdown_in, ServerLimits limits_in)
      : router(std::move(router_in)),
        site(std::move(site_in)),
        shutdown(shutdown_in),
        limits(limits_in),
        pool(limits.worker_threads, limits.max_queued_requests) {}

  // Remembers an open stream so that stopping can end it.
  void track(const std::shared_ptr<PushStream>& stream);
  // Ends every open stream.
  void cancel_streams();

  Router router;
  StaticSite site;
  ShutdownSignal& shutdown;
  ServerLimits limits;
  Suspensions suspensions;
  WorkerPool pool;

 private:
  std::mutex streams_mutex_;
  std::vector<std::weak_ptr<PushStream>> streams_;
};

}  // namespace vmr::service::http
