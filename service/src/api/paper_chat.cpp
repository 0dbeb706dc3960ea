/*
 * Serves the conversations a user holds about one of their papers: listing, creating, reading,
 * deleting, asking and cancelling. Apart from the configuration route, every request passes the
 * same chain, which resolves the caller, then proves that the paper is theirs, then, where the
 * path names a conversation, builds a key of user, paper and conversation. The stored
 * conversations are reached through the chat store's functions, while asking and cancelling go to
 * the AI engine's chat. An answer to a question leaves as an event stream; the other replies are
 * plain JSON or empty.
 */
#include "api/paper_chat.h"

#include "ai/chat_store.h"
#include "ai/engine.h"
#include "api/auth_input.h"
#include "api/library_input.h"
#include "api/paper_chat_input.h"
#include "api/route_binding.h"
#include "library/paper_store.h"
#include "library/papers.h"

namespace vmr::service::api {
namespace {

using http::Outcome;
using http::Reply;
using http::Request;
using nlohmann::json;

// A question of 2000 characters and a passage of 12 000, four bytes each at most, with room to spare.
constexpr std::size_t kMaxSendBytes = 128 * 1024;
// For bodies that hold just a title or a request id.
constexpr std::size_t kMaxSmallBodyBytes = 4 * 1024;

// Used both for a path id that cannot be one and for a conversation the store does not find, so
// the two look alike to the client.
http::Problem conversation_not_found() { return http::Problem{404, "对话不存在", {}, false}; }

// The caller and the paper of the path, which must be the caller's.
struct PaperOf {
  accounts::User user;
  std::int64_t paper_id = 0;
};

// Looks the paper up by user and id together, so another user's paper gets the same 404 as one
// that does not exist. The caller is resolved first: without a valid sign-in nothing is revealed
// about papers.
Outcome<PaperOf> owned_paper(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  const http::Problem not_found{404, library::kPaperNotFound, {}, false};
  std::optional<std::int64_t> paper_id = path_id(request, "id");
  if (!paper_id) return not_found;
  // Two layers of result: an error means the lookup itself failed and gives an internal error,
  // while false means that no such paper belongs to the caller and gives the 404.
  vmr::Result<bool> owned =
      context.database.with_connection([&](db::Connection& connection) -> vmr::Result<bool> {
        vmr::Result<std::optional<library::StoredPaper>> paper =
            library::find_paper(connection, user.value().id, *paper_id);
        if (!paper) return paper.error();
        return paper.value().has_value();
      });
  if (!owned) return http::internal_error(owned.error(), "reading a paper");
  if (!owned.value()) return not_found;
  return PaperOf{std::move(user).value(), *paper_id};
}

// Carries the whole user beside the key, because sending a question needs the account as well as
// its id.
struct ConversationOf {
  accounts::User user;
  ai::ConversationKey key;
};

// The conversation of the path, scoped to the caller and the paper (whether it exists is up to the
// store's scoped queries).
Outcome<ConversationOf> conversation_of(const ApiContext& context, const Request& request) {
  Outcome<PaperOf> paper = owned_paper(context, request);
  if (!paper) return std::move(paper).problem();
  std::optional<std::int64_t> id = path_id(request, "cid");
  if (!id) return conversation_not_found();
  // The ids are copied into the key before the next line moves the user out of `paper`; swapping
  // the two would read a moved-from object.
  const ai::ConversationKey key{paper.value().user.id, paper.value().paper_id, *id};
  return ConversationOf{std::move(paper).value().user, key};
}

// Needs a signed-in caller but no paper. A context without an AI engine is reported as unavailable
// together with a reason to show, not as an error.
Outcome<Reply> config(const ApiContext& context, const Request& request) {
  if (Outcome<accounts::User> user = context.require_user(request); !user) return std::move(user).problem();
  const bool available = context.ai != nullptr;
  return Reply::json(json{{"enabled", true},
                          {"available", available},
                          {"max_question_chars", ai::kMaxQuestionChars},
                          {"reason", available ? "" : "AI 服务暂未启用"}});
}

Outcome<Reply> list(const ApiContext& context, const Request& request) {
  Outcome<PaperOf> paper = owned_paper(context, request);
  if (!paper) return std::move(paper).problem();
  vmr::Result<json> items =
      ai::list_conversations(context.database, paper.value().user.id, paper.value().paper_id);
  if (!items) return http::internal_error(items.error(), "listing conversations");
  return Reply::json(items.value());
}

Outcome<Reply> create(const ApiContext& context, const Request& request) {
  Outcome<PaperOf> paper = owned_paper(context, request);
  if (!paper) return std::move(paper).problem();
  json body = json::object();
  // The body is optional: with none, an empty object goes to the title reader, which then sees a
  // request without a title. A body that is present must still be a JSON object.
  if (!request.body().empty()) {
    Outcome<json> read = read_json_object(request);
    if (!read) return std::move(read).problem();
    body = std::move(read).value();
  }
  Outcome<std::string> title = read_conversation_title(body);
  if (!title) return std::move(title).problem();
  vmr::Result<json> created =
      ai::create_conversation(context.database, paper.value().user.id, paper.value().paper_id, title.value(),
                              context.clock.unix_seconds());
  if (!created) return http::internal_error(created.error(), "creating a conversation");
  return Reply::json(created.value(), 201);
}

Outcome<Reply> detail(const ApiContext& context, const Request& request) {
  Outcome<ConversationOf> target = conversation_of(context, request);
  if (!target) return std::move(target).problem();
  const ai::ConversationKey& key = target.value().key;
  // Three outcomes: a failed read is an internal error, an empty optional is a 404, and a value is
  // the conversation itself.
  vmr::Result<std::optional<json>> found = ai::conversation_detail(context.database, key);
  if (!found) return http::internal_error(found.error(), "reading a conversation");
  if (!found.value()) return conversation_not_found();
  return Reply::json(*found.value());
}

Outcome<Reply> remove(const ApiContext& context, const Request& request) {
  Outcome<ConversationOf> target = conversation_of(context, request);
  if (!target) return std::move(target).problem();
  const ai::ConversationKey& key = target.value().key;
  vmr::Result<ai::Removal> removed = ai::remove_conversation(context.database, key);
  if (!removed) return http::internal_error(removed.error(), "deleting a conversation");
  // A conversation whose answer is still being written is not deleted; the 409 asks the user to
  // stop it or wait. Only `removed` leaves the switch and reaches the empty reply.
  switch (removed.value()) {
    case ai::Removal::not_found:
      return conversation_not_found();
    case ai::Removal::answering:
      return http::Problem{409, "回答仍在进行，请先停止回答，或等待完成后再删除。", {}, false};
    case ai::Removal::removed:
      break;
  }
  return Reply::empty();
}

Outcome<Reply> send(const ApiContext& context, const Request& request) {
  Outcome<ConversationOf> target = conversation_of(context, request);
  if (!target) return std::move(target).problem();
  const ai::ConversationKey& key = target.value().key;
  Outcome<json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  // Input is checked before a stream exists, so a refused question still gets an ordinary status
  // and detail. Once streaming begins, the status can no longer change.
  Outcome<ChatQuestionInput> input = read_chat_question(body.value(), ai::kMaxQuestionChars);
  if (!input) return std::move(input).problem();
  const accounts::User& user = target.value().user;
  ChatQuestionInput& question = input.value();
  // The question's parts are moved into the request, so `question` must not be read after this
  // call. A refusal by the chat arrives as a problem in place of the stream and is returned as it
  // is.
  Outcome<std::shared_ptr<http::PushStream>> stream = context.ai->chat().send(
      user, ai::ChatSend{key, std::move(question.question), std::move(question.selection),
                         std::move(question.selection_text), std::move(question.request_id), question.english,
                         context.ai->chat_model(user)});
  if (!stream) return std::move(stream).problem();
  // The last header tells an nginx proxy not to buffer the response; otherwise the events could be
  // held back and arrive in one batch instead of as they are written.
  return Reply::streamed("text/event-stream; charset=utf-8", std::move(stream).value())
      .with_header("Cache-Control", "no-store")
      .with_header("X-Accel-Buffering", "no");
}

Outcome<Reply> cancel(const ApiContext& context, const Request& request) {
  Outcome<ConversationOf> target = conversation_of(context, request);
  if (!target) return std::move(target).problem();
  const ai::ConversationKey& key = target.value().key;
  Outcome<json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  Outcome<std::string> request_id = read_request_id(body.value());
  if (!request_id) return std::move(request_id).problem();
  // The request id says which question is meant within the conversation. The bool inside the
  // outcome is not passed on: true and false both end in the same empty reply, and only a problem
  // is reported.
  Outcome<bool> stopped = context.ai->chat().cancel(key, request_id.value());
  if (!stopped) return std::move(stopped).problem();
  return Reply::empty();
}

}  // namespace

// The placeholders here must keep the names the handlers look up, "id" for the paper and "cid" for
// the conversation. The three routes that read a body carry a size limit, with the larger one for
// questions.
void add_paper_chat_routes(http::Router& router, const ApiContext& context) {
  const std::string base = "/api/papers/{id}/chat/conversations";
  router.get("/api/paper-chat/config", bound(context, config));
  router.get(base, bound(context, list));
  router.post(base, bound(context, create), http::RouteOptions{kMaxSmallBodyBytes});
  router.get(base + "/{cid}", bound(context, detail));
  router.del(base + "/{cid}", bound(context, remove));
  router.post(base + "/{cid}/messages", bound(context, send), http::RouteOptions{kMaxSendBytes});
  router.post(base + "/{cid}/cancel", bound(context, cancel), http::RouteOptions{kMaxSmallBodyBytes});
}

}  // namespace vmr::service::api
