// The request as a handler sees it: method, decoded path, path placeholders, query, headers and the
// body, already read and within the route's size limit (or, on a streaming route, ready to be read).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/raw_request.h"

namespace vmr::service::http {

class StreamedBody;

using PathParams = std::vector<std::pair<std::string, std::string>>;

class Request {
 public:
  // `streamed`, when given, must outlive the request.
  Request(const RawRequest& raw, PathParams params, std::string body, StreamedBody* streamed = nullptr);

  const std::string& method() const;
  // Percent-decoded path without the query.
  const std::string& path() const;
  const std::string& body() const { return body_; }
  // The unread body on routes with RouteOptions::streamed_body; null on every other route.
  StreamedBody* streamed_body() const { return streamed_; }

  // The segment that matched the placeholder {name} of the route; empty when there is none.
  std::string_view path_param(std::string_view name) const;
  // First value of a query parameter, decoded; nullopt when absent.
  std::optional<std::string> query(std::string_view name) const;
  // First value of a header (names compare case-insensitively); nullopt when absent.
  std::optional<std::string> header(std::string_view name) const;
  // Every header the client sent, in arrival order of names, repeated names kept.
  std::vector<std::pair<std::string, std::string>> headers() const;
  // The peer's IP address as the socket reports it (forwarding headers are not trusted).
  const std::string& remote_address() const;

 private:
  const RawRequest& raw_;
  PathParams params_;
  std::string body_;
  StreamedBody* streamed_ = nullptr;
};

}  // namespace vmr::service::http
