// The account endpoints under /api/auth/:
//
//   GET  register-options   {"email_verification", "password_reset"}
//   POST send-code          {email}                          → 200 {"message", "expires_in", "resend_after"}
//   POST register           {email, password, full_name, code}  → 201 the user
//   POST send-reset-code    {email}                          → 200 as send-code
//   POST reset-password     {email, code, new_password}      → 200 {"message"}
//   POST login              {email, password, client}        → 200 tokens
//   POST refresh            {refresh_token}                  → 200 tokens
//   POST logout             {refresh_token}                  → 204
//   GET  me                 (bearer token)                   → 200 the user
//
// Tokens answer {"access_token", "token_type": "bearer", "expires_in"}. The desktop and the Word
// add-in ("client": "desktop" / "word-addin") also get "refresh_token" in the answer and send it back
// in the body; the web ("web") gets it only as the refresh cookie (see api/credentials.h) and sends
// "" in the body, plus "X-CSRF-Protection: 1", to renew and to sign out. Every refusal is
// {"detail": "..."} in Chinese, shown by the screens as it stands.
//
// Sign-in, codes, registration and reset answer 429 (with Retry-After) under pressure: see
// accounts/sign_in_throttle.h and accounts/code_caps.h for the limits, and api/client_address.h for
// the client address they count.
#pragma once

#include "api/context.h"
#include "http/router.h"

namespace vmr::service::api {

// `context` must outlive the router.
void add_auth_routes(http::Router& router, const ApiContext& context);

}  // namespace vmr::service::api
