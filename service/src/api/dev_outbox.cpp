/*
 * Looks up the code messages held for one address and returns them as JSON. The handler first lets
 * the delivery queue run empty, then normalizes the address from the query, and only then reads
 * the outbox. The route keeps a reference to the outbox and a plain pointer to the queue and uses
 * both on each request.
 */
#include "api/dev_outbox.h"

#include "accounts/rules.h"

namespace vmr::service::api {
namespace {

http::Outcome<http::Reply> list_messages(const mail::Outbox& outbox, mail::DeliveryQueue* queue,
                                         const http::Request& request) {
  // Codes leave through a queue: a code sent just before is on the way, not lost.
  if (queue != nullptr) queue->wait_idle();
  std::optional<std::string> raw = request.query("email");
  if (!raw) return http::bad_request("缺少查询参数 email");
  http::Outcome<std::string> email = accounts::normalize_email(*raw);
  if (!email) return std::move(email).problem();
  vmr::Result<std::vector<mail::CodeMessage>> messages = outbox.messages_to(email.value());
  if (!messages) return http::internal_error(messages.error(), "reading the outbox");
  nlohmann::json list = nlohmann::json::array();
  for (const mail::CodeMessage& message : messages.value()) {
    list.push_back({{"to", message.to},
                    {"purpose", message.purpose},
                    {"code", message.code},
                    {"sent_at", message.sent_at}});
  }
  // The body carries live codes, so it is marked as not to be stored by browsers or
  // intermediaries.
  return http::Reply::json({{"messages", list}}).with_header("Cache-Control", "no-store");
}

}  // namespace

void add_dev_outbox_routes(http::Router& router, const mail::Outbox& outbox, mail::DeliveryQueue* queue) {
  router.get("/api/_dev/outbox", [&outbox, queue](const http::Request& request) {
    return list_messages(outbox, queue, request);
  });
}

}  // namespace vmr::service::api
