/*
 * Answers the requests that list, show, change and delete papers, leaving the work itself to the
 * library's paper store. A handler first settles who is calling and which id the path names, then
 * reads the body if it needs one, and then makes one store call with the user id and the paper or
 * group id, or the user id alone for favorites. The first problem on that path becomes the answer.
 * Single papers are sent as JSON through paper_reply, while lists arrive as ready-made JSON text
 * with an ETag and can be answered with 304.
 */
#include "api/papers.h"

#include "api/auth_input.h"
#include "api/library_input.h"
#include "api/route_binding.h"
#include "library/library.h"

namespace vmr::service::api {
namespace {

using http::Outcome;
using http::Reply;
using http::Request;

// A Chinese title of 1024 characters is at most 4 KiB of UTF-8; the rest are short fields.
constexpr std::size_t kMaxPaperBodyBytes = 16 * 1024;

http::Problem paper_not_found() { return http::Problem{404, library::kPaperNotFound, {}, false}; }

// Takes the store's outcome directly, so that a handler can end with its store call and a refusal
// by the store passes through unchanged.
Outcome<Reply> paper_reply(Outcome<library::Paper> paper) {
  if (!paper) return std::move(paper).problem();
  return Reply::json(library::to_json(paper.value()));
}

// The list, or 304 when the client holds its current version. The answer stays out of HTTP caches
// (the server's no-store default): a client keeps the list it was given itself.
Outcome<Reply> list_reply(Outcome<library::PaperListText> papers) {
  if (!papers) return std::move(papers).problem();
  library::PaperListText& list = papers.value();
  // No JSON text means that the client's version is current, which is different from an empty
  // list: that one still has a text and is sent with 200.
  Reply reply = list.json ? Reply{} : Reply::empty(304);
  if (list.json) {
    reply.content_type = "application/json";
    reply.body = std::move(*list.json);
  }
  // Set on the 304 as well as on the full answer, so the client has a version to send next time in
  // both cases.
  reply.with_header("ETag", std::move(list.etag));
  return reply;
}

// A request without the header is passed on as "", so the store calls always get a string.
std::string if_none_match(const Request& request) { return request.header("If-None-Match").value_or(""); }

// The caller and the paper id of the path; a malformed id is a paper that does not exist.
struct Target {
  std::int64_t user_id = 0;
  std::int64_t id = 0;
};

// `missing` is the answer to a malformed id, because the same path member names a group on one
// route and a paper on the others. The caller is checked first, so a bad token is reported before
// a bad id.
Outcome<Target> target(const ApiContext& context, const Request& request, http::Problem missing) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  std::optional<std::int64_t> id = path_id(request, "id");
  if (!id) return missing;
  return Target{user.value().id, *id};
}

// Collects only the members that the body names. One invalid member refuses the whole request, so
// no change is applied in part.
Outcome<library::PaperChanges> read_changes(const Request& request) {
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  const nlohmann::json& object = body.value();
  library::PaperChanges changes;
  // A null filename counts as absent, since a paper's file name can't be cleared; compare title_zh
  // below, where null has a meaning.
  if (object.contains("filename") && !object.at("filename").is_null()) {
    Outcome<std::string> filename = string_member(object, "filename", true);
    if (!filename) return std::move(filename).problem();
    changes.filename = std::move(filename).value();
  }
  Outcome<std::optional<std::int64_t>> group = id_member(object, "group_id");
  if (!group) return std::move(group).problem();
  changes.group_id = group.value();
  // Presence alone decides: {} leaves changes.title_zh unset, while {"title_zh": null} sets it to
  // "".
  if (object.contains("title_zh")) {
    // null clears the title, like "".
    Outcome<std::string> title = string_member(object, "title_zh", false);
    if (!title) return std::move(title).problem();
    changes.title_zh = std::move(title).value();
  }
  return changes;
}

Outcome<Reply> list_group(const ApiContext& context, const Request& request) {
  Outcome<Target> group = target(context, request, http::Problem{404, library::kGroupNotFound, {}, false});
  if (!group) return std::move(group).problem();
  // The version that the client holds goes down with the query, so the store decides whether a
  // list text is needed at all.
  return list_reply(context.library->papers().in_group_json(group.value().user_id, group.value().id,
                                                            if_none_match(request)));
}

Outcome<Reply> list_favorites(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  return list_reply(context.library->papers().favorites_json(user.value().id, if_none_match(request)));
}

Outcome<Reply> get(const ApiContext& context, const Request& request) {
  Outcome<Target> paper = target(context, request, paper_not_found());
  if (!paper) return std::move(paper).problem();
  return paper_reply(context.library->papers().get(paper.value().user_id, paper.value().id));
}

// Token and path are settled before the body is read, so 401 and a malformed id's 404 win over a
// 400. Whether the paper exists is found out only by the store call, after the body has been
// accepted.
Outcome<Reply> update(const ApiContext& context, const Request& request) {
  Outcome<Target> paper = target(context, request, paper_not_found());
  if (!paper) return std::move(paper).problem();
  Outcome<library::PaperChanges> changes = read_changes(request);
  if (!changes) return std::move(changes).problem();
  return paper_reply(
      context.library->papers().update(paper.value().user_id, paper.value().id, changes.value()));
}

Outcome<Reply> favorite(const ApiContext& context, const Request& request) {
  Outcome<Target> paper = target(context, request, paper_not_found());
  if (!paper) return std::move(paper).problem();
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  // The body carries the wanted state, not a toggle, so sending the same request twice leaves the
  // flag as the first one set it.
  Outcome<bool> flag = boolean_member(body.value(), "is_favorite");
  if (!flag) return std::move(flag).problem();
  return paper_reply(
      context.library->papers().set_favorite(paper.value().user_id, paper.value().id, flag.value()));
}

Outcome<Reply> remove(const ApiContext& context, const Request& request) {
  Outcome<Target> paper = target(context, request, paper_not_found());
  if (!paper) return std::move(paper).problem();
  Outcome<vmr::Ok> removed = context.library->papers().remove(paper.value().user_id, paper.value().id);
  if (!removed) return std::move(removed).problem();
  // Success has no body, unlike the other changes, which answer with the paper.
  return Reply::empty(204);
}

// Reads nothing from the request body: the token and the path id are all it needs, and the answer
// is the paper that the store call returns.
Outcome<Reply> generate_title(const ApiContext& context, const Request& request) {
  Outcome<Target> paper = target(context, request, paper_not_found());
  if (!paper) return std::move(paper).problem();
  return paper_reply(
      context.library->papers().generate_chinese_title(paper.value().user_id, paper.value().id));
}

}  // namespace

// The handlers keep using `context` after this returns, so it must outlive the router. The small
// body limit goes to the PATCH and POST routes; a new route that reads JSON needs it too.
void add_paper_routes(http::Router& router, const ApiContext& context) {
  const http::RouteOptions small{kMaxPaperBodyBytes};
  router.get("/api/groups/{id}/papers", bound(context, list_group));
  router.get("/api/library/favorites", bound(context, list_favorites));
  router.get("/api/papers/{id}", bound(context, get));
  router.patch("/api/papers/{id}", bound(context, update), small);
  router.patch("/api/papers/{id}/favorite", bound(context, favorite), small);
  router.del("/api/papers/{id}", bound(context, remove));
  router.post("/api/papers/{id}/title-zh/generate", bound(context, generate_title), small);
}

}  // namespace vmr::service::api
