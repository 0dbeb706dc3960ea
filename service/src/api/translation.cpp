/*
 * Answers the translation requests of signed-in users. Each handler first turns the request into a
 * user and the ids from its path, then reads the mode or text it needs, and passes these to
 * context.translations or, for a snippet, to translate_snippet. Every step gives an Outcome, and
 * the first one that failed becomes the answer, so later steps can rely on the values before them.
 * The handlers keep nothing between requests; add_translation_routes ties them to their paths and
 * body limits.
 */
#include "api/translation.h"

#include "api/auth_input.h"
#include "api/library_input.h"
#include "api/route_binding.h"
#include "library/papers.h"
#include "translation/jobs.h"
#include "translation/snippets.h"

namespace vmr::service::api {
namespace {

using http::Outcome;
using http::Reply;
using http::Request;

constexpr std::size_t kMaxStartRequestBytes = 4 * 1024;
constexpr std::size_t kMaxSnippetRequestBytes = 64 * 1024;

http::Problem paper_not_found() { return http::Problem{404, library::kPaperNotFound, {}, false}; }

struct Target {
  accounts::User user;
  std::int64_t paper_id = 0;
};

// The user is checked before the id, so a request without a valid sign-in gets that problem
// whatever its path holds. Only the form of the id is checked here: whether the paper exists for
// this user is left to the call that receives both.
Outcome<Target> target_of(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  std::optional<std::int64_t> paper_id = path_id(request, "id");
  if (!paper_id) return paper_not_found();
  return Target{std::move(user).value(), *paper_id};
}

struct JobTarget {
  Target paper;
  std::int64_t job_id = 0;
};

// Checks in the order user, paper id, job id. An unusable job id gives the same 404 code as a job
// that is not found, not a complaint about its form.
Outcome<JobTarget> job_target_of(const ApiContext& context, const Request& request) {
  Outcome<Target> target = target_of(context, request);
  if (!target) return std::move(target).problem();
  std::optional<std::int64_t> job_id = path_id(request, "jobId");
  if (!job_id) return http::Problem{404, translation::kJobNotFound, {}, false};
  return JobTarget{std::move(target).value(), *job_id};
}

Outcome<Reply> as_reply(Outcome<nlohmann::json> answer, int status = 200) {
  if (!answer) return std::move(answer).problem();
  return Reply::json(answer.value(), status);
}

Outcome<Reply> state(const ApiContext& context, const Request& request) {
  Outcome<Target> target = target_of(context, request);
  if (!target) return std::move(target).problem();
  const std::string mode = request.query("mode").value_or("ai");
  return as_reply(context.translations->state(target.value().user, target.value().paper_id, mode));
}

Outcome<Reply> start(const ApiContext& context, const Request& request) {
  Outcome<Target> target = target_of(context, request);
  if (!target) return std::move(target).problem();
  std::string mode = "ai";
  // The body is optional: with none, or with an empty "mode", the job starts in "ai" mode. An
  // empty body must skip read_json_object, since empty text is not a JSON object.
  if (!request.body().empty()) {
    Outcome<nlohmann::json> body = read_json_object(request);
    if (!body) return std::move(body).problem();
    Outcome<std::string> given = string_member(body.value(), "mode", false);
    if (!given) return std::move(given).problem();
    if (!given.value().empty()) mode = given.value();
  }
  // 201 because a start creates something; the other handlers keep the default 200 of as_reply.
  return as_reply(context.translations->start(target.value().user, target.value().paper_id, mode), 201);
}

Outcome<Reply> job(const ApiContext& context, const Request& request) {
  Outcome<JobTarget> target = job_target_of(context, request);
  if (!target) return std::move(target).problem();
  const JobTarget& at = target.value();
  return as_reply(context.translations->job(at.paper.user, at.paper.paper_id, at.job_id));
}

Outcome<Reply> cancel(const ApiContext& context, const Request& request) {
  Outcome<JobTarget> target = job_target_of(context, request);
  if (!target) return std::move(target).problem();
  const JobTarget& at = target.value();
  return as_reply(context.translations->cancel(at.paper.user, at.paper.paper_id, at.job_id));
}

Outcome<Reply> asset(const ApiContext& context, const Request& request) {
  Outcome<JobTarget> target = job_target_of(context, request);
  if (!target) return std::move(target).problem();
  const JobTarget& at = target.value();
  Outcome<std::filesystem::path> path = context.translations->asset(
      at.paper.user, at.paper.paper_id, at.job_id, std::string(request.path_param("asset")));
  if (!path) return std::move(path).problem();
  vmr::Result<Reply> reply = Reply::file_at(path.value(), "image/png");
  // The service named a path, but the file cannot be served from it. The client sees a plain 404
  // and the underlying error is dropped.
  if (!reply) return http::Problem{404, translation::kAssetNotFound, {}, false};
  // "private" keeps the image out of shared caches, as it belongs to one user's paper; the browser
  // may reuse it for 86400 seconds, which is 24 hours.
  return std::move(reply).value().with_header("Cache-Control", "private, max-age=86400");
}

Outcome<Reply> translate_text(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  // The flag makes "text" required, while "mode" below may be left out and then means "ai".
  Outcome<std::string> text = string_member(body.value(), "text", true);
  if (!text) return std::move(text).problem();
  Outcome<std::string> mode = string_member(body.value(), "mode", false);
  if (!mode) return std::move(mode).problem();
  return as_reply(translation::translate_snippet(*context.ai, user.value(), text.value(),
                                                 mode.value().empty() ? "ai" : mode.value()));
}

}  // namespace

void add_translation_routes(http::Router& router, const ApiContext& context) {
  // The names in braces must match what the handlers look up: "id", "jobId" and "asset".
  const std::string base = "/api/papers/{id}/translation-document";
  router.get(base, bound(context, state));
  router.post(base, bound(context, start), http::RouteOptions{kMaxStartRequestBytes});
  router.get(base + "/jobs/{jobId}", bound(context, job));
  router.post(base + "/jobs/{jobId}/cancel", bound(context, cancel),
              http::RouteOptions{kMaxStartRequestBytes});
  router.get(base + "/jobs/{jobId}/assets/{asset}", bound(context, asset));
  router.post("/api/translate-text", bound(context, translate_text),
              http::RouteOptions{kMaxSnippetRequestBytes});
}

}  // namespace vmr::service::api
