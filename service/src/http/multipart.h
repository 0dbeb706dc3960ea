// A streaming reader of multipart/form-data bodies: fed the body in pieces of any size, it reports
// each part's headers and then its content as it arrives, holding at most one boundary's length of
// content back.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vmr::service::http {

struct MultipartHeaders {
  std::string name;
  std::string filename;  // "" when the part is not a file
  std::string content_type;
};

class MultipartReader {
 public:
  using PartHandler = std::function<bool(const MultipartHeaders&)>;
  using DataHandler = std::function<bool(std::string_view)>;

  MultipartReader(std::string boundary, PartHandler on_part, DataHandler on_data);

  // False when the body is malformed or a handler stopped reading; feed no more then.
  bool feed(std::string_view bytes);
  // True when the closing boundary has been read.
  bool complete() const { return state_ == State::done; }

 private:
  enum class State { preamble, after_boundary, headers, content, done };
  bool step();
  bool read_headers(std::string_view block);

  std::string delimiter_;  // "\r\n--" + boundary
  PartHandler on_part_;
  DataHandler on_data_;
  std::string pending_;
  State state_ = State::preamble;
  bool failed_ = false;
};

// The boundary parameter of a multipart/form-data Content-Type; nullopt for other types.
std::optional<std::string> multipart_boundary(std::string_view content_type);

}  // namespace vmr::service::http
