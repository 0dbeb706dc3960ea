// The HTTP server: the API routes, the website build and the rules every request goes through.
//
// Every request is checked first (malformed percent-encoding, NUL, ".." and overlong URIs are
// refused with 400), then paths under /api/ go to the router and everything else to the website.
// Every failure, whoever raises it, is answered by one renderer as {"detail": "..."} with its status;
// an exception escaping a handler becomes a 500 whose body reveals nothing of it. Each request is
// logged as one line on stderr. Every response carries "X-Content-Type-Options: nosniff".
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "core/result.h"
#include "http/router.h"
#include "http/shutdown_signal.h"
#include "http/static_site.h"

namespace httplib {
class Server;
class ContentReader;
struct Request;
struct Response;
}  // namespace httplib

namespace vmr::service::http {

// Connections are served one per worker thread for as long as they stay open, and event streams stay
// open for minutes, so there are more workers than cores.
inline constexpr std::size_t kWorkerThreads = 32;

class Server {
 public:
  // `shutdown` must outlive the server; stop() raises it so that streams end early.
  Server(Router router, StaticSite site, ShutdownSignal& shutdown);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds `host`:`port` (port 0 picks a free port) and gives the port bound. Call once, before run().
  vmr::Result<int> bind(const std::string& host, int port);
  // Serves until stop() is called. An error when serving fails for another reason.
  vmr::Status run();
  // Ends run(): raises the shutdown signal, stops accepting, ends open connections and waits until
  // run() has returned. Thread-safe; harmless when run() was never called or has already returned.
  void stop();

 private:
  void set_up();
  void answer(const httplib::Request& raw, httplib::Response& response, const httplib::ContentReader* reader);
  Outcome<Reply> route(const httplib::Request& raw, const httplib::ContentReader* reader);
  Outcome<Reply> route_streamed(const httplib::Request& raw, const httplib::ContentReader& reader,
                                const Router::Route& route, PathParams params);

  Router router_;
  StaticSite site_;
  ShutdownSignal& shutdown_;
  std::unique_ptr<httplib::Server> server_;

  std::mutex state_mutex_;
  std::condition_variable state_changed_;
  bool running_ = false;
  bool stopping_ = false;
};

}  // namespace vmr::service::http
