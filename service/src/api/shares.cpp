/*
 * Lets owners create, list and revoke shares of a paper, and lets visitors without an account open
 * one. The owner routes go through caller_and_id, which requires a signed-in user. The public
 * routes form a chain: launch trades the secret for a launch code, redeem trades that code for a
 * session token, and file trades the token for the PDF. All handlers work on one Sharing object,
 * whose Shares member takes the decisions.
 */
#include "api/shares.h"

#include <memory>

#include "api/auth_input.h"
#include "api/client_address.h"
#include "api/download_names.h"
#include "api/library_input.h"
#include "api/route_binding.h"
#include "http/json_body.h"
#include "library/library.h"
#include "sharing/shares.h"

namespace vmr::service::api {
namespace {

using http::Outcome;
using http::Reply;
using http::Request;

// Applied to the three POST routes, whose bodies hold one or two short members.
constexpr std::size_t kMaxShareBodyBytes = 4 * 1024;
constexpr std::int64_t kDefaultDays = 7;

// The state behind all share routes. The bound handlers own it jointly through a shared_ptr, but
// it holds context by reference, so context still has to outlive them.
struct Sharing {
  const ApiContext& context;
  sharing::Shares shares;

  // Dereferences api.library, which must therefore be set. The share directory lies beside the
  // library's file root, not inside it: a root of /data/files gives /data/shares.
  explicit Sharing(const ApiContext& api)
      : context(api),
        shares(api.database, api.clock, api.accounts.hasher(), *api.library,
               api.library->files().root().parent_path() / "shares") {}
};

// Returns the user's id first and the path id second. Both are int64, so the compiler cannot catch
// a swap at the call sites. `missing` is the 404 text for a path id that does not parse.
Outcome<std::pair<std::int64_t, std::int64_t>> caller_and_id(const Sharing& sharing, const Request& request,
                                                             const char* missing) {
  Outcome<accounts::User> user = sharing.context.require_user(request);
  if (!user) return std::move(user).problem();
  std::optional<std::int64_t> id = path_id(request, "id");
  if (!id) return http::Problem{404, missing, {}, false};
  return std::pair{user.value().id, *id};
}

// Takes the paper's id from the path; the new share's id and secret come back from Shares::create.
Outcome<Reply> create(Sharing& sharing, const Request& request) {
  auto target = caller_and_id(sharing, request, library::kPaperNotFound);
  if (!target) return std::move(target).problem();
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  Outcome<std::string> variant = http::required_field<std::string>(body.value(), "variant");
  if (!variant) return std::move(variant).problem();
  Outcome<std::optional<std::int64_t>> days =
      http::optional_field<std::int64_t>(body.value(), "expires_in_days");
  if (!days) return std::move(days).problem();
  // The default of 7 days steps in only when the optional is empty. A number the caller gave, even
  // 0, reaches create unchanged.
  Outcome<sharing::CreatedShare> created = sharing.shares.create(
      target.value().first, target.value().second, variant.value(), days.value().value_or(kDefaultDays));
  if (!created) return std::move(created).problem();
  nlohmann::json answer = sharing::to_json(created.value().share);
  // The secret is added here from CreatedShare and not by to_json, so list can use the same
  // to_json without giving secrets out.
  answer["share_secret"] = created.value().secret;
  return Reply::json(answer, 201);
}

Outcome<Reply> list(Sharing& sharing, const Request& request) {
  auto target = caller_and_id(sharing, request, library::kPaperNotFound);
  if (!target) return std::move(target).problem();
  Outcome<std::vector<sharing::ShareRecord>> listed =
      sharing.shares.list(target.value().first, target.value().second);
  if (!listed) return std::move(listed).problem();
  nlohmann::json answer = nlohmann::json::array();
  for (const sharing::ShareRecord& share : listed.value()) answer.push_back(sharing::to_json(share));
  return Reply::json(answer);
}

// The path id is the share's here, not the paper's, hence the different 404 text.
Outcome<Reply> revoke(Sharing& sharing, const Request& request) {
  auto target = caller_and_id(sharing, request, "分享不存在");
  if (!target) return std::move(target).problem();
  Outcome<vmr::Ok> revoked = sharing.shares.revoke(target.value().first, target.value().second);
  if (!revoked) return std::move(revoked).problem();
  return Reply::empty(204);
}

// The one text field of a public request's body.
Outcome<std::string> public_field(const Request& request, std::string_view name) {
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  return http::required_field<std::string>(body.value(), name);
}

// The public id from the path names the share, and the secret comes in the body. No user is
// required.
Outcome<Reply> launch(Sharing& sharing, const Request& request) {
  Outcome<std::string> secret = public_field(request, "secret");
  if (!secret) return std::move(secret).problem();
  Outcome<sharing::Launch> launched =
      sharing.shares.launch(std::string(request.path_param("publicId")), secret.value(),
                            client_address(request, sharing.context.trusted_proxies));
  if (!launched) return std::move(launched).problem();
  return Reply::json(
      {{"launch_code", launched.value().launch_code}, {"filename", launched.value().filename}});
}

// Takes the code that launch handed out. The session token it returns is the one file expects in
// the Authorization header.
Outcome<Reply> redeem(Sharing& sharing, const Request& request) {
  Outcome<std::string> code = public_field(request, "code");
  if (!code) return std::move(code).problem();
  Outcome<sharing::Redeemed> redeemed =
      sharing.shares.redeem(std::string(request.path_param("publicId")), code.value(),
                            client_address(request, sharing.context.trusted_proxies));
  if (!redeemed) return std::move(redeemed).problem();
  return Reply::json({{"session_token", redeemed.value().session_token},
                      {"filename", redeemed.value().filename},
                      {"variant", redeemed.value().variant}});
}

Outcome<Reply> file(Sharing& sharing, const Request& request) {
  std::string token;
  // Without a header, or with another scheme, token stays empty and open_file decides on the
  // refusal. The 7 is the length of "Bearer ", so "Bearer abc" gives "abc".
  if (std::optional<std::string> header = request.header("Authorization");
      header && header->starts_with("Bearer ")) {
    token = header->substr(7);
  }
  Outcome<sharing::SharedFile> shared =
      sharing.shares.open_file(std::string(request.path_param("publicId")), token);
  if (!shared) return std::move(shared).problem();
  // Only the file member is moved out, so the filename in the same object can still be used for
  // the header below.
  vmr::Result<Reply> reply = Reply::file_from(std::move(shared.value().file), "application/pdf");
  if (!reply) return http::internal_error(reply.error(), "serving a shared PDF");
  reply.value().with_header("Content-Disposition", content_disposition("inline", shared.value().filename));
  // A copy kept in a cache could still be shown after the share was revoked.
  reply.value().with_header("Cache-Control", "no-store");
  return std::move(reply).value();
}

}  // namespace

// One Sharing serves all six routes. Passing the shared_ptr picks the overload of bound that
// stores a copy of it, so the object lives as long as the last handler.
void add_share_routes(http::Router& router, const ApiContext& context) {
  auto sharing = std::make_shared<Sharing>(context);
  const http::RouteOptions small_body{kMaxShareBodyBytes};
  router.post("/api/papers/{id}/shares", bound(sharing, create), small_body);
  router.get("/api/papers/{id}/shares", bound(sharing, list));
  router.del("/api/shares/{id}", bound(sharing, revoke));
  router.post("/api/public/shares/{publicId}/launch", bound(sharing, launch), small_body);
  router.post("/api/public/shares/{publicId}/redeem", bound(sharing, redeem), small_body);
  router.get("/api/public/shares/{publicId}/file", bound(sharing, file));
}

}  // namespace vmr::service::api
