// The one writer of every AI event stream: each event is a "data:" line of JSON and a blank line,
// handed to the connection at once; comments keep an idle connection open. A closed connection is
// noticed by the writes (and by the stream's cancel callback). Thread-safe as PushStream is.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "http/push_stream.h"

namespace vmr::service::ai {

class EventStream {
 public:
  explicit EventStream(std::shared_ptr<http::PushStream> stream) : stream_(std::move(stream)) {}

  // False once the client has gone away.
  bool send(const nlohmann::json& event);
  bool status(const std::string& message) { return send({{"type", "status"}, {"message", message}}); }
  bool delta(const std::string& content) { return send({{"type", "delta"}, {"content", content}}); }
  bool error(const std::string& message) { return send({{"type", "error"}, {"message", message}}); }
  bool keep_alive();
  void finish() { stream_->finish(); }
  bool closed() const { return stream_->cancelled(); }

 private:
  std::shared_ptr<http::PushStream> stream_;
};

}  // namespace vmr::service::ai
