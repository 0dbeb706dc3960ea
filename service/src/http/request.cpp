#include "http/request.h"

#include <httplib.h>

#include <array>

namespace vmr::service::http {
namespace {

// The server library records the peer's and its own address as if they were request headers.
constexpr std::array<std::string_view, 4> kSyntheticHeaders = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",
                                                               "LOCAL_PORT"};

bool is_synthetic(const std::string& name) {
  for (std::string_view synthetic : kSyntheticHeaders) {
    if (name == synthetic) return true;
  }
  return false;
}

}  // namespace

Request::Request(const httplib::Request& raw, PathParams params, std::string body, StreamedBody* streamed)
    : raw_(raw), params_(std::move(params)), body_(std::move(body)), streamed_(streamed) {}

const std::string& Request::method() const { return raw_.method; }

const std::string& Request::path() const { return raw_.path; }

std::string_view Request::path_param(std::string_view name) const {
  for (const auto& [key, value] : params_) {
    if (key == name) return value;
  }
  return {};
}

std::optional<std::string> Request::query(std::string_view name) const {
  auto it = raw_.params.find(std::string(name));
  if (it == raw_.params.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> Request::header(std::string_view name) const {
  std::string key(name);
  if (is_synthetic(key) || !raw_.has_header(key)) return std::nullopt;
  return raw_.get_header_value(key);
}

const std::string& Request::remote_address() const { return raw_.remote_addr; }

std::vector<std::pair<std::string, std::string>> Request::headers() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, value] : raw_.headers) {
    if (!is_synthetic(name)) out.emplace_back(name, value);
  }
  return out;
}

}  // namespace vmr::service::http
