// The HTTP server: the API routes, the website build and the rules every request goes through.
//
// One event loop serves every connection, so an open event stream or a slow client costs no thread;
// handlers, which do blocking database work, run on a bounded pool of workers while their connection
// waits suspended. Every request is checked first (malformed percent-encoding, NUL, ".." and overlong
// URIs, bad header names, ambiguous body framing are refused with 400), then paths under /api/ go to
// the router and everything else to the website. Every failure, whoever raises it, is answered by one
// renderer as {"detail": "..."} with its status; an exception escaping a handler becomes a 500 whose
// body reveals nothing of it. Each request is logged as one line on stderr. Every response carries
// "X-Content-Type-Options: nosniff". The bounds on connections are in ServerLimits.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "core/result.h"
#include "core/unique_fd.h"
#include "http/limits.h"
#include "http/router.h"
#include "http/shutdown_signal.h"
#include "http/static_site.h"

struct MHD_Daemon;

namespace vmr::service::http {

struct ServerCore;
class ConnectionDeadlines;

class Server {
 public:
  // `shutdown` must outlive the server; stop() raises it so that streams end early.
  Server(Router router, StaticSite site, ShutdownSignal& shutdown, ServerLimits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds `host`:`port` (port 0 picks a free port) and gives the port bound; connections queue from
  // then on. Call once, before run().
  vmr::Result<int> bind(const std::string& host, int port);
  // Serves until stop() is called. An error when serving cannot start.
  vmr::Status run();
  // Ends run(): raises the shutdown signal, stops accepting, ends open streams and connections and
  // waits until run() has returned, within about two seconds whatever the clients do. Thread-safe;
  // harmless when run() was never called or has already returned.
  void stop();

  // Callbacks of the event loop (public for the C trampolines only).
  struct Callbacks;

 private:
  void tear_down(MHD_Daemon* daemon);

  std::unique_ptr<ServerCore> core_;
  std::unique_ptr<ConnectionDeadlines> deadlines_;
  vmr::UniqueFd listener_;
  bool ipv6_ = false;

  std::mutex state_mutex_;
  std::condition_variable state_changed_;
  bool running_ = false;
  bool stopping_ = false;
};

}  // namespace vmr::service::http
