/*
 * Turns a request into a page key and adds one to that page's counter for the current UTC day. The
 * key comes from the "path" parameter or else from the Referer, and an empty key means the view is
 * left out without an error.
 */
#include "api/analytics.h"

#include "shell/page_views.h"

namespace vmr::service::api {
namespace {

using http::Outcome;
using http::Reply;
using http::Request;

// The body is ignored; a page that sends one anyway should not cost more than this to drain.
constexpr std::size_t kMaxPageViewBodyBytes = 16 * 1024;

// The key to count, nullopt when this view is not counted.
Outcome<std::optional<std::string>> page_of(const Request& request) {
  // "path" wins over the Referer. A bad value is refused because the caller named the page itself;
  // the same failure for a Referer below only leaves the view uncounted.
  if (std::optional<std::string> path = request.query("path")) {
    vmr::Result<std::string> key = shell::page_key(*path);
    if (!key) return http::bad_request(key.error().message);
    return std::optional<std::string>(std::move(key).value());
  }
  std::optional<std::string> referer = request.header("Referer");
  std::optional<std::string> path = referer ? shell::referer_path(*referer) : std::nullopt;
  if (!path) return std::optional<std::string>();
  vmr::Result<std::string> key = shell::page_key(*path);
  if (!key) return std::optional<std::string>();
  return std::optional<std::string>(std::move(key).value());
}

Outcome<Reply> record(const ApiContext& context, const Request& request) {
  Outcome<std::optional<std::string>> key = page_of(request);
  if (!key) return std::move(key).problem();
  // The empty key must be tested first, since the second test reads its value.
  if (!key.value() || !shell::counts_as_page_view(*key.value())) return Reply::empty(204);
  std::string day = shell::utc_day(context.clock.unix_seconds());
  vmr::Result<bool> counted = context.database.with_connection(
      [&](db::Connection& connection) { return shell::record_page_view(connection, day, *key.value()); });
  // Only a failed call is an error. The bool inside is not looked at, so a view that was not
  // counted also gets 204.
  if (!counted) return http::internal_error(counted.error(), "counting a page view");
  return Reply::empty(204);
}

}  // namespace

void add_analytics_routes(http::Router& router, const ApiContext& context) {
  router.post(
      "/api/analytics/pageview", [&context](const Request& r) { return record(context, r); },
      http::RouteOptions{kMaxPageViewBodyBytes});
}

}  // namespace vmr::service::api
