/*
 * Translates the account endpoints between HTTP and accounts::Accounts: a handler reads the JSON
 * body, fills a request structure, calls one operation and turns its outcome into a reply. Sign-in
 * and renewal both answer through tokens_reply, which picks the way the refresh token travels.
 * Renewal and sign-out both get that token back through presented_refresh_token, which also
 * applies the CSRF rule for cookies. A change to how the token is carried must therefore be made
 * on both sides.
 */
#include "api/auth.h"

#include <tuple>
#include <utility>

#include "api/auth_input.h"
#include "api/client_address.h"
#include "api/credentials.h"

namespace vmr::service::api {
namespace {

using accounts::Accounts;
using http::Outcome;
using http::Reply;
using http::Request;

// The account bodies are a few short strings; anything larger is refused before it is parsed.
constexpr std::size_t kMaxAuthBodyBytes = 16 * 1024;

http::Problem missing_csrf_header() { return http::Problem{403, "缺少 X-CSRF-Protection 请求头", {}, false}; }

Reply sent_code_reply(const accounts::SentCode& sent) {
  return Reply::json(
      {{"message", "验证码已发送"}, {"expires_in", sent.expires_in}, {"resend_after", sent.resend_after}});
}

// The refresh token goes out one way only. Where carrier_for names the cookie, it is in Set-Cookie
// and left out of the JSON, so scripts on the page do not find it in the body; other clients get
// it in the body and no cookie. The access token is in the body either way.
Reply tokens_reply(const accounts::IssuedTokens& tokens, const Request& request) {
  nlohmann::json body = {{"access_token", tokens.access_token},
                         {"token_type", "bearer"},
                         {"expires_in", tokens.access_expires_in}};
  bool cookie = accounts::carrier_for(tokens.client) == accounts::Carrier::cookie;
  if (!cookie) body["refresh_token"] = tokens.refresh_token;
  Reply reply = Reply::json(body);
  // The body holds tokens, which no cache may keep.
  reply.with_header("Cache-Control", "no-store");
  if (cookie) {
    reply.with_header("Set-Cookie", refresh_cookie_header(tokens.refresh_token, tokens.refresh_expires_in,
                                                          reached_over_tls(request)));
  }
  return reply;
}

Outcome<Reply> register_options(Accounts& accounts) {
  accounts::RegisterOptions options = accounts.register_options();
  return Reply::json(
      {{"email_verification", options.email_verification}, {"password_reset", options.password_reset}});
}

// The common part of both code routes. `send` is called with the email and the client's address
// and returns the outcome of sending; it runs before this function returns, so it may capture the
// caller's locals by reference.
template <class Send>
Outcome<Reply> send_code(const ApiContext& context, const Request& request, Send send) {
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  Outcome<std::string> email = string_member(body.value(), "email", true);
  if (!email) return std::move(email).problem();
  Outcome<accounts::SentCode> sent = send(email.value(), client_address(request, context.trusted_proxies));
  if (!sent) return std::move(sent).problem();
  return sent_code_reply(sent.value());
}

// Creates the account but issues no tokens; the client signs in with a separate request.
Outcome<Reply> register_user(const ApiContext& context, const Request& request) {
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  accounts::Registration registration;
  registration.client_ip = client_address(request, context.trusted_proxies);
  // The flag says whether a member must be present. Only "code" may be missing, and whether the
  // registration can do without it is left to accounts.register_user. Members are read in this
  // order and the first bad one is reported, so a body lacking both email and password is told
  // about the email.
  for (auto [name, slot, required] :
       {std::tuple{"email", &registration.email, true}, std::tuple{"password", &registration.password, true},
        std::tuple{"full_name", &registration.full_name, true},
        std::tuple{"code", &registration.code, false}}) {
    Outcome<std::string> value = string_member(body.value(), name, required);
    if (!value) return std::move(value).problem();
    *slot = std::move(value).value();
  }
  Outcome<accounts::User> user = context.accounts.register_user(registration);
  if (!user) return std::move(user).problem();
  return Reply::json(accounts::to_json(user.value()), 201);
}

// Unlike in register_user, the code is required here.
Outcome<Reply> reset_password(const ApiContext& context, const Request& request) {
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  accounts::PasswordReset reset;
  reset.client_ip = client_address(request, context.trusted_proxies);
  for (auto [name, slot] : {std::pair{"email", &reset.email}, std::pair{"code", &reset.code},
                            std::pair{"new_password", &reset.new_password}}) {
    Outcome<std::string> value = string_member(body.value(), name, true);
    if (!value) return std::move(value).problem();
    *slot = std::move(value).value();
  }
  Outcome<vmr::Ok> done = context.accounts.reset_password(reset);
  if (!done) return std::move(done).problem();
  return Reply::json({{"message", "密码已重置"}});
}

// All input, the client kind included, is checked before sign_in is called, so a malformed request
// never reaches the password check. The kind matters beyond this call: the issued tokens carry it,
// and tokens_reply chooses between cookie and body by it.
Outcome<Reply> login(const ApiContext& context, const Request& request) {
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  accounts::SignIn sign_in;
  sign_in.client_ip = client_address(request, context.trusted_proxies);
  Outcome<std::string> email = string_member(body.value(), "email", true);
  if (!email) return std::move(email).problem();
  Outcome<std::string> password = string_member(body.value(), "password", true);
  if (!password) return std::move(password).problem();
  Outcome<std::string> client = string_member(body.value(), "client", true);
  if (!client) return std::move(client).problem();
  std::optional<accounts::ClientKind> kind = accounts::parse_client(client.value());
  if (!kind) return http::bad_request("字段 client 只能是 desktop、web 或 word-addin");
  sign_in.email = std::move(email).value();
  sign_in.password = std::move(password).value();
  sign_in.client = *kind;

  Outcome<accounts::IssuedTokens> tokens = context.accounts.sign_in(sign_in);
  if (!tokens) return std::move(tokens).problem();
  return tokens_reply(tokens.value(), request);
}

// The refresh token and how it came: from the body when it holds one, else from the cookie, which
// counts only with the CSRF header.
struct PresentedToken {
  // Empty when neither the body nor a cookie held a token; the carrier is then `cookie`, so it
  // must not be read as proof that a cookie came.
  std::optional<std::string> token;
  accounts::Carrier carrier = accounts::Carrier::body;
};

// A token in the body wins and needs no CSRF header, even when a cookie came along. With no token
// in the body, a cookie with the header is taken, a cookie without it is refused with 403, and no
// cookie at all gives an empty token, which each caller handles in its own way.
Outcome<PresentedToken> presented_refresh_token(const Request& request) {
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  Outcome<std::string> in_body = string_member(body.value(), "refresh_token", false);
  if (!in_body) return std::move(in_body).problem();
  if (!in_body.value().empty()) return PresentedToken{std::move(in_body).value(), accounts::Carrier::body};
  std::optional<std::string> cookie = refresh_cookie(request);
  // A browser attaches cookies by itself, also to requests started by another site, while a form
  // on such a site cannot add a custom header. The header thus shows that the interface's own
  // script sent the request.
  if (cookie && !has_csrf_header(request)) return missing_csrf_header();
  return PresentedToken{std::move(cookie), accounts::Carrier::cookie};
}

Outcome<Reply> refresh(Accounts& accounts, const Request& request) {
  Outcome<PresentedToken> presented = presented_refresh_token(request);
  if (!presented) return std::move(presented).problem();
  // No token came at all. The missing header is reported before the lost sign-in, so a client that
  // forgot it gets the same 403 with or without a cookie.
  if (!presented.value().token) {
    if (!has_csrf_header(request)) return missing_csrf_header();
    return http::Problem{401, "登录状态已失效，请重新登录", {}, false};
  }
  // The carrier goes along with the token, so the session side knows which way it came.
  Outcome<accounts::IssuedTokens> tokens =
      accounts.sessions().renew(*presented.value().token, presented.value().carrier);
  if (!tokens) {
    http::Problem problem = std::move(tokens).problem();
    // When a renewal by cookie fails, for whatever reason, the reply also expires the cookie;
    // otherwise the browser would send the same token with each further try. A client that sent it
    // in the body has no cookie to clear.
    if (presented.value().carrier == accounts::Carrier::cookie) {
      problem.headers.emplace_back("Set-Cookie", expired_refresh_cookie_header(reached_over_tls(request)));
    }
    return problem;
  }
  return tokens_reply(tokens.value(), request);
}

// Ends the sign-in by whichever tokens the request holds: the refresh token, the access token or
// both. With neither it still answers 204, but a cookie without the CSRF header is refused before
// anything is closed.
Outcome<Reply> logout(Accounts& accounts, const Request& request) {
  Outcome<PresentedToken> presented = presented_refresh_token(request);
  if (!presented) return std::move(presented).problem();
  if (presented.value().token) {
    // A failure here returns before the cookie is expired, so the client still has its token and
    // can sign out again.
    if (vmr::Status closed = accounts.sessions().close_by_refresh_token(*presented.value().token); !closed) {
      return http::internal_error(closed.error(), "signing out");
    }
  }
  // The access token the client still holds ends the same sign-in, also when it has no refresh token.
  if (std::optional<std::string> access = bearer_token(request)) {
    if (vmr::Status closed = accounts.sessions().close_by_access_token(*access); !closed) {
      return http::internal_error(closed.error(), "signing out");
    }
  }
  // Sent whichever way the token came, so a cookie left in the browser is cleared as well.
  return Reply::empty(204).with_header("Set-Cookie",
                                       expired_refresh_cookie_header(reached_over_tls(request)));
}

Outcome<Reply> me(const ApiContext& context, const Request& request) {
  Outcome<accounts::User> user = context.require_user(request);
  if (!user) return std::move(user).problem();
  // The answer depends on who is signed in, so it must not be served again from a cache.
  return Reply::json(accounts::to_json(user.value())).with_header("Cache-Control", "no-store");
}

}  // namespace

void add_auth_routes(http::Router& router, const ApiContext& context) {
  // The handlers below capture `accounts` and `context` by reference and run after this function
  // has returned, so the objects behind both must outlive the router.
  Accounts& accounts = context.accounts;
  const http::RouteOptions small{kMaxAuthBodyBytes};
  router.get("/api/auth/register-options",
             [&accounts](const Request&) { return register_options(accounts); });
  router.post(
      "/api/auth/send-code",
      [&context](const Request& r) {
        // This and the reset route differ only in the Accounts method they pass on; the parsing
        // and the reply are shared.
        return send_code(context, r, [&](const std::string& email, const std::string& client) {
          return context.accounts.send_registration_code(email, client);
        });
      },
      small);
  router.post(
      "/api/auth/send-reset-code",
      [&context](const Request& r) {
        return send_code(context, r, [&](const std::string& email, const std::string& client) {
          return context.accounts.send_reset_code(email, client);
        });
      },
      small);
  router.post(
      "/api/auth/register", [&context](const Request& r) { return register_user(context, r); }, small);
  router.post(
      "/api/auth/reset-password", [&context](const Request& r) { return reset_password(context, r); }, small);
  router.post(
      "/api/auth/login", [&context](const Request& r) { return login(context, r); }, small);
  router.post(
      "/api/auth/refresh", [&accounts](const Request& r) { return refresh(accounts, r); }, small);
  router.post(
      "/api/auth/logout", [&accounts](const Request& r) { return logout(accounts, r); }, small);
  router.get("/api/auth/me", [&context](const Request& r) { return me(context, r); });
}

}  // namespace vmr::service::api
