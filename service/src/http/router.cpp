/*
 * Stores API routes with their patterns already split into segments, and finds a handler by
 * splitting the request path the same way and comparing segment by segment. Routes are tried in
 * the order they were added and the first that fits both path and method wins, so a literal route
 * must be added before a placeholder route that would also fit. A match points into the route
 * table, so adding a route afterwards can leave that pointer dangling.
 */
#include "http/router.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace vmr::service::http {
namespace {

// "/api/papers/12" gives "api", "papers", "12". A trailing slash adds an empty last segment, so
// "/api/papers/" has three segments and does not fit the pattern "/api/papers".
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> segments;
  std::size_t start = 1;  // skip the leading "/"
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    segments.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

bool is_placeholder(const std::string& segment) {
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

std::optional<PathParams> match_segments(const std::vector<std::string>& pattern,
                                         const std::vector<std::string>& path) {
  if (pattern.size() != path.size()) return std::nullopt;
  PathParams params;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (is_placeholder(pattern[i])) {
      if (path[i].empty()) return std::nullopt;
      params.emplace_back(pattern[i].substr(1, pattern[i].size() - 2), path[i]);
    } else if (pattern[i] != path[i]) {
      return std::nullopt;
    }
  }
  return params;
}

}  // namespace

bool is_api_path(std::string_view path) { return path == "/api" || path.starts_with("/api/"); }

void Router::add(std::string method, std::string pattern, Handler handler, RouteOptions options) {
  // The prefix test comes first, so the pattern is known not to be empty when back() reads it.
  if (!pattern.starts_with("/api/") || pattern.find("//") != std::string::npos || pattern.back() == '/') {
    throw std::logic_error("route pattern must be an absolute path under /api/: " + pattern);
  }
  for (const Route& route : routes_) {
    if (route.method == method && route.pattern == pattern) {
      throw std::logic_error("route added twice: " + method + " " + pattern);
    }
  }
  std::vector<std::string> segments = split_path(pattern);
  routes_.push_back(
      Route{std::move(method), std::move(pattern), std::move(segments), std::move(handler), options});
}

Outcome<Router::Match> Router::match(std::string_view method, std::string_view path) const {
  std::string_view wanted = method == "HEAD" ? std::string_view("GET") : method;
  std::vector<std::string> segments = split_path(path);
  std::vector<std::string> allowed;
  for (const Route& route : routes_) {
    std::optional<PathParams> params = match_segments(route.segments, segments);
    if (!params) continue;
    if (route.method == wanted) return Match{&route, std::move(*params)};
    // Reached when the path fits but the method does not; the loop goes on, because a later route
    // may still serve the method.
    allowed.push_back(route.method);
    if (route.method == "GET") allowed.emplace_back("HEAD");
  }
  if (allowed.empty()) return not_found();

  // std::unique drops only neighbouring duplicates, hence the sort. A path with GET and DELETE
  // routes yields "DELETE, GET, HEAD".
  std::sort(allowed.begin(), allowed.end());
  allowed.erase(std::unique(allowed.begin(), allowed.end()), allowed.end());
  std::string allow;
  for (const std::string& name : allowed) allow += (allow.empty() ? "" : ", ") + name;
  return Problem{405, "Method Not Allowed", {{"Allow", allow}}, false};
}

std::size_t Router::largest_body_limit() const {
  // Starting from the default keeps the result at 1 MiB or more, even with an empty table.
  std::size_t largest = kDefaultMaxBodyBytes;
  for (const Route& route : routes_) largest = std::max(largest, route.options.max_body_bytes);
  return largest;
}

}  // namespace vmr::service::http
