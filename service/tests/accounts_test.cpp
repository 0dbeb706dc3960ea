// The account endpoints end to end over HTTP: registration with and without e-mail codes, password
// reset, sign-in and its slow-down, token renewal with rotation and reuse detection, the web's refresh
// cookie with its CSRF header, sign-out, and hostile input. Limits under pressure are in
// account_limits_test.cpp.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "accounts_fixture.h"

namespace vmr::service::testing {
namespace {

using nlohmann::json;
using std::chrono::minutes;
using std::chrono::seconds;

// Drives a running service through its endpoints and checks status, message and stored state.
// TEST_F builds a new fixture for each test, so accounts, codes, failure counts and the clock
// start afresh and the same addresses can be used again. The derived fixtures change one option
// each before the service starts. In the fixture's tests time passes by advancing the manual
// clock, so limits are checked at their exact second without sleeping. The last two tests build
// RunningService themselves, because they need a failing mail server or a data directory that
// outlives one service.
class CodeRegistrationTest : public AccountsTest {
 protected:
  CodeRegistrationTest()
      : AccountsTest([](app::Options& options) { options.require_registration_code = true; }) {}
};

class NoResetTest : public AccountsTest {
 protected:
  NoResetTest() : AccountsTest([](app::Options& options) { options.password_reset = false; }) {}
};

// --- registration -------------------------------------------------------------------------------

TEST_F(AccountsTest, RegistrationWithoutCodeCreatesTheAccountAndSignsIn) {
  // Compares the whole object, so an added or missing key fails here as well as a changed value.
  EXPECT_EQ(get("/api/auth/register-options").body,
            (json{{"email_verification", false}, {"password_reset", true}}));
  // The spaces and capitals are deliberate: the answer must hold the trimmed, lower-case address
  // and the trimmed name, while the name keeps its capitals.
  Answer created = post(
      "/api/auth/register",
      {{"email", "  Ana@Example.COM "}, {"password", kPassword}, {"full_name", "  Ana Lima "}, {"code", ""}});
  ASSERT_EQ(created.status, 201) << created.detail();
  EXPECT_EQ(created.body.at("email"), "ana@example.com");
  EXPECT_EQ(created.body.at("full_name"), "Ana Lima");
  EXPECT_EQ(created.body.at("role"), "user");
  EXPECT_EQ(created.body.at("avatar_kind"), "default");
  EXPECT_EQ(created.body.at("avatar_key"), "");
  EXPECT_EQ(created.body.at("preferred_model"), "");
  EXPECT_TRUE(created.body.at("id").is_number_integer());

  // Sign-in has to normalize the address in the same way, or this spelling would not find the
  // account.
  Answer tokens = login("ANA@example.com");
  ASSERT_EQ(tokens.status, 200) << tokens.detail();
  // The profile read with the token must equal the registration answer in every field, the id
  // included.
  EXPECT_EQ(me(tokens.body.at("access_token")).body, created.body);

  // A second registration is refused with a message that sends the user to sign-in, and the row
  // count shows that nothing was added.
  Answer again = register_user("ana@example.com");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.detail(), "该邮箱已注册，请直接登录");
  EXPECT_EQ(rows("users"), 1);
}

TEST_F(AccountsTest, PasswordLengthRulesAreTheScreensRules) {
  struct Case {
    std::string password;
    int status;
    const char* detail;
  };
  // The cases sit on both sides of each limit: 7 and 8 characters, 72 and 73 bytes. The minimum
  // counts characters and the maximum counts UTF-8 bytes, which the last two cases tell apart.
  const Case cases[] = {
      {"1234567", 400, "密码至少 8 位"},
      {"12345678", 201, ""},
      {std::string(72, 'a'), 201, ""},
      {std::string(73, 'a'), 400, "密码不能超过 72 个 UTF-8 字节"},
      // 25 Chinese characters: fewer than 72 characters, but 75 bytes.
      {[] {
         std::string text;
         for (int i = 0; i < 25; ++i) text += "密";
         return text;
       }(),
       400, "密码不能超过 72 个 UTF-8 字节"},
      {"密码密码密码密码", 201, ""},  // 8 characters, 24 bytes
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    // A new address for each case keeps an earlier success from turning a later one into a 409.
    std::string email = "user" + std::to_string(++n) + "@example.com";
    Answer answer = register_user(email, c.password);
    EXPECT_EQ(answer.status, c.status);
    // An accepted registration carries no detail, so detail() yields the "" listed for it.
    EXPECT_EQ(answer.detail(), c.detail);
    if (c.status == 201) {
      // Signing in with the same text shows that the password was stored as given, also at exactly
      // 72 bytes.
      EXPECT_EQ(login(email, c.password).status, 200);
    }
  }
}

TEST_F(AccountsTest, WithoutCodeRequirementNoCodeIsSent) {
  // A service that needs no code refuses to send one, so this endpoint cannot be used to mail
  // arbitrary addresses; the empty outbox confirms it.
  Answer answer = post("/api/auth/send-code", {{"email", "ana@example.com"}});
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.detail(), "当前注册无需邮箱验证码");
  EXPECT_TRUE(outbox("ana@example.com").empty());
}

TEST_F(CodeRegistrationTest, RegistrationNeedsTheCodeSentToTheAddress) {
  EXPECT_EQ(get("/api/auth/register-options").body,
            (json{{"email_verification", true}, {"password_reset", true}}));
  // No code and a code that was never requested get different messages, since the user has to do
  // different things next.
  EXPECT_EQ(register_user("ana@example.com").detail(), "请输入邮箱验证码");
  EXPECT_EQ(register_user("ana@example.com", kPassword, "123456").detail(), "请先获取邮箱验证码");

  // Requested with a capital letter and looked up in lower case: the code belongs to the
  // normalized address, which is also the one registered below.
  Answer sent = post("/api/auth/send-code", {{"email", "Ana@example.com"}});
  ASSERT_EQ(sent.status, 200) << sent.detail();
  EXPECT_EQ(sent.body.at("expires_in"), 600);
  std::vector<json> messages = outbox("ana@example.com");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].at("to"), "ana@example.com");
  EXPECT_EQ(messages[0].at("purpose"), "register");
  // The exact time can be expected because it comes from the manual clock, which this test has not
  // moved yet.
  EXPECT_EQ(messages[0].at("sent_at"), "2026-02-02T02:40:00Z");
  std::string code = messages[0].at("code");
  ASSERT_EQ(code.size(), 6u);

  // Picks a value that is sure to differ from the random code: if that happens to be 000000, the
  // wrong one is 111111.
  std::string wrong = code == "000000" ? "111111" : "000000";
  EXPECT_EQ(register_user("ana@example.com", kPassword, wrong).detail(), "验证码错误");
  // Has the right length but contains letters, so it is answered as a malformed code rather than a
  // wrong one.
  EXPECT_EQ(register_user("ana@example.com", kPassword, "12ab56").detail(), "验证码应为 6 位数字");
  EXPECT_EQ(rows("users"), 0);

  // Spaces around a pasted code are ignored. That this succeeds also shows that the two refused
  // tries above left the code usable.
  Answer created = register_user("ana@example.com", kPassword, " " + code + " ");
  ASSERT_EQ(created.status, 201) << created.detail();
  EXPECT_EQ(login("ana@example.com").status, 200);
  // The address is taken now: no code is sent to it any more.
  clock_->advance(minutes(2));
  // Two minutes are past the 60-second resend limit, so the refusal must come from the taken
  // address and not be a 429.
  EXPECT_EQ(post("/api/auth/send-code", {{"email", "ana@example.com"}}).status, 409);
}

TEST_F(CodeRegistrationTest, CodesAreLimitedInRateAttemptsAndTime) {
  const std::string email = "ana@example.com";
  // Returns the whole answer because the same request is expected to succeed at some times and to
  // be refused at others.
  auto send = [&] { return post("/api/auth/send-code", {{"email", email}}); };
  ASSERT_EQ(send().status, 200);
  clock_->advance(seconds(59));
  // At 59 of 60 seconds one second is left, and both the message and the Retry-After header must
  // say so.
  Answer early = send();
  EXPECT_EQ(early.status, 429);
  EXPECT_EQ(early.detail(), "发送过于频繁，请在 1 秒后重试");
  EXPECT_EQ(early.header("Retry-After"), "1");
  // The refused request must not have mailed another code.
  EXPECT_EQ(outbox(email).size(), 1u);

  // A new code voids the older one.
  clock_->advance(seconds(1));
  // Read before the next send, because last_code() returns the newest message and would give the
  // second code afterwards.
  std::string first = last_code(email);
  ASSERT_EQ(send().status, 200);
  std::string second = last_code(email);
  // Two random codes can coincide. The older text would then be valid and create the account, so
  // the check is skipped in that case.
  if (first != second) {
    EXPECT_EQ(register_user(email, kPassword, first).detail(), "验证码错误");
  }

  // Five wrong attempts in all void the code, even for the right one afterwards.
  std::string wrong = second == "000000" ? "111111" : "000000";
  // The try with the older code already counted as the first failure, so three more are made here,
  // attempts 2 to 4. If the codes coincided that try was skipped, and the loop makes all four.
  for (int attempt = first != second ? 2 : 1; attempt <= 4; ++attempt) {
    EXPECT_EQ(register_user(email, kPassword, wrong).detail(), "验证码错误") << attempt;
  }
  // The fifth failure is the one that voids the code, and its answer already asks for a new code
  // instead of calling this one wrong.
  EXPECT_EQ(register_user(email, kPassword, wrong).detail(), "验证码错误次数过多，请重新获取");
  EXPECT_EQ(register_user(email, kPassword, second).detail(), "验证码错误次数过多，请重新获取");

  // A fresh code expires after ten minutes.
  clock_->advance(seconds(60));
  // Voiding a code does not lift the resend limit by itself; the clock was moved a full 60 seconds
  // before asking again.
  ASSERT_EQ(send().status, 200);
  clock_->advance(minutes(10));
  // Exactly 600 seconds have passed, so the end of the lifetime is exclusive: a code is already
  // expired when its expires_in runs out.
  EXPECT_EQ(register_user(email, kPassword, last_code(email)).detail(), "验证码已过期，请重新获取");
  EXPECT_EQ(rows("users"), 0);
}

TEST_F(AccountsTest, TheOutboxIsPrivateAndTheDevEndpointNeedsItsFlag) {
  ASSERT_EQ(register_user("ana@example.com").status, 201);
  // Requests a code so that the outbox file exists when its permissions are read.
  ASSERT_EQ(post("/api/auth/send-reset-code", {{"email", "ana@example.com"}}).status, 200);
  service_.service().wait_for_mail();  // the code leaves through a queue
  // The struct keyword is needed because stat also names the function called below.
  struct stat info {};
  ASSERT_EQ(::stat((service_.data_dir() / app::kOutboxFileName).c_str(), &info), 0);
  // The mask drops the file type and keeps the permission bits. 0600 lets only the owner read and
  // write, which matters since the file holds usable codes; the secret key file follows the same
  // rule.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((service_.data_dir() / app::kSecretKeyFileName).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The endpoint is there but wants an address, hence 400. The service below runs without the
  // flag, and there the same path answers 404 as if it did not exist.
  EXPECT_EQ(get("/api/_dev/outbox").status, 400);

  RunningService plain;
  EXPECT_EQ(plain.client().Get("/api/_dev/outbox?email=ana@example.com")->status, 404);
}

// --- password reset -----------------------------------------------------------------------------

TEST_F(AccountsTest, PasswordResetSetsTheNewPasswordAndEndsEverySignIn) {
  // These tokens are issued before the reset and kept, so that their end can be checked
  // afterwards.
  json tokens = signed_in("ana@example.com");
  ASSERT_EQ(post("/api/auth/send-reset-code", {{"email", "ana@example.com"}}).status, 200);
  std::vector<json> messages = outbox("ana@example.com");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].at("purpose"), "reset_password");

  // Keeps the address fixed, so the calls below differ only in code and password.
  auto reset = [&](const std::string& code, const std::string& password) {
    return post("/api/auth/reset-password",
                {{"email", "ana@example.com"}, {"code", code}, {"new_password", password}});
  };
  // A password that breaks the rules must not use up the code: the next call succeeds with the
  // same one.
  EXPECT_EQ(reset(messages[0].at("code"), "short").detail(), "密码至少 8 位");
  Answer done = reset(messages[0].at("code"), "a new secret");
  ASSERT_EQ(done.status, 200) << done.detail();
  // A code works once. The repeat gets its own message instead of being called wrong.
  EXPECT_EQ(reset(messages[0].at("code"), "another secret").detail(), "验证码已使用，请重新获取");

  // The old password no longer works and the new one does. Both tokens from before the reset are
  // refused too, so whoever held the old sign-in has to sign in again.
  EXPECT_EQ(login("ana@example.com").status, 401);
  EXPECT_EQ(login("ana@example.com", "a new secret").status, 200);
  EXPECT_EQ(me(tokens.at("access_token")).status, 401);
  EXPECT_EQ(refresh(tokens.at("refresh_token")).status, 401);
}

TEST_F(AccountsTest, ResetOfAnUnknownAddressLooksTheSameButSendsNothing) {
  ASSERT_EQ(register_user("ana@example.com").status, 201);
  // Both requests are made at the same clock time, so any difference between the answers would
  // reveal which address has an account.
  Answer known_answer = post("/api/auth/send-reset-code", {{"email", "ana@example.com"}});
  Answer unknown_answer = post("/api/auth/send-reset-code", {{"email", "nobody@example.com"}});
  EXPECT_EQ(unknown_answer.status, known_answer.status);
  EXPECT_EQ(unknown_answer.body, known_answer.body);
  EXPECT_TRUE(outbox("nobody@example.com").empty());
  // The resend limit applies to the unknown address as well. Without it a second request would
  // tell it apart from a registered one.
  EXPECT_EQ(post("/api/auth/send-reset-code", {{"email", "nobody@example.com"}}).status, 429);
  // Guessing a code for an unknown address fails and, as the row count shows, creates no account.
  EXPECT_EQ(post("/api/auth/reset-password",
                 {{"email", "nobody@example.com"}, {"code", "123456"}, {"new_password", "whatever1"}})
                .status,
            400);
  EXPECT_EQ(rows("users"), 1);
}

TEST_F(NoResetTest, ResetIsRefusedWhenOff) {
  // The options answer announces that resets are off, so a client can hide the link.
  EXPECT_EQ(get("/api/auth/register-options").body,
            (json{{"email_verification", false}, {"password_reset", false}}));
  ASSERT_EQ(register_user("ana@example.com").status, 201);
  Answer send = post("/api/auth/send-reset-code", {{"email", "ana@example.com"}});
  EXPECT_EQ(send.status, 403);
  EXPECT_EQ(send.detail(), "当前服务未开放找回密码");
  // The second step is closed too, before the made-up code matters: 403, where an unusable code
  // gives 400 in the test above.
  EXPECT_EQ(post("/api/auth/reset-password",
                 {{"email", "ana@example.com"}, {"code", "123456"}, {"new_password", "whatever1"}})
                .status,
            403);
  EXPECT_TRUE(outbox("ana@example.com").empty());
}

// --- sign-in ------------------------------------------------------------------------------------

TEST_F(AccountsTest, AnUnknownAddressAndAWrongPasswordFailAlike) {
  ASSERT_EQ(register_user("ana@example.com").status, 201);
  Answer wrong_password = login("ana@example.com", "not the password");
  Answer unknown_address = login("nobody@example.com");
  EXPECT_EQ(wrong_password.status, 401);
  EXPECT_EQ(unknown_address.status, 401);
  // The bodies must be equal as a whole; another text or an extra field would show which addresses
  // are registered.
  EXPECT_EQ(wrong_password.body, unknown_address.body);
  EXPECT_EQ(wrong_password.detail(), "邮箱或密码错误");
  // A missing password is reported as such, which gives nothing away about the account.
  EXPECT_EQ(login("ana@example.com", "").detail(), "请输入密码");
  // An unknown client name is refused even though the address and password are right.
  EXPECT_EQ(login("ana@example.com", kPassword, "mobile").status, 400);
}

TEST_F(AccountsTest, FailuresMakeTheAddressWaitLongerEachTimeButNeverLockTheOwnerOut) {
  ASSERT_EQ(register_user("ana@example.com").status, 201);
  // Three failures cost nothing; each one after that doubles the wait, wherever the tries come from.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(
        login_from(service_.port(), "127.0.0." + std::to_string(10 + i), "ana@example.com", "wrong").status,
        401);
  }
  // The fourth failure is still answered 401 but starts the first wait, of one second.
  EXPECT_EQ(login("ana@example.com", "wrong").status, 401);
  // wait / 2 is the delay in force and wait the one that the next failure sets. The rounds expect
  // 1, 2 and 4 seconds, and the last failure leaves 8.
  for (int wait : {2, 4, 8}) {
    SCOPED_TRACE(wait);
    // Even the right password from a new address has to wait. This refused try must not count as a
    // failure, or the delays in the following rounds would be longer than expected.
    Answer early = login_from(service_.port(), "127.0.0.20", "ana@example.com", kPassword);
    EXPECT_EQ(early.status, 429);
    EXPECT_EQ(early.detail(), "登录尝试过于频繁，请在 " + std::to_string(wait / 2) + " 秒后重试");
    EXPECT_EQ(early.header("Retry-After"), std::to_string(wait / 2));
    clock_->advance(seconds(wait / 2));
    // Tried exactly when the delay ends: 401 and not 429 shows that the password was checked
    // again.
    EXPECT_EQ(login("ana@example.com", "wrong").status, 401);
  }
  // The owner waits out the latest delay and gets in with the right password.
  EXPECT_EQ(login("ana@example.com").status, 429);
  clock_->advance(seconds(8));
  EXPECT_EQ(login_from(service_.port(), "127.0.0.20", "ana@example.com", kPassword).status, 200);
  // A success forgets the failures.
  EXPECT_EQ(login("ana@example.com", "wrong").status, 401);
  // Signs in without moving the clock. Had the earlier failures still counted, the one just above
  // would have started another wait.
  EXPECT_EQ(login("ana@example.com").status, 200);
}

TEST_F(AccountsTest, FailuresFromASharedClientAddressDoNotShutOutOthersBehindIt) {
  ASSERT_EQ(register_user("ana@example.com").status, 201);
  // Five people behind one NAT mistype their addresses: the sixth still gets in.
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(
        login_from(service_.port(), "127.0.0.30", "guess" + std::to_string(i) + "@example.com", "x").status,
        401);
  }
  EXPECT_EQ(login_from(service_.port(), "127.0.0.30", "ana@example.com", kPassword).status, 200);
}

class ClientLimitTest : public AccountsTest {
 protected:
  // Fixes the limit at 8, the number of failures that the test's loop makes.
  ClientLimitTest()
      : AccountsTest([](app::Options& options) { options.throttling.login_client_failures_allowed = 8; }) {}
};

TEST_F(ClientLimitTest, OneClientAddressSprayingGuessesIsStopped) {
  ASSERT_EQ(register_user("ana@example.com").status, 201);
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(
        login_from(service_.port(), "127.0.0.30", "guess" + std::to_string(i) + "@example.com", "x").status,
        401);
  }
  // The ninth try is refused although its password is right and this account has no failures: the
  // limit belongs to the client address.
  Answer stopped = login_from(service_.port(), "127.0.0.30", "ana@example.com", kPassword);
  EXPECT_EQ(stopped.status, 429);
  EXPECT_EQ(stopped.detail(), "登录失败次数过多，请在 15 分钟后重试");
  // The same account gets in from a neighbouring address at the same moment, so its owner is not
  // shut out by someone else's guesses.
  EXPECT_EQ(login_from(service_.port(), "127.0.0.31", "ana@example.com", kPassword).status, 200);
  // Exactly the announced 15 minutes later the blocked address is accepted again.
  clock_->advance(minutes(15));
  EXPECT_EQ(login_from(service_.port(), "127.0.0.30", "ana@example.com", kPassword).status, 200);
}

// --- tokens -------------------------------------------------------------------------------------

TEST_F(AccountsTest, RenewalRotatesTheRefreshTokenAndReuseEndsTheSignIn) {
  // The fixture signs in as a desktop client, which gets its refresh token in the body, where the
  // test can read it.
  json first = signed_in("ana@example.com");
  ASSERT_TRUE(first.contains("refresh_token"));
  EXPECT_EQ(first.at("token_type"), "bearer");
  EXPECT_EQ(first.at("expires_in"), 900);

  Answer second = refresh(first.at("refresh_token"));
  ASSERT_EQ(second.status, 200) << second.detail();
  // Renewal replaces both tokens, and the new access token has to work at once.
  EXPECT_NE(second.body.at("refresh_token"), first.at("refresh_token"));
  EXPECT_NE(second.body.at("access_token"), first.at("access_token"));
  EXPECT_EQ(me(second.body.at("access_token")).status, 200);

  // The rotated token again, after the grace window: refused, and everything descended from that
  // sign-in ends with it.
  clock_->advance(seconds(30));
  // Exactly 30 seconds after the rotation the old token is already outside the grace window and
  // counts as reused.
  Answer reused = refresh(first.at("refresh_token"));
  EXPECT_EQ(reused.status, 401);
  EXPECT_EQ(reused.detail(), "登录状态已失效，请重新登录");
  // This refresh token had not been used yet. It is refused because it descends from the same
  // sign-in as the reused one: the service cannot tell which holder is the rightful one, so both
  // lose access.
  EXPECT_EQ(refresh(second.body.at("refresh_token")).status, 401);
  EXPECT_EQ(me(second.body.at("access_token")).status, 401);

  // Another sign-in of the same account is untouched.
  json other = login("ana@example.com").body;
  EXPECT_EQ(refresh(other.at("refresh_token")).status, 200);
}

TEST_F(AccountsTest, SignOutEndsTheSignIn) {
  json tokens = signed_in("ana@example.com");
  // A second sign-in of the same account, to show that signing out ends one sign-in and not the
  // whole account.
  json kept = login("ana@example.com").body;
  Answer out = post("/api/auth/logout", {{"refresh_token", tokens.at("refresh_token")}});
  EXPECT_EQ(out.status, 204);
  // Both tokens of the sign-in stop working at once; the access token does not live on until it
  // expires.
  EXPECT_EQ(refresh(tokens.at("refresh_token")).status, 401);
  EXPECT_EQ(me(tokens.at("access_token")).status, 401);
  EXPECT_EQ(me(kept.at("access_token")).status, 200);

  // Signing out with the access token alone ends its sign-in too; unknown tokens are no error.
  EXPECT_EQ(post("/api/auth/logout", {{"refresh_token", ""}},
                 {{"Authorization", "Bearer " + kept.at("access_token").get<std::string>()}})
                .status,
            204);
  // The refresh token was not sent with the sign-out, yet it is refused: the access token was
  // enough to find its sign-in.
  EXPECT_EQ(refresh(kept.at("refresh_token")).status, 401);
  // A client can repeat a sign-out, or send a token that is long gone, without having to handle an
  // error.
  EXPECT_EQ(post("/api/auth/logout", {{"refresh_token", "unknown"}}).status, 204);
}

TEST_F(AccountsTest, AccessTokensExpireAndRenewalOutlivesThem) {
  json tokens = signed_in("ana@example.com");
  // One second before the 900 seconds are over the token still works; one second later, at exactly
  // 15 minutes, it is refused.
  clock_->advance(minutes(15) - seconds(1));
  EXPECT_EQ(me(tokens.at("access_token")).status, 200);
  clock_->advance(seconds(1));
  Answer expired = me(tokens.at("access_token"));
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.detail(), "登录已过期，请重新登录");
  // The header names the scheme that a client has to use, as HTTP expects with a 401.
  EXPECT_EQ(expired.header("WWW-Authenticate"), "Bearer");

  // Renewal needs no valid access token, so a client can wait for the 401 and then renew.
  Answer renewed = refresh(tokens.at("refresh_token"));
  ASSERT_EQ(renewed.status, 200);
  EXPECT_EQ(me(renewed.body.at("access_token")).status, 200);

  // An idle sign-in ends when its refresh token expires (30 days after the last renewal).
  clock_->advance(std::chrono::hours(24 * 30));
  // Exactly 30 days after the renewal the token is already refused, so the end of this lifetime is
  // exclusive as well.
  EXPECT_EQ(refresh(renewed.body.at("refresh_token")).status, 401);
}

TEST_F(AccountsTest, EachTokenReadsOnlyItsOwnAccount) {
  json ana = signed_in("ana@example.com");
  json bo = signed_in("bo@example.com");
  EXPECT_EQ(me(ana.at("access_token")).body.at("email"), "ana@example.com");
  EXPECT_EQ(me(bo.at("access_token")).body.at("email"), "bo@example.com");
  // A refresh token is not an access token, nor the other way round.
  EXPECT_EQ(me(ana.at("refresh_token")).status, 401);
  // The kinds are not interchangeable: a long-lived refresh token must not open the API, and a
  // short-lived access token must not be able to extend itself.
  EXPECT_EQ(refresh(ana.at("access_token")).status, 401);
}

TEST_F(AccountsTest, RequestsWithoutAUsableBearerTokenAreRefused) {
  signed_in("ana@example.com");
  struct Case {
    const char* name;
    httplib::Headers headers;
    const char* detail;
  };
  // Two answers are told apart: a request with no usable bearer token is asked to sign in, while
  // an unknown token reads like an expired one. The last case shows that the refresh cookie by
  // itself does not open this endpoint.
  const Case cases[] = {
      {"no header", {}, "请先登录"},
      {"another scheme", {{"Authorization", "Basic YTpi"}}, "请先登录"},
      {"empty token", {{"Authorization", "Bearer "}}, "请先登录"},
      {"unknown token", {{"Authorization", "Bearer not-a-token"}}, "登录已过期，请重新登录"},
      {"refresh cookie only", {{"Cookie", "vmr_refresh=whatever"}}, "请先登录"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer = get("/api/auth/me", c.headers);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.detail(), c.detail);
    EXPECT_EQ(answer.header("WWW-Authenticate"), "Bearer");
  }
}

// --- the web's refresh cookie -------------------------------------------------------------------

std::string cookie_value(const std::string& set_cookie) {
  // Takes the text between the first = and the first semicolon. For "vmr_refresh=abc;
  // Path=/api/auth" the = is at 11, so the value starts at 12 and runs 3 characters to the
  // semicolon at 15. Without a = the sum wraps to 0, and an empty header gives "".
  std::size_t start = set_cookie.find('=') + 1;
  return set_cookie.substr(start, set_cookie.find(';') - start);
}

TEST_F(AccountsTest, TheWebRenewsWithAnHttpOnlyCookieAndTheCsrfHeader) {
  ASSERT_EQ(register_user("ana@example.com").status, 201);
  Answer web = login("ana@example.com", kPassword, "web");
  ASSERT_EQ(web.status, 200);
  // The web gets its refresh token in the cookie only. A copy in the body could be read by page
  // scripts, which HttpOnly is there to prevent.
  EXPECT_FALSE(web.body.contains("refresh_token"));
  std::string set_cookie = web.header("Set-Cookie");
  EXPECT_TRUE(set_cookie.starts_with("vmr_refresh="));
  // Path keeps the cookie to the account endpoints, and SameSite=Strict keeps it off cross-site
  // requests. Max-Age is 30 days in seconds, 30 * 86400 = 2592000, the refresh token's lifetime.
  for (const char* attribute : {"; Path=/api/auth", "; HttpOnly", "; SameSite=Strict", "; Max-Age=2592000"}) {
    EXPECT_NE(set_cookie.find(attribute), std::string::npos) << attribute;
  }
  // The test speaks plain HTTP. A browser would not send a Secure cookie back over that, so the
  // attribute must be absent here.
  EXPECT_EQ(set_cookie.find("Secure"), std::string::npos);
  EXPECT_EQ(web.header("Cache-Control"), "no-store");
  std::string cookie = "vmr_refresh=" + cookie_value(set_cookie);

  // The cookie alone is not enough: a cross-site form could send it.
  Answer without_header = post("/api/auth/refresh", {{"refresh_token", ""}}, {{"Cookie", cookie}});
  EXPECT_EQ(without_header.status, 403);
  EXPECT_EQ(without_header.detail(), "缺少 X-CSRF-Protection 请求头");

  // A plain HTML form cannot set a custom header, so its presence shows that the request came from
  // a script. The refused try above must have left the cookie usable.
  Answer renewed =
      post("/api/auth/refresh", {{"refresh_token", ""}}, {{"Cookie", cookie}, {"X-CSRF-Protection", "1"}});
  ASSERT_EQ(renewed.status, 200) << renewed.detail();
  EXPECT_FALSE(renewed.body.contains("refresh_token"));
  std::string next = "vmr_refresh=" + cookie_value(renewed.header("Set-Cookie"));
  // The cookie rotates like the desktop's token; from here on the test has to send the new one.
  EXPECT_NE(next, cookie);
  EXPECT_EQ(me(renewed.body.at("access_token")).status, 200);

  // The web's token never counts from a body, where scripts could have put it.
  EXPECT_EQ(refresh(cookie_value(renewed.header("Set-Cookie"))).status, 401);

  // Signing out changes state too and asks for the same header, or another site could sign the
  // user out.
  Answer out = post("/api/auth/logout", {{"refresh_token", ""}}, {{"Cookie", next}});
  EXPECT_EQ(out.status, 403);
  out = post("/api/auth/logout", {{"refresh_token", ""}}, {{"Cookie", next}, {"X-CSRF-Protection", "1"}});
  EXPECT_EQ(out.status, 204);
  // Max-Age=0 makes the browser drop its cookie.
  EXPECT_NE(out.header("Set-Cookie").find("Max-Age=0"), std::string::npos);
  Answer after =
      post("/api/auth/refresh", {{"refresh_token", ""}}, {{"Cookie", next}, {"X-CSRF-Protection", "1"}});
  EXPECT_EQ(after.status, 401);
  // A failed renewal clears the cookie as well, so that the browser stops sending a dead token.
  EXPECT_NE(after.header("Set-Cookie").find("Max-Age=0"), std::string::npos);
}

TEST_F(AccountsTest, CookieIsSecureBehindTlsAndDesktopTokensNeverComeByCookie) {
  ASSERT_EQ(register_user("ana@example.com").status, 201);
  // Uses post() directly because login() takes no headers. X-Forwarded-Proto is how a proxy that
  // ends TLS reports that the browser's side was HTTPS.
  Answer web =
      post("/api/auth/login", {{"email", "ana@example.com"}, {"password", kPassword}, {"client", "web"}},
           {{"X-Forwarded-Proto", "https"}});
  EXPECT_NE(web.header("Set-Cookie").find("; Secure"), std::string::npos);

  json desktop = login("ana@example.com").body;
  // Presents a desktop token the way the web would. It is refused even with the CSRF header, so a
  // token works only over the channel it was issued for.
  std::string cookie = "vmr_refresh=" + desktop.at("refresh_token").get<std::string>();
  EXPECT_EQ(
      post("/api/auth/refresh", {{"refresh_token", ""}}, {{"Cookie", cookie}, {"X-CSRF-Protection", "1"}})
          .status,
      401);
  // The refused try neither used up the token nor ended its sign-in: it still renews from the
  // body.
  EXPECT_EQ(refresh(desktop.at("refresh_token")).status, 200);

  // The add-in is treated like the desktop: token in the body and no cookie, for which header()
  // returns "".
  Answer word = login("ana@example.com", kPassword, "word-addin");
  ASSERT_EQ(word.status, 200);
  EXPECT_TRUE(word.body.contains("refresh_token"));
  EXPECT_EQ(word.header("Set-Cookie"), "");
}

// --- hostile input ------------------------------------------------------------------------------

TEST_F(AccountsTest, BadInputIsRefusedAndStoresNothing) {
  const std::string huge_email = std::string(10'000, 'a') + "@example.com";
  struct Case {
    const char* name;
    const char* path;
    // Kept as text and not as json, so that broken, empty and non-object bodies can be listed too.
    std::string body;
    int status;
    const char* detail;  // "" when only the status matters
  };
  // Most bodies break one rule and are valid otherwise, so the expected message points at that
  // rule. The 10 000-character address still passes the body size limit and is refused by its own
  // length check, while the 20 000-character name makes the whole body too large and gives 413.
  const Case cases[] = {
      {"10 000-character e-mail", "/api/auth/register",
       json{{"email", huge_email}, {"password", kPassword}, {"full_name", "A"}}.dump(), 400,
       "邮箱地址不能超过 254 个字符"},
      {"10 000-character e-mail, sign-in", "/api/auth/login",
       json{{"email", huge_email}, {"password", kPassword}, {"client", "web"}}.dump(), 400,
       "邮箱地址不能超过 254 个字符"},
      {"no @", "/api/auth/register",
       json{{"email", "ana.example.com"}, {"password", kPassword}, {"full_name", "A"}}.dump(), 400,
       "邮箱格式不正确"},
      {"two @", "/api/auth/register",
       json{{"email", "a@b@c.com"}, {"password", kPassword}, {"full_name", "A"}}.dump(), 400,
       "邮箱格式不正确"},
      {"space inside", "/api/auth/register",
       json{{"email", "a b@c.com"}, {"password", kPassword}, {"full_name", "A"}}.dump(), 400,
       "邮箱格式不正确"},
      {"e-mail as a number", "/api/auth/register", R"({"email": 5, "password": "x", "full_name": "A"})", 400,
       "字段 email 必须是字符串"},
      {"password as a list", "/api/auth/register",
       R"({"email": "a@b.co", "password": ["x"], "full_name": "A"})", 400, "字段 password 必须是字符串"},
      {"missing name", "/api/auth/register", json{{"email", "a@b.co"}, {"password", kPassword}}.dump(), 400,
       "缺少字段 full_name"},
      {"blank name", "/api/auth/register",
       json{{"email", "a@b.co"}, {"password", kPassword}, {"full_name", "  "}}.dump(), 400, "请填写名称"},
      {"name too long", "/api/auth/register",
       json{{"email", "a@b.co"}, {"password", kPassword}, {"full_name", std::string(256, 'n')}}.dump(), 400,
       "名称不能超过 255 个字符"},
      {"malformed JSON", "/api/auth/register", R"({"email": "a@b.co", )", 400, "请求内容不是有效的 JSON"},
      {"empty body", "/api/auth/login", "", 400, "请求内容不是有效的 JSON"},
      {"not an object", "/api/auth/send-reset-code", R"(["a@b.co"])", 400, "请求内容必须是 JSON 对象"},
      {"client as a boolean", "/api/auth/login", R"({"email": "a@b.co", "password": "x", "client": true})",
       400, "字段 client 必须是字符串"},
      {"refresh token as a number", "/api/auth/refresh", R"({"refresh_token": 12})", 400,
       "字段 refresh_token 必须是字符串"},
      {"oversized body", "/api/auth/register",
       json{{"email", "a@b.co"}, {"password", kPassword}, {"full_name", std::string(20'000, 'n')}}.dump(),
       413, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer = post_text(c.path, c.body);
    EXPECT_EQ(answer.status, c.status);
    if (*c.detail != '\0') {
      EXPECT_EQ(answer.detail(), c.detail);
    }
  }
  // Refused input must leave no trace in these tables. login_failures is among them: a malformed
  // sign-in does not count as a wrong password, so it cannot slow anyone down.
  for (const char* table : {"users", "email_codes", "token_families", "access_tokens", "login_failures"}) {
    EXPECT_EQ(rows(table), 0) << table;
  }
}

// --- mail delivery ------------------------------------------------------------------------------

// A loopback port that nothing listens on.
int closed_port() {
  // Binding to port 0 lets the system choose a free port, and getsockname reads back which one.
  // Closing the socket leaves that port without a listener, so connecting to it is refused at
  // once.
  int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(socket);
  // The system stores the port in network byte order.
  return ntohs(address.sin_port);
}

TEST(AccountsMail, ACodeWhoseDeliveryFailedIsForgotten) {
  int port = closed_port();
  // Built by hand because the fixture would turn on the development outbox, while this test needs
  // mail to go to an SMTP server that cannot be reached.
  RunningService service(ServiceSetup{false,
                                      true,
                                      {},
                                      [port](app::Options& options) {
                                        options.require_registration_code = true;
                                        options.smtp = mail::SmtpSettings{
                                            "smtps://127.0.0.1:" + std::to_string(port),
                                            "noreply@example.com", std::nullopt, std::nullopt};
                                      },
                                      {}});
  json body = {{"email", "ana@example.com"}};
  // The second request is the real check: it follows at once, well inside the 60-second resend
  // limit.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    auto sent = service.client().Post("/api/auth/send-code", body.dump(), "application/json");
    ASSERT_TRUE(sent);
    // Not 429 the second time: the undelivered code does not count against the resend limit.
    EXPECT_EQ(sent->status, 200);
    // The reply is sent before delivery is tried. Waiting here lets the failure be recorded, or
    // the next request could still find the code in place.
    service.service().wait_for_mail();
  }
  // A failed delivery must not fall back to writing the code into the outbox file.
  EXPECT_FALSE(std::filesystem::exists(service.data_dir() / app::kOutboxFileName));
}

// --- restarts -----------------------------------------------------------------------------------

TEST(AccountsRestart, SignInsSurviveARestartAndTheDemoAccountIsMadeOnce) {
  // Declared before the services so that it is destroyed after them; both runs find the same data
  // in it.
  TempDir shared;
  // Both runs start with equal options, so any difference in what they report comes from the data
  // left behind.
  auto start = [&] {
    return std::make_unique<RunningService>(ServiceSetup{false,
                                                         true,
                                                         {},
                                                         [&](app::Options& options) {
                                                           options.data_dir = shared.path() / "data";
                                                           options.seed_demo = true;
                                                         },
                                                         {}});
  };
  auto first = start();
  const std::optional<accounts::DemoAccount>& demo = first->service().demo_account();
  ASSERT_TRUE(demo);
  EXPECT_EQ(demo->email, "demo@vellumora.local");
  ASSERT_TRUE(demo->password);
  // Copied because demo refers into the first service, which is destroyed before the test ends.
  std::string password = *demo->password;
  EXPECT_EQ(password.size(), 16u);

  json body = {{"email", "demo@vellumora.local"}, {"password", password}, {"client", "desktop"}};
  auto signed_in = first->client().Post("/api/auth/login", body.dump(), "application/json");
  ASSERT_TRUE(signed_in);
  ASSERT_EQ(signed_in->status, 200);
  std::string refresh_token = json::parse(signed_in->body).at("refresh_token");
  // Shuts the first service down before the second opens the same directory.
  first.reset();

  auto second = start();
  ASSERT_TRUE(second->service().demo_account());
  // The second run finds the account already there: it still reports it, but without a password.
  EXPECT_FALSE(second->service().demo_account()->password) << "the password is shown only once";
  json renewal = {{"refresh_token", refresh_token}};
  auto renewed = second->client().Post("/api/auth/refresh", renewal.dump(), "application/json");
  ASSERT_TRUE(renewed);
  // The refresh token from the first run renews in the second, so sign-ins and whatever is needed
  // to check them are kept on disk.
  EXPECT_EQ(renewed->status, 200);
}

}  // namespace
}  // namespace vmr::service::testing
