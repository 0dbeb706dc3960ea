// The table of API routes. Each area of the API adds its routes here at start-up; the server asks it
// which handler answers a method and path.
//
// Patterns are absolute paths under /api/ whose segments are literals or placeholders "{name}", a
// placeholder matching exactly one non-empty segment: "/api/papers/{id}/annotations". Not thread-safe
// while routes are being added; read-only (and safe to share) once the server runs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "http/problem.h"
#include "http/reply.h"
#include "http/request.h"

namespace vmr::service::http {

// JSON bodies; a route that takes uploads raises its own limit.
inline constexpr std::size_t kDefaultMaxBodyBytes = 1024 * 1024;

struct RouteOptions {
  std::size_t max_body_bytes = kDefaultMaxBodyBytes;
  // The handler reads the body itself through Request::streamed_body() (see http/streamed_body.h)
  // instead of receiving it whole.
  bool streamed_body = false;
};

// Must not throw for expected failures: those are Problems. An exception still becomes a 500.
using Handler = std::function<Outcome<Reply>(const Request&)>;

class Router {
 public:
  struct Route {
    std::string method;
    std::string pattern;
    std::vector<std::string> segments;
    Handler handler;
    RouteOptions options;
  };
  struct Match {
    const Route* route = nullptr;
    PathParams params;
  };

  // Throws std::logic_error for a malformed pattern or a method and pattern added twice: both are
  // mistakes in the program, found the first time it starts.
  void add(std::string method, std::string pattern, Handler handler, RouteOptions options = {});
  void get(std::string pattern, Handler handler) { add("GET", std::move(pattern), std::move(handler)); }
  void post(std::string pattern, Handler handler, RouteOptions options = {}) {
    add("POST", std::move(pattern), std::move(handler), options);
  }
  void put(std::string pattern, Handler handler, RouteOptions options = {}) {
    add("PUT", std::move(pattern), std::move(handler), options);
  }
  void patch(std::string pattern, Handler handler, RouteOptions options = {}) {
    add("PATCH", std::move(pattern), std::move(handler), options);
  }
  void del(std::string pattern, Handler handler) { add("DELETE", std::move(pattern), std::move(handler)); }

  // The route for `method` (HEAD is served by GET routes) and the decoded `path`. Fails with 404 when
  // no pattern matches the path, and with 405 plus an Allow header when patterns match but none for
  // this method.
  Outcome<Match> match(std::string_view method, std::string_view path) const;

  // The largest body any route accepts.
  std::size_t largest_body_limit() const;

 private:
  std::vector<Route> routes_;
};

// True for "/api" and everything below "/api/": paths that never fall back to the website.
bool is_api_path(std::string_view path);

}  // namespace vmr::service::http
