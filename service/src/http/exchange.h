// One request on a connection, from its headers to its answer.
//
// Everything here runs on the event loop except the handler, which runs on a worker: the event loop
// suspends the connection while the handler works and the worker resumes it with the answer. Bodies
// are bounded by the route's limit as they arrive; a body a little over it is drained so that the
// connection stays usable, one far over it is refused at once and the connection closed. Streamed
// bodies pass through a bounded pipe to the handler, which starts before the body arrives.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "http/problem.h"
#include "http/raw_request.h"
#include "http/reply.h"
#include "http/router.h"
#include "http/server_core.h"
#include "http/streamed_body.h"
#include "http/upload_pipe.h"

struct MHD_Connection;

namespace vmr::service::http {

// How far past its limit a body is still drained (the bytes dropped) rather than cut off.
inline constexpr std::size_t kDrainAllowanceBytes = 1024 * 1024;

class Exchange : public std::enable_shared_from_this<Exchange> {
 public:
  Exchange(ServerCore& core, std::string target) : core_(core), started_(std::chrono::steady_clock::now()) {
    raw_.target = std::move(target);
  }

  // The event loop's calls, in the order the server makes them. Each answers MHD_YES or MHD_NO.
  // First call: the headers are complete.
  int begin(MHD_Connection* connection, const char* method);
  // A piece of the body; sets `size` to what is left unconsumed.
  int take_body(const char* data, std::size_t& size);
  // The body is complete (or there is none); called again after each resume until answered.
  int body_complete();
  // The request is over (answered or the connection dropped).
  void finished();
  // Whether the headers phase has run.
  bool begun() const { return connection_ != nullptr; }

 private:
  enum class Mode { none, buffered, streamed, discard };

  int refuse(Problem problem);
  void route_api();
  void expect_body(std::size_t limit);
  bool dispatch(std::function<Outcome<Reply>()> work);
  void run_handler(const Router::Route& route);
  void deliver(Reply reply);
  int queue(Reply reply);
  std::optional<std::size_t> declared_length() const;
  bool carries_body() const;

  ServerCore& core_;
  MHD_Connection* connection_ = nullptr;
  RawRequest raw_;
  std::chrono::steady_clock::time_point started_;
  const Router::Route* route_ = nullptr;
  PathParams params_;
  Mode mode_ = Mode::none;
  std::size_t limit_ = 0;
  std::size_t received_ = 0;
  std::string body_;
  std::optional<Problem> refusal_;
  std::unique_ptr<UploadPipe> pipe_;
  std::unique_ptr<StreamedBody> streamed_;
  bool dispatched_ = false;
  bool answered_ = false;
  int status_ = 0;

  std::mutex mutex_;  // guards reply_
  std::optional<Reply> reply_;
  // A streamed-body handler's answer that waits while the rest of the body is drained.
  std::optional<Reply> early_reply_;
};

}  // namespace vmr::service::http
