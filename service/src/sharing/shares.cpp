/*
 * Gives outsiders access to a paper's PDF through a chain of exchanges: create returns a secret,
 * launch trades it for a code, redeem trades the code for a session token, and open_file turns the
 * token into an open file. Launch and redeem both start in active_share, which spends attempts and
 * finds the row, and then judge revocation and expiry themselves. An annotated share also has a
 * file in the frozen directory, tied to its row by file_key: create writes it, revoke and paper
 * removal delete it, and the sweep at construction clears leftovers.
 */
#include "sharing/shares.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "core/errno_error.h"
#include "db/transaction.h"
#include "library/annotations.h"
#include "library/pdf_export.h"
#include "library/stored_pdf.h"
#include "security/random.h"

namespace vmr::service::sharing {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxListed = 200;
constexpr std::size_t kPublicIdLength = 22;  // 132 random bits
// The label used for storing must be the one used for checking: create and launch share
// kSecretDomain, launch and redeem kCodeDomain, redeem and open_file kSessionDomain.
constexpr const char* kSecretDomain = "share-secret";
constexpr const char* kCodeDomain = "share-launch-code";
constexpr const char* kSessionDomain = "share-session";

http::Problem gone() { return http::Problem{404, kShareGone, {}, false}; }
http::Problem expired() { return http::Problem{410, kShareExpired, {}, false}; }
http::Problem too_many() { return http::Problem{429, kTooManyAttempts, {{"Retry-After", "60"}}, false}; }
http::Problem session_invalid() {
  return http::Problem{401, "分享会话已失效，请重新打开分享链接", {{"WWW-Authenticate", "Bearer"}}, false};
}

// Turns a database result into an HTTP outcome; a failure becomes an internal error logged under
// `context`.
template <class T>
http::Outcome<T> stored(vmr::Result<T> result, std::string_view context) {
  if (!result) return http::internal_error(result.error(), context);
  return std::move(result).value();
}

// The expiry second itself is already outside: a share with expires_at 87400 is active at 87399
// and not at 87400. Callers test revoked_at first, so a false here means expiry to them.
bool is_active(const ShareRecord& share, std::int64_t now) {
  return !share.revoked_at && share.expires_at > now;
}

}  // namespace

// Checks alphabet and length without decoding; "=" padding is refused.
bool is_base64url(const std::string& text, std::size_t min, std::size_t max) {
  if (text.size() < min || text.size() > max) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// user_id, secret_hash and file_key are left out. Both branches for revoked_at are wrapped in json
// because the conditional needs one common type; a default json is null.
nlohmann::json to_json(const ShareRecord& share) {
  return {{"id", share.id},
          {"paper_id", share.paper_id},
          {"public_id", share.public_id},
          {"variant", share.variant},
          {"created_at", common::iso_utc(share.created_at)},
          {"expires_at", common::iso_utc(share.expires_at)},
          {"revoked_at",
           share.revoked_at ? nlohmann::json(common::iso_utc(*share.revoked_at)) : nlohmann::json()}};
}

// Launch and redeem get separate limiters with the same limits, so opening links does not use up
// the attempts for redeeming codes. The body must use frozen_dir_, as the parameter has been moved
// from.
Shares::Shares(db::Database& database, const common::Clock& clock, const security::KeyedHasher& hasher,
               library::Library& library, fs::path frozen_dir, AttemptLimits limits)
    : database_(database),
      clock_(clock),
      hasher_(hasher),
      library_(library),
      frozen_dir_(std::move(frozen_dir)),
      launch_per_share_(clock, limits.per_share, limits.window),
      launch_per_address_(clock, limits.per_address, limits.window),
      redeem_per_share_(clock, limits.per_share, limits.window),
      redeem_per_address_(clock, limits.per_address, limits.window) {
  sweep_frozen_copies();
  // The share rows go with the paper (a cascade); their frozen copies are named while the rows are
  // still there and removed once the deletion is committed.
  library_.set_paper_removal_hook([dir = frozen_dir_](db::Connection& connection, std::int64_t user_id,
                                                      const std::vector<std::int64_t>& paper_ids)
                                      -> vmr::Result<library::AfterPaperRemoval> {
    // The hook and the callback it returns hold copies of the directory and keys, not `this` or
    // the connection, because the callback runs later, after the rows are gone. A failed lookup is
    // returned as an error rather than leaving files without a known owner.
    vmr::Result<std::vector<std::string>> keys = frozen_file_keys_of_papers(connection, user_id, paper_ids);
    if (!keys) return keys.error();
    if (keys.value().empty()) return library::AfterPaperRemoval();
    return library::AfterPaperRemoval([dir, keys = std::move(keys).value()] {
      std::error_code ec;
      for (const std::string& key : keys) fs::remove(dir / (key + ".pdf"), ec);
    });
  });
}

// Must not run while a create is under way: a copy being written, or one whose row is not inserted
// yet, would look like a leftover and be deleted. Running it in the constructor ensures that for
// this object.
void Shares::sweep_frozen_copies() {
  std::error_code ec;
  // The directory may already exist with a wider mode, which create_directories leaves alone,
  // hence the separate chmod.
  fs::create_directories(frozen_dir_, ec);
  ::chmod(frozen_dir_.c_str(), 0700);
  auto keys = database_.with_connection(
      [&](db::Connection& connection) { return frozen_file_keys(connection, clock_.unix_seconds()); });
  if (!keys) return;  // nothing is removed on a guess
  for (const fs::directory_entry& entry : fs::directory_iterator(frozen_dir_, ec)) {
    const std::string stem = entry.path().stem().string();
    // A file stays when it ends in .pdf and its stem is a listed key. With key "k" listed, "k.pdf"
    // stays, while "k.part" from an interrupted write goes.
    const bool kept = entry.path().extension() == ".pdf" &&
                      std::find(keys.value().begin(), keys.value().end(), stem) != keys.value().end();
    if (!kept) fs::remove(entry.path(), ec);
  }
}

// Returns the key of a new frozen PDF. The copy is built under a .part name and gets its .pdf name
// once complete, so a crash midway leaves a file that the next sweep removes.
http::Outcome<std::string> Shares::freeze_annotated_copy(std::int64_t user_id, std::int64_t paper_id) {
  library::Annotations annotations(database_, clock_);
  http::Outcome<std::vector<library::Annotation>> marks = annotations.list(user_id, paper_id);
  if (!marks) return std::move(marks).problem();
  http::Outcome<library::StoredPdf> pdf =
      library::open_stored_pdf(database_, library_.files(), user_id, paper_id);
  if (!pdf) return std::move(pdf).problem();
  const std::string key = library::PaperFiles::new_file_key();
  const fs::path partial = frozen_dir_ / (key + ".part");
  // O_EXCL makes the open fail rather than overwrite an existing file of that name.
  vmr::UniqueFd out(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out.valid())
    return http::internal_error(vmr::errno_error(errno, partial.string()), "freezing a share");
  vmr::Status written = library::write_annotated_pdf(std::move(pdf.value().file), marks.value(), out.get());
  // The data is flushed before the rename; otherwise a crash could leave the final name on a file
  // with missing contents.
  if (written && ::fsync(out.get()) != 0) written = vmr::errno_error(errno, partial.string());
  // Assigning an empty descriptor closes the file before it is renamed or removed.
  out = vmr::UniqueFd();
  std::error_code ec;
  // Both names are in the same directory, so the rename replaces the name in one step without
  // copying.
  if (written) fs::rename(partial, frozen_dir_ / (key + ".pdf"), ec);
  if (!written || ec) {
    fs::remove(partial, ec);
    std::fprintf(stderr, "warning: paper %lld cannot be shared with its annotations: %s\n",
                 static_cast<long long>(paper_id),
                 written ? ec.message().c_str() : written.error().message.c_str());
    return http::Problem{422, "这篇文献的 PDF 文件已损坏或已加密，无法生成带笔记的 PDF", {}, false};
  }
  return key;
}

// Does nothing for an original share, which has no file_key. Errors are ignored: a file already
// gone is no error, and one that stays behind is left to the next sweep.
void Shares::remove_frozen(const ShareRecord& share) const {
  if (!share.file_key) return;
  std::error_code ec;
  fs::remove(frozen_dir_ / (*share.file_key + ".pdf"), ec);
}

http::Outcome<CreatedShare> Shares::create(std::int64_t user_id, std::int64_t paper_id,
                                           const std::string& variant, std::int64_t days) {
  if (variant != "original" && variant != "annotated") {
    return http::bad_request("variant 只能是 original 或 annotated");
  }
  if (days < 1 || days > 30) return http::bad_request("expires_in_days 只能是 1 到 30 之间的整数");
  // Looked up just for the ownership check, before a token is drawn or a file written.
  if (http::Outcome<library::Paper> paper = library_.papers().get(user_id, paper_id); !paper) {
    return std::move(paper).problem();
  }
  // The plain secret lives in the returned value alone; the record passed to insert_share carries
  // its hash.
  CreatedShare created;
  created.secret = security::random_token();
  ShareRecord& share = created.share;
  share.user_id = user_id;
  share.paper_id = paper_id;
  share.public_id = security::random_token().substr(0, kPublicIdLength);
  share.secret_hash = hasher_.hash(kSecretDomain, created.secret);
  share.variant = variant;
  share.created_at = clock_.unix_seconds();
  // With days = 7 the share ends 604800 seconds after creation; the 1..30 check above keeps the
  // product small.
  share.expires_at = share.created_at + days * 24 * 60 * 60;
  // The copy is made before the row, so a stored annotated share does not point at a file still to
  // be written. If the insert then fails, the copy is removed again.
  if (variant == "annotated") {
    http::Outcome<std::string> key = freeze_annotated_copy(user_id, paper_id);
    if (!key) return std::move(key).problem();
    share.file_key = key.value();
  }
  vmr::Result<std::int64_t> id =
      database_.with_connection([&](db::Connection& connection) { return insert_share(connection, share); });
  if (!id) {
    remove_frozen(share);
    return http::internal_error(id.error(), "creating a share");
  }
  share.id = id.value();
  return created;
}

http::Outcome<std::vector<ShareRecord>> Shares::list(std::int64_t user_id, std::int64_t paper_id) {
  // Without this check another user's paper would give an empty list instead of a 404.
  if (http::Outcome<library::Paper> paper = library_.papers().get(user_id, paper_id); !paper) {
    return std::move(paper).problem();
  }
  return stored(database_.with_connection([&](db::Connection& connection) {
    return list_paper_shares(connection, user_id, paper_id, kMaxListed);
  }),
                "listing shares");
}

http::Outcome<vmr::Ok> Shares::revoke(std::int64_t user_id, std::int64_t share_id) {
  vmr::Result<std::optional<ShareRecord>> share =
      database_.with_connection([&](db::Connection& connection) -> vmr::Result<std::optional<ShareRecord>> {
        // This lookup is the ownership check: revoke_share gets no user id, so it must not be
        // reached for a share that find_share did not return.
        vmr::Result<std::optional<ShareRecord>> found = find_share(connection, user_id, share_id);
        if (!found || !found.value()) return found;
        if (vmr::Status revoked = revoke_share(connection, share_id, clock_.unix_seconds()); !revoked) {
          return revoked.error();
        }
        // The record was read before the update, so its revoked_at may be out of date; the caller
        // uses its file_key.
        return found;
      });
  if (!share) return http::internal_error(share.error(), "revoking a share");
  if (!share.value()) return http::Problem{404, "分享不存在", {}, false};
  // The file goes after the database step, so a failed update leaves a working share with its copy
  // intact. Repeating a revoke just tries the removal again.
  remove_frozen(*share.value());
  return vmr::Ok{};
}

// Despite its name, this returns revoked and expired shares too. Callers must check both, which
// lets launch and redeem mention expiry only to someone whose secret or code fits.
http::Outcome<ShareRecord> Shares::active_share(const std::string& public_id,
                                                const std::string& client_address, AttemptLimiter& per_share,
                                                AttemptLimiter& per_address) {
  // The address is charged before the id is even checked, so malformed and unknown ids cost
  // attempts too.
  if (!per_address.admit(client_address)) return too_many();
  if (!is_base64url(public_id, 16, 64)) return gone();
  vmr::Result<std::optional<ShareRecord>> share = database_.with_connection(
      [&](db::Connection& connection) { return find_public_share(connection, public_id); });
  if (!share) return http::internal_error(share.error(), "reading a share");
  if (!share.value()) return gone();
  // Charged after the lookup, so made-up ids do not reach this limiter.
  if (!per_share.admit(public_id)) return too_many();
  return std::move(*share.value());
}

// Uses the owner's user id from the share, as a public caller has none. The name is the paper's
// current one, not the one at the time of sharing.
http::Outcome<std::string> Shares::filename_of(const ShareRecord& share) {
  http::Outcome<library::Paper> paper = library_.papers().get(share.user_id, share.paper_id);
  if (!paper) return gone();  // the paper went, and its shares with it
  return paper.value().filename;
}

http::Outcome<Launch> Shares::launch(const std::string& public_id, const std::string& secret,
                                     const std::string& client_address) {
  http::Outcome<ShareRecord> share =
      active_share(public_id, client_address, launch_per_share_, launch_per_address_);
  if (!share) return std::move(share).problem();
  // The shape test comes first, so malformed input is refused without hashing. A secret from
  // create must fit this alphabet and the 20..256 range.
  if (!is_base64url(secret, 20, 256) ||
      !security::equal_secrets(hasher_.hash(kSecretDomain, secret), share.value().secret_hash)) {
    return gone();
  }
  const std::int64_t now = clock_.unix_seconds();
  if (share.value().revoked_at) return gone();
  if (!is_active(share.value(), now)) return expired();
  http::Outcome<std::string> filename = filename_of(share.value());
  if (!filename) return std::move(filename).problem();
  Launch launch{security::random_token(), filename.value()};
  // The result of the clean-up of expired grants is discarded on purpose: if it fails, the code is
  // still issued, and `kept` reflects the insert alone.
  vmr::Status kept = database_.with_connection([&](db::Connection& connection) {
    (void)drop_expired_grants(connection, now);
    return insert_launch_code(connection, hasher_.hash(kCodeDomain, launch.launch_code),
                              IssuedGrant{share.value().id, now + kLaunchCodeLifetime.count()});
  });
  if (!kept) return http::internal_error(kept.error(), "issuing a launch code");
  return launch;
}

http::Outcome<Redeemed> Shares::redeem(const std::string& public_id, const std::string& code,
                                       const std::string& client_address) {
  http::Outcome<ShareRecord> share =
      active_share(public_id, client_address, redeem_per_share_, redeem_per_address_);
  if (!share) return std::move(share).problem();
  if (share.value().revoked_at) return gone();  // its codes went with it
  const std::int64_t now = clock_.unix_seconds();
  std::optional<IssuedGrant> grant;
  if (is_base64url(code, 24, 128)) {
    vmr::Result<std::optional<IssuedGrant>> taken =
        database_.with_connection([&](db::Connection& connection) {
          // The code is looked up by its hash alone; whether it belongs to this share is decided
          // below.
          return take_launch_code(connection, hasher_.hash(kCodeDomain, code));
        });
    if (!taken) return http::internal_error(taken.error(), "redeeming a launch code");
    grant = taken.value();
  }
  // A malformed, unknown, foreign or expired code gets the same answer. A code issued at 1000 has
  // expires_at 1090, so it works at 1089 and fails at 1090.
  if (!grant || grant->share_id != share.value().id || grant->expires_at <= now) {
    return http::Problem{404, "启动码无效或已使用，请从分享链接重新打开", {}, false};
  }
  // A share may expire during the 90 seconds its code is valid, so the code alone is not enough.
  if (!is_active(share.value(), now)) return expired();
  http::Outcome<std::string> filename = filename_of(share.value());
  if (!filename) return std::move(filename).problem();
  Redeemed redeemed{security::random_token(), filename.value(), share.value().variant};
  vmr::Status kept = database_.with_connection([&](db::Connection& connection) {
    return insert_session(connection, hasher_.hash(kSessionDomain, redeemed.session_token),
                          IssuedGrant{share.value().id, now + kSessionLifetime.count()});
  });
  if (!kept) return http::internal_error(kept.error(), "opening a share session");
  return redeemed;
}

// Takes no attempt limiter, unlike launch and redeem. The token gets a length check only; its
// alphabet is not tested.
http::Outcome<SharedFile> Shares::open_file(const std::string& public_id, const std::string& session_token) {
  if (!is_base64url(public_id, 16, 64) || session_token.empty() || session_token.size() > 256) {
    return session_invalid();
  }
  const std::int64_t now = clock_.unix_seconds();
  vmr::Result<std::optional<ShareRecord>> found =
      database_.with_connection([&](db::Connection& connection) -> vmr::Result<std::optional<ShareRecord>> {
        vmr::Result<std::optional<IssuedGrant>> grant =
            find_session(connection, hasher_.hash(kSessionDomain, session_token));
        if (!grant) return grant.error();
        // An unknown and an expired token both yield an empty record, which becomes the 401 below.
        if (!grant.value() || grant.value()->expires_at <= now) return std::optional<ShareRecord>();
        return find_share_by_id(connection, grant.value()->share_id);
      });
  if (!found) return http::internal_error(found.error(), "reading a shared file");
  // The session leads to its own share; comparing public ids keeps a token for one share from
  // opening another's URL.
  if (!found.value() || found.value()->public_id != public_id) return session_invalid();
  const ShareRecord& share = *found.value();
  if (share.revoked_at) return gone();
  if (!is_active(share, now)) return expired();
  http::Outcome<std::string> filename = filename_of(share);
  if (!filename) return std::move(filename).problem();
  // A file_key means an annotated share: the frozen copy is served, so later changes to the marks
  // do not show.
  if (share.file_key) {
    const fs::path path = frozen_dir_ / (*share.file_key + ".pdf");
    vmr::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
      return http::internal_error(vmr::errno_error(errno, path.string()), "opening a frozen share");
    return SharedFile{std::move(file), filename.value()};
  }
  // An original share reads the PDF from the library at this moment. Any problem there becomes the
  // public 404, without the library's own message.
  http::Outcome<library::StoredPdf> pdf =
      library::open_stored_pdf(database_, library_.files(), share.user_id, share.paper_id);
  if (!pdf) return gone();
  return SharedFile{std::move(pdf.value().file), filename.value()};
}

}  // namespace vmr::service::sharing
