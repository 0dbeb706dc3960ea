/*
 * Carries one libmicrohttpd request from its headers to its log line. begin() checks the headers
 * and picks a route, take_body() buffers, pipes or drops the upload, and body_complete() queues
 * the answer or suspends the connection until there is one. Handlers run as pool jobs; deliver()
 * stores their result in `reply_` under `mutex_` and resumes the connection. Answers leave through
 * queue(), which sets `answered_` so that later body data is ignored.
 */
#include "http/exchange.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <charconv>
#include <cstdio>
#include <exception>

#include "http/error_renderer.h"
#include "http/request_log.h"
#include "http/request_target.h"
#include "http/response.h"

namespace vmr::service::http {
namespace {

// Compared exactly, so a lower-case "get" is refused.
constexpr std::string_view kMethods[] = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
// Upload bytes held between the event loop and a handler that reads its body as it arrives.
constexpr std::size_t kUploadPipeBytes = 256 * 1024;

// Accepts visible ASCII except the separators listed; space, control characters and bytes from 127
// up fail.
bool is_token_char(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte <= 32 || byte >= 127) return false;
  return std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

Problem closing(Problem problem) {
  problem.close_connection = true;
  return problem;
}

// An exception becomes a general internal error; its text goes to stderr, not to the client.
Outcome<Reply> call_handler(const Router::Route& route, const Request& request) {
  try {
    return route.handler(request);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s %s failed: %s\n", route.method.c_str(), route.pattern.c_str(),
                 error.what());
    return internal_error();
  }
}

Reply to_reply(Outcome<Reply> outcome) {
  if (outcome) return std::move(outcome).value();
  return problem_reply(outcome.problem());
}

// Called once per header; returning MHD_YES asks for the next one. A header without a value is
// stored as an empty string.
MHD_Result collect_header(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<HeaderList*>(cls)->emplace_back(key != nullptr ? key : "", value != nullptr ? value : "");
  return MHD_YES;
}

// Empty when the address is unknown or is neither IPv4 nor IPv6.
std::string peer_address(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return {};
  char text[INET6_ADDRSTRLEN] = {};
  const sockaddr* address = info->client_addr;
  if (address->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  }
  return text;
}

}  // namespace

// Absent, chunked and malformed lengths all give nullopt, so callers that must tell them apart
// look at the headers too.
std::optional<std::size_t> Exchange::declared_length() const {
  std::optional<std::string> text = raw_.header("Content-Length");
  if (!text || raw_.has_header("Transfer-Encoding")) return std::nullopt;
  std::size_t bytes = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), bytes);
  if (error != std::errc() || end != text->data() + text->size() || text->empty()) return std::nullopt;
  return bytes;
}

bool Exchange::carries_body() const {
  if (raw_.has_header("Transfer-Encoding")) return true;
  std::optional<std::size_t> length = declared_length();
  return length && *length > 0;
}

int Exchange::begin(MHD_Connection* connection, const char* method) {
  connection_ = connection;
  raw_.method = method != nullptr ? method : "";
  raw_.remote_address = peer_address(connection);
  MHD_get_connection_values(connection, MHD_HEADER_KIND, collect_header, &raw_.headers);

  // The checks run before routing, and a failure closes the connection because the body that may
  // follow is not going to be read.
  bool known = false;
  for (std::string_view name : kMethods) known = known || raw_.method == name;
  if (!known) return refuse(closing(bad_request("Unsupported request method")));
  if (raw_.headers.size() > core_.limits.max_header_count) {
    return refuse(closing(Problem{431, "Too many request headers", {}, false}));
  }
  for (const auto& [name, value] : raw_.headers) {
    if (!is_token(name)) return refuse(closing(bad_request("Malformed request header name")));
  }
  if (raw_.target.size() > core_.limits.max_target_bytes) {
    return refuse(closing(bad_request("The request URI is too long")));
  }
  decode_target(raw_.target, raw_.path, raw_.query);
  if (std::optional<Problem> problem = check_request_target(raw_.target, raw_.path)) {
    return refuse(closing(std::move(*problem)));
  }
  if (raw_.has_header("Transfer-Encoding") && raw_.has_header("Content-Length")) {
    return refuse(closing(bad_request("Content-Length and Transfer-Encoding must not be combined")));
  }
  // Relies on the check above: with Transfer-Encoding ruled out for a request that has
  // Content-Length, a missing result can only mean a malformed number.
  if (std::optional<std::string> length = raw_.header("Content-Length"); length && !declared_length()) {
    return refuse(closing(bad_request("Malformed Content-Length header")));
  }
  if ((raw_.method == "GET" || raw_.method == "HEAD" || raw_.method == "OPTIONS") && carries_body()) {
    return refuse(closing(bad_request("A " + raw_.method + " request must not carry a body")));
  }

  if (!is_api_path(raw_.path)) {
    if (raw_.method == "GET" || raw_.method == "HEAD") {
      dispatch([this] { return core_.site.serve(raw_.path); });
      return MHD_YES;
    }
    // Kept rather than sent at once: a small body is drained first, and body_complete() then sends
    // the 405 with the connection still usable.
    refusal_ = Problem{405, "Method Not Allowed", {{"Allow", "GET, HEAD"}}, false};
    expect_body(0);
    return MHD_YES;
  }
  route_api();
  return MHD_YES;
}

void Exchange::route_api() {
  Outcome<Router::Match> match = core_.router.match(raw_.method, raw_.path);
  if (!match) {
    refusal_ = std::move(match).problem();
    expect_body(0);
    return;
  }
  route_ = match.value().route;
  params_ = std::move(match.value().params);
  // A streamed route without a body takes the buffered path below and runs from body_complete().
  if (route_->options.streamed_body && carries_body()) {
    limit_ = route_->options.max_body_bytes;
    // No drain allowance here: a declared length even one byte over the limit is refused at once.
    if (std::optional<std::size_t> length = declared_length(); length && *length > limit_) {
      refuse(closing(payload_too_large(limit_)));
      return;
    }
    mode_ = Mode::streamed;
    pipe_ = std::make_unique<UploadPipe>(core_.suspensions, connection_, kUploadPipeBytes);
    streamed_ = std::make_unique<StreamedBody>(raw_, *pipe_, limit_);
    const Router::Route& route = *route_;
    // Posted before the body has arrived, so the handler reads it from the pipe as it comes.
    dispatch([this, &route] {
      Request request(raw_, params_, std::string(), streamed_.get());
      Outcome<Reply> outcome = call_handler(route, request);
      // Body bytes left unread would be taken for the next request, so both a problem and a
      // success must close the connection.
      if (!streamed_->finished()) {
        if (!outcome) return Outcome<Reply>(closing(std::move(outcome).problem()));
        outcome.value().with_header("Connection", "close");
      }
      return outcome;
    });
    return;
  }
  expect_body(route_->options.max_body_bytes);
}

// Prepares to read a body of at most `limit` bytes (0: a body that is drained and thrown away).
void Exchange::expect_body(std::size_t limit) {
  limit_ = limit;
  // With a refusal already decided, the body is read only to be thrown away.
  mode_ = refusal_ ? Mode::discard : Mode::buffered;
  std::optional<std::size_t> length = declared_length();
  if (mode_ == Mode::buffered &&
      raw_.header("Content-Type").value_or("").starts_with("multipart/form-data") && carries_body()) {
    refuse(closing(Problem{415, "This endpoint does not accept multipart bodies", {}, false}));
    return;
  }
  if (length && *length > limit_ + kDrainAllowanceBytes) {
    refuse(closing(refusal_ ? std::move(*refusal_) : payload_too_large(limit_)));
  }
}

int Exchange::take_body(const char* data, std::size_t& size) {
  if (answered_) {
    size = 0;
    return MHD_YES;
  }
  if (mode_ == Mode::streamed) {
    size -= pipe_->offer(data, size);
    std::lock_guard lock(mutex_);
    if (reply_) {
      // The handler answered before the whole body came: the rest is drained, within bounds, so
      // that the client is still reading when the answer arrives.
      early_reply_ = std::move(reply_);
      reply_.reset();
      pipe_->cancel();
      mode_ = Mode::discard;
      // Both are zeroed so that the drain allowance counts from this point: up to 1 MiB more is
      // dropped before the early answer goes out.
      received_ = 0;
      limit_ = 0;
    }
    size = 0;
    return MHD_YES;
  }
  received_ += size;
  // Going over the limit does not answer yet. With a limit of 100, byte 101 frees the buffer and
  // records the 413; the rest is drained until body_complete() sends it, or until more than 100 +
  // 1048576 bytes have come and the connection is closed.
  if (mode_ == Mode::buffered && received_ > limit_) {
    mode_ = Mode::discard;
    body_.clear();
    refusal_ = payload_too_large(limit_);
  }
  if (mode_ == Mode::buffered) body_.append(data, size);
  size = 0;
  if (mode_ == Mode::discard && received_ > limit_ + kDrainAllowanceBytes) {
    if (early_reply_) return queue(std::move(*early_reply_));
    return refuse(closing(*refusal_));
  }
  return MHD_YES;
}

int Exchange::body_complete() {
  if (answered_) return MHD_YES;
  if (early_reply_) return queue(std::move(*early_reply_));
  if (refusal_) return refuse(std::move(*refusal_));
  if (mode_ == Mode::streamed) pipe_->end();
  // `dispatched_` keeps a repeated call, such as one after a resume, from running the handler
  // twice.
  if (!dispatched_ && route_ != nullptr) {
    const Router::Route& route = *route_;
    dispatch([this, &route] {
      Request request(raw_, params_, std::move(body_));
      return call_handler(route, request);
    });
    // A full pool makes dispatch() queue a 503 itself, and a second answer must not follow.
    if (answered_) return MHD_YES;
  }
  // Held across both the test and the suspend. Otherwise deliver() could store the reply and
  // resume in between, and the connection would then sleep with its answer ready.
  std::lock_guard lock(mutex_);
  if (reply_) {
    Reply reply = std::move(*reply_);
    reply_.reset();
    return queue(std::move(reply));
  }
  if (!core_.suspensions.suspend(this, connection_)) {
    return queue(problem_reply(closing(Problem{503, "The service is stopping", {}, false})));
  }
  return MHD_YES;
}

bool Exchange::dispatch(std::function<Outcome<Reply>()> work) {
  dispatched_ = true;
  // The job holds a share of this object, so the captured `this` stays valid until deliver()
  // returns, even if the connection ends first.
  std::shared_ptr<Exchange> self = shared_from_this();
  bool posted = core_.pool.post([self, work = std::move(work)] {
    Reply reply;
    try {
      reply = to_reply(work());
    } catch (const std::exception& error) {
      std::fprintf(stderr, "error: answering a request failed: %s\n", error.what());
      reply = problem_reply(internal_error());
    }
    self->deliver(std::move(reply));
  });
  if (!posted) {
    refuse(closing(Problem{503, "The service is busy; try again shortly", {{"Retry-After", "1"}}, false}));
  }
  return posted;
}

void Exchange::deliver(Reply reply) {
  std::lock_guard lock(mutex_);
  reply_ = std::move(reply);
  // body_complete() suspends under `this`, while the pipe is a key of its own, so both are
  // resumed.
  core_.suspensions.resume(this);
  if (pipe_) core_.suspensions.resume(pipe_.get());
}

int Exchange::refuse(Problem problem) { return queue(problem_reply(problem)); }

int Exchange::queue(Reply reply) {
  answered_ = true;
  // The handler is done with the body; whatever of it still arrives is dropped.
  if (pipe_) pipe_->cancel();
  status_ = reply.status;
  MHD_Response* response = make_response(reply, raw_, core_, connection_, status_);
  // MHD_NO tells the library to drop the connection, as there is nothing to send.
  if (response == nullptr) return MHD_NO;
  MHD_Result queued = MHD_queue_response(connection_, static_cast<unsigned>(status_), response);
  // Gives up only this function's reference; the library keeps its own until the queued response
  // is sent.
  MHD_destroy_response(response);
  return queued;
}

void Exchange::finished() {
  // Comes before the early return, so a pipe is cancelled in either case.
  if (pipe_) pipe_->cancel();
  if (!begun()) return;
  auto elapsed =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started_);
  // A request refused before its target was decoded has no path yet. The raw target is cut at "?",
  // so "/a?b=1" is logged as "/a".
  log_request(raw_.method, raw_.path.empty() ? raw_.target.substr(0, raw_.target.find('?')) : raw_.path,
              status_, elapsed);
}

}  // namespace vmr::service::http
