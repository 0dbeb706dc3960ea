#include "http/server.h"

#include <httplib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "http/body_reader.h"
#include "http/compression_workaround.h"
#include "http/error_renderer.h"
#include "http/request_log.h"
#include "http/request_target.h"
#include "http/streamed_body.h"

namespace vmr::service::http {
namespace {

class SinkWriter final : public ChunkWriter {
 public:
  explicit SinkWriter(httplib::DataSink& sink) : sink_(sink) {}
  bool write(std::string_view chunk) override {
    if (!sink_.is_writable()) return false;
    return chunk.empty() || sink_.write(chunk.data(), chunk.size());
  }

 private:
  httplib::DataSink& sink_;
};

void write_reply(httplib::Response& response, Reply reply) {
  response.status = reply.status;
  for (auto& [name, value] : reply.headers) response.set_header(name, value);
  if (reply.stream) {
    response.set_chunked_content_provider(
        reply.content_type, [producer = std::move(reply.stream)](std::size_t, httplib::DataSink& sink) {
          SinkWriter writer(sink);
          try {
            producer(writer);
          } catch (const std::exception& error) {
            std::fprintf(stderr, "error: a response stream failed: %s\n", error.what());
            return false;
          }
          sink.done();
          return true;
        });
  } else if (!reply.body.empty() || !reply.content_type.empty()) {
    response.set_content(std::move(reply.body), reply.content_type);
  }
}

bool may_carry_body(const httplib::Request& raw) {
  return raw.has_header("Transfer-Encoding") ||
         (raw.has_header("Content-Length") && raw.get_header_value("Content-Length") != "0");
}

// Answers without wanting the request's body; drops it, or closes the connection when that fails.
Problem without_body(const httplib::Request& raw, const httplib::ContentReader* reader, Problem problem) {
  if (reader != nullptr && !discard_body(raw, *reader)) problem.close_connection = true;
  return problem;
}

std::string describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

Outcome<Reply> call_handler(const Router::Route& route, const Request& request) {
  try {
    return route.handler(request);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s %s failed: %s\n", route.method.c_str(), route.pattern.c_str(),
                 error.what());
    return internal_error();
  }
}

}  // namespace

Server::Server(Router router, StaticSite site, ShutdownSignal& shutdown)
    : router_(std::move(router)), site_(std::move(site)), shutdown_(shutdown) {
  set_up();
}

Server::~Server() { stop(); }

void Server::set_up() {
  // 1. Construct and check.
  server_ = std::make_unique<httplib::Server>();
  if (!server_->is_valid()) throw std::runtime_error("the HTTP server could not be initialised");
  // The library's interface wants a raw pointer; it takes ownership and deletes the pool itself.
  server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  server_->set_payload_max_length(router_.largest_body_limit() + kDrainAllowanceBytes);
  server_->set_default_headers({{"X-Content-Type-Options", "nosniff"}});
  // The library's default also sets SO_REUSEPORT, which would let a second service bind the same
  // port and share its connections; address reuse alone still allows a quick restart.
  server_->set_socket_options([](socket_t socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });

  // 2. Routes: every method and path reaches answer(), which does its own routing, so that unknown
  // paths, wrong methods and body limits are decided in one place.
  auto plain = [this](const httplib::Request& raw, httplib::Response& response) {
    answer(raw, response, nullptr);
  };
  auto with_body = [this](const httplib::Request& raw, httplib::Response& response,
                          const httplib::ContentReader& reader) { answer(raw, response, &reader); };
  server_->Get(".*", plain);
  server_->Options(".*", plain);
  server_->Post(".*", with_body);
  server_->Put(".*", with_body);
  server_->Patch(".*", with_body);
  server_->Delete(".*", with_body);

  // 3. One error handler, one exception handler.
  server_->set_error_handler(
      [](const httplib::Request&, httplib::Response& response) { render_library_error(response); });
  server_->set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr failure) {
        // The request's own log line follows; the path is not repeated here unescaped.
        std::fprintf(stderr, "error: answering a request failed: %s\n", describe(failure).c_str());
        render_problem(response, internal_error());
      });

  // 4. Checks on the request target before any routing.
  server_->set_pre_routing_handler([](const httplib::Request& raw, httplib::Response& response) {
    mark_request_start();
    offer_gzip_only(raw);
    std::optional<Problem> problem = check_request_target(raw.target, raw.path);
    if (!problem && (raw.method == "GET" || raw.method == "HEAD" || raw.method == "OPTIONS") &&
        may_carry_body(raw)) {
      problem = bad_request("A " + raw.method + " request must not carry a body");
    }
    if (!problem) return httplib::Server::HandlerResponse::Unhandled;
    // The body of a refused request is never read.
    problem->close_connection = true;
    render_problem(response, *problem);
    return httplib::Server::HandlerResponse::Handled;
  });

  // 5. One logger.
  server_->set_logger(log_request);
}

void Server::answer(const httplib::Request& raw, httplib::Response& response,
                    const httplib::ContentReader* reader) {
  Outcome<Reply> outcome = route(raw, reader);
  if (outcome) {
    write_reply(response, std::move(outcome).value());
  } else {
    render_problem(response, outcome.problem());
  }
}

Outcome<Reply> Server::route(const httplib::Request& raw, const httplib::ContentReader* reader) {
  if (!is_api_path(raw.path)) {
    if (raw.method == "GET" || raw.method == "HEAD") return site_.serve(raw.path);
    return without_body(raw, reader, Problem{405, "Method Not Allowed", {{"Allow", "GET, HEAD"}}, false});
  }

  Outcome<Router::Match> match = router_.match(raw.method, raw.path);
  if (!match) return without_body(raw, reader, std::move(match).problem());
  const Router::Route& route = *match.value().route;

  if (reader != nullptr && route.options.streamed_body) {
    return route_streamed(raw, *reader, route, std::move(match.value().params));
  }
  std::string body;
  if (reader != nullptr) {
    Outcome<std::string> read = read_body(raw, *reader, route.options.max_body_bytes);
    if (!read) return std::move(read).problem();
    body = std::move(read).value();
  }

  Request request(raw, std::move(match.value().params), std::move(body));
  return call_handler(route, request);
}

Outcome<Reply> Server::route_streamed(const httplib::Request& raw, const httplib::ContentReader& reader,
                                      const Router::Route& route, PathParams params) {
  StreamedBody body(raw, reader, route.options.max_body_bytes);
  Request request(raw, std::move(params), std::string(), &body);
  Outcome<Reply> outcome = call_handler(route, request);
  if (!outcome && !body.finished()) {
    Problem problem = std::move(outcome).problem();
    problem.close_connection = true;
    return problem;
  }
  return outcome;
}

vmr::Result<int> Server::bind(const std::string& host, int port) {
  errno = 0;
  int bound = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    std::string reason = errno != 0 ? std::strerror(errno) : "the address is not available";
    return vmr::Error{"cannot listen on " + host + ":" + std::to_string(port) + ": " + reason};
  }
  return bound;
}

vmr::Status Server::run() {
  {
    std::lock_guard lock(state_mutex_);
    if (stopping_) return vmr::Ok{};
    running_ = true;
  }
  bool served = server_->listen_after_bind();
  bool stopping = false;
  {
    std::lock_guard lock(state_mutex_);
    running_ = false;
    stopping = stopping_;
  }
  state_changed_.notify_all();
  if (!served && !stopping) return vmr::Error{"the HTTP server stopped unexpectedly"};
  return vmr::Ok{};
}

void Server::stop() {
  shutdown_.trigger();
  std::unique_lock lock(state_mutex_);
  stopping_ = true;
  // The library ignores stop() until its accept loop has started, so keep asking until run() ends.
  while (running_) {
    lock.unlock();
    server_->stop();
    lock.lock();
    state_changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return !running_; });
  }
}

}  // namespace vmr::service::http
