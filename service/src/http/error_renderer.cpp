#include "http/error_renderer.h"

#include <httplib.h>

#include "http/close_connection_workaround.h"
#include "http/reply.h"

namespace vmr::service::http {
namespace {

constexpr const char* kJson = "application/json";

std::string detail_body(const std::string& detail) {
  return to_json_text(nlohmann::json{{"detail", detail}});
}

}  // namespace

void render_problem(httplib::Response& response, const Problem& problem) {
  response.status = problem.status;
  for (const auto& [name, value] : problem.headers) response.set_header(name, value);
  if (problem.close_connection) {
    send_then_close(response, detail_body(problem.detail), kJson);
  } else {
    response.set_content(detail_body(problem.detail), kJson);
  }
}

void render_library_error(httplib::Response& response) {
  if (!response.body.empty() || response.content_provider_) return;
  if (response.status == 414) {
    response.status = 400;
    response.set_content(detail_body("The request URI is too long"), kJson);
    return;
  }
  response.set_content(detail_body(status_text(response.status)), kJson);
}

}  // namespace vmr::service::http
