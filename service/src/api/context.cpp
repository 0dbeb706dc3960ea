/*
 * Turns a request's bearer token into its user: a missing token is refused here, any other is left
 * to the sessions.
 */
#include "api/context.h"

#include "api/credentials.h"

namespace vmr::service::api {

http::Outcome<accounts::User> ApiContext::require_user(const http::Request& request) const {
  std::optional<std::string> token = bearer_token(request);
  if (!token) return http::Problem{401, "请先登录", {{"WWW-Authenticate", "Bearer"}}, false};
  return accounts.sessions().authenticate(*token);
}

}  // namespace vmr::service::api
