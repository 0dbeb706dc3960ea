/*
 * Renders the problem's detail as JSON, then adds its own headers and, when asked, the one that
 * closes the connection.
 */
#include "http/error_renderer.h"

namespace vmr::service::http {

Reply problem_reply(const Problem& problem) {
  Reply reply = Reply::json(nlohmann::json{{"detail", problem.detail}}, problem.status);
  for (const auto& [name, value] : problem.headers) reply.with_header(name, value);
  if (problem.close_connection) reply.with_header("Connection", "close");
  return reply;
}

}  // namespace vmr::service::http
