/*
 * Issues e-mail codes and later decides whether a submitted one is right. Sending checks the
 * resend interval and the daily caps, stores a hash and commits, and only then hands the plain
 * code to the mail queue; if delivery fails, the stored row is deleted again. A submitted code
 * goes through one shared set of checks, after which redeem also marks it used. Wrong guesses are
 * counted in the database, so a transaction around those checks has to be committed even when the
 * answer is a refusal.
 */
#include "accounts/email_codes.h"

#include <cstdio>

#include "accounts/code_caps.h"
#include "accounts/code_store.h"
#include "accounts/rules.h"
#include "db/transaction.h"
#include "security/random.h"

namespace vmr::service::accounts {
namespace {

constexpr std::int64_t kKeepExpiredSeconds = 24 * 60 * 60;

http::Problem too_soon(std::int64_t wait_seconds) {
  http::Problem problem{429, "发送过于频繁，请在 " + std::to_string(wait_seconds) + " 秒后重试", {}, false};
  problem.headers.emplace_back("Retry-After", std::to_string(wait_seconds));
  return problem;
}

http::Problem mail_busy() {
  return http::Problem{503, "验证码发送繁忙，请稍后重试", {{"Retry-After", "60"}}, false};
}

struct Issued {
  std::int64_t id = 0;
  std::string code;
  std::int64_t sent_at = 0;
};

// Deleting the row also takes it out of last_code_sent_at, which lifts the resend interval; the
// place taken in the daily caps stays taken. A failure is only logged, since the answer to the
// user doesn't depend on it.
void forget_code(db::Database& database, std::int64_t id) {
  database.with_connection([&](db::Connection& connection) {
    if (vmr::Status forgotten = delete_code(connection, id); !forgotten) {
      std::fprintf(stderr, "error: forgetting an undelivered code: %s\n", forgotten.error().message.c_str());
    }
  });
}

}  // namespace

std::string_view purpose_name(CodePurpose purpose) {
  return purpose == CodePurpose::password_reset ? "reset_password" : "register";
}

// The purpose is part of the label, so the same digits hash differently for registration and for
// reset, and a code can't pass for the other purpose.
std::string EmailCodes::hash_code(CodePurpose purpose, std::string_view code) const {
  return hasher_.hash(std::string("code:") + std::string(purpose_name(purpose)), code);
}

http::Outcome<SentCode> EmailCodes::send(const std::string& email, std::string_view client_ip,
                                         CodePurpose purpose, bool deliver) {
  std::int64_t now = clock_.unix_seconds();
  std::string code = security::random_digits(kCodeDigits);
  http::Outcome<Issued> issued =
      database_.with_connection([&](db::Connection& connection) -> http::Outcome<Issued> {
        vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
        if (!transaction) return http::internal_error(transaction.error(), "sending a code");
        vmr::Result<std::optional<std::int64_t>> last = last_code_sent_at(connection, email);
        if (!last) return http::internal_error(last.error(), "sending a code");
        // With the last code at 1000 and an interval of 60, a request at 1045 is told to wait 15
        // seconds and one at 1060 passes. This comes before the caps are counted, so an early
        // repeat uses up no place.
        if (last.value() && now < *last.value() + settings_.code_resend_seconds) {
          return too_soon(*last.value() + settings_.code_resend_seconds - now);
        }
        http::Outcome<vmr::Ok> counted =
            take_code_request(connection, settings_.throttling, CodeAction::send, email, client_ip, now);
        if (!counted) return std::move(counted).problem();
        // Expired codes are kept a day, so that a late attempt still hears "expired", not "none sent".
        if (vmr::Status purged = purge_codes(connection, now - kKeepExpiredSeconds); !purged) {
          return http::internal_error(purged.error(), "sending a code");
        }
        vmr::Result<std::int64_t> id =
            insert_code(connection, email, purpose_name(purpose), hash_code(purpose, code), now,
                        now + settings_.code_seconds);
        if (!id) return http::internal_error(id.error(), "sending a code");
        // Committed before the mail is queued, so that a delivered code is already in the table
        // and the failure callback finds a row to delete.
        if (vmr::Status committed = transaction.value().commit(); !committed) {
          return http::internal_error(committed.error(), "sending a code");
        }
        return Issued{id.value(), code, now};
      });
  if (!issued) return std::move(issued).problem();

  if (deliver) {
    std::int64_t id = issued.value().id;
    db::Database& database = database_;
    mail::CodeMessage message{email, std::string(purpose_name(purpose)), code, common::iso_utc(now)};
    // The callback can run after this call has returned, so it holds the id by value and refers to
    // the database, not to a local.
    if (!mail_.enqueue(std::move(message),
                       [&database, id](const vmr::Error&) { forget_code(database, id); })) {
      forget_code(database_, id);
      return mail_busy();
    }
  }
  return SentCode{settings_.code_seconds, settings_.code_resend_seconds};
}

// Commits the count by itself, so the place stays taken whatever the caller's later steps come to.
// A refusal returns before the commit.
http::Outcome<vmr::Ok> EmailCodes::take_check(const std::string& email, std::string_view client_ip) {
  std::int64_t now = clock_.unix_seconds();
  return database_.with_connection([&](db::Connection& connection) -> http::Outcome<vmr::Ok> {
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction) return http::internal_error(transaction.error(), "counting code requests");
    http::Outcome<vmr::Ok> counted =
        take_code_request(connection, settings_.throttling, CodeAction::check, email, client_ip, now);
    if (!counted) return counted;
    if (vmr::Status committed = transaction.value().commit(); !committed) {
      return http::internal_error(committed.error(), "counting code requests");
    }
    return vmr::Ok{};
  });
}

http::Outcome<std::int64_t> EmailCodes::verify(db::Connection& connection, const std::string& email,
                                               CodePurpose purpose, const std::string& code) {
  vmr::Result<std::optional<CodeRecord>> latest = latest_code(connection, email, purpose_name(purpose));
  if (!latest) return http::internal_error(latest.error(), "checking a code");
  if (!latest.value()) return http::bad_request("请先获取邮箱验证码");
  const CodeRecord& record = *latest.value();
  if (record.used) return http::bad_request("验证码已使用，请重新获取");
  // The expiry second is already too late: a code made at 1000 with a lifetime of 600 is accepted
  // up to 1599.
  if (clock_.unix_seconds() >= record.expires_at) return http::bad_request("验证码已过期，请重新获取");
  if (record.attempts >= settings_.code_attempts) return http::bad_request("验证码错误次数过多，请重新获取");

  if (!security::equal_secrets(record.code_hash, hash_code(purpose, code))) {
    if (vmr::Status counted = count_code_attempt(connection, record.id); !counted) {
      return http::internal_error(counted.error(), "checking a code");
    }
    // record.attempts is the value read before the update, hence the + 1. With a limit of 5, the
    // fifth wrong code, read at 4, already gets the "too many" answer.
    if (record.attempts + 1 >= settings_.code_attempts) {
      return http::bad_request("验证码错误次数过多，请重新获取");
    }
    return http::bad_request("验证码错误");
  }
  return record.id;
}

http::Outcome<vmr::Ok> EmailCodes::check(const std::string& email, CodePurpose purpose,
                                         const std::string& code) {
  return database_.with_connection([&](db::Connection& connection) -> http::Outcome<vmr::Ok> {
    vmr::Result<db::Transaction> transaction = db::Transaction::begin(connection);
    if (!transaction) return http::internal_error(transaction.error(), "checking a code");
    http::Outcome<std::int64_t> verified = verify(connection, email, purpose, code);
    // Committed either way: a wrong code's attempt count must stand.
    if (vmr::Status committed = transaction.value().commit(); !committed) {
      return http::internal_error(committed.error(), "checking a code");
    }
    if (!verified) return std::move(verified).problem();
    return vmr::Ok{};
  });
}

// Marks the very row that verify accepted. The mark belongs to the caller's transaction, so a
// rollback leaves the code usable again.
http::Outcome<vmr::Ok> EmailCodes::redeem(db::Connection& connection, const std::string& email,
                                          CodePurpose purpose, const std::string& code) {
  http::Outcome<std::int64_t> verified = verify(connection, email, purpose, code);
  if (!verified) return std::move(verified).problem();
  if (vmr::Status used = mark_code_used(connection, verified.value(), clock_.unix_seconds()); !used) {
    return http::internal_error(used.error(), "checking a code");
  }
  return vmr::Ok{};
}

}  // namespace vmr::service::accounts
