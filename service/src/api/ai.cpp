/*
 * Lists the models and the summary modes, and starts paper summaries that are answered as an event
 * stream. Each handler asks for a signed-in user first. A summary request then has its path id and
 * body members checked in turn before the engine is started, so a refusal up to that point is an
 * ordinary error reply and never an event inside a stream.
 */
#include "api/ai.h"

#include "ai/engine.h"
#include "api/auth_input.h"
#include "api/library_input.h"
#include "api/route_binding.h"
#include "library/papers.h"

namespace vmr::service::api {
namespace {

using http::Outcome;
using http::Reply;
using http::Request;

constexpr std::size_t kMaxSummaryRequestBytes = 4 * 1024;

Outcome<Reply> models(const ApiContext& context, const Request& request) {
  if (Outcome<accounts::User> user = context.require_user(request); !user) return std::move(user).problem();
  nlohmann::json list = nlohmann::json::array();
  for (const ai::ModelEntry& entry : context.ai->models()) {
    list.push_back({{"model", entry.model}, {"supports_vision", entry.supports_vision}});
  }
  return Reply::json(list);
}

Outcome<Reply> summary_modes(const ApiContext& context, const Request& request) {
  if (Outcome<accounts::User> user = context.require_user(request); !user) return std::move(user).problem();
  nlohmann::json list = nlohmann::json::array();
  for (const ai::SummaryMode& mode : ai::summary_modes()) {
    list.push_back({{"key", mode.key}, {"title", mode.title}, {"description", mode.description}});
  }
  return Reply::json(list);
}

Outcome<Reply> summarize_stream(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  std::optional<std::int64_t> paper_id = path_id(request, "id");
  // An id that cannot be read gets the same answer as a paper that is not there.
  if (!paper_id) return http::Problem{404, library::kPaperNotFound, {}, false};
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  Outcome<std::string> model = string_member(body.value(), "model", false);
  if (!model) return std::move(model).problem();
  Outcome<std::string> mode = string_member(body.value(), "summary_type", false);
  if (!mode) return std::move(mode).problem();
  // An empty summary_type falls back to "academic_summary". An empty model gets no default here
  // and goes to start_summary as it is.
  std::string mode_key = mode.value().empty() ? "academic_summary" : mode.value();
  Outcome<std::shared_ptr<http::PushStream>> stream =
      context.ai->start_summary(user.value(), *paper_id, model.value(), mode_key);
  // The streamed reply is built only after this check, so a refused start still has its own status
  // code.
  if (!stream) return std::move(stream).problem();
  // X-Accel-Buffering "no" tells nginx to pass the events on at once; a buffering proxy could hold
  // them back until the summary is finished.
  return Reply::streamed("text/event-stream; charset=utf-8", std::move(stream).value())
      .with_header("Cache-Control", "no-store")
      .with_header("X-Accel-Buffering", "no");
}

}  // namespace

void add_ai_routes(http::Router& router, const ApiContext& context) {
  router.get("/api/models", bound(context, models));
  router.get("/api/summary-modes", bound(context, summary_modes));
  router.post("/api/papers/{id}/summarize/stream", bound(context, summarize_stream),
              http::RouteOptions{kMaxSummaryRequestBytes});
}

}  // namespace vmr::service::api
