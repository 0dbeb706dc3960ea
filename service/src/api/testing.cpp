/*
 * Gives tests predictable endpoints: a paced chunk stream, an event stream that stays open, a
 * reply with a chosen status, and an echo of the request. Only the paced stream needs outside
 * state, the shutdown signal, so that a stopping service need not wait for it to finish.
 */
#include "api/testing.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <string>

#include "http/query_params.h"

namespace vmr::service::api {
namespace {

using http::Outcome;
using http::Reply;
using http::Request;

constexpr std::int64_t kMaxChunks = 100;
// With 100 chunks there are 99 pauses, so the longest stream pauses for 198 seconds in total.
constexpr std::int64_t kMaxIntervalMs = 2000;

Outcome<Reply> stream(const Request& request, const http::ShutdownSignal& shutdown) {
  Outcome<std::int64_t> chunks = http::integer_query(request, "chunks", 3, 1, kMaxChunks);
  if (!chunks) return std::move(chunks).problem();
  Outcome<std::int64_t> interval = http::integer_query(request, "interval_ms", 100, 0, kMaxIntervalMs);
  if (!interval) return std::move(interval).problem();

  // The producer outlives this call, so count and pause are copied into it. The signal is held by
  // reference and must outlive the stream.
  auto producer = [count = chunks.value(), pause = std::chrono::milliseconds(interval.value()),
                   &shutdown](http::ChunkWriter& writer) {
    for (std::int64_t i = 0; i < count; ++i) {
      // No pause comes before the first chunk: the defaults give 3 chunks and two pauses of 100
      // ms. A true result from the wait ends the stream early.
      if (i > 0 && shutdown.wait_for(pause)) return;
      if (!writer.write("data: chunk " + std::to_string(i) + "\n\n")) return;
    }
  };
  return Reply::chunked("text/event-stream", std::move(producer))
      .with_header("Cache-Control", "no-cache")
      .with_header("X-Accel-Buffering", "no");
}

// An event stream that stays open, costing no thread, until the client leaves or the service stops:
// for load tests of many open streams.
Outcome<Reply> open_events(const Request&) {
  std::shared_ptr<http::PushStream> stream = http::PushStream::create();
  stream->write("event: open\ndata: {}\n\n");
  return Reply::streamed("text/event-stream", std::move(stream))
      .with_header("Cache-Control", "no-store")
      .with_header("X-Accel-Buffering", "no");
}

Outcome<Reply> status(const Request& request) {
  std::string_view text = request.path_param("code");
  // Exactly three digits are required before std::stoi runs, so it cannot throw. "20x" becomes 0
  // and "099" becomes 99, and the range test refuses both.
  bool digits = text.size() == 3 && std::all_of(text.begin(), text.end(), [](char c) {
                  return std::isdigit(static_cast<unsigned char>(c)) != 0;
                });
  int code = digits ? std::stoi(std::string(text)) : 0;
  if (code < 200 || code > 599) return http::bad_request("The status code must be a number from 200 to 599");
  // HTTP allows no body with these two codes.
  if (code == 204 || code == 304) return Reply::empty(code);
  return Reply::json({{"detail", "status " + std::to_string(code)}}, code);
}

std::string lower_case(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

Outcome<Reply> echo(const Request& request) {
  // Repeated headers are joined as HTTP allows: "a, b".
  std::map<std::string, std::string> headers;
  for (const auto& [name, value] : request.headers()) {
    // Names are lower-cased first, so "X-A: 1" and "x-a: 2" share one entry, "1, 2". try_emplace
    // leaves an existing value alone and reports it through `fresh`.
    auto [slot, fresh] = headers.try_emplace(lower_case(name), value);
    if (!fresh) slot->second += ", " + value;
  }
  return Reply::json({{"method", request.method()}, {"headers", headers}, {"body", request.body()}});
}

}  // namespace

void add_testing_routes(http::Router& router, const http::ShutdownSignal& shutdown) {
  router.get("/api/_test/stream", [&shutdown](const Request& request) { return stream(request, shutdown); });
  router.get("/api/_test/events", open_events);
  router.get("/api/_test/status/{code}", status);
  router.post("/api/_test/echo", echo);
}

}  // namespace vmr::service::api
