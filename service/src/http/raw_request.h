// A request as it came off the wire, before routing: method, target, the decoded path and query, the
// headers in arrival order and the peer's address. Built by the server once the headers are complete.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vmr::service::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RawRequest {
  std::string method;
  // As sent: path and query, still percent-encoded.
  std::string target;
  // Percent-decoded path without the query.
  std::string path;
  // Decoded query parameters in order ("+" is a space).
  std::vector<std::pair<std::string, std::string>> query;
  HeaderList headers;
  std::string remote_address;

  // First value of a header; names compare case-insensitively.
  std::optional<std::string> header(std::string_view name) const;
  bool has_header(std::string_view name) const { return header(name).has_value(); }
};

// Splits `target` into its decoded path and query parameters. Malformed escapes are kept as they are
// (the target check refuses them before anything uses the result).
void decode_target(std::string_view target, std::string& path,
                   std::vector<std::pair<std::string, std::string>>& query);

bool equals_ignoring_case(std::string_view a, std::string_view b);

}  // namespace vmr::service::http
