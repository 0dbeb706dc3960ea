// Who may use the administration endpoints under /api/admin/.
#pragma once

#include "accounts/user.h"
#include "api/context.h"
#include "http/problem.h"
#include "http/request.h"

namespace vmr::service::api {

// The caller when it is an administrator (role "admin"): 401 as ApiContext::require_user without a
// valid sign-in, 403 {"detail": "需要管理员权限"} for any other signed-in user.
http::Outcome<accounts::User> require_admin(const ApiContext& context, const http::Request& request);

}  // namespace vmr::service::api
