/*
 * Shows the announcement to anyone and lets administrators replace or remove it. Each handler
 * reads the audience from the "client" parameter, and that audience decides which announcement is
 * loaded, saved or removed. A replacement is parsed and checked completely before it is saved. All
 * three answer with an announcement in the same form, so a client can show the result of a change
 * without asking again.
 */
#include "api/announcement.h"

#include <array>
#include <utility>

#include "api/admin_access.h"
#include "api/auth_input.h"
#include "shell/announcement.h"

namespace vmr::service::api {
namespace {

using http::Outcome;
using http::Reply;
using http::Request;
using shell::Announcement;
using shell::Audience;

// Four short members; 2000 characters even as \u escapes of surrogate pairs stay well below this.
constexpr std::size_t kMaxAnnouncementBodyBytes = 64 * 1024;

// Only an absent "client" means the general announcement. An unknown value is refused instead of
// falling back to it, so a misspelt client in a PUT or DELETE cannot change what the general
// audience sees.
Outcome<Audience> audience_of(const Request& request) {
  std::optional<std::string> client = request.query("client");
  if (!client) return Audience::all;
  std::optional<Audience> audience = shell::parse_client_audience(*client);
  if (!audience) return http::bad_request("参数 client 只能是 desktop 或 web");
  return *audience;
}

// The member must be a real JSON boolean: 1 and "true" are refused, and null counts as missing.
// The end of the object is tested first because the iterator may not be read there.
Outcome<bool> boolean_member(const nlohmann::json& object, const std::string& name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return http::bad_request("缺少字段 " + name);
  if (!it->is_boolean()) return http::bad_request("字段 " + name + " 必须是布尔值");
  return it->get<bool>();
}

// Every member is required, so a PUT replaces the whole announcement and nothing of the former one
// is carried over.
Outcome<Announcement> announcement_of(const Request& request) {
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  Announcement announcement;
  // Each name is paired with the field it fills, and the first bad member ends the loop: the body
  // {} is answered with a complaint about "enabled" alone.
  for (auto [name, slot] : std::array{std::pair{"enabled", &announcement.enabled},
                                      std::pair{"maintenance", &announcement.maintenance},
                                      std::pair{"full_maintenance", &announcement.full_maintenance}}) {
    Outcome<bool> value = boolean_member(body.value(), name);
    if (!value) return std::move(value).problem();
    *slot = value.value();
  }
  Outcome<std::string> text = string_member(body.value(), "text", true);
  if (!text) return std::move(text).problem();
  // The checker's own message goes to the client, so it has to be worded for readers of the
  // console.
  if (vmr::Status checked = shell::check_announcement_text(text.value()); !checked) {
    return http::bad_request(checked.error().message);
  }
  announcement.text = std::move(text).value();
  return announcement;
}

Reply announcement_reply(const Announcement& announcement) {
  return Reply::json(shell::to_json(announcement)).with_header("Cache-Control", "no-store");
}

Outcome<Reply> show(const ApiContext& context, const Request& request) {
  Outcome<Audience> audience = audience_of(request);
  if (!audience) return std::move(audience).problem();
  vmr::Result<Announcement> announcement = context.database.with_connection(
      [&](db::Connection& connection) { return shell::load_announcement(connection, audience.value()); });
  if (!announcement) return http::internal_error(announcement.error(), "reading the announcement");
  return announcement_reply(announcement.value());
}

Outcome<Reply> replace(const ApiContext& context, const Request& request) {
  // Checked before the query and the body, so a caller who is no administrator gets 401 or 403
  // even when the input is malformed too.
  if (Outcome<accounts::User> admin = require_admin(context, request); !admin)
    return std::move(admin).problem();
  Outcome<Audience> audience = audience_of(request);
  if (!audience) return std::move(audience).problem();
  Outcome<Announcement> announcement = announcement_of(request);
  if (!announcement) return std::move(announcement).problem();
  std::int64_t now = context.clock.unix_seconds();
  vmr::Status saved = context.database.with_connection([&](db::Connection& connection) {
    return shell::save_announcement(connection, audience.value(), announcement.value(), now);
  });
  if (!saved) return http::internal_error(saved.error(), "storing the announcement");
  // This is the announcement as parsed above; it is not read back from the database.
  return announcement_reply(announcement.value());
}

Outcome<Reply> remove(const ApiContext& context, const Request& request) {
  if (Outcome<accounts::User> admin = require_admin(context, request); !admin)
    return std::move(admin).problem();
  Outcome<Audience> audience = audience_of(request);
  if (!audience) return std::move(audience).problem();
  // The removal and the reading share one connection. After the web client's own announcement is
  // removed, the reading falls back to the general one, and that is what the reply shows.
  vmr::Result<Announcement> now_shown =
      context.database.with_connection([&](db::Connection& connection) -> vmr::Result<Announcement> {
        // The return type is spelled out above because this branch returns an error and the last
        // line a Result, which the compiler could not reconcile by itself.
        if (vmr::Status removed = shell::remove_announcement(connection, audience.value()); !removed) {
          return removed.error();
        }
        return shell::load_announcement(connection, audience.value());
      });
  if (!now_shown) return http::internal_error(now_shown.error(), "removing an announcement");
  return announcement_reply(now_shown.value());
}

}  // namespace

void add_announcement_routes(http::Router& router, const ApiContext& context) {
  router.get("/api/announcement", [&context](const Request& r) { return show(context, r); });
  router.put(
      "/api/admin/announcement", [&context](const Request& r) { return replace(context, r); },
      http::RouteOptions{kMaxAnnouncementBodyBytes});
  router.del("/api/admin/announcement", [&context](const Request& r) { return remove(context, r); });
}

}  // namespace vmr::service::api
