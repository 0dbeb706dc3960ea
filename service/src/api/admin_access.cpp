/*
 * Lets a request through only when its signed-in user has the role "admin", and hands that user
 * on.
 */
#include "api/admin_access.h"

namespace vmr::service::api {

http::Outcome<accounts::User> require_admin(const ApiContext& context, const http::Request& request) {
  http::Outcome<accounts::User> user = context.require_user(request);
  if (!user) return user;
  if (user.value().role != "admin") return http::Problem{403, "需要管理员权限", {}, false};
  return user;
}

}  // namespace vmr::service::api
