/*
 * Gives handlers read access to a request. The RawRequest is held by reference and must outlive
 * this object, while the path parameters and body are owned.
 */
#include "http/request.h"

namespace vmr::service::http {

Request::Request(const RawRequest& raw, PathParams params, std::string body, StreamedBody* streamed)
    : raw_(raw), params_(std::move(params)), body_(std::move(body)), streamed_(streamed) {}

const std::string& Request::method() const { return raw_.method; }

const std::string& Request::path() const { return raw_.path; }

std::string_view Request::path_param(std::string_view name) const {
  for (const auto& [key, value] : params_) {
    // The returned view points into params_, so it must not be kept beyond the Request.
    if (key == name) return value;
  }
  return {};
}

std::optional<std::string> Request::query(std::string_view name) const {
  for (const auto& [key, value] : raw_.query) {
    // Names match case-sensitively, and "a=1&a=2" yields "1". A parameter without a value yields
    // an empty string, not nullopt.
    if (key == name) return value;
  }
  return std::nullopt;
}

std::optional<std::string> Request::header(std::string_view name) const { return raw_.header(name); }

const std::string& Request::remote_address() const { return raw_.remote_address; }

std::vector<std::pair<std::string, std::string>> Request::headers() const { return raw_.headers; }

}  // namespace vmr::service::http
