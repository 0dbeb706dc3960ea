#include "ai/event_stream.h"

namespace vmr::service::ai {

bool EventStream::send(const nlohmann::json& event) {
  std::string frame = "data: ";
  frame += event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  frame += "\n\n";
  return stream_->write_waiting(frame);
}

bool EventStream::keep_alive() { return stream_->write_waiting(": keep-alive\n\n"); }

}  // namespace vmr::service::ai
