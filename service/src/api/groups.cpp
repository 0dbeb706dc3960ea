/*
 * Turns requests on the group endpoints into calls on the library's group store, and the results
 * into JSON. Handlers resolve the caller first, then the path id and then the body where they use
 * them, and the first step that yields a problem ends the request with it. The caller's id goes
 * into every store call, so the store can tell whose groups are meant.
 */
#include "api/groups.h"

#include "api/auth_input.h"
#include "api/library_input.h"
#include "library/library.h"

namespace vmr::service::api {
namespace {

using http::Outcome;
using http::Reply;
using http::Request;

// Group bodies are a name and two numbers.
constexpr std::size_t kMaxGroupBodyBytes = 16 * 1024;

http::Problem group_not_found() { return http::Problem{404, library::kGroupNotFound, {}, false}; }

// Starting from an explicit array makes an empty result serialize as [] and not as null.
nlohmann::json groups_json(const std::vector<library::Group>& groups) {
  nlohmann::json list = nlohmann::json::array();
  for (const library::Group& group : groups) list.push_back(library::to_json(group));
  return list;
}

// Common ending of create, rename and move. A refusal passes through with its own status; `status`
// applies to success only, which is how create answers 201 while the other two keep 200.
Outcome<Reply> group_reply(Outcome<library::Group> group, int status = 200) {
  if (!group) return std::move(group).problem();
  return Reply::json(library::to_json(group.value()), status);
}

Outcome<Reply> list(const ApiContext& context, library::Groups& groups, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  Outcome<std::vector<library::Group>> listed = groups.list(user.value().id);
  if (!listed) return std::move(listed).problem();
  return Reply::json(groups_json(listed.value()));
}

Outcome<Reply> create(const ApiContext& context, library::Groups& groups, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  Outcome<std::string> name = string_member(body.value(), "name", true);
  if (!name) return std::move(name).problem();
  // An absent parent and a null one both arrive as nullopt, so a body with only a name asks for a
  // top-level group.
  Outcome<std::optional<std::int64_t>> parent = id_member(body.value(), "parent_id");
  if (!parent) return std::move(parent).problem();
  return group_reply(groups.create(user.value().id, name.value(), parent.value()), 201);
}

Outcome<Reply> rename(const ApiContext& context, library::Groups& groups, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  std::optional<std::int64_t> id = path_id(request, "id");
  // An id such as "abc" or "0" can name no group, so it is answered like a missing one, before the
  // body is looked at.
  if (!id) return group_not_found();
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  Outcome<std::string> name = string_member(body.value(), "name", true);
  if (!name) return std::move(name).problem();
  return group_reply(groups.rename(user.value().id, *id, name.value()));
}

Outcome<Reply> move(const ApiContext& context, library::Groups& groups, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  std::optional<std::int64_t> id = path_id(request, "id");
  if (!id) return group_not_found();
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  // A missing parent would silently move the group to the top level.
  if (!body.value().contains("parent_id"))
    return http::bad_request("缺少字段 parent_id（移到顶层请传 null）");
  // After the presence check, nullopt can only come from an explicit null, which means the top
  // level.
  Outcome<std::optional<std::int64_t>> parent = id_member(body.value(), "parent_id");
  if (!parent) return std::move(parent).problem();
  // The position may be left out, in which case the store receives nullopt. Zero and negative
  // numbers pass this reader too, so a check of the range is up to the store.
  Outcome<std::optional<std::int64_t>> position = integer_member(body.value(), "position");
  if (!position) return std::move(position).problem();
  return group_reply(groups.move(user.value().id, *id, parent.value(), position.value()));
}

Outcome<Reply> remove(const ApiContext& context, library::Groups& groups, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  std::optional<std::int64_t> id = path_id(request, "id");
  if (!id) return group_not_found();
  // Yields a list of ids, not a single flag, because subgroups go together with their parent.
  Outcome<std::vector<std::int64_t>> deleted = groups.remove(user.value().id, *id);
  if (!deleted) return std::move(deleted).problem();
  return Reply::json({{"deleted", deleted.value()}});
}

}  // namespace

void add_group_routes(http::Router& router, const ApiContext& context) {
  // Fetched once here and captured by reference, so the context's library must be set before the
  // routes are added.
  library::Groups& groups = context.library->groups();
  const http::RouteOptions small{kMaxGroupBodyBytes};
  router.get("/api/groups", [&context, &groups](const Request& r) { return list(context, groups, r); });
  router.post(
      "/api/groups", [&context, &groups](const Request& r) { return create(context, groups, r); }, small);
  router.patch(
      "/api/groups/{id}", [&context, &groups](const Request& r) { return rename(context, groups, r); },
      small);
  router.patch(
      "/api/groups/{id}/move", [&context, &groups](const Request& r) { return move(context, groups, r); },
      small);
  router.del("/api/groups/{id}",
             [&context, &groups](const Request& r) { return remove(context, groups, r); });
}

}  // namespace vmr::service::api
